// One setting of the Kelchip PLL's feedback divider.
#include "Drivers/sync/KelchipDivider.h"

#include <cmath>
#include <cstddef>

#include "RTXDebug.h"

namespace {

// A reference's varispeed settings, on the axis of the frequencies they give.
struct VarispeedTables {
  // TablesOf compares this with == and no tolerance, so a caller must pass the very same double.
  double reference;
  // Runs parallel to entries: the index that Nearest finds on this axis picks the setting there,
  // so both arrays need count elements in the same order.
  double const* frequencies;
  KelchipVarispeedEntry const* entries;
  int count;
};

VarispeedTables const kVideo[] = {
    {kelchipVideoRefNTSC, kelchip_videoNTSC_frequency_table, kelchip_videoNTSC_varispeed_table,
     kelchipVideoMaxEntry},
    {kelchipVideoRefNTSC60, kelchip_videoNTSC60_frequency_table,
     kelchip_videoNTSC60_varispeed_table, kelchipVideoMaxEntry},
    {kelchipVideoRefPAL, kelchip_videoPAL_frequency_table, kelchip_videoPAL_varispeed_table,
     kelchipVideoMaxEntry},
    {kelchipVideoRefSlowPAL, kelchip_videoSlowPAL_frequency_table,
     kelchip_videoSlowPAL_varispeed_table, kelchipVideoSlowPALMaxEntry},
};

// Every word clock shares the 48 kHz axis; 44.056 kHz is also asked for as
// 44056.
VarispeedTables const kWdclk[] = {
    {kelchipWdclkRef32000, kelchip_wdclk48000_frequency_table, kelchip_wdclk32000_varispeed_table,
     kelchipWdclkMaxEntry},
    {kelchipWdclkRef44056, kelchip_wdclk48000_frequency_table, kelchip_wdclk44056_varispeed_table,
     kelchipWdclkMaxEntry},
    {44056.0, kelchip_wdclk48000_frequency_table, kelchip_wdclk44056_varispeed_table,
     kelchipWdclkMaxEntry},
    {kelchipWdclkRef44100, kelchip_wdclk48000_frequency_table, kelchip_wdclk44100_varispeed_table,
     kelchipWdclkMaxEntry},
    {kelchipWdclkRef47952, kelchip_wdclk48000_frequency_table, kelchip_wdclk47952_varispeed_table,
     kelchipWdclkMaxEntry},
    {kelchipWdclkRef48000, kelchip_wdclk48000_frequency_table, kelchip_wdclk48000_varispeed_table,
     kelchipWdclkMaxEntry},
};

template <size_t N>
VarispeedTables const* TablesOf(VarispeedTables const (&list)[N], double r) {
  // N comes from the array itself, so a row added to either list is searched without a length to
  // update.
  for (VarispeedTables const& t : list)
    if (r == t.reference) return &t;
  return nullptr;
}

// The entry nearest f on an ascending axis (the upper one when equidistant).
int Nearest(double const* axis, int count, double f) {
  // The scan stops at the first entry above f, leaving i at 0 for an f below the axis and at count
  // for one at or beyond its end. Out-of-range frequencies therefore land on the first or last
  // entry instead of failing.
  int i = 0;
  while (i < count && !(axis[i] > f)) ++i;
  // i == count is tested before axis[i] is read, which keeps the read inside the array. On an axis
  // of 100 and 110, f = 104 stops at 1 and steps back to 0 since 4 < 6; f = 105 stays at 1.
  if (i > 0 && (i == count || f - axis[i - 1] < axis[i] - f)) --i;
  return i;
}

// The setting of the tables nearest f; null, said in the log, without tables.
KelchipVarispeedEntry const* NearestEntry(VarispeedTables const* t, double f, char const* failure) {
  if (t == nullptr) {
    Printf("%s", failure);
    return nullptr;
  }
  return &t->entries[Nearest(t->frequencies, t->count, f)];
}

}  // namespace

// Leaves both extra stages and the divide-by-16 off, so the ratio is 16 x 8 = 128. The counts are
// idle values until a stage is switched on.
void KelchipDivider::Clear() {
  ignorance1Count = 8;
  ignorance1Swallow = 0;
  ignorance1Insert = 0;
  ignorance2Count = 2;
  ignorance2Enable = 0;
  mainDivider = 8;
  div16Enable = 0;
}

int KelchipDivider::IsValid() const {
  // A stage's count is checked only while that stage is on, so an idle count cannot make a setting
  // invalid.
  bool const stage1 = ignorance1Swallow || ignorance1Insert;
  if (stage1 && (ignorance1Count < 3 || ignorance1Count > 1023)) return 0;
  if (ignorance2Enable && (ignorance2Count < 1 || ignorance2Count > 15)) return 0;
  if (mainDivider < 3 || mainDivider > 4095) return 0;
  if (ignorance1Swallow && ignorance1Insert) return 0;
  return 1;
}

double KelchipDivider::CalculateRatio() const {
  // Starts from the plain product and scales it by each active stage. A main divider of 100 gives
  // 1600; swallowing with N = 10 makes that 1600 x 10/9 = 1777.8, inserting 1600 x 10/11 = 1454.5.
  double r = (div16Enable ? 128.0 : 16.0) * mainDivider;
  double const n = ignorance1Count;
  if (ignorance1Swallow) r *= n / (n - 1);
  if (ignorance1Insert) r *= n / (n + 1);
  if (ignorance2Enable) r *= double(ignorance2Count) / (ignorance2Count - 1);
  return r;
}

double KelchipDivider::CalculatePercentError(double r, double t) const {
  // The wanted ratio is VCO over reference, the same quantity CalculateRatio yields, so r and t
  // must both be nonzero.
  double const want = t / r;
  return std::fabs(CalculateRatio() - want) * 100.0 / want;
}

void KelchipDivider::Load(KelchipVarispeedEntry const& e) {
  // Clearing first matters because the code below only switches stages on; a stage or divide-by-16
  // left from an earlier setting would otherwise survive.
  Clear();
  // An entry of 0x5064 unpacks to N = 100, M = 4 and insert. With N = 0 the insert bit is not
  // looked at.
  unsigned const n = e.ignorance & 0x3FF;
  unsigned const m = (e.ignorance >> 10) & 0xF;
  if (n != 0) {
    ignorance1Count = static_cast<uint16_t>(n);
    if (e.ignorance & 0x4000)
      ignorance1Insert = 1;
    else
      ignorance1Swallow = 1;
  }
  if (m != 0) {
    ignorance2Count = static_cast<uint16_t>(m);
    ignorance2Enable = 1;
  }
  mainDivider = e.mainDivider;
}

int KelchipDivider::CreateSettings(double r, double t, unsigned short allowed) {
  // The common settings come first because an exact match there overrides the varispeed tables,
  // even for a reference that has its own table.
  if (LookUpSettings(r, t, allowed)) return 1;
  double const f = t / 256.0;
  // From here the reference alone picks the method, and its answer is final: a failed table lookup
  // returns 0 and does not fall through to CalculateSettings.
  if (r == kelchipVarispeedReference) return LookUpVarispeed(f);
  if (TablesOf(kVideo, r) != nullptr) return LookUpVideoVarispeed(r, f);
  // These values must agree with the rows of kWdclk. A reference listed here without a row would
  // log a failure and return 0; a row missing here would be bypassed for the calculation.
  if (r == 32000 || r == 44055.9 || r == 44056 || r == 44100 || r == 47952 || r == 48000)
    return LookUpWdclkVarispeed(r, f);
  return CalculateSettings(r, t, allowed);
}

int KelchipDivider::LookUpSettings(double r, double t, unsigned short allowed) {
  for (KelchipCommonSetting const* s = commonSettings; s->reference != 0; ++s) {
    if (s->reference != r || s->vco != t) continue;
    // A match that needs divide-by-16 is skipped, not treated as the end of the search, so a later
    // record for the same pair can still be taken.
    if (s->fields[6] && !allowed) {
      Printf("KEL-CHIP: Divider LookUpSettings() found but not allowed\n");
      continue;
    }
    ignorance1Count = s->fields[0];
    ignorance1Swallow = static_cast<int16_t>(s->fields[1]);
    ignorance1Insert = static_cast<int16_t>(s->fields[2]);
    ignorance2Count = s->fields[3];
    ignorance2Enable = static_cast<int16_t>(s->fields[4]);
    mainDivider = s->fields[5];
    div16Enable = static_cast<int16_t>(s->fields[6]);
    return 1;
  }
  return 0;
}

int KelchipDivider::LookUpVarispeed(double f) {
  // Adding 0.5 makes the later truncation round to the nearest step: 48000 gives 4800.5 and so
  // entry 4800.
  double const x = (f - 24000.0) / kelchipVarispeedStep + 0.5;
  // Must precede the cast, which truncates toward zero and would turn a slightly negative x into
  // entry 0.
  if (x < 0) return 0;
  long const i = static_cast<long>(x);
  if (i > kelchipVarispeedMaxEntry - 1) return 0;
  Load(kelchip_varispeed_table[i]);
  return 1;
}

int KelchipDivider::LookUpVideoVarispeed(double r, double f) {
  KelchipVarispeedEntry const* const e = NearestEntry(
      TablesOf(kVideo, r), f, "KEL-CHIP: LookUpVideoVarispeed() failed! Invalid frame rate\n");
  if (e != nullptr) Load(*e);
  return e != nullptr;
}

int KelchipDivider::LookUpWdclkVarispeed(double r, double f) {
  KelchipVarispeedEntry const* const e = NearestEntry(
      TablesOf(kWdclk, r), f, "KEL-CHIP: LookUpWdclkVarispeed() failed! Invalid frequency\n");
  if (e != nullptr) Load(*e);
  return e != nullptr;
}

int KelchipDivider::CalcMainDividerValue(double c) {
  double const m = ignorance2Count;
  // Divides out the second stage's m/(m - 1) along with the fixed 16, so ignorance2Count must be
  // at least 2 when this is called.
  double const v = c / (16.0 * m / (m - 1));
  if (v >= 8 && v <= 4095) {
    mainDivider = static_cast<uint16_t>(v);
    return 1;
  }
  mainDivider = 8;
  return 0;
}

int KelchipDivider::CalculateSettings(double r, double t, unsigned short allowed) {
  Clear();
  // The added 8 is half of the fixed factor 16, so truncating c / 16 rounds to the nearest
  // divider. For r = 48000 and t = 12288000, c is 264, e is 16.5 and the divider becomes 16, a
  // ratio of 256.
  double const c = (8.0 * r + t) / r;
  double e = c / 16.0;
  if (e < 8 || e > 4095) {
    ignorance2Enable = 1;
    bool found = false;
    // The stage's factor grows from 16/15 to 2 as m falls, so the first fit is the smallest factor
    // that brings the divider into range. For c = 70000, m = 16 gives 4101.6, too large, and m =
    // 15 gives 4083.
    for (int m = 16; m >= 2 && !found; --m) {
      ignorance2Count = static_cast<uint16_t>(m);
      if (CalcMainDividerValue(c)) {
        found = true;
        e = mainDivider;
      }
    }
    if (!found) ignorance2Enable = 0;
  }
  // Reached with e this large only if even m = 2 failed, meaning c is above 4095 x 32 = 131040.
  if (e > 4095 && allowed) {
    div16Enable = 1;
    e = c / 128.0;
    if (e > 4095) {
      ignorance2Count = 2;
      ignorance2Enable = 1;
      e = c / 512.0;
    }
  }
  // The lower limit is 3, not the 8 tried above: a small ratio finds no second stage but may still
  // pass with the main divider alone. On failure the members have already been overwritten.
  if (e < 3 || e > 4095) return 0;
  mainDivider = static_cast<uint16_t>(e);
  return 1;
}
