// The RANROT-W random number generator (17 pairs of 32-bit words, rotations
// 19 and 27, lag 10), whose state can be kept in the file "rng_savestate" of
// the program's current folder between runs.
//
// Save-state file, 196 bytes, little-endian: 0 the current value plus one
// (double); 8 the generator's first 36 bytes again (that double, the spare
// word, p1, p2, interval minimum, interval length, buffer pair 0); 44 p1;
// 48 p2; 52 interval minimum; 56 interval length; 60 the buffer, pair 0
// word 0, pair 0 word 1, ... pair 16 word 1.
#pragma once

#include <cstdint>

class TRanrotWGenerator {
 public:
  static constexpr int kPairs = 17;  // KK
  static constexpr int kLag = 10;    // JJ
  static constexpr int kRotation0 = 19;
  static constexpr int kRotation1 = 27;
  static constexpr int kSaveStateSize = 196;
  static constexpr char const* kSaveStateFile = "rng_savestate";

  // Seeded, interval 0 to 99.
  explicit TRanrotWGenerator(unsigned long seed);
  // Continues from the saved state when there is a usable one, otherwise
  // seeded; then the interval.
  TRanrotWGenerator(unsigned long seed, int minimum, int maximum);

  // In [0, 1).
  double Random();
  // minimum + the integer part of length times Random().
  int iRandom();
  void SetInterval(int minimum, int maximum);
  void RandomInit(unsigned long seed);
  bool RandomInitFromSaveState() { return GetSaveState(); }
  // False, the generator untouched, when the file is missing, shorter than
  // 196 bytes, holds p1 or p2 outside 0 to 16, or a state the generator
  // cannot leave (an all-zero buffer, or one that returns to itself while
  // warming up).
  bool GetSaveState();
  // False when the file cannot be written whole.
  bool SaveState() const;
  // One step. A generator back at its initial state prints why and ends
  // the program with status 1.
  void step();

  // The generator's state, for inspection.
  int P1() const { return p1; }
  int P2() const { return p2; }
  int Minimum() const { return intervalMinimum; }
  int Length() const { return intervalLength; }
  uint32_t Word(int pair, int word) const { return buffer[pair][word]; }
  double Value() const { return value; }

 private:
  // One step; false instead of ending the program when the generator is
  // back at its initial state.
  bool StepChecked();
  void RefreshSelfTest();
  void SetValueWords(uint32_t low, uint32_t high);

  double value = 1.5;  // current value plus one, in [1, 2)
  uint32_t spare = 0;  // not used by the generator
  int32_t p1 = 0;      // buffer positions, 0 to 16
  int32_t p2 = kLag;
  int32_t intervalMinimum = 0;
  int32_t intervalLength = 100;
  uint32_t buffer[kPairs][2] = {};
  uint32_t selfTest[2 * kPairs][2] = {};  // two copies of the initial buffer
};

// Rotates the low 32 bits left by shift modulo 32.
unsigned long _lrotl(unsigned long value, int shift);

// A random order of 0, 1 and 2. Leaves the generator's interval as the
// last draw set it.
void RandomizeIndeces(int& first, int& second, int& third, TRanrotWGenerator& generator);
