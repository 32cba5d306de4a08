#include "remfold/server/FTPManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/storage/HostPaths.h"
#include "remfold/ftp/DirectoryTransfer.h"
#include "remfold/server/Global.h"
#include "remfold/server/REMFOLD.h"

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

// ---- the cache -------------------------------------------------------------------

CachedFile::CachedFile(FileCache* cache, std::string path) : fCache(cache), fPath(std::move(path)) {
  fFd = ::open(fPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

CachedFile::~CachedFile() {
  if (fFd >= 0) ::close(fFd);
  if (fCache->DeleteOnDestruction()) ::unlink(fPath.c_str());
}

int64 CachedFile::Size() const {
  struct stat st = {};
  return fFd >= 0 && fstat(fFd, &st) == 0 ? int64(st.st_size) : 0;
}

ssize_t CachedFile::ReadAt(off_t pos, void* buffer, size_t size) {
  return fFd >= 0 && pos >= 0 ? pread(fFd, buffer, size, pos) : -1;
}

ssize_t CachedFile::WriteAt(off_t pos, const void* buffer, size_t size) {
  return fFd >= 0 && pos >= 0 ? pwrite(fFd, buffer, size, pos) : -1;
}

status_t CachedFile::SetSize(off_t size) {
  return fFd >= 0 && size >= 0 && ftruncate(fFd, size) == 0 ? B_OK : B_ERROR;
}

FileCache::FileCache(const std::string& host, const std::string& user) {
  fFolder = platform::HostPaths::Map("/tmp/remfold/" + FolderPart(host + "@" + user));
  std::error_code error;
  std::filesystem::create_directories(fFolder, error);
  if (!std::filesystem::is_directory(fFolder, error)) fStatus = B_ERROR;
}

FileCache::~FileCache() {
  if (fDelete) {
    std::error_code error;
    std::filesystem::remove(fFolder, error);  // empty by now unless kept
  }
}

bool FileCache::Register(FTPFile* file) {
  if (file->fCachedFile == nullptr) {
    if (fStatus != B_OK) return false;
    auto* copy = new CachedFile(this, fFolder + "/" + std::to_string(fNext++));
    if (!copy->IsOpen()) {
      delete copy;
      return false;
    }
    file->fCachedFile = copy;
  }
  ++file->fCachedFile->fUseCount;
  return true;
}

void FileCache::Unregister(FTPFile* file) {
  if (file->fCachedFile != nullptr && file->fCachedFile->fUseCount > 0)
    --file->fCachedFile->fUseCount;
}

FTPFile::~FTPFile() { delete fCachedFile; }

// ---- jobs --------------------------------------------------------------------------

namespace {

// Collects a listing; merged into the directory afterwards under the lock.
class DirectoryBuilder : public DirectoryEntryListener {
 public:
  struct Item {
    std::string name;
    DirectoryEntry entry;
    std::string target;
  };
  int EntryReceived(DirectoryEntry* entry, const char* name, const char* linkTarget) override {
    // A name the tree cannot hold is not shown.
    if (name[0] == '\0' || strchr(name, '/') != nullptr || strcmp(name, ".") == 0 ||
        strcmp(name, "..") == 0)
      return 0;
    items.push_back({name, *entry, linkTarget != nullptr ? linkTarget : ""});
    return 0;
  }
  std::vector<Item> items;
};

uint32 TypeOf(const Node* node) { return node->fMode & 0xF000; }

void MergeListing(FTPDirectory* dir, const std::string& path,
                  const std::vector<DirectoryBuilder::Item>& items) {
  FileSystem* fs = dir->fFileSystem;
  std::vector<Entry*> keep;
  for (const DirectoryBuilder::Item& item : items) {
    uint32 const type = item.entry.mode & 0xF000;
    Entry* existing = dir->FindEntry(item.name.c_str());
    if (existing != nullptr && existing->fNode != nullptr && TypeOf(existing->fNode) == type) {
      keep.push_back(existing);
      if (auto* file = dynamic_cast<FTPFile*>(existing->fNode);
          file != nullptr && file->fStatus == kFileRemote && !file->fModified) {
        file->fSize = item.entry.size;
        file->fModificationTime = item.entry.modificationTime;
      }
      continue;
    }
    Node* node = nullptr;
    if (type == 0x4000) {
      auto* sub = new FTPDirectory(fs);
      sub->AddEntry(new Entry("..", dir));
      node = sub;
    } else if (type == 0xA000) {
      node = new SymbolicLink(fs, item.target.c_str());
    } else {
      node = new FTPFile(fs, (path + item.name).c_str(), MimeTypeFor(item.name.c_str()));
    }
    node->fMode = item.entry.mode;
    node->fSize = item.entry.size;
    node->fCreationTime = node->fModificationTime = node->fAccessTime = item.entry.modificationTime;
    node->fRemote = true;
    auto* entry = new Entry(item.name.c_str(), node);
    if (existing != nullptr) {
      dir->RemoveEntry(existing);
      delete existing;
    }
    dir->AddEntry(entry);
    keep.push_back(entry);
  }
  // What the server no longer has goes, but for what exists only here.
  for (int32 i = dir->CountEntries() - 1; i >= 0; --i) {
    Entry* e = dir->EntryAt(i);
    if (e->fName == ".." || std::find(keep.begin(), keep.end(), e) != keep.end()) continue;
    if (auto* sub = dynamic_cast<FTPDirectory*>(e->fNode)) {
      if (!sub->fRemote || sub->fState != FTPNodeState::kIdle) continue;
      sub->RemoveAllEntries();
    } else if (auto* file = dynamic_cast<FTPFile*>(e->fNode)) {
      if (file->fStatus == kFileLocal || file->fStatus == kFileUploading ||
          file->fState != FTPNodeState::kIdle)
        continue;
    }
    dir->RemoveEntry(e);
    delete e;
  }
}

class ManagerJob : public NotificationJob {
 public:
  ManagerJob(FTPManager* manager, long priority)
      : NotificationJob(&manager->GetBarrier(), priority), fManager(manager) {}

 protected:
  BLocker* Lock() { return fManager->fLock; }
  FTPManager* fManager;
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
    std::string path;
    Lock()->Lock();
    bool ok = REMFOLD::GetPath(fDir, &path);
    Lock()->Unlock();
    DirectoryBuilder builder;
    FtpClient& client = fManager->Client();
    ok = ok && client.ChangeWD(path.c_str()) == 0 && client.List(&builder, "") == 0;
    Lock()->Lock();
    if (ok) MergeListing(fDir, path, builder.items);
    fDir->fStatus = ok ? kListed : kListingFailed;
    fDir->fState = FTPNodeState::kIdle;
    Lock()->Unlock();
    return true;
  }

 private:
  FTPDirectory* fDir;
};

// Writes a download into the local copy and wakes readers as data comes.
class CacheWriter : public DataTransferThread {
 public:
  CacheWriter(FTPManager* manager, FTPFile* file, int32 jobID)
      : fManager(manager), fFile(file), fJobID(jobID) {}
  ssize_t Write(const void* data, size_t size) override {
    ssize_t const n = fFile->fCachedFile->WriteAt(fAt, data, size);
    if (n > 0) {
      fAt += n;
      fManager->fLock->Lock();
      fFile->fAvailable = fAt;
      fManager->fLock->Unlock();
      if (fAt - fWoken > 1024) {
        fWoken = fAt;
        fManager->GetBarrier().Notify(fJobID);
      }
    }
    return n;
  }

 private:
  FTPManager* fManager;
  FTPFile* fFile;
  int32 fJobID;
  off_t fAt = 0;
  off_t fWoken = 0;
};

class CacheReader : public DataTransferThread {
 public:
  explicit CacheReader(CachedFile* copy) : fCopy(copy) {}
  ssize_t Read(void* buffer, size_t size) override {
    ssize_t const n = fCopy->ReadAt(fAt, buffer, size);
    if (n > 0) fAt += n;
    return n;
  }

 private:
  CachedFile* fCopy;
  off_t fAt = 0;
};

class DownloadJob : public ManagerJob {
 public:
  DownloadJob(FTPManager* manager, FTPFile* file, long priority)
      : ManagerJob(manager, priority), fFile(file) {
    fFile->Link();
  }
  ~DownloadJob() override {
    Lock()->Lock();
    if (fFile->fStatus == kFileDownloading) fFile->fStatus = kFileRemote;
    Lock()->Unlock();
    fFile->Unlink();
  }
  bool Run() override {
    Lock()->Lock();
    std::string const path = fFile->fRemotePath;
    bool const ready = fFile->fCachedFile != nullptr && fFile->fCachedFile->SetSize(0) == B_OK;
    fFile->fAvailable = 0;
    Lock()->Unlock();
    bool const ok = ready && fManager->Client().Retrieve(
                                 path.c_str(), new CacheWriter(fManager, fFile, fNotifierID), 0,
                                 false, nullptr) == 0;
    Lock()->Lock();
    fFile->fStatus = ok ? kFileMirrored : kFileDownloadFailed;
    if (ok) {
      fFile->fCachedFile->fComplete = true;
      fFile->fAvailable = fFile->fCachedFile->Size();
      fFile->fSize = fFile->fAvailable;
    }
    Lock()->Unlock();
    return true;
  }

 private:
  FTPFile* fFile;
};

class UploadJob : public ManagerJob {
 public:
  UploadJob(FTPManager* manager, FTPFile* file) : ManagerJob(manager, 0), fFile(file) {
    fFile->Link();
  }
  ~UploadJob() override {
    Lock()->Lock();
    if (fFile->fStatus == kFileUploading) {  // dropped without running
      fFile->fStatus = kFileUploadFailed;
      fFile->fState = FTPNodeState::kFailed;
    }
    // The reference of the cookie that handed the file over.
    fManager->Cache().Unregister(fFile);
    Lock()->Unlock();
    fFile->Unlink();
  }
  bool Run() override {
    Lock()->Lock();
    std::string const path = fFile->fRemotePath;
    CachedFile* copy = fFile->fCachedFile;
    Lock()->Unlock();
    bool const ok = copy != nullptr && fManager->Client().Store(new CacheReader(copy), path.c_str(),
                                                                0, false, nullptr) == 0;
    Lock()->Lock();
    if (ok) {
      fFile->fStatus = kFileMirrored;
      fFile->fModified = false;
      fFile->fAvailable = copy->Size();
      copy->fComplete = true;
      fFile->fState = FTPNodeState::kIdle;
    } else {
      fFile->fStatus = kFileUploadFailed;
      fFile->fState = FTPNodeState::kFailed;
    }
    Lock()->Unlock();
    return true;
  }

 private:
  FTPFile* fFile;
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
                       const char* password, bool rfcConform, unsigned long /*cacheSize*/,
                       bool deleteCache, int verbose, BLocker* volumeLock)
    : SharedLocker(volumeLock),
      fFileSystem(fs),
      fBarrierLock("barrier"),
      fBarrier(&fBarrierLock),
      fSerializer(std::make_unique<Serializer>(volumeLock)),
      fClient(host, port, user, password, rfcConform, verbose),
      fCache(host != nullptr ? host : "", user != nullptr ? user : "") {
  fCache.SetDeleteOnDestruction(deleteCache);
}

FTPManager::~FTPManager() { fSerializer.reset(); }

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

bool FTPManager::UpdateDirectory(Directory* dir) {
  auto* ftpDir = dynamic_cast<FTPDirectory*>(dir);
  if (ftpDir == nullptr || !ftpDir->fRemote) return false;
  return BuildDirectory(ftpDir);
}

void FTPManager::Refresh(FTPDirectory* dir) {
  fLock->Lock();
  if (dir->fStatus != kListing) dir->fStatus = kNotListed;
  fLock->Unlock();
}

long FTPManager::DownloadPriority(off_t size) {
  long const r = long(size % 1073741824LL);
  long const priority = size <= 1073741824LL ? kTopPriority - r : 1073741823L - r;
  return priority == kTopPriority ? kTopPriority - 1 : priority;
}

NotificationJob* FTPManager::CreateDownloadJob(FTPFile* file) {
  if (file->fStatus != kFileRemote) return nullptr;
  auto* job = new DownloadJob(this, file, DownloadPriority(file->fSize));
  file->fJobID = job->fNotifierID;
  file->fStatus = kFileDownloading;
  return job;
}

bool FTPManager::UpdateFile(FTPFile* file, FTPFileCookie* cookie) {
  fLock->Lock();
  if (file->fStatus == kFileDownloadFailed) {
    fLock->Unlock();
    return false;
  }
  if (!cookie->fRegistered) {
    if (!fCache.Register(file)) {
      fLock->Unlock();
      return false;
    }
    cookie->fRegistered = true;
    CachedFile* copy = file->fCachedFile;
    if (copy->fUseCount == 1 && file->fStatus != kFileLocal) {
      file->fStatus = copy->fComplete ? kFileMirrored : kFileRemote;
      file->fAvailable = copy->Size();
    }
  }
  NotificationJob* job = file->fStatus == kFileRemote ? CreateDownloadJob(file) : nullptr;
  int32 const status = file->fStatus;
  fLock->Unlock();
  if (job != nullptr) fSerializer->Enqueue(job);
  return status == kFileDownloading || status == kFileMirrored || status == kFileLocal ||
         job != nullptr;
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

bool FTPManager::UploadIfNecessary(FTPFile* file) {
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
  return true;
}

void FTPManager::FreeCookie(FTPFile* file, FTPFileCookie* cookie) {
  if (!cookie->fRegistered) return;
  fLock->Lock();
  if (!UploadIfNecessary(file)) fCache.Unregister(file);
  fLock->Unlock();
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

bool FTPManager::SimpleDirectoryOperation(SimpleOperation op, FTPDirectory* dir,
                                          FTPDirectory* newParent, const char* newName) {
  if (op != kMakeDir && !SetState(dir, NodeStateFromSimpleOp(op))) return false;
  bool result = false;
  fLock->Lock();
  auto* job = new SimpleOperationJob(this, op, dir, newParent, newName, &result);
  int32 const id = job->fNotifierID;
  dir->fJobID = id;
  fLock->Unlock();
  fSerializer->Enqueue(job);
  fBarrier.Wait(id);
  fLock->Lock();
  bool const done = result;
  fLock->Unlock();
  return done;
}

bool FTPManager::SimpleFileOperation(SimpleOperation op, FTPFile* file, FTPDirectory*, const char*,
                                     FTPDirectory* newParent, const char* newName) {
  if (!SetState(file, NodeStateFromSimpleOp(op))) return false;
  bool result = false;
  fLock->Lock();
  auto* job = new SimpleOperationJob(this, op, file, newParent, newName, &result);
  int32 const id = job->fNotifierID;
  file->fJobID = id;
  fLock->Unlock();
  fSerializer->Enqueue(job);
  fBarrier.Wait(id);
  fLock->Lock();
  bool const done = result;
  fLock->Unlock();
  return done;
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
