// One setting of the Kelchip PLL's feedback divider, and the search for the
// setting that takes a reference r to a VCO frequency t = 256 x sample rate:
// the table of common settings, the varispeed tables of the internal, video
// and word-clock references, and only then a calculation.
#pragma once

#include <cstdint>

// Internal reference and its varispeed step.
constexpr double kelchipVarispeedReference = 3255.2;
constexpr double kelchipVarispeedStep = 5.0;
constexpr int kelchipVarispeedMaxEntry = 5401;
// Video references by video type 0, 1, 2 and 4.
constexpr double kelchipVideoRefNTSC = 1748.25;
constexpr double kelchipVideoRefNTSC60 = 1750.0;
constexpr double kelchipVideoRefPAL = 1736.1111111111111;
constexpr double kelchipVideoRefSlowPAL = 1666.6666666666667;
constexpr int kelchipVideoMaxEntry = 274;
constexpr int kelchipVideoSlowPALMaxEntry = 303;
// Word-clock references and the shared frequency axis.
constexpr double kelchipWdclkRef32000 = 32000.0;
constexpr double kelchipWdclkRef44056 = 44055.9;
constexpr double kelchipWdclkRef44100 = 44100.0;
constexpr double kelchipWdclkRef47952 = 47952.0;
constexpr double kelchipWdclkRef48000 = 48000.0;
constexpr int kelchipWdclkMaxEntry = 353;

// A varispeed entry: bits 0-9 N (0: no first stage), bit 14 insert (else
// swallow), bits 10-13 M (0: no second stage); then the main divider.
struct KelchipVarispeedEntry {
  uint16_t ignorance;
  uint16_t mainDivider;
};

class KelchipDivider {
 public:
  KelchipDivider() { Clear(); }

  // Nonzero when a setting was found.
  int CreateSettings(double r, double t, unsigned short div16Allowed);
  int LookUpSettings(double r, double t, unsigned short div16Allowed);
  int LookUpVarispeed(double f);
  int LookUpVideoVarispeed(double r, double f);
  int LookUpWdclkVarispeed(double r, double f);
  int CalculateSettings(double r, double t, unsigned short div16Allowed);
  int CalcMainDividerValue(double ratio);

  double CalculateRatio() const;
  double CalculatePercentError(double r, double t) const;
  int IsValid() const;
  void Clear();

  // Register image parts.
  int Ignorance1Value() const { return ignorance1Count - 1; }
  int Ignorance1Enable() const { return ignorance1Swallow != 0; }
  int Stage1Enable() const { return ignorance1Swallow != 0 || ignorance1Insert != 0; }
  int Ignorance2Value() const { return ignorance2Count - 1; }
  int Ignorance2Enable() const { return ignorance2Enable != 0; }
  int DividerValue() const { return mainDivider - 1; }
  int Div16Enable() const { return div16Enable != 0; }

  uint16_t ignorance1Count;
  int16_t ignorance1Swallow;
  int16_t ignorance1Insert;
  uint16_t ignorance2Count;
  int16_t ignorance2Enable;
  uint16_t mainDivider;
  int16_t div16Enable;

 private:
  void Load(KelchipVarispeedEntry const& e);
};

// A record of the common settings; the table ends with a reference of 0.
struct KelchipCommonSetting {
  double reference;
  double vco;
  uint16_t fields[7];
  uint16_t padding;
};

// The tables, written by the build's search (Drivers/tablegen).
extern KelchipCommonSetting const commonSettings[];
extern KelchipVarispeedEntry const kelchip_varispeed_table[kelchipVarispeedMaxEntry];
extern double const kelchip_videoNTSC_frequency_table[kelchipVideoMaxEntry];
extern KelchipVarispeedEntry const kelchip_videoNTSC_varispeed_table[kelchipVideoMaxEntry];
extern double const kelchip_videoNTSC60_frequency_table[kelchipVideoMaxEntry];
extern KelchipVarispeedEntry const kelchip_videoNTSC60_varispeed_table[kelchipVideoMaxEntry];
extern double const kelchip_videoPAL_frequency_table[kelchipVideoMaxEntry];
extern KelchipVarispeedEntry const kelchip_videoPAL_varispeed_table[kelchipVideoMaxEntry];
extern double const kelchip_videoSlowPAL_frequency_table[kelchipVideoSlowPALMaxEntry];
extern KelchipVarispeedEntry const
    kelchip_videoSlowPAL_varispeed_table[kelchipVideoSlowPALMaxEntry];
extern double const kelchip_wdclk48000_frequency_table[kelchipWdclkMaxEntry];
extern KelchipVarispeedEntry const kelchip_wdclk32000_varispeed_table[kelchipWdclkMaxEntry];
extern KelchipVarispeedEntry const kelchip_wdclk44056_varispeed_table[kelchipWdclkMaxEntry];
extern KelchipVarispeedEntry const kelchip_wdclk44100_varispeed_table[kelchipWdclkMaxEntry];
extern KelchipVarispeedEntry const kelchip_wdclk47952_varispeed_table[kelchipWdclkMaxEntry];
extern KelchipVarispeedEntry const kelchip_wdclk48000_varispeed_table[kelchipWdclkMaxEntry];
