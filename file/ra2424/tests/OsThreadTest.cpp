#include "file/ra2424/OsThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "file/ra2424/tests/TlTestSupport.h"
#include "tests/support/ProcessState.h"

namespace {

struct Loop : SleepyLoop {
  Loop(unsigned long period, SimpleThreadPriority p = kSimplePriority1) : SleepyLoop(period, p) {}
  ~Loop() override {
    if (IsRunning()) Terminate();
  }
  void DoLoopStuff() override {
    std::lock_guard<std::mutex> g(m);
    at.push_back(system_time());
  }
  std::vector<bigtime_t> Times() {
    std::lock_guard<std::mutex> g(m);
    return at;
  }
  std::mutex m;
  std::vector<bigtime_t> at;
};

std::string NameOf(thread_id id) {
  thread_info info;
  if (get_thread_info(id, &info) != B_OK) return "";
  return info.name;
}

using OsThread = VirtualTimeTest;

TEST_F(OsThread, ThreadsAreNamedFromAProcessWideHexCounter) {
  // The counter starts with the process: count from a fresh one.
  MORVU_IN_CHILD_PROCESS({
    std::vector<std::unique_ptr<Loop>> loops;
    for (int i = 0; i < 11; ++i) loops.push_back(std::make_unique<Loop>(1000));
    EXPECT_EQ(NameOf(loops[0]->GetThreadId()), "TL id 0");
    EXPECT_EQ(NameOf(loops[9]->GetThreadId()), "TL id 9");
    EXPECT_EQ(NameOf(loops[10]->GetThreadId()), "TL id A");
  });
}

TEST_F(OsThread, PrioritiesMapToThePlatformScale) {
  struct Case {
    SimpleThreadPriority p;
    int32 platform;
  } cases[] = {{kSimplePriority0, 1},  {kSimplePriority1, 5},  {kSimplePriority2, 10},
               {kSimplePriority3, 15}, {kSimplePriority4, 20}, {kSimplePriority5, 90}};
  Loop loop(1000, kSimplePriority2);
  for (const Case& c : cases) {
    EXPECT_EQ(MapToBeOSPriority(c.p), c.platform);
    loop.SetPriority(c.p);
    EXPECT_EQ(PriorityOf(loop.GetThreadId()), c.platform);
  }
}

TEST_F(OsThread, SleepLoopRunsOnePeriodAfterStartAndThenEveryPeriod) {
  Loop loop(1000);
  bigtime_t t0 = Now();
  loop.Start();
  EXPECT_TRUE(loop.IsRunning());
  OsInterface::Sleep(5500);
  std::vector<bigtime_t> at = loop.Times();
  ASSERT_EQ(at.size(), 5u);
  EXPECT_GE(at[0] - t0, 1000000);
  EXPECT_LT(at[0] - t0, 1000000 + 5000);  // Start polls every 5 ms
  for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 1000000);
}

TEST_F(OsThread, TerminateEndsTheSleepAtOnceThenWaitsTwoHundredMs) {
  Loop loop(5000);  // the volume manager's period
  loop.Start();
  OsInterface::Sleep(1000);
  bigtime_t t0 = Now();
  thread_id id = loop.GetThreadId();
  loop.Terminate();
  bigtime_t took = Now() - t0;
  EXPECT_FALSE(loop.IsRunning());
  EXPECT_TRUE(loop.Times().empty());  // stopped before its first work
  // Not the 4 s left of the period, nor a poll's step: the thread's end
  // wakes the stop at once, which then settles its 200 ms.
  EXPECT_EQ(took, 200000);
  EXPECT_TRUE(ThreadEnded(id));
  EXPECT_EQ(SimpleThread::GetThreadById(id), &loop);  // still registered until destroyed
}

// A stop asked for while the work runs waits for that work only: the loop
// does not sleep again, nor work again.
TEST_F(OsThread, TerminateDuringTheWorkWaitsForItAndNoMore) {
  struct Busy : Loop {
    Busy() : Loop(1000) {}
    void DoLoopStuff() override {
      Loop::DoLoopStuff();
      OsInterface::Sleep(300);
    }
  } loop;
  loop.Start();
  OsInterface::Sleep(1100);  // 100 ms into the first work
  ASSERT_EQ(loop.Times().size(), 1u);
  bigtime_t t0 = Now();
  loop.Terminate();
  bigtime_t took = Now() - t0;
  EXPECT_FALSE(loop.IsRunning());
  EXPECT_EQ(loop.Times().size(), 1u);
  // The rest of the work and the settle, give or take a step of the
  // clock: the loop's first sleep may have begun a step before the test's.
  EXPECT_GE(took, 200000 + 200000 - 5000);
  EXPECT_LE(took, 200000 + 5000 + 200000);
  EXPECT_TRUE(ThreadEnded(loop.GetThreadId()));
}

// Destroying a running loop stops it the same way.
TEST_F(OsThread, DestroyingARunningLoopEndsItsSleep) {
  bigtime_t t0 = Now();
  thread_id id;
  {
    struct Plain : SleepyLoop {
      Plain() : SleepyLoop(5000, kSimplePriority1) {}
      void DoLoopStuff() override {}
    } loop;
    loop.Start();
    id = loop.GetThreadId();
  }
  EXPECT_LE(Now() - t0, 5000 + 200000 + 5000);
  EXPECT_TRUE(ThreadEnded(id));
}

TEST_F(OsThread, NeverStartedThreadTerminatesAtOnceAndDiesWithItsObject) {
  auto* loop = new Loop(1000);
  thread_id id = loop->GetThreadId();
  thread_info info;
  ASSERT_EQ(get_thread_info(id, &info), B_OK);
  bigtime_t t0 = Now();
  loop->Terminate();
  EXPECT_EQ(Now(), t0);
  EXPECT_EQ(loop->Suspend(), 1);  // not started
  EXPECT_EQ(loop->Resume(), 1);
  delete loop;
  EXPECT_TRUE(ThreadEnded(id));
  EXPECT_EQ(SimpleThread::GetThreadById(id), nullptr);
}

TEST_F(OsThread, SuspendedLoopDoesNoWorkAndTerminateStillStopsIt) {
  Loop loop(100);
  loop.Start();
  EXPECT_EQ(loop.Suspend(), 0);
  OsInterface::Sleep(1000);
  size_t before = loop.Times().size();
  EXPECT_LE(before, 1u);
  OsInterface::Sleep(1000);
  EXPECT_EQ(loop.Times().size(), before);
  loop.Terminate();  // resumes it so it can see the request
  EXPECT_FALSE(loop.IsRunning());
  EXPECT_TRUE(ThreadEnded(loop.GetThreadId()));
}

struct Recording : SleepyLoop {
  Recording(const char* n, std::vector<std::string>* log)
      : SleepyLoop(50, kSimplePriority1), name(n), log(log) {}
  ~Recording() override {
    if (IsRunning()) Terminate();
  }
  void DoLoopStuff() override {}
  void CheckRequestToDie() override {
    if (mDieRequest) log->push_back(name);
    SleepyLoop::CheckRequestToDie();
  }
  std::string name;
  std::vector<std::string>* log;
};

TEST_F(OsThread, TerminateAllThreadsStopsNewestFirstAndEmptiesTheRegistry) {
  std::vector<std::string> log;
  Recording a("A", &log), b("B", &log), c("C", &log);
  a.Start();
  b.Start();
  c.Start();
  std::vector<thread_id> ids = {a.GetThreadId(), b.GetThreadId(), c.GetThreadId()};
  for (thread_id id : ids) EXPECT_NE(SimpleThread::GetThreadById(id), nullptr);
  SimpleThread::TerminateAllThreads();
  EXPECT_EQ(log, (std::vector<std::string>{"C", "B", "A"}));
  for (thread_id id : ids) {
    EXPECT_EQ(SimpleThread::GetThreadById(id), nullptr);
    EXPECT_TRUE(ThreadEnded(id));
  }
  EXPECT_FALSE(a.IsRunning() || b.IsRunning() || c.IsRunning());
}

TEST_F(OsThread, ThreadIsFoundByItsId) {
  Loop a(1000), b(1000);
  EXPECT_EQ(SimpleThread::GetThreadById(b.GetThreadId()), &b);
  EXPECT_EQ(SimpleThread::GetThreadById(a.GetThreadId()), &a);
  EXPECT_EQ(SimpleThread::GetThreadById(999999), nullptr);
  EXPECT_EQ(OsInterface::GetCurrThreadId(), find_thread(nullptr));
}

TEST_F(OsThread, SleepIsInMilliseconds) {
  bigtime_t t0 = Now();
  OsInterface::Sleep(4295);  // ms * 1000 taken in 64 bits
  EXPECT_EQ(Now() - t0, 4295000);
}

TEST(OsInterface, TemporaryFileNamesAreFreshAndPrivate) {
  char* a = OsInterface::GetTemporaryFileName();
  char* b = OsInterface::GetTemporaryFileName();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STRNE(a, b);
  EXPECT_EQ(access(a, F_OK), 0);  // the name is taken, so nobody else gets it
  unlink(a);
  unlink(b);
  delete[] a;
  delete[] b;
}

TEST(OsInterfaceDeathTest, BailEndsTheProcessWithStatusZero) {
  EXPECT_EXIT(OsInterface::Bail(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
