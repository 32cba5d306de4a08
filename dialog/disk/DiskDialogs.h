// Disk maintenance and diagnostics screens, and the menu entries that open
// them; the screens themselves are in the headers included below.
#pragma once

#include "dialog/frame/DialogMenuEntry.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/disk/CheckDiskDialogs.h"
#include "dialog/disk/CopyDisksDialog.h"
#include "dialog/disk/DiskConfigDialogs.h"
#include "dialog/disk/DebugDialogs.h"
#include "dialog/disk/DiskIdDialogs.h"
#include "dialog/disk/DiskNotesDialogs.h"
#include "dialog/disk/DiskOptionDialogs.h"
#include "dialog/disk/InitDiskDialogs.h"
#include "dialog/disk/EngineTestDialogs.h"
#include "dialog/disk/FormatDeviceDialogs.h"
#include "dialog/disk/GameDialogs.h"
#include "dialog/disk/KeylogDialogs.h"
#include "dialog/disk/PanelTestDialogs.h"
#include "dialog/disk/PlaylistCheckDialogs.h"
#include "dialog/disk/ScanMountDialogs.h"
#include "dialog/disk/VerifyDiskDialogs.h"
#include "dialog/disk/RegisterDialogs.h"

// A disk entry whose dialog closes only itself (pop levels 0): the menu it
// was chosen from shows again.
#define MORVU_MENU_ITEM_AT_MENU(Item, Screen)                    \
  class Item : public DialogMenuItem {                           \
   public:                                                       \
    using DialogMenuItem::DialogMenuItem;                        \
    Dialog* NewDialog() const override { return new Screen(0); } \
  };

MORVU_DIALOG_MENU_ITEM(TetrisMenuItem, TetrisDialog)
MORVU_DIALOG_MENU_ITEM(PongMenuItem, PongDialog)

MORVU_DIALOG_MENU_ITEM(MountFilesystemMenuItem, MountFilesystemDialog)
MORVU_DIALOG_MENU_ITEM(InitDiskMenuItem, InitDiskDialog)
MORVU_DIALOG_MENU_ITEM(Seamless64kMenuItem, Seamless64kDialog)
MORVU_MENU_ITEM_AT_MENU(CopyDisksMenuItem, CopyDisksDialog)
MORVU_DIALOG_MENU_ITEM(EnableDiskIDMenuItem, EnableDiskIDDialog)
// Items no menu constructs: their screens are reached only from code.
MORVU_DIALOG_MENU_ITEM(ConfigureRaidMenuItem, ConfigureRaidDialog)
MORVU_DIALOG_MENU_ITEM(CustomTracksMenuItem, CustomTracksDialog)
MORVU_DIALOG_MENU_ITEM(CustomGroupingMenuItem, CustomGroupingDialog)
MORVU_DIALOG_MENU_ITEM(JazProtectMenuItem, JazProtectDialog)
MORVU_DIALOG_MENU_ITEM(JazUnprotectMenuItem, JazUnprotectDialog)

// ---- the diagnostics and expert menus ----------------------------------------

MORVU_MENU_ITEM_AT_MENU(ScanSCSIMenuItem, ScanSCSIDialog)
MORVU_DIALOG_MENU_ITEM(AudioInMeasureMenuItem, AudioInMeasureDialog)
MORVU_MENU_ITEM_AT_MENU(CheckDiskMenuItem, CheckDiskDialog)
MORVU_DIALOG_MENU_ITEM(ConfigureDebugMenuItem, ConfigureDebugDialog)
MORVU_DIALOG_MENU_ITEM(DumpKeylogMenuItem, DumpKeylogDialog)
// The item's pop levels are the dialog's first argument; its own are 0.
class FormatDiskMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override { return new FormatDeviceDialog(PopLevels(), 0); }
};
MORVU_DIALOG_MENU_ITEM(InHC11MenuItem, InHC11Dialog)
MORVU_DIALOG_MENU_ITEM(KeyTestMenuItem, KeyTestDialog)
MORVU_DIALOG_MENU_ITEM(KeylogEnableMenuItem, KeylogEnableDialog)
MORVU_DIALOG_MENU_ITEM(LedTestMenuItem, LedTestDialog)
MORVU_DIALOG_MENU_ITEM(MeterTestMenuItem, MeterTestDialog)
MORVU_DIALOG_MENU_ITEM(NewKeylogMenuItem, NewKeylogDialog)
MORVU_DIALOG_MENU_ITEM(OutHC11MenuItem, OutHC11Dialog)
MORVU_DIALOG_MENU_ITEM(ReadHN5MenuItem, ReadHN5Dialog)
MORVU_DIALOG_MENU_ITEM(ReadVelmorettaMenuItem, ReadVelmorettaDialog)
MORVU_DIALOG_MENU_ITEM(RecordFileSizeMenuItem, RecordFileSizeDialog)
MORVU_MENU_ITEM_AT_MENU(RepairDiskMenuItem, RepairDiskDialog)
MORVU_DIALOG_MENU_ITEM(SaveDebugMenuItem, SaveDebugChoiceDialog)
MORVU_DIALOG_MENU_ITEM(SaveKeylogMenuItem, SaveKeylogDialog)
MORVU_DIALOG_MENU_ITEM(SaveScreenMenuItem, SaveScreenDialog)
MORVU_DIALOG_MENU_ITEM(SeamlessTracksMenuItem, SeamlessTracksDialog)
MORVU_DIALOG_MENU_ITEM(SendDebugMenuItem, SendDebugChoiceDialog)
MORVU_DIALOG_MENU_ITEM(ShowDefectListMenuItem, ShowDefectListDialog)
MORVU_DIALOG_MENU_ITEM(StressTestMenuItem, StressTestDialog)
MORVU_DIALOG_MENU_ITEM(SynchronousSCSIMenuItem, SynchronousSCSIDialog)
MORVU_DIALOG_MENU_ITEM(VerifyDisksMenuItem, VerifyDisksDialog)
MORVU_DIALOG_MENU_ITEM(WriteHN5MenuItem, WriteHN5Dialog)
MORVU_DIALOG_MENU_ITEM(WriteVelmorettaMenuItem, WriteVelmorettaDialog)

// Entries no menu builds: nothing reaches their screens.
MORVU_DIALOG_MENU_ITEM(BlasterMenuItem, BlasterDialog)
MORVU_DIALOG_MENU_ITEM(ShowDebugMenuItem, ShowDebugDialog)
MORVU_DIALOG_MENU_ITEM(LoadSymbolsMenuItem, LoadSymbolsDialog)
MORVU_DIALOG_MENU_ITEM(CustomScreenSaverMenuItem, CustomScreenSaverDialog)
MORVU_DIALOG_MENU_ITEM(SaveProfileMenuItem, SaveProfileDialog)
MORVU_DIALOG_MENU_ITEM(InPortMenuItem, InPortDialog)
MORVU_DIALOG_MENU_ITEM(OutPortMenuItem, OutPortDialog)
MORVU_DIALOG_MENU_ITEM(InCMOSMenuItem, InCMOSDialog)
MORVU_DIALOG_MENU_ITEM(OutCMOSMenuItem, OutCMOSDialog)
MORVU_DIALOG_MENU_ITEM(BiphaseLoopMenuItem, BiphaseLoopDialog)

// Logs "%dK free memory" and shows the free memory and the regions held.
class FreeRamMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};

// Its list starts again at the first entry each time it is chosen.
class KeylogMenuItem : public MenuListMenuItem {
 public:
  using MenuListMenuItem::MenuListMenuItem;
  int Accept() override;
};
