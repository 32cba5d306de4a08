// The crossfade screens: the millisecond entry that opens every modify chain
// and the EDIT menu's settings of the edit crossfade, the record crossfades
// and the crossfade type.
#include "Controller.h"
#include "Drivers/audio/Audio.h"
#include "dialog/edit/EditDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "iface/MorvuLink.h"
#include "model/NPEData.h"
#include "model/System.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Takes crossfade settings typed or picked on the screen into the system's record and passes them
// on to the controller. The three time dialogs share the XfadeDialog base and its millisecond
// field; the type dialog stands apart and maps screen options to stored types. Two records are in
// play: Edit_Edit, which belongs to the running edit, and SystemNPE(), from which SendXfadeTimes
// reads, so a lasting change must reach the system's record before the times are sent.
constexpr int kMinPunchXfade = 2;
// The crossfade type's link parameter.
constexpr int kXfadeTypeParameter = 53;

// The system's crossfade times again, with the play crossfade at 5 ms.
void SendXfadeTimes() {
  NPEData const* npe = SystemNPE();
  theController->XfadeTime(npe->EditXfadeTime(), 5, npe->PunchXfadeTime(),
                           npe->DonePunchXfadeTime());
}

// Zero can be entered here, even for record crossfades; PunchXfadeDialog::Accept raises it to the
// minimum afterwards.
NumericField* MillisecondField(int column, int value) {
  return new NumericField(1, column, 1, 4, value, 0, NPEData::kMaxXfadeTime, 2, 0);
}

// A device that needs more than one channel for a track at the highest
// rate records its punch-ins and punch-outs with separate crossfades.
bool OnePunchXfade() { return theAudio == nullptr || theAudio->InterleaveFactor(192000) == 1; }

}  // namespace

// The time is saved at construction, before Initialize calls Edit_GetData, so ResetEditXFadeTime
// can put back what Edit_Edit held until then.
XfadeDialog::XfadeDialog(char const* title, int popLevels, unsigned cancel, int modify)
    : FieldDialog(popLevels, cancel, 0),
      title(title),
      modify(modify),
      saved(Edit_Edit->EditXfadeTime()) {}

char* XfadeDialog::Selection() { return field != nullptr ? field->Selection() : nullptr; }

void XfadeDialog::Initialize() {
  Edit_GetData(modify);
  FieldDialog::Initialize();
}

void XfadeDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, title));
  AddField(new StaticField(0, 0, 1, "   xxxx mSec  "));
  field = MillisecondField(3, SystemNPE()->EditXfadeTime());
  AddField(field);
}

int XfadeDialog::ButtonPress(unsigned code) {
  if (Edit_ModifyCancel(code) != 0) return Cancel();
  return FieldDialog::ButtonPress(code);
}

// Only Edit_Edit takes the typed time, with the sample rate to work out its count; the system's
// own setting stays as it was.
int XfadeDialog::Accept() {
  Edit_Edit->XfadeTime(static_cast<int>(field->Value()), theController->SampleRate());
  SendXfadeTimes();
  return Continue();
}

// Both records are restored before sending. Without a controller there is no sample rate, and
// neither record is touched.
void XfadeDialog::ResetEditXFadeTime() {
  if (theController == nullptr) return;
  Edit_Edit->XfadeTime(saved, theController->SampleRate());
  SystemNPE()->EditXfadeTime(saved);
  SendXfadeTimes();
}

EditXfadeDialog::EditXfadeDialog(int popLevels) : XfadeDialog("SET EDIT XFADE:", popLevels, 0, 0) {}

int EditXfadeDialog::Accept() {
  // Must precede the base Accept, which sends the system's times: typing 10 then sends 10, not the
  // old value.
  SystemNPE()->EditXfadeTime(static_cast<int>(TimeField()->Value()));
  XfadeDialog::Accept();
  theController->DirtyState(2);
  return Complete();
}

PunchXfadeDialog::PunchXfadeDialog(int popLevels)
    : XfadeDialog(OnePunchXfade() ? "SET REC XFADE:" : "REC XFADE (mSec)", popLevels, 0, 0) {}

void PunchXfadeDialog::AddFields() {
  NPEData const* npe = SystemNPE();
  AddField(new StaticField(0, 0, 0, Title()));
  if (OnePunchXfade()) {
    AddField(new StaticField(0, 0, 1, "   xxxx mSec  "));
    UseTimeField(MillisecondField(3, npe->PunchXfadeTime()));
    AddField(TimeField());
    return;
  }
  AddField(new StaticField(0, 0, 1, "IN:xxxx OUT:xxxx"));
  UseTimeField(MillisecondField(3, npe->PunchXfadeTime()));
  AddField(TimeField());
  // Set only in the two-field layout; Accept takes a null out to mean one time for both ends.
  out = MillisecondField(12, npe->DonePunchXfadeTime());
  AddField(out);
}

int PunchXfadeDialog::Accept() {
  // Entries of 0 and 12 become 2 and 12; a single 30 gives 30 for both.
  auto atLeast = [](long ms) {
    return ms < kMinPunchXfade ? kMinPunchXfade : static_cast<int>(ms);
  };
  int const in = atLeast(TimeField()->Value());
  int const done = out != nullptr ? atLeast(out->Value()) : in;
  NPEData* const npe = SystemNPE();
  npe->PunchXfadeTime(in);
  npe->DonePunchXfadeTime(done);
  theController->XfadeTime(npe->EditXfadeTime(), 5, in, done);
  theController->DirtyState(2);
  return Complete();
}

XfadeTypeDialog::XfadeTypeDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}

namespace {
// The options PRE, MID, POST as stored types.
constexpr int kXfadeTypes[] = {1, 0, 2};
}  // namespace

int XfadeTypeDialog::InitialValue() {
  int const type = SystemNPE()->XfadeType();
  // Inverse of kXfadeTypes: type 0 selects option 1 (MID), 2 selects POST, and anything else falls
  // back to PRE.
  return type == 0 ? 1 : type == 2 ? 2 : 0;
}

int XfadeTypeDialog::Accept() {
  // An option outside 0 to 2 counts as PRE, so the table is never read out of bounds and type 1 is
  // stored.
  int const type = kXfadeTypes[Value() >= 0 && Value() <= 2 ? Value() : 0];
  SystemNPE()->XfadeType(type);
  if (theMorvuLink != nullptr)
    theMorvuLink->SetParameter(kXfadeTypeParameter, static_cast<unsigned long>(type), 0, nullptr);
  theController->DirtyState(2);
  return Dialog::Accept();
}
