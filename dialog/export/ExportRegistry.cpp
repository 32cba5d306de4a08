// Registers the export and import screens and menu entries with the dialog framework.
#include "dialog/export/ExportRegistry.h"

#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainScreens.h"

void ExportDialogs_Register() {
  MAINDIAL_RegisterScreen(MainScreen::kExportMenu, [](ScreenCall const& c) -> Dialog* {
    return new ExportMenuDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kImportFrom, [](ScreenCall const& c) -> Dialog* {
    return new ImportFromDialog(c.popLevels);
  });
}
