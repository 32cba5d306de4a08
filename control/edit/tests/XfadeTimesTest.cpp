// Crossfade times: the sample count on the edit grid, and setting the four
// times with the machine link told first and the engine told after.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "XfadeTimes.h"
#include "engine/QD6.h"
#include "iface/MorvuLink.h"
#include "model/NPEData.h"

namespace {

class Grid : public Audio {
 public:
  explicit Grid(long long step) : step(step) {}
  SampleNumber EditBoundary(SampleNumber s, int mode) const override {
    long long const down = s.Sample() - s.Sample() % step;
    return SampleNumber(mode == 1 && down != s.Sample() ? down + step : down);
  }
  long long step;
};

TEST(XfadeTimes, CountOnTheEditGrid) {
  struct Case {
    long long grid;
    int ms, rate, count;
  } const cases[] = {
      {1, 5, 48000, 240},  // a grid that changes nothing
      {1, 1, 44100, 44},           {1, 0, 48000, 0}, {16, 5, 48000, 224},  // 120 rounds down to 112
      {16, 1, 8000, 32},            // 4 rounds to 0: one sample rounded up, twice
      {16, 9999, 192000, 1919808},  // still fits in 32 bits
  };
  for (Case const& c : cases) {
    Grid grid(c.grid);
    EXPECT_EQ(M_XfadeTime2Count(c.ms, c.rate), c.count) << c.grid << " " << c.ms << " " << c.rate;
  }
}

struct Sent {
  std::vector<std::pair<int, unsigned long>> parameters;
  int editTimeAtFirstSend = -1;
} sent;
NPEData* watched = nullptr;

class TimesEngine : public QD6 {
 public:
  int SetXfadeTime(unsigned long play, unsigned long in, unsigned long out) override {
    times = {play, in, out};
    blockedAtCall = MorvuLinkBlock::Depth();
    return 0;
  }
  std::vector<unsigned long> times;
  int blockedAtCall = 0;
};

TEST(XfadeTimes, LinkFirstThenRecordThenEngine) {
  MorvuLink::Sender const sender{[](int id, unsigned long value) {
                                   if (sent.parameters.empty())
                                     sent.editTimeAtFirstSend = watched->EditXfadeTime();
                                   sent.parameters.push_back({id, value});
                                 },
                                 nullptr};
  MorvuLink link;
  link.InstallSender(&sender);
  link.IsBroadcastMode(true);
  TimesEngine engine;
  Grid grid(1);
  NPEData record;
  watched = &record;
  MorvuLink* const oldLink = theMorvuLink;
  QD6* const oldEngine = theQD6;
  theMorvuLink = &link;
  theQD6 = &engine;
  sent = Sent();
  EXPECT_EQ(EditXfadeTimes(&record, 10, 5, 20, 30, 48000), 0);
  EXPECT_EQ(sent.parameters,
            (std::vector<std::pair<int, unsigned long>>{{4, 10}, {5, 5}, {6, 20}, {7, 30}}));
  EXPECT_EQ(sent.editTimeAtFirstSend, 5);  // sent before the local change
  EXPECT_EQ(record.EditXfadeTime(), 10);
  EXPECT_EQ(record.EditXfadeCount(), 480);
  EXPECT_EQ(record.PunchXfadeTime(), 20);
  EXPECT_EQ(engine.times, (std::vector<unsigned long>{5, 20, 30}));
  EXPECT_EQ(engine.blockedAtCall, 1);
  EXPECT_EQ(MorvuLinkBlock::Depth(), 0);

  // A slave doing the forwarded change sends nothing back; a changed rate
  // changes only the count.
  link.IsSlave(true);
  sent = Sent();
  EXPECT_EQ(EditXfadeTimes(&record, 10, 5, 20, 30, 96000), 0);
  EXPECT_TRUE(sent.parameters.empty());
  EXPECT_EQ(record.EditXfadeTime(), 10);
  EXPECT_EQ(record.EditXfadeCount(), 960);
  theMorvuLink = oldLink;
  theQD6 = oldEngine;
  watched = nullptr;
}

}  // namespace
