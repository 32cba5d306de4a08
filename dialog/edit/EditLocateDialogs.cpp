// Edit, locate and project screens, and the menu entries that open them.
#include "dialog/edit/EditLocateDialogs.h"

#include "dialog/edit/VariSpeedDialog.h"

Dialog* NewVariSpeedDialog(int popLevels) { return new VariSpeedDialog(popLevels); }
