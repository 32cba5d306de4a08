// The track library's locks: a re-entrant mutex over the platform's BLocker,
// a priority-ceiling mutex, a critical section and a one-waiter event.
// Waits are in milliseconds; 0xFFFFFFFF waits for ever.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/kernel/OS.h"
#include "platform/support/Locker.h"

enum { TL_WAIT_FOREVER = 0xFFFFFFFFul };

// Six steps, 0 lowest; see MapToBeOSPriority.
enum SimpleThreadPriority {
  kSimplePriority0 = 0,
  kSimplePriority1 = 1,
  kSimplePriority2 = 2,
  kSimplePriority3 = 3,
  kSimplePriority4 = 4,
  kSimplePriority5 = 5,
};

extern const int32 g_thread_priorities[6];
int32 MapToBeOSPriority(SimpleThreadPriority priority);

typedef int CMutexResult;  // 0 success

typedef BLocker CMutexOsData;

class CMutex {
 public:
  CMutex(char* name = nullptr, CMutexResult* result = nullptr);
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;
  virtual ~CMutex();

  // Waits as long as it takes: the time-out is not used. 0 locked, 1 failure.
  // Re-entrant for the holder, which releases as often as it obtained.
  virtual int obtain(unsigned long timeout);
  virtual int release();
  virtual CMutexOsData* GetOsSpecificMutexData();

  static void* operator new(size_t size);
  static void operator delete(void* p);

 private:
  CMutexOsData* mOsData;
};

// Holds a mutex for its own life (waiting as long as it takes).
class CMutexHold {
 public:
  explicit CMutexHold(CMutex* mutex) : mMutex(mutex) { mMutex->obtain(TL_WAIT_FOREVER); }
  ~CMutexHold() { mMutex->release(); }
  CMutexHold(const CMutexHold&) = delete;
  CMutexHold& operator=(const CMutexHold&) = delete;

 private:
  CMutex* mMutex;
};

struct PriorityMutexData {
  std::atomic<thread_id> mOwner{-1};
  int32 mRestorePriority = 0;
  int32 mCeiling = 0;
  bool mRaised = false;
  int32 mDepth = 0;  // nested obtains by the owner
};

// While a thread holds it, the thread runs at the ceiling's platform priority
// or higher; release puts a raised holder back.
class PriorityMutex : public CMutex {
 public:
  PriorityMutex(char* name, SimpleThreadPriority ceiling, CMutexResult* result = nullptr);
  ~PriorityMutex() override;

  int obtain(unsigned long timeout) override;
  int release() override;
  virtual PriorityMutexData* GetOsSpecificPriorityMutexData();

 private:
  PriorityMutexData* mData;
};

class CCriticalSection {
 public:
  CCriticalSection();
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;
  virtual ~CCriticalSection();
  void Enter();
  void Leave();

 private:
  struct Record {
    CMutex* mMutex;
  };
  Record* mRecord;
};

typedef int CEventResult;  // 0 success, 2 failure

struct CEventData {
  sem_id mStatusSem;
  bool mPending;
  bool mWaiting;
  sem_id mSignalSem;
};

// One waiter at a time. A set() while nobody waits stays pending (once).
class CEvent {
 public:
  CEvent(char* name = nullptr, CEventResult* result = nullptr);
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;
  virtual ~CEvent();

  // 0 received, 1 timed out, 2 failure or another thread already waiting.
  int wait(unsigned long ms);
  virtual void set();
  void setFromISR();
  virtual CEventData* GetOsSpecificData();

 private:
  void Set(bool fromISR);
  CEventData* mData;
};
