// The mounted volume's files: opens on the server or on the local copy,
// reads, writes answered before the server has them, and closes.
#include <cerrno>
#include <functional>
#include <system_error>
#include <thread>

#include "remfold/mount/FuseBridgeShared.h"

namespace remfold::bridge {

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

// A written file that did not reach the server is the server's again: the
// size the kernel kept from the writes goes too.
void Unsent(fuse_req_t req, fuse_ino_t ino, int error) {
  if (error != 0 && Of(req)->session != nullptr)
    fuse_lowlevel_notify_inval_inode(Of(req)->session, ino, -1, 0);
}

}  // namespace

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

}  // namespace remfold::bridge
