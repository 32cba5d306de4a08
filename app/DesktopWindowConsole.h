// The desktop window's stand-in when there is no display: the terminal
// shows the LCD copy whenever it changes (the log goes there as well), and
// the keys typed on standard input are the keyboard emulation, each sent as
// a press and then a release. Ctrl-C stays the terminal's interrupt, which
// the application takes as a quit request.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/KeyboardEmulation.h"
#include "app/LcdCopy.h"
#include "platform/gui/Keys.h"

class HeadlessConsole {
 public:
  // The pulse of the LCD copy and the key dispatch, as the window's.
  static constexpr int kPulseMs = 100;

  // Reads keys from input (not owned) and prints on output (not owned).
  HeadlessConsole(int input, FILE* output);
  ~HeadlessConsole();
  HeadlessConsole(HeadlessConsole const&) = delete;
  HeadlessConsole& operator=(HeadlessConsole const&) = delete;

  // The console's own thread; a terminal on input is put into character
  // mode without echo until Stop. False when the thread cannot start.
  bool Start();
  // Ends the thread and gives the terminal back as it was.
  void Stop();

  // The thread's two steps, for tests that drive the console by hand.
  // Typed bytes: their keys go to the keyboard emulation.
  void Feed(char const* bytes, size_t n);
  // One pulse: a lone Escape typed since the last pulse is taken as such,
  // the held Left Control goes out, the LCD is printed when it changed.
  void Pulse();

 private:
  void Run();
  void SendKey(int32_t key);
  static void ToLcdCopy(BMessage* msg, void* context);

  int input;
  FILE* out;
  platform::gui::TerminalKeys keys;
  KeyDispatcher dispatcher;
  LcdTerminalCopy lcd;
  bool fedSincePulse = false;
  std::thread thread;
  int stopPipe[2] = {-1, -1};
  bool terminalChanged = false;
  termios savedTerminal{};
};
