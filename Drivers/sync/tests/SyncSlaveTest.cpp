// The base chase slave: the defaults that let the synchroniser run without
// an engine, and the one piece of logic, the cue deadline.
#include <gtest/gtest.h>

#include "Drivers/sync/SyncSlave.h"

namespace {

class SlowCue : public SyncSlave {
 public:
  long long GetFixedCueMicroSecs() override { return 250000; }
};

TEST(SyncSlaveTest, BaseAlwaysGoesAndGrantsTheTrigger) {
  SyncSlave slave;
  EXPECT_EQ(slave.IsGoing(), 1);
  EXPECT_EQ(slave.IsForward(), 1);
  EXPECT_EQ(slave.ClaimTrigger(), 1);
  EXPECT_EQ(slave.SmpteOutStartedFlag(), 1);
  EXPECT_EQ(slave.GetLatchedTime().Sample(), 0);
  EXPECT_EQ(slave.SlipAndGo(SampleNumber(5), 1, 0), 0);
  int locked = 1;
  slave.PLLCheck(&locked, 0, 1);
  EXPECT_EQ(locked, 1);
  // A zero fixed cue time fails the cue at once.
  EXPECT_EQ(slave.DidCueFail(1000, 1000), 1);
}

TEST(SyncSlaveTest, CueFailsFromTwiceTheFixedCueTimeOn) {
  SlowCue slave;
  EXPECT_EQ(slave.DidCueFail(1000 + 499999, 1000), 0);
  EXPECT_EQ(slave.DidCueFail(1000 + 500000, 1000), 1);
  EXPECT_EQ(slave.DidCueFail(1000 + 900000, 1000), 1);
}

}  // namespace
