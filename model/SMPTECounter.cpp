// The timecode counter: positions as hours, minutes, seconds, frames and subframes.
#include <cstdio>

#include "Drivers/sync/SMPTE.h"
#include "model/CounterHelpers.h"
#include "model/SampleCounter.h"

namespace {

// Converts positions between samples, frame counts, packed integers, text and an array of five
// fields, with subframes at index 0 up to hours at index 4. FromValue and ToValue fix that order
// for the conversions that go through an SMPTE object. The array carries no frame rate: SyncRate
// is asked again on each conversion, so the same fields mean another sample once the rate changes.
// Samples2Units reads the cycleLength that Initialize computes.
int SyncRate() { return SampleCounter::Source().SyncTimecodeRate(); }

// The casts keep only the low 8 bits of a field, so -1 would arrive as 255.
SMPTE FromValue(int const* value, int rate) {
  return SMPTE(static_cast<unsigned char>(value[4]), static_cast<unsigned char>(value[3]),
               static_cast<unsigned char>(value[2]), static_cast<unsigned char>(value[1]),
               static_cast<unsigned char>(value[0]), rate);
}

void ToValue(SMPTE const& tc, int* value) {
  value[4] = tc.GetHours();
  value[3] = tc.GetMinutes();
  value[2] = tc.GetSeconds();
  value[1] = tc.GetFrames();
  value[0] = tc.GetSubFrames();
}

}  // namespace

// Format 6 leaves out the hours and their separator: 11 characters instead of 14.
int SMPTECounter::TextWidth(int format) { return format == 6 ? 11 : 14; }

int SMPTECounter::FieldCount(int format) { return format == 6 ? 4 : 5; }

void SMPTECounter::SetField(int field, int* column, int* width, int* min, int* max, int format,
                            char const** label) {
  struct Field {
    int column, width, max;
    char const* label;
  };
  // The array size is still the class constant, since the local name hides it only after the
  // declarator; later uses must therefore say SampleCounter::kFields.
  static Field const kFields[kFields] = {{13, 2, 99, "Subs"},
                                         {10, 2, 0, "Frms"},
                                         {7, 2, 59, "Secs"},
                                         {4, 2, 59, "Mins"},
                                         {1, 2, 23, "Hrs"}};
  // For an unknown field only the label is written; the other outputs keep what the caller had in
  // them.
  if (field < 0 || field >= SampleCounter::kFields) {
    if (label != nullptr) *label = "";
    return;
  }
  Field const& f = kFields[field];
  if (column != nullptr) *column = f.column - (format == 6 ? 3 : 0);
  if (width != nullptr) *width = f.width;
  if (min != nullptr) *min = 0;
  // The frame limit depends on the sync rate, so the table's 0 is not used: 25 frames give a
  // maximum of 24.
  if (max != nullptr) *max = field == 1 ? GetMaxSMPTEFrames(SyncRate()) - 1 : f.max;
  if (label != nullptr) *label = f.label;
}

void SMPTECounter::SetSample(SampleNumber sample, int* value, int) {
  ToValue(SMPTE(SyncRate(), static_cast<unsigned long>(sampleRate), sample, 1), value);
}

SampleNumber SMPTECounter::GetSample(int const* value, int rateOrMode) {
  // Values above 31999 are taken as a sample rate, such as 48000; smaller ones select the
  // counter's own sampleRate.
  unsigned long const rate =
      static_cast<unsigned long>(rateOrMode > 31999 ? rateOrMode : sampleRate);
  return FromValue(value, SyncRate()).GetSample(rate);
}

int SMPTECounter::GetTotalCount(int const* value, int) {
  return static_cast<int>(FromValue(value, SyncRate()).GetTotalFrames());
}

// Returns the seconds field, not the count: at 25 frames per second, 1530 frames become
// 00:01:01:05 and the result is 1.
int SMPTECounter::SetTotalCount(int count, int* value, int) {
  SMPTE tc;
  tc.SetRate(SyncRate());
  tc.SetTotalFrames(count);
  ToValue(tc, value);
  return value[2];
}

void SMPTECounter::Initialize() {
  int const rate = SyncRate();
  topUnitsPerCycle = 24;
  // Widened before multiplying, because a day at 48000 Hz is 4147200000 samples, too many for a
  // 32-bit int.
  cycleLength = SampleNumber(static_cast<long long>(sampleRate) * 3600 * 24);
  // 23:59:59 and one past the last frame (clamped to the last), plus 1: the
  // frames of one day.
  SMPTE const last(23, 59, 59, static_cast<unsigned char>(GetMaxSMPTEFrames(rate)), 0, rate);
  countUnitsPerCycle = static_cast<int32_t>(last.GetTotalFrames() + 1);
}

int SMPTECounter::Samples2Units(unsigned long kiloSamples, char* text) {
  long long extra = 0;
  counter::SplitLongLength(cycleLength.Sample(), sampleRate, &kiloSamples, &extra);
  return counter::HoursMinutesSeconds(kiloSamples, extra, SyncRate(), sampleRate, text);
}

// One byte per field, hours highest, so 01:02:03:04 packs to 0x01020304; subframes are dropped.
int SMPTECounter::ValueToInt(int const* value) {
  uint32_t const packed = (static_cast<uint32_t>(value[4] & 0xFF) << 24) |
                          (static_cast<uint32_t>(value[3] & 0xFF) << 16) |
                          (static_cast<uint32_t>(value[2] & 0xFF) << 8) |
                          static_cast<uint32_t>(value[1] & 0xFF);
  return static_cast<int>(packed);
}

void SMPTECounter::IntToValue(int packed, int* value) {
  uint32_t const p = static_cast<uint32_t>(packed);
  value[4] = static_cast<int>((p >> 24) & 0xFF);
  value[3] = static_cast<int>((p >> 16) & 0xFF);
  value[2] = static_cast<int>((p >> 8) & 0xFF);
  value[1] = static_cast<int>(p & 0xFF);
  // The packed form holds no subframes, so a round trip through ValueToInt clears them.
  value[0] = 0;
}

void SMPTECounter::ValueToText(char* text, int const* v, int format, int) {
  char const sep = counter::Separator(SyncRate());
  bool const subs = counter::ShowingSubframes();
  int const h = v[4], m = v[3], s = v[2], f = v[1], sf = v[0];
  // The whole time: with subframes when they are shown, else ended by tail.
  auto whole = [&](char const* tail) {
    if (subs)
      std::snprintf(text, kTextSize, "%02d%c%02d%c%02d%c%02d.%02d", h, sep, m, sep, s, sep, f, sf);
    else
      std::snprintf(text, kTextSize, "%02d%c%02d%c%02d%c%02d%s", h, sep, m, sep, s, sep, f, tail);
  };
  switch (format) {
    case 1:
    case 7: whole(""); break;
    case 2: std::snprintf(text, kTextSize, "%02d:%02d:%02d", h, m, s); break;
    case 3: std::snprintf(text, kTextSize, "%02d:%02d", s, f); break;
    case 4: std::snprintf(text, kTextSize, "%02d:%02d", m, s); break;
    case 5: std::snprintf(text, kTextSize, "%02d:%02d", h, m); break;
    case 6: std::snprintf(text, kTextSize, "%02d%c%02d%c%02d.%02d", m, sep, s, sep, f, sf); break;
    case 8:
      std::snprintf(text, kTextSize, "%02d%c%02d%c%02d%c%02d.%02d", h, sep, m, sep, s, sep, f, sf);
      break;
    // Three spaces fill the place of the hidden subframes, keeping the text at the 14 characters
    // TextWidth reports.
    default: whole("   "); break;  // 0 and anything above 8
  }
}
