// Two-line screens that tell the user something and go away.
#pragma once

#include "dialog/Dialog.h"

// Closes itself on the (ticks + 1)-th tick after it was pushed.
class TimeoutDialog : public TwoLineDialog {
 public:
  TimeoutDialog(int popLevels, int ticks) : TwoLineDialog(popLevels, 0, 0), ticksLeft(ticks) {}
  void Initialize() override;
  int Tick() override;

 private:
  int32_t ticksLeft;
};

// A message that any key closes, and the timeout closes too.
class MessageTimeoutDialog : public TimeoutDialog {
 public:
  MessageTimeoutDialog(char const* line0, char const* line1, int popLevels, int ticks);
  ~MessageTimeoutDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned) override { return Complete(); }
  void Refresh() override;

 private:
  char* line0;
  char* line1;
};

// A message that any key closes; another task closes it through the dialog
// manager's cancel-message flag.
class MessageDialog : public TwoLineDialog {
 public:
  MessageDialog(char const* line0, char const* line1, int popLevels);
  ~MessageDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned) override { return Complete(); }
  int Tick() override;
  void Refresh() override;
  void Line0(char const* text);
  void Line1(char const* text);

 private:
  char* line0;
  char* line1;
};
