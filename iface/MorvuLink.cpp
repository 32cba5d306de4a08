#include "iface/MorvuLink.h"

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

int MorvuLink::Edit(int code, NPEData* record) {
  if (Forwards() && sender != nullptr && sender->edit != nullptr) {
    sender->edit(code, record);
    editState = 2;
  }
  return 0;
}

int MorvuLink::WaitForSlaves(int timeout, int force) {
  bool const sends = !slave && broadcast && (force != 0 || MorvuLinkBlock::Depth() == 0);
  if (!sends || sender == nullptr || sender->waitForSlaves == nullptr) return 0;
  return sender->waitForSlaves(timeout, force);
}
