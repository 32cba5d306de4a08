// The hardware engine's arming: the record and monitor sets reach the
// boards (now or at a position), with the storage layer's channels kept in
// step with what the boards record.
#include <algorithm>
#include <atomic>

#include "Drivers/audio/Audio.h"
#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "engine/RealQD6B.h"
#include "engine/WaveFormCache.h"
#include "iface/MorvuLink.h"
#include "engine/EngineShared.h"

// Arms the tracks in record from position at, or at once when at is immediate. Storage gets its
// new channel set first, then the boards, then the base class. The boards and storage see only the
// installed tracks (r), while QD6::Arm receives the full record and monitor masks. A failed
// storage or board call is logged and does not stop the rest.
int RealQD6B::Arm(PhysMask record, PhysMask monitor, SampleNumber at) {
  CheckSampleHeadroom(&at, "ARM");
  PhysMask const r = record & InstalledAudioTracksMask();
  PhysMask const boardRecord = theAudio != nullptr ? theAudio->RecordTracks() : PhysMask();
  PhysMask newRecord = boardRecord | r;
  // A positioned arm replaces the auto punch-in set still pending, so tracks in the old set but
  // not the new one lose their record channels. With boards recording 1 and 2, both pending, and r
  // holding 2 and 3, newRecord is 2 and 3.
  if (!r.IsZero() && !at.IsImmediate()) newRecord &= ~(AutoPunchInArmMask() & ~r);
  // Refuses an immediate punch-in on a track the boards still record although ArmMask() has
  // dropped it. Returning here leaves storage, boards and base class untouched.
  if (LiveRecordFlag() != 0 && at.IsImmediate() && !(r & boardRecord & ~ArmMask()).IsZero()) {
    Printf("Arm: Can't repunch so quickly in live record mode!");
    return 0;
  }
  if (newRecord != boardRecord && theStorage != nullptr && theAudio != nullptr)
    Logged(theStorage->AssignChannels(theAudio->PlayTracks(), newRecord,
                                      AutoPunchInSample().IsImmediate() ? 0 : 1),
           "Storage AssignChannels for Arm");
  {
    // A track armed again no longer counts as punched out; the lock guards this read-modify-write
    // of the shared mask.
    std::lock_guard<std::mutex> guard(punchedOutLock);
    punchedOutMask &= ~r;
  }
  // Keeps board arms at least minArmSysTime apart. With a minimum of 50000 and 20000 elapsed, it
  // sleeps 30000 microseconds and logs 1eH ms. A negative difference, from a clock set back, skips
  // the wait.
  long long const since = RTXSystem::Time() - lastArmSysTime;
  if (since >= 0 && since < minArmSysTime) {
    long long const wait = minArmSysTime - since;
    Printf("ArmSleep for %lxH ms", static_cast<long>(wait / 1000));
    RTXTask::Sleepus(wait);
  }
  PhysMask const audible = AudibleMask(MuteAudio(), monitor);
  PhysMask const sent = MonitorMaskSent(monitor);
  if (theAudio != nullptr) Logged(theAudio->Arm(at, r, sent, audible), "Audio Arm");
  // Stamped after the board call, so the next gap counts from its end.
  lastArmSysTime = RTXSystem::Time();
  return QD6::Arm(record, monitor, at);
}

// The base class cancel comes after both tests, because they read the auto punch state it is there
// to clear. The boards cancel first, then storage drops the record channels held for the pending
// tracks.
int RealQD6B::CancelAutoPunch() {
  int status = 0;
  if ((!AutoPunchInSample().IsImmediate() || !AutoPunchOutSample().IsImmediate()) &&
      theAudio != nullptr)
    status = Logged(theAudio->CancelAutoPunch(), "Audio CancelAutoPunch");
  if (!AutoPunchInArmMask().IsZero() && theStorage != nullptr && theAudio != nullptr)
    status = Logged(theStorage->AssignChannels(theAudio->PlayTracks(),
                                               theAudio->RecordTracks() & ~AutoPunchInArmMask(), 0),
                    "Storage AssignChannels for CancelAutoPunch");
  QD6::CancelAutoPunch();
  if (waveFormCache.Active() != 0)
    waveFormCache.SetAutoPunchInOut(0, SampleNumber(0).Bias(), SampleNumber(0).Bias());
  return status;
}

// ---- slipping the timeline ----

namespace {

std::atomic<long (*)()> M_maxSlipSamples{nullptr};

long Abs(long v) { return v < 0 ? -v : v; }

}  // namespace

void RealQD6B::MaxSlipSamplesSource(long (*source)()) { M_maxSlipSamples.store(source); }

long RealQD6B::MaxSlipSamples() {
  // The pointer is loaded once, so the null test and the call use the same source. With no source
  // the limit is 0 and CheckSlip blocks every nonzero slip.
  long (*const source)() = M_maxSlipSamples.load();
  return source != nullptr ? source() : 0;
}

// Returns the tracks that cannot slip by sampleCount; an empty result means the slip may go ahead.
// An empty mask asks about all installed tracks. The two early returns leave forwardRoom and
// reverseRoom unwritten, so callers must initialise them.
RealQD6B::PhysMask RealQD6B::CheckSlip(PhysMask mask, int sampleCount, int* forwardRoom,
                                       int* reverseRoom) {
  PhysMask const installed = InstalledStorageTracksMask();
  if (installed.IsZero()) return PhysMask::AllTracks();
  if (mask.IsZero()) mask = installed;
  long (*const source)() = M_maxSlipSamples.load();
  long const max = source != nullptr ? source() : 0;
  long const limit = max / 2;
  // Slipping the whole installed set is also refused when it would come within e samples of either
  // end of the valid range.
  if (mask == installed && theAudio != nullptr) {
    long long const e = static_cast<long long>(theAudio->EditBoundary(SampleNumber(1600), 0));
    long long const cur = static_cast<long long>(CurSample());
    if (cur + sampleCount > static_cast<long long>(LastValidSample()) - e ||
        cur - sampleCount < static_cast<long long>(FirstValidSample()) + e)
      return mask;
  }
  long forward = limit, reverse = limit;
  long decay = 0;
  if (theMorvuLink != nullptr && !theMorvuLink->IsSlave() && theMorvuLink->IsBroadcastMode() &&
      MORVU_timerFreq > 0)
    decay = max * (1168 / MORVU_timerFreq) / 2730;
  PhysMask blocked;
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    if (mask.Track(t) == 0) continue;
    // Room is the smallest over the tracks in mask, and never more than limit. With limit 500 and
    // a track already slipped by 300, forward is 200 and reverse stays 500; a further 250 makes
    // 550 and blocks the track. The decay counts towards total but not towards the reported room.
    forward = std::min(forward, limit - slipAmounts[t]);
    reverse = std::min(reverse, static_cast<long>(slipAmounts[t]) + limit);
    long const total = slipAmounts[t] + sampleCount + decay;
    if (Abs(sampleCount) > limit || Abs(total) > limit) blocked.SetTrack(t);
  }
  if (forwardRoom != nullptr) *forwardRoom = static_cast<int>(forward);
  if (reverseRoom != nullptr) *reverseRoom = static_cast<int>(reverse);
  return blocked;
}

// Slips all installed tracks together. Returns 1, with nothing changed, when CheckSlip blocks any
// of them; otherwise returns the board status, or 0 without boards.
int RealQD6B::SlipDelta(int sampleCount, int goDirection, unsigned short* result) {
  if (State() == kSeeking && QD6::SeekSpeed() != 0)
    AssertFailedLine("( state != SEEK ) || !seekSpeed", __FILE__, __LINE__, 0);
  if (sampleCount == 0) return 0;
  int forward = 0, reverse = 0;
  if (!CheckSlip(PhysMask(), sampleCount, &forward, &reverse).IsZero()) {
    Printf("SlipDelta: CAN'T REALTIME SLIP THAT MUCH! sampleCount=%d fwd=%d rev=%d", sampleCount,
           forward, -reverse);
    return 1;
  }
  PhysMask const installed = InstalledStorageTracksMask();
  for (int t = 0; t < BaseChannelMask::kTracks; ++t)
    if (installed.Track(t) != 0) slipAmounts[t] += sampleCount;
  errorHoldoff = 3 * MORVU_timerFreq;
  QD6::SlipDelta(sampleCount, goDirection, result);
  int const d = direction;
  bool const turned =
      (State() == kStopped || (State() == kSeeking && QD6::SeekSpeed() == 0)) && goDirection != d;
  // While the transport stands still, the boards get goDirection just for the Slip call; d holds
  // the earlier direction, which is put back afterwards.
  if (turned) SetJogDirection(goDirection);
  int const status = theAudio != nullptr ? Logged(theAudio->Slip(PhysMask(), sampleCount, result),
                                                  "Audio Slip for SlipDelta")
                                         : 0;
  if (turned) SetJogDirection(d);
  return status;
}
