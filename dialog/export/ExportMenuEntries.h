// The export family's menu entries: export, import, the project templates
// and a new project, which starts from a template.
#pragma once

#include "dialog/export/TemplateDialogs.h"
#include "dialog/frame/DialogMenuEntry.h"

// Set the preference their first screen starts from and mark the
// preferences for saving.
class ExportMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};
class ImportMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};

// The naming screen from the preset template, or the template choice when
// the preferences ask for one or the named template is missing.
Dialog* M_NewProjectDialog(int popLevels);
class CreateProjectMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};

MORVU_DIALOG_MENU_ITEM(MakeProjectTemplateMenuItem, MakeProjectTemplateDialog)
MORVU_DIALOG_MENU_ITEM(ImportProjectTemplatesMenuItem, ImportProjectTemplatesFromDialog)
// The export of the "Project Templates" folder's templates.
class ExportProjectTemplatesMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};
// " NO FILES FOUND " when the template folder holds no file.
class DeleteProjectTemplatesMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};
