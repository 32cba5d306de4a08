#include "file/ra2424/TrackManager.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "file/ra2424/DataSet.h"
#include "file/ra2424/EventListHandler.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/SoundData.h"
#include "file/ra2424/SoundDataDestructor.h"
#include "file/ra2424/SoundDocument.h"
#include "file/ra2424/TrackObj.h"
#include "file/ra2424/Volume.h"
#include "file/ra2424/VolumeManager.h"

TrackManager* trackMan = nullptr;

namespace {
// A 4-byte counter from offset 0 of a data set on the host volumes.
void ReadSequence(const char* name, std::atomic<unsigned long>& counter) {
  Volume* host = gVolumeManager ? gVolumeManager->GetDefaultVolume(kNativeVolume) : nullptr;
  if (!host || !host->DataSetExists(const_cast<char*>(name))) return;
  mxDataSet ds(const_cast<char*>(name), host, 0, 0);
  uint32_t value = 0;
  if (ds.vDataSetRead(0, sizeof value, 1, &value) == 1) counter = value;
}

void WaitForDeleter() {
  SoundDataDestructor* d = SoundDataDestructor::ExistingPointer();
  while (d && d->Busy()) OsInterface::Sleep(5);
}
}  // namespace

TrackManager::TrackManager()
    : SleepyLoop(1000, kSimplePriority1), mLock(new CMutex(const_cast<char*>("TrackManager"))) {
  ReadSequence("punches.seq", sPunchSeq);
  ReadSequence("tracknum.seq", sTrackSeq);
  mBackupServer = new TrackBackupServer;
  mBackupServer->Start();
}

TrackManager::~TrackManager() {
  // Stop the thread before this object's part is gone: its loop calls us.
  if (IsRunning()) Terminate();
  delete mBackupServer;
  delete mLock;
}

void TrackManager::DoLoopStuff() {
  if (++mTicks % 14 != 0) return;
  SoundDataCreator::PauseBackupForTransport();
  Save();
}

SoundDocument* TrackManager::GetSoundDoc(unsigned long machine) {
  return machine < kNumMachines ? sDocs[machine].load() : nullptr;
}

void TrackManager::SetSoundDoc(unsigned long machine, SoundDocument* doc) {
  if (machine < kNumMachines) sDocs[machine] = doc;
}

namespace {
unsigned long Next(std::atomic<unsigned long>& counter, unsigned long last) {
  unsigned long old = counter.load();
  unsigned long next = 0;
  do next = old >= last ? 0 : old + 1;
  while (!counter.compare_exchange_weak(old, next));
  return next;
}
}  // namespace

unsigned long TrackManager::GetNextTrackSeq() { return Next(sTrackSeq, 99999); }
unsigned long TrackManager::GetNextPunchSeq() { return Next(sPunchSeq, 9999); }

// ---- slots ---------------------------------------------------------------------------

unsigned short TrackManager::GetLoadedTrackIndex(TrackQueryInfo* info, unsigned long machine) {
  SoundDocument* doc = GetSoundDoc(machine);
  if (!doc || !info) return kNoSlot;
  for (unsigned short n = 0; n < kNumSlots; ++n)
    if (doc->IsSameTrack(n, info)) return n;
  return kNoSlot;
}

unsigned short TrackManager::GetLoadedTrackIndexAndDoc(TrackQueryInfo* info,
                                                       unsigned long& machine) {
  for (machine = 0; machine < kNumMachines; ++machine) {
    unsigned short const n = GetLoadedTrackIndex(info, machine);
    if (n != kNoSlot) return n;
  }
  return kNoSlot;
}

bool TrackManager::TrackAlreadyLoaded(TrackQueryInfo* info) {
  return GetLoadedTrackIndex(info, 0) != kNoSlot || GetLoadedTrackIndex(info, 1) != kNoSlot;
}

bool TrackManager::TrackIsEmpty(unsigned short slot, unsigned long machine) {
  SoundDocument* doc = GetSoundDoc(machine);
  return !doc || slot >= kNumSlots || doc->GetTrackBlank(slot);
}

void TrackManager::SaveAllTracks() {
  for (unsigned long m = 0; m < kNumMachines; ++m) SaveAllTracks(m);
}

void TrackManager::SaveAllTracks(unsigned long machine) {
  for (unsigned short n = 0; n < kNumSlots; ++n) SaveTrack(n, machine, 0);
}

void TrackManager::SaveTrack(unsigned short slot, unsigned long machine, unsigned char force) {
  SoundDocument* doc = GetSoundDoc(machine);
  if (!doc || slot >= kNumSlots) return;
  CMutexHold hold(mLock);
  doc->SaveTrack(slot, force);
}

void TrackManager::ClearAllTracks() {
  WaitForDeleter();
  CMutexHold hold(mLock);
  for (unsigned long m = 0; m < kNumMachines; ++m)
    if (SoundDocument* doc = GetSoundDoc(m)) doc->BlankAllTracks();
}

// ---- conversion ----------------------------------------------------------------------

TrackObj* TrackManager::GetTrackForBackupOp(TrackQueryInfo* info) {
  if (!info) return nullptr;
  EventListHandler* handler = EventListHandler::GlobalPointer();
  unsigned short const slot = GetLoadedTrackIndex(info, 0);
  if (handler->IsAutoSaved(static_cast<EDLFormat>(info->GetEDLFormat())) || slot == kNoSlot)
    return handler->InstallEventInfo(info, 0);
  return GetSoundDoc(0)->CopyTrack(slot);
}

int TrackManager::TapeModeConvertTracks(TrackQueryList* tracks, Volume* destination) {
  if (!destination || destination->WriteProtected()) {
    MrError::GlobalPointer()->Raise(kMrError2, "Vol is Write Protected");
    delete tracks;
    return kConvertWriteProtected;
  }
  SaveAllTracks();
  long long bytes = 0, space = 0;
  for (TrackQueryInfo* r = tracks ? tracks->Head() : nullptr; r; r = tracks->GetNext(r)) {
    TrackObj* t = GetTrackForBackupOp(r);
    if (!t) continue;
    if (SoundData* first = t->GetFirstUserSoundData()) {
      long long start = 0;
      t->GetTimeOfFirstSound(start);
      start -= GetTapeModeLeaderSamples();
      if (start < 0) start = 0;
      unsigned long len = 0;
      destination->GetDataAlignmentSize(start, len);
      long long const n =
          (t->GetSoundEndTime() - start) * static_cast<long long>(first->GetSampleSize());
      if (n > 0) {
        bytes += n;
        space += n < destination->MaxFileLength() ? n : destination->MaxFileLength();
      }
    }
    bytes += kTrackOverheadBytes;
    delete t;
  }
  TM_spaceRequired = space;
  TM_spaceAvailable = destination->GetLastAvailableSpace(0);
  if (space < destination->GetLastAvailableSpace(0)) {
    destination->IncrementBytesToBackup(bytes);
    if (!mBackupServer->ConvertToTapeMode(tracks, destination, bytes))
      destination->DecrementBytesToBackup(bytes);
    return kConvertQueued;
  }
  MrError::GlobalPointer()->Raise(kMrError2, "Not Enough Space for TapeMode conversion");
  delete tracks;
  return kConvertNoSpace;
}

bool TrackManager::BackupsInProgress() { return mBackupServer->BackupsInProgress(); }
BackupStatus TrackManager::GetBackupStatus() { return mBackupServer->GetBackupStatus(); }
void TrackManager::AbortBackups(BackupResult result) { mBackupServer->AbortBackups(result); }
void TrackManager::LogBytesVerified(long long bytes) { mBackupServer->LogBytesVerified(bytes); }

// ---- names ---------------------------------------------------------------------------

void GenTrackName(char* out, const char* name, mxProject* project) {
  char head[27] = {};
  std::snprintf(head, sizeof head, "%s", name ? name : "");
  std::sprintf(out, "%s_%lu", head, project ? project->GetNextTrackSeq() : 0ul);
}

void FilterTrackName(char* name) {
  if (!name) return;
  char* bar = std::strrchr(name, '_');
  if (!bar || !bar[1]) return;
  for (const char* c = bar + 1; *c; ++c)
    if (!std::isdigit(static_cast<unsigned char>(*c))) return;
  *bar = 0;
}
