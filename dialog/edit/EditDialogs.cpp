// The edit wizards: undo and redo confirmations, the scratch edit record that every chain fills.
#include "dialog/edit/EditDialogs.h"

#include <cstdio>
#include <cstring>

#include "Controller.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/edit/EditChainDialogs.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "iface/Grafix.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Song.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// A call to CountTracks without a range scans tracks 0 to 95.
constexpr int kLogicalTracks = 96;

using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

Clipboard* Clip() { return theController->System()->Clip(); }

int CountTracks(LogMask const& mask, int first = 0, int count = kLogicalTracks) {
  return Edit_CountTracks(mask, first, count);
}

// The clipboard's tracks as logical tracks.
LogMask ClipTracks() {
  // The paste step's constructor calls this in its initializer list, so a null controller gives an
  // empty mask instead of a crash.
  if (theController == nullptr) return LogMask();
  return theController->Physical2LogicalMask(theController->System()->ClipMask());
}

// Undo and redo show the level they act on: its position and, but for a
// record or a paste, its source range as the marks.
void ShowLevel(::Song* song, int level) {
  SampleNumber at = song->UndoCurSample(level);
  // A stored position of sample 0 leaves the transport where it is.
  if (at.Sample() != 0) theController->GotoSample(&at, 0);
  int const op = song->UndoOperation(level);
  if (op == 1 || op == 4) return;
  NPEData const* npe = song->UndoNPE(level);
  theController->MarkIn(npe->FromStart());
  theController->MarkOut(npe->FromEnd());
  theController->MarkRef(npe->FromRef());
  PointsChanged();
}

// Levels that hold an edit not undone.
int ActiveLevels(::Song const* song) {
  // A level counts when it holds an operation and its undo flag is clear; FormatString builds the
  // shown L number from this.
  int n = 0;
  for (int l = 0; l < song->UndoDimension(); l++)
    if (song->UndoOperation(l) != 0 && song->UndoFlag(l) == 0) n++;
  return n;
}

// The first line is 16 characters for a four-letter verb: verb, space, name cut or padded to
// eight, count right-aligned in three. UNDO of a level named CUT shown as 3 gives "UNDO CUT?
// L3". With fewer than two levels the count stays blank.
void FormatLevel(char* text, size_t size, char const* verb, ::Song* song, int level, int shown) {
  char name[16];
  std::snprintf(name, sizeof name, "%s?", song->UndoName(level, 1));
  char count[8] = "";
  if (song->UndoDimension() >= 2) std::snprintf(count, sizeof count, "L%d", shown);
  std::snprintf(text, size, "%s %-8.8s%3.3s\n    &NO    &YES", verb, name, count);
}

// The paste steps show where the pasted audio came from as point -4 while
// they are open.
void ShowPasteSource() {
  // An invalid source start adds no point; removing point -4 is left to the destructors of the
  // steps that show it.
  SampleNumber const from = SystemNPE()->FromStart();
  if (from.IsInvalid()) return;
  theController->MarkPoint(from, -4, "");
  PointsChanged();
}

void HidePasteSource() {
  // Dialog destructors call this, so it has to cope with a controller that is null.
  if (theController != nullptr) theController->RemovePoint(-4);
  PointsChanged();
}

}  // namespace

// The range is half open: first 24 and count 24 cover tracks 24 to 47. The caller keeps it within
// the mask, as nothing here checks it.
int Edit_CountTracks(LogMask const& mask, int first, int count) {
  int n = 0;
  for (int t = first; t < first + count; t++) n += mask.Track(t);
  return n;
}

// Both forms fill 16 characters: 1 gives "1 TRACK REQUIRED" and 8 gives "08 TRAX REQUIRED".
int Edit_TracksRequired(Dialog const* step, int n) {
  char line[32];
  if (n == 1)
    std::snprintf(line, sizeof line, "%01d TRACK REQUIRED", n);
  else
    std::snprintf(line, sizeof line, "%02d TRAX REQUIRED", n);
  return step->Message(line, nullptr, 0);
}

// This is the common last step of the chains that run an operation here. Any nonzero result is
// shown as lack of disk space with the caller's failure line; zero completes the chain.
int Edit_Run(Dialog* step, int (Controller::*operation)(LongOpBlock*), char const* failure,
             char const* busy) {
  int result;
  {
    // The inner scope destroys the busy block before a message or Complete() runs. Edit_SetData()
    // has to come before the operation, since it hands over the record the operation works from.
    BlinkOpBlock block(step, busy);
    Edit_SetData();
    result = (theController->*operation)(&block);
  }
  if (result != 0) return step->Message("NO DISK SPACE", failure, 1);
  return step->Complete();
}

// The division rounds down and the comparison is strict: with a limit of 512, an available figure
// of 512 * 1024 - 1 becomes 511 and counts as low, while 512 * 1024 does not.
int Edit_LowMemory() {
  return RTXMemory::AvailableMemory() / 1024 < static_cast<unsigned long>(MORVU_lowMemLimit) ? 1
                                                                                             : 0;
}

// ---- undo and redo ---------------------------------------------------------

UndoLevelDialog::UndoLevelDialog(int popLevels, unsigned cancel2, char const* verb, int step)
    : SelectionDialog(popLevels, kUndoKey, cancel2), verb(verb), step(step) {}

// The levels form a ring. Undo (step 0) acts on the current level, redo (step 1) on the one after
// it: with 4 levels and the current one 3, redo acts on (3 + 1) % 4 = 0. With no levels the result
// is 0, which avoids a modulo by zero.
int UndoLevelDialog::ActedLevel(::Song const* song) const {
  if (step == 0) return song->UndoLevel();
  int const d = song->UndoDimension();
  return d > 0 ? (song->UndoLevel() + step) % d : 0;
}

char* UndoLevelDialog::FormatString() {
  ::Song* song = theController->Song();
  // With no levels there is nothing to name, so the text stays as it was; Initialize puts up the
  // refusal.
  if (song->UndoDimension() == 0) return text;
  // Redo adds its step to the count, so with 3 active levels undo shows L3 and redo shows L4, the
  // number the level will have once it is back.
  FormatLevel(text, sizeof text, verb, song, ActedLevel(song), ActiveLevels(song) + step);
  return text;
}

// Only YES reaches Act(), which the undo and redo classes supply. Both answers then close through
// Dialog::Accept(), after the busy block has gone.
int UndoLevelDialog::Accept() {
  if (Value() == 1) {
    BlinkOpBlock block(this);
    Act();
  }
  return Dialog::Accept();
}

UndoDialog::UndoDialog(int popLevels) : UndoLevelDialog(popLevels, 0, "UNDO", 0) {}

void UndoDialog::Initialize() {
  SelectionDialog::Initialize();
  ::Song* song = theController->Song();
  int const level = ActedLevel(song);
  // The order of the tests picks the message: no levels at all, then a current level already
  // undone, then a level that never held an edit. Only when all three pass are the marks moved to
  // the level.
  if (song->UndoDimension() == 0) {
    Message("  CANNOT UNDO", "0 LEVEL SELECTED", 1);
  } else if (song->UndoFlag(level) != 0) {
    Message(" MAXIMUM LEVEL", "NOTHING TO UNDO", 1);
  } else if (song->UndoOperation(level) == 0) {
    Message("NOTHING TO UNDO", nullptr, 1);
  } else {
    ShowLevel(song, level);
  }
}

void UndoDialog::Act() { theController->UndoEdit(); }

RedoDialog::RedoDialog(int popLevels) : UndoLevelDialog(popLevels, kRedoKey, "REDO", 1) {}

void RedoDialog::Initialize() {
  ::Song* song = theController->Song();
  int const levels = song->UndoDimension();
  SelectionDialog::Initialize();
  int const next = ActedLevel(song);
  // Redo needs the reverse of undo: the next level must hold an operation and its flag must be
  // set, meaning it has been undone.
  if (levels == 0)
    Message("NOTHING TO REDO", "ZERO UNDO LEVELS", 1);
  else if (song->UndoOperation(next) == 0 || song->UndoFlag(next) == 0)
    Message("NOTHING TO REDO", nullptr, 1);
  else
    ShowLevel(song, next);
}

void RedoDialog::Act() { theController->RedoEdit(); }

// ---- track and mode steps --------------------------------------------------

SourceTracksDialog::SourceTracksDialog(int getData, int popLevels, unsigned cancel1,
                                       unsigned cancel2)
    : TrackSelectDialog(getData,
                        theController != nullptr ? theController->ValidTracks() : LogMask(), 0,
                        popLevels, cancel1, cancel2) {}

void SourceTracksDialog::Initialize() {
  TrackSelectDialog::Initialize();
  LogMask source = Edit_Edit->FromTracksLogical();
  // A record that names particular tracks, as when an edit is modified, opens on the second choice
  // with those tracks armed. A record covering all tracks keeps the first choice.
  if (source != All()) {
    SetValue(1);
    ShowCursor();
    theController->SetEditMask(&source, 0);
  }
  // The type goes into the record before the range is checked, so it is stored even if the marks
  // are refused below.
  Edit_Edit->XfadeType(xfadeType);
  SampleNumber const in = theController->MarkIn();
  SampleNumber const out = theController->MarkOut();
  SampleNumber const ref = theController->MarkRef();
  // An inOnly chain needs no OUT mark, so the range test, which needs both ends, is skipped for
  // it.
  if (inOnly != 0) {
    if (in.IsInvalid()) {
      Message("IN NOT DEFINED", nullptr, 1);
      return;
    }
  } else if (SMPTETransportDialog::IsValidEdit(in, out, SampleNumber(Edit_Edit->EditXfadeCount()),
                                               xfadeType, 1) == 0) {
    return;
  }
  // The marks are copied only after the checks, so a refused range leaves the record's earlier
  // points unchanged.
  Edit_Edit->FromStart(in);
  Edit_Edit->FromEnd(out);
  Edit_Edit->FromRef(ref);
}

MarkedTracksDialog::MarkedTracksDialog(int getData, int popLevels, unsigned key, char const* format,
                                       char const* memoryLine, bool systemFade)
    : SourceTracksDialog(getData, popLevels, key, 0),
      memoryLine(memoryLine),
      systemFade(systemFade) {
  // The format is copied into the dialog's own buffer and cut to its size, so the caller's string
  // is not needed afterwards.
  std::snprintf(text, sizeof text, "%s", format);
}

void MarkedTracksDialog::Initialize() {
  // This has to precede the base Initialize(), which validates the range with this type and writes
  // it to the record. Without systemFade the type is 0.
  XfadeType(systemFade ? SystemNPE()->XfadeType() : 0);
  SourceTracksDialog::Initialize();
  // A refused range has already put up its message.
  if (theDialogManager->CurDialog() == this && Edit_LowMemory() != 0)
    Message("OUT OF MEMORY", memoryLine, 1);
}

// An empty mask returns false before the record is touched, and the caller then stays on the step.
// Otherwise the armed tracks become the record's source.
bool SourceTracksDialog::TakeSourceTracks() {
  LogMask const mask = theController->EditMask();
  if (mask.IsZero()) return false;
  SourceTracksDialog::Accept();
  Edit_Edit->FromTracksLogical(mask);
  return true;
}

DestTracksDialog::DestTracksDialog(int getData, LogMask mask, int popLevels, unsigned cancel1,
                                   unsigned cancel2)
    : TrackSelectDialog(getData, mask, 0, popLevels, cancel1, cancel2), given(mask) {}

void DestTracksDialog::Initialize() {
  TrackSelectDialog::Initialize();
  LogMask dest = Edit_Edit->ToTracksLogical();
  // The record's destination is restored only if it differs from the mask given at construction;
  // an empty or equal one leaves the first choice, which stands for the given tracks.
  if (!dest.IsZero() && dest != given) {
    SetValue(1);
    ShowCursor();
    theController->SetEditMask(&dest, 0);
  }
}

EditModeDialog::EditModeDialog(char const* title, int popLevels, unsigned cancel)
    : SelectionDialog(popLevels, cancel, 0) {
  std::snprintf(text, sizeof text, "%s\n&INSERT &OVERWRITE", title);
}

char* EditModeDialog::FormatString() { return text; }
// Any stored mode other than 1 opens on INSERT, and Accept() writes back only 0 or 1.
int EditModeDialog::InitialValue() { return Edit_Edit->EditMode() == 1 ? 1 : 0; }

// The modify chain's cancel keys are tested first, so the selection never sees them.
int EditModeDialog::ButtonPress(unsigned code) {
  if (Edit_ModifyCancel(code) != 0) return Cancel();
  return SelectionDialog::ButtonPress(code);
}

// This stores the mode but opens nothing; a derived step calls it and then pushes its own
// successor.
int EditModeDialog::Accept() {
  Edit_Edit->EditMode(Value() == 1 ? 1 : 0);
  return Continue();
}

// ---- destination time ------------------------------------------------------

ToStartDialog::ToStartDialog(char const* title, char const* shortName, int popLevels,
                             unsigned cancel)
    : SMPTETransportDialog(title, shortName, popLevels, cancel, 0, 1) {}

void ToStartDialog::Initialize() {
  SMPTETransportDialog::Initialize();
  defaultType = 0;
}

// A modified edit opens at its earlier destination; a record without one opens at the current
// position.
SampleNumber ToStartDialog::InitialTime() {
  SampleNumber const to = Edit_Edit->ToStart();
  return to.IsInvalid() ? theController->CurSample() : to;
}

// The point is measured from the start of the time line. An OUT point (1) needs the whole length
// before it: with length 48000, 48000 is accepted and puts the start at 0, while 47999 is refused.
// A sync point (2) must not lie nearer the start than a positive reference offset. An IN point (0)
// always passes.
bool ToStartDialog::IsPointValid(SampleNumber point, int type) const {
  long long const d = point.Unbias().Sample();
  if (type == 1) return MarkLength().Sample() <= d;
  if (type == 2) return !(RefDelta().Sample() > 0 && RefDelta().Sample() > d);
  return true;
}

int ToStartDialog::ButtonPress(unsigned code) {
  if (Edit_ModifyCancel(code) != 0) return Cancel();
  if (code != kMarkInKey && code != kMarkOutKey && code != kMarkRefKey)
    return SMPTETransportDialog::ButtonPress(code);
  // The reference key makes a sync point only if the source has a reference offset; otherwise the
  // step's default type is used.
  int const type = code == kMarkInKey         ? 0
                   : code == kMarkOutKey      ? 1
                   : RefDelta().Sample() != 0 ? 2
                                              : defaultType;
  if (IsValidSMPTE() == 0) return Continue();
  SampleNumber const at = GetSample();
  if (!IsPointValid(at, type)) return Message("BAD RANGE", nullptr, 0);
  // Adding the point first means Accept() finds the list non-empty and does not add the same time
  // again under the default type.
  Edit_Edit->AddPoint(at, type);
  return Accept();
}

int ToStartDialog::Accept() {
  SampleNumber const at = GetSample();
  // The shown time becomes a point only when no mark key has added one. ToStart is set in either
  // case.
  if (Edit_Edit->PointCount() == 0 && IsPointValid(at, defaultType))
    Edit_Edit->AddPoint(at, defaultType);
  Edit_Edit->ToStart(at);
  return Continue();
}

// ---- copy ------------------------------------------------------------------

RangeTracksDialog::RangeTracksDialog(int getData, int popLevels, unsigned key, char const* format,
                                     char const* memoryLine, char const* failureLine,
                                     Operation operation, bool systemFade)
    : MarkedTracksDialog(getData, popLevels, key, format, memoryLine, systemFade),
      failureLine(failureLine),
      operation(operation) {}

// With no track armed nothing runs and the step does not complete. Otherwise the record is filled
// first, because Edit_Run hands it on.
int RangeTracksDialog::Accept() {
  if (!TakeSourceTracks()) return Continue();
  return Edit_Run(this, operation, failureLine);
}

CopyFromTracksDialog::CopyFromTracksDialog(int getData, int popLevels)
    : RangeTracksDialog(getData, popLevels, kCopyKey, "COPY:     TRACKS\n&ALL    &TRACK ARM",
                        "CAN'T DO COPY", "CAN'T COPY", &Controller::NPECopy) {}

CutFromTracksDialog::CutFromTracksDialog(int getData, int popLevels)
    : RangeTracksDialog(getData, popLevels, kCutKey, "CUT:      TRACKS\n&ALL    &TRACK ARM",
                        "CAN'T DO CUT", "CAN'T CUT", &Controller::NPECut) {}

// Erase passes true for systemFade, so its crossfade type comes from SystemNPE().
EraseFromTracksDialog::EraseFromTracksDialog(int getData, int popLevels)
    : RangeTracksDialog(getData, popLevels, kEraseKey, "ERASE:    TRACKS\n&ALL    &TRACK ARM",
                        "CAN'T DO ERASE", "CAN'T ERASE", &Controller::NPEErase, true) {}

// ---- paste -----------------------------------------------------------------

PasteToTracksDialog::PasteToTracksDialog(int getData, int popLevels)
    : DestTracksDialog(getData, ClipTracks(), popLevels, kPasteKey, 0), fresh(getData) {}

char* PasteToTracksDialog::FormatString() { return text; }

// Puts up the reason the clipboard cannot be pasted, closing the chain.
bool PasteToTracksDialog::Refuse() {
  // The tests run from cheapest refusal to question: an empty clipboard, no tracks, low memory or
  // a different bit format refuse outright, and only a differing sample rate asks the user. The
  // comma expressions drop Message()'s result and return true.
  Clipboard* clip = Clip();
  ::Song* song = theController->Song();
  if (clip->Length().Sample() == 0) return Message("NOTHING TO PASTE", nullptr, 1), true;
  if (theController->System()->ClipMask().IsZero())
    return Message("NO TRAX TO PASTE", nullptr, 1), true;
  if (Edit_LowMemory() != 0) return Message("OUT OF MEMORY", "CAN'T DO PASTE", 1), true;
  if (song->AudioFormat() != clip->SourceAudioFormat())
    return Message("WRONG BIT RES", "PASTE CANCELLED", 1), true;
  if (song->SampleRate() != clip->SourceSampleRate() &&
      Confirm("PASTE@DIFFERENT", "SAMP.RATE?", 1, "NO", "YES") == 0)
    return Message("PASTE CANCELLED", nullptr, 1), true;
  // The clipboard has no marks of its own, so its length is checked as a range starting at time
  // zero. IsValidEdit puts up its own message when it refuses.
  SampleNumber const zero = SampleNumber::ZeroBias();
  SampleNumber const end(zero.Sample() + clip->Length().Sample());
  return SMPTETransportDialog::IsValidEdit(zero, end, SampleNumber(Edit_Edit->EditXfadeCount()), 0,
                                           1) == 0;
}

void PasteToTracksDialog::Initialize() {
  DestTracksDialog::Initialize();
  if (Refuse()) return;
  // A fresh paste drops the destination and points of the previous one, but only once it is not
  // refused. The modify chain passes 0 and keeps them for editing.
  if (fresh != 0) {
    Edit_Edit->ToStart(SampleNumber::Invalid());
    Edit_Edit->PointCount(0);
  }
}

int PasteToTracksDialog::Accept() {
  DestTracksDialog::Accept();
  LogMask const clip = ClipTracks();
  LogMask const dest = theController->EditMask();
  int const n = CountTracks(clip);
  int const d = CountTracks(dest);
  // The destination must be a whole multiple of the clipboard's tracks: 2 tracks go onto 2, 4 or
  // 6, while 3 gives "02 TRAX REQUIRED". Testing n first also keeps the modulo from dividing by
  // zero.
  if (!(n > 0 && d > 0 && d % n == 0)) return Edit_TracksRequired(this, n);
  // When linked, tracks 0 to 23 and 24 to 47 must each satisfy the rule alone. A clipboard with 2
  // tracks in each half passes the total test for a 3 + 1 destination, yet is refused because 3 %
  // 2 is not 0.
  if (theController->MorvuLinkFlag() != 0) {
    for (int half = 0; half < 2; half++) {
      int const hn = CountTracks(clip, 24 * half, 24);
      int const hd = CountTracks(dest, 24 * half, 24);
      if ((hd > 0 && hn == 0) || (hn > 0 && hd == 0) || (hn > 0 && hd % hn != 0))
        return Message("CAN'T MOVE AUDIO", "BETWEEN MACHINES", 0);
    }
  }
  Edit_Edit->ToTracksLogical(dest);
  // The next step gets this one's pop count plus one, so the count keeps pace with the depth of
  // the chain.
  Push(new PasteModeDialog(PopLevels() + 1));
  return Continue();
}

PasteModeDialog::PasteModeDialog(int popLevels)
    : EditModeDialog("PASTE:      MODE", popLevels, kPasteKey) {}

int PasteModeDialog::Accept() {
  EditModeDialog::Accept();
  // A modified paste already has its points and goes to the step that edits them; a new one goes
  // to the step that collects them.
  if (Edit_ModifyFlag != 0)
    Push(new PastePointsDialog(PopLevels() + 1));
  else
    Push(new PasteToStartDialog(PopLevels() + 1));
  return Continue();
}

namespace {
// Hands the record to the controller and pastes; completes the chain or
// closes it with the refusal.
int PasteNow(Dialog* step) {
  return Edit_Run(step, &Controller::NPEPaste, "CAN'T PASTE", "    PASTING     ");
}
}  // namespace

PasteToStartDialog::PasteToStartDialog(int popLevels)
    : ToStartDialog("PASTE:", "PST", popLevels, kPasteKey) {}

PasteToStartDialog::~PasteToStartDialog() { HidePasteSource(); }

void PasteToStartDialog::AddFields() {
  ToStartDialog::AddFields();
  status = new StaticField(3, 7, 0, "       TO");
  AddField(status);
}

void PasteToStartDialog::Initialize() {
  ToStartDialog::Initialize();
  ShowPasteSource();
  ShowCount();
}

// These two feed the inherited IsPointValid(), so the range test uses the clipboard's offset and
// length.
SampleNumber PasteToStartDialog::RefDelta() const { return Clip()->RefDelta(); }
SampleNumber PasteToStartDialog::MarkLength() const { return Clip()->Length(); }

// Each label is nine characters, so a new one fully covers the old: "       TO", "01 POINT ", "02
// POINTS".
void PasteToStartDialog::ShowCount() {
  int const n = Edit_Edit->PointCount();
  if (n == 0)
    std::snprintf(statusText, sizeof statusText, "       TO");
  else
    std::snprintf(statusText, sizeof statusText, n == 1 ? "%02d POINT " : "%02d POINTS", n);
  if (status == nullptr) return;
  status->Label(statusText);
  status->Show();
}

void PasteToStartDialog::StatusTimeout(char const* text) {
  std::snprintf(statusText, sizeof statusText, "%-9.9s", text);
  // The message stays for 20 ticks, after which Tick() puts the count back.
  countdown = 20;
  if (status == nullptr) return;
  status->Label(statusText);
  status->Show();
}

int PasteToStartDialog::Tick() {
  // The first test stops the counter at zero, so the count is restored once per message and not on
  // every tick.
  if (countdown > 0 && --countdown == 0) ShowCount();
  return ToStartDialog::Tick();
}

void PasteToStartDialog::Refresh() {
  ToStartDialog::Refresh();
  ShowCount();
}

void PasteToStartDialog::AddPoint(SampleNumber point, int type) {
  // The duplicate test looks at both time and type, so one time can be held as IN and again as
  // OUT. A full list ignores the point without a message.
  if (Edit_Edit->IsPoint(point, type) != 0) return StatusTimeout("DUPLICATE");
  if (!IsPointValid(point, type)) return StatusTimeout("BAD RANGE");
  if (Edit_Edit->PointCount() >= NPEData::kMaxPoints) return;
  Edit_Edit->AddPoint(point, type);
  static char const* const kTypes[] = {"IN", "OUT", "SYNC"};
  Printf("AddPoint %02x: point=%09llx [%s]", Edit_Edit->PointCount(),
         static_cast<unsigned long long>(point.Sample()),
         type >= 0 && type <= 2 ? kTypes[type] : "?");
  ShowCount();
}

// Unlike the inherited version, a mark key here adds a point and leaves the step open, so several
// destinations can be gathered before ENTER pastes to them all.
int PasteToStartDialog::ButtonPress(unsigned code) {
  if (code != kMarkInKey && code != kMarkOutKey && code != kMarkRefKey)
    return ToStartDialog::ButtonPress(code);
  int const type = code == kMarkInKey         ? 0
                   : code == kMarkOutKey      ? 1
                   : RefDelta().Sample() != 0 ? 2
                                              : 0;
  if (IsValidSMPTE() != 0) AddPoint(GetSample(), type);
  return Continue();
}

int PasteToStartDialog::Accept() {
  ToStartDialog::Accept();
  // The inherited Accept() adds the shown time if the list was empty. If it is still empty the
  // time was refused, and nothing is pasted.
  if (Edit_Edit->PointCount() == 0) {
    StatusTimeout("BAD RANGE");
    return Continue();
  }
  ShowCount();
  return PasteNow(this);
}

// ---- the modify chains -----------------------------------------------------

RangePointDialog::RangePointDialog(End end, char const* title, char const* shortName, int popLevels,
                                   unsigned cancel)
    : SMPTETransportDialog(title, shortName, popLevels, cancel, 0, 1), end(end) {}

SampleNumber RangePointDialog::InitialTime() {
  SampleNumber const at = end == End::kIn ? Edit_Edit->FromStart() : Edit_Edit->FromEnd();
  return at.IsInvalid() ? theController->CurSample() : at;
}

int RangePointDialog::ButtonPress(unsigned code) {
  if (Edit_ModifyCancel(code) != 0) return Cancel();
  return SMPTETransportDialog::ButtonPress(code);
}

// The typed time goes to the record first and the mark is then set from the record, so the two
// agree. Opening the next step is left to the derived classes.
int RangePointDialog::Accept() {
  if (end == End::kIn) {
    Edit_Edit->FromStart(GetSample());
    theController->MarkIn(Edit_Edit->FromStart());
  } else {
    Edit_Edit->FromEnd(GetSample());
    theController->MarkOut(Edit_Edit->FromEnd());
  }
  return Continue();
}

// The last argument is 0 for copy and cut, but for erase it reads the record's type. A macro
// argument is substituted as text, so that call is evaluated where the body uses it.
MORVU_RANGE_MODIFY_BODIES(Copy, "COPY:      XFADE", "COPY:         IN", "COPY:        OUT", "CPY",
                          kCopyKey, 0)
MORVU_RANGE_MODIFY_BODIES(Cut, "CUT:       XFADE", "CUT:          IN", "CUT:         OUT", "CUT",
                          kCutKey, 0)
MORVU_RANGE_MODIFY_BODIES(Erase, "ERASE:     XFADE", "ERASE:        IN", "ERASE:       OUT", "ERS",
                          kEraseKey, Edit_Edit->XfadeType())

PasteXfadeDialog::PasteXfadeDialog(int popLevels)
    : XfadeDialog("PASTE:     XFADE", popLevels, kPasteKey, 1) {}
PasteXfadeDialog::~PasteXfadeDialog() { ResetEditXFadeTime(); }
int PasteXfadeDialog::Accept() {
  XfadeDialog::Accept();
  // The 0 marks the tracks step as not fresh, so the points of the paste being modified survive.
  Push(new PasteToTracksDialog(0, PopLevels() + 1));
  return Continue();
}

PastePointsDialog::PastePointsDialog(int popLevels)
    : SMPTETransportDialog("PASTE:", "PST", popLevels, kPasteKey, 0, 1) {}

PastePointsDialog::~PastePointsDialog() { HidePasteSource(); }

void PastePointsDialog::AddFields() {
  SMPTETransportDialog::AddFields();
  status = new StaticField(3, 6, 0, "     ");
  AddField(status);
  // The field gets one number more than there are points: with 3 points, 4 is the closing entry
  // from which the paste is started.
  point = new PastePointField(2, 11, 0, Edit_Edit->PointCount() + 1);
  point->FuncPtr(static_cast<FieldCallback>(&PastePointsDialog::SetPoint));
  AddField(point);
}

void PastePointsDialog::Initialize() {
  SMPTETransportDialog::Initialize();
  ShowPasteSource();
  CursorOff();
  point->Value(1);
  SetPoint(1);
  ShowCursor();
  pending = 0;
}

// The clipboard's extent is rebuilt from the stored point and its type. With length 1000 and
// reference offset 300, a point at 5000 spans 5000 to 6000 as IN, 4000 to 5000 as OUT, and 4700 to
// 5700 as sync. A number past the last point leaves all three invalid and shows time zero.
void PastePointsDialog::SetPoint(int number) {
  int const i = number - 1;
  in = out = sync = SampleNumber::Invalid();
  SampleNumber p = SampleNumber::ZeroBias();
  if (i >= 0 && i < Edit_Edit->PointCount()) {
    p = Edit_Edit->PastePoint(i);
    long long const length = Clip()->Length().Sample();
    switch (Edit_Edit->PasteType(i)) {
      case 1:
        in = SampleNumber(p.Sample() - length);
        out = p;
        break;
      case 2:
        in = SampleNumber(p.Sample() - Clip()->RefDelta().Sample());
        out = SampleNumber(in.Sample() + length);
        sync = p;
        break;
      default:
        in = p;
        out = SampleNumber(p.Sample() + length);
        break;
    }
  }
  // The range has to be set before this call, because the overridden SetSMPTE() compares the time
  // with it to choose the label.
  SetSMPTE(p);
  SetField(2);
  Refresh();
}

// Sync is tested first, so it wins where it coincides with an end. The rest runs in time order,
// which lets each test rely on the ones before it. Without a valid range the label is blank.
void PastePointsDialog::ShowStatus(SampleNumber position) {
  char const* text = "     ";
  if (!in.IsInvalid() && !out.IsInvalid()) {
    long long const at = position.Sample();
    if (!sync.IsInvalid() && at == sync.Sample())
      text = " SYNC";
    else if (at < in.Sample())
      text = "<IN  ";
    else if (at == in.Sample())
      text = " IN  ";
    else if (at < out.Sample())
      text = " IN> ";
    else if (at == out.Sample())
      text = " OUT ";
    else
      text = " OUT>";
  }
  if (status == nullptr) return;
  status->Label(text);
  status->Show();
}

void PastePointsDialog::SetSMPTE(SampleNumber time) {
  SMPTETransportDialog::SetSMPTE(time);
  ShowStatus(time);
}

int PastePointsDialog::Tick() {
  // While active, the label follows the transport's position and not the typed time.
  if (Active() != 0) ShowStatus(theController->CurSample());
  return SMPTETransportDialog::Tick();
}

int PastePointsDialog::ButtonPress(unsigned code) {
  if (Edit_ModifyCancel(code) != 0) return Cancel();
  int const n = static_cast<int>(point->Value());
  int const count = Edit_Edit->PointCount();
  switch (code) {
    case kEraseKey: {
      if (n - 1 >= count) return Continue();
      char question[20];
      std::snprintf(question, sizeof question, "DELETE PASTE %02d?", n);
      if (Confirm(question, 1, "NO", "YES") != 1) return Continue();
      Edit_Edit->DeletePoint(n - 1);
      int const left = Edit_Edit->PointCount();
      // Deleting the last of 3 points moves to point 2; deleting the first stays on 1, which now
      // holds the former second. When none are left, 1 is the closing entry.
      int const chosen = n > left && left > 0 ? n - 1 : n;
      point->Maximum(left + 1);
      point->Value(chosen);
      SetPoint(chosen);
      return Continue();
    }
    case Buttons::CYCLE: {
      // The closing entry has no range to play. On a real point the key toggles: if a cycle is
      // running, it stops the transport and shows the point's own time again.
      if (in.IsInvalid()) return Continue();
      if (theController->CycleFlag() != 0) {
        BlinkOpBlock block(this);
        ResetTransport();
        SetPoint(n);
        return Continue();
      }
      // Milliseconds become samples, so 10 ms at 48000 gives 480. The cast makes the product 64
      // bits wide before the division.
      long long const fade =
          static_cast<long long>(SystemNPE()->PlayXfadeTime()) * theController->SampleRate() / 1000;
      if (SMPTETransportDialog::IsValidEdit(in, out, SampleNumber(fade), 2, 0) == 0)
        return Continue();
      BlinkOpBlock block(this);
      // Cycle() takes pointers, so it gets copies and cannot alter the range used for the label.
      SampleNumber from = in, to = out;
      theController->Cycle(&from, &to);
      return Continue();
    }
    case kPrePostKey: Push(new PrePostDialog(0)); return Continue();
    case kMarkInKey: pending = 0; break;
    case kMarkOutKey: pending = 1; break;
    case kMarkRefKey: pending = Clip()->RefDelta().Sample() != 0 ? 2 : 0; break;
    case Buttons::ENTER:
      // ENTER keeps the type the point already has; only the mark keys change it.
      if (n - 1 < count) pending = Edit_Edit->PasteType(n - 1);
      break;
    default: return SMPTETransportDialog::ButtonPress(code);
  }
  // The mark keys and ENTER leave the switch with the type in pending, which Accept() then stores
  // along with the time.
  ResetTransport();
  if (IsValidSMPTE() == 0) return Continue();
  return Accept();
}

int PastePointsDialog::Accept() {
  int const n = static_cast<int>(point->Value());
  int const count = Edit_Edit->PointCount();
  // With the cursor on the point number, accepting steps to the next point, and at the closing
  // entry it starts the paste.
  if (CurField() == point) {
    if (n - 1 >= count) return PasteNow(this);
    point->Value(n + 1);
    SetPoint(n + 1);
    return Continue();
  }
  // A time typed at "DONE?" belongs to no point.
  if (n - 1 < count) {
    Edit_Edit->PastePoint(n - 1, GetSample());
    Edit_Edit->PasteType(n - 1, pending);
  }
  // Reloading the point recomputes its range from the time and type just stored.
  SetPoint(n);
  return Continue();
}

Dialog* ModifyEditDialog::NewDialog(int popLevels) {
  ::Song* song = theController != nullptr ? theController->Song() : nullptr;
  if (song == nullptr || song->UndoDimension() == 0)
    return new MessageDialog(" CANNOT MODIFY", "ZERO UNDO LEVELS", popLevels);
  int const level = song->UndoLevel();
  int const op = song->UndoOperation(level);
  // A level already undone, an empty one, or operation 1, 9 or 10 has no modify chain and is
  // refused here.
  if (song->UndoFlag(level) != 0 || op == 0 || op == 1 || op == 9 || op == 10)
    return new MessageDialog("NO ACTIVE EDIT", "PRESS ANY BUTTON", popLevels);
  if (Edit_LowMemory() != 0)
    return new MessageDialog("OUT OF MEMORY", "CAN'T DO MODIFY", popLevels);
  Dialog* step = nullptr;
  // Each chain is entered at its crossfade step, which leads on to the others.
  switch (op) {
    case 2: step = new CutXfadeDialog(popLevels); break;
    case 3: step = new CopyXfadeDialog(popLevels); break;
    case 4: step = new PasteXfadeDialog(popLevels); break;
    case 5: step = new MoveXfadeDialog(popLevels); break;
    case 6: step = new EraseXfadeDialog(popLevels); break;
    case 7: step = new LoopXfadeDialog(popLevels); break;
    case 8: step = new SlideXfadeDialog(popLevels); break;
    case 11: step = new InsertXfadeDialog(popLevels); break;
    case 12: step = new GainXfadeDialog(popLevels); break;
    case 13: step = new PitchXfadeDialog(popLevels); break;
    default: return nullptr;
  }
  // This runs only once a first step exists; all the refusals above return without reaching it.
  theController->UndoNPE();
  return step;
}
