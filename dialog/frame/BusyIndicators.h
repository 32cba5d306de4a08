// Busy indicators: a scoped block around a long operation on the dialog
// task. After about half a second it takes the LCD's second row and
// animates a text there until the block is left.
#pragma once

#include <atomic>

#include "RTXTimer.h"

class Dialog;

class LongOpTimer : public RTXTimer {
 public:
  static constexpr int kFirstExpiry = 145;
  LongOpTimer(unsigned long savedMask, char* text);
  // A timer that had fired gives the controller its update mask back.
  ~LongOpTimer() override;
  void Tick() override;
  virtual int AnimationPeriod() const { return 145; }
  int State() const { return state.load(); }
  // Fired indicators not yet deleted: the renderer shows the LCD's copy
  // while one runs, without reaching into a block another task may delete.
  static int Showing() { return showing.load(); }

 protected:
  virtual void Animate() = 0;
  // Set by the timer's thread, read by the block's owner.
  std::atomic<int> state{0};
  static std::atomic<int> showing;
  unsigned long savedMask;
  char* text;
  int length;
};

class BlinkOpTimer : public LongOpTimer {
 public:
  using LongOpTimer::LongOpTimer;

 protected:
  void Animate() override;

 private:
  int blink = 0;
};

class TapeOpTimer : public LongOpTimer {
 public:
  TapeOpTimer(unsigned long savedMask, char* text, int forward)
      : LongOpTimer(savedMask, text), forward(forward) {}
  int AnimationPeriod() const override { return 29; }

 protected:
  void Animate() override;

 private:
  int forward;
  int phase = 0;
  int mark = 0;
};

class LongOpBlock {
 public:
  virtual ~LongOpBlock();
  LongOpBlock(LongOpBlock const&) = delete;
  LongOpBlock& operator=(LongOpBlock const&) = delete;

  void Text(char const* text);
  void Printf(char const* format, ...) __attribute__((format(printf, 2, 3)));
  unsigned long OldMask() const { return oldMask; }
  LongOpTimer* Timer() const { return timer; }

 protected:
  LongOpBlock(Dialog* dialog, char const* text);
  // The subclass's timer, scheduled at once.
  void Begin(LongOpTimer* timer);

  Dialog* dialog;
  int cursorFlag = 0;
  char text[17] = {};
  LongOpTimer* timer = nullptr;
  LongOpBlock* outer;
  unsigned long oldMask = 0;
};

class BlinkOpBlock : public LongOpBlock {
 public:
  BlinkOpBlock(Dialog* dialog = nullptr, char const* text = nullptr);
};

class TapeOpBlock : public LongOpBlock {
 public:
  TapeOpBlock(Dialog* dialog, char const* text, int forward);
};

// The block begun last, null when none.
extern LongOpBlock* theLongOpBlock;
