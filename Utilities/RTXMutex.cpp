// A second recursive lock, with millisecond time-outs, for the string class.
#include "RTXMutex.h"

#include "RTXException.h"
#include "platform/kernel/OS.h"

RTXMutex::RTXMutex(bool nonRecursive)
    : semID(create_sem(1, "Some RTXMutex")), nonRecursive(nonRecursive) {
  // A failed create_sem leaves its negative status in semID. Going through uint32_t keeps the
  // upper half zero, a form ConvertOSError accepts.
  if (semID < 0)
    throw RTXSystemException(
        ConvertOSError(static_cast<unsigned long>(static_cast<uint32_t>(semID))));
}

RTXMutex::~RTXMutex() { delete_sem(semID); }

// Milliseconds, where 0 tries once without waiting and only kForever is unlimited; RTXSemaphore
// reads 0 the other way round. Returns 0, -2 on time-out or -1.
int RTXMutex::Lock(unsigned long timeoutMs) {
  thread_id self = find_thread(nullptr);
  // Only this thread ever stores its own id, so a match proves that it holds the lock and may
  // touch count.
  if (!nonRecursive && owner.load(std::memory_order_acquire) == self) {
    ++count;
    return 0;
  }
  status_t st;
  if (timeoutMs == kForever)
    st = acquire_sem(semID);
  else
    st = acquire_sem_etc(semID, 1, B_RELATIVE_TIMEOUT, static_cast<bigtime_t>(timeoutMs) * 1000);
  if (st == B_TIMED_OUT || st == B_WOULD_BLOCK) return -2;
  if (st != B_OK) return -1;
  owner.store(self, std::memory_order_release);
  count = 1;
  return 0;
}

int RTXMutex::Unlock() {
  if (!nonRecursive && --count > 0) return 0;
  count = 0;
  // Cleared before the release; afterwards it could wipe out the id of the next holder.
  owner.store(0, std::memory_order_release);
  return release_sem(semID) == B_OK ? 0 : -1;
}

long RTXMutex::AtomicIncrement(long* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

long RTXMutex::AtomicDecrement(long* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
