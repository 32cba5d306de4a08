// The process-wide track manager: the tracks loaded in the two machines' slots (through.
#include "file/ra2424/tracks/TrackManager.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundDataDestructor.h"
#include "file/ra2424/tracks/SoundDocument.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/TrackQueryManager.h"
#include "file/ra2424/volumes/Volume.h"
#include "file/ra2424/volumes/VolumeManager.h"

TrackManager* trackMan = nullptr;

namespace {
// NewTrack puts the track number and a sequence of at least three digits behind the prefix, so
// track 3 with sequence 7 is named "TL Trk3_007".
constexpr const char* kDefaultPrefix = "TL Trk";
}  // namespace

namespace {
// A 4-byte counter from offset 0 of a data set on the host volumes.
void ReadSequence(const char* name, std::atomic<unsigned long>& counter) {
  Volume* host = gVolumeManager ? gVolumeManager->GetDefaultVolume(kNativeVolume) : nullptr;
  // With no host volume or no such data set, the counter keeps the value it already has.
  if (!host || !host->DataSetExists(const_cast<char*>(name))) return;
  mxDataSet ds(const_cast<char*>(name), host, 0, 0);
  uint32_t value = 0;
  // The counter is stored only when the one 4-byte record was really read, so a failed read can't
  // reset it to the 0 in value.
  if (ds.vDataSetRead(0, sizeof value, 1, &value) == 1) counter = value;
}

// Polls every 5 ms until the sound data destructor is idle, and returns at once when there is
// none. Its callers wait here before they take mLock, so the lock isn't held during the sleep.
void WaitForDeleter() {
  SoundDataDestructor* d = SoundDataDestructor::ExistingPointer();
  while (d && d->Busy()) OsInterface::Sleep(5);
}
}  // namespace

// The order matters: InstallDefaultTracks reaches the documents through sDocs and locks mLock, so
// both must be in place before it runs. The backup server is made and started last.
TrackManager::TrackManager()
    : SleepyLoop(1000, kSimplePriority1), mLock(new CMutex(const_cast<char*>("TrackManager"))) {
  for (unsigned long m = 0; m < kNumMachines; ++m) {
    mDocs[m] = new SoundDocument(m);
    // A document a test set stays until it gives it back.
    SoundDocument* none = nullptr;
    // Succeeds only while the entry is null, so a document put there earlier through SetSoundDoc
    // isn't replaced.
    sDocs[m].compare_exchange_strong(none, mDocs[m]);
    InternalSetTrackPrefix(kDefaultPrefix, m);
  }
  ReadSequence("punches.seq", sPunchSeq);
  ReadSequence("tracknum.seq", sTrackSeq);
  InstallDefaultTracks();
  mBackupServer = new TrackBackupServer;
  mBackupServer->Start();
}

TrackManager::~TrackManager() {
  // Stop the thread before this object's part is gone: its loop calls us.
  if (IsRunning()) Terminate();
  {
    // The blanking goes to this object's own documents in mDocs, even where sDocs points to
    // another one, and holds mLock as other slot changes do.
    CMutexHold hold(mLock);
    for (SoundDocument* doc : mDocs) doc->BlankAllTracks();
  }
  for (unsigned long m = 0; m < kNumMachines; ++m) {
    SoundDocument* own = mDocs[m];
    // Clears the shared entry only if it still points to this object's document. A failed exchange
    // overwrites own with the foreign pointer, which is why the delete below goes through mDocs[m]
    // and not through own.
    sDocs[m].compare_exchange_strong(own, nullptr);
    delete mDocs[m];
    std::free(mPrefix[m]);
  }
  delete mBackupServer;
  delete mLock;
}

void TrackManager::DoLoopStuff() {
  // Thirteen of every fourteen passes end here; the fourteenth pauses the backup and then saves.
  if (++mTicks % 14 != 0) return;
  SoundDataCreator::PauseBackupForTransport();
  Save();
}

// Gives null for a machine number out of range, so callers that test the result for null have also
// checked the machine.
SoundDocument* TrackManager::GetSoundDoc(unsigned long machine) {
  return machine < kNumMachines ? sDocs[machine].load() : nullptr;
}

// A null doc hands the entry back to the manager's own document, or to null when no manager
// exists.
void TrackManager::SetSoundDoc(unsigned long machine, SoundDocument* doc) {
  if (machine >= kNumMachines) return;
  TrackManager* manager = ExistingPointer();
  sDocs[machine] = doc ? doc : manager ? manager->mDocs[machine] : nullptr;
}

namespace {
// Steps the counter without a lock and returns the new value. With last at 9999, 41 becomes 42 and
// 9999 becomes 0; a stored value above last, which could come from the data set, also becomes 0.
unsigned long Next(std::atomic<unsigned long>& counter, unsigned long last) {
  unsigned long old = counter.load();
  unsigned long next = 0;
  // When another thread changes the counter first, the failed exchange reloads old, so next has to
  // be worked out again inside the loop. Two callers thus can't both take the same step.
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
  // A bad machine number or a null info counts as not loaded; otherwise the lowest matching slot
  // wins.
  if (!doc || !info) return kNoSlot;
  for (unsigned short n = 0; n < kNumSlots; ++n)
    if (doc->IsSameTrack(n, info)) return n;
  return kNoSlot;
}

// machine is an output and its value on entry is ignored. When nothing matches it is left at
// kNumMachines, which is no valid index, so test the returned slot before using it.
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

// A missing document or a slot out of range counts as empty, so AllTracksEmpty is true for an
// invalid machine.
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
  // The lock is taken for one slot at a time, so during SaveAllTracks other threads can get in
  // between two tracks.
  CMutexHold hold(mLock);
  doc->SaveTrack(slot, force);
}

void TrackManager::ClearAllTracks() {
  WaitForDeleter();
  CMutexHold hold(mLock);
  for (unsigned long m = 0; m < kNumMachines; ++m) {
    // While this is 0, SetTrackPrefix refuses to work; InstallDefaultTracks sets it again.
    mVolumesMounted[m] = 0;
    if (SoundDocument* doc = GetSoundDoc(m)) doc->BlankAllTracks();
  }
}

// ---- new and loaded tracks -------------------------------------------------------------

void TrackManager::InstallDefaultTracks() {
  for (unsigned long m = 0; m < kNumMachines; ++m) InstallDefaultTracks(m);
}

void TrackManager::InstallDefaultTracks(unsigned long machine) {
  if (machine >= kNumMachines) return;
  for (unsigned short n = 0; n < kNumSlots; ++n) NewTrack(n, machine, nullptr);
  mVolumesMounted[machine] = 1;
}

// Makes an empty track in the machine's current project and installs it through LoadTrackObj,
// which replaces what the slot held. A null name asks for one built from the prefix. On false the
// slot is unchanged.
bool TrackManager::NewTrack(unsigned short slot, unsigned long machine, const char* name) {
  SoundDocument* doc = GetSoundDoc(machine);
  if (!doc || slot >= kNumSlots) return false;
  unsigned short const number = doc->GetUserTrackNum(slot);
  mxProject* project = gVolumeManager ? gVolumeManager->GetCurrentProject(machine) : nullptr;
  // Comes before the project test, so the machine gets a prefix even when no track can be made.
  if (!mPrefix[machine]) InternalSetTrackPrefix(kDefaultPrefix, machine);
  // Without a current project there is nothing a track could belong to.
  if (!project) return false;
  // Tested before a sequence number or a file name is taken from the project, so a refused track
  // uses up neither.
  if (project->GetNumTracks() >= project->GetMaxTracks()) {
    MrError::GlobalPointer()->Raise(kMrError1, "Max # of tracks for proj reached");
    return false;
  }
  FileSpec* spec = project->GetFirstFileSpec();
  const char* volume = spec && spec->GetVolumeName() ? spec->GetVolumeName() : "";
  char id[16];
  // The id is the user's track number as decimal text. LoadTrackObj reads it back as a number for
  // edit list format 7.
  std::snprintf(id, sizeof id, "%d", number);
  char trackName[100];
  if (name) {
    // GenTrackName writes at most 26 characters of the name, an underscore, up to 20 digits and
    // the end mark, 48 bytes, so 64 are enough.
    char made[64];
    GenTrackName(made, name, project);
    std::snprintf(trackName, sizeof trackName, "%s", made);
  } else {
    std::snprintf(trackName, sizeof trackName, "%s%d_%03lu", mPrefix[machine], number,
                  project->GetNextTrackSeq());
  }
  // The result may be null, which is passed on as an empty name, and this method has to release it
  // with free.
  char* dataSet = project->GenerateUniqueEDLFileName(volume, trackName);
  EDLFormat const format = project->GetEDLFormat();
  auto* info =
      new TrackQueryInfo(id, trackName, project->GetProjectId(), volume, dataSet ? dataSet : "",
                         new AttributeList, format, nullptr, kNoSlot, 0);
  std::free(dataSet);
  info->SetOrigTrackIndex(slot);
  auto* track = new TrackObj;
  // The edit list is made in the same format as the record, so the two describe the same kind of
  // track.
  track->InstallNewEditList(EventListHandler::GlobalPointer()->CreateNewEventList(format), 0);
  track->SetTrackDescr(info);
  track->SetTrackName(trackName);
  track->SetStartTime(project->GetStartTime());
  // From here the track belongs to LoadTrackObj. The 0 asks for no immediate save.
  LoadTrackObj(slot, track, machine, 0);
  return true;
}

// Slots that hold material are left alone, so after a prefix change only the blank tracks get new
// names.
void TrackManager::NewAllBlankTracks(unsigned long machine) {
  for (unsigned short n = 0; n < kNumSlots; ++n)
    if (TrackIsEmpty(n, machine)) NewTrack(n, machine, nullptr);
}

bool TrackManager::AllTracksEmpty(unsigned long machine) {
  for (unsigned short n = 0; n < kNumSlots; ++n)
    if (!TrackIsEmpty(n, machine)) return false;
  return true;
}

// Takes over the track on every path: it is deleted when the machine or slot is invalid and
// otherwise given to the document. Callers must not use the pointer afterwards.
void TrackManager::LoadTrackObj(unsigned short slot, TrackObj* track, unsigned long machine,
                                unsigned char forceSave) {
  SoundDocument* doc = GetSoundDoc(machine);
  if (!doc || slot >= kNumSlots) {
    delete track;
    return;
  }
  WaitForDeleter();
  // Starts as the caller's wish and can only be raised below. For format 7, a track with id "3"
  // put into slot index 5 compares 3 with 6 and is saved at once; an id that isn't a number reads
  // as 0 and never matches.
  bool force = forceSave != 0;
  {
    CMutexHold hold(mLock);
    doc->InstallTrack(slot, track);
    // An OpenTL track keeps its slot in its id: a track that came into
    // another slot is stored at once under the new number.
    if (const TrackQueryInfo* d = doc->GetTrack(slot)->GetTrackDescr())
      if (d->GetEDLFormat() == 7 && std::strtoul(d->GetTrackId(), nullptr, 10) != slot + 1ul)
        force = true;
  }
  // SaveTrack takes mLock itself, so it is called after the block above has released it.
  if (force) SaveTrack(slot, machine, 1);
}

// Brings a stored track into a slot. A track from another slot of this machine is moved, one
// loaded in the other machine is refused, and one from another project is imported as a new track
// if the user agrees.
void TrackManager::LoadTrack(unsigned short slot, TrackQueryInfo* info, unsigned long machine) {
  SoundDocument* doc = GetSoundDoc(machine);
  if (!doc || !info || slot >= kNumSlots) return;
  // Stores pending edits first, since the track is read back from its record below and the slot's
  // present track is about to be replaced.
  SaveAllTracks(machine);
  bool save = false;
  unsigned short const loaded = GetLoadedTrackIndex(info, machine);
  if (loaded == slot) return;
  if (loaded != kNoSlot) {
    // The old slot gets a fresh track first, so the same track doesn't stand in two slots. The
    // move also forces a save at the end.
    NewTrack(loaded, machine, nullptr);
    save = true;
  } else if (GetLoadedTrackIndex(info, machine == 0 ? 1 : 0) != kNoSlot) {
    MrError::GlobalPointer()->Raise(kMrError2, "Track is already loaded elsewhere");
    return;
  }
  TrackObj* t = EventListHandler::GlobalPointer()->InstallEventInfo(info, 0);
  if (!t) return;
  mxProject* current = gVolumeManager ? gVolumeManager->GetCurrentProject(machine) : nullptr;
  const TrackQueryInfo* d = t->GetTrackDescr();
  // A track without a description is treated as having an empty project id, so it counts as
  // foreign to any project with a non-empty id.
  const char* from = d ? d->GetProjectId() : "";
  const char* to = current && current->GetProjectId() ? current->GetProjectId() : "";
  if (std::strcmp(from, to) != 0) {
    if (!MrError::GlobalPointer()->YesNo("Import to Curr Proj?")) {
      delete t;
      return;
    }
    char name[128];
    std::snprintf(name, sizeof name, "%s", t->GetTrackName() ? t->GetTrackName() : "");
    // Drops the old number before GenTrackName adds one from the current project: "Drums_12"
    // becomes "Drums" and then, say, "Drums_57".
    FilterTrackName(name);
    // NewTrack gives the slot a record that belongs to the current project. The copy of that track
    // keeps this record and takes only the edit list of the foreign track, which is then deleted.
    NewTrack(slot, machine, name);
    TrackObj* copy = doc->CopyTrack(slot);
    copy->InstallNewEditList(t->GetEditListCopy(), 0);
    delete t;
    t = copy;
    save = true;
  }
  LoadTrackObj(slot, t, machine, save ? 1 : 0);
}

bool TrackManager::TrackIsRecordable(unsigned short slot, unsigned long machine) {
  SoundDocument* doc = GetSoundDoc(machine);
  // Slot indexes above 23 are refused whatever kNumSlots allows.
  if (!doc || slot >= kNumSlots || slot > 23 || doc->IsTrackLocked(slot) || !gVolumeManager)
    return false;
  const TrackQueryInfo* d = doc->GetTrack(slot)->GetTrackDescr();
  if (!d) return false;
  Volume* v = gVolumeManager->FindVolume(d->GetVolumeName());
  if (!v || v->WriteProtected()) return false;
  mxProject* project = gVolumeManager->FindProject(d->GetProjectId());
  if (!project) return false;
  // Recording also needs a volume with a device handle on a SCSI bus and a project that permits
  // it.
  return v->GetDeviceHandle() && v->GetDeviceHandle()->GetBusType() == kBusSCSI &&
         project->IsRecordable();
}

void TrackManager::PrepareToUnmountVol(const char* volumeName) {
  if (!volumeName) return;
  for (unsigned long m = 0; m < kNumMachines; ++m) {
    SoundDocument* doc = GetSoundDoc(m);
    for (unsigned short n = 0; doc && n < kNumSlots; ++n) {
      const TrackQueryInfo* d = doc->GetTrack(n)->GetTrackDescr();
      // Puts a new track in place of each one whose record lies on the volume. The names are
      // compared exactly, including upper and lower case.
      if (d && std::strcmp(d->GetVolumeName(), volumeName) == 0) NewTrack(n, m, nullptr);
    }
  }
}

void TrackManager::UnloadIfProjLoaded(mxProject* project) {
  if (!project || !gVolumeManager) return;
  for (unsigned long m = 0; m < kNumMachines; ++m) {
    if (gVolumeManager->GetCurrentProject(m) != project) continue;
    // The current project must change first: InstallDefaultTracks creates its tracks in the
    // current project, which would otherwise still be the one being unloaded.
    gVolumeManager->ResetCurrentProject(ProjectManager::kDefaultProjectName, m, true);
    InstallDefaultTracks(m);
  }
}

// ---- per-slot settings and prefixes ----------------------------------------------------

template <class Set>
void TrackManager::ForEachSlot(unsigned long machine, Set set) {
  // Calls set for each slot, taking mLock anew each time, so set must not count on the lock
  // lasting from one slot to the next. An invalid machine does nothing.
  SoundDocument* doc = GetSoundDoc(machine);
  for (unsigned short n = 0; doc && n < kNumSlots; ++n) {
    CMutexHold hold(mLock);
    set(doc, n);
  }
}

void TrackManager::SetAcknowledgeMutes(unsigned char on, unsigned long machine) {
  ForEachSlot(machine, [on](SoundDocument* d, unsigned short n) { d->SetAcknowledgeMutes(n, on); });
}

void TrackManager::SetVolumeAutoEnable(unsigned char on, unsigned long machine) {
  ForEachSlot(machine, [on](SoundDocument* d, unsigned short n) { d->SetVolumeAutoEnable(n, on); });
}

void TrackManager::SetMuteAutoEnable(unsigned char on, unsigned long machine) {
  ForEachSlot(machine, [on](SoundDocument* d, unsigned short n) { d->SetMuteAutoEnable(n, on); });
}

// Returns the stored string itself. The next prefix change for this machine frees it, so it
// shouldn't be kept.
const char* TrackManager::GetTrackPrefix(unsigned long machine) const {
  return machine < kNumMachines ? mPrefix[machine] : nullptr;
}

void TrackManager::SetTrackPrefix(const char* prefix, unsigned long machine) {
  if (!prefix || machine >= kNumMachines) return;
  if (!mVolumesMounted[machine]) {
    MrError::GlobalPointer()->Raise(kMrError2, "No Mounted Volumes!");
    return;
  }
  // Setting the same prefix again ends here; otherwise each blank track would be replaced and use
  // up another sequence number.
  if (mPrefix[machine] && std::strcmp(mPrefix[machine], prefix) == 0) return;
  // Must come before the new tracks are made, as NewTrack reads the stored prefix.
  InternalSetTrackPrefix(prefix, machine);
  NewAllBlankTracks(machine);
}

void TrackManager::InternalSetTrackPrefix(const char* prefix, unsigned long machine) {
  if (machine >= kNumMachines) return;
  std::free(mPrefix[machine]);
  // Each machine owns its copy, made by strdup and therefore released with free. Null leaves no
  // prefix, and NewTrack then puts the default back.
  mPrefix[machine] = prefix ? strdup(prefix) : nullptr;
}

void TrackManager::SetAutoUnloadMode(unsigned char on, unsigned long machine) {
  // Only switching on is refused in destructive record mode; switching off always goes through.
  if (machine >= kNumMachines || (on && InDestructiveRecordMode(machine))) return;
  mAutoUnload[machine] = on;
}

// ---- sound files -------------------------------------------------------------------------

namespace {
// Adds each sound of the track the list lacks; `withVolume` keys it with
// the sound's volume name as well.
void AddTrackSounds(SoundFileList* list, TrackObj* track, bool withVolume) {
  // The store is a copy owned by this function and deleted at its end. It may be null, and then
  // nothing is added.
  SoundDataStore* store = track->GetSoundDataStoreCopy();
  for (SoundDataReference* r = store ? store->Head() : nullptr; r; r = store->GetNext(r)) {
    SoundData* sd = r->GetSoundData();
    mxDataSet* ds = sd ? sd->GetSoundData() : nullptr;
    if (!ds) continue;
    char* name = const_cast<char*>(sd->SD_GetName());
    char* stamp = const_cast<char*>(sd->SD_GetTimeStamp());
    char* volume = const_cast<char*>(ds->GetVolumeName());
    long long const bytes = sd->GetSoundLengthInBytes();
    // A sound is known by name, time stamp and length in bytes. The same sound on two volumes
    // gives one entry without the volume and two with it.
    if (list->FindSoundFileInfo(name, stamp, bytes, withVolume ? volume : nullptr)) continue;
    list->AddSoundFileInfo(name, const_cast<char*>(ds->GetDataSetName()), volume, stamp, bytes,
                           withVolume ? 1 : 0);
  }
  delete store;
}
}  // namespace

SoundFileList* TrackManager::GetCurrentProjectSounds(unsigned long machine) {
  // Without a volume manager the caller still gets a list, an empty one, and not null.
  if (!gVolumeManager) return new SoundFileList(0);
  SoundFileList* list = gVolumeManager->GetCurrProjectSoundFileList(machine);
  mxProject* project = gVolumeManager->GetCurrentProject(machine);
  if (!project) return list;
  // Stores the loaded tracks before the project's records are queried and read, so recent edits
  // count too.
  SaveAllTracks(machine);
  TrackQueryList* records = TrackQueryManager::GetProjectList(project->GetProjectId(), nullptr);
  for (TrackQueryInfo* r = records ? records->Head() : nullptr; r; r = records->GetNext(r)) {
    TrackObj* t = GetTrackForBackupOp(r);
    if (!t) continue;
    AddTrackSounds(list, t, false);
    delete t;
  }
  delete records;
  return list;
}

// Deletes the volume's sound files that no examined track uses. It collects the sounds in use,
// lists the files on the volume and removes the difference. False means either an error, which was
// raised, or that nothing was deleted.
bool TrackManager::RemoveAllUnreferencedSoundFiles(HybStorageDeviceSpec& device) {
  Volume* volume = gVolumeManager ? gVolumeManager->FindVolume(device) : nullptr;
  MrError* error = MrError::GlobalPointer();
  if (!volume) {
    error->Raise(kMrError2, "Non-Existent Volume");
    return false;
  }
  if (volume->GetVolumeType() != kMacVolume && volume->GetVolumeType() != kFat32Volume) {
    error->Raise(kMrError2, "Can't Cleanup this Disk Format");
    return false;
  }
  if (volume->WriteProtected()) {
    error->Raise(kMrError2, "Vol is Write Protected");
    return false;
  }
  // References are gathered from stored tracks, so unsaved edits must be written first. Otherwise
  // a sound used only by such an edit would look unused and be deleted.
  SaveAllTracks();
  SoundFileList* referenced = volume->CreateSoundFileList();
  // Takes the records of all projects, not just the current one, since a sound file may be used by
  // several.
  TrackQueryList* records = TrackQueryManager::GetQueryList();
  for (TrackQueryInfo* r = records ? records->Head() : nullptr; r; r = records->GetNext(r)) {
    if (!gVolumeManager->FindVolume(r->GetVolumeName())) continue;
    TrackObj* t = EventListHandler::GlobalPointer()->InstallEventInfo(r, 0);
    if (!t) continue;
    // Keyed with the volume, so a reference to an equal sound on another volume doesn't keep the
    // file on this one.
    AddTrackSounds(referenced, t, true);
    delete t;
  }
  delete records;
  SoundFileList* files = volume->GetSoundFileList();
  // Sounds listed in this folder are kept even when no track refers to them. They are matched
  // without a volume name.
  SoundFileList* imports = volume->GetSoundFileListInRootDir(const_cast<char*>("TL_Imports"));
  bool deleted = false;
  for (TwHashTableIterator it(files); it.Current(); it.Advance()) {
    auto* f = static_cast<SoundFileInfo*>(it.Current());
    char* id = const_cast<char*>(f->GetSoundId());
    char* stamp = const_cast<char*>(f->GetTimeStamp());
    if (referenced->FindSoundFileInfo(id, stamp, f->GetSize(),
                                      const_cast<char*>(f->GetVolumeName())) ||
        (imports && imports->FindSoundFileInfo(id, stamp, f->GetSize(), nullptr)))
      continue;
    // One successful deletion is enough for a true result.
    if (volume->DeleteDataSet(const_cast<char*>(f->GetDataSetName()))) deleted = true;
  }
  delete imports;
  delete files;
  delete referenced;
  return deleted;
}

// ---- conversion ----------------------------------------------------------------------

TrackObj* TrackManager::GetTrackForBackupOp(TrackQueryInfo* info) {
  // Gives the caller a track object of its own to delete. Formats that save themselves, and tracks
  // not loaded in machine 0, are read through their record; others are copied from the slot. A
  // track loaded only in machine 1 thus comes from its record, which is why callers save all
  // tracks first.
  if (!info) return nullptr;
  EventListHandler* handler = EventListHandler::GlobalPointer();
  unsigned short const slot = GetLoadedTrackIndex(info, 0);
  if (handler->IsAutoSaved(static_cast<EDLFormat>(info->GetEDLFormat())) || slot == kNoSlot)
    return handler->InstallEventInfo(info, 0);
  return GetSoundDoc(0)->CopyTrack(slot);
}

// Takes over the tracks list: the refusals delete it, and otherwise it goes to the backup server.
// Callers must not touch it after the call.
int TrackManager::TapeModeConvertTracks(TrackQueryList* tracks, Volume* destination) {
  if (!destination || destination->WriteProtected()) {
    MrError::GlobalPointer()->Raise(kMrError2, "Vol is Write Protected");
    delete tracks;
    return kConvertWriteProtected;
  }
  SaveAllTracks();
  // bytes is the amount of work reported to the destination, with an overhead for each track;
  // space is the room needed for sound data alone, and only space decides whether the job fits.
  long long bytes = 0, space = 0;
  for (TrackQueryInfo* r = tracks ? tracks->Head() : nullptr; r; r = tracks->GetNext(r)) {
    TrackObj* t = GetTrackForBackupOp(r);
    if (!t) continue;
    if (SoundData* first = t->GetFirstUserSoundData()) {
      long long start = 0;
      t->GetTimeOfFirstSound(start);
      start -= GetTapeModeLeaderSamples();
      // The leader goes before the first sound, but a sound near time zero can't start earlier
      // than 0.
      if (start < 0) start = 0;
      unsigned long len = 0;
      destination->GetDataAlignmentSize(start, len);
      // With start at 1000, end at 49000 and a sample size of 3, n is 48000 * 3 = 144000.
      long long const n =
          (t->GetSoundEndTime() - start) * static_cast<long long>(first->GetSampleSize());
      if (n > 0) {
        bytes += n;
        // A track longer than the largest file counts with that maximum here, while bytes keeps
        // its full length.
        space += n < destination->MaxFileLength() ? n : destination->MaxFileLength();
      }
    }
    // Added even for a track with no user sound; only a track that couldn't be obtained is left
    // out.
    bytes += kTrackOverheadBytes;
    delete t;
  }
  // Both figures are set before the comparison, so they are current after a refusal as well.
  TM_spaceRequired = space;
  TM_spaceAvailable = destination->GetLastAvailableSpace(0);
  // The space must be strictly larger than needed; an exact fit is refused.
  if (space < destination->GetLastAvailableSpace(0)) {
    // The count goes up before the job is handed over and comes down by the same amount if the
    // server doesn't take it.
    destination->IncrementBytesToBackup(bytes);
    if (!mBackupServer->ConvertToTapeMode(tracks, destination, bytes))
      destination->DecrementBytesToBackup(bytes);
    return kConvertQueued;
  }
  MrError::GlobalPointer()->Raise(kMrError2, "Not Enough Space for TapeMode conversion");
  delete tracks;
  return kConvertNoSpace;
}

// This and the next three methods use mBackupServer without a null test, so they need a manager
// whose constructor has finished.
bool TrackManager::BackupsInProgress() { return mBackupServer->BackupsInProgress(); }
BackupStatus TrackManager::GetBackupStatus() { return mBackupServer->GetBackupStatus(); }
void TrackManager::AbortBackups(BackupResult result) { mBackupServer->AbortBackups(result); }
void TrackManager::LogBytesVerified(long long bytes) { mBackupServer->LogBytesVerified(bytes); }

// ---- names ---------------------------------------------------------------------------

void GenTrackName(char* out, const char* name, mxProject* project) {
  // Holds 26 characters and the end mark; a longer name is cut so that the number always fits
  // behind it. The caller's buffer needs 48 bytes for the largest 64-bit number. Without a project
  // the number is 0.
  char head[27] = {};
  std::snprintf(head, sizeof head, "%s", name ? name : "");
  std::sprintf(out, "%s_%lu", head, project ? project->GetNextTrackSeq() : 0ul);
}

// Cuts a trailing underscore and number in place, undoing what GenTrackName adds. "Kick_L_12"
// becomes "Kick_L", while "Kick_L" and "Kick_" stay as they are.
void FilterTrackName(char* name) {
  if (!name) return;
  char* bar = std::strrchr(name, '_');
  if (!bar || !bar[1]) return;
  // One character that isn't a digit leaves the whole name alone. The cast is needed because
  // isdigit is undefined for negative char values.
  for (const char* c = bar + 1; *c; ++c)
    if (!std::isdigit(static_cast<unsigned char>(*c))) return;
  *bar = 0;
}
