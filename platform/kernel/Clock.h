// The one clock of the process. system_time, snooze and every timed wait of
// every platform primitive read it, so tests can run the whole program in
// Virtual time: Step() moves time, WaitIdle() waits until every platform
// thread has reacted and blocked again, then the test asserts.
//
// Blocked-thread accounting: a thread counts as "live" from spawn_thread
// until its function returns or it exits (threads not spawned here, such as
// a test's main thread, get an id on first use but are not counted). A live
// thread counts as "blocked" while it waits inside a platform wait: the
// suspend gate (also before its first resume), semaphores, ports, snooze,
// wait_for_thread, Clock::WaitUntil on a platform::Condition, or a
// BlockedScope. Whoever wakes a waiter marks it runnable under the kernel
// lock, so WaitIdle never mistakes a thread that was just released for one
// that is still blocked.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kernel/Errors.h"

typedef int64_t bigtime_t;

namespace platform {

// The system tick every timed part of the machine counts in: 291 Hz.
constexpr bigtime_t kSystemTickMicros = 3437;

enum class ClockMode { Real, Scaled, Virtual };

// A condition that platform threads wait on with a Clock deadline, for
// layers above the kernel that block (device handlers, serial ports, queues
// of their own). Same contract as std::condition_variable: change the state
// under your own lock, then Notify. Notify marks the waiters runnable at
// once, which keeps WaitIdle exact.
class Condition {
 public:
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  ~Condition();

  void NotifyOne();
  void NotifyAll();

 private:
  friend class Clock;
  std::vector<void*> waiters_;  // guarded by the kernel lock
};

class Clock {
 public:
  static Clock& Get();

  void SetReal();
  void SetScaled(double factor);         // time runs factor times as fast
  void SetVirtual(bigtime_t start = 0);  // tests call this first, before starting threads
  ClockMode Mode() const;

  bigtime_t Now();  // µs
  // Virtual: advance, wake every waiter now due; returns after they have been
  // made runnable. No effect in the other modes.
  void Step(bigtime_t us);
  void AdvanceTo(bigtime_t t);
  // Blocks the caller (in real time) until every live platform thread other
  // than the caller is blocked in a platform wait (or has ended). False on
  // real time-out.
  bool WaitIdle(bigtime_t realTimeoutUs = 5'000'000);
  // Virtual: when every live platform thread is blocked and some wait has a
  // deadline, jump to the earliest deadline.
  void SetAutoAdvance(bool on);

  // Wall clock of Virtual mode: real_time_clock_usecs() = epoch + Now().
  // SetVirtual sets it to the host's wall clock.
  void SetVirtualEpoch(bigtime_t usSince1970);

  // Waits until pred() holds (true) or the deadline (Clock time, µs;
  // B_INFINITE_TIMEOUT for none) passes with pred() still false (false).
  // `lk` is the caller's locked lock guarding the state pred() reads.
  template <class Lock, class Pred>
  bool WaitUntil(Lock& lk, Condition& cond, bigtime_t deadline, Pred pred) {
    while (!pred()) {
      if (!BlockOnce(
              cond, deadline, [](void* l) { static_cast<Lock*>(l)->unlock(); },
              [](void* l) { static_cast<Lock*>(l)->lock(); }, &lk))
        return pred();
    }
    return true;
  }

  // Deadline `us` from now, saturating (negative counts as zero).
  bigtime_t DeadlineIn(bigtime_t us);

 private:
  Clock() = default;
  // One wait; false when the deadline had passed.
  bool BlockOnce(Condition& cond, bigtime_t deadline, void (*unlock)(void*), void (*relock)(void*),
                 void* lk);
};

// Counts the calling thread as blocked for its scope, for waits the Clock
// cannot see (poll on descriptors). Nothing marks it runnable early when the
// descriptor becomes ready, so keep such scopes around the host call only.
// Auto-advance, too, treats the thread as blocked while the scope lasts.
class BlockedScope {
 public:
  BlockedScope();
  ~BlockedScope();
  BlockedScope(const BlockedScope&) = delete;
  BlockedScope& operator=(const BlockedScope&) = delete;

 private:
  bool marked_ = false;
};

// Counts a thread not spawned here (a test's main thread) in the live and
// blocked accounting for its scope, like a spawned one: auto-advance then
// waits for it too, so time cannot run on while it works between two waits.
// Inside the scope it must block only in platform waits (or a BlockedScope).
class CountedScope {
 public:
  CountedScope();
  ~CountedScope();
  CountedScope(const CountedScope&) = delete;
  CountedScope& operator=(const CountedScope&) = delete;

 private:
  bool counted_ = false;
};

// Suspend and kill take effect at platform calls; layers that loop without
// calling into the kernel call this at their turns.
void CheckThreadGate();

}  // namespace platform
