// The track library's locks: a re-entrant mutex over the platform's BLocker.
#include "file/ra2424/OsMutex.h"

#include <cstdlib>
#include <new>

#include "RTXDebug.h"

// Implements the locks declared in the header on kernel primitives. The priority mutex wraps the
// plain mutex: it raises the calling thread before taking the lock and puts the old priority back
// after the outermost release, keeping its bookkeeping in a record that the lock itself protects.
// The critical section forwards to a plain mutex it owns. The event uses two semaphores, one
// guarding its flags and one on which the waiter sleeps, so that a set and a wait agree under the
// guard on who delivers the signal.
const int32 g_thread_priorities[6] = {1, 5, 10, 15, 20, 90};

// Out-of-range steps are clamped to the table's ends: -1 gives 1, and 9 gives 90.
int32 MapToBeOSPriority(SimpleThreadPriority priority) {
  int p = static_cast<int>(priority);
  if (p < 0) p = 0;
  if (p > 5) p = 5;
  return g_thread_priorities[p];
}

// ---- CMutex ---------------------------------------------------------------------

CMutex::CMutex(char*, CMutexResult* result) : mOsData(new CMutexOsData) {
  if (result) *result = 0;
}

CMutex::~CMutex() { delete mOsData; }

int CMutex::obtain(unsigned long) { return mOsData->Lock() ? 0 : 1; }

int CMutex::release() {
  mOsData->Unlock();
  return 0;
}

CMutexOsData* CMutex::GetOsSpecificMutexData() { return mOsData; }

// Throws instead of returning null, since a plain new expression would go on to construct at a
// null result. PriorityMutex inherits this pair, so both classes must be freed through the
// matching free.
void* CMutex::operator new(size_t size) {
  void* p = std::malloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void CMutex::operator delete(void* p) { std::free(p); }

// ---- PriorityMutex ------------------------------------------------------------

PriorityMutex::PriorityMutex(char* name, SimpleThreadPriority ceiling, CMutexResult* result)
    : CMutex(name, result), mData(new PriorityMutexData) {
  // Translated once here, so obtain compares platform numbers directly.
  mData->mCeiling = MapToBeOSPriority(ceiling);
}

PriorityMutex::~PriorityMutex() { delete mData; }

int PriorityMutex::obtain(unsigned long timeout) {
  thread_id me = find_thread(nullptr);
  if (me < 0) return 1;
  // A nested obtain keeps the outer holder's record, so the outermost release
  // restores the priority the thread had before it first took the lock.
  if (mData->mOwner.load() == me) {
    if (CMutex::obtain(timeout) != 0) return 1;
    ++mData->mDepth;
    return 0;
  }
  thread_info info;
  if (get_thread_info(me, &info) != B_OK) return 1;
  int32 before = info.priority;
  bool raised = false;
  // With kSimplePriority3 the ceiling is 15: a thread at 10 is raised to 15, one at 20 is left
  // alone.
  if (mData->mCeiling > before) {
    if (set_thread_priority(me, mData->mCeiling) < 0) return 1;
    raised = true;
  }
  int r = CMutex::obtain(timeout);
  if (r == 0) {
    // The record is written only once the lock is held, so a waiting thread cannot overwrite the
    // holder's restore priority.
    mData->mOwner.store(me);
    mData->mRestorePriority = before;
    mData->mRaised = raised;
    mData->mDepth = 1;
  } else if (raised) {
    set_thread_priority(me, before);
  }
  return r;
}

int PriorityMutex::release() {
  if (mData->mOwner.load() != find_thread(nullptr)) return CMutex::release();  // not ours: ignored
  if (mData->mDepth > 1) {
    --mData->mDepth;
    return CMutex::release();
  }
  // Copied to locals because the next holder may rewrite the record as soon as the lock is
  // released.
  thread_id owner = mData->mOwner.load();
  int32 restore = mData->mRestorePriority;
  bool raised = mData->mRaised;
  mData->mDepth = 0;
  mData->mRaised = false;
  // Cleared before the unlock; afterwards it could erase the id of a new owner.
  mData->mOwner.store(-1);
  int r = CMutex::release();
  // Lowered only after the unlock, so the thread never holds the lock below the ceiling because of
  // this call.
  if (raised) set_thread_priority(owner, restore);
  return r;
}

PriorityMutexData* PriorityMutex::GetOsSpecificPriorityMutexData() { return mData; }

// ---- CCriticalSection ---------------------------------------------------------

CCriticalSection::CCriticalSection()
    : mRecord(new Record{new CMutex(const_cast<char*>("critsec"))}) {}

CCriticalSection::~CCriticalSection() {
  delete mRecord->mMutex;
  delete mRecord;
}

void CCriticalSection::Enter() { mRecord->mMutex->obtain(TL_WAIT_FOREVER); }

void CCriticalSection::Leave() { mRecord->mMutex->release(); }

// ---- CEvent -------------------------------------------------------------------

CEvent::CEvent(char* name, CEventResult* result) : mData(new CEventData) {
  // Starts at 1 to act as a lock over the two flags; the signal semaphore starts at 0, so a waiter
  // blocks until a set.
  mData->mStatusSem = create_sem(1, "EventStatusSem");
  mData->mPending = false;
  mData->mWaiting = false;
  mData->mSignalSem = create_sem(0, name ? name : "CEvent");
  if (result) *result = (mData->mStatusSem < 0 || mData->mSignalSem < 0) ? 2 : 0;
}

CEvent::~CEvent() {
  if (mData->mStatusSem >= 0) delete_sem(mData->mStatusSem);
  if (mData->mSignalSem >= 0) delete_sem(mData->mSignalSem);
  delete mData;
}

int CEvent::wait(unsigned long ms) {
  CEventData* d = mData;
  if (d->mStatusSem < 0 || d->mSignalSem < 0) return 2;
  if (acquire_sem(d->mStatusSem) != B_OK) return 2;
  if (d->mWaiting) {
    release_sem(d->mStatusSem);
    return 2;
  }
  if (d->mPending) {
    d->mPending = false;
    release_sem(d->mStatusSem);
    return 0;
  }
  // Announced under the guard before sleeping. A set that arrives between the release and the
  // acquire below leaves its count in the semaphore, so it is not lost.
  d->mWaiting = true;
  release_sem(d->mStatusSem);

  status_t st = ms == TL_WAIT_FOREVER ? acquire_sem(d->mSignalSem)
                                      : acquire_sem_etc(d->mSignalSem, 1, B_RELATIVE_TIMEOUT,
                                                        static_cast<bigtime_t>(ms) * 1000);
  if (st != B_TIMED_OUT && st != B_WOULD_BLOCK) return st == B_OK ? 0 : 2;

  if (acquire_sem(d->mStatusSem) != B_OK) return 2;
  // Still true means no set came: withdraw, so that a later set is kept as pending.
  if (d->mWaiting) {
    d->mWaiting = false;
    release_sem(d->mStatusSem);
    return 1;
  }
  // set() claimed this wait just as it timed out and is releasing the signal:
  // take that signal now, or it would wake the next wait() spuriously.
  release_sem(d->mStatusSem);
  return acquire_sem(d->mSignalSem) == B_OK ? 0 : 2;
}

void CEvent::Set(bool fromISR) {
  CEventData* d = mData;
  if (d->mStatusSem < 0 || d->mSignalSem < 0) return;
  if (acquire_sem(d->mStatusSem) != B_OK) return;
  bool waiter = d->mWaiting;
  // Clearing the flag claims the waiter, so a second set before it wakes becomes pending instead
  // of signalling twice.
  d->mWaiting = false;
  if (!waiter) d->mPending = true;
  if (waiter || fromISR)
    release_sem_etc(d->mStatusSem, 1, B_DO_NOT_RESCHEDULE);
  else
    release_sem(d->mStatusSem);
  if (waiter) {
    if (fromISR)
      release_sem_etc(d->mSignalSem, 1, B_DO_NOT_RESCHEDULE);
    else
      release_sem(d->mSignalSem);
  }
}

void CEvent::set() { Set(false); }

void CEvent::setFromISR() {
  AssertFailedLine("setFromISR not yet supported", __FILE__, __LINE__, 0);
  Set(true);
}

CEventData* CEvent::GetOsSpecificData() { return mData; }
