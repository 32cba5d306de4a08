#include "model/ControllerHooks.h"

#include <atomic>

namespace {
std::atomic<ControllerHooks const*> M_hooks{nullptr};
}  // namespace

void SetControllerHooks(ControllerHooks const* hooks) {
  M_hooks.store(hooks, std::memory_order_release);
}

Prefs* ControllerPrefs() {
  ControllerHooks const* hooks = M_hooks.load(std::memory_order_acquire);
  return hooks != nullptr && hooks->prefs != nullptr ? hooks->prefs() : nullptr;
}

void ControllerScrollProjectLED(int count) {
  ControllerHooks const* hooks = M_hooks.load(std::memory_order_acquire);
  if (hooks != nullptr && hooks->scrollProjectLED != nullptr) hooks->scrollProjectLED(count);
}
