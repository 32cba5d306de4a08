// The track backup server: runs queued backup requests (tape-mode
// conversion) on its own thread.
#pragma once

#include <cstdint>

#include "file/ra2424/EventServer.h"

enum BackupRequestType : int32_t {
  kBackupRequestNone = 0,
  kBackupRequestTapeModeConvert = 1,
  kBackupRequestOther = 2,
};

class BackupRequest {
 public:
  explicit BackupRequest(BackupRequestType type = kBackupRequestNone) : mType(type) {}
  virtual ~BackupRequest() {}
  BackupRequestType GetType() const { return mType; }

 private:
  BackupRequestType mType;
};

class TrackBackupServer : public EventServer<BackupRequest> {
 public:
  TrackBackupServer();
  ~TrackBackupServer() override;
  // Deletes the request when done.
  void ProcessEvent(BackupRequest* request) override;
};
