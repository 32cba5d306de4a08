// Project recovery: audio files whose headers name a project but that no project uses any more.
#include "dialog/edit/RecoverProjectDialogs.h"

#include <cstdio>

#include "CDList.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/COrphanFileData.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"

namespace {

constexpr int kUserCancelled = 32;

int OrphanCount() {
  CDList<COrphanFileData>* list =
      theFileSystem != nullptr ? theFileSystem->OrphanFileList() : nullptr;
  return list != nullptr ? list->numberOfItems() : 0;
}

}  // namespace

// ---- where new project numbers start ------------------------------------------

namespace {

PrefsChoiceDialog::Row const kNewProjectNumber{
    "NEW PROJ NUMBER:\n&FROM 1  &FROM CUR",
    [] { return theController->Prefs()->NewProjectNumber() != 0 ? 1 : 0; },
    [](int o) {
      theController->Prefs()->NewProjectNumber(o);
      theController->DirtyState(4);
    }};

}  // namespace

MORVU_PREFS_CHOICE_BODY(NewProjectNumberDialog, kNewProjectNumber)

// ---- the source of the files --------------------------------------------------

char* RecoverProjectFromDialog::FormatString() {
  static char text[] = "AUDIO FILES FROM\n&DISK UTIL  &STRAY";
  return text;
}

int RecoverProjectFromDialog::IsOrphanFile(DirEntry* entry) const {
  return entry != nullptr ? entry->Extra(3) & 0xFF : 0;
}

int RecoverProjectFromDialog::Accept() {
  if (Value() == 1) {
    theDialogManager->PushDialog(new RecoverSelectedProjectDialog(PopLevels() + 1));
    return Continue();
  }
  int project = 0;
  int const status = BuildOrphanFileList(&project);
  if (status != 0) {
    RTXDebug::Printf("RECOVER FAILED: BuildOrphanFileList rc %d [%s]", status, ErrorText(status));
    return Message("CAN'T LIST FILES", " RECOVER FAILED ", 1);
  }
  RTXDebug::Printf("RECOVER PROJECT %d: %d files marked for recovery", project, OrphanCount());
  if (OrphanCount() == 0) return Message("NONE TO RECOVER", nullptr, 1);
  theDialogManager->PushDialog(new RecoverMergeProjectDialog(project, PopLevels() + 1));
  return Continue();
}

// ---- stray files of one project ---------------------------------------------------

void RecoverSelectedProjectDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "RECOVER AUDIO   "));
  AddField(new StaticField(1, 0, 1, "FROM PROJECT:xxx"));
  project = new NumericField(2, 13, 1, 3, theController->Prefs()->CurProject(), 1, 999, 2, 0);
  AddField(project);
}

int RecoverSelectedProjectDialog::IsOrphanFile(DirEntry* entry) const {
  return entry != nullptr && !entry->IsArchive() ? 1 : 0;
}

int RecoverSelectedProjectDialog::Accept() {
  int number = static_cast<int>(project->Value());
  int const wanted = number;
  int status = 0;
  bool marked = false;
  {
    BlinkOpBlock busy(this);
    busy.Printf(" RECOVER PRJ%03d ", wanted);
    // Every file some project uses gets its archive mark: the rest are strays.
    status = theController->DoMarkAllAudioFiles(&busy);
    if (status == 0) {
      marked = true;
      status = BuildOrphanFileList(&number);
    }
  }
  if (!marked) {
    RTXDebug::Printf("RECOVER FAILED: MarkAllAudioFiles rc %d [%s]", status, ErrorText(status));
    return Message("CAN'T MARK FILES", " RECOVER FAILED ", 1);
  }
  if (status != 0) {
    RTXDebug::Printf("RECOVER FAILED: BuildOrphanFileList rc %d [%s]", status, ErrorText(status));
    return Message("CAN'T LIST FILES", " RECOVER FAILED ", 1);
  }
  RTXDebug::Printf("RECOVER PROJECT %d: %d stray files marked for recovery", wanted, OrphanCount());
  if (OrphanCount() == 0) {
    RTXDebug::Printf("NONE TO RECOVER");
    return Message("NONE TO RECOVER", nullptr, 1);
  }
  theDialogManager->PushDialog(new RecoverMergeProjectDialog(wanted, PopLevels() + 1));
  return Continue();
}

// ---- merge, confirm, recover ------------------------------------------------------

char* RecoverMergeProjectDialog::FormatString() {
  std::snprintf(text, sizeof text, "MERGE AUDIO WITH\nPROJ %03d? &NO &YES", project);
  return text;
}

int RecoverMergeProjectDialog::Accept() {
  theDialogManager->PushDialog(new RecoverProjectDialog(project, Value(), PopLevels() + 1));
  return Continue();
}

char* RecoverProjectDialog::FormatString() {
  static char question[] = "ARE YOU SURE?\n     &NO  &YES";
  static char title[] = "RECOVER PROJECT:";
  return asking ? question : title;
}

void RecoverProjectDialog::Initialize() {
  UpdateMask(3, 0);
  asking = true;
  SelectionDialog::Initialize();
}

int RecoverProjectDialog::Accept() {
  asking = false;
  Refresh();
  int status = kUserCancelled;
  if (Value() == 1) {
    BlinkOpBlock busy(this, "    WORKING     ");
    status = theController->RecoverProject(project, &busy, merge);
    if (status == 0) status = theController->RebuildWaves(&busy);
  }
  if (status == kUserCancelled) {
    RTXDebug::Printf("RECOVER CANCELLED");
    return Message("RECOVER CANCEL'D", nullptr, 1);
  }
  if (status == 0) {
    RTXDebug::Printf("RECOVER COMPLETE");
    return Complete();
  }
  RTXDebug::Printf("RECOVER FAILED rc %d [%s]", status, ErrorText(status));
  return Message("RECOVER FAILED", nullptr, 1);
}
