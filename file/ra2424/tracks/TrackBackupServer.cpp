// The track backup server: runs queued backup requests (tape-mode conversion) on its own thread.
#include "file/ra2424/tracks/TrackBackupServer.h"

#include <cstring>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/volumes/Volume.h"
#include "file/ra2424/volumes/VolumeManager.h"

namespace {
// Looks the name up anew on every call, so callers learn whether a volume is mounted now without
// touching a stored Volume pointer. Null for a null name or before the volume manager exists.
Volume* Mounted(const char* name) {
  return gVolumeManager && name ? gVolumeManager->FindVolume(name) : nullptr;
}
void Report(MrErrorType type, const char* text) { MrError::GlobalPointer()->Raise(type, text); }
}  // namespace

// ---- requests ------------------------------------------------------------------------

BackupRequest::BackupRequest(TrackQueryList* tracks, Volume* destination, BackupRequestType type,
                             EDLFormat format, mxProject* project, unsigned char verify)
    : mTracks(tracks),
      mDestination(destination),
      mDestinationName(destination && destination->GetVolumeName() ? destination->GetVolumeName()
                                                                   : ""),
      mType(type),
      mProject(project),
      mFormat(format),
      mVerify(verify) {}

// The request owns its track list. Code that wants the list to outlive the request must null
// mTracks first, as ProcessEvent does.
BackupRequest::~BackupRequest() { delete mTracks; }

bool BackupRequest::CheckVols() {
  // Goes by the name copied at construction; mDestination itself may be stale once the volume is
  // gone.
  if (!Mounted(mDestinationName.c_str())) return false;
  TrackQueryInfo* first = mTracks ? mTracks->Head() : nullptr;
  // The first track stands for the whole list; a missing or empty list passes on the destination
  // alone.
  return !first || Mounted(first->GetVolumeName());
}

// ---- the server ----------------------------------------------------------------------

TrackBackupServer::TrackBackupServer()
    : EventServer<BackupRequest>(kSimplePriority0),
      mLock(new CMutex(const_cast<char*>("TrackBackupServer"))) {}

TrackBackupServer::~TrackBackupServer() {
  // Must come first: the server's thread uses the lock and the sound file list that are freed
  // below.
  Terminate();
  delete mNewSoundFiles;
  delete mLock;
}

bool TrackBackupServer::ConvertToTapeMode(TrackQueryList* tracks, Volume* destination,
                                          long long bytes) {
  {
    CMutexHold hold(mLock);
    mTotalBytes += bytes;
  }
  auto* request =
      new BackupRequest(tracks, destination, kBackupRequestTapeModeConvert,
                        destination ? destination->GetDefaultEDLFormat() : 7, nullptr, 0);
  if (AddEvent(request)) return true;
  // Deleting the refused request frees the track list too, so the caller has given up the list
  // whatever the return value.
  delete request;
  return false;
}

void TrackBackupServer::ProcessEvent(BackupRequest* request) {
  {
    // The whole set of values changes under one hold of the lock, so a status or in-use query from
    // another thread never sees a mix of two requests.
    CMutexHold hold(mLock);
    mType = request->mType;
    mDestination = request->mDestination;
    mFormat = request->mFormat;
    TrackQueryInfo* first = request->mTracks ? request->mTracks->Head() : nullptr;
    mSource = first ? Mounted(first->GetVolumeName()) : nullptr;
    mFromProject = first ? first->GetProjectId() : "";
    mToProject = request->mProject ? request->mProject->GetProjectId() : nullptr;
    mResult = kBackupOk;
    delete mNewSoundFiles;
    // Stays null unless both volumes are mounted; LogNewSoundFile then records nothing.
    mNewSoundFiles =
        mDestination && request->CheckVols() ? mDestination->CreateSoundFileList() : nullptr;
    mVerify = request->mVerify;
    mVerifying = 0;
    mRequestBytes = 0;
    mRequestVerifiedBytes = 0;
  }
  // A request of another type, or one whose volume has gone, is skipped without a message but
  // still passes through the cleanup below.
  if (request->CheckVols() && request->mType == kBackupRequestTapeModeConvert)
    ProcessTapeModeConvert(request);
  {
    CMutexHold hold(mLock);
    // Cleared before BackupOpCleanup, which asks VolumeIsInBackupList: a volume still held here
    // would count as in use and would not be unmounted.
    mDestination = nullptr;
    mSource = nullptr;
    delete mNewSoundFiles;
    mNewSoundFiles = nullptr;
    mFromProject.clear();
    mToProject = nullptr;
  }
  TrackQueryList* tracks = request->mTracks;
  // Detached because BackupOpCleanup deletes the list; the request's destructor would otherwise
  // free it a second time.
  request->mTracks = nullptr;
  BackupOpCleanup(request->mDestinationName.c_str(), tracks);
  delete request;
}

void TrackBackupServer::ProcessTapeModeConvert(BackupRequest* request) {
  TrackManager* manager = TrackManager::GlobalPointer();
  TrackList tracks;
  // Every track is read before the first is rendered.
  for (TrackQueryInfo* r = request->mTracks->Head(); r; r = request->mTracks->GetNext(r)) {
    SoundDataCreator::PauseBackupForTransport();
    // A track that cannot be had is left out, and the others are still converted.
    if (TrackObj* t = manager->GetTrackForBackupOp(r)) tracks.PutTail(t);
  }
  bool ok = true;
  while (ok && tracks.Size() > 0) {
    // Takes the track off the list, which is what ends the loop; the track is deleted here after
    // its copy.
    TrackObj* t = tracks.GetHead();
    SoundDataCreator::PauseBackupForTransport();
    ok = t->MakeTapeCopy(request->mDestination, this, 1);
    delete t;
    // A flat 51200 bytes per track, counted even when the copy failed: three tracks add 153600.
    LogBytesBackedUp(51200, request->mDestination);
  }
  // After a failure this drops the tracks that were read but not yet copied.
  tracks.Truncate();
  if (ok) {
    bool more = false;
    {
      CMutexHold hold(mLock);
      more = GetNumEventsPending() > 0;
    }
    // With more requests queued the counts go on covering the whole queue.
    if (!more) {
      Report(kMrError9, "Disk Copies Complete");
      ResetBackupBytes();
      request->mDestination->ResetBytesToBackup();
    }
    return;
  }
  {
    CMutexHold hold(mLock);
    switch (mResult) {
      // kBackupOk here means the copy failed without anyone setting a reason, so it is reported as
      // an error. An abort takes the default branch.
      case kBackupOk:
      case kBackupError: Report(kMrError2, "Convert/Copy Halted From Errors"); break;
      case kBackupNetworkError:
        Report(kMrError2, "Convert/Copy Halted due to Network Error");
        break;
      default: Report(kMrError3, "Convert/Copy Aborted"); break;
    }
  }
  request->mDestination->ResetBytesToBackup();
  ResetBackupBytes();
}

void TrackBackupServer::AbortBackups(BackupResult result) {
  if (!BackupsInProgress()) {
    Report(kMrError3, "No Backups Active");
    return;
  }
  {
    CMutexHold hold(mLock);
    // Lock order is mLock, then mQueueLock, as in the two in-list queries; taking them the other
    // way round could deadlock.
    mQueueLock->obtain(TL_WAIT_FOREVER);
    while (BackupRequest* r = mQueue ? mQueue->GetHead() : nullptr) {
      if (Volume* v = Mounted(r->mDestinationName.c_str())) v->ResetBytesToBackup();
      delete r;
    }
    mQueueLock->release();
    // Set before AbortBackup is called, so that a conversion stopped by it finds the reason when
    // it chooses its message.
    mResult = result;
  }
  SoundDataCreator::AbortBackup();
}

void TrackBackupServer::LogBytesBackedUp(long long bytes, Volume* volume) {
  {
    CMutexHold hold(mLock);
    // Runs across all queued requests until ResetBackupBytes, while mRequestBytes starts from 0
    // with each request.
    mDoneBytes += bytes;
    mRequestBytes += bytes;
  }
  if (volume) volume->DecrementBytesToBackup(bytes);
}

void TrackBackupServer::LogBytesVerified(long long bytes) {
  CMutexHold hold(mLock);
  mRequestVerifiedBytes += bytes;
}

void TrackBackupServer::LogNewSoundFile(SoundData* sound) {
  if (!sound) return;
  CMutexHold hold(mLock);
  if (!mNewSoundFiles) return;
  mxDataSet* ds = sound->GetSoundData();
  char* volume = ds ? const_cast<char*>(ds->GetVolumeName()) : nullptr;
  char* name = ds ? const_cast<char*>(ds->GetDataSetName()) : nullptr;
  mNewSoundFiles->AddSoundFileInfo(const_cast<char*>(sound->SD_GetName()), name, volume,
                                   const_cast<char*>(sound->SD_GetTimeStamp()),
                                   sound->GetSoundLengthInBytes(), 0);
}

void TrackBackupServer::ResetBackupBytes() {
  {
    CMutexHold hold(mLock);
    // Both counts go together, since the progress is their quotient.
    mTotalBytes = 0;
    mDoneBytes = 0;
  }
  SoundDataCreator::ResetBackupAbort();
}

void TrackBackupServer::SetToProjId(const char* projectId) {
  CMutexHold hold(mLock);
  // Only the pointer is kept: the text must stay alive until the request ends or another id is
  // set.
  mToProject = projectId;
}

BackupStatus TrackBackupServer::GetBackupStatus() {
  BackupStatus status;
  if (!BackupsInProgress()) {
    status.mInProgress = 0;
    status.mOperation = 0;
    // Exactly 100 is reported only when idle, together with the result of the last work.
    status.mPercentComplete = 100;
    CMutexHold hold(mLock);
    status.mResult = mResult;
    return status;
  }
  CMutexHold hold(mLock);
  status.mInProgress = 1;
  status.mOperation = mVerifying ? 3 : mType;
  status.mFormat = mFormat;
  if (mDestination) {
    DeviceHandle* h = mDestination->GetDeviceHandle();
    status.mDevice.mAddress = h ? h->GetAddress() : 0;
    status.mDevice.mPartition = 0;
  } else {
    // Only waiting requests: none runs yet.
    status.mDevice.mAddress = 255;
    status.mDevice.mPartition = 255;
  }
  // Stands when there is no total to divide by.
  double percent = 99.99;
  if (mVerifying) {
    if (mRequestBytes > 0)
      percent =
          static_cast<double>(mRequestVerifiedBytes) / static_cast<double>(mRequestBytes) * 100.0;
  } else if (mTotalBytes > 0) {
    percent = static_cast<double>(mDoneBytes) / static_cast<double>(mTotalBytes) * 100.0;
  }
  // The flat amount per track can push the count past the total: 102400 done of 100000 gives
  // 102.4, reported as 99.999 while work goes on.
  if (percent >= 100.0) percent = 99.999;
  status.mPercentComplete = static_cast<float>(percent);
  status.mResult = mResult;
  return status;
}

bool TrackBackupServer::VolumeIsInBackupList(Volume* volume, unsigned char sources) {
  if (!volume) return false;
  CMutexHold hold(mLock);
  // The running request is matched through the members, the waiting ones through the queue below.
  if (volume == mDestination || (sources && volume == mSource)) return true;
  mQueueLock->obtain(TL_WAIT_FOREVER);
  bool found = false;
  for (BackupRequest* r = mQueue ? mQueue->Head() : nullptr; r && !found; r = mQueue->GetNext(r)) {
    if (r->mDestination == volume) found = true;
    TrackQueryInfo* first = r->mTracks ? r->mTracks->Head() : nullptr;
    // Sources are compared by name, as the track records hold no Volume pointer.
    if (sources && first && volume->GetVolumeName() &&
        std::strcmp(first->GetVolumeName(), volume->GetVolumeName()) == 0)
      found = true;
  }
  mQueueLock->release();
  return found;
}

bool TrackBackupServer::ProjectIsInBackupList(const char* projectId) {
  if (!projectId) return false;
  CMutexHold hold(mLock);
  // Covers the running request, on its source side and its target side.
  if (mFromProject == projectId || (mToProject && std::strcmp(mToProject, projectId) == 0))
    return true;
  mQueueLock->obtain(TL_WAIT_FOREVER);
  bool found = false;
  for (BackupRequest* r = mQueue ? mQueue->Head() : nullptr; r && !found; r = mQueue->GetNext(r)) {
    if (r->mProject && r->mProject->GetProjectId() &&
        std::strcmp(r->mProject->GetProjectId(), projectId) == 0)
      found = true;
    TrackQueryInfo* first = r->mTracks ? r->mTracks->Head() : nullptr;
    // Only the first track's project is looked at for each waiting request.
    if (first && std::strcmp(first->GetProjectId(), projectId) == 0) found = true;
  }
  mQueueLock->release();
  return found;
}

Volume* TrackBackupServer::GetNextVolInQueue() {
  mQueueLock->obtain(TL_WAIT_FOREVER);
  BackupRequest* r = mQueue ? mQueue->Head() : nullptr;
  // A peek: the request stays queued. Null when nothing waits.
  Volume* v = r ? r->mDestination : nullptr;
  mQueueLock->release();
  return v;
}

unsigned char TrackBackupServer::VerifyCurrentExport() {
  CMutexHold hold(mLock);
  // Keeps the last request's value after that request has ended.
  return mVerify;
}

void TrackBackupServer::BackupOpCleanup(const char* destinationName, TrackQueryList* tracks) {
  if (Volume* v = Mounted(destinationName))
    if (!VolumeIsInBackupList(v, 1)) v->UnmountIfTemporary();
  TrackQueryInfo* first = tracks ? tracks->Head() : nullptr;
  // Looked up after the destination is dealt with, so if both are one volume and it has just gone,
  // the lookup finds nothing.
  if (Volume* v = first ? Mounted(first->GetVolumeName()) : nullptr)
    if (!VolumeIsInBackupList(v, 1)) v->UnmountIfTemporary();
  // Last, because the source's name is read from the list's first record.
  delete tracks;
}

long long TrackBackupServer::GetTotalBytes() {
  // The server's thread changes the count while others read it, so even a plain read needs the
  // lock.
  CMutexHold hold(mLock);
  return mTotalBytes;
}

long long TrackBackupServer::GetDoneBytes() {
  CMutexHold hold(mLock);
  return mDoneBytes;
}
