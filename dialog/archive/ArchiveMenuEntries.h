// The archive family's menu entries: backup, restore, the file manager, the
// backup recovery, and the disc images and burns.
#pragma once

#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/BrowseDialogs.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/frame/DialogMenuEntry.h"

MORVU_DIALOG_MENU_ITEM(BackupMenuItem, BackupToDialog)
MORVU_DIALOG_MENU_ITEM(RestoreMenuItem, RestoreFromDialog)
MORVU_DIALOG_MENU_ITEM(FileManagementMenuItem, BrowserDialog)
MORVU_DIALOG_MENU_ITEM(SalvageBackupMenuItem, SalvageBackupDialog)
MORVU_DIALOG_MENU_ITEM(TapeOptimizationMenuItem, TapeOptimizationDialog)

// Each of these first asks whether a background task (an image or a burn)
// still runs: then " TASK RUNNING!  " / "   TRY LATER    " instead.
#define MORVU_BUSY_CHECKED_MENU_ITEM(Item) \
  class Item : public DialogMenuItem {     \
   public:                                 \
    using DialogMenuItem::DialogMenuItem;  \
    Dialog* NewDialog() const override;    \
  };

// The busy screen, or null when no background task stands in the way (a
// finished one is cleared first).
Dialog* MORVU_BackgroundTaskBusy(int popLevels);

MORVU_BUSY_CHECKED_MENU_ITEM(MakeImageMenuItem)
MORVU_BUSY_CHECKED_MENU_ITEM(BurnDVDCDMenuItem)
MORVU_BUSY_CHECKED_MENU_ITEM(BurnAudioCDMenuItem)
MORVU_BUSY_CHECKED_MENU_ITEM(FinalizeCDMenuItem)
MORVU_BUSY_CHECKED_MENU_ITEM(DeleteImageFileMenuItem)
