// The chase synchroniser: owns one sync master per clock reference and the engine's chase slave.
#include "Drivers/sync/Synchronize.h"

#include <cstdlib>

#include "Drivers/sync/Kelchip.h"
#include "Drivers/sync/SyncMaster.h"
#include "Drivers/sync/SyncSlave.h"
#include "RTXDebug.h"
#include "platform/kernel/OS.h"

// Runs the chase as a state machine stepped once per HandleSync() call: the selected master is
// polled, its lock judged, then the current state's handler runs. A chase goes from waiting for
// movement, through lock, trigger claim, trigger hit and cue, to playing, where drift is measured
// at each trigger hit; a failed check usually sends it back to waiting for a change. The GoTo
// methods set the state, its timers and chaseStatus together, so states should be changed through
// them. The trigger is shared hardware, claimed before it is set and released by ClearTrigger().
// Most remaining methods forward to the selected master, to one particular master or to the clock
// chip, and do nothing or return a default when the selected master or the chip is absent.
Synchronize* theSynchronizer = nullptr;
// Multiplies the master's tolerance in Measure(). At 0, every nonzero error counts as over the
// limit.
int32_t SYNC_thresholdAdjust = 1;
int32_t MORVU_syncDebugFlag = 0;

namespace {

// These counters and times are file-wide, not members, so they outlive a change of master. This
// one counts restarts of the chase and serves the log lines.
int RE_SYNC_COUNT = 0;
int lastCanNudge = 0;
// Index into the nudge table relative to its middle entry: -10 to 10 for the SMPTE table, -3 to 3
// for the MTC one. ResetNudge() must bring it to 0 before the table changes.
int nudgeState = 0;
int lastNudgeState = 0;
// Measurements spent in the present nudge state, capped at 1000. Measure() changes state only when
// it exceeds 1.
int timeInState = 0;
long long lastSysTimeThrough = 0;
// When the master was last seen at a new standing position; CueToStaticTimecode() times its delay
// from here.
long long staticSysTime = 0;

// One nudge state: the drift range in which it is kept, in samples at 48 kHz, and the offset
// handed to NudgeSync() on entering it.
struct NudgeInfo {
  long low, high;
  int offset;
};
constexpr long kOpen = 500000;
// Neighbouring ranges overlap so that the state doesn't flicker at a boundary. Running forward,
// state 0 is left for state 1 above 15 samples, but state 1 falls back only below 10. The middle
// entry is state 0, so the table must keep an odd number of entries that matches `top` in
// Measure().
NudgeInfo const smpteNudgeInfo[21] = {
    {-kOpen, -1250, -2500}, {-1500, -850, -1000}, {-1000, -600, -500}, {-700, -400, -400},
    {-500, -250, -300},     {-300, -150, -200},   {-200, -80, -100},   {-100, -40, -60},
    {-50, -20, -30},        {-25, -10, -10},      {-15, 15, 0},        {10, 25, 10},
    {20, 50, 30},           {40, 100, 60},        {80, 200, 100},      {150, 300, 200},
    {250, 500, 300},        {400, 700, 400},      {600, 1000, 500},    {850, 1500, 1000},
    {1250, kOpen, 2500}};
NudgeInfo const mtcNudgeInfo[7] = {{-kOpen, -500, -150}, {-960, -300, -100}, {-480, -100, -50},
                                   {-240, 240, 0},       {100, 480, 50},     {300, 960, 100},
                                   {500, kOpen, 150}};

void Log(char const* text) { Printf(MORVU_syncDebugFlag, "%s", text); }

}  // namespace

// The argument is ignored. The chip is brought up before the masters are constructed; if there is
// none, construction still goes ahead and the chip forwards return zero values.
Synchronize* Synchronize::Create(int) {
  if (thePB9 == nullptr) {
    Kelchip* chip = Kelchip::Create();
    if (chip != nullptr) chip->Initialize();
  }
  auto* s = new Synchronize();
  Printf("Synchronize: Using default\n");
  return s;
}

Synchronize::Synchronize()
    : staticSample(SampleNumber::Invalid()),
      internalMaster(new SyncMasterInternal()),
      smpteMaster(new SyncMasterSMPTE()),
      mtcMaster(new SyncMasterMTC()),
      videoMaster(new SyncMasterVideoV()),
      wordClockMaster(new SyncMasterWordClock()),
      aesMaster(new SyncMasterAES()),
      aesMultiMaster(new SyncMasterAESMulti()),
      tdifMaster(new SyncMasterTDIF()),
      adatMaster(new SyncMasterADAT()),
      madiMaster(new SyncMasterMADI()),
      morvuLinkMaster(new SyncMasterMorvuLink()) {
  // Set after the masters have been constructed, so their constructors run before the global
  // points to this object.
  theSynchronizer = this;
}

Synchronize::~Synchronize() {
  // The slave and all masters are owned here, selected or not. `master` merely points to one of
  // them and must not be deleted separately. The clock chip is not deleted here but in Shutdown().
  delete slave;
  for (SyncMaster* m :
       {internalMaster, smpteMaster, mtcMaster, videoMaster, wordClockMaster, aesMaster,
        aesMultiMaster, tdifMaster, adatMaster, madiMaster, morvuLinkMaster})
    delete m;
  if (theSynchronizer == this) theSynchronizer = nullptr;
}

// Chasing and syncing stop while the chip still exists. The local pointer keeps the delete
// independent of whether the global is still set after the chip's own Shutdown().
void Synchronize::Shutdown() {
  StopSyncing();
  if (thePB9 != nullptr) {
    Kelchip* chip = thePB9;
    chip->Shutdown();
    delete chip;
  }
}

int Synchronize::SelectSyncMaster(int type) {
  // The old master has to be stopped before the pointer changes, because StopSyncing() and
  // StopChasing() act on the current `master`. This also ends a running chase, and the new master
  // starts syncing only; chasing needs a new StartChasing().
  if (master != nullptr) StopSyncing();
  switch (type) {
    case 1: master = smpteMaster; break;
    case 2: master = mtcMaster; break;
    case 3: master = videoMaster; break;
    case 4: master = wordClockMaster; break;
    case 5: master = aesMaster; break;
    case 6: master = adatMaster; break;
    case 7: master = morvuLinkMaster; break;
    case 9: master = aesMultiMaster; break;
    case 10:
    case 11: master = tdifMaster; break;
    case 12: master = madiMaster; break;
    // Type 8 and unknown numbers also select the internal master, so `master` is never null after
    // this call.
    default: master = internalMaster; break;
  }
  master->StartSyncing();
  return 1;
}

int Synchronize::StartSyncing() {
  if (master != nullptr) master->StartSyncing();
  return 1;
}

int Synchronize::StopSyncing() {
  // The chase ends first, while its master is still syncing.
  StopChasing();
  if (master != nullptr) master->StopSyncing();
  return 1;
}

// Returns 1 if a chase begins. The SMPTE and MTC masters may start one before they are syncing,
// the others may not, and a timecode source is needed in every case. Otherwise the state is reset
// and the result is 0.
int Synchronize::StartChasing() {
  if (master != nullptr && (master->syncing || master == smpteMaster || master == mtcMaster) &&
      timecodeSource != 0) {
    Log("SYNC: StartChasing() with timecode\n");
    GoToWaitingForAChange();
    return 1;
  }
  Log("SYNC: StartChasing() without timecode\n");
  GoToNotTryingToChase();
  return 0;
}

int Synchronize::StopChasing() {
  if (timecodeSource == 0) return 0;
  // The state and chaseStatus must be tested before GoToNotTryingToChase() resets them. A slave
  // left playing after the chase has ended by itself, as with rechaseMode 0, is therefore not
  // stopped here.
  if (state != NotTryingToChase && slave != nullptr) slave->StopPlaying();
  if (chaseStatus != 0 && master != nullptr) master->StopChasing();
  GoToNotTryingToChase();
  return 1;
}

// Must be called regularly, since lockTimeout counts calls. Without a master or slave it returns
// the last status and runs nothing, which is why the handlers can use both pointers unchecked.
int Synchronize::HandleSync() {
  if (master == nullptr || slave == nullptr) return syncStatus | chaseStatus;
  int const previous = syncStatus;
  master->Poll();
  if (master->lookAhead && state != NotTryingToChase)
    slave->FakeCue(master->GetCurrentTime(), master->GetDirection());
  // The lock is judged before the state runs because the handlers read pllLocked.
  WatchingPLL();
  DispatchState();
  // For a timecode master the lock status follows the chase: 4 gives 1 (not locked), 8 gives 2
  // (locked). It replaces what WatchingPLL() found in this pass.
  if (TimecodeMaster()) syncStatus = chaseStatus / 4;
  // NotLocked() is called on every pass with status 1, JustLocked() only on the pass that reaches
  // 2.
  if (syncStatus == 1)
    master->NotLocked();
  else if (syncStatus == 2 && previous != 2)
    master->JustLocked();
  // The two parts use separate bits: chaseStatus is 0, 4 or 8, syncStatus 0, 1, 2, 17 or 33.
  // Locked and playing within tolerance gives 2 | 8 = 10.
  int const word = syncStatus | chaseStatus;
  return master->lookAhead && state != NotTryingToChase ? master->SyncStatus(word) : word;
}

void Synchronize::WatchingPLL() {
  pllLocked = master->GetPLLStatus();
  int const watchdog = master->WatchdogActive();
  // The master gets the PLL state as read; PLLCheck() may clear it afterwards, and
  // disablePLLLockInd overrides both by forcing the lock on.
  master->LocalLockedStatus(slave, pllLocked, watchdog);
  slave->PLLCheck(&pllLocked, watchdog, state != Playing);
  if (disablePLLLockInd) pllLocked = 1;
  // The first failing test decides the status, so a bad format or rate is reported only once the
  // PLL is locked and the watchdog quiet. The codes 17 and 33 keep bit 0 set, the same bit that
  // means not locked.
  if (!master->syncing) {
    syncStatus = 0;
  } else if (!pllLocked) {
    syncStatus = 1;
  } else if (watchdog && !disablePLLLockInd) {
    Log("SYNC: WATCHDOG IS ACTIVE\n");
    syncStatus = 1;
  } else if (!master->SyncFormatIsValid()) {
    Log("SYNC: ILLEGAL INPUT FORMAT\n");
    syncStatus = 17;
  } else if (!master->SyncRefIsValid()) {
    Log("SYNC: ILLEGAL SAMPLE RATE\n");
    syncStatus = 33;
  } else {
    syncStatus = 2;
  }
}

// ---- state entries --------------------------------------------------------------------

void Synchronize::GoToNotTryingToChase() {
  Log("SYNC: GoToNotTryingToChase()\n");
  state = NotTryingToChase;
  // Gives the shared trigger back if it is set. The slave is not stopped; callers that want that
  // do it first.
  ClearTrigger();
  chaseStatus = 0;
}

void Synchronize::GoToWaitingForAChange() {
  Log("SYNC: GoToWaitingForAChange()\n");
  state = WaitingForAChange;
  // Reference point for the movement test. Invalidating staticSample makes the next position count
  // as new, so the delay before a standing cue starts afresh. Needs a master.
  initSample = master->GetCurrentTime();
  staticSample = SampleNumber::Invalid();
  staticCuePending = 0;
  master->StartDefaultSync();
  ClearTrigger();
  chaseStatus = 4;
}

void Synchronize::GoToWaitingForLock() {
  Log("SYNC: GoToWaitingForLock()\n");
  state = WaitingForLock;
  initSample = master->GetCurrentTime();
  staticSample = SampleNumber::Invalid();
  staticCuePending = 0;
  master->StartChasing();
  // Counts passes of DispatchState(): four only count down and the fifth tests the reference.
  lockTimeout = 4;
  chaseStatus = 4;
  // A clock reference that is already locked needs no settling time. If it is also playing and
  // valid, the claim is tried in this same pass; otherwise the tests start on the next one.
  if (pllLocked && !TimecodeMaster()) {
    lockTimeout = 0;
    if (master->IsPlaying() && master->ReferenceIsValid()) {
      Log("SYNC: Skipping wait for lock");
      GoToWaitingForClaimTrigger();
      return;
    }
  }
  Printf(MORVU_syncDebugFlag, "SYNC: lockTimeout=%02d", lockTimeout);
}

void Synchronize::GoToWaitingForClaimTrigger() {
  Log("SYNC: GoToWaitingForClaimTrigger()\n");
  // If the claim succeeds at once, the claim state is skipped and the frame count starts again for
  // the new trigger. If not, triggerTime marks the start of the claim timeout.
  if (master->ClaimTrigger(slave)) {
    master->ResetConsecutiveFramesCount();
    GoToWaitingForTrigger();
    return;
  }
  state = WaitingForClaimTrigger;
  triggerTime = system_time();
  chaseStatus = 4;
}

void Synchronize::GoToWaitingForTrigger() {
  Log("SYNC: GoToWaitingForTrigger()\n");
  state = WaitingForTrigger;
  SetTrigger();
  chaseStatus = 4;
}

void Synchronize::GoToWaitingForCue() {
  Log("SYNC: GoToWaitingForCue()\n");
  state = WaitingForCue;
  // The latched time is read before ClearTrigger() releases the trigger, after which another user
  // may claim it.
  master->CueSlaveAndGo(slave, master->GetLatchedTime(), master->IsForward() ? 1 : 0, 0);
  cueTime = system_time();
  ClearTrigger();
  // With the video master, Playing_() holds back measuring until the slave reports that SMPTE
  // output has started.
  waitSmpteOutStart = master == videoMaster;
  chaseStatus = 4;
}

void Synchronize::GoToWaitingForSlip() {
  Log("SYNC: GoToWaitingForSlip()\n");
  state = WaitingForSlip;
  cueTime = system_time();
  ClearTrigger();
  chaseStatus = 4;
}

// Leaves chaseStatus at its earlier value; only a measurement within tolerance in Measure() raises
// it to 8. The trigger is free at this point, so claimPending makes Playing_() claim it anew.
void Synchronize::GoToPlaying() {
  Log("SYNC: GoToPlaying()\n");
  state = Playing;
  resetNudgePending = 1;
  claimPending = 1;
  triggerTime = system_time();
  thresholdCount = 0;
}

void Synchronize::SetTrigger() {
  triggerSet = 1;
  master->SetTrigger();
  // Restarts the trigger timeout, also when an already set trigger is armed again.
  triggerTime = system_time();
}

void Synchronize::ClearTrigger() {
  // The claim is released only if the trigger was set, so each successful claim must be followed
  // by SetTrigger(), or the slave's trigger would stay held.
  if (!triggerSet) return;
  master->ClearTrigger();
  triggerSet = 0;
  master->ReleaseTrigger(slave);
}

// Cues the slave to a master that stands still, once per position. Returns 1 only on the pass that
// issues the cue.
int Synchronize::CueToStaticTimecode() {
  // Moved forward on each pass, so IsMasterMoving(initSample) compares against the last pass and
  // not against the start of the state.
  initSample = master->GetCurrentTime();
  if (!master->ChaseRefIsValid()) {
    staticCuePending = 0;
    return 0;
  }
  long long const now = system_time();
  if (initSample != staticSample) {
    staticSample = initSample;
    // No cue is planned while syncFrames is nonzero.
    staticCuePending = syncFrames == 0;
    staticSysTime = now;
    return 0;
  }
  // Times are in microseconds, so the position must stand for more than a third of a second. If it
  // was first seen at 1,000,000, the cue goes out on the first pass after 1,333,333. Any movement
  // before that restarts the delay.
  if (staticCuePending && now - staticSysTime > 333333) {
    slave->Cue(staticSample);
    staticCuePending = 0;
    return 1;
  }
  return 0;
}

// ---- state handlers -------------------------------------------------------------------

bool Synchronize::ReferenceGood() {
  return master->IsPlaying() && pllLocked && master->ReferenceIsValid() &&
         master->ConsecutiveFrameErrors() == 0;
}

// Logs each reason that applies, so one failure may give several lines.
void Synchronize::LogWhy(char const* stopped, char const* timedOut, char const* invalid,
                         char const* frames, bool timeout) {
  if (!pllLocked) Log("SYNC: PLL is not locked\n");
  if (!master->IsPlaying()) Log(stopped);
  if (timeout) Log(timedOut);
  if (!master->ReferenceIsValid()) Log(invalid);
  if (master->ConsecutiveFrameErrors() != 0) Log(frames);
}

void Synchronize::DispatchState() {
  long long const now = system_time();
  switch (state) {
    case NotTryingToChase: return;
    case WaitingForAChange:
      if (master->IsMasterMoving(initSample) && master->IsPlaying() && master->ReferenceIsValid()) {
        Log("SYNC: Master is playing\n");
        GoToWaitingForLock();
      } else if (CueToStaticTimecode()) {
        Printf(MORVU_syncDebugFlag, "SYNC: WaitingForAChange(): init = %09llx, static = %09llx\n",
               initSample.Sample(), staticSample.Sample());
      }
      return;
    case WaitingForLock:
      if (lockTimeout != 0) {
        --lockTimeout;
        return;
      }
      if (pllLocked && master->IsPlaying() && master->ReferenceIsValid()) {
        Log("SYNC: pllLocked & masterSample changed\n");
        GoToWaitingForClaimTrigger();
      } else if (!master->ReferenceIsValid()) {
        // Losing the reference returns to waiting for movement; a reference that is valid but
        // stopped stays in this state and may be cued to its standing position.
        Log("SYNC: The reference is no longer valid\n");
        GoToWaitingForAChange();
      } else if (pllLocked && CueToStaticTimecode()) {
        Printf(MORVU_syncDebugFlag, "SYNC: WaitingForLock(): init = %09llx, static = %09llx\n",
               initSample.Sample(), staticSample.Sample());
      }
      return;
    case WaitingForClaimTrigger: {
      bool const failed = master->DidClaimFail(now, triggerTime);
      if (ReferenceGood() && !failed) {
        if (master->ClaimTrigger(slave)) GoToWaitingForTrigger();
        return;
      }
      LogWhy("SYNC: MASTER STOPPED PLAYING\n", "SYNC: TRIGGER TIMED OUT\n",
             "SYNC: REFERENCE IS NOT VALID\n", "SYNC: NON-CONSECUTIVE FRAMES FOUND\n", failed);
      GoToWaitingForAChange();
      return;
    }
    case WaitingForTrigger: {
      bool const failed = master->DidTriggerFail(now, triggerTime);
      if (ReferenceGood() && !failed) {
        if (master->DidTriggerHit()) {
          long const count = master->ConsecutiveFramesCount();
          Printf(MORVU_syncDebugFlag, "SYNC: TRIGGER HIT PROPERLY. COUNT=%d\n",
                 static_cast<int>(count));
          // A hit needs more than one consecutive frame behind it before its time is used for a
          // cue. With a count of 1 the trigger is armed again and its timeout restarts.
          if (count > 1)
            GoToWaitingForCue();
          else
            SetTrigger();
        }
        return;
      }
      LogWhy("SYNC: MASTER STOPPED PLAYING\n", "SYNC: TRIGGER TIMED OUT\n",
             "SYNC: REFERENCE IS NOT VALID\n", "SYNC: NON-CONSECUTIVE FRAMES FOUND B\n", failed);
      GoToWaitingForAChange();
      return;
    }
    case WaitingForCue: {
      // A slave already going has made its cue, whatever its cue time.
      bool const good = ReferenceGood();
      if (good && master->IsSlaveGoing(slave)) return GoToPlaying();
      // The deadline is twice the fixed cue time: with 500,000 microseconds the cue fails from
      // 1,000,000 after cueTime. The base SyncSlave has a cue time of 0 and so fails at once,
      // which is why the test for a going slave must come first.
      bool const failed = slave->DidCueFail(now, cueTime) != 0;
      if (good && !failed) return;
      LogWhy("SYNC: SyncMaster is not playing\n", "SYNC: Cue timed out\n",
             "SYNC: Reference is not valid\n", "SYNC: NON-CONSECUTIVE FRAMES FOUND C\n", failed);
      slave->AbortCueAndGo();
      GoToWaitingForAChange();
      return;
    }
    // A slip has no deadline and tolerates frame errors. It ends when the slave is going or the
    // reference is lost.
    case WaitingForSlip:
      if (master->IsPlaying() && pllLocked && master->ReferenceIsValid()) {
        if (master->IsSlaveGoing(slave) && master->ReferenceIsValid()) GoToPlaying();
        return;
      }
      LogWhy("SYNC: SyncMaster is not playing\n", "", "SYNC: Reference is not valid\n", "", false);
      slave->AbortCueAndGo();
      GoToWaitingForAChange();
      return;
    case Playing: Playing_(); return;
    // An unknown state stops the slave and the master's chase, then returns to the idle state.
    default:
      if (slave != nullptr) slave->StopPlaying();
      if (chaseStatus != 0) master->StopChasing();
      GoToNotTryingToChase();
      return;
  }
}

void Synchronize::StopAndRechase() {
  ++RE_SYNC_COUNT;
  slave->StopPlaying();
  GoToWaitingForAChange();
}

// Resets the bookkeeping only and sends nothing to the master. nudgeFreq starts again from the
// nominal play speed.
void Synchronize::ResetNudge() {
  Printf("SYNC: Reset nudge sync");
  nudgeState = lastNudgeState = timeInState = 0;
  nudgeFreq = static_cast<int>(playSpeed);
}

void Synchronize::Playing_() {
  long long const now = system_time();
  // Freewheeling lets playback outlast a lost reference, lock or frame sequence; the limit is then
  // the trigger timeout further down. Nudging excuses only the watchdog and the lost lock.
  bool const canFreewheel =
      maxFreewheelMicroSecs != 0 && thePB9 != nullptr && thePB9->CanSMPTEFreewheel();
  bool const canNudge = master->nudgeCapable && (rechaseMode > 1 || master == mtcMaster);
  if (!master->IsPlaying()) {
    Log("SYNC: REF HAS STOPPED\n");
    if (!canFreewheel) return StopAndRechase();
  } else if (!canFreewheel && master->ConsecutiveFrameErrors() != 0) {
    Log("SYNC: NON-CONSECUTIVE FRAMES FOUND D\n");
    slave->StopPlaying();
    GoToWaitingForAChange();
    return;
  }
  if (master->WatchdogActive() && !disablePLLLockInd) {
    Log("SYNC: WATCHDOG ACTIVE\n");
    if (!canFreewheel && !canNudge) return StopAndRechase();
  }
  if (!pllLocked) {
    Log("SYNC: PLL NOT LOCKED \n");
    if (!canFreewheel && !canNudge) return StopAndRechase();
  }
  // Neither freewheeling nor nudging excuses a slave that has stopped.
  if (!master->IsSlaveGoing(slave)) {
    Log("SYNC: SLAVE HAS STOPPED PLAYING\n");
    return StopAndRechase();
  }
  // From here each pass takes one step of a cycle: claim the trigger, wait for its hit, measure
  // and release it. triggerTime serves as the start of the claim in one step and of the trigger in
  // the next.
  if (waitSmpteOutStart) {
    if (slave->SmpteOutStartedFlag()) {
      waitSmpteOutStart = 0;
      ClearTrigger();
      claimPending = 1;
      triggerTime = now;
    }
  } else if (claimPending) {
    if (master->ClaimTrigger(slave)) {
      claimPending = 0;
      SetTrigger();
      // Done after the first claim of each playback, before any measurement. It brings nudgeState
      // to 0 when the master may have changed: state 8 from the SMPTE table would give index 11 in
      // the seven MTC entries.
      if (resetNudgePending) {
        resetNudgePending = 0;
        ResetNudge();
      }
    } else if (master->DidClaimFail(now, triggerTime)) {
      Log("SYNC: CAN'T CLAIM TRIGGER\n");
      return StopAndRechase();
    }
  } else if (master->DidTriggerHit()) {
    Measure(now, canFreewheel, canNudge);
    // Measure() may have stopped the chase, and the steps below must not run for a new state.
    if (state != Playing) return;
  } else if (master->DidTriggerFail(now, triggerTime)) {
    Log("SYNC: TRIGGER TIMED OUT!  FREEWHEEL THRESHOLD EXCEEDED");
    Printf(MORVU_syncDebugFlag,
           "SYNC: T T %lld  V T T %lld  maxfree %lld  verf %lld  L T T %lld (all ms)\n", now / 1000,
           triggerTime / 1000, maxFreewheelMicroSecs / 1000, master->verifyMicroSecs / 1000,
           lastSysTimeThrough / 1000);
    ++RE_SYNC_COUNT;
    ClearTrigger();
    slave->StopPlaying();
    GoToWaitingForAChange();
    return;
  }
  lastSysTimeThrough = now;
  // With rechaseMode 0 the chase ends at the first measurement within tolerance. Timecode masters
  // are left out because their lock status is derived from chaseStatus, which would drop to 0.
  if (rechaseMode == 0 && !waitSmpteOutStart && chaseStatus == 8 && !TimecodeMaster())
    GoToNotTryingToChase();  // the slave plays on, locked to the clock reference
}

void Synchronize::Measure(long long now, bool canFreewheel, bool canNudge) {
  if (!master->ReferenceIsValid() && !canFreewheel) Log("SYNC: REFERENCE IS NO VALID\n");
  // Both latched positions are read before ClearTrigger() gives the shared trigger away.
  SampleNumber const slaveTime = master->GetSlaveLatchedTime(slave);
  SampleNumber const masterTime = master->GetLatchedTime();
  uint32_t const tolerance = master->tolerance;
  int const error = master->GetSyncError(masterTime, slaveTime);
  syncDrift = error;
  ClearTrigger();
  claimPending = 1;
  triggerTime = now;
  if (!canNudge)
    Printf(MORVU_syncDebugFlag, "SYNC: M:%09llx S:%09llx Err:%d  Re-Syn:%d", masterTime.Sample(),
           slaveTime.Sample(), error, RE_SYNC_COUNT);
  // Switching nudging on or off starts again from state 0, so an old state isn't carried over.
  if (static_cast<int>(canNudge) != lastCanNudge) ResetNudge();
  lastCanNudge = canNudge;
  if (canNudge) {
    Printf(MORVU_syncDebugFlag, "SYNC: Err:%d Re-S:%d NSM:%d LNSM:%d TIS:%d Freq:%d", error,
           RE_SYNC_COUNT, nudgeState, lastNudgeState, timeInState, nudgeFreq);
    bool const mtc = master == mtcMaster;
    int const top = mtc ? 3 : 10;
    NudgeInfo const* table = mtc ? mtcNudgeInfo : smpteNudgeInfo;
    // Bounds are in samples at 48 kHz; the open ones stay open at every rate.
    auto bound = [&](long v) {
      // Scaled far beyond the range of an int error, so the end states have no outer limit at any
      // rate.
      if (v == kOpen || v == -kOpen) return static_cast<long long>(v) * 1000000;
      // At 96 kHz a bound of 15 becomes 30; at 44.1 kHz it becomes 13, as the division drops the
      // fraction.
      return static_cast<long long>(v) * sampleRate / 48000;
    };
    NudgeInfo const& entry = table[nudgeState + top];
    int next = nudgeState;
    bool const forward = master->IsForward() != 0;
    long long const drift = error;
    // Lets a nudge take effect before the next one. After a change, the counter stays at 0 for one
    // more measurement and then reaches 1 and 2, so the fourth measurement is the first that can
    // change the state again.
    if (timeInState > 1) {
      // In reverse the sign of the drift is turned round. At 48 kHz in state 0, a drift of 18
      // forward or -18 in reverse leads to state 1 with offset 10. The state moves by one step at
      // a time and stops at the ends of the table.
      if ((drift > bound(entry.high) && forward) || (drift < -bound(entry.high) && !forward)) {
        if (nudgeState < top) next = nudgeState + 1;
      } else if ((drift < bound(entry.low) && forward) || (drift > -bound(entry.low) && !forward)) {
        if (nudgeState > -top) next = nudgeState - 1;
      }
    }
    if (next != nudgeState) {
      Printf(MORVU_syncDebugFlag, "Go To State %d", next);
      timeInState = 0;
      nudgeFreq = master->NudgeSync(table[next + top].offset);
      Printf("SYNC: Nudge to state %d (%d Hz)", next, nudgeFreq);
    }
    if (lastNudgeState == next && timeInState <= 999) ++timeInState;
    lastNudgeState = nudgeState;
    nudgeState = next;
  }
  // Widened before abs() because the lowest int has no positive int counterpart.
  uint32_t const magnitude = static_cast<uint32_t>(std::abs(static_cast<long long>(error)));
  uint64_t const unit = static_cast<uint64_t>(SYNC_thresholdAdjust) * tolerance;
  // The limit is 8 units without nudging and 20 with it, giving the nudge room to pull the drift
  // back. With a tolerance of 10 and an adjustment of 1, these are 80 and 200 samples.
  bool const over = (!canNudge && magnitude > 8 * unit) || magnitude > 20 * unit;
  if (over) {
    // The thirteenth measurement in a row over the limit restarts the chase; one within it sets
    // the count back to 0. Until then chaseStatus keeps its value, so a short excursion doesn't
    // show in the status.
    if (++thresholdCount > 12) {
      Log("SYNC: STOPPED PLAYING--MAX THRESHOLD HIT\n");
      StopAndRechase();
    }
  } else {
    chaseStatus = 8;
    thresholdCount = 0;
  }
}

// ---- settings and forwards ------------------------------------------------------------

int Synchronize::SetSampleRate(unsigned long rate) {
  sampleRate = static_cast<uint32_t>(rate);
  static_cast<SyncMasterAES*>(aesMaster)->SetSampleRate();
  static_cast<SyncMasterAESMulti*>(aesMultiMaster)->SetSampleRate();
  static_cast<SyncMasterTDIF*>(tdifMaster)->SetSampleRate();
  static_cast<SyncMasterADAT*>(adatMaster)->SetSampleRate();
  static_cast<SyncMasterMADI*>(madiMaster)->SetSampleRate();
  if (master == morvuLinkMaster) static_cast<SyncMasterMorvuLink*>(master)->SetSampleRate(rate);
  return 1;
}

// The speed is kept even without a master, since ResetNudge() starts from it. Returns the chip's
// output frequency, or 0 without a chip.
int Synchronize::SetPlaySpeed(unsigned long freq) {
  playSpeed = static_cast<uint32_t>(freq);
  if (master != nullptr) master->SetClockFreq(freq, 1);
  return thePB9 != nullptr ? static_cast<int>(thePB9->OutputFrequency()) : 0;
}

// Unlike SetPlaySpeed(), leaves the stored playSpeed alone.
void Synchronize::SetClockFreq(unsigned long freq, int mode) {
  if (master != nullptr) master->SetClockFreq(freq, mode);
}
// Without a master both outputs are left untouched, so callers should set them beforehand.
void Synchronize::GetSyncJog(SampleNumber* position, int* velocity) {
  if (master != nullptr) master->GetSyncJog(position, velocity);
}
SampleNumber Synchronize::GetCurrentMasterTime() {
  return master != nullptr ? master->GetCurrentTime() : SampleNumber(0);
}
void Synchronize::HoldTrigger() {
  if (master != nullptr) master->HoldTrigger();
}
int Synchronize::MasterChaseRefIsValid() { return master != nullptr && master->ChaseRefIsValid(); }
int Synchronize::MasterReferenceIsValid() {
  return master != nullptr && master->ReferenceIsValid();
}
int Synchronize::MasterIsPlaying() { return master != nullptr && master->IsPlaying(); }
// Movement is judged against initSample, which the chase states update, so the answer depends on
// when they last ran.
int Synchronize::MasterIsMoving() {
  return master != nullptr && master->IsMasterMoving(initSample);
}
int Synchronize::MasterChaseRefIsPlaying() {
  return master != nullptr && master->ChaseRefIsValid() && master->IsPlaying() &&
         master->IsMasterMoving(initSample);
}
// Falls back on the set sample rate when there is no master.
unsigned long Synchronize::GetIncomingSampleRate() {
  return master != nullptr ? master->GetIncomingSampleRate() : sampleRate;
}
int Synchronize::CanSaveState() { return master != nullptr ? master->CanSaveState() : 1; }
void Synchronize::SetMultiTrackDigitalInFormat(int flags) {
  if (master != nullptr) master->SetMultiTrackDigitalInFormat(flags);
}

void Synchronize::SetDigitalInTracksPref(ChannelMaskTemplate<LogicalChannelMaskType> mask) {
  if (master != nullptr) master->SetDigitalInTracksPref(mask);
}
ChannelMaskTemplate<LogicalChannelMaskType> Synchronize::GetDigitalInTracksPref() {
  return master != nullptr ? master->GetDigitalInTracksPref()
                           : ChannelMaskTemplate<LogicalChannelMaskType>();
}

void Synchronize::SetMADIOpticalIO(int optical) {
  static_cast<SyncMasterMADI*>(madiMaster)->SetMADIOpticalIO(optical);
}
void Synchronize::SetMADIInterlaceChannels(int n) {
  static_cast<SyncMasterMADI*>(madiMaster)->SetMADIInterlaceChannels(n);
}
void Synchronize::SetMADILegacy96kHzFlag(int on) {
  static_cast<SyncMasterMADI*>(madiMaster)->SetMADILegacy96kHzFlag(on);
}
void Synchronize::SetMADIUserStatusChannel(int channel) {
  static_cast<SyncMasterMADI*>(madiMaster)->UserStatusChannel(channel);
}
// Both directions are needed; if either pointer is null, nothing is changed.
void Synchronize::SetAdatParameters(AdatParameters* in, AdatParameters* out) {
  if (in != nullptr && out != nullptr)
    static_cast<SyncMasterADAT*>(adatMaster)->SetParameters(*in, *out);
}
void Synchronize::SetTDIFClockSource(int source) {
  static_cast<SyncMasterTDIF*>(tdifMaster)->ClockSource(source);
}
void Synchronize::SetTDIFRephaseFlag(int a, int b) {
  static_cast<SyncMasterTDIF*>(tdifMaster)->RephaseFlag(a, b);
}
void Synchronize::SetTDIFTrackGroup(int a, int b) {
  static_cast<SyncMasterTDIF*>(tdifMaster)->TrackGroup(a, b);
}
void Synchronize::SetTDIFSamplePoint(int a, int b) {
  static_cast<SyncMasterTDIF*>(tdifMaster)->SamplePoint(a, b);
}
// Goes to all three multichannel digital masters, selected or not, so the setting is in place when
// one is chosen later.
void Synchronize::SetDigitalOutEmphasis(int e) {
  static_cast<SyncMasterAESMulti*>(aesMultiMaster)->Emphasis(e);
  static_cast<SyncMasterTDIF*>(tdifMaster)->Emphasis(e);
  static_cast<SyncMasterMADI*>(madiMaster)->Emphasis(e);
}
void Synchronize::SetAESMultiStatusChannelPair(int pair) {
  static_cast<SyncMasterAESMulti*>(aesMultiMaster)->StatusChannelPair(pair);
}
void Synchronize::SetAESMultiSyncChannelPair(int pair) {
  static_cast<SyncMasterAESMulti*>(aesMultiMaster)->SyncChannelPair(pair);
}
void Synchronize::SetDigitalFormat(int format) {
  static_cast<SyncMasterAES*>(aesMaster)->SetDigitalFormat(format);
}
void Synchronize::EnableVideoVariSpeed(int on) {
  static_cast<SyncMasterVideoV*>(videoMaster)->videoVariSpeed = on;
}
void Synchronize::SetVideoRate(int rate) {
  static_cast<SyncMasterVideoV*>(videoMaster)->videoRate = rate;
}

// ---- the clock chip -------------------------------------------------------------------

namespace {

// Runs f on the clock chip, or returns a value-initialised result without one: 0 for numbers, an
// empty return for void. A 0 from these forwards can therefore mean that there is no chip.
// decltype doesn't evaluate its operand, so naming *thePB9 there reads nothing.
template <class F>
auto Chip(F f) -> decltype(f(*thePB9)) {
  if (thePB9 == nullptr) return decltype(f(*thePB9))();
  return f(*thePB9);
}

// Keeps the low 16 bits, so a negative result becomes positive: -1 is returned as 65535. Callers
// can't test these results for less than zero.
int Low16(int v) { return v & 0xFFFF; }

}  // namespace

void Synchronize::SetMIDIFRMtoByteTriggered() {
  Chip([](Kelchip& k) { k.SetMIDIFRMtoByteTriggered(); });
}
void Synchronize::SetMIDIFRMtoDisabled() {
  Chip([](Kelchip& k) { k.SetMIDIFRMtoDisabled(); });
}
void Synchronize::ToggleSMPTFRM() {
  Chip([](Kelchip& k) { k.ToggleSMPTFRM(); });
}
// Without a chip it returns 0 and leaves *time unset.
int Synchronize::GetLastFrameOutSysTime(long long* time) {
  return Chip([&](Kelchip& k) { return k.GetLastFrameOutSysTime(time); });
}
int Synchronize::DisableSMPTEOutInt() {
  return Chip([](Kelchip& k) { return k.DisableSMPTEOutInt(); });
}
int Synchronize::EnableSMPTEOutInt() {
  return Chip([](Kelchip& k) { return k.EnableSMPTEOutInt(); });
}
int Synchronize::GetSMPTEOutStep() {
  return Chip([](Kelchip& k) { return k.GetSMPTEOutStep(); });
}
int Synchronize::GetSMPTEInRate() {
  return Chip([](Kelchip& k) { return k.GetSMPTEInRate(); });
}
int Synchronize::SetSMPTEOutForward(unsigned short forward) {
  return Low16(Chip([&](Kelchip& k) { return k.SetSMPTEOutForward(forward); }));
}
int Synchronize::SetSMPTEOutStep(signed char step) {
  return Low16(Chip([&](Kelchip& k) { return k.SetSMPTEOutStep(step); }));
}
int Synchronize::SetSMPTEOutRate(int code, unsigned long rate) {
  return Low16(Chip([&](Kelchip& k) { return k.SetSMPTEOutRate(code, rate); }));
}
int Synchronize::SetSMPTEOutTime(SMPTE time, int direction, unsigned short boundary) {
  return Low16(Chip([&](Kelchip& k) { return k.SetSMPTEOutTime(time, direction, boundary); }));
}
void Synchronize::SelectBNCOutWordClock() {
  Chip([](Kelchip& k) { k.SelectBNCOutWordClock(); });
}
void Synchronize::SelectBNCOutLoopThru() {
  Chip([](Kelchip& k) { k.SelectBNCOutLoopThru(); });
}
void Synchronize::W48SyncReset() {
  Chip([](Kelchip& k) { k.W48SyncReset(); });
}
int Synchronize::MorvuLinkResetAndHold() {
  return Chip([](Kelchip& k) { return k.MorvuLinkResetAndHold(); });
}
void Synchronize::EnableMorvuLinkMeasure() {
  Chip([](Kelchip& k) { k.EnableMorvuLinkMeasure(); });
}
void Synchronize::EnableMorvuLinkResetNMI() {
  Chip([](Kelchip& k) { k.EnableMorvuLinkResetNMI(); });
}
void Synchronize::PulseMorvuLinkReset() {
  Chip([](Kelchip& k) { k.PulseMorvuLinkReset(); });
}
void Synchronize::ResetMorvuLinkSlaves() {
  Chip([](Kelchip& k) { k.ResetMorvuLinkSlaves(); });
}
void Synchronize::DisableMorvuLink() {
  Chip([](Kelchip& k) { k.DisableMorvuLink(); });
}
void Synchronize::SelectMorvuLinkSlaveMode() {
  Chip([](Kelchip& k) { k.SelectMorvuLinkSlaveMode(); });
}
void Synchronize::SelectMorvuLinkMasterMode() {
  Chip([](Kelchip& k) { k.SelectMorvuLinkMasterMode(); });
}
void Synchronize::SetDigitalTracks(ChannelMaskTemplate<PhysicalChannelMaskType> mask) {
  Chip([&](Kelchip& k) { k.SetDigitalTracks(mask); });
}
ChannelMaskTemplate<PhysicalChannelMaskType> Synchronize::GetDigitalTracks() {
  return Chip([](Kelchip& k) { return k.GetDigitalTracks(); });
}
unsigned long Synchronize::GetMADIInSampleRate(int* emphasis) {
  return Chip([&](Kelchip& k) { return k.GetMADIInSampleRate(emphasis); });
}
int Synchronize::EnableMADIOut() {
  return Chip([](Kelchip& k) { return k.EnableMADIOut(); });
}
unsigned short Synchronize::GetTDIFInSampleRate(int* emphasis) {
  return Chip([&](Kelchip& k) { return k.GetTDIFInSampleRate(emphasis); });
}
int Synchronize::EnableTDIFOut() {
  return Chip([](Kelchip& k) { return k.EnableTDIFOut(); });
}
int Synchronize::GetAESInFormat() {
  return Chip([](Kelchip& k) { return k.GetAESInFormat(); });
}
// Without a chip the result is 0 and the outputs are not written.
int Synchronize::GetAESInStatus(int* rate, int* status, int pair) {
  return Chip([&](Kelchip& k) { return k.GetAESInStatus(rate, status, pair); });
}
void Synchronize::SetAESTracks(int in1, int in2, int out1, int out2, int flag) {
  Chip([&](Kelchip& k) { k.SetAESTracks(in1, in2, out1, out2, flag); });
}
// The three install calls don't keep the callbacks for later: without a chip they are dropped, so
// they must come after the chip has been created.
void Synchronize::InstallCallbackFunctionsUpdate(int (*update)()) {
  Chip([&](Kelchip& k) { k.InstallCallbackFunctionsUpdate(update); });
}
void Synchronize::InstallCallbackFunctionsTX(Kelchip::CallbacksTX const& callbacks) {
  Chip([&](Kelchip& k) { k.InstallCallbackFunctionsTX(callbacks); });
}
void Synchronize::InstallCallbackFunctionsRX(Kelchip::CallbacksRX const& callbacks) {
  Chip([&](Kelchip& k) { k.InstallCallbackFunctionsRX(callbacks); });
}
int Synchronize::IsResyncRequested() {
  return Chip([](Kelchip& k) { return k.IsResyncRequested(); });
}
// The sync processor's generation serves as the answer: nonzero means yes, and without a chip it
// is 0.
int Synchronize::CanChase() {
  return Chip([](Kelchip& k) { return k.SyncProcGeneration(); });
}
