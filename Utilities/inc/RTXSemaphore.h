// The runtime's locks: the recursive semaphore used everywhere, the block that
// holds one for a scope, and the other scoped blocks of the runtime.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel/OS.h"

class RTXBeResPool;
class RTXTask;

// Recursive binary lock over a platform semaphore. Re-entry by the owner only
// counts; the last Signal releases it.
class RTXSemaphore {
 public:
  explicit RTXSemaphore(char const* name);
  // Not registered: only the registry's own lock ("SemClass") is made this way.
  RTXSemaphore(int unused, char const* name);
  ~RTXSemaphore();

  RTXSemaphore(RTXSemaphore const&) = delete;
  RTXSemaphore& operator=(RTXSemaphore const&) = delete;

  // Time-out in microseconds: 0 waits for ever, -1 does not wait.
  int Wait(int timeout = 0, unsigned long unused = 0);
  int Signal();

  int ID() const { return semID; }
  char const* Name() const { return name; }
  int TaskID() const { return owner.load(std::memory_order_acquire); }
  void TraceFlag(int flag) { traceFlag = flag; }

  static RTXSemaphore* GetSemaphore(int id);
  static RTXSemaphore* FindSuspendedTask(int threadID);

  static void Init();
  static void Quit();

 private:
  int32_t semID;
  char const* name;
  int32_t traceFlag = 0;
  std::atomic<int32_t> owner{0};
  int32_t count = 0;
  bool registered = false;

  static RTXSemaphore* classSem;
  static RTXBeResPool* semPool;
};

// Holds a semaphore from construction to the end of the scope, when the wait
// succeeded.
class RTXSemaphoreBlock {
 public:
  RTXSemaphoreBlock(RTXSemaphore* sem, int timeout = 0);
  ~RTXSemaphoreBlock();

  RTXSemaphoreBlock(RTXSemaphoreBlock const&) = delete;
  RTXSemaphoreBlock& operator=(RTXSemaphoreBlock const&) = delete;

  // 0 when the block holds the semaphore, 1 without a semaphore, else the
  // failure status of the wait.
  int NotLockedFlag() const { return status; }

 private:
  RTXSemaphore* semaphore;
  int32_t status;
};

// ---- scoped blocks kept for the runtime's interface --------------------------

class RTXCriticalBlock {
 public:
  explicit RTXCriticalBlock(int unused = 0) { (void)unused; }
  int Enable() { return 0; }
  int Disable() { return 0; }
};

// Open no-preemption blocks.
extern std::atomic<int> RTXBLOCK_Count;

class RTXNoPreemptionBlock {
 public:
  RTXNoPreemptionBlock();
  ~RTXNoPreemptionBlock();
  RTXNoPreemptionBlock(RTXNoPreemptionBlock const&) = delete;
  RTXNoPreemptionBlock& operator=(RTXNoPreemptionBlock const&) = delete;

 private:
  bool disabled;
};

// Logs "+ name" on entry and "- name" on exit.
class RTXDebugBlock {
 public:
  explicit RTXDebugBlock(char const* name);
  ~RTXDebugBlock();
  RTXDebugBlock(RTXDebugBlock const&) = delete;
  RTXDebugBlock& operator=(RTXDebugBlock const&) = delete;

 private:
  char const* name;
};

// Sets the debug trace level for a scope.
class RTXTraceBlock {
 public:
  explicit RTXTraceBlock(int level);
  ~RTXTraceBlock();
  RTXTraceBlock(RTXTraceBlock const&) = delete;
  RTXTraceBlock& operator=(RTXTraceBlock const&) = delete;

 private:
  int savedLevel;
};

class RTXProfileBlock {
 public:
  RTXProfileBlock();
  ~RTXProfileBlock();
  RTXProfileBlock(RTXProfileBlock const&) = delete;
  RTXProfileBlock& operator=(RTXProfileBlock const&) = delete;

 private:
  bool wasOn;
};

class RTXCharBlock {
 public:
  RTXCharBlock(int a, int b, char c, char d) : a(a), b(b), c(c), d(d) {}

 private:
  [[maybe_unused]] int32_t a;
  [[maybe_unused]] int32_t b;
  [[maybe_unused]] char c;
  [[maybe_unused]] char d;
};

// Runs a scope at another priority; a null task means the calling task.
class RTXTaskPriorityBlock {
 public:
  explicit RTXTaskPriorityBlock(unsigned char priority, RTXTask* task = nullptr);
  ~RTXTaskPriorityBlock();
  RTXTaskPriorityBlock(RTXTaskPriorityBlock const&) = delete;
  RTXTaskPriorityBlock& operator=(RTXTaskPriorityBlock const&) = delete;

 private:
  uint8_t savedPriority = 0;
  RTXTask* task;
};
