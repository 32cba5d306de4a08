// A project's audio and timecode format.
#include "dialog/edit/FormatDialogs.h"

#include <cstdio>

#include "Drivers/audio/Audio.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"
#include "dialog/frame/Shorthands.h"

namespace {

// The entries stand in the same order as SampleRateDialog::kRates, because the entry number is
// used as the index there. A rate added to one must be added at the same place in the other.
char const kRateChoices[] =
    "&32&44.056&44.1&47.952&48&64&88.112&88.2&95.904&96&128&176.224&176.4&191.808&192";
// The index of 48 kHz, counted from 0: 32, 44.056, 44.1, 47.952, 48.
constexpr int kRate48 = 4;

// Every state other than stopped counts as running, not just playback.
bool Running() { return theController->State() != Controller::kStopped; }

// Without an audio driver each rate gives 1, so any two rates compare as equal.
int Interleave(long rate) {
  return theAudio != nullptr ? theAudio->InterleaveFactor(static_cast<unsigned long>(rate)) : 1;
}

// The choice list order of the timecode rates and the codes they store.
constexpr int kRateCodeOfEntry[] = {6, 0, 1, 2, 3, 5, 4};

}  // namespace

// ---- sample rate ---------------------------------------------------------------

long const SampleRateDialog::kRates[] = {32000, 44056, 44100,  47952,  48000,  64000,  88112, 88200,
                                         95904, 96000, 128000, 176224, 176400, 191808, 192000};
int const SampleRateDialog::kRateCount = static_cast<int>(sizeof kRates / sizeof kRates[0]);

void SampleRateDialog::AddFields() {
  long const rate = SampleRate();
  // A rate that isn't in the table is shown as 48 kHz.
  int entry = kRate48;
  for (int i = 0; i < kRateCount; i++)
    if (kRates[i] == rate) entry = i;
  AddField(new StaticField(0, 0, 0, title));
  AddField(new StaticField(0, 0, 1, "  xxx.xxx KHz"));
  // Column 2 and width 7 put the field exactly over "xxx.xxx" in the text above.
  choice = new ValueField(1, 2, 1, 7, kRateChoices, entry, 1);
  AddField(choice);
}

// Falls back to 48000 if the field doesn't exist yet or its entry lies outside the table, so
// kRates is never read out of bounds.
long SampleRateDialog::ChosenRate() const {
  int const entry = choice != nullptr ? choice->Value() : -1;
  return entry >= 0 && entry < kRateCount ? kRates[entry] : 48000;
}

int SampleRateDialog::Accept() {
  // The setter with an argument is supplied by the project and default dialogs, which decide where
  // the rate is kept.
  SampleRate(ChosenRate());
  return FieldDialog::Accept();
}

// Refuses while running, then looks at recorded audio, and leaves the storing to the base class.
int ProjectSampleRateDialog::Accept() {
  if (Running()) return Message("CAN'T CHANGE", "WHILE PLAYING", 1);
  if (CurrentSong()->HasAudio() != 0) {
    // Recorded audio allows only rates with the same interleave factor. If the present rate had
    // factor 1 and the chosen one factor 2, the change would be refused without a question.
    if (Interleave(CurrentSong()->SampleRate()) != Interleave(ChosenRate()))
      return Message("AUDIO RECORDED", "CANT CHANGE RATE", 1);
    // Within the same factor the change is possible, but only after a clear YES.
    if (Confirm("AUDIO RECORDED.", "CHNG RATE?", 0, "NO", "YES") != 1)
      return Message("CHANGE CANCELLED", "PRESS ANY BUTTON", 1);
  }
  return SampleRateDialog::Accept();
}

long ProjectSampleRateDialog::SampleRate() const { return CurrentSong()->SampleRate(); }

void ProjectSampleRateDialog::SampleRate(long rate) {
  theController->SampleRate(rate, 0);
  theController->DirtyState(1);
}

long DefaultSampleRateDialog::SampleRate() const { return P()->DefaultSampleRate(); }

// The default is kept in the preferences, in Song and, if there is a link, on its far side; all
// three have to be given the same rate.
void DefaultSampleRateDialog::SampleRate(long rate) {
  P()->DefaultSampleRate(rate);
  if (theMorvuLink != nullptr)
    theMorvuLink->SetParameter(45, static_cast<unsigned long>(rate), 0, nullptr);
  Song::DefaultSampleRate(rate);
  theController->DirtyState(4);
}

// ---- bit resolution ------------------------------------------------------------

int ProjectAudioFormatDialog::Accept() {
  if (Running()) return Message("CAN'T CHANGE FMT", "WHILE PLAYING", 1);
  // Stricter than the sample rate: once there is audio, no confirmation makes a change possible.
  if (CurrentSong()->HasAudio() != 0) return Message("AUDIO RECORDED", "CAN'T CHANGE FMT", 1);
  return AudioFormatDialog::Accept();
}

int ProjectAudioFormatDialog::AudioFormat() const { return CurrentSong()->AudioFormat(); }

void ProjectAudioFormatDialog::AudioFormat(int code) {
  // The undo levels, the clipboard and the edit record hold audio of the
  // old format.
  theController->ResetUndo(0);
  theController->System()->Clip()->Reset(SampleNumber(0));
  theController->System()->NPE()->Reset(0);
  // The format changes only after the three stores above are emptied, so none of them carries old
  // audio into the new format.
  theController->AudioFormat(code);
  theController->DirtyState(3);
}

int DefaultAudioFormatDialog::AudioFormat() const { return P()->DefaultAudioFormat(); }

void DefaultAudioFormatDialog::AudioFormat(int code) {
  P()->DefaultAudioFormat(code);
  Song::DefaultAudioFormat(code);
  theController->DirtyState(4);
}

// ---- timecode rate -------------------------------------------------------------

SmpteRateDialog::SmpteRateDialog(char const* title, int popLevels)
    : MultiSelectionDialog(popLevels, 0, 0) {
  // The seven choices are read row by row, and that order has to match kRateCodeOfEntry.
  std::snprintf(text, sizeof text,
                "%s\n&23.976          \n   &24      &25   \n&29.97ND &29.97DF \n  &30ND    &30DF  ",
                title);
}

// Looks up the stored code to find its entry: code 5 is entry 5 (30ND), but code 4 is entry 6
// (30DF). An unknown code selects the first entry, 23.976.
int SmpteRateDialog::InitialValue() {
  int const code = SmpteRate();
  for (int entry = 0; entry < 7; entry++)
    if (kRateCodeOfEntry[entry] == code) return entry;
  return 0;
}

// Gives the video rate code that belongs to a timecode code: 24 gives 4, 25 gives 2, both forms of
// 30 give 1, and 23.976 and 29.97 give 0.
int SmpteRateDialog::VideoRate(int code) {
  switch (code) {
    case 0: return 4;
    case 1: return 2;
    case 4:
    case 5: return 1;
    default: return 0;
  }
}

int SmpteRateDialog::Accept() {
  int const entry = Value();
  // An entry outside the list stores code 6, which is 23.976, the same fallback as in
  // InitialValue().
  SmpteRate(entry >= 0 && entry < 7 ? kRateCodeOfEntry[entry] : 6);
  return MultiSelectionDialog::Accept();
}

int ProjectTimecodeRateDialog::SmpteRate() const { return theController->SyncTimecodeRate(); }

void ProjectTimecodeRateDialog::SmpteRate(int code) {
  theController->SmpteRate(code);
  // The video rate is derived from the timecode rate each time, so the two can't be set to
  // different speeds from this screen.
  theController->VideoRate(VideoRate(code));
  theController->DirtyState(1);
}

int DefaultTimecodeRateDialog::SmpteRate() const { return P()->DefaultSmpteRate(); }

void DefaultTimecodeRateDialog::SmpteRate(int code) {
  P()->DefaultSmpteRate(code);
  Song::DefaultSmpteRate(code);
  // Song has a default for the video rate as well, derived here; the preferences receive only the
  // timecode rate.
  Song::DefaultVideoRate(VideoRate(code));
  theController->DirtyState(4);
}

// ---- timecode format -----------------------------------------------------------

ProjectTimecodeFormatDialog::ProjectTimecodeFormatDialog(int popLevels)
    : TextChoiceDialog("TC FORMAT:\n  &SMPTE   &MTC", 0, popLevels) {}

int ProjectTimecodeFormatDialog::InitialValue() {
  // The lower seven bits hold the format, 2 for MTC. The top bit is masked off so that it doesn't
  // disturb the comparison.
  return (theController->SyncTimecodeSource() & 0x7F) == 2 ? 1 : 0;
}

int ProjectTimecodeFormatDialog::Accept() {
  int const code = Value() == 1 ? 2 : 1;
  // The top bit is carried over and only the format is replaced: 0x81 with MTC chosen becomes
  // 0x82.
  theController->SyncTimecodeSource((theController->SyncTimecodeSource() & 0x80) | code);
  theController->DirtyState(1);
  // The format is already stored when the rate screen opens, so leaving that screen doesn't take
  // it back.
  theDialogManager->PushDialog(new ProjectTimecodeRateDialog(PopLevels() + 1));
  return Continue();
}

DefaultTimecodeFormatDialog::DefaultTimecodeFormatDialog(int popLevels)
    : TextChoiceDialog("DEF TC FORMAT:\n  &SMPTE   &MTC", 0, popLevels) {}

int DefaultTimecodeFormatDialog::InitialValue() {
  // Compared without a mask, since the preference holds the bare code, 1 or 2, as Accept() writes
  // it.
  return P()->DefaultTimecodeFormat() == 2 ? 1 : 0;
}

int DefaultTimecodeFormatDialog::Accept() {
  int const code = Value() == 1 ? 2 : 1;
  P()->DefaultTimecodeFormat(code);
  Song::DefaultTimecodeFormat(code);
  theController->DirtyState(4);
  theDialogManager->PushDialog(new DefaultTimecodeRateDialog(PopLevels() + 1));
  return Continue();
}

// ---- biphase rate --------------------------------------------------------------

void DefaultBiphaseRateDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "DEF BIPHASE"));
  AddField(new StaticField(0, 0, 1, "RATE:"));
  // Code 1 means 25 and any other value shows as 24. Accept() stores 1 or 0 to match.
  value = new ValueField(1, 6, 1, 2, "&24&25", P()->DefaultBiphaseRate() == 1 ? 1 : 0, 1);
  AddField(value);
}

int DefaultBiphaseRateDialog::Accept() {
  int const code = value->Value() == 1 ? 1 : 0;
  P()->DefaultBiphaseRate(code);
  Song::DefaultBiphaseRate(code);
  theController->DirtyState(4);
  return FieldDialog::Accept();
}

// ---- start time ----------------------------------------------------------------

void ProjectStartTimeDialog::Initialize() {
  // The mode is set first so that it is in place when SMPTEDialog sets itself up.
  DisplayMode(0);
  SMPTEDialog::Initialize();
}

SampleNumber ProjectStartTimeDialog::InitialTime() { return CurrentSong()->StartTime(); }

// Sets the new start at once if the song has no audio. Otherwise AssignStartDialog takes over with
// the chosen time, and the song stays unchanged until that is accepted.
int ProjectStartTimeDialog::Accept() {
  SampleNumber t = GetSample();
  // An unchanged time closes the screen without marking the project changed or moving the
  // transport.
  if (t == CurrentSong()->StartTime()) return SMPTEDialog::Accept();
  if (CurrentSong()->HasAudio() != 0) {
    theDialogManager->PushDialog(new AssignStartDialog(t, PopLevels() + 1));
    return Continue();
  }
  {
    BlinkOpBlock busy(this);
    theController->StartTime(&t);
    theController->DirtyState(1);
    // Comes after StartTime(), so whatever reacts to changed points finds the new start.
    PointsChanged();
    theController->GotoSample(&t, 0);
  }
  return SMPTEDialog::Accept();
}

AssignStartDialog::AssignStartDialog(SampleNumber start, int popLevels)
    : TextChoiceDialog("MOVE AUDIO?\n    &NO    &YES", 0, popLevels), start(start) {}

int AssignStartDialog::Accept() {
  SampleNumber t = start;
  bool go = true;
  bool const moveAudio = Value() == 1;
  // Taken before StartTime() changes the song, as the old start is gone afterwards. Moving the
  // start 10 seconds later at 48000 Hz gives +480000 samples, and the audio moves later by as
  // much.
  SampleNumber offset(start.Sample() - CurrentSong()->StartTime().Sample());
  // Asks only if audio is to move and some would be lost. CNCL then gives up the new start time as
  // well, not just the move.
  if (moveAudio && CurrentSong()->CanMoveAudio(offset) == 0)
    go = Confirm(offset.Sample() < 0 ? "LOSE EARLY" : "LOSE LATE", "AUDIO?", 0, "CNCL", "YES") == 1;
  if (go) {
    BlinkOpBlock busy(this);
    if (moveAudio) theController->MoveAudio(&offset);
    theController->StartTime(&t);
    theController->DirtyState(1);
    theController->GotoSample(&t, 0);
  }
  // Runs after a cancel too, and the screen closes either way.
  PointsChanged();
  return SelectionDialog::Accept();
}
