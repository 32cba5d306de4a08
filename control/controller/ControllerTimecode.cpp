// The timecode the machine sends, frame by frame on the synchroniser's
// thread, and the rate of the timecode it receives.
#include <atomic>
#include <cstdint>
#include <thread>

#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "engine/RealQD6B.h"
#include "iface/Grafix.h"

namespace {

// After this long locked to timecode the output speed tells a pulled-down
// source from a nominal one.
constexpr long long kPullDownSettle = 5000000;

// The sync card's thread sends the timecode through UpdateSmpteOut, which
// reads the controller, while the controller's deletion at shut-down runs
// before the card's thread ends: the deletion closes the gate and waits out
// a call in flight.
std::atomic<bool> smpteOutOpen{false};
std::atomic<int> smpteOutCalls{0};

}  // namespace

void OpenSmpteOut(bool open) {
  smpteOutOpen.store(open);
  if (!open)
    while (smpteOutCalls.load() != 0) std::this_thread::yield();
}

int Controller::IncomingSmpteRate() const {
  int const reading = theSynchronizer != nullptr ? theSynchronizer->GetSMPTEInRate() : 0;
  if (reading != 0 && reading != 4 && reading != 5) return reading;
  bool const test = (syncLockFlag & 3) == 2 && theQD6 != nullptr &&
                    theQD6->GetSynchronizer() == 1 && lockTime != 0 &&
                    RTXSystem::Time() - lockTime > kPullDownSettle;
  uint32_t const r = static_cast<uint32_t>(SampleRate()) * 2001u;
  uint32_t const v = static_cast<uint32_t>(QD6_outputSpeed.load());
  int const g = SyncTimecodeRate();
  if (reading == 0) {
    if (test && g == 0) return r / 2002 >= v ? 6 : 0;
    if (test && g == 6) return r / 2000 >= v ? 6 : 0;
    return 10;
  }
  int const pulled = reading == 4 ? 3 : 2;
  if (test && (g == 2 || g == 3)) return r / 2000 >= v ? pulled : reading;
  if (test && (g == 4 || g == 5)) return r / 2002 >= v ? pulled : reading;
  return reading + 10;
}

int Controller::NextSmpteOut(unsigned long count, long long time, unsigned long* nextCount) const {
  long long last = 0;
  int const status =
      theSynchronizer != nullptr ? theSynchronizer->GetLastFrameOutSysTime(&last) : 1;
  if (status != 0) return status;
  long long const m = GetMaxSMPTEFrames(SmpteRate());
  long long const r = SampleRate();
  long long s = theQD6 != nullptr ? static_cast<long long>(theQD6->PlaySpeed()) : 0;
  if (s == 0) s = r;
  long long const edge = last + r * 3000000 / (s * m * 2);
  long long const distance = edge > time ? edge - time : 0;
  if (nextCount != nullptr)
    *nextCount = (count + static_cast<unsigned long>(distance * s / 1000000)) & 0xFFFFFF;
  return 0;
}

namespace {

int SendSmpteOut();

}  // namespace

int UpdateSmpteOut() {
  smpteOutCalls.fetch_add(1);
  int const result = smpteOutOpen.load() ? SendSmpteOut() : 1;
  smpteOutCalls.fetch_sub(1);
  return result;
}

namespace {

int SendSmpteOut() {
  Controller const* c = theController;
  if (c == nullptr) {
    Printf("UpdateSmpteOut: NO CONTROLLER!");
    return 1;
  }
  // The rates are the song's, and a mount or a load replaces (deletes) the
  // song under the song lock: the lock is tried, never waited for on this
  // thread; while it is held this frame's time is not updated.
  TriedSongLock const song;
  if (!song.Held()) return 1;
  SampleNumber at;
  unsigned long count = 0;
  long long time = 0;
  c->GetCurSample(&at, &count, &time);
  unsigned long next = 0;
  if (c->NextSmpteOut(count, time, &next) != 0) return 1;
  long long const v = theQD6 != nullptr ? theQD6->CurrentVelocity() : 0;
  long long d = QD6::SubtractCounters(next, count);
  if (d < 0) d = 0;
  long long const r = c->SampleRate();
  SampleNumber const frame(at.Sample() + d * v / r);
  SMPTE const timecode(c->SmpteRate(), static_cast<unsigned long>(r), frame.Unbias(), 1);
  if (theSynchronizer != nullptr) theSynchronizer->SetSMPTEOutTime(timecode, v >= 0 ? 1 : 0, 0);
  return 0;
}

}  // namespace
