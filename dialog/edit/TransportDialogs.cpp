// Record and transport settings: record safe, the record preferences, the wind rate.
#include "dialog/edit/TransportDialogs.h"

#include <cstdio>
#include <cstring>

#include "control/inc/Controller.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/edit/FormatDialogs.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "iface/MorvuLink.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Lamp numbers count from 1, like the track keys' codes, while track masks count from 0.
void TrackLampsOff() {
  for (int t = 1; t <= kTracks; t++) Light(static_cast<unsigned>(t), 0);
}

// A track key held on the solo screen solos its track, in the zoom solo
// when that is on.
void SoloWhileHeld(unsigned code, int on) {
  // Key code 5 is track 4. With both solo flags set only the zoom solo changes, and with neither
  // set the key does nothing.
  int const track = static_cast<int>(code) - 1;
  if (theController->ZoomTrackSoloFlag() != 0)
    theController->SetZoomTrackSolo(track, on);
  else if (theController->TrackSoloFlag() != 0)
    theController->SetTrackSolo(track, on);
}

using Row = PrefsChoiceDialog::Row;

// A record preference stored: the slaves told when they share it, the
// preferences marked for saving.
void Saved(int value, int link = 0) {
  // Link 0 means that no message is sent. The value is reduced to 0 or 1 for the link, whatever
  // was stored.
  if (link != 0) TellLink(link, value != 0 ? 1 : 0);
  theController->DirtyState(4);
}

// Each row holds the screen's text, a reader that gives the option to show first, and a writer for
// the accepted option. This one goes through the controller and does not use Saved().
Row const kRecSafe{"RECORD SAFE:\n&DISABLED &ENABLED",
                   [] { return theController->RecSafeFlag() != 0 ? 1 : 0; },
                   [](int v) { theController->RecSafeFlag(v); }};
// Only a stored mode of 1 shows as ENABLED; other values show as DISABLED.
Row const kOneButtonRecord{"1-BUTTON RECORD:\n&DISABLED &ENABLED",
                           [] { return P()->RecordMode() == 1 ? 1 : 0; },
                           [](int v) {
                             P()->RecordMode(v != 0 ? 1 : 0);
                             // RecordModeDialog::Accept() sends the same preference over link 33,
                             // so the number and the meaning of 1 must agree in both places.
                             Saved(v, 33);
                           }};
Row const kTrackArmAction{"TRACK ARM ACTION\n &READY  &RECORD  ",
                          [] { return P()->ArmMode() == 1 ? 1 : 0; },
                          [](int v) {
                            P()->ArmMode(v != 0 ? 1 : 0);
                            // Link 34 is likewise shared with RecordModeDialog::Accept().
                            Saved(v, 34);
                          }};
// This flag and the two after it are shown and stored as they are, and no link message is sent for
// them.
Row const kRecordOnChase{"RECORD ON CHASE:\n&ONCE  &CONTINUOUS",
                         [] { return P()->RecordOnChaseFlag(); },
                         [](int v) {
                           P()->RecordOnChaseFlag(v);
                           Saved(v);
                         }};
Row const kNewProjectPerTake{"PROJECT PER TAKE\n&DISABLED &ENABLED",
                             [] { return P()->NewProjectPerTakeFlag(); },
                             [](int v) {
                               P()->NewProjectPerTakeFlag(v);
                               Saved(v);
                             }};
Row const kMaxJogRate{"MAX JOG RATE:\n  &PLAY  &MAXIMUM ", [] { return P()->MaxJogRateFlag(); },
                      [](int v) {
                        P()->MaxJogRateFlag(v);
                        Saved(v);
                      }};

}  // namespace

// ---- the two-option preferences ------------------------------------------------

MORVU_PREFS_CHOICE_BODY(RecSafeDialog, kRecSafe)
MORVU_PREFS_CHOICE_BODY(OneButtonRecordDialog, kOneButtonRecord)
MORVU_PREFS_CHOICE_BODY(TrackArmActionDialog, kTrackArmAction)
MORVU_PREFS_CHOICE_BODY(RecordOnChaseDialog, kRecordOnChase)
MORVU_PREFS_CHOICE_BODY(NewProjectPerTakeDialog, kNewProjectPerTake)
MORVU_PREFS_CHOICE_BODY(MaxJogRateDialog, kMaxJogRate)

// ---- FFWD & REW RATE -----------------------------------------------------------

void WindRateDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "FFWD & REW RATE:"));
  // The xx only holds the place of the two-digit number field, which sits on the same columns.
  AddField(new StaticField(0, 0, 1, "xx TIMES NORMAL"));
  // The rate is limited to 1 through 99, so a rate of zero cannot be chosen.
  rate = new NumericField(1, 0, 1, 2, P()->WindRate(), 1, 99, 2, 0);
  AddField(rate);
}

// The field exists only once AddFields() has run; before that there is no selection text.
char* WindRateDialog::Selection() { return rate != nullptr ? rate->Selection() : nullptr; }

int WindRateDialog::Accept() {
  long const value = rate->Value();
  P()->WindRate(static_cast<int>(value));
  // The rate itself goes over the link, not a 0 or 1 as with the two-option preferences.
  TellLink(39, static_cast<unsigned long>(value));
  theController->DirtyState(4);
  return FieldDialog::Accept();
}

// ---- TRACK SOLO MODE -----------------------------------------------------------

SoloModeDialog::SoloModeDialog(int popLevels) : ValueChoiceDialog(popLevels, 0, 0) {}

void SoloModeDialog::AddFields() {
  int const stored = P()->SoloMode();
  // The order on the screen differs from the stored numbers: stored 2 is MOMENTARY (option 0),
  // stored 0 is INTERLOCK (option 1), and anything else is shown as ADDITIVE (option 2).
  int const option = stored == 2 ? 0 : stored == 0 ? 1 : 2;
  AddField(new StaticField(0, 0, 0, "SOLO MODE:"));
  choice = new ValueField(1, 0, 1, 10, "&MOMENTARY&INTERLOCK&ADDITIVE", option, 1);
  AddField(choice);
}

int SoloModeDialog::Accept() {
  int const option = choice->Value();
  // This is the reverse of the mapping in AddFields(); the two must change together, or the screen
  // would open on a different mode from the one accepted.
  theController->SoloMode(option == 0 ? 2 : option == 1 ? 0 : 1);
  theController->DirtyState(4);
  return FieldDialog::Accept();
}

// ---- record and arm mode -------------------------------------------------------

void RecordModeDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "RECORD:"));
  record = new ValueField(1, 7, 0, 8, "&REC+PLAY&REC", P()->RecordMode() == 1 ? 1 : 0, 1);
  AddField(record);
  AddField(new StaticField(0, 0, 1, "ARM TK:"));
  arm = new ValueField(2, 7, 1, 9, "&REC READY&INST REC", P()->ArmMode() == 1 ? 1 : 0, 1);
  AddField(arm);
}

char* RecordModeDialog::Selection() {
  // Both lines are built from the options now chosen, so the fields must exist before this is
  // called.
  std::snprintf(selection, sizeof selection, "RECORD:%s\nARM TK:%s", record->Name(), arm->Name());
  return selection;
}

// Each preference is stored and then sent over its own link; one DirtyState(4) covers both.
int RecordModeDialog::Accept() {
  P()->RecordMode(record->Value() == 1 ? 1 : 0);
  TellLink(33, record->Value() == 1 ? 1 : 0);
  P()->ArmMode(arm->Value() == 1 ? 1 : 0);
  TellLink(34, arm->Value() == 1 ? 1 : 0);
  theController->DirtyState(4);
  return FieldDialog::Accept();
}

// ---- PRE/POSTROLL --------------------------------------------------------------

PrePostDialog::PrePostDialog(int popLevels) : FieldDialog(popLevels, kPrePostKey, 0) {}

void PrePostDialog::AddFields() {
  ::Song* song = theController->Song();
  AddField(new StaticField(0, 0, 0, "PRE ROLL: xx sec"));
  AddField(new StaticField(0, 0, 1, "POST ROLL:xx sec"));
  // Column 10 puts each number over the xx of its label; both times run from 0 to 99.
  pre = new NumericField(1, 10, 0, 2, song->PreRoll(), 0, 99, 2, 0);
  AddField(pre);
  post = new NumericField(2, 10, 1, 2, song->PostRoll(), 0, 99, 2, 0);
  AddField(post);
}

void PrePostDialog::Initialize() {
  FieldDialog::Initialize();
  firstKey = 1;
}

// A press of PRE/POSTROLL has two meanings. On an untouched screen it flips the pre-roll flag and
// leaves the times alone; otherwise it accepts the times shown.
int PrePostDialog::ButtonPress(unsigned code) {
  if (code != kPrePostKey) {
    firstKey = 0;
    return FieldDialog::ButtonPress(code);
  }
  ::Song* song = theController->Song();
  // firstKey alone is not enough, because it is cleared only by keys. If the wheel changes a
  // pre-roll of 5 to 6, firstKey is still 1, and the comparison with the song is what sends the
  // press to Accept().
  if (firstKey != 0 && pre->Value() == song->PreRoll() && post->Value() == song->PostRoll()) {
    theController->PreRollFlag(song->PreRollFlag() == 0 ? 1 : 0);
    theController->DirtyState(1);
    return Complete();
  }
  return Accept();
}

int PrePostDialog::Accept() {
  ::Song* song = theController->Song();
  song->PreRoll(static_cast<int>(pre->Value()));
  song->PostRoll(static_cast<int>(post->Value()));
  // Accepting times also switches pre-roll on, even if it was off before.
  theController->PreRollFlag(1);
  theController->DirtyState(1);
  return FieldDialog::Accept();
}

// ---- MUTE TRACKS ---------------------------------------------------------------

char* MuteTracksDialog::FormatString() {
  // The return type is a plain char*, which a string literal cannot convert to, so the text lives
  // in a static array.
  static char text[] = "MUTE:     TRACKS\n&NONE   &TRACK ARM";
  return text;
}

void MuteTracksDialog::Initialize() {
  SelectionDialog::Initialize();
  // The track-lamp bit is changed before the lamps are cleared. From here on this screen lights
  // them itself, in SetValue(), ButtonPress() and Tick().
  UpdateMask(Controller::kUpdateTrackLamps, 0);
  TrackLampsOff();
  Light(kTrackSoloKey, 0);
}

// Choosing TRACK ARM loads the controller's present mute status, and choosing NONE empties the
// mask. Going to NONE and back therefore drops the changes made with the track keys.
void MuteTracksDialog::SetValue(int option) {
  SelectionDialog::SetValue(option);
  TrackLampsOff();
  if (Value() == 1) {
    theController->GetMuteStatus(&mask);
    for (int t = 0; t < kTracks; t++)
      if (mask.Track(t) != 0) Light(static_cast<unsigned>(t + 1), 1);
  } else {
    mask = LogMask();
  }
}

int MuteTracksDialog::ButtonPress(unsigned code) {
  if (Buttons::IsTrack(code)) {
    // A track key pressed on NONE first moves to TRACK ARM, which loads the current mutes, and
    // then toggles its own track. With track 0 muted, key 3 gives tracks 0 and 2.
    if (Value() == 0) {
      SetValue(1);
      ShowCursor();
    }
    int const track = static_cast<int>(code) - 1;
    // A key for a track outside the valid set changes nothing, but is still used up here.
    if (theController->ValidTracks().Track(track) != 0) {
      if (mask.Track(track) != 0)
        mask.ClearTrack(track);
      else
        mask.SetTrack(track);
      // The lamp must be set here when a track is cleared, since Tick() touches only tracks still
      // in the mask.
      Light(code, mask.Track(track));
    }
    return Continue();
  }
  // The mute key also backs out of the screen: the base class receives it as CANCEL.
  return SelectionDialog::ButtonPress(code == kMuteKey ? static_cast<unsigned>(Buttons::CANCEL)
                                                       : code);
}

int MuteTracksDialog::Tick() {
  // The countdown is reloaded with 1 and acts below 0, so the lamps change on every second tick.
  if (--blinkCountdown < 0) {
    blinkCountdown = 1;
    blinkPhase ^= 1;
    for (int t = 0; t < kTracks; t++)
      if (mask.Track(t) != 0) Light(static_cast<unsigned>(t + 1), blinkPhase);
  }
  return SelectionDialog::Tick();
}

int MuteTracksDialog::Accept() {
  // The controller gets a pointer to a copy, which leaves the screen's own mask as it was. After
  // NONE the copy is empty.
  LogMask muted = mask;
  theController->MuteTracks(&muted);
  TrackLampsOff();
  return SelectionDialog::Accept();
}

char* MuteTracksDialog::Selection() {
  if (Value() == 0) return SelectionDialog::Selection();
  int n = std::snprintf(selection, sizeof selection, "TrackMask:");
  // Eight characters carry 48 tracks, six to a character, lowest track in the lowest bit. Tracks 0
  // and 2 give bits 5 and the character 0x45, an E; no tracks give 0x40. Ten characters of prefix,
  // these eight and the final zero take 19 of the 24 bytes.
  for (int k = 0; k < 8; k++) {
    int bits = 0;
    for (int b = 0; b < 6; b++)
      if (mask.Track(6 * k + b) != 0) bits |= 1 << b;
    selection[n++] = static_cast<char>(0x40 + bits);
  }
  selection[n] = 0;
  return selection;
}

// ---- SELECT TRACK TO SOLO ------------------------------------------------------

int TrackSoloDialog::ButtonPress(unsigned code) {
  bool const repeat = theDialogManager != nullptr && theDialogManager->RepeatFlag() != 0;
  // The transport keys run under the busy indicator; a held wind key is
  // not run again.
  auto busy = [this](auto command) {
    // Transport commands return Continue(), so the tape functions can be used while the screen
    // goes on waiting for a track.
    BlinkOpBlock block(this);
    command();
    return Continue();
  };
  switch (code) {
    case Buttons::PLAY:
    case Buttons::PLAY_FP:
      return busy([] { theController->Play(1, static_cast<unsigned long>(-1)); });
    case Buttons::REVPLAY:
    case Buttons::REVPLAY_FP:
      return busy([] { theController->Play(0, static_cast<unsigned long>(-1)); });
    case Buttons::STOP:
    case Buttons::STOP_FP: return busy([] { theController->Stop(); });
    case Buttons::REWIND:
    case Buttons::REWIND_FP: return repeat ? Continue() : busy([] { theController->Rewind(); });
    case Buttons::FASTFWD:
    case Buttons::FASTFWD_FP:
      return repeat ? Continue() : busy([] { theController->FastForward(); });
    case Buttons::MENUESC_FP:
    case kTrackSoloKey:
    case Buttons::MENUPREV:
    case Buttons::CANCEL:
    case kZoomSoloKey:
      // Leaving without a track switches off the solo mode that is on, testing zoom first as
      // SoloWhileHeld() does.
      if (theController->ZoomTrackSoloFlag() != 0)
        theController->ZoomTrackSolo(0, -1);
      else
        theController->TrackSolo(0, -1);
      return Complete();
    default: break;
  }
  // Pressing a track key only starts the solo; the screen stays open until the key is released.
  // Other keys end here and are not passed to the base class.
  if (Buttons::IsTrack(code)) SoloWhileHeld(code, 1);
  return Continue();
}

int TrackSoloDialog::ButtonRelease(unsigned code) {
  if (!Buttons::IsTrack(code)) return MessageDialog::ButtonRelease(code);
  // The release undoes the solo begun by the press and finishes the screen.
  SoloWhileHeld(code, 0);
  return Complete();
}
