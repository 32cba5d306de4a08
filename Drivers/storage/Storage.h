// The storage engine: the recording engine's one entry to the audio disks.
// It owns one storage device per disk id 0 to 15 and passes each request on:
// transport, play-list, cluster, group and render commands to the device of
// id 0 (the DSP board carries every disk at once), raw SCSI, sectors,
// geometry, backup and restore to the device of the id the request names.
//
// The host play-list path (StorageHost.cpp) moves clusters through the host
// instead of the board; it runs only while the switch `hadi` is set, which
// nothing in the program does.
#pragma once

#include <atomic>
#include <cstdint>

#include "ChannelMask.h"
#include "ClusterID.h"
#include "Drivers/BoardCallbacks.h"
#include "Munge.h"
#include "Playlist.h"
#include "SampleNumber.h"

class RTXQueue;
class StorageDevice;

class Storage {
 public:
  typedef ChannelMaskTemplate<PhysicalChannelMaskType> Mask;
  using DoneFn = BoardCallbacks::DoneFn;
  using MoreListsFn = BoardCallbacks::MoreListsFn;
  using MoreClustersFn = BoardCallbacks::MoreClustersFn;
  using RecordedFn = BoardCallbacks::RecordedFn;
  using ErrorFn = BoardCallbacks::ErrorFn;

  static constexpr int kDevices = 16;
  static constexpr int kTracks = 24;
  static constexpr int kDisks = 8;
  static constexpr int kBuffers = 4;  // track buffers of the host path
  static constexpr unsigned long kHostBufferBytes = 0x20000;
  static constexpr int kSenseBytes = 32;

  // Request flags of the host path.
  enum RequestFlags : unsigned char {
    kNoFlags = 0,
    kFirst = 0x04,
    kReverse = 0x08,
    kStartWord = 0x10,
    kPunchOut = 0x20,
    kWriteCluster = 0x40,
    kReport = 0x80,
  };

  // Makes the one instance. forcedType 0 lets the probe choose the device
  // kind of ids 0 to 7, 1 forces the accelerator board, 2 the host SCSI card.
  static Storage* Create(int forcedType);
  explicit Storage(int forcedType);
  // A bus-only engine: every id a disk on the host bus, opened when first
  // used; it probes nothing and makes no board driver.
  Storage();
  // Clears theStorage and deletes the devices.
  virtual ~Storage();
  Storage(Storage const&) = delete;
  Storage& operator=(Storage const&) = delete;

  // Initialises the 16 devices and the host path's queue when the board came
  // up (or is not needed); the board status.
  int Initialize();
  void Shutdown();
  // Installs the one set of the engine's callbacks (BoardCallbacks).
  void InstallCallbackFunctions(DoneFn done, MoreListsFn moreLists, MoreClustersFn moreClusters,
                                RecordedFn recorded, ErrorFn error);
  void Dump(unsigned long flags);
  int InitializeID(int id);

  // ---- the device of id 0 ----
  int NumTracks() const;
  bool IsTrackValid(int track) const;
  // Record mirroring belongs to the first storage device: the DSP board when
  // one is loaded; the host card's bus cannot mirror.
  virtual bool CanMirrorDisks() const;
  int CanDoSeamlessPunch(int) const { return 1; }
  int SetSampleCount(SampleNumber start, SampleNumber end, SampleNumber length);
  int Direction(unsigned char forward);
  int WriteVerify(int on);
  int SampleSize(int size);
  int EnableCompression(int on);
  void InitCopyBufferClusters(ClusterID const* clusters, int count);
  int AssignChannels(Mask play, Mask record, int mode);
  int MorePlaylists(unsigned char track, Playlist const* entries, int first);
  int MoreClusters(unsigned char disk, ClusterID const* ids, int first);
  int GroupTracks(unsigned char group, Mask tracks, int reset);
  int Cue(unsigned char track, unsigned char listIndex, unsigned long offset);
  int ScrubbingUpdate(Mask tracks);
  int Slip(Mask tracks, int amount, unsigned short* result);
  int SlipAndCue(Mask tracks, SampleNumber at);
  int ComputeMungeBlock(MungeOp const* ops, unsigned short count, int samplesPerCluster);
  int ReverseAudio(Playlist const* sources, ClusterID const* destinations, int n,
                   int samplesPerCluster);
  int GainChange(Playlist const* sources, ClusterID const* destinations, unsigned long a,
                 unsigned long b, unsigned long c, unsigned long d, unsigned long n,
                 int samplesPerCluster);
  int GetSense(unsigned char* sense);
  int FillMemory(unsigned long value);
  virtual int ResetSCSITransfers(int id);
  virtual int ResetSCSIBus();
  // Whether the bus needs no recovery time after ResetSCSIBus.
  virtual bool BusSettlesAtOnce();
  int ResetSCSIQueue();
  // (-1, -1) turns it off.
  virtual int SetRecordMirror(int source, int dest);

  // ---- the device of the id named ----
  // One command block to an id. count: the byte count, bit 19 set for data
  // out; sense: 32 bytes, cleared first. 0 success, 13 no device or not
  // issued, 14 check condition (sense filled), 15 busy, 12 other failure.
  // A first check condition with sense key 3 or 4, or without sense data,
  // is repeated once. A non-zero mode is a negotiation message, answered 0.
  virtual int DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long count, void* data,
                     unsigned char* sense, int timeoutSeconds, int mode);
  virtual int ReadSectors(unsigned char id, unsigned long first, unsigned short count, void* buffer,
                          unsigned char* sense, unsigned short sectorSize, int timeoutSeconds);
  virtual int WriteSectors(unsigned char id, unsigned long first, unsigned short count,
                           void const* buffer, unsigned char* sense, unsigned short sectorSize,
                           int timeoutSeconds);
  // id is the tape's; the clusters name their own disks.
  int BackupClusters(unsigned char id, ClusterID const* clusters, unsigned short count,
                     unsigned short* done, unsigned char* sense, int timeoutSeconds);
  int RestoreClusters(unsigned char id, ClusterID const* clusters, unsigned short count,
                      unsigned short* done, unsigned char* sense, int timeoutSeconds);
  virtual int SetSectorSize(unsigned char id, unsigned short sectorSize, int tags);
  virtual int SetClusterSize(unsigned char id, unsigned long sectorsPerCluster,
                             unsigned long firstCluster, int multiplier);
  // By the disks of the first clusters; a device that cannot copy or zero
  // by itself gets the buffered fall-back, cluster by cluster.
  int CopyClusters(ClusterID const* from, ClusterID const* to, unsigned short count,
                   unsigned char* sense, int timeoutSeconds);
  int ZeroClusters(ClusterID const* clusters, unsigned short count, unsigned char* sense,
                   int timeoutSeconds);

  // Bytes per sample frame of the audio volume, to every device.
  void SetByteRatio(int ratio);
  // The board's edit boundary of a sample position (mode 0), low 32 bits.
  unsigned long ValidClusterBoundary(unsigned long samples) const;

  // ---- the host path (StorageHost.cpp) ----
  int InitializeThread();
  void ShutdownThread();
  int RequestMoreAudio();
  int ReadRequest(int track, int buffer, unsigned char flags);
  int WriteRequest(int track, int buffer, unsigned char flags, unsigned long spare,
                   unsigned long word);
  int ReadCluster(int track, int buffer, ClusterID* cluster);
  int WriteCluster(int track, int buffer, ClusterID* cluster);

  // The device of an id (null outside 0 to 15).
  StorageDevice* Device(int id) const;
  int BoardStatus() const { return boardStatus; }
  int TrackGroup(int track) const { return groups[track]; }
  // The host path's per-track state, for its callers and tests.
  struct TrackState {
    int step = 0;
    Playlist inFlight[kBuffers];
    uint16_t flags[kBuffers] = {};
    ClusterID clusters[kBuffers];
    int entry = 0;               // in-flight entry being played
    unsigned long position = 0;  // sample position in it
    unsigned long lastStart = 0;
    Playlist reports[kBuffers];  // recorded entries held until written
    bool reportHeld[kBuffers] = {};
  };
  struct BufferState {
    int half = 0;
    int index = 0;
  };
  TrackState const& Track(int track) const { return trackState[track]; }
  BufferState const& ListState(int track) const { return bufferState[kDisks + track]; }
  BufferState const& FreeState(int disk) const { return bufferState[disk]; }
  Playlist const* ListCopy(int track, int half) const { return lists[track][half]; }
  unsigned char* HostBuffer(int track, int buffer) const { return hostBuffers[track][buffer]; }
  int PendingRequests() const { return pending.load(); }
  bool ThreadRunning() const { return thread >= 0; }

  // ---- class-wide settings ----
  static int TracksPerGroup() { return tracksPerGroup; }
  static void TracksPerGroup(int n) { tracksPerGroup = n; }
  static int ChannelsPerDisk() { return channelsPerDisk; }
  static void ChannelsPerDisk(int n) { channelsPerDisk = n; }
  // The device path of a SCSI id on the storage card's bus, and the bus's
  // folder (present when the card is).
  static void TargetPath(unsigned int id, char* path, int size);
  static char const* BusPath();
  // The open descriptor of the host ATAPI device driver, negative when none.
  static int ATAPIDriver() { return atapiDriver; }
  static void SetATAPIDriver(int descriptor) { atapiDriver = descriptor; }
  // The ATAPI MMC-2 setting: whether a writable optical drive is connected
  // to the host (set when the storage engine is made; off until then).
  static bool UseATAPI_MMC2() { return useATAPI_MMC2; }
  static void UseATAPI_MMC2(bool on) { useATAPI_MMC2 = on; }
  // The most clusters one cluster request (copy, zero, backup, restore,
  // reverse, gain) may name; callers split longer runs.
  static int MaxClusters() { return kMaxClusters; }
  // The host play-list switch; nothing in the program sets it.
  static int hadi;

 private:
  static constexpr int kMaxClusters = 32;
  static int atapiDriver;
  static bool useATAPI_MMC2;
  static int tracksPerGroup;
  static int channelsPerDisk;

  void Allocate();
  int BusSectors(bool write, unsigned char id, unsigned long first, unsigned short count,
                 void* buffer, unsigned char* senseArea, unsigned short sectorSize,
                 int timeoutSeconds);
  static int32_t ThreadEntry(void* data);
  void ThreadLoop();
  int TakeFreeCluster(int disk, ClusterID* cluster);
  void Report(int track, Playlist entry);

  int boardStatus = 0;
  bool busOnly = false;
  StorageDevice* devices[kDevices] = {};
  int writeVerify = 0;
  SampleNumber playStart, playEnd, playLength;
  unsigned char direction = 0;
  bool hostBuffersMade = false;
  unsigned char* hostBuffers[kTracks][kBuffers] = {};
  unsigned char* sense = nullptr;
  int groups[kTracks] = {};
  ClusterID* freeClusters[kDisks][2] = {};
  Playlist* lists[kTracks][2] = {};
  BufferState bufferState[kDisks + kTracks];
  TrackState trackState[kTracks];
  std::atomic<int> pending{0};
  int punchOuts = 0;
  int silentRequests = 0;

  RTXQueue* queue = nullptr;
  int32_t thread = -1;
  std::atomic<bool> quit{false};
};

// The storage engine; null until the recording engine makes it.
extern Storage* theStorage;
// The DSP boards the T31 driver loaded (0, 1 or 2); it owns the count.
extern int cardCount;
