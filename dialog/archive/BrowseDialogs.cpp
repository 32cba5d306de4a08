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
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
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

}  // namespace

// ---- the drive chooser ------------------------------------------------------------------------

BrowserDialog::BrowserDialog(int popLevels)
    : ArchiveDeviceDialog(popLevels, 1, true, true, true, false, true, true, false, "BROWSE:") {}

void BrowserDialog::AddFields() {
  ArchiveDeviceDialog::AddFields();
  capacityField = new StaticField(9, 10, 0, "     ");
  AddField(capacityField);
}

void BrowserDialog::Initialize() {
  ArchiveDeviceDialog::Initialize();
  // Without drives the chooser's own message is on top.
  if (DeviceCount() > 0) Refresh();
}

// AddFields creates capacityField, so a Refresh that comes earlier stops after the base part. A
// capacity of -1 covers both no chosen drive and a drive without a known figure; the five blanks
// then overwrite what the previous drive left on the display.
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

// While DVD_status is negative the wheel is swallowed here, and ButtonPress lets only CANCEL and
// MENUPREV through, so the drive choice cannot change but the user can still leave.
int BrowserDialog::Wheel(int movement, unsigned counter) {
  if (DVD_status < 0) return Continue();
  int const result = ArchiveDeviceDialog::Wheel(movement, counter);
  Refresh();
  return result;
}

// The base class handles the key first and its result is what gets returned; the switch only adds
// display work. File keys have no meaning before a drive is chosen and get a hint. ENTER, CANCEL
// and MENUPREV skip the redraw: Accept pushes the browser, and a Refresh after that would draw the
// capacity over it.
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

// Opens the browser on the chosen drive. The ids and the letter are copied out of the device
// record before the base Accept runs, so nothing after that call depends on the record. A negative
// base result stops here without a browser.
int BrowserDialog::Accept() {
  CStorageDeviceData* d = Chosen();
  if (d == nullptr) return ArchiveDeviceDialog::Accept() < 0 ? Continue() : Continue();
  int const id = d->VolumeID();
  int const beos = d->DeviceID();
  char letter[8];
  std::snprintf(letter, sizeof letter, "%s", d->Letter());
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  // The root entry is withheld only when both conditions hold. A mounted audio volume with
  // MORVU_expertFlag 0 gives root = false; the same volume with the flag at 1, or any other drive,
  // gives true.
  bool const root = !(IsMountedAudioVolume(id) && MORVU_expertFlag == 0);
  // The new dialog must close this one as well when its chain completes, hence one level more:
  // with 2 levels here, the browser gets 3.
  int const pop = PopLevels() + 1;
  FileSystem* const fs = theFileSystem;
  if (FileSystem::IsNetworkDrive(id)) {
    int result = 0;
    // On false the helper has put the value to return into result. The explorer is touched only
    // once the mount stands. Its device name "N" then serves as the drive letter in titles and
    // paste destinations.
    if (!NetworkDriveMounted<ServerBrowseFileUserNameDialog>(this, &result, 0)) return result;
    MoDirExplorer* explorer = fs->NetExplr(0);
    explorer->DeviceID(id);
    explorer->DeviceName("N");
    BlinkOpBlock busy(this, "    READING     ");
    theDialogManager->PushDialog(new BrowseFileDialog(explorer, pop, true, root));
    return Continue();
  }
  MoDirExplorer* explorer = nullptr;
  // SCSI drives are looked up by volume id, the others by their platform device number, which must
  // be positive. If neither applies or the lookup yields null, no browser opens and the chooser
  // stays.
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

// After a mount failure none of the three fields is created, so nameField stays null.
// UpdateSelectionName tests for that as well as for dirErr; code that draws these fields elsewhere
// needs the same guard.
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

// A blank disc has no folder to go back to, so mode stays kBlankDisc and neither the saved place
// nor the file lists are touched. Otherwise RestorePlace decides the starting mode, and it must
// run before the first UpdateSelectionName, which draws according to mode.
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

// Passing the current shift keeps a long name where the user scrolled it; -1 would send it back to
// its starting position.
void BrowseFileDialog::Refresh() {
  FileManagementDialog::Refresh();
  UpdateSelectionName(Shift());
}

// The one place that draws name, size and title, all derived afresh from the explorer's selection,
// mode and displayMode. It also refills selName and fullPath, which Mark and Information rely on,
// so it has to run after a move of the selection and before those members are used.
void BrowseFileDialog::UpdateSelectionName(int shift) {
  if (dirErr != 0 || nameField == nullptr) return;
  SelectionRead const read = ReadSelection(selName, fullPath, sizeof fullPath, shownName, false);
  char const* const longName = read.longName;
  char const* const relative = read.folder.c_str();
  CFileManagementData* const entry = read.entry;
  if (mode != kBlankDisc && (selName == nullptr || !read.hasFolder)) return;
  // Drawing has a side effect: each redraw off a blank disc saves the explorer's place. Code that
  // needs another place saved, as Archive does, must move the explorer and call InitSave again
  // itself.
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
  // displayMode picks the title: 1 the entry's count, 2 the sound format, otherwise the drive
  // letter. Mode 2 shows sampleRate and bitsPerSample as last filled, so it may be set only after
  // ReadSoundFormat has succeeded. A missing entry passes -1 as its count.
  if (displayMode == 1) {
    CountString(title, entry != nullptr ? entry->Count() : -1);
  } else if (displayMode == 2) {
    PcmTitle(title, sampleRate, bitsPerSample);
  } else {
    std::snprintf(title, sizeof title, "BROWSE %.1s: ", explorer->DeviceName());
  }
  // A shift of -1 means "start at the name": the line is then shown from the offset PlaceLine
  // returned. With a prefix of 6, shift -1 shows from 6, while shift 9 keeps 9.
  nameField->Label(line, shift == -1 ? prefix : shift);
  nameField->ShowUTF8();
  titleField->Label(title);
  titleField->Show();
  if (sized) {
    sizeField->Label(size);
    sizeField->Show();
  }
}

// The usual way out of a key. Any key but kHash drops the title back to the drive letter, since
// kHash toggles displayMode and needs it kept. LEFT and RIGHT are not redrawn here, because a
// redraw with shift -1 would undo the scrolling; the base class gets them untouched.
int BrowseFileDialog::CommonEnd(unsigned code, int shift) {
  if (code != kHash) displayMode = 0;
  if (code != Buttons::LEFT && code != Buttons::RIGHT) UpdateSelectionName(shift);
  return FieldDialog::ButtonPress(code);
}

// Only a file inside a folder is refused; directories and the other modes go to OpenSelected. The
// callers ignore the result and redraw themselves.
int BrowseFileDialog::Open(unsigned code) {
  (void)code;
  if (mode == kEntry && !explorer->IsDirectory())
    Tell(" NO MORE LEVELS ", nullptr);
  else
    OpenSelected(kAny);
  return Continue();
}

// At the top level the two keys part: MENUPREV leaves the dialog through Previous, MINUS only gets
// the message and stays.
int BrowseFileDialog::Up(bool menuPrev) {
  if (!UpOneLevel()) {
    if (menuPrev) return Previous();
    Tell(" NO MORE LEVELS ", nullptr);
  }
  displayMode = 0;
  UpdateSelectionName(-1);
  return Continue();
}

// SPACE reports the drive's free space; kHash asks about the selection. For a folder the first
// press computes the size if there is no current figure, and later presses switch the title:
// displayMode 0 becomes 1 and shows the count, the next press returns it to 0. A sound file
// switches between 0 and 2 the same way.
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
      // A trailing slash goes first, or the cut for the root entry would remove only that slash.
      // In kRoot mode "/a/b/" becomes "/a/b" and then "/a"; in the other modes it stops at "/a/b".
      // The test n > 1 leaves a lone "/" intact.
      if (n > 1 && path[n - 1] == '/') path[n - 1] = 0;
      if (mode == kRoot) {
        if (char* slash = std::strrchr(path, '/')) *slash = 0;
      }
      theFileSystem->AddEntry(theFileSystem->FileList(DriveID()), path, 1, 0, 1, 2, 0, 0);
      // The selection is set again by name, so that the redraw in CommonEnd reads the entry whose
      // size was just computed.
      explorer->SelectFile(selName, kAny);
    } else {
      displayMode = displayMode == 1 ? 0 : 1;
    }
  } else if (ReadSoundFormat(fullPath, &sampleRate, &bitsPerSample)) {
    displayMode = displayMode == 2 ? 0 : 2;
  }
  return CommonEnd(code, shift);
}

// True means "go on". That includes a running task that cannot be cancelled, for which no question
// is asked, so a caller that must not run beside such a task has to test for it first, as Paste
// does.
bool BrowseFileDialog::AskToCancelRunning() {
  if (!TaskLCDOn() || !Cancellable(RunningOp())) return true;
  return AskToCancelTask();
}

// Starts a delete, move or copy from the selection. A result of 1 tells ButtonPress that a
// multi-file screen was pushed and nothing here may be drawn; after any other result the browser
// is still on top and redraws through CommonEnd.
int BrowseFileDialog::Mark(unsigned code, int shift) {
  FileSystem* const fs = theFileSystem;
  bool const del = code == kErase || code == kInsertSpace;
  bool const move = code == kSlide || code == kMove;
  // 25 and 26 must agree with the operations in kCopyKind and kMoveKind, as the pushed dialogs
  // work under those numbers; 28 marks entries for deletion.
  int const op = del ? 28 : move ? 26 : 25;
  // Copying from a mounted audio volume is allowed; only the operations that would remove files
  // from it are refused.
  if ((del || move) && IsMountedAudioVolume(DriveID())) {
    Tell(move ? "CAN'T MOVE FROM" : "CANT DELETE FROM", " A MOUNTED DISK ");
    return Continue();
  }
  if (!AskToCancelRunning()) return Continue();
  CDList<CFileManagementData>* const list = fs->FileList(DriveID());
  // Operation 0 clears earlier marks in the drive's list, so a new job does not pick up entries
  // left from one that was abandoned.
  fs->SetEntryOperation(list, 0, 0);
  if (del) fs->DelEntry(fs->FileDeleteList(), "", 1);
  explorer->GetSelectionName(selName);
  if (selName == nullptr || selName[0] == 0 || std::strcmp(selName, ".") == 0) {
    Tell("NO FILE SELECTED ", "PRESS ANY BUTTON");
    return Continue();
  }
  char const* cant = del ? "CANT DELETE FILE" : move ? "CAN'T MOVE FILE" : "CAN'T COPY FILE";
  // Select mode 1 stands for the one selected entry, 2 for all files. With shift held the damage
  // test and the trial marking below are skipped, since they concern the single selection, and the
  // user's answer decides alone.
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
    // Delete and move mark the entry already here, so a write-protected or damaged item is refused
    // before any screen is pushed. A copy leaves its source in place and goes to its dialog
    // without this step.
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

// Refusals come first, then the confirmation, then the name: an open disc, too little room on the
// disc, too little room for staging. Nothing is written until CopyToBurnableDisk is called with a
// valid name.
int BrowseFileDialog::BurnToDisc(int operation, int count, long long total) {
  FileSystem* const fs = theFileSystem;
  if (fs->IsOpenCD_DA(DriveID())) {
    Tell(" CAN'T PASTE TO ", "   OPEN CD-R    ");
    return Continue();
  }
  long long const capacity = BurnDiscRoom();
  // A negative capacity means the room is unknown and the test is skipped. With 700 units of room
  // a total of 800 is refused, and 700 exactly still fits.
  if (capacity >= 0 && total > capacity) {
    char line[32];
    OverLimitLine(total, capacity, line, sizeof line);
    Tell("DATA DOESN'T FIT", line);
    return Continue();
  }
  // The files are staged on the system disk before the image is made.
  int const system = fs->GetSystemDeviceID();
  char drive[8];
  std::snprintf(drive, sizeof drive, "%c:", FileSystem::VolumeToLetter(system));
  long long const free = fs->FreeBytes(drive);
  // Either figure being negative means unknown and lets the job pass. The message names the
  // shortfall, not the total: 100 free for a total of 150 reports 50 extra required.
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
  // Cleared before the dialog gets its address, so a name screen that is left without setting it
  // counts as a failure. The value may be read only after ProcessDialog has returned.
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

// Moves the explorer's selection from an entry to the folder that contains it. At the top there is
// no parent to open, and the root directory is selected instead. Callers must treat the old
// selection as gone.
void BrowseFileDialog::ToBrowsedFolder() {
  if (explorer->OpenParentDirectory() != 0) explorer->SelectRootDirectory();
}

// Pastes what the copy list holds into the browsed folder. The checks run from cheap refusals to
// the user's confirmation, and the explorer is moved only after that, so a refused paste leaves
// the selection where it was.
int BrowseFileDialog::Paste(int shift) {
  (void)shift;
  FileSystem* const fs = theFileSystem;
  if (IsMountedAudioVolume(DriveID())) {
    Tell(" CAN'T WRITE TO ", " A MOUNTED DISK ");
    return Continue();
  }
  if (TaskLCDOn()) {
    // This test has to precede AskToCancelRunning, which answers true for a task that cannot be
    // cancelled and would let the paste start beside it.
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
  // A blank disc branches off before the read-only and free-space tests, which ask about a mounted
  // file system; BurnToDisc makes its own room checks.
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
  // The order matters: once the explorer stands on the browsed folder, GetCurrentDirPath yields
  // the path above it and GetSelectionName its own name. Joined, device "C", path "/A" and name
  // "B" give "C:/A/B"; for a top name the path alone is used, "C:/A". Path and name are each cut
  // at 120 characters.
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
  // This result is shown as a recursive copy and nothing is copied. The explorer was moved to the
  // parent level above, so the folder is opened again and mode set to kEntry before the redraw.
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

// Backup and restore push their wizards, the exports and imports a main screen, each with one pop
// level more. The exports and wizards work on the browsed folder and step out to it first; the
// imports keep the selection, because that is what they read.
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
    // Both marks are checked before ExportRange is written, so a cancelled clip export leaves the
    // range preference as it was.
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
    MAINDIAL_PushScreen(MainScreen::kExportMenu, {.popLevels = PopLevels() + 1});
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
  MAINDIAL_PushScreen(MainScreen::kImportChoice, {.popLevels = PopLevels() + 1});
  return Continue();
}

// Keys for a followed task are taken first, then a directory error closes the dialog, then the
// blank disc and letter keys are dealt with. The switch can therefore count on a readable
// directory, and its entry keys on a mode other than kBlankDisc.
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
  // The shift is taken before any handler moves the selection or redraws. Keys outside this set
  // keep -1, so the name starts from its beginning again.
  if (keepShift) shift = Shift();
  bool const entryKey = code == Buttons::UP || code == Buttons::DOWN || code == Buttons::ENTER ||
                        code == Buttons::PLUS || code == kHash || code == kCut || code == kCopy ||
                        code == kSlide || code == kMove || code == kErase || code == kInsertSpace ||
                        code == kBackup || code == kRestore || code == kExport ||
                        code == kClipExport || code == kImport || code == kImportClip ||
                        Buttons::IsAlphaNum(code);
  if (mode == kBlankDisc && entryKey) {
    Tell("UNFORMATTED DISK", nullptr);
    // ENTER is handed on as LEFT, so the base class never sees an ENTER on a blank disc. As a LEFT
    // it also skips the redraw in CommonEnd.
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
    // ENTER opens or creates here and returns without reaching FieldDialog, unlike PLUS, which
    // opens and then goes on through CommonEnd.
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
    // The root entry leaves the dialog at once, a blank disc leaves the key to the base class, and
    // elsewhere the key climbs one level and exits only when there is none left.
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
      // Deleting is also accepted on the root entry, while copy and move need an entry inside a
      // folder.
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

// WheelStep may change mode, and its result tells whether the name may keep its scroll; otherwise
// the new name starts from its beginning. The base class still gets the movement afterwards.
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

// ---- copy, move -----------------------------------------------------------------------------

PasteFilesDialog::PasteFilesDialog(Kind const& kind, CDList<CFileManagementData>& list,
                                   MoDirExplorer* explorer, int selectMode, int popLevels)
    : DoFilesDialog(list, kind.operation, explorer, selectMode, 0, popLevels), kind(kind) {}

void PasteFilesDialog::AddFields() { AddFamilyFields(kind.title); }

int PasteFilesDialog::ButtonPress(unsigned code) {
  return FamilyKeys(code, kind.markOne, kind.markAll, kind.cantLine);
}

int PasteFilesDialog::Accept() { return AcceptPaste(kind.move); }

namespace {
// Copy and move share PasteFilesDialog; these records hold all that differs: operation number,
// title, the two marking keys, the refusal line and whether Accept moves.
PasteFilesDialog::Kind const kCopyKind{25, "COPY %.1s:", kCopy, kCut, "CAN'T COPY FILE", false};
PasteFilesDialog::Kind const kMoveKind{26, "MOVE %.1s:", kMove, kSlide, "CAN'T MOVE FILE", true};
}  // namespace

CopyFilesDialog::CopyFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                 int selectMode, int popLevels)
    : PasteFilesDialog(kCopyKind, list, explorer, selectMode, popLevels) {}

MoveFilesDialog::MoveFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                 int selectMode, int popLevels)
    : PasteFilesDialog(kMoveKind, list, explorer, selectMode, popLevels) {}

// ---- picking several files ------------------------------------------------------------------

SelectFilesDialog::SelectFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                     int popLevels)
    : DoFilesDialog(list, 29, explorer, 0, 0, popLevels) {}

// Initialize stepped into the folder, so closing steps out one level and saves that place for
// whoever uses the explorer next. Nothing is saved if the step fails. The explorer must outlive
// this dialog.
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

// Set again before each draw, so a displayMode changed by inherited key handling does not alter
// this screen.
void SelectFilesDialog::UpdateSelectionName(int shift) {
  displayMode = 2;
  DoFilesDialog::UpdateSelectionName(shift);
}

int SelectFilesDialog::SelectAll(int op) { return MarkEvery(1, op, true); }

// PLUS marks and MINUS unmarks, with shift for all files at once. Unmarking is the same call with
// operation 0, while marking uses the dialog's own, 29. After a refusal the key still goes on to
// DoFilesDialog, like the others.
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

// Goes straight to Dialog's Accept and past that of DoFilesDialog: this screen only marks entries,
// and the list it was given carries the result.
int SelectFilesDialog::Accept() { return Dialog::Accept(); }
