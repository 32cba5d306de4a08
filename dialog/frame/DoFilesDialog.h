// The base of the screens that mark several entries of one folder with an
// operation in the volume's file list: the file manager's delete, copy and
// move, the debug logs' choice and the templates' export and import.
#pragma once

#include "dialog/frame/FileManagement.h"

class StaticField;

namespace filemanager {

// "PCM<rate>/<bits>" of a sound file, as a browsing screen's title shows it.
void PcmTitle(char* out, int rate, int bits);
// The size field of a selection: a folder's counted bytes or " #=MB".
void SizeText(char* out, CFileManagementData* entry, bool folder, char const* path);

}  // namespace filemanager

// Marks entries of one folder with an operation in the volume's file list.
class DoFilesDialog : public FileManagementDialog {
 public:
  DoFilesDialog(CDList<CFileManagementData>& list, int operation, MoDirExplorer* explorer,
                int selectMode, int entryKind, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Tick() override;
  int Cancel() override;
  void ShowCursor() override {}
  void Refresh() override;
  // 0 marked (operation 0 unmarks), 17 write protected, 28 damaged.
  int SelectEntry(int operation);
  // The number of entries that could not be marked.
  int SelectAll(int operation);
  void UpdateSelectionName(int shift);
  int Operation() const { return operation; }

 protected:
  // The common fields with the first title.
  void AddFamilyFields(char const* title);
  // The two keys of a concrete dialog (mark one, mark all), then the rest.
  int FamilyKeys(unsigned code, unsigned one, unsigned all, char const* cantLine);
  int Shift() const;
  void BlankMark();
  // Marks every entry of `kind` from the selection on, once round the
  // folder: the number that could not be marked.
  int MarkEvery(int kind, int op, bool logFailures);
  // "<n> FLS SELECTED" and the number skipped, told and logged after the
  // two labels.
  void TellSelected(int failed, char const* log0, char const* log1);
  // The marked entries onto the copy list for a paste in the browser.
  int AcceptPaste(bool move);

  CDList<CFileManagementData>& fileList;
  int operation;
  int selectMode;
  int entryKind;
  StaticField* titleField = nullptr;
  StaticField* sizeField = nullptr;
  StaticField* markField = nullptr;
  ScrollingStaticField* nameField = nullptr;
  char* dirPath = nullptr;
  char* selName = nullptr;
  char* longName = nullptr;
  char fullPath[1024] = {};
  int displayMode = 0;
  int dirErr = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  int blinkState = 0;
  int blinkCount = 0;
  // The title stays as AddFields made it (the template screens' label).
  bool fixedTitle = false;

 private:
  char shownName[256] = {};
};

// Marks entries for the delete, which runs on the background task manager.
class DeleteFilesDialog : public DoFilesDialog {
 public:
  DeleteFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer, int selectMode,
                    int entryKind, int popLevels);
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  int Cancel() override;
};
