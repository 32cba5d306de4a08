// System services, network and sync screens: so far placeholders with the
// constructors the main screen and the menus use, to be filled in here.
#pragma once

#include "dialog/frame/LeastDialog.h"
#include "dialog/system/EmailDialogs.h"
#include "dialog/system/SystemInfo.h"

// Topic choice; find mode with find set.
class HelpDialog : public UnimplementedDialog {
 public:
  HelpDialog(int find, int popLevels) : UnimplementedDialog(popLevels, 0, 0), find(find) {}
  int Find() const { return find; }

 private:
  int find;
};

class SyncSourceDialog : public UnimplementedDialog {
 public:
  SyncSourceDialog(int mode, int popLevels) : UnimplementedDialog(popLevels, 0, 0), mode(mode) {}
  int Mode() const { return mode; }

 private:
  int mode;
};

MORVU_LEAST_DIALOG(SyncOffsetDialog)
MORVU_LEAST_DIALOG(TimecodeFormatDialog)

// True when the help documents and their viewer are installed; not yet.
bool MORVU_HelpInstalled();
// Applies a pending change of the network set-up; true when a reboot is
// needed. No set-up is kept yet: false.
bool MORVU_NetworkingHasChanged();
