// Rewind and fast forward, the wind step, shuttle by the wheel and by the
// 9-pin speed, and jog.
#include <gtest/gtest.h>

#include "tests/support/LinkDoubles.h"
#include "tests/support/TransportFixture.h"
#include "control/inc/ControllerWheel.h"

namespace controltest {
namespace {

class FakeWheel : public ControllerWheel {
 public:
  int Count() const override { return count; }
  int Velocity() const override { return velocity; }
  bool IsJogTransport() const override { return transport; }
  int count = 0, velocity = 0;
  bool transport = true;
};

class WindTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    ControllerWheel::Install(&wheel);
  }
  void TearDown() override {
    ControllerWheel::Install(nullptr);
    TransportTest::TearDown();
  }
  int Count(std::string const& call) const {
    int n = 0;
    for (std::string const& c : recorder->calls) n += c == call;
    return n;
  }
  FakeWheel wheel;
};

TEST_F(WindTest, PressesWithinHalfASecondTripleTheRate) {
  long long const normal = 48000 * 8 + 333, fast = 48000 * 8 * 3 + 333;
  struct Press {
    bool rewind;
    int afterMicros;
    long long rate;
    int direction;
  } const presses[] = {
      {true, 0, normal, 0},      {true, 300000, fast, 0},    {true, 499999, fast, 0},
      {true, 500000, normal, 0}, {false, 100000, normal, 1}, {false, 100000, fast, 1},
  };
  for (Press const& p : presses) {
    SCOPED_TRACE(p.afterMicros);
    StepMicros(p.afterMicros);
    if (p.rewind)
      controller->Rewind();
    else
      controller->FastForward();
    EXPECT_EQ(controller->State(), Controller::kWinding);
    EXPECT_EQ(controller->WindRate().Sample(), p.rate);
    EXPECT_EQ(controller->Direction(), p.direction);
  }
  EXPECT_EQ(Lines("FastWind: REV 0005dd4d"), 2);  // 384333, twice
  EXPECT_TRUE(Lit(54)) << "FASTFWD lit while winding forwards";
}

TEST_F(WindTest, WindStepsStopExactlyAtTheEnds) {
  controller->CurSample(At(10));
  controller->FastForward();
  controller->WindSample();
  EXPECT_EQ(controller->CurSample(), At(10) + 8177) << "384333 / 47 a tick";

  SampleNumber const last = recorder->LastValidSample();
  controller->Stop();
  controller->CurSample(last - 8000);
  controller->FastForward();
  controller->WindSample();
  EXPECT_EQ(controller->CurSample(), last);
  EXPECT_NE(controller->State(), Controller::kWinding) << "the locate ends the wind";

  controller->Stop();
  controller->CurSample(recorder->FirstValidSample() + 100);
  controller->Rewind();
  controller->WindSample();
  EXPECT_EQ(controller->CurSample(), recorder->FirstValidSample());
}

TEST_F(WindTest, ShuttleByTheWheelPassesThroughStop) {
  controller->Scrub(0);
  ASSERT_EQ(controller->State(), Controller::kShuttling);
  EXPECT_EQ(controller->ShuttleFlag(), 1);
  EXPECT_TRUE(Lit(150));
  recorder->calls.clear();
  EXPECT_EQ(controller->Shuttle(0, 0), 0);
  EXPECT_TRUE(recorder->calls.empty()) << "no movement, no engine call";

  controller->Shuttle(1, 0);  // starts at the least scrub rate
  EXPECT_EQ(controller->GetShuttleSpeed(), 24000);
  controller->Shuttle(33, 0);  // full wheel: + max / 20 ... capped at max
  EXPECT_EQ(controller->GetShuttleSpeed(), 24000 + 2400);
  // Back the other way: the speed goes to 0 before it turns.
  controller->Shuttle(-33, 0);
  controller->Shuttle(-33, 0);
  int speed = controller->GetShuttleSpeed();
  for (int i = 0; i < 40 && speed > 0; i++) {
    controller->Shuttle(-33, 0);
    speed = controller->GetShuttleSpeed();
  }
  EXPECT_EQ(speed, 0) << "a reversal passes through a stop";
  EXPECT_TRUE(Lit(52)) << "STOP lit at speed 0";
}

TEST_F(WindTest, NinePinSpeedBeyondScrubRangeWinds) {
  recorder->calls.clear();
  controller->ShuttleSpeed(30000, 0);
  EXPECT_EQ(controller->State(), Controller::kShuttling);
  EXPECT_EQ(recorder->calls.back(), "SeekSpeed 30000");
  controller->ShuttleSpeed(-30000, 0);  // a reversal: first through 0
  EXPECT_EQ(Count("SeekSpeed 0"), 2);   // entering shuttle, then the reversal
  EXPECT_EQ(recorder->calls.back(), "SeekSpeed -30000");

  recorder->calls.clear();
  controller->ShuttleSpeed(-200000, 0);
  EXPECT_EQ(controller->State(), Controller::kWinding);
  EXPECT_EQ(controller->WindRate().Sample(), 200000);
  EXPECT_EQ(controller->Direction(), 0);
  EXPECT_EQ(Count("SeekSpeed -200000"), 0);
  EXPECT_EQ(Count("Pause"), 1) << "only the stop reaches the engine";
}

TEST_F(WindTest, JogFollowsTheWheelAndNudges) {
  // The tick steps the jog (every second tick).
  controller->CurSample(At(5));
  controller->Scrub(1);
  ASSERT_EQ(controller->State(), Controller::kJogging);
  EXPECT_TRUE(Lit(151));
  EXPECT_FALSE(Lit(150));

  // A nudge moves the target by exactly 112 samples (error 0x70).
  controller->NudgeScrub(1);
  StepTicks(16);
  EXPECT_EQ(log->Count("sE=00000070H"), 1);
  EXPECT_EQ(controller->GetShuttleSpeed(), 0) << "280 is below the least scrub rate";

  // The wheel turns on to 200 counts, 80 samples a count: the speed grows
  // with the distance to the target (the position stands still without
  // boards) up to the rate.
  wheel.velocity = 2;
  for (int i = 0; i < 10; i++) {
    wheel.count += 20;
    StepTicks(8);
  }
  EXPECT_EQ(controller->JogTarget(), At(5) + 16000);
  EXPECT_EQ(controller->GetShuttleSpeed(), 48000);
  EXPECT_TRUE(Lit(54));

  // Steps closer than 5 ms are skipped: of four calls at one moment two
  // run, and the second of them at least finds no time has passed.
  for (int i = 0; i < 4; i++) controller->JogTick();
  EXPECT_GE(log->Count("***Jog Tick Period = 0"), 1);
  EXPECT_LE(log->Count("***Jog Tick Period = 0"), 2);

  // The wheel leaves transport mode: the jog stops.
  wheel.transport = false;
  StepTicks(16);
  EXPECT_EQ(controller->GetShuttleSpeed(), 0);
  EXPECT_TRUE(Lit(52));
}

}  // namespace
}  // namespace controltest
