// Edit, locate and project screens, and the menu entries that open them.
#include "dialog/edit/EditLocateDialogs.h"

#include "dialog/disk/DiskDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/edit/VariSpeedDialog.h"
#include "engine/QD6.h"

Dialog* NewVariSpeedDialog(int popLevels) { return new VariSpeedDialog(popLevels); }

Dialog* DiskNotesMenuItem::NewDialog() const {
  if (theQD6 != nullptr && theQD6->MountedFlag() != 0) return new DiskNotesMenuDialog(PopLevels());
  return new MessageDialog("NO DISKS MOUNTED", "PRESS ANY BUTTON", PopLevels());
}
