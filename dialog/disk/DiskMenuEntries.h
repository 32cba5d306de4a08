// The disk family's menu entries that the edit menus' lists hold: the space
// reclaim, the audio recovery and the disk notes.
#pragma once

#include "dialog/disk/SpaceDialogs.h"
#include "dialog/frame/DialogMenuEntry.h"

MORVU_DIALOG_MENU_ITEM(ReclaimSpaceMenuItem, ReclaimSpaceDialog)
MORVU_DIALOG_MENU_ITEM(RecoverAudioMenuItem, RecoverAudioDialog)

// The disk-notes menu while the engine has its disks mounted, else
// "NO DISKS MOUNTED".
class DiskNotesMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};
