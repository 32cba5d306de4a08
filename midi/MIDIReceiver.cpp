// The MIDI input: MIDI time code assembled from quarter frames for the synchronizer to chase.
#include "midi/MIDIReceiver.h"

#include <cstdlib>

#include "Drivers/midi/MIDIParser.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "iface/MIDIControl.h"
#include "midi/MIDIMachineControl.h"
#include "model/Prefs.h"
#include "midi/Timecode.h"

// Reads the MIDI input on its own task and sorts it into time code and machine control. Main hands
// each received word to ReceiveWord, which tracks the open status byte. Quarter frames go through
// HandleMTCInMessage until eight in a row make a time, which ProcessMTCInFrame checks against the
// one before. Exclusive messages are collected until their end byte, and ProcessSysex then queues
// their commands for the machine control task. The synchronizer reads the time code through plain
// function pointers, so that state is static: the times are copied under a semaphore, and the
// other values it reads are atomics.
MIDIReceiver* theMIDIReceiver = nullptr;

unsigned char MIDIReceiver::receive_byte = 0;
unsigned char MIDIReceiver::status_byte = 0;
unsigned char MIDIReceiver::next_data_byte_number = 0;
unsigned char MIDIReceiver::MTCIn_frame[8] = {};
unsigned char MIDIReceiver::bytes_valid = 0;
unsigned char MIDIReceiver::MTCIn_message_type = 0;
unsigned char MIDIReceiver::MTCIn_message_type_previous = 0;
int32_t MIDIReceiver::MTCIn_message_type_direction = 0;
int32_t MIDIReceiver::MTCIn_message_type_step = 0;
MIDIReceiver::MTCTime MIDIReceiver::MTCIn_current = {};
MIDIReceiver::MTCTime MIDIReceiver::MTCIn_latched = {};
std::atomic<int32_t> MIDIReceiver::MTCIn_direction{0};
std::atomic<int64_t> MIDIReceiver::MTCIn_sysTimestamp{0};
std::atomic<int64_t> MIDIReceiver::MTCIn_previous_sysTimestamp{0};
// Steps of a trigger: 1 waits for a complete time, 2 for the next piece 0, and 3 for the complete
// time to latch, after which it returns to 0.
std::atomic<unsigned char> MIDIReceiver::MTCIn_trigger_state{0};
std::atomic<unsigned char> MIDIReceiver::MTCIn_trigger_hit{0};
std::atomic<int32_t> MIDIReceiver::expectedRate{0};
// Zero or more counts the good times since the last reset. Once negative it counts breaks and
// stays negative until it is reset.
std::atomic<int32_t> MIDIReceiver::consecutiveFrames{0};
RTXSemaphore* MIDIReceiver::MTCInProtectionSem = nullptr;

namespace {

constexpr unsigned char kExclusive = 0xF0;
constexpr unsigned char kEndOfExclusive = 0xF7;
constexpr unsigned char kUniversalRealTime = 0x7F;
constexpr unsigned char kAllCall = 0x7F;
constexpr unsigned char kMMCCommand = 0x06;
// One second: the destructor's wake-up ends the wait at once, and the bound
// only covers a wake-up that came before the wait was armed. Shorter, the
// idle task would wake the process many times a second for nothing.
constexpr int kReceiveTicks = RTXTask::kTicksPerSecond;

long TotalSeconds(MIDIReceiver::MTCTime const& t) {
  return t.hours * 3600L + t.minutes * 60L + t.seconds;
}

// The largest unit sits in the highest byte, so the sign of a difference tells which time is
// later. The size of the difference is not a number of frames.
long Packed(MIDIReceiver::MTCTime const& t) {
  return static_cast<long>(t.hours) << 24 | static_cast<long>(t.minutes) << 16 |
         static_cast<long>(t.seconds) << 8 | t.frames;
}

int Sign(long v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Whether `later` may follow `earlier` across a second boundary: eight
// pieces advance two frames, so the frames wrap by the rate.
bool CrossesSecond(int rate, int earlier, int later) {
  // At rate 0 the frames run to 23, so two frames after 22 comes 0 and after 23 comes 1. Rates 3
  // and 4 also take 28 to 2 and 29 to 3, since drop-frame counting leaves out frames 0 and 1 at
  // the start of most minutes.
  switch (rate) {
    case 0:
    case 6: return (earlier == 22 && later == 0) || (earlier == 23 && later == 1);
    case 1: return (earlier == 23 && later == 0) || (earlier == 24 && later == 1);
    case 2:
    case 5: return (earlier == 28 && later == 0) || (earlier == 29 && later == 1);
    case 3:
    case 4:
      return (earlier == 28 && (later == 0 || later == 2)) ||
             (earlier == 29 && (later == 1 || later == 3));
    default: return true;
  }
}

}  // namespace

MIDIReceiver::MIDIReceiver(RTXCommPort* port)
    : RTXTask("MIR:MIDIReceiver", 90, 0, 1024),
      port(port),
      errorTimer(new ErrorTimer(0, "MIDI")),
      systemExclusive(new SystemExclusive(kSysExCapacity)) {
  if (errorTimer == nullptr) AssertFailedLine("errTimer", __FILE__, __LINE__, 0);
  errorTimer->Schedule();
  theMIDIReceiver = this;
  if (MTCInProtectionSem == nullptr) MTCInProtectionSem = new RTXSemaphore("MTCIn");
  mmcEnabled = 0;
  MIDI_InstallMMCSwitch(
      [](int on) {
        if (theMIDIReceiver != nullptr) theMIDIReceiver->EnableMMC(on);
      },
      [] { return theMIDIReceiver != nullptr ? theMIDIReceiver->MMCEnabled() : 0; });
  if (theSynchronizer != nullptr)
    theSynchronizer->InstallCallbackFunctionsRX(
        {&GetMTCInTime, &GetLatchedMTCInTime, &IsMTCInForward, &IsMTCInPlaying, &SetMTCTriggerState,
         &SetMTCTriggerHit, &GetMTCTriggerHit, &GetMTCInSysTimeStamp, &GetMTCInPreviousSysTimeStamp,
         &SetMTCInRate, &ResetConsecutiveFramesCount, &ConsecutiveFramesCount,
         &ConsecutiveFrameErrors});
}

MIDIReceiver::~MIDIReceiver() {
  // The body must be gone before what it uses: told to stop, woken from
  // its wait on the port, and waited for.
  StopFlag(1);
  if (ID() >= 0 && ID() != find_thread(nullptr)) {
    if (port != nullptr) port->WakeUp();
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  delete errorTimer;
  delete systemExclusive;
  if (theMIDIReceiver == this) {
    MIDI_InstallMMCSwitch(nullptr, nullptr);
    theMIDIReceiver = nullptr;
    // The synchronizer keeps the functions; without the semaphore they read unlocked.
    RTXSemaphore* const sem = MTCInProtectionSem;
    MTCInProtectionSem = nullptr;
    delete sem;
  }
}

void MIDIReceiver::ResetReader() {
  receive_byte = status_byte = next_data_byte_number = 0;
  for (unsigned char& b : MTCIn_frame) b = 0;
  bytes_valid = MTCIn_message_type = MTCIn_message_type_previous = 0;
  MTCIn_message_type_direction = MTCIn_message_type_step = 0;
  MTCIn_current = MTCIn_latched = {};
  MTCIn_direction = 0;
  MTCIn_sysTimestamp.store(0, std::memory_order_relaxed);
  MTCIn_previous_sysTimestamp.store(0, std::memory_order_relaxed);
  MTCIn_trigger_state = 0;
  MTCIn_trigger_hit = 0;
  expectedRate = 0;
  consecutiveFrames = 0;
}

void MIDIReceiver::EnableMMC(int on) {
  if (on != 0 && mmcEnabled == 0) {
    mmcEnabled = 1;
    Printf("Starting MMC");
  } else if (on == 0 && mmcEnabled != 0) {
    mmcEnabled = 0;
    Printf("Disabling MMC");
  }
}

void MIDIReceiver::Main() {
  if (port == nullptr) {
    while (StopFlag() == 0) RTXTask::Idle();
    return;
  }
  while (StopFlag() == 0) {
    // A bounded wait, so that a stop between two bytes is seen; an empty
    // result is the time-out.
    int const word = port->Receive(kReceiveTicks);
    // A received byte 0 is not mistaken for the time-out: good bytes carry status 01 above them,
    // so it arrives as 0x0100.
    if (word != 0) ReceiveWord(word);
  }
}

void MIDIReceiver::ReceiveWord(int word) {
  int const status = (word >> 8) & 0xFF;
  // The byte is used only if the status is exactly 01. Otherwise it is dropped, and one word can
  // report several errors: status 0x0C counts both parity and framing.
  if (status != 0x01) {
    if (status & 0x02) errorTimer->Error(ErrorTimer::kSlowISR);
    if (status & 0x04) errorTimer->Error(ErrorTimer::kParity);
    if (status & 0x08) errorTimer->Error(ErrorTimer::kFraming);
    if (status & 0x80) errorTimer->Error(ErrorTimer::kSlowTask);
    if (status & ~(0x02 | 0x04 | 0x08 | 0x80 | 0x10 | 0x20 | 0x40)) {
      errorTimer->Error(ErrorTimer::kUnknown);
    }
    return;
  }
  unsigned char const b = static_cast<unsigned char>(word & 0xFF);
  receive_byte = b;
  Printf(MORVU_syncDebugFlag, "***Receive MIDI Byte %02x", b);
  if (b >= 0x80) {
    if (b >= 0xF8) return;  // real time: no effect on a message in progress
    next_data_byte_number = 1;
    if (b == kEndOfExclusive) {
      // Only the message still open ends here: one cut off by another
      // status byte was abandoned with it and is not carried out late.
      if (status_byte == kExclusive) {
        systemExclusive->PutEOX();
        ProcessSysex();
      }
      systemExclusive->Clear();
      status_byte = 0;
    } else if (b == 0xF4 || b == 0xF5) {
      status_byte = 0;
    } else {
      status_byte = b;
      // An empty message (F0 F7) must not end the one before it again.
      if (b == kExclusive) systemExclusive->Clear();
    }
    return;
  }
  if (status_byte == 0) return;
  if (status_byte == kExclusive) {
    // The buffer is started at the first data byte, not at the status byte, so that ProcessSysex
    // finds F0 at index 0 and the data right after it.
    if (next_data_byte_number == 1) {
      systemExclusive->Clear();
      systemExclusive->PutEXC();
    }
    systemExclusive->PutByte(b);
    ++next_data_byte_number;
  } else if (status_byte == kQuarterFrame) {
    HandleMTCInMessage();
    status_byte = 0;
  }
}

// ---- MIDI time code ------------------------------------------------------------------

void MIDIReceiver::HandleMTCInMessage() {
  MTCIn_previous_sysTimestamp.store(MTCIn_sysTimestamp.load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
  MTCIn_sysTimestamp.store(RTXSystem::Time(), std::memory_order_relaxed);
  // A data byte is below 0x80, so the piece number is 0 to 7 and fits the array. 0x35 is piece 3
  // with value 5.
  unsigned char const p = static_cast<unsigned char>(receive_byte >> 4);
  MTCIn_message_type = p;
  auto store = [&] {
    MTCIn_frame[p] = receive_byte;
    MTCIn_message_type_step = p - MTCIn_message_type_previous;
    MTCIn_message_type_previous = p;
  };
  if (p == 0 || p == 7) {
    if (p == 0 && MTCIn_trigger_state == 2) {
      if (theSynchronizer != nullptr) theSynchronizer->SetMIDIFRMtoDisabled();
      MTCIn_trigger_state = 3;
    }
    // Forward the pieces run from 0 to 7, backward from 7 to 0, so piece 7 can end only a forward
    // run and piece 0 only a backward one.
    int const completes = p == 0 ? -1 : 1;
    if (bytes_valid == 7 && MTCIn_message_type_direction == completes) {
      store();
      ProcessMTCInFrame();
      bytes_valid = 0;
      MTCIn_message_type_direction = 0;
    } else {
      store();
      // The piece did not end a run, so it starts one in the direction away from its end: piece 0
      // opens a forward run. Pieces 1 to 6 then bring the count to 7, which is what piece 7 must
      // find to complete the time.
      bytes_valid = 1;
      MTCIn_message_type_direction = -completes;
    }
    return;
  }
  if (bytes_valid == 0) return;
  if (p - MTCIn_message_type_previous == MTCIn_message_type_direction) {
    store();
    ++bytes_valid;
  } else {
    // A missing or repeated piece drops the run. Old values stay in MTCIn_frame, but no time is
    // built until eight new ones have replaced them.
    bytes_valid = 0;
  }
}

void MIDIReceiver::ProcessMTCInFrame() {
  MTCTime const previous = MTCIn_current;
  MTCTime now;
  now.frames = static_cast<unsigned char>((MTCIn_frame[1] & 0x01) << 4 | (MTCIn_frame[0] & 0x0F));
  now.seconds = static_cast<unsigned char>((MTCIn_frame[3] & 0x03) << 4 | (MTCIn_frame[2] & 0x0F));
  now.minutes = static_cast<unsigned char>((MTCIn_frame[5] & 0x03) << 4 | (MTCIn_frame[4] & 0x0F));
  // Piece 7 also carries the sender's frame rate above the hour bit; the mask drops it, since the
  // rate used here is set through SetMTCInRate.
  now.hours = static_cast<unsigned char>((MTCIn_frame[7] & 0x01) << 4 | (MTCIn_frame[6] & 0x0F));
  {
    RTXSemaphoreBlock lock(MTCInProtectionSem);
    MTCIn_current = now;
  }
  // A time out of range counts as a break, but the direction and the trigger state stay as they
  // were.
  if (now.frames >= 30 || now.hours > 23 || now.minutes >= 60 || now.seconds >= 60) {
    Printf("MIDIReceiver: The MTC time is out of valid range!\n");
    AddNonConsecutiveFrame();
    return;
  }
  if (MTCIn_trigger_state == 1) {
    MTCIn_trigger_state = 2;
    if (theSynchronizer != nullptr) theSynchronizer->SetMIDIFRMtoByteTriggered();
  } else if (MTCIn_trigger_state == 3) {
    {
      RTXSemaphoreBlock lock(MTCInProtectionSem);
      // Stored before the hit is set, so whoever sees the hit can already read the latched time.
      MTCIn_latched = now;
    }
    MTCIn_trigger_hit = 1;
    MTCIn_trigger_state = 0;
  }

  long const s = TotalSeconds(now), sPrev = TotalSeconds(previous);
  int const f = now.frames, fPrev = previous.frames;
  bool broken = false;
  // Within a second, a step of up to two frames either way passes: 10 to 12 is good, 10 to 13 is a
  // break. A jump of two seconds or more is a break whatever the frames are.
  if ((s == sPrev && std::abs(f - fPrev) > 2) || std::labs(s - sPrev) >= 2) broken = true;
  if (s == sPrev + 1 && !CrossesSecond(expectedRate, fPrev, f)) broken = true;
  // Running backward, the new time is the earlier one, so the arguments change places: second 5
  // frame 0 followed by second 4 frame 22 is tested as 22 to 0.
  if (s == sPrev - 1 && !CrossesSecond(expectedRate, f, fPrev)) broken = true;
  if (broken) AddNonConsecutiveFrame();

  long const difference = Packed(now) - Packed(previous);
  int const previousSign = Sign(MTCIn_direction);
  int32_t const direction = broken ? 0 : static_cast<int32_t>(difference);
  MTCIn_direction = direction;
  // Starting, stopping and reversing each count as a break, since the sign changes. The call below
  // then leaves the negative count alone.
  if (Sign(direction) != previousSign) AddNonConsecutiveFrame();
  AddConsecutiveFrame();
}

namespace {

// A time copied out under the semaphore; the caller's rate stays.
int CopyTime(MIDIReceiver::MTCTime const& from, SMPTE* time) {
  MIDIReceiver::MTCTime t;
  {
    // Copied in one go, so hours and frames can't come from two different times; the setters run
    // after the lock is released.
    RTXSemaphoreBlock lock(MIDIReceiver::MTCInProtectionSem);
    t = from;
  }
  time->SetHours(t.hours);
  time->SetMinutes(t.minutes);
  time->SetSeconds(t.seconds);
  time->SetFrames(t.frames);
  time->SetSubFrames(0);
  return 0;
}

}  // namespace

int MIDIReceiver::GetMTCInTime(SMPTE* time) { return CopyTime(MTCIn_current, time); }
int MIDIReceiver::GetLatchedMTCInTime(SMPTE* time) { return CopyTime(MTCIn_latched, time); }
int MIDIReceiver::IsMTCInForward() { return MTCIn_direction > 0 ? 1 : 0; }
int MIDIReceiver::IsMTCInPlaying() { return MTCIn_direction != 0 ? 1 : 0; }
int MIDIReceiver::SetMTCTriggerState(unsigned char state) { return MTCIn_trigger_state = state, 0; }
int MIDIReceiver::SetMTCTriggerHit(unsigned char hit) { return MTCIn_trigger_hit = hit, 0; }
int MIDIReceiver::GetMTCTriggerHit() { return MTCIn_trigger_hit; }
long long MIDIReceiver::GetMTCInSysTimeStamp() {
  return MTCIn_sysTimestamp.load(std::memory_order_relaxed);
}
long long MIDIReceiver::GetMTCInPreviousSysTimeStamp() {
  return MTCIn_previous_sysTimestamp.load(std::memory_order_relaxed);
}
int MIDIReceiver::SetMTCInRate(int rate) { return expectedRate = rate, 0; }
int MIDIReceiver::ResetConsecutiveFramesCount() { return consecutiveFrames = 0, 0; }
long MIDIReceiver::ConsecutiveFramesCount() { return consecutiveFrames; }
int MIDIReceiver::ConsecutiveFrameErrors() { return consecutiveFrames < 0 ? -1 : 0; }

// Compare-and-swap steps, so that the chase's reset between the read and
// the write of a step is not overwritten.
void MIDIReceiver::AddConsecutiveFrame() {
  int32_t n = consecutiveFrames.load();
  // A failed exchange reloads n, so the sign is tested again. A good time does not cancel an
  // earlier break.
  while (n >= 0 && !consecutiveFrames.compare_exchange_weak(n, n + 1)) {
  }
}

void MIDIReceiver::AddNonConsecutiveFrame() {
  int32_t n = consecutiveFrames.load();
  // The first break throws the run away, 250 becoming -1, and later ones count down from there.
  while (!consecutiveFrames.compare_exchange_weak(n, n >= 0 ? -1 : n - 1)) {
  }
}

// ---- MIDI Machine Control ------------------------------------------------------------

void MIDIReceiver::ProcessSysex() {
  unsigned char const* data = systemExclusive->GetData();
  int const length = systemExclusive->GetLength();
  if (length < 4) return;
  // Without preferences the number is 127, the same as the all-call 7F, so only broadcast messages
  // pass.
  int const pref = theController != nullptr && theController->Prefs() != nullptr
                       ? theController->Prefs()->MidiID()
                       : 127;
  Printf(MORVU_syncDebugFlag,
         "***MIDIReceiver: ID = %02x (RealTime = %02x), DeviceID = %02x (Pref = %02x, Broadcast = "
         "%02x), SubID = %02x (MMC = %02x)",
         data[1], kUniversalRealTime, data[2], pref, kAllCall, data[3], kMMCCommand);
  if (data[0] != kExclusive || data[1] != kUniversalRealTime || data[2] == 0 ||
      (data[2] != pref && data[2] != kAllCall) || data[3] != kMMCCommand || mmcEnabled == 0)
    return;
  // Commands follow back to back. In F0 7F 7F 06 02 44 02 00 08 F7, command 02 is queued without a
  // packet, then 44 with count 2 and the packet 00 08, and F7 ends the loop.
  int i = 4;
  int zeros = 0;
  for (int commands = 0; commands < kMaxCommands && i < length; ++commands) {
    unsigned char const command = data[i++];
    if (command == 0x00) {
      if (++zeros >= kMaxCommands) return;
      // Undoes the loop's increment, so zero bytes do not use up the command limit; a run of them
      // is bounded by its own count.
      --commands;
      continue;
    }
    zeros = 0;
    if (command == kEndOfExclusive) return;
    if (command >= 0x78) {
      Printf("Ignore MMC handshaking: %x", command);
      return;
    }
    int count = 0;
    MIDIMachineControlPacket* packet = nullptr;
    if (command & 0x40) {
      if (i >= length) return;  // cut off before the count
      unsigned char const c = data[i++];
      if (c == kEndOfExclusive) {
        Printf("End of MMC %x with no additional data bytes", command);
        return;
      }
      count = c;
      // A count of 0 still makes a packet, since Process refuses a command with bit 0x40 that
      // comes without one.
      packet = new MIDIMachineControlPacket(count);
      for (int n = 0; n < count; ++n) {
        // A message cut short by the buffer's end reads as ended here.
        unsigned char const d = i < length ? data[i++] : kEndOfExclusive;
        if (d == kEndOfExclusive) {
          Printf("End of MMC %x after %d of %d bytes", command, n, count);
          delete packet;
          return;
        }
        packet->PutByte(d);
      }
    }
    RTXQueue* queue = theMIDIMachineControl != nullptr ? theMIDIMachineControl->Queue() : nullptr;
    // With no task to take it the command is dropped, but its data has already been read, so the
    // next command is still found.
    if (queue == nullptr) {
      delete packet;
      continue;
    }
    int const waiting = queue->MessageCount();
    if (waiting > 0) Printf("%d MIDI Machine Control commands queued", waiting);
    // Once sent, the packet belongs to the machine control task and may already be deleted; only
    // after a failed send is it still owned here.
    if (queue->SendMessage(MMC_Message(command, count, packet), -1) != 0) {
      Printf("MIDI Machine Control Queue Not Responding.");
      delete packet;
    }
  }
}
