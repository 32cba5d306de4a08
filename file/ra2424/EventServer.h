// Server threads that sleep on an event and work off a queue of event
// objects handed to them by other threads. The queue lock is a
// priority-ceiling mutex at platform priority 90, never held while an event
// is processed.
#pragma once

#include <atomic>

#include "file/ra2424/OsMutex.h"
#include "file/ra2424/OsThread.h"
#include "file/ra2424/TwLists.h"

class TriggeredServer : public SimpleThread {
 public:
  TriggeredServer(char* name, SimpleThreadPriority priority, unsigned long stackSize);
  ~TriggeredServer() override;

  // Asks the thread to end and triggers it every 5 ms until it has.
  void Terminate() override;
  void Loop() override;
  virtual void ProcessTrigger() = 0;
  virtual void Trigger();

 protected:
  CEvent* mTriggerEvent;
  bool mOwnsEvent;
};

template <class T>
class TriggeredEventServer : public TriggeredServer {
 public:
  TriggeredEventServer(char* name, SimpleThreadPriority priority)
      : TriggeredServer(name, priority, 16384),
        mQueue(new TwFIFOList<T>),
        mQueueLock(new PriorityMutex(nullptr, kSimplePriority5)),
        mTriggerFlag(false),
        mBusy(false) {}

  ~TriggeredEventServer() override {
    Terminate();
    mQueueLock->obtain(TL_WAIT_FOREVER);
    delete mQueue;  // with the events still in it, unprocessed
    mQueue = nullptr;
    mQueueLock->release();
    delete mQueueLock;
    mQueueLock = nullptr;
  }

  void Loop() override {
    for (;;) {
      mBusy = false;
      mTriggerEvent->wait(TL_WAIT_FOREVER);
      CheckRequestToDie();
      mBusy = true;
      if (ExternalTriggerReceived()) ProcessTrigger();
      while (T* event = GetNextEvent()) ProcessEvent(event);
    }
  }

  void Trigger() override {
    mQueueLock->obtain(TL_WAIT_FOREVER);
    mTriggerFlag = true;
    mTriggerEvent->set();
    mQueueLock->release();
  }

  // The server owns the event from here; true when it was queued. When the
  // server's thread has ended nothing is queued and the caller keeps it.
  bool AddEvent(T* event) {
    if (!mQueue || !IsRunning()) return false;
    mQueueLock->obtain(TL_WAIT_FOREVER);
    mQueue->PutTail(event);
    TriggeredServer::Trigger();
    mQueueLock->release();
    return true;
  }

  // True from AddEvent until the last queued event has been processed.
  bool Busy() {
    mQueueLock->obtain(TL_WAIT_FOREVER);
    bool busy = mBusy || (mQueue && mQueue->Size() > 0);
    mQueueLock->release();
    return busy;
  }

  // Takes ownership of the event: deletes it or hands it on.
  virtual void ProcessEvent(T* event) = 0;

  virtual T* GetNextEvent() {
    mQueueLock->obtain(TL_WAIT_FOREVER);
    T* event = mQueue ? mQueue->GetHead() : nullptr;
    mQueueLock->release();
    return event;
  }

  virtual bool ExternalTriggerReceived() {
    mQueueLock->obtain(TL_WAIT_FOREVER);
    bool flag = mTriggerFlag;
    mTriggerFlag = false;
    mQueueLock->release();
    return flag;
  }

 protected:
  long PendingLocked() {
    mQueueLock->obtain(TL_WAIT_FOREVER);
    long n = mQueue ? mQueue->Size() : 0;
    mQueueLock->release();
    return n;
  }

  TwFIFOList<T>* mQueue;
  PriorityMutex* mQueueLock;
  bool mTriggerFlag;        // under mQueueLock
  std::atomic<bool> mBusy;  // written by the server thread only
};

template <class T>
class EventServer : public TriggeredEventServer<T> {
 public:
  explicit EventServer(SimpleThreadPriority priority)
      : TriggeredEventServer<T>(nullptr, priority) {}
  void ProcessTrigger() override {}
  long GetNumEventsPending() { return this->PendingLocked(); }
};

// Producers wait in 50 ms steps while `limit` events are queued (events being
// processed do not count).
template <class T>
class LimitQEventServer : public EventServer<T> {
 public:
  LimitQEventServer(SimpleThreadPriority priority, unsigned long limit)
      : EventServer<T>(priority), mLimit(static_cast<int32_t>(limit)) {}

  bool AddEvent(T* event) {
    // A server that has ended, or is being stopped, will never drain its
    // queue: stop waiting then rather than hang the producer.
    while (this->GetNumEventsPending() >= mLimit && this->IsRunning() && !this->mDieRequest)
      OsInterface::Sleep(50);
    return TriggeredEventServer<T>::AddEvent(event);
  }
  int32_t GetLimit() const { return mLimit; }

 protected:
  int32_t mLimit;
};

template <class T>
class InterfaceServer : public LimitQEventServer<T> {
 public:
  InterfaceServer(SimpleThreadPriority priority, unsigned long limit)
      : LimitQEventServer<T>(priority, limit) {}
};
