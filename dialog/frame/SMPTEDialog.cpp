// One time entered in the song's counter format.
#include "dialog/frame/SMPTEDialog.h"

#include "control/inc/Controller.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/SampleField.h"
#include "dialog/frame/StaticField.h"
#include "model/Song.h"

// Lets the user enter one time in a SampleField and gives it back as a biased position. SetSMPTE
// puts a time in the field and keeps the original; GetSample returns that original until a key or
// the wheel edits the field, which timeSet records. The title pointer is kept, not copied, so its
// text must outlive the dialog.
SMPTEDialog::SMPTEDialog(char const* t, int popLevels, unsigned cancelCode1, unsigned cancelCode2,
                         int row)
    : FieldDialog(popLevels, cancelCode1, cancelCode2),
      title(t != nullptr ? t : ""),
      timeRow(row != 0 ? 1 : 0) {}

char* SMPTEDialog::Selection() { return timeField != nullptr ? timeField->Selection() : nullptr; }

void SMPTEDialog::Initialize() {
  FieldDialog::Initialize();
  // SetSMPTE has no effect while timeField is null, so the time is set after the base class's
  // part.
  SetSMPTE(InitialTime());
}

void SMPTEDialog::AddFields() {
  ::Song* song = theController != nullptr ? theController->Song() : nullptr;
  if (displayMode < 0) displayMode = song != nullptr ? song->DisplayMode() : 0;
  AddField(new StaticField(0, 0, 1 - timeRow, title));
  timeField = new SampleField(1, 0, timeRow, offsetFlag, displayMode, 8);
  AddField(timeField);
}

SampleNumber SMPTEDialog::InitialTime() {
  if (offsetFlag != 0) return SampleNumber::ZeroBias();
  ::Song* song = theController != nullptr ? theController->Song() : nullptr;
  return song != nullptr ? song->StartTime() : SampleNumber::ZeroBias();
}

void SMPTEDialog::SetSMPTE(SampleNumber time) {
  if (timeField == nullptr) return;
  timeField->SetSample(time.Unbias());
  ::Field* focused = CurField();
  if (focused == nullptr || focused->ID() != 1) SetField(1);
  ShowCursor();
  setTime = time;
  timeSet = 1;
}

int SMPTEDialog::IsValidSMPTE() {
  if (timeField == nullptr || timeField->IsValidSample() != 0) return 1;
  Message("INVALID TIME", nullptr, 0);
  return 0;
}

SampleNumber SMPTEDialog::GetSample() const {
  // Reading the field back could lose what its format cannot show, so an unedited time skips that
  // round trip.
  if (timeSet != 0 || timeField == nullptr) return setTime;
  return timeField->GetSample().Bias();
}

void SMPTEDialog::IntToValue(int packed) const {
  if (timeField != nullptr) timeField->IntToValue(packed);
}

int SMPTEDialog::ValueToInt() const { return timeField != nullptr ? timeField->ValueToInt() : 0; }

int SMPTEDialog::Wheel(int movement, unsigned counter) {
  timeSet = 0;
  return FieldDialog::Wheel(movement, counter);
}

int SMPTEDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::STOP_FP:
    case Buttons::ENTER:
      // An invalid time keeps the dialog open, with the part that IsValidSample found out of range
      // selected.
      if (IsValidSMPTE() == 0) return Continue();
      return FieldDialog::ButtonPress(code);
    case Buttons::REWIND_FP: return FieldDialog::ButtonPress(Buttons::LEFT);
    case Buttons::FASTFWD_FP: return FieldDialog::ButtonPress(Buttons::RIGHT);
    case Buttons::UP:
    case Buttons::DOWN: timeSet = 0; return FieldDialog::ButtonPress(code);
    default:
      // LEFT and RIGHT leave timeSet alone, as they move the cursor without changing the time.
      if (Buttons::IsNumeric(code) != 0) timeSet = 0;
      return FieldDialog::ButtonPress(code);
  }
}
