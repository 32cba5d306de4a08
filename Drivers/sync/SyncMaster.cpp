// The sync masters: one for each clock reference of the machine.
#include "Drivers/sync/SyncMaster.h"

#include "Drivers/sync/Kelchip.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "Drivers/sync/SyncSlave.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "platform/kernel/OS.h"

namespace {

// The synchroniser's settings the masters read; its initial values without one.
struct Settings {
  uint32_t sampleRate = 48000, ioSampleRate = 48000, playSpeed = 48000;
  int smpteRate = 5, timecodeSource = 0, smpteLockSpeed = 3;
  long long maxFreewheelMicroSecs = 0;
};

// Each call takes a new copy, so a later call sees changes made in between. Keep one copy where
// several fields have to agree with each other.
Settings S() {
  Settings s;
  if (Synchronize const* y = theSynchronizer) {
    s.sampleRate = y->sampleRate;
    s.ioSampleRate = y->ioSampleRate;
    s.playSpeed = y->playSpeed;
    s.smpteRate = y->smpteRate;
    s.timecodeSource = y->timecodeSource;
    s.smpteLockSpeed = y->smpteLockSpeed;
    s.maxFreewheelMicroSecs = y->maxFreewheelMicroSecs;
  }
  return s;
}

// Every chip call is skipped while no clock chip object exists.
template <class F>
void WithChip(F f) {
  // The callable runs at once or not at all, so a member that it sets keeps its old value when
  // there is no chip.
  if (thePB9 != nullptr) f(*thePB9);
}

// Whole frames per second, for the integer timeout in ChaseRefIsValid; StartChasing uses the exact
// rate instead.
int NominalFrames(int code) {
  static int const frames[8] = {24, 25, 30, 30, 30, 30, 24, 24};
  return code >= 0 && code < 8 ? frames[code] : 30;
}

double ExactFrameRate(int code) {
  return code >= 0 && code <= 7 ? GetExactSMPTEFrequency(code) : 30;
}

// The last PLL status logged, across all masters.
int M_lastLocked = -1;
int M_lastDropped = -1;

}  // namespace

// ---- base -----------------------------------------------------------------------------

void SyncMaster::StartSyncing() { syncing = 1; }

void SyncMaster::StopSyncing() {
  // The overrides undo their own setup first and call this last, so the clock ends up at play
  // speed whichever reference was in use.
  WithChip([](Kelchip& k) { k.SelectVCOFreq(S().playSpeed, 1); });
  syncing = 0;
  aboveWatchdogLimit = 0;
}

void SyncMaster::SetClockFreq(unsigned long freq, int mode) {
  WithChip([&](Kelchip& k) {
    // Remembers whether the requested frequency lies above the chip's watchdog limit, because
    // WatchdogActive then reports 0 without asking the chip. StopSyncing clears the flag again.
    aboveWatchdogLimit = static_cast<long>(freq) > k.WatchdogLimit();
    k.SelectVCOFreq(freq, mode);
  });
}

int SyncMaster::ReferenceIsValid() {
  // With a timecode source selected, the clock reference and the timecode must both be good.
  // Source 0 has no timecode to check.
  if (S().timecodeSource != 0) return SyncRefIsValid() && ChaseRefIsValid() ? 1 : 0;
  return SyncRefIsValid();
}

int SyncMaster::ChaseRefIsValid() {
  if (thePB9 == nullptr) return 0;
  // Two nominal frames in microseconds, the unit of system_time: 66666 at 30 frames per second,
  // 80000 at 25.
  long long const limit = 2000000 / NominalFrames(S().smpteRate);
  long long const now = system_time();
  switch (S().timecodeSource) {
    case 1:
      // A frame older than the limit means that the timecode has stopped, whatever SMPTEInIsValid
      // would say.
      if (now - thePB9->GetSMPTEInSysTimeStamp() > limit) return 0;
      return thePB9->SMPTEInIsValid() ? 1 : 0;
    case 2: {
      long long const stamp = thePB9->GetMTCInSysTimeStamp();
      // The gap between the last two stamps must also fit, so one fresh message after a pause is
      // not enough. At rate code 5, stamps 100000 microseconds apart fail even if the later one is
      // new.
      if (now - stamp > limit || stamp - thePB9->GetMTCInPreviousSysTimeStamp() > limit) return 0;
      return 1;
    }
    // Other sources have no timestamp to test here and count as valid.
    default: return 1;
  }
}

unsigned long SyncMaster::GetIncomingSampleRate() { return S().sampleRate; }

void SyncMaster::StartChasing() {
  // The exact rate matters for the fractional codes: at 48000 and code 2 a frame is 1601.6
  // samples, stored as 1601, where 30 would give 1600.
  double const fps = ExactFrameRate(S().smpteRate);
  switch (S().timecodeSource) {
    case 1:
      WithChip([](Kelchip& k) { k.StartSMPTEIn(); });
      tolerance = 16;
      // Two frames of time, 66666 microseconds at code 5. DidTriggerFail builds its deadline from
      // this value.
      verifyMicroSecs = static_cast<long long>(2000000 / fps);
      // One frame in samples, which GetLatchedTime and GetCurrentTime add while the timecode runs
      // forward.
      forwardOffset = static_cast<uint32_t>(S().sampleRate / fps);
      break;
    case 2:
      WithChip([](Kelchip& k) { k.StartMTCIn(); });
      // A thousandth of a second in samples, 48 at 48000. The verify time is four frames here,
      // twice that of source 1.
      tolerance = static_cast<uint32_t>(S().sampleRate * 0.001);
      verifyMicroSecs = static_cast<long long>(4000000 / fps);
      forwardOffset = 0;
      break;
    case 3:
      // Five thousandths of a second, 240 samples at 48000. This case leaves forwardOffset as an
      // earlier chase set it.
      tolerance = static_cast<uint32_t>(S().sampleRate * 0.005);
      verifyMicroSecs = static_cast<long long>(4000000 / fps);
      break;
    // A source outside 1 to 3 keeps the tolerance, verify time and offset of the previous chase.
    default: break;
  }
}

SampleNumber SyncMaster::GetLatchedTime() {
  int const source = S().timecodeSource;
  long long t = 0;
  if ((source == 1 || source == 2) && thePB9 != nullptr) {
    SMPTE value(0, 0, 0, 0, 0, S().smpteRate);
    int const ok =
        source == 1 ? thePB9->ReadLatchedSMPTEInTime(&value) : thePB9->ReadLatchedMTCInTime(&value);
    // An Invalid result means that the latch could not be read; a position of 0 means that there
    // was nothing to convert or the source is not playing.
    if (!ok) return SampleNumber::Invalid();
    int const playing = source == 1 ? thePB9->SMPTEInIsPlaying() : thePB9->MTCInIsPlaying();
    t = playing ? value.GetSample(S().sampleRate).Sample() : 0;
  }
  // IsForward is 0 for sources other than 1 and 2, so only timecode gets the offset. For source 1,
  // a latched 00:00:01:00 at code 5 and 48000, running forward, gives 48000 + 1600 = 49600.
  if (IsForward()) t += forwardOffset;
  return SampleNumber(t);
}

// The full position: the timecode's sample position plus the forward offset.
SampleNumber SyncMaster::GetCurrentTime() {
  int const source = S().timecodeSource;
  // Starts at zero so that a source without timecode, or no chip at all, gives position 0. Unlike
  // GetLatchedTime, this method does not ask whether the source is playing.
  SMPTE value(0, 0, 0, 0, 0, S().smpteRate);
  if (thePB9 != nullptr) {
    if (source == 1)
      thePB9->ReadCurrentSMPTEInTime(&value);
    else if (source == 2)
      thePB9->ReadCurrentMTCInTime(&value);
  }
  long long t = value.GetSample(S().sampleRate).Sample();
  if (IsForward()) t += forwardOffset;
  return SampleNumber(t);
}

int SyncMaster::GetCurrentVelocity() {
  // The result holds only the sense of motion, 1, 0 or -1, not the speed. Play state is tested
  // first because a stopped source is not forward either and would otherwise read as -1.
  if (!IsPlaying()) return 0;
  return IsForward() ? 1 : -1;
}

void SyncMaster::SetTrigger() {
  WithChip([](Kelchip& k) {
    // Set, clear and query follow the selected source, so changing timecodeSource while a trigger
    // is set makes the later calls address the other reader.
    if (S().timecodeSource == 1) k.SetSMPTETrigger();
    if (S().timecodeSource == 2) k.SetMTCTrigger();
  });
}

void SyncMaster::ClearTrigger() {
  WithChip([](Kelchip& k) {
    if (S().timecodeSource == 1) k.ClearSMPTETrigger();
    if (S().timecodeSource == 2) k.ClearMTCTrigger();
  });
}

void SyncMaster::HoldTrigger() {
  WithChip([](Kelchip& k) {
    // Only source 1 has a hold; for the others this does nothing.
    if (S().timecodeSource == 1) k.HoldSMPTETrigger();
  });
}

int SyncMaster::DidTriggerHit() {
  if (thePB9 == nullptr) return 0;
  switch (S().timecodeSource) {
    case 1: return thePB9->DidSMPTETriggerHit();
    case 2: return thePB9->DidMTCTriggerHit();
    default: return 0;
  }
}

int SyncMaster::IsPlaying() {
  if (thePB9 == nullptr) return 0;
  switch (S().timecodeSource) {
    case 1: return thePB9->SMPTEInIsPlaying();
    case 2: return thePB9->MTCInIsPlaying();
    default: return 0;
  }
}

int SyncMaster::IsForward() {
  if (thePB9 == nullptr) return 0;
  switch (S().timecodeSource) {
    case 1: return thePB9->SMPTEInIsForward();
    case 2: return thePB9->MTCInIsForward();
    default: return 0;
  }
}

int SyncMaster::DidTriggerFail(long long now, long long start) const {
  // The deadline is the freewheel time plus one and a half verify times after start. With source
  // 1, code 5 and no freewheel that is 3 * 66666 / 2 = 99999 microseconds; multiplying first keeps
  // the half, and exactly 99999 has not failed yet.
  return now > start + S().maxFreewheelMicroSecs + 3 * verifyMicroSecs / 2 ? 1 : 0;
}

int SyncMaster::WatchdogActive() {
  // Above the limit the chip's watchdog answer is ignored, so a high clock frequency does not show
  // up as a fault.
  if (aboveWatchdogLimit || thePB9 == nullptr) return 0;
  return static_cast<int16_t>(thePB9->IsWatchdogActive());
}

int SyncMaster::GetPLLStatus() {
  if (thePB9 == nullptr) return 0;
  int locked = 0, dropped = 0;
  thePB9->GetPLLStatus(&locked, &dropped);
  // Reduced to 0 or 1 because the comparisons below would take two different nonzero answers for a
  // change and log it again.
  locked = locked != 0;
  dropped = dropped != 0;
  // The remembered states start at -1, which neither 0 nor 1 equals, so the first reading logs
  // both lines and later ones log only changes.
  if (locked != M_lastLocked) Printf("PLL is %s locked!", locked ? "" : "not");
  if (dropped != M_lastDropped) Printf("PLL reference is %s!", dropped ? "dropped-out" : "valid");
  M_lastLocked = locked;
  M_lastDropped = dropped;
  // A lock counts only while the reference is present; locked with a dropped-out reference gives
  // 0.
  return locked && !dropped ? 1 : 0;
}

void SyncMaster::GetSyncJog(SampleNumber* position, int* velocity) {
  *position = GetCurrentTime();
  *velocity = GetCurrentVelocity();
}

int SyncMaster::GetSyncError(SampleNumber master, SampleNumber slave) const {
  // Positive when the master is ahead: master 48100 and slave 48000 give 100, swapped they give
  // -100. The subtraction is done on the low 32 bits as unsigned values, so it wraps without
  // signed overflow, and the result is meaningful only for distances below 2^31 samples.
  return static_cast<int>(static_cast<uint32_t>(master.Sample()) -
                          static_cast<uint32_t>(slave.Sample()));
}

int SyncMaster::IsSlaveGoing(SyncSlave* slave) { return slave->IsGoing(); }

void SyncMaster::CueSlaveAndGo(SyncSlave* slave, SampleNumber at, int forward, unsigned long arg) {
  slave->CueAndGo(at, forward, arg);
}

int SyncMaster::AttemptSlipSlaveAndGo(SyncSlave* slave, SampleNumber at, int forward,
                                      unsigned long arg) {
  return slave->SlipAndGo(at, forward, arg);
}

SampleNumber SyncMaster::GetSlaveLatchedTime(SyncSlave* slave) { return slave->GetLatchedTime(); }

int SyncMaster::ClaimTrigger(SyncSlave* slave) {
  int const granted = slave->ClaimTrigger();
  // The chip is switched to the chase interrupt only once the slave has granted the claim; a
  // refusal leaves its selection alone.
  if (granted) WithChip([](Kelchip& k) { k.SelectChaseNMI(); });
  return granted;
}

// A chase stopped after its engine took its slave away has no slave left.
void SyncMaster::ReleaseTrigger(SyncSlave* slave) {
  if (slave != nullptr) slave->ReleaseTrigger();
  // The default interrupt is selected again even without a slave, or the chip would stay on the
  // chase one.
  WithChip([](Kelchip& k) { k.SelectDefaultNMI(); });
}

void SyncMaster::LocalLockedStatus(SyncSlave* slave, int locked, int watchdog) {
  // An active watchdog overrides the lock, so the slave hears 1 only when locked is set and
  // watchdog is 0.
  slave->LocalLockedFlag(locked && !watchdog ? 1 : 0);
}

void SyncMaster::SetMultiTrackDigitalInFormat(int flags) {
  WithChip([&](Kelchip& k) { k.MultiTrackDigitalInFormat(flags); });
}

void SyncMaster::SetDigitalInTracksPref(ChannelMaskTemplate<LogicalChannelMaskType> mask) {
  WithChip([&](Kelchip& k) { k.DigitalInTracksPref(mask); });
}

ChannelMaskTemplate<LogicalChannelMaskType> SyncMaster::GetDigitalInTracksPref() {
  return thePB9 != nullptr ? thePB9->DigitalInTracksPref()
                           : ChannelMaskTemplate<LogicalChannelMaskType>();
}

// ---- internal clock -------------------------------------------------------------------

void SyncMasterInternal::StartSyncing() {
  SyncMaster::StartSyncing();
  WithChip([](Kelchip& k) { k.SelectVCOFreq(S().playSpeed, 1); });
}

int SyncMasterInternal::NudgeSync(int offset) {
  // A negative offset works through unsigned wraparound: 48000 with -5 gives 47995. The frequency
  // is returned even when no chip took it.
  unsigned long const f = S().playSpeed + offset;
  WithChip([&](Kelchip& k) { k.SelectVCOFreq(f, 1); });
  return static_cast<int>(f);
}

void SyncMasterInternal::NudgeSyncForward() {
  // Nudges start from the stored play speed each time, so repeated calls do not add up, and
  // EndNudge needs no memory of the direction.
  WithChip([](Kelchip& k) { k.SelectVCOFreq(S().playSpeed + 5, 1); });
}
void SyncMasterInternal::NudgeSyncBackward() {
  WithChip([](Kelchip& k) { k.SelectVCOFreq(S().playSpeed - 5, 1); });
}
void SyncMasterInternal::EndNudge() {
  WithChip([](Kelchip& k) { k.SelectVCOFreq(S().playSpeed, 1); });
}

// ---- SMPTE ----------------------------------------------------------------------------

void SyncMasterSMPTE::StartSyncing() {
  SyncMaster::StartSyncing();
  // Started here whatever the timecode source is; the base StartChasing starts this reader only
  // for source 1.
  WithChip([](Kelchip& k) { k.StartSMPTEIn(); });
  StartChasing();
}

void SyncMasterSMPTE::StartChasing() {
  // Covers a chase begun without StartSyncing. The base version is named because this class's own
  // StartSyncing calls StartChasing and would set up the chase twice.
  if (!syncing) SyncMaster::StartSyncing();
  SyncMaster::StartChasing();
  WithChip([](Kelchip& k) {
    // Free sync needs both a nonzero freewheel time in the settings and a chip that can do it;
    // otherwise the clock follows the timecode through SelectSMPTESync.
    if (S().maxFreewheelMicroSecs != 0 && k.CanSMPTEFreewheel())
      k.SelectSMPTEFreeSync(S().sampleRate, S().smpteRate, S().smpteLockSpeed);
    else
      k.SelectSMPTESync(S().sampleRate, S().smpteRate, S().smpteLockSpeed);
  });
}

void SyncMasterSMPTE::StartDefaultSync() {
  // Runs the clock at play speed but leaves syncing set, unlike StopSyncing.
  WithChip([](Kelchip& k) { k.SelectVCOFreq(S().playSpeed, 1); });
}
void SyncMasterSMPTE::NudgeSyncForward() {
  WithChip([](Kelchip& k) {
    // The nudge changes the sample rate given to free sync, not the play speed: 48000 becomes
    // 48005.
    k.SelectSMPTEFreeSync(S().sampleRate + 5, S().smpteRate, S().smpteLockSpeed);
  });
}
void SyncMasterSMPTE::NudgeSyncBackward() {
  WithChip([](Kelchip& k) {
    k.SelectSMPTEFreeSync(S().sampleRate - 5, S().smpteRate, S().smpteLockSpeed);
  });
}
void SyncMasterSMPTE::EndNudge() {
  WithChip(
      [](Kelchip& k) { k.SelectSMPTEFreeSync(S().sampleRate, S().smpteRate, S().smpteLockSpeed); });
}
int SyncMasterSMPTE::ConsecutiveFrameErrors() {
  return thePB9 != nullptr ? thePB9->SMPTEInConsecutiveFrameErrors() : 0;
}
long SyncMasterSMPTE::ConsecutiveFramesCount() {
  return thePB9 != nullptr ? thePB9->SMPTEInConsecutiveFramesCount() : 0;
}
void SyncMasterSMPTE::ResetConsecutiveFramesCount() {
  WithChip([](Kelchip& k) { k.SMPTEInResetConsecutiveFramesCount(); });
}

// ---- MIDI time code -------------------------------------------------------------------

void SyncMasterMTC::StartSyncing() {
  SyncMaster::StartSyncing();
  WithChip([](Kelchip& k) { k.StartMTCIn(); });
  StartChasing();
}

void SyncMasterMTC::StartChasing() {
  if (!syncing) SyncMaster::StartSyncing();
  // Starts the one-second wait in GetPLLStatus, so every new chase holds back the lock report
  // afresh.
  chaseStartTime = system_time();
  SyncMaster::StartChasing();
  WithChip([](Kelchip& k) { k.SelectMTCSync(S().sampleRate, S().smpteRate); });
}

// MIDI time code needs a second before the PLL's word means anything.
int SyncMasterMTC::GetPLLStatus() {
  // A zero start time means that no wait is pending. At 999999 microseconds the answer is still 0;
  // from 1000000 on the chip is asked.
  if (chaseStartTime != 0 && system_time() - chaseStartTime <= 999999) return 0;
  // Ends the wait for good, so later calls skip the clock test until the next StartChasing.
  chaseStartTime = 0;
  return SyncMaster::GetPLLStatus();
}

void SyncMasterMTC::StopSyncing() {
  // The input selection is changed before the base puts the clock back to play speed.
  WithChip([](Kelchip& k) { k.SetSMPTEIn(); });
  SyncMaster::StopSyncing();
}

void SyncMasterMTC::StartDefaultSync() {
  WithChip([](Kelchip& k) { k.SelectVCOFreq(S().playSpeed, 1); });
}
int SyncMasterMTC::NudgeSync(int offset) {
  // Based on the sample rate, not on play speed as in SyncMasterInternal, because SelectMTCSync
  // takes the rate that the timecode is to be matched to.
  unsigned long const f = S().sampleRate + offset;
  WithChip([&](Kelchip& k) { k.SelectMTCSync(f, S().smpteRate); });
  return static_cast<int>(f);
}
void SyncMasterMTC::NudgeSyncForward() {
  // The step is 100 here, against 5 in the other masters that can be nudged.
  WithChip([](Kelchip& k) { k.SelectMTCSync(S().sampleRate + 100, S().smpteRate); });
}
void SyncMasterMTC::NudgeSyncBackward() {
  WithChip([](Kelchip& k) { k.SelectMTCSync(S().sampleRate - 100, S().smpteRate); });
}
void SyncMasterMTC::EndNudge() {
  WithChip([](Kelchip& k) { k.SelectMTCSync(S().sampleRate, S().smpteRate); });
}
int SyncMasterMTC::ConsecutiveFrameErrors() {
  return thePB9 != nullptr ? thePB9->MTCInConsecutiveFrameErrors() : 0;
}
long SyncMasterMTC::ConsecutiveFramesCount() {
  return thePB9 != nullptr ? thePB9->MTCInConsecutiveFramesCount() : 0;
}
void SyncMasterMTC::ResetConsecutiveFramesCount() {
  WithChip([](Kelchip& k) { k.MTCInResetConsecutiveFramesCount(); });
}

// ---- video ----------------------------------------------------------------------------

void SyncMasterVideoV::StartSyncing() {
  SyncMaster::StartSyncing();
  WithChip([&](Kelchip& k) { k.SelectVideoVSync(S().sampleRate, videoRate); });
}
void SyncMasterVideoV::SetClockFreq(unsigned long freq, int mode) {
  WithChip([&](Kelchip& k) {
    // This override does not call the base, so it has to update the flag itself or WatchdogActive
    // would judge by an older frequency.
    aboveWatchdogLimit = static_cast<long>(freq) > k.WatchdogLimit();
    k.SelectVideoVCOFreq(freq, videoRate, videoVariSpeed, mode);
  });
}
int SyncMasterVideoV::NudgeSync(int offset) {
  unsigned long const f = S().sampleRate + offset;
  WithChip([&](Kelchip& k) { k.SelectVideoVSync(f, videoRate); });
  return static_cast<int>(f);
}
void SyncMasterVideoV::NudgeSyncForward() { NudgeSync(5); }
void SyncMasterVideoV::NudgeSyncBackward() { NudgeSync(-5); }
// An offset of 0 selects the plain sample rate again.
void SyncMasterVideoV::EndNudge() { NudgeSync(0); }

// ---- word clock -----------------------------------------------------------------------

unsigned long SyncMasterWordClock::WordClockRate() const {
  // A chip capable of 96 kHz is given the input/output rate, any other the session's sample rate.
  // The two can differ, so StartSyncing and NudgeSync both go through here.
  return thePB9 != nullptr && thePB9->Is96kHzCapable() ? S().ioSampleRate : S().sampleRate;
}
void SyncMasterWordClock::StartSyncing() {
  SyncMaster::StartSyncing();
  WithChip([&](Kelchip& k) { k.SelectWordClockSync(WordClockRate()); });
  // Kept in a member so that NotLocked can rephase with the same window that was used at the
  // start.
  rephaseWindow = 4;
  WithChip([](Kelchip& k) { k.RephaseSync(1, 4); });
}
void SyncMasterWordClock::StopSyncing() {
  // Rephasing is turned off before the base reselects the play speed.
  WithChip([](Kelchip& k) { k.RephaseSync(0, -1); });
  SyncMaster::StopSyncing();
}
void SyncMasterWordClock::JustLocked() {
  // Rephasing runs only while the lock is being sought: JustLocked ends it and NotLocked begins it
  // again.
  WithChip([](Kelchip& k) { k.RephaseSync(0, -1); });
}
void SyncMasterWordClock::NotLocked() {
  WithChip([&](Kelchip& k) { k.RephaseSync(1, rephaseWindow); });
}
void SyncMasterWordClock::SetClockFreq(unsigned long freq, int mode) {
  WithChip([&](Kelchip& k) {
    // As in the video master, the flag is set here because the base method is not called.
    aboveWatchdogLimit = static_cast<long>(freq) > k.WatchdogLimit();
    k.SelectWordclockVCOFreq(freq, S().ioSampleRate, wordClockVariSpeed, mode);
  });
}
int SyncMasterWordClock::NudgeSync(int offset) {
  unsigned long const f = WordClockRate() + offset;
  WithChip([&](Kelchip& k) { k.SelectWordClockSync(f); });
  return static_cast<int>(f);
}
void SyncMasterWordClock::NudgeSyncForward() { NudgeSync(5); }
void SyncMasterWordClock::NudgeSyncBackward() { NudgeSync(-5); }
void SyncMasterWordClock::EndNudge() { NudgeSync(0); }

// ---- AES ------------------------------------------------------------------------------

void SyncMasterAES::StartSyncing() {
  SyncMaster::StartSyncing();
  WithChip([](Kelchip& k) { k.SelectAESSync(); });
}
void SyncMasterAES::StopSyncing() {
  WithChip([](Kelchip& k) { k.DeSelectAESSync(); });
  SyncMaster::StopSyncing();
}
int SyncMasterAES::GetPLLStatus() {
  // The lock comes from the AES receiver rather than from the PLL word that the base reads, so the
  // base's log lines are not written. The -1 stands where SyncMasterAESMulti passes a channel
  // pair.
  return thePB9 != nullptr ? static_cast<int16_t>(thePB9->GetAESInLockStatus(-1)) : 0;
}
unsigned long SyncMasterAES::GetIncomingSampleRate() {
  // Stays 0 without a chip, so callers have to accept a rate of 0.
  int rate = 0, status = 0;
  if (thePB9 != nullptr) thePB9->GetAESInStatus(&rate, &status, -1);
  return static_cast<unsigned long>(rate);
}
int SyncMasterAES::SyncRefIsValid() {
  // The rate is dropped and the reference counts as valid either way, so ReferenceIsValid rests on
  // the timecode check alone.
  GetIncomingSampleRate();
  return 1;
}
void SyncMasterAES::SetDigitalFormat(int format) {
  // Stored first because SetSampleRate sends the member along with the rate.
  digitalFormat = format;
  SetSampleRate();
}
void SyncMasterAES::SetSampleRate() {
  WithChip([&](Kelchip& k) { k.SetAESSampleRate(S().ioSampleRate, digitalFormat); });
}

// ---- ADAT -----------------------------------------------------------------------------

void SyncMasterADAT::StartSyncing() {
  SyncMaster::StartSyncing();
  WithChip([&](Kelchip& k) {
    // The stored parameters are sent before the sync is selected, so settings made while no chip
    // existed still take effect here.
    k.ConfigureADAT(inputParameters, outputParameters);
    k.SelectADATSync(S().sampleRate);
  });
}
void SyncMasterADAT::StopSyncing() {
  WithChip([](Kelchip& k) { k.DeSelectADATSync(); });
  SyncMaster::StopSyncing();
}
void SyncMasterADAT::SetParameters(AdatParameters const& in, AdatParameters const& out) {
  // Copies are kept because StartSyncing sends them again.
  inputParameters = in;
  outputParameters = out;
  WithChip([&](Kelchip& k) { k.ConfigureADAT(inputParameters, outputParameters); });
}

// ---- machine link ---------------------------------------------------------------------

void SyncMasterMorvuLink::StartSyncing() {
  SyncMaster::StartSyncing();
  WithChip([](Kelchip& k) { k.SelectMorvuLinkSync(S().sampleRate); });
}
void SyncMasterMorvuLink::SetSampleRate(unsigned long rate) {
  // Uses the rate passed in, while StartSyncing takes the one in the settings.
  WithChip([&](Kelchip& k) { k.SelectMorvuLinkSync(rate); });
}
// The link's clock is always there; the base runs only for its log lines.
int SyncMasterMorvuLink::GetPLLStatus() {
  SyncMaster::GetPLLStatus();
  return 1;
}

// ---- AES multichannel -----------------------------------------------------------------

void SyncMasterAESMulti::StartSyncing() {
  SyncMaster::StartSyncing();
  WithChip([&](Kelchip& k) {
    // The pair is configured first so that the sync is selected on the right input.
    k.ConfigureAESMulti(syncChannelPair);
    k.SelectAESMultiSync();
  });
}
void SyncMasterAESMulti::StopSyncing() {
  WithChip([](Kelchip& k) { k.DeSelectAESMultiSync(); });
  SyncMaster::StopSyncing();
}
int SyncMasterAESMulti::GetPLLStatus() {
  return thePB9 != nullptr ? static_cast<int16_t>(thePB9->GetAESInLockStatus(syncChannelPair)) : 0;
}
unsigned long SyncMasterAESMulti::GetIncomingSampleRate() {
  int rate = 0, status = 0;
  if (thePB9 != nullptr) thePB9->GetAESInStatus(&rate, &status, syncChannelPair);
  return static_cast<unsigned long>(rate);
}
int SyncMasterAESMulti::SyncRefIsValid() {
  GetIncomingSampleRate();
  return 1;
}
void SyncMasterAESMulti::SyncChannelPair(int pair) {
  int const channels = thePB9 != nullptr ? thePB9->InstalledChannelsAES() : 0;
  int const limit = channels >= 24 ? 24 : channels;
  // A pair takes two channels: with 24 channels pair 11 needs 24 and stays, while pair 12 needs 26
  // and becomes 0. Without a chip the limit is 0, so a positive pair also falls back to 0.
  if ((pair + 1) * 2 > limit) pair = 0;  // the card cannot carry it
  syncChannelPair = pair;
  WithChip([&](Kelchip& k) { k.ConfigureAESMulti(pair); });
}
void SyncMasterAESMulti::Emphasis(int e) {
  // The chip takes rate and emphasis in one call, so a change of emphasis sends the rate again.
  emphasis = e;
  SetSampleRate();
}
void SyncMasterAESMulti::SetSampleRate() {
  WithChip([&](Kelchip& k) { k.SetAESMultiSampleRate(S().ioSampleRate, emphasis); });
}

// ---- TDIF -----------------------------------------------------------------------------

void SyncMasterTDIF::Configure() {
  WithChip([&](Kelchip& k) {
    // The chip takes all six values together, so each setter stores its own pair and resends the
    // others unchanged.
    k.ConfigureTDIF(samplePoint[0], samplePoint[1], trackGroup[0], trackGroup[1], rephaseFlag[0],
                    rephaseFlag[1]);
  });
}
void SyncMasterTDIF::StartSyncing() {
  SyncMaster::StartSyncing();
  Configure();
  WithChip([&](Kelchip& k) { k.SelectTDIFSync(S().sampleRate, clockSource); });
  // The window depends on the clock source: 10 for source 0, 14 for source 1 and 4 for the rest.
  // NotLocked reuses it, so a source changed later counts only from the next StartSyncing.
  rephaseWindow = clockSource == 0 ? 10 : clockSource == 1 ? 14 : 4;
  WithChip([&](Kelchip& k) { k.RephaseSync(1, rephaseWindow); });
}
void SyncMasterTDIF::StopSyncing() {
  WithChip([](Kelchip& k) {
    // Rephasing stops before its reference is taken away.
    k.RephaseSync(0, -1);
    k.DeSelectTDIFSync();
  });
  SyncMaster::StopSyncing();
}
void SyncMasterTDIF::JustLocked() {
  WithChip([](Kelchip& k) { k.RephaseSync(0, -1); });
}
void SyncMasterTDIF::NotLocked() {
  WithChip([&](Kelchip& k) { k.RephaseSync(1, rephaseWindow); });
}
unsigned long SyncMasterTDIF::GetIncomingSampleRate() {
  // Receives a second result that the call requires and that is not used here.
  int e = 0;
  return thePB9 != nullptr ? thePB9->GetTDIFInSampleRate(&e) : 0;
}
void SyncMasterTDIF::RephaseFlag(int a, int b) {
  rephaseFlag[0] = a, rephaseFlag[1] = b;
  Configure();
}
void SyncMasterTDIF::TrackGroup(int a, int b) {
  trackGroup[0] = a, trackGroup[1] = b;
  Configure();
}
void SyncMasterTDIF::SamplePoint(int a, int b) {
  samplePoint[0] = a, samplePoint[1] = b;
  Configure();
}
void SyncMasterTDIF::Emphasis(int e) {
  emphasis = e;
  SetSampleRate();
}
void SyncMasterTDIF::SetSampleRate() {
  WithChip([&](Kelchip& k) { k.SetTDIFSampleRate(S().ioSampleRate, emphasis); });
}

// ---- MADI -----------------------------------------------------------------------------

void SyncMasterMADI::StartSyncing() {
  SyncMaster::StartSyncing();
  WithChip([&](Kelchip& k) {
    k.ConfigureMADI(userStatusChannel);
    // The second argument is 2 only for a rate above 48000 with the legacy flag set: 96000 gives 2
    // with the flag and 1 without, and 48000 gives 1 in both cases.
    k.SelectMADISync(S().sampleRate, S().sampleRate > 48000 && legacy96kHz ? 2 : 1);
  });
}
void SyncMasterMADI::StopSyncing() {
  WithChip([](Kelchip& k) { k.DeSelectMADISync(); });
  SyncMaster::StopSyncing();
}
unsigned long SyncMasterMADI::GetIncomingSampleRate() {
  int e = 0;
  return thePB9 != nullptr ? thePB9->GetMADIInSampleRate(&e) : 0;
}
void SyncMasterMADI::SetMADIOpticalIO(int optical) {
  if (theSPC != nullptr) theSPC->SetMADIOpticalIO(optical);
}
void SyncMasterMADI::SetMADIInterlaceChannels(int n) {
  interlaceChannels = n;
  // Zero turns interlace off, 1 turns it on, and a larger number also sets the second flag.
  if (theSPC != nullptr) theSPC->SetMADIInterlace(n != 0, n > 1);
}
void SyncMasterMADI::SetMADILegacy96kHzFlag(int on) {
  legacy96kHz = on;
  // The flag reaches the card at once, but the mode that StartSyncing gives the chip changes only
  // when syncing starts again.
  if (theSPC != nullptr) theSPC->SetMADI96kHz(S().ioSampleRate > 48000, on);
}
void SyncMasterMADI::UserStatusChannel(int channel) {
  userStatusChannel = channel;
  WithChip([&](Kelchip& k) { k.ConfigureMADI(channel); });
}
void SyncMasterMADI::Emphasis(int e) {
  emphasis = e;
  // Goes straight to the chip, because emphasis does not affect the 96 kHz setting that
  // SetSampleRate also sends to the card.
  WithChip([&](Kelchip& k) { k.SetMADISampleRate(S().ioSampleRate, e); });
}
void SyncMasterMADI::SetSampleRate() {
  // The card's 96 kHz setting is updated before the chip gets the new rate; 48000 itself still
  // counts as the normal range.
  if (theSPC != nullptr) theSPC->SetMADI96kHz(S().ioSampleRate > 48000, legacy96kHz);
  WithChip([&](Kelchip& k) { k.SetMADISampleRate(S().ioSampleRate, emphasis); });
}
