// BLocker: the Support Kit's lock.
#include "platform/support/Locker.h"

BLocker::BLocker() : BLocker("BLocker") {}

BLocker::BLocker(const char* name)
    : fSem(create_sem(1, name ? name : "BLocker")), fOwner(-1), fCount(0) {}

BLocker::~BLocker() {
  if (fSem >= 0) delete_sem(fSem);
}

status_t BLocker::InitCheck() const { return fSem >= 0 ? B_OK : fSem; }

status_t BLocker::Acquire(bigtime_t timeout) {
  if (fSem < 0) return B_BAD_SEM_ID;
  thread_id me = find_thread(nullptr);
  // Only this thread ever stores its own id here, so a match cannot change under it, and nesting
  // needs no semaphore.
  if (fOwner.load() == me) {
    fCount.fetch_add(1);
    return B_OK;
  }
  // A negative time-out is treated as 0, which tries once without waiting.
  status_t st = timeout == B_INFINITE_TIMEOUT
                    ? acquire_sem(fSem)
                    : acquire_sem_etc(fSem, 1, B_RELATIVE_TIMEOUT, timeout < 0 ? 0 : timeout);
  if (st != B_OK) return st;
  fOwner.store(me);
  fCount.store(1);
  return B_OK;
}

bool BLocker::Lock() { return Acquire(B_INFINITE_TIMEOUT) == B_OK; }

status_t BLocker::LockWithTimeout(bigtime_t timeout) { return Acquire(timeout); }

void BLocker::Unlock() {
  if (fSem < 0) return;
  if (fOwner.load() != find_thread(nullptr)) return;
  // fetch_sub gives the count before the step: from 2 it returns here, still locked once.
  if (fCount.fetch_sub(1) > 1) return;
  fCount.store(0);
  // The owner is cleared before the release; afterwards this could wipe out the next holder's id.
  fOwner.store(-1);
  release_sem(fSem);
}

thread_id BLocker::LockingThread() const { return fOwner.load(); }

bool BLocker::IsLocked() const { return fSem >= 0 && fOwner.load() == find_thread(nullptr); }

int32 BLocker::CountLocks() const { return fOwner.load() >= 0 ? fCount.load() : 0; }
