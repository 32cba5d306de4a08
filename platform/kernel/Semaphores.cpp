// Counting semaphores. Waiters are served in arrival order; a release hands
// the count straight to the waiters it satisfies, so nothing is lost between
// a release and a later wait and no newcomer overtakes a waiter.
#include <unistd.h>

#include <cstring>

#include "platform/kernel/Core.h"
#include "platform/kernel/OS.h"

using namespace platform::kernel;

namespace {

struct Sem {
  sem_id id;
  std::string name;
  Counter counter;
  thread_id latestHolder = -1;
};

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
int32 SemCount() {
  return int32(table().sems.size());
}
}  // namespace platform::kernel

sem_id create_sem(int32 count, const char* name) {
  if (count < 0) return B_BAD_VALUE;
  std::lock_guard<std::mutex> lk(core().m);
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
  std::lock_guard<std::mutex> lk(c.m);
  auto s = Find(sem);
  if (!s) return B_BAD_SEM_ID;
  table().sems.erase(sem);
  CounterFail(c, s->counter, B_BAD_SEM_ID, false);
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
    std::unique_lock<std::mutex> lk(c.m);
    auto s = Find(sem);
    if (!s) return B_BAD_SEM_ID;
    bool noWait;
    bigtime_t deadline = DeadlineFor(c, flags, timeout, &noWait);
    self->waitSem = sem;
    st = CounterAcquire(lk, s->counter, self, count, noWait, deadline, WaitKind::Sem);
    self->waitSem = -1;
    if (st == B_OK) s->latestHolder = self->id;
  }
  return AfterWait(self, st);
}

status_t release_sem(sem_id sem) { return release_sem_etc(sem, 1, 0); }

status_t release_sem_etc(sem_id sem, int32 count, uint32 /*flags*/) {
  if (count < 1) return B_BAD_VALUE;
  Gate(Self());
  Core& c = core();
  std::lock_guard<std::mutex> lk(c.m);
  auto s = Find(sem);
  if (!s) return B_BAD_SEM_ID;
  CounterRelease(c, s->counter, count);
  return B_OK;
}

status_t get_sem_count(sem_id sem, int32* threadCount) {
  if (!threadCount) return B_BAD_VALUE;
  std::lock_guard<std::mutex> lk(core().m);
  auto s = Find(sem);
  if (!s) return B_BAD_SEM_ID;
  // With waiters the count goes negative by what they wait for.
  *threadCount = int32(s->counter.count - s->counter.WaitingNeed());
  return B_OK;
}

status_t get_sem_info(sem_id sem, sem_info* info) {
  if (!info) return B_BAD_VALUE;
  std::lock_guard<std::mutex> lk(core().m);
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
