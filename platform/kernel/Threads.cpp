// Threads over pthreads. Linux has no way to stop another thread, so
// suspension is a gate: a suspended thread parks at its next platform call
// (or at once when it suspends itself), and kill_thread is cooperative in the
// same way: the target leaves at its next platform call, or at once when it
// is parked or blocked in a platform wait. Leaving unwinds the thread's stack
// with pthread_exit, so destructors run.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel/Core.h"
#include "platform/kernel/HostSchedule.h"
#include "platform/kernel/OS.h"

using namespace platform::kernel;

namespace {

int32 ClampPriority(int32 p) { return std::clamp<int32>(p, B_IDLE_PRIORITY, B_REAL_TIME_PRIORITY); }

// Priorities above the normal band go onto the host's real-time scheduling
// (HostSchedule.h) where the process may use it; the first refusal ends the
// attempts and everything stays normal scheduling.
std::atomic<int> gRealTimeAllowed{-1};

}  // namespace

// Only on the real clock: virtual or scaled time runs its timers as fast as
// the threads let it, and a real-time thread doing that starves every other
// process on a small machine (a tool or child process a test waits for).
void platform::kernel::ApplyPriority(Core& c, ThreadRec* t) {
  HostSchedule const want = c.mode.load(std::memory_order_relaxed) == ClockMode::Real
                                ? HostScheduleOf(t->priority)
                                : HostSchedule{SCHED_OTHER, 0};
  if (want.policy != SCHED_OTHER) {
    if (gRealTimeAllowed.load() == 0) return;
    sched_param sp{};
    sp.sched_priority = std::min(sched_get_priority_max(want.policy), want.priority);
    // Reset on fork: a thread or process its code makes (a std::thread, a
    // launched tool) starts normal instead of inheriting the priority.
    if (pthread_setschedparam(t->pthread, want.policy | SCHED_RESET_ON_FORK, &sp) == 0) {
      gRealTimeAllowed.store(1);
      t->rtScheduled = true;
    } else {
      int expected = -1;
      gRealTimeAllowed.compare_exchange_strong(expected, 0);
    }
  } else if (t->rtScheduled) {
    sched_param sp{};
    pthread_setschedparam(t->pthread, SCHED_OTHER, &sp);
    t->rtScheduled = false;
  }
}

void platform::kernel::ApplyPriorities(Core& c) {
  for (auto& [id, t] : c.threads)
    if (!t->ended && t->pthread != pthread_t{}) ApplyPriority(c, t.get());
}

namespace {

void SetHostName(pthread_t t, const std::string& name) {
  char shortName[16];
  size_t n = std::min(name.size(), sizeof shortName - 1);
  memcpy(shortName, name.data(), n);
  shortName[n] = '\0';
  pthread_setname_np(t, shortName);
}

// A thread still running (not ended); null when there is none. Under the lock.
ThreadRec* FindLive(Core& c, thread_id id) {
  auto it = c.threads.find(id);
  if (it == c.threads.end() || it->second->ended) return nullptr;
  return it->second.get();
}

struct EndGuard {
  std::shared_ptr<ThreadRec> rec;
  ~EndGuard() {
    Core& c = core();
    std::vector<std::pair<void (*)(void*), void*>> callbacks;
    {
      std::lock_guard<KernelMutex> lk(c.m);
      callbacks.swap(rec->exitCallbacks);
    }
    for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) it->first(it->second);
    std::lock_guard<KernelMutex> lk(c.m);
    MarkUnblocked(c, rec.get());
    if (rec->hasDeadline) {
      c.deadlines.erase(rec->deadlineIt);
      rec->hasDeadline = false;
    }
    rec->ended = true;
    if (rec->counted) --c.live;
    for (ThreadRec* j : rec->joiners) Wake(c, j);
    if (c.idleWaiters) c.idleCv.notify_all();
    MaybeAutoAdvance(c);
  }
};

struct StartArg {
  std::shared_ptr<ThreadRec> rec;
};

void* Trampoline(void* p) {
  std::shared_ptr<ThreadRec> rec = std::move(static_cast<StartArg*>(p)->rec);
  delete static_cast<StartArg*>(p);
  SetSelf(rec);
  EndGuard guard{rec};
  {
    Core& c = core();
    std::unique_lock<KernelMutex> lk(c.m);
    RecordStack(rec.get());
    SetHostName(rec->pthread, rec->name);
    ApplyPriority(c, rec.get());
    // Counted as blocked in the gate since spawn_thread.
    status_t st = Block(lk, rec.get(), WaitKind::Gate, B_INFINITE_TIMEOUT,
                        [&] { return !rec->suspendRequested; });
    rec->waitKind = WaitKind::None;
    if (st == kKilled || rec->killRequested) {
      rec->exitValue = B_INTERRUPTED;
      return nullptr;
    }
    UpdateAttention(rec.get());
  }
  status_t result = rec->func(rec->data);
  std::lock_guard<KernelMutex> lk(core().m);
  rec->exitValue = result;
  return nullptr;
}

}  // namespace

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data) {
  if (!func) return B_BAD_VALUE;
  auto rec = std::make_shared<ThreadRec>();
  rec->name = name ? std::string(name).substr(0, B_OS_NAME_LENGTH - 1) : "unnamed thread";
  rec->priority = ClampPriority(priority);
  rec->spawned = true;
  rec->counted = true;
  rec->suspendRequested = true;
  rec->func = func;
  rec->data = data;
  UpdateAttention(rec.get());

  Core& c = core();
  std::unique_lock<KernelMutex> lk(c.m);
  if (c.live >= 4096) return B_NO_MORE_THREADS;
  rec->id = c.nextThreadId++;
  c.threads[rec->id] = rec;
  ++c.live;
  rec->waitKind = WaitKind::Gate;
  MarkBlocked(c, rec.get());

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Not the maker's policy: a real-time maker would otherwise pass SCHED_FIFO
  // on to a normal thread, unrecorded; the thread's own priority decides.
  sched_param normal{};
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
  pthread_attr_setschedparam(&attr, &normal);
  auto* arg = new StartArg{rec};
  // The quit signals are the application's signal watcher's to take: a
  // platform thread, which may wait in a raw futex call, never gets them.
  sigset_t quit, before;
  sigemptyset(&quit);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quit, &before);
  int rc = pthread_create(&rec->pthread, &attr, Trampoline, arg);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    MarkUnblocked(c, rec.get());
    --c.live;
    c.threads.erase(rec->id);
    return rc == EAGAIN ? B_NO_MORE_THREADS : platform_status_from_errno(rc);
  }
  return rec->id;
}

status_t resume_thread(thread_id thread) {
  Gate(Self());
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  ThreadRec* t = FindLive(c, thread);
  if (!t) return B_BAD_THREAD_ID;
  if (!t->suspendRequested) return B_BAD_THREAD_STATE;
  t->suspendRequested = false;
  UpdateAttention(t);
  if (t->waitKind == WaitKind::Gate) Wake(c, t);
  return B_OK;
}

status_t suspend_thread(thread_id thread) {
  ThreadRec* self = Self();
  Gate(self);
  {
    Core& c = core();
    std::lock_guard<KernelMutex> lk(c.m);
    ThreadRec* t = FindLive(c, thread);
    if (!t) return B_BAD_THREAD_ID;
    t->suspendRequested = true;
    UpdateAttention(t);
    if (t != self) return B_OK;
  }
  Gate(self);  // suspending oneself parks here until resumed
  return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue) {
  ThreadRec* self = Self();
  Gate(self);
  Core& c = core();
  std::unique_lock<KernelMutex> lk(c.m);
  auto it = c.threads.find(thread);
  if (it == c.threads.end()) return B_BAD_THREAD_ID;
  std::shared_ptr<ThreadRec> t = it->second;
  if (t.get() == self) return B_BAD_THREAD_ID;
  status_t st = B_OK;
  if (!t->ended) {
    if (t->suspendRequested) {
      t->suspendRequested = false;
      UpdateAttention(t.get());
      if (t->waitKind == WaitKind::Gate) Wake(c, t.get());
    }
    t->joiners.push_back(self);
    st = Block(lk, self, WaitKind::Join, B_INFINITE_TIMEOUT, [&] { return t->ended; });
    t->joiners.erase(std::find(t->joiners.begin(), t->joiners.end(), self));
  }
  if (st == kKilled) {
    lk.unlock();
    ExitCurrent(B_INTERRUPTED);
  }
  if (exitValue) *exitValue = t->exitValue;
  auto again = c.threads.find(thread);
  if (again != c.threads.end() && again->second == t) c.threads.erase(again);
  lk.unlock();
  Gate(self);
  return B_OK;
}

status_t set_thread_priority(thread_id thread, int32 newPriority) {
  Gate(Self());
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  ThreadRec* t = FindLive(c, thread);
  if (!t) return B_BAD_THREAD_ID;
  int32 old = t->priority;
  t->priority = ClampPriority(newPriority);
  ApplyPriority(c, t);  // the thread cannot end while we hold the lock
  return old;
}

status_t rename_thread(thread_id thread, const char* newName) {
  if (!newName) return B_BAD_VALUE;
  Gate(Self());
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  ThreadRec* t = FindLive(c, thread);
  if (!t) return B_BAD_THREAD_ID;
  t->name = std::string(newName).substr(0, B_OS_NAME_LENGTH - 1);
  SetHostName(t->pthread, t->name);
  return B_OK;
}

status_t get_thread_info(thread_id thread, thread_info* info) {
  if (!info) return B_BAD_VALUE;
  Gate(Self());
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  ThreadRec* t = FindLive(c, thread);
  if (!t) return B_BAD_THREAD_ID;
  memset(info, 0, sizeof *info);
  info->thread = t->id;
  info->team = getpid();
  CopyName(info->name, t->name);
  info->priority = t->priority;
  info->sem = -1;
  if (t->suspendRequested) {
    info->state = B_THREAD_SUSPENDED;
  } else {
    switch (t->waitKind) {
      case WaitKind::None: info->state = B_THREAD_RUNNING; break;
      case WaitKind::Gate: info->state = B_THREAD_SUSPENDED; break;
      case WaitKind::PortRead: info->state = B_THREAD_RECEIVING; break;
      case WaitKind::Sleep: info->state = B_THREAD_ASLEEP; break;
      case WaitKind::Sem:
        info->state = B_THREAD_WAITING;
        info->sem = t->waitSem;
        break;
      default: info->state = B_THREAD_WAITING; break;
    }
  }
  clockid_t cid;
  timespec ts;
  if (pthread_getcpuclockid(t->pthread, &cid) == 0 && clock_gettime(cid, &ts) == 0)
    info->user_time = bigtime_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
  info->stack_base = t->stackBase;
  info->stack_end = t->stackEnd;
  return B_OK;
}

thread_id find_thread(const char* name) {
  ThreadRec* self = Self();
  if (!name) return self->id;
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  thread_id best = B_NAME_NOT_FOUND;
  for (auto& [id, t] : c.threads)
    if (!t->ended && t->name == name && (best < 0 || id < best)) best = id;
  return best;
}

status_t kill_thread(thread_id thread) {
  ThreadRec* self = Self();
  {
    Core& c = core();
    std::lock_guard<KernelMutex> lk(c.m);
    ThreadRec* t = FindLive(c, thread);
    if (!t) return B_BAD_THREAD_ID;
    if (t != self) {
      t->killRequested = true;
      UpdateAttention(t);
      // Waits on other layers' conditions and host calls are left to finish.
      if (t->blocked && t->waitKind != WaitKind::Condition && t->waitKind != WaitKind::Scope)
        Wake(c, t);
      return B_OK;
    }
  }
  ExitCurrent(B_INTERRUPTED);
}

void exit_thread(status_t status) { ExitCurrent(status); }

status_t on_exit_thread(void (*callback)(void*), void* data) {
  if (!callback) return B_BAD_VALUE;
  ThreadRec* self = Self();
  std::lock_guard<KernelMutex> lk(core().m);
  self->exitCallbacks.emplace_back(callback, data);
  return B_OK;
}

status_t snooze_until(bigtime_t time, int /*timeBase*/) {
  ThreadRec* self = Self();
  Gate(self);
  status_t st;
  {
    Core& c = core();
    std::unique_lock<KernelMutex> lk(c.m);
    st = Block(lk, self, WaitKind::Sleep, time, [] { return false; });
  }
  AfterWait(self, st);
  return B_OK;
}

status_t snooze(bigtime_t microseconds) {
  ThreadRec* self = Self();
  Gate(self);
  if (microseconds <= 0) {
    sched_yield();
    return B_OK;
  }
  status_t st;
  {
    Core& c = core();
    std::unique_lock<KernelMutex> lk(c.m);
    bool noWait;
    bigtime_t deadline = DeadlineFor(c, B_RELATIVE_TIMEOUT, microseconds, &noWait);
    st = Block(lk, self, WaitKind::Sleep, deadline, [] { return false; });
  }
  AfterWait(self, st);
  return B_OK;
}

team_id current_team() { return getpid(); }

status_t kill_team(team_id team) {
  if (team <= 0) return B_BAD_TEAM_ID;
  if (kill(team, SIGKILL) != 0)
    return errno == ESRCH ? B_BAD_TEAM_ID : platform_status_from_errno(errno);
  return B_OK;
}
