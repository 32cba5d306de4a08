// The desktop window's stand-in when there is no display: the terminal
// shows the LCD copy and the panel's lamps (the log goes to its file, and
// to standard error only with MORVU_LOG=stderr), and the keys typed on
// standard input are the keyboard emulation, each sent as a press and then
// a release. A terminal cannot hold a key, so RECORD stays held until the
// next key has been released (RECORD then PLAY records), and Ctrl-K holds
// any key so. Ctrl-X (or Alt) before a key gives its second-layer button
// (SecondLayerButton); Ctrl-R, Ctrl-S, Ctrl-B and Ctrl-F are RECORD, STOP,
// REWIND and FASTFWD. Ctrl-C stays the terminal's interrupt, which the
// application takes as a quit request; typed into a pipe it asks the same.
#pragma once

#include <cstddef>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/KeyboardEmulation.h"
#include "app/LcdCopy.h"
#include "platform/gui/Keys.h"
#include "platform/serial/Terminal.h"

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
  // a key held too long without a next one is let go, the LCD and lamps
  // are printed when they changed.
  void Pulse();

  // A key held (Ctrl-K, RECORD) goes after this many pulses without a next key.
  static constexpr int kHoldPulses = 20;

  // Where the recorder's start-up stands, for the console: kNoKeys before
  // its key emulation takes keys (what is typed waits in the input, not
  // lost), kStarting while it starts (a held key is not let go by time, so
  // STOP held, Ctrl-K Ctrl-S, lasts through the start-up's look at it),
  // kRunning afterwards. Without a hook: kRunning.
  enum StartUp { kNoKeys, kStarting, kRunning };
  static void StartUpHook(StartUp (*hook)());

 private:
  void Run();
  void SendKey(int32_t key);
  void SendButton(uint32_t button);

  int input;
  FILE* out;
  platform::gui::TerminalKeys keys;
  LcdTerminalCopy lcd;
  bool fedSincePulse = false;
  bool prefix = false;    // Ctrl-X typed: the next key is of the second layer
  bool holdNext = false;  // Ctrl-K typed: the next key stays held
  uint32_t held = 0;      // the button held until the next key's release
  int heldPulses = 0;
  std::thread thread;
  platform::serial::InputWait stopWait;
  platform::serial::KeyMode keyMode;
};
