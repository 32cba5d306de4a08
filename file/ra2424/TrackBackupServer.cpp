#include "file/ra2424/TrackBackupServer.h"

TrackBackupServer::TrackBackupServer() : EventServer<BackupRequest>(kSimplePriority0) {}

TrackBackupServer::~TrackBackupServer() { Terminate(); }

void TrackBackupServer::ProcessEvent(BackupRequest* request) {
  // The conversion itself is added by the track layer.
  delete request;
}
