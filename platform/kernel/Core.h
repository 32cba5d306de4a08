// Inner state of the kernel layer, shared by threads, semaphores, ports and
// the clock. Not for use outside platform/kernel.
//
// One mutex guards everything: thread records, semaphores, ports, the clock's
// deadlines and the blocked-thread accounting. That keeps wake-ups and the
// "every platform thread is blocked" test exact (a waker marks its target
// runnable under the same lock the target blocked under), and the recorder
// has few enough threads that contention does not matter. A wake-up made
// under the lock reaches its thread only once the waker lets go of it:
// woken at once, the thread would run only to block on the lock again.
#pragma once

#include <pthread.h>

#include <cstdint>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

namespace platform::kernel {

// A thread's wake-up word (a futex). Words come from a pool that is never
// freed, so a waker may still post to one after its thread has ended and
// the record is gone: a waiter that gets such a word later sees at worst a
// spurious wake-up, which every wait tolerates.
struct WakeWord {
  std::atomic<uint32_t> value{0};
  WakeWord* nextFree = nullptr;
};
WakeWord* TakeWakeWord();
void ReturnWakeWord(WakeWord* w);

// The kernel lock. Wake-ups posted under it are delivered by unlock().
class KernelMutex {
 public:
  void lock() { m_.lock(); }
  bool try_lock() { return m_.try_lock(); }
  void unlock();

 private:
  std::mutex m_;
};

enum class WaitKind { None, Gate, Sem, PortRead, PortWrite, Sleep, Join, Condition, Scope };

// Internal result of a wait interrupted by kill_thread: the facade unwinds
// the calling thread when it sees it.
constexpr status_t kKilled = B_INTERRUPTED;

struct ThreadRec {
  ThreadRec() : wake(TakeWakeWord()) {}
  ~ThreadRec() { ReturnWakeWord(wake); }
  ThreadRec(const ThreadRec&) = delete;
  ThreadRec& operator=(const ThreadRec&) = delete;

  thread_id id = -1;
  std::string name;
  int32 priority = B_NORMAL_PRIORITY;
  bool spawned = false;  // made by spawn_thread
  bool counted = false;  // part of the live/blocked accounting
  pthread_t pthread{};
  void* stackBase = nullptr;
  void* stackEnd = nullptr;

  // Everything below is guarded by Core::m.
  bool suspendRequested = false;
  bool killRequested = false;
  bool ended = false;
  bool blocked = false;  // inside a platform wait (counted in Core::blocked when `counted`)
  WaitKind waitKind = WaitKind::None;
  sem_id waitSem = -1;
  bool condSignaled = false;
  bool rtScheduled = false;
  status_t exitValue = B_OK;
  WakeWord* wake;  // every wait of this thread, bumped under Core::m
  std::vector<std::pair<void (*)(void*), void*>> exitCallbacks;
  std::vector<ThreadRec*> joiners;
  bool hasDeadline = false;
  std::multimap<bigtime_t, ThreadRec*>::iterator deadlineIt;

  // Suspend or kill pending: lets the gate check skip the lock.
  std::atomic<bool> attention{false};

  thread_func func = nullptr;
  void* data = nullptr;
};

struct Core {
  KernelMutex m;

  // clock
  std::atomic<ClockMode> mode{ClockMode::Real};
  std::atomic<bigtime_t> virtualNow{0};
  double scale = 1.0;
  bigtime_t scaledAnchorNow = 0;
  bigtime_t scaledAnchorMono = 0;
  bool autoAdvance = false;
  bigtime_t virtualEpoch = 0;  // µs since 1970 at virtual time 0
  bigtime_t rtcOffset = 0;     // set_real_time_clock, kept in-process
  std::multimap<bigtime_t, ThreadRec*> deadlines;

  // accounting
  int live = 0;     // counted threads not yet ended
  int blocked = 0;  // counted threads inside a platform wait
  int idleWaiters = 0;
  std::condition_variable_any idleCv;

  // threads
  std::unordered_map<thread_id, std::shared_ptr<ThreadRec>> threads;
  int32 nextThreadId = 1;
};

Core& core();

bigtime_t MonotonicUs();
bigtime_t WallUs();
bigtime_t NowLocked(Core& c);

// The calling thread's record; threads not spawned here get one on first use.
ThreadRec* Self();
void SetSelf(const std::shared_ptr<ThreadRec>& rec);
void RecordStack(ThreadRec* rec);
void UpdateAttention(ThreadRec* t);

void MarkBlocked(Core& c, ThreadRec* t);
void MarkUnblocked(Core& c, ThreadRec* t);
// Makes a blocked thread runnable (it re-checks its wait condition). The
// thread itself is woken when the caller releases the lock.
void Wake(Core& c, ThreadRec* t);
void WakeDue(Core& c);
void MaybeAutoAdvance(Core& c);
void NotifyAllThreads(Core& c);

// A thread's host scheduling from its priority and the clock's mode; the
// second for every live thread, after the mode changes. Under the lock.
void ApplyPriority(Core& c, ThreadRec* t);
void ApplyPriorities(Core& c);

// Waits until the thread's condition holds, the deadline passes or (when
// killable) the thread is killed. Returns B_OK, B_TIMED_OUT or kKilled.
status_t BlockImpl(std::unique_lock<KernelMutex>& lk, ThreadRec* self, bigtime_t deadline,
                   bool killable, bool (*pred)(void*), void* predArg);

template <class Pred>
status_t Block(std::unique_lock<KernelMutex>& lk, ThreadRec* self, WaitKind kind,
               bigtime_t deadline, Pred pred, bool killable = true) {
  WaitKind saved = self->waitKind;
  self->waitKind = kind;
  status_t st = BlockImpl(
      lk, self, deadline, killable, [](void* p) { return (*static_cast<Pred*>(p))(); }, &pred);
  self->waitKind = saved;
  return st;
}

// Deadline of a relative or absolute time-out; sets *noWait for a time-out
// that has already run out. Without a time-out flag the wait is unbounded.
bigtime_t DeadlineFor(Core& c, uint32 flags, bigtime_t timeout, bool* noWait);

// Suspend and kill checks at platform calls. Exits the thread when killed.
void Gate(ThreadRec* self);
// After a wait: exits on kKilled, parks when suspended meanwhile.
status_t AfterWait(ThreadRec* self, status_t st);
[[noreturn]] void ExitCurrent(status_t status);

// Counting resource with a FIFO of waiters, granted in order: the base of
// semaphores and of the two sides of a port.
struct Counter {
  struct Waiter {
    ThreadRec* thread;
    int64 need;
    bool done = false;
    status_t result = B_OK;
  };
  int64 count = 0;
  std::deque<Waiter*> waiters;  // FIFO
  status_t fail = B_OK;         // once set, waits fail with it
  bool drain = false;           // failed, but what is available may still be taken

  int64 WaitingNeed() const {
    int64 n = 0;
    for (auto* w : waiters) n += w->need;
    return n;
  }
};

status_t CounterAcquire(std::unique_lock<KernelMutex>& lk, Counter& c, ThreadRec* self, int64 need,
                        bool noWait, bigtime_t deadline, WaitKind kind);
void CounterRelease(Core& core, Counter& c, int64 n);
void CounterFail(Core& core, Counter& c, status_t st, bool drain);

void CopyName(char* dst, const std::string& src);

}  // namespace platform::kernel
