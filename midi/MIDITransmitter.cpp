// MIDI time code out: quarter-frame messages on the MIDI port.
#include "midi/MIDITransmitter.h"

#include <mutex>

#include "Drivers/sync/Synchronize.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXTimer.h"
#include "midi/Timecode.h"

// Cuts a running time into the eight pieces of an MTC sequence and puts one on the port for each
// frame due. The constructor hands the setters and SendQframe to the synchronizer, and all of them
// work on one static state under its lock. SendQframe sends directly while the port accepts; after
// a refusal it only counts, Tick wakes the task, and Main works the count down. A change of rate,
// step, direction or immediate time restarts the sequence.
MIDITransmitter* theMIDITransmitter = nullptr;

namespace {

// The sender's state: shared by the synchronizer's calls and the task, each
// step under the one lock, so that no quarter frame is prepared twice or skipped.
struct State {
  std::mutex lock;
  Timecode current;
  RTXCommPort* port = nullptr;
  RTXEvent* qframeEvent = nullptr;
  // Frames due but not yet sent. While it is not 0 only the task sends, which keeps the pieces in
  // order.
  int32_t qframeCount = 0;
  // The piece to go out next, prepared ahead: whoever sends it prepares the following one under
  // the lock.
  unsigned char nextByte = 0;
  int16_t nextByteNumber = 0;
  unsigned char fps = 30;
  uint16_t drop = 0;
  unsigned char tctype = 3;
  // Frames added per sequence: eight quarter frames last two frames. Its sign, not direction,
  // decides the order of the pieces.
  int32_t step = 2;
  int32_t direction = 1;
  unsigned char subsequent[4] = {};
  unsigned char subsequentPending = 0;
  unsigned char delayedError = 0;
  // Counts the restarts, so that the task sees one that came while it sent.
  uint32_t restarts = 0;
};

// Built at first use and kept after the transmitter is gone, so the static functions still find a
// lock and a null port.
State& S() {
  static State state;
  return state;
}

}  // namespace

MIDITransmitter::MIDITransmitter(RTXCommPort* port)
    : RTXTask("MIT:MIDITransmitter", 90, 0, 1024),
      port(port),
      timer(new RTXFunctionTimer(&MIDITransmitter::Tick, 1, 1)) {
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.qframeEvent = new RTXEvent("MTCEvent");
    s.port = port;
    s.qframeCount = 0;
    s.fps = 30;
    s.drop = 0;
    s.tctype = 3;
    s.step = 2;
    s.direction = 1;
    s.subsequentPending = 0;
    s.delayedError = 0;
    s.current.SetTimecode(0, 0, 0, 0, 30, 0, 0, 2, 1);
    RestartLocked();
  }
  theMIDITransmitter = this;
  // The timer and the callbacks come last because they use the event, the port and the first piece
  // set up above.
  timer->Schedule();
  if (theSynchronizer != nullptr)
    theSynchronizer->InstallCallbackFunctionsTX({&SetMTCOutStep, &SetMTCOutFWD, &SetMTCOutREV,
                                                 &SetMTCOutRate, &SetMTCOutTime, &SendQframe});
}

// Takes things down in order of dependence: the timer whose Tick signals the event, the thread
// that waits on it, then the event. The port is not deleted here.
MIDITransmitter::~MIDITransmitter() {
  delete timer;
  State& s = S();
  StopFlag(1);
  // A task deleting itself must not wait for its own thread. The signal gets Main out of its wait
  // so that it sees the stop flag.
  if (ID() >= 0 && ID() != find_thread(nullptr)) {
    s.qframeEvent->Signal();
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  // Taken only after the thread has ended: Main needs this lock to finish its round, so holding it
  // during the wait would deadlock.
  std::lock_guard<std::mutex> guard(s.lock);
  delete s.qframeEvent;
  s.qframeEvent = nullptr;
  s.port = nullptr;
  s.qframeCount = 0;
  if (theMIDITransmitter == this) theMIDITransmitter = nullptr;
}

void MIDITransmitter::Main() {
  if (port == nullptr) {
    while (StopFlag() == 0) RTXTask::Idle();
    return;
  }
  State& s = S();
  while (StopFlag() == 0) {
    s.qframeEvent->Wait(0);
    for (;;) {
      unsigned char bytes[2] = {kQuarterFrame, 0};
      uint32_t restarts = 0;
      {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.qframeCount == 0) break;
        // Read together with the restart count, since a restart may replace nextByte as soon as
        // the lock is released.
        bytes[1] = s.nextByte;
        restarts = s.restarts;
      }
      // Outside the lock: the synchronizer only counts while frames wait.
      if (port->SendData(bytes, 2, 0) != 0) Printf("MIDITransmitter:: Error sending MTC bytes\n");
      std::lock_guard<std::mutex> guard(s.lock);
      // A restart meanwhile prepared the first piece of its sequence: that
      // one is still to be sent.
      if (s.restarts == restarts) PrepareNextByteToSendLocked();
      // Lowered only after the send, so that SendQframe meanwhile keeps counting instead of
      // sending ahead of this frame.
      --s.qframeCount;
      if (StopFlag() != 0) break;
    }
  }
}

// Returns 0 when the frame went out, -1 without a port or behind a backlog, else the port's error.
// A refused frame leaves nextByte as it is for the task.
int MIDITransmitter::SendQframe() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.port == nullptr) return -1;
  if (s.qframeCount != 0) {
    ++s.qframeCount;
    return -1;
  }
  unsigned char const bytes[2] = {kQuarterFrame, s.nextByte};
  int const result = s.port->SendData(bytes, 2, -1);
  if (result != 0)
    ++s.qframeCount;  // the task sends it
  else
    PrepareNextByteToSendLocked();
  return result;
}

// SendQframe does not signal the event itself, so this starts the task on a backlog. Signalling
// and printing wait until the lock is released.
void MIDITransmitter::Tick() {
  State& s = S();
  bool signal = false, error = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    signal = s.qframeCount != 0 && s.qframeEvent != nullptr;
    if (s.delayedError & 1) {
      s.delayedError &= ~1;
      error = true;
    }
  }
  if (signal) s.qframeEvent->Signal();
  if (error) Printf("MIDITransmitter::PrepareNextByteToSend   Error in setting MTC Out Time.");
}

int MIDITransmitter::SetMTCOutRate(unsigned char rate) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  switch (rate) {
    case 0:
    case 6: s.fps = 24, s.drop = 0, s.tctype = 0; break;
    case 1: s.fps = 25, s.drop = 0, s.tctype = 1; break;
    case 2:
    case 5: s.fps = 30, s.drop = 0, s.tctype = 3; break;
    case 3:
    case 4: s.fps = 30, s.drop = 1, s.tctype = 2; break;
    // An unknown rate keeps the old settings, but the time is still recalculated and the sequence
    // restarted.
    default: break;
  }
  // No recalculation yet: it would pair the new rate with the old drop setting. SetDrop does it
  // once both are in.
  s.current.SetFPS(s.fps, 0);
  int const result = s.current.SetDrop(s.drop, 1);
  if (result != 0) Printf("MIDITransmitter::SetMTCOutRate   Error in setting MTC Out Rate.\n");
  RestartLocked();
  return result;
}

int MIDITransmitter::SetMTCOutFWD() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.direction = 1;
  s.current.SetStep(s.step);
  RestartLocked();
  return 0;
}

int MIDITransmitter::SetMTCOutREV() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.direction = -1;
  s.step = -s.step;
  s.current.SetStep(s.step);
  RestartLocked();
  return 0;
}

int MIDITransmitter::SetMTCOutStep(int step) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // With direction -1 a step of 2 is stored as -2, and the pieces then run from 7 down to 0.
  s.step = step * s.direction;
  s.current.SetStep(s.step);
  RestartLocked();
  return 0;
}

int MIDITransmitter::SetMTCOutTime(unsigned char h, unsigned char m, unsigned char sec,
                                   unsigned char f, unsigned short now) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // Held back so that the sequence under way finishes with its own time. A later call overwrites a
  // waiting time, and an invalid one is reported only through Tick, after loading.
  if (now == 0) {
    s.subsequent[0] = h;
    s.subsequent[1] = m;
    s.subsequent[2] = sec;
    s.subsequent[3] = f;
    s.subsequentPending = 1;
    return 0;
  }
  int const result = LoadTimeLocked(h, m, sec, f);
  if (result != 0) Printf("MIDITransmitter::SetMTCOutTime   Error in setting MTC Out Time.\n");
  // An immediate time cancels a waiting one, which would otherwise replace it at the next
  // sequence.
  s.subsequentPending = 0;
  RestartLocked();
  return result;
}

int MIDITransmitter::LoadTimeLocked(unsigned char h, unsigned char m, unsigned char sec,
                                    unsigned char f) {
  State& s = S();
  return s.current.SetTimecode(h, m, sec, f, s.fps, s.drop, 0, s.step, 1);
}

void MIDITransmitter::RestartLocked() {
  State& s = S();
  ++s.restarts;
  // One place outside the range, so that the advance lands on 7 or 0 without wrapping and the
  // current time goes out before any step is added.
  s.nextByteNumber = s.step < 0 ? 8 : -1;
  PrepareNextByteToSendLocked();
}

void MIDITransmitter::PrepareNextByteToSendLocked() {
  State& s = S();
  s.nextByteNumber = static_cast<int16_t>(s.nextByteNumber + (s.step < 0 ? -1 : 1));
  // A sequence is complete: forward, 7 has become 8 and wraps to 0. A waiting time takes the place
  // of the step, so it is sent exactly as given.
  if (s.nextByteNumber < 0 || s.nextByteNumber > 7) {
    s.nextByteNumber = s.nextByteNumber < 0 ? 7 : 0;
    if (s.subsequentPending != 0) {
      if (LoadTimeLocked(s.subsequent[0], s.subsequent[1], s.subsequent[2], s.subsequent[3]) != 0)
        s.delayedError |= 1;
      s.subsequentPending = 0;
    } else {
      s.current.AddStep();
    }
  }
  Timecode const& t = s.current;
  // The high nibble is the piece number; even pieces carry a field's low four bits, odd ones the
  // rest. Hour 17 at type 3 gives 0x61 in piece 6 and 0x70 + 6 + 1 = 0x77 in piece 7.
  switch (s.nextByteNumber) {
    case 0: s.nextByte = t.Frames() & 0x0F; break;
    case 1: s.nextByte = 0x10 + ((t.Frames() >> 4) & 0x01); break;
    case 2: s.nextByte = 0x20 + (t.Seconds() & 0x0F); break;
    case 3: s.nextByte = 0x30 + ((t.Seconds() >> 4) & 0x03); break;
    case 4: s.nextByte = 0x40 + (t.Minutes() & 0x0F); break;
    case 5: s.nextByte = 0x50 + ((t.Minutes() >> 4) & 0x03); break;
    case 6: s.nextByte = 0x60 + (t.Hours() & 0x0F); break;
    default: s.nextByte = 0x70 + ((s.tctype << 1) & 0x06) + ((t.Hours() >> 4) & 0x01); break;
  }
}

Timecode MIDITransmitter::Current() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().current;
}
unsigned char MIDITransmitter::NextByte() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().nextByte;
}
int MIDITransmitter::NextByteNumber() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().nextByteNumber;
}
// Includes the frame the task is sending at the moment.
int MIDITransmitter::QframesWaiting() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().qframeCount;
}
int MIDITransmitter::Step() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().step;
}
int MIDITransmitter::Direction() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().direction;
}
int MIDITransmitter::RateType() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().tctype;
}
