// The one clock of the process.
#include "platform/kernel/Clock.h"

#include <algorithm>

#include "platform/kernel/Core.h"

namespace platform {

using namespace kernel;

// Supplies the process time in real, scaled or virtual mode, and the waits that depend on it.
// Shared state sits in the kernel core under one lock; changing the mode or moving virtual time
// also wakes threads to look at their deadlines. Conditions and the scope objects keep the counts
// of live and blocked threads right, from which WaitIdle tells that all others are waiting. The
// clock object is created at first use and never destroyed, so it can still be used during
// shutdown.
Clock& Clock::Get() {
  static Clock* clock = new Clock;
  return *clock;
}

namespace {

// Under the clock's lock: `carry` carries the time over to the new mode; then
// the threads take their priorities for it and look again at their deadlines.
template <class Carry>
void SwitchMode(ClockMode mode, Carry carry) {
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  carry(c);
  c.mode.store(mode);
  ApplyPriorities(c);
  NotifyAllThreads(c);
}

}  // namespace

void Clock::SetReal() {
  SwitchMode(ClockMode::Real, [](Core&) {});
}

void Clock::SetScaled(double factor) {
  SwitchMode(ClockMode::Scaled, [factor](Core& c) {
    // Read before the anchors, the scale and the mode change, so the time is still that of the old
    // mode and becomes the starting point of the new one.
    bigtime_t now = NowLocked(c);
    c.scaledAnchorNow = now;
    c.scaledAnchorMono = MonotonicUs();
    // A factor of zero or below falls back to normal speed.
    c.scale = factor > 0 ? factor : 1.0;
  });
}

void Clock::SetVirtual(bigtime_t start) {
  SwitchMode(ClockMode::Virtual, [start](Core& c) {
    c.virtualNow.store(start);
    // Chosen so that epoch plus virtual time equals the wall clock at the switch: with a start of
    // 1000 and a wall time of 5000000, the epoch is 4999000.
    c.virtualEpoch = WallUs() - start;
  });
}

ClockMode Clock::Mode() const { return core().mode.load(); }

bigtime_t Clock::Now() {
  Core& c = core();
  switch (c.mode.load(std::memory_order_relaxed)) {
    case ClockMode::Real: return MonotonicUs();
    case ClockMode::Virtual: return c.virtualNow.load(std::memory_order_relaxed);
    case ClockMode::Scaled: break;
  }
  // Scaled time depends on several fields that SetScaled changes together, so it needs the lock;
  // the other two modes get by without it.
  std::lock_guard<KernelMutex> lk(c.m);
  return NowLocked(c);
}

void Clock::Step(bigtime_t us) {
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  if (c.mode.load() != ClockMode::Virtual || us <= 0) return;
  c.virtualNow.fetch_add(us);
  WakeDue(c);
}

void Clock::AdvanceTo(bigtime_t t) {
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  // Virtual time only moves forward here; a target at or before the present is ignored, as is a
  // call in another mode.
  if (c.mode.load() != ClockMode::Virtual || t <= c.virtualNow.load()) return;
  c.virtualNow.store(t);
  WakeDue(c);
}

bool Clock::WaitIdle(bigtime_t realTimeoutUs) {
  ThreadRec* self = Self();
  Core& c = core();
  std::unique_lock<KernelMutex> lk(c.m);
  auto idle = [&] {
    // The caller is running, so it must not count among those expected to wait. With 5 live
    // threads including the caller, 4 blocked ones mean idle.
    int others = c.live - (self->counted && !self->ended ? 1 : 0);
    return c.blocked >= others;
  };
  // The limit runs on the steady clock, because virtual time may stand still during this very
  // wait.
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(realTimeoutUs);
  ++c.idleWaiters;
  bool ok = c.idleCv.wait_until(lk, until, idle);
  --c.idleWaiters;
  return ok;
}

void Clock::SetAutoAdvance(bool on) {
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  c.autoAdvance = on;
  MaybeAutoAdvance(c);
}

void Clock::SetVirtualEpoch(bigtime_t usSince1970) {
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  c.virtualEpoch = usSince1970;
  c.rtcOffset = 0;
}

bigtime_t Clock::DeadlineIn(bigtime_t us) {
  bigtime_t now = Now();
  // Comparing with the remaining distance avoids an overflow in the sum; a timeout too long to
  // represent becomes infinite. A negative one gives a deadline of now.
  if (us == B_INFINITE_TIMEOUT || us > B_INFINITE_TIMEOUT - now) return B_INFINITE_TIMEOUT;
  return now + std::max<bigtime_t>(us, 0);
}

bool Clock::BlockOnce(Condition& cond, bigtime_t deadline, void (*unlock)(void*),
                      void (*relock)(void*), void* userLock) {
  ThreadRec* self = Self();
  Core& c = core();
  std::unique_lock<KernelMutex> lk(c.m);
  // A deadline already reached returns with the caller's lock still held, just as it is after a
  // wait.
  if (deadline != B_INFINITE_TIMEOUT && NowLocked(c) >= deadline) return false;
  // Registered before the caller's lock is released: a notifier, which
  // changes the state under that lock, cannot slip in between.
  cond.waiters_.push_back(self);
  self->condSignaled = false;
  unlock(userLock);
  status_t st = Block(
      lk, self, WaitKind::Condition, deadline, [self] { return self->condSignaled; },
      /*killable=*/false);
  // A notifier has already taken this thread off the list; after a timeout it is still there and
  // must be removed, or a later notification would go to a thread no longer waiting.
  auto it = std::find(cond.waiters_.begin(), cond.waiters_.end(), self);
  if (it != cond.waiters_.end()) cond.waiters_.erase(it);
  // The kernel lock is released before the caller's lock is taken again. A notifier may hold the
  // caller's lock while it waits for the kernel's, and the opposite order here would deadlock.
  lk.unlock();
  relock(userLock);
  return st == B_OK;
}

Condition::~Condition() {
  // Waiters must be gone; make sure none is left pointing here.
  NotifyAll();
}

void Condition::NotifyOne() {
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  if (waiters_.empty()) return;
  // The front entry has waited longest, so waiters are released in order of arrival.
  auto* t = static_cast<ThreadRec*>(waiters_.front());
  waiters_.erase(waiters_.begin());
  t->condSignaled = true;
  Wake(c, t);
}

void Condition::NotifyAll() {
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  for (void* p : waiters_) {
    auto* t = static_cast<ThreadRec*>(p);
    t->condSignaled = true;
    Wake(c, t);
  }
  waiters_.clear();
}

BlockedScope::BlockedScope() {
  ThreadRec* self = Self();
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  // A thread already marked is left alone, and marked_ stays false, so an inner scope does not end
  // the blocked state of an outer one.
  if (self->blocked) return;
  MarkBlocked(c, self);
  self->waitKind = WaitKind::Scope;
  marked_ = true;
  MaybeAutoAdvance(c);
}

BlockedScope::~BlockedScope() {
  if (!marked_) return;
  ThreadRec* self = Self();
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  self->waitKind = WaitKind::None;
  MarkUnblocked(c, self);
}

CountedScope::CountedScope() {
  ThreadRec* self = Self();
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  if (self->counted) return;
  self->counted = true;
  ++c.live;
  // A thread that is blocked already must enter both counts, or the blocked count would fall short
  // of the live one and idleness would go unnoticed. The destructor takes it out of both in the
  // same way.
  if (self->blocked) ++c.blocked;
  counted_ = true;
}

CountedScope::~CountedScope() {
  if (!counted_) return;
  ThreadRec* self = Self();
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  if (self->blocked) --c.blocked;
  --c.live;
  self->counted = false;
  // The others may all be waiting now.
  if (c.idleWaiters) c.idleCv.notify_all();
  MaybeAutoAdvance(c);
}

void CheckThreadGate() { Gate(Self()); }

}  // namespace platform
