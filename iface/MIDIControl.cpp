// What the controller and the dialogs ask of the MIDI input: the switch of MIDI Machine Control.
#include "iface/MIDIControl.h"

#include <atomic>

namespace {
std::atomic<void (*)(int)> enableHook{nullptr};
std::atomic<int (*)()> enabledHook{nullptr};
}  // namespace

void MIDI_EnableMMC(int on) {
  void (*enable)(int) = enableHook.load(std::memory_order_acquire);
  if (enable != nullptr) enable(on);
}

int MIDI_MMCEnabled() {
  int (*enabled)() = enabledHook.load(std::memory_order_acquire);
  return enabled != nullptr ? enabled() : 0;
}

void MIDI_InstallMMCSwitch(void (*enable)(int), int (*enabled)()) {
  enableHook.store(enable, std::memory_order_release);
  enabledHook.store(enabled, std::memory_order_release);
}
