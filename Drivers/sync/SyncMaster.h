// The sync masters: one for each clock reference of the machine. A master
// programs the clock chip to lock to its reference, reports whether the
// reference is there and locked, nudges the clock, and supplies the
// positions the chase compares (always from the timecode source, whatever
// the reference). The base gives every operation its default.
#pragma once

#include <cstdint>

#include "ChannelMask.h"
#include "Drivers/sync/AdatParameters.h"
#include "SampleNumber.h"

// Defines the operations through which a synchroniser drives a clock reference, so that it can
// treat timecode, video, word clock and digital inputs alike. Control runs from starting to sync
// or chase, through polling of lock, velocity and position, to claiming the trigger, arming it,
// reading the latched time and releasing the claim. The masters that override NudgeSync also set
// nudgeCapable in their constructors, so the flag can be tested before nudging. The digital input
// masters add setters for their format, whose values stay in public fields. The tuning fields at
// the end of the base are plain data, which a wrapping master has to copy.
class SyncSlave;

class SyncMaster {
 public:
  SyncMaster() = default;
  virtual ~SyncMaster() = default;
  // Masters are handled through base pointers, where a copy would slice off the subclass and its
  // settings.
  SyncMaster(SyncMaster const&) = delete;
  SyncMaster& operator=(SyncMaster const&) = delete;

  virtual void StartSyncing();
  virtual void StopSyncing();
  virtual void NotLocked() {}
  virtual void JustLocked() {}
  virtual void SetClockFreq(unsigned long freq, int mode);
  // The call is virtual, so a subclass that overrides only StartChasing gets its own chase as the
  // default sync too.
  virtual void StartDefaultSync() { StartChasing(); }
  virtual int NudgeSync(int) { return 0; }
  virtual void NudgeSyncForward() {}
  virtual void NudgeSyncBackward() {}
  virtual void EndNudge() {}
  virtual int ReferenceIsValid();
  virtual int SyncRefIsValid() { return 1; }
  virtual int ChaseRefIsValid();
  virtual int SyncFormatIsValid() { return 1; }
  virtual unsigned long GetIncomingSampleRate();
  virtual void StartChasing();
  virtual void StopChasing() {}
  virtual SampleNumber GetLatchedTime();
  virtual SampleNumber GetCurrentTime();
  virtual int GetCurrentVelocity();
  // Without a prediction the speed is taken as constant, so the look-ahead argument, a time in
  // microseconds, is ignored.
  virtual int GetPredictedVelocity(long long) { return GetCurrentVelocity(); }
  // Zero movement means a look-ahead cue on such a master aims at the position it started from,
  // with no allowance for travel during the cue.
  virtual long GetPredictedMovement(long long) { return 0; }
  virtual void SetTrigger();
  virtual void ClearTrigger();
  virtual void HoldTrigger();
  virtual int DidTriggerHit();
  virtual int IsPlaying();
  virtual int IsForward();
  virtual int DidTriggerFail(long long now, long long start) const;
  // Both times are in microseconds, so a claim fails after one second. The comparison is strict:
  // at exactly 1000000 elapsed the claim may still succeed.
  virtual int DidClaimFail(long long now, long long start) const { return now > start + 1000000; }
  // These averager hooks do nothing here, so a wrapper can switch clock types on a master that has
  // no averager.
  virtual void SelectRawSyncClockType() {}
  virtual void SelectAveragedSyncClockType() {}
  virtual void RestartAverager() {}
  // The jog master counts this down once per poll. Zero makes it move to the averaged clock on the
  // first poll after it begins waiting.
  virtual long long AveragerStabilizeTimeout() const { return 0; }
  virtual void ResetConsecutiveFramesCount() {}
  virtual long ConsecutiveFramesCount() { return 100; }
  virtual int ConsecutiveFrameErrors() { return 0; }
  virtual int WatchdogActive();
  virtual int GetPLLStatus();
  virtual int CanSaveState() { return 1; }
  virtual void DisablePLLLockInd(int) {}
  virtual int GetBiphaseRate() const { return 0; }
  virtual void Poll() {}
  virtual void GetSyncJog(SampleNumber* position, int* velocity);
  virtual int GetSyncError(SampleNumber master, SampleNumber slave) const;
  virtual int IsSlaveGoing(SyncSlave* slave);
  // The jog master passes the slave's fixed cue length in samples as the last argument for a
  // look-ahead cue, and 0 for a cue at the latched position.
  virtual void CueSlaveAndGo(SyncSlave* slave, SampleNumber at, int forward, unsigned long arg);
  virtual int AttemptSlipSlaveAndGo(SyncSlave* slave, SampleNumber at, int forward,
                                    unsigned long arg);
  // Any difference from the earlier position counts as movement, even one sample, and in either
  // direction.
  virtual int IsMasterMoving(SampleNumber since) { return GetCurrentTime() != since; }
  virtual SampleNumber GetSlaveLatchedTime(SyncSlave* slave);
  virtual int SyncStatus(int status) { return status; }
  // Only the sign is a direction here: the value is the raw velocity, and 0 means standing still.
  // Overrides may return small codes instead, so callers should not rely on the magnitude.
  virtual int GetDirection() { return GetCurrentVelocity(); }
  // A nonzero answer means the trigger now belongs to the slave. On 0 the caller may ask again on
  // later polls, until DidClaimFail gives up, and a successful claim must be paired with
  // ReleaseTrigger.
  virtual int ClaimTrigger(SyncSlave* slave);
  virtual void ReleaseTrigger(SyncSlave* slave);
  // Takes the lock and watchdog states separately, so pass the lock as the PLL reports it, before
  // masking it with the watchdog.
  virtual void LocalLockedStatus(SyncSlave* slave, int locked, int watchdog);
  virtual void SetMultiTrackDigitalInFormat(int flags);
  virtual void SetDigitalInTracksPref(ChannelMaskTemplate<LogicalChannelMaskType> mask);
  virtual ChannelMaskTemplate<LogicalChannelMaskType> GetDigitalInTracksPref();

  long long verifyMicroSecs = 500000;
  uint32_t tolerance = 10000;
  uint32_t forwardOffset = 0;
  int syncing = 0;
  // Read directly as a field, not through a virtual call, so a wrapper must copy it from the
  // master it wraps.
  int nudgeCapable = 0;
  int lookAhead = 0;
  int rephaseWindow = -1;
  int aboveWatchdogLimit = 0;
};

class SyncMasterInternal : public SyncMaster {
 public:
  SyncMasterInternal() { nudgeCapable = 1; }
  void StartSyncing() override;
  int NudgeSync(int offset) override;
  void NudgeSyncForward() override;
  void NudgeSyncBackward() override;
  void EndNudge() override;
};

// Keeps nudgeCapable at 0 and inherits the NudgeSync that returns 0. Its own nudging is limited to
// the forward, backward and end calls.
class SyncMasterSMPTE : public SyncMaster {
 public:
  void StartSyncing() override;
  void StartChasing() override;
  // Ending a chase takes the same path as ending a sync, so a change to StopSyncing affects both.
  void StopChasing() override { StopSyncing(); }
  void StartDefaultSync() override;
  void NudgeSyncForward() override;
  void NudgeSyncBackward() override;
  void EndNudge() override;
  int ConsecutiveFrameErrors() override;
  long ConsecutiveFramesCount() override;
  void ResetConsecutiveFramesCount() override;
};

class SyncMasterMTC : public SyncMaster {
 public:
  SyncMasterMTC() { nudgeCapable = 1; }
  void StartSyncing() override;
  void StartChasing() override;
  int GetPLLStatus() override;
  void StopSyncing() override;
  // As with SMPTE, both ways of stopping share StopSyncing, which must therefore cope with being
  // reached from a chase.
  void StopChasing() override { StopSyncing(); }
  void StartDefaultSync() override;
  int NudgeSync(int offset) override;
  void NudgeSyncForward() override;
  void NudgeSyncBackward() override;
  void EndNudge() override;
  int ConsecutiveFrameErrors() override;
  long ConsecutiveFramesCount() override;
  void ResetConsecutiveFramesCount() override;

  long long chaseStartTime = 0;
};

class SyncMasterVideoV : public SyncMaster {
 public:
  SyncMasterVideoV() { nudgeCapable = 1; }
  void StartSyncing() override;
  void SetClockFreq(unsigned long freq, int mode) override;
  int NudgeSync(int offset) override;
  void NudgeSyncForward() override;
  void NudgeSyncBackward() override;
  void EndNudge() override;

  int videoRate = 0;
  int videoVariSpeed = 1;
};

class SyncMasterWordClock : public SyncMaster {
 public:
  SyncMasterWordClock() { nudgeCapable = 1; }
  void StartSyncing() override;
  void StopSyncing() override;
  void JustLocked() override;
  void NotLocked() override;
  void SetClockFreq(unsigned long freq, int mode) override;
  int NudgeSync(int offset) override;
  void NudgeSyncForward() override;
  void NudgeSyncBackward() override;
  void EndNudge() override;
  // The interface rate on a 96 kHz-capable chip, else the machine rate.
  unsigned long WordClockRate() const;

  int wordClockVariSpeed = 1;
};

class SyncMasterAES : public SyncMaster {
 public:
  void StartSyncing() override;
  void StopSyncing() override;
  // The empty override keeps a frequency request from reaching the base implementation, which
  // would otherwise run for this reference.
  void SetClockFreq(unsigned long, int) override {}
  int GetPLLStatus() override;
  unsigned long GetIncomingSampleRate() override;
  int SyncRefIsValid() override;
  void SetDigitalFormat(int format);
  void SetSampleRate();

  int digitalFormat = 0;
};

class SyncMasterADAT : public SyncMaster {
 public:
  void StartSyncing() override;
  void StopSyncing() override;
  void SetClockFreq(unsigned long, int) override {}
  void SetParameters(AdatParameters const& in, AdatParameters const& out);
  // Takes no action, so callers can treat this master like the other digital ones. It is not
  // virtual and must be called on the concrete type.
  void SetSampleRate() {}

  // Both sets are held by value, so the objects given to SetParameters need not outlive the call.
  AdatParameters inputParameters;
  AdatParameters outputParameters;
};

class SyncMasterMorvuLink : public SyncMaster {
 public:
  void StartSyncing() override;
  void SetSampleRate(unsigned long rate);
  int GetPLLStatus() override;
  // With the watchdog fixed at 0, the lock seen by a polling wrapper depends on GetPLLStatus
  // alone.
  int WatchdogActive() override { return 0; }
  void SetClockFreq(unsigned long, int) override {}
};

class SyncMasterAESMulti : public SyncMaster {
 public:
  void StartSyncing() override;
  void StopSyncing() override;
  void SetClockFreq(unsigned long, int) override {}
  int GetPLLStatus() override;
  unsigned long GetIncomingSampleRate() override;
  int SyncRefIsValid() override;
  // Only stores the pair; nothing is programmed by this call itself.
  void StatusChannelPair(int pair) { statusChannelPair = pair; }
  void SyncChannelPair(int pair);
  void Emphasis(int e);
  void SetSampleRate();

  int emphasis = 0;
  int statusChannelPair = 0;
  int syncChannelPair = 0;
};

class SyncMasterTDIF : public SyncMaster {
 public:
  void StartSyncing() override;
  void StopSyncing() override;
  void JustLocked() override;
  void NotLocked() override;
  void SetClockFreq(unsigned long, int) override {}
  int SyncRefIsValid() override { return 1; }
  unsigned long GetIncomingSampleRate() override;
  void RephaseFlag(int a, int b);
  void TrackGroup(int a, int b);
  void SamplePoint(int a, int b);
  // Only records the source, without calling Configure.
  void ClockSource(int source) { clockSource = source; }
  void Emphasis(int e);
  void SetSampleRate();

  int emphasis = 0;
  // The paired settings hold two entries each, so valid indexes are 0 and 1. Track groups start at
  // 1, the other two at 0.
  int samplePoint[2] = {0, 0};
  int trackGroup[2] = {1, 1};
  int rephaseFlag[2] = {0, 0};
  int clockSource = 0;

 private:
  void Configure();
};

class SyncMasterMADI : public SyncMaster {
 public:
  void StartSyncing() override;
  void StopSyncing() override;
  void SetClockFreq(unsigned long, int) override {}
  int SyncRefIsValid() override { return 1; }
  unsigned long GetIncomingSampleRate() override;
  void SetMADIOpticalIO(int optical);
  void SetMADIInterlaceChannels(int n);
  void SetMADILegacy96kHzFlag(int on);
  void UserStatusChannel(int channel);
  void Emphasis(int e);
  void SetSampleRate();

  int emphasis = 0;
  int userStatusChannel = 0;
  int legacy96kHz = 0;
  int interlaceChannels = 0;
};
