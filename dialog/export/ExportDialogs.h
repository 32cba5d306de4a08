// Export, import and template screens: so far placeholders with the
// constructors the main screen uses, to be filled in here.
#pragma once

#include "dialog/frame/LeastDialog.h"

class CFileManagementData;
class MoDirExplorer;
template <class T>
class CDList;

// The first export step (mono or stereo) and the first import step.
MORVU_LEAST_DIALOG(ExportMenuDialog)
MORVU_LEAST_DIALOG(ImportFromDialog)
// The file format and the target device of an export, the first steps of a
// station build's export.
MORVU_LEAST_DIALOG(ExportFormatDialog)
MORVU_LEAST_DIALOG(ExportToDialog)

// Project templates. The choice of a template offers the folder's files,
// "CURRENT SETTINGS" and "DEFAULT SETTINGS".
class SelectProjectTemplateDialog : public UnimplementedDialog {
 public:
  SelectProjectTemplateDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                              int popLevels)
      : UnimplementedDialog(popLevels, 0, 0), list(&list), explorer(explorer) {}
  CDList<CFileManagementData>* List() const { return list; }
  MoDirExplorer* Explorer() const { return explorer; }

 private:
  CDList<CFileManagementData>* list;
  MoDirExplorer* explorer;
};
MORVU_LEAST_DIALOG(MakeProjectTemplateDialog)
MORVU_LEAST_DIALOG(ImportProjectTemplatesFromDialog)
MORVU_LEAST_DIALOG(ExportTemplatesDialog)
MORVU_LEAST_DIALOG(DeleteSelectedTemplatesDialog)
