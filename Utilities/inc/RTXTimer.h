// Timers of the 291 Hz system tick and the timer task that pulses them.
// At most 32 timers exist at once. Tick() runs on the timer task with the
// timer lock held: it may start, stop and re-period timers, but must not
// schedule, destroy or wait for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "RTXTask.h"

class RTXPool;

class RTXTimer {
 public:
  static constexpr int kMaxTimers = 32;
  static constexpr int kTickMicros = RTXTask::kTickMicros;

  // Takes an id; not yet pulsed (see Schedule).
  RTXTimer(int ticks, int periodic);
  // Frees the slot and the id.
  virtual ~RTXTimer();

  // Deleting a timer first takes it out of the timer array under the timer
  // lock, and only then destroys it: a pulse in progress on the timer task
  // ticks it whole or not at all. By the time ~RTXTimer could do that, the
  // derived part is gone and Tick() is pure. Never delete a timer from a
  // Tick() (the lock is held).
  static void operator delete(RTXTimer* timer, std::destroying_delete_t);
  // Their partners, so that allocation and deletion match (the plain delete
  // only frees a timer whose constructor threw).
  static void* operator new(std::size_t size);
  static void operator delete(void* memory);

  RTXTimer(RTXTimer const&) = delete;
  RTXTimer& operator=(RTXTimer const&) = delete;

  virtual void Tick() = 0;

  static void Schedule(RTXTimer* timer);
  void Schedule() { Schedule(this); }

  // Countdown = ticks, or the period for 0.
  void Start(int ticks = 0);
  void Stop();
  void Period(int ticks) { period.store(ticks, std::memory_order_relaxed); }
  void SyncTime(long long micros) { syncTime.store(micros, std::memory_order_relaxed); }
  int ID() const { return id; }

  int Countdown() const { return countdown.load(std::memory_order_relaxed); }
  int Period() const { return period.load(std::memory_order_relaxed); }

  // Pulses every scheduled timer by ticks, in slot order.
  static void PulseAll(int ticks);
  static void StopAll();
  static long long CurrentTime();

  static void Init();
  static void Quit();

  // Path of the clock driver the timer task reads.
  static constexpr char const* kClockDriverPath = "/dev/misc/morvu/MorvuRTC";

 private:
  void Pulse(int ticks);
  void Unschedule();

  int32_t id;
  std::atomic<int32_t> countdown;
  std::atomic<int32_t> period;
  std::atomic<int64_t> syncTime{0};

  static RTXTimer* timerArray[kMaxTimers];
  static RTXPool* timerPool;
  static int32_t protSemID;
  static class RTXTimerTask* timerTask;
};

// "TMR:RTXTimer": one PulseAll(1) per completed read of the clock driver.
class RTXTimerTask : public RTXTask {
 public:
  RTXTimerTask();
  // Closing the driver ends the blocked read, and with it the body.
  ~RTXTimerTask() override;
  void Main() override;

 private:
  std::atomic<int32_t> driver;
};

class RTXFunctionTimer : public RTXTimer {
 public:
  typedef void (*Function)();
  RTXFunctionTimer(Function function, int ticks, int periodic);
  void Tick() override;

 private:
  Function function;
};

// Counts errors by kind and reports a burst together, 20 ticks after its first error.
class ErrorTimer : public RTXTimer {
 public:
  enum Kind { kSlowISR = 0, kSlowTask, kParity, kFraming, kChecksum, kProtocol, kUnknown, kKinds };

  ErrorTimer(int reportFlag, char const* name);
  explicit ErrorTimer(char const* name = nullptr);

  void Error(int kind);
  void Tick() override;

  unsigned int Count(int kind) const {
    return kind >= 0 && kind < kKinds ? counters[kind].load() : 0;
  }

 private:
  std::atomic<int32_t> running{0};
  std::atomic<uint32_t> counters[kKinds];
  int32_t reportFlag;
  char const* name;
};
