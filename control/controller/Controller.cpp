// The controller: the one task that changes the machine's state.
#include "control/inc/SongLock.h"
#include "control/inc/ContCommands.h"

#include <cstring>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Synchronize.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/CFTManager.h"
#include "control/inc/Animator.h"
#include "control/inc/ControllerLink.h"
#include "control/inc/EditUndo.h"
#include "control/inc/PlayStream.h"
#include "control/inc/RecordStream.h"
#include "engine/QD6.h"
#include "engine/RealQD6B.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "model/ControllerHooks.h"
#include "model/FileMap.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionWaveHooks.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "model/System.h"
#include "model/TrackSelector.h"
#include "rembus/Display.h"
#include "control/ControlShared.h"

Controller* theController = nullptr;

// control/controller/ControllerEngineSettings.cpp
void InstallEngineSettingsHooks(bool on);
int ControllerStartupComplete();

namespace {

// The words of a message built by SendCommand add up to this.
constexpr uint32_t kMagicSum = 0x43544C21;
// Set on every reply, so that a result of 0 still wakes the sender.
constexpr unsigned int kReplyBit = 0x8000;
constexpr unsigned int kResultBits = 0x7FFF;

// The records and the engine stand below the controller and reach it
// through these.
void ScrollProjectLED(int count) {
  if (theController != nullptr) theController->ScrollProjectLEDCount(count);
}

int SongAudioFormat() {
  return theController != nullptr && theController->Song() != nullptr
             ? theController->Song()->AudioFormat()
             : 0;
}

// The crash-recovery task keeps copies only while play or record has the
// save volume open.
bool PlayOpenVol() { return theController != nullptr && theController->DoPlayOpenVol() != 0; }

// Asked from the timer task (the meters): at the rate the engine runs, not
// the song's, which the controller task may be replacing meanwhile.
int TracksPerLogicalTrack() {
  if (theController == nullptr) return 1;
  int const rate = theQD6 != nullptr ? static_cast<int>(theQD6->SampleRate()) : 0;
  return theController->PhysicalTracksPerLogicalTrack(rate);
}

// The display model's second lamp image is in use while tracks 49-96 show.
int ShowsTracks49_96() { return theController != nullptr ? theController->Tracks49_96Flag() : 0; }

// The hooks are set only while theController is this controller.
Controller::PhysMask ValidTracks() {
  return theController->Logical2PhysicalMask(theController->ValidTracks());
}

Controller::PhysMask Logical2Physical(Controller::LogMask mask) {
  return theController->Logical2PhysicalMask(mask);
}

Controller::LogMask Physical2Logical(Controller::PhysMask mask) {
  return theController->Physical2LogicalMask(mask);
}

int NextLinkedProject(int n) { return ControllerLink::Get().NextMorvuLinkedProject(n); }

ControllerHooks const kHooks{&CurrentPrefs,     &ScrollProjectLED, &ValidTracks,
                             &Logical2Physical, &Physical2Logical, &NextLinkedProject};

int TimecodeRate() { return theController != nullptr ? theController->SmpteRate() : 5; }

// The counters read the song, the sync settings and the preferences here.
class CounterSource : public SampleCounterSource {
 public:
  int SyncTimecodeRate() const override { return TimecodeRate(); }
  SampleNumber SongStartTime() const override {
    ::Song* song = theController != nullptr ? theController->Song() : nullptr;
    return song != nullptr ? song->StartTime() : SampleNumber::ZeroBias();
  }
  int JogFlag() const override { return theController != nullptr ? theController->JogFlag() : 0; }
  int FrameCalcMode() const override {
    ::Prefs* p = CurrentPrefs();
    return p != nullptr ? p->FrameCalcMode() : 0;
  }
  int StartCount() const override {
    ::Prefs* p = CurrentPrefs();
    return p != nullptr ? p->StartCount() : 0;
  }
};

CounterSource const counterSource;

// The engine's playback tracks above 96 kHz follow the preferences; leaving
// live record restores the crossfades of the edit data.
QD6::PlaybackSettings PlaybackSettingsNow() {
  QD6::PlaybackSettings settings;
  ::Prefs* p = CurrentPrefs();
  if (p == nullptr) return settings;
  settings.liveRecord192 = p->LiveRecord192Mode();
  settings.tracksMode = p->PlaybackTracksMode();
  settings.tracksMask = theController->Logical2PhysicalMask(p->PlaybackTracksMask());
  ::System* system = theController->System();
  if (system != nullptr && system->NPE() != nullptr) {
    settings.playXfade = static_cast<unsigned long>(system->NPE()->PlayXfadeTime());
    settings.punchXfade = static_cast<unsigned long>(system->NPE()->PunchXfadeTime());
    settings.donePunchXfade = static_cast<unsigned long>(system->NPE()->DonePunchXfadeTime());
  }
  return settings;
}

// Arming asks the controller's arm mask and state, and the preferences.
QD6::PhysMask ControllerArmMask() {
  return theController != nullptr ? theController->ArmMask() : QD6::PhysMask();
}

int AutoInput() { return PrefsFlag(&::Prefs::AutoInputFlag); }
int MuteIOOnStop() { return PrefsFlag(&::Prefs::MuteIOOnStopFlag); }
int ControllerState() {
  return theController != nullptr ? static_cast<int>(theController->State()) : 0;
}

int BlinkRecord() { return theController != nullptr ? theController->BlinkRecordFlag() : 0; }
int SlavesRecording() { return ControllerLink::Get().CombinedSlaveRecordingFlag() ? 1 : 0; }

QD6::ArmingSource MakeArming() {
  QD6::ArmingSource source;
  source.controllerArmMask = &ControllerArmMask;
  source.autoInput = &AutoInput;
  source.analogMutable = &ControllerStartupComplete;
  source.muteIOOnStop = &MuteIOOnStop;
  source.controllerState = &ControllerState;
  source.blinkRecord = &BlinkRecord;
  source.slavesRecording = &SlavesRecording;
  return source;
}

// The engine queues copies of the regions it records; they belong to the
// project data, which makes and deletes them.
Region* CopyNewRegion(Region const* region, int track, int fade) {
  auto* copy = new ::Region(*region);
  if (copy == nullptr) return nullptr;  // the pool is full
  copy->TempTrack(static_cast<unsigned short>(track));
  copy->TempFade(static_cast<unsigned short>(fade));
  return copy;
}

void ReleaseNewRegion(Region* region) { delete region; }
int NewRegionTrack(Region const* region) { return region->TempTrack(); }

QD6::RegionHooks MakeRegionHooks() {
  QD6::RegionHooks hooks;
  hooks.copy = &CopyNewRegion;
  hooks.release = &ReleaseNewRegion;
  hooks.track = &NewRegionTrack;
  hooks.image = &RecordStream::RegionImage;
  return hooks;
}

long LargestSlip() { return theController != nullptr ? theController->MaxSlipSamples() : 0; }

// The boards engine names, sizes and maps its audio files from the song,
// the preferences and the project data.
int SongSampleRate() {
  ::Song* song = theController != nullptr ? theController->Song() : nullptr;
  return song != nullptr ? static_cast<int>(song->SampleRate()) : 0;
}

int SongBytesPerSample() {
  int const bytes = theController != nullptr ? theController->AudioBytesPerSample() : 0;
  return bytes != 0 ? bytes : FileSystem::ByteRatio();
}

int CurProject() {
  ::Prefs* p = CurrentPrefs();
  return p != nullptr ? p->CurProject() : 0;
}

// Marked directly, not by command: the engine may call on the controller task.
void ProjectDirty() {
  if (theController == nullptr) return;
  theController->DoDirtyState(1);
  // A header queued for new audio: a flattened copy of the project is stale.
  theController->FlattenedProjDirty(1);
}

FileID RegionFile(Region const* region) { return region->File(); }
void SetRegionFile(Region* region, FileID file) { region->File(file); }
void MapFile(FileMap* map, unsigned long oldID, unsigned long newID) { map->Add(oldID, newID); }
void Describe(char* text, int size, int project, int track, SampleNumber time) {
  if (theController != nullptr)
    theController->BuildBWAVHeaderDescription(text, size, project, track, time);
}

// The cluster marking is the cluster map's own (control/project/ProjectClusterMap.cpp).
void InstallFileHooks(bool on) {
  RealQD6B::FileHooks& hooks = RealQD6B::fileHooks;
  hooks.sampleRate = on ? &SongSampleRate : nullptr;
  hooks.bytesPerSample = on ? &SongBytesPerSample : nullptr;
  hooks.curProject = on ? &CurProject : nullptr;
  hooks.projectDirty = on ? &ProjectDirty : nullptr;
  hooks.regionFile = on ? &RegionFile : nullptr;
  hooks.setRegionFile = on ? &SetRegionFile : nullptr;
  hooks.mapFile = on ? &MapFile : nullptr;
  hooks.describe = on ? &Describe : nullptr;
}

// The engine makes the synchroniser in its initialisation, so the
// timecode callback is installed when the controller is made and again
// after that.
void InstallTimecodeOutput() {
  OpenSmpteOut(true);
  if (theSynchronizer != nullptr) theSynchronizer->InstallCallbackFunctionsUpdate(&UpdateSmpteOut);
}

void AssertMade(void const* p, char const* what) {
  if (p == nullptr) AssertFailedLine(what, __FILE__, __LINE__, 0);
}

}  // namespace

// ---- queue timer -------------------------------------------------------------

ContQueueTimer::ContQueueTimer(RTXQueue* queue, RTXMessage const& message, int period)
    : RTXQueueTimer(queue, message, period, 1, 1) {}

void ContQueueTimer::Tick() {
  if (theQD6 != nullptr) theQD6->TimerThread();
  if (expiries % 2 == 0) RTXQueueTimer::Tick();
  expiries++;
}

// ---- construction --------------------------------------------------------------

Controller::Controller() : RTXTask("CTL:Controller", 20, 25, 2048) {
  syncSemaphore = new RTXSemaphore("Cont::Sync");
  syncEvent = new RTXEvent("Cont::Sync", false, false);
  syncQueue = new RTXQueue("Cont::Sync", kQueueSize);

  slipSemaphore = new RTXSemaphore("Cont::Slip");
  smpteCounter = new ::SMPTECounter;
  mtmCounter = new ::MTMCounter;
  filmCounter = new ::FilmCounter;
  counters[0] = smpteCounter;
  counters[1] = mtmCounter;
  counters[2] = filmCounter;
  soloSelector = new TrackSelector;
  zoomSoloSelector = new TrackSelector;

  AssertMade(syncSemaphore, "syncSemaphore");
  AssertMade(syncEvent, "syncEvent");
  AssertMade(syncQueue, "syncQueue");

  tickCommand = new TickContCommand;
  AssertMade(tickCommand, "tickMessage->lParam1");
  MessageCommand(&tickMessage, tickCommand);
  tickMessage.word[2] = 0;
  SetMagicCookie(&tickMessage);

  theController = this;

  thePrefs = new ::Prefs;
  AssertMade(thePrefs, "thePrefs");
  theSystem = new ::System;
  AssertMade(theSystem, "theSystem");
  theSong = new ::Song(SampleNumber(0), 0, nullptr);
  AssertMade(theSong, "theSong");
  editHost = NewEditHost(this);
  editUndo = new ::EditUndo(editHost);
  SetControllerHooks(&kHooks);
  QD6::SongAudioFormat(&SongAudioFormat);
  QD6::TracksPerLogicalTrackSource(&TracksPerLogicalTrack);
  CFTManager::InstallPlayOpenVol(&PlayOpenVol);
  Display::Tracks49_96Source(&ShowsTracks49_96);
  QD6::TimecodeRateSource(&TimecodeRate);
  QD6::PlaybackSettingsSource(&PlaybackSettingsNow);
  QD6::Arming(MakeArming());
  QD6::NewRegionHooks(MakeRegionHooks());
  RecordStream::InstallStreams(true);
  RecordStream::ResetNewFiles();
  RealQD6B::MaxSlipSamplesSource(&LargestSlip);
  InstallFileHooks(true);
  InstallFlattenHooks(true);
  PlayStream::InstallEngineHooks(true);
  InstallRegionWaveHooks();
  InstallEngineSettingsHooks(true);
  SampleCounter::Source(&counterSource);

  // The counters start from the song's rate and timecode rate.
  RecalcCounters();
  QD6::Create();
  QD6::Listener(this);
  zoomSoloSelector->Mode(1);
  InstallTimecodeOutput();
}

void Controller::EndTask() {
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    // Wake the body out of its receive and let it leave before its members go.
    StopFlag(1);
    EndCommands();
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  } else {
    EndCommands();
  }
  // The animation task reads the link, the transceiver and the dialogs'
  // long operations, which the tasks ended after this one take with them.
  if (animator != nullptr) animator->Stop();
}

Controller::~Controller() {
  EndTask();
  // A sender answered as above may still be on its way out of SendCommand.
  if (syncSemaphore != nullptr) syncSemaphore->Wait(0);
  delete queueTimer;
  queueTimer = nullptr;
  delete animator;
  animator = nullptr;
  // The hooks go once nothing ticks through them any more: the task, its
  // queue timer (which polls the engine) and the animator have stopped.
  if (theController == this) {
    // The sync card's thread runs on past this deletion.
    OpenSmpteOut(false);
    QD6::SongAudioFormat(nullptr);
    QD6::TracksPerLogicalTrackSource(nullptr);
    CFTManager::InstallPlayOpenVol(nullptr);
    Display::Tracks49_96Source(nullptr);
    QD6::TimecodeRateSource(nullptr);
    QD6::PlaybackSettingsSource(nullptr);
    QD6::Arming(QD6::ArmingSource());
    QD6::NewRegionHooks(QD6::RegionHooks());
    RecordStream::InstallStreams(false);
    // The streams go with the engine they belong to: open files unreported.
    RecordStream::ResetStreams();
    RealQD6B::MaxSlipSamplesSource(nullptr);
    InstallFileHooks(false);
    InstallFlattenHooks(false);
    PlayStream::InstallEngineHooks(false);
    QD6::waveHooks = QD6WaveHooks();
    SampleCounter::Source(nullptr);
    InstallEngineSettingsHooks(false);
    SetControllerHooks(nullptr);
  }

  delete smpteCounter;
  delete mtmCounter;
  delete filmCounter;
  smpteCounter = nullptr;
  mtmCounter = nullptr;
  filmCounter = nullptr;
  counters[0] = counters[1] = counters[2] = nullptr;
  delete syncSemaphore;
  delete syncEvent;
  delete syncQueue;
  syncSemaphore = nullptr;
  syncEvent = nullptr;
  syncQueue = nullptr;
  delete tickCommand;
  tickCommand = nullptr;
  delete soloSelector;
  delete zoomSoloSelector;
  soloSelector = zoomSoloSelector = nullptr;
  delete slipSemaphore;
  slipSemaphore = nullptr;
  delete editUndo;
  delete editHost;
  editUndo = nullptr;
  editHost = nullptr;
  DeleteGroupSystems();
  delete theTempSong;
  delete theSong;
  delete theSystem;
  delete thePrefs;
  theTempSong = theSong = nullptr;
  theSystem = nullptr;
  thePrefs = nullptr;
  if (QD6::Listener() == this) QD6::Listener(nullptr);
  if (theController == this) theController = nullptr;
}

void Controller::Initialize() {
  // Start-up holds the draw semaphore until it is complete.
  RTXSemaphoreBlock draw(theGrafix != nullptr ? theGrafix->DrawSem() : nullptr, 0);
  animator = new ::Animator;
  animator->Start();
  queueTimer = new ContQueueTimer(syncQueue, tickMessage, 2);
  queueTimer->Schedule();
  if (theQD6 != nullptr) theQD6->Initialize();
  InstallTimecodeOutput();
  // The preferences, the songs, the rate, the project settings and the
  // display follow as the first command the application queues
  // (LoadStartupRecords, under the draw semaphore again), so a controller
  // can be made and run without them.
}

// ---- command protocol -----------------------------------------------------------

void Controller::MessageCommand(RTXMessage* message, ContCommand const* command) {
  uint64_t const p = reinterpret_cast<uintptr_t>(command);
  message->word[0] = static_cast<uint32_t>(p >> 32);
  message->word[1] = static_cast<uint32_t>(p);
}

ContCommand* Controller::MessageCommand(RTXMessage const& message) {
  uint64_t const p = (static_cast<uint64_t>(message.word[0]) << 32) | message.word[1];
  return reinterpret_cast<ContCommand*>(static_cast<uintptr_t>(p));
}

// Word 0 carries the upper half of the command's address, so it is checked
// with the others.
void Controller::SetMagicCookie(RTXMessage* message) {
  message->word[3] = kMagicSum - (message->word[0] + message->word[1] + message->word[2]);
}

bool Controller::IsValidMagicCookie(RTXMessage const* message) {
  uint32_t const sum = message->word[0] + message->word[1] + message->word[2] + message->word[3];
  return sum == kMagicSum;
}

int Controller::SendCommand(ContCommand const* command, int unused) {
  (void)unused;
  if (ID() >= 0 && RTXTask::ActiveID() == ID()) {
    // It would wait for itself (and for the lock its own sender holds).
    RTXDebug::Error("%s sent on the controller task", command->Name());
    return 0;
  }
  RTXSemaphoreBlock lock(syncSemaphore);
  RTXMessage message{};
  MessageCommand(&message, command);
  message.word[2] = 1;
  SetMagicCookie(&message);

  if (ended.load(std::memory_order_acquire) != 0 || syncQueue->SendMessage(message, 0) != 0) {
    if (theQD6 != nullptr) theQD6->ResetLevels();
    Printf("Dead Controller! (Msg)");
    return 0;
  }
  unsigned int value = 0;
  if (syncEvent->Wait(0, 0, &value, 0) != 0 || (value & kReplyBit) == 0) {
    if (theQD6 != nullptr) theQD6->ResetLevels();
    Printf("Dead Controller! (Event)");
    return 0;
  }
  return static_cast<int>(value & kResultBits);
}

int Controller::ExecuteMessage(RTXMessage const* message) {
  ContCommand* command = MessageCommand(*message);
  if (!IsValidMagicCookie(message) || command == nullptr) {
    Printf("Bad Message: %08lx %08lx %08lx", static_cast<unsigned long>(message->word[1]),
           static_cast<unsigned long>(message->word[2]),
           static_cast<unsigned long>(message->word[3]));
    return -1;
  }
  if (traceFlag != 0) command->Trace();
  int const result = command->Execute();
  if (message->word[2] == 0) return result;
  if (traceFlag != 0 && result != 0) RTXDebug::Error("%s = %04xH", command->Name(), result);
  syncEvent->Signal(0, static_cast<unsigned int>(result) | kReplyBit);
  return result;
}

void Controller::Main() {
  Initialize();
  RTXMessage message;
  while (StopFlag() == 0) {
    if (syncQueue->ReceiveMessage(message, 0) != 0) {
      if (ended.load(std::memory_order_acquire) != 0) break;
      continue;
    }
    ExecuteMessage(&message);
  }
  EndCommands();
}

void Controller::EndCommands() {
  if (ended.exchange(1, std::memory_order_acq_rel) != 0) return;
  if (queueTimer != nullptr) queueTimer->Stop();
  if (syncQueue == nullptr) return;
  close_port(syncQueue->ID());
  // A reply without the reply bit tells the sender that nothing ran.
  RTXMessage message;
  while (syncQueue->ReceiveMessage(message, -1) == 0) {
    if (IsValidMagicCookie(&message) && message.word[2] != 0) syncEvent->Signal(0, 0);
  }
}

void Controller::ShowDebugStatus() {
  unsigned long counter = 0;
  if (theQD6 != nullptr) theQD6->ReadLastCounter(&counter);
  Printf("Current sample: %09llx [DSP:%06x]", static_cast<unsigned long long>(CurSample().Sample()),
         static_cast<unsigned>(counter));
  if (theQD6 != nullptr) theQD6->ShowDebugStatus();
  if (MORVU_syncResetFlag != 0) ForceSyncReset();
  ControllerLink::Get().ShowDebugStatus();
}

// ---- state -------------------------------------------------------------------------

void Controller::State(StateType type, int sendArm) {
  prevState = state.load();
  state = type;
  UpdateArmLights();
  UpdateTransport();
  if (sendArm != 0) SendArmCommand(0);
}

int recordMonitorEventCmp(RecordMonitorEvent* a, RecordMonitorEvent* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<long long>(a->Sample()) -
                                                    static_cast<long long>(b->Sample())));
}

SampleCounter* Controller::Counter(int mode) const {
  return mode >= 0 && mode < 3 ? counters[mode] : nullptr;
}

void Controller::RecalcCounters() {
  // The renderer formats with the counters under the song lock, the
  // animation task and the dialogs under the panel lock: the song lock is
  // waited for first (as by the controller's other song changes), never while
  // the panel lock is held.
  RTXSemaphoreBlock const song(SongSem());
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  for (SampleCounter* c : counters)
    if (c != nullptr) c->Recalc();
}

int Controller::AudioBytesPerSample() const {
  int const format = theSong != nullptr ? theSong->AudioFormat() : 0;
  if (format == 0) return 2;
  if (format == 2) return 3;
  return 0;
}

bool Controller::IsDoubleClick(long long systemTime) const {
  return systemTime - lastWindPressTime < 500000;
}

bool Controller::IsInstantRecordMode() const {
  return (state == kPlaying || state == kRecording) && theQD6 != nullptr &&
         theQD6->GetDirection() == 1 && thePrefs != nullptr && thePrefs->ArmMode() == 1;
}

int Controller::DiskConfigInfo(int* singleID, int* mirrorID, int* bytesPerCluster,
                               int saveVolume) const {
  int const single = thePrefs != nullptr ? thePrefs->SingleDiskConfigID() : 0;
  int mirror = -1;
  if (theFileSystem != nullptr && theFileSystem->MirrorActive() != 0 && thePrefs != nullptr)
    mirror = thePrefs->DualDiskMirrorID() & 0x7F;
  FileVolume* volume = nullptr;
  if (theQD6 != nullptr) {
    if (single < 0 || saveVolume != 0) {
      volume = theQD6->SaveVolume();
      if (volume == theQD6->OpSysVolume()) volume = nullptr;
    } else {
      volume = theQD6->Volume(single);
    }
  }
  int clusterBytes = 0;
  if (volume != nullptr && volume->IsMounted())
    clusterBytes = static_cast<int>(volume->BytesPerCluster());
  if (singleID != nullptr) *singleID = single;
  if (mirrorID != nullptr) *mirrorID = mirror;
  if (bytesPerCluster != nullptr) *bytesPerCluster = clusterBytes;
  return 0;
}

void Controller::CopyText(char* field, int size, char const* text) {
  if (text == nullptr) text = "";
  std::strncpy(field, text, static_cast<size_t>(size - 1));
  field[size - 1] = 0;
}

void Controller::ImageName(char const* name) { CopyText(imageName, kTextSize, name); }
void Controller::ArchiveDirName(char const* name) { CopyText(archiveDirName, kTextSize, name); }
void Controller::ArchiveFileName(char const* name) { CopyText(archiveFileName, kTextSize, name); }
void Controller::ProjNotesFileName(char const* name) {
  CopyText(projNotesFileName, kTextSize, name);
}
void Controller::DiskNotesFileName(char const* name) {
  CopyText(diskNotesFileName, kTextSize, name);
}
void Controller::ZipFileName(char const* name) { CopyText(zipFileName, kTextSize, name); }
void Controller::NewProjectTemplate(char const* text) {
  CopyText(newProjectTemplate, kTemplateSize, text);
}
