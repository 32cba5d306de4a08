#include "iface/SonyTransport.h"

SonyTransport* theSonyTransport = nullptr;
std::atomic<int32_t> SONY_CalledFromMachCtrl{0};
std::atomic<int32_t> SONY_LastState{0};

namespace {
std::atomic<bool (*)()> transceiverEnabled{nullptr};
}  // namespace

bool SonyTransceiverEnabled() {
  bool (*enabled)() = transceiverEnabled.load(std::memory_order_acquire);
  return enabled != nullptr && enabled();
}

void SonyInstallTransceiverEnabled(bool (*enabled)()) {
  transceiverEnabled.store(enabled, std::memory_order_release);
}
