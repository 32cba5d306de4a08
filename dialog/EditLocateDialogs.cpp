/*
 * Creates two screens on request: a varispeed screen that adds only a fixed title, and the disk
 * notes menu, replaced by a message when there is no engine or it reports nothing mounted.
 */
#include "dialog/EditLocateDialogs.h"

#include "dialog/DiskDialogs.h"
#include "dialog/MessageDialogs.h"
#include "dialog/StaticField.h"
#include "dialog/VariSpeedDialog.h"
#include "engine/QD6.h"

class VariSpeedEntryDialog : public VariSpeedDialog {
 public:
  explicit VariSpeedEntryDialog(int popLevels) : VariSpeedDialog(popLevels, 0, 0, 1) {}
  void AddFields() override { AddField(new StaticField(0, 0, 0, "VARISPEED")); }
};

Dialog* NewVariSpeedDialog(int popLevels) { return new VariSpeedEntryDialog(popLevels); }

Dialog* DiskNotesMenuItem::NewDialog() const {
  if (theQD6 != nullptr && theQD6->MountedFlag() != 0) return new DiskNotesMenuDialog(PopLevels());
  return new MessageDialog("NO DISKS MOUNTED", "PRESS ANY BUTTON", PopLevels());
}
