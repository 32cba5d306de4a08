// The disk family's menu entries that the edit and settings menus' lists
// hold: the space reclaim, the audio recovery, the disk notes and the disk
// options.
#pragma once

#include "dialog/disk/DiskConfigDialogs.h"
#include "dialog/disk/DiskIdDialogs.h"
#include "dialog/disk/DiskOptionDialogs.h"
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

MORVU_DIALOG_MENU_ITEM(ShowDiskSpaceMenuItem, ShowDiskSpaceDialog)
MORVU_DIALOG_MENU_ITEM(MakeDiskPortableMenuItem, MakeDiskPortableDialog)
MORVU_DIALOG_MENU_ITEM(ConfigureDisksMenuItem, ConfigureDisksDialog)
MORVU_DIALOG_MENU_ITEM(LiveRecord192ModeMenuItem, LiveRecord192ModeDialog)
MORVU_DIALOG_MENU_ITEM(LowDiskMenuItem, LowDiskDialog)
