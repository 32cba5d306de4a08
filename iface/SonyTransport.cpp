// What the rest of the machine asks of the 9-pin machine control.
#include "iface/SonyTransport.h"

SonyTransport* theSonyTransport = nullptr;
std::atomic<int32_t> SONY_CalledFromMachCtrl{0};
std::atomic<int32_t> SONY_LastState{0};

namespace {
std::atomic<bool (*)()> transceiverEnabled{nullptr};
std::atomic<void (*)(int)> transceiverEnable{nullptr};
}  // namespace

bool SonyTransceiverEnabled() {
  // Loaded once into a local, so the pointer tested is the pointer called even if another thread
  // installs a new one in between. The acquire pairs with the release in the install function.
  bool (*enabled)() = transceiverEnabled.load(std::memory_order_acquire);
  return enabled != nullptr && enabled();
}

void SonyInstallTransceiverEnabled(bool (*enabled)()) {
  transceiverEnabled.store(enabled, std::memory_order_release);
}

void SonyTransceiverEnable(int on) {
  // An absent callback drops the request; it is not repeated once one is installed.
  if (void (*enable)(int) = transceiverEnable.load(std::memory_order_acquire)) enable(on);
}

void SonyInstallTransceiverEnable(void (*enable)(int)) {
  transceiverEnable.store(enable, std::memory_order_release);
}
