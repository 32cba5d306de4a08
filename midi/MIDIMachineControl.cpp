// MIDI Machine Control: the commands the MIDI receiver took out of MMC messages.
#include "midi/MIDIMachineControl.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "control/inc/ContCommand.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerBusy.h"
#include "iface/MorvuEvent.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/RemoteBusReceiver.h"

// Carries out MIDI Machine Control commands on a task of its own, one at a time. Main takes each
// message from the queue, rebuilds the packet address from it and calls Process, which picks the
// matching call on theController and then frees the packet. A packet therefore belongs to the
// message while queued and to Process once received. Changes of marks are sent as commands to the
// controller's task instead of being made here. A track bitmap written during recording stays in
// pending until a record strobe uses it.
MIDIMachineControl* theMIDIMachineControl = nullptr;

namespace {

// Word 0 of the message that only wakes the task (no MMC command is this wide).
constexpr uint32_t kWake = 0x10000;

// A step run on the controller's task, as its own commands run, so that the
// marks change between two of its commands and never under one.
class MMCStep : public ContCommand {
 public:
  MMCStep(char const* name, std::function<int()> step)
      : ContCommand(0, 0, 0, 0, 0), name(name), step(std::move(step)) {}
  char const* Name() const override { return name; }
  int Execute() override { return step(); }

 private:
  char const* name;
  std::function<int()> step;
};

// Wraps the step in a command that lives in this stack frame, so nothing may use the command after
// SendCommand has returned. Without a controller the step is not run and the result is -1.
int OnController(char const* name, std::function<int()> step) {
  if (theController == nullptr) return -1;
  MMCStep command(name, std::move(step));
  return theController->SendCommand(&command, 0);
}

bool Recording() {
  return theController != nullptr && theController->State() == Controller::kRecording;
}

// Tracks 1-48 of the standard MMC track bitmap: byte 0 bits 5 and 6 are
// tracks 1 and 2, every later byte carries seven tracks in bits 0 to 6.
MIDIMachineControl::LogMask TrackBitmap(int length, unsigned char const* data) {
  MIDIMachineControl::LogMask mask;
  // Bytes past the end read as 0, so a short bitmap leaves the tracks it does not reach
  // unselected.
  auto byte = [&](int i) { return i < length ? data[i] : 0; };
  if (byte(0) & 0x20) mask.SetTrack(0);
  if (byte(0) & 0x40) mask.SetTrack(1);
  for (int track = 2; track < BaseChannelMask::kTracks; ++track) {
    // Track indexes start at 0 here: index 2 gives byte 1 bit 0, index 8 gives byte 1 bit 6, and
    // index 9 moves on to byte 2 bit 0.
    int const i = 1 + (track - 2) / 7;
    if (byte(i) & (1 << ((track - 2) % 7))) mask.SetTrack(track);
  }
  return mask;
}

}  // namespace

// ---- packets ------------------------------------------------------------------------

MIDIMachineControlPacket::MIDIMachineControlPacket(int size)
    : bytes(new unsigned char[size > 0 ? size : 1]), capacity(static_cast<uint16_t>(size)) {}

MIDIMachineControlPacket::~MIDIMachineControlPacket() { delete[] bytes; }

void MIDIMachineControlPacket::PutByte(unsigned char b) {
  if (length < capacity) bytes[length++] = b;
}

unsigned char MIDIMachineControlPacket::GetByte(int index) const {
  return index >= 0 && index < length ? bytes[index] : 0;
}

unsigned char const* MIDIMachineControlPacket::GetPtr(int index) const {
  return index >= 0 && index < length ? bytes + index : nullptr;
}

void MIDIMachineControlPacket::Dump() const {
  char text[64] = "";
  size_t used = 0;
  for (int i = 0; i < length && i < 10; ++i)
    used += static_cast<size_t>(std::snprintf(text + used, sizeof text - used, "%02x ", bytes[i]));
  Printf("MMC data (%d bytes): %s", length, text);
}

RTXMessage MMC_Message(unsigned char command, int count, MIDIMachineControlPacket* packet) {
  // Widened to 64 bits first, since shifting a 32-bit address by 32 would be undefined. An address
  // of 0x7F12345678 travels as 0x7F in word 1 and 0x12345678 in word 3.
  uint64_t const p = reinterpret_cast<uintptr_t>(packet);
  RTXMessage message{};
  message.word[0] = command;
  message.word[1] = static_cast<uint32_t>(p >> 32);
  message.word[2] = static_cast<uint32_t>(count);
  message.word[3] = static_cast<uint32_t>(p);
  return message;
}

MIDIMachineControlPacket* MMC_MessagePacket(RTXMessage const& message) {
  uint64_t const p = static_cast<uint64_t>(message.word[1]) << 32 | message.word[3];
  return reinterpret_cast<MIDIMachineControlPacket*>(static_cast<uintptr_t>(p));
}

// ---- the task -----------------------------------------------------------------------

MIDIMachineControl::MIDIMachineControl()
    : RTXTask("MMC:MIDIMachineControl", 89, 0, 1024),
      queue(new RTXQueue("MIDI::MachineControl", kQueueSize)) {
  theMIDIMachineControl = this;
  pending.MakeInvalid();
}

MIDIMachineControl::~MIDIMachineControl() {
  // The body must be gone before its queue: told to stop, woken, waited for.
  StopFlag(1);
  // There is nothing to wait for if the task has no thread, and a task that deletes itself must
  // not wait for its own end.
  if (ID() >= 0 && ID() != find_thread(nullptr)) {
    RTXMessage wake{};
    wake.word[0] = kWake;
    queue->SendMessage(wake, -1);
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  RTXMessage left{};
  // Commands still queued own their packets, so each is taken out and its packet deleted before
  // the queue goes. A wake message carries no packet.
  while (queue->ReceiveMessage(left, -1) == 0)
    if (left.word[0] != kWake) delete MMC_MessagePacket(left);
  delete queue;
  if (theMIDIMachineControl == this) theMIDIMachineControl = nullptr;
}

void MIDIMachineControl::Main() {
  while (StopFlag() == 0) {
    RTXMessage message{};
    int const status = queue->ReceiveMessage(message, 0);
    if (status != 0) {
      Printf("MIDI Machine Control message error: %d", status);
      // A queue whose port is gone would fail again on every call, so retrying would spin without
      // end; other errors are retried.
      if (status == B_BAD_PORT_ID) return;
      continue;
    }
    // Skipped before the mask below, which would turn 0x10000 into command 0. The loop then tests
    // the stop flag.
    if (message.word[0] == kWake) continue;
    Process(static_cast<unsigned char>(message.word[0] & 0xFF), static_cast<int>(message.word[2]),
            MMC_MessagePacket(message));
  }
}

void MIDIMachineControl::Process(unsigned char command, int count,
                                 MIDIMachineControlPacket* packet) {
  if (packet != nullptr && MORVU_syncDebugFlag != 0) packet->Dump();
  // Commands with bit 0x40 set carry data. Write, Locate and Move all have it, so past this check
  // their cases may use the packet without testing it for null.
  if ((command & 0x40) != 0 && packet == nullptr) {
    Printf("MMC Command %x missing %d byte data packet", command, count);
    return;
  }
  int const length = packet != nullptr ? packet->Length() : 0;
  int result = 0;
  switch (command) {
    case kStop:
      result = Stop();
      Printf(MORVU_syncDebugFlag, "MMC Stop returns %d", result);
      break;
    case kPlay:
      result = Play(1);
      Printf(MORVU_syncDebugFlag, "MMC Play returns %d", result);
      break;
    case kDeferredPlay:
      result = Play(1);
      Printf(MORVU_syncDebugFlag, "MMC Deferred Play returns %d", result);
      break;
    case kFastForward:
      result = FastForward();
      Printf(MORVU_syncDebugFlag, "MMC FastForward returns %d", result);
      break;
    case kRewind:
      result = Rewind();
      Printf(MORVU_syncDebugFlag, "MMC Rewind returns %d", result);
      break;
    case kRecordStrobe:
      result = RecordStrobe();
      Printf(MORVU_syncDebugFlag, "MMC Record strobe returns %d", result);
      break;
    case kRecordExit:
      result = RecordExit();
      Printf(MORVU_syncDebugFlag, "MMC Record exit returns %d", result);
      break;
    case kReset:
      result = Reset();
      Printf(MORVU_syncDebugFlag, "MMC Reset returns %d", result);
      break;
    case kWrite:
      WriteFields(*packet);
      Printf(MORVU_syncDebugFlag, "MMC Write returns %d", result);
      break;
    case kLocate: {
      int const sub = packet->GetByte(0);
      // Two forms are accepted: sub 0 with one field number (2 bytes) and sub 1 with a five-byte
      // time (6 bytes). The length test guarantees the bytes that Locate reads through the
      // pointer.
      if ((length == 2 && sub == 0x00) || (length == 6 && sub == 0x01))
        result = Locate(sub, packet->GetPtr(1));
      else
        Printf("MMC Locate %d length %d unknown", sub, length);
      Printf(MORVU_syncDebugFlag, "MMC Locate returns %d", result);
      break;
    }
    case kMove: {
      int const to = packet->GetByte(0), from = packet->GetByte(1);
      if (length == 2 && to == 0x08 && from == 0x01)
        result = Move(8, 1);
      else
        Printf("MMC Move %d from %d to %d unknown", length, from, to);
      Printf(MORVU_syncDebugFlag, "MMC Move returns %d", result);
      break;
    }
    default: Printf("MMC Unknown Command: %x", command); break;
  }
  // The cases leave by break, not return, so that this one delete covers them all; deleting a null
  // packet does nothing.
  delete packet;
}

// Walks the fields of a Write, each a name followed by its data. Names 01 and 08 have five bytes
// without a count; other names with bit 0x40 give their count first. For 08 01 00 00 00 00 4F 02
// 20 01 the first field takes bytes 1 to 5, i becomes 6, and the second field has its count at 7
// and its data at 8 and 9. Fields ahead of a bad one have already been carried out.
void MIDIMachineControl::WriteFields(MIDIMachineControlPacket const& packet) {
  int const length = packet.Length();
  int i = 0;
  while (i < length) {
    unsigned char const name = packet.GetByte(i);
    int start = i + 1, size = 0;
    if (name == 0x01 || name == 0x08) {
      size = 5;
    } else if (name & 0x40) {
      if (start >= length) {
        Printf("MMC: Write %x %d + %d > %d", name, start, 1, length);
        return;
      }
      size = packet.GetByte(start);
      ++start;
    } else {
      Printf("MMC: Write Unknown Field: %x", name);
      return;
    }
    if (start + size > length) {
      Printf("MMC: Write %x %d + %d > %d", name, start, size, length);
      return;
    }
    // The result is not looked at, so a field that Write refuses, such as 01, does not stop the
    // ones after it.
    Write(name, size, packet.GetPtr(start));
    i = start + size;
  }
}

// ---- commands -----------------------------------------------------------------------

void MIDIMachineControl::VariSpeedOff() {
  if (theController == nullptr || theController->Song() == nullptr) return;
  if (theController->Song()->VariSpeedFlag() != 0) theController->VariSpeedFlag(0);
}

int MIDIMachineControl::Stop() {
  if (theController == nullptr) return -1;
  ControllerBusyBlock busy(nullptr);
  return theController->Stop();
}

int MIDIMachineControl::Play(int direction) {
  if (theController == nullptr) return -1;
  VariSpeedOff();
  // Play during recording reports success without calling the controller's Play, so it can't end
  // the recording. Varispeed has been switched off by then.
  if (Recording()) return 0;
  ControllerBusyBlock busy(nullptr);
  return theController->Play(direction, static_cast<unsigned long>(-1));
}

int MIDIMachineControl::FastForward() {
  if (theController == nullptr) return -1;
  VariSpeedOff();
  ControllerBusyBlock busy(nullptr);
  return theController->FastForward();
}

int MIDIMachineControl::Rewind() {
  if (theController == nullptr) return -1;
  VariSpeedOff();
  ControllerBusyBlock busy(nullptr);
  return theController->Rewind();
}

int MIDIMachineControl::RecordStrobe() {
  if (theController == nullptr) return -1;
  Printf("MMC Record strobe tracks %06lx %06lx", pending.Mask(0), pending.Mask(1));
  VariSpeedOff();
  if (pending.IsValid()) {
    LogMask arm = pending;
    // Taken over and cleared before arming, so a failed arm is not tried again by the next strobe.
    pending.MakeInvalid();
    int const status = theController->MultiTrackArm(&arm, BaseChannelMask::kTracks);
    if (status != 0) return status;
  }
  ControllerBusyBlock busy(nullptr);
  return theController->Record(static_cast<unsigned long>(-1));
}

int MIDIMachineControl::RecordExit() {
  if (theController == nullptr || !Recording()) return 0;
  ControllerBusyBlock busy(nullptr);
  return theController->Play(theController->Direction(), static_cast<unsigned long>(-1));
}

int MIDIMachineControl::Write(unsigned char name, int length, unsigned char const* data) {
  if (theController == nullptr) return -1;
  if (name == 0x08) {
    SampleNumber const at = M_SetSample(data);
    Printf("MMC Write LOCATE_POINT %09llx", static_cast<unsigned long long>(at.Sample()));
    OnController("MMCWriteLocatePoint", [at] {
      theController->MarkRef(at);
      return 0;
    });
    return 0;
  }
  if (name == 0x4F) {
    previous = pending;
    pending.ClearAllTracks();
    // Tested before the data is read, since an empty bitmap at the end of a packet comes with a
    // null pointer.
    if (length <= 0) {
      Printf("MCC track arm with %d bitmaps can't be processed", length);
      return -1;
    }
    LogMask mask = TrackBitmap(length, data);
    Printf("MCC track arm %06lx -> %06lx", previous.Mask(0), mask.Mask(0));
    // During recording the tracks are not armed: the mask goes to MultiTrackMonitor and waits in
    // pending for the next strobe. Otherwise it is armed at once and pending is made invalid, so
    // that a strobe does not arm it a second time.
    if (Recording()) {
      pending = mask;
      return theController->MultiTrackMonitor(&mask, BaseChannelMask::kTracks);
    }
    pending.MakeInvalid();
    return theController->MultiTrackArm(&mask, BaseChannelMask::kTracks);
  }
  Printf("MCC Write unknown field %x", name);
  return -1;
}

SampleNumber MIDIMachineControl::M_SetSample(unsigned char const* time) {
  if (theController == nullptr || time == nullptr) return SampleNumber(SampleNumber::kBias);
  // The masks strip the bits above each number. In the hours byte of an MMC time these hold the
  // frame rate, so 0x61 gives hour 1; the rate is taken from the controller instead.
  SMPTE const at(
      static_cast<unsigned char>(time[0] & 0x1F), static_cast<unsigned char>(time[1] & 0x3F),
      static_cast<unsigned char>(time[2] & 0x3F), static_cast<unsigned char>(time[3] & 0x1F),
      static_cast<unsigned char>(time[4] & 0x7F), theController->SyncTimecodeRate());
  SampleNumber sample = at.GetSample(static_cast<unsigned long>(theController->SampleRate()));
  sample += SampleNumber::kBias;
  return sample;
}

int MIDIMachineControl::Locate(int sub, unsigned char const* data) {
  if (theController == nullptr) return -1;
  VariSpeedOff();
  SampleNumber target(0);
  int result = 0;
  if (sub == 0x01) {
    target = M_SetSample(data);
  } else {
    int const field = data != nullptr ? data[0] : 0;
    if (field < 0x08 || field > 0x0F) {
      Printf("MMC Locate point %x not defined", field);
      return -1;
    }
    // Fields 0x08 to 0x0F select preferences 0 to 7, so 0x0A asks for number 2. Without
    // preferences the assignment is 0, the sync mark.
    int const assign =
        theController->Prefs() != nullptr ? theController->Prefs()->MMCLocateAssign(field - 8) : 0;
    if (assign == kAssignSyncMark) {
      target = theController->MarkRef();
    } else if (assign == kAssignNext || assign == kAssignPrevious) {
      result = theController->NextLocPoint(&target, assign == kAssignNext ? 1 : 0, 1);
    } else if (assign > 0) {
      // A key of the panel: the dialogs take it as if it were pressed.
      REMBUS_QueueEvent(MorvuEvent::kPress, static_cast<unsigned>(assign), 0, 0, 0);
      REMBUS_QueueEvent(MorvuEvent::kRelease, static_cast<unsigned>(assign), 0, 0, 0);
      return 0;
    }
  }
  Printf("MMC Locate to %09llx", static_cast<unsigned long long>(target.Sample()));
  // An invalid target ends the command without moving the transport. The result is then the status
  // from NextLocPoint, or 0 if that was not called.
  if (target.IsInvalid()) return result;
  ControllerBusyBlock busy(nullptr);
  SampleNumber at = theController->ApplyPreRoll(target);
  return theController->GotoSample(&at, 0);
}

int MIDIMachineControl::Move(unsigned char destination, unsigned char source) {
  if (theController == nullptr || destination != 8 || source != 1) return -1;
  // CurSample is read inside the step, so the mark gets the position at the moment it changes and
  // not the one when the command arrived.
  return OnController("MMCMoveSyncMark", [] {
    theController->MarkRef(theController->CurSample());
    return 0;
  });
}
