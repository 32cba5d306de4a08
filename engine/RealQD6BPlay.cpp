// The hardware engine's side of the play streams: region lists reach the
// streams, tracks slip against the timeline (in the boards' buffers while
// the slip is small, by a re-cue when not), and streams rebuild their
// prepared lists after an edit.
#include <cstdlib>

#include "Drivers/audio/Audio.h"
#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "engine/RealQD6B.h"
#include "engine/EngineShared.h"

// Passes edits and slips from the engine to the play streams through this one table of hooks,
// shared by all engine objects. A hook left null is skipped, so the engine's own work goes on
// without streams. Slip divides its tracks between those the audio boards can shift at once and
// those that need a new cue. It keeps a running amount per track, and delayedSlipMask carries the
// tracks of a re-cue over to later calls.
PlayStreamHooks RealQD6B::playStreamHooks;

// The base class receives the list before the stream is told, and also receives track numbers
// outside the range; the hook does not.
int RealQD6B::SetRegionList(int track, ::RegionList* list) {
  QD6::SetRegionList(track, list);
  if (track >= 0 && track < BaseChannelMask::kTracks && playStreamHooks.regionList != nullptr)
    playStreamHooks.regionList(track, list);
  return 0;
}

int RealQD6B::Reload(PhysMask mask) {
  for (int t = 0; t < BaseChannelMask::kTracks; ++t)
    if (mask.Track(t) != 0 && InstalledStorageTracksMask().Track(t) != 0 &&
        playStreamHooks.reload != nullptr)
      playStreamHooks.reload(t);
  return 0;
}

int RealQD6B::Slip(PhysMask mask, int sampleCount) {
  Printf("Slip: mask=%06x %06x sampleCount=%08xH", static_cast<unsigned>(mask.Mask(0)),
         static_cast<unsigned>(mask.Mask(1)), static_cast<unsigned>(sampleCount));
  if (sampleCount == 0) return 0;
  if (State() == kSeeking && QD6::SeekSpeed() != 0)
    AssertFailedLine("( state != SEEK ) || !seekSpeed", __FILE__, __LINE__, 0);
  errorHoldoff = 3 * MORVU_timerFreq;
  // Tracks still held from an earlier slip on the fly are cued again even if this slip is small,
  // and are kept out of the immediate one.
  PhysMask recue = delayedSlipMask;
  PhysMask now = mask & ~recue;
  long const limit = MaxSlipSamples() / 2;
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    if (mask.Track(t) == 0) continue;
    // Small slips add up. With a limit of 1000, a slip of 600 stays in the buffers, but a second
    // one makes 1200 and forces a re-cue, after which the sum starts again from 0.
    slipAmounts[t] += sampleCount;
    // Beyond the boards' buffers the track must be re-cued.
    if (std::labs(sampleCount) > limit || std::labs(slipAmounts[t]) > limit) {
      now.ClearTrack(t);
      recue.SetTrack(t);
      slipAmounts[t] = 0;
    }
  }
  int result = 0;
  if (!now.IsZero() && theAudio != nullptr) {
    Printf("Audio::SlipNow( %06x %06x )", static_cast<unsigned>(now.Mask(0)),
           static_cast<unsigned>(now.Mask(1)));
    unsigned short word = 0;
    result = theAudio->Slip(now, sampleCount, &word);
  }
  // Streams of both groups learn of the slip before any cue below begins.
  for (int t = 0; t < BaseChannelMask::kTracks; ++t)
    if (mask.Track(t) != 0 && playStreamHooks.slip != nullptr) playStreamHooks.slip(t, sampleCount);
  if (recue.IsZero()) return result;
  // A seek at speed zero counts as rest. The current position can then simply be cued again, with
  // no point ahead to aim for.
  bool const atRest = (status.load() != 4 && DelayedGoFlag() == 0) ||
                      (State() == kSeeking && QD6::SeekSpeed() == 0);
  if (atRest) {
    Printf("Audio::SlipPausedRecue( %06x %06x, cur=%09llxH )", static_cast<unsigned>(recue.Mask(0)),
           static_cast<unsigned>(recue.Mask(1)), static_cast<unsigned long long>(CurSample()));
    return Cue(CurSample());
  }
  if (theAudio == nullptr) return result;
  // Slip and re-cue on the fly, a cue time and one second ahead.
  long long const rate = static_cast<long long>(SongRate());
  // Multiplying first keeps the fraction of a second: 250000 microseconds at 48000 samples give
  // 12000, and one second more makes 60000 before CueBoundary adjusts it.
  long long const fixed = FixedCueMicroSecs() * rate / 1000000;
  long long const a = theAudio->CueBoundary(SampleNumber(fixed + rate), 0).Sample();
  long long const cur = CurSample().Sample();
  // The point lies ahead in the direction of travel: from 100000 with a distance of 60000 it is
  // 160000 forward and 40000 in reverse.
  slipCueSample = SampleNumber(direction == 1 ? cur + a : cur - a);
  long long const delay = theAudio->DelayChainSamples();
  // Streams are cued further along than the boards' slip point by the delay chain: with a delay of
  // 64, 160064 forward or 39936 in reverse, again adjusted to a cue boundary.
  SampleNumber const cue =
      theAudio->CueBoundary(SampleNumber(direction == 1 ? slipCueSample.Sample() + delay
                                                        : slipCueSample.Sample() - delay),
                            0);
  delayedSlipMask = recue;
  Printf("Audio::SlipAndCue( %06x %06x, cue=%09llxH )", static_cast<unsigned>(recue.Mask(0)),
         static_cast<unsigned>(recue.Mask(1)), static_cast<unsigned long long>(slipCueSample));
  result = Logged(theAudio->SlipAndCue(recue, slipCueSample), "Audio SlipAndCue");
  RTXTask::Sleep(RTXTask::kTicksPerSecond);
  cueingMask.ClearAllTracks();
  for (int t = 0; t < BaseChannelMask::kTracks && result == 0; ++t)
    if (recue.Track(t) != 0 && playStreamHooks.initCue != nullptr)
      result = playStreamHooks.initCue(t, cue, direction);
  // Cues start only after every track has been prepared, so a failed initCue leaves no track
  // cueing.
  for (int t = 0; t < BaseChannelMask::kTracks && result == 0; ++t) {
    if (recue.Track(t) == 0) continue;
    if (playStreamHooks.cue != nullptr) result = playStreamHooks.cue(t);
    cueingMask.SetTrack(t);
  }
  long long const start = RTXSystem::Time();
  // Waits until no track is left in cueingMask; an error from PollWhileWaiting, which is given the
  // start time, ends the wait early.
  while (result == 0 && !cueingMask.IsZero()) {
    result = PollWhileWaiting(start);
    if (result != 0) Printf("CUEING SLIP TIMEOUT");
  }
  if (result == 0 && direction == 0 && theStorage != nullptr)
    result = Logged(theStorage->ScrubbingUpdate(recue), "Storage ScrubbingUpdate");
  return result;
}
