// The meter bridge's track meters: levels to lit segments, with their peak holds.
#include <atomic>
#include <limits>

#include "rembus/Display.h"

namespace {

// The upper level of each segment count 0-19; above the last, 20.
int const M_MorvuSegHi[TrackMeters::kSegments] = {36,    46,    58,    103,   184,   327,  582,
                                                  1036,  1842,  3276,  4125,  5193,  6537, 8230,
                                                  10361, 13044, 16421, 19517, 23196, 27569};

// Bits 0 to 20 stand for the segments, and a 1 is dark.
constexpr unsigned long kAllDark = 0x1FFFFF;
// Pulses a second of the animation tick.
constexpr int kPulsesPerSecond = 18;

std::atomic<TrackMeters::HoldTimeQuery> M_peakHold{nullptr};
std::atomic<TrackMeters::HoldTimeQuery> M_clipHold{nullptr};

// Each table is indexed by a count or peak position, so a level change costs only lookups.
struct Tables {
  unsigned char segments[32768];
  unsigned long power[23];
  unsigned long peak[23];
  Tables() {
    // The limits rise, so n carries on from one level to the next: 36 gives 0 segments, 37 gives 1
    // and 27570 gives 20.
    int n = 0;
    for (int level = 0; level < 32768; ++level) {
      while (n < TrackMeters::kSegments && level > M_MorvuSegHi[n]) ++n;
      segments[level] = static_cast<unsigned char>(n);
    }
    for (int i = 0; i < 23; ++i) {
      // Clearing the low i bits lights the first i segments: for 3, 0x1FFFFF becomes 0x1FFFF8
      // before the bits are moved.
      power[i] = TrackMeters::RawBitmask(kAllDark & ~((1ul << i) - 1));
      // A peak lights the single bit i - 1, and 0 lights none. Positions 21 and 22 share bit 20.
      peak[i] = i == 0 ? TrackMeters::RawBitmask(kAllDark)
                       : TrackMeters::RawBitmask(kAllDark & ~(1ul << (i > 21 ? 20 : i - 1)));
    }
  }
};

Tables const& M_tables() {
  static Tables const tables;
  return tables;
}

// Without a source the hold is 0 pulses, and 2 seconds give 36. A negative time becomes -1, which
// PulseMeters neither counts down nor lets expire, so the peak stays.
int HoldPulses(std::atomic<TrackMeters::HoldTimeQuery> const& source) {
  TrackMeters::HoldTimeQuery const query = source.load(std::memory_order_acquire);
  int const seconds = query != nullptr ? query() : 0;
  if (seconds < 0) return -1;
  // A hold longer than the pulse count can hold (a preference from a
  // damaged file or a link master) is held as long as it can be.
  if (seconds > std::numeric_limits<int>::max() / kPulsesPerSecond)
    return std::numeric_limits<int>::max();
  return seconds * kPulsesPerSecond;
}

}  // namespace

void TrackMeters::HoldTimeSource(HoldTimeQuery peakHold, HoldTimeQuery clipHold) {
  M_peakHold.store(peakHold, std::memory_order_release);
  M_clipHold.store(clipHold, std::memory_order_release);
}

// Builds the tables ahead of time; otherwise the first level or bitmask would pay for it.
void TrackMeters::Init() { M_tables(); }

TrackMeters::TrackMeters() { Reset(); }

void TrackMeters::Reset() {
  for (int t = 0; t < kTracks; ++t) {
    levels[t] = shown[t] = peaks[t] = 0;
    hold[t] = 0;
    // Every bit that LogicalBitmask reads is 1, so the track starts dark.
    raw[t] = 0x7F7F7F7Ful;
  }
}

// Moves bits 7 and 15 up to 21 and 22, which leaves the top bit of each byte clear, as the bus
// keeps that bit for headers. 0x1FFFFF becomes 0x7F7F7F.
unsigned long TrackMeters::RawBitmask(unsigned long logical) {
  return (logical & 0x1F7F7Ful) | ((logical >> 7) & 1ul) << 21 | ((logical >> 15) & 1ul) << 22;
}

unsigned long TrackMeters::LogicalBitmask(unsigned long raw) {
  return (raw & 0x1F7F7Ful) | ((raw >> 21) & 1ul) << 7 | ((raw >> 22) & 1ul) << 15;
}

// Negative levels are no level at all.
int TrackMeters::Segments(int level) {
  if (level < 0) return 0;
  return M_tables().segments[level > 32767 ? 32767 : level];
}

void TrackMeters::Level(int track, short, short second) {
  if (!Inside(track)) return;
  unsigned char const level = static_cast<unsigned char>(Segments(second));
  levels[track] = level;
  // The bar rises at once, while its fall is left to PulseMeters. The test for the peak includes
  // equality, so a steady level keeps renewing its hold.
  if (shown[track] < level) shown[track] = level;
  if (level >= peaks[track]) {
    peaks[track] = level;
    hold[track] = HoldPulses(M_peakHold);
  }
  // Full scale overrides the peak just set and marks a clip for 18 pulses, one second, before
  // PulseMeters moves it to position 21 with the clip hold.
  if (second == 0x7FFF) {
    peaks[track] = kClip;
    hold[track] = kPulsesPerSecond;
  }
  SetBitmask(track);
}

void TrackMeters::PulseMeters(int n) {
  pulses++;
  lastPulseTracks = n;
  if (!ballistics) return;
  if (n > kTracks) n = kTracks;
  for (int t = 0; t < n; ++t) {
    bool changed = false;
    int const level = levels[t], was = shown[t];
    if (level < was) {
      // The bar falls two segments a pulse but never below the level: from 10 towards 7 it shows
      // 8, then 7.
      shown[t] = static_cast<unsigned char>(was - 2 < level ? level : was - 2);
      changed = true;
    }
    if (hold[t] == 0) {
      unsigned char const before = peaks[t];
      if (peaks[t] == kClip) {
        peaks[t] = 21;
        hold[t] = HoldPulses(M_clipHold);
      } else {
        peaks[t] = level;
        hold[t] = HoldPulses(M_peakHold);
      }
      changed |= peaks[t] != before;
    } else if (hold[t] > 0) {
      --hold[t];
    }
    // Unchanged tracks are left alone, so a pattern set through Bitmask stays until a level, peak
    // or bar moves.
    if (changed) SetBitmask(t);
  }
}

void TrackMeters::ResetPeak(int track) {
  if (!Inside(track)) return;
  peakResets[track]++;
  peaks[track] = 0;
  // With no hold left, the next pulse with ballistics on takes the current level as the peak.
  hold[track] = 0;
  SetBitmask(track);
}

void TrackMeters::Power(int track, unsigned char segments) {
  if (!Inside(track)) return;
  shown[track] = segments > kSegments ? kSegments : segments;
  SetBitmask(track);
}

void TrackMeters::Peak(int track, unsigned char peak) {
  if (!Inside(track)) return;
  peaks[track] = peak > kClip ? kClip : peak;
  SetBitmask(track);
}

void TrackMeters::SetBitmask(int track) {
  Tables const& t = M_tables();
  // Lit is 0, so the AND shows a segment that either mask lights. Bar 5 with peak 9 clears bits 0
  // to 4 and bit 8, logically 0x1FFEE0.
  raw[track] = t.peak[peaks[track].load()] & t.power[shown[track].load()];
}

void TrackMeters::Bitmask(int track, unsigned long logical) {
  if (Inside(track)) raw[track] = RawBitmask(logical & kAllDark);
}

unsigned long TrackMeters::Bitmask(int track) const {
  return Inside(track) ? LogicalBitmask(raw[track].load()) & kAllDark : kAllDark;
}
