// Two-line screens that tell the user something and go away.
#pragma once

#include <cstddef>

#include "dialog/frame/Dialog.h"

// The two lines of a message, copies owned (a null line as an empty one).
class MessageLines {
 public:
  MessageLines(char const* line0, char const* line1);
  ~MessageLines();
  MessageLines(MessageLines const&) = delete;
  MessageLines& operator=(MessageLines const&) = delete;
  void Line0(char const* text);
  void Line1(char const* text);
  // Both LCD rows, cleared first.
  void Show() const;

 private:
  char* line0;
  char* line1;
};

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
  void Initialize() override;
  int ButtonPress(unsigned) override { return Complete(); }
  void Refresh() override;
  // Before the dialog is shown, or followed by Refresh.
  void Line1(char const* text) { lines.Line1(text); }

 private:
  MessageLines lines;
};

// A message that any key closes; another task closes it through the dialog
// manager's cancel-message flag.
class MessageDialog : public TwoLineDialog {
 public:
  MessageDialog(char const* line0, char const* line1, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned) override { return Complete(); }
  int Tick() override;
  void Refresh() override;
  void Line0(char const* text) { lines.Line0(text); }
  void Line1(char const* text) { lines.Line1(text); }

 private:
  MessageLines lines;
};

// A warning answered with ENTER (answer 1) or CANCEL (answer -1); the
// caller reads its variable once the dialog is gone.
class WarningDialog : public TwoLineDialog {
 public:
  WarningDialog(char const* line0, char const* line1, int* answer, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  void Refresh() override;
  void Line0(char const* text) { lines.Line0(text); }
  void Line1(char const* text) { lines.Line1(text); }

 private:
  int* answer;
  MessageLines lines;
};

// Lines (ended by a null pointer, not copied) scrolled two at a time.
class TextDialog : public TwoLineDialog {
 public:
  TextDialog(char const** lines, int unused);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  void Refresh() override;
  int TopLine() const { return top; }

 private:
  char const** lines;
  int count = 0;
  int top = 0;
};

// The last screen before switching off: no key closes it. TRACK 1 and
// TRACK 2 held together end the program.
class LoopForeverDialog : public MessageDialog {
 public:
  static constexpr int kQuitDelayTicks = 145;
  using QuitFunction = void (*)();
  LoopForeverDialog(char const* line0, char const* line1, int popLevels)
      : MessageDialog(line0, line1, popLevels) {}
  int ButtonPress(unsigned code) override;
  // How the program ends (the runtime's quit unless replaced).
  static void Quit(QuitFunction quit);
};

// Pushes a message and runs the dialog loop here until it is dismissed.
void RunMessageDialog(char const* line0, char const* line1);

// Row 2 of "DATA DOESN'T FIT": "<excess> OVER LIMIT" for `bytes` onto a
// medium with `room` left; the log says how much over what.
void OverLimitLine(long long bytes, long long room, char* line, size_t size);
