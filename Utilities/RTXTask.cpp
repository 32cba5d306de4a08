// Tasks: long-lived workers, one platform thread each, named "TAG:ClassName".
#include "RTXTask.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "RTXDebug.h"
#include "RTXPool.h"
#include "RTXSemaphore.h"

// Each task object is bound to one spawned thread, whose id is both the task's id and its key in
// taskPool. Init makes the calling thread the system task and creates the pool and its semaphore;
// Schedule then spawns, registers and resumes a thread that runs Main. A body is asked to end
// through StopFlag, which it has to poll. Quit takes the shared state down again, while
// RTXSimpleThread works without the registry.
int32_t RTXTask::systemID = 0;
RTXSystemTask* RTXTask::systemTask = nullptr;
RTXBeResPool* RTXTask::taskPool = nullptr;
RTXSemaphore* RTXTask::taskSem = nullptr;

namespace {

// The task whose thread this is, set when the thread starts. The log prefix
// asks for it on every line, so it must not take the registry's lock.
thread_local RTXTask* tlsTask = nullptr;
// A copy of systemTask that ActiveTask can read from another thread without a lock.
std::atomic<RTXTask*> gSystemTask{nullptr};

char const* StateWord(thread_state state) {
  switch (state) {
    case B_THREAD_RUNNING: return "Running";
    case B_THREAD_READY: return "Ready";
    case B_THREAD_RECEIVING: return "Receiving";
    case B_THREAD_ASLEEP: return "Asleep";
    case B_THREAD_SUSPENDED: return "Suspended";
    case B_THREAD_WAITING: return "Waiting";
  }
  return "??";
}

char const* NameOf(int threadID) {
  RTXTask* task = RTXTask::Task(threadID);
  return task != nullptr ? task->FullName() : nullptr;
}

// The registered tasks that pass `keep`, collected under the registry's lock
// so they can be worked on after it is released (a task being joined may
// still look others up).
template <class Keep>
std::vector<RTXTask*> Snapshot(RTXBeResPool* pool, Keep keep) {
  // These are bare pointers that keep no task alive, so none of the tasks may be deleted while the
  // caller works through the list.
  std::vector<RTXTask*> tasks;
  RTXWalkPool(pool, [&](unsigned long, void* value) {
    RTXTask* task = static_cast<RTXTask*>(value);
    if (task != nullptr && keep(task)) tasks.push_back(task);
    return false;
  });
  return tasks;
}

}  // namespace

RTXTask::RTXTask(char const* name, unsigned char priority, int timeSlice, unsigned long stackSize)
    : priority(priority),
      timeSlice(timeSlice),
      name(name != nullptr ? name : "?UnknownTask?"),
      stackSize(static_cast<uint32_t>(stackSize)) {
  // The tag is at most three characters from before the colon: "TMR:RTXTimer" gives "TMR", and a
  // longer prefix is cut. The name itself is kept as a pointer, so its string must outlive the
  // task.
  char const* colon = std::strchr(this->name, ':');
  if (colon != nullptr) {
    size_t n = static_cast<size_t>(colon - this->name);
    if (n > 3) n = 3;
    tag = new char[n + 1];
    std::memcpy(tag, this->name, n);
    tag[n] = '\0';
  }
}

// Unregisters first, so that lookups stop finding a task that is going away, then joins its
// thread. A derived part is already destroyed by now, so a class whose Main uses its own members
// must join in its own destructor, as RTXTimerTask does.
RTXTask::~RTXTask() {
  if (registered && taskPool != nullptr) taskPool->FreeID(id);
  registered = false;
  bool isSystem = this == static_cast<RTXTask*>(systemTask);
  // The system task's thread was not spawned here and must not be joined, and a thread that waited
  // for itself would never return.
  if (!isSystem && id >= 0 && id != find_thread(nullptr)) {
    // Waiting resumes a suspended thread, so the body sees the flag at its next turn.
    suspend_thread(id);
    StopFlag(1);
    status_t exitValue = 0;
    wait_for_thread(id, &exitValue);
  }
  delete[] tag;
}

status_t RTXTask::Entry(void* self) {
  RTXTask* task = static_cast<RTXTask*>(self);
  if (task->registered) tlsTask = task;
  task->Main();
  tlsTask = nullptr;
  return 1;
}

int RTXTask::Schedule(RTXTask* task) {
  // Held throughout, so two callers cannot both find id unset and spawn a thread for the same
  // task.
  RTXSemaphoreBlock block(taskSem);
  if (task == nullptr) {
    Printf("INVALID TASK!");
    return 0;
  }
  if (task->id >= 0) {
    // A second thread for the same object would run Main twice.
    Printf("INVALID TASK! %s already scheduled", task->FullName());
    return B_NOT_ALLOWED;
  }
  // A spawned thread starts suspended. That leaves time to set registered and id before Entry
  // reads them; resuming earlier could leave tlsTask unset for the whole run.
  thread_id tid = spawn_thread(&RTXTask::Entry, task->FullName(), task->Priority(), task);
  if (tid < 0) return tid;
  if (taskPool != nullptr) {
    taskPool->ClaimID(tid, task);
    // Looked up again because the claim may not have taken effect; the destructor must free only
    // an id that the pool really holds for this task.
    task->registered = taskPool->Find(tid) == task;
  }
  task->id = tid;
  return resume_thread(tid);
}

void RTXTask::Init() {
  if (taskPool != nullptr) return;
  systemID = find_thread(nullptr);
  systemTask = new RTXSystemTask();
  systemTask->id = systemID;
  taskPool = new RTXBeResPool("Task");
  taskPool->ClaimID(systemID, systemTask);
  systemTask->registered = true;
  // Published last, so a thread that sees the pointer also sees systemID and the finished object.
  gSystemTask.store(systemTask, std::memory_order_release);
  taskSem = new RTXSemaphore("RTXTask");
}

void RTXTask::Quit() {
  if (taskPool == nullptr) return;
  delete taskSem;
  taskSem = nullptr;
  gSystemTask.store(nullptr, std::memory_order_release);
  // The order matters: gSystemTask is already null, so ActiveTask cannot hand out the dying
  // object. systemTask must still point to it during the delete, because the destructor compares
  // against it to skip the join, and the pool must still be open to take the id back.
  RTXSystemTask* sys = systemTask;
  delete sys;  // only unregisters
  systemTask = nullptr;
  RTXClosePool(taskPool);
}

int RTXTask::Start(int threadID) {
  status_t st = resume_thread(threadID);
  RTXDebug::Report(st, "RTXTask::Start", NameOf(threadID));
  return st;
}

int RTXTask::Stop(int threadID) {
  // Halts the thread where it stands without setting StopFlag, so Start can continue it.
  status_t st = suspend_thread(threadID);
  RTXDebug::Report(st, "RTXTask::Stop", NameOf(threadID));
  return st;
}

// Without wait, the threads are just left suspended. With it, each is flagged and joined, so a
// body that does not poll StopFlag blocks this call. It belongs on the system task's thread, which
// the snapshot leaves out, since a task calling it would suspend itself.
void RTXTask::StopAll(int wait) {
  if (taskPool == nullptr) return;
  std::vector<RTXTask*> const tasks =
      Snapshot(taskPool, [](RTXTask* task) { return task != systemTask; });
  for (RTXTask* task : tasks) {
    Printf("Stopping %s TID=%02xH\n", task->FullName(), task->ID());
    suspend_thread(task->ID());
    if (wait) {
      task->StopFlag(1);
      status_t exitValue = 0;
      wait_for_thread(task->ID(), &exitValue);
    }
  }
}

void RTXTask::EndAll() {
  if (taskPool == nullptr) return;
  std::vector<RTXTask*> const tasks =
      Snapshot(taskPool, [](RTXTask* task) { return task != systemTask; });
  thread_id self = find_thread(nullptr);
  for (RTXTask* task : tasks) {
    // Killing the caller's own thread would end this loop early, and a negative id has no thread.
    if (task->ID() < 0 || task->ID() == self) continue;
    task->StopFlag(1);
    // Does not depend on the body polling its flag; the wait then makes sure the thread is gone
    // before the next one is handled.
    kill_thread(task->ID());
    status_t exitValue = 0;
    wait_for_thread(task->ID(), &exitValue);
  }
}

int RTXTask::Idle() { return suspend_thread(find_thread(nullptr)); }

int RTXTask::Priority(unsigned char newPriority) {
  // Before Schedule the value is only stored, for spawn_thread to use later. It stays stored even
  // if the platform rejects the change and 1 is returned.
  priority = newPriority;
  if (id < 0) return 0;
  status_t st = set_thread_priority(id, newPriority);
  if (st < 0) {
    RTXDebug::Report(st, "RTXTask::Priority", name);
    return 1;
  }
  return 0;
}

int RTXTask::ActiveID() { return find_thread(nullptr); }

RTXTask* RTXTask::ActiveTask() {
  if (tlsTask != nullptr) return tlsTask;
  // The system task's thread never passes through Entry, so it has no tlsTask and is recognised by
  // its id. Threads outside the registry get null.
  RTXTask* sys = gSystemTask.load(std::memory_order_acquire);
  if (sys != nullptr && find_thread(nullptr) == systemID) return sys;
  return nullptr;
}

char const* RTXTask::ActiveTaskName() {
  RTXTask* task = ActiveTask();
  return task != nullptr ? task->TaskName() : "RTX";
}

RTXTask* RTXTask::Task(int threadID) { return RTXPoolFind<RTXTask>(taskPool, threadID); }

// Returns the full count even when it exceeds max: with five tasks and max 3, the three lowest ids
// are stored and 5 is returned.
int RTXTask::Registered(RTXTask** tasks, int max) {
  if (taskPool == nullptr) return 0;
  std::vector<RTXTask*> all = Snapshot(taskPool, [](RTXTask* task) { return task != systemTask; });
  std::sort(all.begin(), all.end(), [](RTXTask* a, RTXTask* b) { return a->ID() < b->ID(); });
  for (int i = 0; i < max && i < static_cast<int>(all.size()); ++i)
    tasks[i] = all[static_cast<size_t>(i)];
  return static_cast<int>(all.size());
}

int RTXTask::MaxTasks() { return taskPool != nullptr ? taskPool->Size() : 0; }

int RTXTask::Sleep(int ticks) {
  if (ticks <= 0) return 0;
  // Widened before multiplying, so a long sleep does not overflow int.
  status_t st = snooze(static_cast<bigtime_t>(ticks) * kTickMicros);
  if (st != B_OK) {
    RTXTask* task = ActiveTask();
    RTXDebug::Report(st, "RTXTask::Sleep", task != nullptr ? task->FullName() : nullptr);
  }
  return st;
}

int RTXTask::Sleepus(long long micros) {
  if (micros <= 0) return 0;
  return snooze(static_cast<bigtime_t>(micros));
}

int RTXTask::Status(char* buf) {
  thread_info info;
  status_t st = get_thread_info(id, &info);
  if (st != B_OK) {
    RTXDebug::Report(st, "RTXTask::Status", name);
    std::snprintf(buf, kStatusLineSize, "ID=%02x BAD!", ID());
    return st;
  }
  int n =
      std::snprintf(buf, kStatusLineSize, "Task %02x:%-s Pri%02x Stack[%04lx] %s", ID(), TaskName(),
                    Priority(), static_cast<unsigned long>(StackUsed()), StateWord(info.state));
  // snprintf returns the length it wanted, so n at or above the buffer size means the line was cut
  // and buf + n would lie outside it.
  if (info.state == B_THREAD_WAITING && n >= 0 && n < kStatusLineSize) {
    RTXSemaphore* sem = RTXSemaphore::FindSuspendedTask(id);
    if (sem != nullptr)
      std::snprintf(buf + n, static_cast<size_t>(kStatusLineSize - n), " S[%02x:%s:TID%02x]",
                    sem->ID(), sem->Name() != nullptr ? sem->Name() : "", sem->TaskID());
  }
  return 0;
}

void RTXTask::Status() {
  if (taskPool == nullptr) return;
  RTXNoPreemptionBlock noPreemption;
  std::vector<RTXTask*> const tasks =
      Snapshot(taskPool, [](RTXTask* task) { return task->ID() != 0; });
  // The filter above keeps the system task, so it is listed as well.
  char line[kStatusLineSize];
  for (RTXTask* task : tasks) {
    task->Status(line);
    Printf("%s", line);
  }
}

int RTXTask::StackIndex(unsigned long size) {
  if (size >= 5120) return 2;
  if (size >= 2048) return 1;
  return 0;
}

// The calling thread's stack in use, from its top down to here.
long RTXTask::StackUsed(int) {
  thread_info info;
  if (get_thread_info(find_thread(nullptr), &info) != B_OK || info.stack_end == nullptr) return 0;
  // The stack grows downwards, so the distance from its upper end to this local is the depth in
  // use: an end of 0x8000 and a local at 0x7C00 give 1024 bytes.
  char here = 0;
  long used = static_cast<long>(static_cast<char*>(info.stack_end) - &here);
  return used > 0 ? used : 0;
}

// ---- RTXSimpleThread -------------------------------------------------------------

RTXSimpleThread::RTXSimpleThread(Function function, char const* name, int priority, void* argument)
    : name(name), priority(priority), function(function), argument(argument) {
  // Spawned last, once the fields Entry reads are set, and suspended until Start. A failed spawn
  // leaves a negative id, which makes Start, Stop and the destructor do nothing.
  threadID = spawn_thread(&RTXSimpleThread::Entry, name, priority, this);
}

RTXSimpleThread::~RTXSimpleThread() {
  if (threadID >= 0) {
    status_t exitValue = 0;
    // Entry reads its function and argument from this object, so the thread must finish first.
    // Waiting also resumes a thread that was never started, so its function still runs.
    wait_for_thread(threadID, &exitValue);
  }
}

status_t RTXSimpleThread::Entry(void* self) {
  RTXSimpleThread* t = static_cast<RTXSimpleThread*>(self);
  return static_cast<status_t>(t->function(t->argument));
}

int RTXSimpleThread::Start() { return threadID >= 0 ? resume_thread(threadID) : 0; }

int RTXSimpleThread::Stop() { return threadID >= 0 ? suspend_thread(threadID) : 0; }
