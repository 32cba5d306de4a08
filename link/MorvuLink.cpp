/*
 * Passes edit parameters and undo steps to the installed sender's callbacks while this unit is a
 * broadcasting master outside a MorvuLinkBlock, and drops them otherwise.
 */
#include "link/MorvuLink.h"

MorvuLink* theMorvuLink = nullptr;

bool MorvuLink::Forwards() const { return !slave && broadcast && MorvuLinkBlock::Depth() == 0; }

int MorvuLink::SetParameter(int id, unsigned long value, unsigned long, char const*) {
  if (Forwards() && sender != nullptr && sender->parameter != nullptr) sender->parameter(id, value);
  return 0;
}

int MorvuLink::Undo(int flag, int operation) {
  if (Forwards() && sender != nullptr && sender->undo != nullptr) sender->undo(flag, operation);
  return 0;
}
