/*
 * Turns a reference frequency r and a wanted output t, 256 times a sample rate, into the counts of
 * a divider chain. CreateSettings tries the fixed settings first, then the table that belongs to
 * the reference, and computes a setting for a reference that has no table. The tables hold packed
 * entries that Best finds by search, and Load unpacks one into the divider's fields. They live in
 * one shared object built on first use, and each fills its entries under its own lock.
 */
#include "Drivers/KelchipDivider.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "RTXDebug.h"

// Settings that are used so often that they are looked up, not searched.
KelchipCommonSetting const commonSettings[] = {
    {1920.0, 256.0 * 32000, {50, 0, 0, 4, 1, 200, 0}, 0},
    {0.0, 0.0, {0, 0, 0, 0, 0, 0, 0}, 0},
};

namespace {

// The ratio an entry stands for: 16 times main, raised by n / (n - 1) when stage one swallows or
// lowered by n / (n + 1) when it inserts, then raised by m / (m - 1). A zero n or m leaves its
// stage out.
double EntryRatio(unsigned n, bool insert, unsigned m, unsigned main) {
  double r = 16.0 * main;
  if (n != 0) r *= insert ? double(n) / (n + 1) : double(n) / (n - 1);
  if (m != 0) r *= double(m) / (m - 1);
  return r;
}

// Bits 0 to 9 hold n, bits 10 to 13 hold m, and bit 14 tells insert from swallow. Load reads the
// same layout, so the two must change together.
KelchipVarispeedEntry Pack(unsigned n, bool insert, unsigned m, unsigned main) {
  return {static_cast<uint16_t>((n & 0x3FF) | ((m & 0xF) << 10) | (insert ? 0x4000 : 0)),
          static_cast<uint16_t>(main)};
}

// The entry whose ratio comes closest to `target`, fewer stages first on a tie.
KelchipVarispeedEntry Best(double target) {
  double bestErr = 1e300;
  KelchipVarispeedEntry best = {0, 8};
  auto consider = [&](unsigned n, bool insert, unsigned m, long main) {
    if (main < 3 || main > 4095) return;
    double const err = std::fabs(EntryRatio(n, insert, m, static_cast<unsigned>(main)) - target);
    // The margin keeps rounding noise from replacing an earlier entry of equal error, so the order
    // of the calls decides ties.
    if (err < bestErr * (1 - 1e-12)) {
      bestErr = err;
      best = Pack(n, insert, m, static_cast<unsigned>(main));
    }
  };
  for (unsigned m = 0; m <= 15; ++m) {
    // An m of 1 would divide by zero below; 0 means the stage is off.
    if (m == 1) continue;
    double const mf = m ? double(m) / (m - 1) : 1.0;
    double const base = target / (16.0 * mf);
    consider(0, false, m, std::lround(base));
    // Stage one scales by at most 3/2 (swallow, n = 3) and at least 3/4 (insert, n = 3), which
    // bounds the mains worth trying.
    for (long main = static_cast<long>(base / 1.5); main <= static_cast<long>(base / 0.75) + 1;
         ++main) {
      if (main < 3 || main > 4095) continue;
      double const q = base / main;
      if (q > 1.0) {
        // Solves n / (n - 1) = q, the factor stage one must supply; the neighbours are tried too
        // because n is rounded. For a target of 248, base is 15.5: main 15 needs q = 31/30, so n =
        // 31, and 240 * 31/30 is 248.
        long n = std::lround(q / (q - 1));
        for (long k = n - 1; k <= n + 1; ++k)
          if (k >= 3 && k <= 1023) consider(static_cast<unsigned>(k), false, m, main);
      } else if (q < 1.0) {
        long n = std::lround(q / (1 - q));
        for (long k = n - 1; k <= n + 1; ++k)
          if (k >= 3 && k <= 1023) consider(static_cast<unsigned>(k), true, m, main);
      }
    }
  }
  return best;
}

// The order is the index order of Tables::video; VideoIndex depends on it.
double const kVideoRefs[4] = {kelchipVideoRefNTSC, kelchipVideoRefNTSC60, kelchipVideoRefPAL,
                              kelchipVideoRefSlowPAL};

// One table: an entry for each frequency of its axis, searched the first
// time it is asked for. All of them together take the best part of a
// second to search, and a start needs a handful.
class Table {
 public:
  // The axis must already be filled, since its size fixes that of the entries, and must outlive
  // the table, which keeps only the pointer.
  Table(double reference, std::vector<double> const* axis)
      : reference(reference), axis(axis), entries(axis->size()), known(axis->size(), false) {}
  KelchipVarispeedEntry At(size_t i) {
    std::lock_guard<std::mutex> hold(lock);
    return Find(i);
  }
  // The pointer stays good as long as the table: the entries are never resized, and once all are
  // known none is written again.
  KelchipVarispeedEntry const* Whole() {
    std::lock_guard<std::mutex> hold(lock);
    for (size_t i = 0; i < entries.size(); ++i) Find(i);
    return entries.data();
  }

 private:
  // The caller must hold the lock, which guards both the entries and their known flags.
  KelchipVarispeedEntry const& Find(size_t i) {
    if (!known[i]) {
      entries[i] = Best(256.0 * (*axis)[i] / reference);
      known[i] = true;
    }
    return entries[i];
  }
  double const reference;
  std::vector<double> const* const axis;
  std::mutex lock;
  std::vector<KelchipVarispeedEntry> entries;
  std::vector<bool> known;
};

struct Tables {
  // Each axis is complete before a table takes its size and address. The tables point into this
  // object, so it must stay where it was built.
  Tables() {
    for (int i = 0; i < kelchipVarispeedMaxEntry; ++i) internalAxis.push_back(24000 + i * 5.0);
    for (int i = 0; i < kelchipVideoMaxEntry; ++i)
      videoAxis[0].push_back(25093.239 + i * (55000 - 25093.239) / (kelchipVideoMaxEntry - 1));
    for (int i = 0; i < kelchipVideoSlowPALMaxEntry; ++i)
      videoAxis[1].push_back(25000 + i * 30000.0 / (kelchipVideoSlowPALMaxEntry - 1));
    for (int i = 0; i < kelchipWdclkMaxEntry; ++i) wdclkAxis.push_back(25000 + i * 100.0);
    internal = std::make_unique<Table>(kelchipVarispeedReference, &internalAxis);
    for (int v = 0; v < 4; ++v)
      video[v] = std::make_unique<Table>(kVideoRefs[v], &videoAxis[v == 3 ? 1 : 0]);
    double const refs[4] = {kelchipWdclkRef32000, 44056.0, kelchipWdclkRef44100,
                            kelchipWdclkRef47952};
    for (int k = 0; k < 4; ++k) wdclk[k] = std::make_unique<Table>(refs[k], &wdclkAxis);
    wdclk48000 = std::make_unique<Table>(kelchipWdclkRef48000, &wdclkAxis);
  }
  std::vector<double> internalAxis;
  std::vector<double> videoAxis[2];  // 0: NTSC, NTSC60 and PAL; 1: slow PAL
  std::vector<double> wdclkAxis;
  std::unique_ptr<Table> internal;
  std::unique_ptr<Table> video[4];
  std::unique_ptr<Table> wdclk[4];  // 32000, 44056, 44100, 47952 (48000: wdclk48000)
  std::unique_ptr<Table> wdclk48000;
};

Tables& T() {
  // Never deleted, so pointers handed out by the table functions stay good until the program ends.
  static Tables* const tables = new Tables;
  return *tables;
}

// References are compared exactly: one that is only close to a table's frequency gets null.
Table* WdclkTable(double r) {
  if (r == kelchipWdclkRef32000) return T().wdclk[0].get();
  if (r == kelchipWdclkRef44056 || r == 44056.0) return T().wdclk[1].get();
  if (r == kelchipWdclkRef44100) return T().wdclk[2].get();
  if (r == kelchipWdclkRef47952) return T().wdclk[3].get();
  if (r == kelchipWdclkRef48000) return T().wdclk48000.get();
  return nullptr;
}

int VideoIndex(double r) {
  for (int v = 0; v < 4; ++v)
    if (r == kVideoRefs[v]) return v;
  return -1;
}

// The entry nearest f on an ascending axis (the upper one when equidistant).
int Nearest(double const* axis, int count, double f) {
  // Finds the first entry above f, then steps back if the one before is strictly closer. On the
  // 100-step axis 44149 gives 44100, but 44150 gives 44200. Values beyond either end get the end
  // entry.
  int i = 0;
  while (i < count && !(axis[i] > f)) ++i;
  if (i > 0 && (i == count || f - axis[i - 1] < axis[i] - f)) --i;
  return i;
}

}  // namespace

KelchipVarispeedEntry const* kelchip_varispeed_table() { return T().internal->Whole(); }

double const* kelchip_video_frequency_table(int videoType, int* entries) {
  // Types 3 and 4 both mean slow PAL here, index 3.
  int const v = videoType == 4 ? 3 : videoType;
  if (v < 0 || v > 3) return nullptr;
  auto const& axis = T().videoAxis[v == 3 ? 1 : 0];
  if (entries != nullptr) *entries = static_cast<int>(axis.size());
  return axis.data();
}

KelchipVarispeedEntry const* kelchip_video_varispeed_table(int videoType) {
  int const v = videoType == 4 ? 3 : videoType;
  return v >= 0 && v <= 3 ? T().video[v]->Whole() : nullptr;
}

double const* kelchip_wdclk48000_frequency_table() { return T().wdclkAxis.data(); }

KelchipVarispeedEntry const* kelchip_wdclk_varispeed_table(double r) {
  Table* const table = WdclkTable(r);
  return table != nullptr ? table->Whole() : nullptr;
}

void KelchipDivider::Clear() {
  // Both stage counts stay in range while their stages are off, and the ratio is 16 * 8 = 128.
  ignorance1Count = 8;
  ignorance1Swallow = 0;
  ignorance1Insert = 0;
  ignorance2Count = 2;
  ignorance2Enable = 0;
  mainDivider = 8;
  div16Enable = 0;
}

int KelchipDivider::IsValid() const {
  // A stage's count matters only while that stage is on. Swallow and insert share one count and
  // exclude each other.
  bool const stage1 = ignorance1Swallow || ignorance1Insert;
  if (stage1 && (ignorance1Count < 3 || ignorance1Count > 1023)) return 0;
  if (ignorance2Enable && (ignorance2Count < 1 || ignorance2Count > 15)) return 0;
  if (mainDivider < 3 || mainDivider > 4095) return 0;
  if (ignorance1Swallow && ignorance1Insert) return 0;
  return 1;
}

double KelchipDivider::CalculateRatio() const {
  // The first common setting, main 200 with stage two on at 4, gives 16 * 200 * 4/3 = 4266.67,
  // which is 256 * 32000 / 1920.
  double r = (div16Enable ? 128.0 : 16.0) * mainDivider;
  double const n = ignorance1Count;
  if (ignorance1Swallow) r *= n / (n - 1);
  if (ignorance1Insert) r *= n / (n + 1);
  if (ignorance2Enable) r *= double(ignorance2Count) / (ignorance2Count - 1);
  return r;
}

double KelchipDivider::CalculatePercentError(double r, double t) const {
  double const want = t / r;
  return std::fabs(CalculateRatio() - want) * 100.0 / want;
}

void KelchipDivider::Load(KelchipVarispeedEntry const& e) {
  // An entry names only the stages it uses and has no bit for div16Enable, so settings left from
  // before must go first.
  Clear();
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
  // A fixed setting wins over the tables. Only this step and CalculateSettings heed allowed, since
  // table entries cannot turn on div16Enable.
  if (LookUpSettings(r, t, allowed)) return 1;
  double const f = t / 256.0;
  if (r == kelchipVarispeedReference) return LookUpVarispeed(f);
  if (VideoIndex(r) >= 0) return LookUpVideoVarispeed(r, f);
  if (r == 32000 || r == 44055.9 || r == 44056 || r == 44100 || r == 47952 || r == 48000)
    return LookUpWdclkVarispeed(r, f);
  return CalculateSettings(r, t, allowed);
}

int KelchipDivider::LookUpSettings(double r, double t, unsigned short allowed) {
  // The row with reference 0 ends the list. Both frequencies must match exactly, and a row refused
  // for its div16 field does not end the search.
  for (KelchipCommonSetting const* s = commonSettings; s->reference != 0; ++s) {
    if (s->reference != r || s->vco != t) continue;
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
  double const x = (f - 24000.0) / kelchipVarispeedStep + 0.5;
  // Tested before the cast, which would truncate a small negative x to entry 0. Adding 0.5 rounds
  // to the nearest step; a rate off the table returns 0 and leaves the divider as it was.
  if (x < 0) return 0;
  long const i = static_cast<long>(x);
  if (i > kelchipVarispeedMaxEntry - 1) return 0;
  Load(T().internal->At(static_cast<size_t>(i)));
  return 1;
}

int KelchipDivider::LookUpVideoVarispeed(double r, double f) {
  int const v = VideoIndex(r);
  if (v < 0) {
    Printf("KEL-CHIP: LookUpVideoVarispeed() failed! Invalid frame rate\n");
    return 0;
  }
  int count = 0;
  double const* axis = kelchip_video_frequency_table(v == 3 ? 4 : v, &count);
  // Unlike LookUpVarispeed, a rate outside the axis is not refused: it takes the end entry.
  Load(T().video[v]->At(static_cast<size_t>(Nearest(axis, count, f))));
  return 1;
}

int KelchipDivider::LookUpWdclkVarispeed(double r, double f) {
  Table* const table = WdclkTable(r);
  if (table == nullptr) {
    Printf("KEL-CHIP: LookUpWdclkVarispeed() failed! Invalid frequency\n");
    return 0;
  }
  Load(table->At(
      static_cast<size_t>(Nearest(kelchip_wdclk48000_frequency_table(), kelchipWdclkMaxEntry, f))));
  return 1;
}

// Needs ignorance2Count above 1, as it divides by m - 1. On failure mainDivider is left at 8, not
// at its earlier value.
int KelchipDivider::CalcMainDividerValue(double c) {
  double const m = ignorance2Count;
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
  // This is t / r + 8, so that after the division by 16 the cast rounds to nearest: a ratio of 256
  // gives 264, then 16.5, then main 16.
  double const c = (8.0 * r + t) / r;
  double e = c / 16.0;
  if (e < 8 || e > 4095) {
    ignorance2Enable = 1;
    bool found = false;
    // Counts down from the weakest factor and stops at the first that brings main into range. With
    // c = 80000, e is 5000: m = 6 still leaves 4166, m = 5 gives 4000.
    for (int m = 16; m >= 2 && !found; --m) {
      ignorance2Count = static_cast<uint16_t>(m);
      if (CalcMainDividerValue(c)) {
        found = true;
        e = mainDivider;
      }
    }
    // Stage two can only lower main, so it never helps when e is below 8; it goes off again, and 3
    // to 7 still pass the last check.
    if (!found) ignorance2Enable = 0;
  }
  if (e > 4095 && allowed) {
    div16Enable = 1;
    e = c / 128.0;
    if (e > 4095) {
      ignorance2Count = 2;
      ignorance2Enable = 1;
      e = c / 512.0;
    }
  }
  if (e < 3 || e > 4095) return 0;
  mainDivider = static_cast<uint16_t>(e);
  return 1;
}
