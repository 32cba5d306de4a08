// The file manager proper: the drive chooser ("BROWSE:"), the browser that
// walks one drive's folders and starts every file operation, and the
// screens that mark several entries of a folder for a copy, a move or a
// delete. The work runs on the background task manager; the screens
// follow it from their tick.
#pragma once

#include "dialog/archive/ArchiveDialogs.h"
#include "dialog/frame/DoFilesDialog.h"
#include "dialog/frame/DriveBrowsing.h"

class StaticField;

class BrowserDialog : public ArchiveDeviceDialog {
 public:
  explicit BrowserDialog(int popLevels);
  void AddFields() override;
  void Initialize() override;
  void Refresh() override;
  int Wheel(int movement, unsigned counter) override;
  int ButtonPress(unsigned code) override;
  int Accept() override;

 private:
  StaticField* capacityField = nullptr;
};

class BrowseFileDialog : public DriveBrowsingDialog {
 public:
  enum Mode : int {
    kEntry = kOnEntry,
    kNewFolder = kOnNewFolder,
    kRoot = kOnRoot,
    kBlankDisc = kOnBlankDisc
  };

  BrowseFileDialog(MoDirExplorer* explorer, int popLevels, bool allowNewFolder, bool allowRoot);
  void Initialize() override;
  void AddFields() override;
  void Refresh() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Tick() override;
  // ENTER never closes the browser.
  int Accept() override;
  void UpdateSelectionName(int shift);
  int Mode() const { return mode; }
  int DisplayMode() const { return displayMode; }

 private:
  int CommonEnd(unsigned code, int shift);
  int Open(unsigned code);
  int Up(bool menuPrev);
  int Information(unsigned code, int shift);
  int Mark(unsigned code, int shift);
  int Paste(int shift);
  // The marked files onto the blank disc in the host burner: staged on
  // the system disk under the disc's name, made into an image and burnt.
  int BurnToDisc(int operation, int count, long long total);
  int Archive(unsigned code);
  // A cancellable task running while the user starts another: asks first;
  // false when the user keeps it.
  bool AskToCancelRunning();
  void ToBrowsedFolder();

  StaticField* titleField = nullptr;
  StaticField* sizeField = nullptr;
  char fullPath[1024] = {};
  int displayMode = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  char shownName[256] = {};
};

// Copies or moves the marked files: its operation, title, the keys that
// mark one file or all of them, and the line that refuses a file.
class PasteFilesDialog : public DoFilesDialog {
 public:
  struct Kind {
    int operation;
    char const* title;
    unsigned markOne;
    unsigned markAll;
    char const* cantLine;
    bool move;
  };
  PasteFilesDialog(Kind const& kind, CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                   int selectMode, int popLevels);
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;

 private:
  Kind const& kind;
};

class CopyFilesDialog : public PasteFilesDialog {
 public:
  CopyFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer, int selectMode,
                  int popLevels);
};

class MoveFilesDialog : public PasteFilesDialog {
 public:
  MoveFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer, int selectMode,
                  int popLevels);
};

// Marks sound files of one folder with operation 29 for a screen that picks
// several files: PLUS marks the file (with SHIFT every file of the folder),
// MINUS unmarks it (with SHIFT every entry).
class SelectFilesDialog : public DoFilesDialog {
 public:
  SelectFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer, int popLevels);
  // Back in the folder that holds the picked files.
  ~SelectFilesDialog() override;
  void Initialize() override;
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  // Every file of the folder, each on its own: the number that failed.
  int SelectAll(int operation);
  void UpdateSelectionName(int shift);
};
