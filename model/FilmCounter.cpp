// The film counter: positions as feet and frames of 35 mm film.
#include <cstdio>

#include "Drivers/sync/SMPTE.h"
#include "model/CounterHelpers.h"
#include "model/SampleCounter.h"

namespace {

// Converts sample positions to feet, frames and quarter frames and back, by way of SMPTE frame
// totals. A value array holds quarters, frames and feet in slots 0 to 2, zero in slot 3 and a
// signed number of 10000-foot cycles in slot 4. Initialize sets the rate and cycle length that the
// conversions read, so it has to run before them and again when the sync rate changes. SetSample
// and GetSample apply the packed start count in opposite directions.
constexpr int kFeet = 10000;
// Packed start counts from 9900 feet on stand before zero.
constexpr uint32_t kLastPackedAfterZero = 648806399;

}  // namespace

FilmCounter::FilmCounter() { cycleLength = SampleNumber(320000000); }

long long FilmCounter::FrameSample(long long frames, int subFrames) const {
  SMPTE tc;
  tc.SetRate(filmFrameRate);
  tc.SetTotalFrames(static_cast<long>(frames));
  // Callers pass quarters times 25, and a quarter unpacked from a start count can be as large as
  // 255. Without the clamp 11 * 25 = 275 would wrap to 19 in the unsigned char.
  tc.SetSubFrames(static_cast<unsigned char>(subFrames < 0     ? 0
                                             : subFrames > 255 ? 255
                                                               : subFrames));
  return tc.GetSample(static_cast<unsigned long>(sampleRate)).Sample();
}

int FilmCounter::TextWidth(int) { return 13; }

int FilmCounter::FieldCount(int) { return 3; }

void FilmCounter::SetField(int field, int* column, int* width, int* min, int* max, int,
                           char const** label) {
  struct Field {
    int column, width, max;
    char const* label;
  };
  // Each column is that of the field's last character in the longest text, "Feet" plus four
  // digits, separator, two digits, point and one digit: feet end at 7, frames at 10 and quarters
  // at 12, which gives the 13 of TextWidth.
  static Field const kFields[3] = {{12, 1, 3, "Subs"}, {10, 2, 15, "Frms"}, {7, 4, 9999, "Ft"}};
  if (field < 0 || field > 2) {
    // An unknown field gets an empty label, and the other outputs keep what the caller had in
    // them.
    if (label != nullptr) *label = "";
    return;
  }
  Field const& f = kFields[field];
  if (column != nullptr) *column = f.column;
  if (width != nullptr) *width = f.width;
  if (min != nullptr) *min = 0;
  if (max != nullptr) *max = f.max;
  if (label != nullptr) *label = f.label;
}

void FilmCounter::Initialize() {
  SampleCounterSource const& source = SampleCounter::Source();
  int const sync = source.SyncTimecodeRate();
  topUnitsPerCycle = kFeet;
  countUnitsPerCycle = kFeet * framesPerFoot;
  if (source.FrameCalcMode() == 1)
    filmFrameRate = sync;
  else
    filmFrameRate = sync == 2 || sync == 6 ? 6 : 0;
  // Has to follow the choice of filmFrameRate, because FrameSample reads it.
  cycleLength = SampleNumber(FrameSample(static_cast<long long>(kFeet) * framesPerFoot, 0));
}

void FilmCounter::SetSample(SampleNumber sample, int* value, int zeroBased) {
  long long p = sample.Sample();
  long long cycles = 0;
  if (zeroBased == 0) {
    int const start = SampleCounter::Source().StartCount();
    if (start != 0) {
      int u[kFields] = {};
      IntToValue(start, u);
      // A start before zero brings cycle -1 along. A start of 9990 feet adds 9990 feet to p and -1
      // to cycles, so the song begins 10 feet before zero.
      cycles += u[4];
      p += FrameSample(static_cast<long long>(u[2]) * framesPerFoot + u[1], u[0] * 25);
    }
    p -= counter::SongStart();
  }
  long long const length = cycleLength.Sample();
  if (length > 0) {
    // The quotient is floored, so p ends up in 0 to length - 1 even for a position before zero:
    // one sample before zero becomes cycle -1 with p = length - 1.
    long long const c = counter::FloorDiv(p, length);
    cycles += c;
    p -= c * length;
  }
  SMPTE const tc(filmFrameRate, static_cast<unsigned long>(sampleRate), SampleNumber(p), 1);
  long long frames = tc.GetTotalFrames();
  // The last samples of a cycle may round up to the next cycle's first frame.
  if (countUnitsPerCycle > 0 && frames >= countUnitsPerCycle) {
    frames -= countUnitsPerCycle;
    cycles++;
  }
  value[4] = static_cast<int>(cycles);
  value[3] = 0;
  value[2] = static_cast<int>(frames / framesPerFoot);
  value[1] = static_cast<int>(frames % framesPerFoot);
  // Multiplying by 41/1024 is a division by 25 in integers, the reverse of the * 25 in GetSample:
  // 75 * 41 / 1024 gives 3, and 74 gives 2.
  value[0] = (tc.GetSubFrames() * 41) / 1024;
}

SampleNumber FilmCounter::GetSample(int const* value, int zeroBased) {
  long long r =
      FrameSample(static_cast<long long>(value[2]) * framesPerFoot + value[1], value[0] * 25);
  if (zeroBased != 0) return SampleNumber(r);
  r += counter::SongStart();
  long long cycles = value[4];
  int const start = SampleCounter::Source().StartCount();
  if (start != 0) {
    int u[kFields] = {};
    IntToValue(start, u);
    // Takes off what SetSample added, the start's feet and frames here and its cycle on the next
    // line, so that both methods agree on where the song starts.
    r -= FrameSample(static_cast<long long>(u[2]) * framesPerFoot + u[1], u[0] * 25);
    cycles -= u[4];
  }
  return SampleNumber(r + cycles * cycleLength.Sample());
}

int FilmCounter::GetTotalCount(int const* value, int) {
  // Whole frames only; the quarters are dropped. At 16 frames per foot, 100 feet 5 frames in cycle
  // -1 count as 1605 - 160000 = -158395.
  return static_cast<int>(static_cast<long long>(value[2]) * framesPerFoot + value[1] +
                          static_cast<long long>(value[4]) * countUnitsPerCycle);
}

int FilmCounter::SetTotalCount(int count, int* value, int) {
  long long n = count;
  value[4] = static_cast<int>(counter::TakeCycles(&n, countUnitsPerCycle));
  value[3] = 0;
  value[2] = static_cast<int>(n / framesPerFoot);
  value[1] = static_cast<int>(n % framesPerFoot);
  value[0] = 0;
  return value[2];
}

int FilmCounter::Samples2Units(unsigned long kiloSamples, char* text) {
  long long extra = 0;
  counter::SplitLongLength(static_cast<long long>(sampleRate) * 86400, sampleRate, &kiloSamples,
                           &extra);
  SMPTE const tc(filmFrameRate, static_cast<unsigned long>(sampleRate),
                 SampleNumber(static_cast<long long>(kiloSamples) * 1024), 1);
  long long const frames = tc.GetTotalFrames() + extra * GetMaxSMPTEFrames(filmFrameRate) * 3600;
  int const feet = static_cast<int>(frames / framesPerFoot);
  // No cycles are taken off a length, so 10000 feet or more print wider than the four-digit field.
  std::snprintf(text, kTextSize, "%4d%c%02d ", feet, counter::Separator(filmFrameRate),
                static_cast<int>(frames % framesPerFoot));
  return feet;
}

int FilmCounter::ValueToInt(int const* value) {
  // Feet take the top 16 bits, frames and quarters a byte each: 100 feet 5 frames 2 quarters pack
  // to 6554882. The cycle is not stored; IntToValue derives it from the feet.
  uint32_t const packed = (static_cast<uint32_t>(value[2] & 0xFFFF) << 16) |
                          (static_cast<uint32_t>(value[1] & 0xFF) << 8) |
                          static_cast<uint32_t>(value[0] & 0xFF);
  return static_cast<int>(packed);
}

void FilmCounter::IntToValue(int packed, int* value) {
  uint32_t const p = static_cast<uint32_t>(packed);
  value[2] = static_cast<int>(p >> 16);
  value[1] = static_cast<int>((p >> 8) & 0xFF);
  value[0] = static_cast<int>(p & 0xFF);
  value[3] = 0;
  // Feet are the highest bits, so one unsigned comparison decides by feet alone: 9899 feet stay in
  // cycle 0 whatever the frames, and 9900 feet 0 frames already give -1.
  value[4] = p > kLastPackedAfterZero ? -1 : 0;
}

void FilmCounter::ValueToText(char* text, int const* v, int format, int) {
  char const sep = counter::Separator(filmFrameRate);
  bool const subs = counter::ShowingSubframes();
  int const feet = v[2], frames = v[1], quarters = v[0];
  switch (format) {
    case 1:
    case 6:
    case 7:
      if (subs)
        std::snprintf(text, kTextSize, "%4d%c%02d.%01d", feet, sep, frames, quarters);
      else
        std::snprintf(text, kTextSize, "%4d%c%02d", feet, sep, frames);
      break;
    case 2: std::snprintf(text, kTextSize, "%4d:%02d", feet, frames); break;
    case 3:
    case 4:
    case 5: std::snprintf(text, kTextSize, "%4d", feet); break;
    case 8:
      std::snprintf(text, kTextSize, "Feet%4d%c%02d.%01d", feet, sep, frames, quarters);
      break;
    default:  // 0 and anything above 8
      // Without subframes two blanks take the place of the point and digit, which keeps the text
      // equally wide.
      if (subs)
        std::snprintf(text, kTextSize, "Feet%4d%c%02d.%01d", feet, sep, frames, quarters);
      else
        std::snprintf(text, kTextSize, "Feet%4d%c%02d  ", feet, sep, frames);
      break;
  }
}
