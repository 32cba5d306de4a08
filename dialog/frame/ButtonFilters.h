// The filters of the dialog manager's chain: second meanings for keys while
// a modifier is held or latched.
#pragma once

#include <utility>
#include <vector>

#include "dialog/frame/ButtonFilter.h"

// Keys with a second meaning, up to a capacity. The release of the key last
// given its second meaning gets that meaning too, whatever happened meanwhile.
class TranslatingButtonFilter : public ButtonFilter {
 public:
  void AddTranslate(unsigned from, unsigned to);

 protected:
  explicit TranslatingButtonFilter(int capacity) : capacity(capacity) {}
  unsigned TranslatePress(unsigned code);
  unsigned TranslateRelease(unsigned code);

 private:
  int capacity;
  std::vector<std::pair<unsigned, unsigned>> pairs;
  unsigned lastSource = 0, lastResult = 0;
};

// While the modifier is held, first..last become target.. ; a release
// follows its press whatever the modifier does meanwhile.
class GroupButtonFilter : public ButtonFilter {
 public:
  GroupButtonFilter(unsigned modifier, unsigned first, unsigned last, unsigned target);
  ~GroupButtonFilter() override;
  unsigned ButtonPress(unsigned code) override;
  unsigned ButtonRelease(unsigned code) override;

 private:
  unsigned modifier, first, last, target;
  unsigned char* translateCount;
};

// While the modifier is held, each source key gives its result.
class ModifierButtonFilter : public TranslatingButtonFilter {
 public:
  static constexpr int kPairs = 10;
  explicit ModifierButtonFilter(unsigned modifier)
      : TranslatingButtonFilter(kPairs), modifier(modifier) {}
  unsigned ButtonPress(unsigned code) override;
  unsigned ButtonRelease(unsigned code) override;
  void ShowModifier();

 private:
  unsigned modifier;
  int active = 0;
};

// Tapping the latch shifts the next key; holding it shifts every key
// pressed meanwhile.
class LatchedButtonFilter : public TranslatingButtonFilter {
 public:
  static constexpr int kPairs = 32;
  explicit LatchedButtonFilter(unsigned latch) : TranslatingButtonFilter(kPairs), latch(latch) {}
  unsigned ButtonPress(unsigned code) override;
  unsigned ButtonRelease(unsigned code) override;
  void ShowLatch();
  int Latched() const { return latched; }

 private:
  unsigned latch;
  int latched = 0;
  int keySinceLatch = 0;
};

// Watches for a typed sequence of characters and acts when it is complete;
// keys always pass unchanged.
class SequenceButtonFilter : public ButtonFilter {
 public:
  explicit SequenceButtonFilter(char const* sequence) : sequence(sequence) {}
  unsigned ButtonPress(unsigned code) override;
  virtual void SequenceComplete() = 0;

 private:
  char const* sequence;
  int position = 0;
};

// SHIFT with "#" starts a typed run-time option ("#" gives "/", "&" gives
// "="); ENTER hands it to the option parser. Keys always pass unchanged.
class OptionButtonFilter : public ButtonFilter {
 public:
  static constexpr int kSize = 256;
  unsigned ButtonPress(unsigned code) override;
  // Characters collected so far, 0 when not collecting.
  int Position() const { return position; }

 private:
  char buffer[kSize] = {};
  int position = 0;
};
