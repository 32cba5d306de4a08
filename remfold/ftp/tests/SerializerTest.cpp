// The serializer's queue order, interruption, abort and destruction, and
// the barrier's waits, with jobs that the test holds at gates so that every
// order is decided before the jobs run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remfold/ftp/Serializer.h"

namespace {

class Log {
 public:
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> g(fMutex);
    fItems.push_back(s);
  }
  std::vector<std::string> Items() {
    std::lock_guard<std::mutex> g(fMutex);
    return fItems;
  }

 private:
  std::mutex fMutex;
  std::vector<std::string> fItems;
};

// Runs once per call of Run; on its first run it announces itself and
// waits at its gate; it gives way (returns false) when interrupted.
class TestJob : public NotificationJob {
 public:
  TestJob(Barrier* barrier, long priority, Log* log, const char* name, sem_id gate = -1,
          sem_id started = -1)
      : NotificationJob(barrier, priority),
        fLog(log),
        fName(name),
        fGate(gate),
        fStarted(started) {}
  ~TestJob() override { fLog->Add("~" + fName); }
  bool Run() override {
    fLog->Add(fName);
    if (fStarted >= 0) release_sem(fStarted);
    if (fGate >= 0) acquire_sem(fGate);
    fGate = -1;
    fStarted = -1;
    return !fInterrupted;
  }

 private:
  Log* fLog;
  std::string fName;
  sem_id fGate;
  sem_id fStarted;
};

class SerializerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gate = create_sem(0, "gate");
    started = create_sem(0, "started");
    serializer = new Serializer(&lock);
    ASSERT_EQ(serializer->InitCheck(), 0);
  }
  void TearDown() override {
    delete serializer;
    delete_sem(gate);
    delete_sem(started);
  }
  // Queues a job that holds the thread until the gate opens.
  TestJob* Hold(long priority, const char* name) {
    auto* job = new TestJob(&barrier, priority, &log, name, gate, started);
    serializer->Enqueue(job);
    EXPECT_EQ(acquire_sem_etc(started, 1, B_RELATIVE_TIMEOUT, kBound), B_OK)
        << name << " never ran";
    return job;
  }
  // Waits until the job with that id has been destroyed (its notifier goes
  // after its own destructor has logged).
  void WaitFor(long id) {
    EXPECT_TRUE(Within([&] {
      barrierLock.Lock();
      bool const registered = barrier.IsNotifierRegistered(id);
      barrierLock.Unlock();
      return !registered;
    })) << "job "
        << id << " was never destroyed";
  }
  // A condition the serializer's thread brings about, looked at until a
  // bound far beyond any load, so a fault fails the case instead of hanging.
  static bool Within(std::function<bool()> const& condition) {
    bigtime_t const deadline = system_time() + kBound;
    while (!condition()) {
      if (system_time() > deadline) return condition();
      snooze(1000);
    }
    return true;
  }
  static constexpr bigtime_t kBound = 30 * 1000000LL;

  BLocker lock{"volume"};
  BLocker barrierLock{"barrier"};
  Barrier barrier{&barrierLock};
  Serializer* serializer = nullptr;
  sem_id gate = -1;
  sem_id started = -1;
  Log log;
};

TEST_F(SerializerTest, HigherPrioritiesFirstEqualOnesInArrivalOrder) {
  Hold(100, "hold");
  serializer->Enqueue(new TestJob(&barrier, 5, &log, "5a"));
  serializer->Enqueue(new TestJob(&barrier, 9, &log, "9"));
  auto* last = new TestJob(&barrier, 5, &log, "5b");
  long const id = last->fNotifierID;
  serializer->Enqueue(last);
  release_sem(gate);
  WaitFor(id);
  std::vector<std::string> const expected = {"hold", "~hold", "9", "~9", "5a", "~5a", "5b", "~5b"};
  EXPECT_EQ(log.Items(), expected);
}

TEST_F(SerializerTest, AnUrgentJobInterruptsAndTheInterruptedOneResumesFirst) {
  TestJob* running = Hold(5, "A");
  serializer->Enqueue(new TestJob(&barrier, 5, &log, "B"));
  // Equal priority does not interrupt; a higher one does, at once.
  EXPECT_FALSE(running->fInterrupted);
  auto* urgent = new TestJob(&barrier, 9, &log, "U");
  serializer->Enqueue(urgent);
  EXPECT_TRUE(running->fInterrupted);
  auto* tail = new TestJob(&barrier, 5, &log, "C");
  long const id = tail->fNotifierID;
  serializer->Enqueue(tail);
  release_sem(gate);
  WaitFor(id);
  std::vector<std::string> const expected = {"A", "U", "~U", "A", "~A", "B", "~B", "C", "~C"};
  EXPECT_EQ(log.Items(), expected);
}

TEST_F(SerializerTest, AbortOfTheRunningJobDeletesItWhateverItReturns) {
  TestJob* running = Hold(5, "A");
  long const id = running->fNotifierID;
  serializer->Abort(JobUnaryPredicate(5));
  EXPECT_TRUE(running->fInterrupted);
  release_sem(gate);  // A returns false: interrupted, yet not queued again
  WaitFor(id);
  auto* probe = new TestJob(&barrier, 1, &log, "P");
  long const probeID = probe->fNotifierID;
  serializer->Enqueue(probe);
  WaitFor(probeID);
  std::vector<std::string> const expected = {"A", "~A", "P", "~P"};
  EXPECT_EQ(log.Items(), expected);
}

TEST_F(SerializerTest, AbortRemovesOneQueuedJobOfThePriority) {
  Hold(100, "hold");
  serializer->Enqueue(new TestJob(&barrier, 7, &log, "7"));
  serializer->Enqueue(new TestJob(&barrier, 5, &log, "5a"));
  serializer->Enqueue(new TestJob(&barrier, 5, &log, "5b"));
  auto* last = new TestJob(&barrier, 3, &log, "3");
  long const id = last->fNotifierID;
  serializer->Enqueue(last);
  serializer->Abort(JobUnaryPredicate(5));
  EXPECT_EQ(serializer->CountQueued(), 3);
  serializer->Abort(JobUnaryPredicate(6));  // none of that priority
  EXPECT_EQ(serializer->CountQueued(), 3);
  release_sem(gate);
  WaitFor(id);
  std::vector<std::string> items = log.Items();
  // One of the two priority-5 jobs went without running.
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(std::count(items.begin(), items.end(), std::string("5a")) +
                std::count(items.begin(), items.end(), std::string("5b")),
            1);
  EXPECT_EQ(items.back(), "~3");
}

TEST_F(SerializerTest, WaitersWakeWhenTheJobGoesAndLateWaitersReturnAtOnce) {
  TestJob* running = Hold(5, "A");
  long const id = running->fNotifierID;
  bool woke[2] = {false, false};
  std::thread first([&] { woke[0] = barrier.Wait(id); });
  std::thread second([&] { woke[1] = barrier.Wait(id); });
  EXPECT_TRUE(Within([&] { return barrier.CountListeners(id) >= 2; }));
  release_sem(gate);
  first.join();
  second.join();
  EXPECT_TRUE(woke[0]);
  EXPECT_TRUE(woke[1]);
  EXPECT_FALSE(barrier.Wait(id));  // the job is gone
  EXPECT_FALSE(barrier.IsNotifierRegistered(id));
}

TEST_F(SerializerTest, DestructionDropsQueuedJobsUnrunAndWakesTheirWaiters) {
  Hold(5, "A");
  auto* queued = new TestJob(&barrier, 5, &log, "Q");
  long const id = queued->fNotifierID;
  serializer->Enqueue(queued);
  bool woke = false;
  std::thread waiter([&] { woke = barrier.Wait(id); });
  EXPECT_TRUE(Within([&] { return barrier.CountListeners(id) >= 1; }));
  Serializer* s = serializer;
  serializer = nullptr;
  std::thread destroyer([s] { delete s; });
  EXPECT_TRUE(Within([&] { return s->IsQuitting(); }));
  release_sem(gate);
  destroyer.join();
  waiter.join();
  EXPECT_TRUE(woke);
  std::vector<std::string> const expected = {"A", "~A", "~Q"};
  EXPECT_EQ(log.Items(), expected);
}

}  // namespace
