// The varispeed screen: the song's factor in hundredths of a percent or in cents.
#include "dialog/edit/VariSpeedDialog.h"

#include <algorithm>

#include "Drivers/audio/Audio.h"
#include "control/inc/Controller.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "engine/QD6.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"

namespace {

// How long the PLL-lock indicator stays off after a change of speed.
constexpr int kLockIndicatorSeconds = 7;
// The two masks pick separate bit pairs out of SyncLockFlag(), so syncing and chasing can be
// tested independently.
constexpr int kSyncBits = 0x3;
constexpr int kChaseBits = 0xC;
constexpr int kVideoSource = 3;
constexpr int kWordClockSource = 4;

// A change of speed with the PLL-lock indicator held off around it.
template <class Change>
void SpeedChange(Change change) {
  // The indicator is held off before the change and released, with its delay, after it. Without an
  // engine the change still runs.
  if (theQD6 != nullptr) theQD6->DisablePLLLockInd(1, 0);
  change();
  if (theQD6 != nullptr) theQD6->DisablePLLLockInd(0, kLockIndicatorSeconds);
}

// Syncing is allowed only when slaving to video or word clock.
bool SyncRefused() {
  int const sync = theController->SyncLockFlag();
  // With no sync bit set nothing is refused. With one set, source 3 or 4 passes only when the
  // slave flag is 1; source 3 with the flag at 0 is refused.
  if ((sync & kSyncBits) == 0) return false;
  int const source = theController->SyncSource();
  return !((source == kVideoSource || source == kWordClockSource) &&
           theController->SlaveSyncFlag() == 1);
}

int SongFlag() { return theController->Song()->VariSpeedFlag(); }

}  // namespace

VariSpeedDialog::VariSpeedDialog(int popLevels) : FieldDialog(popLevels, kVariSpeedKey, 0) {}

void VariSpeedDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "V-SPEED:"));
  AddField(new StaticField(0, 0, 1, "UNITS:"));
  // Range and layout are provisional here; Initialize() calls CalcFields(), which sets both for
  // the engine and the units.
  factor = new VariSpeedFactorField(kFactorField, 8, 0, 7, theController->Song()->VariSpeedFactor(),
                                    -99999, 99999, 3);
  AddField(factor);
  AddField(new VariSpeedUnitsField(kUnitsField, 7, 1, 7, "&PERCENT&CENTS",
                                   theController->Prefs()->VariSpeedUnits() == 1 ? 1 : 0));
  sign = new StaticField(3, 15, 0, "%");
  AddField(sign);
}

void VariSpeedDialog::CalcFields(int value) {
  if (factor == nullptr) return;
  bool const cents = theController->Prefs()->VariSpeedUnits() == 1;
  // These limits remain when there is no engine to ask.
  long low = -99999, high = 99999;
  if (theQD6 != nullptr) {
    low = theController->FreqToFactor(theQD6->MinVariSpeedRate());
    high = theController->FreqToFactor(theQD6->MaxVariSpeedRate());
  }
  factor->Minimum(low);
  factor->Maximum(high);
  // std::clamp needs an upper bound not below the lower one, which std::max ensures.
  factor->Value(std::clamp(static_cast<long>(value), low, std::max(low, high)));
  if (sign != nullptr) sign->Label(cents ? "c" : "%");
  // Both layouts end just before the sign in column 15: 8 + 7 for percent and 10 + 5 for cents. In
  // percent a factor of 1250 reads 12.50; cents have no decimals.
  factor->X(cents ? 10 : 8);
  factor->W(cents ? 5 : 7);
  factor->DecimalPoint(cents ? 0 : 2);
  factor->ResetCursor();
  // The wider percent area is cleared for either layout, as the cents field would leave old
  // characters in columns 8 and 9.
  if (theDisplay != nullptr) theDisplay->Lcd()->Clear(8, 0, 7, 1);
  factor->ValueToText();
  factor->Show();
  if (sign != nullptr) sign->Show();
}

void VariSpeedDialog::Initialize() {
  FieldDialog::Initialize();
  if (factor != nullptr) CalcFields(static_cast<int>(factor->Value()));
  Refresh();
  if ((theController->SyncLockFlag() & kChaseBits) != 0)
    Message("CAN'T VARISPEED", "WHILE CHASING", 1);
  else if (SyncRefused())
    Message("CAN'T VARISPEED", "WHILE SYNCING", 1);
  // Set after the steps above, because SetFactor() and SetUnits() clear it.
  firstKey = 1;
}

// While playing or recording, the speed must stay in the band of the converter's top frequency
// that it is in now. Callers compare the result with what they passed in and refuse the change if
// it differs. When stopped, or with a top frequency of 192000 or less, nothing is limited.
int VariSpeedDialog::LimitFactor(int value) const {
  Controller::StateType const state = theController->State();
  unsigned long const vco = theAudio != nullptr ? theAudio->GetMaximumVCOFreq() : 0;
  if ((state != Controller::kPlaying && state != Controller::kRecording) || vco <= 192000)
    return value;
  unsigned long const speed = theQD6 != nullptr ? theQD6->PlaySpeed() : 0;
  auto f = [](unsigned long freq) { return theController->FreqToFactor(freq); };
  // For a top frequency of 200000, a speed above 100000 must stay at 100020 or more, one above
  // 50000 between 50010 and 99980, and a lower one at 49990 or less.
  if (speed > vco / 2) return std::max(value, f(vco / 2 + 20));
  if (speed > vco / 4)
    return std::clamp(value, f(vco / 4 + 10), std::max(f(vco / 4 + 10), f(vco / 2 - 20)));
  return std::min(value, f(vco / 4 - 10));
}

void VariSpeedDialog::SetFactor(int value, int force) {
  // When not live the speed is untouched, but the song is still marked changed and the first-key
  // state ends.
  if (live != 0) {
    BlinkOpBlock block(this);
    SpeedChange([&] {
      theController->VariSpeedFactor(value);
      if (SongFlag() == 0 || force != 0) theController->VariSpeedFlag(1);
    });
  }
  theController->DirtyState(1);
  firstKey = 0;
}

void VariSpeedDialog::SetUnits(int units) {
  Prefs* prefs = theController->Prefs();
  int value = factor != nullptr ? static_cast<int>(factor->Value()) : 0;
  if (prefs->VariSpeedUnits() != units) {
    // The order matters: the frequency is taken under the old units, then the preference changes,
    // then the factor is worked out in the new units. So 100 cents become about 595, or 5.95
    // percent.
    unsigned long const freq = theController->FactorToFreq(value);
    prefs->VariSpeedUnits(units);
    value = theController->FreqToFactor(freq);
    if (live != 0) {
      BlinkOpBlock block(this);
      SpeedChange([&] {
        theController->VariSpeedFactor(value);
        theController->VariSpeedFlag(1);
      });
    }
    CalcFields(value);
    Refresh();
  }
  // 5 joins the 1 passed for song changes and the 4 passed for preferences, since both may have
  // changed.
  theController->DirtyState(5);
  firstKey = 0;
}

void VariSpeedDialog::Toggle() {
  // Switching off returns to a factor of 0, so 0 is what must be allowed; switching on tests the
  // factor in the field.
  int const check = SongFlag() != 0 ? 0 : static_cast<int>(factor->Value());
  if (LimitFactor(check) != check) {
    Message("CAN'T CHANGE IN ", "PLAY OR RECORD  ", 1);
    return;
  }
  {
    BlinkOpBlock block(this);
    SpeedChange([] { theController->VariSpeedFlag(SongFlag() != 0 ? 0 : 1); });
  }
  theController->DirtyState(1);
}

int VariSpeedDialog::ButtonPress(unsigned code) {
  if (code == kVariSpeedKey && firstKey != 0) {
    firstKey = 0;
    int const wasOn = SongFlag();
    Toggle();
    // Toggle() returns nothing, so an unchanged flag is the sign that it refused. After switching
    // on, Accept() also stores the field's factor; after switching off the screen just completes.
    if (SongFlag() == wasOn) return Continue();
    return SongFlag() != 0 ? Accept() : Complete();
  }
  firstKey = 0;
  if (code != Buttons::UP && code != Buttons::DOWN) return FieldDialog::ButtonPress(code);
  // Only UP, DOWN and the wheel change the speed at once. Digits go through with live at 0, so a
  // half-typed number is not applied.
  live = 1;
  int const result = FieldDialog::ButtonPress(code);
  live = 0;
  return result;
}

int VariSpeedDialog::Wheel(int movement, unsigned counter) {
  live = 1;
  int const result = FieldDialog::Wheel(movement, counter);
  live = 0;
  return result;
}

int VariSpeedDialog::Accept() {
  int const value = static_cast<int>(factor->Value());
  if (LimitFactor(value) != value) return Message("CAN'T CHANGE IN ", "PLAY OR RECORD  ", 1);
  // SetFactor() acts only while live, and force 1 sets the varispeed flag even when it is already
  // on.
  live = 1;
  SetFactor(value, 1);
  live = 0;
  return Complete();
}

void VariSpeedUnitsField::SetValue(int v) {
  // The base class takes the value first, so the screen receives the field's resulting Value(). An
  // owner of another type is left alone.
  ValueField::SetValue(v);
  if (auto* screen = dynamic_cast<VariSpeedDialog*>(Owner())) screen->SetUnits(Value());
}

// ---- the SoundMaster entry -------------------------------------------------

SoundMasterVariSpeedDialog::SoundMasterVariSpeedDialog(int popLevels) : Dialog(popLevels, 0, 0) {}

void SoundMasterVariSpeedDialog::Initialize() {
  Dialog::Initialize();
  if (SyncRefused())
    Message("CAN'T VARISPEED", "WHILE SYNCING", 1);
  else if (theQD6 != nullptr && theQD6->State() == 2)
    Message("CAN'T VARISPEED", "WHILE SCRUBBING", 1);
  firstKey = 1;
}

int SoundMasterVariSpeedDialog::ButtonPress(unsigned code) {
  if (code == kVariSpeedKey && firstKey != 0) {
    // The first press flips only the flag; the stored factor is kept.
    SpeedChange([] { theController->VariSpeedFlag(SongFlag() != 0 ? 0 : 1); });
    theController->DirtyState(1);
    return Complete();
  }
  firstKey = 0;
  if (Buttons::IsNumeric(code) != 0) {
    // Digits build the number from the left: 1, 2, 5, 0 give 1250, or 12.50 percent.
    number = number * 10 + static_cast<int>(code - Buttons::DIGIT0);
    return Continue();
  }
  switch (code) {
    case Buttons::STOP_FP:
    case Buttons::ENTER: return Accept();
    case Buttons::MENUESC_FP:
    case Buttons::CANCEL: return Cancel();
    case Buttons::MINUS:
      negative = 1;
      // A sign key restarts the number, so the sign comes before its digits: 5, MINUS, 3 gives -3.
      number = 0;
      return Continue();
    case Buttons::PLUS:
      negative = 0;
      number = 0;
      return Continue();
    default: return Dialog::ButtonPress(code);
  }
}

int SoundMasterVariSpeedDialog::Accept() {
  if (theQD6 != nullptr) theQD6->DisablePLLLockInd(1, 0);
  // The units are set before the limits are worked out, so that FreqToFactor() gives them in the
  // same hundredths of a percent as the typed number.
  theController->Prefs()->VariSpeedUnits(0);
  int value = negative != 0 ? -number : number;
  int low = 0, high = 0;
  if (theQD6 != nullptr) {
    low = theController->FreqToFactor(theQD6->MinVariSpeedRate());
    // The upper limit is taken from at least 55000, even if the engine reports a lower maximum.
    high = theController->FreqToFactor(std::max(theQD6->MaxVariSpeedRate(), 55000ul));
    value = std::min(value, high);
    // The lower limit is applied last, so it wins if the two ever cross. Without an engine the
    // number is used as typed.
    value = std::max(value, low);
  }
  theController->VariSpeedFactor(value);
  theController->VariSpeedFlag(1);
  theController->DirtyState(5);
  if (theQD6 != nullptr) theQD6->DisablePLLLockInd(0, kLockIndicatorSeconds);
  return Complete();
}
