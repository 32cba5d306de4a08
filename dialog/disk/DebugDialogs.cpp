// The debug screens of the diagnostics menu.
#include "dialog/disk/DebugDialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "CDList.h"
#include "Drivers/sync/SMPTEIn.h"
#include "Drivers/sync/Synchronize.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "dialog/disk/SavePickers.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/frame/DriveBrowsing.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/frame/EmailRequest.h"
#include "dialog/disk/DiskServerLogins.h"
#include "engine/QD6.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "rembus/Display.h"

namespace {

char const M_noYes[] = "&N&Y";
constexpr unsigned kMarkIn = 86;
constexpr unsigned kMarkOut = 87;

// Whole thousands, rounded down: a list of 2500 lines counts as 2.
unsigned Thousands() {
  unsigned const size = RTXTextDebug::DebugOnScreenSize() / 1000;
  return size;
}

// The on-screen list is drawn by the rendering thread too.
void ResizeOnScreenList(unsigned thousands) {
  RTXSemaphoreBlock hold(theGrafix != nullptr ? theGrafix->DrawSem() : nullptr);
  RTXTextDebug::DebugOnScreenSize(thousands * 1000);
}

// Selection() of a ValueField hands over an array that the caller frees, hence the delete[] here;
// for a missing field name is null, nothing is appended and the delete does nothing.
void AppendOption(std::string& out, ValueField const* field) {
  char* name = field != nullptr ? field->Selection() : nullptr;
  if (name != nullptr) out += name;
  delete[] name;
}

}  // namespace

// ---- CONFIGURE DEBUG ------------------------------------------------------------

void ConfigureDebugDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SYSTEM:x  SCSI:x"));
  AddField(new StaticField(0, 0, 1, "LIN:xxxK  SYNC:x"));
  systemField = new ValueField(1, 7, 0, 1, M_noYes, RTXDebug::DebugFlag() != 0 ? 1 : 0, 1);
  AddField(systemField);
  scsiField = new ValueField(2, 15, 0, 1, M_noYes, FILESYS_DebugFlag != 0 ? 1 : 0, 1);
  AddField(scsiField);
  // The field has three digits and ends at 999, so a larger list is shown as 999.
  unsigned const shown = Thousands() > 999 ? 999 : Thousands();
  linesField = new NumericField(3, 4, 1, 3, static_cast<long>(shown), 1, 999, 2, 0);
  AddField(linesField);
  syncField = new ValueField(4, 15, 1, 1, M_noYes, MORVU_syncDebugFlag != 0 ? 1 : 0, 1);
  AddField(syncField);
}

// Stores the four settings. Shrinking the list would drop lines and so needs a YES; growing it
// does not. An equal count leaves the list alone, so one of 2500 lines, shown as 2, is not cut to
// 2000 by a plain ENTER.
int ConfigureDebugDialog::Accept() {
  unsigned const current = Thousands();
  unsigned const wanted = linesField != nullptr ? static_cast<unsigned>(linesField->Value()) : 1;
  bool refused = false;
  if (wanted < current) {
    if (Confirm("ERASE EXCESS", "LINES?", 1, "NO", "YES") == 1)
      ResizeOnScreenList(wanted);
    else
      refused = true;
  } else if (wanted > current) {
    ResizeOnScreenList(wanted);
  }
  // The flags are stored even when the user refused to shrink the list; the refusal concerns the
  // buffer alone and is reported afterwards.
  RTXDebug::DebugFlag(systemField != nullptr && systemField->Value() == 1 ? 1 : 0);
  FILESYS_DebugFlag = scsiField != nullptr && scsiField->Value() == 1 ? 1 : 0;
  MORVU_syncDebugFlag = syncField != nullptr && syncField->Value() == 1 ? 1 : 0;
  // There is no field of its own for this flag: it follows SYNC.
  MORVU_pb9DebugFlag = MORVU_syncDebugFlag;
  if (refused) return Message("NO BUFFER CHANGE", nullptr, 1);
  return Dialog::Accept();
}

char* ConfigureDebugDialog::Selection() {
  std::string text = "SYSTEM:";
  AppendOption(text, systemField);
  text += "  SCSI:";
  AppendOption(text, scsiField);
  text += "\nBUF:";
  if (linesField != nullptr) text += linesField->Selection();
  text += "K  SYNC:";
  AppendOption(text, syncField);
  std::snprintf(selection, sizeof selection, "%s", text.c_str());
  return selection;
}

// ---- the debug viewer -------------------------------------------------------------

void ShowDebugDialog::Clear() {
  top[0] = bottom[0] = 0;
  offset = 0;
  // topStart and bottomStart are where the two shown lines begin in the capture buffer, and next
  // is where the line below them begins. Null means there is no such line, which is what stops
  // Forward and Backward.
  topStart = bottomStart = next = nullptr;
}

void ShowDebugDialog::Initialize() {
  TwoLineDialog::Initialize();
  End();
  // End leaves both starts null when nothing has been captured, and that is taken as debugging
  // being off.
  if (topStart == nullptr && bottomStart == nullptr) Message("DEBUG DISABLED", nullptr, 1);
}

// Shows the newest two lines by reading backward: the bottom row first, then the line that ends
// where the bottom one starts. next stays null, so Forward does nothing from here until Backward
// has moved up.
void ShowDebugDialog::End() {
  Clear();
  char* last = RTXDebug::CaptureLast();
  if (last == nullptr) return;
  // From one past the last character, so that an unfinished line shows too.
  RTXDebug::CaptureBwdLine(bottom, kLineSize, RTXDebug::CaptureNext(last), &bottomStart);
  if (bottomStart != nullptr) RTXDebug::CaptureBwdLine(top, kLineSize, bottomStart, &topStart);
  Refresh();
}

// Shows the oldest two lines by reading forward from the tail of the capture buffer. With a single
// line, the second read is skipped and the bottom row stays empty.
void ShowDebugDialog::Home() {
  Clear();
  if (RTXDebug::CaptureLast() == nullptr) return;
  char* tail = RTXDebug::CaptureTail();
  if (tail == nullptr) return;
  char* after = RTXDebug::CaptureFwdLine(top, kLineSize, tail, &topStart);
  if (after != nullptr) next = RTXDebug::CaptureFwdLine(bottom, kLineSize, after, &bottomStart);
  Refresh();
}

void ShowDebugDialog::Forward() {
  if (next == nullptr) return;
  // The bottom line has to move up before the next read overwrites its buffer. With B and C shown
  // and D next, the screen then holds C and D, and next points behind D.
  std::memcpy(top, bottom, sizeof top);
  topStart = bottomStart;
  next = RTXDebug::CaptureFwdLine(bottom, kLineSize, next, &bottomStart);
  Refresh();
}

void ShowDebugDialog::Backward() {
  if (topStart == nullptr) return;
  char* const oldTop = topStart;
  std::memcpy(bottom, top, sizeof bottom);
  // The line leaving the screen becomes the next one, so Forward brings it back. With C and D
  // shown, next is set to the start of D, C moves down and the line before C is read into the top
  // row.
  next = bottomStart;
  bottomStart = oldTop;
  RTXDebug::CaptureBwdLine(top, kLineSize, oldTop, &topStart);
  Refresh();
}

void ShowDebugDialog::Refresh() {
  TwoLineDialog::Refresh();
  CursorOff();
  if (theDisplay == nullptr) return;
  LCD* lcd = theDisplay->Lcd();
  lcd->Clear();
  char const* lines[2] = {top, bottom};
  for (int row = 0; row < 2; row++) {
    // Both rows are shifted by the same offset. A line that ends before it is left blank: at
    // offset 5 a line of three characters shows nothing, and the length test keeps the pointer
    // inside the string.
    if (static_cast<int>(std::strlen(lines[row])) > offset)
      lcd->WriteString(0, row, lines[row] + offset, 1);
  }
}

// The keys for the oldest and newest lines, for single lines and for the sideways shift are used
// up here; others go to the base dialog.
int ShowDebugDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::PLAY_FP:
    case kMarkIn: Home(); return Continue();
    case Buttons::STOP_FP:
    case kMarkOut: End(); return Continue();
    case Buttons::UP: Backward(); return Continue();
    case Buttons::DOWN: Forward(); return Continue();
    case Buttons::REWIND_FP:
    case Buttons::LEFT:
      if (offset > 0) offset--;
      Refresh();
      return Continue();
    case Buttons::FASTFWD_FP:
    case Buttons::RIGHT:
      // The shift can reach kMaxOffset but not pass it.
      if (offset <= kMaxOffset - 1) offset++;
      Refresh();
      return Continue();
    case Buttons::MENUESC_FP:
    case Buttons::CANCEL: return Cancel();
    default: return Dialog::ButtonPress(code);
  }
}

int ShowDebugDialog::Wheel(int movement, unsigned counter) {
  // Four units a line; back, a part of four still moves a line.
  if (movement < 0) {
    // Rounded up going back and down going forward: -1 moves one line and -5 moves two, while +3
    // moves none and +7 moves one.
    for (int lines = (-movement + 3) / 4; lines > 0; lines--) Backward();
  } else {
    for (int lines = movement / 4; lines > 0; lines--) Forward();
  }
  return Dialog::Wheel(movement, counter);
}

// ---- saving the on-screen lines ------------------------------------------------------

int SaveDebugDialog::SaveAs(char const* name) {
  int const was = RTXDebug::DebugFlag();
  // The save must not add lines to the list it writes.
  RTXDebug::DebugFlag(0);
  int result = 0;
  {
    BlinkOpBlock busy(this);
    result = RTXTextDebug::SaveDebugLines(Volume(), name);
  }
  // Restored whatever the save returned, so a failed save does not leave debugging off.
  RTXDebug::DebugFlag(was);
  return result;
}

// ---- the debug logs: save and send ------------------------------------------------

using namespace debuglogs;
using namespace filemanager;

namespace {

constexpr char kLogFolder[] = "Debug Logs";
constexpr char kTempFolder[] = "Temp";
constexpr char kAttachmentFolder[] = "Email Attachments";
constexpr int kPathSize = FileSystem::kPathSize;

// Returns -1 without a file system; Accept of the choice dialog checks the file system and the
// list before it uses this id.
int SystemID() { return theFileSystem != nullptr ? theFileSystem->GetSystemDeviceID() : -1; }

CDList<CFileManagementData>* SystemList() {
  return theFileSystem != nullptr ? theFileSystem->FileList(SystemID()) : nullptr;
}

}  // namespace

void DebugChoiceDialog::AddFields() {
  // The value of the field is the position of the option, so this order has to agree with
  // kSelected, kCurrent and the other constants that Accept compares it with.
  choice = AddChoice(send ? "EMAIL DEBUG:" : "SAVE DEBUG:",
                     "&SELECTED LOGS &CURRENT LOG &LAST 5 LOGS &LAST 20 LOGS &ALL LOGS", 0);
}

// Loads the list of logs, marks the entries the choice stands for and opens the next screen. The
// marks are the hand-over: the later screens find the chosen logs by the operation code on the
// entries.
int DebugChoiceDialog::Accept() {
  FileSystem* const fs = theFileSystem;
  int const hostId = fs != nullptr ? fs->GetSystemDeviceBeID() : 0;
  CDList<CFileManagementData>* const list = SystemList();
  if (fs == nullptr || hostId <= 0 || list == nullptr)
    return Message("   DEBUG LOGS   ", "   NOT FOUND    ", 1);
  int const systemId = SystemID();
  FileVolume* const volume = fs->Volume(systemId);
  char letter[8] = {};
  char root[kPathSize] = {};
  char system[kPathSize] = {};
  fs->GetSystemPath(letter, root, system, kLogFolder);
  char folder[2 * kPathSize];
  std::snprintf(folder, sizeof folder, "%s/%s", system, kLogFolder);

  MoDirExplorer* const explorer = fs->BootExplr(hostId);
  // InitExplorer reports success with 0. The list is rebuilt only then, since the pattern below
  // relies on the folder and device it was set up with.
  if (explorer != nullptr && volume != nullptr &&
      explorer->InitExplorer(folder, root, hostId, volume, 1) == 0) {
    explorer->DeviceName(letter);
    explorer->DeviceID(systemId);
    explorer->BeOSdeviceID(hostId);
    // Setting the cursor on the folder empties the volume's list: the list
    // is made after it, newest log first.
    char pattern[3 * kPathSize];
    std::snprintf(pattern, sizeof pattern, "%s:%s/*.*", letter, folder);
    volume->ClearFileListEntries();
    volume->LoadFileListEntries(pattern, 0, 1);
    volume->SetFileListIter();
    explorer->TraverseList(true);
  }
  if (send && theController != nullptr) theController->SaveDebugFormat(kZip);
  // Logs to be sent are marked for zipping at once. Logs to be saved get the provisional
  // kSaveMark, as text or zip is asked on a later screen.
  int const code = send ? kZip : kSaveMark;
  int const which = choice != nullptr ? choice->Value() : kCurrent;
  if (which == kSelected) {
    if (send)
      theDialogManager->PushDialog(new SendSelectedDebugDialog(*list, explorer, PopLevels() + 1));
    else
      theDialogManager->PushDialog(new SaveSelectedDebugDialog(*list, explorer, PopLevels() + 1));
    // Nothing is marked on this path: the selection screen lets the user mark the logs one by one
    // and opens the following screen itself.
    return Continue();
  }
  // Uses explorer unchecked, so it may be called only inside the branch below that has tested it.
  auto mark = [&] {
    if (CFileManagementData* e = explorer->GetCurrentFileListEntry()) e->Operation(code);
  };
  if (which == kAll) {
    fs->SetEntryOperation(list, code, 0);
  } else if (explorer != nullptr) {
    if (which == kCurrent) {
      if (explorer->SelectFirstFile(MoDirExplorer::kFileKind) == 0) mark();
    } else {
      int const steps = which == kLast5 ? 5 : 20;
      // The walk ends at the first step that finds no further log, so a folder with fewer than 5
      // or 20 logs has just those it reached marked.
      for (int i = 0; i < steps; i++) {
        if (explorer->SelectNextFile(MoDirExplorer::kFileKind, false) != 0) break;
        mark();
      }
    }
  }
  if (explorer != nullptr) explorer->InitClear();
  // The final 0 is the back count: this screen comes directly after the choice. The selection
  // screen passes 1, as it lies in between.
  if (send)
    theDialogManager->PushDialog(new SendDebugDescDialog(*list, explorer, PopLevels() + 1, 0));
  else
    theDialogManager->PushDialog(new SaveDebugAsDialog(PopLevels() + 1, 0));
  return Continue();
}

// ---- choosing logs one by one ---------------------------------------------------------

DebugSelectionDialog::DebugSelectionDialog(CDList<CFileManagementData>& list,
                                           MoDirExplorer* explorer, int popLevels, bool send)
    : DoFilesDialog(list, send ? kZip : kSaveMark, explorer, 0, 0, popLevels), send(send) {}

DebugSelectionDialog::~DebugSelectionDialog() {
  // The explorer came from outside and is not deleted, only cleared of this screen's position.
  if (explorer != nullptr) explorer->InitClear();
}

void DebugSelectionDialog::Initialize() {
  DoFilesDialog::Initialize();
  CursorOff();
  UpdateSelectionName(-1);
}

void DebugSelectionDialog::AddFields() { AddFamilyFields("DEBUG LOG:"); }

// Handles marking, then passes the key on to DoFilesDialog as well, so the base still does its own
// part. A followed background task gets the key first, and after a directory error the marking is
// left out.
int DebugSelectionDialog::ButtonPress(unsigned code) {
  int result = 0;
  if (FollowedTaskKey(code, false, &result)) return result;
  if (dirErr != 0) return DoFilesDialog::ButtonPress(code);
  if (code != Buttons::LEFT && code != Buttons::RIGHT) UpdateSelectionName(Shift());
  bool const shifted = theDialogManager != nullptr && theDialogManager->IsShifted() != 0;
  // Only an entry of the list can be marked: an empty folder has none.
  bool const onEntry = explorer->GetCurrentFileListEntry() != nullptr;
  if (code == Buttons::MINUS) {
    if (shifted) {
      // Operation 0 on the whole list takes back all marks at once; without shift, MINUS works on
      // the entry under the cursor.
      theFileSystem->SetEntryOperation(&fileList, 0, 0);
      BlankMark();
    } else if (onEntry && SelectEntry(0) == 0) {
      BlankMark();
    } else {
      Tell(" CAN'T DESELECT", "PRESS ANY BUTTON");
    }
  } else if (code == Buttons::PLUS && shifted) {
    if (Confirm("ALL LOGS:", "PROCEED?", 1, "NO", "YES") == 1) {
      char const* const label = send ? "send debug: " : "save selected debug: ";
      TellSelected(SelectAll(operation), label, label);
    }
  } else if (code == Buttons::PLUS) {
    // An empty folder is given the file-not-found code without a call to SelectEntry, so it runs
    // into the general message below.
    int const rc = onEntry ? SelectEntry(operation) : ERR_FILE_NOT_FOUND;
    if (rc == ERR_INVALID_CLUSTER)
      Tell("CANT SELECT FILE", "COPIED FROM PC");
    else if (rc != 0)
      Tell("CANT SELECT FILE", "PRESS ANY BUTTON");
  }
  return DoFilesDialog::ButtonPress(code);
}

int DebugSelectionDialog::Accept() {
  if (dirErr != 0) return Cancel();
  LogAccept(explorer, send ? "SendSelectedDebugDialog" : "SaveSelectedDebugDialog", false);
  // With nothing marked, ENTER takes the log under the cursor, so a single log needs no PLUS
  // first. If that fails too, the screen stays open.
  if (theFileSystem->GetEntryCount(&fileList, operation) == 0) {
    UpdateSelectionName(Shift());
    int const rc = explorer->GetCurrentFileListEntry() != nullptr ? SelectEntry(operation)
                                                                  : ERR_FILE_NOT_FOUND;
    if (rc != 0) {
      Tell("CANT SELECT FILE", "PRESS ANY BUTTON");
      return Continue();
    }
  }
  explorer->InitClear();
  if (send)
    theDialogManager->PushDialog(new SendDebugDescDialog(fileList, explorer, PopLevels() + 1, 1));
  else
    theDialogManager->PushDialog(new SaveDebugAsDialog(PopLevels() + 1, 1));
  return Continue();
}

// ---- text or zip ----------------------------------------------------------------------

char* SaveDebugAsDialog::FormatString() {
  std::snprintf(text, sizeof text, "%s", "SAVE AS:\n   &TEXT   &ZIP   ");
  return text;
}

int SaveDebugAsDialog::ButtonPress(unsigned code) {
  // One step more than backCount, so that MENUPREV also passes the selection screen when there was
  // one: 1 after a direct choice, 2 after a selection.
  if (code == Buttons::MENUPREV) return backCount + 1;
  return SelectionDialog::ButtonPress(code);
}

// Turns the provisional marks into the chosen format. This happens in the copy list, so the
// volume's own list keeps kSaveMark and the other format can still be chosen after coming back.
int SaveDebugAsDialog::Accept() {
  FileSystem* const fs = theFileSystem;
  CDList<CFileManagementData>* const list = SystemList();
  bool const asText = Value() == 0;
  int const format = asText ? kSave : kZip;
  if (fs != nullptr && list != nullptr) {
    fs->ListCopy(*fs->FileCopyList(), *list);
    fs->SetEntryOperation(fs->FileCopyList(), format, kSaveMark);
  }
  // SaveDebugDescDialog reads the format from the controller later, so it is kept there besides
  // being marked on the entries.
  if (theController != nullptr) theController->SaveDebugFormat(format);
  theDialogManager->PushDialog(new SaveDebugToDialog(asText, PopLevels() + 1));
  return Continue();
}

// ---- the drive ------------------------------------------------------------------------

int SaveDebugToDialog::Accept() {
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  // Two makers for the next screen: the login for a server, or the folder browser working on the
  // cursor handed to it.
  return PickWriteFolder([this] { return new ServerSaveDebugUserNameDialog(0, PopLevels() + 1); },
                         [this](MoDirExplorer* cursor) {
                           return new SaveDebugExploreDirDialog(cursor, PopLevels() + 1);
                         });
}

// ---- the description, and following the task -------------------------------------------

DebugDescDialog::DebugDescDialog(MoDirExplorer* explorer, int popLevels, int backCount)
    : FileManagementDialog(explorer, popLevels), backCount(backCount) {}

void DebugDescDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "DESCRIPTION:"));
  field = new ScrollingTextField(1, 0, 1, 16, kDescriptionLength, "", 0, 0, 1);
  AddField(field);
}

int DebugDescDialog::ButtonPress(unsigned code) {
  // Letters would overwrite the task's progress line.
  if (Buttons::IsAlphaNum(code) && TaskLCDOn() &&
      BackgroundTaskManager::Status() == BackgroundTaskManager::kWatched)
    return Continue();
  if (code == Buttons::MENUPREV) return backCount + 1;
  return FileManagementDialog::ButtonPress(code);
}

// Copies the text, strips its blanks and checks it, because it becomes a folder and zip name.
// False means the user has been told why and the caller should stay on the screen.
bool DebugDescDialog::TakeDescription() {
  std::snprintf(description, sizeof description, "%s", field != nullptr ? field->Text() : "");
  FileSystem::StripBlanks(description, static_cast<int>(std::strlen(description)));
  if (description[0] == 0) {
    Printf("can't create blank file name");
    Tell("  DESCRIPTION  ", "CAN'T BE BLANK ");
    return false;
  }
  for (int i = 0; description[i] != 0; i++) {
    char const c = description[i];
    if (FileSystem::IsValidChar(c)) continue;
    Printf("can't use '%c' in file name %s", c, description);
    char line[20];
    std::snprintf(line, sizeof line, "CANT CONTAIN '%c'", c);
    Tell("  DESCRIPTION  ", line);
    // The cursor on the character refused.
    if (field != nullptr) {
      int const window = field->W();
      // Scrolls just far enough to show the refused character. In a window of 16, index 20 gives
      // shift 5 and column 15; index 3 needs no shift and stays in column 3.
      int const shift = i < window ? 0 : i - window + 1;
      field->SetShift(shift, 0);
      field->CursorX(i - shift);
      field->Show();
      SetCursor(field->X() + i - shift, field->Y());
    }
    return false;
  }
  return true;
}

// True lets the caller start its task. On false, result holds what Accept must return: the message
// when the running task cannot be cancelled, or staying here when the user keeps it running.
bool DebugDescDialog::BusyCheck(int* result) {
  if (!TaskLCDOn()) return true;
  if (!Cancellable(RunningOp())) {
    *result = Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
    return false;
  }
  if (!AskToCancelTask()) {
    *result = Continue();
    return false;
  }
  return true;
}

// Follows the task that Accept started. While it is watched its progress takes over the display;
// once it is completed, a failure closes the screen and a success goes to Succeeded, which differs
// for saving and sending.
int DebugDescDialog::Tick() {
  int const status = BackgroundTaskManager::Status();
  if (TaskLCDOn() && status == BackgroundTaskManager::kWatched) {
    CursorOff();
    TaskProgress(&blinkState, &blinkCount, true);
    return FileManagementDialog::Tick();
  }
  if (status == BackgroundTaskManager::kCompleted && theBackgroundTaskManager != nullptr) {
    int const error = theBackgroundTaskManager->Error();
    // The error is read first, then status and error are cleared, so the next tick does not report
    // the same end again.
    BackgroundTaskManager::Status(0);
    theBackgroundTaskManager->Error(0);
    CursorOn();
    if (error != 0) {
      TellTaskFailed(error);
      return Complete();
    }
    return Succeeded();
  }
  return FileManagementDialog::Tick();
}

// ---- saving ----------------------------------------------------------------------------

int SaveDebugDescDialog::Accept() {
  if (!TakeDescription()) return Continue();
  FileSystem* const fs = theFileSystem;
  theController->ZipFileName(description);
  Printf("SaveDebugDescDialog [%s]", description);
  int result = 0;
  if (!BusyCheck(&result)) return result;

  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  // The operation found on the copies is the format chosen on the text-or-zip screen, so the count
  // and the size cover the marked logs alone.
  int const op = fs->GetEntryOperation(copies);
  int const count = op != 0 ? fs->GetEntryCount(copies, op) : 0;
  long long const size = fs->GetEntryTotalSize(copies, op);
  if (count == 0) {
    Tell("NOTHING SELECTED", "PRESS ANY BUTTON");
    return Continue();
  }
  int const format = theController->SaveDebugFormat();
  char excess[16];
  char line[40];
  if (targetKind == ExploreDirDialog::kBlankDisc) {
    int const dvd = FileSystem::UseHostConnectedDVD();
    if (fs->IsOpenCD_DA(dvd)) return Message(" CAN'T BURN TO ", "   OPEN CD-R    ", 1);
    // size adds up the logs as they are, which says little about a zip, so the space is compared
    // for the text format only.
    if (format != kZip) {
      FileVolume* const disc = fs->Volume(dvd);
      long long const free = disc != nullptr ? disc->FreeBytes() : -1;
      // A negative size or free space means unknown, and the comparison is then skipped instead of
      // refusing the save.
      if (size >= 0 && free >= 0 && free < size) {
        OverLimitLine(size, free, line, sizeof line);
        Tell("DATA DOESN'T FIT", line);
        return Continue();
      }
      // The image is staged on the system drive first.
      FileVolume* const system = fs->Volume(fs->GetSystemDeviceID());
      long long const staging = system != nullptr ? system->FreeBytes() : -1;
      if (size >= 0 && staging >= 0 && staging < size) {
        char const* volumeName = fs->GetSystemDeviceVolName();
        char line0[32];
        // Seven characters of the volume name keep the row within the display: blank, letter and
        // colon, the name and " FULL" make 15 at most.
        std::snprintf(line0, sizeof line0, " %c:%.7s FULL",
                      FileSystem::VolumeToLetter(fs->GetSystemDeviceID()),
                      volumeName != nullptr ? volumeName : "");
        FileSystem::SizeString(excess, size - staging);
        std::snprintf(line, sizeof line, "%s XTRA REQ'D", excess);
        Printf("%s %s", line0 + 1, excess);
        Tell(line0, line);
        return Continue();
      }
    }
  } else {
    if (fs->IsReadOnlyDisk(DriveID())) return Message(" CAN'T WRITE TO ", " READ-ONLY DISK ", 1);
    if (format != kZip) {
      char drive[8];
      DrivePath(drive, sizeof drive);
      long long const free = fs->FreeBytes(drive);
      if (size >= 0 && free >= 0 && free < size) {
        FileSystem::SizeString(excess, size - free);
        std::snprintf(line, sizeof line, "%s XTRA REQ'D", excess);
        Tell("NOT ENOUGH SPACE", line);
        return Continue();
      }
    }
  }
  char files[16];
  char bytes[16];
  CountString(files, count);
  FileSystem::SizeString(bytes, size);
  std::snprintf(line, sizeof line, "%s/%s", files, bytes);
  if (Confirm(line, "PROCEED?", 1, "NO", "YES") != 1)
    return Message(" SAVE CANCELLED ", nullptr, 1);
  if (targetKind < 0) return Continue();
  if (targetKind == ExploreDirDialog::kBlankDisc) {
    // This only starts the staging; Succeeded queues the burning once Tick has seen the copy
    // complete.
    CopyToBurnableDisk(op, count, size, description);
    return Continue();
  }

  char* current = nullptr;
  char* selected = nullptr;
  explorer->GetCurrentDirPath(current);
  std::string const here = current != nullptr ? current : "";
  explorer->GetConvertedName(selected);
  std::string const chosen = selected != nullptr ? selected : "";
  char folder[kPathSize];
  // The description becomes a new folder inside the chosen one. On device D in "/logs" with "old"
  // chosen, "crash" gives "D:/logs/old/crash"; with "." or nothing chosen it gives
  // "D:/logs/crash".
  if (!chosen.empty() && chosen != ".")
    std::snprintf(folder, sizeof folder, "%.1s:%s/%s/%s", explorer->DeviceName(), here.c_str(),
                  chosen.c_str(), description);
  else
    std::snprintf(folder, sizeof folder, "%.1s:%s/%s", explorer->DeviceName(), here.c_str(),
                  description);
  std::string const target = folder;
  if (fs->SetEntryDestPath(copies, folder) == ERR_DUPLICATE_FILENAME) {
    Tell(" RECURSIVE COPY ", "PRESS ANY BUTTON");
    return Continue();
  }
  // Overwriting replaces the whole folder: the old one is removed with its contents before
  // CreateDir makes it again, so no earlier logs remain among the new ones.
  if (fs->IsFile(target.c_str(), 0)) {
    Printf("%s Overwrite?", target.c_str());
    if (Confirm("OVERWRITE FILES?", 0, "NO", "YES") != 1) return Continue();
    fs->RemoveDir(target.c_str(), 1, false);
  }
  int const made = fs->CreateDir(target.c_str(), 0, true);
  if (made != 0) Printf("Create %s rc %d", target.c_str(), made);
  if (format == kZip) {
    // The zip runs on by itself; its end shows on the task's own line.
    if (CopyToWritableDisk(op, count, size, 0) != 0) return Continue();
    return Complete();
  }
  // A text save is followed on this screen: it stays open, and Tick shows the progress and then
  // calls Succeeded.
  CopyToWritableDisk(op, count, size, 1);
  return Continue();
}

int SaveDebugDescDialog::Succeeded() {
  if (theController->ArchiveWriteMode() == 2) {
    // Staged for a blank disc: the image is made and burnt next.
    theBackgroundTaskManager->QueueEvent(
        MorvuEvent(BackgroundTaskManager::kMakeAndBurnImage, 0, 0, 0, nullptr), 0);
    // Set back so that the next save to end is not mistaken for another one staged for a disc.
    theController->ArchiveWriteMode(0);
    if (MoDirExplorer* boot = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID()))
      boot->InitClear();
    return Complete();
  }
  if (theGrafix != nullptr) theGrafix->BackgroundTaskLCDOnFlag(0);
  char name[16];
  TaskOpName(name);
  char line[32];
  std::snprintf(line, sizeof line, " %s COMPLETE ", name);
  Printf("%s", line);
  return Message(line, nullptr, 1);
}

// ---- sending ---------------------------------------------------------------------------

SendDebugDescDialog::SendDebugDescDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                         int popLevels, int backCount)
    : DebugDescDialog(explorer, popLevels, backCount), fileList(list) {}

// The request belongs to this dialog even while the e-mail screen uses it, so this dialog has to
// outlive that screen.
SendDebugDescDialog::~SendDebugDescDialog() { delete request; }

void SendDebugDescDialog::Initialize() {
  DebugDescDialog::Initialize();
  CursorOff();
}

// Zips the marked logs into a folder of their own under the attachments folder. The description
// names both the folder and the zip, which is how Succeeded finds the archive again.
int SendDebugDescDialog::Accept() {
  if (!TakeDescription()) return Continue();
  FileSystem* const fs = theFileSystem;
  char letter[8] = {};
  char root[kPathSize] = {};
  char system[kPathSize] = {};
  fs->GetSystemPath(letter, root, system, kTempFolder);
  char attachments[3 * kPathSize];
  std::snprintf(attachments, sizeof attachments, "%s:%s/%s/%s", letter, system, kTempFolder,
                kAttachmentFolder);
  // Only the latest archive is ever attached.
  if (fs->IsFile(attachments, 0)) fs->RemoveDir(attachments, 1, false);
  fs->CreateDir(attachments, 0, true);
  char folder[kPathSize];
  std::snprintf(folder, sizeof folder, "%.200s/%s", attachments, description);
  fs->CreateDir(folder, 0, true);

  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  // The entries already carry kZip from the choice or selection screen, so unlike the save path no
  // marks are converted; the count below looks for that code.
  fs->ListCopy(*copies, fileList);
  fs->SetEntryDestPath(copies, folder);
  theController->SaveDebugFormat(kZip);
  theController->ZipFileName(description);
  int result = 0;
  if (!BusyCheck(&result)) return result;
  int const count = fs->GetEntryCount(copies, kZip);
  long long const size = fs->GetEntryTotalSize(copies, kZip);
  if (count == 0) {
    Tell("NOTHING SELECTED", "PRESS ANY BUTTON");
    return Continue();
  }
  CopyToWritableDisk(kZip, count, size, 1);
  return Continue();
}

int SendDebugDescDialog::Succeeded() {
  if (theGrafix != nullptr) theGrafix->BackgroundTaskLCDOnFlag(0);
  // A second send from the same screen replaces the earlier request, which is freed here first.
  delete request;
  request = new EmailInfoType{};
  request->kind = 0;
  std::snprintf(request->subject, sizeof request->subject, "Debug: %s", description);
  // The zip lies beside the copies' destination, named after the description.
  std::string folder;
  CDList<CFileManagementData>* const copies = theFileSystem->FileCopyList();
  // The marked entries share one destination, so the first that has one is enough.
  for (CFileManagementData* e = copies->peekHead(); e != nullptr; e = copies->next(e)) {
    if (e->Operation() == 0 || e->DestPath() == nullptr) continue;
    folder = e->DestPath();
    break;
  }
  // Cuts the device and the last folder off the destination: "C:/sys/Temp/Email Attachments/crash"
  // becomes "/sys/Temp/Email Attachments/", and the zip name then gives ".../crash.ZIP". Without a
  // slash the folder is empty and the bare name is left.
  size_t const colon = folder.find(':');
  if (colon != std::string::npos) folder = folder.substr(colon + 1);
  size_t const slash = folder.find_last_of('/');
  folder = slash != std::string::npos ? folder.substr(0, slash + 1) : std::string();
  std::snprintf(request->attachment, sizeof request->attachment, "%s%s%s", folder.c_str(),
                theController->ZipFileName(), ".ZIP");
  MAINDIAL_PushScreen(MainScreen::kEmailRequest, {.popLevels = PopLevels() + 1, .email = request});
  return Continue();
}

// The figures are taken when the item is opened, so each opening shows the current state; the
// message itself does not update.
Dialog* FreeRamMenuItem::NewDialog() const {
  unsigned long const bytes = RTXMemory::AvailableMemory();
  Printf("%dK free memory", static_cast<int>(bytes / 1024));
  char size[32] = {};
  FileSystem::SizeString(size, static_cast<long long>(bytes));
  char line0[32];
  char line1[32];
  std::snprintf(line0, sizeof line0, "FREE RAM:  %.20s", size);
  // The count is padded with zeros to five digits, 42 showing as "00042", which fills the row's 16
  // characters exactly.
  std::snprintf(line1, sizeof line1, "# REGIONS: %5.5d", Region::GlobalCount());
  return new MessageDialog(line0, line1, PopLevels());
}
