#include "link/MorvuLink.h"

#include <atomic>

MorvuLink* theMorvuLink = nullptr;

namespace {
std::atomic<int> M_blockDepth{0};
}  // namespace

MorvuLinkBlock::MorvuLinkBlock() { M_blockDepth.fetch_add(1); }
MorvuLinkBlock::~MorvuLinkBlock() { M_blockDepth.fetch_sub(1); }
int MorvuLinkBlock::Depth() { return M_blockDepth.load(); }

bool MorvuLink::Forwards() const { return !slave && broadcast && MorvuLinkBlock::Depth() == 0; }

int MorvuLink::SetParameter(int id, unsigned long value, unsigned long, char const*) {
  if (Forwards() && sender != nullptr && sender->parameter != nullptr) sender->parameter(id, value);
  return 0;
}

int MorvuLink::Undo(int flag, int operation) {
  if (Forwards() && sender != nullptr && sender->undo != nullptr) sender->undo(flag, operation);
  return 0;
}
