// Start-up and shut-down of the whole runtime, with the application's own
// stages, in Virtual time on the simulated clock driver.
#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXDriver.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"
#include "tests/support/Pty.h"
#include "platform/storage/Directory.h"
#include "platform/storage/HostPaths.h"
#include "sim/clock/ClockDriver.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/RuntimeFixture.h"

namespace fs = std::filesystem;

namespace {

std::mutex gStepsLock;
std::vector<std::string> gSteps;
std::function<void(std::string const&)> gAtStep;

void RecordStep(char const* step) {
  {
    std::lock_guard<std::mutex> lock(gStepsLock);
    gSteps.push_back(step);
  }
  if (gAtStep) gAtStep(step);
}

// The host's ids of the process's threads. A thread an earlier test of this
// program joined may still be leaving the host's list, and a detached one
// (a page filler, a flush) ends whenever it ends, so the tests compare sets
// of ids, not counts: a thread that was there before may go, none may stay
// that was not.
std::set<int> ThreadsOfProcess() {
  // A sanitizer's runtime starts a helper thread with the first thread made:
  // one made and joined before the first look keeps it out of the difference.
  static bool const primed = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)primed;
  std::set<int> ids;
  for (auto const& e : fs::directory_iterator("/proc/self/task"))
    ids.insert(std::stoi(e.path().filename().string()));
  return ids;
}

// The threads there now that were not there before.
std::set<int> NewThreads(std::set<int> const& before) {
  std::set<int> added;
  for (int id : ThreadsOfProcess())
    if (before.count(id) == 0) added.insert(id);
  return added;
}

// Threads the kernel layer counts as not ended.
int LiveThreads() {
  find_thread(nullptr);  // the caller gets its record now, not inside the runtime
  system_info info{};
  get_system_info(&info);
  return info.used_threads;
}

// A thread the kernel layer has seen end may take a moment to leave the
// host's list; waits for that (boundedly, in real time). The threads made
// since `before` that are still there.
std::set<int> NewThreadsSettled(std::set<int> const& before) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::set<int> added = NewThreads(before);
  while (!added.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    added = NewThreads(before);
  }
  return added;
}

class FnTask : public RTXTask {
 public:
  FnTask(char const* name, std::function<void(FnTask*)> body)
      : RTXTask(name, 10, 20, 2048), body(std::move(body)) {}
  void Main() override { body(this); }

 private:
  std::function<void(FnTask*)> body;
};

class CountingTimer : public RTXTimer {
 public:
  CountingTimer() : RTXTimer(1, 1) {}
  void Tick() override { ++ticks; }
  std::atomic<int> ticks{0};
};

class RTXSystemTest : public RuntimeFixture {
 protected:
  RTXSystemTest() : RuntimeFixture("sys") {}

  void SetUp() override {
    RuntimeFixture::SetUp();
    {
      std::lock_guard<std::mutex> lock(gStepsLock);
      gSteps.clear();
    }
    RTXSystem::ObserveSteps(&RecordStep);
  }
  void TearDown() override {
    RTXSystem::ObserveSteps(nullptr);
    gAtStep = nullptr;
    RuntimeFixture::TearDown();
  }
};

TEST_F(RTXSystemTest, StartsAndStopsInOrderAndNoThreadOutlivesTheRuntime) {
  std::set<int> const threadsBefore = ThreadsOfProcess();
  int liveBefore = LiveThreads();
  ASSERT_EQ(sim::RegisterClockDriver(), B_OK);

  CountingTimer* ticker = nullptr;  // the runtime destroys its timers
  bool servicesUpAtStartup = false;
  bool stoppedAtShutdown = false;
  gAtStep = [&](std::string const& step) {
    if (step == "Startup") {
      // Every runtime service is usable by the application's start-up.
      RTXSemaphore probe("probe");
      RTXQueue queue("probe", 4);
      servicesUpAtStartup = RTXSemaphore::GetSemaphore(probe.ID()) == &probe &&
                            RTXQueue::GetQueue(queue.ID()) == &queue &&
                            RTXTask::MaxTasks() == 2;  // the system task and the timer task
    } else if (step == "Shutdown") {
      // The application shuts down with the timers stopped and the tasks suspended.
      std::string text = LogText();
      size_t stopping = text.find("Stopping QWT:QueueWaiter TID=");
      size_t stopped = text.find("Stopped everything.");
      stoppedAtShutdown = RTXSystem::ShutdownFlag() == 1 && ticker->Countdown() == 0 &&
                          text.find("Stopping TMR:RTXTimer TID=") != std::string::npos &&
                          stopping != std::string::npos && stopped != std::string::npos &&
                          stopping < stopped;
    }
  };

  Start();
  EXPECT_TRUE(servicesUpAtStartup);
  EXPECT_EQ(RTXSystem::ShutdownFlag(), 0);

  RTXQueue* inbox = new RTXQueue("INBOX", 16);
  RTXQueue* ticks = new RTXQueue("TICKS", 16);
  std::atomic<int> received{0}, clockReads{0}, naps{0};
  FnTask waiter("QWT:QueueWaiter", [&](FnTask* t) {
    RTXMessage m{};
    while (!t->StopFlag())
      if (inbox->ReceiveMessage(m, 0) == 0) ++received;
  });
  FnTask reader("CLK:ClockReader", [&](FnTask* t) {
    int fd = RTXDriver::Open(RTXTimer::kClockDriverPath, 0, 0);
    char none = 0;
    while (!t->StopFlag() && RTXDriver::Read(fd, &none, 0) >= 0) ++clockReads;
    RTXDriver::Close(fd);
  });
  FnTask sleeper("SLP:Sleeper", [&](FnTask* t) {
    while (!t->StopFlag()) {
      RTXTask::Sleep(1);
      ++naps;
    }
  });
  ASSERT_EQ(waiter.Schedule(), B_OK);
  ASSERT_EQ(reader.Schedule(), B_OK);
  ASSERT_EQ(sleeper.Schedule(), B_OK);
  ticker = new CountingTimer;
  ticker->Schedule();
  RTXMessage tick{{0, 7, 0, 0}};
  (new RTXQueueTimer(ticks, tick, 2, 1, 0))->Schedule();
  Settle();

  EXPECT_EQ(RTXQueue::SendMessage(inbox, RTXMessage{{1, 2, 3, 4}}, -1), 0);
  StepTicks(10);
  EXPECT_EQ(received.load(), 1);
  EXPECT_EQ(ticker->ticks.load(), 10);  // the timer task runs on the clock driver's ticks
  EXPECT_EQ(ticks->MessageCount(), 5);
  EXPECT_GE(clockReads.load(), 9);
  EXPECT_GE(naps.load(), 9);
  EXPECT_GE(NewThreads(threadsBefore).size(), 4u);  // the timer task and the three above

  Stop();
  EXPECT_TRUE(stoppedAtShutdown);
  // A clean quit ends the timer task without an error in the log.
  EXPECT_EQ(LogText().find("RTXTimerTask error"), std::string::npos);
  std::vector<std::string> expected = {"RTXDebug::Init",     "RTXDebug::Reset",
                                       "RTXSemaphore::Init", "RTXEvent::Init",
                                       "RTXQueue::Init",     "RTXTask::Init",
                                       "RTXTimer::Init",     "RTXCommPort::Init",
                                       "RTXException::Init", "Startup",
                                       "shutdownFlag",       "RTXTimer::StopAll",
                                       "RTXTask::StopAll",   "Stopped everything",
                                       "Shutdown",           "RTXCommPort::Quit",
                                       "RTXTimer::Quit",     "RTXTask::EndAll",
                                       "RTXTask::Quit",      "RTXQueue::Quit",
                                       "RTXEvent::Quit",     "RTXSemaphore::Quit",
                                       "RTXDebug::Quit"};
  EXPECT_EQ(gSteps, expected);
  EXPECT_EQ(LiveThreads(), liveBefore);
  EXPECT_EQ(NewThreadsSettled(threadsBefore), std::set<int>{});
  EXPECT_EQ(RTXSystem::ShutdownFlag(), 1);

  // The owners still delete their objects; nothing waits on a thread any more.
  delete inbox;
  delete ticks;
}

TEST_F(RTXSystemTest, ARuntimeStartedAgainAfterAQuitIsNotShuttingDown) {
  ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
  Start();
  Stop();
  ASSERT_EQ(RTXSystem::ShutdownFlag(), 1);
  Start();
  EXPECT_EQ(RTXSystem::ShutdownFlag(), 0);
  Stop();
}

TEST_F(RTXSystemTest, WithoutTheClockDriverTheProgramRunsOnWithoutTicks) {
  std::set<int> const threadsBefore = ThreadsOfProcess();
  int liveBefore = LiveThreads();
  Start();
  CountingTimer* ticker = new CountingTimer;
  ticker->Schedule();

  // Tasks still talk to each other.
  RTXQueue requests("REQ", 4), replies("REP", 4);
  FnTask echo("ECH:Echo", [&](FnTask* t) {
    RTXMessage m{};
    while (!t->StopFlag())
      if (requests.ReceiveMessage(m, 0) == 0) replies.SendMessage(m, 0);
  });
  ASSERT_EQ(echo.Schedule(), B_OK);
  Settle();
  EXPECT_EQ(requests.SendMessage(RTXMessage{{9, 8, 7, 6}}, -1), 0);
  Settle();
  RTXMessage back{};
  EXPECT_EQ(replies.ReceiveMessage(back, -1), 0);
  EXPECT_EQ(back.word[0], 9u);

  StepTicks(5);
  EXPECT_EQ(ticker->ticks.load(), 0);
  std::string text = LogText();
  EXPECT_NE(text.find("Error opening the RTC timer - MORVU will be dead"), std::string::npos);
  EXPECT_NE(text.find("RTXTimerTask error (task stopped?)"), std::string::npos);

  Stop();
  EXPECT_EQ(LiveThreads(), liveBefore);
  EXPECT_EQ(NewThreadsSettled(threadsBefore), std::set<int>{});
  EXPECT_NE(LogText().find("Stopped everything."), std::string::npos);
}

}  // namespace
