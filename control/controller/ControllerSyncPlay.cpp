// Synchronised play on a link slave: the master names a common counter
// value at which every unit goes, and each slave slips or cues to be there.
#include <cstdlib>
#include <limits>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SMPTE.h"
#include "RTXDebug.h"
#include "RTXTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "control/ControlShared.h"

namespace {}  // namespace

// Brings the transport into step with a commanded go: DoSyncPlay works out a start sample and a
// counter value, then picks the way there from the current state. A stopped machine tries
// SlipAndGo first and falls back to CueAndGo when the slip is refused or fails, while a playing
// one slips in place if it has a reference. Both helpers pick a counter value they can still meet
// and shift the target by its distance from the commanded one, so the position still fits the
// original go. Counter values are held to 24 bits, so their differences are taken with
// QD6::SubtractCounters.
long long Controller::FixedCueSamples() const {
  // The product is formed in 64 bits before the division: 500000 microseconds at 48000 is
  // 24000000000, too large for an int, and gives 24000 samples.
  return static_cast<long long>(SampleRate()) * theQD6->FixedCueMicroSecs() / 1000000;
}

int Controller::CueAndGo(int dir, SampleNumber at, unsigned long goCount) {
  if (state != kStopped && state != kWinding) DoStop();
  if (CheckCapabilities(1) == 1) {
    Printf("CAN'T CUE AND GO at this sample rate");
    return 1;
  }
  unsigned long now = 0;
  theQD6->ReadCounter(&now);
  // The go is put far enough ahead for a whole fixed cue plus the link's headroom, then wrapped to
  // the counter's 24 bits.
  unsigned long const count =
      static_cast<unsigned long>(QD6::AddCounters(
          now,
          static_cast<unsigned long>(FixedCueSamples() + ControllerLink::Get().MinHeadroom()))) &
      0xFFFFFF;
  // The target moves by as many samples as the go moved. With a commanded count of 1000, a new
  // count of 1500 and a position of 48000, forward play cues to 48500 and reverse play to 47500.
  int32_t const d = QD6::SubtractCounters(count, goCount);
  SampleNumber target = dir == 1 ? theQD6->AddOffset(at, SampleNumber(d))
                                 : theQD6->SubtractOffset(at, SampleNumber(d));
  bool limited = false;
  // A target on the wrong side of the asked position for this direction is replaced by the last or
  // first valid sample. The machine is then only cued there and no start is queued.
  if (dir == 1 && target.Sample() < at.Sample()) {
    target = theQD6->LastValidSample();
    limited = true;
  } else if (dir != 1 && target.Sample() > at.Sample()) {
    target = theQD6->FirstValidSample();
    limited = true;
  }
  Printf(
      1,
      "CueAndGo: Cue to sample %09llx, Go at count %08lx (currently at sample %09llx, count %08lx)",
      static_cast<unsigned long long>(target.Sample()), count,
      static_cast<unsigned long long>(curSample.load().Sample()), now);
  int result = 0;
  // The start is queued before the cue, and a start that fails leaves the cue undone.
  if (!limited) result = DoStartQD6(dir, count);
  if (result == 0) result = DoCueQD6(&target);
  return result;
}

int Controller::SlipAndGo(int dir, SampleNumber at, unsigned long goCount) {
  if (CheckCapabilities(1) == 1) {
    Printf("CAN'T SLIP AND GO at this sample rate");
    return 1;
  }
  ControllerLink const& link = ControllerLink::Get();
  // This delay is in samples, like the counter, and has to cover the slip and the start that are
  // queued below.
  long long delay = theQD6->CounterHeadroom() + link.MinHeadroom() + 2000;
  unsigned long now = 0;
  theQD6->ReadCounter(&now);
  unsigned long count =
      static_cast<unsigned long>(QD6::AddCounters(now, static_cast<unsigned long>(delay))) &
      0xFFFFFF;
  int32_t const l = QD6::SubtractCounters(count, goCount);
  SampleNumber const target = dir == 1 ? theQD6->AddOffset(at, SampleNumber(l))
                                       : theQD6->SubtractOffset(at, SampleNumber(l));
  long long distance = target.Sample() - theQD6->CurSample().Sample();
  bool canSlip = std::llabs(distance) < maxSlipSamples;
  bool const towardsMaster = (dir == 1 && distance < 0) || (dir != 1 && distance > 0);
  // A slip that is too long but shorter than a fixed cue can still be used when it runs against
  // the play direction, because waiting longer lets the master close part of the gap.
  if (!canSlip && towardsMaster && std::llabs(distance) < FixedCueSamples()) {
    Printf(1, "SlipAndGo: *** Limit Slip distance = %08x to max, adjust Go delay = %08x",
           static_cast<unsigned>(distance), static_cast<unsigned>(delay));
    // With a limit of 1000 and a forward distance of -1500, the go is delayed by 500 more samples
    // and the slip becomes -1000. The count is rebuilt from the same counter reading, so distance
    // and delay stay matched.
    delay += std::llabs(distance) - maxSlipSamples;
    distance = dir == 1 ? -static_cast<long long>(maxSlipSamples) : maxSlipSamples;
    count = static_cast<unsigned long>(QD6::AddCounters(now, static_cast<unsigned long>(delay))) &
            0xFFFFFF;
    canSlip = true;
  }
  // The base audio device has no cue grid: distance and count stay.
  SampleNumber const slipTarget(theQD6->CurSample().Sample() + distance);
  Printf(1,
         "SlipAndGo: Slip to sample %09llx, Go at count %08lx (currently at sample %09llx, count "
         "%08lx)",
         static_cast<unsigned long long>(slipTarget.Sample()), count,
         static_cast<unsigned long long>(theQD6->CurSample().Sample()), now);
  Printf(
      1,
      "SlipAndGo: Slip distance = %08x, Go delay = %08x (can slip = %d, slip towards master = %d)",
      static_cast<unsigned>(distance), static_cast<unsigned>(delay), canSlip ? 1 : 0,
      towardsMaster ? 1 : 0);
  // Nothing has been queued at this point, so the caller can still cue instead.
  if (!canSlip) return 1;
  unsigned short queued = 0;
  int result = DoSlipDelta(static_cast<int>(distance), dir, &queued);
  if (result == 0) result = DoStartQD6(dir, count);
  bool const against = (dir == 1 && distance < 0) || (dir != 1 && distance >= 0);
  unsigned long const speed = theQD6->PlaySpeed();
  // A slip against the play direction holds the task until slip and delay have run out: 2400
  // samples plus a delay of 4800 at a speed of 48000 is 0.15 seconds. The test for a zero speed
  // guards the division.
  if (result == 0 && against && speed != 0)
    RTXTask::Sleep(static_cast<int>((std::llabs(distance) + delay) * RTXTask::kTicksPerSecond /
                                    static_cast<long long>(speed)));
  return result;
}

int Controller::DoSyncPlay(int dir, unsigned long goCount, SampleNumber* at, int frameDelay,
                           SampleNumber* reference) {
  (void)reference;
  if (CheckCapabilities(1) == 1) {
    Printf("CAN'T SYNC PLAY at this sample rate");
    return 1;
  }
  int const code = theQD6->GetSynchronizer();
  // Without a positional synchroniser there is nothing to place the start by, so this lock state
  // stops the machine and returns the result of the stop.
  if (!Positional(code) && (syncLockFlag & 3) == 1) return DoStop();
  int const rate = SampleRate();
  // The reference lies a sixtieth of a second before the go, 800 samples at 48000, wrapped to 24
  // bits. A chasing machine, or synchroniser code 3, uses kNow instead, which the code below takes
  // as having no reference.
  unsigned long const refCount = slaveChaseFlag != 0 || code == 3
                                     ? kNow
                                     : (goCount - static_cast<unsigned long>(rate / 60)) & 0xFFFFFF;
  bool const hasReference = refCount != kNow;
  SampleNumber start = at != nullptr ? *at : SampleNumber::Invalid();
  bool const rolling = state == kPlaying || state == kRecording;
  if ((rolling && theQD6->GetDirection() != dir) || state == kShuttling || state == kJogging) {
    DoStop();
    // After a stop without a reference the caller's position is dropped, so that the start is read
    // again from the current sample.
    if (!hasReference) start = SampleNumber::Invalid();
  }
  long long slip = 0;
  if (hasReference && reference != nullptr && at != nullptr) {
    int const sigma = dir == 1 ? 1 : -1;
    // The slip is a whole number of timecode frames, rounded up in the play direction when the
    // reference lies ahead. Forward at 48000 and 30 frames, a reference of 10000 against 5000
    // leaves 4520 after the 480 sample allowance, which is 2.8 frames, so 3 frames or 4800 samples
    // are slipped.
    double const frequency = GetExactSMPTEFrequency(SyncTimecodeRate());
    long long const d = reference->Sample() - (at->Sample() + sigma * (rate / 100));
    long long frames = static_cast<long long>(d * frequency / rate);
    if (sigma * d > 0) frames += sigma;
    slip = static_cast<long long>(frames * rate / frequency);
    start = *reference;
    Printf(1, "DoSyncPlay: Play %s from sample=%09llx (ref sample=%09llx)",
           dir == 1 ? "Forward" : "Reverse", static_cast<unsigned long long>(at->Sample()),
           static_cast<unsigned long long>(reference->Sample()));
    Printf(1, "            Slip %xh frames = %08x samples", static_cast<unsigned>(frames),
           static_cast<unsigned>(slip));
  } else if (start.IsInvalid()) {
    start = curSample;
  }
  unsigned long count = goCount;
  // The count is passed by address, so the slip and the cue below use whatever value this call
  // leaves in it, while the commanded count stays as given.
  theQD6->GetFrameBoundary(dir, &count, start, refCount, goCount, frameDelay);
  Printf(1,
         "DoSyncPlay: Play from sample=%09llx at count=%08lx (ref count=%08lx, command "
         "count=%08lx, frame delay=%d)",
         static_cast<unsigned long long>(start.Sample()), count, refCount, goCount, frameDelay);
  // A mute whose end time is the largest int64 value is never lifted by the tick. A timed mute
  // must not replace it, or the audio would come back when that time ran out.
  bool const mutedForGood =
      theQD6->MuteAudio() != 0 && muteAudioEndTime == std::numeric_limits<int64_t>::max();
  auto mute = [&](unsigned long micros) {
    if (!mutedForGood) DoMuteAudio(1, micros);
  };
  auto cueAndGoAfterFailure = [&](int failed) {
    if (failed == 0) return;
    CueAndGo(dir, start, count);
    // The mute has to outlast the cue, so it lasts the fixed cue time plus half a second.
    mute(static_cast<unsigned long>(theQD6->FixedCueMicroSecs() + 500000));
  };
  switch (state) {
    case kShuttling:
    case kJogging: {
      unsigned long syncCount = 0;
      SampleNumber syncSample(0);
      theQD6->ReadSyncTime(&syncCount, &syncSample);
      SMPTE const time(SyncTimecodeRate(), static_cast<unsigned long>(rate), syncSample, 1);
      Printf(0, "Sync Play: Current sync time %02d:%02d:%02d:%02d.%02d", time.GetHours(),
             time.GetMinutes(), time.GetSeconds(), time.GetFrames(), time.GetSubFrames());
      Printf(0, "Sync Play: syncCount=%08lx syncSample=%09llx", syncCount,
             static_cast<unsigned long long>(syncSample.Sample()));
      Printf(0, "SyncPlay: Not ready yet");
      return 0;
    }
    case kPlaying:
      // A machine already playing the right way is left alone unless there is a reference to
      // measure its error against.
      if (hasReference) {
        mute(1000000);
        long long distance = slip;
        // The audio device may only cut at certain samples, so the slip is moved to a boundary it
        // accepts.
        if (theAudio != nullptr)
          distance = theAudio->CueBoundary(SampleNumber(distance), distance >= 0 ? 1 : 0).Sample();
        int const failed = DoSlipDelta(static_cast<int>(distance), distance >= 0 ? 1 : 0, nullptr);
        mute(500000);
        cueAndGoAfterFailure(failed);
      }
      break;
    // Recording drops to play at once, without waiting for the count.
    case kRecording: DoPlay(dir, kNow); break;
    default:
      // A go that is already pending is left to run, since a second one would disturb its count.
      if (theQD6->DelayedGoFlag() == 0) {
        mute(1000000);
        int const failed = SlipAndGo(dir, start, count);
        mute(500000);
        cueAndGoAfterFailure(failed);
      }
      break;
  }
  return 0;
}
