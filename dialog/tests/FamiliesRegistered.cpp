// The dialog tests run with every family's screens and menu entries
// registered, as the program registers them at start-up.
#include "dialog/DialogFamilies.h"

namespace {

struct FamiliesRegistered {
  FamiliesRegistered() { DIALOG_RegisterFamilies(); }
} const familiesRegistered;

}  // namespace
