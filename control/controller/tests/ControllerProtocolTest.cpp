#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ControllerFixture.h"
#include "MorvuSwitches.h"
#include "RTXSemaphore.h"
#include "control/inc/ControllerLink.h"

namespace controller_protocol_test {
using controltest::ControllerTest;
using rtxtest::MakeTask;

namespace {

// Records where and in which order it ran, and whether anything else ran or
// waited in the queue meanwhile.
struct Journal {
  std::mutex m;
  std::vector<std::pair<int, int>> runs;  // (producer, sequence)
  int running = 0;
  int overlaps = 0;
  int maxQueued = 0;
  int wrongTask = 0;
};

class ProbeCommand : public ContCommand {
 public:
  ProbeCommand(Journal* j, int producer, int seq, int result)
      : ContCommand(0, 0, 0, 0, 0), j(j), producer(producer), seq(seq), result(result) {}
  char const* Name() const override { return "Probe"; }
  int Execute() override {
    std::lock_guard<std::mutex> lock(j->m);
    if (j->running++ != 0) j->overlaps++;
    if (RTXTask::ActiveID() != theController->ID()) j->wrongTask++;
    int const queued = theController->SyncQueue()->MessageCount();
    if (queued > j->maxQueued) j->maxQueued = queued;
    j->runs.emplace_back(producer, seq);
    j->running--;
    return result;
  }

 private:
  Journal* j;
  int producer;
  int seq;
  int result;
};

// Holds the controller task inside Execute until the gate is released.
class GateCommand : public ContCommand {
 public:
  explicit GateCommand(RTXSemaphore* gate) : ContCommand(0, 0, 0, 0, 0), gate(gate) {}
  int Execute() override {
    gate->Wait(0);
    gate->Signal();
    return 7;
  }

 private:
  RTXSemaphore* gate;
};

RTXMessage MessageFor(ContCommand const* command, uint32_t reply) {
  RTXMessage m{};
  Controller::MessageCommand(&m, command);
  m.word[2] = reply;
  Controller::SetMagicCookie(&m);
  return m;
}

// A message that names `command` but fails the cookie check, as from no
// sender of this controller.
RTXMessage ForeignMessage(ContCommand const* command) {
  RTXMessage junk = MessageFor(command, 1);
  junk.word[3]++;
  return junk;
}

// A task (not scheduled yet) that sends `command` and keeps the answer.
RTXTask* Sender(ContCommand* command, int* result) {
  return MakeTask("SND:Sender",
                  [=](RTXTask*) { *result = theController->SendCommand(command, 120); });
}

}  // namespace

TEST_F(ControllerTest, ResultReachesTheSenderAsItsLow15Bits) {
  Start();
  struct Case {
    int result;
    int expected;
  } const cases[] = {{0, 0}, {1, 1}, {0x1234, 0x1234}, {-1, 32767}, {0x8001, 1}, {0x7FFF, 0x7FFF}};
  Journal j;
  for (auto const& c : cases) {
    ProbeCommand probe(&j, 0, 0, c.result);
    EXPECT_EQ(controller->SendCommand(&probe, 120), c.expected) << c.result;
  }
  EXPECT_EQ(j.runs.size(), std::size(cases));
  EXPECT_EQ(j.wrongTask, 0);
  EXPECT_EQ(log->Count("Dead Controller"), 0);
}

TEST_F(ControllerTest, ProducersAreServedOneAtATimeInArrivalOrder) {
  Start();
  Journal j;
  constexpr int kProducers = 4;
  constexpr int kBursts = 5;
  std::vector<RTXTask*> producers;
  for (int p = 0; p < kProducers; p++) {
    producers.push_back(MakeTask("PRD:Producer", [&j, p](RTXTask*) {
      for (int b = 0; b < kBursts; b++) {
        // Three commands under the send lock run back to back.
        RTXSemaphoreBlock lock(theController->SyncSem());
        for (int k = 0; k < 3; k++) {
          ProbeCommand probe(&j, p, b * 3 + k, p);
          EXPECT_EQ(theController->SendCommand(&probe, 120), p);
        }
      }
    }));
  }
  for (RTXTask* t : producers) ASSERT_EQ(t->Schedule(), B_OK);
  Settle();
  for (RTXTask* t : producers) delete t;

  ASSERT_EQ(j.runs.size(), static_cast<size_t>(kProducers * kBursts * 3));
  EXPECT_EQ(j.overlaps, 0);
  EXPECT_EQ(j.wrongTask, 0);
  // Other senders wait on the send lock, not in the queue.
  EXPECT_EQ(j.maxQueued, 0);
  std::vector<int> next(kProducers, 0);
  for (size_t i = 0; i < j.runs.size(); i++) {
    auto [p, seq] = j.runs[i];
    EXPECT_EQ(seq, next[p]++) << "producer " << p;
    if (seq % 3 != 0) {
      EXPECT_EQ(j.runs[i - 1].first, p) << "burst broken at " << i;
    }
  }
}

TEST_F(ControllerTest, TickEveryFourRuntimeTicksEnginePollEveryTwo) {
  Start();
  ASSERT_NE(controller->QueueTimer(), nullptr);
  // Expiries fall on ticks 2, 4, 6 ...; the tick goes with expiries 1, 3, 5 ...
  struct Step {
    int ticks;
    int polls;
    int engineTicks;
  } const steps[] = {{1, 0, 0}, {2, 1, 1}, {3, 1, 1},   {4, 2, 1},
                     {6, 3, 2}, {8, 4, 2}, {40, 20, 10}};
  int done = 0;
  for (auto const& s : steps) {
    StepTicks(s.ticks - done);
    done = s.ticks;
    EXPECT_EQ(engine->polls.load(), s.polls) << "after " << s.ticks << " ticks";
    EXPECT_EQ(engine->ticks.load(), s.engineTicks) << "after " << s.ticks << " ticks";
  }
  EXPECT_EQ(controller->QueueTimer()->Expiries(), 20);
}

TEST_F(ControllerTest, TickIsDroppedWhileTheQueueHoldsAMessage) {
  Start();
  RTXSemaphore gate("test gate");
  gate.Wait(0);
  int result = -1;
  GateCommand slow(&gate);
  RTXTask* sender = Sender(&slow, &result);
  ASSERT_EQ(sender->Schedule(), B_OK);
  Settle();
  // The controller is held in the slow command: the first tick offered
  // waits in the queue, the later ones are dropped; the polls go on.
  StepTicks(16);
  EXPECT_EQ(engine->polls.load(), 8);
  EXPECT_EQ(controller->SyncQueue()->MessageCount(), 1);
  EXPECT_EQ(engine->ticks.load(), 0);
  gate.Signal();
  Settle();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(engine->ticks.load(), 1);
  delete sender;
}

TEST_F(ControllerTest, MessageWithAWrongCheckWordIsDroppedUnanswered) {
  Start();
  Journal j;
  ProbeCommand probe(&j, 9, 0, 3);
  RTXMessage bad = MessageFor(&probe, 1);
  bad.word[3] ^= 0x10;
  ASSERT_EQ(controller->SyncQueue()->SendMessage(bad, 0), 0);
  RTXMessage badHigh = MessageFor(&probe, 1);
  badHigh.word[0] ^= 1;  // a damaged upper half of the address
  ASSERT_EQ(controller->SyncQueue()->SendMessage(badHigh, 0), 0);
  Settle();
  EXPECT_TRUE(j.runs.empty());
  EXPECT_EQ(log->Count("Bad Message: "), 2);
  EXPECT_EQ(controller->ExecuteMessage(&bad), -1);
  // No reply was signalled: the next sender gets its own result.
  ProbeCommand good(&j, 1, 0, 5);
  EXPECT_EQ(controller->SendCommand(&good, 120), 5);
  ASSERT_EQ(j.runs.size(), 1u);
  EXPECT_EQ(j.runs[0].first, 1);
}

TEST_F(ControllerTest, FullQueueWaitsForRoomThenRuns) {
  // Before the task runs, foreign messages fill the queue.
  Journal j;
  ProbeCommand foreign(&j, 8, 0, 0);
  RTXMessage const junk = ForeignMessage(&foreign);
  int posted = 0;
  while (controller->SyncQueue()->SendMessage(junk, -1) == 0) posted++;
  EXPECT_EQ(posted, Controller::kQueueSize);

  int result = -1;
  ProbeCommand probe(&j, 1, 0, 4);
  RTXTask* sender = Sender(&probe, &result);
  ASSERT_EQ(sender->Schedule(), B_OK);
  Settle();
  EXPECT_EQ(result, -1);  // waiting for room
  Start();
  EXPECT_EQ(result, 4);
  EXPECT_EQ(log->Count("Bad Message: "), Controller::kQueueSize);
  ASSERT_EQ(j.runs.size(), 1u);
  delete sender;
}

TEST_F(ControllerTest, SenderIsAnsweredWhenTheControllerEndsWithTheQueueFull) {
  Journal j;
  ProbeCommand foreign(&j, 8, 0, 0);
  RTXMessage const junk = ForeignMessage(&foreign);
  while (controller->SyncQueue()->SendMessage(junk, -1) == 0) {
  }
  int result = -1;
  ProbeCommand probe(&j, 1, 0, 4);
  RTXTask* sender = Sender(&probe, &result);
  ASSERT_EQ(sender->Schedule(), B_OK);
  Settle();
  engine->StoreLevels(3, 100, 200);
  delete controller;  // never scheduled
  controller = nullptr;
  Settle();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(j.runs.empty());
  EXPECT_EQ(log->Count("Dead Controller! (Msg)"), 1);
  EXPECT_EQ(engine->PeakLevel(3), 0) << "a dead controller clears the meters";
  delete sender;
}

TEST_F(ControllerTest, QueuedCommandIsAnsweredOnceWhenTheControllerIsDestroyed) {
  // Posted before the task ever runs: the end answers it without running it.
  Journal j;
  int result = -1;
  ProbeCommand probe(&j, 1, 0, 4);
  RTXTask* sender = Sender(&probe, &result);
  ASSERT_EQ(sender->Schedule(), B_OK);
  Settle();
  delete controller;
  controller = nullptr;
  Settle();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(j.runs.empty());
  EXPECT_EQ(log->Count("Dead Controller! (Event)"), 1);
  delete sender;
}

TEST_F(ControllerTest, CommandsWhileStoppingAndAfterTheEnd) {
  Start();
  controller->StopFlag(1);
  Journal j;
  // The body is asked to stop while it waits: the command that arrives is
  // still run and answered, once; then the task ends.
  ProbeCommand first(&j, 1, 0, 6);
  EXPECT_EQ(controller->SendCommand(&first, 120), 6);
  Settle();
  ProbeCommand late(&j, 1, 1, 6);
  EXPECT_EQ(controller->SendCommand(&late, 120), 0);
  EXPECT_EQ(log->Count("Dead Controller! (Msg)"), 1);
  ASSERT_EQ(j.runs.size(), 1u);
  EXPECT_EQ(j.runs[0].second, 0);
  // No poll or tick after the end posts anything that runs.
  StepTicks(8);
  EXPECT_EQ(engine->ticks.load(), 0);
}

TEST_F(ControllerTest, EndedTaskNeitherTicksNorPollsAndTheControllerStaysWhole) {
  // The shut-down ends the task before the tasks its tick reaches into go,
  // and deletes the controller only later.
  Start();
  StepTicks(8);
  int const polls = engine->polls.load();
  int const ticks = engine->ticks.load();
  ASSERT_GT(ticks, 0);
  controller->EndTask();
  thread_info info{};
  EXPECT_NE(get_thread_info(controller->ID(), &info), B_OK);  // the body has left
  StepTicks(8);
  EXPECT_EQ(engine->polls.load(), polls);
  EXPECT_EQ(engine->ticks.load(), ticks);
  Journal j;
  ProbeCommand late(&j, 1, 0, 6);
  EXPECT_EQ(controller->SendCommand(&late, 120), 0);
  EXPECT_TRUE(j.runs.empty());
  EXPECT_EQ(QD6::Listener(), static_cast<QD6Listener*>(controller));  // until it is deleted
  delete controller;
  controller = nullptr;
  EXPECT_EQ(QD6::Listener(), nullptr);
}

TEST_F(ControllerTest, SendFromTheControllerTaskIsRefusedNotDeadlocked) {
  Start();
  class Nested : public ContCommand {
   public:
    Nested() : ContCommand(0, 0, 0, 0, 0) {}
    char const* Name() const override { return "Nested"; }
    int Execute() override { return theController->Nothing() + 2; }
  } nested;
  EXPECT_EQ(controller->SendCommand(&nested, 120), 2);
  EXPECT_TRUE(log->Has("Nothing sent on the controller task"));
  EXPECT_FALSE(log->Has("What are you doing here?"));
}

TEST_F(ControllerTest, TraceAndFailedResultsAreLoggedOnlyWithTheTraceSwitch) {
  Start();
  Journal j;
  ProbeCommand failing(&j, 0, 0, 0x12);
  EXPECT_EQ(controller->SendCommand(&failing, 120), 0x12);
  EXPECT_FALSE(log->Has("Probe = "));
  controller->TraceFlag(1);
  EXPECT_EQ(controller->SendCommand(&failing, 120), 0x12);
  EXPECT_TRUE(log->Has("ERR: Probe = 0012H"));
  // A generated command logs its arguments and its result (77: graphics
  // waveforms are off).
  EXPECT_EQ(controller->RebuildWaves(nullptr), 77);
  EXPECT_TRUE(log->Has("RebuildWaves: 00000000"));
  EXPECT_TRUE(log->Has("RebuildWaves = 004dH"));
}

TEST_F(ControllerTest, DebugStatusLogsThePositionAndAsksTheLink) {
  struct : ControllerLink {
    void ShowDebugStatus() override { shown++; }
    void SyncReset() override { resets++; }
    int shown = 0;
    int resets = 0;
  } link;
  ControllerLink::Install(&link);
  Start();
  controller->CurSample(SampleNumber(0x123456789LL));
  controller->ShowDebugStatus();
  EXPECT_EQ(Lines("Current sample: 123456789 [DSP:000000]"), 1);
  EXPECT_EQ(link.shown, 1);
  EXPECT_EQ(link.resets, 0);
  MORVU_syncResetFlag = 1;
  controller->ShowDebugStatus();
  MORVU_syncResetFlag = 0;
  EXPECT_EQ(link.resets, 1) << "the switch forces a sync reset of the link";
  EXPECT_EQ(link.shown, 2);
  ControllerLink::Install(nullptr);
}

}  // namespace controller_protocol_test
