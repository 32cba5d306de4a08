/*
 * Checks countdown timers under a virtual clock, where a clock driver gives ticks to a timer task
 * that pulses the scheduled timers and calls Tick on those that run out. StepTicks takes this
 * whole path, while a direct PulseAll counts the timers down without moving the clock. One pulse
 * serves the timers in turn on the pulsing thread, so a Tick that blocks holds up the timers after
 * it. Counters written in Tick are atomic because the test thread reads them. The later tests
 * cover error reports, posts to queues and a runtime without a clock driver.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/RTXRuntimeFixture.h"
#include "RTXTimer.h"
#include "sim/clock/ClockDriver.h"

namespace rtx_timer_test {

using rtxtest::MakeTask;
using rtxtest::RuntimeTest;

namespace {

// Counts the expiry before it runs the optional hook, so a hook that reads ticks sees the current
// expiry included. Hooks in the tests below restart, stop or block the timer from inside Tick.
class CountingTimer : public RTXTimer {
 public:
  CountingTimer(int ticks, int periodic, std::function<void(CountingTimer*)> onTick = {})
      : RTXTimer(ticks, periodic), onTick(std::move(onTick)) {}
  void Tick() override {
    ++ticks;
    if (onTick) onTick(this);
  }
  std::atomic<int> ticks{0};
  std::function<void(CountingTimer*)> onTick;
};

class RTXTimerTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The driver has to be registered before Init, whose task opens it; without one the timers
    // stand still. TearDown undoes the steps in reverse order.
    ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
    RTXTimer::Init();
    Settle();
  }
  void TearDown() override {
    RTXTimer::Quit();
    sim::UnregisterClockDriver();
    RuntimeTest::TearDown();
  }
};

TEST_F(RTXTimerTest, TimerTaskRunsAtTheTopPriority) {
  // Thread ids grow over the program's life: find the task by its name.
  RTXTask* found = RTXTask::Task(find_thread("TMR:RTXTimer"));
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->FullName(), "TMR:RTXTimer");
  EXPECT_EQ(found->Priority(), 119);
  EXPECT_STREQ(found->TaskName(), "TMR");
  EXPECT_EQ(log->Count("Error opening the RTC timer"), 0);
}

TEST_F(RTXTimerTest, OneShotExpiresOnceAtItsCount) {
  CountingTimer timer(5, 0);
  StepTicks(3);  // not pulsed before it is scheduled
  timer.Schedule();
  StepTicks(4);
  EXPECT_EQ(timer.ticks.load(), 0);
  StepTicks(1);
  EXPECT_EQ(timer.ticks.load(), 1);
  StepTicks(20);
  EXPECT_EQ(timer.ticks.load(), 1);
  EXPECT_EQ(timer.Countdown(), 0);
  EXPECT_EQ(timer.Period(), 0);
}

TEST_F(RTXTimerTest, PeriodicTimerStopsAndRestartsWithItsPeriod) {
  CountingTimer timer(2, 1);
  timer.Schedule();
  StepTicks(10);
  EXPECT_EQ(timer.ticks.load(), 5);
  timer.Stop();
  StepTicks(10);
  EXPECT_EQ(timer.ticks.load(), 5);
  // Start(0) reloads the period of 2, so the next expiry is two ticks away and not immediate.
  timer.Start(0);
  StepTicks(1);
  EXPECT_EQ(timer.ticks.load(), 5);
  StepTicks(1);
  EXPECT_EQ(timer.ticks.load(), 6);
  timer.Start(7);  // an explicit count, then the period again
  StepTicks(6);
  EXPECT_EQ(timer.ticks.load(), 6);
  StepTicks(1);
  EXPECT_EQ(timer.ticks.load(), 7);
  StepTicks(2);
  EXPECT_EQ(timer.ticks.load(), 8);
}

TEST_F(RTXTimerTest, PulseOfSeveralTicksDoesNotCarryTheOvershoot) {
  CountingTimer timer(5, 1);
  timer.Schedule();
  timer.Start(2);
  // Three ticks take the count of 2 one past zero. That extra tick is dropped: the reload is the
  // full 5, not 4, and the next four ticks leave 5 - 4 = 1.
  RTXTimer::PulseAll(3);
  EXPECT_EQ(timer.ticks.load(), 1);
  EXPECT_EQ(timer.Countdown(), 5);
  RTXTimer::PulseAll(4);
  EXPECT_EQ(timer.Countdown(), 1);
  EXPECT_EQ(timer.ticks.load(), 1);
}

TEST_F(RTXTimerTest, SyncTimeRephasesTheNextExpiry) {
  StepTicks(20);
  CountingTimer timer(4, 1);
  timer.Schedule();
  timer.Start(1);
  // The sync time lies 10 ticks back. With a period of 4, the last expiry in that phase was 10 % 4
  // = 2 ticks ago, so the next reload is 4 - 2 = 2. The 20 ticks stepped at the start keep the
  // sync time from being negative.
  timer.SyncTime(RTXTimer::CurrentTime() - 10 * RTXTimer::kTickMicros);
  RTXTimer::PulseAll(1);
  EXPECT_EQ(timer.ticks.load(), 1);
  EXPECT_EQ(timer.Countdown(), 4 - (10 % 4));
  // The sync time was used up: the next expiry reloads the plain period.
  RTXTimer::PulseAll(2);
  EXPECT_EQ(timer.ticks.load(), 2);
  EXPECT_EQ(timer.Countdown(), 4);
}

TEST_F(RTXTimerTest, TickMayRestartOrStopItsOwnTimer) {
  // A one-shot that re-arms itself in Tick keeps firing at its new count.
  CountingTimer rearm(2, 0, [](CountingTimer* t) {
    if (t->ticks < 3) t->Start(3);
  });
  // A periodic timer that stops itself stays stopped.
  CountingTimer stopper(1, 1, [](CountingTimer* t) { t->Stop(); });
  rearm.Schedule();
  stopper.Schedule();
  // rearm expires at tick 2 and, after its two restarts, at ticks 5 and 8. The third expiry does
  // not call Start, so ten more ticks add nothing.
  StepTicks(2);
  EXPECT_EQ(rearm.ticks.load(), 1);
  StepTicks(3);
  EXPECT_EQ(rearm.ticks.load(), 2);
  StepTicks(3);
  EXPECT_EQ(rearm.ticks.load(), 3);
  StepTicks(10);
  EXPECT_EQ(rearm.ticks.load(), 3);
  EXPECT_EQ(stopper.ticks.load(), 1);
}

TEST_F(RTXTimerTest, ThirtyThirdTimerGetsNoIdAndNeverExpires) {
  std::vector<std::unique_ptr<CountingTimer>> timers;
  for (int i = 0; i < RTXTimer::kMaxTimers; ++i) {
    timers.push_back(std::make_unique<CountingTimer>(1, 1));
    EXPECT_EQ(timers.back()->ID(), i);
  }
  EXPECT_EQ(log->Count("TimerPool out of IDs!"), 0);
  // The ids 0 to kMaxTimers - 1 are taken, yet construction still succeeds. The id of -1 then
  // keeps the timer out of the pulse, whatever Schedule or Start is asked to do.
  CountingTimer extra(1, 1);
  EXPECT_EQ(extra.ID(), -1);
  EXPECT_EQ(extra.Period(), 0);
  EXPECT_EQ(log->Count("TimerPool out of IDs!"), 1);
  extra.Schedule();
  EXPECT_EQ(log->Count("INVALID TIMER!"), 1);
  extra.Start(1);
  EXPECT_EQ(extra.Countdown(), 1);  // unchanged: construction set it, Start did nothing
  for (auto& t : timers) t->Schedule();
  StepTicks(3);
  EXPECT_EQ(extra.ticks.load(), 0);
  for (auto& t : timers) EXPECT_EQ(t->ticks.load(), 3);

  // A destroyed timer gives back its id and slot.
  int freed = timers[7]->ID();
  timers[7].reset();
  CountingTimer again(1, 1);
  EXPECT_EQ(again.ID(), freed);
  StepTicks(1);
  EXPECT_EQ(again.ticks.load(), 0);  // not yet scheduled
}

TEST_F(RTXTimerTest, StopAllStopsEveryScheduledTimer) {
  CountingTimer a(1, 1), b(3, 0);
  a.Schedule();
  b.Schedule();
  StepTicks(1);
  // b still has 2 ticks to go here; StopAll sets its count to 0 without an expiry.
  RTXTimer::StopAll();
  StepTicks(5);
  EXPECT_EQ(a.ticks.load(), 1);
  EXPECT_EQ(b.ticks.load(), 0);
  EXPECT_EQ(a.Countdown(), 0);
  EXPECT_EQ(b.Countdown(), 0);
}

// A timer deleted on one thread while the timer task is in the middle of a
// pulse: the pulse may still reach it. It must then find the timer whole
// (never a half-destroyed one: a pure virtual Tick), and never again after.
struct DeleteRace {
  sem_id release = create_sem(0, "release");
  std::atomic<int> gateTicks{0};
  std::atomic<int> victimTicks{0};
  std::atomic<int> halfGoneTicks{0};
  RTXTimer* victim = nullptr;
  ~DeleteRace() { delete_sem(release); }
};

// The destructor sets dying before the base class is torn down, and a Tick that comes after that
// is counted in halfGoneTicks. For that count to stay 0, a delete has to wait for the pulse before
// this destructor body runs; a wait in the base destructor would come too late.
class WatchedTimer : public RTXTimer {
 public:
  explicit WatchedTimer(DeleteRace* race) : RTXTimer(1, 1), race(race) {}
  ~WatchedTimer() override { dying = true; }
  void Tick() override {
    ++race->victimTicks;
    if (dying) ++race->halfGoneTicks;
  }

 private:
  DeleteRace* race;
  std::atomic<bool> dying{false};
};

int32 PulseOnce(void*) {
  RTXTimer::PulseAll(1);
  return 0;
}

int32 DeleteVictim(void* data) {
  delete static_cast<DeleteRace*>(data)->victim;
  return 0;
}

TEST_F(RTXTimerTest, TimerDeletedDuringAPulseIsTickedWholeOrNotAtAll) {
  DeleteRace race;
  // The gate holds the pulse (and the timer lock) in the slot before the victim.
  CountingTimer gate(1, 0, [&race](CountingTimer*) {
    ++race.gateTicks;
    acquire_sem(race.release);
  });
  race.victim = new WatchedTimer(&race);
  // Slots are pulsed in id order, so the gate needs the lower id for the victim to be still ahead
  // when the pulse halts.
  ASSERT_LT(gate.ID(), race.victim->ID());
  gate.Schedule();
  race.victim->Schedule();

  // The pulse needs a thread of its own because the gate blocks whoever pulses. On the test
  // thread, nobody would be left to release the semaphore.
  thread_id pulser = spawn_thread(PulseOnce, "PLS:Pulser", 10, nullptr);
  ASSERT_GE(pulser, 0);
  ASSERT_EQ(resume_thread(pulser), B_OK);
  Settle();
  ASSERT_EQ(race.gateTicks.load(), 1);

  thread_id deleter = spawn_thread(DeleteVictim, "DEL:Deleter", 10, &race);
  ASSERT_GE(deleter, 0);
  ASSERT_EQ(resume_thread(deleter), B_OK);
  Settle();
  thread_info info{};
  ASSERT_EQ(get_thread_info(deleter, &info), B_OK);
  EXPECT_EQ(info.state, B_THREAD_WAITING);  // on the timer lock

  release_sem(race.release);
  status_t exitValue = 0;
  // Both threads use race, which lives on this stack, so they must end before the function does.
  // The one expected victim tick comes from the halted pulse, which moves on to the next slot
  // before the deleter gets the lock.
  wait_for_thread(pulser, &exitValue);
  wait_for_thread(deleter, &exitValue);
  EXPECT_EQ(race.victimTicks.load(), 1);
  EXPECT_EQ(race.halfGoneTicks.load(), 0);
  StepTicks(3);  // gone from the timer array
  EXPECT_EQ(race.victimTicks.load(), 1);
}

std::atomic<int> gFunctionCalls{0};
void CountCall() { ++gFunctionCalls; }

TEST_F(RTXTimerTest, FunctionTimerCallsItsFunction) {
  gFunctionCalls = 0;
  RTXFunctionTimer timer(&CountCall, 3, 1);
  timer.Schedule();
  StepTicks(9);
  EXPECT_EQ(gFunctionCalls.load(), 3);
}

TEST_F(RTXTimerTest, ErrorTimerReportsABurstTogether) {
  // The first error starts a countdown of 20 ticks that later errors do not restart: one parity
  // error at tick 0 and two at tick 5 come out as 0003 at tick 20. Kinds other than Unknown share
  // a line in pairs, and a pair with two zero counts is left out. The report clears the counts, so
  // the next error starts afresh.
  ErrorTimer reporter(1, nullptr);
  reporter.Schedule();
  reporter.Error(ErrorTimer::kParity);
  StepTicks(5);
  reporter.Error(ErrorTimer::kParity);
  reporter.Error(ErrorTimer::kParity);
  reporter.Error(ErrorTimer::kChecksum);
  reporter.Error(99);  // not a kind: ignored
  StepTicks(14);
  EXPECT_EQ(log->Count("ERR: Parity"), 0);
  StepTicks(1);  // 20 ticks after the first error
  EXPECT_EQ(log->Count("ERR: Parity=0003 Framing=0000"), 1);
  EXPECT_EQ(log->Count("ERR: Checksum=0001 Protocol=0000"), 1);
  EXPECT_EQ(log->Count("SlowISR"), 0);
  EXPECT_EQ(log->Count("Unknown="), 0);
  for (int k = 0; k < ErrorTimer::kKinds; ++k) EXPECT_EQ(reporter.Count(k), 0u);
  StepTicks(40);
  EXPECT_EQ(log->Count("ERR: Parity"), 1);

  // A later burst starts a new report.
  reporter.Error(ErrorTimer::kSlowISR);
  reporter.Error(ErrorTimer::kUnknown);
  StepTicks(20);
  EXPECT_EQ(log->Count("ERR: SlowISR=0001 SlowTask=0000"), 1);
  EXPECT_EQ(log->Count("ERR: Unknown=0001"), 1);
}

TEST_F(RTXTimerTest, SilentErrorTimerStillClearsItsCounts) {
  ErrorTimer quiet("UART");
  quiet.Schedule();
  quiet.Error(ErrorTimer::kFraming);
  EXPECT_EQ(quiet.Count(ErrorTimer::kFraming), 1u);
  StepTicks(20);
  EXPECT_EQ(quiet.Count(ErrorTimer::kFraming), 0u);
  EXPECT_EQ(log->Count("UART:"), 0);
}

// ---- queue timers -------------------------------------------------------------------

TEST_F(RTXTimerTest, QueueTimerPostsItsMessageOnEveryExpiry) {
  RTXQueue queue("Ticks", 16);
  RTXMessage tick{{1, 2, 3, 4}};
  // After the message come the tick count, the periodic flag and the flag that allows a post only
  // when nothing is waiting.
  RTXQueueTimer timer(&queue, tick, 2, 1, 0);
  timer.Schedule();
  StepTicks(6);
  EXPECT_EQ(queue.MessageCount(), 3);
  RTXMessage got{};
  ASSERT_EQ(queue.ReceiveMessage(got, -1), 0);
  EXPECT_EQ(got.word[0], 1u);
  EXPECT_EQ(got.word[3], 4u);
}

TEST_F(RTXTimerTest, OnlyIfEmptyQueueTimerNeverStacksTicks) {
  RTXQueue queue("Ticks", 16);
  RTXMessage tick{{7, 0, 0, 0}};
  queue.SendMessage(RTXMessage{{9, 0, 0, 0}}, -1);
  RTXQueueTimer timer(&queue, tick, 1, 1, 1);
  timer.Schedule();
  StepTicks(5);
  EXPECT_EQ(queue.MessageCount(), 1);  // only the message that was waiting
  RTXMessage got{};
  queue.ReceiveMessage(got, -1);
  EXPECT_EQ(got.word[0], 9u);
  // The first of these five expiries finds the queue empty and posts; the other four find that
  // message still waiting.
  StepTicks(5);
  EXPECT_EQ(queue.MessageCount(), 1);
  queue.ReceiveMessage(got, -1);
  EXPECT_EQ(got.word[0], 7u);
}

TEST_F(RTXTimerTest, CombQueueTimerCountsItsTicks) {
  RTXCombQueue queue(0x55, "Comb");
  RTXMessage tick{{0, 0x55, 0, 0}};
  RTXCombQueueTimer timer(&queue, tick, 1, 1, 1);
  timer.Schedule();
  // Four expiries leave one message, since an unread tick holds back the next. Receiving it takes
  // the tick count to 0, and the following expiry posts again.
  StepTicks(4);
  EXPECT_EQ(queue.TickMessageCount(), 1);
  EXPECT_EQ(queue.MessageCount(), 1);
  RTXMessage got{};
  ASSERT_EQ(queue.ReceiveMessage(got, -1), 0);
  EXPECT_EQ(queue.TickMessageCount(), 0);
  StepTicks(1);
  EXPECT_EQ(queue.TickMessageCount(), 1);
}

TEST_F(RTXTimerTest, QueueTimerWaitsForRoomAndStallsTheTimerTask) {
  RTXQueue queue("Slow", 1);
  RTXQueueTimer timer(&queue, RTXMessage{{1, 0, 0, 0}}, 1, 1, 0);  // slot 0: pulsed first
  CountingTimer other(1, 1);
  timer.Schedule();
  other.Schedule();
  StepTicks(1);
  EXPECT_EQ(queue.MessageCount(), 1);
  EXPECT_EQ(other.ticks.load(), 1);
  StepTicks(3);  // the second post waits for room, and every timer with it
  EXPECT_EQ(other.ticks.load(), 1);
  RTXMessage got{};
  queue.ReceiveMessage(got, -1);
  Settle();
  // That tick completes; the next one (caught up) blocks on the full queue again.
  EXPECT_EQ(other.ticks.load(), 2);
  // Stop is called while the timer task is still blocked in a post, so it must return without
  // waiting for that pulse: this same thread empties the queue. The loop below then frees the
  // pending post, and the 1 + 3 ticks stepped so far give other its count of 4.
  timer.Stop();
  while (queue.ReceiveMessage(got, -1) == 0) Settle();
  int before = other.ticks.load();
  EXPECT_EQ(before, 4);  // every stalled tick was caught up
  StepTicks(2);
  EXPECT_EQ(other.ticks.load(), before + 2);
  EXPECT_EQ(queue.MessageCount(), 0);
}

// ---- without a clock driver -----------------------------------------------------------

class RTXTimerNoClockTest : public RuntimeTest {
 protected:
  void TearDown() override {
    RTXTimer::Quit();
    RuntimeTest::TearDown();
  }
};

TEST_F(RTXTimerNoClockTest, TimersStandStillButSleepsStillWork) {
  // With no driver registered, the timer task logs both errors and delivers no ticks, though
  // timers still get ids and can be scheduled. Sleep does not depend on that task and ends after 3
  // ticks of virtual time.
  RTXTimer::Init();
  Settle();
  EXPECT_EQ(log->Count("Error opening the RTC timer - MORVU will be dead"), 1);
  EXPECT_EQ(log->Count("RTXTimerTask error (task stopped?)"), 1);
  CountingTimer timer(1, 1);
  EXPECT_GE(timer.ID(), 0);
  timer.Schedule();
  std::atomic<int> woke{0};
  auto* sleeper = MakeTask("SLP:Sleeper", [&](RTXTask*) {
    RTXTask::Sleep(3);
    woke = 1;
  });
  sleeper->Schedule();
  Settle();
  StepTicks(3);
  EXPECT_EQ(timer.ticks.load(), 0);
  EXPECT_EQ(woke.load(), 1);
  delete sleeper;
}

}  // namespace

}  // namespace rtx_timer_test
