// Marks code that runs for a received link command.
#include "iface/MorvuLinkBlock.h"

#include <atomic>

namespace {

// Program-wide: the link's task and the controller's both open scopes.
std::atomic<int> openScopes{0};
std::atomic<int> savedScopes{0};

}  // namespace

MorvuLinkBlock::MorvuLinkBlock() { openScopes.fetch_add(1, std::memory_order_relaxed); }

MorvuLinkBlock::~MorvuLinkBlock() { openScopes.fetch_sub(1, std::memory_order_relaxed); }

bool MorvuLinkBlock::InCommandFlag() { return Depth() != 0; }

int MorvuLinkBlock::Depth() { return openScopes.load(std::memory_order_relaxed); }

void MorvuLinkBlock::Override() {
  savedScopes.store(openScopes.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
}

void MorvuLinkBlock::Restore() {
  openScopes.store(savedScopes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
