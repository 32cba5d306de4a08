// Diagnostics of the recording engine's real-time error counters and of a project's play lists.
#include "dialog/disk/PlaylistCheckDialogs.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "Controller.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Shows the engine's error counters on one screen, and on two others counts and repairs the play
// list errors of a chosen project. CheckProjectDialog supplies the project number and pushes
// CheckPlaylistsDialog, whose Initialize fills the shared errors object with a mode 0 pass of
// RepairProject. Turning either wheel there ends in SetScope, which formats the counts through
// ScopeText without checking again. Accept asks its questions first, then empties errors and runs
// RepairProject again in a repairing mode, so the number reported at the end belongs to that run.
constexpr int kDiskFull = 33;
constexpr int kMaxShown = 999;
constexpr unsigned kDirtySong = 1;

// The position of an entry is the track number handed to ScopeText: entry 0 stands for the whole
// project, entry 24 for track 24. Each entry is padded to the seven columns of the field.
char const M_trackOptions[] =
    "&OVERALL&TRACK 1&TRACK 2&TRACK 3&TRACK 4&TRACK 5&TRACK 6&TRACK 7&TRACK 8&TRACK 9"
    "&TRACK10&TRACK11&TRACK12&TRACK13&TRACK14&TRACK15&TRACK16&TRACK17&TRACK18&TRACK19"
    "&TRACK20&TRACK21&TRACK22&TRACK23&TRACK24";
char const M_scopeOptions[] = "&...&LEN&FILE&XFADE&DISK";
// Indexed by scope, so the order must stay that of M_scopeOptions and of the counts array in
// ScopeText. The wheel's "..." entry corresponds to "ERRS".
char const* const M_kindWords[] = {"ERRS", "LEN", "FILE", "XFADE", "DISK"};

}  // namespace

// ---- REALTIME ERRORS --------------------------------------------------------------------------

void RealtimeErrorDialog::AddFields() {
  // Read once: the screen shows the counters as they were when it opened.
  int c[11] = {};
  // Without an engine the counters stay at 0 and the screen still opens.
  if (QD6 const* e = theQD6) {
    int const values[] = {e->ErrorTotal(),      e->ErrorDiskRead(0),  e->ErrorDiskRead(1),
                          e->ErrorDiskRead(2),  e->ErrorDiskWrite(0), e->ErrorDiskWrite(1),
                          e->ErrorDiskWrite(2), e->ErrorHostPlay(),   e->ErrorHostRecord(),
                          e->ErrorHostSlow(),   e->ErrorAssert()};
    std::copy(std::begin(values), std::end(values), c);
  }
  // The values are passed by position, so the order of the array above must match these labels.
  // Each entry fills the field's 13 columns while its counter has at most five digits. Even eleven
  // counters of 11 characters come to 11 x 20 = 220 characters, which fits in options.
  std::snprintf(options, sizeof options,
                "&TOTAL : %5d&READ A: %5d&READ B: %5d&READ C: %5d&WRITEA: %5d&WRITEB: %5d"
                "&WRITEC: %5d&PLAY  : %5d&RECORD: %5d&486   : %5d&ASSERT: %5d",
                c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10]);
  AddField(new StaticField(0, 0, 0, "REALTIME ERRORS:"));
  AddField(new ValueField(1, 0, 1, 13, options, 0, 1));
}

int RealtimeErrorDialog::Accept() {
  // With a total of 0 the question is skipped, and the screen closes whichever answer is given.
  if (theQD6 != nullptr && theQD6->ErrorTotal() != 0 &&
      Confirm("CLEAR ERRORS?", 1, "NO", "YES") == 1)
    theQD6->ResetErrors();
  return Complete();
}

// ---- CHECK PROJECT ----------------------------------------------------------------------------

void CheckProjectDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "CHECK PROJ:"));
  project = new DefinedProjectIDField(1, 12, 0, 3);
  project->FuncPtr(static_cast<FieldCallback>(&CheckProjectDialog::SetProjectID));
  AddField(project);
}

void CheckProjectDialog::Initialize() {
  FieldDialog::Initialize();
  // The name row is otherwise written only from the field's callback, so the project shown at
  // opening needs this call.
  if (project != nullptr) SetProjectID(static_cast<int>(project->Value()));
}

void CheckProjectDialog::SetProjectID(int id) {
  ::System* system = theController != nullptr ? theController->System() : nullptr;
  Project const* p = system != nullptr ? system->Projects()->GetProject(id) : nullptr;
  char const* name = "UNUSED";
  // A missing or undefined project reads "UNUSED"; a defined one with an empty name reads
  // "UNTITLED".
  if (p != nullptr && p->IsDefined()) name = p->Name()[0] != 0 ? p->Name() : "UNTITLED";
  char line[24];
  // Padding and cutting to exactly 16 columns lets a short name wipe out a longer one shown before
  // it.
  std::snprintf(line, sizeof line, "%-16.16s", name);
  WriteAt(0, 1, line);
}

int CheckProjectDialog::Accept() {
  if (project == nullptr) return Complete();
  // The pushed screen gets one pop level more than this one, to account for the extra screen on
  // the stack.
  theDialogManager->PushDialog(
      new CheckPlaylistsDialog(static_cast<int>(project->Value()), PopLevels() + 1));
  return Continue();
}

char* CheckProjectDialog::Selection() {
  return project != nullptr ? project->Selection() : nullptr;
}

// ---- PLAYLIST ERRORS --------------------------------------------------------------------------

void CheckPlaylistsDialog::ScopeText(ProjectErrors const& errors, int track, int scope, char* out,
                                     int size) {
  // The clamp keeps scope a valid index into both counts and M_kindWords.
  scope = std::clamp(scope, 0, 4);
  int const counts[] = {errors.TotalErrors(track), errors.LengthErrors(track),
                        errors.FileErrors(track), errors.XfadeErrors(track),
                        errors.DiskErrors(track)};
  int const count = std::min(counts[scope], kMaxShown);
  char const* word = M_kindWords[scope];
  if (scope == 0 && count == 0) {
    std::snprintf(out, static_cast<size_t>(size), "%-8s", "OK");
  } else if ((scope == 0 || scope == 4) && count > 0 && count == errors.DiskErrors(track)) {
    // Disk errors make up the whole count here. One track reads "NO DISK"; for the project, a
    // count of 3 reads "-3 TRAX".
    if (track != 0) {
      std::snprintf(out, static_cast<size_t>(size), "%-8s", "NO DISK");
    } else {
      char text[24];
      std::snprintf(text, sizeof text, "-%d TRAX", count);
      std::snprintf(out, static_cast<size_t>(size), "%-8s", text);
    }
  } else if (count == 0) {
    std::snprintf(out, static_cast<size_t>(size), "OK %-5s", word);
  } else if (count <= 99) {
    // The formats keep to eight columns: 0 file errors give "OK FILE ", 7 give "07 FILE ", and 123
    // give "123FILE ", where the third digit takes the place of the space.
    std::snprintf(out, static_cast<size_t>(size), "%02d %-5s", count, word);
  } else {
    std::snprintf(out, static_cast<size_t>(size), "%03d%-5s", count, word);
  }
}

void CheckPlaylistsDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "PLAYLIST ERRORS:"));
  trackField = new ValueField(1, 0, 1, 7, M_trackOptions, 0, 1);
  trackField->FuncPtr(static_cast<FieldCallback>(&CheckPlaylistsDialog::SetTrack));
  AddField(trackField);
  scopeField = new ValueField(2, 8, 1, 8, M_scopeOptions, 0, 1);
  scopeField->FuncPtr(static_cast<FieldCallback>(&CheckPlaylistsDialog::SetScope));
  AddField(scopeField);
}

void CheckPlaylistsDialog::Initialize() {
  FieldDialog::Initialize();
  // Project 0 is resolved before the check, so Accept later repairs the same project that was
  // counted.
  if (projectId == 0) projectId = CurrentProject(1);
  {
    // The inner block ends the busy indicator before the results are drawn.
    BlinkOpBlock busy(this, " CHECKING  TRAX ");
    if (theController != nullptr) theController->RepairProject(0, projectId, &errors, &busy);
  }
  Printf("Playlist Errors: %d", errors.TotalErrors(0));
  SetField(1);
  SetTrack(0);
}

void CheckPlaylistsDialog::SetTrack(int) {
  // The argument is ignored: SetScope reads the track from its field, so both callbacks share one
  // path.
  SetScope(scopeField != nullptr ? scopeField->Value() : 0);
}

void CheckPlaylistsDialog::SetScope(int scope) {
  char text[24];
  ScopeText(errors, trackField != nullptr ? trackField->Value() : 0, scope, text, sizeof text);
  text[8] = 0;
  WriteAt(8, 1, text);
}

int CheckPlaylistsDialog::Accept() {
  if (errors.TotalErrors(0) == 0 || Confirm("   FIX ERRORS?", 1, "NO", "YES") == 0)
    return Complete();
  if (Confirm("MAY LOSE AUDIO!", "SURE?", 1, "NO", "YES") == 0) return Complete();
  // Mode 2 is chosen only when disks are missing and the further question is answered with YES;
  // otherwise the repair runs in mode 1.
  int mode = 1;
  int const missing = errors.DiskErrors(0);
  if (missing > 0) {
    char line[24];
    std::snprintf(line, sizeof line, " FIX %d MISSING", missing);
    if (Confirm(line, " TRACKS?", 1, "NO", "YES") == 1) mode = 2;
  }
  errors.Reset();
  int status = 0;
  {
    BlinkOpBlock busy(this, " FIX PLAYLISTS  ");
    int const current = CurrentProject(1);
    // The project to be repaired is made current first. If that fails the repair is skipped, and
    // the switch back takes place only after a repair that returned 0.
    if (projectId != current) status = theController->GotoProject(projectId, nullptr);
    if (status == 0) {
      status = theController->RepairProject(mode, projectId, &errors, &busy);
      theController->DirtyState(kDirtySong);
      if (status == 0 && projectId != current)
        status = theController->GotoProject(current, nullptr);
    }
  }
  if (status == kDiskFull) return Message(" NO DISK SPACE", "RECLAIM + RETRY", 1);
  char line[32];
  std::snprintf(line, sizeof line, "%3d ERRORS FIXED", std::min(errors.TotalErrors(0), kMaxShown));
  return Message(line, nullptr, 1);
}
