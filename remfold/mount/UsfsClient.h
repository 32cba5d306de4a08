// The client half of the request layer and of the usfs interface: a
// connection to a server port with its function ids resolved by signature,
// one request at a time per reply port with retries, a process-wide pool of
// reply ports, and one call per usfs operation.
//
// Handles of the server (file system, nodes, cookies) are 32-bit values on
// the wire; the calls carry them as usfs_handle and pass them back unchanged.
// Every call returns the transport status and gives the operation's result
// through its last parameter; out-values are written only when the status
// is 0. An out array's capacity goes in through its length pointer and the
// produced length comes back through it.
#pragma once

#include <cstddef>

#include "remfold/usfs/UsfsSignatures.h"
#include "remfold/usfs/UsfsTypes.h"

typedef uint32 usfs_handle;

struct iapc_handle {
  port_id port;
  int32 chunk;  // the server port's capacity at connection time
};

// The result of a call whose reply port vanished (retried by iapc_invoke).
constexpr status_t kIapcPortVanished = -4711;

// The longest a call waits without a word from the server (neither reply
// bytes nor its word that it works on the request) before it fails with
// B_TIMED_OUT; the same bounds each message of the request.
constexpr bigtime_t kIapcReplySilence = 20000000;
void iapc_set_reply_silence(bigtime_t silence);  // 0: the default again

// The reply-port pool of the process.
status_t open_port_pool();
status_t open_port_pool_using_sem(sem_id sem);
status_t close_port_pool();
port_id port_pool_get();
void port_pool_put(port_id port);
bool compare_port_id(list_element* record, void* port);

iapc_handle* open_iapc(const char* name, iapc_function_entry* table, int32 count);
status_t close_iapc(iapc_handle* handle);
status_t iapc_get_function_id(iapc_handle* handle, const char* signature, int32* id);
status_t iapc_quit_server(iapc_handle* handle);
// request starts with 4 bytes for the reply port and ends with 3 spare bytes.
// reply_length, when given, is set to the bytes of the reply received.
status_t iapc_invoke(iapc_handle* handle, int32 code, uint8* request, size_t request_length,
                     uint8* reply, size_t reply_capacity, size_t* reply_length = nullptr);
status_t _iapc_invoke(iapc_handle* handle, int32 code, uint8* request, size_t request_length,
                      uint8* reply, size_t reply_capacity, size_t* reply_length = nullptr);

// The usfs connection of the process and the client's mapping of the table.
extern iapc_handle* gServer;
extern iapc_function_entry gMapping[kUsfsFunctionCount];

bool open_usfs_server_etc(const char* name);
bool open_usfs_server();
status_t close_usfs_server();
status_t quit_usfs_server();

status_t usfs_stop_server(int* result);
status_t usfs_mount(nspace_id nsid, const char* device, ulong flags, const void* parms, size_t len,
                    usfs_handle* data, vnode_id* vnid, usfs_handle* root, int* result);
status_t usfs_unmount(usfs_handle ns, int* result);
status_t usfs_walk(usfs_handle ns, usfs_handle base, const char* file, bool traverse, char* newpath,
                   size_t* newpath_len, vnode_id* vnid, nspace_id* nsid, int* result);
status_t usfs_readlink(usfs_handle ns, usfs_handle node, char* buf, size_t* bufsize, int* result);
status_t usfs_read_vnode(usfs_handle ns, vnode_id vnid, char r, usfs_handle* node, int* result);
status_t usfs_write_vnode(usfs_handle ns, usfs_handle node, char r, int* result);
status_t usfs_remove_vnode(usfs_handle ns, usfs_handle node, char r, int* result);
status_t usfs_rstat(usfs_handle ns, usfs_handle node, usfs_stat* st, int* result);
status_t usfs_wstat(usfs_handle ns, usfs_handle node, const usfs_stat* st, long mask,
                    vnode_id* vnid, int* result);
status_t usfs_access(usfs_handle ns, usfs_handle node, int mode, int* result);
status_t usfs_create(usfs_handle ns, usfs_handle dir, const char* name, int omode, int perms,
                     vnode_id* vnid, usfs_handle* cookie, usfs_handle* node, vnode_id* dirID,
                     int* result);
status_t usfs_open(usfs_handle ns, usfs_handle node, int omode, usfs_handle* cookie, int* result);
status_t usfs_read(usfs_handle ns, usfs_handle node, usfs_handle cookie, off_t pos, void* buf,
                   size_t* len, int* result);
// usfs_read with the bytes left where the reply put them: *bytes points
// into reply, which the caller keeps (no copy into a buffer of its own).
status_t usfs_read_in_reply(usfs_handle ns, usfs_handle node, usfs_handle cookie, off_t pos,
                            iapc_bytes* reply, const uint8** bytes, size_t* len, int* result);
status_t usfs_write(usfs_handle ns, usfs_handle node, usfs_handle cookie, off_t pos,
                    const void* buf, size_t len, size_t* len_written, int* result);
status_t usfs_free_cookie(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result);
status_t usfs_close(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result);
status_t usfs_mkdir(usfs_handle ns, usfs_handle dir, const char* name, int perms, vnode_id* dirID,
                    vnode_id* newDirID, int* result);
status_t usfs_symlink(usfs_handle ns, usfs_handle dir, const char* name, const char* path,
                      vnode_id* dirID, vnode_id* vnid, int* result);
status_t usfs_link(usfs_handle ns, usfs_handle dir, const char* name, usfs_handle node,
                   vnode_id* dirID, vnode_id* vnid, int* result);
status_t usfs_rename(usfs_handle ns, usfs_handle olddir, const char* oldname, usfs_handle newdir,
                     const char* newname, vnode_id* oldDirID, vnode_id* newDirID, vnode_id* vnid,
                     int* result);
status_t usfs_unlink(usfs_handle ns, usfs_handle dir, const char* name, vnode_id* dirID,
                     vnode_id* vnid, int* result);
status_t usfs_rmdir(usfs_handle ns, usfs_handle dir, const char* name, vnode_id* dirID,
                    vnode_id* vnid, int* result);
status_t usfs_opendir(usfs_handle ns, usfs_handle node, usfs_handle* cookie, int* result);
status_t usfs_readdir(usfs_handle ns, usfs_handle node, usfs_handle cookie, long* num, void* buf,
                      size_t* bufsize, int* result);
status_t usfs_rewinddir(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result);
status_t usfs_closedir(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result);
status_t usfs_free_dircookie(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result);
status_t usfs_rfsstat(usfs_handle ns, usfs_fs_info* info, int* result);
status_t usfs_wfsstat(usfs_handle ns, const usfs_fs_info* info, long mask, int* result);
status_t usfs_open_attrdir(usfs_handle ns, usfs_handle node, usfs_handle* cookie, int* result);
status_t usfs_close_attrdir(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result);
status_t usfs_free_attrcookie(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result);
status_t usfs_rewind_attrdir(usfs_handle ns, usfs_handle node, usfs_handle cookie, int* result);
status_t usfs_read_attrdir(usfs_handle ns, usfs_handle node, usfs_handle cookie, long* num,
                           void* buf, size_t* bufsize, int* result);
status_t usfs_stat_attr(usfs_handle ns, usfs_handle node, const char* name, usfs_attr_info* info,
                        int* result);
status_t usfs_read_attr(usfs_handle ns, usfs_handle node, const char* name, int type, void* buf,
                        size_t* len, off_t pos, int* result);
status_t usfs_write_attr(usfs_handle ns, usfs_handle node, const char* name, int type,
                         const void* buf, size_t len, size_t* len_written, off_t pos,
                         vnode_id* vnid, int* result);
status_t usfs_remove_attr(usfs_handle ns, usfs_handle node, const char* name, int* result);
status_t usfs_request_notification(int* op, nspace_id* nsid, vnode_id* vnida, vnode_id* vnidb,
                                   vnode_id* vnidc, char* name, int* len, bool* result);
