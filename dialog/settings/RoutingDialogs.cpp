// The current project's routing: the input each track records from, the track each output plays.
#include "dialog/settings/RoutingDialogs.h"

#include "control/inc/Controller.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr unsigned kEditLamp0 = 331;  // EDIT t is 331 + t

// Switches a track's own lamp and its EDIT lamp together. Tracks count from 1 here, so track 1
// also lights lamp 332. Without a display nothing happens.
void Lamp(int n, int on) {
  if (theDisplay == nullptr) return;
  theDisplay->Led()->ButtonLight(static_cast<unsigned>(n), on);
  theDisplay->Led()->ButtonLight(kEditLamp0 + static_cast<unsigned>(n), on);
}

// Blinking lamps change at every second tick; true when they do.
bool BlinkStep(int32_t& ticks, int32_t& blink) {
  // The caller owns both counters. The blink state flips between 0 and 1, and a true result tells
  // the caller to redraw its lamps.
  if (++ticks < 2) return false;
  ticks = 0;
  blink = blink != 0 ? 0 : 1;
  return true;
}

}  // namespace

// ---- input and output routing -----------------------------------------------------

RoutingTableDialog::RoutingTableDialog(char const* l0, char const* l1, int popLevels)
    : FieldDialog(popLevels, 92, 519), line0(l0), line1(l1) {}

void RoutingTableDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, line0));
  AddField(new StaticField(0, 0, 1, line1));
  // The field counts from 1 while the tables count from 0, so each use of its value as an index
  // takes 1 off.
  field = new NumericField(1, 13, 0, 2, 1, 1, kEntries, 2, 0);
  field->FuncPtr(static_cast<FieldCallback>(&RoutingTableDialog::Changed));
  AddField(field);
}

// Track buttons change the song at once, so the whole table is saved first for Cancel. Setting the
// field to its own value runs its callback and so brings up what belongs to the number shown.
void RoutingTableDialog::Initialize() {
  FieldDialog::Initialize();
  for (int n = 0; n < kEntries; n++) saved[n] = Entry(n);
  UpdateMask(4, 0);
  if (field != nullptr) field->SetValue(field->Value());
}

void RoutingTableDialog::Refresh() {
  FieldDialog::Refresh();
  if (field != nullptr) field->SetValue(field->Value());
}

// Gives 1, the field's first number, as long as the field has not been made.
int RoutingTableDialog::Current() const {
  return field != nullptr ? static_cast<int>(field->Value()) : 1;
}

// Tracks beyond the 24-entry tables are not routed.
bool RoutingTableDialog::ValidKey(unsigned code) {
  // The range is tested while the code is still unsigned, before the conversion to int. Track()
  // counts from 0, hence the 1 taken off.
  if (code < 1 || code > static_cast<unsigned>(kEntries)) return false;
  return theController->ValidAudioTracks().Track(static_cast<int>(code) - 1) != 0;
}

// A track button assigns or clears a route for the number in the field, through the subclass's
// Pick. Buttons of tracks that cannot be routed are swallowed; all other buttons go to the base
// class.
int RoutingTableDialog::ButtonPress(unsigned code) {
  if (!Buttons::IsTrack(code)) return FieldDialog::ButtonPress(code);
  if (!ValidKey(code)) return Continue();
  held++;
  Pick(static_cast<int>(code));
  ShowOutput();
  return Continue();
}

int RoutingTableDialog::ButtonRelease(unsigned code) {
  // The test against 0 covers a release whose press came before the screen was open.
  if (ValidKey(code) && held > 0) held--;
  return FieldDialog::ButtonRelease(code);
}

// LampState answers 0 for dark, 1 for lit and 2 for blinking; a 2 is replaced by the present blink
// phase.
void RoutingTableDialog::ShowOutput() const {
  for (int n = 0; n < kEntries; n++) {
    int const state = LampState(n);
    Lamp(n + 1, state == 2 ? blink : state);
  }
}

int RoutingTableDialog::Tick() {
  if (BlinkStep(ticks, blink)) ShowOutput();
  return FieldDialog::Tick();
}

// The song already holds the new routes, so accepting puts them into effect and marks the state as
// changed.
int RoutingTableDialog::Accept() {
  theController->IORouting();
  theController->DirtyState(1);
  return Complete();
}

// Writes the whole saved table back and applies the routing again, so that the engine follows the
// restored song.
int RoutingTableDialog::Cancel() {
  for (int n = 0; n < kEntries; n++) Entry(n, saved[n]);
  theController->IORouting();
  return Complete();
}

int InputRoutingDialog::Entry(int n) const { return CurrentSong()->InputRouting(n); }
void InputRoutingDialog::Entry(int n, int value) { CurrentSong()->InputRouting(n, value); }

// A second press undoes the first. With input 3 in the field, track 5 gets entry 2; pressed again,
// it goes back to entry 4, its own input. Several tracks may record from the same input.
void InputRoutingDialog::Pick(int track) {
  int const input = Current();
  CurrentSong()->InputRouting(
      track - 1, CurrentSong()->InputRouting(track - 1) == input - 1 ? track - 1 : input - 1);
}

// Blinks for the tracks that record from the input in the field, lights for those on some other
// input than their own, and stays dark for the rest.
int InputRoutingDialog::LampState(int n) const {
  int const from = CurrentSong()->InputRouting(n);
  if (from == Current() - 1) return 2;
  return from != n ? 1 : 0;
}

int OutputRoutingDialog::Entry(int n) const { return CurrentSong()->OutputRouting(n); }
void OutputRoutingDialog::Entry(int n, int value) { CurrentSong()->OutputRouting(n, value); }

// The buttons stand for outputs here and the field for a track. A pressed output that already
// plays the track is cleared to -1, otherwise it takes the track over.
void OutputRoutingDialog::Pick(int output) {
  int const track = Current() - 1;
  // Picking leaves the track on one output at most: with track 3 on output 3, pressing 7 sets
  // output 3 to -1 and output 7 to 2.
  for (int o = 0; o < kEntries; o++)
    if (o != output - 1 && CurrentSong()->OutputRouting(o) == track)
      CurrentSong()->OutputRouting(o, -1);
  CurrentSong()->OutputRouting(output - 1,
                               CurrentSong()->OutputRouting(output - 1) == track ? -1 : track);
}

int OutputRoutingDialog::LampState(int n) const {
  int const plays = CurrentSong()->OutputRouting(n);
  if (plays == Current() - 1) return 2;
  // An output without a track holds -1 and stays dark, like one that plays its own track.
  return plays != n && plays >= 0 ? 1 : 0;
}

// ---- reset ---------------------------------------------------------------------------

char* ResetRoutingDialog::FormatString() {
  static char text[] = "RESET ROUTING:\n &IN  &OUT  &BOTH  ";
  return text;
}

// Resetting gives each entry its own number, so track n records from input n and output n plays
// track n. IN is 0, OUT is 1 and BOTH is 2; BOTH passes both tests in the loop.
int ResetRoutingDialog::Accept() {
  int const v = Value();
  for (int n = 0; n < RoutingTableDialog::kEntries; n++) {
    if (v == 0 || v == 2) CurrentSong()->InputRouting(n, n);
    if (v == 1 || v == 2) CurrentSong()->OutputRouting(n, n);
  }
  theController->IORouting();
  theController->DirtyState(1);
  return Complete();
}

// ---- two-channel digital routing ------------------------------------------------------

void Digital2ChRoutingDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "DIG IN L:xx R:xx"));
  AddField(new StaticField(0, 0, 1, "   OUT L:xx R:xx"));
  int const most = theController->NumLogicalTracks(0);
  int const value[4] = {CurrentSong()->DigitalInLeft(), CurrentSong()->DigitalInRight(),
                        CurrentSong()->DigitalOutLeft(), CurrentSong()->DigitalOutRight()};
  // Fields 0 and 1 are the left and right inputs in the first row, 2 and 3 the outputs in the
  // second; k / 2 gives the row.
  static int const kColumn[4] = {9, 14, 9, 14};
  for (int k = 0; k < 4; k++) {
    // The song counts tracks from 0, the fields from 1 with 0 for no track. A stored value below 0
    // or past the last logical track is shown as 0, and accepting it stores -1.
    long const shown = value[k] >= 0 && value[k] < most ? value[k] + 1 : 0;
    field[k] = new TrackSelectField(k + 1, kColumn[k], k / 2, 2, most, shown, 1, 1);
  }
  field[0]->MatchField(field[2]);
  field[1]->MatchField(field[3]);
  for (TrackSelectField* f : field) AddField(f);
}

void Digital2ChRoutingDialog::Initialize() {
  FieldDialog::Initialize();
  UpdateMask(4, 0);
  // Darkens the lamps of all tracks, since the choice is shown in the fields here and not on the
  // buttons.
  for (int n = 1; n <= BaseChannelMask::kTracks; n++) Lamp(n, 0);
}

// All the checks come before the first write, so a refused choice leaves the song as it was.
int Digital2ChRoutingDialog::Accept() {
  int v[4];
  for (int k = 0; k < 4; k++) v[k] = static_cast<int>(field[k]->Value());
  // Left and right may both be 0, since an unassigned side cannot clash.
  if ((v[0] != 0 && v[0] == v[1]) || (v[2] != 0 && v[2] == v[3]))
    return Message("CAN'T ASSIGN L&R", "TO SAME TRACK", 0);
  // Both sides must lie in the same block of 24 tracks: 1 and 24 both give 0 and pass, while 24
  // and 25 give 0 and 1 and are refused. With one side unassigned there is nothing to compare.
  if (v[0] != 0 && v[1] != 0 && (v[0] - 1) / 24 != (v[1] - 1) / 24)
    return Message("SELECT INS FROM", "SAME GROUP OF 24", 0);
  if (v[2] != 0 && v[3] != 0 && (v[2] - 1) / 24 != (v[3] - 1) / 24)
    return Message("SELECT OUTS FROM", "SAME GROUP OF 24", 0);
  // Taking 1 off returns to the song's counting, and 0 becomes -1 for no track.
  CurrentSong()->DigitalInLeft(v[0] - 1);
  CurrentSong()->DigitalInRight(v[1] - 1);
  CurrentSong()->DigitalOutLeft(v[2] - 1);
  CurrentSong()->DigitalOutRight(v[3] - 1);
  theController->SetDigitalIO();
  theController->DirtyState(1);
  return Complete();
}

// ---- multichannel digital input tracks --------------------------------------------------

namespace {
// Cuts the stored choice down to the tracks allowed now. If no valid choice is stored, all allowed
// tracks start as picked.
MultiTrackSelectDialog::Mask FirstPicked(MultiTrackSelectDialog::Mask allowed) {
  MultiTrackSelectDialog::Mask const stored = CurrentSong()->DigitalInTracksPref();
  return stored.IsValid() ? stored & allowed : allowed;
}
}  // namespace

// The screen opens on SELECT when the song's flag for all tracks is 0, else on ALL.
DigitalInTracksDialog::DigitalInTracksDialog(Mask a, int popLevels)
    : MultiTrackSelectDialog(a, Mask(), FirstPicked(a), 0,
                             CurrentSong()->DigitalInAllTracksFlag() == 0 ? 1 : 0, 0, 0, popLevels,
                             92, 519),
      allowed(a) {}

char* DigitalInTracksDialog::FormatString() {
  static char text[] = "DIGITAL INPUTS: \n &ALL     &SELECT ";
  return text;
}

// ALL sets the flag and leaves the stored track choice alone, so it is there again when SELECT is
// used later. The base class finishes the screen after the song and the digital I/O are up to
// date.
int DigitalInTracksDialog::Accept() {
  if (Value() == 1) {
    CurrentSong()->DigitalInTracksPref(Shown());
    CurrentSong()->DigitalInAllTracksFlag(0);
  } else {
    CurrentSong()->DigitalInAllTracksFlag(1);
  }
  theController->SetDigitalIO();
  theController->DirtyState(1);
  return MultiTrackSelectDialog::Accept();
}

// ---- digital I/O routing ---------------------------------------------------------------

void DigitalRoutingDialog::AddFields() {
  choice = AddChoice("DIG I/O ROUTING:", "&MULTI-CH IN TRKS&2-CH I/O ROUTING", 1);
}

int DigitalRoutingDialog::Accept() {
  if (choice != nullptr && choice->Value() == 0)
    theDialogManager->PushDialog(
        new DigitalInTracksDialog(theController->ValidAudioTracks(), PopLevels() + 1));
  else
    theDialogManager->PushDialog(new Digital2ChRoutingDialog(PopLevels() + 1));
  return Continue();
}

// ---- the machine link's ADAT router -----------------------------------------------------

namespace {

void LinkParameter(unsigned long value) {
  if (theMorvuLink != nullptr)
    theMorvuLink->SetParameter(AdatLinkRoutingDialog::kRoutingParameter, value, 0, nullptr);
}

void DigitalView(int on) {
  if (theGrafix != nullptr) theGrafix->DigitalFlag(on);
}

}  // namespace

char* AdatLinkRoutingDialog::FormatString() {
  static char text[] = "ADATLINK ROUTER:\n  &1:1    &ROUTE";
  return text;
}

// Both 1 and 2 show as ROUTE. Accept writes 0 or 2, so a stored 1 turns into 2 once ROUTE is
// accepted.
int AdatLinkRoutingDialog::InitialValue() {
  int const routing = P()->AdatRouting();
  return routing == 1 || routing == 2 ? 1 : 0;
}

// The 1:1 setting takes effect here and the screen is done. ROUTE stores its mode, tells the link
// and opens the table, whose Accept or Cancel makes the digital assignment.
int AdatLinkRoutingDialog::Accept() {
  if (Value() == 0) {
    P()->AdatRouting(0);
    LinkParameter(0);
    theController->DigitalAssign();
    theController->DirtyState(4);
    return Complete();
  }
  P()->AdatRouting(2);
  LinkParameter(2);
  theController->DirtyState(4);
  theDialogManager->PushDialog(new CustomAdatRoutingDialog(PopLevels() + 1));
  return Continue();
}

void CustomAdatRoutingDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "ADATLINK ROUTER "));
  AddField(new StaticField(0, 0, 1, " TO xx  FROM xx "));
  to = new NumericField(1, 4, 1, 2, 1, 1, kEntries, 2, 0);
  to->FuncPtr(static_cast<FieldCallback>(&CustomAdatRoutingDialog::ToChanged));
  AddField(to);
  // Starts with the source of track 1 because the TO field starts at 1. The table belongs to the
  // preferences, not to the song.
  from = new NumericField(2, 13, 1, 2, P()->InputRouting(0) + 1, 1, kEntries, 2, 0);
  from->FuncPtr(static_cast<FieldCallback>(&CustomAdatRoutingDialog::FromChanged));
  AddField(from);
}

// Edits go straight into the preferences, so both tables are saved first for Cancel. The digital
// view switched on here is switched off again by Accept and by Cancel.
void CustomAdatRoutingDialog::Initialize() {
  FieldDialog::Initialize();
  for (int n = 0; n < kEntries; n++) {
    savedIn[n] = P()->InputRouting(n);
    savedOut[n] = P()->OutputRouting(n);
  }
  UpdateMask(4, 0);
  DigitalView(1);
  if (to != nullptr) to->SetValue(to->Value());
}

void CustomAdatRoutingDialog::Refresh() {
  FieldDialog::Refresh();
  ShowOutput();
}

// A new destination loads its stored source into the FROM field. If the field reports that value
// back, FromChanged stores what the table already holds.
void CustomAdatRoutingDialog::ToChanged(int track) {
  if (from != nullptr && track >= 1 && track <= kEntries)
    from->SetValue(P()->InputRouting(track - 1) + 1);
  ShowOutput();
}

// Stores the source for the destination shown, at once. Either number outside 1 to kEntries leaves
// the table alone.
void CustomAdatRoutingDialog::FromChanged(int input) {
  int const track = to != nullptr ? static_cast<int>(to->Value()) : 1;
  if (track >= 1 && track <= kEntries && input >= 1 && input <= kEntries)
    P()->InputRouting(track - 1, input - 1);
  ShowOutput();
}

// The first track button held down picks the destination, and each further one pressed meanwhile
// picks its source. Holding 3 and pressing 7 makes track 3 take input 7; pressing 7 once more
// returns it to input 3.
int CustomAdatRoutingDialog::ButtonPress(unsigned code) {
  if (!Buttons::IsTrack(code)) return FieldDialog::ButtonPress(code);
  // Only the 24 tracks of the table.
  int const key = static_cast<int>(code);
  if (key > kEntries || theController->ValidAudioTracks().Track(key - 1) == 0) return Continue();
  if (held++ == 0) {
    heldTrack = key;
    to->SetValue(key);
  } else if (to != nullptr && from != nullptr) {
    int const track = static_cast<int>(to->Value());
    from->SetValue(P()->InputRouting(track - 1) == key - 1 ? track : key);
  }
  ShowOutput();
  return Continue();
}

int CustomAdatRoutingDialog::ButtonRelease(unsigned code) {
  // The destination is let go when the last button comes up. A release with no counted press
  // leaves the count at 0.
  if (Buttons::IsTrack(code) && static_cast<int>(code) <= kEntries && held > 0 && --held == 0) {
    heldTrack = 0;
    ShowOutput();
  }
  return FieldDialog::ButtonRelease(code);
}

// Lights the tracks whose source is not their own input. While a destination is held, the lamp of
// its source blinks instead, unless the source is the held track itself.
void CustomAdatRoutingDialog::ShowOutput() const {
  int const blinking = held > 0 && heldTrack > 0 ? P()->InputRouting(heldTrack - 1) + 1 : 0;
  for (int n = 1; n <= kEntries; n++) {
    if (n == blinking && n != heldTrack)
      Lamp(n, blink);
    else
      Lamp(n, P()->InputRouting(n - 1) != n - 1 ? 1 : 0);
  }
}

int CustomAdatRoutingDialog::Tick() {
  if (BlinkStep(ticks, blink)) ShowOutput();
  return FieldDialog::Tick();
}

// The table is already in the preferences, so accepting makes the digital assignment from it and
// marks the state as changed.
int CustomAdatRoutingDialog::Accept() {
  theController->DigitalAssign();
  theController->DirtyState(4);
  DigitalView(0);
  return Complete();
}

// Puts both saved tables back before the assignment is made again, so that it works from the
// restored routes.
int CustomAdatRoutingDialog::Cancel() {
  for (int n = 0; n < kEntries; n++) {
    P()->InputRouting(n, savedIn[n]);
    P()->OutputRouting(n, savedOut[n]);
  }
  theController->DigitalAssign();
  DigitalView(0);
  return Complete();
}
