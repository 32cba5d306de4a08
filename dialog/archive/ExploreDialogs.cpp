// The folder picker of one drive and the pickers of the export and import chains built on it.
#include "dialog/archive/ExploreDialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/disk/DebugDialogs.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/export/TemplateDialogs.h"
#include "dialog/system/SoftwareUpdate.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/StaticField.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

using namespace filemanager;

namespace {

// The kind filter for the folder pickers: their steps, letter keys and first-entry searches all
// pass it. The file picker further down passes kEntries instead, which is the main difference
// between the two walks.
constexpr int kFolders = MoDirExplorer::kFolderKind;

}  // namespace

ExploreDirDialog::ExploreDirDialog(MoDirExplorer* explorer, int popLevels, bool allowNewFolder,
                                   bool allowRoot)
    : DriveBrowsingDialog(explorer, popLevels, allowNewFolder, allowRoot, "ExploreDirDialog") {}

// After a mount failure the name field is not created here, so UpdateSelectionName has to test
// nameField before using it.
void ExploreDirDialog::AddFields() {
  if (AddMountFailure(dirErr)) return;
  AddField(new StaticField(0, 0, 0, "SELECT FOLDER:"));
  nameField = new ScrollingStaticField(1, 0, 1, 16, ".               ", 0);
  AddField(nameField);
}

// Puts the picker back on the place that InitSave recorded earlier and derives the mode from
// whatever is selected there. On a drive error nothing is restored. A blank disc has no folders to
// restore, so it only gets its prompt line.
void ExploreDirDialog::Initialize() {
  FileManagementDialog::Initialize();
  CursorOff();
  if (dirErr != 0) return;
  if (mode != kBlankDisc) {
    int status = explorer->InitRestore(volume);
    // The restored place can be a file, for instance when a file picker used this explorer before.
    // Climbing to the parent makes the selection a folder, as this picker needs. The top entry is
    // left alone, since there is nothing above it.
    if (status == 0 && !explorer->IsDirectory() && explorer->GetSelectionName(selName) == 0 &&
        !IsTopName(selName))
      status = explorer->OpenParentDirectory();
    // A failed restore, a failed climb or a missing name all end here. The picker then starts at
    // the top of the drive if that may be chosen, otherwise on the first folder.
    if (status != 0 || explorer->GetSelectionName(selName) != 0 || selName == nullptr) {
      if (allowRoot)
        explorer->SelectRootDirectory();
      else
        explorer->SelectFirstFile(kFolders);
    }
    // The name is read again because the fallback may have moved the selection, and the mode must
    // describe the final one.
    explorer->GetSelectionName(selName);
    if (IsTopName(selName)) {
      mode = allowRoot ? kRoot : kNewFolder;
      if (allowRoot) explorer->SelectRootDirectory();
    } else {
      mode = kFolder;
    }
  }
  UpdateSelectionName(-1);
}

// Redraws the place line and saves the place, so it has to run after each change of selection or
// mode. A shift of -1 scrolls to the prefix that PlaceLine returns; another value, such as 5, is
// used as the scroll position itself. If the explorer cannot give a name or folder, the old line
// stays and nothing is saved.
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
  relative = relCopy;
  explorer->InitSave();
  // A climb can land on the top entry while the mode still says folder. Correcting it here lets
  // the key handlers rely on the mode afterwards.
  if (mode == kFolder && IsTopName(selName)) mode = kRoot;
  char line[1024];
  int const prefix = PlaceLine(line, static_cast<int>(sizeof line), relative,
                               longName != nullptr ? longName : selName);
  nameField->Label(line, shift == -1 ? prefix : shift);
  nameField->ShowUTF8();
}

// The busy block lasts until the method returns, so its message covers the whole read of the root
// directory.
void ExploreDirDialog::EnterRoot() {
  BlinkOpBlock busy(this, "    READING     ");
  explorer->OpenRootDirectory();
}

// The order of the tests matters: a followed background task gets the key first, then a drive
// error turns any key into a cancel, then a blank disc refuses browsing keys. Only after these is
// it certain that there is a folder place to move in.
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
    // On a blank disc only MINUS continues to the switch below, where it may climb a level. ENTER
    // goes to the base class, so a blank disc can still be accepted as the target.
    if (code != Buttons::MINUS) return FieldDialog::ButtonPress(code);
  }
  // Read before the selection moves, because the redraw gives the field a new label and scroll
  // position.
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
      // On the new-folder entry ENTER asks for a name and stays in the picker. This keeps Accept
      // from being reached through ENTER while no real folder is selected.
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
      // PLUS goes one level down. From the top, the first folder is selected if there is one; an
      // empty drive falls to the new-folder entry where that is allowed, and otherwise returns to
      // the top with a message. On the new-folder entry itself PLUS only redraws.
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

// A movement of zero is passed on without touching the selection. On a blank disc the turn is
// answered with a message, yet still handed to the base class.
int ExploreDirDialog::Wheel(int movement, unsigned counter) {
  if (dirErr != 0 || movement == 0) return FieldDialog::Wheel(movement, counter);
  if (mode == kBlankDisc) {
    Tell("UNFORMATTED DISK", nullptr);
    UpdateSelectionName(-1);
    return FieldDialog::Wheel(movement, counter);
  }
  // Only the direction is used: a movement of 1 and one of 5 both make a single WheelStep call.
  // The scroll is kept while the step stays among the folders, and otherwise returns to the start
  // of the name.
  bool const inFolder = WheelStep(&mode, movement > 0, kFolders, allowRoot, allowNewFolder, true);
  UpdateSelectionName(inFolder ? Shift() : -1);
  return FieldDialog::Wheel(movement, counter);
}

int ExploreDirDialog::Tick() { return FollowingTick(false); }

// Tells whether the chosen place directly holds a file, and shows the refusal itself, so a caller
// only has to stay on the screen when it gets false. Modes other than folder and root pass
// unchecked.
bool ExploreDirDialog::HoldsFiles() {
  if (mode != kFolder && mode != kRoot) return true;
  bool const root = mode == kRoot;
  bool folder = false;
  bool file = false;
  LookInside(root, &folder, &file);
  // LookInside has used the explorer to search, so the place is saved again before either outcome.
  explorer->InitSave();
  if (file) return true;
  // The '+' hint appears only when a folder below the top has sub-folders but no files, because
  // going deeper may help there. At the top, or in an empty folder, the plain message is shown.
  if (!folder || root)
    Tell(" NO FILES FOUND", "PRESS ANY BUTTON");
  else
    TellFor(" NO FILES FOUND", "USE THE '+' KEY", 20);
  UpdateSelectionName(-1);
  return false;
}

// The shared first gate of the derived pickers. It returns -1 for a damaged directory after
// showing the message, and the derived Accept methods test for a negative result and stay on the
// screen.
int ExploreDirDialog::Accept() {
  if (mode == kNewFolder) Printf("ExploreDirDialog::Accept()  Should never get here!");
  // Bit 0 of the flags marks the damage, whatever the other bits say: flags of 3 are refused,
  // flags of 2 pass.
  if (explorer != nullptr && (explorer->SelectionFlags() & 1) != 0) {
    Printf("Directory is damaged");
    Tell("CAN'T SELECT DIR", "PRESS ANY BUTTON");
    return -1;
  }
  return Dialog::Accept();
}

// ---- the export and import pickers ------------------------------------------------------

ExportExploreDirDialog::ExportExploreDirDialog(MoDirExplorer* explorer, int popLevels,
                                               bool allowNewFolder, bool allowAudio)
    : ExploreDirDialog(explorer, popLevels, allowNewFolder, true), allowAudio(allowAudio) {}

int ExportExploreDirDialog::Accept() {
  if (explorer == nullptr || dirErr != 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  if (!allowAudio && IsMountedAudioVolume(DriveID()))
    return Message(" CAN'T WRITE TO ", " A MOUNTED DISK ", 0);
  LogAccept(explorer, "ExportExploreDirDialog");
  // If the selection lies within a backup, this call moves the explorer out of it and returns
  // true. The place is saved before the result is tested, so after the refusal the picker shows
  // the folder outside the backup and ENTER can be tried again there.
  bool const backedOut = BackOutOfBackups(1);
  explorer->InitSave();
  if (backedOut) {
    TellFor("  CAN'T EXPORT  ", "WITHIN A BACKUP ", 20);
    UpdateSelectionName(-1);
    return Continue();
  }
  // The damage check comes after backing out, so it examines the folder that will really be used.
  if (ExploreDirDialog::Accept() < 0) return Continue();
  // The folder stays the cursor's selection: the export goes inside it.
  explorer->InitSave();
  return Export_RangeStep(this);
}

// ---- the backup chains' folders ---------------------------------------------------------

BackupExploreDirDialog::BackupExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, true, true) {}

// Refuses a place within a backup in the same way as the export picker, leaving the selection
// outside it. The next screen gets one pop level more than this one, so that closing the chain
// also removes this picker.
int BackupExploreDirDialog::Accept() {
  if (explorer == nullptr || dirErr != 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  LogAccept(explorer, "BackupExploreDirDialog");
  bool const backedOut = BackOutOfBackups(1);
  explorer->InitSave();
  if (backedOut) {
    TellFor("  CAN'T BACKUP  ", "WITHIN A BACKUP ", 20);
    UpdateSelectionName(-1);
    return Continue();
  }
  if (ExploreDirDialog::Accept() < 0) return Continue();
  theDialogManager->PushDialog(new BackupChoiceDialog(PopLevels() + 1));
  return Continue();
}

namespace {

// The restore, delete and recover folders: a data-set folder is left for
// the folder that holds it, and the chain goes on from there.
template <class NextStep>
int BackupsFolder(ExploreDirDialog* picker, MoDirExplorer* explorer, char const* who,
                  bool logTwice) {
  LogAccept(explorer, who);
  // The result is ignored on purpose: unlike export and backup, these chains may start within a
  // backup and simply continue from the folder around it.
  picker->BackOutOfBackups(1);
  explorer->InitSave();
  // The call is qualified to bypass virtual dispatch. A plain Accept() would enter the derived
  // picker's own Accept, which calls this function again, without end.
  if (picker->ExploreDirDialog::Accept() < 0) return picker->Continue();
  // The first log shows where the user pressed ENTER; this one shows the place after backing out.
  if (logTwice) LogAccept(explorer, who);
  theDialogManager->PushDialog(new NextStep(picker->PopLevels() + 1));
  return picker->Continue();
}

}  // namespace

RestoreExploreDirDialog::RestoreExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, false, true) {}

int RestoreExploreDirDialog::Accept() {
  // BackupsFolder uses the explorer without testing it, so a null explorer or a drive error must
  // be turned away first.
  if (explorer == nullptr || dirErr != 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  return BackupsFolder<RestoreChoiceDialog>(this, explorer, "RestoreExploreDirDialog", false);
}

DiscardFileExploreDirDialog::DiscardFileExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, false, true) {}

int DiscardFileExploreDirDialog::Accept() {
  if (explorer == nullptr || dirErr != 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  return BackupsFolder<DiscardDataSetsDialog>(this, explorer, "DiscardFileExploreDirDialog", false);
}

SalvageFileExploreDirDialog::SalvageFileExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, false, true) {}

int SalvageFileExploreDirDialog::Accept() {
  if (explorer == nullptr || dirErr != 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  return BackupsFolder<SalvageDataSetsDialog>(this, explorer, "SalvageFileExploreDirDialog", true);
}

ImportExploreDirDialog::ImportExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, false, true) {}

int ImportExploreDirDialog::Accept() {
  if (ExploreDirDialog::Accept() < 0) return Continue();
  LogAccept(explorer, "ImportExploreDirDialog");
  // The refusal has already been shown by HoldsFiles, so this only keeps the picker open.
  if (!HoldsFiles()) return Continue();
  // The preference value 2 inserts the destination screen; with any other value the chain goes
  // straight to the choice of what to import.
  if (theController->Prefs()->ImportDestination() == 2)
    theDialogManager->PushDialog(new ImportToDialog(PopLevels() + 1));
  else
    theDialogManager->PushDialog(new ImportChoiceDialog(PopLevels() + 1));
  return Continue();
}

int SaveDebugExploreDirDialog::Accept() {
  if (ExploreDirDialog::Accept() < 0) return Continue();
  LogAccept(explorer, "SaveDebugExploreDirDialog");
  if (IsMountedAudioVolume(DriveID())) {
    Tell(" CAN'T WRITE TO ", " A MOUNTED DISK ");
    return Continue();
  }
  theDialogManager->PushDialog(new SaveDebugDescDialog(explorer, mode, PopLevels() + 1, 0));
  return Continue();
}

// ---- the recovery-file picker ---------------------------------------------------------------

int SaveCFTExploreDirDialog::Accept() {
  if (ExploreDirDialog::Accept() < 0) return Continue();
  LogAccept(explorer, "SaveCFTExploreDirDialog");
  FileSystem* const fs = theFileSystem;
  int const id = DriveID();
  if (IsMountedAudioVolume(id)) {
    Tell(" CAN'T WRITE TO ", " A MOUNTED DISK ");
    return Continue();
  }
  // The save needs the background task manager for itself. A running task that cannot be cancelled
  // ends the attempt, and one that can is cancelled only if the user agrees.
  if (TaskLCDOn()) {
    if (!Cancellable(RunningOp())) {
      Tell(" TASK RUNNING!  ", "   TRY LATER    ");
      return Continue();
    }
    if (!AskToCancelTask()) return Continue();
  }
  if (theController != nullptr) theController->ZipFileName(MORVU_cftFolder);
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  // Count and size are taken for the list's current operation, and the same three values are later
  // given to the copy.
  int const operation = fs->GetEntryOperation(copies);
  int const count = fs->GetEntryCount(copies, operation);
  long long const size = fs->GetEntryTotalSize(copies, operation);
  if (count == 0) {
    Printf("CFT Error:  recovery folder %s is empty", MORVU_cftFolder);
    Tell("   CAN'T FIND   ", " RECOVERY FILES ");
    return Continue();
  }
  // The two refusals depend on the mode: a disc treated as blank may still be an open audio CD,
  // while a mounted drive is tested for being read-only.
  if (mode == kBlankDisc) {
    if (fs->IsOpenCD_DA(id)) {
      Tell(" CAN'T BURN TO ", "   OPEN CD-R    ");
      return Continue();
    }
  } else if (fs->IsReadOnlyDisk(id)) {
    Tell(" CAN'T WRITE TO ", " READ-ONLY DISK ");
    return Continue();
  }
  if (ConfirmCountSize(count, size, 1) != 1) {
    Tell(" SAVE CANCELLED ", "PRESS ANY BUTTON");
    return Continue();
  }
  // A blank disc has no folder path, so the destination and overwrite steps below are skipped. The
  // burn itself is started later, from Tick.
  if (mode == kBlankDisc) {
    CopyToBurnableDisk(operation, count, size, MORVU_cftFolder);
    return Continue();
  }
  char* folder = nullptr;
  explorer->GetCurrentDirPath(folder);
  // The explorer reuses its text buffer and the redraw below queries it again, so the folder path
  // must be copied first.
  char current[MoDirExplorer::kTextSize] = {};
  std::snprintf(current, sizeof current, "%s", folder != nullptr ? folder : "");
  UpdateSelectionName(-1);
  char* name = nullptr;
  explorer->GetSelectionName(name);
  char destination[3 * MoDirExplorer::kTextSize];
  // For device "D", folder "/Saves" and selection "Set1" the result is "D:/Saves/Set1". An empty
  // name or "." stands for the open folder itself and gives "D:/Saves".
  if (name == nullptr || name[0] == 0 || std::strcmp(name, ".") == 0)
    std::snprintf(destination, sizeof destination, "%s:%s", explorer->DeviceName(), current);
  else
    std::snprintf(destination, sizeof destination, "%s:%s/%s", explorer->DeviceName(), current,
                  name);
  std::string const zip = std::string(destination) + "/" + MORVU_cftFolder + ".ZIP";
  if (fs->IsFile(zip.c_str(), 0)) {
    Printf("%s Overwrite?", zip.c_str());
    if (Confirm("OVERWRITE FILE?", 0, "NO", "YES") != 1) return Continue();
    fs->RemoveFile(zip.c_str());
  }
  // This error is taken to mean that the destination lies within the files to be copied. The
  // picker then moves to that destination, so the user sees the place that was refused.
  if (fs->SetEntryDestPath(copies, destination) == ERR_DUPLICATE_FILENAME) {
    explorer->OpenCurrentDirectory();
    explorer->SelectFile(destination, MoDirExplorer::kAnyKind);
    mode = kFolder;
    UpdateSelectionName(-1);
    Tell(" RECURSIVE COPY ", "PRESS ANY BUTTON");
    return Continue();
  }
  CopyToWritableDisk(operation, count, size, 1);
  return Continue();
}

// Follows the save through its end. For a blank disc it is reached twice: the first completion
// queues the image and burn, the second shows the closing message. A failed or unfinished task
// takes neither path and is left to the base class.
int SaveCFTExploreDirDialog::Tick() {
  int const status = BackgroundTaskManager::Status();
  if (status == BackgroundTaskManager::kCompleted && theBackgroundTaskManager != nullptr &&
      theBackgroundTaskManager->Error() == 0) {
    if (theController != nullptr && theController->ArchiveWriteMode() == 2) {
      // The files are staged for a blank disc: the image and the burn follow.
      theBackgroundTaskManager->QueueEvent(
          MorvuEvent(BackgroundTaskManager::kMakeAndBurnImage, 0, 0, 0, nullptr), 0);
      // Both changes prevent a repeat: the new status stops the next tick from seeing the old
      // completion again, and write mode 0 sends the next completion to the closing message
      // instead of queuing another burn.
      BackgroundTaskManager::Status(BackgroundTaskManager::kWatched);
      theController->ArchiveWriteMode(0);
      if (MoDirExplorer* boot = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID()))
        boot->InitClear();
      return Continue();
    }
    if (theGrafix != nullptr) theGrafix->BackgroundTaskLCDOnFlag(0);
    // Cleared before the message, so the same completion is not handled a second time.
    BackgroundTaskManager::Status(0);
    // The end of the save: the picker and the screens that led to it close
    // with the message (they cannot be left otherwise).
    return Message("CONTACT SUPPORT", "FOR INSTRUCTIONS", 1);
  }
  return ExploreDirDialog::Tick();
}

// ---- the file picker ------------------------------------------------------------------------

namespace {
// The file picker walks folders and files together, since folders must be visible to be opened.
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

// Passing the current shift keeps a long name scrolled where the user left it.
void ExploreFileDialog::Refresh() {
  FileManagementDialog::Refresh();
  UpdateSelectionName(Shift());
}

// Besides redrawing, this refreshes selName, fullPath and shownName through ReadSelection. Accept
// methods that use fullPath therefore depend on a redraw after the last move.
void ExploreFileDialog::UpdateSelectionName(int shift) {
  if (dirErr != 0 || nameField == nullptr) return;
  if (mode == kBlankDisc) {
    nameField->Label(BlankDiscLine(DriveID(), false), 0);
    nameField->Show();
    return;
  }
  SelectionRead const read = ReadSelection(selName, fullPath, sizeof fullPath, shownName, false);
  char const* const longName = read.longName;
  // The pointer belongs to the string inside read, so read must live until the line has been
  // built.
  char const* const relative = read.folder.c_str();
  if (selName == nullptr || !read.hasFolder) return;
  explorer->InitSave();
  if (mode == kEntry && IsTopName(selName)) mode = kRoot;
  char line[1024];
  int const prefix = PlaceLine(line, static_cast<int>(sizeof line), relative,
                               longName != nullptr ? longName : selName);
  nameField->Label(line, shift == -1 ? prefix : shift);
  nameField->ShowUTF8();
}

// The common exit for keys that the base class must also see. LEFT and RIGHT skip the redraw,
// because a new label would reset the scroll that these keys are about to change.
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
      // ENTER stops here instead of going to the base class, so a blank disc cannot be accepted as
      // a file. The other refused keys are still passed on.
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
      // Climbs one level per press and leaves the screen only from the top, or when no climb is
      // possible.
      if (mode == kRoot || !UpOneLevel()) return Previous();
      UpdateSelectionName(-1);
      return Continue();
    case Buttons::ENTER:
      // Only a file passes ENTER on to the base class. A folder or the top is opened instead, so
      // the derived Accept can expect a file when it is reached this way.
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
  // Leaves the picker when the status turns negative while it shows the host-connected drive.
  // Without a previous dialog to return to, it cancels instead.
  if (DVD_status < 0 && FileSystem::IsHostConnectedDVD(DriveID()))
    return PrevDialog() != nullptr ? Previous() : Cancel();
  return FieldDialog::Tick();
}

void UpdateSoftwareExploreFileDialog::AddFields() {
  if (AddMountFailure(dirErr)) return;
  AddField(new StaticField(0, 0, 0, "UPDATE S/W FROM:"));
  nameField = new ScrollingStaticField(2, 0, 1, 16, ".               ", 0);
  AddField(nameField);
}

int UpdateSoftwareExploreFileDialog::Accept() {
  // Refreshes fullPath for the selected file; the copy below reads its source from there.
  UpdateSelectionName(-1);
  char* longName = nullptr;
  explorer->GetSelectionLongName(longName);
  char file[MoDirExplorer::kTextSize] = {};
  std::snprintf(file, sizeof file, "%s", longName != nullptr ? longName : "");
  int major = 0;
  int minor = 0;
  int build = 0;
  // The version comes from the file name alone, and a nonzero result means that the name does not
  // fit. Nothing has been copied at this point.
  if (MORVU_GetInstallVersion(file, &major, &minor, &build) != 0) {
    Tell(" NOT A S/W FILE ", "CANT INSTALL S/W");
    return Continue();
  }
  char version[24];
  // The build number is shown only when it is not zero: 2, 5, 0 gives "2.05", while 2, 5, 7 gives
  // "2.05.07".
  if (build != 0)
    std::snprintf(version, sizeof version, "%d.%02d.%02d", major, minor, build);
  else
    std::snprintf(version, sizeof version, "%d.%02d", major, minor);
  Printf("UpdateSoftwareExploreFileDialog(): Found version %s (%s)", version, file);
  char destination[2 * MoDirExplorer::kTextSize];
  std::snprintf(destination, sizeof destination, "C:/boot/Install/%s", file);
  int copied = 0;
  {
    // The inner block ends the busy message before the copy result is reported.
    BlinkOpBlock busy(this, "  COPYING FILE  ");
    // A machine whose install folder went missing gets it back.
    if (!theFileSystem->IsFile("C:/boot/Install", 0x10))
      theFileSystem->CreateDir("C:/boot/Install", 0, true);
    copied = theFileSystem->CopyFile(destination, fullPath, true, false, nullptr);
  }
  if (copied != 0) {
    Printf("UpdateSoftwareExploreFileDialog: Can't copy Version %s", version);
    Tell("S/W COPY FAILED", "CANT INSTALL S/W");
    return Continue();
  }
  theDialogManager->PushDialog(new InstallSoftwareDialog(version, PopLevels() + 1));
  return Continue();
}

// ---- the template pickers -------------------------------------------------------------------

int ExportTemplatesExploreDirDialog::Accept() {
  if (ExploreDirDialog::Accept() < 0) return Continue();
  LogAccept(explorer, "ExportTemplatesExploreDirDialog");
  FileSystem* const fs = theFileSystem;
  if (IsMountedAudioVolume(DriveID())) return Message(" CAN'T WRITE TO ", " A MOUNTED DISK ", 0);
  int gate = 0;
  // On refusal gate holds the result that this method must return, so it is passed back unchanged.
  if (!filemanager::CancelTaskFor(this, 0, &gate)) return gate;
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  int const operation = fs->GetEntryOperation(copies);
  int const count = fs->GetEntryCount(copies, operation);
  long long const size = fs->GetEntryTotalSize(copies, operation);
  if (operation == 0 || count == 0) return Message("NOTHING SELECTED", "PRESS ANY BUTTON", 0);
  if (ConfirmCountSize(count, size, 1) != 1)
    return Message("EXPORT CANCELLED", "PRESS ANY BUTTON", 0);
  if (mode == kBlankDisc) {
    if (fs->IsOpenCD_DA(DriveID())) return Message(" CAN'T BURN TO ", "   OPEN CD-R    ", 0);
    CopyToBurnableDisk(operation, count, size, "Templates");
    return Continue();
  }
  if (fs->IsReadOnlyDisk(DriveID())) return Message(" CAN'T WRITE TO ", " READ-ONLY DISK ", 0);
  char* folder = nullptr;
  explorer->GetCurrentDirPath(folder);
  // Copied into a string because the redraw that follows queries the explorer, which may overwrite
  // the returned buffer.
  std::string const current = folder != nullptr ? folder : "";
  UpdateSelectionName(-1);
  explorer->GetSelectionName(selName);
  // The root entry copies into the drive's top folder itself.
  std::string target = std::string(explorer->DeviceName()) + ":" + current;
  if (selName != nullptr && selName[0] != 0 && std::strcmp(selName, ".") != 0)
    target += std::string("/") + selName;
  char destination[FileSystem::kPathSize];
  // A target of exactly kPathSize characters is refused too, since the terminating zero needs a
  // byte. A path that is too long is rejected rather than cut, because a cut path would name
  // another folder.
  if (target.size() >= sizeof destination)
    return Message("CAN'T SELECT DIR", "PRESS ANY BUTTON", 0);
  std::memcpy(destination, target.c_str(), target.size() + 1);
  if (fs->SetEntryDestPath(copies, destination) == ERR_DUPLICATE_FILENAME)
    return Message(" RECURSIVE COPY ", "PRESS ANY BUTTON", 0);
  CopyToWritableDisk(BackgroundTaskManager::kExport, count, size, 1);
  return Continue();
}

int ImportProjectTemplatesExploreDirDialog::Accept() {
  if (ExploreDirDialog::Accept() < 0) return Continue();
  LogAccept(explorer, "ImportProjectTemplatesExploreDirDialog");
  if (mode == kRoot)
    explorer->OpenRootDirectory();
  else
    explorer->OpenCurrentDirectory();
  bool const found = explorer->SelectFirstFile(kFolders) == 0;
  // The second search fails only if the chosen folder holds a single sub-folder. In that case it
  // is tested for being a data set, which would make the chosen folder one template and not a
  // collection.
  if (found && explorer->SelectNextFile(kFolders, false) != 0) {
    char nameText[MoDirExplorer::kTextSize] = {};
    char extensionText[MoDirExplorer::kTextSize] = {};
    char* name = nameText;
    char* extension = extensionText;
    // The chosen folder is a template itself: its folder holds the templates.
    if (explorer->GetDataSetFileName(name, extension) == 0) explorer->OpenParentDirectory();
  }
  // This climb undoes the opening of the chosen folder. If that folder was itself a template, it
  // is the second climb, so the selection ends one level higher. If no climb is possible, the top
  // is selected.
  if (explorer->OpenParentDirectory() != 0) explorer->SelectRootDirectory();
  if (!found) {
    explorer->InitSave();
    Tell("  NO TEMPLATES  ", "PRESS ANY BUTTON");
    UpdateSelectionName(-1);
    return Continue();
  }
  // Being within a backup is no reason to refuse here; the import goes on from the folder around
  // it.
  BackOutOfBackups(1);
  explorer->InitSave();
  theDialogManager->PushDialog(new ImportProjectTemplateChoiceDialog(PopLevels() + 1));
  return Continue();
}

int ImportFileNameTemplatesExploreDirDialog::Accept() {
  if (ExploreDirDialog::Accept() < 0) return Continue();
  LogAccept(explorer, "ImportFileNameTemplatesExploreDirDialog");
  if (mode == kRoot)
    explorer->OpenRootDirectory();
  else
    explorer->OpenCurrentDirectory();
  // Folders are searched before files so that, when both exist, the explorer is left on the first
  // file, which the next screen starts from.
  bool const folder = explorer->SelectFirstFile(kFolders) == 0;
  bool const file = explorer->SelectFirstFile(MoDirExplorer::kFileKind) == 0;
  // The cursor stays inside the chosen folder, on its first file.
  explorer->InitSave();
  if (file) {
    theDialogManager->PushDialog(new ImportFileNameTemplateChoiceDialog(PopLevels() + 1));
    return Continue();
  }
  if (folder) {
    // Its sub-folders may hold them: the picker shows the first.
    TellFor(" NO FILES FOUND", "USE THE '+' KEY", 20);
    // The file search came last, so the first sub-folder has to be selected again. The mode is set
    // with it, because the picker may have been at the top before and now stands inside.
    explorer->SelectFirstFile(kFolders);
    mode = kFolder;
  } else {
    // An empty folder has nothing to show: back to where it was chosen.
    if (explorer->OpenParentDirectory() != 0) explorer->SelectRootDirectory();
    explorer->InitSave();
    Tell(" NO FILES FOUND", "PRESS ANY BUTTON");
  }
  UpdateSelectionName(-1);
  return Continue();
}
