// The HFS+ name layer's tables (HPlusTables.cpp): Mac OS Roman to
// decomposed Unicode, Latin-1 to Mac OS Roman, and the lowercase pairs.
#pragma once

#include <cstdint>

namespace hplus_tables {
extern uint16_t const cAsciiToUnicodeSpecial[256];
extern unsigned char const cLatin1ToMac[128];
struct LowerPair {
  uint16_t unit;
  uint16_t lower;
};
extern LowerPair const cLowerPairs[];
extern unsigned const cLowerPairCount;
}  // namespace hplus_tables
