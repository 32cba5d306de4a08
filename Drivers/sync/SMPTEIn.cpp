// The timecode reader and generator of the sync processor card.
#include "Drivers/sync/SMPTEIn.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Drivers/sync/SyncProcInterface.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RunningAverage.h"

// Turns the card's raw timecode frames into a current time, a direction, a counted rate and a
// continuity count, and fires the latch trigger. A frame enters through HandleFrameInterrupt,
// which first rejects bad status, sync word or range, then compares the time with the last
// accepted frame before it steps the trigger. That last frame lives in file-level variables, so
// all SMPTEIn objects share it. Faults go to a DelayedError, which gathers them as bits until its
// timer clears them, while a semaphore guards the current time.
int32_t MORVU_pb9DebugFlag = 0;

namespace {

// The last two frames: seconds of the day, frame numbers, sort keys.
unsigned long M_lastSecond = 0, M_prevSecond = 0;
int M_lastFrame = 0, M_prevFrame = 0;
unsigned long M_lastKey = 0, M_prevKey = 0;
uint8_t M_lastDirection = 2;

// Frames per second of the rate a wrap came from (the last frame of the old second).
int RateOfLastFrame(int frame, bool dropFrame) {
  // The highest frame number tells the rate, so codes with the same count cannot be told apart:
  // 29.97 reads as 5 and 23.976 as 0. Any other frame gives -1.
  switch (frame) {
    case 23: return 0;
    case 24: return 1;
    case 29: return dropFrame ? 4 : 5;
    default: return -1;
  }
}

// Whether from -> to is the regular wrap into the next second at the rate.
bool RegularWrap(int rate, int from, int to) {
  switch (rate) {
    case 0:
    case 6: return from == 23 && to == 0;
    case 1: return from == 24 && to == 0;
    case 2:
    case 5: return from == 29 && to == 0;
    // Drop-frame counting skips labels 0 and 1 at the start of most minutes, so a new second may
    // open at 2.
    case 3:
    case 4: return from == 29 && (to == 0 || to == 2);
    default: return true;
  }
}

}  // namespace

void DelayedError::Report(unsigned long bits) {
  pending |= static_cast<uint32_t>(bits);
  Start(1);
}

void DelayedError::InvalidSync(unsigned short word, unsigned char forward) {
  syncWord = word;
  Report(forward ? kInvalidForwardSync : kInvalidReverseSync);
}

void DelayedError::Discontinuous(unsigned long ls, unsigned char lf, unsigned long s,
                                 unsigned char f) {
  lastSecond = static_cast<uint32_t>(ls);
  lastFrame = lf;
  second = static_cast<uint32_t>(s);
  frame = f;
  Report(kDiscontinuous);
}

namespace {

// The collector of the running timer service: the service deletes the
// timers left in its table when it quits, so each run has one of its own.
std::atomic<DelayedError*> M_errors{nullptr};

}  // namespace

DelayedError::~DelayedError() {
  DelayedError* self = this;
  // Clears the pointer only if it still names this object, so the spare that loses the race in
  // Errors can be deleted without removing the winner.
  M_errors.compare_exchange_strong(self, nullptr);
}

DelayedError& SMPTEIn::Errors() {
  DelayedError* errors = M_errors.load(std::memory_order_acquire);
  if (errors != nullptr) return *errors;
  DelayedError* made = new DelayedError();
  // On failure the exchange writes the winner's pointer into errors, which is what the last line
  // returns.
  if (M_errors.compare_exchange_strong(errors, made)) return *made;
  delete made;  // another thread made it first
  return *errors;
}

SMPTEIn::SMPTEIn() : average(new RunningAverage(8)), sem(new RTXSemaphore("SMPTEIn")) {}

SMPTEIn::~SMPTEIn() {
  delete average;
  delete sem;
}

void SMPTEIn::Init() { RTXTimer::Schedule(&Errors()); }

void SMPTEIn::ResetFreewheel() {
  if (theSPC != nullptr) theSPC->RestartFreewheel(0, 0);
}

void SMPTEIn::Reset() {
  ResetFreewheel();
  trigState = 0;
}

unsigned long SMPTEIn::GetCurrentSMPTEInTime() {
  uint32_t word;
  sem->Wait();
  std::memcpy(&word, current, 4);
  sem->Signal();
  return word;
}

unsigned long SMPTEIn::GetLatchSMPTEInTime() const {
  uint32_t word;
  std::memcpy(&word, latched, 4);
  return word;
}

int SMPTEIn::AddConsecutiveFrame() {
  // A negative count is sticky: five good frames give 5, a bad one -1, another -2, and later good
  // frames leave -2 until ResetConsecutiveFramesCount.
  if (consecutive >= 0) ++consecutive;
  return ConsecutiveFrameErrors();
}

void SMPTEIn::Latch() { std::memcpy(latched, current, 4); }

int SMPTEIn::HandleFrameInterrupt(long long time, unsigned long status, unsigned char* d) {
  prevSysTime = sysTime;
  sysTime = time;
  average->NewSample(
      static_cast<int>(static_cast<uint32_t>(sysTime) - static_cast<uint32_t>(prevSysTime)));
  int const avg = average->Average();
  validSpeed = avg >= 30303 && avg <= 83333;

  unsigned const s = status & 0xFF;
  unsigned const s2 = (status >> 8) & 0xFF;
  bool const forward = (s & 0x02) != 0;
  // Read backwards, the frame's bytes come in the mirrored order: the eight
  // time bytes end to end, the two sync bytes swapped.
  auto const at = [&](int i) -> unsigned { return forward ? d[i] : d[i < 8 ? 7 - i : 17 - i]; };
  // The digits are BCD, and the masks strip flags that share the tens byte: 0x09 then 0x06 reads
  // as frame 29 with the drop-frame bit set.
  int const f = static_cast<int>((at(1) & 3) * 10 + (at(0) & 0x0F));
  int const sec = static_cast<int>((at(3) & 7) * 10 + (at(2) & 0x0F));
  int const m = static_cast<int>((at(5) & 7) * 10 + (at(4) & 0x0F));
  int const h = static_cast<int>((at(7) & 3) * 10 + (at(6) & 0x0F));
  bool const df = (at(1) & 4) != 0;
  bool const cf = (at(1) & 8) != 0;
  unsigned short const sync = static_cast<unsigned short>(at(8) | (at(9) << 8));
  if (MORVU_pb9DebugFlag)
    Printf("SMPTE IN (%s): %02d:%02d:%02d:%02d (%s) (sync=%04x)\n", forward ? "FWD" : "REV", h, m,
           sec, f, df ? "DF" : "ND", sync);

  DelayedError& errors = Errors();
  if ((s & 0x01) == 0 || (s & 0x04) != 0) {
    errors.InvalidIn();
    AddNonConsecutiveFrame();
    return 1;
  }
  if ((s & 0x08) != (s2 & 0x08)) {
    errors.BankSwap();
    AddNonConsecutiveFrame();
    return 1;
  }
  // The lambda has already swapped the sync bytes of a reverse frame, so one constant serves both
  // directions.
  if (sync != 0xBFFC) {
    errors.InvalidSync(sync, forward);
    AddNonConsecutiveFrame();
    return 1;
  }

  sem->Wait();
  current[0] = static_cast<uint8_t>(h);
  current[1] = static_cast<uint8_t>(m);
  current[2] = static_cast<uint8_t>(sec);
  current[3] = static_cast<uint8_t>(f);
  sem->Signal();
  colorFrame = cf;
  dropFrame = df;
  // Masked digits can still exceed the clock, as 3 * 10 + 15 = 45 hours does.
  if (h >= 24 || m >= 60 || sec >= 60 || f >= 30) {
    errors.OutOfRange();
    AddNonConsecutiveFrame();
    return 1;
  }

  unsigned long const second = static_cast<unsigned long>(h) * 3600 + m * 60 + sec;
  long const step = static_cast<long>(second) - static_cast<long>(M_lastSecond);
  bool discontinuous = (step == 0 && std::abs(f - M_lastFrame) > 1) || step > 1 || step < -1;
  bool const knownRate = expectedRate >= 0 && expectedRate <= 6;
  if (step == 1) {
    decodedRate = RateOfLastFrame(M_lastFrame, df);
    if (knownRate && !RegularWrap(expectedRate, M_lastFrame, f)) discontinuous = true;
  } else if (step == -1) {
    // Going backwards, the frame just read is the top of the earlier second, so from and to change
    // places: 0 back to 24 gives code 1.
    decodedRate = RateOfLastFrame(f, df);
    if (knownRate && !RegularWrap(expectedRate, f, M_lastFrame)) discontinuous = true;
  }
  if (discontinuous) {
    if (MORVU_pb9DebugFlag)
      errors.Discontinuous(M_lastSecond, static_cast<unsigned char>(M_lastFrame), second,
                           static_cast<unsigned char>(f));
    AddNonConsecutiveFrame();
  }
  bool const mixed = ((expectedRate == 2 || expectedRate == 5) && df) ||
                     ((expectedRate == 3 || expectedRate == 4) && !df);
  if (mixed) {
    if (MORVU_pb9DebugFlag) errors.MixedDropBit();
    AddNonConsecutiveFrame();
  }

  // Each field has bits of its own, so comparing keys compares times: 01:00:00:00 is 1048576,
  // above 487133 for 00:59:59:29.
  unsigned long const key = (static_cast<unsigned long>(h) << 20) + m * 8192 + sec * 64 + f;
  uint8_t dir;
  if (discontinuous || mixed) {
    dir = 2;
  } else if (key == M_lastKey) {
    dir = 2;
    decodedRate = -1;
  } else {
    dir = key > M_lastKey ? 1 : 0;
  }
  // A jump sets dir to 2, so after a forward run it is counted twice, above and here: 5 becomes
  // -1, then -2.
  if (dir != M_lastDirection) {
    if (MORVU_pb9DebugFlag) errors.DirChange();
    AddNonConsecutiveFrame();
  }
  direction = dir;
  AddConsecutiveFrame();
  M_prevSecond = M_lastSecond;
  M_prevFrame = M_lastFrame;
  M_prevKey = M_lastKey;
  M_lastSecond = second;
  M_lastFrame = f;
  M_lastKey = key;
  M_lastDirection = dir;

  // Only accepted frames get here. State 1 calls EnableSMPTFRM and state 2 latches the next frame
  // once, then goes idle; state 3 latches and moves to 4, which latches each further frame and
  // reports the hit.
  switch (trigState) {
    case 0:
      if (theSPC != nullptr) theSPC->DisableSMPTFRM();
      break;
    case 1:
      if (theSPC != nullptr) theSPC->EnableSMPTFRM();
      trigState = 2;
      Printf("SMPTEIN: EnableSMPTEFRM %02d:%02d:%02d:%02d\n", h, m, sec, f);
      break;
    case 2:
      if (theSPC != nullptr) theSPC->DisableSMPTFRM();
      trigState = 0;
      trigHit = 1;
      Latch();
      break;
    case 3:
      if (theSPC != nullptr) theSPC->EnableSMPTFRM();
      trigState = 4;
      Latch();
      break;
    case 4:
      trigHit = 1;
      Latch();
      break;
    default: break;
  }
  return 0;
}

int SMPTEOut::SetTime(unsigned char h, unsigned char m, unsigned char s, unsigned char f,
                      unsigned short boundary) {
  if (theSPC == nullptr || !theSPC->IsSMPTEOut_Installed())
    return theSPC != nullptr ? theSPC->IsSMPTEOut_Installed() : 0;
  return boundary ? theSPC->SetTimeBoundaryReset(h, m, s, f) : theSPC->SetTimeBuffered(h, m, s, f);
}
