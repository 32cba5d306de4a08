// The scoped blocks kept for the runtime's interface.
#include "RTXDebug.h"
#include "RTXProfile.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"

std::atomic<int> RTXBLOCK_Count{0};

RTXNoPreemptionBlock::RTXNoPreemptionBlock() : disabled(false) {
  // Only the block that finds preemption enabled turns it off, and only that one turns it on
  // again, so an inner block cannot end the protection of an outer one.
  if (RTXTask::NoPreemptionFlag() == 0) {
    RTXTask::DisablePreemption();
    disabled = true;
  }
  ++RTXBLOCK_Count;
}

RTXNoPreemptionBlock::~RTXNoPreemptionBlock() {
  --RTXBLOCK_Count;
  if (disabled) RTXTask::EnablePreemption();
}

RTXDebugBlock::RTXDebugBlock(char const* name) : name(name != nullptr ? name : "") {
  Printf("+ %s", this->name);
}

RTXDebugBlock::~RTXDebugBlock() { Printf("- %s", name); }

// The old level is read before the new one is set, so nested blocks restore the levels in reverse
// order.
RTXTraceBlock::RTXTraceBlock(int level) : savedLevel(RTXDebug::TraceLevel()) {
  RTXDebug::TraceLevel(level);
}

RTXTraceBlock::~RTXTraceBlock() { RTXDebug::TraceLevel(savedLevel); }

// Profiling that was already running is left running at the end; only a block that started it
// stops it.
RTXProfileBlock::RTXProfileBlock() : wasOn(RTXProfile::OnFlag() != 0) {
  if (!wasOn) RTXProfile::Start();
}

RTXProfileBlock::~RTXProfileBlock() {
  if (!wasOn) RTXProfile::Stop();
}

RTXTaskPriorityBlock::RTXTaskPriorityBlock(unsigned char priority, RTXTask* task)
    : task(task != nullptr ? task : RTXTask::ActiveTask()) {
  // Only a registered task can change its priority here; a plain thread keeps its own.
  if (this->task != nullptr) {
    savedPriority = this->task->Priority();
    this->task->Priority(priority);
  }
}

RTXTaskPriorityBlock::~RTXTaskPriorityBlock() {
  // The same test as in the constructor: without a task no priority was saved, so there is none to
  // restore.
  if (task != nullptr) task->Priority(savedPriority);
}
