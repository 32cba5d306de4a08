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

// The folder that holds the project templates to import (each a folder
// with one backup); a chosen template itself stands for its folder.
class ImportProjectTemplatesExploreDirDialog : public ExploreDirDialog {
 public:
  ImportProjectTemplatesExploreDirDialog(MoDirExplorer* explorer, int popLevels)
      : ExploreDirDialog(explorer, popLevels, false, true) {}
  int Accept() override;
  MoDirExplorer* Cursor() const { return explorer; }
};

// The folder that holds the file-name templates to import.
class ImportFileNameTemplatesExploreDirDialog : public ExploreDirDialog {
 public:
  ImportFileNameTemplatesExploreDirDialog(MoDirExplorer* explorer, int popLevels)
      : ExploreDirDialog(explorer, popLevels, false, true) {}
  int Accept() override;
  MoDirExplorer* Cursor() const { return explorer; }
};
