// The folder picker and the file picker of one drive, on which the pickers
// of the export, import, backup, debug-log, template and software-update
// chains build. Line 1 of the folder picker reads "SELECT FOLDER:", line 2
// the folder path and the selected sub-folder; above the folders it may
// offer the drive's top ("<root directory>") and a slot that makes a new
// folder. A picker that queued a background copy stays on the LCD and
// follows the task.
#pragma once

#include "dialog/frame/DriveBrowsing.h"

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
  // A folder to write into: never one inside a backup (the picker leaves it
  // and tells `refusal` over "WITHIN A BACKUP "), then the check above;
  // whether the step goes on. `who` names the picker in the log.
  bool WritableFolder(char const* who, char const* refusal);

 private:
  void EnterRoot();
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
