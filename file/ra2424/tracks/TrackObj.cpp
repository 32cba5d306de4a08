// A track of an imported project: a name, the record of where it is stored.
#include "file/ra2424/tracks/TrackObj.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/tracks/FileType.h"
#include "file/ra2424/editlists/MixHandler.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/tracks/TrackBackupServer.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/volumes/VolumeManager.h"

namespace {

// The track owns what it holds: the one it held goes unless it is the new one.
template <class T>
void Replace(T*& held, T* next) {
  // Passing the pointer already held changes nothing; without the test the object would be deleted
  // and then kept.
  if (next != held) delete held;
  held = next;
}

}  // namespace

// ---- sound store -------------------------------------------------------------

SoundDataReference::SoundDataReference(SoundData* sound)
    : mSound(sound), mRegion(sound->AddDataReference(0, 0)) {}

// Gives back the region taken by AddDataReference in the constructor, so the sound must still
// exist when its reference is destroyed.
SoundDataReference::~SoundDataReference() { mSound->RemoveDataReference(mRegion); }

bool SoundDataStore::AlreadyInStore(SoundData* sound) {
  for (SoundDataReference* r = Head(); r; r = GetNext(r))
    if (r->GetSoundData() == sound) return true;
  return false;
}

void SoundDataStore::AddSoundStore(SoundData* sound) {
  // Null and repeated sounds are dropped here, which leaves one entry per sound. Update relies on
  // that when it counts unique sounds to decide on tape mode.
  if (!sound || AlreadyInStore(sound)) return;
  PutTail(new SoundDataReference(sound));
}

// The copy makes references of its own, so its sounds stay referenced even after the track empties
// its store. The caller owns the result.
SoundDataStore* SoundDataStore::CopySoundStore() {
  auto* out = new SoundDataStore;
  for (SoundDataReference* r = Head(); r; r = GetNext(r))
    out->PutTail(new SoundDataReference(r->GetSoundData()));
  return out;
}

void SoundDataStore::ReclaimUnusedSpace() {
  for (SoundDataReference* r = Head(); r; r = GetNext(r)) r->GetSoundData()->FreeUnusedRegions();
}

// ---- TrackObj ------------------------------------------------------------------

TrackObj::TrackObj()
    : mEditList(new SoundEventList),
      mLock(new CMutex(const_cast<char*>("TrackObj"))),
      mSlipLock(new PriorityMutex(nullptr, kSimplePriority5)) {}

TrackObj::~TrackObj() {
  // Taking the lock lets a thread that is inside another method finish before the members go. It
  // is obtained and released by hand because a CMutexHold would release it at the closing brace,
  // after the mutex was deleted.
  mLock->obtain(TL_WAIT_FOREVER);
  delete mEditList;
  mEditList = nullptr;
  std::free(mName);
  mName = nullptr;
  delete mDescr;
  mDescr = nullptr;
  mStore.EmptySoundStore();
  mLock->release();
  delete mLock;
  delete mSlipLock;
}

// Takes ownership of the list. Null installs an empty list, so mEditList can be used without a
// test afterwards. The lock is dropped before Update, which derives the track's other values from
// the new list.
void TrackObj::InstallNewEditList(SoundEventList* list, unsigned char dirty) {
  {
    CMutexHold hold(mLock);
    if (list != mEditList) delete mEditList;
    mEditList = list ? list : new SoundEventList;
    if (dirty) mDirty = 1;
  }
  Update();
}

// Recomputes what is derived from the edit list: the sound store, the first sound and its time,
// and the tape-mode and crossfade flags. It must run after a change to the list, or those values
// still describe the old one. It calls methods that take mLock again, so the mutex has to admit
// the thread that already holds it.
void TrackObj::Update() {
  CMutexHold hold(mLock);
  mFirstSound = nullptr;
  mStore.EmptySoundStore();
  mContainsSound = 0;
  mTimeOfFirstSound = mEditList->GetStartTime();
  bool tape = true;
  // Distance from the list's start to the point that counts as sample 0 of a tape file. With a
  // start of 5000 and a tape start of 8192 it is 3192, so an event 4000 samples into the list must
  // play from sample 808 of its sound.
  long long const tapeOffset = GetTapeStartTime() - mEditList->GetStartTime();
  long long p = 0;
  for (SoundEvent* e = mEditList->HeadEvent(); e; p += e->GetNumSamples(), e = e->GetNextEvent()) {
    if (e->IsSilence()) continue;
    mStore.AddSoundStore(e->GetEventSoundData());
    if (!mContainsSound) {
      mFirstSound = e->GetEventSoundData();
      // The first sound is heard from the start of its ramp up, less the trap offset. With a list
      // start of 1000, 500 samples of silence, a ramp of 64 and a trap offset of 0, the time is
      // 1436. A result before zero becomes 0.
      long long const t = mEditList->GetStartTime() + p -
                          (static_cast<long long>(e->GetRampUp()) - e->GetRUTrapOffset());
      mTimeOfFirstSound = t < 0 ? 0 : t;
    }
    mContainsSound = 1;
    // Rendered crossfades play sounds of their own.
    if (auto* user = dynamic_cast<UserSoundEvent*>(e))
      for (SoundEvent* entry : {static_cast<SoundEvent*>(user->GetRUEntry()),
                                static_cast<SoundEvent*>(user->GetRDEntry())})
        if (entry && entry->SoundDataPresent()) mStore.AddSoundStore(entry->GetEventSoundData());
    // Tested after the crossfade sounds are added, so a rendered crossfade with its own sound
    // rules tape mode out too. Once false, the flag stays false for the rest of the list.
    tape = tape && mStore.NumUniqueSounds() < 2;
    if (tape && e->GetEventOffset() != p - tapeOffset) tape = false;
  }
  // A layout that fits tape mode is not enough: the track's format must also be one that is saved
  // automatically.
  bool const autoSaved =
      EventListHandler::GlobalPointer()->IsAutoSaved(static_cast<EDLFormat>(GetTrackEDLFormat()));
  mSupportsTapeMode = tape && autoSaved ? 1 : 0;
  mCanXFadeToDisk = mEditList->CanCrossFadeToDisk() ? 1 : 0;
}

EDLFormat TrackObj::GetTrackEDLFormat() {
  CMutexHold hold(mLock);
  // A track without a description still reports a format, 7, so Update and CommitSlipOffset can
  // ask about auto-saving without a test for null.
  return mDescr ? static_cast<EDLFormat>(mDescr->GetEDLFormat()) : 7;
}

// Null without a description. An empty id is generated first. The result comes from new[], so the
// caller frees it with delete[], unlike the track name, which comes from strdup.
char* TrackObj::GetTrackDescrKey() {
  CMutexHold hold(mLock);
  if (!mDescr) return nullptr;
  if (!*mDescr->GetInfoId()) mDescr->UpdateInfoId();
  const char* key = mDescr->GetInfoId();
  auto* copy = new char[std::strlen(key) + 1];
  std::strcpy(copy, key);
  return copy;
}

// The slip has a lock of its own, held just for the copy. Methods that already hold mLock read the
// slip through GetSlipOffset, so the order is mLock first; taking mLock while holding mSlipLock
// could deadlock.
void TrackObj::SetSlipOffset(long long slip) {
  mSlipLock->obtain(TL_WAIT_FOREVER);
  mSlip = slip;
  mSlipLock->release();
}

long long TrackObj::GetSlipOffset() {
  mSlipLock->obtain(TL_WAIT_FOREVER);
  long long const s = mSlip;
  mSlipLock->release();
  return s;
}

void TrackObj::SetTrackName(const char* name) {
  CMutexHold hold(mLock);
  // Copied before the old name is freed, so the caller may pass the track's own name. Null clears
  // the name.
  char* const copy = name ? strdup(name) : nullptr;
  std::free(mName);
  mName = copy;
  if (mDescr) mDescr->SetDisplayName(mName);
}

// The track takes ownership of the description, and null removes it. The caller must not delete it
// afterwards.
void TrackObj::SetTrackDescr(TrackQueryInfo* info) {
  CMutexHold hold(mLock);
  Replace(mDescr, info);
}

TrackQueryInfo* TrackObj::GetTrackDescrCopy() {
  CMutexHold hold(mLock);
  return mDescr ? new TrackQueryInfo(*mDescr) : nullptr;
}

// Swaps the list and nothing more: the derived values stay as they were until Update runs, and the
// track is not marked for saving. InstallNewEditList does the whole job.
void TrackObj::SetEventList(SoundEventList* list) {
  CMutexHold hold(mLock);
  Replace(mEditList, list);
}

SoundEventList* TrackObj::GetEditListCopy() {
  CMutexHold hold(mLock);
  return mEditList->Copy();
}

SoundDataStore* TrackObj::GetSoundDataStoreCopy() {
  CMutexHold hold(mLock);
  return mStore.CopySoundStore();
}

void TrackObj::ReclaimUnusedSpace() {
  CMutexHold hold(mLock);
  mStore.ReclaimUnusedSpace();
}

void TrackObj::SetVolumeAutoEnable(unsigned char on) { SetAutomationEnabled(on, false); }

void TrackObj::SetMuteAutoEnable(unsigned char on) { SetAutomationEnabled(on, true); }

void TrackObj::SetAutomationEnabled(unsigned char on, bool mute) {
  {
    CMutexHold hold(mLock);
    // A plain SoundEventList carries no automation, so for such a track the switch has no effect
    // on the list. With points present the track becomes dirty even if the switch already had this
    // value.
    if (auto* plus = dynamic_cast<SoundEventListPlus*>(mEditList)) {
      // A list that holds points changes what plays: the track is to be saved.
      bool points = false;
      if (mute) {
        plus->SetMuteListEnabled(on);
        points = plus->GetMuteList() && plus->GetMuteList()->Size() > 0;
      } else {
        plus->SetGainListEnabled(on);
        points = plus->GetGainList() && plus->GetGainList()->Size() > 0;
      }
      if (points) mDirty = 1;
    }
  }
  Update();
}

// Null when the list has no sound. The pointer comes without a reference for the caller, so it
// must not be released and may go stale once the edit list changes.
SoundData* TrackObj::GetFirstUserSoundData() {
  CMutexHold hold(mLock);
  return mFirstSound;
}

bool TrackObj::IsEmpty() {
  CMutexHold hold(mLock);
  return mEditList->GetNumSamples() == 0;
}

bool TrackObj::IsSameTrack(const char* key) {
  CMutexHold hold(mLock);
  return key && mDescr && std::strcmp(mDescr->GetInfoId(), key) == 0;
}

bool TrackObj::IsSameTrack(TrackQueryInfo* info) { return info && IsSameTrack(info->GetInfoId()); }

void TrackObj::CopyTrack(TrackObj* other) {
  // The name goes first because SetTrackName also writes into the description held at that moment.
  // The next steps replace that description with a copy of the other track's, whose display name
  // is thus kept unchanged. The copy starts with no slip and is not marked dirty by its new list.
  SetTrackName(other->GetTrackName());
  mLocked = other->mLocked;
  SetTrackDescr(other->GetTrackDescrCopy());
  InstallNewEditList(other->GetEditListCopy(), 0);
  SetSlipOffset(0);
}

void TrackObj::SetStartTime(long long t) {
  {
    CMutexHold hold(mLock);
    mEditList->SetStartTime(t);
  }
  Update();
}

long long TrackObj::GetStartTime() {
  CMutexHold hold(mLock);
  return mEditList->GetStartTime();
}

// Times given to callers are list times less the slip: a sound at 1000 in the list with a slip of
// 100 is reported at 900. Without sound, t is left untouched.
bool TrackObj::GetTimeOfFirstSound(long long& t) {
  CMutexHold hold(mLock);
  if (!mContainsSound) return false;
  t = mTimeOfFirstSound - GetSlipOffset();
  return true;
}

long long TrackObj::GetSoundEndTime() {
  CMutexHold hold(mLock);
  return mEditList->GetSoundEndTime() - GetSlipOffset();
}

namespace {
template <class F>
bool Shifted(TrackObj* track, F query, long long t, long long& out) {
  // The slip is read once, so both conversions use the same value even if another thread changes
  // it meanwhile. With a slip of 100, a query from 900 searches the list from 1000, and a cue
  // found at 1500 is returned as 1400. The callers hold mLock for the list.
  long long const slip = track->GetSlipOffset();
  if (!query(t + slip, out)) return false;
  out -= slip;
  return true;
}
}  // namespace

bool TrackObj::GetNextStartOfSound(long long t, long long& out) {
  CMutexHold hold(mLock);
  return Shifted(
      this, [&](long long at, long long& o) { return mEditList->GetNextStartOfSound(at, o); }, t,
      out);
}

bool TrackObj::GetPrevStartOfSound(long long t, long long& out) {
  CMutexHold hold(mLock);
  return Shifted(
      this, [&](long long at, long long& o) { return mEditList->GetPrevStartOfSound(at, o); }, t,
      out);
}

bool TrackObj::GetNextCue(long long t, long long& out) {
  CMutexHold hold(mLock);
  return Shifted(
      this, [&](long long at, long long& o) { return mEditList->GetNextCue(at, o); }, t, out);
}

bool TrackObj::GetPrevCue(long long t, long long& out) {
  CMutexHold hold(mLock);
  return Shifted(
      this, [&](long long at, long long& o) { return mEditList->GetPrevCue(at, o); }, t, out);
}

bool TrackObj::CaptureEvent(long long t) {
  CMutexHold hold(mLock);
  SampleIndex off = 0;
  // The time is turned into list time first. A time with no event and a time within silence both
  // give false.
  SoundEvent* e = mEditList->FindEvent(t + GetSlipOffset(), off);
  return e && !e->IsSilence();
}

// The result is in list time, without the slip that GetTimeOfFirstSound subtracts. When nothing is
// selected, t has still been moved past every event, so it means something only if the method
// returns true.
bool TrackObj::GetTimeOfFirstSelectedEvent(long long& t) {
  CMutexHold hold(mLock);
  t = mEditList->GetStartTime();
  for (SoundEvent* e = mEditList->HeadEvent(); e; e = e->GetNextEvent()) {
    if (e->GetSelected()) return true;
    t += e->GetNumSamples();
  }
  return false;
}

// Walks back from the end, taking off the length of each unselected event. As with the first
// selected event, the time is list time and t counts only on true.
bool TrackObj::GetEndTimeOfLastSelectedEvent(long long& t) {
  CMutexHold hold(mLock);
  t = mEditList->GetEndTime();
  for (SoundEvent* e = mEditList->TailEvent(); e; e = e->GetPrevEvent()) {
    if (e->GetSelected()) return true;
    t -= e->GetNumSamples();
  }
  return false;
}

void TrackObj::DeselectAll() {
  CMutexHold hold(mLock);
  for (SoundEvent* e = mEditList->HeadEvent(); e; e = e->GetNextEvent())
    if (!e->IsSilence()) e->SetSelected(0);
}

// The list's start when the volume's alignment leaves it as it is, or when no volume is known.
// Otherwise one page past the aligned time: if 5000 is aligned to 4096 and a page is 4096, the
// result is 8192.
long long TrackObj::GetTapeStartTime() {
  CMutexHold hold(mLock);
  long long const t = mEditList->GetStartTime();
  if (!mDescr || !gVolumeManager) return t;
  Volume* v = gVolumeManager->FindVolume(mDescr->GetVolumeName());
  if (!v) return t;
  long long a = t;
  unsigned long len = 0;
  v->GetDataAlignmentSize(a, len);
  return a != t ? a + static_cast<long long>(v->GetPageSize()) : t;
}

void TrackObj::ForceSave() {
  mBeingSaved = 1;
  // Clears the flag on every way out, the early returns included.
  struct Clear {
    unsigned char& flag;
    ~Clear() { flag = 0; }
  } clear{mBeingSaved};
  TrackQueryInfo* d = nullptr;
  {
    CMutexHold hold(mLock);
    // A track without a name or description has nowhere to be stored. BlankTrack therefore saves
    // before it removes them, and MakeTapeCopy sets both before it saves.
    if (!mName || !mDescr) return;
    // Cleared before the edits are copied, so an edit made while the store is running marks the
    // track dirty again and is not lost to the next Save.
    mDirty = 0;
    d = new TrackQueryInfo(*mDescr);
  }
  Volume* v = gVolumeManager ? gVolumeManager->FindVolume(d->GetVolumeName()) : nullptr;
  // Without a volume the project stays null, so the return below also guarantees that v is valid
  // for the write-protect test.
  mxProject* project = v ? gVolumeManager->FindProject(d->GetProjectId()) : nullptr;
  if (!project || !project->IsRecordable()) {
    delete d;
    return;
  }
  if (v->WriteProtected()) {
    MrError::GlobalPointer()->Raise(kMrError3, "Can't save Edits, Vol is write protected");
    delete d;
    return;
  }
  // The store works on a private copy, so mLock is not held during the write and later edits do
  // not disturb it. The copy has no slip: a slip not yet committed is not part of what is stored.
  TrackObj temporary;
  temporary.CopyTrack(this);
  // The store may move the track to another slot, which changes the id.
  EventListHandler::GlobalPointer()->StoreEventInfo(d, &temporary);
  // Hands over d; from here the track owns it.
  SetTrackDescr(d);
}

void TrackObj::Save() {
  if (mDirty) ForceSave();
}

// Moves everything from the first sound on by the slip, then zeroes the slip, so the track sounds
// at the same times. Take 1000 samples of silence from time 0, sound up to 6000 and a slip of 200:
// the range 1000 to 6000 is cut and inserted at 800, which is where it was heard before. A
// negative slip moves it later. A track of silence, or a refused move, keeps its slip.
void TrackObj::CommitSlipOffset() {
  long long const s = GetSlipOffset();
  if (s == 0) return;
  {
    CMutexHold hold(mLock);
    long long p = mEditList->GetStartTime();
    SoundEvent* e = mEditList->HeadEvent();
    while (e && e->IsSilence()) {
      p += e->GetNumSamples();
      e = e->GetNextEvent();
    }
    if (!e) return;
    if (p - s < 0) {
      MrError::GlobalPointer()->Raise(kMrError2,
                                      "Can't commit Slip, would create a negative start time");
      return;
    }
    long long const end = mEditList->GetEndTime();
    SoundEventList* c = mEditList->CopyRange(p, end - p);
    mEditList->Delete(p, end - p);
    mEditList->Insert(c, p - s);
    mDirty = 1;
    delete c;
  }
  SetSlipOffset(0);
  Update();
  if (!EventListHandler::GlobalPointer()->IsAutoSaved(GetTrackEDLFormat()))
    MrError::GlobalPointer()->Raise(kMrError3, "Warning, commit not saved to disk");
}

// ---- tape copy -------------------------------------------------------------------

namespace {
// The recorder's own disk records sound files as a host volume does.
VolumeType RecordingVolumeType(Volume* v) {
  VolumeType const type = v->GetVolumeType();
  return type == kMorvuVolume ? kNativeVolume : type;
}

// Closes a sound whose render did not finish and takes its file off the
// volume, so no partial file stays under the name of a finished one.
void DiscardSound(SoundData* sound) {
  // Name and volume are read first, because dropping the reference may destroy the sound and its
  // data set with it. The file is deleted last, when this reference no longer holds it.
  mxDataSet* ds = sound->GetSoundData();
  std::string const name = ds && ds->GetDataSetName() ? ds->GetDataSetName() : "";
  Volume* v = ds ? ds->GetVolume() : nullptr;
  sound->vDecRefCount();
  if (v && !name.empty()) v->DeleteDataSet(const_cast<char*>(name.c_str()));
}
}  // namespace

namespace {
constexpr long long kEditGrid = 16;
}  // namespace

// Renders the track into one continuous sound file on the destination and returns a new track that
// plays it, owned by the caller. Null means the file could not be made or the render did not
// finish. The work is done on a copy without slip, so the source track is not changed.
PlayableTrackObj* TrackObj::MakeTapeCopyUtil(Volume* destination, mxProject* project,
                                             TrackBackupServer* server) {
  // The type of the track's first sound wins over the project's recording type, and is translated
  // just when the destination cannot hold its sound format. The project then takes the type used.
  FileTypeEnum type = project->GetRecFileType();
  if (SoundData* first = GetFirstUserSoundData()) type = first->GetFileTypeEnum();
  if (!destination->SupportsSoundFormat(FileType(type).GetSoundDataType()))
    type = FileType::TranslateRecFileType(type, RecordingVolumeType(destination));
  project->SetRecFileType(type, true);

  auto* c = new PlayableTrackObj(1);
  c->CopyTrack(this);
  // A track of silence needs no file; its copy is returned as it is.
  if (!c->ContainsSound()) return c;

  long long first = 0;
  c->GetTimeOfFirstSound(first);
  // The file starts at the first sound, moved to the volume's alignment; lead is the silence this
  // puts before the sound. If 10000 is aligned to 8192, lead is 1808. It is 0 when the start does
  // not fall before the sound.
  long long start = first - TrackManager::GetTapeModeLeaderSamples();
  if (start < 0) start = 0;
  unsigned long len = 0;
  destination->GetDataAlignmentSize(start, len);
  project->SetStartTime(start);
  long long const lead = start < first ? first - start : 0;
  long long const end = c->GetSoundEndTime();

  char name[300];
  std::snprintf(name, sizeof name, "T%02d_%s", mDescr ? mDescr->GetOrigTrackIndex() + 1 : 1,
                mName ? mName : "");
  SoundData* sound = SoundDataCreator::NewUserSoundData(
      type, const_cast<char*>(project->GetProjectId()),
      const_cast<char*>(destination->GetVolumeName()), name, start, 0);
  if (!sound) {
    MrError::GlobalPointer()->Raise(kMrError2, "File Creation Error");
    delete c;
    return nullptr;
  }
  // Held for the whole render. Each way out from here gives it back, in DiscardSound or after the
  // new list is installed.
  sound->vIncRefCount();
  if (server) server->LogNewSoundFile(sound);

  // A short write (the disk filled, a write failed) ends the conversion:
  // the rest of the track would be missing from the file.
  bool shortWrite = false;
  // The recorder's regions end on its 16-sample edit grid within their
  // file: the render runs on in silence to the next grid line, so that the
  // region of the file holds the whole sound.
  long long const span = (end - start + kEditGrid - 1) / kEditGrid * kEditGrid;
  {
    MixHandler mixer(1);
    // Counts the padded length, not the sound's own: 10008 samples from start to end make a span
    // of 10016.
    long long pos = start, remaining = span;
    while (remaining > 0 && !SoundDataCreator::BackupAborted()) {
      // Ranges of at most 98304 samples: a span of 200000 is mixed as 98304, 98304 and 3392. An
      // abort is noticed between ranges.
      unsigned long const n = remaining < 98304 ? static_cast<unsigned long>(remaining) : 98304;
      SoundDataCreator::PauseBackupForTransport();
      // The pipeline holds at most 13 ranges in flight.
      if (sound->GetSoundDataLength() < pos - start - 16 * 98304) {
        shortWrite = true;
        break;
      }
      mixer.DoMix(pos, n, sound, c, 0);
      if (server)
        server->LogBytesBackedUp(static_cast<long long>(n) * sound->GetSampleSize(), destination);
      pos += n;
      remaining -= n;
    }
    // The mixes run behind the loop, so the file's length can be judged just after they have all
    // finished.
    mixer.WaitForCompletion();
  }
  if (sound->GetSoundDataLength() < span) shortWrite = true;
  bool const failed = shortWrite || SoundDataCreator::BackupAborted();
  // An abort already under way keeps its own result; kBackupError is reported just when the short
  // write is what ended the conversion.
  if (shortWrite && !SoundDataCreator::BackupAborted())
    if (TrackManager* manager = TrackManager::ExistingPointer())
      manager->AbortBackups(kBackupError);
  if (failed) {
    delete c;
    DiscardSound(sound);
    return nullptr;
  }
  sound->TruncateExcess();
  sound->UpdateHeader(const_cast<char*>(project->GetProjectId()));
  sound->CommitWrites();

  auto* list = new SoundEventList;
  list->AppendSilence(lead);
  // The event starts at offset lead in the file and at position lead in the list, the match Update
  // asks for in tape mode. Its length leaves out the padding: with 10008 samples from start to end
  // and a lead of 1808 it is 8200.
  list->Append(new UserSoundEvent(sound, lead, static_cast<unsigned long>(end - start - lead)));
  list->SetStartTime(start);
  c->InstallNewEditList(list, 0);
  // Given back after the list is installed, when the new track's sound store holds a reference of
  // its own.
  sound->vDecRefCount();
  return c;
}

// The result tells whether the conversion may go on, not whether this track was copied: a track
// without a description, or a project that cannot be made, still gives true unless the backup was
// aborted.
bool TrackObj::MakeTapeCopy(Volume* destination, TrackBackupServer* server, unsigned char suffix) {
  TrackQueryInfo* d = GetTrackDescrCopy();
  if (!d || !gVolumeManager) {
    delete d;
    return !SoundDataCreator::BackupAborted();
  }
  EDLFormat const format = destination->GetDefaultEDLFormat();
  mxProject* source = gVolumeManager->FindProject(d->GetProjectId());
  char projectName[256];
  ProjectManager::TranslateProjName(projectName, source, format, suffix ? "_TAPE" : nullptr);
  mxProject* project = gVolumeManager->MakeOrGetProject(destination, projectName, format);
  if (!project) {
    MrError::GlobalPointer()->Raise(kMrError2, "File Creation Error");
    delete d;
    return !SoundDataCreator::BackupAborted();
  }
  if (server) server->SetToProjId(project->GetProjectId());
  if (source) {
    project->SetSampleRate(source->GetSampleRate(), true);
    project->SetFrameRate(source->GetFrameRate(), true);
    project->CopyMarkersFrom(source);
  }
  char trackName[300];
  // The number comes from the source project, or from the machine-wide count without one. "Bass"
  // with number 42 becomes "Bass_00042".
  std::snprintf(trackName, sizeof trackName, "%s_%05lu", mName ? mName : "",
                source ? source->GetNextTrackSeq() : TrackManager::GetNextTrackSeq());
  char* generated = project->GenerateUniqueEDLFileName(destination->GetVolumeName(), trackName);
  std::string const dataSet = generated ? generated : trackName;
  std::free(generated);
  auto* descr = new TrackQueryInfo(d->GetTrackId(), trackName, project->GetProjectId(),
                                   destination->GetVolumeName(), dataSet.c_str(), new AttributeList,
                                   format, nullptr, 255, 0);
  descr->SetOrigTrackIndex(d->GetOrigTrackIndex());
  delete d;
  PlayableTrackObj* c = MakeTapeCopyUtil(destination, project, server);
  if (c) {
    // The description goes in before the name, so that SetTrackName also sets its display name.
    // The track now owns it, and the pointer is nulled to keep the delete at the end from freeing
    // it again.
    c->SetTrackDescr(descr);
    descr = nullptr;
    c->SetTrackName(trackName);
    if (!SoundDataCreator::BackupAborted()) {
      SoundDataCreator::PauseBackupForTransport();
      // Save would do nothing here, because the rendered list was installed without marking the
      // track dirty.
      c->ForceSave();
    }
    delete c;
  }
  delete descr;
  return !SoundDataCreator::BackupAborted();
}

// ---- PlayableTrackObj ----------------------------------------------------------

PlayableTrackObj::PlayableTrackObj(unsigned char acknowledgeMutes)
    : mPlayList(new MrPlayList),
      mAcknowledgeMutes(acknowledgeMutes),
      mPlayListLock(new PriorityMutex(nullptr, kSimplePriority5)) {}

PlayableTrackObj::~PlayableTrackObj() {
  mPlayListLock->obtain(TL_WAIT_FOREVER);
  delete mPlayList;
  mPlayList = nullptr;
  mPlayListLock->release();
  delete mPlayListLock;
}

void PlayableTrackObj::Update() {
  if (mPlayListNeeded) {
    MrPlayList* fresh;
    {
      CMutexHold hold(mLock);
      // The new play list is built under mLock and swapped in under mPlayListLock, so the two
      // locks are not held together here. Deleting the old one under its lock keeps it alive for a
      // GetExtentList or GetGainQueue still using it.
      fresh = mEditList ? new MrSubtrackedPlayList(mEditList, mAcknowledgeMutes) : new MrPlayList;
    }
    mPlayListLock->obtain(TL_WAIT_FOREVER);
    delete mPlayList;
    mPlayList = fresh;
    mPlayListLock->release();
  }
  TrackObj::Update();
}

void PlayableTrackObj::ClearEdits() { InstallNewEditList(new SoundEventList, 0); }

void PlayableTrackObj::SetAcknowledgeMutes(unsigned char on) {
  mAcknowledgeMutes = on;
  // The setting is built into the play list, so it takes effect when Update makes a new one.
  Update();
}

MrExtentList* PlayableTrackObj::GetExtentList(unsigned short subtrack, long long start,
                                              unsigned long count, unsigned char reverse,
                                              unsigned char create) {
  // Read before the play list lock is taken, which keeps the two locks from nesting. The slip is
  // added to the start here, while GetGainQueue passes both on separately.
  long long const slip = GetSlipOffset();
  mPlayListLock->obtain(TL_WAIT_FOREVER);
  MrExtentList* out = mPlayList->PL_GetExtentList(subtrack, start + slip, count, reverse, create);
  mPlayListLock->release();
  return out;
}

PeGainQueue* PlayableTrackObj::GetGainQueue(unsigned short subtrack, long long start,
                                            unsigned long count, unsigned char reverse,
                                            unsigned char create) {
  long long const slip = GetSlipOffset();
  mPlayListLock->obtain(TL_WAIT_FOREVER);
  PeGainQueue* out = mPlayList->PL_GetGainQueue(subtrack, start, slip, count, reverse, create);
  mPlayListLock->release();
  return out;
}

void PlayableTrackObj::BlankTrack() {
  // Must come first: once the name and description are gone, unsaved edits can no longer be
  // stored.
  Save();
  SetTrackName(nullptr);
  SetTrackDescr(nullptr);
  ClearEdits();
}

// ---- AssignedTrackObj ----------------------------------------------------------

void AssignedTrackObj::Update() {
  PlayableTrackObj::Update();
  // Runs last, when the play list and the derived values already match the new edits.
  if (!mInhibited) DoNetUpdate();
}

void AssignedTrackObj::SetSlipOffset(long long slip) {
  if (slip == GetSlipOffset()) return;
  // A refusal is silent: the old slip stays, and a caller that must know has to read it back. An
  // unchanged value returns before the question is put.
  if (OkToChangeSlip()) TrackObj::SetSlipOffset(slip);
}

// SetAutomationEnabled works just on a SoundEventListPlus, so a blank track of an open project
// needs one for the automation switches to take hold.
void AssignedTrackObj::ClearEdits() {
  // Every project format here is OpenTL, whose edit lists carry automation.
  if (gVolumeManager && gVolumeManager->GetCurrentProject(mSoundDocNum))
    InstallNewEditList(new SoundEventListPlus, 0);
  else
    PlayableTrackObj::ClearEdits();
}

void AssignedTrackObj::CommitSlipOffset() {
  if (OkToChangeSlip()) TrackObj::CommitSlipOffset();
}
