/*
 * Runs the task layer on platform threads under a virtual clock and checks names, ids, stop flags,
 * sleeping and status lines. A test makes a task with MakeTask, schedules it, calls Settle to let
 * its thread run, and then moves time with StepTicks or StepMicros. The system task is registered
 * before each test body starts, so MaxTasks is one higher than the number of tasks the test has
 * scheduled. Tests delete their tasks before they return, because the bodies capture local
 * variables by reference.
 */
#include <atomic>
#include <cstring>
#include <string>

#include "tests/support/RTXRuntimeFixture.h"

namespace rtx_task_test {
using rtxtest::MakeTask;
using rtxtest::RuntimeTest;

namespace {

class RTXTaskTest : public RuntimeTest {};

TEST_F(RTXTaskTest, InitRegistersOnlyTheSystemTask) {
  EXPECT_EQ(RTXTask::MaxTasks(), 1);
  EXPECT_EQ(RTXTask::SystemID(), find_thread(nullptr));
  RTXTask* sys = RTXTask::Task(RTXTask::SystemID());
  ASSERT_NE(sys, nullptr);
  EXPECT_STREQ(sys->FullName(), "SYS:System");
  EXPECT_EQ(RTXTask::ActiveTask(), sys);
  EXPECT_STREQ(RTXTask::ActiveTaskName(), "SYS");
}

// The tag is cut from the text before the colon and holds three characters at most, so
// "NLNK:NetworkLink" gives "NLN". A name without a colon has an empty tag. A null name also has an
// empty tag, and its full name becomes "?UnknownTask?".
TEST_F(RTXTaskTest, TagsComeFromTheNameBeforeTheColon) {
  struct Case {
    char const* name;
    char const* tag;
  } cases[] = {
      {"NLNK:NetworkLink", "NLN"}, {"CTL:Controller", "CTL"}, {"NoColon", ""}, {nullptr, ""}};
  for (auto const& c : cases) {
    // "unset" differs from each expected tag, so a body that never ran fails the check even in the
    // cases that expect an empty tag.
    std::string seen = "unset";
    std::string seenFull;
    auto* task = MakeTask(c.name, [&](RTXTask* self) {
      seen = RTXTask::ActiveTaskName();
      seenFull = RTXTask::ActiveTask() == self ? self->FullName() : "";
    });
    ASSERT_EQ(task->Schedule(), B_OK);
    Settle();
    EXPECT_EQ(seen, c.tag) << (c.name ? c.name : "(null)");
    EXPECT_EQ(seenFull, c.name ? c.name : "?UnknownTask?");
    delete task;
  }
}

// isTask starts as true while the test expects false, so a body that did not run cannot pass.
struct PlainResult {
  std::string tag;
  bool isTask = true;
};

long PlainBody(void* arg) {
  auto* out = static_cast<PlainResult*>(arg);
  out->tag = RTXTask::ActiveTaskName();
  out->isTask = RTXTask::ActiveTask() != nullptr;
  return 7;
}

TEST_F(RTXTaskTest, PlainThreadIsNoTaskAndRunsOnlyWhenStarted) {
  // Declared outside the inner block so that it outlives the thread, which writes to it until the
  // join.
  PlainResult out;
  {
    RTXSimpleThread thread(&PlainBody, "plain", 10, &out);
    EXPECT_GE(thread.ID(), 0);
    Settle();
    EXPECT_EQ(out.tag, "");  // created suspended
    EXPECT_EQ(thread.Start(), B_OK);
    Settle();
  }  // the destructor joins
  EXPECT_EQ(out.tag, "RTX");
  EXPECT_FALSE(out.isTask);
}

TEST_F(RTXTaskTest, ScheduleRegistersRunsAtItsPriorityAndIsFoundById) {
  std::atomic<int> ran{0};
  auto* task = MakeTask(
      "WRK:Worker",
      [&](RTXTask* self) {
        while (!self->StopFlag()) {
          ++ran;
          RTXTask::Sleep(1);
        }
      },
      45);
  // -1 marks a task that has no thread yet. Schedule replaces it with the platform's thread id,
  // which is why get_thread_info accepts the same number below.
  EXPECT_EQ(task->ID(), -1);
  ASSERT_EQ(RTXTask::Schedule(task), B_OK);
  Settle();
  EXPECT_GE(task->ID(), 0);
  EXPECT_EQ(RTXTask::Task(task->ID()), task);
  EXPECT_EQ(RTXTask::MaxTasks(), 2);
  thread_info info;
  ASSERT_EQ(get_thread_info(task->ID(), &info), B_OK);
  EXPECT_EQ(info.priority, 45);
  EXPECT_STREQ(info.name, "WRK:Worker");
  EXPECT_EQ(ran.load(), 1);
  // Each tick ends one Sleep(1), so three ticks add three turns to the one already made: 1 + 3 =
  // 4.
  StepTicks(3);
  EXPECT_EQ(ran.load(), 4);

  // Scheduling twice would run the body twice: refused.
  EXPECT_NE(task->Schedule(), B_OK);
  EXPECT_EQ(RTXTask::MaxTasks(), 2);

  int id = task->ID();
  delete task;  // the loop sees the stop flag at its next turn
  EXPECT_EQ(RTXTask::Task(id), nullptr);
  EXPECT_EQ(RTXTask::MaxTasks(), 1);
}

TEST_F(RTXTaskTest, ScheduleNullLogsAndReturnsZero) {
  // The log line is what shows the refusal, since 0 is also the value of B_OK.
  EXPECT_EQ(RTXTask::Schedule(nullptr), 0);
  EXPECT_EQ(log->Count("INVALID TASK!"), 1);
}

TEST_F(RTXTaskTest, SleepCountsSystemTicks) {
  std::atomic<int> phase{0};
  std::atomic<bigtime_t> woke{0};
  auto* task = MakeTask("SLP:Sleeper", [&](RTXTask*) {
    bigtime_t start = system_time();
    EXPECT_EQ(RTXTask::Sleep(0), 0);
    EXPECT_EQ(system_time(), start);  // Sleep(0) does not wait
    phase = 1;
    RTXTask::Sleep(291);
    woke = system_time() - start;
    phase = 2;
  });
  task->Schedule();
  Settle();
  EXPECT_EQ(phase.load(), 1);
  // One tick is 3437 microseconds, so 291 ticks last 291 * 3437 = 1000167. This step ends one
  // microsecond short and the sleeper must still be asleep; the next microsecond wakes it.
  StepMicros(1'000'166);
  EXPECT_EQ(phase.load(), 1);
  StepMicros(1);
  EXPECT_EQ(phase.load(), 2);
  EXPECT_EQ(woke.load(), 291 * 3437);
  delete task;
}

TEST_F(RTXTaskTest, StopAndStartSuspendAndResumeById) {
  std::atomic<int> turns{0};
  auto* task = MakeTask("WRK:Worker", [&](RTXTask* self) {
    while (!self->StopFlag()) {
      ++turns;
      RTXTask::Sleep(1);
    }
  });
  task->Schedule();
  Settle();
  ASSERT_EQ(turns.load(), 1);
  EXPECT_EQ(RTXTask::Stop(task->ID()), B_OK);
  // The first five ticks let a turn already under way finish; the second five show that the count
  // then stands still.
  StepTicks(5);
  int frozen = turns.load();
  EXPECT_LE(frozen, 2);  // at most the turn it was in
  StepTicks(5);
  EXPECT_EQ(turns.load(), frozen);
  char line[RTXTask::kStatusLineSize];
  task->Status(line);
  EXPECT_NE(std::strstr(line, "Suspended"), nullptr) << line;

  EXPECT_EQ(task->Start(), B_OK);
  StepTicks(3);
  EXPECT_GT(turns.load(), frozen);
  delete task;
}

TEST_F(RTXTaskTest, FailuresOfStartAndStopAreReportedAndReturned) {
  EXPECT_EQ(RTXTask::Stop(987654), B_BAD_THREAD_ID);
  EXPECT_EQ(RTXTask::Start(987654), B_BAD_THREAD_ID);
  EXPECT_EQ(log->Count("RTXTask::Stop"), 1);
  EXPECT_EQ(log->Count("RTXTask::Start"), 1);
}

TEST_F(RTXTaskTest, StopAllSuspendsEveryTaskButTheSystemTask) {
  std::atomic<int> turns[2] = {0, 0};
  auto* a = MakeTask("AAA:First", [&](RTXTask* self) {
    while (!self->StopFlag()) {
      ++turns[0];
      RTXTask::Sleep(1);
    }
  });
  auto* b = MakeTask("BBB:Second", [&](RTXTask* self) {
    while (!self->StopFlag()) {
      ++turns[1];
      RTXTask::Sleep(1);
    }
  });
  a->Schedule();
  b->Schedule();
  Settle();
  // With 0 the tasks are suspended but not ended, so they keep their ids and registry entries. The
  // count of 3 below is the system task plus these two.
  RTXTask::StopAll(0);
  EXPECT_EQ(log->Count("Stopping AAA:First TID="), 1);
  EXPECT_EQ(log->Count("Stopping BBB:Second TID="), 1);
  EXPECT_EQ(log->Count("Stopping SYS"), 0);
  StepTicks(2);
  int fa = turns[0], fb = turns[1];
  StepTicks(5);
  EXPECT_EQ(turns[0].load(), fa);
  EXPECT_EQ(turns[1].load(), fb);
  EXPECT_EQ(RTXTask::MaxTasks(), 3);  // still registered
  EXPECT_EQ(RTXTask::Task(a->ID()), a);
  delete a;  // destroying a suspended task still ends it
  delete b;
  EXPECT_EQ(RTXTask::MaxTasks(), 1);
}

TEST_F(RTXTaskTest, StopAllWithWaitEndsTheTasks) {
  std::atomic<bool> ended{false};
  auto* a = MakeTask("AAA:First", [&](RTXTask* self) {
    while (!self->StopFlag()) RTXTask::Sleep(1);
    ended = true;
  });
  a->Schedule();
  Settle();
  // The join runs in real time; let virtual time move meanwhile.
  platform::Clock::Get().SetAutoAdvance(true);
  // With 1 the call returns after the body has ended, so the flag can be checked at once. The body
  // sees its stop flag when a Sleep(1) runs out, which a clock standing still would never let
  // happen.
  RTXTask::StopAll(1);
  EXPECT_TRUE(ended.load());
  delete a;
}

TEST_F(RTXTaskTest, DestroyingAFinishedTaskDoesNotBlock) {
  auto* task = MakeTask("ONE:Once", [&](RTXTask*) {});
  task->Schedule();
  Settle();
  int id = task->ID();
  // The registry entry belongs to the object and not to the thread: it stays after the body has
  // returned and goes with the delete.
  EXPECT_EQ(RTXTask::Task(id), task);  // registered after Main returned
  delete task;
  EXPECT_EQ(RTXTask::Task(id), nullptr);
}

TEST_F(RTXTaskTest, IdleParksTheCallerUntilResumed) {
  std::atomic<int> phase{0};
  auto* task = MakeTask("IDL:Idler", [&](RTXTask*) {
    phase = 1;
    RTXTask::Idle();
    phase = 2;
  });
  task->Schedule();
  Settle();
  // Idle has no time limit, so ten ticks change nothing. Start, the call that also resumes a
  // stopped task, lets phase reach 2.
  StepTicks(10);
  EXPECT_EQ(phase.load(), 1);
  task->Start();
  Settle();
  EXPECT_EQ(phase.load(), 2);
  delete task;
}

TEST_F(RTXTaskTest, PriorityChangeReachesThePlatform) {
  auto* task = MakeTask(
      "PRI:Prio",
      [&](RTXTask* self) {
        while (!self->StopFlag()) RTXTask::Sleep(1);
      },
      20);
  task->Schedule();
  Settle();
  // The setter returns 0 for success, not the former priority of 20, and the kernel's own record
  // has to agree with the stored value.
  EXPECT_EQ(task->Priority(88), 0);
  EXPECT_EQ(task->Priority(), 88);
  thread_info info;
  ASSERT_EQ(get_thread_info(task->ID(), &info), B_OK);
  EXPECT_EQ(info.priority, 88);
  EXPECT_EQ(task->TimeSlice(5), 0);
  delete task;
}

TEST_F(RTXTaskTest, StatusLinesShowIdTagPriorityAndState) {
  RTXSemaphore sem("Gate");
  // The test takes the semaphore first so that the waiter blocks in its own Wait(0), which sets no
  // time limit. The Signal near the end lets the waiter finish before it is deleted.
  sem.Wait(0);
  auto* sleeper = MakeTask(
      "SLP:Sleeper",
      [&](RTXTask* self) {
        while (!self->StopFlag()) RTXTask::Sleep(1);
      },
      0x2A);
  auto* waiter = MakeTask(
      "WAI:Waiter",
      [&](RTXTask*) {
        if (sem.Wait(0) == 0) sem.Signal();
      },
      0x15);
  sleeper->Schedule();
  waiter->Schedule();
  Settle();

  char line[RTXTask::kStatusLineSize];
  sleeper->Status(line);
  char expect[64];
  // Id and priority are printed in lowercase hex, so 0x2A shows as "Pri2a". The comparison ends at
  // the bracket because the stack figures behind it are not fixed.
  std::snprintf(expect, sizeof expect, "Task %02x:SLP Pri2a Stack[", sleeper->ID());
  EXPECT_EQ(std::strncmp(line, expect, std::strlen(expect)), 0) << line;
  EXPECT_NE(std::strstr(line, "] Asleep"), nullptr) << line;

  waiter->Status(line);
  EXPECT_NE(std::strstr(line, "Pri15"), nullptr) << line;
  EXPECT_NE(std::strstr(line, "Waiting"), nullptr) << line;

  // The whole dump goes to the log.
  log->Clear();
  RTXTask::Status();
  EXPECT_EQ(log->Count(":SLP Pri2a"), 1);
  EXPECT_EQ(log->Count(":WAI Pri15"), 1);
  EXPECT_EQ(log->Count(":SYS Pri00"), 1);

  sem.Signal();
  Settle();
  delete waiter;
  delete sleeper;
}

TEST_F(RTXTaskTest, StatusOfAThreadTheKernelCannotDescribe) {
  auto* task = MakeTask("ONE:Once", [&](RTXTask*) {});
  // The task was never scheduled, and the made-up id makes the kernel lookup fail; 123456 is 1e240
  // in hex. The id goes back to -1 before the delete, so the destructor finds a task without a
  // thread.
  task->ID(123456);
  char line[RTXTask::kStatusLineSize];
  EXPECT_NE(task->Status(line), 0);
  EXPECT_STREQ(line, "ID=1e240 BAD!");
  EXPECT_EQ(log->Count("RTXTask::Status"), 1);
  task->ID(-1);
  delete task;
}

// The index changes at exact sizes: 2047 gives 0, 2048 and 5119 give 1, and 5120 gives 2.
// StackIndex is not the inverse of StackSize, which takes 3 to give 5120.
TEST_F(RTXTaskTest, StackFigures) {
  EXPECT_EQ(RTXTask::StackSize(3), 5120);
  EXPECT_EQ(RTXTask::StackIndex(5120), 2);
  EXPECT_EQ(RTXTask::StackIndex(2048), 1);
  EXPECT_EQ(RTXTask::StackIndex(5119), 1);
  EXPECT_EQ(RTXTask::StackIndex(2047), 0);
}

}  // namespace

}  // namespace rtx_task_test
