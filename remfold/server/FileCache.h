// The local copies of a mounted volume's files: one plain file per remote
// file in the volume's cache folder, named by a 16-character hash of the
// remote path, holding the remote bytes from offset 0 (perhaps only a
// leading part), with attributes naming the remote path and saying whether
// the copy is complete. The cache counts each copy's users, keeps the
// copies in least-recently-released order, evicts unused ones once their
// total passes the limit (down to 70 % of it), adopts the copies an earlier
// mount left in the folder, and deletes them all when the volume goes
// unless told not to. It has no lock of its own: the volume lock guards it.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/Directory.h"
#include "platform/storage/File.h"

// The attributes of a copy.
constexpr char kCacheNameAttr[] = "REMFOLD:NAME";
constexpr char kCacheDirtyAttr[] = "REMFOLD:DIRTY";
constexpr char kCacheCompleteAttr[] = "REMFOLD:COMPLETE";
constexpr char kCacheVersionAttr[] = "REMFOLD:VERSION";
constexpr int32 kCacheVersion = 100;

class UseCounter {
 public:
  virtual ~UseCounter() = default;
  int32 fUseCount = 0;  // changed with atomic add
};

class CachedFile : public UseCounter {
 public:
  CachedFile(const char* remotePath, const char* hash);
  ~CachedFile() override;
  CachedFile(const CachedFile&) = delete;
  CachedFile& operator=(const CachedFile&) = delete;

  void Open(BDirectory* folder);
  status_t Close();
  status_t Remove(BDirectory* folder);
  status_t Rename(BDirectory* folder, const char* newRemotePath, const char* newHash,
                  const char* newFileName);

  bool IsOpen() const { return fFile != nullptr; }
  ssize_t ReadAt(off_t pos, void* buf, size_t len);
  ssize_t WriteAt(off_t pos, const void* buf, size_t len);
  status_t SetSize(off_t size);
  // The change of the open file's size since it was last measured.
  int32 UpdateSize();
  void SetFileName(const char* name) { fFileName = name; }

  BFile* TryOpenExistingFile(BDirectory* folder);
  BFile* CreateNewFile(BDirectory* folder);

  status_t WriteMetaData(BFile* file);
  status_t WriteState(BFile* file);
  status_t VerifyMetaData(BFile* file);
  status_t ReadState(BFile* file);
  static bool WriteInt32(BFile* file, const char* name, int32 value);
  static bool WriteBool(BFile* file, const char* name, bool value);
  static bool ReadInt32(BFile* file, const char* name, int32* value);
  static bool ReadBool(BFile* file, const char* name, bool* value);

  bool fComplete = false;
  bool fRemoveOnRelease = false;
  bool fDirty = false;
  int64 fSize = 0;
  std::string fName;  // the remote path
  std::string fHash;
  std::string fFileName;
  BFile* fFile = nullptr;
  std::list<CachedFile*>::iterator fRecency;
  bool fInRecency = false;
};

class FileCache {
 public:
  // folder is a path of the machine's name space ("/tmp/remfold/...").
  FileCache(const char* name, const char* folder, unsigned long limit);
  virtual ~FileCache();

  status_t InitCheck() const { return fStatus; }
  void SetDeleteOnDestruction(bool value) { fDeleteOnDestruction = value; }

  CachedFile* Get(const char* remotePath);
  // The copy of remotePath if the cache has one, without a new user (and
  // without making one when it has none).
  CachedFile* Peek(const char* remotePath);
  bool Put(CachedFile* copy);
  void Remove(CachedFile* copy);
  // Remove for a copy nobody uses, its storage let go in the background:
  // the kernel frees a large file's pages and blocks at its last close,
  // tens of milliseconds that the caller need not wait for.
  void Discard(CachedFile* copy);
  bool Rename(CachedFile* copy, const char* newRemotePath);
  void Flush();

  static void ComputeHashCode(const char* remotePath, std::string* hash);
  static int CompareCachedFile(const CachedFile* a, const CachedFile* b);
  CachedFile* CreateCachedFile(const char* remotePath, const char* hash);

  uint32 Size() const { return fSize; }
  uint32 Limit() const { return fLimit; }
  int32 CountCopies() const { return int32(fCopies.size()); }
  const std::string& Folder() const { return fFolderPath; }

 private:
  // The position where (hash, path) is or would be.
  std::vector<CachedFile*>::iterator Find(const std::string& hash, const char* path);

  status_t fStatus = B_OK;
  uint32 fLimit;
  uint32 fSize = 0;
  bool fDeleteOnDestruction = true;
  std::string fFolderPath;
  BDirectory fFolder;
  std::vector<CachedFile*> fCopies;  // sorted by hash, then path
  std::list<CachedFile*> fRecency;   // most recently released first
};
