// Varispeed conversions and switching, the high-rate track modes, and the
// sync and audio I/O settings.
#include <gtest/gtest.h>

#include "tests/support/LinkDoubles.h"
#include "tests/support/TransportFixture.h"
#include "model/RegionList.h"

namespace controltest {
namespace {

class VariSpeedTest : public TransportTest {
 protected:
  // Counts calls that match the whole string, argument included: "SeekSpeed 0" would not match
  // "SeekSpeed 30000".
  int Count(std::string const& call) const {
    int n = 0;
    for (std::string const& c : recorder->calls) n += c == call;
    return n;
  }
  // Operations that sleep on the controller task run with the clock moving
  // whenever every task waits.
  template <class F>
  void WhileTimeRuns(F f) {
    platform::Clock::Get().SetAutoAdvance(true);
    f();
    // The clock stands still again once f has returned, so later checks see no time pass that they
    // did not ask for.
    platform::Clock::Get().SetAutoAdvance(false);
  }
};

TEST_F(VariSpeedTest, ConversionsAt48k) {
  struct Cents {
    int cents;
    unsigned long freq;
  } const toFreq[] = {{100, 50854}, {-100, 45305}, {1200, 96000}, {0, 48000}, {-1200, 24000}};
  // The frequency is cut, not rounded: -100 cents gives 45305.97 Hz and 45305 is expected.
  for (Cents const& c : toFreq) EXPECT_EQ(controller->CentsToFreq(c.cents), c.freq) << c.cents;
  struct Freq {
    unsigned long freq;
    int cents;
  } const toCents[] = {{50000, 71}, {45000, -111}, {48001, 0}, {96000, 1200}, {48000, 0}};
  // Not symmetric about zero: 50000 Hz is 70.67 cents and gives 71, while 45000 Hz is -111.73 and
  // gives -111.
  for (Freq const& f : toCents) EXPECT_EQ(controller->FreqToCents(f.freq), f.cents) << f.freq;
  struct Percent {
    int percent;
    unsigned long freq;
  } const percents[] = {{1000, 52800}, {-1000, 43200}, {1, 48004}, {-1, 47996}, {0, 48000}};
  // Percent counts in hundredths, so 1000 is 10%. The offset is cut toward zero before it is
  // added: 1 is 4.8 Hz and becomes 4, giving 48004 upwards and 47996 downwards.
  for (Percent const& p : percents)
    EXPECT_EQ(controller->PercentToFreq(p.percent), p.freq) << p.percent;
  // Back again the division truncates: 48004 Hz is not yet 0.01%.
  Freq const toPercent[] = {{52800, 1000}, {43200, -1000}, {48001, 0},
                            {48004, 0},    {48005, 1},     {47995, -1}};
  // The field named cents holds hundredths of a percent in this table. 5 Hz is 5 * 10000 / 48000 =
  // 1.04 and gives 1, while 4 Hz is 0.83 and gives 0.
  for (Freq const& f : toPercent) EXPECT_EQ(controller->FreqToPercent(f.freq), f.cents) << f.freq;

  // The unit setting decides how a factor is read: 100 is a semitone in cents with 1, and 1% or
  // 480 Hz with 0.
  controller->Prefs()->VariSpeedUnits(1);
  EXPECT_EQ(controller->FactorToFreq(100), 50854ul);
  EXPECT_EQ(controller->FreqToFactor(50000), 71);
  controller->Prefs()->VariSpeedUnits(0);
  EXPECT_EQ(controller->FactorToFreq(100), 48480ul);
  EXPECT_EQ(controller->FreqToFactor(52800), 1000);
}

// Zero is caught on both ways in, each with its own log line: switching on with a stored 0, and
// setting 0 while varispeed runs. In both cases the song's flag ends up off.
TEST_F(VariSpeedTest, AFactorOfZeroNeverStaysActive) {
  FakeLink link;
  ControllerLink::Install(&link);
  controller->Prefs()->VariSpeedUnits(0);
  controller->Song()->VariSpeedFactor(0);
  controller->VariSpeedFlag(1);
  EXPECT_EQ(Lines("VariSpeed: Factor is 0; leaving varispeed off"), 1);
  EXPECT_EQ(controller->Song()->VariSpeedFlag(), 0);
  EXPECT_EQ(link.parameters, (std::vector<std::string>{"2:0,0", "1:0,0"}));

  controller->VariSpeedFactor(1000);  // stopped: only stored
  EXPECT_EQ(recorder->PlaySpeed(), 48000ul);
  controller->VariSpeedFlag(1);
  EXPECT_EQ(recorder->PlaySpeed(), 52800ul);
  EXPECT_TRUE(Lit(68));
  EXPECT_EQ(Count("MonitorMute"), 0) << "nothing armed or monitored";

  // Varispeed is active now, so this must also bring the engine back from 52800 to 48000 and put
  // out the lamp.
  controller->VariSpeedFactor(0);
  EXPECT_EQ(Lines("VariSpeed: Factor is 0; turning varispeed off"), 1);
  EXPECT_EQ(controller->Song()->VariSpeedFlag(), 0);
  EXPECT_EQ(recorder->PlaySpeed(), 48000ul);
  EXPECT_FALSE(Lit(68));
}

TEST_F(VariSpeedTest, CrossingABandMutesWhatIsHeard) {
  recorder->Mount();
  controller->TrackArm(0);  // monitored while stopped
  controller->Prefs()->VariSpeedUnits(1);
  controller->Song()->VariSpeedFactor(100);  // 50854: the same band
  recorder->calls.clear();
  WhileTimeRuns([&] { controller->VariSpeedFlag(1); });
  EXPECT_EQ(recorder->PlaySpeed(), 50854ul);
  EXPECT_EQ(Count("MonitorMute"), 0);
  // Unit and factor are changed while varispeed is off, so no speed in between reaches the engine.
  // Read as cents, 1000 would mean about 85500 Hz.
  controller->VariSpeedFlag(0);
  controller->Prefs()->VariSpeedUnits(0);
  controller->Song()->VariSpeedFactor(1000);  // 52800: over 51 kHz
  recorder->calls.clear();
  WhileTimeRuns([&] { controller->VariSpeedFlag(1); });
  EXPECT_EQ(recorder->PlaySpeed(), 52800ul);
  // The whole list is compared, so the mute must come before the restore, once each.
  EXPECT_EQ(recorder->calls, (Calls{"MonitorMute", "MonitorRestore"}));
}

TEST_F(VariSpeedTest, HighRateTrackModes) {
  RegionList one(10), two(10);
  // The song's own lists are kept here and put back below, before the two local lists go out of
  // scope.
  RegionList* const five = controller->Song()->RegionList(5);
  RegionList* const six = controller->Song()->RegionList(6);
  controller->Song()->RegionList(5, &one);
  controller->Song()->RegionList(6, &two);
  controller->Dual192kTrackSwap(0);  // 48 kHz: does not apply
  EXPECT_EQ(controller->Song()->RegionList(5), &one);
  // An argument of 1 swaps even at 48 kHz, where 0 did nothing. The list pointers change places
  // and the lists themselves stay as they are.
  controller->Dual192kTrackSwap(1);
  EXPECT_EQ(controller->Song()->RegionList(5), &two);
  EXPECT_EQ(controller->Song()->RegionList(6), &one);
  controller->Dual192kTrackSwap(1);
  EXPECT_EQ(controller->Song()->RegionList(5), &one) << "its own inverse";
  controller->Song()->RegionList(5, five);
  controller->Song()->RegionList(6, six);

  controller->Song()->SampleRate(44100);
  log->Clear();
  controller->SetSDQFactor(2, 4);
  EXPECT_EQ(controller->Prefs()->SDQFactor96k(), 2);
  EXPECT_EQ(controller->Prefs()->SDQFactor192k(), 4);
  EXPECT_EQ(log->Count("Sample Rate"), 0) << "nothing else changes at 44.1 kHz";
}

// A board that gives each track one channel at every rate.
class FlatAudio : public RateAudio {
 public:
  int InterleaveFactor(unsigned long) const override { return 1; }
};

TEST_F(VariSpeedTest, HighRatePlaybackTracksLeaveTheRestOffline) {
  audio = std::make_unique<FlatAudio>();
  controller->Prefs()->SDQFactor192k(1);
  // Bit 0 is track 1 and a set bit is offline: 0xFFF000 silences tracks 13-24. For the chosen
  // tracks, bits 8-15 are tracks 9-16, so the rest gives 0xFF00FF.
  struct Case {
    int live, mode;
    unsigned long offline;  // tracks 1-24
  } const cases[] = {
      {0, 0, 0xFFF000},  // tracks 1-12 play
      {0, 1, 0x000FFF},  // tracks 13-24 play
      {0, 2, 0xFF00FF},  // the chosen tracks play
      {1, 0, 0},         // live record plays all 24
  };
  Controller::LogMask chosen;
  for (int t = 8; t < 16; t++) chosen.SetTrack(t);
  controller->Prefs()->PlaybackTracksMask(chosen);
  for (Case const& c : cases) {
    controller->Prefs()->LiveRecord192Mode(c.live);
    controller->Prefs()->PlaybackTracksMode(c.mode);
    // The rate is set again for each case, even when it is already 192000, so that the mask is
    // worked out from the modes just written.
    WhileTimeRuns([&] { controller->SampleRate(192000, 1); });
    EXPECT_EQ(controller->OfflineMask().Mask(0), c.offline) << c.live << " " << c.mode;
    // Stays at 12 for the chosen tracks too, although only eight are chosen.
    EXPECT_EQ(recorder->PlaybackTracks(), c.live != 0 ? 24 : 12);
  }
  EXPECT_EQ(Lines("***Entering live record mode: Force short crossfades..."), 1);
  WhileTimeRuns([&] { controller->SampleRate(48000, 1); });
  EXPECT_TRUE(controller->OfflineMask().IsZero());
  EXPECT_EQ(Lines("***Leaving live record mode: Restore crossfades..."), 1);
}

TEST_F(VariSpeedTest, SyncAndIOSettingsReachTheEngine) {
  controller->BiphaseRate(3);
  // The first call may write the counter, so its count is taken as the base and only a further
  // write would fail.
  int const rewrites = log->Count("SetBiphaseCounter");
  controller->BiphaseRate(3);
  EXPECT_EQ(log->Count("SetBiphaseCounter"), rewrites) << "the same rate keeps the counter";
  EXPECT_EQ(controller->Prefs()->BiphaseRate(), 3);

  controller->AudioLevel(40);  // bits 2-3 = 2, bits 4-5 = 2
  EXPECT_EQ(recorder->AnalogInLevel(), 22);
  EXPECT_EQ(recorder->AnalogOutLevel(), 22);
  {
    // Converters of 16 bits take the nominal levels of bits 0 and 1.
    struct : RateAudio {
      int InstalledAnalogBits() override { return 16; }
    } sixteen;
    // 40 has bits 0 and 1 clear, so both levels are 4. Bit 0 then moves the input to -10 and bit 1
    // the output.
    controller->AudioLevel(40);
    EXPECT_EQ(recorder->AnalogInLevel(), 4);
    EXPECT_EQ(recorder->AnalogOutLevel(), 4);
    controller->AudioLevel(1);
    EXPECT_EQ(recorder->AnalogInLevel(), -10);
    EXPECT_EQ(recorder->AnalogOutLevel(), 4);
    controller->AudioLevel(3);
    EXPECT_EQ(recorder->AnalogOutLevel(), -10);
  }
  // The 16-bit board came into use merely by being constructed, and it ended with its block, so a
  // new one is built for the rest of the test.
  audio = std::make_unique<RateAudio>();
  controller->FreewheelFrames(10);
  EXPECT_EQ(recorder->FreewheelFrames(), 10);
  controller->SyncOutput(1);
  EXPECT_EQ(recorder->SyncOutput(), 1);

  SampleNumber offset(4800);
  // The size and the sign travel separately: 4800 samples with a sign flag of 1, which both the
  // engine and the song keep.
  controller->SyncOffset(&offset, 1);
  EXPECT_EQ(recorder->SyncOffset(), offset);
  EXPECT_EQ(recorder->SyncSignFlag(), 1);
  EXPECT_EQ(controller->Song()->SyncSignFlag(), 1);

  controller->Prefs()->DigitalFormat(16);
  WhileTimeRuns([&] { controller->SetDigitalIO(); });
  EXPECT_EQ(recorder->DigitalFormat(), 16);
  EXPECT_EQ(recorder->DigitalRouting(), 16);

  controller->ShowPllLock(0);
  // The engine's setting is the inverse of the argument: 0 for show becomes 1 for disabled.
  EXPECT_EQ(recorder->PLLLockDisabled(), 1);
  EXPECT_EQ(Lines("ShowPLLLock( lockFlag=0 )"), 1);
}

}  // namespace
}  // namespace controltest
