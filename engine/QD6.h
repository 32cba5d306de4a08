// The recording engine object, as far as others need it so far: the counter
// of failed assertions that the engine's error statistics include, the disk
// groups that tracks record to, and what the controller's task and tick call.
// This base engine stands for a machine without boards: 48 tracks, all
// installed, and polls that find nothing to do.
#pragma once

#include <atomic>
#include <cstdint>

#include "ChannelMask.h"
#include "ClusterID.h"
#include "FileID.h"
#include "SampleNumber.h"

class AudioFile;
class ClusterMap;
class Directory;
class FileImage;
class FileMap;
class FileVolume;
class LongOpBlock;
class Region;
class RegionList;
struct MungeOp;
struct Playlist;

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
  // A delayed start began on the boards: 1 play, 2 record.
  virtual void EngineState(int state, int flag) { (void)state, (void)flag; }
};

class QD6 {
 public:
  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;
  // 0 stopped, 1 rolling (play, record, chase), 2 seeking (shuttle, scrub).
  enum StateType { kStopped = 0, kRolling = 1, kSeeking = 2 };

  QD6() = default;
  virtual ~QD6() = default;
  QD6(QD6 const&) = delete;
  QD6& operator=(QD6 const&) = delete;

  // Makes theQD6 unless an engine exists already (a board's engine or a
  // test's may be installed first).
  static void Create();
  // Deletes theQD6.
  static void Quit();

  // On the controller task, once, when it starts.
  virtual void Initialize() {}
  // The status poll of meters and position, on the timer task.
  virtual void TimerThread() {}
  // The periodic work, from the controller's tick.
  virtual void Tick() {}
  virtual void ShowDebugStatus();
  // The last latched 24-bit hardware counter; 0 (success) or a status.
  virtual int ReadLastCounter(unsigned long* counter);
  virtual int ConfigDisks(int config);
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
  int GetSynchronizer() const { return synchronizer; }
  virtual int SetSynchronizer(int type) {
    synchronizer = type;
    return 0;
  }
  int DelayedGoFlag() const { return delayedGoFlag; }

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
  PhysMask ArmMask() const { return armMask; }
  PhysMask MonitorMask() const { return monitorMask; }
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
  virtual int GetNewFile(FileID* id, int a, unsigned long b, int c, int d) {
    (void)a, (void)b, (void)c, (void)d;
    if (id != nullptr) *id = FileID();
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
  virtual int OpenRecordStreams() { return 0; }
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
    (void)level;
    return 0;
  }
  virtual void SetSyncMarkTriggerMode(int mode) { (void)mode; }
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
  virtual int IsMountedAudioVolume(int volume) const {
    (void)volume;
    return 0;
  }
  // 0: no synchroniser without the sync hardware.
  virtual int NewSynch() { return 0; }
  virtual void SetSMPTEOut(SampleNumber at) { (void)at; }

  // ---- disks and settings ----
  virtual int Mount();
  virtual int Unmount(int eject);
  int MountedFlag() const { return mountedFlag; }
  virtual int SetAudioFormat(int code);
  int AudioFormat() const { return audioFormat; }
  virtual int SetXfadeTime(unsigned long play, unsigned long recStart, unsigned long recStop);
  virtual int SetVerifyFlag(int on);
  // Clears the meter levels.
  void ResetLevels() { resetLevelsCount.fetch_add(1, std::memory_order_relaxed); }
  int ResetLevelsCount() const { return resetLevelsCount.load(std::memory_order_relaxed); }

  int NumTracks() const { return BaseChannelMask::kTracks; }
  ChannelMaskTemplate<PhysicalChannelMaskType> InstalledStorageTracksMask() const {
    return installedTracks;
  }
  ChannelMaskTemplate<PhysicalChannelMaskType> InstalledAudioTracksMask() const {
    return installedTracks;
  }
  void InstalledTracksMask(ChannelMaskTemplate<PhysicalChannelMaskType> mask) {
    installedTracks = mask;
  }
  static int TrackCount(ChannelMaskTemplate<LogicalChannelMaskType> mask);

  // One failed assertion, from any thread.
  void IncErrorAssert() { errorAssert.fetch_add(1, std::memory_order_relaxed); }
  int32_t ErrorAssert() const { return errorAssert.load(std::memory_order_relaxed); }

  // Disk groups: physical track t records to group t / tracks per disk
  // (8 while the engine has no value of its own).
  int TracksPerDisk() const { return tracksPerDisk > 0 ? tracksPerDisk : 8; }
  void TracksPerDisk(int count) { tracksPerDisk = count; }
  int Track2Group(int track) const { return track / TracksPerDisk(); }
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

 protected:
  // For the hardware engine, whose status poll and callbacks move these.
  void SetCurSample(SampleNumber at) { curSample = at; }
  void SetPendingStopSample(SampleNumber at) { pendingStopSample = at; }
  void SetDelayedGoFlag(int on) { delayedGoFlag = on; }
  void SetArmMasks(PhysMask record, PhysMask monitor) {
    armMask = record;
    monitorMask = monitor;
  }

 private:
  StateType state = kStopped;
  SampleNumber curSample = SampleNumber::ZeroBias();
  SampleNumber pendingStopSample = SampleNumber::Immediate();
  SampleNumber autoPunchInSample = SampleNumber::Immediate();
  SampleNumber autoPunchOutSample = SampleNumber::Immediate();
  PhysMask autoPunchInArmMask;
  PhysMask autoPunchOutMonitorMask;
  PhysMask armMask;
  PhysMask monitorMask;
  PhysMask savedArmMask;
  PhysMask savedMonitorMask;
  PhysMask muteMask;
  int32_t monitorMuted = 0;
  int32_t muteAudio = 0;
  long seekSpeed = 0;
  int32_t synchronizer = 0;
  int32_t delayedGoFlag = 0;
  int32_t mountedFlag = 0;
  int32_t audioFormat = 0;
  int32_t tracksPerDisk = 0;
  int32_t diskConfig = 0;
  std::atomic<int32_t> resetLevelsCount{0};
  ChannelMaskTemplate<PhysicalChannelMaskType> installedTracks{0xFFFFFF, 0xFFFFFF};
  SampleNumber lastValidSample{4147200000LL - 1};
  SampleNumber firstValidSample{0};
  std::atomic<int32_t> errorAssert{0};
};

// The engine; null until the controller has created it.
extern QD6* theQD6;
