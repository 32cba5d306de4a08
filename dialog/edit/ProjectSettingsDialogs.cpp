// The current project's other settings: track names, the counters' display mode, the tempo map.
#include "dialog/edit/ProjectSettingsDialogs.h"

#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/edit/FormatDialogs.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/SampleField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "link/MorvuLinkTask.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Drives the panel screens that show a project's settings and write accepted values to the Song,
// the controller, the preferences or two global switches. A screen's AddFields creates its fields,
// usually loaded with the present setting, and keeps pointers to them that its later methods use.
// Accept checks the entry and stores it, usually marks the state with DirtyState, and for several
// settings repeats the value over TellLink. It then leaves through the base class; a refusal
// returns Message instead, and a screen that stays open returns Continue. Track lamps come in one
// bank of 48, and higher tracks reuse them.
constexpr int kBank = 48;
// The controller answers a rebuild with this when waveforms are not kept.
constexpr int kWavesNotActive = 77;

// The link's master in broadcast mode names the slaves' tracks as well.
MorvuLinkTask* BroadcastMaster() {
  // Null means there are no slaves to address, so callers need a single test before they touch the
  // link.
  MorvuLinkTask* link = theMorvuLinkTask;
  return link != nullptr && link->IsMaster() && link->IsBroadcastMode() ? link : nullptr;
}

// The track a naming screen opens on, 1-based among the first count: the
// first armed one, else the first without a name, else the first.
int FirstTrackToName(int count) {
  // Two passes, so an armed track wins over an earlier unnamed one: with track 2 unnamed and track
  // 5 armed the answer is 5. A count of 0 gives 1.
  for (int t = 0; t < count; t++)
    if (theController->Arm(t) != 0) return t + 1;
  for (int t = 0; t < count; t++) {
    char const* text = CurrentSong()->TrackName(t);
    if (text == nullptr || text[0] == 0) return t + 1;
  }
  return 1;
}

// Runs parallel to kNotes: the index of the chosen entry picks the note value, so entry 3 is "8"
// and kNotes[3] is 8. Change both together, and with them the bound 7 used in MidiTempoMapDialog.
char const kNoteChoices[] = "&1&2&4&8&16&32&64";
constexpr int kNotes[] = {1, 2, 4, 8, 16, 32, 64};

}  // namespace

// ---- NAME TRACK ----------------------------------------------------------------

TrackNameDialog::TrackNameDialog(int popLevels) : FieldDialog(popLevels, kNameTrackKey, 0) {}

// Undoes what Initialize and SetTrack set up, however the screen is left: the bank lamp, the
// controller's naming flag and the slaves' edit lights.
TrackNameDialog::~TrackNameDialog() {
  if (upperBank != 0) Light(kTracks49Key, 0);
  if (theController != nullptr) theController->NamingTrackFlag(0);
  if (MorvuLinkTask* master = BroadcastMaster()) master->SlaveTrackEditLights(true);
}

void TrackNameDialog::AddFields() {
  MorvuLinkTask* master = BroadcastMaster();
  // In broadcast mode the numbers run on past this machine's own tracks into the slaves', so a
  // number above NumViewableTracks() means a slave track. The count is taken once here and limits
  // the number field and the lamp loops.
  trackCount =
      master != nullptr ? master->LinkViewableTracks() : theController->NumViewableTracks();
  // Keeps the number field's range 1 to trackCount from being empty.
  if (trackCount < 1) trackCount = 1;
  AddField(new StaticField(0, 0, 0, "TRACK: xx"));
  number = new NumericField(1, 7, 0, 2, 1, 1, trackCount, 2, 0);
  number->FuncPtr(static_cast<FieldCallback>(&TrackNameDialog::SetTrack));
  AddField(number);
  name = new TextField(2, 0, 1, 16, "");
  AddField(name);
}

// Clears the track and edit lamps of the one physical bank. The lamp of kTracks49Key is not
// touched; callers set it themselves.
void TrackNameDialog::LampsOff() {
  int const last = trackCount < kBank ? trackCount : kBank;
  for (int t = 1; t <= last; t++) {
    Light(static_cast<unsigned>(t), 0);
    Light(kFirstEditKey + static_cast<unsigned>(t) - 1, 0);
  }
  if (MorvuLinkTask* master = BroadcastMaster()) master->SlaveTrackEditLights(false);
}

void TrackNameDialog::Initialize() {
  FieldDialog::Initialize();
  upperBank = 0;
  Printf("NumTracks %d", static_cast<int>(trackCount));
  theController->NamingTrackFlag(1);
  UpdateMask(Controller::kUpdateTrackLamps, 0);
  LampsOff();
  Light(kTracks49Key, 0);
  // Comes after the lamps are cleared, because the change callback SetTrack fills in the name and
  // lights the lamp of the opening track.
  number->SetValue(FirstTrackToName(trackCount));
  ShowCursor();
}

void TrackNameDialog::SetTrack(int n) {
  // The number field, with this method as its callback, is created before the name field, so a
  // call may come while name is still null.
  if (name == nullptr) return;
  char const* text = CurrentSong()->TrackName(n - 1);
  name->Text(text != nullptr ? text : "");
  name->Show();
  MorvuLinkTask* master = BroadcastMaster();
  if (master != nullptr) {
    master->SlaveTrackEditLights(false);
    if (n > theController->NumViewableTracks()) master->SlaveTrackEditLightON(n - 1);
  }
  for (int t = 1; t <= trackCount && t <= kBank; t++) {
    // Tracks above 48 fold onto the bank: track 50 lights lamp (50 - 1) % 48 + 1 = 2, and track 96
    // lights lamp 48. The edit lamp stays dark for them, and the lamp of kTracks49Key shows the
    // upper bank.
    bool const lit = n > kBank ? t == (n - 1) % kBank + 1 : t == n;
    Light(static_cast<unsigned>(t), lit ? 1 : 0);
    Light(kFirstEditKey + static_cast<unsigned>(t) - 1, lit && n <= kBank ? 1 : 0);
  }
  upperBank = n > kBank ? 1 : 0;
  Light(kTracks49Key, upperBank);
}

// Stores the shown text under the number now in the number field, so it has to run before that
// number changes. Text too long for the buffer is cut by snprintf, and "DRUMS  " is stored as
// "DRUMS".
void TrackNameDialog::StoreName() {
  int const n = static_cast<int>(number->Value());
  char text[Song::kTrackNameSize] = {};
  std::snprintf(text, sizeof text, "%s", name->Text());
  // Trailing blanks go; the first character always stays.
  for (int i = static_cast<int>(std::strlen(text)) - 1;
       i > 0 && (text[i] == ' ' || text[i] == '\t'); i--)
    text[i] = 0;
  CurrentSong()->TrackName(n - 1, text);
  MorvuLinkTask* master = BroadcastMaster();
  // A slave track's name is kept in this Song under its overall number and is also sent to the
  // slave under that machine's own track number.
  if (master != nullptr && n > theController->NumViewableTracks()) {
    int slaveTrack = 0;
    int const slave = master->GetSlaveIDFromTrack(n - 1, slaveTrack);
    Printf("naming %s slave track %d on %d", text, n, slave);
    if (slave > 0) master->SlaveTrackName(slave, slaveTrack, text);
  }
  theController->DirtyState(1);
  if (theGrafix != nullptr) theGrafix->ChangeNames();
}

int TrackNameDialog::ButtonPress(unsigned code) {
  // A letter typed on the number field starts a new name: the cursor goes to the first place of
  // field 2, then the same code is passed on so that the letter is entered there.
  if (Buttons::IsAlpha(code) && CurField() == number) {
    name->CursorX(0);
    SetField(2);
    Refresh();
    return FieldDialog::ButtonPress(code);
  }
  if (Buttons::IsTrack(code)) {
    // Save first: setting the number below runs SetTrack, which replaces the text being edited
    // with the new track's name.
    if (CurField() == name) StoreName();
    // With the upper bank on, key 3 means track 51. If there are just 50 tracks the choice is held
    // to 50.
    int track = static_cast<int>(code) + (upperBank != 0 ? kBank : 0);
    if (track > trackCount) track = trackCount;
    number->SetValue(track);
    name->CursorX(0);
    SetField(2);
    Refresh();
    return Continue();
  }
  // Switches which bank the track keys mean; the number stays as it is until a track key is
  // pressed. The code still goes on to the base class.
  if (code == kTracks49Key && trackCount > kBank) {
    LampsOff();
    upperBank = upperBank != 0 ? 0 : 1;
    Light(kTracks49Key, upperBank);
  }
  return FieldDialog::ButtonPress(code);
}

int TrackNameDialog::Accept() {
  Printf("Name track %d", static_cast<int>(number->Value()));
  StoreName();
  // Accepting on the number field leaves the screen. Accepting on the name field goes back to the
  // number field and on to the next track, so a run of tracks can be named in turn; on the last
  // track the number stays.
  if (CurField() == number) {
    LampsOff();
    return FieldDialog::Accept();
  }
  name->CursorX(0);
  SetField(1);
  if (number->Value() < trackCount) number->SetValue(number->Value() + 1);
  Refresh();
  return Continue();
}

// ---- track order ---------------------------------------------------------------

TrackOrderDialog::~TrackOrderDialog() {
  for (int t = 1; t <= kBank; t++) {
    Light(static_cast<unsigned>(t), 0);
    Light(kFirstEditKey + static_cast<unsigned>(t) - 1, 0);
  }
}

void TrackOrderDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "TRACK: xx"));
  from = new NumericField(1, 7, 0, 2, 1, 1, kBank, 2, 0);
  from->FuncPtr(static_cast<FieldCallback>(&TrackOrderDialog::SetTrackOrder));
  AddField(from);
  to = new NumericField(2, 7, 0, 2, 1, 1, kBank, 2, 0);
  to->FuncPtr(static_cast<FieldCallback>(&TrackOrderDialog::SetTrackOrder));
  AddField(to);
}

void TrackOrderDialog::Initialize() {
  FieldDialog::Initialize();
  int const first = FirstTrackToName(kBank);
  // Field 1 is made current so that Accept starts with its first stage, the from field.
  SetField(1);
  // The two fields share one place: they show the same track.
  to->Value(first);
  from->SetValue(first);
  ShowCursor();
}

void TrackOrderDialog::SetTrackOrder(int n) {
  for (int t = 1; t <= kBank; t++) {
    Light(static_cast<unsigned>(t), t == n ? 1 : 0);
    Light(kFirstEditKey + static_cast<unsigned>(t) - 1, t == n ? 1 : 0);
  }
}

void TrackOrderDialog::OrderChanged() {
  theController->DirtyState(1);
  if (theGrafix != nullptr) theGrafix->ChangeOrder();
}

int TrackOrderDialog::ButtonPress(unsigned code) {
  if (Buttons::IsTrack(code) && code <= static_cast<unsigned>(kBank)) {
    to->Value(static_cast<long>(code));
    from->SetValue(static_cast<long>(code));
    OrderChanged();
    Refresh();
    return Continue();
  }
  return FieldDialog::ButtonPress(code);
}

int TrackOrderDialog::Accept() {
  OrderChanged();
  // The first accept carries the number over to the second field and stays; the second one leaves.
  if (CurField() == from) {
    SetField(2);
    to->SetValue(from->Value());
    Refresh();
    return Continue();
  }
  return FieldDialog::Accept();
}

// ---- DISPLAY MODE --------------------------------------------------------------

DisplayModeDialog::DisplayModeDialog(int popLevels)
    : ValueChoiceDialog(popLevels, kDisplayKey, 0) {}

void DisplayModeDialog::AddFields() {
  // Four entries cover three modes: the first two both stand for mode 0 and are told apart by
  // SyncDisplay, 128 for the first. Accept holds the reverse mapping, so the two must change
  // together.
  int option = 0;
  switch (CurrentSong()->DisplayMode()) {
    case 0: option = theController->SyncDisplay() == 128 ? 0 : 1; break;
    case 1: option = 2; break;
    case 2: option = 3; break;
    default: option = 0; break;
  }
  choice = AddChoice("DISPLAY MODE:   ", "&INT/EXT SMPTE&SMPTE&BARS / BEATS&FEET / FRAMES", option);
}

int DisplayModeDialog::Accept() {
  int const option = choice->Value();
  // Option 3 gives mode 2 and sync 0; option 0 gives mode 0 and sync 128. The mode belongs to the
  // song and the sync value to the controller, so each is stored and sent separately.
  int const mode = option == 2 ? 1 : option == 3 ? 2 : 0;
  int const sync = option == 0 ? 128 : 0;
  CurrentSong()->DisplayMode(mode);
  TellLink(24, static_cast<unsigned long>(mode));
  theController->SetPrefs();
  theController->SyncDisplay(sync);
  TellLink(25, static_cast<unsigned long>(sync));
  theController->DirtyState(1);
  return FieldDialog::Accept();
}

// ---- MIDI TEMPO MAP ------------------------------------------------------------

void MidiTempoMapDialog::AddFields() {
  // Entry 2 is a quarter note. A stored value missing from kNotes is shown as that, and accepting
  // then stores 4.
  int entry = 2;
  for (int i = 0; i < 7; i++)
    if (kNotes[i] == CurrentSong()->BeatsPerWholeNote()) entry = i;
  AddField(new StaticField(0, 0, 0, "BARS 001 - 999  "));
  AddField(new StaticField(0, 0, 1, "XXX.X BPM  XX/XX"));
  // Beats per ten minutes are tenths of a BPM, so the number needs no conversion: 1205 shows as
  // 120.5, and the limit 3000 is 300.0.
  tempo = new NumericField(1, 0, 1, 5, CurrentSong()->BeatsPerTenMinutes(), 0, 3000, 1, 0);
  tempo->DecimalPoint(1);
  AddField(tempo);
  beats = new NumericField(2, 11, 1, 2, CurrentSong()->BeatsPerBar(), 1, 16, 1, 0);
  AddField(beats);
  note = new ValueField(3, 14, 1, 2, kNoteChoices, entry, 1);
  AddField(note);
}

char* MidiTempoMapDialog::Selection() {
  // The note text is an array this method must free. The result is the member buffer, which the
  // next call overwrites.
  char* noteText = note->Selection();
  std::snprintf(selection, sizeof selection, "%s BPM  %s/%s", tempo->Selection(),
                beats->Selection(), noteText != nullptr ? noteText : "");
  delete[] noteText;
  return selection;
}

int MidiTempoMapDialog::Accept() {
  long const bpm = tempo->Value();
  // The field itself accepts values from 0, so the lower limit is kept here: 299 (29.9 BPM) is
  // refused and 300 passes. Nothing has been stored yet, and the tempo field becomes current
  // again.
  if (bpm <= 299) {
    SetField(1);
    return Message("BPM MUST BE >=30", "PRESS ANY BUTTON", 0);
  }
  int const entry = note->Value();
  CurrentSong()->BeatsPerTenMinutes(static_cast<int>(bpm));
  CurrentSong()->BeatsPerBar(static_cast<int>(beats->Value()));
  CurrentSong()->BeatsPerWholeNote(entry >= 0 && entry < 7 ? kNotes[entry] : 1);
  theController->SetPrefs();
  // Tempo takes the low 16 bits, beats the next 8 and the note value the bits above. 120.0 BPM in
  // 4/4 gives 1200 + (4 << 16) + (4 << 24) = 0x040404B0. The field limits 3000 and 16 keep the
  // parts from overlapping.
  unsigned long const packed =
      static_cast<unsigned long>(CurrentSong()->BeatsPerTenMinutes()) +
      (static_cast<unsigned long>(CurrentSong()->BeatsPerBar()) << 16) +
      (static_cast<unsigned long>(CurrentSong()->BeatsPerWholeNote()) << 24);
  TellLink(27, packed);
  theController->RecalcCounters();
  theController->DirtyState(1);
  return FieldDialog::Accept();
}

// ---- ERASE ALL AUDIO -----------------------------------------------------------

EraseAllDialog::EraseAllDialog(int popLevels)
    : TextChoiceDialog("ERASE ALL AUDIO?\n    &NO    &YES", 0, popLevels) {}

int EraseAllDialog::Accept() {
  // Needs YES three times; a NO stops the questions, erases nothing and still leaves the screen
  // normally.
  if (Value() == 1 && Confirm("LOSE ALL AUDIO?", 0, "NO", "YES") == 1 &&
      Confirm("ARE YOU SURE?", 0, "NO", "YES") == 1) {
    // The indicator lasts to the end of this block, covering both the erase and the reload of the
    // same project.
    BlinkOpBlock busy(this);
    theController->EraseAll();
    theController->GotoProject(P()->CurProject(), nullptr);
  }
  return SelectionDialog::Accept();
}

// ---- LFOA ----------------------------------------------------------------------

void LFOAMarkerDialog::Initialize() {
  // Set before the base class initializes, so that it already runs in this mode; 2 is also the
  // value DisplayModeDialog stores for feet and frames.
  DisplayMode(2);
  SMPTEDialog::Initialize();
}

// Loads the stored count into the time field and reads it back as a sample position, leaving the
// conversion to the field. Without a field the song's start time serves.
SampleNumber LFOAMarkerDialog::InitialTime() {
  IntToValue(CurrentSong()->EndCount());
  return TimeField() != nullptr ? TimeField()->GetSample().Bias() : CurrentSong()->StartTime();
}

int LFOAMarkerDialog::Accept() {
  int const count = ValueToInt();
  // The unsigned comparison refuses negative counts as well: -1 becomes a value far above the
  // limit.
  if (static_cast<unsigned>(count) > static_cast<unsigned>(kMaxCount)) {
    char line[20];
    std::snprintf(line, sizeof line, "CANT EXCEED %04d", 9900);
    return Message(line, "PRESS ANY BUTTON", 1);
  }
  CurrentSong()->EndCount(count);
  theController->DefineLocatePoints();
  theController->DirtyState(1);
  return SMPTEDialog::Accept();
}

// ---- UNDO LEVEL ----------------------------------------------------------------

void UndoLevelsDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "UNDO LEVEL:"));
  AddField(new StaticField(0, 0, 1, "       xx"));
  levels = new NumericField(1, 7, 1, 2, CurrentSong()->UndoDimension(), 0, 99, 1, 0);
  AddField(levels);
}

char* UndoLevelsDialog::Selection() { return levels != nullptr ? levels->Selection() : nullptr; }

int UndoLevelsDialog::Accept() {
  int const n = static_cast<int>(levels->Value());
  // An unchanged number skips the checks, so the screen can be accepted during playback; the link
  // is sent the value even then.
  if (n != CurrentSong()->UndoDimension()) {
    if (theController->State() != Controller::kStopped)
      return Message("  CAN'T CHANGE", "  WHILE PLAYING", 1);
    // Ten levels pass on any machine; 11 need more than 0x1000000 of installed memory, and exactly
    // that much is still refused.
    if (n > 10 && Song::InstalledMemory() <= 0x1000000UL)
      return Message("ADD MORE MEMORY", "FOR LEVELS > 10", 1);
    BlinkOpBlock busy(this);
    // Runs while the song still holds the old level count; the new one is stored afterwards.
    theController->ReloadUndo(n);
    CurrentSong()->UndoDimension(n);
    theController->DirtyState(1);
    if (theGrafix != nullptr) theGrafix->ChangeStatus();
  }
  TellLink(29, static_cast<unsigned long>(n));
  return FieldDialog::Accept();
}

// ---- noise floor ---------------------------------------------------------------

void WaveNoiseFloorDialog::AddFields() {
  // The code is the index into the list below, in steps of 5 dB: 0 is -90.0 and 6 is -60.0. A code
  // out of range shows entry 2, -80.0. The derived class decides where the code is read and
  // stored.
  unsigned short const code = WaveNoiseFloor();
  AddField(new StaticField(0, 0, 0, title));
  AddField(new StaticField(0, 0, 1, "   xxx.xx db"));
  choice = new ValueField(1, 3, 1, 7, "&-90.0&-85.0&-80.0&-75.0&-70.0&-65.0&-60.0",
                          code <= 6 ? code : 2, 1);
  AddField(choice);
}

int WaveNoiseFloorDialog::Accept() {
  int const entry = choice->Value();
  WaveNoiseFloor(static_cast<unsigned short>(entry >= 0 && entry <= 6 ? entry : 2));
  return FieldDialog::Accept();
}

// Both refusals return before the base Accept, which is what calls the setter, so the old floor
// stays. The question is asked only when the project has audio.
int ProjectWaveNoiseFloorDialog::Accept() {
  if (theController->State() != Controller::kStopped)
    return Message("CAN'T CHANGE", "WHILE PLAYING", 1);
  if (CurrentSong()->HasAudio() != 0 &&
      Confirm("AUDIO RECORDED.", "CHG FLOOR?", 0, "NO", "YES") != 1)
    return Message("CHANGE CANCELLED", "PRESS ANY BUTTON", 1);
  return WaveNoiseFloorDialog::Accept();
}

unsigned short ProjectWaveNoiseFloorDialog::WaveNoiseFloor() const {
  // The code is the low byte; higher bits are dropped before it is used as a list index.
  return static_cast<unsigned short>(CurrentSong()->WaveNoiseFloor() & 0xFF);
}

void ProjectWaveNoiseFloorDialog::WaveNoiseFloor(unsigned short code) {
  theController->WaveNoiseFloor(code);
  theController->DirtyState(1);
}

unsigned short DefaultWaveNoiseFloorDialog::WaveNoiseFloor() const {
  return P()->DefaultWaveNoiseFloor();
}

// The default goes to the preferences, the link and Song's own static copy, which have to agree.
// The current project's floor is not changed here.
void DefaultWaveNoiseFloorDialog::WaveNoiseFloor(unsigned short code) {
  P()->DefaultWaveNoiseFloor(code);
  TellLink(51, code);
  Song::DefaultWaveNoiseFloor(static_cast<unsigned char>(code));
  theController->DirtyState(4);
}

// ---- REBUILD WAVES -------------------------------------------------------------

RebuildWavesDialog::RebuildWavesDialog(int popLevels)
    : TextChoiceDialog("REBUILD WAVES?\n    &NO    &YES", 0, popLevels) {}

int RebuildWavesDialog::Accept() {
  if (Value() != 1) return Message("REBUILD CANCEL'D", "PRESS ANY BUTTON", 1);
  // Declared outside the block so that the busy indicator is gone before a result message appears.
  int status;
  {
    BlinkOpBlock busy(this, "    WORKING     ");
    status = theController->RebuildWaves(&busy);
  }
  if (status == kWavesNotActive) return Message("WAVES NOT ACTIVE", "PRESS ANY BUTTON", 1);
  if (status != 0) {
    Printf("Rebuild waves failed [%s]", ErrorText(status));
    return Message("WAVEFORMS FAILED", "PRESS ANY BUTTON", 1);
  }
  return SelectionDialog::Accept();
}

// ---- SET STARTUP PROJ ----------------------------------------------------------

void ForceStartupProjectDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "AFTER MOUNTING, "));
  AddField(new StaticField(0, 0, 1, "LOAD PROJECT:xxx"));
  // The field's range starts at 1, so a current project below that is offered as 1.
  long const current = P()->CurProject() >= 1 ? P()->CurProject() : 1;
  number = new NumericField(2, 13, 1, 3, current, 1, 999, 2, 0);
  AddField(number);
}

void ForceStartupProjectDialog::Initialize() {
  FieldDialog::Initialize();
  // This is a notice; the screen stays usable, and Accept stores the number whether or not disks
  // are mounted.
  if (Mounted()) Message("UNMOUNT DISKS", "BEFORE SELECTING", 1);
}

int ForceStartupProjectDialog::Accept() {
  MORVU_forceStartupProject = static_cast<int32_t>(number->Value());
  return FieldDialog::Accept();
}

// ---- DISABLE WAVES -------------------------------------------------------------

DisableWaveformsDialog::DisableWaveformsDialog(int popLevels)
    : TextChoiceDialog("DISABLE WAVES?\n    &NO    &YES", 0, popLevels) {}

int DisableWaveformsDialog::Accept() {
  int const disable = Value() == 1 ? 1 : 0;
  // Compared before the flag is overwritten. The flag is stored in either case, but the remount
  // message appears only if it changed while disks are mounted.
  bool const changed = disable != MORVU_grafixWaveDisableFlag;
  MORVU_grafixWaveDisableFlag = disable;
  if (changed && Mounted()) {
    char line[20];
    std::snprintf(line, sizeof line, "TO %sABLE WAVES", disable != 0 ? "DIS" : "EN");
    return Message("REMOUNT DISKS", line, 1);
  }
  return SelectionDialog::Accept();
}
