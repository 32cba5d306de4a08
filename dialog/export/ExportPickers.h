// The folders of the export and import chains and of the template export
// and imports.
#pragma once

#include "dialog/frame/ExploreDialogs.h"

// The folder an export is written into.
class ExportExploreDirDialog : public ExploreDirDialog {
 public:
  // allowAudio: the chain may write into a mounted audio disk.
  ExportExploreDirDialog(MoDirExplorer* explorer, int popLevels, bool allowNewFolder,
                         bool allowAudio);
  int Accept() override;

 private:
  bool allowAudio;
};

// The folder whose files are imported.
class ImportExploreDirDialog : public ExploreDirDialog {
 public:
  ImportExploreDirDialog(MoDirExplorer* explorer, int popLevels);
  int Accept() override;
};

// The folder the marked templates of the copy list are copied into (or a
// blank disc they are burnt onto).
class ExportTemplatesExploreDirDialog : public ExploreDirDialog {
 public:
  ExportTemplatesExploreDirDialog(MoDirExplorer* explorer, int popLevels)
      : ExploreDirDialog(explorer, popLevels, true, true) {}
  int Accept() override;
  MoDirExplorer* Cursor() const { return explorer; }
};

// The folders that hold the templates to import: ENTER opens the folder
// picked (or the root).
class TemplatesImportDirDialog : public ExploreDirDialog {
 public:
  TemplatesImportDirDialog(MoDirExplorer* explorer, int popLevels)
      : ExploreDirDialog(explorer, popLevels, false, true) {}
  MoDirExplorer* Cursor() const { return explorer; }

 protected:
  // False where the selection cannot be taken; logged under who.
  bool OpenPicked(char const* who);
};

// The project templates (each a folder with one backup); a chosen template
// itself stands for its folder.
class ImportProjectTemplatesExploreDirDialog : public TemplatesImportDirDialog {
 public:
  using TemplatesImportDirDialog::TemplatesImportDirDialog;
  int Accept() override;
};

// The file-name templates.
class ImportFileNameTemplatesExploreDirDialog : public TemplatesImportDirDialog {
 public:
  using TemplatesImportDirDialog::TemplatesImportDirDialog;
  int Accept() override;
};
