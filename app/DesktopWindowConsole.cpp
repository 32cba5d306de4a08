// The desktop window's stand-in when there is no display.
#include "app/DesktopWindowConsole.h"

#include <atomic>
#include <cerrno>
#include <chrono>

#include "dialog/frame/Buttons.h"
#include "iface/MorvuEvent.h"
#include "platform/app/AppDefs.h"
#include "platform/app/Application.h"
#include "platform/gui/GuiDefs.h"
#include "platform/kernel/Files.h"

namespace {

constexpr int32_t kPrefixKey = platform::gui::kCtrlFlag | platform::gui::kX;
constexpr int32_t kHoldKey = platform::gui::kCtrlFlag | platform::gui::kK;
// A terminal turns Ctrl-C into the interrupt before it is read; a pipe
// passes the byte, which asks the same.
constexpr int32_t kQuitKey = platform::gui::kCtrlFlag | platform::gui::kC;

std::atomic<HeadlessConsole::StartUp (*)()> startUpHook{nullptr};

HeadlessConsole::StartUp StartUpNow() {
  HeadlessConsole::StartUp (*const hook)() = startUpHook.load(std::memory_order_acquire);
  return hook != nullptr ? hook() : HeadlessConsole::kRunning;
}

// The transport on Control and a letter.
uint32_t ControlButton(int32_t key) {
  switch (key & platform::gui::kKeyMask) {
    case platform::gui::kR: return Buttons::RECORD;
    case platform::gui::kS: return Buttons::STOP;
    case platform::gui::kB: return Buttons::REWIND;
    case platform::gui::kF: return Buttons::FASTFWD;
    default: return 0;
  }
}

}  // namespace

void HeadlessConsole::StartUpHook(StartUp (*hook)()) {
  startUpHook.store(hook, std::memory_order_release);
}

HeadlessConsole::HeadlessConsole(int input, FILE* output)
    : input(input), out(output), lcd(output, platform::serial::IsTerminal(output)) {}

HeadlessConsole::~HeadlessConsole() { Stop(); }

void HeadlessConsole::SendKey(int32_t key) {
  using namespace platform::gui;
  int32_t const plain = key & kKeyMask;
  if (key == kPrefixKey) {
    prefix = true;
    return;
  }
  if (key == kHoldKey) {
    holdNext = true;
    return;
  }
  if (key == kQuitKey) {
    prefix = holdNext = false;
    if (be_app != nullptr) be_app->PostMessage(B_QUIT_REQUESTED);
    return;
  }
  uint32_t button;
  if (prefix) {
    button = SecondLayerButton(plain);
  } else if ((key & kAltFlag) != 0) {
    button = SecondLayerButton(plain);
    // Escape typed just before a key of the first layer only: both keys.
    if (button == 0 && (key & (kCtrlFlag | kShiftFlag)) == 0) {
      SendButton(KeyToButtonTable[kEscape]);
      button = plain >= 1 && plain <= 105 ? KeyToButtonTable[plain] : 0;
    }
  } else if ((key & kCtrlFlag) != 0) {
    button = ControlButton(key);
  } else if ((key & kShiftFlag) != 0 && IsLetterKey(plain)) {
    // A capital: SHIFT latched for the letter, as on the panel.
    SendButton(Buttons::SHIFT);
    button = KeyToButtonTable[plain];
  } else {
    // Shift makes F1-F12 TRACK 13-24; other keys stay what they are.
    button = (key & kShiftFlag) != 0 ? SecondLayerButton(plain) : 0;
    if (button == 0 && plain >= 1 && plain <= 105) button = KeyToButtonTable[plain];
  }
  prefix = false;
  if (button != 0) SendButton(button);
}

void HeadlessConsole::SendButton(uint32_t button) {
  if (holdNext || button == Buttons::RECORD) {
    // One held at a time.
    if (held != 0) EmulateKP4Button(MorvuEvent::kRelease, held);
    holdNext = false;
    EmulateKP4Button(MorvuEvent::kPress, button);
    held = button;
    heldPulses = kHoldPulses;
    return;
  }
  EmulateKP4Button(MorvuEvent::kPress, button);
  EmulateKP4Button(MorvuEvent::kRelease, button);
  if (held != 0) EmulateKP4Button(MorvuEvent::kRelease, held);
  held = 0;
}

void HeadlessConsole::Feed(char const* bytes, size_t n) {
  std::vector<int32_t> got;
  for (size_t i = 0; i < n; i++) keys.Feed(static_cast<unsigned char>(bytes[i]), got);
  for (int32_t key : got) SendKey(key);
  fedSincePulse = true;
}

void HeadlessConsole::Pulse() {
  if (!fedSincePulse && keys.Pending()) {
    std::vector<int32_t> got;
    keys.Flush(got);
    for (int32_t key : got) SendKey(key);
  }
  fedSincePulse = false;
  if (held != 0 && StartUpNow() == kRunning && --heldPulses <= 0) {
    EmulateKP4Button(MorvuEvent::kRelease, held);
    held = 0;
  }
  lcd.Poll();
}

bool HeadlessConsole::Start() {
  if (thread.joinable()) return true;
  if (!stopWait.Open()) return false;
  keyMode.Enter(input);
  try {
    thread = std::thread([this] { Run(); });
  } catch (...) {
    Stop();
    return false;
  }
  return true;
}

void HeadlessConsole::Stop() {
  if (thread.joinable()) {
    stopWait.Wake();
    thread.join();
  }
  stopWait.Close();
  if (held != 0) EmulateKP4Button(MorvuEvent::kRelease, held);
  held = 0;
  lcd.Finish();
  keyMode.Restore();
}

void HeadlessConsole::Run() {
  using Clock = std::chrono::steady_clock;
  auto nextPulse = Clock::now();
  int in = input;
  for (;;) {
    auto const now = Clock::now();
    if (now >= nextPulse) {
      Pulse();
      nextPulse = now + std::chrono::milliseconds(kPulseMs);
    }
    // Rounded up: a wait cut to 0 ms would spin through the last
    // millisecond before every pulse.
    int const wait = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(nextPulse - Clock::now()).count());
    int const from = StartUpNow() == kNoKeys ? -1 : in;
    auto const outcome = stopWait.Wait(from, wait < 0 ? 0 : wait);
    if (outcome == platform::serial::InputWait::kFailed) break;
    if (outcome == platform::serial::InputWait::kTimedOut) continue;
    if (outcome == platform::serial::InputWait::kWoken) break;
    if (from >= 0) {
      char buffer[256];
      ssize_t const got = platform::serial::InputWait::Read(in, buffer, sizeof buffer);
      if (got > 0)
        Feed(buffer, static_cast<size_t>(got));
      else if (got != -2)
        in = -1;  // end of input: the LCD copy goes on
    }
  }
}
