// The recording engine object, as far as others need it so far: the counter
// of failed assertions that the engine's error statistics include, the disk
// groups that tracks record to, and what the controller's task and tick call.
// This base engine stands for a machine without boards: 48 tracks, all
// installed, and polls that find nothing to do.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "ChannelMask.h"
#include "ClusterID.h"
#include "FileID.h"
#include "SampleNumber.h"
#include "engine/QD6IO.h"
#include "engine/QD6Waves.h"

class AdatParameters;
class AudioFile;
class CWaveClusterData;
class ClusterMap;
class Directory;
class FileImage;
class FileMap;
class FileVolume;
class LongOpBlock;
class Region;
class RegionList;
class RTXSemaphore;
class RunningAverage;
struct MungeOp;
class Playlist;

// Where the engine reports the position it was cued to and the direction it
// goes in. The controller stands above the engine and installs itself here.
class QD6Listener {
 public:
  virtual ~QD6Listener() = default;
  virtual void EngineSample(SampleNumber sample) = 0;
  virtual void EngineDirection(int direction) = 0;
  // The transport paused on its own (a cue completed, play reached its end).
  virtual void EngineReady() {}
  virtual void EnginePunchIn() {}
  virtual void EnginePunchOut() {}
  // The end of the valid audio; playing is 0 when the engine was seeking.
  virtual void EngineEndOfTape(int playing) { (void)playing; }
  virtual void EngineOutOfSpace() {}
  // The boards found disk reads too slow (1).
  virtual void EngineSlowDisk(int flag) { (void)flag; }
  // The synchroniser's lock report: bits 0-1 the clock lock, 2-3 the chase.
  virtual void EngineLockFlag(int flags) { (void)flags; }
  // The installed tracks a sample-rate change leaves without playback.
  virtual void EngineOfflineMask(ChannelMaskTemplate<PhysicalChannelMaskType> mask) { (void)mask; }
  // A delayed start began on the boards: 1 play, 2 record.
  virtual void EngineState(int state, int flag) { (void)state, (void)flag; }
  // A pause-and-wait completed: a recording pass may have left new regions.
  virtual void EngineNewRegions() {}
};

class QD6 {
 public:
  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;
  // 0 stopped, 1 rolling (play, record, chase), 2 seeking (shuttle, scrub).
  enum StateType { kStopped = 0, kRolling = 1, kSeeking = 2 };

  QD6();
  virtual ~QD6();
  QD6(QD6 const&) = delete;
  QD6& operator=(QD6 const&) = delete;

  // Makes theQD6 unless an engine exists already (a board's engine or a
  // test's may be installed first).
  static void Create();
  // Deletes theQD6.
  static void Quit();

  // On the controller task, once, when it starts: makes the chase slave and
  // hands the stored timecode source and sync reference to the synchroniser.
  virtual void Initialize();
  // The status poll of meters and position, on the timer task.
  virtual void TimerThread() {}
  // The periodic work, from the controller's tick.
  // One synchroniser step, then the lock indicator's come-back time.
  virtual void Tick();
  // The synchroniser's step; its lock report goes to the listener.
  int HandleSync();
  virtual void ShowDebugStatus();
  // The last latched 24-bit hardware counter; 0 (success) or a status.
  virtual int ReadLastCounter(unsigned long* counter);
  virtual int ConfigDisks(int config);
  // The name of a disk mode (0 to 6), "UNKNOWN" for another.
  static char const* ConfigName(int mode);
  // The audio volume that holds the save files, the operating system's
  // volume, and the volume of a disk; none without disks.
  virtual FileVolume* SaveVolume() const { return nullptr; }
  virtual FileVolume* OpSysVolume() const { return nullptr; }
  virtual FileVolume* Volume(int disk) const {
    (void)disk;
    return nullptr;
  }
  // The play direction, 1 forwards.
  virtual int GetDirection() { return 1; }
  virtual int ForceDirection(int direction) {
    (void)direction;
    return 0;
  }

  // ---- transport ----
  // The listener that hears positions and directions; null for none. Not
  // owned.
  static void Listener(QD6Listener* listener);
  static QD6Listener* Listener();

  virtual bool IsRolling() const { return state != kStopped; }
  StateType State() const { return state; }
  virtual void State(StateType type) { state = type; }
  SampleNumber CurSample() const { return curSample; }
  virtual int Cue(SampleNumber at);
  // direction 1 forwards; goTime all ones goes at once, else at that counter.
  virtual int Go(int direction, unsigned long goTime);
  // Stops now when the position is immediate or stopNow is set; else stops
  // there later and the state stays.
  virtual int Pause(SampleNumber at, int stopNow);
  virtual int PauseAndWait(SampleNumber at) {
    (void)at;
    return 0;
  }
  virtual int Seek();
  virtual int SeekSpeed(long speed, unsigned long changeCount);
  long SeekSpeed() const { return seekSpeed; }
  virtual int FastWind(unsigned long rate, int direction);
  virtual int SlipDelta(int delta, int goDirection, unsigned short* unused);
  virtual void FakeCue(SampleNumber at, int speed);
  SampleNumber PendingStopSample() const { return pendingStopSample; }
  virtual int64_t SaveStateMicroSecs() const { return 2000000; }
  virtual int64_t FixedCueMicroSecs() const { return 1000000; }
  virtual int CurrentVelocity() { return 0; }
  virtual int CounterHeadroom() const { return 0; }
  virtual int ReadCounter(unsigned long* counter);
  virtual int ReadSyncTime(unsigned long* counter, SampleNumber* sample);
  virtual int GetHardwareSample(SampleNumber* sample, unsigned long* counter, long long* time,
                                int flag);
  virtual int GetFrameBoundary(int direction, unsigned long* goTime, SampleNumber at,
                               unsigned long a, unsigned long b, int frames);
  virtual int IsMultiProcessorUnaligned() { return 0; }
  // The synchroniser type: 1 SMPTE, 2 MIDI timecode, 3 video, 8 internal
  // without lock indicator.
  int GetSynchronizer() const { return synchronizer.load(std::memory_order_relaxed); }
  virtual int SetSynchronizer(int type);
  // The chase: the synchroniser starts or stops chasing, and the engine
  // rolls or stops when it did.
  virtual int Chase(int on);
  virtual int RechaseMode(int mode);
  // The chase timecode source, from the controller's timecode reference.
  virtual int SetSynchronizerChase(int reference);
  int GetTimecodeSource() const { return timecodeSource; }
  // False while the synchroniser forbids a state save.
  bool CanSaveState() const;
  // System time of the last delayed go; 0 none.
  int64_t DelayedGoSysTime() const { return delayedGoSysTime; }
  int DelayedGoFlag() const { return delayedGoFlag.load(std::memory_order_relaxed); }
  // The pending go's counter value and direction, and a cue under way (its
  // start, target and start time), for the timecode output's view of a
  // transport on its way; the board engine keeps them.
  virtual unsigned long DelayedGoCount() const { return delayedGoCount; }
  virtual int DelayedGoDirection() const { return delayedGoDirection; }
  virtual int CueAndGoFlag() const { return cueAndGoFlag; }
  virtual int CueFlag() const { return cueFlag; }
  virtual SampleNumber CueSample() const { return cueFlag != 0 ? cueSample : curSample.load(); }
  virtual SampleNumber CueStartSample() const {
    return cueFlag != 0 ? cueStartSample : curSample.load();
  }
  virtual int64_t CueStartSysTime() const { return cueStartSysTime; }

  // ---- arming and punching ----
  // Which tracks record and which monitor their inputs, from a sample on.
  virtual int Arm(PhysMask record, PhysMask monitor, SampleNumber at);
  // The automatic punch-in and punch-out that the engine makes on its own.
  virtual int PunchIn(PhysMask record, SampleNumber at);
  virtual int PunchOut(PhysMask monitor, SampleNumber at);
  virtual int CancelAutoPunch();
  // Mutes every monitor, keeping the masks for MonitorRestore.
  virtual int MonitorMute(int analog);
  virtual int MonitorRestore();
  PhysMask ArmMask() const { return armMask.load(std::memory_order_relaxed); }
  PhysMask MonitorMask() const { return monitorMask.load(std::memory_order_relaxed); }
  SampleNumber AutoPunchInSample() const { return autoPunchInSample; }
  SampleNumber AutoPunchOutSample() const { return autoPunchOutSample; }
  PhysMask AutoPunchInArmMask() const { return autoPunchInArmMask; }
  PhysMask AutoPunchOutMonitorMask() const { return autoPunchOutMonitorMask; }
  virtual void MuteTracksMask(PhysMask mask) { muteMask = mask; }
  PhysMask MuteTracksMask() const { return muteMask; }
  virtual int MuteAudio(int on);
  int MuteAudio() const { return muteAudio; }
  // Seconds of recording left on the disks for these tracks; none without
  // disks.
  virtual int LeastRecSeconds(PhysMask armed) const {
    (void)armed;
    return 0;
  }
  // The same in kilo-samples, and for one disk group: -1 when none of the
  // tracks records on it.
  virtual unsigned long LeastRecKsamples(PhysMask armed) const {
    (void)armed;
    return 0;
  }
  virtual long RecKsamples(int group, PhysMask armed) const {
    (void)group, (void)armed;
    return -1;
  }

  // ---- what only the hardware engine does: without boards there is no
  // volume, folder, file or play list, and nothing changes ----
  virtual int VolumeSeconds(int volume) const {
    (void)volume;
    return 0;
  }
  virtual void LoadSystem(char const* name, FileImage* image, int a, int b) {
    (void)name, (void)image, (void)a, (void)b;
  }
  virtual int InitDisk(int a, int b, int c, int d, int e, int f) {
    (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
    return 0;
  }
  virtual int InitArchiveDisk(int a, int b, int c) {
    (void)a, (void)b, (void)c;
    return 0;
  }
  virtual int ClearMarks() { return 0; }
  virtual int MarkRegion(Region* region, int a, int b, ClusterMap* map) {
    (void)region, (void)a, (void)b, (void)map;
    return 0;
  }
  virtual int MapSharedFiles(FileMap* map) {
    (void)map;
    return 0;
  }
  virtual int ShareRegion(Region* region, FileMap* map) {
    (void)region, (void)map;
    return 0;
  }
  virtual ClusterID Logical(ClusterID id) const { return id; }
  virtual int GetBestVolume(int group) {
    (void)group;
    return -1;
  }
  // A new audio file for a track (owned by the caller): with bytes, on a
  // volume of the track's disk group with that much room; none here.
  virtual AudioFile* GetNewFile(FileID* id, int track, unsigned long bytes, int a, int b) {
    (void)track, (void)bytes, (void)a, (void)b;
    if (id != nullptr) *id = FileID();
    return nullptr;
  }
  // The same on one volume, without the space test.
  virtual AudioFile* GetNewVolumeFile(int volume, FileID* id, int track, unsigned long bytes, int a,
                                      int b, SampleNumber start) {
    (void)volume, (void)track, (void)bytes, (void)a, (void)b, (void)start;
    if (id != nullptr) *id = FileID();
    return nullptr;
  }
  // Rewrites the file's header where the volume keeps one.
  virtual void UpdateFileInfo(AudioFile* file, unsigned long dataBytes, unsigned long offsetBytes,
                              SampleNumber start, int track, int project, int a, int last) {
    (void)file, (void)dataBytes, (void)offsetBytes, (void)start, (void)track, (void)project,
        (void)a, (void)last;
  }
  // Renders every region of source into a new file holding its audio
  // reversed, at the mirrored place at the head of result; nothing here.
  virtual int ReverseAudio(int track, ::RegionList* source, ::RegionList* result) {
    (void)track, (void)source, (void)result;
    return 0;
  }
  // Renders the source regions with a gain ramp (dB) into new files whose
  // regions go to result at the same places; nothing here.
  virtual int GainChange(int track, ::RegionList* source, ::RegionList* result, double startDB,
                         double endDB) {
    (void)track, (void)source, (void)result, (void)startDB, (void)endDB;
    return 0;
  }
  // Non-zero when the engine runs on the audio hardware: only then are
  // crossfades rendered.
  virtual int IsReal() const { return 0; }
  // The first volume of a disk group; -1 none.
  virtual int Group2Volume(int group) const { return GroupFirstVolume(group); }
  // A disk group's free kilobytes as last computed.
  virtual unsigned long DiskFree(int group) const {
    (void)group;
    return 0;
  }
  virtual AudioFile* GetFile(FileID id) {
    (void)id;
    return nullptr;
  }
  virtual int DeleteFile(FileID id, int flag) {
    (void)id, (void)flag;
    return 0;
  }
  virtual void UpdateDiskFull(int flag) { (void)flag; }
  virtual int ConvertAll(FileMap* map) {
    (void)map;
    return 0;
  }
  virtual Directory* AudioDir(int volume) const {
    (void)volume;
    return nullptr;
  }
  virtual Directory* AnAudioDir() const { return nullptr; }
  virtual Directory* ProjectDir(int volume) const {
    (void)volume;
    return nullptr;
  }
  virtual Directory* BackupDir(int volume) const {
    (void)volume;
    return nullptr;
  }
  virtual Directory* RestoreDir(int volume) const {
    (void)volume;
    return nullptr;
  }
  virtual Directory* RecoveryDir(int volume) const {
    (void)volume;
    return nullptr;
  }
  virtual int CleanupProjects() { return 0; }
  virtual void SwitchVolume(int a, int b) { (void)a, (void)b; }
  virtual int AreVolumesDirty() const { return 0; }
  virtual int MakeDirtyVolumes() { return 0; }
  virtual int UpdateVolumes() { return 0; }
  virtual int CheckVolumes() { return 0; }
  virtual int Volume2Group(int volume) const {
    (void)volume;
    return -1;
  }
  virtual int Volume2Disk(int volume) const {
    (void)volume;
    return -1;
  }
  virtual int GroupFirstVolume(int group) const {
    (void)group;
    return -1;
  }
  virtual SampleNumber RecStreamInSample(int track) const {
    (void)track;
    return SampleNumber(0);
  }
  // The stretches (in, out) the track recorded earlier in the pass that
  // rolls now; a copy, as the display reads it on its own thread.
  virtual std::vector<std::pair<SampleNumber, SampleNumber>> RecInOutSamples(int track) const {
    (void)track;
    return {};
  }
  virtual int Volumes() { return 0; }
  virtual int File2Volume(FileID id) const {
    (void)id;
    return -1;
  }
  virtual int BlockCount() const { return 0; }
  virtual int ResetVolume(int volume) {
    (void)volume;
    return 0;
  }
  virtual int SetDirection(int direction) {
    (void)direction;
    return 0;
  }
  virtual int SetJogDirection(int direction) {
    (void)direction;
    return 0;
  }
  // The record streams that have a file open.
  virtual int OpenRecordStreams();
  virtual int Slip(PhysMask mask, int delta) {
    (void)mask, (void)delta;
    return 0;
  }
  virtual PhysMask CheckSlip(PhysMask mask, int a, int* b, int* c) {
    (void)mask, (void)a, (void)b, (void)c;
    return PhysMask();
  }
  virtual int Reload(PhysMask mask) {
    (void)mask;
    return 0;
  }
  virtual int SyncJog(int a, int b, unsigned long c) {
    (void)a, (void)b, (void)c;
    return 0;
  }
  virtual void AbortSyncJog(unsigned long count) { (void)count; }
  virtual int Sync(int on);
  virtual int SetBiphaseBus(int bus);
  virtual int SetBiphaseRate(int rate);
  virtual int SetBiphaseCounter(SampleNumber counter);
  virtual SampleNumber GetBiphaseCounter() const { return SampleNumber::ZeroBias(); }
  virtual int SetIORouting() { return 0; }
  virtual int EraseAll();
  virtual int ReclaimSpace();
  virtual int MakePortable();
  virtual int GetThresholdSample(int a) {
    (void)a;
    return 0;
  }
  virtual int SetThresholdLevel(unsigned long level) {
    thresholdLevel = level;
    return 0;
  }
  virtual void SetSyncMarkTriggerMode(int mode) { (void)mode; }
  // The sync hardware's start trigger is held by one task at a time (0:
  // free). 1 when the caller holds it afterwards, 0 when another task does.
  int ClaimTrigger(int task);
  void ReleaseTrigger(int task);
  int TriggerOwner() const;
  unsigned long ThresholdLevel() const { return thresholdLevel; }
  virtual int SendMoreClusters(int stream, ClusterID const* ids, int count) {
    (void)stream, (void)ids, (void)count;
    return 0;
  }
  virtual int SendMorePlaylists(int stream, Playlist const* lists, int count) {
    (void)stream, (void)lists, (void)count;
    return 0;
  }
  virtual int CuePlayStream(int stream, unsigned char a, unsigned long b) {
    (void)stream, (void)a, (void)b;
    return 0;
  }
  virtual int MungeClusters(MungeOp const* ops, int count, int flag) {
    (void)ops, (void)count, (void)flag;
    return 0;
  }
  virtual void SetChannelsPerDisk() {}
  // The SCSI id of the disk the last mount found in the wrong slot; -1 none.
  virtual int WrongDiskID() const { return -1; }
  virtual int IsMountedAudioVolume(int volume) const {
    (void)volume;
    return 0;
  }
  // 0: no synchroniser without the sync hardware.
  virtual int NewSynch() { return 0; }
  virtual void SetSMPTEOut(SampleNumber at) { (void)at; }

  // ---- sync offset and wrapping in the valid range ----
  virtual int SetSyncOffset(SampleNumber offset, int negative);
  SampleNumber SyncOffset() const { return syncOffset; }
  int SyncSignFlag() const { return syncSignFlag; }
  // Adds or subtracts an offset, re-entering [first, last] at its other end.
  static SampleNumber AddOffset(SampleNumber at, SampleNumber offset, SampleNumber first,
                                SampleNumber last);
  static SampleNumber SubtractOffset(SampleNumber at, SampleNumber offset, SampleNumber first,
                                     SampleNumber last);
  SampleNumber AddOffset(SampleNumber at, SampleNumber offset) const {
    return AddOffset(at, offset, firstValidSample, lastValidSample);
  }
  SampleNumber SubtractOffset(SampleNumber at, SampleNumber offset) const {
    return SubtractOffset(at, offset, firstValidSample, lastValidSample);
  }
  // From the machine's time line to the external timecode's and back.
  SampleNumber AddSyncOffset(SampleNumber at) const {
    return syncSignFlag != 0 ? SubtractOffset(at, syncOffset) : AddOffset(at, syncOffset);
  }
  SampleNumber SubtractSyncOffset(SampleNumber at) const {
    return syncSignFlag != 0 ? AddOffset(at, syncOffset) : SubtractOffset(at, syncOffset);
  }
  // Sum and difference of two 24-bit hardware counters, sign-extended.
  static int32_t AddCounters(unsigned long a, unsigned long b);
  static int32_t SubtractCounters(unsigned long a, unsigned long b);

  // ---- region lists, play speed and scrub limits ----
  // The song's list of a track, not owned.
  // ---- new regions after recording ----
  // Regions are the project data's: the engine copies and frees them, and
  // reads the temporary track and fade of a copy, through these.
  struct RegionHooks {
    // A copy with its temporary track and fade set; null when none.
    Region* (*copy)(Region const* region, int track, int fade) = nullptr;
    void (*release)(Region* region) = nullptr;
    int (*track)(Region const* region) = nullptr;
    // The 48-byte image of a region (as the crash-recovery files keep it).
    void (*image)(Region const* region, int track, unsigned char* out) = nullptr;
  };
  static void NewRegionHooks(RegionHooks const& hooks);
  // With record recovery on, hands an image of the region recorded so far
  // to the crash-recovery task for the volume; never waits.
  void AddNewPartialRegion(Region* region, int track, int volume);
  // Adds fade flags to the track's last queued region (a punch whose file
  // ended early ends with it).
  void MarkLastNewRegion(int track, unsigned int fade);
  // The tracks whose waveform overview is written while they record.
  void WaveRecordIn(int track) { waveRecordMask.SetTrack(track); }
  void WaveRecordOut(int track) { waveRecordMask.ClearTrack(track); }
  PhysMask WaveRecordMask() const { return waveRecordMask; }
  // The per-track record streams stand above the engine; the controller
  // installs them here. Without them recorded clusters go nowhere.
  struct RecordStreamHooks {
    void (*recClust)(int track, Playlist* entry) = nullptr;
    int (*openCount)() = nullptr;
    void (*prevDisk)(int track, unsigned char disk) = nullptr;
  };
  static void RecordStreams(RecordStreamHooks const& hooks);
  static RecordStreamHooks const& RecordStreams();
  // Queues a copy of a region the record stream closed, for the merge.
  void AddNewRegion(Region* region, int track, unsigned int fade);
  // The merge takes the queued regions in track order, then null.
  void GetNewRegion(Region** region, int* track, unsigned int* fade);
  // Abandons the pass: every queued region is deleted.
  void ResetNewRegions();
  int IsNewRegions() const;
  int NewRegionCount(int track) const;
  virtual int SetRegionList(int track, ::RegionList* list);
  ::RegionList* RegionList(int track) const {
    return track >= 0 && track < BaseChannelMask::kTracks ? regionLists[track] : nullptr;
  }
  // The varispeed clock, in Hz.
  virtual int PlaySpeed(unsigned long frequency);
  unsigned long PlaySpeed() const { return playSpeed; }
  int MinScrubRate() const { return minScrubRate; }
  int MaxScrubRate() const { return maxScrubRate; }
  virtual int SetSMPTERate(int code);
  // The song rate, the I/O rate (the song rate over the SDQ factor) and an
  // output word for the audio board. Resets the valid range to a timecode
  // day at the rate and the play speed to it.
  virtual int SetSampleRate(unsigned long rate, unsigned long ioRate, unsigned int* status);
  SampleNumber FirstWrapSample() const { return firstWrapSample; }
  SampleNumber LastWrapSample() const { return lastWrapSample; }
  // Where the rate arithmetic reads the controller's timecode rate code; the
  // controller registers it. Without one the code is 5.
  static void TimecodeRateSource(int (*source)());
  static int TimecodeRateCode();
  // The song rate last set.
  unsigned long SampleRate() const { return sampleRate; }
  // What a sample-rate change reads from the preferences and the edit
  // parameters: above 96 kHz live record, or 12 playback tracks chosen by
  // mode (0 tracks 1-12, 1 tracks 13-24, else the physical mask); and the
  // crossfade times (ms) that leaving live record restores.
  struct PlaybackSettings {
    int liveRecord192 = 0;
    int tracksMode = 0;
    PhysMask tracksMask;
    unsigned long playXfade = 0, punchXfade = 0, donePunchXfade = 0;
  };
  // The controller registers it; without one every setting is zero.
  static void PlaybackSettingsSource(PlaybackSettings (*source)());
  // The edit settings' play crossfade in milliseconds; 0 without a source.
  static unsigned long PlayXfadeMs();

 protected:
  // Steps 8 on of a rate change: playback tracks, live record, crossfades.
  void SetPlaybackTracks(unsigned long rate);

 public:
  int PlaybackTracks() const { return playbackTracks; }
  int LiveRecordFlag() const { return liveRecord; }
  PhysMask PlaybackMask() const { return playbackMask; }
  PhysMask SavedArmMask() const { return savedArmMask; }
  PhysMask SavedMonitorMask() const { return savedMonitorMask; }
  virtual int ConfigureIO();
  // Sync and I/O settings the synchroniser and the boards take; without
  // them the engine only notes the last of each.
  virtual int SetFreewheelFrames(int frames);
  virtual int SetVideoRate(int rate);
  // 0 word clock on the BNC output, 1 loop-through; others change nothing.
  virtual int SetSyncOutput(int output);
  virtual int SetSyncFrames(int frames);
  virtual int SetSMPTELockSpeed(int fast);
  // The varispeed range the board and the song rate allow, Hz.
  unsigned long MinVariSpeedRate() const;
  unsigned long MaxVariSpeedRate() const;
  virtual int SetAnalogLevels(int input, int output);
  virtual int SetDigitalFormat(int format);
  virtual int SetDigitalRouting(int enables);
  // Disables (1) or enables the PLL lock indicator; with seconds, only
  // sets when the indicator comes back.
  virtual int DisablePLLLockInd(int disable, int seconds);
  // System time (microseconds) the indicator comes back at; 0 none.
  int64_t LockIndicatorDeadline() const { return lockIndDeadline.load(); }
  int FreewheelFrames() const { return freewheelFrames; }
  int VideoRate() const { return videoRate; }
  int SyncOutput() const { return syncOutput; }
  int SyncFrames() const { return syncFrames; }
  int AnalogInLevel() const { return analogIn; }
  int AnalogOutLevel() const { return analogOut; }
  int DigitalFormat() const { return digitalFormat; }
  int DigitalRouting() const { return digitalRouting; }
  int PLLLockDisabled() const { return pllLockDisabled; }
  virtual int SetAdatParameters(AdatParameters const* params, AdatParameters const* params48);
  // The tracks heard (all tracks: no solo) and the zoom-soloed ones.
  // Solo of the installed audio tracks in the mask.
  virtual int SetTrackSolo(PhysMask mask);
  virtual int SetZoomTrackSolo(PhysMask mask, int on) {
    zoomSoloMask = mask;
    zoomSoloFlag = on;
    return 0;
  }
  PhysMask SoloMask() const { return soloMask; }
  PhysMask ZoomSoloMask() const { return zoomSoloMask; }
  int ZoomSoloFlag() const { return zoomSoloFlag; }
  static PhysMask AllTracks() { return PhysMask(0xFFFFFF, 0xFFFFFF); }
  // The synchroniser's sync-jog position (biased, on the machine's time
  // line) and direction; the biased zero and 0 without a synchroniser.
  SampleNumber GetSyncJog(SampleNumber* at, int* direction) const;

  // ---- disks and settings ----
  virtual int Mount();
  virtual int Unmount(int eject);
  int MountedFlag() const { return mountedFlag; }
  virtual int SetAudioFormat(int code);
  int AudioFormat() const { return audioFormat; }
  virtual int SetXfadeTime(unsigned long play, unsigned long recStart, unsigned long recStop);
  virtual int SetVerifyFlag(int on);
  // ---- meter levels (written by the status poll, read once each) ----
  void StoreLevels(int track, short power, short peak);
  short PeakLevel(int track);
  short PowerLevel(int track);
  void ResetLevel(int track);
  void ResetLevels();
  // Hands the levels to the display's meters; the link's merge result.
  int SendLevels();
  // How many physical channels make one logical track (the controller
  // knows the song's rate); 1 without a source.
  static void TracksPerLogicalTrackSource(int (*source)());
  static int TracksPerLogicalTrack();

  // The physical tracks of the boards; the masks stay kTracks wide.
  int NumTracks() const { return numTracks; }
  // The tracks span more than one DSP board.
  bool IsMultiProcessor() const { return numTracks > boardTracks; }
  ChannelMaskTemplate<PhysicalChannelMaskType> InstalledStorageTracksMask() const {
    return installedTracks.load(std::memory_order_relaxed);
  }
  ChannelMaskTemplate<PhysicalChannelMaskType> InstalledAudioTracksMask() const {
    return installedTracks.load(std::memory_order_relaxed);
  }
  void InstalledTracksMask(ChannelMaskTemplate<PhysicalChannelMaskType> mask) {
    installedTracks.store(mask, std::memory_order_relaxed);
  }
  static int TrackCount(ChannelMaskTemplate<LogicalChannelMaskType> mask);

  // ---- real-time error counters, from any thread ----
  void IncErrorHostSlow();
  void IncErrorDiskWrite(int group);
  void IncErrorDiskRead(int group);
  void IncErrorHostPlay(int group);
  void IncErrorHostRecord(int group);
  void IncErrorAssert();
  void ResetErrors();
  // Zeroes the per-group counts only (the error report's period).
  void ResetGroupErrors();
  int32_t ErrorTotal() const { return Load(errorTotal); }
  int32_t ErrorCritical() const { return Load(errorCritical); }
  // Load of the disk transfers and of the DSP, in percent, for the
  // display's bars; a machine that cannot measure them answers 0.
  virtual int DiskTach() const { return 0; }
  virtual int DSPTach() const { return 0; }
  int32_t ErrorHostPlay() const { return Load(errorHostPlay); }
  int32_t ErrorHostRecord() const { return Load(errorHostRecord); }
  int32_t ErrorHostSlow() const { return Load(errorHostSlow); }
  int32_t ErrorAssert() const { return Load(errorAssert); }
  int32_t ErrorDiskRead() const { return Load(errorDiskRead); }
  int32_t ErrorDiskWrite() const { return Load(errorDiskWrite); }
  // Per disk group (0-9); -1 outside.
  int32_t ErrorDiskRead(int group) const;
  int32_t ErrorDiskWrite(int group) const;
  int32_t ErrorHostPlay(int group) const;
  int32_t ErrorHostRecord(int group) const;
  static constexpr int kErrorGroups = 10;

  // Disk groups: physical track t records to group t / tracks per disk
  // (8 while the engine has no value of its own).
  int TracksPerDisk() const { return tracksPerDisk > 0 ? tracksPerDisk : 8; }
  void TracksPerDisk(int count) { tracksPerDisk = count; }
  int Track2Group(int track) const { return track / TracksPerDisk(); }
  // The group's first track.
  int Group2Track(int group) const { return group * TracksPerDisk(); }
  // The kilobytes kept in reserve on every audio volume.
  unsigned long ReservedDiskSpace() const {
    return static_cast<unsigned long>(TracksPerDisk()) * 5760ul;
  }
  // The physical tracks of one current disk group.
  ChannelMaskTemplate<PhysicalChannelMaskType> GroupMask(int group) const;

  // The last position of the engine's range (biased); until the sample and
  // timecode rates set it, 24 hours at 48 kHz less one sample.
  SampleNumber LastValidSample() const { return lastValidSample; }
  SampleNumber FirstValidSample() const { return firstValidSample; }
  // The sample format that audio files are read and written in: the byte
  // ratio of the file system (3 for format 2, else 2) and the audio
  // device's sample width (24 bits for format 2, else 16). With use 0 the
  // format is the current song's.
  void SetFileParameters(int use, int audioFormat);
  // Where use 0 reads the current song's format: the controller, which
  // holds the song, registers it. Without one the format is 0.
  static void SongAudioFormat(int (*source)());
  // What arming asks of the controller and the preferences, installed by
  // the controller; without them nothing is armed by the controller, and
  // auto input is off.
  struct ArmingSource {
    ChannelMaskTemplate<PhysicalChannelMaskType> (*controllerArmMask)() = nullptr;
    int (*autoInput)() = nullptr;
    // The analog I/O may be muted: it is usable and start-up is complete.
    int (*analogMutable)() = nullptr;
    // The boards hear no inputs while the controller is stopped or winding.
    int (*muteIOOnStop)() = nullptr;
    int (*controllerState)() = nullptr;  // 0 stopped, 3 winding
    // A go records while the record key blinks for an automatic punch or
    // linked slaves record.
    int (*blinkRecord)() = nullptr;
    int (*slavesRecording)() = nullptr;
  };
  static ArmingSource const& Arming();
  static void Arming(ArmingSource const& source);

  // ---- waveform overview store (engine/QD6Waves.h) ----
  static QD6WaveHooks waveHooks;
  int AddSaveWaveEntry(WaveSpan const& region, int track, int fill, int unused, int fromClipboard);
  int AddReadWaveEntry(WaveSpan const& region, int track, int fill, int unused, int fromClipboard);
  int AddSaveWaveEntry(Region* region, int track, int fill, int unused, int fromClipboard);
  int AddReadWaveEntry(Region* region, int track, int fill, int unused, int fromClipboard);
  int SaveWaveEntries(int bufferFirst);
  int ReadWaveEntries();
  void CheckWaveIntegrity(int track);
  int GetWaveData();
  int GetWaveData(int track);
  // The track's cache cleared and read entries made for the regions of
  // list (the song's, which the engine gets only later), the audible
  // bounds reset from it; reads nothing (a ReadWaveEntries follows).
  int BulkWaveEntries(int track, ::RegionList* list);
  void AddNewWaveRegion(WaveSpan const& region, int track, int flag);
  void AddNewWaveRegion(Region* region, int track, int flag);
  void GenerateWaveEntries();
  void ResetWaveClusterLists();
  void AddNewWaveCluster(int id);
  void PrintWaveEntries();
  QD6WaveStore& WaveStore();

  // ---- timecode output and audio I/O configuration (engine/QD6IO.h) ----
  static QD6IOHooks ioHooks;
  void StartSMPTEOut();
  // An invalid position stops at the current sample.
  void StopSMPTEOut(SampleNumber at);
  SampleNumber StartSmpteOutSample() const { return startSmpteOutSample; }
  virtual int SetMultiTrackDigitalInFormat(int format);
  virtual int ResetConverters(int unmute);
  int SetDigitalIOPrefs(int emphasis, int tdifPoint1, int tdifPoint2, int tdifGroup1,
                        int tdifGroup2, int tdifRephase1, int tdifRephase2, int tdifClock,
                        int aesSyncPair, int aesStatusPair, AdatParameters* adat,
                        AdatParameters* adat48, int madiLegacy96, int madiInterlace,
                        int madiOptical);
  // 1 while the analog converters can run at the current settings.
  int AnalogIOUsable() const { return analogIOUsable; }
  // 1 while the analog I/O is muted through the audio board.
  static int AnalogIOMuted();
  static void AnalogIOMuted(int on);
  // Edits, the clipboard and flattening.
  int BufferWaveClusterData(int reverseClip);
  int SaveTrackWaveClusterData(int track);
  int GetClipBoardWaveData();
  int ReadClipBoardWaveEntries();
  int GetWaveData(::RegionList* list, int track);
  int SaveFlattenedWaveEntries(WaveFlattenBlock const* blocks, int count, FileVolume* volume,
                               int frontOffset);
  int GetFirstRegionFillOffset(Region* region);
  int CheckClusterForFFs(Region* region, int track, unsigned long unused, unsigned long k);
  // Rebuild, backup and restore of the overview files: the hardware engine's.
  virtual int MakeWaves(LongOpBlock* busy, int lastOnly) {
    (void)busy, (void)lastOnly;
    return 0;
  }
  virtual int CreateWaveClusterData(int group, LongOpBlock* busy) {
    (void)group, (void)busy;
    return 0;
  }
  virtual int CreateLastClusterWaveData(int group, LongOpBlock* busy) {
    (void)group, (void)busy;
    return 0;
  }
  virtual int WriteWaveClusterData(int sort) {
    (void)sort;
    return 0;
  }
  virtual int MakeBackupClusterList(CDList<CWaveClusterData>& list, int group, int disk) {
    (void)list, (void)group, (void)disk;
    return 0;
  }
  virtual int BackupWaveClusterData(CDList<CWaveClusterData>& list, int group, int disk) {
    (void)list, (void)group, (void)disk;
    return 0;
  }
  virtual int RestoreWaveClusterData(int group, FileVolume* volume, FileMap* map) {
    (void)group, (void)volume, (void)map;
    return 0;
  }

 protected:
  // For the hardware engine, whose status poll and callbacks move these.
  void SetCurSample(SampleNumber at) { curSample = at; }
  void SetPendingStopSample(SampleNumber at) { pendingStopSample = at; }
  void SetDelayedGoFlag(int on) { delayedGoFlag.store(on, std::memory_order_relaxed); }
  void SetDelayedGo(int direction, unsigned long count) {
    delayedGoDirection = direction;
    delayedGoCount = count;
  }
  // A cue begun from start at the time given; ended sets the flag back.
  void BeginCue(SampleNumber target, SampleNumber start, int64_t time) {
    cueSample = target;
    cueStartSample = start;
    cueStartSysTime = time;
    cueAndGoFlag = DelayedGoFlag();
    cueFlag = 1;
  }
  void EndCue() { cueFlag = 0; }
  void CueAndGoFlag(int on) { cueAndGoFlag = on; }
  void SetArmMasks(PhysMask record, PhysMask monitor) {
    armMask.store(record, std::memory_order_relaxed);
    monitorMask.store(monitor, std::memory_order_relaxed);
  }
  // The shuttle limits the audio board gives, Hz.
  void SetScrubRates(int32_t least, int32_t most) {
    minScrubRate = least;
    maxScrubRate = most;
  }
  // The boards' tracks; more than the masks hold cannot be addressed.
  void SetNumTracks(int tracks) {
    numTracks = tracks < 0                          ? 0
                : tracks > BaseChannelMask::kTracks ? BaseChannelMask::kTracks
                                                    : tracks;
  }

 private:
  // The controller's commands and the hardware engine's status poll move
  // these while other tasks read them.
  std::atomic<StateType> state{kStopped};
  std::atomic<SampleNumber> curSample{SampleNumber::ZeroBias()};
  SampleNumber pendingStopSample = SampleNumber::Immediate();
  SampleNumber autoPunchInSample = SampleNumber::Immediate();
  SampleNumber autoPunchOutSample = SampleNumber::Immediate();
  PhysMask autoPunchInArmMask;
  PhysMask autoPunchOutMonitorMask;
  // Set by the controller's commands, shown by the animation task's lamps.
  std::atomic<PhysMask> armMask{PhysMask()};
  std::atomic<PhysMask> monitorMask{PhysMask()};
  PhysMask savedArmMask;
  PhysMask savedMonitorMask;
  PhysMask muteMask;
  int32_t monitorMuted = 0;  // the analog I/O was muted by MonitorMute
  int32_t muteAudio = 0;
  long seekSpeed = 0;
  // The controller's task switches it while the animation task reads it.
  std::atomic<int32_t> synchronizer{0};
  int32_t timecodeSource = 1;
  int32_t triggerOwner = 0;
  RTXSemaphore* triggerLock;
  unsigned long thresholdLevel = 0;
  int64_t delayedGoSysTime = 0;
  // Set by the controller's pause and go, read by the 9-pin task's status.
  std::atomic<int32_t> delayedGoFlag{0};
  int32_t delayedGoDirection = 1;
  unsigned long delayedGoCount = 0;
  // The cue sets them on the controller's task while the sync card's thread
  // reads them for the timecode it sends.
  std::atomic<int32_t> cueAndGoFlag{0};
  std::atomic<int32_t> cueFlag{0};
  SampleNumber cueSample;
  SampleNumber cueStartSample;
  int64_t cueStartSysTime = 0;
  // A mount or unmount sets it on the controller's or a dialog's task while
  // the animation task reads it for the LCD's status line.
  std::atomic<int32_t> mountedFlag{0};
  int32_t audioFormat = 0;
  int32_t tracksPerDisk = 0;
  int32_t diskConfig = 0;
  std::atomic<int16_t> powerLevels[BaseChannelMask::kTracks] = {};
  std::atomic<int16_t> peakLevels[BaseChannelMask::kTracks] = {};
  // Fed and read only by SendLevels on the engine's task; a reset from
  // another task (a dead controller) is asked for here and done there.
  RunningAverage* levelAverages[BaseChannelMask::kTracks];
  std::atomic<bool> averagesReset{false};
  // A rate change sets it on the controller's task while the animation task
  // reads it.
  std::atomic<ChannelMaskTemplate<PhysicalChannelMaskType>> installedTracks{
      ChannelMaskTemplate<PhysicalChannelMaskType>(0xFFFFFF, 0xFFFFFF)};
  SampleNumber lastValidSample{4147200000LL - 1};
  SampleNumber firstValidSample{0};
  std::atomic<int32_t> errorTotal{0}, errorCritical{0}, errorDiskRead{0}, errorDiskWrite{0},
      errorHostPlay{0}, errorHostRecord{0}, errorHostSlow{0}, errorAssert{0};
  std::atomic<int32_t> groupDiskRead[kErrorGroups] = {}, groupDiskWrite[kErrorGroups] = {},
                       groupHostPlay[kErrorGroups] = {}, groupHostRecord[kErrorGroups] = {};
  static int32_t Load(std::atomic<int32_t> const& counter) {
    return counter.load(std::memory_order_relaxed);
  }
  SampleNumber firstWrapSample{-0x2000000LL};
  SampleNumber lastWrapSample{4147200000LL - 1 + 0x2000000LL};
  SampleNumber syncOffset{0};
  int32_t freewheelFrames = 0;
  int32_t videoRate = 0;
  int32_t syncOutput = 0;
  int32_t syncFrames = 0;
  int32_t analogIn = 0;
  int32_t analogOut = 0;
  int32_t digitalFormat = 0;
  int32_t digitalRouting = -1;
  int32_t pllLockDisabled = 0;
  // Set from dialogs and the 9-pin transport too, read on the tick.
  std::atomic<int64_t> lockIndDeadline{0};
  int32_t syncSignFlag = 0;
  int32_t numTracks = 24;
  int32_t boardTracks = 24;
  int32_t playbackTracks = 24;
  int32_t liveRecord = 0;
  PhysMask playbackMask{0xFFFFFF, 0};
  ::RegionList* regionLists[BaseChannelMask::kTracks] = {};
  struct NewRegionQueues;
  NewRegionQueues* newRegions = nullptr;
  PhysMask waveRecordMask;
  void DeleteNewRegions();
  unsigned long playSpeed = 48000;
  // A rate change sets it on the controller's task while the engine's timer
  // thread reads it for the meters.
  std::atomic<unsigned long> sampleRate{48000};
  int32_t minScrubRate = 24000;
  int32_t maxScrubRate = 50000;
  PhysMask soloMask{0xFFFFFF, 0xFFFFFF};
  PhysMask zoomSoloMask;
  int32_t zoomSoloFlag = 0;
  QD6WaveStore* waveStore = nullptr;
  SampleNumber startSmpteOutSample = SampleNumber::ZeroBias();
  int32_t analogIOUsable = 1;
};

// Non-zero when the engine runs without hardware (its start-up failed).
extern int32_t QD6_FakeFlag;

// The engine; null until the controller has created it.
extern QD6* theQD6;

// The boards' peak word of each track (the sample's 24 bits from bit 8), as
// the last status poll read it; the service screens read it without a lock.
extern std::atomic<int32_t> QD6_PeakLevel[BaseChannelMask::kTracks];
