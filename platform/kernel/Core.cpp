// Inner state of the kernel layer, shared by threads, semaphores, ports and the clock.
#include "platform/kernel/Core.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform::kernel {

Core& core() {
  // Never destroyed: threads may still run during static destruction.
  static Core* c = new Core;
  return *c;
}

bigtime_t MonotonicUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return bigtime_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

bigtime_t WallUs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return bigtime_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

bigtime_t NowLocked(Core& c) {
  switch (c.mode.load(std::memory_order_relaxed)) {
    case ClockMode::Real: return MonotonicUs();
    case ClockMode::Virtual: return c.virtualNow.load(std::memory_order_relaxed);
    case ClockMode::Scaled:
      return c.scaledAnchorNow + bigtime_t(double(MonotonicUs() - c.scaledAnchorMono) * c.scale);
  }
  return MonotonicUs();
}

// ---- wake-up words and the lock that delivers them ------------------------

namespace {

std::mutex gWordsLock;  // apart from the kernel lock: records die under either
WakeWord* gFreeWords = nullptr;

// Wake-ups posted under the kernel lock by this thread, delivered when it
// lets go of the lock. Plain pointers (the words are never freed) in a
// trivially destroyed array, so a late unlock at thread exit is safe.
constexpr int kPendingMax = 32;
thread_local WakeWord* tlsPending[kPendingMax];
thread_local int tlsPendingCount = 0;

long Futex(WakeWord* w, int op, uint32_t value, const timespec* at) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&w->value), op | FUTEX_PRIVATE_FLAG, value,
                 at, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void WakeNow(WakeWord* w) { Futex(w, FUTEX_WAKE, 1, nullptr); }

void Post(WakeWord* w) {
  w->value.fetch_add(1, std::memory_order_release);
  for (int i = 0; i < tlsPendingCount; ++i)
    if (tlsPending[i] == w) return;
  if (tlsPendingCount < kPendingMax)
    tlsPending[tlsPendingCount++] = w;
  else
    WakeNow(w);  // under the lock: slower, still correct
}

}  // namespace

WakeWord* TakeWakeWord() {
  std::lock_guard<std::mutex> lk(gWordsLock);
  if (gFreeWords == nullptr) return new WakeWord;
  WakeWord* w = gFreeWords;
  gFreeWords = w->nextFree;
  return w;
}

void ReturnWakeWord(WakeWord* w) {
  std::lock_guard<std::mutex> lk(gWordsLock);
  w->nextFree = gFreeWords;
  gFreeWords = w;
}

void KernelMutex::unlock() {
  m_.unlock();
  while (tlsPendingCount > 0) WakeNow(tlsPending[--tlsPendingCount]);
}

void CopyName(char* dst, const std::string& src) {
  size_t n = std::min(src.size(), size_t(B_OS_NAME_LENGTH - 1));
  memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// ---- thread records of the calling thread --------------------------------

namespace {

void EndForeign(const std::shared_ptr<ThreadRec>& rec) {
  std::vector<std::pair<void (*)(void*), void*>> callbacks;
  {
    std::lock_guard<KernelMutex> lk(core().m);
    callbacks.swap(rec->exitCallbacks);
  }
  for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) it->first(it->second);
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  rec->ended = true;
  for (ThreadRec* j : rec->joiners) Wake(c, j);
  c.threads.erase(rec->id);
}

// Once the holder below is destroyed the thread may still run code that
// uses the runtime: its other thread-local destructors and, on the main
// thread, every static destructor (exit() ends the thread-local objects
// first). Such late calls get a record of their own that is never freed;
// these flags have no destructor, so they stay readable to the end.
thread_local bool tlsHolderGone = false;
thread_local ThreadRec* tlsLate = nullptr;
thread_local thread_id tlsLastId = -1;

struct TlsHolder {
  std::shared_ptr<ThreadRec> rec;
  ~TlsHolder() {
    if (rec) tlsLastId = rec->id;
    if (rec && !rec->spawned) EndForeign(rec);
    rec.reset();
    tlsHolderGone = true;
  }
};

thread_local TlsHolder tlsSelf;

// The record of a thread whose holder is gone: it keeps the thread's id but
// is no longer listed (the thread has ended for everyone else). Kept in a
// list that is never destroyed.
ThreadRec* LateSelf() {
  if (tlsLate != nullptr) return tlsLate;
  auto* rec = new ThreadRec;
  rec->pthread = pthread_self();
  rec->name = "ending";
  RecordStack(rec);
  Core& c = core();
  static auto* kept = new std::vector<std::unique_ptr<ThreadRec>>;
  std::lock_guard<KernelMutex> lk(c.m);
  rec->id = tlsLastId >= 0 ? tlsLastId : c.nextThreadId++;
  kept->emplace_back(rec);
  tlsLate = rec;
  return rec;
}

}  // namespace

void RecordStack(ThreadRec* rec) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
      rec->stackBase = addr;
      rec->stackEnd = static_cast<char*>(addr) + size;
    }
    pthread_attr_destroy(&attr);
  }
}

void SetSelf(const std::shared_ptr<ThreadRec>& rec) {
  if (!tlsHolderGone) tlsSelf.rec = rec;
}

ThreadRec* Self() {
  if (tlsHolderGone) return LateSelf();
  if (tlsSelf.rec) return tlsSelf.rec.get();
  auto rec = std::make_shared<ThreadRec>();
  rec->pthread = pthread_self();
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0])
    rec->name = name;
  else
    rec->name = "thread";
  RecordStack(rec.get());
  {
    Core& c = core();
    std::lock_guard<KernelMutex> lk(c.m);
    rec->id = c.nextThreadId++;
    c.threads[rec->id] = rec;
  }
  tlsSelf.rec = rec;
  return rec.get();
}

// ---- blocked accounting --------------------------------------------------

void MarkBlocked(Core& c, ThreadRec* t) {
  if (t->blocked) return;
  t->blocked = true;
  if (t->counted) {
    ++c.blocked;
    if (c.idleWaiters) c.idleCv.notify_all();
  }
}

void MarkUnblocked(Core& c, ThreadRec* t) {
  if (!t->blocked) return;
  t->blocked = false;
  if (t->counted) --c.blocked;
}

void Wake(Core& c, ThreadRec* t) {
  MarkUnblocked(c, t);
  Post(t->wake);
}

void WakeDue(Core& c) {
  bigtime_t now = NowLocked(c);
  while (!c.deadlines.empty() && c.deadlines.begin()->first <= now) {
    ThreadRec* t = c.deadlines.begin()->second;
    t->hasDeadline = false;
    c.deadlines.erase(c.deadlines.begin());
    Wake(c, t);
  }
}

void MaybeAutoAdvance(Core& c) {
  if (c.mode.load(std::memory_order_relaxed) != ClockMode::Virtual || !c.autoAdvance) return;
  if (c.blocked != c.live || c.deadlines.empty()) return;
  bigtime_t t = c.deadlines.begin()->first;
  if (t > c.virtualNow.load(std::memory_order_relaxed))
    c.virtualNow.store(t, std::memory_order_relaxed);
  WakeDue(c);
}

void NotifyAllThreads(Core& c) {
  for (auto& [id, t] : c.threads) Post(t->wake);
}

// ---- blocking ------------------------------------------------------------

namespace {

timespec RealDeadline(Core& c, bigtime_t deadline) {
  // CLOCK_MONOTONIC is the steady clock's base. Bound one wait to a day so
  // far deadlines cannot overflow; the caller loops.
  bigtime_t mono = MonotonicUs();
  bigtime_t target;
  if (c.mode.load(std::memory_order_relaxed) == ClockMode::Scaled) {
    double d = double(deadline - c.scaledAnchorNow) / c.scale;
    target = c.scaledAnchorMono + bigtime_t(std::min(d, 1e15));
  } else {
    target = deadline;
  }
  const bigtime_t kDay = 86'400'000'000LL;
  if (target > mono + kDay) target = mono + kDay;
  if (target < 0) target = 0;
  timespec ts;
  ts.tv_sec = time_t(target / 1'000'000);
  ts.tv_nsec = long(target % 1'000'000) * 1000;
  return ts;
}

}  // namespace

status_t BlockImpl(std::unique_lock<KernelMutex>& lk, ThreadRec* self, bigtime_t deadline,
                   bool killable, bool (*pred)(void*), void* predArg) {
  Core& c = core();
  const bool timed = deadline != B_INFINITE_TIMEOUT;
  status_t result;
  for (;;) {
    if (pred(predArg)) {
      result = B_OK;
      break;
    }
    if (killable && self->killRequested) {
      result = kKilled;
      break;
    }
    if (timed && NowLocked(c) >= deadline) {
      result = B_TIMED_OUT;
      break;
    }
    // Only Virtual time wakes waiters from the list (Step, auto-advance); on
    // the host clock the futex's own time-out ends the wait, and a switch to
    // Virtual time wakes every thread, so its next round lists it.
    bool const virtualTime = c.mode.load(std::memory_order_relaxed) == ClockMode::Virtual;
    if (timed && virtualTime && !self->hasDeadline) {
      self->deadlineIt = c.deadlines.emplace(deadline, self);
      self->hasDeadline = true;
    }
    MarkBlocked(c, self);
    MaybeAutoAdvance(c);
    if (!self->blocked) continue;  // released by the jump of time
    // Read under the lock: a wake-up after it changes the word, and the
    // futex then returns at once.
    uint32_t const seen = self->wake->value.load(std::memory_order_acquire);
    bool const onHostClock = timed && !virtualTime;
    timespec at{};
    if (onHostClock) at = RealDeadline(c, deadline);
    lk.unlock();
    Futex(self->wake, FUTEX_WAIT_BITSET, seen, onHostClock ? &at : nullptr);
    lk.lock();
    MarkUnblocked(c, self);
  }
  if (self->hasDeadline) {
    c.deadlines.erase(self->deadlineIt);
    self->hasDeadline = false;
  }
  MarkUnblocked(c, self);
  return result;
}

bigtime_t DeadlineFor(Core& c, uint32 flags, bigtime_t timeout, bool* noWait) {
  *noWait = false;
  if (flags & B_RELATIVE_TIMEOUT) {
    if (timeout == B_INFINITE_TIMEOUT) return B_INFINITE_TIMEOUT;
    if (timeout <= 0) {
      *noWait = true;
      return NowLocked(c);
    }
    bigtime_t now = NowLocked(c);
    if (timeout > B_INFINITE_TIMEOUT - now) return B_INFINITE_TIMEOUT;
    return now + timeout;
  }
  if (flags & B_ABSOLUTE_TIMEOUT) return timeout;  // one already past times out at once
  return B_INFINITE_TIMEOUT;
}

// ---- gate ----------------------------------------------------------------

[[noreturn]] void ExitCurrent(status_t status) {
  ThreadRec* self = Self();
  {
    std::lock_guard<KernelMutex> lk(core().m);
    self->exitValue = status;
  }
  // Unwinds the thread's stack (destructors run); the spawn trampoline
  // records the end.
  pthread_exit(nullptr);
}

void UpdateAttention(ThreadRec* t) {
  t->attention.store(t->suspendRequested || t->killRequested, std::memory_order_release);
}

void Gate(ThreadRec* self) {
  if (!self->attention.load(std::memory_order_acquire)) return;
  Core& c = core();
  std::unique_lock<KernelMutex> lk(c.m);
  status_t st = B_OK;
  if (!self->killRequested && self->suspendRequested)
    st = Block(lk, self, WaitKind::Gate, B_INFINITE_TIMEOUT,
               [self] { return !self->suspendRequested; });
  if (st == kKilled || self->killRequested) {
    lk.unlock();
    ExitCurrent(B_INTERRUPTED);
  }
  UpdateAttention(self);
}

status_t AfterWait(ThreadRec* self, status_t st) {
  if (st == kKilled) ExitCurrent(B_INTERRUPTED);
  Gate(self);
  return st;
}

// ---- counters ------------------------------------------------------------

namespace {

void Grant(Core& core, Counter& c) {
  while (!c.waiters.empty() && c.count >= c.waiters.front()->need) {
    Counter::Waiter* w = c.waiters.front();
    c.waiters.pop_front();
    c.count -= w->need;
    w->done = true;
    w->result = B_OK;
    Wake(core, w->thread);
  }
}

}  // namespace

status_t CounterAcquire(std::unique_lock<KernelMutex>& lk, Counter& c, ThreadRec* self, int64 need,
                        bool noWait, bigtime_t deadline, WaitKind kind) {
  if (c.fail != B_OK && !(c.drain && c.waiters.empty() && c.count >= need)) return c.fail;
  if (c.waiters.empty() && c.count >= need) {
    c.count -= need;
    return B_OK;
  }
  if (noWait) return B_WOULD_BLOCK;
  Counter::Waiter w{self, need};
  c.waiters.push_back(&w);
  status_t st = Block(lk, self, kind, deadline, [&w] { return w.done; });
  if (w.done) return w.result;
  c.waiters.erase(std::find(c.waiters.begin(), c.waiters.end(), &w));
  Grant(core(), c);  // a large request leaving the head may let smaller ones through
  return st;
}

void CounterRelease(Core& core, Counter& c, int64 n) {
  c.count += n;
  Grant(core, c);
}

void CounterFail(Core& core, Counter& c, status_t st, bool drain) {
  c.fail = st;
  c.drain = drain;
  if (!drain) c.count = 0;
  for (Counter::Waiter* w : c.waiters) {
    w->done = true;
    w->result = st;
    Wake(core, w->thread);
  }
  c.waiters.clear();
}

}  // namespace platform::kernel
