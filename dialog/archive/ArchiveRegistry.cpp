// Registers the archive screens and menu entries with the dialog framework.
#include "dialog/archive/ArchiveRegistry.h"

#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/BrowseDialogs.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainScreens.h"

void ArchiveDialogs_Register() {
  MAINDIAL_RegisterScreen(MainScreen::kBrowser, [](ScreenCall const& c) -> Dialog* {
    return new BrowserDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kBackupTo, [](ScreenCall const& c) -> Dialog* {
    return new BackupToDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kRestoreFrom, [](ScreenCall const& c) -> Dialog* {
    return new RestoreFromDialog(c.popLevels);
  });
}
