// The base of the browser and the pickers that walk one drive's folders.
#include "dialog/frame/DriveBrowsing.h"

#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/StaticField.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"

int MountExplorerDrive(MoDirExplorer* explorer, FileVolume** volume, int* mode, char const* who) {
  int const id = explorer != nullptr ? explorer->DeviceID() : -1;
  *volume = theFileSystem != nullptr && id >= 0 ? theFileSystem->Volume(id) : nullptr;
  int error = 0;
  if (FileSystem::IsSCSI(id)) {
    if (*volume == nullptr) {
      error = ERR_NO_VOLUME;
    } else if (!(*volume)->IsMounted()) {
      BlinkOpBlock busy(nullptr, "    MOUNTING    ");
      error = (*volume)->Mount(0);
    }
    if (FileSystem::IsHostConnectedDVD(id) && (error == ERR_NO_VOLUME || error == 31)) {
      *mode = 3;
      error = 0;
    }
  } else {
    error = explorer != nullptr ? explorer->InitCheck() : -1;
  }
  if (error != 0) {
    Printf("%s dir err %d [%s]", who, error, ErrorText(error));
    if (explorer != nullptr) explorer->DebugDump(0);
  }
  return error;
}

char const* BlankDiscLine(int id, bool picker) {
  FileSystem* fs = theFileSystem;
  if (!picker && fs->IsOpenCD_DA(id)) return "open CD-R disk";
  if (fs->IsBlankCD_R(id)) return picker ? "   BURN CD-R    " : "blank CD-R disk";
  if (fs->IsBlankCD_RW(id)) return picker ? "   BURN CD-RW   " : "blank CD-RW disk";
  if (fs->IsBlankDVD_R(id)) return picker ? "   BURN DVD-R   " : "blank DVD-R disk";
  if (fs->IsBlankDVD_RW(id)) return picker ? "   BURN DVD-RW  " : "blank DVD-RW disk";
  return picker ? "   BURN DISK    " : "unformatted disk";
}

void FolderText(MoDirExplorer* explorer, char const* name, char* out, int size) {
  char description[MoDirExplorer::kTextSize] = {};
  char* d = description;
  if (explorer->IsDSET() && explorer->GetDataSetDesc(d) == 0 && d != nullptr && d[0] != 0)
    std::snprintf(out, static_cast<size_t>(size), "%s/", d);
  else
    std::snprintf(out, static_cast<size_t>(size), "%s/", name);
}

void LogAccept(MoDirExplorer* explorer, char const* who, bool relative) {
  char* name = nullptr;
  char* folder = nullptr;
  if (explorer != nullptr) {
    explorer->GetConvertedName(name);
    if (relative)
      explorer->GetCurrentRelativeDirPath(folder);
    else
      explorer->GetCurrentDirPath(folder);
  }
  Printf(relative ? "%s::Accept()  Selected:%s   CurrentRelativeDir:%s\n"
                  : "%s::Accept()  Selected:%s   CurrentDir:%s\n",
         who, name != nullptr ? name : "", folder != nullptr ? folder : "");
}

DriveBrowsingDialog::DriveBrowsingDialog(MoDirExplorer* explorer, int popLevels,
                                         bool allowNewFolder, bool allowRoot, char const* who)
    : FileManagementDialog(explorer, popLevels),
      allowNewFolder(allowNewFolder),
      allowRoot(allowRoot) {
  dirErr = MountExplorerDrive(explorer, &volume, &mode, who);
}

DriveBrowsingDialog::~DriveBrowsingDialog() { UnlockDrive(); }

int DriveBrowsingDialog::Shift() const { return nameField != nullptr ? nameField->ShiftX() : -1; }

bool DriveBrowsingDialog::AtDriveTop() const { return explorer->IsMountDir(); }

void DriveBrowsingDialog::LetterKey(unsigned code, int kind, bool openRoot) {
  char const c = static_cast<char>(Buttons::ToAscii(code));
  if (mode == kOnEntry)
    explorer->SelectNextFile(c, kind);
  else if (mode == kOnRoot && LetterFromRoot(c, kind, openRoot))
    mode = kOnEntry;
}

bool DriveBrowsingDialog::UpOneLevel() {
  if (explorer->OpenParentDirectory() == 0) {
    explorer->GetSelectionName(selName);
    mode = filemanager::IsTopName(selName) ? kOnRoot : kOnEntry;
    return true;
  }
  if (allowRoot && AtDriveTop()) {
    mode = kOnRoot;
    explorer->SelectRootDirectory();
    return true;
  }
  return false;
}

void DriveBrowsingDialog::OpenSelected(int kind) {
  if (mode == kOnEntry && (explorer->SelectionFlags() & 1) != 0) {
    Printf("Directory is damaged");
    Tell(" CAN'T OPEN DIR ", nullptr);
    return;
  }
  int opened = 0;
  {
    BlinkOpBlock busy(this, "    READING     ");
    opened = mode == kOnRoot ? explorer->OpenRootDirectory() : explorer->OpenCurrentDirectory();
  }
  if (opened != 0) {
    Tell(" NO MORE LEVELS ", nullptr);
  } else if (explorer->SelectFirstFile(kind) == 0) {
    mode = kOnEntry;
  } else if (allowNewFolder) {
    mode = kOnNewFolder;
  } else {
    {
      BlinkOpBlock busy(this, "    READING     ");
      if (mode == kOnRoot)
        explorer->SelectRootDirectory();
      else
        explorer->OpenParentDirectory();
    }
    Tell(" NO MORE LEVELS ", nullptr);
  }
}

void DriveBrowsingDialog::NameNewFolder(int kind) {
  std::memset(newName, 0, sizeof newName);
  nameResult = 0;
  theDialogManager->PushDialog(
      new CreateDirDialog(explorer, newName, sizeof newName, kind, &nameResult, 0));
  theDialogManager->ProcessDialog();
  if (nameResult != 0) {
    Printf("Created new folder: %s\n", newName);
    mode = kOnEntry;
  }
}

int DriveBrowsingDialog::FollowingTick(bool browser) {
  int result = 0;
  if (FollowTask(&blinkState, &blinkCount, browser, &result)) return result;
  return FieldDialog::Tick();
}

int DriveBrowsingDialog::PlaceLine(char* line, int size, char const* relative,
                                   char const* name) const {
  std::snprintf(line, static_cast<size_t>(size), "%s%s", relative, relative[0] != 0 ? "/" : "");
  int const prefix = static_cast<int>(std::strlen(line));
  char* rest = line + prefix;
  int const room = size - prefix;
  switch (mode) {
    case kOnEntry:
      if (explorer->IsDirectory())
        FolderText(explorer, name, rest, room);
      else
        std::snprintf(rest, static_cast<size_t>(room), "%s", name);
      break;
    case kOnNewFolder: std::snprintf(rest, static_cast<size_t>(room), "<new folder>"); break;
    default: std::snprintf(rest, static_cast<size_t>(room), "<root directory>"); break;
  }
  return prefix;
}

void DriveBrowsingDialog::ShowPlace(char const* relative, char const* longName, int shift) {
  explorer->InitSave();
  if (mode == kOnEntry && filemanager::IsTopName(selName)) mode = kOnRoot;
  char line[1024];
  int const prefix = PlaceLine(line, static_cast<int>(sizeof line), relative,
                               longName != nullptr ? longName : selName);
  nameField->Label(line, shift == -1 ? prefix : shift);
  nameField->ShowUTF8();
}
