// The per-volume connection manager: the one FTP client, the local copies of the volume's files.
#include "remfold/server/FTPManager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/kernel/Files.h"
#include "platform/kernel/OS.h"
#include "platform/storage/SystemPaths.h"
#include "remfold/ftp/DirectoryTransfer.h"
#include "remfold/server/FTPManagerJobs.h"
#include "remfold/server/Global.h"
#include "remfold/server/REMFOLD.h"

const char kUploadNamePrefix[] = ".remfold-upload-";

namespace {

constexpr long kTopPriority = 2147483647;

// A name of the cache's folder: no separator, never "." or "..".
std::string FolderPart(std::string s) {
  for (char& c : s)
    if (c == '/') c = '_';
  if (s == "." || s == "..") s = "_" + s;
  return s;
}

const char* MimeTypeFor(const char* name) {
  const char* dot = strrchr(name, '.');
  if (dot == nullptr || dot == name) return nullptr;
  return Global::Instance()->TypeForExtension(dot + 1);
}

}  // namespace

// ---- the copies of file nodes -------------------------------------------------------

FTPFile::~FTPFile() = default;

bool FTPFile::Register(FileCache* cache) {
  CachedFile* copy = cache->Get(fRemotePath.c_str());
  if (copy == nullptr) return false;
  if (fCachedFile == copy) return true;
  fCachedFile = copy;
  if (fStatus == kFileMirrored && copy->IsOpen()) copy->SetSize(fSize);
  return true;
}

void FTPFile::NotifyListener() {
  constexpr int kAttrChanged = 5;
  vnode_id const id = fID;
  if (id < 0) return;  // never reported, so nobody shows it
  fFileSystem->NotifyListener(kAttrChanged, 0, 0, id, "BEOS:L:STD_ICON");
  fFileSystem->NotifyListener(kAttrChanged, 0, 0, id, "BEOS:M:STD_ICON");
}

bool FTPFile::Unregister(FileCache* cache) {
  if (fCachedFile == nullptr) return false;
  bool const last = cache->Put(fCachedFile);
  if (last) fCachedFile = nullptr;
  return last;
}

// ---- jobs --------------------------------------------------------------------------

namespace {

// Turns each listed line into a node of a scratch directory, then merges
// the scratch list into the real directory: new names are added, vanished
// ones dropped, and the nodes of names that stayed keep their identity and
// take over the new stat values only.
class DirectoryBuilder : public DirectoryEntryListener {
 public:
  DirectoryBuilder(BLocker* lock, FileSystem* fs, const std::vector<std::string>* partitions,
                   FTPDirectory* dir, const char* path, long depth)
      : fLock(lock),
        fFileSystem(fs),
        fDirectory(dir),
        fScratch(fs),
        fDirectoryPath(path),
        fPartitions(partitions) {
    fRootPath = ".";
    for (long i = 0; i < depth; ++i) fRootPath += "/..";
  }

  int EntryReceived(DirectoryEntry* entry, const char* name, const char* linkTarget) override {
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
    // A name the tree cannot hold is not shown.
    if (name[0] == '\0' || strchr(name, '/') != nullptr) return 0;
    // An upload under way beside its file (this volume's or another's).
    if (strncmp(name, kUploadNamePrefix, sizeof kUploadNamePrefix - 1) == 0) return 0;
    Node* node = nullptr;
    switch (entry->mode & 0xF000) {
      case 0x4000: node = new FTPDirectory(fFileSystem); break;
      case 0x8000:
        node = new FTPFile(fFileSystem, (fDirectoryPath + name).c_str(), MimeTypeFor(name));
        break;
      case 0xA000:
        if (linkTarget != nullptr && linkTarget[0] != '\0') {
          // An absolute target is taken relative to the volume's root.
          std::string const target =
              linkTarget[0] == '/' ? fRootPath + linkTarget : std::string(linkTarget);
          node = new SymbolicLink(fFileSystem, target.c_str());
        }
        break;
    }
    if (node == nullptr) {
      fprintf(stderr, "unsupported entry '%s'\n", name);
      return 0;
    }
    InitializeNode(node, entry);
    node->fRemote = true;
    if (auto* file = dynamic_cast<FTPFile*>(node)) file->fServerSize = file->fSize;
    fScratch.AddEntry(new Entry(name, node));
    if (auto* sub = dynamic_cast<FTPDirectory*>(node)) AddParentEntry(sub);
    return 0;
  }

  status_t Synchronize() {
    if (fDirectoryPath == "/") AddAmigaPartitions();
    fLock->Lock();
    int32 i = 0;
    for (;;) {
      Entry* old = fDirectory->EntryAt(i);
      Entry* made = fScratch.EntryAt(0);
      if (old != nullptr && old->fName == "..") {
        ++i;
        continue;
      }
      if (old == nullptr && made == nullptr) break;
      int const order = old == nullptr    ? 1
                        : made == nullptr ? -1
                                          : strcmp(old->fName.c_str(), made->fName.c_str());
      if (order == 0) {
        UpdateEntry(old);
        ++i;
      } else if (order < 0) {
        if (!RemoveEntry(old)) ++i;
      } else {
        AddEntry();
        ++i;
      }
    }
    fLock->Unlock();
    return 0;
  }

 private:
  static void InitializeNode(Node* node, const DirectoryEntry* entry) {
    node->fMode = entry->mode;
    node->fUID = entry->uid;
    node->fGID = entry->gid;
    node->fSize = entry->size;
    node->fCreationTime = node->fModificationTime = node->fAccessTime = entry->modificationTime;
  }

  void AddParentEntry(Directory* dir) { dir->AddEntry(new Entry("..", fDirectory)); }

  void AddAmigaPartitions() {
    for (const std::string& name : *fPartitions) {
      if (fScratch.FindEntry(name.c_str()) != nullptr) continue;
      auto* partition = new FTPDirectory(fFileSystem, true);
      partition->fMode = 0x416D;
      partition->fRemote = true;
      fScratch.AddEntry(new Entry(name.c_str(), partition));
      AddParentEntry(partition);
    }
  }

  void AddEntry() {
    Entry* made = fScratch.EntryAt(0);
    fScratch.RemoveEntry(made);
    fDirectory->AddEntry(made);
  }

  // A directory still being made on the server stays.
  bool RemoveEntry(Entry* old) {
    if (old->fNode != nullptr && !old->fNode->fRemote) return false;
    if (auto* sub = dynamic_cast<Directory*>(old->fNode)) sub->RemoveAllEntries();
    fDirectory->RemoveEntry(old);
    delete old;
    return true;
  }

  void UpdateEntry(Entry* old) {
    Entry* made = fScratch.EntryAt(0);
    fScratch.RemoveEntry(made);
    Node* o = old->fNode;
    Node* n = made->fNode;
    if (auto* file = dynamic_cast<FTPFile*>(o); file != nullptr && n != nullptr)
      file->fServerSize = n->fSize;
    if (o != nullptr && n != nullptr && o->fRemote &&
        (o->fMode != n->fMode || o->fSize != n->fSize || o->fCreationTime != n->fCreationTime)) {
      o->fMode = n->fMode;
      o->fUID = n->fUID;
      o->fGID = n->fGID;
      o->fSize = n->fSize;
      o->fCreationTime = n->fCreationTime;
      o->fModificationTime = n->fModificationTime;
      o->fAccessTime = n->fAccessTime;
    }
    if (auto* sub = dynamic_cast<Directory*>(n)) sub->RemoveAllEntries();
    delete made;
  }

  BLocker* fLock;
  FileSystem* fFileSystem;
  FTPDirectory* fDirectory;
  std::string fRootPath;
  Directory fScratch;
  std::string fDirectoryPath;
  const std::vector<std::string>* fPartitions;
};

class LSJob : public ManagerJob {
 public:
  LSJob(FTPManager* manager, FTPDirectory* dir) : ManagerJob(manager, kTopPriority), fDir(dir) {
    fDir->Link();
  }
  ~LSJob() override {
    // A job dropped without running must not leave the directory busy.
    Lock()->Lock();
    if (fDir->fStatus == kListing) fDir->fStatus = kNotListed;
    fDir->fState = FTPNodeState::kIdle;
    Lock()->Unlock();
    fDir->Unlink();
  }
  bool Run() override {
    fManager->RemoveLeftovers();
    std::string path;
    long depth = 0;
    Lock()->Lock();
    REMFOLD::GetPath(fDir, &path);
    for (Directory* d = fDir->GetParent(); d != nullptr; d = d->GetParent()) ++depth;
    Lock()->Unlock();
    DirectoryBuilder builder(Lock(), fManager->GetFileSystem(), &fManager->AmigaPartitions(), fDir,
                             path.c_str(), depth);
    FtpClient& client = fManager->Client();
    bool const ok = !path.empty() && client.ChangeWD(path.c_str()) == 0 &&
                    client.List(&builder, "") == 0 && builder.Synchronize() == 0;
    Lock()->Lock();
    fDir->fStatus = ok ? kListed : kListingFailed;
    fDir->fState = FTPNodeState::kIdle;
    Lock()->Unlock();
    return true;
  }

 private:
  FTPDirectory* fDir;
};

// ---- transfers ------------------------------------------------------------------------

// What the client's transfer thread calls for each block: writes a download
// into the local copy, waking readers as data comes, or reads the copy for
// an upload; the state icon follows in 32 steps.
class TransferFile : public DataTransferThread {
 public:
  TransferFile(FTPManager* manager, TransferJob* job, bool upload)
      : fManager(manager), fJob(job), fFile(job->fFile), fCopy(job->fCopy) {
    manager->fLock->Lock();
    fPosition = upload ? 0 : fFile->fAvailable;
    fLastWakeUp = fPosition;
    fIconStep = fFile->fSize / 32;
    fNextIcon = fPosition + fIconStep;
    fSize = fFile->fSize;
    manager->fLock->Unlock();
    fInterruptible = job->fInterruptible;
  }

  ssize_t Write(const void* data, size_t size) override {
    if (fInterruptible) {
      if (fJob->fInterrupted) {
        fJob->Abort();
        return -1;
      }
      if (__atomic_load_n(&fCopy->fUseCount, __ATOMIC_ACQUIRE) == 1) {  // nobody needs it now
        fJob->TryCancel(false);
        return -1;
      }
      if (fPosition > fSize) {  // more than the listing said: that is all
        fJob->TryCancel(true);
        return -1;
      }
    }
    ssize_t const n = fCopy->WriteAt(fPosition, data, size);
    if (n < 1) return n;
    fPosition += n;
    fManager->fLock->Lock();
    if (fPosition > fFile->fAvailable) fFile->fAvailable = fPosition;
    int32 const id = fFile->fJobID;
    fManager->fLock->Unlock();
    if (fPosition - fLastWakeUp > 1024) {
      fLastWakeUp = fPosition;
      fManager->GetBarrier().Notify(id);
    }
    Progress(false);
    return n;
  }

  ssize_t Read(void* data, size_t size) override {
    ssize_t const n = fCopy->ReadAt(fPosition, data, size);
    if (n < 1) return n;
    fPosition += n;
    Progress(true);
    return n;
  }

 private:
  void Progress(bool upload) {
    if (fIconStep <= 0 || fPosition <= fNextIcon) return;
    if (upload) {
      fManager->fLock->Lock();
      fFile->fAvailable = fPosition;
      fManager->fLock->Unlock();
    }
    fNextIcon += fIconStep;
    fFile->NotifyListener();
  }

  FTPManager* fManager;
  TransferJob* fJob;
  FTPFile* fFile;
  CachedFile* fCopy;
  int64 fPosition = 0;
  int64 fLastWakeUp = 0;
  int64 fIconStep = 0;
  int64 fNextIcon = 0;
  int64 fSize = 0;
  bool fInterruptible = false;
};

// Runs a transfer on the client's thread and waits for it; the final reply
// is read unless the transfer was stopped from inside.
bool RunTransfer(FtpClient& client, bool upload, const std::string& path, TransferFile* transfer,
                 int64 offset, TransferJob* job) {
  thread_id thread = -1;
  status_t const started = upload ? client.Store(transfer, path.c_str(), offset, true, &thread)
                                  : client.Retrieve(path.c_str(), transfer, offset, true, &thread);
  if (started != 0) return false;
  status_t ignored = 0;
  wait_for_thread(thread, &ignored);
  if (job->fAborted) return false;
  int code = 0;
  return client.ControlReceiveReply(&code, false) == 0 && code >= 200 && code <= 299;
}

class DownloadJob : public TransferJob {
 public:
  using TransferJob::TransferJob;
  ~DownloadJob() override {
    // Dropped without running to its end: readable again later.
    Lock()->Lock();
    if (fFile->fStatus == kFileDownloading) fFile->fStatus = kFileRemote;
    if (fFile->fState == FTPNodeState::kBusy) fFile->fState = FTPNodeState::kIdle;
    Lock()->Unlock();
  }
  bool Run() override {
    fFile->NotifyListener();
    Lock()->Lock();
    std::string const path = fFile->fRemotePath;
    int64 const offset = fFile->fAvailable;
    Lock()->Unlock();
    bool const ok = fCopy != nullptr && fCopy->IsOpen() &&
                    RunTransfer(fManager->Client(), false, path,
                                new TransferFile(fManager, this, false), offset, this);
    if (!ok && fAborted) {
      fManager->Client().Reconnect();
      if (fCancelled && fCompleteOnCancel) {
        Lock()->Lock();
        fCopy->fComplete = true;
        fFile->fStatus = kFileMirrored;
        fFile->fState = FTPNodeState::kIdle;
        fFile->Unregister(&fManager->Cache());
        Lock()->Unlock();
        fFile->NotifyListener();
        return true;
      }
      if (fCancelled) {
        Lock()->Lock();
        bool const alone = fCopy->fUseCount == 1;
        if (alone) {
          fFile->fStatus = kFileRemote;
          fFile->Unregister(&fManager->Cache());
        }
        Lock()->Unlock();
        if (alone) {
          fFile->NotifyListener();
          return true;
        }
      }
      // Given way to a more urgent job, or wanted again: later, from where
      // the copy ends.
      fAborted = false;
      fCancelled = false;
      return false;
    }
    Lock()->Lock();
    if (ok) {
      fFile->fStatus = kFileMirrored;
      fFile->fSize = fFile->fAvailable;
      fFile->fAvailable = 0;
      fCopy->fComplete = true;
    } else {
      fFile->fStatus = kFileDownloadFailed;
    }
    fFile->fState = FTPNodeState::kIdle;
    Lock()->Unlock();
    fFile->NotifyListener();
    return true;
  }
};

class UploadJob : public TransferJob {
 public:
  UploadJob(FTPManager* manager, FTPFile* file) : TransferJob(manager, file, 0, false) {
    fFile->IncreaseUseCount();
  }
  ~UploadJob() override {
    Lock()->Lock();
    if (fFile->fStatus == kFileUploading) fManager->UploadFailed(fFile);  // dropped without running
    // The reference of the cookie that handed the file over.
    fFile->Unregister(&fManager->Cache());
    fFile->DecreaseUseCount();
    Lock()->Unlock();
  }
  bool Run() override {
    fManager->RemoveLeftovers();
    fFile->NotifyListener();
    Lock()->Lock();
    std::string const path = fFile->fRemotePath;
    Lock()->Unlock();
    bool const ok = fCopy != nullptr && fCopy->IsOpen() &&
                    RunTransfer(fManager->Client(), true, path,
                                new TransferFile(fManager, this, true), 0, this);
    Lock()->Lock();
    fFile->fModified = false;
    if (ok) {
      fFile->fStatus = kFileMirrored;
      fFile->fState = FTPNodeState::kIdle;
      fFile->fServerSize = fFile->fSize;
      fFile->fUploadFailed = false;
      fCopy->fComplete = true;
    } else {
      fManager->UploadFailed(fFile);
    }
    Lock()->Unlock();
    fFile->NotifyListener();
    return true;
  }
};

// The remote path of a directory without its trailing "/" (the root keeps it).
std::string DirectoryPath(const std::string& path) {
  return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

// Gives every file below dir the new path prefix in place of the old.
void Repath(Directory* dir, const std::string& from, const std::string& to) {
  for (int32 i = 0; i < dir->CountEntries(); ++i) {
    Entry* e = dir->EntryAt(i);
    if (e->fName == "..") continue;
    if (auto* file = dynamic_cast<FTPFile*>(e->fNode)) {
      if (file->fRemotePath.compare(0, from.size(), from) == 0)
        file->fRemotePath = to + file->fRemotePath.substr(from.size());
    } else if (auto* sub = dynamic_cast<Directory*>(e->fNode)) {
      Repath(sub, from, to);
    }
  }
}

class SimpleOperationJob : public ManagerJob {
 public:
  SimpleOperationJob(FTPManager* manager, SimpleOperation op, Node* node, FTPDirectory* newParent,
                     const char* newName, bool* result)
      : ManagerJob(manager, kTopPriority),
        fOp(op),
        fNode(node),
        fNewParent(newParent),
        fNewName(newName != nullptr ? newName : ""),
        fResult(result) {
    fNode->Link();
    if (fNewParent != nullptr) fNewParent->Link();
  }
  ~SimpleOperationJob() override {
    Lock()->Lock();
    auto* state = dynamic_cast<FTPNodeState*>(fNode);
    // Never left busy: a later claim would wait for a job that is gone.
    if (!fRan && state != nullptr)
      state->fState = fOp == kMakeDir ? FTPNodeState::kFailed : FTPNodeState::kIdle;
    Lock()->Unlock();
    if (fNewParent != nullptr) fNewParent->Unlink();
    fNode->Unlink();
  }
  bool Run() override {
    fRan = true;
    std::string path;
    std::string target;
    Lock()->Lock();
    auto* file = dynamic_cast<FTPFile*>(fNode);
    auto* dir = dynamic_cast<FTPDirectory*>(fNode);
    bool ok = true;
    if (file != nullptr)
      path = file->fRemotePath;
    else
      ok = dir != nullptr && REMFOLD::GetPath(dir, &path);
    if (ok && fNewParent != nullptr) {
      ok = REMFOLD::GetPath(fNewParent, &target);
      target += fNewName;
    }
    Lock()->Unlock();
    FtpClient& client = fManager->Client();
    if (ok) {
      switch (fOp) {
        case kMakeDir: ok = client.MkDir(DirectoryPath(path).c_str()) == 0; break;
        case kRemoveDir: ok = client.RmDir(DirectoryPath(path).c_str()) == 0; break;
        case kRemoveFile: ok = client.Delete(path.c_str()) == 0; break;
        case kMoveDir:
        case kMoveFile: ok = client.Rename(DirectoryPath(path).c_str(), target.c_str()) == 0; break;
      }
    }
    Lock()->Lock();
    auto* state = dynamic_cast<FTPNodeState*>(fNode);
    if (fOp == kMakeDir) {
      if (ok) fNode->fRemote = true;
      state->fState = ok ? FTPNodeState::kIdle : FTPNodeState::kFailed;
    } else if (fOp == kRemoveDir || fOp == kRemoveFile) {
      state->fState = ok ? FTPNodeState::kRemoved : FTPNodeState::kIdle;
    } else {
      if (ok && file != nullptr) file->fRemotePath = target;
      // The files below a moved folder move with it; left on their old
      // paths, a later change would reach whatever is there now.
      if (ok && dir != nullptr) Repath(dir, path, target + "/");
      state->fState = FTPNodeState::kIdle;
    }
    *fResult = ok;
    Lock()->Unlock();
    return true;
  }

 private:
  SimpleOperation fOp;
  Node* fNode;
  FTPDirectory* fNewParent;
  std::string fNewName;
  bool* fResult;
  bool fRan = false;
};

}  // namespace

// ---- the manager -----------------------------------------------------------------------

FTPManager::FTPManager(FileSystem* fs, const char* host, int port, const char* user,
                       const char* password, bool rfcConform, unsigned long cacheSize,
                       bool deleteCache, int verbose, BLocker* volumeLock)
    : SharedLocker(volumeLock),
      fFileSystem(fs),
      fBarrierLock("barrier"),
      fBarrier(&fBarrierLock),
      fSerializer(std::make_unique<Serializer>(volumeLock)),
      fClient(host, port, user, password, rfcConform, verbose),
      fCache("REMFOLD",
             ("/tmp/remfold/" + FolderPart(std::string(host != nullptr ? host : "") + "@" +
                                           (user != nullptr ? user : "")))
                 .c_str(),
             cacheSize) {
  fCache.SetDeleteOnDestruction(deleteCache);
}

FTPManager::~FTPManager() {
  // A stream waiting for writes that will never come would hold the
  // serializer's end.
  fLock->Lock();
  if (fStream != nullptr) {
    std::lock_guard<std::mutex> hold(fStream->fMutex);
    fStream->fBroken = true;
    fStream->fChanged.notify_all();
  }
  fLock->Unlock();
  fSerializer.reset();
  // An old file set aside by the last close, when the server still answers.
  if (fClient.GetStatus() == 0) RemoveLeftovers();
}

status_t FTPManager::InitCheck() {
  if (fClient.GetStatus() != 0) return -fClient.GetStatus();
  return fCache.InitCheck();
}

void FTPManager::AddAmigaPartitions(const char* list) {
  if (list == nullptr) return;
  std::string piece;
  for (const char* p = list;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!piece.empty()) fAmigaPartitions.push_back(piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece.push_back(*p);
    }
  }
}

void FTPManager::WaitForNode(int32 id) {
  if (!fBarrier.Wait(id)) snooze(1000);
}

bool FTPManager::SetState(FTPNodeState* node, int32 state) {
  for (;;) {
    fLock->Lock();
    int32 const current = node->fState;
    if (current == FTPNodeState::kIdle) {
      node->fState = state;
      fLock->Unlock();
      return true;
    }
    int32 const id = node->fJobID;
    fLock->Unlock();
    if (current == FTPNodeState::kRemoved || current == FTPNodeState::kFailed) return false;
    WaitForNode(id);
  }
}

NotificationJob* FTPManager::CreateLSJob(FTPDirectory* dir) {
  if (!SetState(dir, FTPNodeState::kBusy)) return nullptr;
  fLock->Lock();
  if (dir->fStatus != kNotListed) {
    dir->fState = FTPNodeState::kIdle;
    fLock->Unlock();
    return nullptr;
  }
  auto* job = new LSJob(this, dir);
  dir->fJobID = job->fNotifierID;
  dir->fStatus = kListing;
  fLock->Unlock();
  return job;
}

bool FTPManager::BuildDirectory(FTPDirectory* dir) {
  fLock->Lock();
  // A listing that failed (a dropped or hung connection, a refused data
  // connection) says nothing of the folder: the next use lists it again.
  if (dir->fStatus == kListingFailed) dir->fStatus = kNotListed;
  int32 status = dir->fStatus;
  fLock->Unlock();
  if (status == kNotListed) {
    if (NotificationJob* job = CreateLSJob(dir)) fSerializer->Enqueue(job);
  }
  for (;;) {
    fLock->Lock();
    status = dir->fStatus;
    int32 const id = dir->fJobID;
    fLock->Unlock();
    if (status != kListing) return status == kListed;
    WaitForNode(id);
  }
}

bool FTPManager::UpdateDirectory(Directory* dir) { return ListDirectory(dir) == B_OK; }

status_t FTPManager::ListDirectory(Directory* dir) {
  auto* ftpDir = dynamic_cast<FTPDirectory*>(dir);
  if (ftpDir == nullptr || !ftpDir->fRemote) return B_ENTRY_NOT_FOUND;
  return BuildDirectory(ftpDir) ? B_OK : B_IO_ERROR;
}

void FTPManager::Refresh(FTPDirectory* dir) {
  fLock->Lock();
  if (dir->fStatus != kListing) dir->fStatus = kNotListed;
  fLock->Unlock();
}

void FTPManager::Refresh(FTPFile* file) {
  fLock->Lock();
  // The copy goes now, or when its last user lets go; the next read then
  // downloads the file anew.
  if (file->Register(&fCache)) {
    file->fCachedFile->fRemoveOnRelease = true;
    file->Unregister(&fCache);
  }
  if (file->fStatus == kFileDownloadFailed) file->fStatus = kFileRemote;
  fLock->Unlock();
  file->NotifyListener();
}

bool FTPManager::WholeLocalCopy(FTPFile* file, std::string* path) {
  fLock->Lock();
  // Only a copy the cache already has: registering would make one for a
  // file whose copy has gone, sized to the file but holding nothing yet.
  CachedFile* copy =
      file->fCachedFile != nullptr ? file->fCachedFile : fCache.Peek(file->fRemotePath.c_str());
  bool const whole =
      copy != nullptr && file->fState == FTPNodeState::kIdle &&
      (file->fStatus == kFileLocal || (file->fStatus == kFileMirrored && copy->fComplete)) &&
      !copy->fRemoveOnRelease;
  if (whole) *path = platform::SystemPaths::ToHost(fCache.Folder() + "/" + copy->fFileName);
  fLock->Unlock();
  return whole;
}

long FTPManager::DownloadPriority(off_t size) {
  long const r = long(size % 1073741824LL);
  long const priority = size <= 1073741824LL ? kTopPriority - r : 1073741823L - r;
  return priority == kTopPriority ? kTopPriority - 1 : priority;
}

NotificationJob* FTPManager::CreateDownloadJob(FTPFile* file) {
  if (file->fStatus != kFileRemote) return nullptr;
  auto* job = new DownloadJob(this, file, DownloadPriority(file->fSize), fInterruptibleDownloads);
  file->fJobID = job->fNotifierID;
  file->fStatus = kFileDownloading;
  return job;
}

bool FTPManager::UpdateFile(FTPFile* file, FTPFileCookie* cookie) {
  fLock->Lock();
  // A download that failed fails the reads of its opening; a new opening
  // tries again (the server may be back).
  if (file->fStatus == kFileDownloadFailed && !cookie->fRegistered) file->fStatus = kFileRemote;
  if (file->fStatus == kFileDownloadFailed) {
    fLock->Unlock();
    return false;
  }
  bool changed = false;
  if (!cookie->fRegistered) {
    if (!file->Register(&fCache)) {
      fLock->Unlock();
      return false;
    }
    cookie->fRegistered = true;
    CachedFile* copy = file->fCachedFile;
    if (copy->fUseCount == 1 && file->fStatus != kFileLocal) {
      file->fStatus = copy->fComplete ? kFileMirrored : kFileRemote;
      file->fAvailable = copy->fSize;
      changed = true;
    }
  }
  NotificationJob* job = file->fStatus == kFileRemote ? CreateDownloadJob(file) : nullptr;
  int32 const status = file->fStatus;
  fLock->Unlock();
  if (changed) file->NotifyListener();
  if (job != nullptr) fSerializer->Enqueue(job);
  return status == kFileDownloading || status == kFileMirrored || status == kFileLocal;
}

bool FTPManager::WaitForData(FTPFile* file, off_t pos, size_t len) {
  for (;;) {
    fLock->Lock();
    int32 const status = file->fStatus;
    int64 const available = file->fAvailable;
    int32 const id = file->fJobID;
    fLock->Unlock();
    if (status == kFileMirrored || status == kFileLocal) return true;
    if (pos + off_t(len) <= available) return true;
    if (status == kFileDownloadFailed) return false;
    if (status != kFileDownloading) return false;  // uploading or failed: not readable
    if (!fBarrier.Wait(id)) {
      // The job is gone; its end has set the status.
      fLock->Lock();
      bool const done = file->fStatus != kFileDownloading;
      fLock->Unlock();
      if (done) continue;
      snooze(1000);
    }
  }
}

bool FTPManager::UploadIfNecessary(FTPFile* file, bool* failed) {
  // A file changed while its download was still running (the written range
  // in, the rest or the server's last reply not yet) waits for that download
  // when the release waits for the upload: let go busy, the change would
  // wait for a later opening's release, and be lost if none came.
  while (fWaitForWriteCompletion && file->fModified && file->fStatus == kFileDownloading) {
    int32 const id = file->fJobID;
    int32 const depth = fLock->CountLocks();
    for (int32 i = 0; i < depth; ++i) fLock->Unlock();
    // The job gone: its end has set the status.
    if (!fBarrier.Wait(id)) snooze(1000);
    for (int32 i = 0; i < depth; ++i) fLock->Lock();
  }
  // The last release of a file whose upload follows its writes (the
  // stream's job holds the copy too); when the stream gave up, the file is
  // uploaded whole below.
  if (fStream != nullptr && fStream->fFile == file && file->fModified &&
      file->fState == FTPNodeState::kIdle &&
      (file->fStatus == kFileMirrored || file->fStatus == kFileLocal) &&
      file->fCachedFile != nullptr && file->fCachedFile->fUseCount == 2) {
    if (FinishStream(file)) return false;
  }
  if (!file->fModified || file->fState != FTPNodeState::kIdle ||
      (file->fStatus != kFileMirrored && file->fStatus != kFileLocal) ||
      file->fCachedFile == nullptr || file->fCachedFile->fUseCount != 1)
    return false;
  file->fState = FTPNodeState::kBusy;
  file->fStatus = kFileUploading;
  auto* job = new UploadJob(this, file);
  int32 const id = job->fNotifierID;
  file->fJobID = id;
  // Locked once by the caller: queue and wait without it.
  int32 const depth = fLock->CountLocks();
  for (int32 i = 0; i < depth; ++i) fLock->Unlock();
  fSerializer->Enqueue(job);
  if (fWaitForWriteCompletion) fBarrier.Wait(id);
  for (int32 i = 0; i < depth; ++i) fLock->Lock();
  if (fWaitForWriteCompletion && failed != nullptr) *failed = file->fUploadFailed;
  return true;
}

namespace {

Directory* ParentOf(Directory* dir, const Node* node) {
  if (dir == nullptr) return nullptr;
  if (dir->FindEntry(node) != nullptr) return dir;
  for (int32 i = 0; i < dir->CountEntries(); ++i) {
    Entry* e = dir->EntryAt(i);
    auto* sub = e->fName == ".." ? nullptr : dynamic_cast<Directory*>(e->fNode);
    if (Directory* found = ParentOf(sub, node)) return found;
  }
  return nullptr;
}

}  // namespace

// What was written never got to the server: shown as it were, the mount
// would list the size and bytes of a file the server lacks (and fail to
// read them). The caller has learnt it at the release; the file is the
// server's again: its size there (none when it was made here), its bytes
// read anew from there, and its folder listed again (which drops a file
// the server has not got).
void FTPManager::UploadFailed(FTPFile* file) {
  file->fUploadFailed = true;
  file->fModified = false;
  file->fSize = std::max<int64>(file->fServerSize, 0);
  file->fAvailable = 0;
  file->fStatus = kFileRemote;
  file->fState = FTPNodeState::kIdle;
  if (file->fCachedFile != nullptr) file->fCachedFile->fRemoveOnRelease = true;
  auto* dir = dynamic_cast<FTPDirectory*>(ParentOf(GetFileSystem()->fRoot, file));
  if (dir != nullptr && dir->fStatus != kListing) dir->fStatus = kNotListed;
}

status_t FTPManager::FreeCookie(FTPFile* file, FTPFileCookie* cookie) {
  if (!cookie->fRegistered) return B_OK;
  fLock->Lock();
  bool failed = false;
  if (!UploadIfNecessary(file, &failed)) file->Unregister(&fCache);
  fLock->Unlock();
  return failed ? B_IO_ERROR : B_OK;
}

int32 FTPManager::NodeStateFromSimpleOp(SimpleOperation op) {
  switch (op) {
    case kMakeDir: return FTPNodeState::kCreating;
    case kMoveDir:
    case kMoveFile: return FTPNodeState::kMoving;
    case kRemoveDir:
    case kRemoveFile: return FTPNodeState::kRemoving;
  }
  return FTPNodeState::kFailed;
}

template <class N>
bool FTPManager::RunSimpleJob(SimpleOperation op, N* node, FTPDirectory* newParent,
                              const char* newName) {
  bool result = false;
  fLock->Lock();
  auto* job = new SimpleOperationJob(this, op, node, newParent, newName, &result);
  int32 const id = job->fNotifierID;
  node->fJobID = id;
  fLock->Unlock();
  fSerializer->Enqueue(job);
  fBarrier.Wait(id);
  fLock->Lock();
  bool const done = result;
  fLock->Unlock();
  return done;
}

bool FTPManager::SimpleDirectoryOperation(SimpleOperation op, FTPDirectory* dir,
                                          FTPDirectory* newParent, const char* newName) {
  if (op != kMakeDir && !SetState(dir, NodeStateFromSimpleOp(op))) return false;
  return RunSimpleJob(op, dir, newParent, newName);
}

bool FTPManager::SimpleFileOperation(SimpleOperation op, FTPFile* file, FTPDirectory*, const char*,
                                     FTPDirectory* newParent, const char* newName) {
  if (!SetState(file, NodeStateFromSimpleOp(op))) return false;
  return RunSimpleJob(op, file, newParent, newName);
}

bool FTPManager::MakeDir(FTPDirectory* dir) {
  return SimpleDirectoryOperation(kMakeDir, dir, nullptr, nullptr);
}

bool FTPManager::RemoveDir(FTPDirectory* dir) {
  return SimpleDirectoryOperation(kRemoveDir, dir, nullptr, nullptr);
}

bool FTPManager::MoveDir(FTPDirectory* dir, FTPDirectory* newParent, const char* newName) {
  return SimpleDirectoryOperation(kMoveDir, dir, newParent, newName);
}

bool FTPManager::RemoveFile(FTPFile* file, FTPDirectory* parent, const char* name) {
  return SimpleFileOperation(kRemoveFile, file, parent, name, nullptr, nullptr);
}

bool FTPManager::MoveFile(FTPFile* file, FTPDirectory* parent, const char* name,
                          FTPDirectory* newParent, const char* newName) {
  return SimpleFileOperation(kMoveFile, file, parent, name, newParent, newName);
}
