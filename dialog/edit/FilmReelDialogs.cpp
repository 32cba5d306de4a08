// Film work: the offset of the first frame of action after the start mark.
#include "dialog/edit/FilmReelDialogs.h"

#include <cstdio>
#include <cstring>

#include "control/inc/Controller.h"
#include "control/inc/ProjectErrors.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "model/System.h"
#include "dialog/frame/Shorthands.h"

namespace {

// A film count (feet in the upper 16 bits) as a length in samples.
long long OffsetSamples(int count) {
  // With no film counter both offsets count as 0 samples, so the shift that
  // AssignOffsetDialog::Accept() works out is zero too.
  FilmCounter* film = theController->FilmCounter();
  if (film == nullptr) return 0;
  // IntToValue() splits the packed count into one slot per counter field, and GetSample() turns
  // those fields into a sample position. 0xC0000 is 12 * 65536, so it stands for 12 feet and
  // nothing over.
  int value[SampleCounter::kFields] = {};
  film->IntToValue(count, value);
  return film->GetSample(value, 1).Sample();
}

}  // namespace

// ---- FFOA ----------------------------------------------------------------------

FFOAMarkerDialog::FFOAMarkerDialog(int popLevels)
    : TextChoiceDialog("SET FFOA OFFSET:\nREL TO? &ST  &FFOA", 0, popLevels) {}

// Stores nothing yet. The entry chosen (0 for ST, 1 for FFOA) becomes relativeTo of the next
// screen, and PopLevels() + 1 counts this screen among those to close.
int FFOAMarkerDialog::Accept() {
  theDialogManager->PushDialog(new AssignOffsetDialog(Value(), PopLevels() + 1));
  return Continue();
}

AssignOffsetDialog::AssignOffsetDialog(int relativeTo, int popLevels)
    : TextChoiceDialog("FFOA OFFSET:\n&12:00.0  &15:00.0", 0, popLevels), relativeTo(relativeTo) {}

// Only an exact match with kFifteenFeet selects the second entry. Any other stored offset shows as
// 12:00.0, and accepting that stores twelve feet.
int AssignOffsetDialog::InitialValue() {
  return CurrentSong()->StartMarkOffset() == kFifteenFeet ? 1 : 0;
}

// Turns the old and new offsets into samples and lets their difference move either the start time
// or the audio. The offset itself is stored afterwards, so each early return leaves the song as it
// was.
int AssignOffsetDialog::Accept() {
  int const chosen = Value() == 1 ? kFifteenFeet : kTwelveFeet;
  int const old = CurrentSong()->StartMarkOffset();
  // Choosing the offset already in force closes the screen without marking the project changed or
  // comparing with the machine's default.
  if (chosen == old) return SelectionDialog::Accept();
  long long const oldSamples = OffsetSamples(old);
  long long const newSamples = OffsetSamples(chosen);
  SampleNumber start = CurrentSong()->StartTime();
  // The action begins at start + offset, and that sum has to stay the same. Going from 12 to 15
  // feet therefore puts the start three feet earlier.
  if (relativeTo == 1) {
    // The first frame of action keeps its place: the start mark moves.
    SampleNumber const moved(start.Sample() + oldSamples - newSamples);
    // ZeroBias() is the earliest start allowed. The test comes before StartTime(), so a refusal
    // changes nothing.
    if (moved.Sample() < SampleNumber::ZeroBias().Sample())
      return Message(" CAN'T MOVE SM", "PRESS ANY BUTTON", 1);
    start = moved;
    BlinkOpBlock busy(this);
    theController->StartTime(&start);
  } else if (CurrentSong()->HasAudio() != 0) {
    // Here the start stays and the action moves, so recorded audio has to move with it. Without
    // audio there is nothing to ask and only the offset changes.
    if (Confirm("MOVE AUDIO?", 0, "CNCL", "YES") != 1) return SelectionDialog::Accept();
    // Positive when the offset grows: from 12 to 15 feet the audio goes three feet later. A
    // negative delta moves it earlier, which is why the warning then speaks of losing early audio.
    SampleNumber delta(newSamples - oldSamples);
    if (CurrentSong()->CanMoveAudio(delta) == 0 &&
        Confirm(delta.Sample() < 0 ? "LOSE EARLY" : "LOSE LATE", "AUDIO?", 0, "CNCL", "YES") != 1)
      return SelectionDialog::Accept();
    BlinkOpBlock busy(this);
    theController->MoveAudio(&delta);
  }
  // The new offset goes in before the counters and locate points are worked out again, so that
  // they don't use the old one.
  CurrentSong()->StartMarkOffset(chosen);
  theController->RecalcCounters();
  theController->DefineLocatePoints();
  theController->DirtyState(1);
  PointsChanged();
  // start holds the moved start time if relativeTo was 1, otherwise the unchanged one.
  theController->GotoSample(&start, 0);
  ::Prefs* prefs = theController->Prefs();
  // Only a notice: by now the change is complete, and the machine's default stays as it is.
  if (prefs != nullptr && chosen != prefs->DefaultFFOAOffset())
    return Message("WARNING: MACHINE", " FFOA DIFFERENT", 1);
  return SelectionDialog::Accept();
}

// ---- reels ---------------------------------------------------------------------

void ShowReelDialog::Initialize() {
  // Both lines are set before MessageDialog::Initialize(), as the constructor passed only empty
  // texts. The widths pad and cut the reel to four characters and the version to two: project 7,
  // reel 2A, version 1 gives "REEL:07 R  2AV 1". A missing entry gives blanks.
  int const current = CurrentProject();
  Project const* p = ProjectEntry(current);
  char line[32];
  std::snprintf(line, sizeof line, "REEL:%02d R%4.4sV%2.2s", current, p != nullptr ? p->Reel() : "",
                p != nullptr ? p->ReelVersion() : "");
  Line0(line);
  Line1(p != nullptr ? p->Name() : "");
  MessageDialog::Initialize();
}

// The fields lie over the x places of the static text: number at column 5, reel at 9, version at
// 14. Changing that text means moving the fields with it.
void EditReelDialog::AddFields() {
  Project const* p = ProjectEntry(CurrentProject());
  AddField(new StaticField(0, 0, 0, "EDIT:xxxRxxxxVxx"));
  number = new ProjectIDField(1, 5, 0, 3);
  AddField(number);
  reel = new TextField(2, 9, 0, 4, p != nullptr ? p->Reel() : "");
  AddField(reel);
  version = new TextField(3, 14, 0, 2, p != nullptr ? p->ReelVersion() : "");
  AddField(version);
  name = new ProjectNameField(4, 0, 1, 16, p != nullptr ? p->Name() : "");
  AddField(name);
}

// Renames the project under its present number, then swaps it to the typed number if that differs.
int EditReelDialog::Accept() {
  int const current = CurrentProject();
  int const target = static_cast<int>(number->Value());
  Project const* taken = ProjectEntry(target);
  // Keeping its own number is no clash, and an undefined entry counts as free. The test precedes
  // NameProject(), so a refused number leaves the names unchanged too.
  if (target != current && taken != nullptr && taken->IsDefined()) {
    char line[24];
    std::snprintf(line, sizeof line, "ID=%02d IN USE!", target);
    return Message(line, "PRESS ANY BUTTON", 0);
  }
  theController->NameProject(current, name->Text(), reel->Text(), version->Text());
  if (target != current) {
    BlinkOpBlock busy(this);
    theController->SwapProjects(current, target);
  }
  return FieldDialog::Accept();
}

// Picks the target number before the fields are set up, because AddFields() shows line0. Number 12
// gives "COPY:012RxxxxVxx".
void CopyReelDialog::Initialize() {
  ProjectArray* list = Projects();
  // 0 means that no number is free, and the message below then refuses the copy.
  destination = list != nullptr ? list->NextFreeProject(-1, theController->Prefs()) : 0;
  std::snprintf(line0, sizeof line0, "COPY:%03dRxxxxVxx", static_cast<int>(destination));
  FieldDialog::Initialize();
  if (destination == 0) Message("NO MORE REELS", "PRESS ANY BUTTON", 1);
}

void CopyReelDialog::AddFields() {
  Project const* p = ProjectEntry(CurrentProject());
  std::snprintf(line1, sizeof line1, "%-16.16s", p != nullptr ? p->Name() : "");
  AddField(new StaticField(0, 0, 0, line0));
  AddField(new StaticField(0, 0, 1, line1));
  // Reel and version start out empty instead of taking the source's, since the copy is to get its
  // own.
  reel = new TextField(1, 9, 0, 4, "");
  AddField(reel);
  version = new TextField(2, 14, 0, 2, "");
  AddField(version);
}

// Checks the source, copies its list entry, then copies the project itself. A source with errors
// is refused before the destination entry is touched.
int CopyReelDialog::Accept() {
  int const current = CurrentProject();
  int status = 0;
  {
    ProjectErrors errors;
    BlinkOpBlock busy(this);
    status = theController->RepairProject(0, current, &errors, &busy);
    // RepairProject() can return 0 and still have listed errors; these count as a failure as well.
    if (status == 0 && errors.TotalErrors(0) != 0) status = -1;
  }
  if (status != 0) return Message("PROJ HAS ERRORS", "CAN'T COPY", 1);
  Project* from = ProjectEntry(current);
  Project* to = ProjectEntry(destination);
  if (from == nullptr || to == nullptr) return FieldDialog::Accept();
  char name[Project::kNameSize] = {};
  std::snprintf(name, sizeof name, "%s", from->Name());
  *to = *from;
  // The assignment has just given the destination the source's reel and version, so the typed ones
  // are written over them.
  theController->NameProject(destination, name, reel->Text(), version->Text());
  {
    BlinkOpBlock busy(this);
    status = theController->CopyProject(current, destination, true);
  }
  if (RAMCheck(status, "COPY REEL", 1) != 0) return Continue();
  // The copy takes over the source's list entry, reel and version too: the
  // new reel is named again so that it keeps what was typed.
  if (status == 0) theController->NameProject(destination, name, reel->Text(), version->Text());
  return FieldDialog::Accept();
}

CreateReelNumberDialog::CreateReelNumberDialog(int project, char const* name, int popLevels)
    : FieldDialog(popLevels, 0, 0), project(project) {
  // A null name becomes an empty one, and a longer one is cut to fit the array.
  std::snprintf(this->name, sizeof this->name, "%s", name != nullptr ? name : "");
}

void CreateReelNumberDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "CREATE NEW REEL"));
  AddField(new StaticField(0, 0, 1, "NUMBER: xxxx"));
  reel = new TextField(1, 8, 1, 4, "");
  AddField(reel);
}

// Creates nothing itself. The version dialog copies name and reel text into its own arrays, so it
// doesn't depend on this dialog's field.
int CreateReelNumberDialog::Accept() {
  theDialogManager->PushDialog(
      new CreateReelVersionDialog(project, name, reel->Text(), PopLevels() + 1));
  return Continue();
}

CreateReelVersionDialog::CreateReelVersionDialog(int project, char const* name, char const* reel,
                                                 int popLevels)
    : FieldDialog(popLevels, 0, 0), project(project) {
  std::snprintf(this->name, sizeof this->name, "%s", name != nullptr ? name : "");
  std::snprintf(reelText, sizeof reelText, "%s", reel != nullptr ? reel : "");
}

void CreateReelVersionDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "CREATE NEW REEL"));
  AddField(new StaticField(0, 0, 1, "VERSION: xx"));
  version = new TextField(1, 9, 1, 2, "");
  AddField(version);
}

// Names the entry first and then goes to the project. Only if that succeeds is the state marked
// changed and saved.
int CreateReelVersionDialog::Accept() {
  if (ProjectArray* list = Projects()) list->DefaultName(name);
  theController->NameProject(project, name, reelText, version->Text());
  int status;
  {
    BlinkOpBlock busy(this);
    status = theController->GotoProject(project, nullptr);
    if (status == 0) {
      theController->DirtyState(1);
      theController->SaveState(0);
    }
  }
  if (RAMCheck(status, "CREATE REEL", 1) != 0) return Continue();
  return FieldDialog::Accept();
}
