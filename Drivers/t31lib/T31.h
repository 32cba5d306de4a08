// Host side of the T31 DSP boards: boots each board with its firmware, sends
// commands and waits for their result word, drains the board's messages into
// the engine's five callbacks. One instance, theJR37.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "ChannelMask.h"
#include "ClusterID.h"
#include "Drivers/BoardCallbacks.h"
#include "Munge.h"
#include "Playlist.h"
#include "RTXSemaphore.h"
#include "SampleNumber.h"

class RTXSimpleThread;

typedef ChannelMaskTemplate<PhysicalChannelMaskType> T31Mask;

class T31 {
 public:
  // Board bring-up statuses outside the program-wide table.
  static constexpr int kDspBootFailed = 400;
  static constexpr int kKelchipImageFailed = 444;
  static constexpr int kKelchipReportedError = 445;
  static constexpr int kBoardFault = 119;
  static constexpr unsigned long kAltAdatLink = 0x112ada36;
  static constexpr int kTimeout = 45;
  static constexpr int kMaxTimeout = 1800;
  static constexpr int kTracksPerBoard = 24;
  static constexpr int kMaxBoards = 2;

  // Command codes (word 1, bits 0-15).
  enum Code {
    kQuery = 0,
    kSetParameter = 1,
    kAction = 2,
    kCue = 3,
    kGo = 4,
    kPause = 5,
    kArm = 6,
    kJog = 7,
    kScrub = 8,
    kSlip = 9,
    kMorePlaylists = 10,
    kMoreClusters = 11,
    kGroupTracks = 12,
    kIORouting = 14,
    kAssignChannels = 15,
    kScsiCommand = 16,
    kClusterOp = 17,
    kMungeBlock = 18,
    kReverse = 19,
    kStartSmpteOut = 20,
    kStop = 22,
    kDebugRegister = 23,
    kGainChange = 32,
    kReadKelchip = 33,
    kWriteKelchip = 34,
    kLoadKelchip = 35,
    kTest = 37,
  };

  // Device control codes of the board driver.
  enum Control {
    kCtlReset = 101,
    kCtlDownload = 102,
    kCtlStart = 103,
    kCtlBurstBuffers = 104,
    kCtlRunning = 105,
    kCtlSend = 110,
    kCtlResult = 111,
    kCtlTransferComplete = 112,
    kCtlReceiveData = 113,
    kCtlTransmitData = 114,
    kCtlReceiveSense = 115,
    kCtlMessage = 120,
    kCtlStatus = 121,
  };

  // Message types (bits 16-23 of a message's first word).
  enum Message {
    kMsgDone = 65,
    kMsgMorePlaylists = 66,
    kMsgMoreClusters = 67,
    kMsgRecorded = 68,
    kMsgRecordedSilence = 69,
    kMsgError = 71,
    kMsgDebug = 72,
    kMsgPunchOut = 75,
    kMsgFault = 77,
  };

  using DoneFn = BoardCallbacks::DoneFn;
  using MoreListsFn = BoardCallbacks::MoreListsFn;
  using MoreClustersFn = BoardCallbacks::MoreClustersFn;
  using RecordedFn = BoardCallbacks::RecordedFn;
  using ErrorFn = BoardCallbacks::ErrorFn;

  static T31* Create();
  ~T31();
  T31(T31 const&) = delete;
  T31& operator=(T31 const&) = delete;

  int Initialize();
  int Shutdown();
  void InstallCallbackFunctions(DoneFn done, MoreListsFn moreLists, MoreClustersFn moreClusters,
                                RecordedFn recorded, ErrorFn error);
  void InitCopyBufferClusters(ClusterID const* clusters, int count);
  int SendCommand(uint32_t* command, uint32_t* result, int board, int timeout);
  int TransmitWords(void const* data, unsigned long byteCount, int unused, int board);
  int ReceiveWords(void* data, unsigned long byteCount, int sense, int board);
  int TransferComplete(int board);
  int ReadCommandBuffer();
  int ProgramKelchip(int flags);

  int NumTracks() const { return boardCount * tracksPerBoard; }
  bool IsTrackValid(int track) const { return track >= 0 && track < NumTracks(); }
  bool IsVelmorettaPlus() const { return model == 1; }
  int Model() const { return model; }
  int BoardCount() const { return boardCount; }
  int Handle(int board) const { return handles[board]; }
  // Every board follows its commands at once (a settling time after a rate,
  // clock or bus change has nothing to wait for); false without boards.
  bool SettlesAtOnce() const;
  int KelchipVersion() const { return kelchipVersion; }
  void SetByteRatio(int ratio) { byteRatio = ratio; }
  int DelayChainSamples() const { return delayChainSamples; }
  T31Mask PlayTracks() const { return playTracks; }
  T31Mask RecordTracks() const { return recordTracks; }

  // A command word carries 24 bits of a count or an offset.
  static uint32_t Lo24(unsigned long v) { return static_cast<uint32_t>(v) & 0xFFFFFF; }
  static unsigned long ClusterIDLo(ClusterID c) { return c.ID() & 0xFFFFFF; }
  static unsigned long ClusterIDHi(ClusterID c) { return (c.ID() >> 24) & 0xFF; }
  static ClusterID ClusterIDHiLo(unsigned long hi, unsigned long lo) {
    return ClusterID((hi << 24) | (lo & 0xFFFFFF));
  }
  static unsigned long SampleNumberLo(SampleNumber s) {
    return static_cast<unsigned long>(s.Sample()) & 0xFFFFFF;
  }
  unsigned long SampleNumberHi(SampleNumber s) const {
    return (static_cast<unsigned long long>(s.Sample()) >> 24) &
           (IsVelmorettaPlus() ? 0xFFF : 0xFF);
  }
  static SampleNumber SampleNumberHiLo(unsigned long hi, unsigned long lo) {
    return SampleNumber(
        static_cast<long long>((static_cast<unsigned long long>(hi) << 24) | (lo & 0xFFFFFF)));
  }

  // ---- status, boundaries and model rules ----
  int GetStatus(SampleNumber* position, unsigned long* a, long long* time, int board);
  int GetStatus(unsigned short* state, SampleNumber* position, unsigned short* headroom,
                long* meters, unsigned long* a, unsigned long* b, T31Mask* flags, int unused);
  int SetThresholdLevel(unsigned long level);
  void SetSyncMarkTriggerMode(int mode) { triggerMode = mode; }
  SampleNumber GetThresholdSample(int track) const;
  SampleNumber EditBoundary(SampleNumber s, int mode) const;
  SampleNumber CueBoundary(SampleNumber s, int mode) const;
  unsigned long GoBoundary(unsigned long counter, int mode) const;
  void AdjustCueAndGoBoundary(SampleNumber* s, unsigned long* counter, int unused) const;
  int InterleaveFactor(unsigned long rate) const;
  int MaxJogFactor() const { return IsVelmorettaPlus() ? 4 : 1; }
  int CounterFrequencyAdjustment() const { return IsVelmorettaPlus() ? 1000 : 1012; }
  bool PreFadeNonSeamlessPunch() const { return !IsVelmorettaPlus(); }
  bool CanMirrorDisks() const { return IsVelmorettaPlus(); }

  // ---- configuration and register access ----
  // Points the Kelchip driver's register access at this driver (or back to none).
  static void InstallKelchipAccess(bool on);
  int ReadKelchip(int reg, int* value, int board);
  int WriteKelchip(int reg, int value, int board);
  int SetPlaybackTracks(int count, int live, T31Mask tracks);
  int SetSampleCount(SampleNumber a, SampleNumber b, SampleNumber c);
  int Direction(unsigned char forward);
  int XfadeTime(unsigned long a1, unsigned long a2, unsigned long b1, unsigned long b2,
                unsigned long c1, unsigned long c2);
  int CancelAutoPunch();
  int ResetSCSITransfers(int device);
  int ResetSCSIQueue();
  int ResetSCSIBus();
  int ResetAndHold();
  int WriteVerify(int on);
  int SampleSize(int size);
  int EnableCompensation(int on);
  int EnableCompression(int) { return 0; }
  int SetSCSIDeviceParameters(int id, unsigned long bytesPerUnit, unsigned long clusterSize,
                              unsigned long sectorSize, int firstClusterSector, int allowTags);
  int SetRecordMirror(int source, int destination);
  int GetFchipVersion(unsigned char* version);
  int IORouting(int const* inputs, int const* outputs);
  int Debug(unsigned long space, unsigned long reg, unsigned long* value);
  int Test(unsigned long a, unsigned long b, unsigned long* result);

  // ---- transport ----
  int Cue(unsigned char track, unsigned char listIndex, unsigned long offset);
  int Arm(SampleNumber at, T31Mask first, T31Mask second, T31Mask third);
  int Go(unsigned long counter);
  int Pause(SampleNumber at);
  int Jog(unsigned long factor, unsigned long counter);
  int ScrubbingUpdate(T31Mask tracks);
  int Slip(T31Mask tracks, int amount, unsigned short* result);
  int SlipAndCue(T31Mask tracks, SampleNumber at);
  int ReadCounter(unsigned long* counter);
  int GetSyncTime(unsigned long* time, SampleNumber* at);
  int StartSMPTEOut(SampleNumber at);
  int StartSMPTE(int on);

  // ---- playback set-up ----
  int MorePlaylists(unsigned char track, Playlist const* lists, int reverse);
  int MoreClusters(unsigned char group, ClusterID const* clusters, int flag);
  int GroupTracks(unsigned char group, T31Mask tracks, int ungroupAll);
  int AssignChannels(T31Mask play, T31Mask record, int tracksPerGroup, int limit, int unused);
  bool CanDoSeamlessPunch(int group, int limit) const;
  int TrackGroup(int track) const { return trackGroups[track]; }
  int SeamlessCount(int group) const { return seamlessCounts[group]; }
  int SeamlessTotal() const { return seamlessCounts[8]; }
  int SeamlessFlag(int track) const { return seamlessFlags[track]; }

  // ---- edit render commands ----
  int ComputeMungeBlock(MungeOp const* ops, unsigned short count, unsigned long samplesPerCluster,
                        int grid, int offset);
  int ReverseAudio(Playlist const* sources, ClusterID const* destinations, int n,
                   unsigned long samplesPerCluster);
  int GainChange(Playlist const* sources, ClusterID const* destinations, unsigned long gainFraction,
                 unsigned long gainMultiplier, unsigned long fadeFraction,
                 unsigned long fadeFractionEx, unsigned long n, unsigned long samplesPerCluster);

  // ---- SCSI through the board ----
  int DoSCSI(unsigned char device, unsigned char const* cdb, unsigned long length,
             unsigned char* data, unsigned char* sense, int senseLength, int timeout, int extra);
  int ReadSectors(unsigned char device, unsigned long lba, unsigned short count,
                  unsigned char* data, unsigned char* sense, int senseLength,
                  unsigned short sectorSize, int timeout);
  int WriteSectors(unsigned char device, unsigned long lba, unsigned short count,
                   unsigned char* data, unsigned char* sense, int senseLength,
                   unsigned short sectorSize, int timeout);
  int CopyClusters(ClusterID const* sources, ClusterID const* destinations, unsigned short n,
                   int bufferSize, int sectorsPerCluster, unsigned char* sense, int senseLength,
                   int timeout);
  int BackupClusters(unsigned char device, ClusterID const* clusters, unsigned short n,
                     int bufferSize, int sectorsPerCluster, unsigned short* count,
                     unsigned char* sense, int senseLength, int timeout);
  int RestoreClusters(unsigned char device, ClusterID const* clusters, unsigned short n,
                      int bufferSize, int sectorsPerCluster, unsigned short* count,
                      unsigned char* sense, int senseLength, int timeout);
  int ZeroClusters(ClusterID const* clusters, unsigned short n, unsigned char* sense,
                   int senseLength, int timeout);
  int GetSense(unsigned char* sense, int length);
  int FillMemory(unsigned long value);
  int ReadScsi(unsigned char* data, int length, int, int);
  int WriteScsi(unsigned char const* data, int length, int, int);
  int ReadSenseData(unsigned char* data, int length, int);

 private:
  T31();
  int Load(int reset);
  int ConfigureBoard(unsigned char const* image, unsigned long length, int reset, int board,
                     int* answerModel);
  int DownloadBoard(unsigned char const* image, unsigned long length, int board);
  // Downloads n words of a checked image to a board and starts it.
  int LoadCode(unsigned char const* image, unsigned long n, int board, uint32_t* answer);
  // One tape command (op 1 backs up, 2 restores) for k clusters on the device's board.
  int TapeTransfer(uint32_t op, unsigned char device, unsigned short n, ClusterID const* sent,
                   int k, unsigned short* count, unsigned char* sense, int senseLength,
                   int timeout);
  // An edit render command whose operands end in pairs of source and destination clusters.
  int SendClusterPairs(uint32_t opcode, std::initializer_list<uint32_t> parameters,
                       Playlist const* sources, ClusterID const* destinations, unsigned long n);
  static constexpr uint32_t kTapeBackup = 1, kTapeRestore = 2;
  // A backup or restore of n clusters, through the host when disk and tape are on two boards.
  int TapeClusters(uint32_t op, unsigned char device, ClusterID const* clusters, unsigned short n,
                   int bufferSize, int sectorsPerCluster, unsigned short* count,
                   unsigned char* sense, int senseLength, int timeout);
  int SetBurstBuffers();
  int ReadFirmware(char const* file, unsigned long limit, unsigned char** image,
                   unsigned long* length);
  int Control(int board, unsigned long code, void* buffer, int size);
  void Detect(int board);
  void HandleMessage(int board, uint32_t const* words, int count);
  void Threshold(int track, long meter, SampleNumber position);
  int SendPerBoard(uint32_t* command, int maskWord, T31Mask const& mask, uint32_t* result);
  int BoardOfDisk(unsigned long disk) const;
  int ClusterCommand(int board, uint32_t* command, unsigned char* sense, int senseLength,
                     int timeout, uint32_t* result);
  int CopyAcross(ClusterID const* from, ClusterID const* to, int n, int bufferSize,
                 int sectorsPerCluster, unsigned char* sense, int senseLength);

  // A board answers one command at a time: a command's data out, its
  // result and its data back are one exchange, whoever else talks to the
  // boards meanwhile (the engine's polls beside a disk's transfers).
  RTXSemaphore commandLock{"T31:Commands"};
  int model = 0;
  int boardCount = 0;
  int tracksPerBoard = kTracksPerBoard;
  int handles[kMaxBoards] = {-1, -1};
  void* scsiBuffer = nullptr;
  void* senseBuffer = nullptr;
  int kelchipVersion = 0;
  int boundaryAddends[3] = {0, 15, 8};
  int pendingDone[4] = {0, 0, 0, 0};
  int writeVerify = 0;
  int delayChainSamples = 80;
  int trackGroups[BaseChannelMask::kTracks];
  int seamlessCounts[9] = {};
  int seamlessFlags[BaseChannelMask::kTracks] = {};
  T31Mask playTracks;
  T31Mask recordTracks;
  ClusterID* copyBuffer = nullptr;
  int copyBufferCount = 0;
  int byteRatio = 2;
  unsigned long thresholdLevel = 0;
  int triggerMode = 0;
  SampleNumber thresholdSamples[BaseChannelMask::kTracks];
  SampleNumber candidateSamples[BaseChannelMask::kTracks];
  unsigned long lastLevels[BaseChannelMask::kTracks] = {};
};

extern T31* theJR37;
// DSP boards loaded: 0 after a failed load.
extern int cardCount;
// Whether a device over the boards has any: those of the driver already
// made, else of one made and initialised now (its status into *status,
// which is left alone otherwise).
bool T31BoardsFound(int* status);
extern RTXSimpleThread* t31InterruptThread[T31::kMaxBoards];
extern volatile int t31InterruptQuitRequested;
extern long burstScsiArea;
extern long burstSenseArea;
extern unsigned long T31_adatLinkType;
extern int T31_overlapDebugFlag;
// The program's debug switches; 5 traces board commands, 7 the jog factor.
extern int MORVU_debugFlag[16];
