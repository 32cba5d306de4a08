// Sample rate with its data rates, the audio format and the timecode rate.
#include <gtest/gtest.h>

#include <memory>

#include "Drivers/sync/AdatParameters.h"
#include "tests/support/LinkDoubles.h"
#include "tests/support/TransportFixture.h"
#include "model/SampleCounter.h"

namespace controltest {
namespace {

// Keeps the test thread free to move the clock while another task waits for the rate change.
class RatesTest : public TransportTest {
 protected:
  // The rate change sleeps on the controller task: it is sent from another
  // task while the clock moves.
  int SampleRateWhileTimeRuns(long rate, int force) {
    // Stays -1 until the call returns, which is how the loop below sees that it is done. Declared
    // before the task, so it outlives the lambda that writes it by reference.
    int result = -1;
    std::unique_ptr<RTXTask> sender(rtxtest::MakeTask(
        "SND:Sender", [&](RTXTask*) { result = theController->SampleRate(rate, force); }));
    EXPECT_EQ(sender->Schedule(), B_OK);
    Settle();
    // A call that has not returned after 12 steps leaves -1, which fails the caller's comparison
    // instead of looping forever.
    for (int i = 0; i < 12 && result == -1; i++) StepMicros(100000);
    return result;
  }
};

// In each row the I/O rate times SDQ gives the sample rate, as in 48000 * 4 = 192000. The speed
// mode follows the I/O rate: 0 at 44100 and 48000, 4 at 96000, 8 at 192000. The 44100 row sets
// both preferences above 1 to show that neither applies there.
TEST_F(RatesTest, DataRatesAndAdatSpeedModes) {
  struct Case {
    long rate;
    int sdq96, sdq192;
    char const* io;
    int sdq, speedMode, perChannel;
  } const cases[] = {
      {96000, 2, 1, "Sample Rate: I/O = 48000 Hz with SDQ=2", 2, 0, 48000},
      {96000, 1, 1, "Sample Rate: I/O = 96000 Hz with SDQ=1", 1, 4, 48000},
      {192000, 1, 4, "Sample Rate: I/O = 48000 Hz with SDQ=4", 4, 0, 48000},
      {192000, 1, 2, "Sample Rate: I/O = 96000 Hz with SDQ=2", 2, 4, 48000},
      {192000, 1, 1, "Sample Rate: I/O = 192000 Hz with SDQ=1", 1, 8, 48000},
      {44100, 2, 4, "Sample Rate: I/O = 44100 Hz with SDQ=1", 1, 0, 44100},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.io);
    controller->Prefs()->SDQFactor96k(c.sdq96);
    controller->Prefs()->SDQFactor192k(c.sdq192);
    log->Clear();
    // Forced, because neighbouring rows share a rate: the second row asks for 96000 when the song
    // already holds it.
    EXPECT_EQ(SampleRateWhileTimeRuns(c.rate, 1), 0);
    EXPECT_EQ(Lines(c.io), 1);
    EXPECT_EQ(controller->SDQFactor(), c.sdq);
    EXPECT_EQ(controller->Song()->SampleRate(), c.rate);
    // The song keeps the full rate, but this call gives the rate of one channel, so 192000 reads
    // as 48000 whatever the SDQ factor.
    EXPECT_EQ(controller->SampleRate(), c.perChannel);
    EXPECT_EQ(controller->Prefs()->AdatParams()->SpeedMode(), c.speedMode);
    EXPECT_EQ(controller->Prefs()->AdatParams48()->SpeedMode(), c.speedMode);
    EXPECT_EQ(recorder->PlaySpeed(), static_cast<unsigned long>(c.perChannel));
    EXPECT_EQ(controller->Counter(0)->SampleRate(), c.perChannel);
    EXPECT_EQ(controller->NumViewableTracks(), controller->NumLogicalTracks(0));
  }
}

TEST_F(RatesTest, UnchangedOrBadRatesChangeNothing) {
  recorder->calls.clear();
  EXPECT_EQ(SampleRateWhileTimeRuns(48000, 0), 0);
  EXPECT_EQ(Lines("Sample Rate unchanged at 48000"), 1);
  EXPECT_EQ(log->Count("Sample Rate: I/O"), 0);

  controller->Prefs()->SDQFactor96k(2);
  // 31999 and 192001 sit just outside the accepted range.
  for (long bad : {0L, 31999L, 192001L, -48000L}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(SampleRateWhileTimeRuns(bad, 1), 1);
    EXPECT_EQ(controller->Song()->SampleRate(), 48000);
    EXPECT_EQ(controller->SDQFactor(), 1);
  }
  EXPECT_EQ(log->Count("out of range"), 4);
  EXPECT_TRUE(log->Has("Sample rate -48000 out of range")) << log->Text();

  // A song stored with a rate outside the range counts as 48 kHz.
  controller->Song()->SampleRate(0);
  EXPECT_EQ(controller->SampleRate(), 48000);
}

TEST_F(RatesTest, TimecodeRateGoesToSongPreferencesEngineAndLink) {
  FakeLink link;
  ControllerLink::Install(&link);
  // Written straight to the song, so the read below shows the controller replacing an out-of-range
  // stored value with 5.
  controller->Song()->SmpteRate(9);
  EXPECT_EQ(controller->SmpteRate(), 5);
  controller->SmpteRate(3);
  EXPECT_EQ(controller->Song()->SmpteRate(), 3);
  EXPECT_EQ(controller->Prefs()->SmpteRate(), 3);
  EXPECT_EQ(controller->SmpteRate(), 3);
  EXPECT_EQ(Lines("SetSMPTERate = 29.97DF"), 1);
  EXPECT_EQ(link.parameters.back(), "3:3,0");
  EXPECT_EQ(SampleCounter::Source().SyncTimecodeRate(), 3) << "the counters follow";
  for (int bad : {-1, 8, 99}) {
    EXPECT_EQ(controller->SmpteRate(bad), 1);
    EXPECT_EQ(controller->Song()->SmpteRate(), 3);
  }
  EXPECT_EQ(log->Count("out of range"), 3);
  EXPECT_TRUE(log->Has("Timecode rate 99 out of range")) << log->Text();
}

TEST_F(RatesTest, AudioFormat) {
  // The change to format 2 sets this global to 1, and it outlives the test, so the old value is
  // put back at the end.
  int const allowEdits = MORVU_allowEditsFlag;
  controller->AudioFormat(0);
  EXPECT_EQ(Lines("Audio Format unchanged at 0"), 1);
  controller->AudioFormat(2);
  EXPECT_EQ(recorder->AudioFormat(), 2);
  EXPECT_EQ(controller->Song()->AudioFormat(), 2);
  EXPECT_EQ(MORVU_allowEditsFlag, 1);
  MORVU_allowEditsFlag = allowEdits;
}

}  // namespace
}  // namespace controltest
