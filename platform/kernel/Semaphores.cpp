// Counting semaphores. Waiters are served in arrival order; a release hands
// the count straight to the waiters it satisfies, so nothing is lost between
// a release and a later wait and no newcomer overtakes a waiter.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/Core.h"
#include "platform/kernel/OS.h"
#include "platform/kernel/Waitable.h"

using namespace platform::kernel;

namespace {

struct Sem {
  sem_id id;
  std::string name;
  Counter counter;
  thread_id latestHolder = -1;
  // Lent by SemaphoreReadyFd: an eventfd kept readable while the count is
  // above zero (under the kernel lock, so it never lags a change).
  int readyFd = -1;
  bool readySet = false;
};

void SyncReady(Sem& s) {
  if (s.readyFd < 0) return;
  bool want = s.counter.count - s.counter.WaitingNeed() > 0;
  if (want == s.readySet) return;
  uint64_t v = 1;
  if (want) {
    if (write(s.readyFd, &v, sizeof v) < 0) return;
  } else {
    if (read(s.readyFd, &v, sizeof v) < 0) return;
  }
  s.readySet = want;
}

struct SemTable {
  std::unordered_map<sem_id, std::shared_ptr<Sem>> sems;
  sem_id nextId = 1;
};

SemTable& table() {
  static SemTable* t = new SemTable;
  return *t;
}

constexpr int32 kMaxSems = 65536;

std::shared_ptr<Sem> Find(sem_id id) {
  auto& t = table();
  auto it = t.sems.find(id);
  return it == t.sems.end() ? nullptr : it->second;
}

}  // namespace

namespace platform::kernel {
int32 SemCount() { return int32(table().sems.size()); }
}  // namespace platform::kernel

sem_id create_sem(int32 count, const char* name) {
  if (count < 0) return B_BAD_VALUE;
  std::lock_guard<KernelMutex> lk(core().m);
  auto& t = table();
  if (t.sems.size() >= size_t(kMaxSems)) return B_NO_MORE_SEMS;
  auto s = std::make_shared<Sem>();
  s->id = t.nextId++;
  s->name = name ? std::string(name).substr(0, B_OS_NAME_LENGTH - 1) : "";
  s->counter.count = count;
  t.sems[s->id] = s;
  return s->id;
}

status_t delete_sem(sem_id sem) {
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  auto s = Find(sem);
  if (!s) return B_BAD_SEM_ID;
  table().sems.erase(sem);
  CounterFail(c, s->counter, B_BAD_SEM_ID, false);
  if (s->readyFd >= 0) {
    // Readable for good, so a poller wakes and finds the semaphore gone.
    uint64_t v = 1;
    if (!s->readySet && write(s->readyFd, &v, sizeof v) < 0) {
    }
    close(s->readyFd);
    s->readyFd = -1;
  }
  return B_OK;
}

status_t acquire_sem(sem_id sem) { return acquire_sem_etc(sem, 1, 0, 0); }

status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout) {
  if (count < 1) return B_BAD_VALUE;
  ThreadRec* self = Self();
  Gate(self);
  status_t st;
  {
    Core& c = core();
    std::unique_lock<KernelMutex> lk(c.m);
    auto s = Find(sem);
    if (!s) return B_BAD_SEM_ID;
    bool noWait;
    bigtime_t deadline = DeadlineFor(c, flags, timeout, &noWait);
    self->waitSem = sem;
    st = CounterAcquire(lk, s->counter, self, count, noWait, deadline, WaitKind::Sem);
    self->waitSem = -1;
    if (st == B_OK) s->latestHolder = self->id;
    SyncReady(*s);
  }
  return AfterWait(self, st);
}

status_t release_sem(sem_id sem) { return release_sem_etc(sem, 1, 0); }

status_t release_sem_etc(sem_id sem, int32 count, uint32 /*flags*/) {
  if (count < 1) return B_BAD_VALUE;
  Gate(Self());
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  auto s = Find(sem);
  if (!s) return B_BAD_SEM_ID;
  CounterRelease(c, s->counter, count);
  SyncReady(*s);
  return B_OK;
}

status_t get_sem_count(sem_id sem, int32* threadCount) {
  if (!threadCount) return B_BAD_VALUE;
  std::lock_guard<KernelMutex> lk(core().m);
  auto s = Find(sem);
  if (!s) return B_BAD_SEM_ID;
  // With waiters the count goes negative by what they wait for.
  *threadCount = int32(s->counter.count - s->counter.WaitingNeed());
  return B_OK;
}

status_t get_sem_info(sem_id sem, sem_info* info) {
  if (!info) return B_BAD_VALUE;
  std::lock_guard<KernelMutex> lk(core().m);
  auto s = Find(sem);
  if (!s) return B_BAD_SEM_ID;
  memset(info, 0, sizeof *info);
  info->sem = s->id;
  info->team = getpid();
  CopyName(info->name, s->name);
  info->count = int32(s->counter.count - s->counter.WaitingNeed());
  info->latest_holder = s->latestHolder;
  return B_OK;
}

int platform::SemaphoreReadyFd(sem_id sem) {
  std::lock_guard<KernelMutex> lk(core().m);
  auto s = Find(sem);
  if (!s) return B_BAD_SEM_ID;
  if (s->readyFd < 0) {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return platform_status_from_errno(errno);
    s->readyFd = fd;
    s->readySet = false;
    SyncReady(*s);
  }
  int d = fcntl(s->readyFd, F_DUPFD_CLOEXEC, 0);
  return d < 0 ? platform_status_from_errno(errno) : d;
}
