// The settings of the ADAT interface: a plain block of 18 values, copied as a
// whole. The preferences record keeps two of them inside its fixed image
// (ordinary rates and the "48" set), so the layout must not change.
#pragma once

#include <cstdint>

class AdatParameters {
 public:
  // The values in their filed order.
  enum Index : int {
    kInExtendPulseA,
    kInExtendPulseB,
    kInExtendPulseC,
    kInExtendDelayA,
    kInExtendDelayB,
    kInExtendDelayC,
    kInAlignA,
    kInAlignB,
    kInAlignC,
    kRefplsSource,
    kSpeedMode,
    kUserBitDisable,
    kOutExtendPulseA,
    kOutExtendPulseB,
    kOutExtendPulseC,
    kOutExtendDelayA,
    kOutExtendDelayB,
    kOutExtendDelayC,
    kCount
  };

  AdatParameters() { FactoryDefaults(); }

  // Everything 0 except the reference-pulse source, which is 3.
  void FactoryDefaults() {
    for (int32_t& v : value) v = 0;
    value[kRefplsSource] = 3;
  }

  // Outside 0 to 17: 0, and nothing is stored.
  int32_t Value(int n) const { return n >= 0 && n < kCount ? value[n] : 0; }
  void Value(int n, int32_t v) {
    if (n >= 0 && n < kCount) value[n] = v;
  }

  int32_t InExtendPulse(int abc) const { return Value(kInExtendPulseA + abc); }
  int32_t InExtendDelay(int abc) const { return Value(kInExtendDelayA + abc); }
  int32_t InAlign(int abc) const { return Value(kInAlignA + abc); }
  int32_t RefplsSource() const { return value[kRefplsSource]; }
  int32_t SpeedMode() const { return value[kSpeedMode]; }
  int32_t UserBitDisable() const { return value[kUserBitDisable]; }
  int32_t OutExtendPulse(int abc) const { return Value(kOutExtendPulseA + abc); }
  int32_t OutExtendDelay(int abc) const { return Value(kOutExtendDelayA + abc); }

  // The list index of a register's group and channel: group 20 (hex) gives
  // 15 - channel, group 30 channel + 17, group 0 gives 16; others log and give 16.
  static int GetIndex(int group, int channel);
  // The inverse; index 16 leaves the channel as it was.
  static void SetIndex(int* group, int* channel, int index);

  int32_t value[kCount];
};

static_assert(sizeof(AdatParameters) == AdatParameters::kCount * 4);
