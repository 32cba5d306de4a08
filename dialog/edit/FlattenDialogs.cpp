// Flattening projects into one file per track: whether to fill silence, which projects.
#include "dialog/edit/FlattenDialogs.h"

#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/StatusDialogs.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "iface/MIDIControl.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "sony/SonyTransceiver.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Project numbers run from 1 to 999, both included, in the loops below. Number 0 is used only for
// the general question in FlattenFillSilenceDialog.
constexpr int kProjects = 999;

// A refusal that closes the chain; with the backup flag, the reason first
// and then the advice.
int Refuse(Dialog const* d, char const* line0, char const* line1, int backup) {
  // backup is the flag that CanFlattenProject() filled in. At zero the reason is the only message.
  if (backup == 0) return d->Message(line0, line1, 1);
  Modal(line0, line1);
  return d->Message(" BACKUP INSTEAD ", nullptr, 1);
}

}  // namespace

// ---- fill silence -----------------------------------------------------------

FlattenFillSilenceDialog::FlattenFillSilenceDialog(int popLevels)
    : TextChoiceDialog("FILL SILENCE?:\n &NO  &GAPS  &ALL", 0, popLevels) {}

// ALL (2) fills both the front and the gaps, GAPS (1) only the gaps, NO (0) neither. The
// controller keeps the two settings, and FlattenDialog reads them later to decide whether to work
// out the space needed.
int FlattenFillSilenceDialog::Accept() {
  theController->FlattenFillFront(Value() == 2 ? 1 : 0);
  theController->FlattenFillGaps(Value() >= 1 ? 1 : 0);
  char line0[20] = {}, line1[20] = {};
  int backup = 0;
  if (theController->CanFlattenProject(0, line0, line1, &backup) == 0)
    return Refuse(this, line0, line1, backup);
  // The transport is stopped only once flattening is known to be possible, so a refusal doesn't
  // interrupt playback.
  theController->Stop();
  theDialogManager->PushDialog(new FlattenChoiceDialog(PopLevels() + 1));
  return Continue();
}

// ---- which projects -----------------------------------------------------------

void FlattenChoiceDialog::AddFields() {
  choice = AddChoice("FLATTEN PROJ:", "&SELECTED PROJS &CURRENT PROJECT &ALL PROJECTS", 0);
}

// FlattenDialog takes no project list: it works on whichever entries have their selected flag set.
// The current and all choices therefore set the flags here, while the first leaves that to
// FlattenSelectedDialog.
int FlattenChoiceDialog::Accept() {
  char line0[20] = {}, line1[20] = {};
  switch (choice->Value()) {
    case 0: theDialogManager->PushDialog(new FlattenSelectedDialog(PopLevels() + 1)); break;
    case 1: {
      int const current = theController->Prefs()->CurProject();
      int backup = 0;
      // Asked before ResetSelected(), so a refusal leaves earlier marks alone.
      if (theController->CanFlattenProject(current, line0, line1, &backup) == 0)
        return Refuse(this, line0, line1, backup);
      Projects()->ResetSelected();
      ProjectEntry(current)->SelectedFlag(1);
      theDialogManager->PushDialog(new FlattenDialog("FILE FLATTENING ", "", PopLevels() + 1));
      break;
    }
    default: {
      // All or nothing. Old marks are cleared first, so that nothing from an earlier choice joins
      // the run.
      Projects()->ResetSelected();
      for (int n = 1; n <= kProjects; n++) {
        // Unused numbers are passed over and don't count as a refusal.
        if (!ProjectEntry(n)->IsDefined()) continue;
        if (theController->CanFlattenProject(n, line0, line1, nullptr) == 0) {
          // One refusal takes back the marks already set: with 1, 2 and 5 defined and 5 refused, 1
          // and 2 are unmarked again. The choice then moves to SELECTED PROJS, where the user can
          // leave that project out.
          Projects()->ResetSelected();
          RTXDebug::Printf("File Flatten: can't select proj %d: %s %s", n, line0, line1);
          Modal("CANT FLATTEN ALL", "  USE SELECTED  ");
          choice->SetValue(0);
          choice->Show();
          return Continue();
        }
        ProjectEntry(n)->SelectedFlag(1);
      }
      theDialogManager->PushDialog(new FlattenDialog("FILE FLATTENING ", "", PopLevels() + 1));
      break;
    }
  }
  return Continue();
}

// ---- selected projects ----------------------------------------------------------

void FlattenSelectedDialog::Initialize() {
  // The marks are cleared before the shown project is set again, so the screen starts with none
  // selected.
  FieldDialog::Initialize();
  Projects()->ResetSelected();
  SetProjectID(ShownNumber());
}

bool FlattenSelectedDialog::Check(int n) {
  char line0[20] = {}, line1[20] = {};
  int backup = 0;
  int ok = 0;
  {
    // The inner block ends the busy display before a message is shown.
    BlinkOpBlock busy(this, " PRE-PROCESSING ");
    ok = theController->CanFlattenProject(n, line0, line1, &backup);
  }
  if (ok != 0) return true;
  // The reason goes to the debug output with the project number, which the message on screen
  // leaves out.
  RTXDebug::Printf("File Flatten: can't select proj %d: %s %s", n, line0, line1);
  Modal(line0, line1);
  if (backup != 0) Modal(" BACKUP INSTEAD ", "PRESS ANY BUTTON");
  return false;
}

int FlattenSelectedDialog::ButtonPress(unsigned code) {
  int const n = ShownNumber();
  Project* p = ShownProject();
  // With no project shown, the toggle keys go on to the fields.
  bool const toggle = code == Buttons::PLAY_FP || code == kMarkLocKey || code == Buttons::SPACE;
  // Check() is passed as a callback, so a project can be tested before it is marked. A key that
  // ProjectMarkKey() handles ends here with a redraw; the rest go to the fields.
  if ((p != nullptr || !toggle) && ProjectMarkKey(code, p, [&] { return Check(n); })) {
    Refresh();
    return Continue();
  }
  return FieldDialog::ButtonPress(code);
}

int FlattenSelectedDialog::Accept() {
  // With nothing marked, accepting means the project on screen, which must pass the same check as
  // a marked one. Once there are marks, they alone decide: with 3 and 8 marked and 12 shown, 12 is
  // not flattened.
  if (Projects()->SelectedCount() == 0) {
    int const n = ShownNumber();
    if (!Check(n)) {
      Refresh();
      return Continue();
    }
    ProjectEntry(n)->SelectedFlag(1);
  }
  theDialogManager->PushDialog(new FlattenDialog("FILE FLATTENING ", "", PopLevels() + 1));
  return Continue();
}

// ---- the run ------------------------------------------------------------------

void FlattenDialog::Initialize() {
  // The whole run takes place during initialization: space question, final question, flattening,
  // result. Pushing this dialog is thus enough to start it.
  MessageDialog::Initialize();
  // Space is worked out only when silence is to be filled; otherwise the run goes straight to the
  // final question.
  if (theController->FlattenFillFront() != 0 || theController->FlattenFillGaps() != 0) {
    long long total = 0;
    {
      BlinkOpBlock busy(this, " PRE-PROCESSING ");
      for (int n = 1; n <= kProjects; n++) {
        if (ProjectEntry(n)->SelectedFlag() == 0) continue;
        // Starts at zero for each project, so one that reports no size adds nothing to the total.
        long long bytes = 0;
        theController->FlattenFilesRequiredSpace(n, &bytes);
        total += bytes;
      }
    }
    if (total != 0) {
      char size[32] = {}, line0[48] = {};
      FileSystem::SizeString(size, total);
      std::snprintf(line0, sizeof line0, " %s REQUIRED", size);
      if (Confirm(line0, "PROCEED?", 1, "NO", "YES") != 1) {
        Message("FLATTEN CANCEL'D", nullptr, 1);
        return;
      }
      // Without a file system or a volume for that ID there is no free space to compare, and the
      // test is skipped. An exact fit passes.
      FileVolume* single = theFileSystem != nullptr
                               ? theFileSystem->Volume(theController->Prefs()->SingleDiskConfigID())
                               : nullptr;
      if (single != nullptr && single->FreeBytes() < total) {
        Message("NOT ENOUGH SPACE", nullptr, 1);
        return;
      }
    }
  }
  // The last way out. All returns lie above the point where MMC and Sony control are switched off,
  // so none can leave them off.
  if (Confirm("CANT CANCEL/UNDO", "PROCEED?", 1, "NO", "YES") != 1) {
    Message("FLATTEN CANCEL'D", nullptr, 1);
    return;
  }
  // Nothing else may move the transport while the files are rewritten.
  bool const mmc = MIDI_MMCEnabled() != 0;
  bool const sony = theSonyTransceiver != nullptr && theSonyTransceiver->IsEnabled() != 0;
  // Only what was on is switched off, and the same two flags decide what comes back on at the end.
  if (mmc) MIDI_EnableMMC(0);
  if (sony) theSonyTransceiver->Enable(0);
  int status = 0;
  {
    BlinkOpBlock busy(this, " PRE-PROCESSING ");
    // Stops at the first error: with 3, 8 and 20 selected and 8 failing, 20 is not touched, while
    // 3 has already been done.
    for (int n = 1; n <= kProjects && status == 0; n++)
      if (ProjectEntry(n)->SelectedFlag() != 0)
        status = theController->FlattenProjectFiles(n, &busy, 0);
    busy.Text("     WORKING    ");
    // Returns to the current project after a failure as well as after success.
    theController->GotoProject(theController->Prefs()->CurProject(), nullptr);
    if (theQD6 != nullptr) theQD6->SetFileParameters(0, 0);
  }
  if (status != 0) {
    RTXDebug::Printf("FLATTEN FAILED with error code %d: %s", status, ErrorText(status));
    Message(" FLATTEN FAILED ", nullptr, 1);
  } else {
    RTXDebug::Printf("FLATTEN COMPLETE");
    Message("FLATTEN COMPLETE", nullptr, 1);
  }
  // Reached on both outcomes, so a failed run gives remote control back too.
  if (mmc) MIDI_EnableMMC(1);
  if (sony) theSonyTransceiver->Enable(1);
}

// ---- the fill ratio -------------------------------------------------------------

FlattenRatioDialog::FlattenRatioDialog(char const* title, int popLevels)
    : MultiSelectionDialog(popLevels, 0, 0) {
  // The text is kept in the object because FormatString() hands out a pointer to it.
  std::snprintf(text, sizeof text, "%s\n& RECORD ONLY   \n&RECORD + EDITS", title);
}

// Entry 1, RECORD + EDITS, gives 100 and entry 0 gives 85. InitialValue() reverses this, showing
// any ratio other than 100 as RECORD ONLY.
int FlattenRatioDialog::Accept() { return Store(Value() == 1 ? 100 : 85); }

int DefaultFileFlattenRatioDialog::Ratio() const {
  return theController->Prefs()->DefaultClusterFillRatio();
}

// The ratio goes both to the preferences and to the default held by Song, which must agree.
int DefaultFileFlattenRatioDialog::Store(int ratio) {
  theController->Prefs()->DefaultClusterFillRatio(ratio);
  Song::DefaultClusterFillRatio(ratio);
  theController->DirtyState(4);
  return Complete();
}

int FileFlattenRatioDialog::Ratio() const { return theController->Song()->FileFlattenMungeRatio(); }

int FileFlattenRatioDialog::Store(int ratio) {
  // The ratio of a project that already contains edits is fixed, so it has to be chosen before the
  // first edit.
  if (theController->Song()->ContainsEdits() != 0)
    return Message("CAN'T CHANGE", "EDITED PROJECT", 1);
  theController->Song()->FileFlattenMungeRatio(static_cast<unsigned char>(ratio));
  // RegionList holds a ratio of its own, which has to follow the song's.
  RegionList::ClusterFillRatio(ratio);
  theController->DirtyState(1);
  return Complete();
}
