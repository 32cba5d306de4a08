// The track backup server: runs queued backup requests (tape-mode
// conversion) on its own thread, one at a time, and keeps the byte counts
// the progress of the running work is reported from.
#pragma once

#include <cstdint>
#include <string>

#include "file/ra2424/EventServer.h"
#include "file/ra2424/OsMutex.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class mxProject;
class SoundData;
class SoundFileList;
class TrackQueryList;
class Volume;

enum BackupRequestType : int32_t {
  kBackupRequestNone = 0,
  kBackupRequestTapeModeConvert = 1,
  kBackupRequestOther = 2,
};

// Why the last work stopped early: 0 and 1 errors, 2 aborted, 3 network.
enum BackupResult : int32_t {
  kBackupOk = 0,
  kBackupError = 1,
  kBackupAborted = 2,
  kBackupNetworkError = 3,
};

struct BackupStatus {
  unsigned char mInProgress = 0;
  HybStorageDeviceSpec mDevice{0, kBusSCSI, 0, 0};
  int32_t mOperation = 0;
  float mPercentComplete = 0;
  EDLFormat mFormat = 7;
  BackupResult mResult = kBackupOk;
};

class BackupRequest {
 public:
  // Takes the track list.
  BackupRequest(TrackQueryList* tracks, Volume* destination, BackupRequestType type,
                EDLFormat format, mxProject* project, unsigned char verify);
  BackupRequest(const BackupRequest&) = delete;
  BackupRequest& operator=(const BackupRequest&) = delete;
  virtual ~BackupRequest();
  // The destination, and the volume of the first track, are still mounted.
  bool CheckVols();
  BackupRequestType GetType() const { return mType; }

  TrackQueryList* mTracks;
  Volume* mDestination;
  std::string mDestinationName;
  BackupRequestType mType;
  mxProject* mProject;
  EDLFormat mFormat;
  unsigned char mVerify;
};

class TrackBackupServer : public EventServer<BackupRequest> {
 public:
  TrackBackupServer();
  ~TrackBackupServer() override;
  // Takes the list; queued only while the server's thread runs.
  bool ConvertToTapeMode(TrackQueryList* tracks, Volume* destination, long long bytes);
  bool BackupsInProgress() { return Busy(); }
  // Deletes the request when done.
  void ProcessEvent(BackupRequest* request) override;
  void ProcessTapeModeConvert(BackupRequest* request);
  void AbortBackups(BackupResult result);
  void LogBytesBackedUp(long long bytes, Volume* volume);
  void LogBytesVerified(long long bytes);
  void LogNewSoundFile(SoundData* sound);
  void ResetBackupBytes();
  // The id is the project's, not copied.
  void SetToProjId(const char* projectId);
  BackupStatus GetBackupStatus();
  bool VolumeIsInBackupList(Volume* volume, unsigned char sources);
  bool ProjectIsInBackupList(const char* projectId);
  Volume* GetNextVolInQueue();
  unsigned char VerifyCurrentExport();
  void BackupOpCleanup(const char* destinationName, TrackQueryList* tracks);

  long long GetTotalBytes();
  long long GetDoneBytes();

 private:
  CMutex* mLock;
  long long mTotalBytes = 0;
  long long mDoneBytes = 0;
  long long mRequestBytes = 0;
  long long mRequestVerifiedBytes = 0;
  Volume* mDestination = nullptr;
  Volume* mSource = nullptr;
  BackupRequestType mType = kBackupRequestNone;
  EDLFormat mFormat = 7;
  BackupResult mResult = kBackupOk;
  SoundFileList* mNewSoundFiles = nullptr;
  std::string mFromProject;
  const char* mToProject = nullptr;
  unsigned char mVerify = 0;
  unsigned char mVerifying = 0;
};
