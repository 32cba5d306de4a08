// The controller: the one task that changes the machine's state, and the one
// object that holds it. Other tasks call its public operations, each of which
// packs a command on the caller's stack, hands it to the controller task
// through the queue and waits for the result; code that runs on the
// controller task calls the Do methods directly. Any task reads the state
// through the accessors, without a command.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "ChannelMask.h"
#include "ContCommand.h"
#include "RTXQueue.h"
#include "RTXTask.h"
#include "SampleNumber.h"
#include "control/inc/RecordMonitorEvent.h"
#include "engine/QD6.h"

class AdatParameters;
class Animator;
class DataSet;
class EditHost;
class EditUndo;
class FileMap;
class LCD;
class LED;
class DirEntry;
class Directory;
class FilmCounter;
class LocatePoint;
class LongOpBlock;
class MTMCounter;
class NPEData;
class Prefs;
class Project;
class ProjectErrors;
class ClusterMap;
class FileMap;
class RegionList;
class Region;
class RTXEvent;
class RTXSemaphore;
class SMPTECounter;
class SampleCounter;
class Song;
class System;
class TrackSelector;

#include "ControllerCommands.h"

// Marks every region of a list through the engine; the first failure.
int M_MarkRegionList(::RegionList* list, int format, int project, ClusterMap* map);

// Feeds the controller's queue: polls the engine at every expiry and offers
// the tick message at every second one, only into an empty queue.
class ContQueueTimer : public RTXQueueTimer {
 public:
  ContQueueTimer(RTXQueue* queue, RTXMessage const& message, int period);
  void Tick() override;
  int32_t Expiries() const { return expiries; }

 private:
  int32_t expiries = 0;
};

class Controller : public RTXTask, public QD6Listener {
 public:
  enum StateType { kStopped = 0, kPlaying, kRecording, kWinding, kShuttling, kJogging };

  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;
  using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

  static constexpr int kQueueSize = 512;
  static constexpr int kTextSize = 32;
  static constexpr int kTemplateSize = 257;
  // The time of a transport command (play, record, shuttle) that means at once.
  static constexpr unsigned long kNow = 0xFFFFFFFF;

  // Sets theController, creates the protocol members, the records and the
  // engine. Runs on the application thread before the task is scheduled.
  Controller();
  // After the task has stopped: any sender still waiting is answered as by a
  // dead controller.
  ~Controller() override;
  // Ends the task, its tick and the animation task at shut-down, before the
  // tasks they reach go; later commands are answered as by a dead controller.
  void EndTask();

  void Main() override;
  void Initialize();

  // ---- the command protocol ----
  int SendCommand(ContCommand const* command, int unused);
  int ExecuteMessage(RTXMessage const* message);
  static void SetMagicCookie(RTXMessage* message);
  static bool IsValidMagicCookie(RTXMessage const* message);
  // The send lock, for a caller that issues several commands as one sequence.
  RTXSemaphore* SyncSem() const { return syncSemaphore; }
  RTXQueue* SyncQueue() const { return syncQueue; }
  RTXMessage const& TickMessage() const { return tickMessage; }
  ContQueueTimer* QueueTimer() const { return queueTimer; }
  ::Animator* AnimatorTask() const { return animator; }
  void ShowDebugStatus();
  int TraceFlag() const { return traceFlag; }
  void TraceFlag(int flag) { traceFlag = flag; }
  // The message's command, from words 0 (high half) and 1 (low half).
  static ContCommand* MessageCommand(RTXMessage const& message);
  static void MessageCommand(RTXMessage* message, ContCommand const* command);

  // ---- the public operations and their executing methods ----
#define MORVU_DECLARE_OPERATION(Name, Params, Args, How) \
  int Name Params;                                       \
  int Do##Name Params;
  MORVU_CONTROLLER_COMMANDS(MORVU_DECLARE_OPERATION)
#undef MORVU_DECLARE_OPERATION

  // ---- state and accessors ----
  ::Prefs* Prefs() const { return thePrefs; }
  ::System* System() const { return theSystem; }
  // The current song; replaced by project loading.
  ::Song* Song() const { return theSong; }

  // Read by the terminal's and the audio engine's threads too.
  int StartupComplete() const { return startupComplete.load(std::memory_order_acquire); }
  void StartupComplete(int flag) { startupComplete.store(flag, std::memory_order_release); }
  StateType State() const { return state; }
  StateType PrevState() const { return prevState; }
  void State(StateType type, int sendArm);

  unsigned long UpdateMask() const { return updateMask; }
  void UpdateMask(unsigned long mask) {
    std::lock_guard<std::recursive_mutex> hold(panelLock);
    updateMask = static_cast<uint32_t>(mask);
  }
  // The armed tracks as last set by the controller's task, for any task
  // (the 9-pin and machine links read them while the controller arms).
  PhysMask ArmMask() const {
    uint64_t const v = armShared.load(std::memory_order_acquire);
    return PhysMask(static_cast<unsigned long>(v & 0xFFFFFFFFu),
                    static_cast<unsigned long>(v >> 32));
  }
  PhysMask ArmMaskCopy() const { return armMaskCopy; }
  void ArmMaskCopy(PhysMask mask) { armMaskCopy = mask; }
  PhysMask SoloMask() const { return soloMask; }
  PhysMask ZoomSoloMask() const { return zoomSoloMask; }
  PhysMask OfflineMask() const { return offlineMask; }
  void OfflineMask(PhysMask mask) { offlineMask = mask; }
  PhysMask PhysEditMask() const { return physEditMask; }
  LogMask EditMask() const { return Physical2LogicalMask(physEditMask); }
  RTXSemaphore* SlipSem() const { return slipSemaphore; }
  int MaxSlipSamples() const { return maxSlipSamples; }
  int Direction() const { return direction; }
  void Direction(int dir) { direction = dir; }
  SampleNumber WindRate() const { return windRate.load(); }
  void WindRate(SampleNumber rate) { windRate.store(rate); }
  SampleNumber CurSample() const { return curSample.load(); }
  // Stores the position, except while winding, when the wind keeps it (a
  // link slave that is not soloed stores it always).
  void CurSample(SampleNumber sample);
  // The position with the engine's counter and the system time of both.
  int GetCurSample(SampleNumber* sample, unsigned long* counter, long long* systemTime) const;
  // Postpones the quiet-period save while keys are pressed.
  void ResetIdle();
  // One step of the 9-pin slip speed.
  int SlipSpeedTick(int speed, int mute);
  int SaveStateCountdown() const { return saveStateCountdown; }
  PhysMask SlippedTracksMask() const { return slippedTracksMask; }
  SampleNumber SongEnd() const { return songEnd; }
  void DisplayTimeRemaining(int flag) { displayTimeRemaining = flag; }
  int SyncLockFlag() const { return syncLockFlag; }
  int SlaveSyncFlag() const { return slaveSyncFlag; }
  int SlaveChaseFlag() const { return slaveChaseFlag; }
  int CantChaseFlag() const { return cantChaseFlag; }
  void CantChaseFlag(int flag) { cantChaseFlag = flag; }
  int MorvuLinkFlag() const { return morvuLinkFlag; }
  int TimecodeReference() const { return timecodeReference; }
  void TimecodeReference(int ref) { timecodeReference = ref; }
  int SDQFactor() const { return sdqFactor; }
  int FlashFlag() const { return flashFlag; }
  int LowDiskFlag() const { return lowDiskFlag; }
  void SlowDiskFlag(int flag) { slowDiskFlag = flag; }
  void LostSyncFlag(int flag) { lostSyncFlag = flag; }
  int LastLocateID() const { return lastLocateID; }
  void LastLocateID(int id) { lastLocateID = id; }
  int DiskConfig() const { return diskConfig; }
  unsigned long DirtyMask() const { return dirtyMask; }
  int ShuttleFlag() const { return shuttleFlag; }
  int JogFlag() const { return jogFlag; }
  int GetShuttleSpeed() const { return shuttleSpeed; }
  int CantScrubFlag() const { return cantScrubFlag; }
  void CantScrubFlag(int flag) { cantScrubFlag = flag; }
  void NudgeScrub(int amount) { nudgeScrub = amount; }
  int RecSafeFlag() const { return recSafeFlag; }
  int EditFlag() const { return editFlag; }
  int TrackSoloFlag() const { return trackSoloFlag; }
  int ZoomTrackSoloFlag() const { return zoomTrackSoloFlag; }
  int DiskFullPunchOutFlag() const { return diskFullPunchOutFlag; }
  void DiskFullPunchOutFlag(int flag) { diskFullPunchOutFlag = flag; }
  // Why the last unmount (a shut-down's too) could not save the state or
  // write the disks; 0 when everything was written.
  int UnsavedStatus() const { return unsavedStatus; }
  // A save of the state that failed (it is tried again): 1 until the LCD
  // has told it, then 2 until a save succeeds.
  int SaveFailedFlag() const { return saveFailedFlag.load(); }
  void SaveFailedFlag(int flag) { saveFailedFlag.store(flag); }
  int CycleFlag() const { return cycleFlag; }
  int BlinkRecordFlag() const { return blinkRecordFlag; }
  void AbortRecordFlag(int flag) { abortRecordFlag = flag; }
  PhysMask ChangedTracksMask() const { return changedTracksMask; }
  void ChangeTrack(int track) { changedTracksMask.SetTrack(track); }
  int ConvertMask() const { return convertMask; }
  void ConvertMask(int mask) { convertMask = mask; }
  int EmptyProjectCount() const { return emptyProjectCount; }
  int UnknownProjectCount() const { return unknownProjectCount; }
  int WavesFromClip() const { return wavesFromClip; }
  void WavesFromClip(int flag) { wavesFromClip = flag; }
  int DisplayMode() const { return displayMode; }
  void DisplayMode(int mode) { displayMode = mode; }
  int SyncDisplay() const { return syncDisplay; }
  void SyncDisplay(int flag) { syncDisplay = flag; }
  ::SMPTECounter* SmpteCounter() const { return smpteCounter; }
  ::MTMCounter* MtmCounter() const { return mtmCounter; }
  ::FilmCounter* FilmCounter() const { return filmCounter; }
  // By display mode: 0 timecode, 1 bars and beats, 2 film; none otherwise.
  SampleCounter* Counter(int mode) const;
  SampleCounter* Counter() const { return Counter(displayMode); }
  unsigned long BadSampleRate() const { return badSampleRate; }
  void BadSampleRate(unsigned long rate) { badSampleRate = static_cast<uint32_t>(rate); }
  int BadInputFormat() const { return badInputFormat; }
  void BadInputFormat(int format) { badInputFormat = format; }
  TrackSelector* SoloSelector() const { return soloSelector; }
  TrackSelector* ZoomSoloSelector() const { return zoomSoloSelector; }
  int AsyncPausedFlag() const { return asyncPausedFlag; }
  void AsyncPausedFlag(int flag) { asyncPausedFlag = flag; }
  int Tracks49_96Flag() const { return tracks49_96Flag; }
  int RestoreSlaveArmMaskFlag() const { return restoreSlaveArmMaskFlag; }
  void RestoreSlaveArmMaskFlag(int flag) { restoreSlaveArmMaskFlag = flag; }
  void ForceLongCrossfadeFlag(int flag) { forceLongCrossfadeFlag = flag; }
  int NumViewableTracks() const { return numViewableTracks; }
  void NamingTrackFlag(int flag) { namingTrackFlag = flag; }
  int NetworkLinkFlag() const { return networkLinkFlag; }
  int ScreenSaverLock() const { return screenSaverLock; }
  // Locks (on) or unlocks the screen saver, the link's units too.
  void ScreenSaverLock(int on);
  int ScrollProjectLEDCount() const { return scrollProjectLEDCount; }
  void ScrollProjectLEDCount(int count) { scrollProjectLEDCount = count; }
  int FlattenFillFront() const { return flattenFillFront; }
  void FlattenFillFront(int flag) { flattenFillFront = flag; }
  int FlattenFillGaps() const { return flattenFillGaps; }
  void FlattenFillGaps(int flag) { flattenFillGaps = flag; }
  int FlattenedProjDirty() const { return flattenedProjDirty; }
  void FlattenedProjDirty(int flag) { flattenedProjDirty = flag; }
  int DoPlayOpenVol() const { return doPlayOpenVol.load(); }
  // The record monitor's events, kept in recordMonitorEventCmp order.
  CDList<RecordMonitorEvent>& RecordMonitorList() { return recordMonitorList; }

  // Bounded texts: at most 31 characters (256 for the template) are kept.
  char const* ImageName() const { return imageName; }
  void ImageName(char const* name);
  char const* ArchiveDirName() const { return archiveDirName; }
  void ArchiveDirName(char const* name);
  char const* ArchiveFileName() const { return archiveFileName; }
  void ArchiveFileName(char const* name);
  char const* ProjNotesFileName() const { return projNotesFileName; }
  void ProjNotesFileName(char const* name);
  char const* DiskNotesFileName() const { return diskNotesFileName; }
  void DiskNotesFileName(char const* name);
  char const* ZipFileName() const { return zipFileName; }
  void ZipFileName(char const* name);
  char const* NewProjectTemplate() const { return newProjectTemplate; }
  void NewProjectTemplate(char const* text);
  int ArchiveFormat() const { return archiveFormat; }
  void ArchiveFormat(int format) { archiveFormat = format; }
  int ArchiveWriteMode() const { return archiveWriteMode; }
  void ArchiveWriteMode(int mode) { archiveWriteMode = mode; }
  int ArchiveFinalizeCD() const { return archiveFinalizeCD; }
  void ArchiveFinalizeCD(int flag) { archiveFinalizeCD = flag; }
  int DriveSelectMode() const { return driveSelectMode; }
  void DriveSelectMode(int mode) { driveSelectMode = mode; }
  int ProjNotesFormat() const { return projNotesFormat; }
  void ProjNotesFormat(int format) { projNotesFormat = format; }
  int DiskNotesFormat() const { return diskNotesFormat; }
  void DiskNotesFormat(int format) { diskNotesFormat = format; }
  int SaveDebugFormat() const { return saveDebugFormat; }
  void SaveDebugFormat(int format) { saveDebugFormat = format; }

  // ---- small queries ----
  void RecalcCounters();
  // 2 for audio format 0, 3 for format 2, else 0.
  int AudioBytesPerSample() const;
  // Within 500 ms of the last REW or FF press.
  bool IsDoubleClick(long long systemTime) const;
  bool IsInstantRecordMode() const;
  // The single-disk id, the mirror id (-1 without mirroring) and the bytes
  // per cluster of that disk's volume, or of the save volume when asked or
  // when the single-disk id is negative (0 when it is not mounted). Always 0.
  int DiskConfigInfo(int* singleID, int* mirrorID, int* bytesPerCluster, int saveVolume) const;
  // The disk modes read the disk preferences from the engine's copy.
  void ShareDiskPrefs() const;

  // ---- display: LCD, lamps and meters ----
  enum UpdateBits : unsigned long {
    kUpdateCounter = 0x01,
    kUpdateStatus = 0x02,
    kUpdateTrackLamps = 0x04,
    kUpdateMeters = 0x08,
    kUpdateTransport = 0x10,
    kUpdateMacros = 0x20,
    kUpdateMeterBridge = 0x40,
  };
  void UpdateMask(unsigned long flags, int set);
  void Update();
  void UpdateLCD();
  // The disk mode on line 2: 17 bytes.
  void DiskModeText(char* text) const;
  static constexpr int kGroupText = 80;
  // A disk group's recording time left (kGroupText bytes), and line 2 made
  // of the groups' texts.
  void M_FormatGroup(char* text, int group, PhysMask armed, int blink) const;
  void TimeRemainingLine(LCD* lcd) const;
  void UpdateSMPTE() { ShowSMPTE(curSample.load()); }
  void ShowSMPTE(SampleNumber sample);
  // The incoming timecode on line 2: the position less the sync offset.
  void ShowExtSMPTE();
  void UpdateDisplay();
  void ShowDisplay(LocatePoint* point, char const* label);
  void ShowDisplay(int id, char const* name, char const* label);
  void UpdateTransport() const;
  void UpdateTransport(StateType type, int speed, int dir) const;
  void UpdateArmLights();
  void UpdateArmLight(int track, int on);
  void UpdateTrackAndMeterBridgeLights();
  void UpdateSoloLights();
  void UpdateMacroLights();
  // Where the macro player tells whether a macro plays (1), records (2) or
  // neither (0); the player stands above the controller. Null for none.
  static void MacroStateSource(int (*source)());
  // Track naming of a link slave from the master.
  void SlaveTrackNameMode(bool done);
  void SlaveTrackNameButtonLight(int track);
  void UpdateMeters();
  void ResetPeaks();
  void FlashFlag(int flag) { flashFlag = flag; }
  int FastFlashFlag() const { return fastFlashFlag; }
  void FastFlashFlag(int flag) { fastFlashFlag = flag; }
  int PulseFlag() const { return pulseFlag; }
  void PulseFlag(int flag) { pulseFlag = flag; }
  int AlertPhase() const { return alertPhase; }
  void AlertPhase(int phase) { alertPhase = phase; }
  void LowDiskFlag(int flag) { lowDiskFlag = flag; }

  // ---- transport ----
  // 1 when the configuration cannot roll at the song's rate.
  int CheckCapabilities(int showMessage);
  int SendArmCommand(int force);
  void ResetTransport();
  // Whether MARK IN (-1) or MARK OUT (-2) lies more than ms ahead of the
  // engine's hardware position.
  bool IsPunchingAllowed(int mark, unsigned int ms) const;
  int RecordOnChaseFlag() const { return recordOnChaseFlag; }
  SampleNumber PausePoint() const { return pausePoint; }
  // Cycle mode, with its lamp.
  void CycleFlag(int on);
  void AutoPlayFlag(int on);
  // The wheel's SHUTTLE and JOG modes, with their lamps; each clears the
  // other.
  void ShuttleFlag(int on);
  void JogFlag(int on);

  // ---- wind, shuttle and jog ----
  // One wind step, from the tick.
  void WindSample();
  void JogInit();
  void JogBrake();
  void JogTick();
  void SyncShuttleTick();
  int SyncJogFlag() const { return syncJogFlag; }
  int SyncShuttlingFlag() const { return syncShuttlingFlag; }
  int ShuttleVelocity() const { return shuttleVelocity; }
  SampleNumber JogTarget() const { return jogTarget; }
  int JogBrakeFlag() const { return jogBrakeFlag; }
  int JogHighGear() const { return jogHighGear; }
  // The per-channel rate: the song's (48000 outside 32000 to 192000) over
  // the channels one track takes.
  int SampleRate() const;
  int MaxProjectSampleRate() const;
  // The timecode rate code in force, kept in the song; the setter stores it
  // in the preferences too.
  int SyncTimecodeRate() const;
  void SyncTimecodeRate(int code);
  // SyncTimecodeRate, or 5 outside 0 to 7.
  int SmpteRate() const;
  // Varispeed: frequencies and factors around SampleRate(), in cents or in
  // hundredths of a percent by the preference.
  int FreqToFactor(unsigned long freq) const;
  int FreqToPercent(unsigned long freq) const;
  int FreqToCents(unsigned long freq) const;
  unsigned long FactorToFreq(int factor) const;
  unsigned long PercentToFreq(int percent) const;
  unsigned long CentsToFreq(int cents) const;
  // Swaps the region lists of the middle two channels of every four.
  void Dual192kTrackSwap(int force);
  // The sync preferences as the sync settings keep them.
  int SyncBiphaseRate() const;
  void SyncBiphaseRate(int rate);
  int SyncBiphaseBus() const;
  void SyncBiphaseBus(int bus);
  int SyncFreewheelFrames() const;
  void SyncFreewheelFrames(int frames);
  int SyncVideoRef() const;
  void SyncVideoRef(int ref);
  void SyncSource(int source);
  // Kept in the song too; read from the song while there is one.
  int SyncTimecodeSource() const;
  void SyncTimecodeSource(int source);
  int SyncSmpteLockSpeed() const;
  void SyncSmpteLockSpeed(int speed);
  // Handed to the engine, not stored.
  int SetAdatParameters(AdatParameters const* input, AdatParameters const* output);
  // ---- link settings and the sync-mark trigger ----
  int MorvuLinkSolo() const;
  int TCPNetworkLinkFlag() const { return tcpNetworkLinkFlag; }
  int SyncMarkTriggerWaitingFlag() const { return syncMarkTriggerWaitingFlag; }
  // Arms the trigger, or disarms it when armed; the argument is not read.
  void SyncMarkTriggerWaitingFlag(int unused);
  // The threshold in dB, as an amplitude to 32767 for the engine.
  int SetThresholdLevel(long level);
  SampleNumber ThresholdSample() const { return thresholdSample; }
  void ThresholdSample(SampleNumber at) { thresholdSample = at; }
  int SetSyncMarkTriggerMode(int mode);

  // ---- chase and sync ----
  // The slave-sync source the sync settings keep: 0 internal.
  int SyncSource() const;
  // The engine's lock report: bits 0-1 the clock lock, 2-3 the chase.
  void AsyncLockFlag(int flags);
  // Recording goes on on internal sync and the place is marked.
  void LostSyncHandler();
  void FakeCue(SampleNumber at, int speed);
  SampleNumber FakeCuePosition() const { return fakeCuePosition; }
  int FakeCueSpeed() const { return fakeCueSpeed; }
  // Synchronised play on a link slave: cue and go at a counter value, or
  // slip and go there.
  int CueAndGo(int direction, SampleNumber at, unsigned long goCount);
  int SlipAndGo(int direction, SampleNumber at, unsigned long goCount);
  void MaxSlipSamples(int samples) { maxSlipSamples = samples; }
  // Slips to a position while at rest; 1 when not at rest.
  int SlipToSample(SampleNumber target);
  long long LockTime() const { return lockTime; }
  int LostSyncFlag() const { return lostSyncFlag; }
  int InternalSyncFallbackFlag() const { return internalSyncFallbackFlag; }
  // The digital input's rate and format against the song's.
  void DigitalInputCheck();
  // The rate code of the incoming timecode; the reading plus 10 while the
  // pull-down cannot be told. Any task.
  int IncomingSmpteRate() const;
  // The engine count of the next timecode frame edge, one and a half frame
  // periods after the last frame sent; the synchroniser's failure else.
  int NextSmpteOut(unsigned long count, long long time, unsigned long* nextCount) const;
  // Whether the chase reference is playing.
  bool MasterChaseRefIsPlaying() const;
  // The engine's reports.
  void EngineSample(SampleNumber sample) override { CurSample(sample); }
  void EngineDirection(int dir) override { direction = dir; }
  void EngineReady() override { AsyncReady(); }
  void EnginePunchIn() override { AsyncPunchIn(); }
  void EnginePunchOut() override { AsyncPunchOut(); }
  void EngineEndOfTape(int playing) override { AsyncEndOfTape(playing); }
  void EngineOutOfSpace() override { AsyncOutOfSpace(); }
  void EngineSlowDisk(int flag) override { SlowDiskFlag(flag); }
  void EngineLockFlag(int flags) override { AsyncLockFlag(flags); }
  void EngineOfflineMask(PhysMask mask) override { offlineMask = mask; }
  void EngineNewRegions() override { AsyncNewRegions(); }
  // A delayed start began, or a pause-and-wait came to rest.
  void EngineState(int type, int sendArm) override;

  // ---- engine notifications and animation, on the controller task ----
  void AsyncReady();
  void AsyncGo();
  void AsyncPunchIn();
  void AsyncPunchOut();
  void AsyncEndOfTape(int playing);
  void AsyncOutOfSpace();
  // After a recording pass: the engine's new regions merged into the song
  // (one undo level, RECORD), or dropped when the pass was abandoned; then
  // chasing again when it was on.
  int AsyncNewRegions();
  void NPEPunchIn();
  int AbortRecordFlag() const { return abortRecordFlag; }
  // One audio file of the volume as one region at *at on a track (0-23),
  // or into the clipboard: 0, 22 for an empty file, 62 outside the tracks.
  int ImportFileEntry(DirEntry* entry, int track, SampleNumber* at, int normalise);
  // Advances the blink phases; on the timer task.
  void AnimationTimer();
  // One animation step: the LCD, the lamps and the meters.
  void AnimationTick();
  // The animation step's project number on the remote's digits.
  void AnimateProjectLamps();
  // Restarts the blink phases at an engine counter value, so that linked
  // units blink in step.
  void SynkenBlinken(unsigned long counter);
  // After an edit: hands the changed tracks' region lists to the engine and
  // locates.
  void DownloadChanges(SampleNumber at);

  // ---- undo ring and reclaim, kept by the edit engine ----
  int InitUndo(int code);
  void SaveUndo(int track);
  int ResetUndo(::Song* song, int keep);
  void SmartUndo(::Song* song, int level);
  void SmartDelete(char const* what, FileMap* files);
  void OwnClipboard();
  // The four crossfade times into the system's record, the edit count at
  // SampleRate().
  void NPEXfadeTime(int edit, int play, int punch, int donePunch);
  // The system's edit parameters copied out whole, and replaced by a
  // dialog's record (the system keeps its own crossfade type); both on the
  // caller's task, as only the dialog task prepares edits.
  void NPEGetData(NPEData* out) const;
  void NPESetData(NPEData const* in);
  ::EditUndo* Undo() const { return editUndo; }
  // Slips asked by the slip dialog, on its task: added to the pending slips
  // and at once to the song's slip values; the tick hands them to the engine.
  void NPESlip(LogMask tracks, int amount);
  void NPEBatchSlip(int const* amounts);
  void SlipAudio();
  int PendingSlip(int track) const;
  PhysMask PendingSlipMask() const;

  // ---- key log and macros, written by the tick ----
  int AppendKeylog();
  int SaveMacros(int text);
  // The record files of the key log and the macros, on the caller's task.
  int LoadMacros();
  int NewKeylog();
  int TimeStampKeylog();
  int DumpKeylog();
  int CopyKeylogToFloppy(char const* name);

  // ---- arming ----
  int Arm(int track) const;
  void GetArmStatus(LogMask* arm, LogMask* monitor) const;
  void ArmOneTrack(int track);
  PhysMask RecSafeMask() const { return recSafeMask; }
  // The link's tracks 49-96 on the track keys, with the key's lamp.
  void Tracks49_96Light(int on);

  // ---- solo, edit selection and mute ----
  // Whether a logical track is soloed, zoom-soloed or offline.
  int Solo(int track) const;
  int ZoomSolo(int track) const;
  int Offline(int track) const;
  void GetSoloStatus(LogMask* out) const;
  void GetMuteStatus(LogMask* out) const;
  void GetOfflineStatus(LogMask* out) const;

  // ---- marks, pre-roll and snap ----
  SampleNumber MarkPoint(int id) const;
  SampleNumber MarkIn() const { return MarkPoint(-1); }
  SampleNumber MarkOut() const { return MarkPoint(-2); }
  SampleNumber MarkRef() const { return MarkPoint(-3); }
  SampleNumber MarkRecIn() const { return MarkPoint(-8); }
  SampleNumber MarkRecOut() const { return MarkPoint(-9); }
  void MarkIn(SampleNumber at);
  void MarkOut(SampleNumber at);
  void MarkRef(SampleNumber at);
  void MarkRecIn(SampleNumber at);
  void MarkRecOut(SampleNumber at);
  void MarkPoint(SampleNumber at, int id, char const* name);
  void AutoMarkIn(SampleNumber at);
  void AutoMarkOut(SampleNumber at);
  SampleNumber ApplyPreRoll(SampleNumber at) const;
  SampleNumber ApplyPostRoll(SampleNumber at) const;
  SampleNumber ApplySnap(SampleNumber at, int mode) const;
  void AutoPunchFlag(int on);
  void SnapMode(int mode);

  // ---- logical and physical track spaces ----
  int PhysicalTracksPerLogicalTrack(int rate) const;
  PhysMask Logical2PhysicalMask(LogMask mask) const;
  LogMask Physical2LogicalMask(PhysMask mask) const;
  // The link form: four 24-channel groups (this unit, slaves 1 to 3), each
  // with its own factor.
  LogMask Physical2LogicalMask(PhysMask first, PhysMask second, int f0, int f1, int f2,
                               int f3) const;
  int NumPhysicalTracks() const;
  int NumLogicalTracks(int rate) const;
  int DisplayTrack(int track) const;
  LogMask LocalValidTracks() const;
  LogMask ValidTracks() const;
  LogMask ValidAudioTracks() const;
  // Whether the n-th source and n-th destination tracks of a move lie in
  // one disk group each, the audio then copied from track to track.
  bool IsTrackBounce(LogMask source, LogMask destination) const;
  int RequestMoreTracks() const;
  int VlmPlusAddZoomLevels() const;
  // Arm grouping over the link: mode 0 by rate, mode 1 compact grouping.
  bool IsTrackArmGroupingAllowed(int mode) const;
  bool IsCompactGroupingOnAndAllowed() const;

  // ---- project and disk management: record files, loading, projects ----
  static constexpr int kGroupSystems = 8;
  // The system record read from the first disk of a group; null for none.
  ::System* GroupSystem(int group) const {
    return group >= 0 && group < kGroupSystems ? groupSystems[group] : nullptr;
  }
  // The song that operations on projects other than the current one load.
  ::Song* TempSong() const { return theTempSong; }
  int ProjectLoadedFlag() const { return projectLoadedFlag; }
  int SaveSystem(int text);
  int SaveProject(int project, int useCurrentSong, int format);
  int SavePrefs(int text);
  void TimestampProject(int project);
  int RenameProj(int from, int to);
  int LoadSystem();
  int CheckProjectList();
  int LoadPrefs();
  // Records that could not be read and were replaced by defaults: 1 until
  // the user has been told (the start-up's mount tells it), and until then
  // nothing is saved over the damaged files.
  int PrefsDamage() const { return prefsDamage.load(); }
  int SystemDamage() const { return systemDamage.load(); }
  // Told: the defaults are saved over the damaged files from now on.
  void PrefsDamageTold();
  void SystemDamageTold();
  // Records whose main file was damaged and whose recovery copy was read in
  // its place, by the last read of each: 1 until the user has been told.
  int SystemCopyTaken() const { return systemCopyTaken.load(); }
  int ProjectCopyTaken() const { return projectCopyTaken.load(); }
  void SystemCopyTakenTold() { systemCopyTaken.store(0); }
  void ProjectCopyTakenTold() { projectCopyTaken.store(0); }
  int LoadProject(int project, int current, FileMap* map, int missingIsError, int mode);
  int ResetSystemAndSong(int newSong);
  // The song's undo ring rebuilt with count levels through the undo file.
  int ReloadUndo(::Song* song, int count);
  // The preferences applied: song defaults, controller settings, disks.
  void RecallPrefs();
  // Start-up on the controller task: the preferences read and applied and
  // an empty current song; the disks, the system record and the current
  // project follow with DoMount and DoGotoProject.
  void LoadStartupRecords();
  void RecallSystemSettings();
  void RecallProjectSettings();
  void NewSong();
  void NewTempSong();
  void ReCue();
  void ShowProject(int project);
  void AnimateProjectID(int value, int mode);
  // What the project digits show: 0 to 99, -1 blank.
  int ProjectDigits() const { return projectDigits; }
  int AutoTakeProject();
  // Whether the template a path names can start a project here: the two
  // built-in names always; a template folder only with one backup whose data
  // set loads and was made on disks of the audio drive's cluster size
  // (any size in expert mode). Each refusal is logged.
  bool IsValidProjectTemplate(char const* path) const;
  // The description in the Broadcast-WAV header of a project's track file:
  // project, track, start and the track's notes; at most size bytes with
  // the terminator.
  void BuildBWAVHeaderDescription(char* text, int size, int project, int track, SampleNumber start);
  // Where a long operation's progress text goes (the dialogs stand above
  // the controller and install it); null for none.
  static void LongOpTextHook(void (*show)(LongOpBlock*, char const*));
  static void LongOpText(LongOpBlock* progress, char const* text);
  // Project repair: one region list of a track (level 0 the current list,
  // n + 1 undo level n); -1 for a null list.
  // Marking every list of a song, and of every project (the first failing
  // project's number in *failed).
  int MarkAll(::Song* song, int project, ClusterMap* map);
  int MarkAllProjects(ClusterMap* map, int* failed, LongOpBlock* op, int resetUndo);
  int MarkSharedFiles(LongOpBlock* op);
  // The system clipboard and every project through a file map.
  int ReMap(LongOpBlock* op, FileMap* fileMap);
  // The audio no project uses, as takes of a new project "RECOVERED".
  int RecoverAudio(int minSeconds, int* failed, LongOpBlock* op);
  // After a crash while recording: the save volume, when left open, is
  // restored from its crash-recovery copies or found whole (true then), and
  // the partial regions its record lists kept are put back on their tracks
  // of the current song (the count put back).
  bool RecoverUnclosedSaveVolume();
  int RecoverPartialRegions(int volumeId);
  // The silence clusters a flatten would add to one track (0 without gap
  // filling).
  int FileFlattenAddClusters(::Song* song, ::RegionList* list, int track, SampleNumber earliest,
                             int fillOffset);
  // Flattening: whether a project (0: the disk set-up) can be flattened,
  // with the two panel lines and whether retrying cannot help; one track's
  // regions re-chained into files; long files split and every file of the
  // track published in audioFiles; a flatten folder emptied (and removed).
  int CanFlattenProject(int project, char* line1, char* line2, int* blocking);
  void FileFlatten(::Song* song, ::RegionList* list, int project, int track, Directory* audioFiles,
                   SampleNumber earliest, int fillOffset);
  void SplitLongFlattenFiles(::Song* song, ::RegionList* list, int project, int track,
                             Directory* audioFiles);
  DirEntry* CreateFlattenedLFNEntry(::Song* song, int project, int track, Region* region,
                                    unsigned long headerCluster, unsigned long clusters, int index,
                                    Directory* audioFiles);
  int DeleteFlattenFolderFiles(int project, char const* folder, bool removeFolder);
  // The project's flatten folder on the save volume removed, when it exists.
  int DeleteStaleFlattenFolder(int project);
  // The engine's description and the archiver's names read the controller.
  static void InstallFlattenHooks(bool on);
  int RepairRegionList(int fix, int project, ProjectErrors* errors, LongOpBlock* progress,
                       int track, int level, ::RegionList* list);

  // ---- notes documents ----
  static constexpr int kNotesNameSize = 48;
  static constexpr int kNotesPathSize = 1024;
  // The base name of project n's notes document (kNotesNameSize bytes), as
  // "MYSONG_01-24_P007".
  void ProjNotesName(char* text, int n, ::Song* song) const;
  // The project's settings as 11 texts, each ended by a NUL, one after
  // another in the area of size bytes; the number of texts that fitted.
  int GetProjNotesHeader(int n, ::Song* song, char* area, int size) const;
  // The current song for the current project, else project n loaded into
  // the temporary song; null when it cannot be loaded.
  ::Song* NotesSong(int n);
  // The disk document's name from the drive's vendor and serial number
  // ("DEVICE_XXX" without a drive), kept as DiskNotesFileName.
  void DefaultDiskNotesFileName(int volumeId);
  // The disk document's copy in the system files ("C:.../Disk Info File/
  // name" and the extension; empty without a system disk), and its folder
  // on an audio disk; size bytes each.
  void DiskNotesHostPath(char* path, int size, char const* extension) const;
  void DiskNotesDiskFolder(char* path, int size, int volumeId) const;

  // ---- backup preparation ----
  // The bytes of the flat form of the song's archived tracks over the
  // archiver's time range and fill mode (current: the position that time
  // range 2 starts at).
  long long FlatBackupBytes(::Song* song, SampleNumber current) const;
  // The project's text copy in \BACKUP cut to the backed-up range of the
  // archiver's offset map.
  int AdjustProject(int project);

 private:
  friend class ControllerEditHost;
  static EditHost* NewEditHost(Controller* controller);
  // Stops taking commands: later sends fail at once, and every sender whose
  // command is still queued is answered as by a dead controller.
  void EndCommands();
  // Out of recording: the auto-punch cancelled, playing on, the out point
  // marked where the machine is.
  void PunchOutToPlaying();
  // Merging restored projects: one merged project named, and one loaded
  // again checked and repaired (the check's status; a failed repair's in
  // *repairStatus).
  void NameMergedProject(Project const* source, Project* target, int n, int j, char const* base,
                         int highest, LongOpBlock* op);
  int RepairMergedProject(Project* entry, int p, int* repairStatus, LongOpBlock* op);
  int Wind(int direction);
  // Stops, reports not locked, changes the engine's synchroniser with the
  // monitors muted, chases by the sync switch and reassigns the digital I/O.
  void SwitchSynchronizer(int code, char const* caller);
  // A project load's mapping errors: counted and marked by locate points.
  void MarkMappingErrors(::Song* song, FileMap* map, int g, int project);
  // Parts of the tick: the save after a quiet period, following the link
  // slaves' record state, and the sync-mark trigger's search.
  void QuietPeriodSave();
  void AppendKeylogFromTick();
  // The engine's fixed cue time in samples at SampleRate().
  long long FixedCueSamples() const;
  void FollowSlaves();
  void WatchTrigger();
  // The fastest shuttle or jog: the rate, the jog factor, the engine's cap.
  int MaxScrubSpeed() const;
  struct LampMasks;
  LampMasks OwnLampMasks() const;
  // The track keys' and the meter bridge's lamps from one unit's masks.
  void UpdateTrackLights(LED* led, LampMasks const& masks);
  void UpdateMeterBridgeLights(LED* led, LampMasks const& masks);
  void TrackLamps(LED* led, LampMasks const& masks, bool meterBridge, bool trackKeys);
  static void CopyText(char* field, int size, char const* text);
  void StartRecord(LogMask armed);
  // The link's broadcast record start after a stop.
  void BroadcastRecordAfterStop(bool punchPending);
  bool PunchPending() const;
  void SendAutoMarkInOut();
  void SetReservedPoint(int id, SampleNumber at, bool tellLink);
  void PunchOneTrackIn(int track, bool inside);
  // MARK IN and MARK OUT valid, IN before OUT and the position before IN.
  bool BeforeWindow() const;
  bool InsideWindow() const;
  // On video sync a start from rest waits for a video frame: the engine's
  // start count and the audio's start position move together, the position
  // by a slip. Answers the engine's, logged as the command's failure; 0
  // when nothing needed aligning.
  int AlignStartToVideoFrame(char const* command, int dir, unsigned long* goTime, int frames);

  // protocol
  RTXSemaphore* syncSemaphore = nullptr;
  RTXEvent* syncEvent = nullptr;
  RTXQueue* syncQueue = nullptr;
  ContCommand* tickCommand = nullptr;
  RTXMessage tickMessage{};
  ContQueueTimer* queueTimer = nullptr;
  ::Animator* animator = nullptr;
  std::atomic<int32_t> ended{0};
  int32_t traceFlag = 0;

  std::atomic<int32_t> startupComplete{0};
  // The engine's callbacks (a lost clock lock stops from the engine's
  // thread) move the transport state and the flags below while the
  // controller's tick and the animation task read them.
  std::atomic<StateType> state{kStopped};
  std::atomic<StateType> prevState{kStopped};
  ::Prefs* thePrefs = nullptr;
  ::System* theSystem = nullptr;
  ::Song* theSong = nullptr;
  int32_t projectLoadedFlag = 0;
  ::Song* theTempSong = nullptr;
  // Written by the dialogs, read by the animation task.
  std::atomic<uint32_t> updateMask{0x7F};
  // Held across a mask test and the drawing it allows, and by the mask's
  // setters: once a dialog has cleared a bit, no draw that saw it set is
  // still under way to overwrite the dialog's.
  mutable std::recursive_mutex panelLock;
  // The armed tracks, written on the controller's task only, through
  // SetArmMask, each change whole, so any task's ArmMask() reads a mask the
  // controller set.
  std::atomic<uint64_t> armShared{0};
  void SetArmMask(PhysMask mask) {
    armShared.store(static_cast<uint64_t>(mask.Mask(1)) << 32 | (mask.Mask(0) & 0xFFFFFFFFu),
                    std::memory_order_release);
  }
  PhysMask armMaskCopy;
  PhysMask soloMask;
  PhysMask zoomSoloMask;
  PhysMask offlineMask;
  PhysMask recSafeMask;
  PhysMask slippedTracksMask;
  int32_t pendingSlips[BaseChannelMask::kTracks] = {};
  PhysMask pendingSlipMask;
  PhysMask physEditMask;
  RTXSemaphore* slipSemaphore = nullptr;
  int32_t maxSlipSamples = 0;
  std::atomic<int32_t> direction{1};
  // Set by the wind commands, shown by the animation task's transport lamps.
  std::atomic<SampleNumber> windRate{SampleNumber(48000)};
  // Two words, set by the engine's timer thread and the wind, read by the
  // renderer, the animation task and the sync card's thread: kept whole.
  std::atomic<SampleNumber> curSample{SampleNumber::ZeroBias()};
  SampleNumber songEnd{0};
  int32_t displayTimeRemaining = 0;
  // Set on the controller's task (the engine's sync poll), read by the
  // renderer's status line.
  std::atomic<int32_t> syncLockFlag{0};
  int64_t lockTime = 0;
  // The chase and a rate change set it on the controller's task while the
  // display's renderer reads it for the status line.
  std::atomic<int32_t> slaveSyncFlag{0};
  int32_t slaveChaseFlag = 0;
  int32_t cantChaseFlag = 0;
  // Set on the controller's task, read by the renderer's status line.
  std::atomic<int32_t> morvuLinkFlag{0};
  int32_t timecodeReference = 0;
  int32_t sdqFactor = 1;
  int64_t lastWindPressTime = 0;
  int32_t windLinkCount = 0;
  int32_t flashCountdown = 0;
  int32_t pulseCountdown = 0;
  int32_t fastFlashCountdown = 0;
  // The animation timer toggles these; the animation task and the dialogs
  // read them.
  std::atomic<int32_t> flashFlag{0};
  int32_t oldFlashFlag = 0;
  std::atomic<int32_t> fastFlashFlag{0};
  std::atomic<int32_t> pulseFlag{0};
  // The animation task writes these two; the dialogs read them through Update.
  std::atomic<int32_t> alertPhase{0};
  std::atomic<int32_t> lowDiskFlag{0};
  // Set by the engine's tick and the chase, read by the animation task.
  std::atomic<int32_t> slowDiskFlag{0};
  std::atomic<int32_t> lostSyncFlag{0};
  int32_t lastLocateID = 0;
  // Set by the prefs' recall on the controller's task, read by the animation
  // task for the LCD's disk mode text.
  std::atomic<int32_t> diskConfig{4};
  uint32_t dirtyMask = 0;
  std::atomic<int32_t> shuttleFlag{0};
  std::atomic<int32_t> jogFlag{0};
  std::atomic<int32_t> shuttleSpeed{0};
  int32_t shuttleVelocity = 0;
  SampleNumber jogStart{0};
  int32_t jogStartWheel = 0;
  int64_t lastJogTickTime = 0;
  SampleNumber jogTarget{0};
  int32_t lastJogError = 0;
  int32_t jogHighGear = 0;
  int32_t jogBrakeWheel = 0;
  int32_t lastWheelVelocity = 0;
  int32_t jogBrakeFlag = 0;
  // Wheel movement held back while the link thins the shuttle steps, the
  // thinning counts, and the 9-pin shuttle of the previous tick.
  int32_t sumMovement = 0;
  int32_t shuttleCalls = 0;
  int32_t jogCalls = 0;
  int32_t syncShuttleCalls = 0;
  int32_t wasSyncShuttling = 0;
  // The tick's own: the link's record states at the previous tick, the
  // trigger's waiting ticks, all ticks, the last 9-pin slip step.
  int32_t masterWasRecording = 0;
  int32_t slaveWasRecording = 0;
  int32_t triggerCount = 0;
  int32_t tickFilter = 0;
  int64_t lastSlipSysTime = 0;
  int64_t wasHighSpeedWindingSysTime = 0;
  int32_t cantScrubFlag = 0;
  int32_t nudgeScrub = -1;
  int32_t recSafeFlag = 0;
  // Set by the edit commands and the state save, read by the track lamps.
  std::atomic<int32_t> editFlag{0};
  // Switched on the controller's task, read by the animation task's lamps.
  std::atomic<int32_t> trackSoloFlag{0};
  std::atomic<int32_t> zoomTrackSoloFlag{0};
  int32_t diskFullPunchOutFlag = 0;
  // The last unmount's save of what was dirty: 0, or why it failed.
  int unsavedStatus = 0;
  // Set when a save of the state fails; the main screen tells it.
  std::atomic<int32_t> saveFailedFlag{0};
  std::atomic<int32_t> prefsDamage{0};
  std::atomic<int32_t> systemDamage{0};
  std::atomic<int32_t> systemCopyTaken{0};
  std::atomic<int32_t> projectCopyTaken{0};
  std::atomic<int32_t> cycleFlag{0};
  SampleNumber cycleIn = SampleNumber::Invalid();
  SampleNumber cycleOut = SampleNumber::Invalid();
  std::atomic<int32_t> blinkRecordFlag{0};
  std::atomic<int32_t> recordOnChaseFlag{0};
  int32_t abortRecordFlag = 0;
  PhysMask changedTracksMask;
  int32_t convertMask = 0;
  int32_t emptyProjectCount = 0;
  int32_t unknownProjectCount = 0;
  // The dialog task's key presses restart it while the tick counts it down.
  std::atomic<int32_t> saveStateCountdown{0};
  int32_t wasBusyFlag = 0;
  int64_t muteAudioEndTime = 0;
  std::atomic<int32_t> syncShuttlingFlag{0};
  int32_t wavesFromClip = 0;
  std::atomic<int32_t> syncJogFlag{0};
  SampleNumber fakeCuePosition = SampleNumber::ZeroBias();
  int32_t fakeCueSpeed = 0;
  // A project's recall sets it on the controller's task while the animation
  // task and the renderer pick the counter by it.
  std::atomic<int32_t> displayMode{0};
  // Set by the link's task and the dialogs while the renderer reads it.
  std::atomic<int32_t> syncDisplay{0};
  ::SMPTECounter* smpteCounter = nullptr;
  ::MTMCounter* mtmCounter = nullptr;
  ::FilmCounter* filmCounter = nullptr;
  SampleCounter* counters[3] = {};
  uint32_t badSampleRate = 0xFFFFFFFF;
  int32_t badInputFormat = -1;
  TrackSelector* soloSelector = nullptr;
  TrackSelector* zoomSoloSelector = nullptr;
  int32_t asyncPausedFlag = 0;
  int32_t syncMarkTriggerWaitingFlag = 0;
  SampleNumber thresholdSample = SampleNumber::Invalid();
  int32_t internalSyncFallbackFlag = 0;
  SampleNumber pausePoint = SampleNumber::Invalid();
  // Set by the link task's solo and broadcast changes, read by the
  // animation task's track lamps.
  std::atomic<int32_t> tracks49_96Flag{0};
  int32_t restoreSlaveArmMaskFlag = 0;
  int32_t forceLongCrossfadeFlag = 0;
  int32_t numViewableTracks = 24;
  int32_t namingTrackFlag = 0;
  int32_t networkLinkFlag = 1;
  char imageName[kTextSize] = {};
  char archiveDirName[kTextSize] = {};
  int32_t archiveFormat = 0;
  char archiveFileName[kTextSize] = {};
  int32_t archiveWriteMode = 0;
  int32_t archiveFinalizeCD = 0;
  int32_t driveSelectMode = 0;
  int32_t scrollProjectLEDCount = 0;
  int32_t projectLEDStep = 0;
  int32_t projectAnimateCount = 0;
  // The project number is still to be drawn (at start, after a blink).
  int32_t projOffFlag = 1;
  int32_t tcpNetworkLinkFlag = 0;
  int32_t screenSaverLock = 0;
  int32_t flattenFillFront = 0;
  int32_t flattenFillGaps = 0;
  int32_t saveFlattenedProjFlag = 1;
  int32_t flattenedProjDirty = 0;
  int32_t projNotesFormat = 0;
  char projNotesFileName[kTextSize] = {};
  int32_t diskNotesFormat = 0;
  char diskNotesFileName[kTextSize] = {};
  int32_t saveDebugFormat = 0;
  char zipFileName[kTextSize] = {};
  char newProjectTemplate[kTemplateSize] = {};
  // Set and cleared on the controller's task, read by the crash-recovery
  // manager's.
  std::atomic<int32_t> doPlayOpenVol{0};
  CDList<RecordMonitorEvent> recordMonitorList;
  EditHost* editHost = nullptr;
  ::EditUndo* editUndo = nullptr;
  // project and disk management
  ::System* groupSystems[kGroupSystems] = {};
  int32_t firstLoadDone = 0;
  int32_t projectDigits = -1;
  // The project load's fall-back to the last good project.
  int LeaveProject();
  int SwitchProject(int project);
  int LoadCurrent(int project);
  void LoadFallback(int previous);
  void LinkProjectBroadcast();
  void RefreshWaveforms();
  void DeleteGroupSystems();
  int SaveBeforeReset();
};

// Null until the controller is constructed.
extern Controller* theController;

// The synchroniser's update callback, once for each timecode frame to send:
// the position of the next frame edge; 1 without a controller or a frame time.
int UpdateSmpteOut();
// Lets UpdateSmpteOut reach the controller, or closes it and waits out a
// call in flight (the controller's deletion).
void OpenSmpteOut(bool open);

// Orders two slip items of the tick's slip step by ascending amount.
int M_CompareSlip(void const* a, void const* b);
