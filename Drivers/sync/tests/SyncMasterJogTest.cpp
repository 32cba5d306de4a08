// The look-ahead jog master over a scripted jog wheel and transport in
// Virtual time: the choice between jog, look-ahead play and waiting by the
// speed ahead, the nudge marks with their hysteresis and settling, the
// play through the synchroniser, save-state and direction answers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Drivers/sync/SyncMasterJog.h"
#include "Drivers/sync/SyncSlave.h"
#include "Drivers/sync/Synchronize.h"
#include "Drivers/sync/tests/ChaseScope.h"
#include "RTXDebug.h"
#include "RunningAverage.h"
#include "platform/kernel/Clock.h"

namespace sync_master_jog_test {

namespace {

long long Now() { return platform::Clock::Get().Now(); }

constexpr long long kCueMicros = 100000;  // the transport's fixed cue time
constexpr long kCueSamples = 4800;

class Transport : public SyncSlave {
 public:
  bool going = false, forward = true;
  double position = 0, rate = 48000;
  long long since = 0;
  double latched = 0;
  std::vector<int> slips, jogs, recordable;
  std::vector<long long> cues;
  int stops = 0, abortedJogs = 0;

  double At(long long t) const { return going ? position + (t - since) * rate / 1e6 : position; }
  // It reaches the cue point plus the counter delay one fixed cue time after the latch.
  void CueAndGo(SampleNumber at, int fwd, unsigned long delay) override {
    position = static_cast<double>(at.Sample()) + static_cast<double>(delay);
    since = latchedAt + kCueMicros;
    going = true;
    forward = fwd != 0;
  }
  void Cue(SampleNumber at) override { cues.push_back(at.Sample()); }
  void StopPlaying() override { ++stops, going = false; }
  int IsGoing() override { return going; }
  int IsForward() override { return forward; }
  long long GetFixedCueMicroSecs() override { return kCueMicros; }
  long GetFixedCueSamples() override { return kCueSamples; }
  SampleNumber GetLatchedTime() override { return SampleNumber(std::llround(latched)); }
  SampleNumber GetCurrentTime() override { return SampleNumber(std::llround(At(Now()))); }
  void SyncJog(int on, int v) override { jogs.push_back(on ? v : 0); }
  void AbortSyncJog() override { ++abortedJogs; }
  long MaxSlip() override { return 48000; }
  void SlipDelta(int d) override {
    slips.push_back(d);
    position += d;
  }
  void RecordableStatus(int on) override { recordable.push_back(on); }

  long long latchedAt = 0;
};

// A jog wheel moving at `velocity` samples a second; a frame edge every 1/30 s.
class Wheel : public testsupport::FrameLatchingMaster<Transport> {
 public:
  explicit Wheel(Transport* t) : FrameLatchingMaster(t) {}
  double start = 48000.0 * 600;
  int velocity = 48000;
  int locked = 1;
  std::vector<int> nudges;
  int averaged = 0;

  double At(long long t) const override { return start + t * velocity / 1e6; }
  int GetPLLStatus() override { return locked; }
  int WatchdogActive() override { return 0; }
  int IsPlaying() override { return velocity != 0; }
  int IsForward() override { return velocity >= 0; }
  int GetCurrentVelocity() override { return velocity; }
  int GetPredictedVelocity(long long) override { return velocity; }
  long GetPredictedMovement(long long us) override {
    return static_cast<long>(static_cast<long long>(velocity) * us / 1000000);
  }
  int NudgeSync(int level) override {
    nudges.push_back(level);
    return level;
  }
  void SelectAveragedSyncClockType() override { averaged = 1; }
  void SelectRawSyncClockType() override { averaged = 0; }
};

class SyncMasterJogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SYNC_biphaseAverageFlag = 0;
    sync = new Synchronize();
    transport = new Transport();
    sync->SelectSyncSlave(transport);
    sync->SetTimecodeSource(3);
    wheel = new Wheel(transport);
    jog = new SyncMasterJog(wheel);
  }
  void TearDown() override {
    sync->master = nullptr;
    delete jog;
    delete wheel;
    delete sync;  // and the transport
    SYNC_biphaseAverageFlag = 0;
  }
  void Poll() {
    platform::Clock::Get().Step(4 * 3437);
    jog->Poll();
  }
  int Tick() {
    platform::Clock::Get().Step(4 * 3437);
    return sync->HandleSync();
  }
  // The jog master in a play state, ready to judge the next trigger hit.
  void ReadyToJudge(int state, int level) {
    jog->State(state);
    jog->avgCount = 1;
    jog->nudgeLevel = level;
    jog->settleCount = 0;
    jog->claimWait = 0;
    wheel->armedAt = 0;
    wheel->nudges.clear();
  }

  testsupport::ChaseScope scope{&SYNC_lumaDebugFlag};
  Synchronize* sync = nullptr;
  Transport* transport = nullptr;
  Wheel* wheel = nullptr;
  SyncMasterJog* jog = nullptr;
};

TEST_F(SyncMasterJogTest, TheSpeedAheadChoosesJogPlayOrWaiting) {
  struct {
    int velocity;
    int state;
  } const table[] = {{0, SyncMasterJog::kSyncJog},       {14999, SyncMasterJog::kSyncJog},
                     {-14999, SyncMasterJog::kSyncJog},  {15000, SyncMasterJog::kTrigger},
                     {-49500, SyncMasterJog::kTrigger},  {49500, SyncMasterJog::kTrigger},
                     {49501, SyncMasterJog::kInaudible}, {-200000, SyncMasterJog::kInaudible}};
  for (auto const& t : table) {
    wheel->velocity = t.velocity;
    transport->cues.clear();
    transport->jogs.clear();
    jog->StartChasing();
    ASSERT_EQ(jog->jogState, SyncMasterJog::kInaudible);
    Poll();
    EXPECT_EQ(jog->jogState, t.state) << t.velocity;
    if (t.state == SyncMasterJog::kSyncJog) {
      // Cued to where the wheel will be after the cue time, then jogged with it.
      ASSERT_EQ(transport->cues.size(), 1u);
      EXPECT_EQ(transport->cues[0], wheel->GetCurrentTime().Sample() + t.velocity / 10);
      EXPECT_EQ(transport->jogs, std::vector<int>{t.velocity});
      EXPECT_EQ(jog->nudgeLevel, 5);
    } else if (t.state == SyncMasterJog::kTrigger) {
      EXPECT_EQ(jog->lookaheadPlay, 1);
      EXPECT_EQ(jog->triggerSet, 1);
    }
  }
  EXPECT_TRUE(Log()->Has("Lookahead-JOG OK"));
  EXPECT_TRUE(Log()->Has("Lookahead-PLAY OK"));
}

TEST_F(SyncMasterJogTest, NudgeMarksMoveOneLevelWithHysteresis) {
  struct {
    int level, error, velocity, next;
  } const table[] = {
      {0, 100, 48000, 0},    {0, 101, 48000, 1},   {1, 25, 48000, 1},     {1, 24, 48000, 0},
      {0, -100, 48000, 0},   {0, -101, 48000, -1}, {-1, -25, 48000, -1},  {-1, -24, 48000, 0},
      {0, 9000, 48000, 1},   {4, 2001, 48000, 5},  {5, 100000, 48000, 5}, {-5, -90000, 48000, -5},
      {-5, -749, 48000, -4}, {0, -101, -48000, 1}, {2, -87, -48000, 2},   {2, 87, -48000, 1},
  };
  for (auto const& t : table) {
    wheel->velocity = t.velocity;
    transport->forward = t.velocity > 0;
    ReadyToJudge(SyncMasterJog::kPllPlayAvg, t.level);
    // The slave lags the wheel by the error at any latch; in reverse the
    // marks see it with its sign turned.
    transport->going = true;
    transport->since = 0;
    transport->rate = t.velocity;
    transport->position = wheel->start - t.error;
    Poll();
    ASSERT_EQ(jog->claimWait, 1) << "no hit";
    EXPECT_EQ(jog->nudgeLevel, t.next) << t.level << " " << t.error << " " << t.velocity;
  }
}

TEST_F(SyncMasterJogTest, OnceAnyPlayWasEnteredPlayNudgesInsteadOfSlipping) {
  transport->going = true;
  transport->since = 0;
  for (int flag : {0, 1}) {
    transport->position = wheel->start - 300;
    SYNC_biphaseAverageFlag = flag;
    ReadyToJudge(SyncMasterJog::kPllPlay, 0);
    jog->avgCount = -1;  // as the first play leaves it
    jog->rawStabilize = 9;
    transport->slips.clear();
    Poll();
    if (flag) {
      EXPECT_TRUE(transport->slips.empty());
      EXPECT_EQ(wheel->nudges, std::vector<int>{1});
    } else {
      EXPECT_EQ(transport->slips, std::vector<int>{300});
      EXPECT_TRUE(wheel->nudges.empty());
    }
  }
}

TEST_F(SyncMasterJogTest, ThreePollsPassWithoutJudgementAfterANudge) {
  ReadyToJudge(SyncMasterJog::kPllPlayAvg, 0);
  transport->going = true;
  transport->since = 0;
  transport->position = wheel->start - 5000;  // far ahead of the marks
  int polls = 0;
  for (; polls < 40 && jog->nudgeLevel < 3; ++polls) Poll();
  ASSERT_EQ(jog->nudgeLevel, 3);
  // Each step waits three polls of settling and one trigger cycle.
  ASSERT_EQ(wheel->nudges, (std::vector<int>{1, 2, 3}));
  int const before = static_cast<int>(wheel->nudges.size());
  wheel->armedAt = 0;  // a hit is ready at once
  jog->claimWait = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(jog->settleCount, 3 - i);
    Poll();
    EXPECT_EQ(static_cast<int>(wheel->nudges.size()), before);
  }
  Poll();
  EXPECT_EQ(jog->nudgeLevel, 4);
}

TEST_F(SyncMasterJogTest, LookAheadPlayThroughTheSynchroniser) {
  sync->master = jog;
  jog->StartSyncing();
  ASSERT_EQ(sync->StartChasing(), 1);
  int status = 0;
  std::vector<int> words;
  for (int i = 0; i < 400 && status != 10; ++i) {
    status = Tick();
    if (words.empty() || words.back() != status) words.push_back(status);
  }
  // The synchroniser runs straight through; the word says what the jog master does.
  EXPECT_EQ(sync->State(), Synchronize::Playing);
  EXPECT_EQ(words.front(), 5);
  ASSERT_EQ(status, 10) << "never locked";
  EXPECT_EQ(SYNC_biphaseAverageFlag, 1);
  EXPECT_EQ(jog->jogState, SyncMasterJog::kPllPlayAvg);
  EXPECT_EQ(wheel->averaged, 1);
  // The cue landed half the learnt forward error (-6000) early: the first
  // averaged hit slips it, and the average learns the cue's own error.
  ASSERT_FALSE(transport->slips.empty());
  EXPECT_NEAR(transport->slips.front(), 3000, 2);
  EXPECT_NEAR(jog->forwardAverage->Average(), (7 * -6000 + 0) / 8, 2);
  EXPECT_EQ(transport->recordable.back(), 1);
  // Held there, the error stays within the first nudge marks.
  for (int i = 0; i < 300; ++i) status = Tick();
  EXPECT_EQ(status, 10);
  EXPECT_LT(std::fabs(wheel->At(Now()) - transport->At(Now())), 100);
  EXPECT_EQ(transport->stops, 0);

  // The wheel turns round: play stops and the master waits until it is slow.
  wheel->velocity = -200000;
  transport->forward = true;
  Tick();
  Tick();
  EXPECT_EQ(jog->jogState, SyncMasterJog::kInaudible);
  EXPECT_EQ(transport->stops, 1);
  EXPECT_EQ(transport->recordable.back(), 0);
  EXPECT_EQ(Tick(), 5);
  EXPECT_EQ(jog->GetDirection(), -2);
}

TEST_F(SyncMasterJogTest, SyncJogLeavesForPlayOnLockAndForWaitingOnAWideError) {
  wheel->velocity = 8000;
  wheel->locked = 0;
  jog->StartChasing();
  Poll();
  ASSERT_EQ(jog->jogState, SyncMasterJog::kSyncJog);
  transport->going = true;
  transport->since = Now();
  transport->rate = 8000;
  transport->position = wheel->At(Now());
  for (int i = 0; i < 20; ++i) Poll();
  EXPECT_EQ(jog->jogState, SyncMasterJog::kSyncJog);
  wheel->locked = 1;
  for (int i = 0; i < 4 && jog->jogState == SyncMasterJog::kSyncJog; ++i) Poll();
  EXPECT_EQ(jog->jogState, SyncMasterJog::kPllPlay);
  EXPECT_EQ(transport->jogs.back(), 0);  // the transport leaves jog for play

  jog->StartChasing();
  wheel->locked = 0;
  Poll();
  ASSERT_EQ(jog->jogState, SyncMasterJog::kSyncJog);
  transport->position -= 60000;  // beyond the transport's largest slip
  for (int i = 0; i < 5 && jog->jogState == SyncMasterJog::kSyncJog; ++i) Poll();
  EXPECT_EQ(jog->jogState, SyncMasterJog::kInaudible);
  EXPECT_GE(transport->abortedJogs, 1);
  EXPECT_TRUE(Log()->Has("Lumasync::SyncJog(): syncError="));
}

TEST_F(SyncMasterJogTest, SaveStateAndDirection) {
  EXPECT_EQ(jog->CanSaveState(), 1);  // idle
  struct {
    int velocity, canSave;
  } const inaudible[] = {{200000, 1}, {49500, 0}, {-49500, 0}, {-60000, 1}};
  for (auto const& t : inaudible) {
    wheel->velocity = t.velocity;
    jog->State(SyncMasterJog::kInaudible);
    EXPECT_EQ(jog->CanSaveState(), t.canSave) << t.velocity;
  }
  jog->State(SyncMasterJog::kTrigger);
  EXPECT_EQ(jog->CanSaveState(), 0);

  struct {
    int velocity, state, direction;
  } const directions[] = {
      {0, SyncMasterJog::kInaudible, 0},       {30000, SyncMasterJog::kInaudible, 1},
      {-30000, SyncMasterJog::kInaudible, -1}, {96000, SyncMasterJog::kInaudible, 2},
      {-96000, SyncMasterJog::kSyncJog, -2},   {96000, SyncMasterJog::kPllPlay, 1}};
  for (auto const& d : directions) {
    wheel->velocity = d.velocity;
    jog->State(d.state);
    jog->Poll();
    jog->State(d.state);
    EXPECT_EQ(jog->GetDirection(), d.direction) << d.velocity << " " << d.state;
  }
}

}  // namespace

}  // namespace sync_master_jog_test
