// Registers the export and import screens and menu entries with the dialog framework.
#include "dialog/export/ExportRegistry.h"

#include "dialog/export/ExportDialogs.h"
#include "dialog/export/ExportMenuEntries.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MenuTree.h"

void ExportDialogs_Register() {
  static ScreenEntry const screens[] = {
      {MainScreen::kExportMenu, MakeScreen<ExportMenuDialog>},
      {MainScreen::kImportFrom, MakeScreen<ImportFromDialog>},
      {MainScreen::kNewProject,
       [](ScreenCall const& c) -> Dialog* { return M_NewProjectDialog(c.popLevels); }},
      // The export's run under its title ("EXPORT:", "BACKUP:").
      {MainScreen::kExportProgress, MakeTitledScreen<ExportDialog>},
      {MainScreen::kImportChoice, MakeScreen<ImportChoiceDialog>},
      // The custom file-name format's template operations.
      {MainScreen::kFileNameTemplateMenu, MakeScreen<FileNameTemplateMenuDialog>},
  };
  MAINDIAL_RegisterScreens(screens);
  using enum MenuListId;
  static MenuEntry const entries[] = {
      {kFile, 3, "EXPORT", MakeMenuItem<ExportMenuItem>},
      {kFile, 4, "IMPORT", MakeMenuItem<ImportMenuItem>},
      {kProj, 2, "NEW PROJECT", MakeMenuItem<CreateProjectMenuItem>},
      {kTemplate, 1, "MAKE TEMPLATE", MakeMenuItem<MakeProjectTemplateMenuItem>},
      {kTemplate, 2, "IMPORT TEMPLATE", MakeMenuItem<ImportProjectTemplatesMenuItem>},
      {kTemplate, 3, "EXPORT TEMPLATE", MakeMenuItem<ExportProjectTemplatesMenuItem>},
      {kTemplate, 4, "DELETE TEMPLATE", MakeMenuItem<DeleteProjectTemplatesMenuItem>},
      {kStationMain, 5, "EXPORT", MakeMenuItem<ExportMenuItem>},
      {kStationMain, 6, "IMPORT", MakeMenuItem<ImportMenuItem>},
  };
  MAINDIAL_AddMenuEntries(entries);
}
