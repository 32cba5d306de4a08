// The per-volume connection manager: the one FTP client, the local copies
// of the volume's files, the job serializer and the barrier on which request
// threads wait for jobs. A node is claimed by setting its state; whoever
// finds it claimed waits for the job that holds it, then claims it itself.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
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

// Where an upload that follows the writes puts the file until the server
// holds all of it: beside the file, under this prefix. Listings never show
// such names.
extern const char kUploadNamePrefix[];

// An upload of an emptied file that follows its writes as they come, to a
// name of its own beside the file; only once the server holds every byte is
// it renamed over the file, so a failure leaves the server's file as it was.
struct UploadStream {
  explicit UploadStream(FTPFile* file) : fFile(file) {}

  FTPFile* fFile;
  std::mutex fMutex;
  std::condition_variable fChanged;
  int64 fEnd = 0;                 // written from 0 without a gap
  int64 fTaken = 0;               // taken for sending
  std::map<int64, int64> fAhead;  // written ranges past a gap: start, end
  bool fFinal = false;            // the last release came: nothing more is written
  int64 fFinalSize = 0;
  // Given up: a write below what was sent, a change of size, another job
  // waiting for the connection, an upload that failed. The release then
  // uploads the whole file itself.
  bool fBroken = false;
  bool fDone = false;
  bool fOk = false;
  int32 fJobID = -1;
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
  // Volume lock held. A write that reached the file's local copy: an
  // emptied file's first write starts its upload that follows the writes,
  // and the later ones feed it.
  void Written(FTPFile* file, off_t pos, size_t size);
  // Volume lock held. The file's size was set: an emptied file may stream
  // its upload; a stream under way for it gives up.
  void SizeSet(FTPFile* file, off_t size);
  // The stream's job ends (volume lock held).
  void StreamEnded(UploadStream* stream);
  // An upload name that was left on the server (it went away before it
  // could be deleted) is deleted at the next job; serializer thread.
  void RemoveUploadName(const std::string& path);
  void RemoveLeftovers();
  // Serializer thread: the whole upload at `temporary` takes the file's
  // name `path`; false leaves (or, once the server is back, puts) the old
  // file there.
  bool PutInPlace(const std::string& temporary, const std::string& path);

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
  // The release of a file whose upload follows its writes: waits for it
  // (volume lock held once); true when the server has the whole file.
  bool FinishStream(FTPFile* file);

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
  // At most one upload follows the writes at a time (volume lock).
  std::shared_ptr<UploadStream> fStream;
  // A name an upload left on the server: deleted, or, with restoreAs, an
  // old file put back under its name unless that name is taken again.
  struct Leftover {
    std::string name;
    std::string restoreAs;
  };
  void Leave(const Leftover& leftover);
  void Clean(const Leftover& leftover);
  std::vector<Leftover> fLeftovers;  // volume lock
};
