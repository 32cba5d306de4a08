// Varispeed in cents or hundredths of a percent, and how tracks take
// channels at 96 and 192 kHz.
#include <cmath>
#include <cstdint>

#include "RTXDebug.h"
#include "RTXTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "iface/MorvuLinkBlock.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "control/ControlShared.h"

namespace {}  // namespace

// Deviation from the song rate in hundredths of a percent: 48480 against 48000 gives 480 * 10000 /
// 48000 = 100, or 1 percent. The signed 64-bit arithmetic lets lower frequencies come out
// negative. The sample rate must not be zero.
int Controller::FreqToPercent(unsigned long freq) const {
  int64_t const r = SampleRate();
  return static_cast<int>((static_cast<int64_t>(static_cast<uint32_t>(freq)) - r) * 10000 / r);
}

// The division drops the fraction, so small steps may not survive a round trip: at 44100 Hz a
// factor of 1 gives 44104, which FreqToPercent turns into 0.
unsigned long Controller::PercentToFreq(int percent) const {
  int64_t const r = SampleRate();
  return static_cast<uint32_t>(r + r * percent / 10000);
}

int Controller::FreqToCents(unsigned long freq) const {
  long double const ratio = static_cast<long double>(static_cast<uint32_t>(freq)) /
                            static_cast<long double>(SampleRate());
  // Adding a half before truncating rounds positive deviations only.
  return static_cast<int>(std::log(static_cast<double>(ratio)) * 1200.0 / std::log(2.0) + 0.5);
}

// There are 1200 cents to an octave. At 48000 Hz, 100 cents give 50854.2, cut to 50854.
unsigned long Controller::CentsToFreq(int cents) const {
  double const f = std::pow(2.0, cents / 1200.0) * SampleRate();
  return static_cast<uint32_t>(static_cast<int64_t>(f));
}

// Must make the same choice of unit as FactorToFreq, or a factor worked out in cents would be read
// back as a percentage. Without preferences both use percent.
int Controller::FreqToFactor(unsigned long freq) const {
  return thePrefs != nullptr && thePrefs->VariSpeedUnits() == 1 ? FreqToCents(freq)
                                                                : FreqToPercent(freq);
}

unsigned long Controller::FactorToFreq(int factor) const {
  return thePrefs != nullptr && thePrefs->VariSpeedUnits() == 1 ? CentsToFreq(factor)
                                                                : PercentToFreq(factor);
}

// Needs a song. The factor is stored even while varispeed is off, and the engine's speed changes
// at once only when the transport is rolling with varispeed on.
int Controller::DoVariSpeedFactor(int factor) {
  theSong->VariSpeedFactor(factor);
  ControllerLink const& link = ControllerLink::Get();
  bool const rolling = state == kPlaying || state == kRecording;
  if (rolling && theSong->VariSpeedFlag() != 0 && (!link.IsSlave() || link.IsSoloed()) &&
      theQD6 != nullptr)
    theQD6->PlaySpeed(FactorToFreq(theSong->VariSpeedFactor()));
  if (theSong->VariSpeedFlag() != 0 && theSong->VariSpeedFactor() == 0) {
    Printf("VariSpeed: Factor is 0; turning varispeed off");
    // With a factor of zero there is nothing left to vary, so the switch goes off too. That also
    // puts the engine back to the plain sample rate.
    DoVariSpeedFlag(0);
  }
  return 0;
}

int Controller::DoVariSpeedFlag(int on) {
  if (on != 0 && theSong->VariSpeedFactor() == 0) {
    Printf("VariSpeed: Factor is 0; leaving varispeed off");
    on = 0;
  }
  ControllerLink& link = ControllerLink::Get();
  // The factor goes ahead of the flag because switching on is refused while the factor is zero. A
  // unit given the flag first could leave varispeed off.
  link.SetParameter(2, static_cast<unsigned long>(theSong->VariSpeedFactor()), 0, nullptr);
  link.SetParameter(1, static_cast<unsigned long>(on), 0, nullptr);
  MorvuLinkBlock scope;
  theSong->VariSpeedFlag(on);
  if (theDisplay != nullptr) theDisplay->Led()->ButtonLight(kVariSpeedLamp, on);
  if (theQD6 == nullptr) return 0;
  unsigned long const target =
      on != 0 ? FactorToFreq(theSong->VariSpeedFactor()) : static_cast<unsigned long>(SampleRate());
  unsigned long const speed = theQD6->PlaySpeed();
  // Returning here when the speed is already right also avoids a needless mute.
  if (speed == target) return 0;
  // Crossing 51 or 102 kHz changes the boards' clock band: what is heard is
  // muted meanwhile.
  bool const band = static_cast<uint32_t>(speed) / 51000 != static_cast<uint32_t>(target) / 51000;
  // Whole divisions by 51000 name the band: 48000 and 50854 both give 0, while 52000 gives 1 and
  // counts as a crossing. With nothing armed or monitored there is nothing to mute.
  bool const mute = band && (!theQD6->ArmMask().IsZero() || !theQD6->MonitorMask().IsZero());
  if (mute) theQD6->MonitorMute(0);
  theQD6->PlaySpeed(target);
  if (mute) {
    // Holds the caller for 1.2 seconds before the monitors come back.
    RTXTask::Sleepus(1200000);
    theQD6->MonitorRestore();
  }
  return 0;
}

int Controller::DoSetSDQFactor(int factor96k, int factor192k) {
  // Two 16-bit fields of one word; a slave's factors come from the master's
  // word, whose upper half can be anything.
  unsigned long const word = (static_cast<unsigned long>(factor96k) & 0xFFFF) |
                             (static_cast<unsigned long>(factor192k) & 0xFFFF) << 16;
  // Factors 2 and 4 travel as 0x00040002. The mask keeps a negative or wide factor96k from
  // spilling into the upper half.
  ControllerLink::Get().SetParameter(54, word, 0, nullptr);
  MorvuLinkBlock scope;
  // The old factors must be read before the new ones are stored, as both the change and the swap
  // are judged against them.
  int const old96 = thePrefs->SDQFactor96k();
  int const old192 = thePrefs->SDQFactor192k();
  thePrefs->SDQFactor96k(factor96k);
  thePrefs->SDQFactor192k(factor192k);
  long const rate = theSong->SampleRate();
  // Only the factor for the band of the current rate matters. At 48000 Hz or below both are stored
  // and nothing else happens.
  bool const change = (rate > 48000 && rate <= 96000 && factor96k != old96) ||
                      (rate > 96000 && factor192k != old192);
  bool swap = false;
  // Tracks change places only when the 192 kHz factor enters or leaves 2: from 1 to 2 or from 2 to
  // 4 swaps, from 1 to 4 does not.
  if (rate > 96000 && factor192k != old192 && PhysicalTracksPerLogicalTrack(0) == 4)
    swap = (old192 != 2 && factor192k == 2) || (old192 == 2 && factor192k != 2);
  if (!change) return 0;
  DoSampleRate(rate, 1);
  if (swap) {
    // Forced, because the test inside looks for a stored factor of 2, which is already gone when
    // the change leaves 2.
    Dual192kTrackSwap(1);
    for (int t = 0; t < BaseChannelMask::kTracks; t++) changedTracksMask.SetTrack(t);
    DownloadChanges(curSample);
  } else {
    SampleNumber at = curSample;
    DoGotoSample(&at, 0);
  }
  return 0;
}

void Controller::Dual192kTrackSwap(int force) {
  bool const applies =
      force != 0 || (theSong->SampleRate() > 96000 && thePrefs->SDQFactor192k() == 2 &&
                     PhysicalTracksPerLogicalTrack(0) == 4);
  if (!applies) return;
  Printf("SDQ: Swap tracks for Dual 192k");
  // In each group of four the two middle region lists change places: tracks 1 and 2 swap while 0
  // and 3 stay. A second call undoes the first, so the same code serves both entering and leaving.
  for (int t = 0; t < BaseChannelMask::kTracks; t += 4) {
    ::RegionList* one = theSong->RegionList(t + 1);
    theSong->RegionList(t + 1, theSong->RegionList(t + 2));
    theSong->RegionList(t + 2, one);
  }
}

// The mode is stored even when the stop fails. Each later step runs only after the one before
// returned 0, and the first failure is what the caller gets.
int Controller::DoLiveRecord192Mode(int mode) {
  int status = DoStop();
  thePrefs->LiveRecord192Mode(mode);
  if (status == 0) status = DoSampleRate(theSong->SampleRate(), 1);
  if (status == 0) {
    SampleNumber at = curSample;
    status = DoGotoSample(&at, 0);
  }
  return status;
}
