// The runtime's locks: the recursive semaphore used everywhere.
#include "RTXSemaphore.h"

#include "RTXPool.h"

RTXSemaphore* RTXSemaphore::classSem = nullptr;
RTXBeResPool* RTXSemaphore::semPool = nullptr;

namespace {

// 0 waits for ever, -1 (or any other negative) does not wait.
status_t AcquireWithTimeout(sem_id sem, int timeout) {
  if (timeout == 0) return acquire_sem(sem);
  bigtime_t t = timeout < 0 ? 0 : static_cast<bigtime_t>(timeout);
  return acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, t);
}

}  // namespace

RTXSemaphore::RTXSemaphore(char const* name) : semID(create_sem(1, name)), name(name) {
  if (semID >= 0 && semPool != nullptr) {
    semPool->ClaimID(semID, this);
    registered = true;
  }
}

// The int only selects this overload, which does not register the semaphore. Init needs it for the
// lock that the pool itself is built on.
RTXSemaphore::RTXSemaphore(int, char const* name) : semID(create_sem(1, name)), name(name) {}

RTXSemaphore::~RTXSemaphore() {
  if (registered && semPool != nullptr) semPool->FreeID(semID);
  if (semID >= 0) delete_sem(semID);
}

// Returns 0 once held, or the failing status. A nested call by the holder succeeds at once,
// whatever the timeout.
int RTXSemaphore::Wait(int timeout, unsigned long) {
  thread_id self = find_thread(nullptr);
  // Only the holder ever writes its own id here, so seeing it means we hold it.
  if (owner.load(std::memory_order_acquire) == self) {
    ++count;
    return 0;
  }
  status_t st = AcquireWithTimeout(semID, timeout);
  if (st != B_OK) return st;
  owner.store(self, std::memory_order_release);
  count = 1;
  return 0;
}

// To be called by the holder, once for each successful Wait. After two Waits the first Signal only
// lowers count to 1, and the second releases the semaphore.
int RTXSemaphore::Signal() {
  if (--count > 0) return 0;
  count = 0;
  // The owner is cleared while the semaphore is still held, since the next holder writes its own
  // id as soon as it gets in.
  owner.store(0, std::memory_order_release);
  return release_sem(semID);
}

RTXSemaphore* RTXSemaphore::GetSemaphore(int id) { return RTXPoolFind<RTXSemaphore>(semPool, id); }

RTXSemaphore* RTXSemaphore::FindSuspendedTask(int threadID) {
  return static_cast<RTXSemaphore*>(RTXHeldByThread(semPool, threadID));
}

void RTXSemaphore::Init() {
  if (semPool != nullptr) return;
  // The order matters: classSem is the pool's lock and must exist first, and having been made
  // without registration it is claimed by hand afterwards.
  classSem = new RTXSemaphore(0, "SemClass");
  semPool = new RTXBeResPool(classSem, "Semaphore");
  semPool->ClaimID(classSem->ID(), classSem);
}

void RTXSemaphore::Quit() {
  if (semPool == nullptr) return;
  // The pool's destructor takes classSem, so the pool has to go before the semaphore does.
  RTXClosePool(semPool);
  delete classSem;
  classSem = nullptr;
}

// ---- RTXSemaphoreBlock ---------------------------------------------------------

RTXSemaphoreBlock::RTXSemaphoreBlock(RTXSemaphore* sem, int timeout) : semaphore(sem), status(1) {
  if (semaphore != nullptr) status = semaphore->Wait(timeout, 0);
}

RTXSemaphoreBlock::~RTXSemaphoreBlock() {
  // Signals only after a successful Wait. With a null semaphore status stays 1, and after a
  // time-out it holds the error, so nothing is released that was never taken.
  if (semaphore != nullptr && status == 0) semaphore->Signal();
}
