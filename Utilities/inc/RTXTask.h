// Tasks: long-lived workers, one platform thread each, named "TAG:ClassName",
// found again by thread id through the "Task" registry.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

class RTXBeResPool;
class RTXSemaphore;
class RTXSystemTask;

class RTXTask {
 public:
  // One system tick: 291 Hz.
  static constexpr int kTickMicros = static_cast<int>(platform::kSystemTickMicros);
  static constexpr int kTicksPerSecond = 291;

  RTXTask(char const* name, unsigned char priority, int timeSlice, unsigned long stackSize);
  // Unregisters; a task with a thread of its own is suspended, asked to stop
  // and waited for. Never called from the task's own thread.
  virtual ~RTXTask();

  RTXTask(RTXTask const&) = delete;
  RTXTask& operator=(RTXTask const&) = delete;

  // The body: initialise, then while StopFlag() is 0 handle one unit of work.
  virtual void Main() = 0;

  // Creates the thread (suspended), registers it under its id and resumes it.
  static int Schedule(RTXTask* task);
  int Schedule() { return Schedule(this); }

  static void Init();
  static void Quit();

  // By thread id; each failure is reported and returned.
  static int Start(int threadID);
  static int Stop(int threadID);
  // Suspends every task but the system task; with wait also stops and joins them.
  static void StopAll(int wait);
  // Ends the thread of every registered task but the system task, also one
  // blocked in a wait that nothing will end: sets its stop flag, kills it (it
  // leaves at once when suspended or in a platform wait, else at its next
  // platform call) and waits for it. For the runtime's shut-down, after
  // StopAll(0); the task objects stay registered and with their owners.
  static void EndAll();
  // Suspends the calling thread until someone resumes it.
  static int Idle();

  int Start() { return Start(id); }
  int Stop() { return Stop(id); }
  int ID() const { return id.load(std::memory_order_acquire); }
  void ID(int newID) { id.store(newID, std::memory_order_release); }
  unsigned char Priority() const { return priority; }
  int Priority(unsigned char newPriority);
  int TimeSlice(int) { return 0; }
  char const* FullName() const { return name; }
  char const* TaskName() const { return tag != nullptr ? tag : ""; }
  long StackUsed() const { return StackUsed(id); }

  int StopFlag() const { return stopFlag.load(std::memory_order_acquire); }
  void StopFlag(int flag) { stopFlag.store(flag, std::memory_order_release); }

  static int ActiveID();
  static RTXTask* ActiveTask();
  // The calling task's tag, "RTX" for a thread that is no task.
  static char const* ActiveTaskName();
  static RTXTask* Task(int threadID);
  static int SystemID() { return systemID; }
  static int MaxTasks();
  // The registered tasks but the system task, in the order they were
  // scheduled (thread ids only grow): up to max of them into tasks; the
  // number registered.
  static int Registered(RTXTask** tasks, int max);

  // In system ticks; Sleep(0) returns at once.
  static int Sleep(int ticks);
  static int Sleepus(long long micros);

  // Kept for the runtime's interface; scheduling is the platform's.
  static int Reschedule() { return 0; }
  static int NoPreemptionFlag() { return 0; }
  static int EnablePreemption() { return 0; }
  static int DisablePreemption() { return 0; }

  // One status line into buf (at least kStatusLineSize bytes).
  static constexpr int kStatusLineSize = 256;
  int Status(char* buf);
  // Logs the status line of every registered task.
  static void Status();

  static int StackSize(int) { return 5120; }
  static int StackIndex(unsigned long size);
  static long StackUsed(int);

 protected:
  std::atomic<int32_t> stopFlag{0};

 private:
  friend class RTXSystemTask;
  static status_t Entry(void* self);

  // Set by Schedule after the thread exists, read by any task that posts to
  // this one (a command sent while the task is being started).
  std::atomic<int32_t> id{-1};
  std::atomic<uint8_t> priority;
  int32_t timeSlice;
  char* tag = nullptr;
  char const* name;
  uint32_t stackSize;
  bool registered = false;

  static int32_t systemID;
  static RTXSystemTask* systemTask;
  static RTXBeResPool* taskPool;
  static RTXSemaphore* taskSem;
};

// Stands for the thread that started the runtime; it has no thread of its own.
class RTXSystemTask : public RTXTask {
 public:
  RTXSystemTask() : RTXTask("SYS:System", 0, 0, 1024) {}
  void Main() override {}
};

// A thread around a plain function; not registered anywhere.
class RTXSimpleThread {
 public:
  typedef long (*Function)(void*);

  // Creates the thread at once, suspended.
  RTXSimpleThread(Function function, char const* name, int priority, void* argument);
  // Waits for the thread to end; does not stop it.
  virtual ~RTXSimpleThread();

  RTXSimpleThread(RTXSimpleThread const&) = delete;
  RTXSimpleThread& operator=(RTXSimpleThread const&) = delete;

  int Start();
  int Stop();
  int ID() const { return threadID; }

 private:
  static status_t Entry(void* self);

  int32_t threadID = -1;
  char const* name;
  int32_t priority;
  Function function;
  void* argument;
};
