// Every FTP operation of a volume runs as a job on the volume's one
// serializer thread, so the one control connection serves one operation at a
// time and urgent work can overtake long transfers. A NotificationJob can be
// waited for: the barrier wakes every thread waiting on its id when the job
// is destroyed, whether it ran, was aborted or was dropped.
#pragma once

#include <atomic>
#include <vector>

#include "platform/support/Locker.h"

// Holds a lock owned by someone else.
class SharedLocker {
 public:
  explicit SharedLocker(BLocker* lock) : fLock(lock) {}
  virtual ~SharedLocker() = default;
  SharedLocker(const SharedLocker&) = delete;
  SharedLocker& operator=(const SharedLocker&) = delete;

  BLocker* fLock;
};

template <typename T>
class UnaryPredicate {
 public:
  virtual ~UnaryPredicate() = default;
  // 0 for a match; positive when the searched item comes before item.
  virtual int operator()(const T* item) const = 0;
};

class Job {
 public:
  explicit Job(long priority) : fPriority(int32(priority)) {}
  virtual ~Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  // True when finished (the job is deleted), false when it stopped early
  // because it was interrupted (it is queued again).
  virtual bool Run() = 0;
  // Raises fInterrupted; a job that waits for something other than the
  // connection is woken by its Interrupted.
  void Interrupt() {
    fInterrupted = true;
    Interrupted();
  }
  // Called with the serializer's lock held.
  virtual void Interrupted() {}

  int32 fPriority;
  // Raised when a more urgent job arrives or on an abort; the running job
  // polls it.
  std::atomic<bool> fInterrupted{false};
};

class Barrier;

class NotificationJob : public Job {
 public:
  NotificationJob(Barrier* barrier, long priority);
  ~NotificationJob() override;

  Barrier* fBarrier;
  int32 fNotifierID;
};

class JobUnaryPredicate : public UnaryPredicate<Job> {
 public:
  explicit JobUnaryPredicate(long priority) : fPriority(int32(priority)) {}
  int operator()(const Job* job) const override { return fPriority - job->fPriority; }

  int32 fPriority;
};

class Barrier : public SharedLocker {
 public:
  explicit Barrier(BLocker* lock) : SharedLocker(lock) {}
  ~Barrier() override = default;

  // A new notifier id; -1 when the lock cannot be taken.
  long Register();
  void Unregister(long id);
  // Blocks until the id is notified (true); false at once when the id is
  // not registered or the lock cannot be taken.
  bool Wait(long id);
  void Notify(long id);
  bool HasListeners(long id) const;
  bool IsNotifierRegistered(long id) const;
  long NextNotifierID();
  int32 CountListeners(long id);

 private:
  struct listener {
    long id;
    thread_id thread;
    sem_id wakeUp;
  };

  int32 fNextNotifierID = 0;
  std::vector<long> fNotifiers;
  std::vector<listener> fListeners;
};

class Serializer : public SharedLocker {
 public:
  explicit Serializer(BLocker* lock);
  ~Serializer() override;

  status_t InitCheck() const { return fThread >= 0 ? 0 : -1; }
  // The serializer owns the job from here on.
  void Enqueue(Job* job);
  bool EnqueueAndWait(NotificationJob* job);
  void Abort(const UnaryPredicate<Job>& match);
  void Interrupt();

  // For tests and diagnostics: the jobs waiting, and whether destruction
  // has begun.
  int32 CountQueued();
  bool IsQuitting();

 private:
  void Enqueue(Job* job, bool inFront);
  status_t Run();
  static status_t thread(void* data);

  sem_id fPendingJobs;
  thread_id fThread;
  std::vector<Job*> fQueue;
  bool fQuit = false;
  bool fRunRemainingJobs = false;
  Job* fCurrentJob = nullptr;
  bool fAbortCurrent = false;
};
