// The mounted volume's names, stats, folders, space and attributes as the
// kernel asks for them.
#include <cerrno>
#include <ctime>

#include "remfold/mount/FuseBridgeShared.h"

namespace remfold::bridge {

// The name is resolved to a node id first, and Entry then fills the reply from that id. A
// successful entry reply raises the kernel's lookup count for the inode by one; Forget gets those
// counts back later, so a path that fails must not send an entry.
void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, parent, dir);
  char target[1];
  size_t targetLength = 0;
  vnode_id id = -1;
  nspace_id nsid = 0;
  int result = 0;
  int error = Outcome(
      usfs_walk(b->Ns(), dir, name, false, target, &targetLength, &id, &nsid, &result), &result);
  fuse_entry_param e;
  if (error == 0) error = b->Entry(id, 0, &e);
  if (error != 0) return ReplyError(req, error);
  fuse_reply_entry(req, &e);
}

// n is how many lookups the kernel gives back at once, not a single one. The kernel expects no
// answer to a forget, so the request is ended with fuse_reply_none and no error can be told.
void Forget(fuse_req_t req, fuse_ino_t ino, uint64_t n) {
  Of(req)->Forget(ino, n);
  fuse_reply_none(req);
}

// Each element carries its own inode and count, but the batch is one request: a single
// fuse_reply_none ends it, after the loop.
void ForgetMulti(fuse_req_t req, size_t count, fuse_forget_data* forgets) {
  for (size_t i = 0; i < count; ++i) Of(req)->Forget(forgets[i].ino, forgets[i].nlookup);
  fuse_reply_none(req);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, node);
  struct stat st;
  int const error = b->Stat(ino, node, &st);
  if (error != 0) return ReplyError(req, error);
  fuse_reply_attr(req, &st, kCacheSeconds);
}

// The requested changes are gathered into one mask and sent in one wstat; only fields whose bit is
// set in the mask are filled. The reply carries attributes read back afterwards, not the values
// asked for.
void SetAttr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int toSet, fuse_file_info*) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, node);
  b->WaitWrites(ino);  // a truncation comes after them
  usfs_stat s = {};
  long mask = 0;
  // Taken once, so that access and modification times both set to "now" get the same second.
  int32 const now = int32(time(nullptr));
  if (toSet & FUSE_SET_ATTR_MODE) mask |= kStatMode, s.mode = attr->st_mode;
  if (toSet & FUSE_SET_ATTR_UID) mask |= kStatUid, s.uid = int32(attr->st_uid);
  if (toSet & FUSE_SET_ATTR_GID) mask |= kStatGid, s.gid = int32(attr->st_gid);
  if (toSet & FUSE_SET_ATTR_SIZE) mask |= kStatSize, s.size = attr->st_size;
  if (toSet & FUSE_SET_ATTR_ATIME)
    mask |= kStatAtime, s.atime = (toSet & FUSE_SET_ATTR_ATIME_NOW) ? now : int32(attr->st_atime);
  if (toSet & FUSE_SET_ATTR_MTIME)
    mask |= kStatMtime, s.mtime = (toSet & FUSE_SET_ATTR_MTIME_NOW) ? now : int32(attr->st_mtime);
  if (mask & kStatSize) b->DropPages(ino);
  // The order of the tests matters: BeginEmptying runs only for a size change to zero. Truncating
  // to 0 may thus add kStatSizeAnew, while truncating to 10 or changing just the mode never begins
  // an emptying.
  bool const anew = (mask & kStatSize) && s.size == 0 && b->BeginEmptying(ino);
  vnode_id id = 0;
  int result = 0;
  int error = Outcome(
      usfs_wstat(b->Ns(), node, &s, anew ? mask | kStatSizeAnew : mask, &id, &result), &result);
  // Ended whether or not the wstat worked, so that each BeginEmptying that returned true is
  // matched, and before the Stat below.
  if (anew) b->EndEmptying(ino);
  struct stat st;
  if (error == 0) error = b->Stat(ino, node, &st);
  if (error != 0) return ReplyError(req, error);
  fuse_reply_attr(req, &st, kCacheSeconds);
}

void ReadLink(fuse_req_t req, fuse_ino_t ino) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, node);
  std::vector<char> target(4096);
  // One byte is held back for the terminator: 4095 goes in as the room, and the clamp below keeps
  // the index at 4095 or less whatever length comes back. The reply takes a C string, so the
  // terminator is required.
  size_t length = target.size() - 1;
  int result = 0;
  int const error = Outcome(usfs_readlink(b->Ns(), node, target.data(), &length, &result), &result);
  if (error != 0) return ReplyError(req, error);
  target[std::min(length, target.size() - 1)] = '\0';
  fuse_reply_readlink(req, target.data());
}

void MkDir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, parent, dir);
  vnode_id dirID = -1;
  vnode_id id = -1;
  int result = 0;
  // Only the permission, set-id and sticky bits go to the server: a mode of 040755 is sent as
  // 0755.
  int error =
      Outcome(usfs_mkdir(b->Ns(), dir, name, int(mode & 07777), &dirID, &id, &result), &result);
  fuse_entry_param e;
  if (error == 0) error = b->Entry(id, 0, &e);
  if (error != 0) return ReplyError(req, error);
  fuse_reply_entry(req, &e);
}

void Unlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, parent, dir);
  // The call gives a folder and a name, not the file's inode, so there is no single inode to wait
  // on as SetAttr does.
  b->WaitAllWrites();
  vnode_id dirID = -1;
  vnode_id id = -1;
  int result = 0;
  int error = Outcome(usfs_unlink(b->Ns(), dir, name, &dirID, &id, &result), &result);
  // The volume answers a file error for a folder.
  if (error == EIO && result == B_FILE_ERROR) error = EISDIR;
  ReplyError(req, error);
}

void RmDir(fuse_req_t req, fuse_ino_t parent, const char* name) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, parent, dir);
  vnode_id dirID = -1;
  vnode_id id = -1;
  int result = 0;
  ReplyError(req, Outcome(usfs_rmdir(b->Ns(), dir, name, &dirID, &id, &result), &result));
}

void Rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent,
            const char* newName, unsigned int flags) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, parent, from);
  NODE_OR_FAIL(b, newParent, to);
  // An exchange of two names, for one, ends here with EINVAL, before the wait and the rename.
  if (flags & ~unsigned(RENAME_NOREPLACE)) return ReplyError(req, EINVAL);
  b->WaitAllWrites();
  vnode_id a = -1;
  vnode_id c = -1;
  vnode_id id = -1;
  int result = 0;
  ReplyError(req,
             Outcome(usfs_rename(b->Ns(), from, name, to, newName, &a, &c, &id, &result), &result));
}

namespace {

// The folder's whole listing at once: the offsets FUSE asks for are then
// positions in it. 0 or the error.
int ReadListing(Bridge* b, usfs_handle dir, OpenDirectory* d) {
  usfs_handle cookie = 0;
  int result = 0;
  int error = Outcome(usfs_opendir(b->Ns(), dir, &cookie, &result), &result);
  if (error != 0) return error;
  // Cleared only once the folder could be opened: a reread that fails at the opening leaves the
  // earlier entries in place.
  d->entries.clear();
  uint8 buffer[kUsfsDirentHeader + 1024];
  for (;;) {
    long num = 0;
    // Set again on each turn, because the call overwrites it with the length of the record it
    // returned.
    size_t length = sizeof buffer;
    error = Outcome(usfs_readdir(b->Ns(), dir, cookie, &num, buffer, &length, &result), &result);
    // An error, no entry, or a record with no room for a name ends the loop. Only the first leaves
    // error non-zero for the caller.
    if (error != 0 || num == 0 || length <= kUsfsDirentHeader) break;
    vnode_id const id = iapc_get_int64(buffer + 8);
    // The name is taken up to its terminator or the end of the record, whichever comes first, so a
    // record without a terminator is not read past its length.
    std::string const name(reinterpret_cast<const char*>(buffer + kUsfsDirentHeader),
                           strnlen(reinterpret_cast<const char*>(buffer + kUsfsDirentHeader),
                                   length - kUsfsDirentHeader));
    d->entries.emplace_back(name, id);
  }
  // Reached after a failed read too, so the cookie is let go on every path once opendir has
  // worked. These calls write to result only; error keeps what the loop ended with.
  usfs_closedir(b->Ns(), dir, cookie, &result);
  usfs_free_dircookie(b->Ns(), dir, cookie, &result);
  return error;
}

}  // namespace

void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, dir);
  auto* d = new OpenDirectory;
  int const error = ReadListing(b, dir, d);
  if (error != 0) {
    delete d;
    return ReplyError(req, error);
  }
  // From here the handle owns the listing: ReadDir finds it through fi->fh and ReleaseDir deletes
  // it. A failed open gives out no handle, which is why it is deleted above.
  fi->fh = reinterpret_cast<uint64_t>(d);
  fuse_reply_open(req, fi);
}

void ReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info* fi) {
  Bridge* b = Of(req);
  auto* d = reinterpret_cast<OpenDirectory*>(fi->fh);
  // A listing read from its start again (rewinddir) shows the folder as it
  // is now: entries made or removed since the folder was opened included.
  if (off == 0 && !d->fresh) {
    NODE_OR_FAIL(b, ino, dir);
    int const error = ReadListing(b, dir, d);
    if (error != 0) return ReplyError(req, error);
  }
  // While fresh is set, a read at offset 0 uses the listing already held; after this, a read at 0
  // fetches it again. A failed refetch returns earlier.
  d->fresh = false;
  std::vector<char> buffer(size);
  size_t used = 0;
  // An entry's offset is the index of the one after it. With three entries of which two fit, the
  // second carries offset 2, the kernel asks next from 2 and gets the third; from 3 the loop does
  // not run, and the empty reply means the end.
  for (size_t i = size_t(std::max<off_t>(off, 0)); i < d->entries.size(); ++i) {
    struct stat st = {};
    // Only the inode number is given; the zero mode tells the kernel that the entry's type is
    // unknown.
    st.st_ino = b->Ino(d->entries[i].second);
    size_t const n = fuse_add_direntry(req, buffer.data() + used, size - used,
                                       d->entries[i].first.c_str(), &st, off_t(i + 1));
    // fuse_add_direntry returns the space an entry needs even when it does not fit, and then adds
    // nothing. The entry is left for the next call, and used must not grow.
    if (n > size - used) break;
    used += n;
  }
  fuse_reply_buf(req, buffer.data(), used);
}

void ReleaseDir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  delete reinterpret_cast<OpenDirectory*>(fi->fh);
  ReplyError(req, 0);
}

void StatFS(fuse_req_t req, fuse_ino_t) {
  Bridge* b = Of(req);
  usfs_fs_info info = {};
  int result = 0;
  int const error = Outcome(usfs_rfsstat(b->Ns(), &info, &result), &result);
  if (error != 0) return ReplyError(req, error);
  struct statvfs st = {};
  // The block counts below are in units of f_frsize, so it must not be zero; a size of zero or
  // less becomes 1024. With 2048-byte blocks, 1000 total blocks are shown as 2048000 bytes.
  st.f_bsize = st.f_frsize =
      info.block_size > 0 ? static_cast<unsigned long>(info.block_size) : 1024UL;
  st.f_blocks = fsblkcnt_t(info.total_blocks);
  st.f_bfree = st.f_bavail = fsblkcnt_t(info.free_blocks);
  st.f_files = fsfilcnt_t(info.total_nodes);
  st.f_ffree = st.f_favail = fsfilcnt_t(info.free_nodes);
  st.f_namemax = 255;
  fuse_reply_statfs(req, &st);
}

namespace {

// Attributes as extended attributes of the "user." name space.
// The server's path of a file's local copy is the mount's own business.
const char* AttributeName(const char* xattr) {
  // The result points into xattr and lasts only as long as it does. "user.BEOS:TYPE" gives
  // "BEOS:TYPE"; "security.x" and a bare "user." give null, which callers must test for.
  if (strncmp(xattr, "user.", 5) != 0 || xattr[5] == '\0') return nullptr;
  return strcmp(xattr + 5, "REMFOLD:LOCAL") == 0 ? nullptr : xattr + 5;
}

// The volume's "no such attribute" (a result, not a broken call) is ENODATA.
int AttributeError(status_t transport, const int* result) {
  // Only a call that went through but brought a failing result becomes ENODATA; a failed transport
  // keeps its own error.
  int const error = Outcome(transport, result);
  return error == 0 || transport != B_OK ? error : ENODATA;
}

// A value read whole: the size asked first (a folder's type is not told
// by stat, only read), then all of it, so that a small buffer gets ERANGE
// rather than a part of the value.
int ReadAttribute(Bridge* b, usfs_handle node, const char* name, std::vector<char>* value) {
  usfs_attr_info info = {};
  int result = 0;
  uint32 type = 0;
  // Stands when the attribute's size cannot be learned, as for the type handled below: the read
  // then gets the largest buffer.
  size_t size = kMaxTransfer;
  int error = AttributeError(usfs_stat_attr(b->Ns(), node, name, &info, &result), &result);
  if (error == 0) {
    type = info.type;
    size = size_t(std::clamp<int64>(info.size, 0, int64(kMaxTransfer)));
  } else if (error == ENODATA && strcmp(name, "BEOS:TYPE") == 0) {
    type = 0x4D494D53;  // 'MIMS'
  } else {
    return error;
  }
  value->assign(size, '\0');
  size_t length = value->size();
  error = AttributeError(
      usfs_read_attr(b->Ns(), node, name, int(type), value->data(), &length, 0, &result), &result);
  if (error != 0) return error;
  // Cut to what was read, since the buffer may be far larger: 24 bytes read into a kMaxTransfer
  // buffer leave a value of 24, the size GetXattr reports and compares.
  value->resize(std::min(length, value->size()));
  return 0;
}

}  // namespace

void GetXattr(fuse_req_t req, fuse_ino_t ino, const char* xattr, size_t size) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, node);
  const char* name = AttributeName(xattr);
  if (name == nullptr) return ReplyError(req, ENODATA);
  std::vector<char> value;
  int const error = ReadAttribute(b, node, name, &value);
  if (error != 0) return ReplyError(req, error);
  // A size of 0 asks only for the length. Otherwise a 30-byte value gets ERANGE for a buffer of 16
  // and is sent whole for one of 30 or more.
  if (size == 0) return void(fuse_reply_xattr(req, value.size()));
  if (value.size() > size) return ReplyError(req, ERANGE);
  fuse_reply_buf(req, value.data(), value.size());
}

void SetXattr(fuse_req_t req, fuse_ino_t ino, const char* xattr, const char* value, size_t size,
              int) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, node);
  b->WaitWrites(ino);  // a refresh or an upload asked comes after them
  const char* name = AttributeName(xattr);
  if (name == nullptr) return ReplyError(req, ENOTSUP);
  // A refresh lets the local copy go once its users have: the file is read
  // anew from the first open after that.
  if (strcmp(name, "REMFOLD:REFRESH") == 0) b->DropPages(ino, true);
  // The attribute keeps its type; a new one is typed by its name.
  usfs_attr_info info = {};
  int result = 0;
  // Used when the stat below fails and the name is not BEOS:TYPE; a type the attribute already has
  // wins over both.
  uint32 type = 0x52415754;  // 'RAWT'
  if (Outcome(usfs_stat_attr(b->Ns(), node, name, &info, &result), &result) == 0)
    type = info.type;
  else if (strcmp(name, "BEOS:TYPE") == 0)
    type = 0x4D494D53;  // 'MIMS'
  size_t written = 0;
  vnode_id id = 0;
  ReplyError(req, Outcome(usfs_write_attr(b->Ns(), node, name, int(type), value, size, &written, 0,
                                          &id, &result),
                          &result));
}

void RemoveXattr(fuse_req_t req, fuse_ino_t ino, const char* xattr) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, node);
  const char* name = AttributeName(xattr);
  if (name == nullptr) return ReplyError(req, ENODATA);
  int result = 0;
  // Goes through AttributeError, so that removing an attribute the volume refuses as absent gives
  // ENODATA, the same answer as for a name outside "user.".
  ReplyError(req, AttributeError(usfs_remove_attr(b->Ns(), node, name, &result), &result));
}

// Attribute directories cannot be listed on the volume.
void ListXattr(fuse_req_t req, fuse_ino_t, size_t size) {
  // Both forms succeed with an empty list, a length of 0 or no bytes, so callers see a file
  // without attributes rather than an error.
  if (size == 0) return void(fuse_reply_xattr(req, 0));
  fuse_reply_buf(req, nullptr, 0);
}

}  // namespace remfold::bridge
