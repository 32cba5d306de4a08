// The file manager proper: the drive chooser ("BROWSE:").
#include "dialog/archive/BrowseDialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "CDList.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/BurnDialogs.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/archive/ArchiveServerLogins.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/CStorageDeviceData.h"
#include "file/filelib/records/ExplorerWalk.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "rembus/Display.h"

using namespace filemanager;

namespace {

constexpr int kAny = MoDirExplorer::kAnyKind;

void PcmTitle(char* out, int rate, int bits) {
  int const shown = rate == 44056 || rate == 44100 ? rate / 100 : rate / 1000;
  std::snprintf(out, 16, "PCM%3d/%2d", shown, bits);
}

// The size field of a selection: a folder's counted bytes or " #=MB".
void SizeText(char* out, CFileManagementData* entry, bool folder, char const* path) {
  if (folder) {
    if (entry != nullptr && entry->IsCurrent() != 0 && entry->Size() >= 0)
      FileSystem::SizeString(out, entry->Size());
    else
      std::snprintf(out, 8, " #=MB");
    return;
  }
  FileSystem::SizeString(out, theFileSystem->FileSize(path));
}

}  // namespace

// ---- the drive chooser ------------------------------------------------------------------------

BrowserDialog::BrowserDialog(int popLevels)
    : ArchiveDeviceDialog(popLevels, 1, true, true, true, false, true, true, false) {}

void BrowserDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "BROWSE:"));
  ArchiveDeviceDialog::AddFields();
  capacityField = new StaticField(9, 10, 0, "     ");
  AddField(capacityField);
}

void BrowserDialog::Initialize() {
  ArchiveDeviceDialog::Initialize();
  // Without drives the chooser's own message is on top.
  if (DeviceCount() > 0) Refresh();
}

void BrowserDialog::Refresh() {
  ArchiveDeviceDialog::Refresh();
  if (capacityField == nullptr) return;
  CStorageDeviceData* d = Chosen();
  long long const capacity = d != nullptr ? d->Capacity() : -1;
  char text[16] = "     ";
  if (capacity != -1) FileSystem::SizeString(text, capacity);
  capacityField->Label(text);
  capacityField->Show();
}

int BrowserDialog::Wheel(int movement, unsigned counter) {
  if (DVD_status < 0) return Continue();
  int const result = ArchiveDeviceDialog::Wheel(movement, counter);
  Refresh();
  return result;
}

int BrowserDialog::ButtonPress(unsigned code) {
  if (DVD_status < 0 && code != Buttons::CANCEL && code != Buttons::MENUPREV) return Continue();
  int const result = ArchiveDeviceDialog::ButtonPress(code);
  switch (code) {
    case kErase:
    case kSlide:
    case kCut:
    case kCopy:
    case kPaste:
    case kMove:
    case kListen:
    case kInsertSpace:
      theDialogManager->PushDialog(
          new MessageTimeoutDialog(" PRESS ENTER TO ", " SELECT A DRIVE ", 0, 20));
      theDialogManager->ProcessDialog();
      break;
    case Buttons::MENUPREV:
    case Buttons::ENTER:
    case Buttons::CANCEL: break;
    default: Refresh(); break;
  }
  return result;
}

int BrowserDialog::Accept() {
  CStorageDeviceData* d = Chosen();
  if (d == nullptr) return ArchiveDeviceDialog::Accept() < 0 ? Continue() : Continue();
  int const id = d->VolumeID();
  int const beos = d->DeviceID();
  char letter[8];
  std::snprintf(letter, sizeof letter, "%s", d->Letter());
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  bool const root = !(IsMountedAudioVolume(id) && MORVU_expertFlag == 0);
  int const pop = PopLevels() + 1;
  FileSystem* const fs = theFileSystem;
  if (FileSystem::IsNetworkDrive(id)) {
    int result = 0;
    if (!NetworkDriveMounted<ServerBrowseFileUserNameDialog>(this, &result, 0)) return result;
    MoDirExplorer* explorer = fs->NetExplr(0);
    explorer->DeviceID(id);
    explorer->DeviceName("N");
    BlinkOpBlock busy(this, "    READING     ");
    theDialogManager->PushDialog(new BrowseFileDialog(explorer, pop, true, root));
    return Continue();
  }
  MoDirExplorer* explorer = nullptr;
  if (FileSystem::IsSCSI(id))
    explorer = fs->SCSIExplr(id);
  else if (beos > 0)
    explorer = fs->BootExplr(beos);
  if (explorer == nullptr) return Continue();
  // The host cursors know their platform device only: the browser names
  // files by the drive's letter.
  explorer->DeviceID(id);
  explorer->DeviceName(letter);
  BlinkOpBlock busy(this, "    READING     ");
  theDialogManager->PushDialog(new BrowseFileDialog(explorer, pop, true, root));
  return Continue();
}

// ---- the browser ------------------------------------------------------------------------------

BrowseFileDialog::BrowseFileDialog(MoDirExplorer* explorer, int popLevels, bool allowNewFolder,
                                   bool allowRoot)
    : DriveBrowsingDialog(explorer, popLevels, allowNewFolder, allowRoot, "BrowseFileDialog") {}

void BrowseFileDialog::AddFields() {
  if (AddMountFailure(dirErr)) return;
  char title[24];
  std::snprintf(title, sizeof title, "BROWSE %.1s: ", explorer->DeviceName());
  titleField = new StaticField(0, 0, 0, title);
  sizeField = new StaticField(1, 10, 0, "     ");
  nameField = new ScrollingStaticField(2, 0, 1, 16, ".               ", 0);
  AddField(titleField);
  AddField(sizeField);
  AddField(nameField);
}

void BrowseFileDialog::Initialize() {
  FileManagementDialog::Initialize();
  CursorOff();
  displayMode = 0;
  if (dirErr != 0) return;
  if (mode != kBlankDisc) {
    mode = RestorePlace(volume, kAny, allowRoot);
    FileSystem* const fs = theFileSystem;
    fs->ResetEntry(fs->FileList(DriveID()));
    fs->ResetEntry(fs->FileCopyList());
    fs->ResetEntry(fs->FileDeleteList());
  }
  UpdateSelectionName(-1);
}

void BrowseFileDialog::Refresh() {
  FileManagementDialog::Refresh();
  UpdateSelectionName(Shift());
}

void BrowseFileDialog::UpdateSelectionName(int shift) {
  if (dirErr != 0 || nameField == nullptr) return;
  SelectionRead const read = ReadSelection(selName, fullPath, sizeof fullPath, shownName, false);
  char const* const longName = read.longName;
  char const* const relative = read.folder.c_str();
  CFileManagementData* const entry = read.entry;
  if (mode != kBlankDisc && (selName == nullptr || !read.hasFolder)) return;
  if (mode != kBlankDisc) explorer->InitSave();
  char line[1024];
  int prefix = 0;
  char size[16] = "     ";
  bool sized = true;
  if (mode == kBlankDisc) {
    std::snprintf(line, sizeof line, "%s", BlankDiscLine(DriveID(), false));
    sized = false;
  } else {
    prefix = PlaceLine(line, static_cast<int>(sizeof line), relative,
                       longName != nullptr ? longName : selName);
    // The new-folder slot has no size; the root entry's is the drive's top folder's.
    if (mode != kNewFolder)
      SizeText(size, entry, mode == kRoot || explorer->IsDirectory(), fullPath);
  }
  char title[24];
  if (displayMode == 1) {
    CountString(title, entry != nullptr ? entry->Count() : -1);
  } else if (displayMode == 2) {
    PcmTitle(title, sampleRate, bitsPerSample);
  } else {
    std::snprintf(title, sizeof title, "BROWSE %.1s: ", explorer->DeviceName());
  }
  nameField->Label(line, shift == -1 ? prefix : shift);
  nameField->ShowUTF8();
  titleField->Label(title);
  titleField->Show();
  if (sized) {
    sizeField->Label(size);
    sizeField->Show();
  }
}

int BrowseFileDialog::CommonEnd(unsigned code, int shift) {
  if (code != kHash) displayMode = 0;
  if (code != Buttons::LEFT && code != Buttons::RIGHT) UpdateSelectionName(shift);
  return FieldDialog::ButtonPress(code);
}

int BrowseFileDialog::Open(unsigned code) {
  (void)code;
  if (mode == kEntry && !explorer->IsDirectory())
    Tell(" NO MORE LEVELS ", nullptr);
  else
    OpenSelected(kAny);
  return Continue();
}

int BrowseFileDialog::Up(bool menuPrev) {
  if (!UpOneLevel()) {
    if (menuPrev) return Previous();
    Tell(" NO MORE LEVELS ", nullptr);
  }
  displayMode = 0;
  UpdateSelectionName(-1);
  return Continue();
}

int BrowseFileDialog::Information(unsigned code, int shift) {
  if (code == Buttons::SPACE) {
    TellFreeSpace();
    return CommonEnd(code, shift);
  }
  if ((explorer->SelectionFlags() & 1) != 0) {
    Printf("Directory is damaged");
    Tell("CAN'T GET SIZE", "COPIED FROM PC");
    return Continue();
  }
  CFileManagementData* entry = explorer->GetCurrentFileListEntry();
  if (mode == kRoot || explorer->IsDirectory()) {
    if (entry == nullptr || entry->IsCurrent() == 0 || entry->Size() == -1) {
      BlinkOpBlock busy(this, " COMPUTING SIZE ");
      char path[1024];
      std::snprintf(path, sizeof path, "%s", fullPath);
      // The root entry is the drive's top folder itself.
      size_t const n = std::strlen(path);
      if (n > 1 && path[n - 1] == '/') path[n - 1] = 0;
      if (mode == kRoot) {
        if (char* slash = std::strrchr(path, '/')) *slash = 0;
      }
      theFileSystem->AddEntry(theFileSystem->FileList(DriveID()), path, 1, 0, 1, 2, 0, 0);
      explorer->SelectFile(selName, kAny);
    } else {
      displayMode = displayMode == 1 ? 0 : 1;
    }
  } else if (ReadSoundFormat(fullPath, &sampleRate, &bitsPerSample)) {
    displayMode = displayMode == 2 ? 0 : 2;
  }
  return CommonEnd(code, shift);
}

bool BrowseFileDialog::AskToCancelRunning() {
  if (!TaskLCDOn() || !Cancellable(RunningOp())) return true;
  return AskToCancelTask();
}

int BrowseFileDialog::Mark(unsigned code, int shift) {
  FileSystem* const fs = theFileSystem;
  bool const del = code == kErase || code == kInsertSpace;
  bool const move = code == kSlide || code == kMove;
  int const op = del ? 28 : move ? 26 : 25;
  if ((del || move) && IsMountedAudioVolume(DriveID())) {
    Tell(move ? "CAN'T MOVE FROM" : "CANT DELETE FROM", " A MOUNTED DISK ");
    return Continue();
  }
  if (!AskToCancelRunning()) return Continue();
  CDList<CFileManagementData>* const list = fs->FileList(DriveID());
  fs->SetEntryOperation(list, 0, 0);
  if (del) fs->DelEntry(fs->FileDeleteList(), "", 1);
  explorer->GetSelectionName(selName);
  if (selName == nullptr || selName[0] == 0 || std::strcmp(selName, ".") == 0) {
    Tell("NO FILE SELECTED ", "PRESS ANY BUTTON");
    return Continue();
  }
  char const* cant = del ? "CANT DELETE FILE" : move ? "CAN'T MOVE FILE" : "CAN'T COPY FILE";
  int selectMode = 1;
  bool yes = true;
  if (theDialogManager->IsShifted() != 0) {
    selectMode = 2;
    yes = ConfirmCC("SELECT ALL FILES", "PROCEED?", 1, "NO", "YES") == 1;
  } else {
    if ((explorer->SelectionFlags() & 1) != 0) {
      Printf("%s is damaged", fullPath);
      Tell(cant, "COPIED FROM PC");
      return Continue();
    }
    if (del || move) {
      int const rc = fs->AddEntry(list, fullPath, 1, op, explorer->IsDirectory() ? 1 : 0, 2, 0, 0);
      if (rc != 0) {
        if (rc == ERR_WRITE_PROTECTED) Printf("%s is read-only", fullPath);
        Tell(cant, rc == ERR_WRITE_PROTECTED   ? "WRITE PROTECTED"
                   : rc == ERR_INVALID_CLUSTER ? "COPIED FROM PC"
                                               : "PRESS ANY BUTTON");
        return Continue();
      }
    }
  }
  (void)shift;
  if (yes) {
    int const pop = PopLevels() + 1;
    Dialog* next = nullptr;
    if (del)
      next = new DeleteFilesDialog(*list, explorer, selectMode, 0, pop);
    else if (move)
      next = new MoveFilesDialog(*list, explorer, selectMode, pop);
    else
      next = new CopyFilesDialog(*list, explorer, selectMode, pop);
    theDialogManager->PushDialog(next);
    return 1;
  }
  return Continue();
}

int BrowseFileDialog::BurnToDisc(int operation, int count, long long total) {
  FileSystem* const fs = theFileSystem;
  if (fs->IsOpenCD_DA(DriveID())) {
    Tell(" CAN'T PASTE TO ", "   OPEN CD-R    ");
    return Continue();
  }
  long long const capacity = BurnDiscRoom();
  if (capacity >= 0 && total > capacity) {
    char excess[16], limit[16], line[32];
    FileSystem::SizeString(excess, total - capacity);
    FileSystem::SizeString(limit, capacity);
    Printf("Can't add file: %s over %s limit", excess, limit);
    std::snprintf(line, sizeof line, "%s OVER LIMIT", excess);
    Tell("DATA DOESN'T FIT", line);
    return Continue();
  }
  // The files are staged on the system disk before the image is made.
  int const system = fs->GetSystemDeviceID();
  char drive[8];
  std::snprintf(drive, sizeof drive, "%c:", FileSystem::VolumeToLetter(system));
  long long const free = fs->FreeBytes(drive);
  if (free >= 0 && total >= 0 && free < total) {
    char const* name = fs->GetSystemDeviceVolName() != nullptr ? fs->GetSystemDeviceVolName() : "";
    char text[16], line0[32], line1[32];
    FileSystem::SizeString(text, total - free);
    std::snprintf(line0, sizeof line0, " %c:%.7s FULL", drive[0], name);
    std::snprintf(line1, sizeof line1, "%s XTRA REQ'D", text);
    Printf("%c:%.7s FULL %s", drive[0], name, text);
    Tell(line0, line1);
    return Continue();
  }
  if (ConfirmCountSize(count, total, 1) != 1) return Continue();
  std::snprintf(newName, sizeof newName, "UNTITLED");
  nameResult = 0;
  static char title[] = "NAME DISK:";
  theDialogManager->PushDialog(new LongNameDialog(title, newName, 13, &nameResult, 0, 0, 0));
  theDialogManager->ProcessDialog();
  if (nameResult != 0)
    CopyToBurnableDisk(operation, count, total, newName);
  else
    Tell("INVALID FILENAME", " BURN CANCELLED ");
  return Continue();
}

void BrowseFileDialog::ToBrowsedFolder() {
  if (explorer->OpenParentDirectory() != 0) explorer->SelectRootDirectory();
}

int BrowseFileDialog::Paste(int shift) {
  (void)shift;
  FileSystem* const fs = theFileSystem;
  if (IsMountedAudioVolume(DriveID())) {
    Tell(" CAN'T WRITE TO ", " A MOUNTED DISK ");
    return Continue();
  }
  if (TaskLCDOn()) {
    if (!Cancellable(RunningOp())) return Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
    if (!AskToCancelRunning()) return Continue();
  }
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  int const op = fs->GetEntryOperation(copies);
  int const count = fs->GetEntryCount(copies, op);
  long long const total = fs->GetEntryTotalSize(copies, op);
  if (op == 0 || count == 0) {
    Tell("NOTHING SELECTED", "PRESS ANY BUTTON");
    return Continue();
  }
  if (mode == kBlankDisc) return BurnToDisc(op, count, total);
  if (FileSystem::IsSCSI(DriveID()) && fs->IsReadOnlyDisk(DriveID())) {
    Tell(" CAN'T PASTE TO ", " READ-ONLY DISK ");
    return Continue();
  }
  char drive[8];
  DrivePath(drive, sizeof drive);
  long long const free = fs->FreeBytes(drive);
  if (free >= 0 && total >= 0 && free < total) {
    char text[16];
    FileSystem::SizeString(text, total - free);
    char line[32];
    std::snprintf(line, sizeof line, "%s XTRA REQ'D", text);
    Tell("NOT ENOUGH SPACE", line);
    return Continue();
  }
  if (ConfirmCountSize(count, total, 1) != 1) return Continue();
  ToBrowsedFolder();
  char* folder = nullptr;
  explorer->GetCurrentDirPath(folder);
  char current[FileSystem::kPathSize] = {};
  std::snprintf(current, sizeof current, "%s", folder != nullptr ? folder : "");
  explorer->GetSelectionName(selName);
  UpdateSelectionName(-1);
  char destination[FileSystem::kPathSize];
  if (IsTopName(selName))
    std::snprintf(destination, sizeof destination, "%.1s:%.250s", explorer->DeviceName(), current);
  else
    std::snprintf(destination, sizeof destination, "%.1s:%.120s/%.120s", explorer->DeviceName(),
                  current, selName);
  if (fs->SetEntryDestPath(copies, destination) == ERR_DUPLICATE_FILENAME) {
    if (explorer->OpenCurrentDirectory() == 0) explorer->SelectFile(destination, kAny);
    mode = kEntry;
    UpdateSelectionName(-1);
    Tell(" RECURSIVE COPY ", "PRESS ANY BUTTON");
    return Continue();
  }
  CopyToWritableDisk(op, count, total, 1);
  return Continue();
}

int BrowseFileDialog::Archive(unsigned code) {
  if (code == kBackup || code == kRestore) {
    if (IsMountedAudioVolume(DriveID())) {
      Tell(code == kBackup ? "CAN'T BACKUP TO" : "CANT RESTORE FRM", " A MOUNTED DISK ");
      return Continue();
    }
    // The chain takes the browsed folder from the explorer's saved place.
    ToBrowsedFolder();
    explorer->InitSave();
    if (code == kBackup)
      theDialogManager->PushDialog(new BackupChoiceDialog(PopLevels() + 1));
    else
      theDialogManager->PushDialog(new RestoreChoiceDialog(PopLevels() + 1));
    return Continue();
  }
  if (code == kExport || code == kClipExport) {
    ToBrowsedFolder();
    explorer->InitSave();
    theController->DriveSelectMode(1);
    theController->ArchiveWriteMode(0);
    if (code == kClipExport) {
      if (theController->MarkIn().IsInvalid()) {
        Tell("IN NOT DEFINED", "EXPORT CANCELLED");
        return Continue();
      }
      if (theController->MarkOut().IsInvalid()) {
        Tell("OUT NOT DEFINED", "EXPORT CANCELLED");
        return Continue();
      }
    }
    theController->Prefs()->ExportRange(code == kClipExport ? 1 : 4);
    theController->DirtyState(4);
    theDialogManager->PushDialog(new ExportMenuDialog(PopLevels() + 1));
    return Continue();
  }
  // IMPORT and IMPORT CLIP: the selection must hold files.
  bool const wasFolder = explorer->IsDirectory();
  bool folder = false;
  bool file = false;
  LookInside(mode == kRoot, &folder, &file);
  if (!file) {
    if (wasFolder && folder && mode == kEntry)
      TellFor(" NO FILES FOUND", "USE THE '+' KEY", 20);
    else
      Tell(" NO FILES FOUND", "PRESS ANY BUTTON");
    UpdateSelectionName(-1);
    return Continue();
  }
  explorer->InitSave();
  theController->Prefs()->ImportDestination(code == kImport ? 0 : 1);
  theController->DirtyState(4);
  theDialogManager->PushDialog(new ImportChoiceDialog(PopLevels() + 1));
  return Continue();
}

int BrowseFileDialog::ButtonPress(unsigned code) {
  int result = 0;
  if (FollowedTaskKey(code, false, &result)) return result;
  if (dirErr != 0) {
    Printf("Unexpected dirErr %d", dirErr);
    return Cancel();
  }
  int shift = -1;
  bool const keepShift = code == Buttons::UP || code == Buttons::DOWN || code == Buttons::SPACE ||
                         code == kHash || code == kCut || code == kCopy || code == kSlide ||
                         code == kMove || code == kErase || code == kInsertSpace ||
                         code == kPaste || code == kListen;
  if (keepShift) shift = Shift();
  bool const entryKey = code == Buttons::UP || code == Buttons::DOWN || code == Buttons::ENTER ||
                        code == Buttons::PLUS || code == kHash || code == kCut || code == kCopy ||
                        code == kSlide || code == kMove || code == kErase || code == kInsertSpace ||
                        code == kBackup || code == kRestore || code == kExport ||
                        code == kClipExport || code == kImport || code == kImportClip ||
                        Buttons::IsAlphaNum(code);
  if (mode == kBlankDisc && entryKey) {
    Tell("UNFORMATTED DISK", nullptr);
    return CommonEnd(code == Buttons::ENTER ? Buttons::LEFT : code, -1);
  }
  if (Buttons::IsAlphaNum(code)) {
    LetterKey(code, kAny, true);
    return CommonEnd(code, -1);
  }
  switch (code) {
    case Buttons::UP:
    case Buttons::DOWN: {
      Step const step = code == Buttons::UP ? StepUp(&mode, kAny, allowRoot, allowNewFolder, true)
                                            : StepDown(&mode, kAny, allowRoot, true, true);
      // Inside the folder the name keeps its scroll.
      return CommonEnd(code, step != kPlaceChanged && mode == kEntry ? shift : -1);
    }
    case Buttons::ENTER:
      if (mode == kNewFolder) {
        NameNewFolder(kAny);
        CursorOff();
        displayMode = 0;
        UpdateSelectionName(-1);
        return Continue();
      }
      Open(code);
      displayMode = 0;
      UpdateSelectionName(-1);
      return Continue();
    case Buttons::PLUS:
      if (mode != kNewFolder) Open(code);
      return CommonEnd(code, -1);
    case Buttons::MINUS: Up(false); return CommonEnd(code, -1);
    case Buttons::MENUPREV:
      if (mode == kRoot) return Previous();
      if (mode == kBlankDisc) return FieldDialog::ButtonPress(code);
      return Up(true);
    case Buttons::SPACE:
      if (mode == kNewFolder) return CommonEnd(code, -1);
      return Information(code, shift);
    case kHash:
      if (mode == kNewFolder) return CommonEnd(code, -1);
      return Information(code, shift);
    case kCut:
    case kCopy:
    case kSlide:
    case kMove:
      // The multi-file screen is on top now: nothing of the browser is drawn.
      if (mode == kEntry && Mark(code, shift) == 1) return Continue();
      return CommonEnd(code, shift);
    case kErase:
    case kInsertSpace:
      if ((mode == kEntry || mode == kRoot) && Mark(code, shift) == 1) return Continue();
      return CommonEnd(code, shift);
    case kPaste:
    case kListen: {
      int const r = Paste(shift);
      if (r != 0) return r;
      return Continue();
    }
    case kBackup:
    case kRestore:
    case kExport:
    case kClipExport:
    case kImport:
    case kImportClip:
      if (mode == kEntry || mode == kRoot) return Archive(code);
      return CommonEnd(code, -1);
    default: return CommonEnd(code, -1);
  }
}

int BrowseFileDialog::Wheel(int movement, unsigned counter) {
  if (dirErr != 0 || movement == 0 || mode == kBlankDisc)
    return FieldDialog::Wheel(movement, counter);
  bool const inFolder = WheelStep(&mode, movement > 0, kAny, allowRoot, allowNewFolder, false);
  displayMode = 0;
  UpdateSelectionName(inFolder ? Shift() : -1);
  return FieldDialog::Wheel(movement, counter);
}

int BrowseFileDialog::Tick() { return FollowingTick(true); }

int BrowseFileDialog::Accept() {
  Finish();
  return Continue();
}

// ---- marking several entries ------------------------------------------------------------------

DoFilesDialog::DoFilesDialog(CDList<CFileManagementData>& list, int operation,
                             MoDirExplorer* explorer, int selectMode, int entryKind, int popLevels)
    : FileManagementDialog(explorer, popLevels),
      fileList(list),
      operation(operation),
      selectMode(selectMode),
      entryKind(entryKind) {
  dirErr = explorer != nullptr ? explorer->InitCheck() : -1;
  if (dirErr != 0) {
    Printf("DoFilesDialog dir err %d", dirErr);
    if (explorer != nullptr) explorer->DebugDump(0);
    return;
  }
  explorer->GetSelectionName(selName);
  explorer->GetSelectionLongName(longName);
  explorer->GetCurrentDirPath(dirPath);
}

int DoFilesDialog::Shift() const { return nameField != nullptr ? nameField->ShiftX() : -1; }

void DoFilesDialog::AddFamilyFields(char const* title) {
  if (AddMountFailure(dirErr)) return;
  char text[24];
  std::snprintf(text, sizeof text, title, explorer->DeviceName());
  titleField = new StaticField(0, 0, 0, text);
  sizeField = new StaticField(1, 10, 0, "     ");
  markField = new StaticField(2, 15, 0, " ");
  nameField = new ScrollingStaticField(3, 0, 1, 16, ".               ", 0);
  AddField(titleField);
  AddField(sizeField);
  AddField(markField);
  AddField(nameField);
}

void DoFilesDialog::Initialize() {
  FileManagementDialog::Initialize();
  CursorOff();
  UpdateSelectionName(-1);
  if (dirErr != 0) return;
  explorer->InitSave();
  if (selectMode == 1) {
    int const rc = SelectEntry(operation);
    if (rc != 0)
      Tell("CANT SELECT FILE", rc == ERR_WRITE_PROTECTED   ? "WRITE PROTECTED"
                               : rc == ERR_INVALID_CLUSTER ? "COPIED FROM PC"
                                                           : "PRESS ANY BUTTON");
  } else if (selectMode == 2) {
    TellSelected(SelectAll(operation), "", "");
  }
  UpdateSelectionName(-1);
}

void DoFilesDialog::Refresh() {
  FileManagementDialog::Refresh();
  UpdateSelectionName(Shift());
}

int DoFilesDialog::SelectEntry(int op) {
  int const shift = Shift();
  if ((explorer->SelectionFlags() & 1) != 0) {
    Printf("%s is damaged", fullPath);
    return ERR_INVALID_CLUSTER;
  }
  int rc = 0;
  {
    BlinkOpBlock busy(this, " COMPUTING SIZE ");
    rc = theFileSystem->AddEntry(&fileList, fullPath, 1, op, explorer->IsDirectory() ? 1 : 0, 2, 0,
                                 0);
  }
  UpdateSelectionName(shift);
  return rc;
}

int DoFilesDialog::SelectAll(int op) { return MarkEvery(entryKind, op, false); }

int DoFilesDialog::MarkEvery(int kind, int op, bool logFailures) {
  int const shift = Shift();
  UpdateSelectionName(shift);
  std::string const start = fullPath;
  int failed = 0;
  // A walk that began on an entry of another kind ends at the first one it met.
  std::string first;
  // One step: another task's move of a recorder disk's explorer inside it
  // carried the marks on into another folder.
  RTXSemaphoreBlock walk(explorerwalk::WalkLock(explorer));
  for (int guard = 0; guard < 100000; guard++) {
    if (explorer->SelectNextFile(kind, true) != 0) break;
    UpdateSelectionName(shift);
    std::string const here = fullPath;
    if (here == first) break;
    if (first.empty()) first = here;
    int const rc = SelectEntry(op);
    if (rc != 0) {
      if (logFailures) Printf("can't select %s rc %d [%s]", here.c_str(), rc, ErrorText(rc));
      failed++;
    }
    if (here == start) break;
  }
  return failed;
}

void DoFilesDialog::TellSelected(int failed, char const* log0, char const* log1) {
  char line0[32];
  char line1[32];
  std::snprintf(line0, sizeof line0, "%d FLS SELECTED",
                theFileSystem->GetEntryCount(&fileList, operation));
  if (failed > 0)
    std::snprintf(line1, sizeof line1, "%d FLS SKIPPED", failed);
  else
    std::snprintf(line1, sizeof line1, "PRESS ANY BUTTON");
  Printf("%s%s", log0, line0);
  Printf("%s%s", log1, line1);
  Tell(line0, line1);
}

void DoFilesDialog::UpdateSelectionName(int shift) {
  if (dirErr != 0 || nameField == nullptr) return;
  SelectionRead const read = ReadSelection(selName, fullPath, sizeof fullPath, shownName, true);
  longName = read.longName;
  dirPath = read.dirPath;
  CFileManagementData* const entry = read.entry;
  if (selName == nullptr || !read.hasFolder) return;
  char const* const relative = read.folder.c_str();
  char line[1024];
  std::snprintf(line, sizeof line, "%s%s", relative, relative[0] != 0 ? "/" : "");
  int const prefix = static_cast<int>(std::strlen(line));
  char const* name = longName != nullptr ? longName : selName;
  bool const folder = explorer->IsDirectory();
  char* rest = line + prefix;
  int const room = static_cast<int>(sizeof line) - prefix;
  if (folder) {
    FolderText(explorer, name, rest, room);
    if (entryKind != 0) rest[std::strlen(rest) - 1] = 0;
  } else {
    std::snprintf(rest, static_cast<size_t>(room), "%s", name);
  }
  char size[16];
  SizeText(size, entry, folder, fullPath);
  char title[24] = {};
  if (displayMode == 2) {
    PcmTitle(title, sampleRate, bitsPerSample);
  } else {
    displayMode = 0;
    std::snprintf(title, sizeof title,
                  operation == 25   ? "COPY %.1s:  "
                  : operation == 26 ? "MOVE %.1s:  "
                                    : "DELETE %.1s:",
                  explorer->DeviceName());
  }
  if (operation != 25 && operation != 26 && operation != 28 && operation != 29 && operation != 37)
    std::snprintf(title, sizeof title, "BROWSE %.1s:", explorer->DeviceName());
  nameField->Label(line, shift == -1 ? prefix : shift);
  if (operation != 29 && operation != 37 && !fixedTitle) {
    titleField->Label(title);
    titleField->Show();
  }
  nameField->ShowUTF8();
  sizeField->Label(size);
  sizeField->Show();
  markField->Label(entry != nullptr && entry->Operation() != 0 ? "+" : " ");
  markField->Show();
}

void DoFilesDialog::BlankMark() {
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(15, 0, " ", 1);
  if (markField != nullptr) markField->Label(" ");
}

int DoFilesDialog::FamilyKeys(unsigned code, unsigned one, unsigned all, char const* cantLine) {
  int result = 0;
  if (FollowedTaskKey(code, false, &result)) return result;
  if (dirErr != 0) return Cancel();
  if (code != Buttons::LEFT && code != Buttons::RIGHT) UpdateSelectionName(Shift());
  if (code == one) {
    CFileManagementData* entry = explorer->GetCurrentFileListEntry();
    if (entry != nullptr && entry->Operation() == operation) {
      if (SelectEntry(0) == 0)
        BlankMark();
      else
        Tell(" CAN'T DESELECT", "PRESS ANY BUTTON");
    } else {
      int const rc = SelectEntry(operation);
      if (rc == ERR_WRITE_PROTECTED && operation != 25)
        Tell(cantLine, "WRITE PROTECTED");
      else if (rc == ERR_INVALID_CLUSTER)
        Tell(cantLine, "COPIED FROM PC");
      else if (rc != 0)
        Tell(cantLine, "PRESS ANY BUTTON");
    }
  } else if (code == all) {
    CFileManagementData* entry = explorer->GetCurrentFileListEntry();
    if (entry != nullptr && entry->Operation() == operation) {
      theFileSystem->SetEntryOperation(&fileList, 0, 0);
      BlankMark();
    } else if (ConfirmCC("SELECT ALL FILES", "PROCEED?", 1, "NO", "YES") == 1) {
      TellSelected(SelectAll(operation), "", "");
    }
  }
  return DoFilesDialog::ButtonPress(code);
}

int DoFilesDialog::ButtonPress(unsigned code) {
  int result = 0;
  if (FollowedTaskKey(code, false, &result)) return result;
  if (dirErr != 0) return Cancel();
  if (Buttons::IsAlphaNum(code)) {
    if (explorer->SelectNextFile(static_cast<char>(Buttons::ToAscii(code)), entryKind) == 0)
      UpdateSelectionName(Shift());
    return Continue();
  }
  int const shift = Shift();
  if (code == Buttons::UP) {
    if (explorer->SelectPrevFile(entryKind) != 0) Tell("TOP OF DIRECTORY", "PRESS ANY BUTTON");
    UpdateSelectionName(shift);
  } else if (code == Buttons::DOWN) {
    if (explorer->SelectNextFile(entryKind, false) != 0)
      Tell("END OF DIRECTORY", "PRESS ANY BUTTON");
    UpdateSelectionName(shift);
  } else if (code == Buttons::SPACE) {
    TellFreeSpace();
  } else if (code == kHash) {
    CFileManagementData* entry = explorer->GetCurrentFileListEntry();
    if ((explorer->SelectionFlags() & 1) != 0) {
      Printf("%s is damaged", fullPath);
      Tell("CAN'T GET SIZE", "COPIED FROM PC");
      return Continue();
    }
    bool handled = false;
    if (explorer->IsDirectory() &&
        (entry == nullptr || entry->IsCurrent() == 0 || entry->Size() == -1)) {
      displayMode = 0;
      BlinkOpBlock busy(this, " COMPUTING SIZE ");
      theFileSystem->AddEntry(&fileList, fullPath, 1, 0, 1, 2, 0, 0);
      handled = true;
    } else if (!explorer->IsDirectory()) {
      int rate = 0;
      int bits = 0;
      if (ReadSoundFormat(fullPath, &rate, &bits) && displayMode == 0) {
        sampleRate = rate;
        bitsPerSample = bits;
        displayMode = 2;
        handled = true;
      }
    }
    if (handled) {
      UpdateSelectionName(shift);
    } else if (displayMode != 1) {
      displayMode = 1;
      char files[16];
      char bytes[16];
      CountString(files, theFileSystem->GetEntryCount(&fileList, operation));
      FileSystem::SizeString(bytes, theFileSystem->GetEntryTotalSize(&fileList, operation));
      char line[40];
      std::snprintf(line, sizeof line, "%s %s", files, bytes);
      Tell(line, "    SELECTED");
    }
  }
  return FieldDialog::ButtonPress(code);
}

int DoFilesDialog::Wheel(int movement, unsigned counter) {
  if (dirErr == 0 && movement != 0) {
    int const shift = Shift();
    int const moved = movement > 0 ? explorer->SelectPrevFile(entryKind)
                                   : explorer->SelectNextFile(entryKind, false);
    if (moved == 0) UpdateSelectionName(shift);
  }
  return FieldDialog::Wheel(movement, counter);
}

int DoFilesDialog::Tick() {
  int result = 0;
  if (FollowFilesTask(&blinkState, &blinkCount, &result)) return result;
  return FieldDialog::Tick();
}

int DoFilesDialog::Cancel() {
  theFileSystem->SetEntryOperation(&fileList, 0, 0);
  theFileSystem->DelEntry(theFileSystem->FileDeleteList(), "", 1);
  return Dialog::Cancel();
}

// ---- delete, copy, move ---------------------------------------------------------------------

DeleteFilesDialog::DeleteFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                     int selectMode, int entryKind, int popLevels)
    : DoFilesDialog(list, 28, explorer, selectMode, entryKind, popLevels) {}

void DeleteFilesDialog::AddFields() { AddFamilyFields("DELETE %.1s:"); }

int DeleteFilesDialog::ButtonPress(unsigned code) {
  return FamilyKeys(code, kErase, kInsertSpace, "CANT DELETE FILE");
}

int DeleteFilesDialog::Cancel() {
  // The delete list is the task's while it runs.
  if (BackgroundTaskManager::Status() == BackgroundTaskManager::kWatched ||
      BackgroundTaskManager::Status() == BackgroundTaskManager::kCancelRequest) {
    theFileSystem->SetEntryOperation(&fileList, 0, 0);
    return Dialog::Cancel();
  }
  return DoFilesDialog::Cancel();
}

int DeleteFilesDialog::Accept() {
  Printf("DeleteFilesDialog::Accept()");
  FileSystem* const fs = theFileSystem;
  if (TaskLCDOn()) {
    if (!Cancellable(RunningOp())) return Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
    if (!AskToCancelTask()) return Continue();
  }
  int const count = entryKind != 0 ? fileList.numberOfItems() : fs->GetEntryCount(&fileList, 28);
  long long const size = fs->GetEntryTotalSize(&fileList, 28);
  if (count == 0) {
    Tell("NOTHING SELECTED", "PRESS ANY BUTTON");
    return Continue();
  }
  if (ConfirmCountSize(count, size, 0) == 1 &&
      Confirm("CANNOT BE UNDONE", "PROCEED?", 0, "NO", "YES") == 1) {
    fs->ListCopy(*fs->FileDeleteList(), fileList);
    fs->SetEntryOperation(&fileList, 0, 0);
    // Read before the job starts: it removes the entries as it deletes them.
    FileVolume* source = fs->GetEntrySrcVolume(fs->FileDeleteList());
    BackgroundTaskManager::Status(BackgroundTaskManager::kWatched);
    if (theBackgroundTaskManager != nullptr)
      theBackgroundTaskManager->QueueEvent(MorvuEvent(28, 0, 0, 0, nullptr), 0);
    int id = source != nullptr ? source->VolumeID() : DriveID();
    if (id == 8) id = FileSystem::kHostDVDID;
    char line[24];
    std::snprintf(line, sizeof line, "DELETE FILES: %c:", FileSystem::VolumeToLetter(id));
    if (theDisplay != nullptr) {
      char row[17];
      std::snprintf(row, sizeof row, "%-16.16s", line);
      theDisplay->Lcd()->WriteString(0, 0, row, 1);
      theDisplay->Lcd()->WriteString(0, 1, "                ", 1);
    }
    return Continue();
  }
  Printf("Delete cancelled");
  fs->SetEntryOperation(&fileList, 0, 0);
  fs->DelEntry(fs->FileDeleteList(), "", 1);
  return Message("DELETE CANCELLED", "PRESS ANY BUTTON", 1);
}

int DoFilesDialog::AcceptPaste(bool move) {
  FileSystem* const fs = theFileSystem;
  char* name = nullptr;
  char* folder = nullptr;
  explorer->GetConvertedName(name);
  explorer->GetCurrentDirPath(folder);
  Printf("%s::Accept()  Selected:%s   CurrentDir:%s\n",
         move ? "MoveFilesDialog" : "CopyFilesDialog", name != nullptr ? name : "",
         folder != nullptr ? folder : "");
  int const count = fs->GetEntryCount(&fileList, operation);
  long long const size = fs->GetEntryTotalSize(&fileList, operation);
  if (count == 0) {
    Tell("NOTHING SELECTED", "PRESS ANY BUTTON");
    return Continue();
  }
  if (move) explorer->InitClear();
  char files[16];
  char bytes[16];
  CountString(files, count);
  FileSystem::SizeString(bytes, size);
  char line[40];
  std::snprintf(line, sizeof line, move ? "%s/%s" : "%s %s", files, bytes);
  theDialogManager->PushDialog(new MessageTimeoutDialog(line, "BROWSE TO PASTE", 0, 80));
  theDialogManager->ProcessDialog();
  fs->ListCopy(*fs->FileCopyList(), fileList);
  fs->SetEntryOperation(&fileList, 0, 0);
  Finish();
  return PopLevels();
}

CopyFilesDialog::CopyFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                 int selectMode, int popLevels)
    : DoFilesDialog(list, 25, explorer, selectMode, 0, popLevels) {}

void CopyFilesDialog::AddFields() { AddFamilyFields("COPY %.1s:"); }

int CopyFilesDialog::ButtonPress(unsigned code) {
  return FamilyKeys(code, kCopy, kCut, "CAN'T COPY FILE");
}

int CopyFilesDialog::Accept() { return AcceptPaste(false); }

MoveFilesDialog::MoveFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                 int selectMode, int popLevels)
    : DoFilesDialog(list, 26, explorer, selectMode, 0, popLevels) {}

void MoveFilesDialog::AddFields() { AddFamilyFields("MOVE %.1s:"); }

int MoveFilesDialog::ButtonPress(unsigned code) {
  return FamilyKeys(code, kMove, kSlide, "CAN'T MOVE FILE");
}

int MoveFilesDialog::Accept() { return AcceptPaste(true); }

// ---- picking several files ------------------------------------------------------------------

SelectFilesDialog::SelectFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                     int popLevels)
    : DoFilesDialog(list, 29, explorer, 0, 0, popLevels) {}

SelectFilesDialog::~SelectFilesDialog() {
  if (dirErr == 0 && explorer != nullptr && explorer->OpenParentDirectory() == 0)
    explorer->InitSave();
}

void SelectFilesDialog::AddFields() { AddFamilyFields("          "); }

void SelectFilesDialog::Initialize() {
  DoFilesDialog::Initialize();
  CursorOff();
  displayMode = 2;
  if (dirErr != 0) return;
  if (explorer->OpenCurrentDirectory() == 0) explorer->SelectFirstFile(1);
  UpdateSelectionName(-1);
}

void SelectFilesDialog::UpdateSelectionName(int shift) {
  displayMode = 2;
  DoFilesDialog::UpdateSelectionName(shift);
}

int SelectFilesDialog::SelectAll(int op) { return MarkEvery(1, op, true); }

int SelectFilesDialog::ButtonPress(unsigned code) {
  int result = 0;
  if (FollowedTaskKey(code, false, &result)) return result;
  if (dirErr != 0) return Cancel();
  if (code != Buttons::LEFT && code != Buttons::RIGHT) UpdateSelectionName(Shift());
  bool const shifted = theDialogManager != nullptr && theDialogManager->IsShifted() != 0;
  if (code == Buttons::MINUS) {
    if (shifted) {
      theFileSystem->SetEntryOperation(&fileList, 0, 0);
      BlankMark();
    } else if (SelectEntry(0) == 0) {
      BlankMark();
    } else {
      Tell(" CAN'T DESELECT", "PRESS ANY BUTTON");
    }
  } else if (code == Buttons::PLUS && shifted) {
    if (ConfirmCC("SELECT ALL FILES", "PROCEED?", 1, "NO", "YES") == 1)
      TellSelected(SelectAll(operation), "selected files: ", "skipped files: ");
  } else if (code == Buttons::PLUS) {
    int const rc = SelectEntry(operation);
    if (rc != 0) {
      Printf("can't select file rc %d [%s]", rc, ErrorText(rc));
      Tell("NOT A VALID FILE", "CANT SELECT FILE");
    }
  }
  return DoFilesDialog::ButtonPress(code);
}

int SelectFilesDialog::Accept() { return Dialog::Accept(); }
