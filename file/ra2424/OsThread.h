// The track library's threads: SimpleThread (one platform thread, created
// suspended, named "TL id %X" from a process-wide counter) and the periodic
// SleepyLoop, over the platform thread classes OSThread / BeOSThread.
#pragma once

#include <atomic>

#include "file/ra2424/OsMutex.h"
#include "file/ra2424/TwLists.h"
#include "platform/kernel/OS.h"

class SimpleThread;

class OSThread {
 public:
  virtual ~OSThread() {}
  virtual int Resume() = 0;
  virtual int Suspend() = 0;
  virtual void SetPriority(SimpleThreadPriority priority) = 0;
  virtual void ExitThread(unsigned long code) = 0;
  virtual thread_id GetThreadId() = 0;
};

class BeOSThread : public OSThread {
 public:
  BeOSThread(SimpleThread* thread, unsigned long stackSize);
  // Kills the platform thread when there is one.
  ~BeOSThread() override;
  // 0 success, 1 failure (or no platform thread).
  int Resume() override;
  int Suspend() override;
  void SetPriority(SimpleThreadPriority priority) override;
  void ExitThread(unsigned long code) override;
  thread_id GetThreadId() override { return mThread; }

 private:
  static status_t Entry(void* data);

  thread_id mThread;  // negative when spawning failed
  SimpleThread* mSimpleThread;
};

class OsInterface {
 public:
  static OSThread* CreateThread(SimpleThread* thread, unsigned long stackSize);
  static thread_id GetCurrThreadId();
  static void Sleep(unsigned long ms);
  [[noreturn]] static void Bail();
  // A fresh temporary file name (the file is created empty, private to the
  // user, so nobody else can take the name); free with delete[].
  static char* GetTemporaryFileName();
};

class SimpleThread {
 public:
  SimpleThread(SimpleThreadPriority priority, unsigned long stackSize);
  SimpleThread(const SimpleThread&) = delete;
  SimpleThread& operator=(const SimpleThread&) = delete;
  virtual ~SimpleThread();

  virtual thread_id GetThreadId();
  virtual void Start();
  virtual int Suspend();
  virtual int Resume();
  virtual bool IsRunning();
  virtual void Terminate();
  // On the thread itself: ends it when a stop was asked for.
  virtual void CheckRequestToDie();
  virtual void ExitThread(unsigned long code);
  virtual void Loop() = 0;

  void SetPriority(SimpleThreadPriority priority);

  static SimpleThread* GetThreadById(unsigned long id);
  // Stops every registered thread, newest first; the threads are not deleted.
  static void TerminateAllThreads();

 protected:
  OSThread* mOsThread;
  std::atomic<bool> mAlive;
  std::atomic<bool> mDieRequest;
  std::atomic<bool> mStarted;

 private:
  friend class BeOSThread;
  // The thread's end, told to a Terminate waiting for it.
  void Tell(std::atomic<bool>& flag, bool value);
  bool WaitForWord(std::atomic<bool> const& flag, bool value);
  CEvent mStateEvent;
  // Set while this class's Terminate waits: a stop that ends
  // without them (a server's) has no word sent into an object it may
  // destroy at once.
  std::atomic<bool> mWordWanted{false};
  static TwFIFOList<SimpleThread>& ThreadList();
  static CMutex& ThreadResource();
};

class SleepyLoop : public SimpleThread {
 public:
  SleepyLoop(unsigned long periodMs, SimpleThreadPriority priority);
  ~SleepyLoop() override;
  // Sleep the period, check for a stop, do the work; for ever.
  void Loop() override;
  // The stop also ends the loop's sleep, so the stopper waits for the
  // work under way and not for the rest of a period.
  void Terminate() override;
  virtual void DoLoopStuff() = 0;
  unsigned long GetPeriod() const { return mPeriod; }

 protected:
  uint32 mPeriod;

 private:
  CEvent mWake;  // set only by Terminate
};
