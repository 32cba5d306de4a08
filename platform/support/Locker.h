// BLocker: the Support Kit's lock. Re-entrant for the thread that holds it
// (every Lock must be matched by an Unlock), built on a kernel semaphore so
// that its waits count as blocked for the platform clock and its time-outs
// run in platform time.
#pragma once

#include <atomic>

#include "platform/kernel/OS.h"

class BLocker {
 public:
  BLocker();
  explicit BLocker(const char* name);
  ~BLocker();
  BLocker(const BLocker&) = delete;
  BLocker& operator=(const BLocker&) = delete;

  // B_OK when the semaphore behind the lock exists.
  status_t InitCheck() const;

  // Waits as long as it takes; false when the lock is unusable (its semaphore
  // is missing or was deleted while waiting).
  bool Lock();
  // Relative time-out in microseconds: B_OK, B_WOULD_BLOCK (time-out 0 and the
  // lock is held elsewhere), B_TIMED_OUT, or B_BAD_SEM_ID when unusable.
  status_t LockWithTimeout(bigtime_t timeout);
  // Only the holder unlocks; an Unlock by any other thread is ignored.
  void Unlock();

  // The thread holding the lock, or -1 when it is free.
  thread_id LockingThread() const;
  // True when the calling thread holds the lock.
  bool IsLocked() const;
  // Nesting depth of the current holder (0 when free).
  int32 CountLocks() const;
  sem_id Sem() const { return fSem; }

 private:
  status_t Acquire(bigtime_t timeout);

  sem_id fSem;
  // Written only by the holder while it holds the semaphore; read by others.
  std::atomic<thread_id> fOwner;
  std::atomic<int32> fCount;
};
