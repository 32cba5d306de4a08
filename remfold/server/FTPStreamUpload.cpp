// The upload that follows the writes: its hidden name, its transfer and job,
// and the deletion of what such uploads left on the server.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/kernel/OS.h"
#include "remfold/server/FTPManager.h"
#include "remfold/server/FTPManagerJobs.h"

namespace {

// Below every other job: any job that comes makes a stream under way give
// up the connection (the release then uploads the file whole).
constexpr long kStreamPriority = -1;

// The name an upload that follows the writes stores the file under, in the
// file's own folder: this process's, so two volumes never share one.
// A file it replaces is kept under another such name until the new one has
// the file's name (the character after the number tells the two apart).
std::string HiddenPath(const std::string& path, const char* mark) {
  size_t const slash = path.rfind('/');
  std::string const folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string const name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + kUploadNamePrefix + std::to_string(current_team()) + mark + name;
}
std::string StreamPath(const std::string& path) { return HiddenPath(path, "-"); }
std::string AsidePath(const std::string& path) { return HiddenPath(path, ".old-"); }

// Sends what the file's writes have put into its local copy, waiting for
// more until the last release; -1 (the upload abandoned) once the stream
// gives up.
class StreamTransfer : public DataTransferThread {
 public:
  StreamTransfer(UploadStream* stream, CachedFile* copy) : fStream(stream), fCopy(copy) {}

  ssize_t Read(void* data, size_t size) override {
    int64 from = 0;
    size_t n = 0;
    {
      std::unique_lock<std::mutex> hold(fStream->fMutex);
      fStream->fChanged.wait(hold, [this] {
        return fStream->fBroken || fStream->fFinal || fStream->fEnd > fStream->fTaken;
      });
      if (fStream->fBroken) return -1;
      if (fStream->fEnd == fStream->fTaken) return 0;  // the last release: all sent
      from = fStream->fTaken;
      n = size_t(std::min<int64>(int64(size), fStream->fEnd - fStream->fTaken));
      fStream->fTaken += int64(n);
    }
    if (fCopy->ReadAt(from, data, n) == ssize_t(n)) return ssize_t(n);
    std::lock_guard<std::mutex> hold(fStream->fMutex);
    fStream->fBroken = true;
    return -1;
  }

 private:
  UploadStream* fStream;
  CachedFile* fCopy;
};

class StreamJob : public TransferJob {
 public:
  StreamJob(FTPManager* manager, std::shared_ptr<UploadStream> stream)
      : TransferJob(manager, stream->fFile, kStreamPriority, false), fStream(std::move(stream)) {
    fFile->IncreaseUseCount();
  }
  ~StreamJob() override {
    // The registration goes here, with the stream's end, under one hold of
    // the lock: a release never sees the copy still held by a stream that
    // is over.
    Lock()->Lock();
    fFile->Unregister(&fManager->Cache());
    fCancelled = true;
    fFile->DecreaseUseCount();
    fManager->StreamEnded(fStream.get());
    {
      std::lock_guard<std::mutex> hold(fStream->fMutex);
      fStream->fDone = true;
    }
    Lock()->Unlock();
  }
  void Interrupted() override {
    std::lock_guard<std::mutex> hold(fStream->fMutex);
    if (!fStream->fFinal) fStream->fBroken = true;
    fStream->fChanged.notify_all();
  }
  bool Run() override {
    fManager->RemoveLeftovers();
    Lock()->Lock();
    std::string const path = fFile->fRemotePath;
    Lock()->Unlock();
    std::string const temporary = StreamPath(path);
    FtpClient& client = fManager->Client();
    bool ok = false;
    thread_id thread = -1;
    if (fCopy != nullptr && fCopy->IsOpen() &&
        client.Store(new StreamTransfer(fStream.get(), fCopy), temporary.c_str(), 0, true,
                     &thread) == 0) {
      status_t ignored = 0;
      wait_for_thread(thread, &ignored);
      int code = 0;
      bool const stored =
          client.ControlReceiveReply(&code, false) == 0 && code >= 200 && code <= 299;
      bool whole = false;
      {
        std::lock_guard<std::mutex> hold(fStream->fMutex);
        whole = fStream->fFinal && !fStream->fBroken && fStream->fTaken == fStream->fFinalSize;
      }
      ok = stored && whole && fManager->PutInPlace(temporary, path);
    }
    if (!ok) fManager->RemoveUploadName(temporary);
    std::lock_guard<std::mutex> hold(fStream->fMutex);
    fStream->fOk = ok;
    if (!ok) fStream->fBroken = true;
    return true;
  }

 private:
  std::shared_ptr<UploadStream> fStream;
};

// Deletes what uploads left on the server, after the close that left it.
class LeftoversJob : public ManagerJob {
 public:
  explicit LeftoversJob(FTPManager* manager) : ManagerJob(manager, kStreamPriority) {}
  bool Run() override {
    fManager->RemoveLeftovers();
    return true;
  }
};

}  // namespace

namespace {

// Takes a written range into the stream: what lies below a write already
// sent is stale on the server, and the stream gives up.
void Feed(UploadStream* stream, int64 pos, int64 size) {
  std::lock_guard<std::mutex> hold(stream->fMutex);
  if (pos < stream->fTaken) stream->fBroken = true;
  if (stream->fBroken || size <= 0) return;
  int64& end = stream->fAhead[pos];
  end = std::max(end, pos + size);
  while (!stream->fAhead.empty() && stream->fAhead.begin()->first <= stream->fEnd) {
    stream->fEnd = std::max(stream->fEnd, stream->fAhead.begin()->second);
    stream->fAhead.erase(stream->fAhead.begin());
  }
  stream->fChanged.notify_all();
}

}  // namespace

void FTPManager::Written(FTPFile* file, off_t pos, size_t size) {
  if (fStream != nullptr && fStream->fFile == file) {
    Feed(fStream.get(), pos, int64(size));
    return;
  }
  if (!file->fStreamable) return;
  file->fStreamable = false;
  // Only a release that waits for the upload can fall back to the whole
  // upload when the stream gives up.
  if (!fWaitForWriteCompletion || fStream != nullptr || file->fState != FTPNodeState::kIdle ||
      (file->fStatus != kFileMirrored && file->fStatus != kFileLocal))
    return;
  auto stream = std::make_shared<UploadStream>(file);
  Feed(stream.get(), pos, int64(size));
  auto* job = new StreamJob(this, stream);
  stream->fJobID = job->fNotifierID;
  fStream = stream;
  fSerializer->Enqueue(job);
}

void FTPManager::SizeSet(FTPFile* file, off_t size) {
  if (fStream != nullptr && fStream->fFile == file) {
    std::lock_guard<std::mutex> hold(fStream->fMutex);
    if (size != fStream->fEnd || !fStream->fAhead.empty()) fStream->fBroken = true;
    fStream->fChanged.notify_all();
    return;
  }
  if (size == 0) file->fStreamable = true;
}

void FTPManager::StreamEnded(UploadStream* stream) {
  if (fStream.get() == stream) fStream.reset();
}

bool FTPManager::PutInPlace(const std::string& temporary, const std::string& path) {
  // Renamed over the old file, the server frees the old one's blocks within
  // the rename (on a disk that discards freed blocks that takes as long as
  // the upload), and the close would wait for it. The old file goes aside
  // first and is deleted after the close.
  std::string const aside = AsidePath(path);
  if (fClient.Rename(path.c_str(), aside.c_str()) != 0) {
    // Lost midway, the old file may be aside already.
    if (fClient.GetStatus() != 0) {
      Leave({aside, path});
      return false;
    }
    // No file of that name, or a server that renames no file so.
    return fClient.Rename(temporary.c_str(), path.c_str()) == 0;
  }
  if (fClient.Rename(temporary.c_str(), path.c_str()) == 0) {
    Leave({aside, ""});
    fSerializer->Enqueue(new LeftoversJob(this));
    return true;
  }
  // The new file did not take the name: the old one goes back.
  if (fClient.GetStatus() != 0 || fClient.Rename(aside.c_str(), path.c_str()) != 0)
    Leave({aside, path});
  return false;
}

void FTPManager::Leave(const Leftover& leftover) {
  fLock->Lock();
  fLeftovers.push_back(leftover);
  fLock->Unlock();
}

void FTPManager::RemoveUploadName(const std::string& path) { Clean({path, ""}); }

void FTPManager::Clean(const Leftover& leftover) {
  const char* const name = leftover.name.c_str();
  bool done = false;
  if (leftover.restoreAs.empty()) {
    // Refused by a server that answers: there is nothing of that name.
    done = fClient.Delete(name) == 0 || fClient.GetStatus() == 0;
  } else if (fClient.SendSimpleCommand("MDTM ", leftover.restoreAs.c_str()) == 0) {
    // The file's name is taken again (the new file got it after all, or
    // another program wrote one): the old file is not needed.
    done = fClient.Delete(name) == 0 || fClient.GetStatus() == 0;
  } else if (fClient.GetStatus() == 0) {
    // Refused by a server that answers: nothing was aside, or the old file
    // stays there, whole.
    done = fClient.Rename(name, leftover.restoreAs.c_str()) == 0 || fClient.GetStatus() == 0;
  }
  if (!done) Leave(leftover);
}

void FTPManager::RemoveLeftovers() {
  fLock->Lock();
  std::vector<Leftover> left;
  left.swap(fLeftovers);
  fLock->Unlock();
  for (const Leftover& leftover : left) Clean(leftover);
}

bool FTPManager::FinishStream(FTPFile* file) {
  std::shared_ptr<UploadStream> const stream = fStream;
  {
    std::lock_guard<std::mutex> hold(stream->fMutex);
    stream->fFinal = true;
    stream->fFinalSize = file->fSize;
    // A file with a hole or written past its size is not what was sent.
    if (stream->fEnd != file->fSize || !stream->fAhead.empty()) stream->fBroken = true;
    stream->fChanged.notify_all();
  }
  // Nothing else reads or writes the file until the server has it, as
  // during an upload at the release.
  int32 const status = file->fStatus;
  file->fState = FTPNodeState::kBusy;
  file->fStatus = kFileUploading;
  int32 const depth = fLock->CountLocks();
  for (int32 i = 0; i < depth; ++i) fLock->Unlock();
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(stream->fMutex);
      if (stream->fDone) break;
    }
    // The job gone: its end has marked the stream done.
    if (!fBarrier.Wait(stream->fJobID)) snooze(1000);
  }
  for (int32 i = 0; i < depth; ++i) fLock->Lock();
  file->fState = FTPNodeState::kIdle;
  if (!stream->fOk) {
    file->fStatus = status;
    return false;
  }
  file->fModified = false;
  file->fStatus = kFileMirrored;
  file->fServerSize = file->fSize;
  file->fUploadFailed = false;
  file->fCachedFile->fComplete = true;
  return true;
}
