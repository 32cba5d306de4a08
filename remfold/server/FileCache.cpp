// The local copies of a mounted volume's files.
#include "remfold/server/FileCache.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/app/AppDefs.h"
#include "platform/storage/Entry.h"

// ---- one copy -------------------------------------------------------------------

CachedFile::CachedFile(const char* remotePath, const char* hash)
    : fName(remotePath != nullptr ? remotePath : ""), fHash(hash != nullptr ? hash : "") {}

// Only drops the handle. The flags reach the file's attributes in Close, so a copy deleted while
// still open keeps the state last written.
CachedFile::~CachedFile() { delete fFile; }

// Adopts the file already in the folder if its name and state attributes pass, else starts an
// empty one. If both fail, fFile stays null and reads and writes return -1.
void CachedFile::Open(BDirectory* folder) {
  fFile = TryOpenExistingFile(folder);
  if (fFile == nullptr) fFile = CreateNewFile(folder);
}

status_t CachedFile::Close() {
  if (fFile != nullptr) {
    // The attributes are written through the open handle, so this has to come before the delete.
    WriteState(fFile);
    delete fFile;
    fFile = nullptr;
  }
  return B_OK;
}

status_t CachedFile::Remove(BDirectory* folder) {
  fRemoveOnRelease = false;
  BEntry entry(folder, fFileName.c_str());
  if (entry.InitCheck() != B_OK || !entry.Exists()) return -1;
  return entry.Remove();
}

status_t CachedFile::Rename(BDirectory* folder, const char* newRemotePath, const char* newHash,
                            const char* newFileName) {
  BEntry entry(folder, fFileName.c_str());
  status_t status = entry.InitCheck();
  // The file on disk moves first, and false refuses to replace another file. On failure the fields
  // still describe the old name.
  if (status == B_OK) status = entry.Rename(newFileName, false);
  if (status != B_OK) return status;
  fName = newRemotePath;
  fHash = newHash;
  fFileName = newFileName;
  if (fFile != nullptr) WriteMetaData(fFile);
  return B_OK;
}

ssize_t CachedFile::ReadAt(off_t pos, void* buf, size_t len) {
  return fFile != nullptr ? fFile->ReadAt(pos, buf, len) : -1;
}

ssize_t CachedFile::WriteAt(off_t pos, const void* buf, size_t len) {
  return fFile != nullptr ? fFile->WriteAt(pos, buf, len) : -1;
}

// A size it has already is left alone: ext4 flushes a file truncated to 0
// and written again at its close, and the next truncation waits for that.
status_t CachedFile::SetSize(off_t size) {
  if (fFile == nullptr) return B_NO_INIT;
  off_t current = -1;
  if (fFile->GetSize(&current) == B_OK && current == size) return B_OK;
  return fFile->SetSize(size);
}

int32 CachedFile::UpdateSize() {
  off_t size = 0;
  if (fFile == nullptr || fFile->GetSize(&size) != B_OK) return 0;
  // The difference since the last count, so the cache can adjust its total: a copy counted at 100
  // bytes that now has 250 returns 150, one that shrank returns a negative number.
  int32 const change = int32(size - fSize);
  fSize = size;
  return change;
}

BFile* CachedFile::TryOpenExistingFile(BDirectory* folder) {
  auto* file = new BFile(folder, fFileName.c_str(), B_READ_WRITE);
  if (file->InitCheck() == B_OK && VerifyMetaData(file) == B_OK && ReadState(file) == B_OK)
    return file;
  delete file;
  return nullptr;
}

BFile* CachedFile::CreateNewFile(BDirectory* folder) {
  fComplete = fRemoveOnRelease = fDirty = false;
  auto* file = new BFile;
  // With false, a file that TryOpenExistingFile has just refused does not make the creation fail.
  status_t status = folder->CreateFile(fFileName.c_str(), file, false);
  if (status == B_OK) status = WriteMetaData(file);
  // A folder whose file system keeps no attributes still holds working
  // copies; a later mount only cannot adopt them.
  if (status == B_UNSUPPORTED) status = B_OK;
  // A file without its name attribute could not be adopted later, so it is taken out of the folder
  // again.
  if (status != B_OK) {
    delete file;
    BEntry entry(folder, fFileName.c_str());
    if (entry.InitCheck() == B_OK && entry.Exists()) entry.Remove();
    return nullptr;
  }
  // Stored at once as incomplete: until Close writes newer flags, a later mount does not take a
  // half-filled copy for the whole file.
  WriteState(file);
  return file;
}

status_t CachedFile::WriteMetaData(BFile* file) {
  file->RemoveAttr(kCacheNameAttr);
  // The terminator is stored too: a path of 4 characters writes 5 bytes.
  ssize_t const n =
      file->WriteAttr(kCacheNameAttr, B_STRING_TYPE, 0, fName.c_str(), fName.size() + 1);
  // The error itself is passed on because CreateNewFile treats B_UNSUPPORTED differently from the
  // others.
  if (n < 0) return status_t(n);
  return size_t(n) == fName.size() + 1 ? B_OK : B_ERROR;
}

status_t CachedFile::WriteState(BFile* file) {
  if (!WriteBool(file, kCacheDirtyAttr, fDirty)) return B_ERROR;
  if (!WriteBool(file, kCacheCompleteAttr, fComplete)) return B_ERROR;
  // The version goes last. On a new file, an earlier write that fails leaves no version, and
  // ReadState then refuses the file.
  if (!WriteInt32(file, kCacheVersionAttr, kCacheVersion)) return B_ERROR;
  return B_OK;
}

status_t CachedFile::VerifyMetaData(BFile* file) {
  std::vector<char> name(fName.size() + 1);
  ssize_t const n = file->ReadAttr(kCacheNameAttr, B_STRING_TYPE, 0, name.data(), name.size());
  if (n != ssize_t(name.size())) return B_ERROR;
  return memcmp(name.data(), fName.data(), fName.size()) == 0 ? B_OK : B_ERROR;
}

status_t CachedFile::ReadState(BFile* file) {
  // Read into locals first, so a missing attribute or another version leaves both fields as they
  // were.
  int32 version = 0;
  bool complete = false;
  bool dirty = false;
  if (!ReadInt32(file, kCacheVersionAttr, &version) || version != kCacheVersion) return B_ERROR;
  if (!ReadBool(file, kCacheCompleteAttr, &complete)) return B_ERROR;
  if (!ReadBool(file, kCacheDirtyAttr, &dirty)) return B_ERROR;
  fComplete = complete;
  fDirty = dirty;
  return B_OK;
}

bool CachedFile::WriteInt32(BFile* file, const char* name, int32 value) {
  return file->WriteAttr(name, B_INT32_TYPE, 0, &value, sizeof value) == ssize_t(sizeof value);
}

bool CachedFile::WriteBool(BFile* file, const char* name, bool value) {
  uint8 const byte = value ? 1 : 0;
  return file->WriteAttr(name, B_BOOL_TYPE, 0, &byte, 1) == 1;
}

bool CachedFile::ReadInt32(BFile* file, const char* name, int32* value) {
  return file->ReadAttr(name, B_INT32_TYPE, 0, value, sizeof *value) == ssize_t(sizeof *value);
}

bool CachedFile::ReadBool(BFile* file, const char* name, bool* value) {
  uint8 byte = 0;
  if (file->ReadAttr(name, B_BOOL_TYPE, 0, &byte, 1) != 1) return false;
  *value = byte != 0;
  return true;
}

// ---- the cache --------------------------------------------------------------------

void FileCache::ComputeHashCode(const char* remotePath, std::string* hash) {
  uint8 buffer[8];
  memcpy(buffer, "KX030426", 8);
  // Folds the path into eight bytes by XOR, so different paths can share a hash; a null path
  // hashes like an empty one.
  for (size_t i = 0; remotePath != nullptr && remotePath[i] != '\0'; ++i)
    buffer[i % 8] ^= uint8(remotePath[i]);
  hash->clear();
  // Two characters per byte: 0x4B gives 4 and 11, so "EL"; 0xC3 is -61 as a signed byte, shifted
  // to -4, and gives "=D". The first character lies between '9' and 'H', the second between 'A'
  // and 'P', so no slash can appear and the hash can serve as a file name.
  for (uint8 b : buffer) {
    // The high half as a signed byte, shifted arithmetically.
    hash->push_back(char('A' + (int8(b) >> 4)));
    hash->push_back(char('A' + (b & 15)));
  }
}

// The order of fCopies. The name decides between paths with equal hashes.
int FileCache::CompareCachedFile(const CachedFile* a, const CachedFile* b) {
  int const byHash = strcmp(a->fHash.c_str(), b->fHash.c_str());
  return byHash != 0 ? byHash : strcmp(a->fName.c_str(), b->fName.c_str());
}

CachedFile* FileCache::CreateCachedFile(const char* remotePath, const char* hash) {
  auto* copy = new CachedFile(remotePath, hash);
  copy->SetFileName(hash);
  return copy;
}

FileCache::FileCache(const char*, const char* folder, unsigned long limit)
    : fLimit(uint32(std::min<unsigned long>(limit, 0xFFFFFFFFUL))),
      fFolderPath(folder != nullptr ? folder : "") {
  // The copies are the server's files: only their owner reads the folder.
  fStatus = create_directory(fFolderPath.c_str(), 0700);
  if (fStatus != B_OK) return;
  fStatus = fFolder.SetTo(fFolderPath.c_str());
  if (fStatus != B_OK) return;
  // Adopt what an earlier mount left: each copy is opened (and checked),
  // counted and put into the recency list.
  std::vector<std::string> names;
  BEntry entry;
  // The names are collected before any copy is opened, because Get can create files in this folder
  // and Put can delete some while it is being walked.
  while (fFolder.GetNextEntry(&entry) == B_OK) {
    BNode node(&entry);
    if (node.InitCheck() != B_OK) continue;
    attr_info info;
    if (node.GetAttrInfo(kCacheNameAttr, &info) != B_OK || info.size <= 0 || info.size > 65536)
      continue;
    // The extra zero byte ends the string even if the stored attribute has no terminator.
    std::vector<char> name(size_t(info.size) + 1, '\0');
    if (node.ReadAttr(kCacheNameAttr, B_STRING_TYPE, 0, name.data(), size_t(info.size)) <= 0)
      continue;
    names.emplace_back(name.data());
  }
  for (const std::string& path : names)
    if (CachedFile* copy = Get(path.c_str())) Put(copy);
}

FileCache::~FileCache() {
  if (fDeleteOnDestruction) {
    while (!fCopies.empty()) Remove(fCopies.back());
  }
  for (CachedFile* copy : fCopies) delete copy;
}

std::vector<CachedFile*>::iterator FileCache::Find(const std::string& hash, const char* path) {
  // A key for comparing only; it is never opened.
  CachedFile key(path, hash.c_str());
  // Gives the match or, without one, the place to insert, so callers must compare hash and name
  // themselves.
  return std::lower_bound(
      fCopies.begin(), fCopies.end(), &key,
      [](const CachedFile* a, const CachedFile* b) { return CompareCachedFile(a, b) < 0; });
}

CachedFile* FileCache::Get(const char* remotePath) {
  std::string hash;
  ComputeHashCode(remotePath, &hash);
  auto at = Find(hash, remotePath);
  CachedFile* copy = nullptr;
  if (at != fCopies.end() && (*at)->fHash == hash && (*at)->fName == remotePath) {
    copy = *at;
  } else {
    copy = CreateCachedFile(remotePath, hash.c_str());
    fCopies.insert(at, copy);
    fRecency.push_front(copy);
    copy->fRecency = fRecency.begin();
    copy->fInRecency = true;
  }
  // Only the first user opens the file; later ones share its handle. The size is counted again
  // because Open may have replaced an old copy with an empty one.
  if (copy->fUseCount == 0) {
    copy->Open(&fFolder);
    fSize = uint32(int64(fSize) + copy->UpdateSize());
  }
  atomic_add(&copy->fUseCount, 1);
  return copy;
}

// Neither opens nor counts a use: the copy may be closed, and a later Put may delete it.
CachedFile* FileCache::Peek(const char* remotePath) {
  std::string hash;
  ComputeHashCode(remotePath, &hash);
  auto at = Find(hash, remotePath);
  return at != fCopies.end() && (*at)->fHash == hash && (*at)->fName == remotePath ? *at : nullptr;
}

bool FileCache::Put(CachedFile* copy) {
  // atomic_add returns the count before the change: 2 means another user remains, 1 means this was
  // the last.
  if (atomic_add(&copy->fUseCount, -1) > 1) return false;
  // Must precede Close, since UpdateSize needs the open file.
  fSize = uint32(int64(fSize) + copy->UpdateSize());
  copy->Close();
  if (copy->fRemoveOnRelease) {
    Remove(copy);
  } else if (copy->fInRecency) {
    fRecency.erase(copy->fRecency);
    fRecency.push_front(copy);
    copy->fRecency = fRecency.begin();
  }
  // This can delete the copy just released, if it alone exceeds the limit, so the pointer must not
  // be used after a true result.
  Flush();
  return true;
}

void FileCache::Flush() {
  if (fSize <= fLimit) return;
  // Goes well below the limit so that not every release has to evict: with a limit of 1000, a
  // total of 1001 is brought down to 700 or less.
  uint32 const target = uint32(double(fLimit) * 0.7);
  // From the least recently released up; copies in use stay.
  for (auto it = fRecency.end(); it != fRecency.begin() && fSize > target;) {
    --it;
    if ((*it)->fUseCount != 0) continue;
    // Taken before Remove erases this list node; the next step back from it reaches the more
    // recently released neighbour.
    auto const next = std::next(it);
    Remove(*it);
    it = next;
  }
}

// Takes the copy out of the total, the folder and both lists, then deletes it. The use count is
// not checked, so nobody may still hold the copy.
void FileCache::Remove(CachedFile* copy) {
  fSize = uint32(int64(fSize) - copy->fSize);
  copy->Remove(&fFolder);
  auto at = std::find(fCopies.begin(), fCopies.end(), copy);
  if (at != fCopies.end()) fCopies.erase(at);
  if (copy->fInRecency) fRecency.erase(copy->fRecency);
  delete copy;
}

void FileCache::Discard(CachedFile* copy) {
  // A second handle, opened while the name still exists, keeps the file's blocks until it closes.
  // Remove then only drops the name, and the freeing happens on the thread, without the caller
  // waiting.
  auto* held = new BFile(&fFolder, copy->fFileName.c_str(), B_READ_ONLY);
  Remove(copy);
  if (held->InitCheck() == B_OK) {
    try {
      std::thread([held] { delete held; }).detach();
      return;
    } catch (const std::system_error&) {
      // No thread to be had: let go of it here.
    }
  }
  delete held;
}

bool FileCache::Rename(CachedFile* copy, const char* newRemotePath) {
  if (copy->fName == newRemotePath) return true;
  std::string hash;
  ComputeHashCode(newRemotePath, &hash);
  if (copy->Rename(&fFolder, newRemotePath, hash.c_str(), hash.c_str()) != B_OK) return false;
  // Searched by pointer: the copy already carries its new hash and name, so Find would look in the
  // wrong place.
  auto at = std::find(fCopies.begin(), fCopies.end(), copy);
  if (at != fCopies.end()) fCopies.erase(at);
  // Inserted again by the new key, which keeps fCopies sorted for the binary search. The recency
  // position does not change.
  fCopies.insert(Find(copy->fHash, copy->fName.c_str()), copy);
  return true;
}
