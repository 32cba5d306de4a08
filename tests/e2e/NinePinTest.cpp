// An edit controller runs the recorder over the 9-pin port like a tape
// machine: the tests' own master (a separate process that knows only the
// wire format) on run/sony0, every reply checked byte for byte, and the
// transport followed on the front panel's lamps and LCD counter.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/NinePinMaster.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace nine_pin_test {
namespace {

constexpr int kFps = 30;  // the default timecode rate, 30 frames
using Steady = std::chrono::steady_clock;

std::string const kAck = "10 01 11";

class NinePinTest : public MachineRootTest {
 protected:
  NinePinTest() : MachineRootTest("e2e", MachineIni("counter", "null") + "[sony]\nport = pty\n") {}
  std::string Line() const { return machine.Path("run/sony0"); }
  // The slave switched on in the stored preferences, as its settings
  // dialog stores it: a first start writes them, the next one reads them.
  void EnableSlaveInPreferences() {
    ASSERT_TRUE(SwitchOnPreference(machine.root, "SonyEnableFlag"));
  }
  // Status byte i of a STATUS SENSE for bytes 0 to 9.
  static int StatusByte(NinePinMaster& m, int i) {
    std::string const reply = m.Send("61 20 0a");
    EXPECT_EQ(ReplyByte(reply, 0), 0x7A) << reply;
    return ReplyByte(reply, static_cast<size_t>(2 + i));
  }
  static long TimeFrames(NinePinMaster& m) {
    std::string const reply = m.Send("61 0c 01");
    EXPECT_EQ(reply.substr(0, 5), "74 04") << reply;
    return ReplyFrames(reply, 2, kFps);
  }
  static bool WaitStatus(NinePinMaster& m, int byte, int mask, bool set, Clock::duration bound) {
    return WaitUntil([&] { return ((StatusByte(m, byte) & mask) != 0) == set; }, bound);
  }
};

// Switched off (the preference's default), the slave answers everything and
// moves nothing; bad input is refused or dropped and never blocks the port.
TEST_F(NinePinTest, ASlaveSwitchedOffAnswersEveryPacketAndRefusesBadInputWithoutMoving) {
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output();
  NinePinMaster m(Line());
  ASSERT_TRUE(m.Ok());

  EXPECT_EQ(m.Send("00 11"), WithChecksum("12 11 d0 b0")) << "DEVICE TYPE, MORVU 24 at 30 frames";
  // Local, stopped and still.
  EXPECT_EQ(m.Send("61 20 0a"), WithChecksum("7a 20 01 20 02 00 00 00 00 00 00 00"));
  EXPECT_EQ(m.Send("61 0c 01"), WithChecksum("74 04 00 00 00 00"));
  EXPECT_EQ(m.Send("20 01"), kAck) << "PLAY is acknowledged";
  m.Pause(1000);
  EXPECT_FALSE(s.Lit(kPlayLamp)) << s.Seen();
  EXPECT_EQ(s.Position(), 0) << s.Seen();
  EXPECT_EQ(m.Send("61 0c 01"), WithChecksum("74 04 00 00 00 00")) << "and not obeyed";

  struct Case {
    char const* what;
    char const* bytes;
    char const* reply;
  } const cases[] = {
      {"a wrong checksum", "20 01 22", "11 12 04 27"},
      {"an unknown transport command", "20 7f 9f", "11 12 01 24"},
      {"an unknown command group", "30 00 30", "11 12 01 24"},
      {"a sense request the slave does not know", "61 7f 00 e0", "11 12 01 24"},
      // Cut off while its bytes come: refused; cut off before its checksum
      // (also when the count announced more than came): dropped.
      {"a packet cut off after CMD1", "20", "11 12 80 a3"},
      {"a packet cut off in its data", "22 13 40", "11 12 80 a3"},
      {"a packet cut off before its checksum", "20 01", "none"},
      {"a count that announces more data than comes", "22 13 40 75", "none"},
      // Past its count a packet is over: the extra bytes start the next one
      // (00 00 00, a system command 00 the slave does not know).
      {"an over-long packet", "20 01 21 00 00 00", "10 01 11 11 12 01 24"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(m.Raw(c.bytes), c.reply);
    EXPECT_EQ(m.Send("61 20 0a"), WithChecksum("7a 20 01 20 02 00 00 00 00 00 00 00"))
        << "the next good packet is answered";
  }
  // A burst of garbage: refusals only, whatever the bytes make of it.
  std::string const burst = m.Raw("ff 3e 91 07 c4 5a 00 ee 13 88 72 fd 29 b6 40 01 9c 6f 55 d3 a8");
  EXPECT_NE(burst, "none");
  EXPECT_TRUE(std::regex_match(burst, std::regex("(11 12 [0-9a-f]{2} [0-9a-f]{2}( |$))+")))
      << burst;
  EXPECT_EQ(m.Send("00 11"), WithChecksum("12 11 d0 b0"));
  EXPECT_FALSE(s.Lit(kPlayLamp)) << s.Seen();
  EXPECT_EQ(s.Position(), 0) << s.Seen();
  EXPECT_EQ(Faults(s.program.Output()), "");
}

// Switched on, the master plays, stops, cues, winds, shuttles, jogs and
// varies the speed, arms and records; the replies follow the transport.
TEST_F(NinePinTest, AnEditControllerRunsTheRecorderLikeATapeMachine) {
  EnableSlaveInPreferences();
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output();
  NinePinMaster m(Line());
  ASSERT_TRUE(m.Ok());
  EXPECT_EQ(m.Send("61 20 0a"), WithChecksum("7a 20 00 20 02 00 00 00 00 00 00 00"))
      << "remote, stopped, still";

  // PLAY: the lamp, play and normal speed in the status, the time runs with
  // the clock within a frame, and the LCD counter shows the same second.
  ASSERT_EQ(m.Send("20 01"), kAck);
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kPlayLamp); }, seconds(30))) << s.Seen();
  EXPECT_EQ(StatusByte(m, 1), 0x01);
  EXPECT_EQ(StatusByte(m, 2) & 0x80, 0x80);
  // Each time is read at some instant between its question and its answer:
  // the frames passed lie between the shortest and the longest wall time
  // those instants allow, within a frame and a half, however long a loaded
  // host takes to answer.
  auto const frames = [](Steady::duration d) {
    return std::chrono::duration<double>(d).count() * kFps;
  };
  Steady::time_point const asked0 = Steady::now();
  long const first = TimeFrames(m);
  Steady::time_point const answered0 = Steady::now();
  for (int i = 0; i < 5; ++i) {
    m.Pause(300);
    Steady::time_point const asked = Steady::now();
    long const now = TimeFrames(m);
    Steady::time_point const answered = Steady::now();
    EXPECT_GE(static_cast<double>(now - first), frames(asked - answered0) - 1.5) << "sample " << i;
    EXPECT_LE(static_cast<double>(now - first), frames(answered - asked0) + 1.5) << "sample " << i;
  }
  EXPECT_NEAR(TimeFrames(m) / kFps, s.Position(), 1) << s.Seen();
  ASSERT_EQ(m.Send("20 00"), kAck);
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp); }, seconds(30))) << s.Seen();
  EXPECT_TRUE(WaitStatus(m, 1, 0x20, true, seconds(30))) << "stop";

  // SHUTTLE FWD at about 2.9 times play speed and JOG FWD at play speed:
  // the time moves forward; SHUTTLE FWD with speed 0 stops. (The simulated
  // board turns the controller's sync jog from rest into a delayed play, so
  // a reverse shuttle from rest plays forward there; the ramp the controller
  // is offered is the unit tests'.)
  struct Motion {
    char const* packet;
    int sign;
  } const motions[] = {{"21 13 4f", 1}, {"21 11 40", 1}};
  for (Motion const& motion : motions) {
    SCOPED_TRACE(motion.packet);
    long const from = TimeFrames(m);
    ASSERT_EQ(m.Send(motion.packet), kAck);
    EXPECT_TRUE(WaitUntil([&] { return (TimeFrames(m) - from) * motion.sign > 0; }, seconds(30)));
    ASSERT_EQ(m.Send("20 00"), kAck);
    ASSERT_TRUE(WaitStatus(m, 1, 0x20, true, seconds(30)));
  }
  ASSERT_EQ(m.Send("21 13 00"), kAck);
  EXPECT_TRUE(WaitStatus(m, 1, 0x20, true, seconds(30))) << "stopped";

  // CUE UP WITH DATA to 00:00:10:00: cue complete, the time exactly there,
  // the LCD there; PLAY from there starts on that frame.
  ASSERT_EQ(m.Send("24 31 00 10 00 00"), kAck);
  ASSERT_TRUE(WaitStatus(m, 2, 0x01, true, seconds(10))) << "cue up complete";
  EXPECT_EQ(m.Send("61 0c 01"), WithChecksum("74 04 00 10 00 00"));
  EXPECT_TRUE(WaitUntil([&] { return s.Position() == 10; }, seconds(30))) << s.Seen();
  ASSERT_EQ(m.Send("20 01"), kAck);
  // Sampled as fast as the line answers: the time stands until the
  // transport moves, then goes on frame by frame. PLAY starts as of the
  // command's frame: the recorder slips the cue on by the time its start
  // takes, and the time first stands there, never before the cue.
  // On a loaded machine the answers can come further apart than a frame:
  // the time may then move on by the frames that passed between them. The
  // recorder reads its time somewhere between a sense and its answer, so
  // the most that can have passed between two readings is from the
  // previous sense to this answer.
  // The time never goes back but where the recorder logs that the board's
  // reading was more than 50 ms off its stored position and answers that
  // instead: 50 ms back at most, two whole frames.
  auto const inaccurate = [&] {
    std::string const log = s.program.Output();
    int n = 0;
    for (size_t at = log.find("GetCurSample inaccurate"); at != std::string::npos;
         at = log.find("GetCurSample inaccurate", at + 1))
      n++;
    return n;
  };
  int explained = inaccurate();
  long last = 10 * kFps, high = last;
  long stood = -1;
  auto highAsked = std::chrono::steady_clock::now();
  int moving = 0;
  for (int i = 0; i < 200 && moving < 20; ++i) {
    auto const asking = std::chrono::steady_clock::now();
    long const now = TimeFrames(m);
    auto const answered = std::chrono::steady_clock::now();
    EXPECT_GE(now, 10 * kFps) << "sample " << i;
    if (now < last) {
      EXPECT_GE(now, high - 2) << "sample " << i << ": the time went back";
      EXPECT_TRUE(WaitUntil([&] { return inaccurate() > explained; }, seconds(5)))
          << "sample " << i << ": the time went back from " << last << " to " << now;
      explained = inaccurate();
    }
    if (now > high) {
      long const passed = static_cast<long>(
          std::chrono::duration_cast<std::chrono::microseconds>(answered - highAsked).count() *
          kFps / 1000000);
      if (high > 10 * kFps) {
        EXPECT_LE(now - high, 1 + passed) << "sample " << i;
      }
      high = now;
      highAsked = asking;
    }
    // Moving: on from where the time first stood past the cue.
    if (stood < 0 && now > 10 * kFps) stood = now;
    if (stood >= 0 && now > stood) moving++;
    last = now;
  }
  EXPECT_EQ(moving, 20) << "it played";
  EXPECT_EQ(StatusByte(m, 2) & 0x01, 0) << "a motion clears cue complete";
  ASSERT_EQ(m.Send("20 00"), kAck);
  ASSERT_TRUE(WaitStatus(m, 1, 0x20, true, seconds(30)));

  // FAST FWD and REWIND: the wind bits, the time moving fast either way.
  ASSERT_EQ(m.Send("20 10"), kAck);
  EXPECT_TRUE(WaitStatus(m, 1, 0x04, true, seconds(30))) << "fast forward";
  // Faster than play: more frames than the wall time between the two
  // answers holds (the longest it can be).
  long const before = TimeFrames(m);
  Steady::time_point const beforeAnswered = Steady::now();
  m.Pause(500);
  Steady::time_point const woundAsked = Steady::now();
  long const wound = TimeFrames(m);
  EXPECT_GT(static_cast<double>(wound - before), frames(woundAsked - beforeAnswered))
      << "faster than play";
  ASSERT_EQ(m.Send("20 20"), kAck);
  EXPECT_TRUE(WaitStatus(m, 1, 0x08, true, seconds(30))) << "rewind";
  EXPECT_TRUE(WaitUntil([&] { return TimeFrames(m) < wound; }, seconds(30)));
  ASSERT_EQ(m.Send("20 00"), kAck);
  ASSERT_TRUE(WaitStatus(m, 1, 0x20, true, seconds(30)));

  // Back to 00:00:20:00, then VAR FWD at play speed: playing, not at
  // normal speed (a 9-pin slip speed); VAR REV turns the direction.
  ASSERT_EQ(m.Send("24 31 00 20 00 00"), kAck);
  ASSERT_TRUE(WaitStatus(m, 2, 0x01, true, seconds(10)));
  ASSERT_EQ(m.Send("21 12 40"), kAck);
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kPlayLamp); }, seconds(30))) << s.Seen();
  EXPECT_TRUE(WaitStatus(m, 2, 0x80, false, seconds(30))) << "a var speed is not normal play";
  EXPECT_EQ(StatusByte(m, 1) & 0x01, 0x01);
  ASSERT_EQ(m.Send("21 22 40"), kAck);
  EXPECT_TRUE(WaitStatus(m, 2, 0x04, true, seconds(30))) << "reverse";
  long const reversing = TimeFrames(m);
  EXPECT_TRUE(WaitUntil([&] { return TimeFrames(m) < reversing; }, seconds(30)));
  ASSERT_EQ(m.Send("20 00"), kAck);
  ASSERT_TRUE(WaitStatus(m, 1, 0x20, true, seconds(30)));

  // EDIT PRESET arms track 1 only; RECORD records on it; STOP ends the take.
  ASSERT_EQ(m.Send("44 30 00 01 00 00"), kAck);
  EXPECT_TRUE(
      WaitUntil([&] { return m.Send("61 30 07") == WithChecksum("77 30 00 01 00 00 00 00 00"); },
                seconds(30)));
  ASSERT_EQ(m.Send("20 02"), kAck);
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kRecordLamp); }, seconds(30))) << s.Seen();
  EXPECT_EQ(StatusByte(m, 1) & 0x03, 0x03) << "play and record";
  m.Pause(1000);
  ASSERT_EQ(m.Send("20 00"), kAck);
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp) && !s.Lit(kRecordLamp); }, seconds(10)))
      << s.Seen();

  // Presets read back by their senses; PREROLL cues to the in point less
  // the pre-roll.
  ASSERT_EQ(m.Send("44 31 00 05 00 00"), kAck);
  EXPECT_EQ(m.Send("61 31 00"), WithChecksum("74 31 00 05 00 00"));
  ASSERT_EQ(m.Send("44 14 00 40 00 00"), kAck);
  EXPECT_TRUE(WaitUntil([&] { return m.Send("61 10 00") == WithChecksum("74 10 00 40 00 00"); },
                        seconds(30)));
  ASSERT_EQ(m.Send("20 30"), kAck);
  ASSERT_TRUE(WaitStatus(m, 2, 0x01, true, seconds(10))) << "pre-roll done";
  EXPECT_EQ(m.Send("61 0c 01"), WithChecksum("74 04 00 35 00 00"));
  EXPECT_TRUE(WaitUntil([&] { return s.Position() == 35; }, seconds(30))) << s.Seen();
  EXPECT_EQ(Faults(s.program.Output()), "");
}

}  // namespace
}  // namespace nine_pin_test
}  // namespace e2e
