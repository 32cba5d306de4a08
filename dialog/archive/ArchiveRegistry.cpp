// Registers the archive screens and menu entries with the dialog framework.
#include "dialog/archive/ArchiveRegistry.h"

#include "dialog/archive/BackupDialogs.h"
#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/BrowseDialogs.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/archive/ArchiveMenuEntries.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MenuTree.h"

void ArchiveDialogs_Register() {
  static ScreenEntry const screens[] = {
      {MainScreen::kBrowser, MakeScreen<BrowserDialog>},
      {MainScreen::kBackupTo, MakeScreen<BackupToDialog>},
      {MainScreen::kRestoreFrom, MakeScreen<RestoreFromDialog>},
      // A new project made from a template restores the template's backup.
      {MainScreen::kLoadTemplate,
       [](ScreenCall const& c) -> Dialog* {
         return new RestoreDialog("LOADING TEMPLATE", 0, c.popLevels);
       }},
      // A backup's run under its title ("TEMPLATE:" for a project template).
      {MainScreen::kBackupProgress, MakeTitledScreen<BackupDialog>},
      // The finalize question of a burn; the key is the button that asked.
      {MainScreen::kFinalizeOption,
       [](ScreenCall const& c) -> Dialog* { return new FinalizeOptionDialog(c.popLevels, c.key); }},
  };
  MAINDIAL_RegisterScreens(screens);
  using enum MenuListId;
  static MenuEntry const entries[] = {
      {kFile, 1, "BACKUP", MakeMenuItem<BackupMenuItem>},
      {kFile, 2, "RESTORE", MakeMenuItem<RestoreMenuItem>},
      {kFile, 6, "FILE MANAGEMENT", MakeMenuItem<FileManagementMenuItem>},
      {kFile, 7, "MAKE DVDCD IMAGE", MakeMenuItem<MakeImageMenuItem>},
      {kFile, 8, "BURN DATA CD/DVD", MakeMenuItem<BurnDVDCDMenuItem>},
      {kFile, 9, "BURN AUDIO CD", MakeMenuItem<BurnAudioCDMenuItem>},
      {kFile, 10, "FINALIZE CD", MakeMenuItem<FinalizeCDMenuItem>},
      {kFile, 11, "DEL IMG FILE", MakeMenuItem<DeleteImageFileMenuItem>},
      {kExpert, 10, "RECOVER BACKUPS", MakeMenuItem<SalvageBackupMenuItem>},
      {kStationMain, 2, "BACKUP", MakeMenuItem<BackupMenuItem>},
      {kStationMain, 3, "RECOVER BACKUPS", MakeMenuItem<SalvageBackupMenuItem>, &M_ExpertItems},
      {kStationMain, 4, "RESTORE", MakeMenuItem<RestoreMenuItem>},
      {kExpert, 11, "BACKUP OPTIMIZER", MakeMenuItem<TapeOptimizationMenuItem>},
  };
  MAINDIAL_AddMenuEntries(entries);
}
