// The hardware engine: the engine interface over the DSP boards, reached only
// through the storage front end (theStorage), the audio device (theAudio) and
// the synchroniser (theSynchronizer), which Init brings up.
//
// The engine has no task of its own. Board messages are read only in Tick and
// in the wait loop PollWhileWaiting, both on the controller task, so the five
// board callbacks run there too. The status poll (TimerThread) runs on the
// timer task; the pause event is the one hand-over between the two.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "ChannelMask.h"
#include "RunningAverage.h"
#include "engine/ClusterStream.h"
#include "engine/PlayStreamHooks.h"
#include "engine/QD6.h"

class AudioFile;
class DirEntry;
class Directory;
class FileVolume;
class Playlist;
class RTXEvent;
class SyncSlave;

// The measured output speed and the jog interpolation's, in samples a
// second, written by the status poll.
extern std::atomic<int> QD6_outputSpeed;
extern std::atomic<int> QD6_interSpeed;

class RealQD6B : public QD6 {
 public:
  // The progress of a stop; the names appear in the debug log.
  enum PausingMode { NoPausing = 0, Wait4Done = 1, Wait4Tick = 2 };
  // Every wait for the boards gives up after this long without completion.
  static constexpr long long kWaitGiveUpMicros = 11000000;
  static constexpr int kGroups = 10;

  RealQD6B();
  ~RealQD6B() override;

  // The hardware start-up: 1 when the boards came up, 0 when not (the SCSI
  // layer's init flag gets the same).
  static int Init();
  // Creates and initialises storage, audio and synchroniser (each unless it
  // exists); 0 or the first failing status.
  static int InitHardware();
  // The waveform buffers are set at the first mount: their fill is made on
  // a thread of its own, started once the start-up has only its waits
  // before that mount, so it takes no processor from the start-up's work.
  static void PrepareFirstMountFill();
  // Shuts the three down and deletes them.
  static int Quit();
  // The instance that board callbacks reach; null until Initialize.
  static RealQD6B* theRealQD6B;
  // Set by Init: nonzero when the hardware did not come up.
  static int FakeFlag();

  // The route functions installed in the audio and storage devices.
  static void RouteDone(unsigned char code);
  static void RouteMoreLists(unsigned char track, unsigned char direction);
  static void RouteMoreClusts(unsigned char group);
  static void RouteRecClust(unsigned char track, Playlist* list);
  static void RouteError(unsigned char code);

  void Initialize() override;
  // A chase slave for this engine, selected in the synchroniser (which owns
  // it); 1 when there is a synchroniser.
  int NewSynch() override;
  void TimerThread() override;
  void Tick() override;
  int ReadCounter(unsigned long* counter) override;
  int ReadLastCounter(unsigned long* counter) override;
  int ReadSyncTime(unsigned long* counter, SampleNumber* sample) override;
  int GetHardwareSample(SampleNumber* sample, unsigned long* counter, long long* time,
                        int board) override;
  int SendMoreClusters(int group, ClusterID const* clusters, int first) override;
  int SendMorePlaylists(int track, Playlist const* lists, int first) override;
  int CuePlayStream(int track, unsigned char index, unsigned long offset) override;
  int MungeClusters(MungeOp const* ops, int count, int flag) override;

  // ---- transport ----
  bool IsRolling() const override;
  SampleNumber RecStreamInSample(int track) const override;
  std::vector<std::pair<SampleNumber, SampleNumber>> RecInOutSamples(int track) const override;
  bool IsGoing() const { return status.load() == 4; }
  int Cue(SampleNumber at) override;
  int Go(int direction, unsigned long startCount) override;
  int Pause(SampleNumber at, int now) override;
  int PauseAndWait(SampleNumber at) override;
  int Seek() override;
  int SeekSpeed(long speed, unsigned long changeCount) override;
  int GetDirection() override { return direction; }
  int ForceDirection(int d) override;
  int SetDirection(int d) override;
  int SetJogDirection(int d) override;
  int CurrentVelocity() override;
  void FakeCue(SampleNumber at, int speed) override;
  // The synchronised jog of a rolling transport: on, shuttle at `velocity`
  // from `changeCount`; off, back to rolling.
  int SyncJog(int on, int velocity, unsigned long changeCount) override;
  void AbortSyncJog(unsigned long count) override;
  // Starts timecode output at a position ahead in the direction of travel.
  void SetSMPTEOut(SampleNumber at) override;
  // In the seeking state, sends the jog rate of the seek speed at `value`.
  int SetVCO(unsigned long value);

  // ---- arming and punching on the boards ----
  int Arm(PhysMask record, PhysMask monitor, SampleNumber at) override;
  int CancelAutoPunch() override;
  // Moving the whole timeline by a sample count while the boards run;
  // 1 when some track cannot take it in real time.
  int SlipDelta(int sampleCount, int goDirection, unsigned short* result) override;
  // The tracks of the mask (all installed when empty) that cannot take a
  // slip by this count in real time, and the room left either way.
  PhysMask CheckSlip(PhysMask mask, int sampleCount, int* forwardRoom, int* reverseRoom) override;
  // The controller's largest slip in samples.
  static void MaxSlipSamplesSource(long (*source)());
  // What that source gives; 0 without one.
  static long MaxSlipSamples();
  int SlipAmount(int track) const {
    return track >= 0 && track < BaseChannelMask::kTracks ? slipAmounts[track] : 0;
  }
  // Two arms reach the boards at least twice the play crossfade apart.
  int SetXfadeTime(unsigned long play, unsigned long recStart, unsigned long recStop) override;

  // ---- play streams: region lists, slip and reload ----
  // The way to the 48 play streams; the controller installs it.
  static PlayStreamHooks playStreamHooks;
  int SetRegionList(int track, ::RegionList* list) override;
  // Moves tracks against the timeline by a signed count; tracks the boards
  // cannot slip in real time are re-cued.
  int Slip(PhysMask mask, int sampleCount) override;
  // Rebuilds the prepared play lists of the tracks after their lists changed.
  int Reload(PhysMask mask) override;
  PhysMask DelayedSlipMask() const { return delayedSlipMask; }
  SampleNumber SlipCueSample() const { return slipCueSample; }

  // ---- routing, solo, mute and audio settings on the boards ----
  int SetIORouting() override;
  int SetDigitalRouting(int routing) override;
  int SetTrackSolo(PhysMask mask) override;
  int SetZoomTrackSolo(PhysMask mask, int on) override;
  int MuteAudio(int on) override;
  using QD6::MuteAudio;
  void MuteTracksMask(PhysMask mask) override;
  using QD6::MuteTracksMask;
  int SetVerifyFlag(int on) override;
  int SetAudioFormat(int format) override;
  // The physical tracks of the four 2-channel digital slots; -1 none.
  int DigitalInTrack(int slot) const { return slot >= 0 && slot < 4 ? digitalInTracks[slot] : -1; }
  int DigitalOutTrack(int slot) const {
    return slot >= 0 && slot < 4 ? digitalOutTracks[slot] : -1;
  }
  unsigned long XfadePlaySamples() const { return xfadePlaySamples; }
  unsigned long XfadeRecStartSamples() const { return xfadeRecStartSamples; }
  unsigned long XfadeRecStopSamples() const { return xfadeRecStopSamples; }
  long long MinArmSysTime() const { return minArmSysTime; }

  // ---- reverse and gain edits rendered on the boards ----
  // Regions are the project data's: the renderings read and make them
  // through these, which the controller installs.
  struct RenderRegion {
    SampleNumber start;
    SampleNumber offset;  // samples into the file
    SampleNumber length;
    FileID file;
    long samplesPerCluster = 0;
  };
  struct RenderHooks {
    int (*count)(::RegionList* list) = nullptr;
    bool (*region)(::RegionList* list, int i, RenderRegion* out) = nullptr;
    void (*add)(::RegionList* list, RenderRegion const& region, int atHead) = nullptr;
    long long (*clipboardLength)() = nullptr;
    // The edit selection: its start (biased) and length.
    void (*selection)(long long* start, long long* length) = nullptr;
  };
  static RenderHooks renderHooks;
  int ReverseAudio(int track, ::RegionList* from, ::RegionList* to) override;
  int GainChange(int track, ::RegionList* from, ::RegionList* to, double beginGainDb,
                 double endGainDb) override;

  // ---- board callbacks (controller task) ----
  int Done(unsigned char code);
  int MoreLists(unsigned char track, unsigned char direction);
  int MoreClusts(unsigned char group, int first);
  int RecClust(unsigned char track, Playlist* list);
  int Error(unsigned char code);
  // One step of every wait for the boards: drains their messages; -1 once
  // the give-up time has passed since `start` (microseconds).
  int PollWhileWaiting(long long start);

  // The status poll: transport status, position, speed.
  int GetStatus();
  // Moves a start counter that lies too close ahead to the nearest one the
  // boards can reach.
  void CheckCounterHeadroom(unsigned long* count, char const* name, unsigned long* headroom);
  // Moves a stop position that lies too close ahead (or behind) to the
  // nearest one the boards can still reach.
  void CheckSampleHeadroom(SampleNumber* at, char const* name);

  int Status() const { return status.load(); }
  int PausingModeNow() const { return pausingMode.load(); }
  int EndOfTapeMode() const { return endOfTapeMode.load(); }
  PhysMask CueingMask() const { return cueingMask; }
  PhysMask OutOfSpaceMask() const { return outOfSpaceMask; }
  PhysMask PunchedOutMask() const {
    std::lock_guard<std::mutex> guard(punchedOutLock);
    return punchedOutMask;
  }
  PhysMask AssignedPlayMask() const { return assignedPlayMask; }
  unsigned long ScrubRate() const { return scrubRate; }
  int ErrorCount(int kind, int group) const;
  int IsValidAudioTrack(int track) const;
  // ---- disk groups and recording capacity ----
  int ConfigDisks(int mode) override;
  // What the mount found for a group: its current volume (id, and the volume
  // its cluster stream draws from; null uninstalls the group) and the space
  // on it. -1 for a group outside 0 to 9.
  int SetGroupVolume(int group, int volumeId, FileVolume* volume);
  // Re-reads the free space of every installed group's volume.
  void UpdateGroupSpace();
  int InstalledFlag(int group) const;
  int Group2Volume(int group) const override;
  unsigned long DiskFree(int group) const override;  // kilobytes
  unsigned long DiskTotal(int group) const;
  unsigned long DiskBlocksFree(int group) const { return 2 * DiskFree(group); }
  // Recording seconds these kilobytes hold for one track at the song rate.
  long Kbytes2Seconds(unsigned long kbytes) const;
  unsigned long TrackSeconds(int group) const;
  unsigned long TrackKsamples(int group) const;
  // Per armed track of the group; 0xFFFFFFFF when none of its tracks is armed.
  unsigned long RecSeconds(int group, PhysMask armed) const;
  long RecKsamples(int group, PhysMask armed) const override;
  // The least over the installed groups; 0xFFFFFFFF when none is installed.
  unsigned long LeastTrackSeconds() const;
  int LeastRecSeconds(PhysMask armed) const override;
  unsigned long LeastRecKsamples(PhysMask armed) const override;
  // The tracks the installed groups can record.
  PhysMask StorageTracksMask() const { return storageTracks; }

  // ---- audio disks: mount, folders and disk modes ----
  // The disk preferences the disk modes read; the shell copies them here
  // before it mounts.
  struct DiskPrefs {
    int singleDiskConfigID = -1;
    int customTracksPerDisk = 8;
    int customGroupMask[8] = {};
    int seamless64k = 0;
  };
  static DiskPrefs diskPrefs;
  static constexpr int kVolumes = 10;

  void GroupVolume(int volume, int group, int disk);
  int Volume2Group(int volume) const override;
  int Volume2Disk(int volume) const override;
  int GroupFirstVolume(int group) const override;
  int File2Volume(FileID id) const override;
  FileVolume* Volume(int volume) const override;
  FileVolume* SaveVolume() const override;
  FileVolume* OpSysVolume() const override { return sysVolume; }
  Directory* AudioDir(int volume) const override;
  Directory* ProjectDir(int volume) const override;
  Directory* BackupDir(int volume) const override;
  Directory* RestoreDir(int volume) const override;
  Directory* RecoveryDir(int volume) const override;
  Directory* WaveformDir(int volume) const;
  int IsMountedAudioVolume(int volume) const override;
  int VolumeSeconds(int volume) const override;
  void SetChannelsPerDisk() override;
  void SwitchVolume(int group, int volume) override;
  int Mount() override;
  int Unmount(int eject) override;
  int CreateDirectories(FileVolume* volume, int id, int mode, int unused);
  // Formats a volume: kind 1 audio, 64 native-BWAV audio, 8 archive, 16
  // HFS, 32 export disk.
  int InitDisk(int volume, int clusterBytes, int metaClusters, int kind, int withWaveforms,
               int unused) override;
  int InitArchiveDisk(int volume, int unused, int clusterBytes) override;
  // Loads the system files of the volume of the path's drive letter into
  // the seven images (only the two boot images with bootOnly).
  void LoadSystem(char const* path, FileImage* images, int bootOnly, int write) override;
  int CheckAudioFiles();
  int CheckProjectFiles();
  int ResetVolume(int volume) override;
  int AreVolumesDirty() const override;
  int MakeDirtyVolumes() override;
  int UpdateVolumes() override;
  // Every volume checks its cache; the first failure. (The interface's
  // CheckVolumes() keeps its own body.)
  using QD6::CheckVolumes;
  int CheckVolumes(int flag);
  int ResetSpaceOnVolumes();
  // ---- audio files and disk space ----
  // What the file side asks of the controller and project data above the
  // engine; the controller installs them. Null: the engine's own figures.
  struct FileHooks {
    int (*sampleRate)() = nullptr;      // the song's sample rate
    int (*bytesPerSample)() = nullptr;  // of the song's audio format
    int (*curProject)() = nullptr;      // the current project's number
    // The Broadcast-WAV description of a project's track at a time.
    void (*describe)(char* text, int size, int project, int track, SampleNumber time) = nullptr;
    void (*projectDirty)() = nullptr;  // the flattened project needs saving
    int (*archiverState)() = nullptr;  // -1 without an archiver
    // The file of a region, and giving it another one.
    FileID (*regionFile)(Region const* region) = nullptr;
    void (*setRegionFile)(Region* region, FileID file) = nullptr;
    // Records a renamed file (old id, new id) for the projects' regions.
    void (*mapFile)(FileMap* map, unsigned long oldID, unsigned long newID) = nullptr;
    // Marks the clusters a region uses; a status.
    int (*markClusters)(ClusterMap* map, Region const* region) = nullptr;
  };
  static FileHooks fileHooks;
  // Entry n of a folder, unless it is the folder's own, its parent's, empty
  // or a long-name slot.
  DirEntry* GetEntry(Directory* dir, int n) const;
  // Crossfades are rendered only on the boards.
  int IsReal() const override { return 1; }
  int GetBestVolume(int group) override;
  int GetBestVolume(int group, unsigned long bytes);
  AudioFile* GetNewFile(FileID* id, int track, unsigned long bytes, int rate,
                        int bytesPerSample) override;
  AudioFile* GetNewVolumeFile(int volume, FileID* id, int track, unsigned long bytes, int rate,
                              int bytesPerSample, SampleNumber time) override;
  AudioFile* GetFile(FileID id) override;
  void UpdateFileInfo(AudioFile* file, unsigned long first, unsigned long second, SampleNumber time,
                      int track, int project, int extra, int quiet) override;
  int DeleteFile(FileID id, int quiet) override;
  void UpdateDiskFull(int flag) override;
  ClusterID Logical(ClusterID id) const override;

  // ---- file marks, sharing, space reclaim and conversion ----
  int ClearMarks() override;
  int MarkRegion(Region* region, int format, int owner, ClusterMap* map) override;
  int MapSharedFiles(FileMap* map) override;
  int ShareRegion(Region* region, FileMap* map) override;
  int BlockCount() const override;
  int MakePortable() override;
  int ConvertAll(FileMap* map) override;
  int CleanupProjects() override;
  int EraseAll() override;
  int ReclaimSpace() override;

  // The volume id holding an audio file in the wrong disk slot; -1 none.
  int WrongDiskID() const override { return wrongDiskID; }

  // The free-cluster supply of a disk group (0 to 9).
  ClusterStream& ClusterStreamOf(int group) { return clusterStreams[group]; }

  // ---- waveform overview rebuild, backup and restore ----
  int MakeWaves(LongOpBlock* busy, int lastOnly) override;
  int CreateWaveClusterData(int group, LongOpBlock* busy) override;
  int CreateLastClusterWaveData(int group, LongOpBlock* busy) override;
  int WriteWaveClusterData(int sort) override;
  int MakeBackupClusterList(CDList<CWaveClusterData>& list, int group, int disk) override;
  int BackupWaveClusterData(CDList<CWaveClusterData>& list, int group, int disk) override;
  int RestoreWaveClusterData(int group, FileVolume* volume, FileMap* map) override;
  int ReadWaveClusterData(int group, FileVolume* volume);
  int RemapWaveClusterData(FileMap* map);
  // The volume id of disk d of group g; -1 none.
  int GroupDiskVolume(int group, int disk) const;

 private:
  void SetPausingMode(int mode, char const* reason);
  void SetEndOfTapeMode(int mode, char const* reason);
  int GoWithLimits(unsigned long startCount);
  void MeasureSpeed(unsigned long counter, unsigned long dspTime);
  void Notify(SampleNumber at);

  std::atomic<int> status{2};
  // Set by the controller's task, read with the scrub rate for the velocity
  // on the sync card's interrupt thread.
  std::atomic<uint8_t> direction{1};
  PhysMask outOfSpaceMask;
  PhysMask assignedPlayMask;
  // Set as a record stream hands over a punched-out track, cleared by the
  // tick and the stop, narrowed by an arm (which the link's and the dialog
  // task also make).
  mutable std::mutex punchedOutLock;
  PhysMask punchedOutMask;      // guarded by punchedOutLock
  int64_t punchOutSysTime = 0;  // guarded by punchedOutLock
  std::atomic<int> endOfTapeMode{NoPausing};
  std::atomic<int> pausingMode{NoPausing};
  std::atomic<int> pauseEventWanted{0};
  RTXEvent* pauseEvent = nullptr;
  PhysMask cueingMask;
  // Counted down by the controller's tick, read by the status poll.
  std::atomic<int> smpteOutDelay{0};
  std::atomic<unsigned long> scrubRate{0};
  int errorHoldoff = 0;
  // The periodic error report: ticks until the next, and the total then.
  int reportHoldoff = 0;
  int32_t reportedErrorTotal = 0;
  void ReportErrors();
  int pollCounter = 0;
  std::atomic<unsigned long> lastCounter{0};
  // The speed measurement of the status poll.
  bool measured = false;
  // Where each recording track's pass began (0: not recording), and the
  // overview index of the last poll, for the live waveform.
  SampleNumber recInSamples[BaseChannelMask::kTracks];
  // What the display reads of them: each track's pass start and the
  // stretches recorded before in this roll, under their own lock.
  mutable std::mutex recShownLock;
  SampleNumber recInShown[BaseChannelMask::kTracks];
  std::vector<std::pair<SampleNumber, SampleNumber>> recInOut[BaseChannelMask::kTracks];
  uint32_t lastWaveIndex = 0;
  long long lastSysTime = 0;
  unsigned long lastDSPTime = 0;
  unsigned long lastSpeedCounter = 0;
  RunningAverage* timeAvg = nullptr;
  RunningAverage* freqAvg = nullptr;
  unsigned long lastSyncCounter = 0;
  unsigned long prevSyncCounter = 0;
  unsigned long minCounterHeadroom = 0xFFFFFFFF;
  long long minSampleHeadroom = 0x7FFFFFFF;
  struct DiskGroup {
    int installed = 0;
    int volume = -1;
    // The engine's tick figures them on the controller's task while the
    // display's renderer reads them for the groups' minutes left.
    std::atomic<unsigned long> freeKBytes{0};
    std::atomic<unsigned long> totalKBytes{0};
    void Reset() {
      installed = 0;
      volume = -1;
      freeKBytes = 0;
      totalKBytes = 0;
    }
  };
  void SetAllTracksMask();
  unsigned long SongRate() const;

  // The disk side's tables, by volume id 0 to 9; the folder handles are
  // held locked while kept.
  void FillDiskTables(int mode);
  FileID RegionFile(Region const* region) const;
  static void MapFile(FileMap* map, unsigned long oldID, unsigned long newID);
  void Describe(char* description, int project, int track, SampleNumber time) const;
  void ReleaseDir(Directory** slot);
  int OpenDirs(Directory** table, char const* pattern, bool audio);
  bool MountAudioDisk(int id, unsigned long reserve);
  void MountWaveforms();
  // The waveform cache's memory mode: four layers where the boards interleave.
  static int WaveMemoryMode();
  Directory* projectDirs[kVolumes] = {};
  Directory* audioDirs[kVolumes] = {};
  Directory* backupDirs[kVolumes] = {};
  Directory* restoreDirs[kVolumes] = {};
  Directory* recoveryDirs[kVolumes] = {};
  Directory* waveformDirs[kVolumes] = {};
  FileVolume* volumes[kVolumes] = {};
  int volumeGroup[kVolumes] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int volumeDisk[kVolumes] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int groupVolumes[kGroups][kVolumes];
  // The save volume is kept past an unmount; the file system may make the
  // volume of its id anew meanwhile (a disk copy probes both disks afresh),
  // so it is found again by its id.
  FileVolume* saveVolume = nullptr;
  int saveVolumeId = -1;
  FileVolume* sysVolume = nullptr;
  int wrongDiskID = -1;
  // The last arm sent to the boards, and the least time between two.
  long long lastArmSysTime = 0;
  long long minArmSysTime = 0;
  int slipAmounts[BaseChannelMask::kTracks] = {};
  SyncSlave* chaseSlave = nullptr;  // the synchroniser's, while selected
  // A pending slip-and-cue: its position (0 none) and tracks.
  SampleNumber slipCueSample{0};
  PhysMask delayedSlipMask;
  // What the boards hear: solo, narrowed to the monitored inputs while audio
  // is muted; and the monitor set, empty while stopped or winding when the
  // preference mutes the inputs then.
  PhysMask AudibleMask(int muted, PhysMask monitor) const;
  PhysMask MonitorMaskSent(PhysMask monitor) const;
  int digitalInTracks[4] = {-1, -1, -1, -1};
  int digitalOutTracks[4] = {-1, -1, -1, -1};
  unsigned long xfadePlaySamples = 0;
  unsigned long xfadeRecStartSamples = 0;
  unsigned long xfadeRecStopSamples = 0;
  int diskMode = 0;
  ClusterStream clusterStreams[kGroups];
  DiskGroup groups[kGroups];
  PhysMask groupMasks[kGroups];
  PhysMask storageTracks;
  int errorRead[kGroups] = {};
  int errorWrite[kGroups] = {};
  int errorList[kGroups] = {};
  int errorClust[kGroups] = {};
};
