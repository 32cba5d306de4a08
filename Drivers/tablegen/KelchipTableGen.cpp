// Writes the clock chip's divider tables as constant data (run by the build):
// for every reference and rate they hold, the divider setting whose ratio
// comes closest to 256 x rate / reference, found by trying every main
// divider and second stage and solving for the first stage. Searching here
// keeps the cost out of the driver, which only looks the settings up.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Drivers/sync/KelchipDivider.h"

namespace {

struct Setting {
  unsigned n = 8;
  bool swallow = false;
  bool insert = false;
  unsigned m = 2;
  bool stage2 = false;
  unsigned main = 8;
  bool div16 = false;
};

double Ratio(Setting const& s) {
  double r = (s.div16 ? 128.0 : 16.0) * s.main;
  if (s.swallow) r *= double(s.n) / (s.n - 1);
  if (s.insert) r *= double(s.n) / (s.n + 1);
  if (s.stage2) r *= double(s.m) / (s.m - 1);
  return r;
}

// The setting whose ratio comes closest to `target`, the main divider
// counting in 16s or (div16) 128s; earlier candidates (fewer stages) win a
// tie. `error` is the relative error of the result.
Setting Best(double target, bool div16, double* error) {
  double const step = div16 ? 128.0 : 16.0;
  Setting best;
  best.div16 = div16;
  double bestErr = 1e300;
  auto consider = [&](Setting const& s) {
    if (s.main < 3 || s.main > 4095) return;
    double const err = std::fabs(Ratio(s) - target);
    if (err < bestErr * (1 - 1e-12)) {
      bestErr = err;
      best = s;
    }
  };
  for (unsigned m = 0; m <= 15; ++m) {
    if (m == 1) continue;
    double const mf = m ? double(m) / (m - 1) : 1.0;
    double const base = target / (step * mf);
    Setting s;
    s.div16 = div16;
    s.stage2 = m != 0;
    s.m = m ? m : 2;
    long const plain = std::lround(base);
    if (plain >= 3 && plain <= 4095) {
      s.main = static_cast<unsigned>(plain);
      consider(s);
    }
    // The first stage scales by 3/4 to 3/2.
    long const lo = std::max(3L, static_cast<long>(base / 1.5));
    long const hi = std::min(4095L, static_cast<long>(base / 0.75) + 1);
    for (long main = lo; main <= hi; ++main) {
      double const q = base / main;
      if (q == 1.0) continue;
      bool const swallow = q > 1.0;
      // The nearest N and its neighbours, within the counter's range.
      long const n = std::clamp(std::lround(swallow ? q / (q - 1) : q / (1 - q)), 4L, 1022L);
      for (long k = n - 1; k <= n + 1; ++k) {
        if (k < 3 || k > 1023) continue;
        s.main = static_cast<unsigned>(main);
        s.n = static_cast<unsigned>(k);
        s.swallow = swallow;
        s.insert = !swallow;
        consider(s);
      }
      s.swallow = s.insert = false;
      s.n = 8;
    }
  }
  *error = bestErr / target;
  return best;
}

// The common settings may count the main divider in steps of 128, but only
// where that is clearly closer: the timecode-rate divider cannot use it.
Setting BestCommon(double target) {
  double plainErr = 0, div16Err = 0;
  Setting const plain = Best(target, false, &plainErr);
  if (plainErr < 1e-7) return plain;
  Setting const div16 = Best(target, true, &div16Err);
  return div16Err < plainErr / 2 ? div16 : plain;
}

void PrintEntry(FILE* out, Setting const& s) {
  unsigned word = 0;
  if (s.swallow || s.insert) word |= s.n | (s.insert ? 0x4000u : 0u);
  if (s.stage2) word |= s.m << 10;
  std::fprintf(out, "{0x%04x, %u},", word, s.main);
}

Setting Entry(unsigned n, bool insert, unsigned m, unsigned main) {
  Setting s;
  s.n = n;
  s.swallow = !insert;
  s.insert = insert;
  s.m = m;
  s.stage2 = true;
  s.main = main;
  return s;
}

struct Pin {
  size_t index;
  Setting setting;
};

void VarispeedTable(FILE* out, char const* name, double reference, std::vector<double> const& axis,
                    std::vector<Pin> const& pins) {
  std::fprintf(out, "KelchipVarispeedEntry const %s[%zu] = {\n", name, axis.size());
  for (size_t i = 0; i < axis.size(); ++i) {
    double err = 0;
    Setting s = Best(256.0 * axis[i] / reference, false, &err);
    for (Pin const& p : pins)
      if (p.index == i) s = p.setting;
    PrintEntry(out, s);
    std::fputc(i % 8 == 7 ? '\n' : ' ', out);
  }
  std::fprintf(out, "};\n\n");
}

void FrequencyTable(FILE* out, char const* name, std::vector<double> const& axis) {
  std::fprintf(out, "double const %s[%zu] = {\n", name, axis.size());
  for (size_t i = 0; i < axis.size(); ++i)
    std::fprintf(out, "%.17g,%c", axis[i], i % 6 == 5 ? '\n' : ' ');
  std::fprintf(out, "};\n\n");
}

void CommonRecord(FILE* out, double reference, double rate, Setting const& s) {
  std::fprintf(out, "    {%.17g, 256.0 * %.17g, {%u, %d, %d, %u, %d, %u, %d}, 0},\n", reference,
               rate, s.n, s.swallow, s.insert, s.m, s.stage2, s.main, s.div16);
}

// The references of the common settings: timecode at 4 and 80 x the frame
// rate, the biphase and other slow references, and video.
// clang-format off
double const kCommonReferences[] = {
    95.904, 96, 100, 119.88, 120, 192, 200, 240, 384, 400, 480, 960, 1000, 1200, 1250, 1500,
    kelchipVideoRefNTSC, kelchipVideoRefNTSC60, kelchipVideoRefPAL, kelchipVideoRefSlowPAL,
    1918.08, 1920, 2000, 2397.6, 2400, 2500, 3000, 3200, 4800, 5000, 6000, 9600, 10000, 12000};
// clang-format on
// The rates every range comes down to, which the grid below does not hold.
double const kBaseRates[] = {32000, 44056, 44100, 47952, 48000};
// Each reference serves the rates of 31 to 49 kHz every 500 Hz and the base
// rates, in ascending order.
std::vector<double> CommonRates() {
  std::vector<double> rates;
  for (double f = 31000; f <= 49000; f += 500) rates.push_back(f);
  for (double f : kBaseRates)
    if (std::find(rates.begin(), rates.end(), f) == rates.end()) rates.push_back(f);
  std::sort(rates.begin(), rates.end());
  return rates;
}
double const kWordClockRates[] = {32000, 44055.9, 44056, 44100, 47952, 48000};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  // Written aside and renamed, so a failed run leaves no half table.
  std::string const part = std::string(argv[1]) + ".part";
  FILE* out = std::fopen(part.c_str(), "w");
  if (out == nullptr) {
    std::perror(part.c_str());
    return 1;
  }
  std::fprintf(out, "// Written by KelchipTableGen at build time; do not edit.\n");
  std::fprintf(out, "#include \"Drivers/sync/KelchipDivider.h\"\n\n");

  std::fprintf(out, "KelchipCommonSetting const commonSettings[] = {\n");
  // The first record keeps its setting as the chip has always had it (an
  // exact one; the search would pick another, equally exact).
  Setting first;
  first.n = 50;
  first.m = 4;
  first.stage2 = true;
  first.main = 200;
  CommonRecord(out, 1920, 32000, first);
  std::vector<double> const rates = CommonRates();
  for (double r : kCommonReferences) {
    for (double f : rates) {
      if (r == 1920 && f == 32000) continue;
      CommonRecord(out, r, f, BestCommon(256.0 * f / r));
    }
  }
  // Word clock at 1:1, its double (the machine link) at 2:1.
  for (double w : kWordClockRates) {
    CommonRecord(out, w, w, BestCommon(256.0));
    CommonRecord(out, 2 * w, w, BestCommon(128.0));
  }
  std::fprintf(out, "    {0.0, 0.0, {0, 0, 0, 0, 0, 0, 0}, 0},\n};\n\n");

  // The video axes are known only by their ends and length: evenly spaced.
  std::vector<double> internal, video, slowPAL, wdclk;
  for (int i = 0; i < kelchipVarispeedMaxEntry; ++i)
    internal.push_back(24000 + i * kelchipVarispeedStep);
  for (int i = 0; i < kelchipVideoMaxEntry; ++i)
    video.push_back(25093.239 + i * (55000 - 25093.239) / (kelchipVideoMaxEntry - 1));
  for (int i = 0; i < kelchipVideoSlowPALMaxEntry; ++i)
    slowPAL.push_back(25000 + i * 30000.0 / (kelchipVideoSlowPALMaxEntry - 1));
  for (int i = 0; i < kelchipWdclkMaxEntry; ++i) wdclk.push_back(25000 + i * 100.0);

  // The pinned rows are the settings the chip has always been given there,
  // kept as they are even where the search finds a closer one.
  VarispeedTable(out, "kelchip_varispeed_table", kelchipVarispeedReference, internal,
                 {{0, Entry(221, true, 3, 79)},
                  {4800, Entry(546, false, 3, 157)},
                  {5400, Entry(189, true, 3, 168)}});
  FrequencyTable(out, "kelchip_videoNTSC_frequency_table", video);
  VarispeedTable(out, "kelchip_videoNTSC_varispeed_table", kelchipVideoRefNTSC, video,
                 {{video.size() - 1, Entry(150, false, 2, 250)}});
  FrequencyTable(out, "kelchip_videoNTSC60_frequency_table", video);
  VarispeedTable(out, "kelchip_videoNTSC60_varispeed_table", kelchipVideoRefNTSC60, video, {});
  FrequencyTable(out, "kelchip_videoPAL_frequency_table", video);
  VarispeedTable(out, "kelchip_videoPAL_varispeed_table", kelchipVideoRefPAL, video, {});
  FrequencyTable(out, "kelchip_videoSlowPAL_frequency_table", slowPAL);
  VarispeedTable(out, "kelchip_videoSlowPAL_varispeed_table", kelchipVideoRefSlowPAL, slowPAL, {});
  FrequencyTable(out, "kelchip_wdclk48000_frequency_table", wdclk);
  VarispeedTable(out, "kelchip_wdclk32000_varispeed_table", kelchipWdclkRef32000, wdclk, {});
  VarispeedTable(out, "kelchip_wdclk44056_varispeed_table", 44056.0, wdclk, {});
  VarispeedTable(out, "kelchip_wdclk44100_varispeed_table", kelchipWdclkRef44100, wdclk, {});
  VarispeedTable(out, "kelchip_wdclk47952_varispeed_table", kelchipWdclkRef47952, wdclk, {});
  VarispeedTable(out, "kelchip_wdclk48000_varispeed_table", kelchipWdclkRef48000, wdclk,
                 {{0, Entry(125, true, 6, 7)}});
  if (std::ferror(out) || std::fclose(out) != 0 || std::rename(part.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
