// The edit chains on the marked range beside copy, cut and erase: move, insert, slide, loop.
#include "dialog/edit/EditChainDialogs.h"

#include <cstdio>
#include <cstring>

#include "Controller.h"
#include "RTXDebug.h"
#include "RTXTask.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/edit/SlipDialog.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/SampleField.h"
#include "dialog/frame/StaticField.h"
#include "engine/QD6.h"
#include "archiver/ArchiverTask.h"
#include "iface/Archiver.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"
#include "model/Project.h"
#include "model/DataSet.h"
#include "platform/storage/VolumeRoster.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// The slide unit's link parameter.
constexpr unsigned kSlideUnitsParameter = 32;
// The export the pitch change is handed to, on the host boot volume.
constexpr int kBootVolume = 12;
// Runtime ticks of one second.
constexpr int kSecondTicks = RTXTask::kTicksPerSecond;

using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

// A signed field of hundredths: a sign, zero-padded digits, two decimals.
NumericField* HundredthsField(int column, int width, long value, long minimum, long maximum) {
  // The field holds a whole number of hundredths and the point is display only, so 2100 reads as
  // 21.00 and callers store Value() without converting it.
  auto* field = new NumericField(1, column, 1, width, value, minimum, maximum, 3, 0);
  field->DecimalPoint(2);
  return field;
}

}  // namespace

ChainTracksDialog::ChainTracksDialog(int getData, int popLevels, unsigned key, char const* format,
                                     char const* memoryLine, bool systemFade)
    : MarkedTracksDialog(getData, popLevels, key, format, memoryLine, systemFade) {}

// Shared first step of the chains: the derived class supplies the following dialog through Next().
// Next() runs after TakeSourceTracks() has succeeded, because some following dialogs read the
// chosen tracks in their constructors. A refusal returns before any dialog is created.
int ChainTracksDialog::Accept() {
  if (!TakeSourceTracks()) return Continue();
  Push(Next());
  return Continue();
}

// ---- move ------------------------------------------------------------------

MoveFromTracksDialog::MoveFromTracksDialog(int getData, int popLevels)
    : ChainTracksDialog(getData, popLevels, kMoveKey, "MOVE:FROM TRACKS\n&ALL    &TRACK ARM",
                        "CAN'T DO MOVE", true),
      fresh(getData) {}

// With a zero getData the destination time already stored stays, so entering the chain that way
// does not lose it.
void MoveFromTracksDialog::Initialize() {
  ChainTracksDialog::Initialize();
  // A new move opens its destination time at the current position.
  if (fresh != 0) Edit_Edit->ToStart(SampleNumber::Invalid());
}

// A step that pushes another passes PopLevels() + 1, so the count follows the depth of the chain:
// entered with 1, the move reaches MoveToStartDialog with 4. A step added in between has to keep
// this up.
Dialog* MoveFromTracksDialog::Next() { return new MoveToTracksDialog(PopLevels() + 1); }

// Reads the source tracks while being constructed, so they must be stored in Edit_Edit before this
// dialog is created.
MoveToTracksDialog::MoveToTracksDialog(int popLevels)
    : DestTracksDialog(0, Edit_Edit->FromTracksLogical(), popLevels, kMoveKey, 0) {}

// The base Accept runs first, then the edit mask is read as the destination. Source and
// destination must have equally many tracks, and nothing is stored in Edit_Edit here until both
// checks have passed.
int MoveToTracksDialog::Accept() {
  DestTracksDialog::Accept();
  LogMask const source = Edit_Edit->FromTracksLogical();
  LogMask const dest = theController->EditMask();
  int const n = Edit_CountTracks(source);
  if (Edit_CountTracks(dest) != n) return Edit_TracksRequired(this, n);
  // With the link flag set, equal totals are not enough: the counts within the 0, 24 range must
  // match too. Two source tracks with one inside that range, sent to two destinations both inside
  // it, pass the first check as 2 and 2 but fail here as 1 and 2.
  if (theController->MorvuLinkFlag() != 0 &&
      Edit_CountTracks(source, 0, 24) != Edit_CountTracks(dest, 0, 24))
    return Message("CAN'T MOVE AUDIO", "BETWEEN MACHINES", 0);
  Edit_Edit->ToTracksLogical(dest);
  // Clears the count that MoveToStartDialog::Accept tests. If it is still zero there, the move is
  // refused with BAD RANGE.
  Edit_Edit->PointCount(0);
  Push(new MoveModeDialog(PopLevels() + 1));
  return Continue();
}

MoveModeDialog::MoveModeDialog(int popLevels)
    : EditModeDialog("MOVE:       MODE", popLevels, kMoveKey) {}

int MoveModeDialog::Accept() {
  EditModeDialog::Accept();
  Push(new MoveToStartDialog(PopLevels() + 1));
  return Continue();
}

MoveToStartDialog::MoveToStartDialog(int popLevels)
    : ToStartDialog("MOVE:         TO", "MOV", popLevels, kMoveKey) {}

// Signed distance in samples from the start of the source range to the mark's reference point. A
// start of 48000 and a reference of 50000 give 2000; a reference before the start gives a negative
// value, and an invalid one counts as no offset.
SampleNumber MoveToStartDialog::RefDelta() const {
  SampleNumber const ref = theController->MarkRef();
  if (ref.IsInvalid()) return SampleNumber(0);
  return SampleNumber(ref.Sample() - Edit_Edit->FromStart().Sample());
}

SampleNumber MoveToStartDialog::MarkLength() const { return Edit_Edit->FromLength(); }

// The point count is tested after the base Accept, the last step before the edit runs. The busy
// text goes along only when the controller reports a track bounce for this pair of track sets;
// otherwise Edit_Run gets a null pointer.
int MoveToStartDialog::Accept() {
  ToStartDialog::Accept();
  if (Edit_Edit->PointCount() == 0) return Message("BAD RANGE", nullptr, 0);
  char const* busy =
      theController->IsTrackBounce(Edit_Edit->FromTracksLogical(), Edit_Edit->ToTracksLogical())
          ? " COPYING AUDIO "
          : nullptr;
  return Edit_Run(this, &Controller::NPEMove, "CAN'T MOVE", busy);
}

// Move and Slide pass the current XfadeType() as the last argument, while Loop, Gain and Pitch
// pass 0.
MORVU_RANGE_MODIFY_BODIES(Move, "MOVE:      XFADE", "MOVE:         IN", "MOVE:        OUT", "MOV",
                          kMoveKey, Edit_Edit->XfadeType())

// ---- insert ----------------------------------------------------------------

InsertFromTracksDialog::InsertFromTracksDialog(int getData, int popLevels)
    : ChainTracksDialog(getData, popLevels, kInsertKey, "INSERT:   TRACKS\n&ALL    &TRACK ARM",
                        "CAN'T DO INSERT", false) {
  // This chain needs no out point from the user: InsertTimeDialog::Accept works out the end from
  // the start and the entered length.
  InOnlyFlag(1);
}

Dialog* InsertFromTracksDialog::Next() { return new InsertTimeDialog(PopLevels() + 1); }

InsertTimeDialog::InsertTimeDialog(int popLevels)
    : SMPTEDialog("INSERT SILENCE:", popLevels, kInsertKey, 0, 1) {}

void InsertTimeDialog::Initialize() {
  // Set ahead of the base Initialize, so the flag is already in force while the base sets itself
  // up.
  OffsetFlag(1);
  SMPTEDialog::Initialize();
}

// The entry works on biased samples, so a length is biased on the way in here and unbiased again
// in Accept. Without a valid end there is no length yet, and the entry opens at zero.
SampleNumber InsertTimeDialog::InitialTime() {
  if (Edit_Edit->FromEnd().IsInvalid()) return SampleNumber::ZeroBias();
  return Edit_Edit->FromLength().Bias();
}

// Turns the entered length into an end point: a start of 96000 and a length of 48000 give an end
// of 144000. The end is stored before the check because the check reads it back from Edit_Edit. If
// the range is refused, the dialog continues and the insert does not run.
int InsertTimeDialog::Accept() {
  long long const length = GetSample().Unbias().Sample();
  Edit_Edit->FromEnd(SampleNumber(Edit_Edit->FromStart().Sample() + length));
  if (SMPTETransportDialog::IsValidEdit(Edit_Edit->FromStart(), Edit_Edit->FromEnd(),
                                        SampleNumber(Edit_Edit->EditXfadeCount()), 0, 1) == 0)
    return Continue();
  return Edit_Run(this, &Controller::NPEInsert, "CAN'T INSERT");
}

InsertXfadeDialog::InsertXfadeDialog(int popLevels)
    : XfadeDialog("INSERT:    XFADE", popLevels, kInsertKey, 1) {}
// Resetting in the destructor covers leaving by accept and by cancel alike, and delays the reset
// until the dialog is destroyed.
InsertXfadeDialog::~InsertXfadeDialog() { ResetEditXFadeTime(); }
int InsertXfadeDialog::Accept() {
  XfadeDialog::Accept();
  Push(new InsertFromStartDialog(PopLevels() + 1));
  return Continue();
}

InsertFromStartDialog::InsertFromStartDialog(int popLevels)
    : FromStartDialog("INSERT:       IN", "INS", popLevels, kInsertKey) {}
int InsertFromStartDialog::Accept() {
  FromStartDialog::Accept();
  // The crossfade and in steps lead back into the tracks step, this time with a zero getData, and
  // from there the usual chain goes on to the insert time.
  Push(new InsertFromTracksDialog(0, PopLevels() + 1));
  return Continue();
}

// ---- reverse ---------------------------------------------------------------

ReverseClipboardDialog::ReverseClipboardDialog(int popLevels) : TwoLineDialog(popLevels, 0, 0) {}

// Both conditions are tested before the first tick can start the work: an empty clipboard first,
// then low memory.
void ReverseClipboardDialog::Initialize() {
  TwoLineDialog::Initialize();
  CursorOff();
  if (theController->System()->Clip()->Length().Sample() == 0)
    Message("NOTHING TO RVRS", nullptr, 1);
  else if (Edit_LowMemory() != 0)
    Message("OUT OF MEMORY", "CAN'T DO REVERSE", 1);
}

// The reverse starts by itself on the first tick, without a key press. The flag is set before
// Accept() is called, so a later tick cannot start it a second time.
int ReverseClipboardDialog::Tick() {
  if (started != 0) return Continue();
  started = 1;
  return Accept();
}

int ReverseClipboardDialog::Accept() {
  int result;
  {
    // The inner scope destroys the block, and so ends the blinking, before a message goes up or
    // the dialog completes.
    BlinkOpBlock block(this);
    result = theController->NPEReverse(&block);
  }
  if (result != 0) return Message("NO DISK SPACE", "CAN'T REVERSE", 1);
  return Complete();
}

// ---- slide -----------------------------------------------------------------

SlideDialog::SlideDialog(int getData, int popLevels)
    : SelectionDialog(popLevels, kSlideKey, 0), getData(getData) {}

// Choice 1 goes to the slip dialog; any other value starts the slide chain, which is the one that
// needs getData.
int SlideDialog::Accept() {
  if (Value() == 1)
    Push(new SlipDialog(PopLevels() + 1));
  else
    Push(new SlideFromTracksDialog(getData, PopLevels() + 1));
  return Continue();
}

SlideFromTracksDialog::SlideFromTracksDialog(int getData, int popLevels)
    : ChainTracksDialog(getData, popLevels, kSlideKey, "SLIDE:    TRACKS\n&ALL    &TRACK ARM",
                        "CAN'T DO SLIDE", true) {}

Dialog* SlideFromTracksDialog::Next() { return new SlideTimeDialog(PopLevels() + 1); }

SlideTimeDialog::SlideTimeDialog(int popLevels) : FieldDialog(popLevels, kSlideKey, 0) {}

// Creates either the millisecond field or the time field. The other pointer stays null, and the
// remaining methods tell the unit by which of the two is set, so both must never exist together.
void SlideTimeDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SLIDE:      TIME"));
  long const rate = theController->SampleRate();
  int const slide = Edit_Edit->SlideTime();
  ::Song* song = theController->Song();
  if (theController->Prefs()->SlideUnits() == 0) {
    AddField(new StaticField(0, 0, 1, "   xxxxx MSEC"));
    // The stored time is in samples: 24000 at a rate of 48000 shows as 500 ms. The division drops
    // any fraction of a millisecond.
    msec = new NumericField(1, 3, 1, 5, static_cast<long>(slide) * 1000 / rate, -9999, 9999, 3, 0);
    AddField(msec);
    return;
  }
  int const mode = song->DisplayMode();
  time = new SampleField(1, mode == 0 ? 3 : 5, 1, 6, mode, 6);
  AddField(time);
  // The time field takes a magnitude, with the sign kept apart in its flag: -4800 becomes 4800
  // with SignFlag 1. SlideSamples() joins the two again.
  time->SetSample(SampleNumber(slide < 0 ? -static_cast<long long>(slide) : slide));
  time->SignFlag(slide < 0 ? 1 : 0);
}

// The text is built in a member buffer, so the returned pointer lasts as long as the dialog, but
// the next call overwrites what it points to. The prefix is the same for both units.
char* SlideTimeDialog::Selection() {
  ::Field* field = msec != nullptr ? static_cast<::Field*>(msec) : time;
  char const* text = field != nullptr ? static_cast<EditField*>(field)->Selection() : nullptr;
  std::snprintf(selection, sizeof selection, "Frames-%s", text != nullptr ? text : "");
  return selection;
}

// A millisecond entry is limited by its field's range and needs no check, so only the time field
// can fail. The message goes up here, and callers simply return on false.
bool SlideTimeDialog::ValidTime() {
  if (time == nullptr || time->IsValidSample() != 0) return true;
  Message("INVALID TIME", nullptr, 0);
  return false;
}

// Reverses the conversion in AddFields(): 500 ms at a rate of 48000 gives 24000 samples. The
// result is negative for a slide to an earlier time.
int SlideTimeDialog::SlideSamples() {
  if (msec != nullptr)
    return static_cast<int>(msec->Value() * static_cast<long>(theController->SampleRate()) / 1000);
  long long const n = time->GetSample().Sample();
  return static_cast<int>(time->SignFlag() != 0 ? -n : n);
}

// Stops the transport only if this dialog started it, so it can be called at any point without
// disturbing other playback.
void SlideTimeDialog::StopAudition() {
  if (auditioning == 0) return;
  auditioning = 0;
  theController->Stop();
}

// Applies the entered time to the range and, with a nonzero play, auditions the result. PLAY, the
// audition loop in Tick() and the final Accept() all come through here.
void SlideTimeDialog::SlideAll(int play) {
  // The setup runs once per dialog. Later calls change only the time and slide again from the
  // state prepared here.
  if (started == 0) {
    BlinkOpBlock block(this);
    Edit_SetData();
    theController->NPESlideStart(&block);
    started = 1;
  }
  int const samples = SlideSamples();
  // The next digit starts a new time.
  if (msec != nullptr) msec->EndEntry();
  if (time != nullptr) time->EndEntry();
  Edit_Edit->SlideTime(samples);
  NPEData* system = SystemNPE();
  // Edit_SetData() ran before this time was read, and only on the first call, so the time has to
  // be written to the system data directly as well. Edit_Edit keeps it for the next time the field
  // is built.
  system->SlideTime(samples);
  ::Song* song = theController->Song();
  // The entry at the current undo level is rewritten so that it carries the new slide time. With
  // an undo dimension of zero there is no entry to write to.
  if (song->UndoDimension() > 0) system->SaveUndo(song->UndoNPE(song->UndoLevel()));
  int result;
  {
    BlinkOpBlock block(this);
    result = theController->NPESlide(&block);
  }
  if (result != 0) {
    auditioning = 0;
    Message("NO DISK SPACE", "CAN'T SLIDE", 1);
    return;
  }
  if (play == 0) return;
  BlinkOpBlock block(this);
  // The audition begins ahead of the range by the pre-roll. Its end is not decided here: Tick()
  // watches the position and stops it.
  SampleNumber from = theController->ApplyPreRoll(system->FromStart());
  theController->GotoSample(&from, 0);
  theController->Play(1, static_cast<unsigned long>(-1));
  auditioning = 1;
}

int SlideTimeDialog::ButtonPress(unsigned code) {
  if (Edit_ModifyCancel(code) != 0) return Cancel();
  switch (code) {
    case Buttons::PLAY:
    case Buttons::PLAY_FP:
      // Checked before the running audition is stopped, so an invalid entry leaves it playing.
      if (!ValidTime()) return Continue();
      StopAudition();
      SlideAll(1);
      return Continue();
    case Buttons::STOP:
    case Buttons::STOP_FP: StopAudition(); return Continue();
    case Buttons::MINUS:
    case Buttons::PLUS:
      // In milliseconds the sign keys go to the base handler. In the time field they start a new
      // entry: the value returns to zero and only the sign is set.
      if (time == nullptr) break;
      time->SetSample(SampleNumber(0));
      time->SignFlag(code == Buttons::MINUS ? 1 : 0);
      time->Show();
      return Continue();
    default: break;
  }
  return FieldDialog::ButtonPress(code);
}

int SlideTimeDialog::Tick() {
  if (time != nullptr) {
    char const sign = time->SignFlag() != 0 ? '-' : '+';
    // The sign is drawn only when it differs from the one last shown, not on every tick. shownSign
    // changes only after a write, so without a display the drawing is tried again later.
    if (sign != shownSign && theDisplay != nullptr) {
      theDisplay->Lcd()->WriteChar(0, 1, sign, 1);
      shownSign = sign;
    }
  }
  if (auditioning != 0) {
    NPEData const* system = SystemNPE();
    // The post-roll in seconds becomes samples, multiplied in 64 bits: 2 s at 48000 lets the
    // audition run 96000 samples past the end of the range.
    long long const post =
        static_cast<long long>(theController->Song()->PostRoll()) * theController->SampleRate();
    if (theController->CurSample().Sample() > system->FromEnd().Sample() + post) {
      StopAudition();
      // The audition loops by sliding again, and SlideAll() reads the field afresh, so digits
      // typed during playback take effect on the next pass. An invalid time ends the loop.
      if (ValidTime()) SlideAll(1);
    }
  }
  return FieldDialog::Tick();
}

// Slides once more without playing, so the time in the field is what remains, even if it was never
// auditioned.
int SlideTimeDialog::Accept() {
  if (!ValidTime()) return Continue();
  StopAudition();
  SlideAll(0);
  // A refused slide has put up its closing message.
  if (theDialogManager->CurDialog() != this) return Continue();
  return Complete();
}

int SlideTimeDialog::Cancel() {
  StopAudition();
  return FieldDialog::Cancel();
}

SlideUnitsDialog::SlideUnitsDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}

char* SlideUnitsDialog::FormatString() {
  bool const beats = theController->Song()->DisplayMode() == 1;
  // BEATS carries a trailing blank to match the six letters of FRAMES, which keeps the MSECS
  // choice in the same column.
  std::snprintf(text, sizeof text, "SLIDE TIME UNITS\n  &%s &MSECS", beats ? "BEATS " : "FRAMES");
  return text;
}

// The choice and the stored preference run opposite ways: choice 0 is frames or beats and is
// stored as 1, choice 1 is milliseconds and is stored as 0. Accept() flips the value back and must
// stay in step with this.
int SlideUnitsDialog::InitialValue() { return theController->Prefs()->SlideUnits() == 0 ? 1 : 0; }

int SlideUnitsDialog::Accept() {
  int const unit = Value() == 0 ? 1 : 0;
  theController->Prefs()->SlideUnits(unit);
  // The linked machines get the stored preference value, not the number of the choice.
  if (theMorvuLink != nullptr)
    theMorvuLink->SetParameter(kSlideUnitsParameter, static_cast<unsigned long>(unit), 0, nullptr);
  theController->DirtyState(4);
  return Complete();
}

MORVU_RANGE_MODIFY_BODIES(Slide, "SLIDE:     XFADE", "SLIDE:        IN", "SLIDE:       OUT", "SLD",
                          kSlideKey, Edit_Edit->XfadeType())

// ---- loop ------------------------------------------------------------------

LoopFromTracksDialog::LoopFromTracksDialog(int getData, int popLevels)
    : ChainTracksDialog(getData, popLevels, kLoopKey, "LOOP:     TRACKS\n&ALL    &TRACK ARM",
                        "CAN'T DO LOOP", false) {}

Dialog* LoopFromTracksDialog::Next() { return new LoopModeDialog(PopLevels() + 1); }

LoopModeDialog::LoopModeDialog(int popLevels)
    : EditModeDialog("LOOP:       MODE", popLevels, kLoopKey) {}

int LoopModeDialog::Accept() {
  EditModeDialog::Accept();
  Push(new LoopCountDialog(PopLevels() + 1));
  return Continue();
}

LoopCountDialog::LoopCountDialog(int popLevels) : FieldDialog(popLevels, kLoopKey, 0) {}

// The field does not exist until AddFields() has run; before that there is no selection to report.
char* LoopCountDialog::Selection() { return count != nullptr ? count->Selection() : nullptr; }

void LoopCountDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "LOOP:      COUNT"));
  AddField(new StaticField(0, 0, 1, "  xxxx REPEATS"));
  // Four places hold the longest entry, -999, and match the xxxx that the label leaves open from
  // column 2.
  count = new NumericField(1, 2, 1, 4, Edit_Edit->LoopCount(), -999, 999, 3, 0);
  AddField(count);
}

int LoopCountDialog::Accept() {
  Edit_Edit->LoopCount(static_cast<int>(count->Value()));
  return Edit_Run(this, &Controller::NPELoop, "CAN'T LOOP", "    WORKING     ");
}

MORVU_RANGE_MODIFY_BODIES(Loop, "LOOP:      XFADE", "LOOP:         IN", "LOOP:        OUT", "LOP",
                          kLoopKey, 0)

// ---- gain ------------------------------------------------------------------

GainFromTracksDialog::GainFromTracksDialog(int getData, int popLevels)
    : ChainTracksDialog(getData, popLevels, kGainKey, "GAIN/FADE:TRACKS\n&ALL    &TRACK ARM",
                        "CANT CHANGE GAIN", false) {
  // A nonzero getData zeroes both levels in the system data. With zero, the levels of the previous
  // pass stay for modifying.
  if (getData != 0 && theController != nullptr) {
    SystemNPE()->GainStart(0);
    SystemNPE()->GainEnd(0);
  }
}

Dialog* GainFromTracksDialog::Next() { return new GainStartDialog(PopLevels() + 1); }

// Common layout of the start and end steps, which differ in label and initial level. Both labels
// put the number at column 6, where AddFields() places the field.
GainLevelDialog::GainLevelDialog(int popLevels, char const* label, int initial)
    : FieldDialog(popLevels, 0, 0), label(label), initial(initial) {}

char* GainLevelDialog::Selection() { return level != nullptr ? level->Selection() : nullptr; }

void GainLevelDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "GAIN CHANGE/FADE"));
  AddField(new StaticField(0, 0, 1, label));
  // The limits are hundredths of a dB, from -144.00 to 21.00. Seven places fit the longest text,
  // -144.00, with its sign and point.
  level = HundredthsField(6, 7, initial, -14400, 2100);
  AddField(level);
}

// Needs the field made by AddFields(), so it must not be called before the dialog has been set up.
int GainLevelDialog::Level() const { return static_cast<int>(level->Value()); }

GainStartDialog::GainStartDialog(int popLevels)
    : GainLevelDialog(popLevels, "START:xxxx.xx dB", Edit_Edit->GainStart()) {}

int GainStartDialog::Accept() {
  Edit_Edit->GainStart(Level());
  // Accepting the end unchanged gives a constant change.
  if (Edit_ModifyFlag == 0) Edit_Edit->GainEnd(Level());
  // GainEndDialog reads its initial level while being constructed, so the end must be stored
  // first. In a new chain a start of -600 makes the end open at -6.00 too; when modifying, the
  // earlier end is shown instead.
  Push(new GainEndDialog(PopLevels() + 1));
  return Continue();
}

GainEndDialog::GainEndDialog(int popLevels)
    : GainLevelDialog(popLevels, "END:  xxxx.xx dB", Edit_Edit->GainEnd()) {}

int GainEndDialog::Accept() {
  Edit_Edit->GainEnd(Level());
  return Edit_Run(this, &Controller::NPEGainChange, "CANT CHANGE GAIN");
}

MORVU_RANGE_MODIFY_BODIES(Gain, "GAIN:      XFADE", "GAIN:         IN", "GAIN:        OUT", "LOP",
                          kGainKey, 0)

// ---- pitch -----------------------------------------------------------------

PitchFromTracksDialog::PitchFromTracksDialog(int getData, int popLevels)
    : ChainTracksDialog(getData, popLevels, kPitchKey, "PITCH    :TRACKS\n&ALL    &TRACK ARM",
                        "CAN'T FIX PITCH", false) {
  if (getData != 0 && theController != nullptr) SystemNPE()->PitchChange(0);
}

Dialog* PitchFromTracksDialog::Next() { return new PitchDeltaDialog(PopLevels() + 1); }

PitchDeltaDialog::PitchDeltaDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}

char* PitchDeltaDialog::Selection() { return change != nullptr ? change->Selection() : nullptr; }

void PitchDeltaDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "PITCH CORRECTION"));
  AddField(new StaticField(0, 0, 1, "  xxxx.xx cents"));
  // The value is in hundredths of a cent, so the limits are -999.00 and 999.00 cents and an entry
  // of 5.25 arrives in Accept() as 525.
  change = HundredthsField(2, 7, Edit_Edit->PitchChange(), -99900, 99900);
  AddField(change);
}

// Hands the pitch change to the background export instead of running an edit through Edit_Run(). A
// running task is dealt with first, then the archiver is set up, the project's blocks are marked,
// and the export is queued.
int PitchDeltaDialog::Accept() {
  int const value = static_cast<int>(change->Value());
  if (value == 0) return Message("NO PITCH CHANGE", nullptr, 1);
  Edit_Edit->PitchChange(value);
  // This block lasts to the end of the function, so it also covers the wait for a cancelled task
  // and the marking.
  BlinkOpBlock block(this, "     WORKING    ");
  Edit_SetData();
  theController->PreEdit(13);
  BackgroundTaskManager* const tasks = theBackgroundTaskManager;
  if (theGrafix != nullptr && theGrafix->BackgroundTaskLCDOnFlag() != 0 && tasks != nullptr) {
    int const op = tasks->Operation();
    // Only a copy, a move or an export may be cancelled from here; any other operation makes the
    // user try later.
    if (op != BackgroundTaskManager::kCopy && op != BackgroundTaskManager::kMove &&
        op != BackgroundTaskManager::kExport)
      return Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
    char name[16] = {};
    tasks->OpCode(name);
    char line[40];
    std::snprintf(line, sizeof line, "%s IN PROGRESS", name);
    // Only the second choice, YES, cancels the running task. Any other answer leaves it alone and
    // ends this dialog.
    if (Confirm(line, "CANCEL?", 1, "NO", "YES") != 1)
      return Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
    // The status word doubles as the request, and the wait below ends as soon as it no longer
    // reads kCancelRequest.
    BackgroundTaskManager::Status(BackgroundTaskManager::kCancelRequest);
    // The cancelled job empties the queue as it ends: the export is queued
    // only after that (10 s at most).
    for (int i = 0;
         i < 100 && BackgroundTaskManager::Status() == BackgroundTaskManager::kCancelRequest; i++)
      RTXTask::Sleep(kSecondTicks / 10);
  }
  // The cast gives null when there is no archiver or it is of another type, so each group of
  // settings below tests the pointer again.
  auto* const archiver = dynamic_cast<ArchiverTask*>(theArchiver);
  BVolumeRoster roster;
  BVolume boot;
  // Device number of the volume the system booted from, or 0 when the roster cannot name one.
  int const device = roster.GetBootVolume(&boot) == B_OK ? static_cast<int>(boot.Device()) : 0;
  if (archiver != nullptr) {
    archiver->WaveFormat(1);
    archiver->LinearMode(1);
    // Together with the track mask below, this narrows the export to the marked range on the
    // tracks being edited.
    archiver->TimeRange(Archiver::kMarkRange);
    archiver->ArchiveTracks(theController->EditMask());
  }
  theController->ArchiveWriteMode(1);
  theController->Prefs()->ExportType(0);
  theController->DirtyState(4);
  if (archiver != nullptr) {
    // The reset comes first so that it cannot undo the two device settings that follow.
    archiver->ResetDevice();
    archiver->Device(kBootVolume);
    archiver->BeOSDevice(device);
  }
  Printf("Export to device %x (%x)", kBootVolume, device);
  if (archiver != nullptr && theBackgroundTaskManager != nullptr) {
    archiver->Reset();
    // The export reads the project as the export wizard leaves it: the
    // current project alone, selected, its file written for the archiver.
    int const current = theController->Prefs()->CurProject();
    ProjectArray* const projects = theController->System()->Projects();
    // Project numbers run from 1 to 999 and may have gaps, hence the null test. The selection is
    // cleared everywhere before the current project is selected, so exactly that one remains.
    for (int p = 1; p <= 999; p++)
      if (Project* project = projects->GetProject(p)) project->SelectedFlag(0);
    if (Project* project = projects->GetProject(current)) project->SelectedFlag(1);
    archiver->ProjectNumber(current);
    ::DataSet* const set = archiver->WorkingDataSet();
    if (set != nullptr) set->ResetAll();
    // Marks left from earlier work are cleared before the project is marked, and those made here
    // are cleared again once the blocks have been counted.
    if (theQD6 != nullptr) theQD6->ClearMarks();
    theController->MarkProject(current, set);
    theController->AddFlatFiles(current, set, false);
    // Counted after both the project and its flat files have been added to the set, so the total
    // includes them.
    if (set != nullptr) archiver->AddBlockCount(static_cast<int>(set->BlockCount()));
    if (theQD6 != nullptr) theQD6->ClearMarks();
    Printf("Total: %08x blocks marked", static_cast<unsigned>(archiver->TotalBlockCount()));
    // No dialog watches the export.
    BackgroundTaskManager::Status(BackgroundTaskManager::kIdle);
    // Queued last, because the background task may pick the export up at once and needs the
    // archiver, selection and block count in place. The dialog does not wait for it to finish.
    theBackgroundTaskManager->QueueEvent(MorvuEvent(BackgroundTaskManager::kExport, 0));
  }
  theController->PostEdit();
  return Complete();
}

MORVU_RANGE_MODIFY_BODIES(Pitch, "PITCH:     XFADE", "PITCH:        IN", "PITCH:       OUT", "LOP",
                          kPitchKey, 0)
