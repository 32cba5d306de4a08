// The nodes of a mounted FTP volume: what is being done to each node on the
// server (its state), how far its local copy or listing has come (its
// status), and the barrier id of the last job queued for it.
#pragma once

#include <string>
#include <vector>

#include "remfold/server/NodeTree.h"
#include "remfold/usfs/UsfsTypes.h"

class CachedFile;
class FileCache;

class FTPNodeState {
 public:
  enum State : int32 {
    kIdle = 0,
    kBusy = 1,
    kCreating = 2,
    kRemoving = 3,
    kMoving = 4,
    kRemoved = 5,
    kFailed = 6,
  };
  int32 fState = kIdle;
  int32 fStatus = 0;
  int32 fJobID = -1;
};

// File status.
enum : int32 {
  kFileRemote = 0,
  kFileDownloading = 1,
  kFileMirrored = 2,
  kFileDownloadFailed = 3,
  kFileLocal = 4,
  kFileUploading = 5,
  kFileUploadFailed = 6,
};

// Directory listing status.
enum : int32 { kNotListed = 0, kListing = 1, kListed = 2, kListingFailed = 3 };

class FTPFile : public File, public FTPNodeState {
 public:
  FTPFile(FileSystem* fs, const char* remotePath, const char* mimeType)
      : File(fs), fRemotePath(remotePath), fMimeType(mimeType) {}
  ~FTPFile() override;

  // The local copy for this file's remote path, with one more user; false
  // when the cache gives none. Each registration is matched by one
  // Unregister, which answers whether that was the copy's last user.
  bool Register(FileCache* cache);
  bool Unregister(FileCache* cache);
  // The file's two icons changed: the Tracker is told to draw them anew.
  void NotifyListener();

  std::string fRemotePath;  // local form, e.g. /dir/name
  int64 fAvailable = 0;
  // The size of the file on the server as last seen there; -1 while the
  // server has none (made here and not uploaded yet).
  int64 fServerSize = -1;
  bool fUploadFailed = false;  // the last upload did not reach the server
  bool fModified = false;
  // Made or emptied since: its next write may start an upload that
  // follows the writes.
  bool fStreamable = false;
  bool fRefreshValue = false;
  CachedFile* fCachedFile = nullptr;
  const char* fMimeType;
};

class FTPDirectory : public Directory, public FTPNodeState {
 public:
  explicit FTPDirectory(FileSystem* fs, bool partition = false)
      : Directory(fs), fPartition(partition) {}

  // The Tracker's attributes, kept in memory; names compare exactly.
  bool WriteAttr(const char* name, long type, const void* buf, size_t* len, off_t pos);
  bool ReadAttr(const char* name, long type, void* buf, size_t size, size_t* len, off_t pos);
  bool StatAttr(const char* name, usfs_attr_info* info);
  bool RemoveAttr(const char* name);
  Attribute* FindAttr(const char* name);

  bool fPartition;
  std::vector<Attribute> fAttributes;
};

class FTPFileCookie : public FileCookie {
 public:
  bool fRegistered = false;
  bool fGrown = false;
};

class FTPDirectoryCookie : public DirectoryCookie {
 public:
  std::string fLastName;
  int64 fPosition = 0;
};
