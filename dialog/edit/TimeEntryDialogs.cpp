// Times from the keypad: ENTER TIME locates to a typed time.
#include "dialog/edit/TimeEntryDialogs.h"

#include "Drivers/sync/Synchronize.h"
#include "control/inc/Controller.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/SampleField.h"
#include "dialog/frame/StaticField.h"
#include "engine/QD6.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "rembus/Display.h"

namespace {
// The timecode counter, whatever the song shows.
constexpr int kTimecode = 0;
}  // namespace

// One value serves every ENTER TIME screen: Accept() writes it and InitialTime() reads it, so a
// screen opens with the time accepted before it.
SampleNumber EnterTimeDialog::lastTime = SampleNumber::Invalid();

EnterTimeDialog::EnterTimeDialog(int locate, int popLevels)
    : SMPTEDialog("", popLevels, kEnterTimeKey, 0, 1), locate(locate) {}

void EnterTimeDialog::Initialize() {
  SMPTEDialog::Initialize();
  // The running counter stays on the first line while a time is typed.
  UpdateMask(1, 1);
}

// Until a time has been stored, the base class chooses the opening time.
SampleNumber EnterTimeDialog::InitialTime() {
  return lastTime.IsInvalid() ? SMPTEDialog::InitialTime() : lastTime;
}

int EnterTimeDialog::ButtonPress(unsigned code) {
  // A digit first starts a fresh time.
  if (firstKey != 0 && Buttons::IsNumeric(code) != 0) SetSMPTE(SampleNumber::ZeroBias());
  // Any key ends the fresh state, not only a digit. The first digit is still passed on below, so
  // typing 1 at once clears the shown time and then enters the 1, while a digit after another key
  // edits what is shown.
  firstKey = 0;
  // PLUS and MINUS leave this screen open and push an offset screen with the typed time as its
  // base. That screen lies one level deeper, hence PopLevels() + 1. The base is not kept in
  // lastTime, which only Accept() and the static setter write.
  if (code == Buttons::MINUS || code == Buttons::PLUS) {
    SampleNumber const typed = GetSample();
    if (code == Buttons::PLUS)
      theDialogManager->PushDialog(new AddTimeDialog(typed, locate, PopLevels() + 1));
    else
      theDialogManager->PushDialog(new SubtractTimeDialog(typed, locate, PopLevels() + 1));
    return Continue();
  }
  return SMPTEDialog::ButtonPress(code);
}

// A wheel turn counts as an edit, so a digit typed after it does not clear the time.
int EnterTimeDialog::Wheel(int movement, unsigned counter) {
  firstKey = 0;
  return SMPTEDialog::Wheel(movement, counter);
}

int EnterTimeDialog::Accept() {
  SampleNumber at = GetSample();
  lastTime = at;
  {
    // The inner braces end the busy block before Complete() runs.
    BlinkOpBlock block(this);
    theController->GotoSample(&at, locate);
  }
  return Complete();
}

TimeOffsetDialog::TimeOffsetDialog(SampleNumber base, int add, int locate, int popLevels,
                                   unsigned cancel)
    : SMPTEDialog("", popLevels, cancel, 0, 1),
      base(base),
      add(add),
      locate(locate),
      signChar(add != 0 ? '+' : '-') {
  OffsetFlag(1);
}

void TimeOffsetDialog::AddFields() {
  SMPTEDialog::AddFields();
  SampleCounter* counter = theController->Counter();
  // Only the shown text is unbiased; Accept() calculates with the base as it was given. Without a
  // counter, baseText stays empty.
  if (counter != nullptr) counter->Format(baseText, base.Unbias(), 8, 0);
  AddField(new StaticField(0, 0, 0, baseText));
}

// The sign changes phase on every fifth tick: one tick flips it and reloads 4, and the next four
// count down to 0. The phase starts at 0, so the first tick shows the sign.
int TimeOffsetDialog::Tick() {
  if (blinkCountdown != 0) {
    blinkCountdown--;
  } else {
    blinkCountdown = 4;
    blinkPhase = blinkPhase != 0 ? 0 : 1;
    if (theDisplay != nullptr)
      theDisplay->Lcd()->WriteChar(15, 0, blinkPhase != 0 ? signChar : ' ', 1);
  }
  return SMPTEDialog::Tick();
}

int TimeOffsetDialog::Accept() {
  // The typed time is a distance, not a position, so its bias is removed before it is combined
  // with the base.
  SampleNumber const offset = GetSample().Unbias();
  // Without an engine no offset is applied, and the locate goes to the base itself.
  SampleNumber at = base;
  if (theQD6 != nullptr)
    at = add != 0 ? theQD6->AddOffset(base, offset) : theQD6->SubtractOffset(base, offset);
  {
    BlinkOpBlock block(this);
    theController->GotoSample(&at, locate);
  }
  return Complete();
}

AddTimeDialog::AddTimeDialog(SampleNumber base, int locate, int popLevels)
    : TimeOffsetDialog(base, 1, locate, popLevels, Buttons::PLUS) {}

SubtractTimeDialog::SubtractTimeDialog(SampleNumber base, int locate, int popLevels)
    : TimeOffsetDialog(base, 0, locate, popLevels, Buttons::MINUS) {}

TimeCalcDialog::TimeCalcDialog(int popLevels) : FieldDialog(popLevels, kCaptureKey, kCalcKey) {}

void TimeCalcDialog::AddFields() {
  internal = new SampleField(1, 0, 0, 0, kTimecode, 8);
  AddField(internal);
  external = new SampleField(2, 0, 1, 0, kTimecode, 8);
  AddField(external);
  AddField(new StaticField(0, 14, 1, "EX"));
}

void TimeCalcDialog::Initialize() {
  FieldDialog::Initialize();
  // The fields are used right after the base call, so AddFields() must have run by then.
  internal->SetSample(theController->CurSample().Unbias());
  SampleNumber const master = theSynchronizer != nullptr ? theSynchronizer->GetCurrentMasterTime()
                                                         : SampleNumber::ZeroBias();
  external->SetSample(master.Unbias());
  Refresh();
}

// The offset is stored as a size and a direction. Internal 1000 and external 1500 give 500 with
// flag 1; swapped, they give 500 with flag 0. Both times are biased alike, so the bias drops out
// of the difference.
int TimeCalcDialog::Accept() {
  long long const i = internal->GetSample().Bias().Sample();
  long long const e = external->GetSample().Bias().Sample();
  {
    BlinkOpBlock block(this);
    SampleNumber offset(i < e ? e - i : i - e);
    theController->SyncOffset(&offset, i < e ? 1 : 0);
  }
  theController->DirtyState(1);
  return Complete();
}
