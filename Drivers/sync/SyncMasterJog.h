// The look-ahead jog master: wraps a master whose reference may move at any
// speed (a film counter, a jog wheel) and chases it itself. It looks ahead by
// the slave's fixed cue time to choose between cueing and playing or jogging,
// plays locked to the PLL with slips and nudges, and learns the error of its
// look-ahead cues. Towards the synchroniser it is a reference that always
// plays, is valid, locked and in sync; its own state machine below commands
// the slave directly.
#pragma once

#include <cstdint>

#include "Drivers/sync/SyncMaster.h"
#include "MorvuSwitches.h"

class RunningAverage;

class SyncMasterJog : public SyncMaster {
 public:
  enum JogState {
    kIdle = 0,
    kInaudible,
    kClaimTrigger,
    kTrigger,
    kAsyncCue,
    kPllPlay,
    kSyncJog,
    kWaitingForAvg,
    kPllPlayAvg
  };

  explicit SyncMasterJog(SyncMaster* trueMaster);
  ~SyncMasterJog() override;

  // ---- what the synchroniser sees ----
  int IsPlaying() override { return 1; }
  int ReferenceIsValid() override { return 1; }
  int GetPLLStatus() override { return 1; }
  int ClaimTrigger(SyncSlave*) override { return 1; }
  int DidTriggerHit() override { return 1; }
  int IsSlaveGoing(SyncSlave*) override { return 1; }
  int IsMasterMoving(SampleNumber) override { return 1; }
  int WatchdogActive() override { return 0; }
  int DidClaimFail(long long, long long) const override { return 0; }
  int DidTriggerFail(long long, long long) const override { return 0; }
  int GetSyncError(SampleNumber, SampleNumber) const override { return 0; }
  void LocalLockedStatus(SyncSlave*, int, int) override {}
  void ReleaseTrigger(SyncSlave*) override {}
  void CueSlaveAndGo(SyncSlave*, SampleNumber, int, unsigned long) override {}
  // The real trigger belongs to the jog cycle on the true master; the
  // synchroniser's own cycle must not clear it under a measurement.
  void SetTrigger() override {}
  void ClearTrigger() override {}
  void HoldTrigger() override {}
  SampleNumber GetCurrentTime() override;
  SampleNumber GetLatchedTime() override;
  SampleNumber GetSlaveLatchedTime(SyncSlave*) override;
  void GetSyncJog(SampleNumber* position, int* velocity) override;

  int SyncStatus(int status) override;
  int GetDirection() override;
  int CanSaveState() override;
  void StartSyncing() override;
  void StopSyncing() override;
  void StartChasing() override;
  void StopChasing() override;
  void StartDefaultSync() override;
  int NudgeSync(int level) override;
  void Poll() override;

  void State(int state);
  void ResetState() { GotoIdle(); }
  long PredictCounterDelay(long long, int, int);

  SyncMaster* trueMaster;
  int jogState = kIdle;
  int recordableRaised = 0;
  int pllLocked = 0;
  int lastPllLocked = 0;
  int velocity = 0;
  long long triggerTime = 0;
  long long cueStartTime = 0;
  int settleCount = 0;
  int avgCount = 0;
  int nudgeLevel = 0;
  int clockType = 0;
  int lookaheadPlay = 0;
  int cueBias = 0;
  RunningAverage* forwardAverage;
  RunningAverage* reverseAverage;
  int triggerSet = 0;
  int claimWait = 0;
  long long avgTimeout = 0;
  int rawStabilize = 0;
  int jogNudgeCount = 0;

 private:
  void MimicTrueMaster();
  void Enter(int state);  // every state change: the slave is told recording is not safe
  // Enters a state of no motion: the trigger is cleared and a cue or sync jog
  // under way aborted. The state left.
  int EnterAtRest(int state);
  void SelectSyncClockType(int type, int level);
  void SetMasterTrigger();
  void ClearMasterTrigger();
  void WaitForClaim();
  bool InPlayState() const;
  unsigned long Rate() const;

  void GotoIdle();
  void GotoInaudible();
  void GotoClaimTrigger(int lookahead);
  void GotoTrigger();
  void GotoAsyncCue(SampleNumber latched);
  void GotoPllPlay();
  void GotoSyncJog();
  void GotoWaitingForAvg();
  void GotoPllPlayAvg();

  void PollInaudible();
  void PollClaimTrigger();
  void PollTrigger();
  void PollAsyncCue();
  void PollSyncJog();
  // Settling, then the play tests of PllPlay, WaitingForAvg and PllPlayAvg.
  void PollPlay();
  // The measurement after a trigger hit in one of the play states.
  void Measure();
};

// Set by every PLL play of a jog master: from then on its play nudges.
extern int32_t SYNC_biphaseAverageFlag;
