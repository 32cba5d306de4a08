// The folder picker of one drive and the pickers of the export and import
// chains built on it. Line 1 reads "SELECT FOLDER:", line 2 the folder path
// and the selected sub-folder; above the folders it may offer the drive's
// top ("<root directory>") and a slot that makes a new folder. A picker
// that queued a background copy stays on the LCD and follows the task.
#pragma once

#include "dialog/archive/DriveBrowsing.h"

class ExploreDirDialog : public DriveBrowsingDialog {
 public:
  enum Mode : int {
    kFolder = kOnEntry,
    kNewFolder = kOnNewFolder,
    kRoot = kOnRoot,
    kBlankDisc = kOnBlankDisc
  };

  ExploreDirDialog(MoDirExplorer* explorer, int popLevels, bool allowNewFolder, bool allowRoot);
  void Initialize() override;
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Tick() override;
  // The check every picker runs first: negative when the selection cannot
  // be taken.
  int Accept() override;
  void UpdateSelectionName(int shift);
  int Mode() const { return mode; }
  int DirErr() const { return dirErr; }

 protected:
  // On a folder or the root entry: whether it holds a file; when not, " NO
  // FILES FOUND" is told (pointing at PLUS for a folder that holds
  // folders) and the selection stays.
  bool HoldsFiles();

 private:
  void EnterRoot();
};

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

// The folders of the backup chains: where a backup goes, and where the
// backups are that are restored, deleted or recovered. A data-set folder of
// a backup stands for the folder that holds it.
class BackupExploreDirDialog : public ExploreDirDialog {
 public:
  BackupExploreDirDialog(MoDirExplorer* explorer, int popLevels);
  int Accept() override;
};
class RestoreExploreDirDialog : public ExploreDirDialog {
 public:
  RestoreExploreDirDialog(MoDirExplorer* explorer, int popLevels);
  int Accept() override;
};
class DiscardFileExploreDirDialog : public ExploreDirDialog {
 public:
  DiscardFileExploreDirDialog(MoDirExplorer* explorer, int popLevels);
  int Accept() override;
};
class SalvageFileExploreDirDialog : public ExploreDirDialog {
 public:
  SalvageFileExploreDirDialog(MoDirExplorer* explorer, int popLevels);
  int Accept() override;
};

// The folder the debug logs are saved into: ENTER names them next. A
// mounted audio disk takes none.
class SaveDebugExploreDirDialog : public ExploreDirDialog {
 public:
  SaveDebugExploreDirDialog(MoDirExplorer* explorer, int popLevels)
      : ExploreDirDialog(explorer, popLevels, true, true) {}
  int Accept() override;
};

// The folder the record-recovery files are zipped into for support, or a
// blank disc they are staged for. The copy list holds the files.
class SaveCFTExploreDirDialog : public ExploreDirDialog {
 public:
  SaveCFTExploreDirDialog(MoDirExplorer* explorer, int popLevels)
      : ExploreDirDialog(explorer, popLevels, true, true) {}
  int Accept() override;
  int Tick() override;
};

// The file picker of one drive: files and folders; ENTER on a folder opens
// it, ENTER on a file accepts it. Derived pickers supply the fields.
class ExploreFileDialog : public DriveBrowsingDialog {
 public:
  enum Mode : int { kEntry = kOnEntry, kRoot = kOnRoot, kBlankDisc = kOnBlankDisc };

  ExploreFileDialog(MoDirExplorer* explorer, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Tick() override;
  void Refresh() override;
  void UpdateSelectionName(int shift);
  char const* FullPath() const { return fullPath; }
  int Mode() const { return mode; }

 protected:
  char fullPath[1024] = {};

 private:
  int CommonEnd(unsigned code, int shift);
  char shownName[256] = {};
};

// The install package of a software update, taken from a drive.
class UpdateSoftwareExploreFileDialog : public ExploreFileDialog {
 public:
  UpdateSoftwareExploreFileDialog(MoDirExplorer* explorer, int popLevels)
      : ExploreFileDialog(explorer, popLevels) {}
  void AddFields() override;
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
