// Marking templates in a folder, and deleting, exporting and importing the
// marked ones.
#include "dialog/export/TemplateDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "dialog/export/TemplateSteps.h"
#include "dialog/frame/DriveBrowsing.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/export/ExportServerLogins.h"
#include "engine/QD6.h"
#include "file/filelib/records/CComponentData.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "iface/Archiver.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "dialog/frame/Shorthands.h"

namespace {

using template_screens::kNameTemplates;
using template_screens::kProjectTemplates;
using template_screens::PushStep;

}  // namespace

// ---- marking templates ------------------------------------------------------------------

namespace {

// Looks at bit 0 of the selection flags alone. The import of all templates skips such an entry
// with ERR_INVALID_CLUSTER, and MarkOne leaves its refusal to SelectEntry.
bool Damaged(MoDirExplorer* cursor) { return (cursor->SelectionFlags() & 1) != 0; }

char const* TemplateFolder(bool fileNames) {
  return fileNames ? kNameTemplates : kProjectTemplates;
}

}  // namespace

namespace template_screens {

// Builds letter, colon, system path, slash and template folder into out. It returns false when the
// system path cannot be had or the result does not fit, and then out must not be used as a path.
bool TemplateDestination(bool fileNames, char* out, size_t size) {
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char system[FileSystem::kPathSize] = {};
  int const status = theFileSystem->GetSystemPath(letter, root, system, TemplateFolder(fileNames));
  if (status != 0) {
    Printf("GetSystemPath rc %d [%s]", status, ErrorText(status));
    return false;
  }
  int const n = std::snprintf(out, size, "%s:%s/%s", letter, system, TemplateFolder(fileNames));
  // snprintf returns the length it wanted, not what it wrote, so a length equal to size is already
  // cut: a 10 character path in a buffer of 10 has no room for its terminator and is refused.
  return n > 0 && static_cast<size_t>(n) < size;
}

}  // namespace template_screens

namespace {

using template_screens::TemplateDestination;

// The question before an import's copy and the copy itself; the screen stays
// and follows the task. A refusal that keeps the screen returns Continue.
int StartImport(FileManagementDialog* step, int count, long long size, bool fileNames) {
  FileSystem* const fs = theFileSystem;
  char files[16];
  char bytes[16];
  FileManagementDialog::CountString(files, count);
  FileSystem::SizeString(bytes, size);
  // Two 16 byte strings and the slash need at most 15 + 1 + 15 = 31 characters and a terminator,
  // so 40 bytes hold the question.
  char question[40];
  std::snprintf(question, sizeof question, "%s/%s", files, bytes);
  // Only the answer 1 goes on. Both callers have filled the shared copy list before this question,
  // so a refusal has to take the prepared entries off again.
  if (step->Confirm(question, "PROCEED?", 1, "NO", "YES") != 1) {
    fs->DelEntry(fs->FileCopyList(), "", 1);
    return step->Message("IMPORT CANCELLED", "PRESS ANY BUTTON", 1);
  }
  char destination[FileSystem::kPathSize];
  if (!TemplateDestination(fileNames, destination, sizeof destination))
    return step->Message(" CAN'T FIND DIR ", "IMPORT CANCELLED", 1);
  // The entries need their destination before the task starts. A duplicate status is shown as a
  // recursive copy, and nothing is copied then.
  if (fs->SetEntryDestPath(fs->FileCopyList(), destination) == ERR_DUPLICATE_FILENAME)
    return step->Message(" RECURSIVE COPY ", "PRESS ANY BUTTON", 0);
  // This starts the task and does not wait for its end. The calling screen stays open and must
  // keep polling the task, as the choice screen does in Tick and the marking screens do on each
  // key.
  step->CopyToWritableDisk(BackgroundTaskManager::kImport, count, size, 1);
  return step->Continue();
}

// The cursor of the device the import's first step recorded.
MoDirExplorer* SourceCursor() { return filemanager::ChosenDriveCursor(); }

}  // namespace

template <class Base>
void TemplateMarkingScreen<Base>::AddFields() {
  this->AddFamilyFields(label);
}

template <class Base>
void TemplateMarkingScreen<Base>::RefuseMark(int status) {
  Modal("CANT SELECT FILE", status == ERR_INVALID_CLUSTER ? "COPIED FROM PC" : "PRESS ANY BUTTON");
}

// The order of the checks matters: a followed task gets the key first, then a directory error
// closes the screen, and only then is the key applied to the entries. UP and DOWN end here, while
// PLUS, MINUS and the other keys also go on to the base screen.
template <class Base>
int TemplateMarkingScreen<Base>::ButtonPress(unsigned code) {
  int result = 0;
  if (this->FollowedTaskKey(code, false, &result)) return result;
  if (this->dirErr != 0) return this->Cancel();
  MoDirExplorer* const cursor = this->explorer;
  if (code != Buttons::LEFT && code != Buttons::RIGHT) this->UpdateSelectionName(this->Shift());
  // This is the state of the SHIFT key. It has nothing to do with this->Shift(), which is only
  // read from the screen and handed back to UpdateSelectionName.
  bool const shifted = theDialogManager != nullptr && theDialogManager->IsShifted() != 0;
  switch (code) {
    case Buttons::UP:
    case Buttons::DOWN: {
      // Read before the cursor moves, so that the new entry's name is shown with the same shift as
      // the old one.
      int const shift = this->Shift();
      if (code == Buttons::UP)
        cursor->SelectPrevFile(this->entryKind);
      else
        cursor->SelectNextFile(this->entryKind, false);
      this->UpdateSelectionName(shift);
      return this->Continue();
    }
    case Buttons::MINUS: {
      // Operation 0 means unmarked. With SHIFT it is set on the list as a whole, otherwise on the
      // current entry. The mark on the screen is blanked only on success, so a refused entry still
      // shows its mark.
      int const status =
          shifted ? theFileSystem->SetEntryOperation(&this->fileList, 0, 0) : this->SelectEntry(0);
      if (status != 0)
        Modal(" CAN'T DESELECT", "PRESS ANY BUTTON");
      else
        this->BlankMark();
      break;
    }
    case Buttons::PLUS:
      if (shifted) {
        if (this->ConfirmCC("ALL TEMPLATES:", "PROCEED?", 1, "NO", "YES") == 1) {
          // MarkAll and MarkOne are virtual, so the import screen's own test of each entry applies
          // here too. The log prefix is built from logWord: "import" gives "import template: ".
          int const skipped = MarkAll();
          std::string const log = std::string(logWord) + " template: ";
          this->TellSelected(skipped, log.c_str(), log.c_str());
        }
      } else if (int const status = MarkOne(); status != 0) {
        RefuseMark(status);
      }
      this->UpdateSelectionName(this->Shift());
      break;
    default: break;
  }
  return Base::ButtonPress(code);
}

// Shared start of ENTER for deleting and exporting. The caller returns *result at once when this
// is false; when it is true, *result is not set and at least one entry has been marked. The import
// screen has its own version, because it must mark through MarkOne.
template <class Base>
bool TemplateMarkingScreen<Base>::TakeMarked(char const* who, int* result) {
  if (this->dirErr != 0) {
    *result = this->Cancel();
    return false;
  }
  LogAccept(this->explorer, who, false);
  // With nothing marked, ENTER takes the entry under the cursor: the name is refreshed first, then
  // the entry is marked as PLUS would do it. Existing marks are left as they are and the current
  // entry is not added to them.
  if (theFileSystem->GetEntryCount(&this->fileList, this->operation) == 0) {
    this->UpdateSelectionName(this->Shift());
    if (this->SelectEntry(this->operation) != 0) {
      *result = this->Message("CANT SELECT FILE", "PRESS ANY BUTTON", 0);
      return false;
    }
  }
  this->explorer->InitClear();
  return true;
}

// The member bodies stand in this source file, so other files can only link to the two
// instantiations made here. A further base class needs its line here and its extern declaration in
// the header.
template class TemplateMarkingScreen<DoFilesDialog>;
template class TemplateMarkingScreen<DeleteFilesDialog>;

// ---- deleting templates -----------------------------------------------------------------

DeleteSelectedTemplatesDialog::DeleteSelectedTemplatesDialog(CDList<CFileManagementData>& list,
                                                             MoDirExplorer* cursor, int kind,
                                                             int popLevels)
    : TemplateMarkingScreen("DELETE:   ", "export", list, cursor, 0, kind, popLevels) {}

// Runs however the screen is left, so InitClear is also reached when nothing was deleted.
DeleteSelectedTemplatesDialog::~DeleteSelectedTemplatesDialog() {
  if (explorer != nullptr) explorer->InitClear();
}

// This screen only settles what is marked; the deleting itself is the base screen's Accept,
// working on the marks in the list.
int DeleteSelectedTemplatesDialog::Accept() {
  int result = 0;
  if (!TakeMarked("DeleteSelectedTemplatesDialog", &result)) return result;
  return DeleteFilesDialog::Accept();
}

// ---- exporting a selection ------------------------------------------------------------------

ExportSelectedTemplatesDialog::ExportSelectedTemplatesDialog(CDList<CFileManagementData>& list,
                                                             MoDirExplorer* cursor, int kind,
                                                             int popLevels)
    : TemplateMarkingScreen("TEMPLATE: ", "export", list, 29, cursor, 0, kind, popLevels) {}

ExportSelectedTemplatesDialog::~ExportSelectedTemplatesDialog() {
  if (explorer != nullptr) explorer->InitClear();
}

int ExportSelectedTemplatesDialog::Accept() {
  int result = 0;
  if (!TakeMarked("ExportSelectedTemplatesDialog", &result)) return result;
  // The next screen keeps the address of fileList and makes no copy, so the list and its marks
  // must stay until that screen is done. It lies one level higher, hence one more level to pop: 2
  // here becomes 3 there.
  return PushStep(new ExportTemplatesToDialog(fileList, PopLevels() + 1, 1));
}

// ---- the import choice ----------------------------------------------------------------------

ImportTemplateChoiceDialog::ImportTemplateChoiceDialog(int popLevels, bool fileNames)
    : FileManagementDialog(SourceCursor(), popLevels), fileNames(fileNames) {}

void ImportTemplateChoiceDialog::AddFields() {
  // The order of the choices counts: Accept takes value 0 as SELECT TEMPLATES and any other value
  // as ALL TEMPLATES.
  choice = AddChoice("IMPORT TEMPLATE:", "&SELECT TEMPLATES&ALL TEMPLATES", 1);
}

void ImportTemplateChoiceDialog::Initialize() {
  FileManagementDialog::Initialize();
  ShowCursor();
}

// While the copy is followed, its result replaces the normal tick. The blink state and count are
// members because they must last from one tick to the next.
int ImportTemplateChoiceDialog::Tick() {
  int result = 0;
  if (FollowFilesTask(&blinkState, &blinkCount, &result)) return result;
  return FieldDialog::Tick();
}

int ImportTemplateChoiceDialog::Accept() {
  FileSystem* const fs = theFileSystem;
  if (explorer == nullptr) return Message("CAN'T FIND DRIVE", "IMPORT CANCELLED", 1);
  FileVolume* const volume = fs->Volume(explorer->DeviceID());
  if (volume == nullptr) return Message("CANT FIND VOLUME", "IMPORT CANCELLED", 1);
  CDList<CFileManagementData>* const list = fs->FileList(volume->VolumeID());
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  // Old marks and old copy entries go before either way is taken. Entries left from an earlier
  // import would otherwise be counted, sized and copied with the new ones.
  fs->SetEntryOperation(list, 0, 0);
  fs->DelEntry(copies, "", 1);
  int const pop = PopLevels() + 1;
  if (choice->Value() == 0) {
    if (fileNames) return PushStep(new ImportSelectedFileNameTemplatesDialog(*list, explorer, pop));
    return PushStep(new ImportSelectedProjectTemplatesDialog(*list, explorer, pop));
  }
  int gate = 0;
  // A running task must be out of the way before the copy list is filled; if it is not, gate holds
  // the result to return. The selection way skips this, since the marking screen asks in its own
  // Accept.
  if (!filemanager::CancelTaskFor(this, 1, &gate)) return gate;
  int const kind = fileNames ? MoDirExplorer::kFileKind : MoDirExplorer::kFolderKind;
  // The source folder is the selection; file names are walked where the
  // cursor stands already.
  char* selection = nullptr;
  explorer->GetSelectionName(selection);
  // A selected folder is opened, a top name leads to the root, and with a selected file the cursor
  // stays in the folder it is in.
  if (explorer->IsDirectory())
    explorer->OpenCurrentDirectory();
  else if (filemanager::IsTopName(selection))
    explorer->OpenRootDirectory();
  for (int found = explorer->SelectFirstFile(kind); found == 0;
       found = explorer->SelectNextFile(kind, false)) {
    char* name = nullptr;
    char* longName = nullptr;
    char* dir = nullptr;
    explorer->GetSelectionName(name);
    explorer->GetSelectionLongName(longName);
    explorer->GetCurrentDirPath(dir);
    std::string path;
    // The path recorded in the list entry comes first. Without one it is put together from device,
    // folder and name, the long name before the short one: device "D", folder "/T" and name "Mix"
    // give "D:/T/Mix".
    if (CFileManagementData* e = explorer->GetCurrentFileListEntry();
        e != nullptr && e->SrcPath() != nullptr)
      path = e->SrcPath();
    else
      path = std::string(explorer->DeviceName()) + ":" + (dir != nullptr ? dir : "") + "/" +
             (longName != nullptr ? longName : (name != nullptr ? name : ""));
    bool const folder = explorer->IsDirectory();
    int status = 0;
    // A refused entry is logged and passed over, and the walk goes on with the next. Only project
    // templates are tested for being templates; file-name templates are taken by their kind alone.
    if (Damaged(explorer)) {
      Printf("%s is damaged", path.c_str());
      status = ERR_INVALID_CLUSTER;
    } else if (!fileNames && !explorer->IsProjectTemplate()) {
      Printf("%s is not a project template", path.c_str());
      status = ERR_DIR_NOT_FOUND;
    } else {
      // The indicator lives until the end of this branch, so it covers just the adding of the
      // entry.
      BlinkOpBlock busy(this, " COMPUTING SIZE ");
      status = fs->AddEntry(copies, path.c_str(), 1, BackgroundTaskManager::kImport, folder ? 1 : 0,
                            2, 0, 0);
    }
    if (status != 0) Printf("can't select %s rc %d [%s]", path.c_str(), status, ErrorText(status));
  }
  // Leaves the folder that was walked, and saves the cursor position only if the parent could be
  // opened.
  if (explorer->OpenParentDirectory() == 0) explorer->InitSave();
  // Count and size are asked of the copy list, not of the walk, so refused entries are not in
  // them. Zero stands for an empty folder as well as for one whose entries were all refused.
  int const count = fs->GetEntryCount(copies, BackgroundTaskManager::kImport);
  long long const size = fs->GetEntryTotalSize(copies, BackgroundTaskManager::kImport);
  if (count == 0) return Message("NOTHING SELECTED", "PRESS ANY BUTTON", 0);
  return StartImport(this, count, size, fileNames);
}

// ---- importing a selection ------------------------------------------------------------------

ImportSelectedTemplatesDialog::ImportSelectedTemplatesDialog(CDList<CFileManagementData>& list,
                                                             MoDirExplorer* cursor, int popLevels,
                                                             bool fileNames)
    : TemplateMarkingScreen("TEMPLATE: ", "import", list, 29, cursor, 0,
                            fileNames ? MoDirExplorer::kFileKind : MoDirExplorer::kFolderKind,
                            popLevels),
      fileNames(fileNames) {}

// Counterpart of Initialize, which enters the source folder only without a directory error; under
// the same condition the cursor is moved back to the parent and its position saved.
ImportSelectedTemplatesDialog::~ImportSelectedTemplatesDialog() {
  if (explorer != nullptr && dirErr == 0 && explorer->OpenParentDirectory() == 0)
    explorer->InitSave();
}

void ImportSelectedTemplatesDialog::Initialize() {
  DoFilesDialog::Initialize();
  CursorOff();
  if (dirErr != 0) return;
  // Each step runs only if the one before succeeded. A restored position on a file first moves up
  // to its folder, so that both cases end by opening the source folder; a top name or any failure
  // opens the root instead.
  int status = explorer->InitRestore(explorer->Volume());
  if (status == 0 && !explorer->IsDirectory()) status = explorer->OpenParentDirectory();
  char* selection = nullptr;
  if (status == 0) status = explorer->GetSelectionName(selection);
  if (status == 0 && !filemanager::IsTopName(selection))
    explorer->OpenCurrentDirectory();
  else
    explorer->OpenRootDirectory();
  explorer->SelectFirstFile(entryKind);
  UpdateSelectionName(-1);
}

// Marks the current entry if it may be imported. A damaged folder is not asked whether it is a
// project template but goes on to SelectEntry, whose status is returned.
int ImportSelectedTemplatesDialog::MarkOne() {
  if (!fileNames && !Damaged(explorer) && !explorer->IsProjectTemplate()) {
    Printf("%s is not a project template", fullPath);
    UpdateSelectionName(Shift());
    return ERR_DIR_NOT_FOUND;
  }
  UpdateSelectionName(Shift());
  return SelectEntry(operation);
}

// The message follows the kind of template this screen handles, not the status, which goes to the
// log.
void ImportSelectedTemplatesDialog::RefuseMark(int status) {
  Printf("can't select template rc %d [%s]", status, ErrorText(status));
  Modal(fileNames ? "CANT SELECT FILE" : " NOT A TEMPLATE ", "PRESS ANY BUTTON");
}

// Steps first and judges afterwards, so the starting entry comes last: with A, B and C and the
// cursor on B the order is C, A, B. A single entry is judged once.
int ImportSelectedTemplatesDialog::SelectAll(int op) {
  (void)op;
  UpdateSelectionName(Shift());
  // A copy is needed, because fullPath changes with every refreshed name and this one must last
  // until the walk is back at its start.
  std::string const start = fullPath;
  int skipped = 0;
  // The bound ends the walk even if the starting path never turns up again.
  for (int guard = 0; guard < 100000; guard++) {
    if (explorer->SelectNextFile(entryKind, true) != 0) break;
    UpdateSelectionName(Shift());
    std::string const here = fullPath;
    if (int const status = MarkOne(); status != 0) {
      Printf("can't select %s rc %d [%s]", here.c_str(), status, ErrorText(status));
      skipped++;
    }
    if (here == start) break;
  }
  return skipped;
}

int ImportSelectedTemplatesDialog::Accept() {
  if (dirErr != 0) return Cancel();
  FileSystem* const fs = theFileSystem;
  LogAccept(explorer, "ImportSelectedTemplatesDialog", false);
  // 29 is the operation the constructor hands to the base screen; the two must change together, or
  // marked entries would not be found here.
  if (fs->GetEntryCount(&fileList, 29) == 0) {
    UpdateSelectionName(Shift());
    // Marks through MarkOne and not SelectEntry, so that ENTER on an unmarked folder still passes
    // the project template test.
    if (int const status = MarkOne(); status != 0) {
      Printf("can't select template rc %d [%s]", status, ErrorText(status));
      return Message(fileNames ? "CANT SELECT FILE" : " NOT A TEMPLATE ", "PRESS ANY BUTTON", 0);
    }
  }
  int gate = 0;
  if (!filemanager::CancelTaskFor(this, 1, &gate)) return gate;
  int const op = fs->GetEntryOperation(&fileList);
  // Count and size are taken while the marks still stand; after the clearing below the list would
  // have nothing under op.
  int const count = fs->GetEntryCount(&fileList, op);
  long long const size = fs->GetEntryTotalSize(&fileList, op);
  if (op == 0 || count == 0) return Message("NOTHING SELECTED", "PRESS ANY BUTTON", 0);
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  // The order is fixed: copy the list with its marks, clear the marks of the source list, then
  // turn the copied marks from op into import entries, the operation StartImport runs the task
  // with. Clearing first would leave the copies without marks.
  fs->ListCopy(*copies, fileList);
  fs->SetEntryOperation(&fileList, 0, 0);
  fs->SetEntryOperation(copies, BackgroundTaskManager::kImport, op);
  return StartImport(this, count, size, fileNames);
}
