// A counting signal that carries one 32-bit value from signaller to waiter.
#include "RTXEvent.h"

#include "RTXPool.h"
#include "RTXSemaphore.h"
#include "platform/kernel/OS.h"

RTXBeResPool* RTXEvent::eventPool = nullptr;

RTXEvent::RTXEvent(char const* name, bool unused, bool initiallySignalled)
    : semID(create_sem(initiallySignalled ? 1 : 0, name != nullptr ? name : "RTXEvent")),
      name(name),
      initialState(initiallySignalled),
      flag(unused) {
  // An event made before Init, or after Quit has cleared the pool, works as usual but cannot be
  // found by its id.
  if (semID >= 0 && eventPool != nullptr) {
    eventPool->ClaimID(semID, this);
    registered = true;
  }
}

RTXEvent::~RTXEvent() {
  // The map entry goes before the semaphore, so the pool never holds an id that the system could
  // already have given to another one.
  if (registered && eventPool != nullptr) eventPool->FreeID(semID);
  if (semID >= 0) delete_sem(semID);
}

int RTXEvent::Signal(int, unsigned int newValue) {
  // Stored before the release, so a woken waiter finds it. Two signals ahead of any wait leave two
  // wake-ups but only the later value.
  value.store(newValue, std::memory_order_release);
  return release_sem(semID) == B_OK ? 0 : -1;
}

int RTXEvent::Wait(int timeout) { return Wait(4, 1, nullptr, timeout); }

int RTXEvent::Wait(int, unsigned int, unsigned int* valueOut, int timeout) {
  status_t st;
  // Zero waits without limit and a negative timeout only polls. A positive one is handed on as
  // microseconds.
  if (timeout == 0)
    st = acquire_sem(semID);
  else
    st = acquire_sem_etc(semID, 1, B_RELATIVE_TIMEOUT,
                         timeout < 0 ? 0 : static_cast<bigtime_t>(timeout));
  // An empty poll and an expired wait give the caller the same code. Other failures, such as a
  // deleted semaphore, become -1.
  if (st == B_TIMED_OUT || st == B_WOULD_BLOCK) return B_TIMED_OUT;
  if (st != B_OK) return -1;
  if (valueOut != nullptr) *valueOut = value.load(std::memory_order_acquire);
  return 0;
}

RTXEvent* RTXEvent::GetEvent(int id) { return RTXPoolFind<RTXEvent>(eventPool, id); }

RTXEvent* RTXEvent::FindSuspendedTask(int threadID) {
  return static_cast<RTXEvent*>(RTXHeldByThread(eventPool, threadID));
}

void RTXEvent::Init() {
  if (eventPool == nullptr) eventPool = new RTXBeResPool("Event");
}

void RTXEvent::Quit() { RTXClosePool(eventPool); }
