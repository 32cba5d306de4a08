// The RANROT-W random number generator (17 pairs of 32-bit words, rotations 19 and 27, lag 10).
#include "file/filelib/audio/RanrotW.h"
#include "file/filelib/audio/LittleEndian.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Splits the double's bit pattern into two 32-bit halves, low half first, so the stored bytes do
// not depend on the host's byte order. GetDouble joins them again.
void PutDouble(unsigned char* at, double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  little_endian::Put32(at, static_cast<uint32_t>(bits));
  little_endian::Put32(at + 4, static_cast<uint32_t>(bits >> 32));
}
double GetDouble(unsigned char const* at) {
  uint64_t const bits = static_cast<uint64_t>(little_endian::Get32(at)) |
                        (static_cast<uint64_t>(little_endian::Get32(at + 4)) << 32);
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
// The mask takes shift modulo 32, so 33 rotates by 1. Zero is handled apart because shifting a
// 32-bit word right by 32 is undefined.
uint32_t Rotl32(uint32_t v, int shift) {
  shift &= 31;
  return shift == 0 ? v : (v << shift) | (v >> (32 - shift));
}

}  // namespace

unsigned long _lrotl(unsigned long value, int shift) {
  return Rotl32(static_cast<uint32_t>(value), shift);
}

TRanrotWGenerator::TRanrotWGenerator(unsigned long seed) {
  RandomInit(seed);
  SetInterval(0, 99);
}

TRanrotWGenerator::TRanrotWGenerator(unsigned long seed, int minimum, int maximum) {
  if (!RandomInitFromSaveState()) RandomInit(seed);
  // Set last, because a loaded state brings its own stored interval, which the caller's bounds
  // must replace.
  SetInterval(minimum, maximum);
}

void TRanrotWGenerator::SetValueWords(uint32_t low, uint32_t high) {
  uint64_t const bits = static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
  std::memcpy(&value, &bits, sizeof value);
}

// Two copies end to end let StepChecked compare a buffer rotated by p1 with a single memcmp. This
// must follow each new filling of the buffer, or the check would still look for the old start.
void TRanrotWGenerator::RefreshSelfTest() {
  std::memcpy(selfTest, buffer, sizeof buffer);
  std::memcpy(selfTest[kPairs], buffer, sizeof buffer);
}

void TRanrotWGenerator::RandomInit(unsigned long seed) {
  uint32_t s = static_cast<uint32_t>(seed);
  // The xor-shift below never leaves zero and would fill the whole buffer with zeros. Seed 0
  // therefore gives the same sequence as seed 0xFFFFFFFF.
  if (s == 0) s = 0xFFFFFFFFu;
  for (int i = 0; i < kPairs; ++i) {
    for (int j = 0; j < 2; ++j) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      buffer[i][j] = s;
    }
  }
  value = 1.5;
  p1 = 0;
  p2 = kLag;
  RefreshSelfTest();
  // The warm-up mixes the seed words through the buffer. It comes after RefreshSelfTest because
  // every step compares against that copy.
  for (int i = 0; i < 97; ++i) step();
}

bool TRanrotWGenerator::StepChecked() {
  uint32_t const y = Rotl32(buffer[p1][0], kRotation0) + buffer[p2][0];
  uint32_t const z = Rotl32(buffer[p1][1], kRotation1) + buffer[p2][1];
  // The two sums are stored crosswise, so each word of a pair later feeds the other column.
  buffer[p1][0] = z;
  buffer[p1][1] = y;
  if (--p1 < 0) p1 = kPairs - 1;
  if (--p2 < 0) p2 = kPairs - 1;
  // The state has returned when pair p1 equals initial pair 0 and the rest follows in order. With
  // p1 at 3 the memcmp starts at selfTest[14], so buffer[3] meets selfTest[17], which is initial
  // pair 0 again. The first test spares most steps the long comparison.
  bool const returned = buffer[p1][0] == selfTest[0][0] &&
                        std::memcmp(buffer, selfTest[kPairs - p1], sizeof buffer) == 0;
  // The exponent bits 0x3FF put the double in [1, 2); z and the low 20 bits of y are its 52-bit
  // fraction.
  SetValueWords(z, (y & 0xFFFFFu) | 0x3FF00000u);
  return !returned;
}

void TRanrotWGenerator::step() {
  if (StepChecked()) return;
  // Both positions count down together, so their distance modulo 17 stays at kLag once RandomInit
  // has set it: 16 and 9 give (9 - 16 + 17) % 17 = 10. Another distance means the positions were
  // never set up.
  if ((p2 - p1 + kPairs) % kPairs == kLag)
    std::printf("Random number generator returned to initial state");
  else
    std::printf("Random number generator not initialized");
  std::fflush(stdout);
  std::exit(1);
}

double TRanrotWGenerator::Random() {
  // The number handed out was made by the previous step; the step here prepares the next one.
  double const result = value - 1.0;
  step();
  return result;
}

int TRanrotWGenerator::iRandom() {
  return intervalMinimum + static_cast<int>(intervalLength * Random());
}

void TRanrotWGenerator::SetInterval(int minimum, int maximum) {
  intervalMinimum = minimum;
  // Both ends are included: 1 to 3 has length 3, and a Random() of 0.7 gives 1 + 2 = 3.
  intervalLength = maximum - minimum + 1;
}

bool TRanrotWGenerator::GetSaveState() {
  std::FILE* file = std::fopen(kSaveStateFile, "rb");
  if (file == nullptr) return false;
  unsigned char bytes[kSaveStateSize];
  size_t const got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  if (got < sizeof bytes) return false;

  int32_t const newP1 = static_cast<int32_t>(little_endian::Get32(bytes + 44));
  int32_t const newP2 = static_cast<int32_t>(little_endian::Get32(bytes + 48));
  if (newP1 < 0 || newP1 >= kPairs || newP2 < 0 || newP2 >= kPairs) return false;
  uint32_t newBuffer[kPairs][2];
  bool anySet = false;
  for (int i = 0; i < kPairs; ++i) {
    for (int j = 0; j < 2; ++j) {
      newBuffer[i][j] = little_endian::Get32(bytes + 60 + 4 * (2 * i + j));
      anySet = anySet || newBuffer[i][j] != 0;
    }
  }
  // An all-zero buffer never leaves its state: the first step would end
  // the program.
  if (!anySet) return false;

  // All changes go into a copy, so a refusal further down leaves this generator as it was.
  TRanrotWGenerator loaded(*this);
  // The 36-byte copy over the leading fields; the fields after it win.
  loaded.value = GetDouble(bytes + 8);
  loaded.spare = little_endian::Get32(bytes + 16);
  loaded.p1 = newP1;
  loaded.p2 = newP2;
  loaded.intervalMinimum = static_cast<int32_t>(little_endian::Get32(bytes + 52));
  loaded.intervalLength = static_cast<int32_t>(little_endian::Get32(bytes + 56));
  std::memcpy(loaded.buffer, newBuffer, sizeof newBuffer);
  // The loaded buffer becomes the new initial state, and the generator resumes 97 steps beyond the
  // point that was saved.
  loaded.RefreshSelfTest();
  // A stored state that cycles back at once is refused, not fatal.
  for (int i = 0; i < 97; ++i)
    if (!loaded.StepChecked()) return false;
  *this = loaded;
  return true;
}

bool TRanrotWGenerator::SaveState() const {
  unsigned char bytes[kSaveStateSize] = {};
  PutDouble(bytes, value);
  unsigned char* lead = bytes + 8;
  PutDouble(lead, value);
  little_endian::Put32(lead + 8, spare);
  little_endian::Put32(lead + 12, static_cast<uint32_t>(p1));
  little_endian::Put32(lead + 16, static_cast<uint32_t>(p2));
  little_endian::Put32(lead + 20, static_cast<uint32_t>(intervalMinimum));
  little_endian::Put32(lead + 24, static_cast<uint32_t>(intervalLength));
  little_endian::Put32(lead + 28, buffer[0][0]);
  little_endian::Put32(lead + 32, buffer[0][1]);
  little_endian::Put32(bytes + 44, static_cast<uint32_t>(p1));
  little_endian::Put32(bytes + 48, static_cast<uint32_t>(p2));
  little_endian::Put32(bytes + 52, static_cast<uint32_t>(intervalMinimum));
  little_endian::Put32(bytes + 56, static_cast<uint32_t>(intervalLength));
  for (int i = 0; i < kPairs; ++i)
    for (int j = 0; j < 2; ++j) little_endian::Put32(bytes + 60 + 4 * (2 * i + j), buffer[i][j]);

  std::FILE* file = std::fopen(kSaveStateFile, "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  // Buffered bytes may reach the file only on closing, so a failed close counts as a failed save.
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

void RandomizeIndeces(int& first, int& second, int& third, TRanrotWGenerator& generator) {
  generator.SetInterval(1, 3);
  int const a = generator.iRandom();
  first = a == 1 ? 0 : a == 2 ? 1 : 2;
  // The two left, in order; the second draw is from 2-3 after a first 0,
  // else from 1-2, its low value keeping that order.
  int const low = first == 0 ? 1 : 0;
  // The remaining pair is 1, 2 after a first 0, then 0, 2 after a 1, and 0, 1 after a 2.
  int const high = first == 2 ? 1 : 2;
  int const from = first == 0 ? 2 : 1;
  generator.SetInterval(from, from + 1);
  bool const inOrder = generator.iRandom() == from;
  second = inOrder ? low : high;
  third = inOrder ? high : low;
}
