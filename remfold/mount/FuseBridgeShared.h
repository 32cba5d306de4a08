// What the FUSE bridge's files share: the open files and folders, the
// bridge's table of the inodes the kernel knows, and the volume's errors
// as errno values. Internal to the mount.
#pragma once

#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)
#include <fuse_lowlevel.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/FuseWire.h"
#include "remfold/mount/UsfsClient.h"

namespace remfold::bridge {

// The most one read or write request carries: what FUSE sends at once.
constexpr size_t kMaxTransfer = 1024 * 1024;
// Writes of a file on their way to the server at once, after their answer.
constexpr size_t kWritesUnderWay = 2;
constexpr double kCacheSeconds = 1.0;

// Write-stat mask bits of the volume.
enum : long {
  kStatMode = 0x01,
  kStatUid = 0x02,
  kStatGid = 0x04,
  kStatSize = 0x08,
  kStatAtime = 0x10,
  kStatMtime = 0x20,
  // With a size of 0: no open reads the file's local copy itself, so the
  // volume may give it a new one rather than truncate the old.
  kStatSizeAnew = 0x1000,
};

inline int Errno(status_t status) {
  switch (status) {
    case B_OK: return 0;
    case B_ENTRY_NOT_FOUND: return ENOENT;
    case B_FILE_EXISTS: return EEXIST;
    case B_IS_A_DIRECTORY: return EISDIR;
    case B_NOT_A_DIRECTORY: return ENOTDIR;
    case B_DIRECTORY_NOT_EMPTY: return ENOTEMPTY;
    case B_NO_MEMORY: return ENOMEM;
    case B_BAD_VALUE: return EINVAL;
    case B_PERMISSION_DENIED: return EACCES;
    case B_NAME_TOO_LONG: return ENAMETOOLONG;
    default: return EIO;
  }
}

// A call's outcome as an errno: the transport first, then the result.
// (The result is read through its address: it is set by the call, which
// may be evaluated after the other arguments.)
inline int Outcome(status_t transport, const int* result) {
  if (transport != B_OK) return EIO;
  return Errno(*result);
}

struct OpenFile {
  OpenFile(usfs_handle n, usfs_handle c, int f) : node(n), cookie(c), flags(f) {}
  usfs_handle node;
  usfs_handle cookie;
  int flags;
  bool passthrough = false;  // the kernel reads the local copy itself
  bool released = false;     // the cookie went back at a close of the file
  std::mutex lock;           // of cookie and released
  // The writes answered to the kernel and still under way on the server
  // (at most kWritesUnderWay, oldest first), and the first error of any
  // such: it fails the next write and the close, and no later write is
  // sent. failedAt: the first byte a failed write left unwritten.
  struct Pending {
    std::vector<char> bytes;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    void Wait() {
      std::unique_lock<std::mutex> guard(lock);
      finished.wait(guard, [this] { return done; });
    }
    void Finish() {
      std::lock_guard<std::mutex> guard(lock);
      done = true;
      finished.notify_all();
    }
  };
  std::mutex writeLock;
  std::deque<std::unique_ptr<Pending>> writing;
  // One done, kept for the next write: a megabyte's new pages cost more
  // than the copy into them.
  std::unique_ptr<Pending> spare;
  std::mutex failLock;
  int writeError = 0;
  off_t failedAt = -1;
  int64 openSize = 0;  // the file's size once opened
};

struct OpenDirectory {
  std::vector<std::pair<std::string, vnode_id>> entries;
  bool fresh = true;  // read at the open, not yet handed out
};

class Bridge {
 public:
  Bridge(usfs_handle ns, vnode_id rootID, usfs_handle root) : fNs(ns), fRootID(rootID) {
    fNodes[FUSE_ROOT_ID] = {root, 0, false, 0, 0, 0, false};
  }

  usfs_handle Ns() const { return fNs; }
  fuse_session* session = nullptr;  // set once the session is made

  // The calls of the kernel in progress: the volume goes on the server only
  // when none is, since the server would free what they use.
  bool Enter() {
    std::lock_guard<std::mutex> guard(fCallsLock);
    if (fClosing) return false;
    ++fCalls;
    return true;
  }
  void Leave() {
    std::lock_guard<std::mutex> guard(fCallsLock);
    if (--fCalls == 0) fCallsDone.notify_all();
  }
  // No call starts from now on; true once none is left within the time.
  bool Close(std::chrono::milliseconds within) {
    std::unique_lock<std::mutex> guard(fCallsLock);
    fClosing = true;
    return fCallsDone.wait_for(guard, within, [this] { return fCalls == 0; });
  }

  fuse_ino_t Ino(vnode_id id) const { return id == fRootID ? FUSE_ROOT_ID : fuse_ino_t(id) + 2; }

  // The node handle of an inode, 0 when the kernel never looked it up.
  usfs_handle Node(fuse_ino_t ino) {
    std::lock_guard<std::mutex> guard(fLock);
    auto at = fNodes.find(ino);
    return at != fNodes.end() ? at->second.node : 0;
  }

  // One more lookup of the node with this id; reads its handle the first time.
  // given is a handle the server has already counted for us (a create).
  int Remember(vnode_id id, usfs_handle given, usfs_handle* node) {
    std::lock_guard<std::mutex> guard(fLock);
    fuse_ino_t const ino = Ino(id);
    auto at = fNodes.find(ino);
    if (at != fNodes.end()) {
      if (ino != FUSE_ROOT_ID) ++at->second.lookups;
      int ignored = 0;
      if (given != 0) usfs_write_vnode(fNs, given, 0, &ignored);
      *node = at->second.node;
      return 0;
    }
    usfs_handle handle = given;
    if (handle == 0) {
      int result = 0;
      int const error = Outcome(usfs_read_vnode(fNs, id, 0, &handle, &result), &result);
      if (error != 0) return error;
    }
    fNodes[ino] = {handle, 1, false, 0, 0, 0, false};
    *node = handle;
    return 0;
  }

  void Forget(fuse_ino_t ino, uint64_t n) {
    if (ino == FUSE_ROOT_ID) return;
    usfs_handle drop = 0;
    {
      std::lock_guard<std::mutex> guard(fLock);
      auto at = fNodes.find(ino);
      if (at == fNodes.end()) return;
      at->second.lookups -= std::min(n, at->second.lookups);
      if (at->second.lookups == 0) {
        drop = at->second.node;
        fNodes.erase(at);
      }
    }
    int ignored = 0;
    if (drop != 0) usfs_write_vnode(fNs, drop, 0, &ignored);
  }

  // At unmount every node the kernel still knew goes back, as the system
  // puts its vnodes before it unmounts.
  void ForgetAll() {
    std::map<fuse_ino_t, Known> nodes;
    {
      std::lock_guard<std::mutex> guard(fLock);
      nodes.swap(fNodes);
    }
    for (const auto& [ino, known] : nodes) {
      int ignored = 0;
      if (ino != FUSE_ROOT_ID) usfs_write_vnode(fNs, known.node, 0, &ignored);
    }
  }

  // The kernel keeps the pages it read of a file across opens while the
  // file's size and modification time are those seen at the open that read
  // them and nothing has changed its local copy since: a read-only open
  // whose stat matches keeps them, any other open drops them. s is null
  // when the stat could not be read. True: keep them.
  bool Opened(fuse_ino_t ino, const usfs_stat* s, bool readOnly) {
    std::lock_guard<std::mutex> guard(fLock);
    auto at = fNodes.find(ino);
    if (at == fNodes.end()) return false;
    Known& k = at->second;
    bool const keep = readOnly && s != nullptr && k.pages && !k.refreshed && k.size == s->size &&
                      k.mtime == s->mtime;
    // A refreshed file's old copy lasts while any of its opens does: what
    // they read may still come from it.
    if (k.refreshed && k.opens == 0) k.refreshed = false;
    k.pages = readOnly && s != nullptr && !k.refreshed;
    if (s != nullptr) k.size = s->size, k.mtime = s->mtime;
    ++k.opens;
    ++k.cachedOpens;
    return keep;
  }

  // True when that was the last open through the page cache, and later
  // reads may read the local copy itself: the pages are of no more use.
  bool Released(fuse_ino_t ino, bool passthrough) {
    std::lock_guard<std::mutex> guard(fLock);
    auto at = fNodes.find(ino);
    if (at == fNodes.end()) return false;
    Known& k = at->second;
    if (k.opens > 0) --k.opens;
    if (!passthrough) {
      if (k.cachedOpens > 0 && --k.cachedOpens == 0 && platform::fusewire::PassthroughOn()) {
        k.pages = false;
        return true;
      }
    } else if (k.passthroughOpens > 0 && --k.passthroughOpens == 0) {
      if (session != nullptr) platform::fusewire::BackingClose(fuse_session_fd(session), k.backing);
      k.backing = 0;
    }
    return false;
  }

  // The kernel holds every open of a file with a passthrough open to
  // passthrough (another open of it fails), and refuses one while the file
  // has an open through the page cache. So: the backing id the open is to
  // carry, 0 for the page cache. While the file has passthrough opens every
  // open shares their id (one that writes reads and writes through the
  // mount, FOPEN_DIRECT_IO, so that the server sees each write); else a
  // read-only open with no open through the page cache gets the local
  // copy's id from make(), if it can.
  template <typename Make>
  int PassthroughOpen(fuse_ino_t ino, bool readOnly, Make make) {
    if (!platform::fusewire::PassthroughOn()) return 0;
    {
      std::lock_guard<std::mutex> guard(fLock);
      auto at = fNodes.find(ino);
      if (at == fNodes.end()) return 0;
      Known& k = at->second;
      if (k.passthroughOpens > 0) {
        ++k.passthroughOpens;
        ++k.opens;
        return k.backing;
      }
      if (!readOnly || k.cachedOpens > 0 || k.emptying > 0) return 0;
    }
    int const made = make();
    if (made <= 0) return 0;
    std::lock_guard<std::mutex> guard(fLock);
    auto at = fNodes.find(ino);
    int backing = 0;
    if (at != fNodes.end() && at->second.passthroughOpens > 0) {
      backing = at->second.backing;  // another open got there first
    } else if (at != fNodes.end() && at->second.cachedOpens == 0 && at->second.emptying == 0) {
      at->second.backing = backing = made;
    }
    if (backing != made) platform::fusewire::BackingClose(fuse_session_fd(session), made);
    if (backing > 0) ++at->second.passthroughOpens, ++at->second.opens;
    return backing;
  }

  // A truncation to 0 may have the volume replace the local copy when no
  // open reads that copy itself: the kernel would go on reading the old one.
  // True when none does; until EndEmptying no open gets passthrough.
  bool BeginEmptying(fuse_ino_t ino) {
    std::lock_guard<std::mutex> guard(fLock);
    auto at = fNodes.find(ino);
    if (at == fNodes.end() || at->second.passthroughOpens > 0) return false;
    ++at->second.emptying;
    return true;
  }
  void EndEmptying(fuse_ino_t ino) {
    std::lock_guard<std::mutex> guard(fLock);
    auto at = fNodes.find(ino);
    if (at != fNodes.end() && at->second.emptying > 0) --at->second.emptying;
  }

  // A write or a change of size: the next open drops the pages. A refresh:
  // so does every open until the old copy has gone with its last user.
  void DropPages(fuse_ino_t ino, bool refreshed = false) {
    std::lock_guard<std::mutex> guard(fLock);
    auto at = fNodes.find(ino);
    if (at == fNodes.end()) return;
    at->second.pages = false;
    at->second.refreshed = at->second.refreshed || refreshed;
  }

  // The writes of a file answered before the server has them: what asks
  // the server about the file waits for them.
  void WriteStarted(fuse_ino_t ino) {
    std::lock_guard<std::mutex> guard(fWritesLock);
    ++fWrites[ino];
  }
  void WriteEnded(fuse_ino_t ino) {
    std::lock_guard<std::mutex> guard(fWritesLock);
    if (--fWrites[ino] == 0) fWrites.erase(ino);
    fWritesDone.notify_all();
  }
  void WaitWrites(fuse_ino_t ino) {
    std::unique_lock<std::mutex> guard(fWritesLock);
    fWritesDone.wait(guard, [&] { return fWrites.count(ino) == 0; });
  }
  // Those of every file: a name removed or moved may be one being written.
  void WaitAllWrites() {
    std::unique_lock<std::mutex> guard(fWritesLock);
    fWritesDone.wait(guard, [&] { return fWrites.empty(); });
  }

  int Stat(fuse_ino_t ino, usfs_handle node, struct stat* st) {
    WaitWrites(ino);
    usfs_stat s = {};
    int result = 0;
    int const error = Outcome(usfs_rstat(fNs, node, &s, &result), &result);
    if (error != 0) return error;
    memset(st, 0, sizeof *st);
    st->st_ino = ino;
    st->st_mode = s.mode;
    st->st_nlink = s.nlink > 0 ? nlink_t(s.nlink) : 1;
    st->st_uid = uid_t(s.uid);
    st->st_gid = gid_t(s.gid);
    st->st_size = s.size;
    // The preferred size of a read is what the mount passes on at once, not
    // the volume's block: copying programs size their buffers by it.
    st->st_blksize = kMaxTransfer;
    st->st_blocks = (s.size + 511) / 512;
    st->st_atime = s.atime;
    st->st_mtime = s.mtime;
    st->st_ctime = s.ctime;
    return 0;
  }

  // The entry of a name just walked to, made or found: looked up once more.
  int Entry(vnode_id id, usfs_handle given, fuse_entry_param* e) {
    usfs_handle node = 0;
    int error = Remember(id, given, &node);
    if (error != 0) return error;
    memset(e, 0, sizeof *e);
    e->ino = Ino(id);
    e->attr_timeout = kCacheSeconds;
    e->entry_timeout = kCacheSeconds;
    error = Stat(e->ino, node, &e->attr);
    if (error != 0) Forget(e->ino, 1);
    return error;
  }

 private:
  struct Known {
    usfs_handle node;
    uint64_t lookups;
    bool pages = false;  // the kernel may hold pages read since the last drop
    int64 size = 0;      // the stat of the open that read them
    int64 mtime = 0;
    int32 opens = 0;         // open files of the node not yet released
    bool refreshed = false;  // opens drop the pages until none is left
    int32 cachedOpens = 0;   // of those, through the page cache
    int32 passthroughOpens = 0;
    int backing = 0;     // the local copy's id on the device while they last
    int32 emptying = 0;  // truncations to 0 that may replace the local copy
  };
  usfs_handle fNs;
  vnode_id fRootID;
  std::mutex fCallsLock;
  std::condition_variable fCallsDone;
  int fCalls = 0;
  bool fClosing = false;
  std::mutex fLock;
  std::map<fuse_ino_t, Known> fNodes;
  std::mutex fWritesLock;
  std::condition_variable fWritesDone;
  std::map<fuse_ino_t, int> fWrites;
};

inline Bridge* Of(fuse_req_t req) { return static_cast<Bridge*>(fuse_req_userdata(req)); }

inline void ReplyError(fuse_req_t req, int error) { fuse_reply_err(req, error); }

#define NODE_OR_FAIL(b, ino, node)         \
  usfs_handle const node = (b)->Node(ino); \
  if (node == 0) return ReplyError(req, ESTALE)

// The kernel's calls on files: open, read, write and close.
void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi);
void Create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi);
void Read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info* fi);
void Write(fuse_req_t req, fuse_ino_t ino, const char* data, size_t size, off_t off,
           fuse_file_info* fi);
void Flush(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi);
void ReleaseFile(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi);
void Fsync(fuse_req_t req, fuse_ino_t, int, fuse_file_info* fi);

// The kernel's calls on names, stats, folders, the volume and attributes.
void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name);
void Forget(fuse_req_t req, fuse_ino_t ino, uint64_t n);
void ForgetMulti(fuse_req_t req, size_t count, fuse_forget_data* forgets);
void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*);
void SetAttr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int toSet, fuse_file_info*);
void ReadLink(fuse_req_t req, fuse_ino_t ino);
void MkDir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode);
void Unlink(fuse_req_t req, fuse_ino_t parent, const char* name);
void RmDir(fuse_req_t req, fuse_ino_t parent, const char* name);
void Rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent,
            const char* newName, unsigned int flags);
void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi);
void ReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info* fi);
void ReleaseDir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi);
void StatFS(fuse_req_t req, fuse_ino_t);
void GetXattr(fuse_req_t req, fuse_ino_t ino, const char* xattr, size_t size);
void SetXattr(fuse_req_t req, fuse_ino_t ino, const char* xattr, const char* value, size_t size,
              int);
void RemoveXattr(fuse_req_t req, fuse_ino_t ino, const char* xattr);
void ListXattr(fuse_req_t req, fuse_ino_t, size_t size);

}  // namespace remfold::bridge
