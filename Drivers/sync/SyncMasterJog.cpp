// The look-ahead jog master: wraps a master whose reference may move at any speed (a film.
#include "Drivers/sync/SyncMasterJog.h"

#include <algorithm>
#include <cstdlib>

#include "Drivers/sync/SyncSlave.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "RunningAverage.h"
#include "platform/kernel/OS.h"

// Runs a state machine that brings a slave into play behind a moving master and holds it there.
// Each Poll samples lock and velocity once, then runs the handler of the current state. From
// Inaudible the predicted speed leads either to SyncJog or through ClaimTrigger, Trigger and
// AsyncCue to raw-clock play, then to averaged-clock play once the speed is near normal. In play,
// repeated trigger rounds latch both positions, and Measure turns their difference into a nudge or
// a slip. Trouble falls back to Inaudible, which starts over. The flag below is global:
// GotoPllPlay sets it, and InPlayState and the play handlers read it.
int32_t SYNC_biphaseAverageFlag = 0;

namespace {

// Indexed by the state number, so the order of the names must match the state constants.
char const* const M_StateText[9] = {"Idle",    "Inaudible",     "ClaimTrigger",
                                    "Trigger", "AsyncCue",      "PllPlay",
                                    "SyncJog", "WaitingForAvg", "PllPlayAvg"};
char const* const M_NudgeText[11] = {"NUDGE_BACK_VVHI", "NUDGE_BACK_VHI", "NUDGE_BACK_HI",
                                     "NUDGE_BACK_MED",  "NUDGE_BACK_LOW", "NUDGE_OFF",
                                     "NUDGE_FOR_LOW",   "NUDGE_FOR_MED",  "NUDGE_FOR_HI",
                                     "NUDGE_FOR_VHI",   "NUDGE_FOR_VVHI"};
char const* const M_ClockText[2] = {"RAW_CLOCK", "AVG_CLOCK"};
char const* const M_PllText[2] = {"not locked", "locked"};

// Nudge marks by level -5 to 5, errors in samples as seen forward; the outer
// levels have no mark beyond them.
int const M_lowMark[11] = {0, -2000, -1000, -500, -250, -100, 25, 87, 187, 375, 750};
// The marks overlap to give hysteresis. At level 0 an error of 150 passes 100 and raises the level
// to 1, where it stays until the error falls below 25 or exceeds 250. An error of 60 therefore
// leaves either level alone. The 0 at each table's outer end is not consulted, because Measure
// checks the level limit first.
int const M_hiMark[11] = {-750, -375, -187, -87, -25, 100, 250, 500, 1000, 2000, 0};

// Speeds are in samples per second, so at a rate of 48000 this is about 31 percent of normal play.
// Predicted speeds below it are jogged, not cued.
constexpr int PllMinVel = 15000;
// While the PLL is unlocked, play slower than this drops to SyncJog.
constexpr int PllMinPlayVel = 25000;
// About 103 percent of 48000. It is the fastest predicted speed at which a cue is tried, and the
// unlocked limit once averaged play has settled.
constexpr int PllMaxVel = 49500;
// The wider unlocked limit, used in raw play, while waiting for the averager and until averaged
// play has taken its second measurement.
constexpr int MaxTrackVel = 64000;

// The slave the synchroniser owns; the trivial one while there is none.
SyncSlave* Slave() {
  // Guarantees a non-null result, so callers use the slave without checking. The real slave is
  // looked up on each call, so a replacement is picked up at once.
  static SyncSlave* none = new SyncSlave();  // lives with the process
  Synchronize* s = theSynchronizer;
  return s != nullptr && s->slave != nullptr ? s->slave : none;
}

char const* StateText(int s) { return s >= 0 && s <= 8 ? M_StateText[s] : "?"; }
char const* NudgeText(int l) { return l >= -5 && l <= 5 ? M_NudgeText[l + 5] : "?"; }

}  // namespace

// The master must be non-null, as its settings are read here, and it must outlive this object,
// whose destructor deletes only the two averages. Those hold the cue error by direction:
// GotoAsyncCue draws its bias from them and Measure adds samples.
SyncMasterJog::SyncMasterJog(SyncMaster* master)
    : trueMaster(master),
      forwardAverage(new RunningAverage(8)),
      reverseAverage(new RunningAverage(8)) {
  MimicTrueMaster();
  forwardAverage->Average(-6000);
  reverseAverage->Average(10000);
}

SyncMasterJog::~SyncMasterJog() {
  delete forwardAverage;
  delete reverseAverage;
}

// This is a snapshot of plain fields, so it is repeated at each start to pick up changes in the
// wrapped master. lookAhead is set whatever that master says.
void SyncMasterJog::MimicTrueMaster() {
  nudgeCapable = trueMaster->nudgeCapable;
  verifyMicroSecs = trueMaster->verifyMicroSecs;
  forwardOffset = trueMaster->forwardOffset;
  tolerance = trueMaster->tolerance;
  lookAhead = 1;
}

unsigned long SyncMasterJog::Rate() const {
  return theSynchronizer != nullptr ? theSynchronizer->sampleRate : 48000;
}

// With the flag set only averaged play counts, so raw play then reports as not yet in play to
// SyncStatus and GetDirection.
bool SyncMasterJog::InPlayState() const {
  return jogState == (SYNC_biphaseAverageFlag ? kPllPlayAvg : kPllPlay);
}

// ---- what the synchroniser sees -------------------------------------------------------

SampleNumber SyncMasterJog::GetCurrentTime() { return trueMaster->GetCurrentTime(); }
SampleNumber SyncMasterJog::GetLatchedTime() { return trueMaster->GetLatchedTime(); }
SampleNumber SyncMasterJog::GetSlaveLatchedTime(SyncSlave*) { return trueMaster->GetLatchedTime(); }
void SyncMasterJog::GetSyncJog(SampleNumber* position, int* v) {
  trueMaster->GetSyncJog(position, v);
}

// Averaged play starts with avgCount at -1. The first measurement makes it 0 and the second 1, and
// only then does the answer become 10.
int SyncMasterJog::SyncStatus(int) { return InPlayState() && avgCount > 0 ? 10 : 5; }

int SyncMasterJog::GetDirection() {
  if (velocity == 0) return 0;
  int const sign = velocity > 0 ? 1 : -1;
  // Strictly above the rate: outside play at 48000, a velocity of -60000 gives -2, while exactly
  // 48000 gives 1. In play the answer stays at 1 or -1 however fast the master runs.
  bool const fast = static_cast<unsigned long>(std::abs(static_cast<long>(velocity))) > Rate();
  return fast && !InPlayState() ? 2 * sign : sign;
}

int SyncMasterJog::CanSaveState() {
  if (jogState == kIdle) return 1;
  if (jogState != kInaudible) return 0;
  SyncSlave* slave = Slave();
  long long const cur = trueMaster->GetCurrentVelocity();
  // Asks how fast the master will be once a save and a following cue are both over, since a save
  // begun now would delay any cue by that long.
  long long const save = trueMaster->GetPredictedVelocity(slave->GetSaveStateMicroSecs() +
                                                          slave->GetFixedCueMicroSecs());
  bool const away = cur != 0 && (save > 0) == (cur > 0) && std::llabs(save) > std::llabs(cur);
  bool const beyond = std::llabs(cur) > 148500;
  // Means slow enough to be cued or jogged, not stationary. A master slowing from 200000 to a
  // predicted 40000 denies the save; one predicted at 60000 allows it.
  bool const still = std::llabs(save) <= PllMaxVel;
  if (still && !(away && beyond)) {
    Printf(SYNC_lumaDebugFlag,
           "Lookahead-SAVE DENIED: curVel=%08xH saveNcueVel=%08xH away=%d beyond=%d still=%d",
           static_cast<unsigned>(cur), static_cast<unsigned>(save), away, beyond, still);
    return 0;
  }
  return 1;
}

void SyncMasterJog::StartSyncing() {
  MimicTrueMaster();
  ResetState();
  syncing = 1;
  trueMaster->StartSyncing();
}

void SyncMasterJog::StopSyncing() {
  ResetState();
  syncing = 0;
  trueMaster->StopSyncing();
}

void SyncMasterJog::StartChasing() {
  MimicTrueMaster();
  ResetState();
  // Sent directly, not through SelectSyncClockType, which skips the call when its remembered
  // values already match. The two fields are then set to agree, so GotoInaudible below finds
  // nothing to change.
  trueMaster->SelectRawSyncClockType();
  clockType = 0;
  nudgeLevel = 0;
  trueMaster->StartChasing();
  GotoInaudible();
}

void SyncMasterJog::StopChasing() {
  ResetState();
  trueMaster->StopChasing();
}

// Unlike the base default, this override does not start a chase.
void SyncMasterJog::StartDefaultSync() {
  MimicTrueMaster();
  ResetState();
}

long SyncMasterJog::PredictCounterDelay(long long, int, int) {
  // The arguments are ignored, as the delay is the slave's fixed cue length at any speed.
  return Slave()->GetFixedCueSamples();
}

void SyncMasterJog::State(int state) { Enter(state); }

// Every state change made through here withdraws the recordable status first, even between two
// play states. It returns only after a new measurement in Measure.
void SyncMasterJog::Enter(int state) {
  recordableRaised = 0;
  Slave()->RecordableStatus(0);
  jogState = state;
}

// ---- clock type, nudge and trigger ----------------------------------------------------

void SyncMasterJog::SelectSyncClockType(int type, int level) {
  // Repeating the current choice must cost nothing: going on would restart the settling count and
  // postpone the next measurement.
  if (type == clockType && level == nudgeLevel) return;
  clockType = type;
  type == 1 ? trueMaster->SelectAveragedSyncClockType() : trueMaster->SelectRawSyncClockType();
  nudgeLevel = level;
  trueMaster->NudgeSync(level);
  Printf(SYNC_lumaDebugFlag, "[%s]: Nudge %s  ClockType %s", StateText(jogState), NudgeText(level),
         M_ClockText[clockType & 1]);
  // The play and jog handlers skip their checks for this many polls, so that errors are not judged
  // while the clock is still changing.
  settleCount = 3;
}

int SyncMasterJog::NudgeSync(int level) {
  // An unchanged level returns 0 without reaching the wrapped master or restarting the settling
  // count.
  if (level == nudgeLevel) return 0;
  nudgeLevel = level;
  int const answer = trueMaster->NudgeSync(level);
  Printf(SYNC_lumaDebugFlag, "[%s]: Nudge %s  ClockType %s", StateText(jogState), NudgeText(level),
         M_ClockText[clockType & 1]);
  settleCount = 3;
  return answer;
}

void SyncMasterJog::SetMasterTrigger() {
  triggerSet = 1;
  trueMaster->SetTrigger();
  // Starts the period that DidTriggerFail measures.
  triggerTime = system_time();
}

void SyncMasterJog::ClearMasterTrigger() {
  // Makes the call harmless in states with no trigger armed, so every transition can use it. It
  // also means the claim is released only if the trigger was set after claiming.
  if (!triggerSet) return;
  triggerSet = 0;
  triggerTime = 0;
  trueMaster->ClearTrigger();
  trueMaster->ReleaseTrigger(Slave());
}

void SyncMasterJog::WaitForClaim() {
  claimWait = 1;
  // The same field times both the claim and the trigger. Since ClearMasterTrigger zeroes it,
  // callers must clear first and wait afterwards.
  triggerTime = system_time();
}

// ---- the poll -------------------------------------------------------------------------

void SyncMasterJog::Poll() {
  // Kept from the previous poll so that a change of lock can be logged, and so that PollPlay can
  // notice a lock lost during settling.
  lastPllLocked = pllLocked;
  int const watchdog = trueMaster->WatchdogActive();
  pllLocked = trueMaster->GetPLLStatus();
  // The slave is told the PLL's own answer and the watchdog separately; the next line merges them
  // for use in here.
  trueMaster->LocalLockedStatus(Slave(), pllLocked, watchdog);
  // Reduces the lock to exactly 0 or 1, which the comparison with the last poll and the index into
  // M_PllText both need. An active watchdog counts as unlocked.
  pllLocked = pllLocked && !watchdog ? 1 : 0;
  velocity = trueMaster->GetCurrentVelocity();
  if (jogState != kIdle && pllLocked != lastPllLocked)
    Printf(SYNC_lumaDebugFlag, "Lumasync::[%s] PLL is now %s!", StateText(jogState),
           M_PllText[pllLocked]);
  switch (jogState) {
    case kInaudible: PollInaudible(); break;
    case kClaimTrigger: PollClaimTrigger(); break;
    case kTrigger: PollTrigger(); break;
    case kAsyncCue: PollAsyncCue(); break;
    case kSyncJog: PollSyncJog(); break;
    case kWaitingForAvg:
      // Counts polls, not time. With a timeout of 2, two polls still run the normal play checks,
      // either of which may leave this state, and the third switches clocks.
      if (avgTimeout == 0) {
        GotoPllPlayAvg();
        break;
      }
      --avgTimeout;
      PollPlay();
      break;
    case kPllPlay:
    case kPllPlayAvg: PollPlay(); break;
    default: break;
  }
}

// ---- state entries --------------------------------------------------------------------

int SyncMasterJog::EnterAtRest(int state) {
  // Read before Enter overwrites it, because the clean-up below depends on the state being left.
  int const from = jogState;
  Enter(state);
  ClearMasterTrigger();
  if (from == kAsyncCue) Slave()->AbortCueAndGo();
  if (from == kSyncJog) Slave()->AbortSyncJog();
  return from;
}

void SyncMasterJog::GotoIdle() {
  Printf(SYNC_lumaDebugFlag, "Lumasync::GotoIdle()");
  EnterAtRest(kIdle);
  SelectSyncClockType(0, 0);
}

void SyncMasterJog::GotoInaudible() {
  Printf(SYNC_lumaDebugFlag, "Lumasync::GotoInaudible()");
  int const from = EnterAtRest(kInaudible);
  // EnterAtRest has already aborted a cue or jog, so only the play states still need their slave
  // stopped.
  if (from == kPllPlay || from == kWaitingForAvg || from == kPllPlayAvg) Slave()->StopPlaying();
  SelectSyncClockType(0, 0);
}

void SyncMasterJog::GotoClaimTrigger(int lookahead) {
  Printf(SYNC_lumaDebugFlag, "Lumasync::GotoClaimTrigger()");
  Enter(kClaimTrigger);
  lookaheadPlay = lookahead;
  // A claim won at once goes straight on to arm the trigger. Otherwise PollClaimTrigger keeps
  // trying until the claim times out.
  if (trueMaster->ClaimTrigger(Slave())) {
    claimWait = 0;
    GotoTrigger();
  } else {
    WaitForClaim();
  }
}

void SyncMasterJog::GotoTrigger() {
  Printf(SYNC_lumaDebugFlag, "Lumasync::GotoTrigger()");
  Enter(kTrigger);
  SetMasterTrigger();
}

void SyncMasterJog::GotoAsyncCue(SampleNumber latched) {
  Printf(SYNC_lumaDebugFlag, "Lumasync::GotoAsyncCue()");
  Enter(kAsyncCue);
  SyncSlave* slave = Slave();
  cueStartTime = system_time();
  SampleNumber at = latched;
  int forward = trueMaster->IsForward() ? 1 : 0;
  unsigned long counterDelay = 0;
  if (lookaheadPlay) {
    long long const cueMicros = slave->GetFixedCueMicroSecs();
    long const move = trueMaster->GetPredictedMovement(cueMicros);
    int const vel = trueMaster->GetPredictedVelocity(cueMicros);
    // A look-ahead cue takes its direction from the predicted velocity, since the master may have
    // turned by the time the slave runs. Zero counts as forward.
    forward = vel >= 0 ? 1 : 0;
    // Only half the average error is applied. The amount is remembered because Measure has to add
    // it back to the error it finds.
    cueBias = (forward ? forwardAverage : reverseAverage)->Average() / 2;
    long const samples = slave->GetFixedCueSamples();
    counterDelay = static_cast<unsigned long>(samples);
    // The target is where the master will be, backed off by the cue length against the direction
    // of travel. Forward with latched 100000, movement 24000, bias -3000 and a cue of 24000
    // samples, the slave is cued to 97000, with 24000 passed as the counter delay.
    at = SampleNumber(latched.Sample() + move + cueBias + (forward ? -samples : samples));
    Printf(SYNC_lumaDebugFlag,
           "Lookahead-PLAY: Latched=%09llxH Lookahead=%08xH Bias=%08xH vel=%08xH "
           "counterDelay=%08xH",
           static_cast<unsigned long long>(latched.Sample()), static_cast<unsigned>(move),
           static_cast<unsigned>(cueBias), static_cast<unsigned>(vel),
           static_cast<unsigned>(samples));
  }
  trueMaster->CueSlaveAndGo(slave, at, forward, counterDelay);
}

void SyncMasterJog::GotoPllPlay() {
  Printf(SYNC_lumaDebugFlag, "Lumasync::GotoPllPlay()");
  int const from = jogState;
  Enter(kPllPlay);
  // Must come before the flag is set below: an entry with the flag clear starts at -1, and one
  // with it already set starts at 1.
  avgCount = SYNC_biphaseAverageFlag ? 1 : -1;
  // Leaving a jog, the slave stops jogging and resyncs its latched time. The look-ahead mark is
  // dropped because this play did not come from a predicted cue, so its slip must not feed the
  // averages.
  if (from == kSyncJog) {
    Slave()->SyncJog(0, velocity);
    Slave()->ResyncLatchedTime();
    lookaheadPlay = 0;
  }
  ClearMasterTrigger();
  WaitForClaim();
  // Only averaged play has to switch back to the raw clock, and it keeps its nudge level. The
  // other ways in are on the raw clock already and start without nudge.
  if (from == kPllPlayAvg)
    SelectSyncClockType(0, nudgeLevel);
  else
    NudgeSync(0);
  // Set after the clock and nudge calls, which put their own 3 here. The long wait of 43 polls
  // after a look-ahead cue is cut short by PollPlay once the PLL locks.
  settleCount = lookaheadPlay ? 43 : 3;
  rawStabilize = 9;
  SYNC_biphaseAverageFlag = 1;
  Printf(SYNC_lumaDebugFlag, "SyncMasterJog:: SYNC_biphaseAverageFlag = %01x",
         static_cast<unsigned>(SYNC_biphaseAverageFlag));
}

void SyncMasterJog::GotoSyncJog() {
  Printf(SYNC_lumaDebugFlag, "Lumasync::GotoSyncJog( vel=%08xH )", static_cast<unsigned>(velocity));
  int const from = jogState;
  Enter(kSyncJog);
  SyncSlave* slave = Slave();
  ClearMasterTrigger();
  // Only a silent slave needs a position. It is cued to where the master will be when the fixed
  // cue time has passed; coming from play, it jogs on from where it is.
  if (from == kInaudible) {
    SampleNumber const current = trueMaster->GetCurrentTime();
    long const move = trueMaster->GetPredictedMovement(slave->GetFixedCueMicroSecs());
    slave->Cue(SampleNumber(current.Sample() + move));
    Printf(SYNC_lumaDebugFlag, "Lookahead-JOG: Current=%09llxH Lookahead=%08xH vel=%08xH",
           static_cast<unsigned long long>(current.Sample()), static_cast<unsigned>(move),
           static_cast<unsigned>(velocity));
  }
  SelectSyncClockType(0, 5);
  slave->SyncJog(1, velocity);
  // Set explicitly because SelectSyncClockType leaves the count alone when the clock and level
  // were already these.
  settleCount = 3;
  jogNudgeCount = 5;
}

void SyncMasterJog::GotoWaitingForAvg() {
  Printf(SYNC_lumaDebugFlag, "Lumasync::GotoWaitingForAvg()");
  Enter(kWaitingForAvg);
  // The averager starts afresh while play continues on the raw clock, so it can settle before
  // GotoPllPlayAvg relies on it.
  trueMaster->RestartAverager();
  avgTimeout = trueMaster->AveragerStabilizeTimeout();
  ClearMasterTrigger();
  WaitForClaim();
}

void SyncMasterJog::GotoPllPlayAvg() {
  Printf(SYNC_lumaDebugFlag, "Lumasync::GotoPllPlayAvg()");
  Enter(kPllPlayAvg);
  // Makes the first measurement on the averaged clock count 0, which Measure corrects with a slip;
  // later ones are nudged.
  avgCount = -1;
  ClearMasterTrigger();
  WaitForClaim();
  SelectSyncClockType(1, nudgeLevel);
  settleCount = 3;
}

// ---- state handlers -------------------------------------------------------------------

void SyncMasterJog::PollInaudible() {
  int const cueVel = trueMaster->GetPredictedVelocity(Slave()->GetFixedCueMicroSecs());
  int const mag = std::abs(cueVel);
  // Decides on the speed expected when a cue would finish. At 14999 it jogs, from 15000 to 49500
  // inclusive it claims the trigger, and above that it stays here and looks again on the next
  // poll.
  if (mag < PllMinVel) {
    Printf(SYNC_lumaDebugFlag, "Lookahead-JOG OK: curVel=%08xH cueVel=%08xH",
           static_cast<unsigned>(velocity), static_cast<unsigned>(cueVel));
    GotoSyncJog();
  } else if (mag <= PllMaxVel) {
    Printf(SYNC_lumaDebugFlag, "Lookahead-PLAY OK: curVel=%08xH cueVel=%08xH",
           static_cast<unsigned>(velocity), static_cast<unsigned>(cueVel));
    GotoClaimTrigger(1);
  }
}

void SyncMasterJog::PollClaimTrigger() {
  if (trueMaster->ClaimTrigger(Slave())) {
    claimWait = 0;
    GotoTrigger();
  } else if (trueMaster->DidClaimFail(system_time(), triggerTime)) {
    Printf(SYNC_lumaDebugFlag, "ClaimTrigger TIMEOUT!");
    GotoInaudible();
  }
}

void SyncMasterJog::PollTrigger() {
  // A look-ahead cue goes ahead without lock, since the master may still be gaining speed.
  if (!pllLocked && !lookaheadPlay) return GotoInaudible();
  if (trueMaster->DidTriggerHit()) {
    // Taken before the trigger is cleared, which may drop the latch.
    SampleNumber const latched = trueMaster->GetLatchedTime();
    ClearMasterTrigger();
    GotoAsyncCue(latched);
  } else if (trueMaster->DidTriggerFail(system_time(), triggerTime)) {
    GotoInaudible();
  }
}

void SyncMasterJog::PollAsyncCue() {
  if (!pllLocked && !lookaheadPlay) return GotoInaudible();
  SyncSlave* slave = Slave();
  if (slave->IsGoing()) {
    // The slave is running, so the cue timeout no longer applies. On failure GotoInaudible aborts
    // the cue instead.
    cueStartTime = 0;
    GotoPllPlay();
  } else if (slave->DidCueFail(system_time(), cueStartTime)) {
    GotoInaudible();
  }
}

void SyncMasterJog::PollSyncJog() {
  // Settling polls also use up the nudge count: it starts at 5, so 2 are left when the checks
  // begin.
  if (settleCount != 0) {
    --settleCount;
    --jogNudgeCount;
    return;
  }
  if (pllLocked) return GotoPllPlay();
  SyncSlave* slave = Slave();
  int const err = trueMaster->GetSyncError(trueMaster->GetCurrentTime(), slave->GetCurrentTime());
  // An error beyond what the slave can slip cannot be recovered by jogging, so the chase starts
  // over from silence.
  if (std::labs(err) > slave->MaxSlip()) {
    Printf(SYNC_lumaDebugFlag, "Lumasync::SyncJog(): syncError=%08x", static_cast<unsigned>(err));
    return GotoInaudible();
  }
  if (--jogNudgeCount <= 0) {
    jogNudgeCount = 5;
    if (nudgeLevel < 5) NudgeSync(nudgeLevel + 1);
  }
}

namespace {

// The log texts of one play state, A to H.
struct PlayTexts {
  // Each text must keep the argument count and types of its Log call, in this member order,
  // because the compiler's format check is turned off for them.
  char const *tooFast, *normal, *direction, *claim, *error, *slipTooMuch, *slip, *failed;
};
PlayTexts const kPllPlayTexts = {"Lumasync::PllPlay: vel=%08x Max=%08x",
                                 "Lumasync::PllPlay: vel=%08x NormPlayVel-5percent=%08x",
                                 "Lumasync::PllPlay: masterF=%d slaveF=%d",
                                 "Lumasync::PllPlay: Couldn't claim trigger in time\n",
                                 "PllPlay(): S=%09llx M=%09llx Err=%4d",
                                 "Lumasync::PllPlay: SlipTooMuch=%08xH",
                                 "PllPlay(): SlipDelta=%08x",
                                 "Lumasync::PllPlay(): TRIGGER FAILED"};
PlayTexts const kWaitingTexts = {"Lumasync::WaitingForAvg: vel=%08x Max=%08x",
                                 "Lumasync::WaitingForAvg: vel=%08x NormPlayVel-10percent=%08x",
                                 "Lumasync::WaitingForAvg: masterF=%d slaveF=%d",
                                 "Lumasync::WaitingForAvg: Couldn't claim trigger in time\n",
                                 "WaitingForAvg(): S=%09llx M=%09llx Err=%4d",
                                 "Lumasync::WaitingForAvg: SlipTooMuch=%08xH",
                                 "WaitingForAvg(): SlipDelta=%08x",
                                 "Lumasync::WaitingForAvg(): TRIGGER FAILED"};
PlayTexts const kAvgTexts = {"Lumasync::PllPlayAvg: vel=%08x Upper=%08x",
                             "Lumasync::PllPlayAvg: vel=%08x NormPlayVel-10percent=%08x",
                             "Lumasync::PllPlayAvg: masterF=%d slaveF=%d",
                             "Lumasync::PllPlayAvg: Couldn't claim trigger in time\n",
                             "PllPlayAvg(): S=%09llx M=%09llx Err=%4d",
                             "Lumasync::PllPlayAvg: SlipTooMuch=%08xH",
                             "PllPlayAvg(): SlipDelta=%08x",
                             "Lumasync::PllPlayAvg(): TRIGGER FAILED"};

PlayTexts const& TextsOf(int state) {
  return state == SyncMasterJog::kPllPlay         ? kPllPlayTexts
         : state == SyncMasterJog::kWaitingForAvg ? kWaitingTexts
                                                  : kAvgTexts;
}

// The texts carry printf formats chosen from a table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <class... A>
void Log(char const* format, A... args) {
  Printf(SYNC_lumaDebugFlag, format, args...);
}
#pragma GCC diagnostic pop

}  // namespace

void SyncMasterJog::PollPlay() {
  if (settleCount != 0) {
    --settleCount;
    // Lock shortens a long wait to 3 polls at most, while losing it starts 3 new ones. Without
    // either, the count simply runs down.
    if (pllLocked)
      settleCount = std::min(settleCount, 3);
    else if (lastPllLocked)
      settleCount = 3;
    return;
  }
  PlayTexts const& text = TextsOf(jogState);
  unsigned long const rate = Rate();
  unsigned long const mag = static_cast<unsigned long>(std::abs(velocity));
  // Speed limits apply only without lock; a locked PLL shows that the clock is following the
  // master.
  if (!pllLocked) {
    int const upper = jogState == kPllPlayAvg && avgCount >= 1 ? PllMaxVel : MaxTrackVel;
    if (mag > static_cast<unsigned long>(upper)) {
      Log(text.tooFast, static_cast<unsigned>(velocity), static_cast<unsigned>(upper));
      return GotoInaudible();
    }
    if (mag < PllMinPlayVel) return GotoSyncJog();
  }
  if (jogState == kPllPlay) {
    // Whole-number percentages: 95 percent of 48000 is 45600, and of 44100 it is 41895.
    unsigned long const minus5 = rate / 100 * 95;
    if (SYNC_biphaseAverageFlag && mag > minus5) {
      if (rawStabilize == 0) {
        Log(text.normal, static_cast<unsigned>(velocity), static_cast<unsigned>(minus5));
        return GotoWaitingForAvg();
      }
      // Nine polls above the limit use up the count and the tenth moves on. Slower polls in
      // between do not reset it.
      --rawStabilize;
      Printf(SYNC_lumaDebugFlag, "rawStabilize = %08x", static_cast<unsigned>(rawStabilize));
    }
  } else {
    // Lower than the 95 percent needed to get here, so small speed changes do not flip between
    // clocks. At 48000, the averaged path is entered above 45600 and left below 43200.
    unsigned long const minus10 = rate / 100 * 90;
    if (mag < minus10) {
      Log(text.normal, static_cast<unsigned>(velocity), static_cast<unsigned>(minus10));
      return GotoPllPlay();
    }
  }
  int const masterForward = trueMaster->IsForward() ? 1 : 0;
  int const slaveForward = Slave()->IsForward() ? 1 : 0;
  // Nudging cannot turn the slave round, so opposite directions end play at once.
  if (masterForward != slaveForward) {
    Log(text.direction, masterForward, slaveForward);
    return GotoInaudible();
  }
  long long const now = system_time();
  if (claimWait) {
    if (trueMaster->ClaimTrigger(Slave())) {
      claimWait = 0;
      SetMasterTrigger();
    } else if (trueMaster->DidClaimFail(now, triggerTime)) {
      Log(text.claim);
      GotoInaudible();
    }
  } else if (trueMaster->DidTriggerHit()) {
    Measure();
  } else if (trueMaster->DidTriggerFail(now, triggerTime)) {
    // A missed trigger only starts a new round with a fresh claim while play goes on, whereas a
    // claim that times out stops play.
    ClearMasterTrigger();
    WaitForClaim();
    Log(text.failed);
  }
}

void SyncMasterJog::Measure() {
  PlayTexts const& text = TextsOf(jogState);
  SyncSlave* slave = Slave();
  // Both latched positions are read before the trigger is cleared, which may drop the latch.
  SampleNumber const masterTime = trueMaster->GetLatchedTime();
  SampleNumber const slaveTime = slave->GetLatchedTime();
  ClearMasterTrigger();
  // The next round is prepared before the error is judged, so each way of staying in play already
  // has a claim pending.
  WaitForClaim();
  ++avgCount;
  int err = trueMaster->GetSyncError(masterTime, slaveTime);
  if (std::abs(err) > 32)
    Log(text.error, static_cast<unsigned long long>(slaveTime.Sample()),
        static_cast<unsigned long long>(masterTime.Sample()), err);
  // Raw play with the flag set is always nudged. Otherwise the measurement that brings the count
  // to 0 is corrected by a slip, and the rest by nudges.
  bool const nudging =
      jogState == kPllPlay ? (SYNC_biphaseAverageFlag || avgCount != 0) : avgCount != 0;
  if (nudging) {
    if (velocity < 0) err = -err;
    int level = nudgeLevel;
    int const i = level + 5;
    // Moves at most one level per measurement. At level 1 an error of 300 exceeds 250 and gives
    // level 2, while 20 is below 25 and gives level 0.
    if (level > -5 && err < M_lowMark[i])
      --level;
    else if (level < 5 && err > M_hiMark[i])
      ++level;
    NudgeSync(level);
  } else {
    if (std::labs(err) >= slave->MaxSlip()) {
      Log(text.slipTooMuch, static_cast<unsigned>(err));
      return GotoInaudible();
    }
    Log(text.slip, static_cast<unsigned>(err));
    slave->SlipDelta(err);
    // Only the first slip after a predicted cue says how good the prediction was. The bias is
    // added back to get the error without it: a bias of -3000 and an error of 200 record -2800.
    if (lookaheadPlay) {
      lookaheadPlay = 0;
      (trueMaster->IsForward() ? forwardAverage : reverseAverage)->NewSample(err + cueBias);
    }
  }
  // Recording is allowed only after a completed measurement in a play state, not while the
  // averager is still settling. The return for an excessive slip skips this.
  if (jogState == kPllPlay || jogState == kPllPlayAvg) {
    recordableRaised = 1;
    slave->RecordableStatus(1);
  }
}
