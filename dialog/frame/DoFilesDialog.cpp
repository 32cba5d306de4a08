// The base of the screens that mark several entries of one folder.
#include "dialog/frame/DoFilesDialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "CDList.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/DriveBrowsing.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/ExplorerWalk.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/BackgroundTaskManager.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace filemanager {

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

}  // namespace filemanager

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
  filemanager::SizeText(size, entry, folder, fullPath);
  char title[24] = {};
  if (displayMode == 2) {
    filemanager::PcmTitle(title, sampleRate, bitsPerSample);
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
  } else if (code == filemanager::kHash) {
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

int DoFilesDialog::AcceptPaste(bool move) {
  FileSystem* const fs = theFileSystem;
  LogAccept(explorer, move ? "MoveFilesDialog" : "CopyFilesDialog", false);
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

// ---- delete ----------------------------------------------------------------------------------

DeleteFilesDialog::DeleteFilesDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                     int selectMode, int entryKind, int popLevels)
    : DoFilesDialog(list, 28, explorer, selectMode, entryKind, popLevels) {}

void DeleteFilesDialog::AddFields() { AddFamilyFields("DELETE %.1s:"); }

int DeleteFilesDialog::ButtonPress(unsigned code) {
  return FamilyKeys(code, filemanager::kErase, filemanager::kInsertSpace, "CANT DELETE FILE");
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
  if (filemanager::TaskLCDOn()) {
    if (!filemanager::Cancellable(filemanager::RunningOp()))
      return Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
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
