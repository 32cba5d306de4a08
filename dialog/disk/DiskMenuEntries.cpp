// The disk family's menu entries that look at the machine before they open their screen.
#include "dialog/disk/DiskMenuEntries.h"

#include "dialog/disk/DiskNotesDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "engine/QD6.h"

Dialog* DiskNotesMenuItem::NewDialog() const {
  if (theQD6 != nullptr && theQD6->MountedFlag() != 0) return new DiskNotesMenuDialog(PopLevels());
  return new MessageDialog("NO DISKS MOUNTED", "PRESS ANY BUTTON", PopLevels());
}
