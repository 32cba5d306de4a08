// The Kelchip as the one facade of timecode and MIDI time code: the owned
// reader, the sync card's generator, and MIDI time code through the callbacks.
#include "Drivers/sync/Kelchip.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "RTXSemaphore.h"
#include "platform/kernel/OS.h"

namespace {

// In microseconds, the unit of system_time(): 200 ms, nearly five frames at 24 frames a second.
constexpr bigtime_t kStaleAfter = 200000;

// A null theSPC counts as nothing installed, so a method that passes one of these checks may
// dereference theSPC without testing it again.
bool Card(int (SyncProcInterface::*installed)() const) {
  return theSPC != nullptr && (theSPC->*installed)() != 0;
}
bool SMPTEInCard() { return Card(&SyncProcInterface::IsSMPTEIn_Installed); }
bool SMPTEOutCard() { return Card(&SyncProcInterface::IsSMPTEOut_Installed); }
bool MIDIUart() { return Card(&SyncProcInterface::IsMIDIUART_Installed); }

// Leaves the rate of value alone, and each setter clamps against it: a frame number of 29 put into
// a 24-frame value becomes 23. The caller must therefore set the rate beforehand.
void Fill(SMPTE* value, unsigned h, unsigned m, unsigned s, unsigned f) {
  value->SetHours(static_cast<unsigned char>(h));
  value->SetMinutes(static_cast<unsigned char>(m));
  value->SetSeconds(static_cast<unsigned char>(s));
  value->SetFrames(static_cast<unsigned char>(f));
  value->SetSubFrames(0);
}

}  // namespace

// ---- timecode input -------------------------------------------------------------------

int Kelchip::ReadCurrentSMPTEInTime(SMPTE* value) {
  // Static, so this history is shared by all callers and all Kelchip objects: a change seen by one
  // call is no longer new to the next.
  static SMPTE previous;
  static bigtime_t changed = 0;
  if (!SMPTEInCard()) return 0;
  uint32_t const word = static_cast<uint32_t>(smpteIn->GetCurrentSMPTEInTime());
  // Hours sit in the lowest byte and frames in the highest, so 0x0A1E0501 reads as 01:05:30:10.
  Fill(value, word & 0xFF, word >> 8 & 0xFF, word >> 16 & 0xFF, word >> 24 & 0xFF);
  bigtime_t const now = system_time();
  // The comparison includes the rate, so the same digits at another rate count as a change and
  // restart the timeout.
  if (*value != previous) {
    previous = *value;
    changed = now;
    return 1;
  }
  // An unchanged time still counts as running for a while, because calls can come faster than
  // frames. value has been filled in even when this returns 0.
  return now - changed <= kStaleAfter ? 1 : 0;
}

void Kelchip::SetSMPTETrigger() {
  // Disarming before clearing keeps a hit from the earlier arming from slipping in between the
  // clear and the new arming.
  smpteIn->SetTrigState(0);
  smpteIn->ClearTrigHit();
  smpteIn->SetTrigState(1);
}

void Kelchip::HoldSMPTETrigger() {
  smpteIn->SetTrigState(3);
  smpteIn->ClearTrigHit();
}

void Kelchip::ClearSMPTETrigger() {
  smpteIn->SetTrigState(0);
  smpteIn->ClearTrigHit();
}

int Kelchip::ReadLatchedSMPTEInTime(SMPTE* value) {
  // Reading does not clear the hit, so repeated calls return 1 until one of the trigger methods
  // above clears it. Without a hit, value is left untouched.
  if (!smpteIn->GetTrigHit()) return 0;
  uint32_t const word = static_cast<uint32_t>(smpteIn->GetLatchSMPTEInTime());
  Fill(value, word & 0xFF, word >> 8 & 0xFF, word >> 16 & 0xFF, word >> 24 & 0xFF);
  return 1;
}

// ---- timecode output ------------------------------------------------------------------

int Kelchip::SetSMPTEOutTime(SMPTE time, int direction, unsigned short boundary) {
  // Passes the time before the step correction below, since SetMTCOutTime makes its own on a copy.
  // With a step set, frame 10 and direction 0 send frame 9 to MIDI and 11 to the card; a nonzero
  // direction sends 10 and 9.
  int result = SetMTCOutTime(time, direction, boundary);
  if (GetSMPTEOutStep()) time.AddFrame(direction ? -1 : 1);
  if (SMPTEOutCard())
    smpteOut->SetTime(time.GetHours(), time.GetMinutes(), time.GetSeconds(), time.GetFrames(),
                      boundary);
  else
    result = 0;
  // Restarts the quarter-frame count, which GetLastFrameOutSysTime takes as a frame boundary when
  // it is zero. This happens even without an output card.
  if (boundary == 1) quarterFrameCount = 0;
  return result;
}

int Kelchip::SetSMPTEOutRate(int code, unsigned long sampleRate) {
  // The reader and both MIDI ends take the rate before the card is checked, so they follow it even
  // when this returns 0.
  smpteIn->SetSMPTEInRate(code);
  rx.setRate(code);
  tx.setRate(static_cast<unsigned char>(code));
  if (!SMPTEOutCard()) return 0;
  // The card mode follows the frame labels, not the speed: code 2 runs at 29.97 without dropping
  // labels and so shares the 30 mode with code 5, while 3 and 4 both drop. StartTRATE below gets
  // the actual speed.
  switch (code) {
    case 1: theSPC->SetSMPTEOut25RATE(); break;
    case 2:
    case 5: theSPC->SetSMPTEOut30RATE(); break;
    case 3:
    case 4: theSPC->SetSMPTEOut29RATE(); break;
    case 0:
    case 6: theSPC->SetSMPTEOut24RATE(); break;
    default: break;
  }
  return StartTRATE(GetCoarseSMPTEFrequency(code), static_cast<double>(sampleRate));
}

int Kelchip::SetSMPTEOutStep(signed char step) {
  if (!SMPTEOutCard()) return 0;
  // Doubled because a complete MIDI time code value takes eight quarter frames, which span two
  // frames. It is sent before step is checked, so a step other than 0 or 1 reaches the transmitter
  // though smpteOutStep stays as it was.
  SetMTCOutStep(static_cast<short>(2 * step));
  if (step == 0)
    theSPC->EnableSMPTEOutSTATIC();
  else if (step == 1)
    theSPC->DisableSMPTEOutSTATIC();
  else
    return 0;
  smpteOutStep = step;
  return 1;
}

int Kelchip::EnableSMPTEOut() {
  if (!SMPTEOutCard()) return 0;
  // Output is switched by the mute alone; the generator's time, rate and direction are not
  // touched.
  theSPC->DisableSMPTEOutMUTE();
  return 1;
}

int Kelchip::DisableSMPTEOut() {
  if (!SMPTEOutCard()) return 0;
  theSPC->EnableSMPTEOutMUTE();
  return 1;
}

int Kelchip::SetSMPTEOutForward(unsigned short forward) {
  if (!SMPTEOutCard()) return 0;
  SetMTCOutForward(forward);
  // Exactly 1 means forward; any other value, 2 included, selects reverse, as it does in
  // SetMTCOutForward.
  forward == 1 ? theSPC->SetSMPTEOutFWD() : theSPC->SetSMPTEOutREV();
  return 1;
}

int Kelchip::EnableSMPTEOutInt() {
  if (!SMPTEOutCard()) return 0;
  theSPC->DisableSMPTEOutMUTE();
  // The same interrupt that EnableMTCOut switches on. The two outputs share it with no count of
  // users, so disabling either one stops it for both.
  theSPC->EnableMTCQFrameInterrupt();
  return 1;
}

int Kelchip::DisableSMPTEOutInt() {
  if (!SMPTEOutCard()) return 0;
  theSPC->EnableSMPTEOutMUTE();
  theSPC->DisableMTCQFrameInterrupt();
  return 1;
}

int Kelchip::GetLastFrameOutSysTime(long long* time) const {
  if (!SMPTEOutCard()) return 0;
  *time = lastFrameOutTime;
  // time is written in both cases; the result tells whether it was read at a frame boundary.
  return quarterFrameCount == 0 ? 1 : 0;
}

// ---- MIDI time code -------------------------------------------------------------------

int Kelchip::SetMTCMIDIInPort(short) const { return MIDIUart() ? 1 : 0; }

int Kelchip::ReadCurrentMTCInTime(SMPTE* value) {
  if (!MIDIUart()) return 0;
  rx.getCurrentTime(value);
  return 1;
}

int Kelchip::ReadLatchedMTCInTime(SMPTE* value) {
  if (!rx.getTrigHit() || !MIDIUart()) return 0;
  rx.getLatchTime(value);
  return 1;
}

int Kelchip::MTCInIsPlaying() { return MIDIUart() ? rx.isPlaying() : 0; }
int Kelchip::MTCInIsForward() { return MIDIUart() ? rx.isForward() : 0; }

void Kelchip::SetMTCTrigger() {
  rx.setTrigState(0);
  rx.setTrigHit(0);
  rx.setTrigState(1);
}

void Kelchip::ClearMTCTrigger() {
  rx.setTrigHit(0);
  rx.setTrigState(0);
}

int Kelchip::SetMTCOutTime(SMPTE time, int direction, unsigned short flag) {
  if (!MIDIUart()) return 0;
  // Moves the local copy only, so the caller's time, and the one SetSMPTEOutTime goes on to use,
  // stay unchanged.
  if (GetSMPTEOutStep() && direction == 0) time.AddFrame(-1);
  tx.setTime(time.GetHours(), time.GetMinutes(), time.GetSeconds(), time.GetFrames(), flag);
  return 1;
}

int Kelchip::SetMTCOutStep(short step) {
  if (!MIDIUart()) return 0;
  tx.setStep(step);
  return 1;
}

int Kelchip::SetMTCOutRate(int code) {
  if (!MIDIUart()) return 0;
  // Changes the transmitter alone, whereas SetSMPTEOutRate also sets the receiver and the timecode
  // reader.
  tx.setRate(static_cast<unsigned char>(code));
  return 1;
}

int Kelchip::SetMTCOutForward(unsigned short forward) {
  if (!MIDIUart()) return 0;
  forward == 1 ? tx.setForward() : tx.setReverse();
  return 1;
}

int Kelchip::EnableMTCOut() {
  if (!MIDIUart()) return 0;
  theSPC->EnableMTCQFrameInterrupt();
  return 1;
}

int Kelchip::DisableMTCOut() {
  if (!MIDIUart()) return 0;
  theSPC->DisableMTCQFrameInterrupt();
  return 1;
}

int Kelchip::IsMTCOutEnabled() const {
  // Reports the shared interrupt, so it is also nonzero after EnableSMPTEOutInt.
  return theSPC != nullptr ? theSPC->IsMTCQFrameInterrupt_Enabled() : 0;
}

int Kelchip::WriteMIDIPort(short, SystemExclusive const&) {
  MIDIUart();
  return 1;
}

void Kelchip::ToggleSMPTFRM() {
  // This and the next two need just the card object, not an installed port, and do nothing without
  // it.
  if (theSPC != nullptr) theSPC->ToggleSMPTFRM();
}
void Kelchip::SetMIDIFRMtoDisabled() {
  if (theSPC != nullptr) theSPC->SetMIDIFRMtoDisabled();
}
void Kelchip::SetMIDIFRMtoByteTriggered() {
  if (theSPC != nullptr) theSPC->SetMIDIFRMtoByteTriggered();
}
