// The per-volume connection manager: the one FTP client, the local copies
// of the volume's files, the job serializer and the barrier on which request
// threads wait for jobs. A node is claimed by setting its state; whoever
// finds it claimed waits for the job that holds it, then claims it itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "remfold/ftp/FtpClient.h"
#include "remfold/ftp/Serializer.h"
#include "remfold/server/FileCache.h"
#include "remfold/server/FtpNodes.h"

enum SimpleOperation : int32 {
  kMakeDir = 0,
  kMoveDir = 1,
  kRemoveDir = 2,
  kMoveFile = 3,
  kRemoveFile = 4,
};

class FTPManager : public SharedLocker {
 public:
  FTPManager(FileSystem* fs, const char* host, int port, const char* user, const char* password,
             bool rfcConform, unsigned long cacheSize, bool deleteCache, int verbose,
             BLocker* volumeLock);
  ~FTPManager() override;

  status_t InitCheck();
  bool UpdateDirectory(Directory* dir);
  // UpdateDirectory with its reason: B_OK listed; B_IO_ERROR the listing
  // failed (it is tried again at the next use); B_ENTRY_NOT_FOUND not a
  // folder of the server (yet).
  status_t ListDirectory(Directory* dir);
  bool BuildDirectory(FTPDirectory* dir);
  NotificationJob* CreateLSJob(FTPDirectory* dir);
  bool UpdateFile(FTPFile* file, FTPFileCookie* cookie);
  NotificationJob* CreateDownloadJob(FTPFile* file);
  static long DownloadPriority(off_t size);
  bool WaitForData(FTPFile* file, off_t pos, size_t len);
  // B_IO_ERROR when the release waited for an upload that failed.
  status_t FreeCookie(FTPFile* file, FTPFileCookie* cookie);
  bool UploadIfNecessary(FTPFile* file, bool* failed = nullptr);
  // An upload that did not reach the server (volume lock held): the file
  // shows what the server holds again.
  void UploadFailed(FTPFile* file);

  bool MakeDir(FTPDirectory* dir);
  bool RemoveDir(FTPDirectory* dir);
  bool MoveDir(FTPDirectory* dir, FTPDirectory* newParent, const char* newName);
  bool RemoveFile(FTPFile* file, FTPDirectory* parent, const char* name);
  bool MoveFile(FTPFile* file, FTPDirectory* parent, const char* name, FTPDirectory* newParent,
                const char* newName);
  static int32 NodeStateFromSimpleOp(SimpleOperation op);
  bool SetState(FTPNodeState* node, int32 state);
  void Refresh(FTPDirectory* dir);
  void Refresh(FTPFile* file);
  // The host path of the file's local copy while it holds the whole file
  // and nothing is moving it (no download, upload or other job); false
  // otherwise. A reader may then read the copy itself.
  bool WholeLocalCopy(FTPFile* file, std::string* path);

  void AddAmigaPartitions(const char* list);
  void SetEncoding(unsigned long encoding) { fClient.SetEncoding(uint32(encoding)); }
  void SetPassiveConnection(bool passive) { fClient.SetPassive(passive ? 1 : 0); }
  void SetWaitForWriteCompletion(bool value) { fWaitForWriteCompletion = value; }
  void SetInterruptibleDownloads(bool value) { fInterruptibleDownloads = value; }

  FtpClient& Client() { return fClient; }
  Barrier& GetBarrier() { return fBarrier; }
  FileCache& Cache() { return fCache; }
  const std::vector<std::string>& AmigaPartitions() const { return fAmigaPartitions; }
  FileSystem* GetFileSystem() { return fFileSystem; }

 private:
  bool SimpleDirectoryOperation(SimpleOperation op, FTPDirectory* dir, FTPDirectory* newParent,
                                const char* newName);
  bool SimpleFileOperation(SimpleOperation op, FTPFile* file, FTPDirectory* parent,
                           const char* name, FTPDirectory* newParent, const char* newName);
  // Queues the operation's job for a claimed node and waits for its result.
  template <class N>
  bool RunSimpleJob(SimpleOperation op, N* node, FTPDirectory* newParent, const char* newName);
  // Waits for the node's job; when there is none yet, gives the thread
  // that claimed the node time to queue it.
  void WaitForNode(int32 id);

  FileSystem* fFileSystem;
  BLocker fBarrierLock;
  Barrier fBarrier;
  // Ended first at destruction: its jobs use the client and the cache.
  std::unique_ptr<Serializer> fSerializer;
  FtpClient fClient;
  FileCache fCache;
  bool fInterruptibleDownloads = true;
  bool fWaitForWriteCompletion = true;
  std::vector<std::string> fAmigaPartitions;
};
