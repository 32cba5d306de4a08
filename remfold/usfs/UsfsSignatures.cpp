// The 40 operations of the usfs file-system interface, named by their signature strings.
#include "remfold/usfs/UsfsSignatures.h"

// Pairs the signature text of an operation with the numeric id used to call it. Ids run from 256
// to 295 in table order and must agree with the enum in the header: usfs_walk stands at index 3,
// so its id is 256 + 3 = 259, the value of kUsfsWalk. The text is a lookup key, so a changed space
// or parameter name makes a different signature. Long signatures are split into adjacent literals
// that the language joins, which is why the space at a split must stay inside the quotes. A
// missing entry would still compile and leave a zeroed one at the end.
const iapc_function_entry name_to_id_usfs_server[kUsfsFunctionCount] = {
    {"int usfs_stop_server()", 256},
    {"int usfs_mount(in value nspace_id nsid, in const char * device, in value ulong flags, in "
     "array void * parms, in value size_t len, out data void * * data, out data vnode_id * vnid, "
     "out data void * * root)",
     257},
    {"int usfs_unmount(in value void * ns)", 258},
    {"int usfs_walk(in value void * ns, in value void * base, in const char * file, in value bool "
     "traverse, out array char * newpath, out data size_t * newpath_len, out data vnode_id * vnid, "
     "out data nspace_id * nsid)",
     259},
    {"int usfs_readlink(in value void * ns, in value void * node, out array char * buf, out data "
     "size_t * bufsize)",
     260},
    {"int usfs_read_vnode(in value void * ns, in value vnode_id vnid, in value char r, out data "
     "void * * node)",
     261},
    {"int usfs_write_vnode(in value void * ns, in value void * node, in value char r)", 262},
    {"int usfs_remove_vnode(in value void * ns, in value void * node, in value char r)", 263},
    {"int usfs_rstat(in value void * ns, in value void * node, out data struct stat * st)", 264},
    {"int usfs_wstat(in value void * ns, in value void * node, in data struct stat * st, in value "
     "long mask, out data vnode_id * vnid)",
     265},
    {"int usfs_access(in value void * ns, in value void * node, in value int mode)", 266},
    {"int usfs_create(in value void * ns, in value void * _dir, in const char * name, in value int "
     "omode, in value int perms, out data vnode_id * vnid, out data void * * cookie, out data void "
     "* * node, out data vnode_id * dirID)",
     267},
    {"int usfs_open(in value void * ns, in value void * node, in value int omode, out data void * "
     "* cookie)",
     268},
    {"int usfs_read(in value void * ns, in value void * node, in value void * cookie, in value "
     "off_t pos, out array void * buf, out data size_t * len)",
     269},
    {"int usfs_write(in value void * ns, in value void * node, in value void * cookie, in value "
     "off_t pos, in array const void * buf, in value size_t len, out data size_t * len_written)",
     270},
    {"int usfs_free_cookie(in value void * ns, in value void * node, in value void * cookie)", 271},
    {"int usfs_close(in value void * ns, in value void * node, in value void * cookie)", 272},
    {"int usfs_mkdir(in value void * ns, in value void * _dir, in const char * name, in value int "
     "perms, out data vnode_id * dirID, out data vnode_id * newDirID)",
     273},
    {"int usfs_symlink(in value void * ns, in value void * _dir, in const char * name, in const "
     "char * path, out data vnode_id * dirID, out data vnode_id * vnid)",
     274},
    {"int usfs_link(in value void * ns, in value void * _dir, in const char * name, in value void "
     "* node, out data vnode_id * dirID, out data vnode_id * vnid)",
     275},
    {"int usfs_rename(in value void * ns, in value void * _olddir, in const char * oldname, in "
     "value void * _newdir, in const char * newname, out data vnode_id * oldDirID, out data "
     "vnode_id * newDirID, out data vnode_id * vnid)",
     276},
    {"int usfs_unlink(in value void * ns, in value void * _dir, in const char * name, out data "
     "vnode_id * dirID, out data vnode_id * vnid)",
     277},
    {"int usfs_rmdir(in value void * ns, in value void * _dir, in const char * name, out data "
     "vnode_id * dirID, out data vnode_id * vnid)",
     278},
    {"int usfs_opendir(in value void * ns, in value void * node, out data void * * cookie)", 279},
    {"int usfs_readdir(in value void * ns, in value void * node, in value void * cookie, out data "
     "long * num, out array struct dirent * buf, out data size_t * bufsize)",
     280},
    {"int usfs_rewinddir(in value void * ns, in value void * node, in value void * cookie)", 281},
    {"int usfs_closedir(in value void * ns, in value void * node, in value void * cookie)", 282},
    {"int usfs_free_dircookie(in value void * ns, in value void * node, in value void * cookie)",
     283},
    {"int usfs_rfsstat(in value void * ns, out data struct fs_info * info)", 284},
    {"int usfs_wfsstat(in value void * ns, in data struct fs_info * info, in value long mask)",
     285},
    {"int usfs_open_attrdir(in value void * ns, in value void * node, out data void * * cookie)",
     286},
    {"int usfs_close_attrdir(in value void * ns, in value void * node, in value void * cookie)",
     287},
    {"int usfs_free_attrcookie(in value void * ns, in value void * node, in value void * cookie)",
     288},
    {"int usfs_rewind_attrdir(in value void * ns, in value void * node, in value void * cookie)",
     289},
    {"int usfs_read_attrdir(in value void * ns, in value void * node, in value void * cookie, out "
     "data long * num, out array struct dirent * buf, out data size_t * bufsize)",
     290},
    {"int usfs_stat_attr(in value void * ns, in value void * node, in const char * name, out data "
     "struct attr_info * buf)",
     291},
    {"int usfs_read_attr(in value void * ns, in value void * node, in const char * name, in value "
     "int type, out array void * buf, out data size_t * len, in value off_t pos)",
     292},
    {"int usfs_write_attr(in value void * ns, in value void * node, in const char * name, in value "
     "int type, in array const void * buf, in value size_t len, out data size_t * len_written, in "
     "value off_t pos, out data vnode_id * vnid)",
     293},
    {"int usfs_remove_attr(in value void * ns, in value void * node, in const char * name)", 294},
    {"bool usfs_request_notification(out data int * op, out data nspace_id * nsid, out data "
     "vnode_id * vnida, out data vnode_id * vnidb, out data vnode_id * vnidc, out array char * "
     "name, out data int * len)",
     295},
};
