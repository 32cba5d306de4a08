// The file-system side of a mounted Remfold volume on Linux.
#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)
#include "remfold/mount/FuseBridge.h"

#include <fuse_lowlevel.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/kernel/Files.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Sockets.h"
#include "platform/storage/FuseWire.h"
#include "platform/storage/MountInfo.h"

namespace remfold {

namespace {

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

int Errno(status_t status) {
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
int Outcome(status_t transport, const int* result) {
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

// The threads that send the writes answered before the server has them.
// They last as long as the program: a thread's request buffers are kept
// between its calls, and a thread made for each write would fault a new
// megabyte or two of them in every time.
class Writers {
 public:
  // False when no thread can be had to run it.
  bool Post(std::function<void()> work) {
    std::lock_guard<std::mutex> guard(fLock);
    if (fIdle == 0) {
      try {
        std::thread([this] { Serve(); }).detach();
        ++fThreads;
      } catch (const std::system_error&) {
        if (fThreads == 0) return false;
      }
    }
    fWork.push_back(std::move(work));
    fWake.notify_one();
    return true;
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> guard(fLock);
    for (;;) {
      ++fIdle;
      fWake.wait(guard, [this] { return !fWork.empty(); });
      --fIdle;
      std::function<void()> work = std::move(fWork.front());
      fWork.pop_front();
      guard.unlock();
      work();
      guard.lock();
    }
  }

  std::mutex fLock;
  std::condition_variable fWake;
  std::deque<std::function<void()>> fWork;
  int fIdle = 0;
  int fThreads = 0;
};

Writers& TheWriters() {
  static Writers* writers = new Writers;  // never ended: its threads outlive main
  return *writers;
}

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

// The notification thread uses the session only while it lasts.
std::mutex gSessionLock;
bool gSessionEnded = false;

Bridge* Of(fuse_req_t req) { return static_cast<Bridge*>(fuse_req_userdata(req)); }

void ReplyError(fuse_req_t req, int error) { fuse_reply_err(req, error); }

#define NODE_OR_FAIL(b, ino, node)         \
  usfs_handle const node = (b)->Node(ino); \
  if (node == 0) return ReplyError(req, ESTALE)

void Init(void*, fuse_conn_info* conn) {
  // A truncating open comes with the open, so the volume sees it as one.
  if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC) conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
  conn->max_write = kMaxTransfer;
}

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

void Forget(fuse_req_t req, fuse_ino_t ino, uint64_t n) {
  Of(req)->Forget(ino, n);
  fuse_reply_none(req);
}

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

void SetAttr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int toSet, fuse_file_info*) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, node);
  b->WaitWrites(ino);  // a truncation comes after them
  usfs_stat s = {};
  long mask = 0;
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
  bool const anew = (mask & kStatSize) && s.size == 0 && b->BeginEmptying(ino);
  vnode_id id = 0;
  int result = 0;
  int error = Outcome(
      usfs_wstat(b->Ns(), node, &s, anew ? mask | kStatSizeAnew : mask, &id, &result), &result);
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
  size_t length = target.size() - 1;
  int result = 0;
  int const error = Outcome(usfs_readlink(b->Ns(), node, target.data(), &length, &result), &result);
  if (error != 0) return ReplyError(req, error);
  target[std::min(length, target.size() - 1)] = '\0';
  fuse_reply_readlink(req, target.data());
}

// Opening with truncation: the volume's copy is emptied and the file marked
// written, so that it goes back to the server when it is let go.
int Truncate(Bridge* b, fuse_ino_t ino, OpenFile* f) {
  usfs_stat s = {};
  vnode_id id = 0;
  int result = 0;
  bool const anew = b->BeginEmptying(ino);
  int error = Outcome(
      usfs_wstat(b->Ns(), f->node, &s, anew ? kStatSize | kStatSizeAnew : kStatSize, &id, &result),
      &result);
  if (anew) b->EndEmptying(ino);
  size_t written = 0;
  if (error == 0)
    error = Outcome(usfs_write(b->Ns(), f->node, f->cookie, 0, "", 0, &written, &result), &result);
  return error;
}

// The file's writes done on the server: the first error of those already
// answered, 0 if none. Told once when taken: later writes are sent again.
int WritesDone(OpenFile* f, bool take = false, off_t* failedAt = nullptr) {
  std::lock_guard<std::mutex> guard(f->writeLock);
  for (auto& p : f->writing) p->Wait();
  f->writing.clear();
  std::lock_guard<std::mutex> failed(f->failLock);
  int const error = f->writeError;
  if (failedAt != nullptr) *failedAt = f->failedAt;
  if (take) f->writeError = 0, f->failedAt = -1;
  return error;
}

int Release(Bridge* b, OpenFile* f) {
  off_t failedAt = -1;
  int const unwritten = WritesDone(f, true, &failedAt);
  std::lock_guard<std::mutex> guard(f->lock);
  if (f->released) return unwritten;
  f->released = true;
  int result = 0;
  // A write that failed while a later one went through would leave a gap in
  // what the file grew by: it ends where the failure began, as it would
  // had the writes gone one by one.
  if (unwritten != 0 && failedAt >= f->openSize) {
    usfs_stat s = {};
    s.size = failedAt;
    vnode_id id = 0;
    usfs_wstat(b->Ns(), f->node, &s, kStatSize, &id, &result);
  }
  usfs_close(b->Ns(), f->node, f->cookie, &result);
  // Letting go of a written file sends it to the server; a failure there
  // is the close's.
  int const error = Outcome(usfs_free_cookie(b->Ns(), f->node, f->cookie, &result), &result);
  return unwritten != 0 ? unwritten : error;
}

// A file closed once and used again through another descriptor of it.
// The cookie to use, in *cookie.
int Reopen(Bridge* b, OpenFile* f, usfs_handle* current) {
  std::lock_guard<std::mutex> guard(f->lock);
  *current = f->cookie;
  if (!f->released) return 0;
  int result = 0;
  usfs_handle cookie = 0;
  int const error =
      Outcome(usfs_open(b->Ns(), f->node, f->flags & ~O_TRUNC, &cookie, &result), &result);
  if (error != 0) return error;
  f->cookie = cookie;
  f->released = false;
  *current = cookie;
  return 0;
}

// The host path of the node's local copy while the server has the whole
// file there, "" otherwise.
std::string WholeLocalCopy(Bridge* b, usfs_handle node) {
  char path[4096];
  size_t length = sizeof path - 1;
  int result = 0;
  constexpr int kStringType = 0x43535452;  // 'CSTR'
  if (Outcome(
          usfs_read_attr(b->Ns(), node, "REMFOLD:LOCAL", kStringType, path, &length, 0, &result),
          &result) != 0)
    return "";
  return std::string(path, strnlen(path, std::min(length, sizeof path - 1)));
}

// The local copy of an open file registered on the device for the kernel
// to read, when the server has the whole file there: its backing id, or 0.
// The open is no user of the copy on the server (no read reaches it), so a
// writer's close uploads at once, as with reads from the page cache; the
// descriptor keeps the bytes it was opened on if the copy goes.
int LocalCopyBacking(Bridge* b, usfs_handle node, const usfs_stat& s) {
  std::string const path = WholeLocalCopy(b, node);
  if (path.empty()) return 0;
  return platform::fusewire::BackingOpen(fuse_session_fd(b->session), path, s.size,
                                         [&] { return WholeLocalCopy(b, node) == path; });
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, node);
  b->WaitWrites(ino);  // a truncating open comes after them
  usfs_handle cookie = 0;
  int result = 0;
  int error = Outcome(usfs_open(b->Ns(), node, fi->flags, &cookie, &result), &result);
  if (error != 0) return ReplyError(req, error);
  auto* f = new OpenFile{node, cookie, fi->flags};
  bool const truncated = (fi->flags & O_TRUNC) && (fi->flags & O_ACCMODE) != O_RDONLY;
  if (truncated) error = Truncate(b, ino, f);
  if (error != 0) {
    Release(b, f);
    delete f;
    return ReplyError(req, error);
  }
  usfs_stat s = {};
  bool const stated = Outcome(usfs_rstat(b->Ns(), node, &s, &result), &result) == 0;
  // Unknown: a failed write is then never taken as one that grew the file.
  f->openSize = stated || truncated ? s.size : INT64_MAX;
  bool const readOnly = (fi->flags & O_ACCMODE) == O_RDONLY;
  int const backing =
      b->PassthroughOpen(ino, readOnly && stated, [&] { return LocalCopyBacking(b, node, s); });
  if (backing > 0) {
    f->passthrough = true;
    fi->keep_cache = 0;
    fi->direct_io = !readOnly;
  } else {
    fi->keep_cache = b->Opened(ino, stated ? &s : nullptr, readOnly);
  }
  fi->fh = reinterpret_cast<uint64_t>(f);
  platform::fusewire::AnswerWithBacking(backing);
  int const sent = fuse_reply_open(req, fi);
  platform::fusewire::AnswerWithBacking(0);
  // Not delivered (the open was interrupted): no release will come.
  if (sent != 0) {
    Release(b, f);
    b->Released(ino, f->passthrough);
    delete f;
  }
}

void Create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, parent, dir);
  vnode_id id = -1;
  vnode_id dirID = -1;
  usfs_handle cookie = 0;
  usfs_handle node = 0;
  int result = 0;
  int error = Outcome(usfs_create(b->Ns(), dir, name, fi->flags, int(mode & 07777), &id, &cookie,
                                  &node, &dirID, &result),
                      &result);
  fuse_entry_param e;
  if (error == 0) error = b->Entry(id, node, &e);
  if (error != 0) return ReplyError(req, error);
  auto* f = new OpenFile{node, cookie, fi->flags & ~O_TRUNC};
  // An existing file opened with O_CREAT may already have passthrough opens.
  int const backing = b->PassthroughOpen(e.ino, false, [] { return 0; });
  if (backing > 0) {
    f->passthrough = true;
    fi->direct_io = 1;
  } else {
    b->Opened(e.ino, nullptr, false);
  }
  fi->fh = reinterpret_cast<uint64_t>(f);
  platform::fusewire::AnswerWithBacking(backing);
  fuse_reply_create(req, &e, fi);
  platform::fusewire::AnswerWithBacking(0);
}

void Read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info* fi) {
  Bridge* b = Of(req);
  b->WaitWrites(ino);
  auto* f = reinterpret_cast<OpenFile*>(fi->fh);
  usfs_handle cookie = 0;
  int error = Reopen(b, f, &cookie);
  // The bytes go out from the reply they came in: only what the read gives.
  size_t length = std::min(size, kMaxTransfer);
  // Kept by the thread: a megabyte's new pages a read cost more than the copy.
  thread_local iapc_bytes reply;
  const uint8* bytes = nullptr;
  int result = 0;
  if (error == 0)
    error =
        Outcome(usfs_read_in_reply(b->Ns(), f->node, cookie, off, &reply, &bytes, &length, &result),
                &result);
  if (error != 0) return ReplyError(req, error);
  fuse_reply_buf(req, reinterpret_cast<const char*>(bytes), length);
}

// Writes bytes at off through cookie: the bytes written, and the error that
// stopped them short, in *error.
size_t WriteThrough(Bridge* b, OpenFile* f, usfs_handle cookie, const char* data, size_t size,
                    off_t off, int* error) {
  size_t done = 0;
  *error = 0;
  while (*error == 0 && done < size) {
    size_t const n = std::min(size - done, kMaxTransfer);
    size_t written = 0;
    int result = 0;
    *error = Outcome(
        usfs_write(b->Ns(), f->node, cookie, off + off_t(done), data + done, n, &written, &result),
        &result);
    if (*error == 0 && written == 0) *error = EIO;
    done += written;
  }
  return done;
}

// A write is answered once its bytes are the mount's, and goes on to the
// server while the kernel sends the next one: the kernel's copy and the
// server's overlap. The server has them before anything else asks it about
// the file (its size, a read, a close, a sync); an error reaches the
// writer at its next write or at the close.
void Write(fuse_req_t req, fuse_ino_t ino, const char* data, size_t size, off_t off,
           fuse_file_info* fi) {
  Bridge* b = Of(req);
  b->DropPages(ino);
  auto* f = reinterpret_cast<OpenFile*>(fi->fh);
  std::lock_guard<std::mutex> guard(f->writeLock);
  while (f->writing.size() >= kWritesUnderWay) {
    f->writing.front()->Wait();
    f->spare = std::move(f->writing.front());
    f->writing.pop_front();
  }
  {
    std::lock_guard<std::mutex> failed(f->failLock);
    if (f->writeError != 0) return ReplyError(req, f->writeError);
  }
  usfs_handle cookie = 0;
  int error = Reopen(b, f, &cookie);
  if (error != 0) return ReplyError(req, error);
  // Counted as a call of the kernel's, so that the volume outlasts it.
  if (!b->Enter()) {
    size_t const done = WriteThrough(b, f, cookie, data, size, off, &error);
    if (error != 0 && done == 0) return ReplyError(req, error);
    return void(fuse_reply_write(req, done));
  }
  auto p = f->spare != nullptr ? std::move(f->spare) : std::make_unique<OpenFile::Pending>();
  p->bytes.assign(data, data + size);
  p->done = false;
  b->WriteStarted(ino);
  OpenFile::Pending* pp = p.get();
  // The pending write is the last thing its work touches: the release
  // lets the file go once it is done.
  if (!TheWriters().Post([b, f, pp, ino, cookie, size, off] {
        int error = 0;
        size_t const done = WriteThrough(b, f, cookie, pp->bytes.data(), size, off, &error);
        if (error != 0) {
          std::lock_guard<std::mutex> failed(f->failLock);
          if (f->writeError == 0) f->writeError = error;
          off_t const at = off + off_t(done);
          f->failedAt = f->failedAt < 0 ? at : std::min(f->failedAt, at);
        }
        b->WriteEnded(ino);
        b->Leave();
        pp->Finish();
      })) {
    // No thread to be had: this write goes as one that is waited for.
    b->WriteEnded(ino);
    b->Leave();
    size_t const done = WriteThrough(b, f, cookie, data, size, off, &error);
    if (error != 0 && done == 0) return ReplyError(req, error);
    return void(fuse_reply_write(req, done));
  }
  f->writing.push_back(std::move(p));
  fuse_reply_write(req, size);
}

// A written file that did not reach the server is the server's again: the
// size the kernel kept from the writes goes too.
void Unsent(fuse_req_t req, fuse_ino_t ino, int error) {
  if (error != 0 && Of(req)->session != nullptr)
    fuse_lowlevel_notify_inval_inode(Of(req)->session, ino, -1, 0);
}

void Flush(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  auto* f = reinterpret_cast<OpenFile*>(fi->fh);
  int const error = Release(Of(req), f);
  Unsent(req, ino, error);
  ReplyError(req, error);
}

void ReleaseFile(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  auto* f = reinterpret_cast<OpenFile*>(fi->fh);
  int const error = Release(Of(req), f);
  Unsent(req, ino, error);
  Bridge* b = Of(req);
  bool const unused = b->Released(ino, f->passthrough);
  delete f;
  ReplyError(req, error);
  // Dropped now rather than at the next open, which a passthrough open does
  // (a hundred megabytes of pages take tens of milliseconds).
  if (unused && b->session != nullptr) fuse_lowlevel_notify_inval_inode(b->session, ino, 0, 0);
}

void Fsync(fuse_req_t req, fuse_ino_t, int, fuse_file_info* fi) {
  ReplyError(req, fi != nullptr ? WritesDone(reinterpret_cast<OpenFile*>(fi->fh)) : 0);
}

void MkDir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, parent, dir);
  vnode_id dirID = -1;
  vnode_id id = -1;
  int result = 0;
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
  if (flags & ~unsigned(RENAME_NOREPLACE)) return ReplyError(req, EINVAL);
  b->WaitAllWrites();
  vnode_id a = -1;
  vnode_id c = -1;
  vnode_id id = -1;
  int result = 0;
  ReplyError(req,
             Outcome(usfs_rename(b->Ns(), from, name, to, newName, &a, &c, &id, &result), &result));
}

// The folder's whole listing at once: the offsets FUSE asks for are then
// positions in it. 0 or the error.
int ReadListing(Bridge* b, usfs_handle dir, OpenDirectory* d) {
  usfs_handle cookie = 0;
  int result = 0;
  int error = Outcome(usfs_opendir(b->Ns(), dir, &cookie, &result), &result);
  if (error != 0) return error;
  d->entries.clear();
  uint8 buffer[kUsfsDirentHeader + 1024];
  for (;;) {
    long num = 0;
    size_t length = sizeof buffer;
    error = Outcome(usfs_readdir(b->Ns(), dir, cookie, &num, buffer, &length, &result), &result);
    if (error != 0 || num == 0 || length <= kUsfsDirentHeader) break;
    vnode_id const id = iapc_get_int64(buffer + 8);
    std::string const name(reinterpret_cast<const char*>(buffer + kUsfsDirentHeader),
                           strnlen(reinterpret_cast<const char*>(buffer + kUsfsDirentHeader),
                                   length - kUsfsDirentHeader));
    d->entries.emplace_back(name, id);
  }
  usfs_closedir(b->Ns(), dir, cookie, &result);
  usfs_free_dircookie(b->Ns(), dir, cookie, &result);
  return error;
}

void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, dir);
  auto* d = new OpenDirectory;
  int const error = ReadListing(b, dir, d);
  if (error != 0) {
    delete d;
    return ReplyError(req, error);
  }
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
  d->fresh = false;
  std::vector<char> buffer(size);
  size_t used = 0;
  for (size_t i = size_t(std::max<off_t>(off, 0)); i < d->entries.size(); ++i) {
    struct stat st = {};
    st.st_ino = b->Ino(d->entries[i].second);
    size_t const n = fuse_add_direntry(req, buffer.data() + used, size - used,
                                       d->entries[i].first.c_str(), &st, off_t(i + 1));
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
  st.f_bsize = st.f_frsize =
      info.block_size > 0 ? static_cast<unsigned long>(info.block_size) : 1024UL;
  st.f_blocks = fsblkcnt_t(info.total_blocks);
  st.f_bfree = st.f_bavail = fsblkcnt_t(info.free_blocks);
  st.f_files = fsfilcnt_t(info.total_nodes);
  st.f_ffree = st.f_favail = fsfilcnt_t(info.free_nodes);
  st.f_namemax = 255;
  fuse_reply_statfs(req, &st);
}

// Attributes as extended attributes of the "user." name space.
// The server's path of a file's local copy is the mount's own business.
const char* AttributeName(const char* xattr) {
  if (strncmp(xattr, "user.", 5) != 0 || xattr[5] == '\0') return nullptr;
  return strcmp(xattr + 5, "REMFOLD:LOCAL") == 0 ? nullptr : xattr + 5;
}

// The volume's "no such attribute" (a result, not a broken call) is ENODATA.
int AttributeError(status_t transport, const int* result) {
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
  value->resize(std::min(length, value->size()));
  return 0;
}

void GetXattr(fuse_req_t req, fuse_ino_t ino, const char* xattr, size_t size) {
  Bridge* b = Of(req);
  NODE_OR_FAIL(b, ino, node);
  const char* name = AttributeName(xattr);
  if (name == nullptr) return ReplyError(req, ENODATA);
  std::vector<char> value;
  int const error = ReadAttribute(b, node, name, &value);
  if (error != 0) return ReplyError(req, error);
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
  ReplyError(req, AttributeError(usfs_remove_attr(b->Ns(), node, name, &result), &result));
}

// Attribute directories cannot be listed on the volume.
void ListXattr(fuse_req_t req, fuse_ino_t, size_t size) {
  if (size == 0) return void(fuse_reply_xattr(req, 0));
  fuse_reply_buf(req, nullptr, 0);
}

// Each call of the kernel counted while it runs; once the volume is ending
// it is refused (a forget needs no answer).
template <bool kAnswered, typename F, F f>
struct Guarded;
template <bool kAnswered, typename... A, void (*f)(fuse_req_t, A...)>
struct Guarded<kAnswered, void (*)(fuse_req_t, A...), f> {
  static void Run(fuse_req_t req, A... a) {
    Bridge* b = Of(req);
    if (!b->Enter()) {
      if constexpr (kAnswered)
        return ReplyError(req, ENOTCONN);
      else
        return fuse_reply_none(req);
    }
    f(req, a...);
    b->Leave();
  }
};
#define GUARDED(f) Guarded<true, decltype(&f), &f>::Run
#define GUARDED_FORGET(f) Guarded<false, decltype(&f), &f>::Run

fuse_lowlevel_ops Operations() {
  fuse_lowlevel_ops ops = {};
  ops.init = Init;
  ops.lookup = GUARDED(Lookup);
  ops.forget = GUARDED_FORGET(Forget);
  ops.forget_multi = GUARDED_FORGET(ForgetMulti);
  ops.getattr = GUARDED(GetAttr);
  ops.setattr = GUARDED(SetAttr);
  ops.readlink = GUARDED(ReadLink);
  ops.mkdir = GUARDED(MkDir);
  ops.unlink = GUARDED(Unlink);
  ops.rmdir = GUARDED(RmDir);
  ops.rename = GUARDED(Rename);
  ops.open = GUARDED(Open);
  ops.read = GUARDED(Read);
  ops.write = GUARDED(Write);
  ops.flush = GUARDED(Flush);
  ops.release = GUARDED(ReleaseFile);
  ops.fsync = GUARDED(Fsync);
  ops.opendir = GUARDED(OpenDir);
  ops.readdir = GUARDED(ReadDir);
  ops.releasedir = GUARDED(ReleaseDir);
  ops.statfs = GUARDED(StatFS);
  ops.create = GUARDED(Create);
  ops.getxattr = GUARDED(GetXattr);
  ops.setxattr = GUARDED(SetXattr);
  ops.listxattr = GUARDED(ListXattr);
  ops.removexattr = GUARDED(RemoveXattr);
  return ops;
}

// Unmounts the folder from outside the session: its loop then ends.
void DetachMount(const std::string& directory) { platform::DetachMount(directory); }

// The end of the volume asked by a signal, told by its handler to the
// thread that ends the volume.
int gEndPipe[2] = {-1, -1};
void OnEndSignal(int) {
  char const c = 1;
  ssize_t const ignored = platform::files::Write(gEndPipe[1], &c, 1);
  (void)ignored;
}

// Claimed by the one path that ends the volume.
std::atomic<bool> gEnding{false};

// The device of the FUSE mount at point, "" when there is none.
std::string FuseDeviceAt(const std::string& point) {
  std::string device;
  for (const platform::MountEntry& m : platform::ReadMountInfo())
    if (m.mountPoint == point && m.fsType.rfind("fuse", 0) == 0) device = m.device;  // the top one
  return device;
}

bool DeviceMounted(const std::string& device) {
  for (const platform::MountEntry& m : platform::ReadMountInfo())
    if (m.device == device) return true;
  return false;
}

// Whether the FUSE mount of device is still at point in this namespace. A
// read of the mount table while other mounts change may miss a line, so a
// mount missing from it is looked at once more: the folder's device as the
// kernel resolves it (from what it holds, no request to this process).
bool StillMounted(const std::string& point, const std::string& device) {
  if (DeviceMounted(device)) return true;
  unsigned major = 0, minor = 0;
  if (sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) return false;
  struct statx sx = {};
  return statx(AT_FDCWD, point.c_str(), AT_STATX_DONT_SYNC, STATX_INO, &sx) == 0 &&
         sx.stx_dev_major == major && sx.stx_dev_minor == minor;
}

}  // namespace

status_t MountFtpVolume(const std::string& directory, const void* data, size_t length,
                        void (*report)(status_t status, void* context), void* context,
                        void (*ended)(void* context)) {
  // The mount point must be a folder, as for any mount.
  if (!platform::files::Info(directory).folder) {
    status_t const status = errno == ENOENT ? B_ENTRY_NOT_FOUND : B_NOT_A_DIRECTORY;
    report(status, context);
    return status;
  }
  usfs_handle ns = 0;
  usfs_handle root = 0;
  vnode_id rootID = -1;
  int result = -1;
  status_t status = usfs_mount(nspace_id(platform::process::Self()), "", 0, data, length, &ns,
                               &rootID, &root, &result);
  if (status == B_OK) status = result;
  if (status != B_OK) {
    report(status, context);
    return status;
  }
  Bridge bridge(ns, rootID, root);
  fuse_lowlevel_ops const ops = Operations();
  fuse_args args = FUSE_ARGS_INIT(0, nullptr);
  fuse_opt_add_arg(&args, "remfold_mount");
  fuse_opt_add_arg(&args, "-o");
  fuse_opt_add_arg(&args, "fsname=remfold,subtype=ftp");
  fuse_session* se = fuse_session_new(&args, &ops, sizeof ops, &bridge);
  fuse_opt_free_args(&args);
  bridge.session = se;
  // The session's own device, read and answered through hooks that ask for
  // passthrough at INIT and put backing ids in open replies.
  fuse_custom_io const io = {platform::fusewire::WriteReply, platform::fusewire::ReadRequest,
                             nullptr, nullptr};
  bool const mounted = se != nullptr && fuse_session_mount(se, directory.c_str()) == 0;
  if (!mounted || fuse_session_custom_io(se, &io, fuse_session_fd(se)) != 0) {
    if (mounted) fuse_session_unmount(se);
    if (se != nullptr) fuse_session_destroy(se);
    usfs_unmount(ns, &result);
    report(B_ERROR, context);
    return B_ERROR;
  }
  // The mount as this namespace lists it: its device is how it is found
  // again (the kernel's path of the folder may differ from the one given).
  std::string const resolved = platform::files::RealPath(directory);
  std::string const device = FuseDeviceAt(!resolved.empty() ? resolved : directory);
  if (platform::process::MakePipe(gEndPipe, true)) platform::process::OnEndRequest(OnEndSignal);
  platform::process::IgnoreBrokenPipes();
  report(B_OK, context);
  // Set by the notification thread once it has claimed the end (before it
  // unmounts the folder).
  std::atomic<bool> serverEnded{false};
  // The server's node-monitor notifications: a changed node's cached
  // attributes are dropped. Taking them also keeps the server's queue short.
  std::thread([se, &bridge, &serverEnded, directory] {
    for (;;) {
      int op = -1;
      nspace_id nsid = 0;
      vnode_id a = 0, b = 0, c = 0;
      char name[256];
      int length = sizeof name;
      bool more = false;
      if (usfs_request_notification(&op, &nsid, &a, &b, &c, name, &length, &more) != B_OK) {
        // The server has ended: nothing can answer the volume's calls any
        // more, so the folder is unmounted rather than left failing them.
        port_info info;
        if (gServer != nullptr && get_port_info(gServer->port, &info) == B_OK) {
          snooze(100000);
          continue;
        }
        std::lock_guard<std::mutex> guard(gSessionLock);
        // The end is this thread's, unless another is under way already.
        if (gSessionEnded || gEnding.exchange(true)) return;
        serverEnded = true;
        fuse_session_exit(se);
        DetachMount(directory);
        return;
      }
      constexpr int kStatChanged = 4;
      std::lock_guard<std::mutex> guard(gSessionLock);
      if (gSessionEnded) return;
      // A stop marker left by the end of an earlier volume does not end this
      // one's notifications.
      if (!more) continue;
      if (op == kStatChanged && nsid == nspace_id(platform::process::Self())) {
        bridge.DropPages(bridge.Ino(a));
        fuse_lowlevel_notify_inval_inode(se, bridge.Ino(a), -1, 0);
      }
    }
  }).detach();
  // The end that does not wait for the session's loop, whose calls may be
  // waiting on the server and whose connection may live on in another
  // namespace: a signal, or the folder gone from this namespace.
  std::thread([se, &bridge, &serverEnded, directory, device, ns, ended, context] {
    namespace sockets = platform::sockets;
    int const info = platform::files::Open("/proc/self/mountinfo", platform::files::kRead);
    for (;;) {
      sockets::Watch p[2] = {{gEndPipe[0], sockets::kReadable, 0}, {info, sockets::kUrgent, 0}};
      int const n = sockets::WaitAnyReady(p, info >= 0 ? 2 : 1, 1000);
      bool const signalled = n > 0 && (p[0].happened & sockets::kReadable) != 0;
      if (!signalled && (device.empty() || StillMounted(directory, device))) continue;
      // The server's end (which unmounts the folder) is the notification
      // thread's, a session's end by itself the loop's.
      if (gEnding.exchange(true)) return;
      fuse_session_exit(se);
      if (signalled) DetachMount(directory);
      if (bridge.Close(std::chrono::seconds(3))) {
        bridge.ForgetAll();
        int result = 0;
        usfs_unmount(ns, &result);
      }
      if (ended != nullptr) ended(context);
      platform::process::EndNow(0);
    }
  }).detach();
  fuse_loop_config* config = fuse_loop_cfg_create();
  fuse_loop_cfg_set_max_threads(config, 16);
  fuse_session_loop_mt(se, config);
  fuse_loop_cfg_destroy(config);
  // Another end is under way (the watch of signals and of the folder): it
  // ends the process. The server's end was claimed by the notification thread.
  if (!serverEnded && gEnding.exchange(true))
    for (;;) pause();
  {
    std::lock_guard<std::mutex> guard(gSessionLock);
    gSessionEnded = true;
  }
  fuse_session_unmount(se);
  fuse_session_destroy(se);
  if (serverEnded) return kMountServerEnded;
  bridge.ForgetAll();
  usfs_unmount(ns, &result);
  return B_OK;
}

}  // namespace remfold
