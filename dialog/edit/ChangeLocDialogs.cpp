// The EDIT LOC hub and its steps: edit, delete, create and swap locate points.
#include "dialog/edit/ChangeLocDialogs.h"

#include <cstdio>
#include <cstring>

#include "control/inc/Controller.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/LocateIDField.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/LocatePoint.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "RTXSemaphore.h"
#include "dialog/frame/Shorthands.h"

namespace {

// New user points are made only while fewer than this many exist.
constexpr int kUserPointLimit = 99;

// " NO POINTS LEFT " over "LOC:100 OVERFLOW", closing the screen below after
// a second.
void NoPointsLeft(int popLevels) {
  char line[24];
  std::snprintf(line, sizeof line, "LOC:%03d OVERFLOW", 100);
  Push(new MessageTimeoutDialog(" NO POINTS LEFT ", line, popLevels, 20));
}

// The user point other than self that lies exactly at the position, or 0.
int DuplicateAt(SampleNumber at, int self) {
  ::Song* song = CurrentSong();
  // Only an exact hit counts, so a point one sample away is no duplicate. Ids of 0 and below are
  // passed over, which lets a user point share its position with a reserved one.
  LocatePoint const* near = song != nullptr ? song->NearestPoint(at) : nullptr;
  if (near == nullptr || near->SongOffset() != at || near->ID() <= 0 || near->ID() == self)
    return 0;
  return near->ID();
}

// Names the point already in the way: id 7 gives "LOC:07 DUPLICATE", which fills the 16 columns of
// the row. The callers pass one level more than their own, so the step closes along with the
// message.
void Duplicate(int id, int popLevels) {
  char line[24];
  std::snprintf(line, sizeof line, "LOC:%02d DUPLICATE", id);
  Push(new MessageTimeoutDialog("", line, popLevels, 20));
}

// A step cancelled closes the hub below it too.
int WithHub(Dialog const* step, int pops) {
  // The hub's Complete() supplies the extra levels to pop. With nothing below, the step's own
  // count stands.
  Dialog* hub = step->PrevDialog();
  return pops + (hub != nullptr ? hub->Complete() : 0);
}

// A point stored: the hub's prompt says which and what was done, it becomes
// the last locate, the song is marked for saving and the points redrawn.
void Stored(char* prompt, int id, char const* word) {
  // The prompt points into the hub's own buffer. The hub stays on the stack under the step, so the
  // text is there when the hub is drawn again.
  M_FormatPrompt(prompt, id, word);
  theController->LastLocateID(id);
  theController->DirtyState(1);
  PointsChanged();
}

// Goes through ids 1 to 999, so reserved points, whose ids are 0 or less, survive even a delete of
// everything. Needs a current song.
void RemoveUserPoints(bool inRange, SampleNumber in, SampleNumber out) {
  ::Song* song = CurrentSong();
  for (int id = 1; id <= 999; id++) {
    LocatePoint const* point = song->Point(id);
    if (point == nullptr) continue;
    long long const at = point->SongOffset().Sample();
    // Both ends are exclusive: with marks at 1000 and 2000, points at 1001 to 1999 go and those on
    // the marks stay. Without inRange the two positions are ignored.
    if (!inRange || (at > in.Sample() && at < out.Sample())) song->RemovePoint(id);
  }
}

}  // namespace

// Builds the hub's result text: id 5 with "DELETED" gives "05 DELETED", while a reserved id shows
// its name in place of the number. The buffer must hold kPromptSize bytes, as its size is not
// passed in.
void M_FormatPrompt(char* buffer, int id, char const* word) {
  if (Song::IsReservedName(id) != 0)
    std::snprintf(buffer, ChangeLocDialog::kPromptSize, "%s %s", Song::ReservedName(id), word);
  else
    std::snprintf(buffer, ChangeLocDialog::kPromptSize, "%02d %s", id, word);
}

// Replaces the whole list held behind the link instead of sending one change. The delete and
// renumber steps call it after altering the song. With no current song the list is left cleared.
void M_ResendLocates() {
  if (theMorvuLink == nullptr) return;
  theMorvuLink->ClearLocates();
  ::Song* song = CurrentSong();
  if (song == nullptr) return;
  for (int i = 0; i < song->NumPoints(); i++)
    if (LocatePoint const* point = song->SortedPoint(i))
      theMorvuLink->SetParameterSampleNumber(22, point->SongOffset().Sample(), point->ID(),
                                             point->Name());
}

// ---- the hub -------------------------------------------------------------------

ChangeLocDialog::ChangeLocDialog(int popLevels)
    : TextChoiceDialog("&EDIT &DEL &NEW &SWP\nLOC:", 0, popLevels, kEditLocKey) {}

void ChangeLocDialog::Initialize() {
  // Emptied ahead of the base class's set-up, because Refresh() tests the first character to
  // decide whether there is a result to draw.
  prompt[0] = 0;
  SelectionDialog::Initialize();
}

void ChangeLocDialog::Refresh() {
  SelectionDialog::Refresh();
  // Drawn after the base class so that it lands on top, at column 4 just behind "LOC:".
  if (theDisplay != nullptr && prompt[0] != 0) theDisplay->Lcd()->WriteString(4, 1, prompt, 1);
}

int ChangeLocDialog::Accept() {
  // Drops the previous step's result, so a step that stores nothing does not leave an old message
  // on the hub.
  prompt[0] = 0;
  switch (Value()) {
    case 0: Push(new EditLocDialog(prompt, 0)); break;
    case 1: Push(new DeleteLocsDialog(prompt, 0)); break;
    case 2:
      // With 99 user points the entry screen is not opened at all. NewLocDialog::Accept() tests
      // the same limit again before it stores.
      if (CurrentSong() != nullptr && CurrentSong()->NumUserPoints() < kUserPointLimit)
        Push(new NewLocDialog(prompt, 0));
      else
        NoPointsLeft(PopLevels() + 1);
      break;
    default: Push(new SwapLocDialog(prompt, 0)); break;
  }
  return Continue();
}

// ---- time entry ----------------------------------------------------------------

SMPTELocDialog::SMPTELocDialog(char letter, int popLevels, unsigned cancelCode1,
                               unsigned cancelCode2)
    : SMPTETransportDialog("LOC:", nullptr, popLevels, cancelCode1, cancelCode2, 0),
      letter(letter) {}

int SMPTELocDialog::ButtonPress(unsigned code) {
  // The two transport keys are turned into cursor keys before the base class sees them, so here
  // they move between positions in the entry.
  if (code == Buttons::REWIND_FP) code = Buttons::LEFT;
  if (code == Buttons::FASTFWD_FP) code = Buttons::RIGHT;
  return SMPTETransportDialog::ButtonPress(code);
}

int SMPTELocDialog::Tick() {
  M_BlinkLetter(&blinkCountdown, &blinkPhase, letter);
  return SMPTETransportDialog::Tick();
}

// ---- NEW -----------------------------------------------------------------------

NewLocDialog::NewLocDialog(char* prompt, int popLevels)
    : SMPTELocDialog('N', popLevels, kEditLocKey, 0), prompt(prompt) {}

// The id text has to be ready first: the base Initialize() runs AddFields(), which hands idText to
// the static field. Without a song the id is 0, which Accept() refuses.
void NewLocDialog::Initialize() {
  newID = CurrentSong() != nullptr ? CurrentSong()->NextFreePoint() : 0;
  std::snprintf(idText, sizeof idText, "%02d", static_cast<int>(newID));
  SMPTELocDialog::Initialize();
}

void NewLocDialog::AddFields() {
  SMPTELocDialog::AddFields();
  AddField(new StaticField(0, 4, 1, idText));
  // Nine characters from column 7 reach exactly the end of the 16-column row.
  name = new TextField(2, 7, 1, 9, "");
  AddField(name);
}

int NewLocDialog::Accept() {
  SampleNumber const at = GetSample();
  // A new point has no id to exclude yet, so 0 is passed as self and a user point found at this
  // position counts as a duplicate.
  if (int const other = DuplicateAt(at, 0)) {
    Duplicate(other, PopLevels() + 1);
    return Continue();
  }
  if (CurrentSong()->NumUserPoints() >= kUserPointLimit || newID <= 0) {
    NoPointsLeft(PopLevels() + 1);
    return Continue();
  }
  theController->MarkPoint(at, newID, name->Text());
  Stored(prompt, newID, "CREATED");
  return Dialog::Accept();
}

int NewLocDialog::Cancel() { return WithHub(this, SMPTELocDialog::Cancel()); }

// ---- EDIT ----------------------------------------------------------------------

EditLocDialog::EditLocDialog(char* prompt, int popLevels)
    : SMPTELocDialog('E', popLevels, kEditLocKey, 0), prompt(prompt) {}

void EditLocDialog::AddFields() {
  SMPTELocDialog::AddFields();
  idField = new LocateIDField(3, 4, 1, 3, 0);
  // Choosing another id calls SetLocID(), which loads that point's name and time into the other
  // fields.
  idField->FuncPtr(static_cast<FieldCallback>(&EditLocDialog::SetLocID));
  AddField(idField);
  name = new TextField(2, 7, 1, 9, "");
  AddField(name);
}

void EditLocDialog::Initialize() {
  // The base call comes first because it creates the fields used below. SetLocID() is then called
  // by hand to fill them for the id shown at the start.
  SMPTELocDialog::Initialize();
  CursorOff();
  SetField(3);
  SetLocID(idField->PointID());
  ShowCursor();
}

// Tries the last locate, then the first point in sorted order, and takes either only if its id is
// -4 or higher. When neither is found, entry begins at the song's start.
SampleNumber EditLocDialog::InitialTime() {
  ::Song* song = CurrentSong();
  if (song == nullptr) return SMPTELocDialog::InitialTime();
  int const last = theController->LastLocateID();
  if (last >= -4)
    if (LocatePoint const* point = song->Point(last)) return point->SongOffset();
  for (int i = 0; i < song->NumPoints(); i++) {
    LocatePoint const* point = song->SortedPoint(i);
    if (point != nullptr && point->ID() >= -4) return point->SongOffset();
  }
  return song->StartTime();
}

void EditLocDialog::SetLocID(int id) {
  ::Song* song = CurrentSong();
  if (song == nullptr || name == nullptr || idField == nullptr) return;
  LocatePoint const* point = song->Point(id);
  // An id with no point yet gets an empty name and the song's start time, and Accept() then
  // creates it.
  name->Text(point != nullptr ? point->Name() : "");
  SetSMPTE(point != nullptr ? point->SongOffset() : song->StartTime());
  // The name follows the id with one column between: an id at column 4 that is two wide puts it at
  // column 7.
  name->X(idField->X() + idField->IDWidth() + 1);
  // A reserved name is wider than two digits: the row is drawn again.
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(4, 1, "            ", 1);
  idField->Show();
  name->Show();
  // Names of reserved points, with ids of 0 or less, cannot be edited.
  name->EditFlag(id > 0 ? 1 : 0);
  SetField(3);
  ShowCursor();
}

int EditLocDialog::Accept() {
  SampleNumber const at = GetSample();
  int const id = idField->PointID();
  ::Song* song = CurrentSong();
  // Passing the point's own id lets it be stored again at an unchanged position. Reserved points
  // skip the test and may lie on top of a user point.
  if (id > 0)
    if (int const other = DuplicateAt(at, id)) {
      Duplicate(other, PopLevels() + 1);
      return Continue();
    }
  // Must be read before MarkPoint(), after which the point exists either way and "CREATED" could
  // not be told from "MODIFIED".
  bool const existed = song->Point(id) != nullptr;
  // A reserved point keeps its name.
  char const* text = name->Text();
  if (id <= 0 && existed) text = song->Point(id)->Name();
  theController->MarkPoint(at, id, text);
  Stored(prompt, id, existed ? "MODIFIED" : "CREATED");
  return Dialog::Accept();
}

int EditLocDialog::Cancel() { return WithHub(this, SMPTELocDialog::Cancel()); }

// ---- DEL -----------------------------------------------------------------------

DeleteLocsDialog::DeleteLocsDialog(char* prompt, int popLevels)
    : TextChoiceDialog(" SELECT LOCATES\n&ONE  &RANGE  &ALL", 0, popLevels), prompt(prompt) {}

int DeleteLocsDialog::Accept() {
  switch (Value()) {
    // ONE leaves the rest to its own screen. RANGE and ALL delete here and write no prompt, so
    // they share the resend and redraw after the switch.
    case 0: Push(new DeleteLocDialog(prompt, 0)); return Continue();
    case 1: {
      SampleNumber const in = theController->MarkIn();
      SampleNumber const out = theController->MarkOut();
      if (in.IsInvalid()) return Message("IN NOT DEFINED", nullptr, 1);
      if (out.IsInvalid()) return Message("OUT NOT DEFINED", nullptr, 1);
      // Only an answer of 1, YES, goes on; any other result cancels with the points untouched.
      if (Confirm("DEL BETWEEN MARK", "IN + OUT?", 0, "NO", "YES") != 1)
        return Message("DELETE CANCELLED", nullptr, 1);
      RemoveUserPoints(true, in, out);
      break;
    }
    default:
      if (Confirm("DEL ALL LOCATE", "POINTS?", 0, "NO", "YES") != 1)
        return Message("DELETE CANCELLED", nullptr, 1);
      RemoveUserPoints(false, SampleNumber(0), SampleNumber(0));
      break;
  }
  M_ResendLocates();
  theController->DirtyState(1);
  PointsChanged();
  return Dialog::Accept();
}

DeleteLocDialog::DeleteLocDialog(char* prompt, int popLevels)
    : LocatePointDialog('D', "LOC", popLevels, kEditLocKey, 0), prompt(prompt) {}

void DeleteLocDialog::AddFields() {
  LocatePointDialog::AddFields();
  IDField()->AllFlag(0);
}

int DeleteLocDialog::Accept() {
  ::Song* song = CurrentSong();
  int const id = IDField()->PointID();
  // The neighbour is found before the removal, while the index still fits the sorted list. With
  // ids 3, 7, 5 in order, deleting 7 makes 5 the last locate, and deleting 5 makes it 7. Deleting
  // the only point leaves 0. This relies on SortedPoint() giving null beyond either end.
  int const index = song->PointIndex(id);
  int neighbour = 0;
  if (index >= 0) {
    if (LocatePoint const* next = song->SortedPoint(index + 1))
      neighbour = next->ID();
    else if (LocatePoint const* before = song->SortedPoint(index - 1))
      neighbour = before->ID();
  }
  song->RemovePoint(id);
  theController->LastLocateID(neighbour);
  M_ResendLocates();
  theController->DirtyState(1);
  M_FormatPrompt(prompt, id, "DELETED");
  PointsChanged();
  return Dialog::Accept();
}

int DeleteLocDialog::Cancel() { return WithHub(this, LocatePointDialog::Cancel()); }

// ---- SWP -----------------------------------------------------------------------

SwapLocDialog::SwapLocDialog(char* prompt, int popLevels)
    : FieldDialog(popLevels, kEditLocKey, 0), prompt(prompt) {}

void SwapLocDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SWAP: xx"));
  AddField(new StaticField(0, 0, 1, "WITH: xx"));
  // The id fields sit over the "xx" of the static text. Each has a callback that refreshes the
  // name beside it.
  swapField = new LocateIDField(1, 6, 0, 3, 0);
  swapField->FuncPtr(static_cast<FieldCallback>(&SwapLocDialog::SetSwapID));
  AddField(swapField);
  withField = new LocateIDField(2, 6, 1, 3, 0);
  withField->FuncPtr(static_cast<FieldCallback>(&SwapLocDialog::SetWithID));
  AddField(withField);
  swapName = new TextField(0, 9, 0, 7, "");
  swapName->EditFlag(0);
  AddField(swapName);
  withName = new TextField(0, 9, 1, 7, "");
  withName->EditFlag(0);
  AddField(withName);
}

void SwapLocDialog::Initialize() {
  FieldDialog::Initialize();
  // Shows the names for the starting ids; later changes arrive through the callbacks.
  ShowName(swapField, swapName, swapField->PointID());
  ShowName(withField, withName, withField->PointID());
  ShowCursor();
}

void SwapLocDialog::ShowName(LocateIDField* field, TextField* name, int id) {
  if (field == nullptr || name == nullptr) return;
  ::Song* song = CurrentSong();
  LocatePoint const* point = song != nullptr ? song->Point(id) : nullptr;
  name->Text(point != nullptr ? point->Name() : "UNDEF'D");
  name->X(field->X() + field->IDWidth() + 1);
  name->Show();
}

void SwapLocDialog::SetSwapID(int id) { ShowName(swapField, swapName, id); }
void SwapLocDialog::SetWithID(int id) { ShowName(withField, withName, id); }

int SwapLocDialog::Accept() {
  ::Song* song = CurrentSong();
  int const first = swapField->PointID();
  int const second = withField->PointID();
  // Both points are looked up before either id changes, since afterwards a lookup by id could find
  // the wrong one. If either is undefined, no ids change and the hub's prompt stays empty.
  LocatePoint* a = song->Point(first);
  LocatePoint* b = song->Point(second);
  if (a != nullptr && b != nullptr) {
    {
      // Between the two writes both points carry the same id, so the song semaphore is held across
      // the pair. Only ids are exchanged: with 3 at 1000 and 8 at 5000, id 3 ends up at 5000.
      RTXSemaphoreBlock hold(theGrafix != nullptr ? theGrafix->SongSem() : nullptr, 0);
      a->ID(second);
      b->ID(first);
    }
    theController->LastLocateID(first);
    M_FormatPrompt(prompt, first, "SWAPPED");
  }
  theController->DirtyState(1);
  PointsChanged();
  return Dialog::Accept();
}

int SwapLocDialog::Cancel() { return WithHub(this, FieldDialog::Cancel()); }

// ---- RENUMBER LOCATES ----------------------------------------------------------

RenumberAllDialog::RenumberAllDialog(int popLevels)
    : TextChoiceDialog("RENUMBER ALL?\n    &NO    &YES", 1, popLevels) {}

int RenumberAllDialog::Accept() {
  if (Value() != 1) return Message("RENUM CANCELLED", nullptr, 1);
  CurrentSong()->RenumberAll();
  // Renumbering changes ids, so the list sent earlier over the link no longer matches and is sent
  // afresh.
  M_ResendLocates();
  theController->DirtyState(1);
  PointsChanged();
  return Message("ALL LOCATES", "RENUMBERED", 1);
}
