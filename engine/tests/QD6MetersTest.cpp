// The engine's shared services: the start-trigger claim, the real-time error
// counters and the meter levels handed to the display.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RTXRuntimeFixture.h"
#include "engine/QD6.h"
#include "rembus/Display.h"

namespace {

// GoogleTest builds a new fixture for every test, so each one starts with its own engine: no
// claim, count or level carries over through the member.
class QD6Services : public rtxtest::RuntimeTest {
 protected:
  // Counts logged strings that contain the text, each at most once however often it occurs there,
  // so an expected 1 also proves that the message was not repeated.
  int Logged(std::string const& text) {
    int n = 0;
    for (std::string const& s : log->Strings())
      if (s.find(text) != std::string::npos) ++n;
    return n;
  }
  QD6 engine;
};

TEST_F(QD6Services, TriggerHasOneOwnerAndOnlyTheOwnerReleasesIt) {
  EXPECT_EQ(engine.TriggerOwner(), 0);
  EXPECT_EQ(engine.ClaimTrigger(5), 1);
  EXPECT_EQ(engine.ClaimTrigger(7), 0);
  EXPECT_EQ(Logged("ClaimTrigger: ID=0007H denied by Owner=0005H"), 1);
  // A repeated claim by the owner still succeeds, but it does not nest: the single release by 5
  // below frees the trigger although 5 claimed it twice.
  EXPECT_EQ(engine.ClaimTrigger(5), 1);
  EXPECT_EQ(Logged("ClaimTrigger: Called when you already own it! ID=0005H"), 1);

  engine.ReleaseTrigger(7);
  EXPECT_EQ(engine.TriggerOwner(), 5);
  EXPECT_EQ(Logged("ReleaseTrigger: ID=0007H denied by Owner=0005H"), 1);
  engine.ReleaseTrigger(5);
  EXPECT_EQ(engine.TriggerOwner(), 0);
  EXPECT_EQ(engine.ClaimTrigger(7), 1);
}

TEST_F(QD6Services, ErrorCountersCountWhatEachKindRaises) {
  struct Case {
    char const* name;
    void (QD6::*inc)(int);
    bool critical;
  };
  Case const cases[] = {
      {"disk write", &QD6::IncErrorDiskWrite, true},
      {"disk read", &QD6::IncErrorDiskRead, false},
      {"host play", &QD6::IncErrorHostPlay, true},
      {"host record", &QD6::IncErrorHostRecord, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset the totals would grow from row to row and the expected 1 would hold for
    // the first row only.
    engine.ResetErrors();
    (engine.*c.inc)(3);
    EXPECT_EQ(engine.ErrorTotal(), 1);
    EXPECT_EQ(engine.ErrorCritical(), c.critical ? 1 : 0);
  }
  // Seven calls follow. The disk read is the one that is not critical, hence 7 in total and 6
  // critical; the write for group 12 counts in both.
  engine.ResetErrors();
  engine.IncErrorDiskRead(3);
  engine.IncErrorDiskWrite(9);
  engine.IncErrorHostPlay(2);
  engine.IncErrorHostRecord(2);
  engine.IncErrorHostSlow();
  engine.IncErrorAssert();
  engine.IncErrorDiskWrite(12);  // no such group: only the totals
  EXPECT_EQ(engine.ErrorTotal(), 7);
  EXPECT_EQ(engine.ErrorCritical(), 6);
  EXPECT_EQ(engine.ErrorDiskRead(3), 1);
  EXPECT_EQ(engine.ErrorDiskRead(2), 0);
  EXPECT_EQ(engine.ErrorDiskWrite(9), 1);
  // -1 marks a group that does not exist, as distinct from 0 for a valid group without errors.
  EXPECT_EQ(engine.ErrorDiskWrite(12), -1);
  EXPECT_EQ(engine.ErrorHostPlay(), 1);
  EXPECT_EQ(engine.ErrorHostRecord(), 1);
  EXPECT_EQ(engine.ErrorHostSlow(), 1);
  EXPECT_EQ(engine.ErrorAssert(), 1);
  engine.ResetErrors();
  EXPECT_EQ(engine.ErrorTotal(), 0);
  EXPECT_EQ(engine.ErrorDiskRead(3), 0);
  EXPECT_EQ(engine.ErrorDiskWrite(9), 0);
}

TEST_F(QD6Services, LevelsAreReadOnce) {
  // The arguments are channel, power, peak. Reading one value clears that value alone, so the
  // power is still there after both peak reads.
  engine.StoreLevels(4, 1000, 2000);
  EXPECT_EQ(engine.PeakLevel(4), 2000);
  EXPECT_EQ(engine.PeakLevel(4), 0);
  EXPECT_EQ(engine.PowerLevel(4), 1000);
  EXPECT_EQ(engine.PowerLevel(4), 0);
  engine.StoreLevels(5, 1, 2);
  engine.ResetLevels();
  EXPECT_EQ(engine.PeakLevel(5), 0);
  EXPECT_EQ(engine.PowerLevel(5), 0);
}

int twoChannels() { return 2; }

TEST_F(QD6Services, SendLevelsFeedsTheMetersOfLogicalTracks) {
  Display display(nullptr);
  TrackMeters* meters = display.Meters();

  meters->BallisticsFlag(0);
  engine.StoreLevels(0, 0x7000, 0x7000);
  EXPECT_EQ(engine.SendLevels(), 0);
  // This read also clears the peak, so channel 0 has none left to light track 0 in the second
  // half.
  EXPECT_EQ(engine.PeakLevel(0), 0x7000) << "ballistics off: nothing read";

  meters->BallisticsFlag(1);
  QD6::TracksPerLogicalTrackSource(&twoChannels);
  engine.StoreLevels(6, 0x7000, 0x7000);  // even channel: logical track 3
  engine.StoreLevels(9, 0x7000, 0x7000);  // odd channel: fed, not shown
  EXPECT_EQ(engine.SendLevels(), 0);
  // The source is set through the class, not the engine object, so it would outlast this test if
  // left in place.
  QD6::TracksPerLogicalTrackSource(nullptr);
  EXPECT_EQ(engine.PeakLevel(6), 0);
  EXPECT_EQ(engine.PeakLevel(9), 0) << "every channel is read";
  for (int t = 0; t < TrackMeters::kTracks; ++t)
    EXPECT_EQ(meters->Peak(t), t == 3 ? TrackMeters::Segments(0x7000) : 0) << t;
}

}  // namespace
