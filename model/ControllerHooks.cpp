// What the data model asks of the controller, which stands above it.
#include "model/ControllerHooks.h"

#include <atomic>

namespace {
// Forwards the data model's requests to whatever hook table is registered, through one atomic
// pointer that every function here shares. Each forwarding function loads the pointer once into a
// local, so its null tests and its call see the same table even if another thread changes the
// registration between them. A missing table and a missing entry take the same fallback. The table
// itself is not copied, so it must stay alive while it is registered and while a call through it
// is running.
std::atomic<ControllerHooks const*> M_hooks{nullptr};
}  // namespace

// The release store pairs with the acquire loads below: a thread that sees the new pointer also
// sees the entries filled in before registration.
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

ChannelMaskTemplate<PhysicalChannelMaskType> ControllerValidTracks() {
  ControllerHooks const* hooks = M_hooks.load(std::memory_order_acquire);
  if (hooks != nullptr && hooks->validTracks != nullptr) return hooks->validTracks();
  return ChannelMaskTemplate<PhysicalChannelMaskType>(BaseChannelMask::kWordTracks,
                                                      BaseChannelMask::kWordTracks);
}

ChannelMaskTemplate<PhysicalChannelMaskType> ControllerLogical2Physical(
    ChannelMaskTemplate<LogicalChannelMaskType> mask) {
  ControllerHooks const* hooks = M_hooks.load(std::memory_order_acquire);
  if (hooks != nullptr && hooks->logical2Physical != nullptr) return hooks->logical2Physical(mask);
  // Both words pass across unchanged, as they do in the opposite direction, so without hooks a
  // round trip returns the same mask.
  return ChannelMaskTemplate<PhysicalChannelMaskType>(mask.Mask(0), mask.Mask(1));
}

ChannelMaskTemplate<LogicalChannelMaskType> ControllerPhysical2Logical(
    ChannelMaskTemplate<PhysicalChannelMaskType> mask) {
  ControllerHooks const* hooks = M_hooks.load(std::memory_order_acquire);
  if (hooks != nullptr && hooks->physical2Logical != nullptr) return hooks->physical2Logical(mask);
  return ChannelMaskTemplate<LogicalChannelMaskType>(mask.Mask(0), mask.Mask(1));
}

int ControllerNextLinkedProject(int n) {
  ControllerHooks const* hooks = M_hooks.load(std::memory_order_acquire);
  return hooks != nullptr && hooks->nextLinkedProject != nullptr ? hooks->nextLinkedProject(n) : n;
}
