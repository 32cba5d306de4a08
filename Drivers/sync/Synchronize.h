// The chase synchroniser: owns one sync master per clock reference and the
// engine's chase slave, and once per engine tick runs the eight-state chase
// that locks the slave's position to the master's timecode. The masters
// read its settings (sample rates, play speed, timecode source and rate).
#pragma once

#include <atomic>
#include <cstdint>

#include "ChannelMask.h"
#include "Drivers/sync/Kelchip.h"
#include "Drivers/sync/SMPTE.h"
#include "SampleNumber.h"

class AdatParameters;
class SyncMaster;
class SyncSlave;

class Synchronize {
 public:
  enum State {
    NotTryingToChase = 0,
    WaitingForAChange,
    WaitingForLock,
    WaitingForClaimTrigger,
    WaitingForTrigger,
    WaitingForCue,
    WaitingForSlip,
    Playing
  };

  static Synchronize* Create(int unused);
  Synchronize();
  virtual ~Synchronize();
  Synchronize(Synchronize const&) = delete;
  Synchronize& operator=(Synchronize const&) = delete;
  virtual int Initialize() { return 0; }
  virtual void Shutdown();

  void SelectSyncSlave(SyncSlave* s) { slave = s; }
  SyncSlave* Slave() const { return slave; }
  int SelectSyncMaster(int type);
  int StartSyncing();
  int StopSyncing();
  int StartChasing();
  int StopChasing();
  // The per-tick step: the reference status OR the chase status.
  int HandleSync();
  int IsPlaying() const { return state == Playing; }

  void RechaseMode(int mode) { rechaseMode = mode; }
  void SetSyncFrames(int frames) { syncFrames = frames; }
  void DisablePLLLockInd(int on) { disablePLLLockInd = on; }
  void SetMaxFreewheelMicroSecs(long long us) { maxFreewheelMicroSecs = us; }
  void SetSmpteLockSpeed(int speed) { smpteLockSpeed = speed; }
  void SetTimecodeSource(int source) { timecodeSource = source; }
  void SetSmpteRate(int code) { smpteRate = code; }
  void SetIOSampleRate(unsigned long rate) { ioSampleRate = static_cast<uint32_t>(rate); }
  unsigned long GetIOSampleRate() const { return ioSampleRate; }
  void SetSongSampleRate(unsigned long rate) { songSampleRate = static_cast<uint32_t>(rate); }
  unsigned long GetSongSampleRate() const { return songSampleRate; }
  int SetSampleRate(unsigned long rate);
  int SetPlaySpeed(unsigned long freq);

  // ---- the current master ----
  void SetClockFreq(unsigned long freq, int mode);
  void GetSyncJog(SampleNumber* position, int* velocity);
  SampleNumber GetCurrentMasterTime();
  void HoldTrigger();
  int MasterChaseRefIsValid();
  int MasterReferenceIsValid();
  int MasterIsPlaying();
  int MasterIsMoving();
  int MasterChaseRefIsPlaying();
  unsigned long GetIncomingSampleRate();
  int CanSaveState();
  void SetMultiTrackDigitalInFormat(int flags);
  void SetDigitalInTracksPref(ChannelMaskTemplate<LogicalChannelMaskType> mask);
  ChannelMaskTemplate<LogicalChannelMaskType> GetDigitalInTracksPref();

  // ---- one particular master ----
  void SetMADIOpticalIO(int optical);
  void SetMADIInterlaceChannels(int n);
  void SetMADILegacy96kHzFlag(int on);
  void SetMADIUserStatusChannel(int channel);
  void SetAdatParameters(AdatParameters* in, AdatParameters* out);
  void SetTDIFClockSource(int source);
  void SetTDIFRephaseFlag(int a, int b);
  void SetTDIFTrackGroup(int a, int b);
  void SetTDIFSamplePoint(int a, int b);
  void SetDigitalOutEmphasis(int e);
  void SetAESMultiStatusChannelPair(int pair);
  void SetAESMultiSyncChannelPair(int pair);
  void SetDigitalFormat(int format);
  void EnableVideoVariSpeed(int on);
  void SetVideoRate(int rate);

  // ---- the clock chip; 0 (or nothing) without one ----
  // The virtual ones let a test stand in for the chip.
  void SetMIDIFRMtoByteTriggered();
  void SetMIDIFRMtoDisabled();
  void ToggleSMPTFRM();
  virtual int GetLastFrameOutSysTime(long long* time);
  int DisableSMPTEOutInt();
  int EnableSMPTEOutInt();
  int GetSMPTEOutStep();
  virtual int GetSMPTEInRate();
  // These four answer the low 16 bits of the chip's answer.
  int SetSMPTEOutForward(unsigned short forward);
  int SetSMPTEOutStep(signed char step);
  int SetSMPTEOutRate(int code, unsigned long rate);
  virtual int SetSMPTEOutTime(SMPTE time, int direction, unsigned short boundary);
  void SelectBNCOutWordClock();
  void SelectBNCOutLoopThru();
  void W48SyncReset();
  int MorvuLinkResetAndHold();
  virtual void EnableMorvuLinkMeasure();
  void EnableMorvuLinkResetNMI();
  void PulseMorvuLinkReset();
  void ResetMorvuLinkSlaves();
  void DisableMorvuLink();
  void SelectMorvuLinkSlaveMode();
  void SelectMorvuLinkMasterMode();
  void SetDigitalTracks(ChannelMaskTemplate<PhysicalChannelMaskType> mask);
  ChannelMaskTemplate<PhysicalChannelMaskType> GetDigitalTracks();
  unsigned long GetMADIInSampleRate(int* emphasis);
  int EnableMADIOut();
  virtual unsigned short GetTDIFInSampleRate(int* emphasis);
  int EnableTDIFOut();
  virtual int GetAESInFormat();
  virtual int GetAESInStatus(int* rate, int* status, int pair);
  void SetAESTracks(int in1, int in2, int out1, int out2, int flag);
  virtual void InstallCallbackFunctionsUpdate(int (*update)());
  void InstallCallbackFunctionsTX(Kelchip::CallbacksTX const& callbacks);
  void InstallCallbackFunctionsRX(Kelchip::CallbacksRX const& callbacks);
  int IsResyncRequested();
  int CanChase();

  int NudgeFreq() const { return nudgeFreq; }
  int SyncDrift() const { return syncDrift; }
  int State() const { return state; }
  SyncMaster* Master() const { return master; }

  SyncMaster* master = nullptr;
  SyncSlave* slave = nullptr;
  // Stepped on the controller's and the engine's tasks, read by the renderer.
  std::atomic<int> state{0};
  int rechaseMode = 1;
  uint32_t sampleRate = 48000;
  uint32_t songSampleRate = 48000;
  uint32_t ioSampleRate = 48000;  // the digital interfaces' rate
  uint32_t playSpeed = 48000;     // the clock when not nudging (varispeed)
  int smpteRate = 5;
  int timecodeSource = 0;  // 0 none, 1 SMPTE, 2 MIDI time code, 3 biphase
  int smpteLockSpeed = 3;
  long long maxFreewheelMicroSecs = 0;
  int lockTimeout = 0;
  int pllLocked = 0;
  int syncStatus = 0;
  int chaseStatus = 0;
  int disablePLLLockInd = 0;
  SampleNumber initSample;
  SampleNumber staticSample;
  long long triggerTime = 0;
  long long cueTime = 0;
  // Measured on the controller's task, read by whoever watches the chase.
  std::atomic<int> syncDrift{0};
  int thresholdCount = 0;
  int staticCuePending = 0;
  int nudgeFreq = 0;
  int triggerSet = 0;
  int claimPending = 0;
  int resetNudgePending = 0;
  int waitSmpteOutStart = 0;
  int syncFrames = 0;
  SyncMaster *internalMaster, *smpteMaster, *mtcMaster, *videoMaster, *wordClockMaster, *aesMaster,
      *aesMultiMaster, *tdifMaster, *adatMaster, *madiMaster, *morvuLinkMaster;

 private:
  void WatchingPLL();
  void DispatchState();
  void GoToNotTryingToChase();
  void GoToWaitingForAChange();
  void GoToWaitingForLock();
  void GoToWaitingForClaimTrigger();
  void GoToWaitingForTrigger();
  void GoToWaitingForCue();
  void GoToWaitingForSlip();
  void GoToPlaying();
  void SetTrigger();
  void ClearTrigger();
  int CueToStaticTimecode();
  bool ReferenceGood();
  void LogWhy(char const* stopped, char const* timedOut, char const* invalid, char const* frames,
              bool timeout);
  void Playing_();  // the Playing state, once a tick
  void Measure(long long now, bool canFreewheel, bool canNudge);
  void StopAndRechase();
  void ResetNudge();
  bool TimecodeMaster() const { return master == smpteMaster || master == mtcMaster; }
};

extern Synchronize* theSynchronizer;
// Scales the chase error thresholds: 1 normal, 10 wild.
extern int32_t SYNC_thresholdAdjust;
extern int32_t MORVU_syncDebugFlag;
