// Numeric fields tied to the machine: the varispeed factor.
#include "dialog/frame/SpecialFields.h"

#include <cstdio>
#include <cstring>

#include "ChannelMask.h"
#include "control/inc/Controller.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/WheelCounter.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Numeric fields whose values reach beyond the number on the display: into the screen they sit on,
// the panel's lamps or the list of projects. The overrides of SetValue let NumericField store the
// number, and those that pass it on read it back with Value(), so what is lit or applied is what
// was kept. Keys and wheel movements that mean something special to a field are turned into a
// value here; the rest go on to NumericField. A screen takes part by being one of the owner
// interfaces, found by a cast at run time.
constexpr unsigned kEditLamp = 331;  // EDIT n is 331 + n

// A missing controller, system or project entry counts as not defined, so a search simply passes
// over it.
bool Defined(long n) {
  if (theController == nullptr || theController->System() == nullptr) return false;
  Project const* p = theController->System()->Projects()->GetProject(static_cast<int>(n));
  return p != nullptr && p->IsDefined();
}

}  // namespace

// ---- varispeed --------------------------------------------------------------------------

VariSpeedFactorField::VariSpeedFactorField(int id, int column, int row, int width, long value,
                                           long minimum, long maximum, unsigned format)
    : NumericField(id, column, row, width, value, minimum, maximum, format, 0) {}

void VariSpeedFactorField::SetValue(long v) {
  // On a screen that is no VariSpeedFactorOwner the cast gives null and the field behaves as a
  // plain number. Otherwise the limit comes before the store, and the factor applied is the stored
  // one.
  auto* dialog = dynamic_cast<VariSpeedFactorOwner*>(owner);
  if (dialog != nullptr) v = dialog->LimitFactor(static_cast<int>(v));
  NumericField::SetValue(v);
  if (dialog != nullptr) dialog->SetFactor(static_cast<int>(Value()), 0);
}

// ---- the bus scan --------------------------------------------------------------------------

namespace {

void ShowScanDetail(Dialog* owner) {
  if (auto* scan = dynamic_cast<ScanDetailOwner*>(owner)) scan->ShowDetail();
}

}  // namespace

ScanRedrawField::ScanRedrawField(int id, int column, int row, int width, long value, long minimum,
                                 long maximum)
    : NumericField(id, column, row, width, value, minimum, maximum, 2, 0) {}

void ScanRedrawField::SetValue(long v) {
  // Stored first, so that a redraw which reads the field finds the new number.
  NumericField::SetValue(v);
  ShowScanDetail(owner);
}

// ---- one track --------------------------------------------------------------------------

TrackSelectField::TrackSelectField(int id, int column, int row, int width, int maximum, long value,
                                   int noneAllowed, int logical)
    : NumericField(id, column, row, width, value, noneAllowed != 0 ? 0 : 1, maximum, 2, 0),
      logicalFlag(logical) {}

void TrackSelectField::Lamps(long track, int on) const {
  // 0, the value for no track, has no lamps. Track 5 has lamp 5 and EDIT lamp 336.
  if (track < 1 || track > BaseChannelMask::kTracks) return;
  Light(static_cast<unsigned>(track), on);
  Light(kEditLamp + static_cast<unsigned>(track), on);
}

void TrackSelectField::SetValue(long v) {
  // The old lamps must go out before the store, while Value() still names the old track. The
  // partner gets the stored value, not v; two fields matched to each other would call back and
  // forth without end.
  Lamps(Value(), 0);
  NumericField::SetValue(v);
  Lamps(Value(), 1);
  if (partner != nullptr) partner->SetValue(Value());
}

void TrackSelectField::SetFocus() { Lamps(Value(), 1); }

void TrackSelectField::LoseFocus() {
  Lamps(Value(), 0);
  NumericField::LoseFocus();
}

int TrackSelectField::ButtonPress(unsigned code) {
  if (!Buttons::IsTrack(code)) return NumericField::ButtonPress(code);
  // Track keys count from 1 and the mask from 0: key 5 tests track 4 of the mask and sets the
  // value 5. A refused track leaves value and lamps alone.
  int const t = static_cast<int>(code) - 1;
  if (theController == nullptr || !theController->ValidAudioTracks().Track(t)) return 0;
  if (logicalFlag != 0 && t >= theController->NumLogicalTracks(0)) return 0;
  SetValue(t + 1);
  return 1;
}

// ---- a track pair -----------------------------------------------------------------------

TrackPairSelectField::TrackPairSelectField(int id, int column, int row, int width, int tracks,
                                           long pair)
    : NumericField(id, column, row, width, pair, 0, (tracks - 1) / 2, 1, 0), trackCount(tracks) {}

void TrackPairSelectField::Lamps() const {
  // Every track is written, lit or not, so the previous pair goes dark without being remembered.
  // Pair 3 lights tracks 7 and 8, EDIT lamps 338 and 339.
  long const first = 2 * Value();
  for (int i = 0; i < BaseChannelMask::kTracks; i++) {
    int const on = i == first || i == first + 1 ? 1 : 0;
    Light(static_cast<unsigned>(i + 1), on);
    Light(kEditLamp + 1 + static_cast<unsigned>(i), on);
  }
}

void TrackPairSelectField::Initialize(Dialog* dialog) {
  NumericField::Initialize(dialog);
  Lamps();
}

void TrackPairSelectField::SetValue(long v) {
  NumericField::SetValue(v);
  Lamps();
}

void TrackPairSelectField::ValueToText() {
  char shown[32];
  // Pair 3 reads " 7/ 8". The rest of the text is blanked, and anything beyond the capacity is
  // cut.
  std::snprintf(shown, sizeof shown, "%2ld/%2ld", 2 * Value() + 1, 2 * Value() + 2);
  size_t const n = std::strlen(shown);
  size_t const room = static_cast<size_t>(capacity);
  std::memset(text, ' ', room);
  std::memcpy(text, shown, n < room ? n : room);
}

void TrackPairSelectField::Show() const { WriteAt(column, row, text); }

int TrackPairSelectField::ButtonPress(unsigned code) {
  if (Buttons::IsTrack(code)) {
    // Either key of a pair selects it: keys 7 and 8 both give pair 3. Digits are refused further
    // down, since the value is an index from 0 and not the track numbers on show.
    int const t = static_cast<int>(code) - 1;
    if (t >= trackCount) return 0;
    SetValue(t / 2);
    return 1;
  }
  if (Buttons::IsNumeric(code)) return 0;
  return NumericField::ButtonPress(code);
}

// ---- projects ---------------------------------------------------------------------------

ProjectIDField::ProjectIDField(int id, int column, int row, int width)
    : NumericField(id, column, row, width, CurrentProject(1), 1, 999, 2, 0) {}

// The starting number is not checked: the current project is shown even if it is not defined.
DefinedProjectIDField::DefinedProjectIDField(int id, int column, int row, int width)
    : NumericField(id, column, row, width, CurrentProject(1), 1, 999, 2, 0) {}

long DefinedProjectIDField::Next(int up) const {
  if (up != 0) {
    for (long n = Value() + 1; n <= Maximum(); n++)
      if (Defined(n)) return n;
  } else {
    for (long n = Value() - 1; n >= Minimum(); n--)
      if (Defined(n)) return n;
  }
  return 0;
}

int DefinedProjectIDField::ButtonPress(unsigned code) {
  if (code != Buttons::UP && code != Buttons::DOWN) return NumericField::ButtonPress(code);
  // The entry is ended before Next reads the value it starts from. With no further project the
  // value stays.
  EndEntry();
  long const next = Next(code == Buttons::UP ? 1 : 0);
  if (next != 0) SetValue(next);
  return 0;
}

void DefinedProjectIDField::Wheel(int ticks) {
  Counter()->Add(ticks);
  // The counter gives only the direction. From 5, with the counter turned to 8 and the next
  // defined project 12, the field goes to 12; one call moves at most one project.
  long const w = Counter()->Value();
  EndEntry();
  if (w == Value()) return;
  long const next = Next(w > Value() ? 1 : 0);
  SetValue(next != 0 ? next : Value());
}

// ---- paste points -----------------------------------------------------------------------

PastePointField::PastePointField(int id, int column, int row, int maximum)
    : NumericField(id, column, row, 5, 1, 1, maximum, 2, 0) {}

void PastePointField::SetValue(long v) {
  // The cursor sits on the second digit of the number, or on the D of "DONE?".
  cursorX = v == Maximum() ? 0 : 1;
  NumericField::SetValue(v);
}

void PastePointField::Show() const {
  char shown[24];
  // The maximum is one past the last point: with a maximum of 6, value 3 reads "03/05" and 6 reads
  // "DONE?".
  if (Value() == Maximum())
    std::snprintf(shown, sizeof shown, "DONE?");
  else
    std::snprintf(shown, sizeof shown, "%02ld/%02ld", Value(), Maximum() - 1);
  WriteAt(column, row, shown);
}
