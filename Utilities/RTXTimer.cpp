// Timers of the 291 Hz system tick and the timer task that pulses them.
#include "RTXTimer.h"

#include "RTXDebug.h"
#include "RTXDriver.h"
#include "RTXPool.h"
#include "platform/kernel/OS.h"

RTXTimer* RTXTimer::timerArray[RTXTimer::kMaxTimers] = {};
RTXPool* RTXTimer::timerPool = nullptr;
int32_t RTXTimer::protSemID = -1;
RTXTimerTask* RTXTimer::timerTask = nullptr;

namespace {

// The timer lock; false when it could not be taken.
bool LockTimers(sem_id sem) { return sem >= 0 && acquire_sem(sem) == B_OK; }

}  // namespace

RTXTimer::RTXTimer(int ticks, int periodic)
    : id(timerPool != nullptr ? timerPool->NextID() : -1),
      countdown(ticks),
      period(periodic && id >= 0 ? ticks : 0) {}

// A timer that was not deleted (one on the stack or a member) still leaves
// the array here, but its owner must have stopped the pulses first.
RTXTimer::~RTXTimer() {
  bool locked = LockTimers(protSemID);
  if (id >= 0 && id < kMaxTimers && timerArray[id] == this) timerArray[id] = nullptr;
  if (timerPool != nullptr && id >= 0) timerPool->FreeID(id);
  if (locked) release_sem(protSemID);
}

void RTXTimer::operator delete(RTXTimer* timer, std::destroying_delete_t) {
  if (timer == nullptr) return;
  timer->Unschedule();
  void* whole = dynamic_cast<void*>(timer);
  timer->~RTXTimer();
  ::operator delete(whole);
}

void* RTXTimer::operator new(std::size_t size) { return ::operator new(size); }

void RTXTimer::operator delete(void* memory) { ::operator delete(memory); }

void RTXTimer::Unschedule() {
  bool locked = LockTimers(protSemID);
  if (id >= 0 && id < kMaxTimers && timerArray[id] == this) timerArray[id] = nullptr;
  if (locked) release_sem(protSemID);
}

void RTXTimer::Schedule(RTXTimer* timer) {
  if (timer == nullptr || timer->id < 0 || timer->id >= kMaxTimers) {
    Printf("INVALID TIMER!");
    return;
  }
  if (!LockTimers(protSemID)) {
    Printf("INVALID TIMER!");
    return;
  }
  timerArray[timer->id] = timer;
  release_sem(protSemID);
}

void RTXTimer::Start(int ticks) {
  if (id < 0) return;
  countdown.store(ticks != 0 ? ticks : period.load(std::memory_order_relaxed),
                  std::memory_order_relaxed);
}

void RTXTimer::Stop() {
  if (id < 0) return;
  countdown.store(0, std::memory_order_relaxed);
}

// The reload is stored before Tick() runs, so that a Tick() (or its owner on
// another thread) that restarts or stops the timer is not overwritten.
void RTXTimer::Pulse(int ticks) {
  int32_t c = countdown.load(std::memory_order_relaxed);
  if (c <= 0) return;
  if (c > ticks) {
    // A Start or Stop meanwhile wins over this pulse.
    countdown.compare_exchange_strong(c, c - ticks, std::memory_order_relaxed);
    return;
  }
  int32_t p = period.load(std::memory_order_relaxed);
  int32_t next = 0;
  if (p > 0) {
    next = p;
    int64_t sync = syncTime.exchange(0, std::memory_order_relaxed);
    if (sync != 0) {
      int64_t elapsed = (system_time() - sync) / kTickMicros;
      int64_t phase = ((elapsed % p) + p) % p;
      next = static_cast<int32_t>(p - phase);
    }
  }
  if (!countdown.compare_exchange_strong(c, next, std::memory_order_relaxed)) return;
  Tick();
}

void RTXTimer::PulseAll(int ticks) {
  if (!LockTimers(protSemID)) return;
  for (int i = 0; i < kMaxTimers; ++i)
    if (timerArray[i] != nullptr) timerArray[i]->Pulse(ticks);
  release_sem(protSemID);
}

void RTXTimer::StopAll() {
  if (!LockTimers(protSemID)) return;
  for (int i = 0; i < kMaxTimers; ++i)
    if (timerArray[i] != nullptr) timerArray[i]->countdown.store(0, std::memory_order_relaxed);
  release_sem(protSemID);
}

long long RTXTimer::CurrentTime() { return system_time(); }

void RTXTimer::Init() {
  if (timerPool != nullptr) return;
  protSemID = create_sem(1, "timerProtSem");
  timerPool = new RTXPool(kMaxTimers, "Timer");
  for (auto& slot : timerArray) slot = nullptr;
  timerTask = new RTXTimerTask();
  RTXTask::Schedule(timerTask);
}

void RTXTimer::Quit() {
  if (timerPool == nullptr) return;
  if (timerTask != nullptr) {
    timerTask->Stop();
    delete timerTask;
    timerTask = nullptr;
  }
  for (int i = 0; i < kMaxTimers; ++i) {
    RTXTimer* timer = timerArray[i];
    if (timer != nullptr) delete timer;  // empties its own slot
  }
  RTXPool* pool = timerPool;
  timerPool = nullptr;
  delete pool;
  delete_sem(protSemID);
  protSemID = -1;
}

// ---- RTXTimerTask ----------------------------------------------------------------

RTXTimerTask::RTXTimerTask()
    : RTXTask("TMR:RTXTimer", 119, 25, 2048),
      driver(RTXDriver::Open(RTXTimer::kClockDriverPath, 0, 0)) {
  if (driver.load() < 0) Printf("Error opening the RTC timer - MORVU will be dead");
}

RTXTimerTask::~RTXTimerTask() {
  // Told to stop before its driver goes, so the failed read that wakes it is
  // taken for the end and not reported as an error.
  StopFlag(1);
  int32_t fd = driver.exchange(-1);
  if (fd >= 0) RTXDriver::Close(fd);
  // Joined here, while this object is still whole; the base then finds the thread gone.
  if (ID() >= 0 && ID() != find_thread(nullptr)) {
    StopFlag(1);
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
}

void RTXTimerTask::Main() {
  char none = 0;
  for (;;) {
    int32_t fd = driver.load();
    long r = fd >= 0 ? RTXDriver::Read(fd, &none, 0) : -1;
    if (r < 0) {
      if (!StopFlag()) Printf("RTXTimerTask error (task stopped?)\n");
      return;
    }
    RTXTimer::PulseAll(1);
  }
}

// ---- RTXFunctionTimer --------------------------------------------------------------

RTXFunctionTimer::RTXFunctionTimer(Function function, int ticks, int periodic)
    : RTXTimer(ticks, periodic), function(function) {}

void RTXFunctionTimer::Tick() {
  if (function != nullptr) function();
}

// ---- ErrorTimer ----------------------------------------------------------------------

ErrorTimer::ErrorTimer(int reportFlag, char const* name)
    : RTXTimer(0, 0), reportFlag(reportFlag), name(name != nullptr ? name : "ERR") {
  for (auto& c : counters) c.store(0);
}

ErrorTimer::ErrorTimer(char const* name) : ErrorTimer(0, name) {}

void ErrorTimer::Error(int kind) {
  if (kind < 0 || kind >= kKinds) return;
  counters[kind].fetch_add(1);
  int32_t expected = 0;
  if (running.compare_exchange_strong(expected, 1)) Start(20);
}

void ErrorTimer::Tick() {
  running.store(0);
  uint32_t c[kKinds];
  for (int i = 0; i < kKinds; ++i) c[i] = counters[i].exchange(0);
  if (!reportFlag) return;
  if (c[kSlowISR] || c[kSlowTask])
    Printf("%s: SlowISR=%04x SlowTask=%04x", name, c[kSlowISR], c[kSlowTask]);
  if (c[kParity] || c[kFraming])
    Printf("%s: Parity=%04x Framing=%04x", name, c[kParity], c[kFraming]);
  if (c[kChecksum] || c[kProtocol])
    Printf("%s: Checksum=%04x Protocol=%04x", name, c[kChecksum], c[kProtocol]);
  if (c[kUnknown]) Printf("%s: Unknown=%04x", name, c[kUnknown]);
}
