// The folder picker and the file picker of one drive.
#include "dialog/frame/ExploreDialogs.h"

#include <cstdio>
#include <cstring>

#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/StaticField.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/DVDStatus.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr int kFolders = MoDirExplorer::kFolderKind;

}  // namespace

ExploreDirDialog::ExploreDirDialog(MoDirExplorer* explorer, int popLevels, bool allowNewFolder,
                                   bool allowRoot)
    : DriveBrowsingDialog(explorer, popLevels, allowNewFolder, allowRoot, "ExploreDirDialog") {}

void ExploreDirDialog::AddFields() {
  if (AddMountFailure(dirErr)) return;
  nameField = AddNameRow("SELECT FOLDER:");
}

void ExploreDirDialog::Initialize() {
  FileManagementDialog::Initialize();
  CursorOff();
  if (dirErr != 0) return;
  if (mode != kBlankDisc) {
    int status = explorer->InitRestore(volume);
    if (status == 0 && !explorer->IsDirectory() && explorer->GetSelectionName(selName) == 0 &&
        !filemanager::IsTopName(selName))
      status = explorer->OpenParentDirectory();
    if (status != 0 || explorer->GetSelectionName(selName) != 0 || selName == nullptr) {
      if (allowRoot)
        explorer->SelectRootDirectory();
      else
        explorer->SelectFirstFile(kFolders);
    }
    explorer->GetSelectionName(selName);
    if (filemanager::IsTopName(selName)) {
      mode = allowRoot ? kRoot : kNewFolder;
      if (allowRoot) explorer->SelectRootDirectory();
    } else {
      mode = kFolder;
    }
  }
  UpdateSelectionName(-1);
}

void ExploreDirDialog::UpdateSelectionName(int shift) {
  if (dirErr != 0 || nameField == nullptr) return;
  if (mode == kBlankDisc) {
    WriteRow(0, " PRESS ENTER TO ");
    nameField->Label(BlankDiscLine(DriveID(), true), 0);
    nameField->Show();
    return;
  }
  char* longName = nullptr;
  char* relative = nullptr;
  if (explorer->GetSelectionName(selName) != 0 || selName == nullptr) return;
  explorer->GetSelectionLongName(longName);
  if (explorer->GetCurrentRelativeDirPath(relative) != 0 || relative == nullptr) return;
  // The explorer reuses the buffer: keep a copy.
  char relCopy[MoDirExplorer::kTextSize] = {};
  std::snprintf(relCopy, sizeof relCopy, "%s", relative);
  ShowPlace(relCopy, longName, shift);
}

void ExploreDirDialog::EnterRoot() {
  BlinkOpBlock busy(this, "    READING     ");
  explorer->OpenRootDirectory();
}

int ExploreDirDialog::ButtonPress(unsigned code) {
  int result = 0;
  if (FollowedTaskKey(code, true, &result)) return result;
  if (dirErr != 0) return Cancel();
  if (mode == kBlankDisc) {
    if (Buttons::IsAlphaNum(code) || code == Buttons::UP || code == Buttons::DOWN ||
        code == Buttons::PLUS) {
      Tell("UNFORMATTED DISK", nullptr);
      UpdateSelectionName(-1);
      return Continue();
    }
    if (code != Buttons::MINUS) return FieldDialog::ButtonPress(code);
  }
  int const shift = Shift();
  if (Buttons::IsAlphaNum(code)) {
    LetterKey(code, kFolders, false);
    UpdateSelectionName(-1);
    return Continue();
  }
  switch (code) {
    case Buttons::UP:
    case Buttons::DOWN: {
      Step const step = code == Buttons::UP
                            ? StepUp(&mode, kFolders, allowRoot, allowNewFolder, true)
                            : StepDown(&mode, kFolders, allowRoot, true, true);
      // Inside the folder the name keeps its scroll.
      UpdateSelectionName(step != kPlaceChanged && mode == kFolder ? shift : -1);
      return Continue();
    }
    case Buttons::ENTER:
      if (mode != kNewFolder) return FieldDialog::ButtonPress(code);
      NameNewFolder(kFolders);
      UpdateSelectionName(-1);
      CursorOff();
      return Continue();
    case Buttons::MINUS:
      if (!UpOneLevel()) Tell(" NO MORE LEVELS ", nullptr);
      UpdateSelectionName(-1);
      return Continue();
    case Buttons::PLUS:
      if (mode == kFolder) {
        OpenSelected(kFolders);
      } else if (mode == kRoot) {
        EnterRoot();
        if (explorer->SelectFirstFile(kFolders) == 0) {
          mode = kFolder;
        } else if (allowNewFolder) {
          mode = kNewFolder;
        } else {
          explorer->SelectRootDirectory();
          Tell(" NO MORE LEVELS ", nullptr);
        }
      }
      UpdateSelectionName(-1);
      return Continue();
    default: return FieldDialog::ButtonPress(code);
  }
}

int ExploreDirDialog::Wheel(int movement, unsigned counter) {
  if (dirErr != 0 || movement == 0) return FieldDialog::Wheel(movement, counter);
  if (mode == kBlankDisc) {
    Tell("UNFORMATTED DISK", nullptr);
    UpdateSelectionName(-1);
    return FieldDialog::Wheel(movement, counter);
  }
  bool const inFolder = WheelStep(&mode, movement > 0, kFolders, allowRoot, allowNewFolder, true);
  UpdateSelectionName(inFolder ? Shift() : -1);
  return FieldDialog::Wheel(movement, counter);
}

int ExploreDirDialog::Tick() { return FollowingTick(false); }

bool ExploreDirDialog::HoldsFiles() {
  if (mode != kFolder && mode != kRoot) return true;
  bool const root = mode == kRoot;
  bool folder = false;
  bool file = false;
  LookInside(root, &folder, &file);
  explorer->InitSave();
  if (file) return true;
  if (!folder || root)
    Tell(" NO FILES FOUND", "PRESS ANY BUTTON");
  else
    TellFor(" NO FILES FOUND", "USE THE '+' KEY", 20);
  UpdateSelectionName(-1);
  return false;
}

bool ExploreDirDialog::WritableFolder(char const* who, char const* refusal) {
  LogAccept(explorer, who);
  bool const backedOut = BackOutOfBackups(1);
  explorer->InitSave();
  if (backedOut) {
    TellFor(refusal, "WITHIN A BACKUP ", 20);
    UpdateSelectionName(-1);
    return false;
  }
  return ExploreDirDialog::Accept() >= 0;
}

int ExploreDirDialog::Accept() {
  if (mode == kNewFolder) Printf("ExploreDirDialog::Accept()  Should never get here!");
  if (explorer != nullptr && (explorer->SelectionFlags() & 1) != 0) {
    Printf("Directory is damaged");
    Tell("CAN'T SELECT DIR", "PRESS ANY BUTTON");
    return -1;
  }
  return Dialog::Accept();
}

// ---- the file picker ------------------------------------------------------------------------

namespace {
constexpr int kEntries = MoDirExplorer::kAnyKind;
}

// The file picker offers the drive's top and no new folder.
ExploreFileDialog::ExploreFileDialog(MoDirExplorer* explorer, int popLevels)
    : DriveBrowsingDialog(explorer, popLevels, false, true, "ExploreFileDialog") {}

void ExploreFileDialog::Initialize() {
  FileManagementDialog::Initialize();
  CursorOff();
  if (dirErr != 0) return;
  if (mode != kBlankDisc) {
    mode = RestorePlace(volume, kEntries, true);
    theFileSystem->ResetEntry(theFileSystem->FileList(DriveID()));
  }
  UpdateSelectionName(-1);
}

void ExploreFileDialog::Refresh() {
  FileManagementDialog::Refresh();
  UpdateSelectionName(Shift());
}

void ExploreFileDialog::UpdateSelectionName(int shift) {
  if (dirErr != 0 || nameField == nullptr) return;
  if (mode == kBlankDisc) {
    nameField->Label(BlankDiscLine(DriveID(), false), 0);
    nameField->Show();
    return;
  }
  SelectionRead const read = ReadSelection(selName, fullPath, sizeof fullPath, shownName, false);
  char const* const longName = read.longName;
  char const* const relative = read.folder.c_str();
  if (selName == nullptr || !read.hasFolder) return;
  ShowPlace(relative, longName, shift);
}

int ExploreFileDialog::CommonEnd(unsigned code, int shift) {
  if (code != Buttons::LEFT && code != Buttons::RIGHT) UpdateSelectionName(shift);
  return FieldDialog::ButtonPress(code);
}

int ExploreFileDialog::ButtonPress(unsigned code) {
  int result = 0;
  if (FollowedTaskKey(code, false, &result)) return result;
  if (dirErr != 0) {
    Printf("Unexpected dirErr %d", dirErr);
    return Cancel();
  }
  int const shift = Shift();
  if (mode == kBlankDisc) {
    if (Buttons::IsAlphaNum(code) || code == Buttons::UP || code == Buttons::DOWN ||
        code == Buttons::PLUS || code == Buttons::ENTER) {
      Tell("UNFORMATTED DISK", nullptr);
      if (code == Buttons::ENTER) return Continue();
      return CommonEnd(code, -1);
    }
    return CommonEnd(code, -1);
  }
  if (Buttons::IsAlphaNum(code)) {
    LetterKey(code, kEntries, true);
    return CommonEnd(code, -1);
  }
  switch (code) {
    case Buttons::UP:
    case Buttons::DOWN: {
      // The file picker offers the drive's top and no new folder.
      Step const step = code == Buttons::UP ? StepUp(&mode, kEntries, true, false, true)
                                            : StepDown(&mode, kEntries, true, true, true);
      return CommonEnd(code, step == kMovedInFolder ? shift : -1);
    }
    case Buttons::MENUPREV:
      if (mode == kRoot || !UpOneLevel()) return Previous();
      UpdateSelectionName(-1);
      return Continue();
    case Buttons::ENTER:
      if (mode == kEntry && !explorer->IsDirectory()) return CommonEnd(code, -1);
      OpenSelected(kEntries);
      UpdateSelectionName(-1);
      return Continue();
    case Buttons::MINUS:
      if (!UpOneLevel()) Tell(" NO MORE LEVELS ", nullptr);
      return CommonEnd(code, -1);
    case Buttons::PLUS:
      if (mode == kEntry && !explorer->IsDirectory())
        Tell(" NO MORE LEVELS ", nullptr);
      else
        OpenSelected(kEntries);
      return CommonEnd(code, -1);
    default: return CommonEnd(code, -1);
  }
}

int ExploreFileDialog::Wheel(int movement, unsigned counter) {
  if (dirErr != 0 || movement == 0) return FieldDialog::Wheel(movement, counter);
  if (mode == kBlankDisc) {
    Tell("UNFORMATTED DISK", nullptr);
    return FieldDialog::Wheel(movement, counter);
  }
  // The file picker always offers the drive's top and never a new folder.
  bool const inFolder = WheelStep(&mode, movement > 0, kEntries, true, false, false);
  UpdateSelectionName(inFolder ? Shift() : -1);
  return FieldDialog::Wheel(movement, counter);
}

int ExploreFileDialog::Tick() {
  if (DVD_status < 0 && FileSystem::IsHostConnectedDVD(DriveID()))
    return PrevDialog() != nullptr ? Previous() : Cancel();
  return FieldDialog::Tick();
}
