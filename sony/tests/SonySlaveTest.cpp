// The transceiver's side of the 9-pin slave: framing, refusals, the replies
// built from the recorder's state, the presets and the hand-over of
// transport commands to the transport task's queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <thread>

#include "Drivers/sync/SMPTE.h"
#include "RTXTimer.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "tests/support/NinePinFixture.h"

namespace ninepintest {
namespace sony_slave_test {
namespace {

using controltest::At;

// 10:00:00:00 at a timecode rate, biased.
SampleNumber TenHours(int rate) { return SMPTE(10, 0, 0, 0, 0, rate).GetSample(48000).Bias(); }

TEST_F(NinePinTest, EveryPacketIsAnsweredAsTheTablesSay) {
  controller->SyncTimecodeRate(1);  // 25 frames
  controller->CurSample(TenHours(1));
  struct Case {
    char const* what;
    char const* in;  // with its checksum
    char const* reply;
  } const cases[] = {
      {"PLAY", "20 01 21", "10 01 11"},
      {"a bad checksum", "20 01 22", "11 12 04 27"},
      {"LOCAL DISABLE", "00 0c 0c", "10 01 11"},
      {"DEVICE TYPE at 25 frames", "00 11 11", "12 11 d1 b0 a4"},
      {"an unknown system command", "00 99 99", "11 12 01 24"},
      {"an unknown transport command", "20 7f 9f", "11 12 01 24"},
      {"a transport code above 6B", "20 6c 8c", "11 12 01 24"},
      {"an unknown preset", "40 99 d9", "11 12 01 24"},
      {"an unknown sense", "60 99 f9", "11 12 01 24"},
      {"an unknown extended command", "c0 01 c1", "11 12 01 24"},
      {"an unknown group", "80 00 80", "11 12 01 24"},
      {"STATUS SENSE without its request byte", "60 20 80", "70 20 90"},
      {"CURRENT TIME SENSE of the time", "61 0c 01 6e", "74 04 00 00 00 10 88"},
      {"CURRENT TIME SENSE of bit 2 alone", "61 0c 04 71", "74 00 00 00 00 10 84"},
      {"CURRENT TIME SENSE of the user bits", "61 0c 10 7d", "74 05 00 00 00 00 79"},
      {"CURRENT TIME SENSE of both", "61 0c 11 7e", "78 04 00 00 00 10 00 00 00 00 8c"},
      {"CURRENT TIME SENSE of neither", "61 0c 00 6d", "70 00 70"},
      {"TC GENERATOR SENSE of the time", "61 0a 01 6c", "74 08 00 00 00 10 8c"},
      {"TC GENERATOR SENSE of the user bits", "61 0a 10 7b", "74 09 00 00 00 00 7d"},
      {"TC GENERATOR SENSE of neither", "61 0a 00 6b", "70 08 78"},
      {"TIMER MODE SENSE", "60 36 96", "71 36 00 a7"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Feed(c.in), c.reply);
  }
  EXPECT_EQ(transceiver->Errors()->Count(ErrorTimer::kChecksum), 1u);
}

TEST_F(NinePinTest, TheDeviceTypeAndTheTimeFollowTheIdAndTheRate) {
  struct Case {
    int id, rate;
    char const* reply;
  } const cases[] = {
      {5, 1, "12 11 d1 b0"}, {5, 0, "12 11 d2 b0"}, {5, 5, "12 11 d0 b0"},
      {5, 6, "12 11 d2 b0"}, {0, 5, "12 11 10 1c"}, {1, 1, "12 11 51 24"},
      {2, 5, "12 11 30 00"}, {3, 3, "12 11 d0 b0"}, {9, 5, "12 11 00 00"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.reply);
    controller->Prefs()->SonyID(c.id);
    controller->SyncTimecodeRate(c.rate);
    EXPECT_EQ(Send("00 11"), Framed(c.reply));
  }
  // Drop frame marks the frames byte; five bytes carry the eightieths.
  controller->SyncTimecodeRate(3);
  controller->CurSample(TenHours(3));
  EXPECT_EQ(Send("61 0c 01"), Framed("74 04 40 00 00 10"));
  controller->SyncTimecodeRate(1);
  unsigned char five[5] = {};
  SonySlavePacket::SetSMPTETime(five, SMPTE(1, 2, 3, 4, 50, 1).GetSample(48000));
  EXPECT_EQ(ToHex({five, five + 5}), "04 03 02 01 40");
}

TEST_F(NinePinTest, TimeDataIsDecodedWithItsMasksAndMissingBytesAsZero) {
  controller->SyncTimecodeRate(1);
  struct Case {
    char const* packet;  // without checksum, never processed
    int pos;
    int h, m, s, f, sub;
  } const cases[] = {
      {"44 14 22 33 44 05", 0, 5, 44, 33, 22, 0},
      {"44 14 e2 b3 c4 c5", 0, 5, 44, 33, 22, 0},  // masked
      {"45 14 10 20 30 01 40", 0, 1, 30, 20, 10, 50},
      {"45 14 10 20 30 01 99", 0, 1, 30, 20, 10, 98},  // at most 79 eightieths
      {"42 14 10 20", 0, 0, 0, 20, 10, 0},
      {"45 4a 00 10 20 30 01", 1, 1, 30, 20, 10, 0},
      {"40 14", 0, 0, 0, 0, 0, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.packet);
    SonySlavePacket packet(nullptr);
    for (unsigned char b : FromHex(c.packet)) packet.AddByte(b, nullptr);
    SMPTE time;
    packet.GetSMPTETime(time, c.pos);
    EXPECT_EQ(time.GetHours(), c.h);
    EXPECT_EQ(time.GetMinutes(), c.m);
    EXPECT_EQ(time.GetSeconds(), c.s);
    EXPECT_EQ(time.GetFrames(), c.f);
    EXPECT_EQ(time.GetSubFrames(), c.sub);
    EXPECT_EQ(time.GetRate(), 1);
  }
}

TEST_F(NinePinTest, LineErrorsAndTimeOutsAreRefusedAndTheNextPacketWorks) {
  struct Case {
    char const* what;
    char const* before;  // bytes of a packet under way
    int word;            // then this receive word
    char const* reply;
    int kind;  // the error counted, -1 none
  } const cases[] = {
      {"a parity error", "20", 0x0441, "11 12 10 33", ErrorTimer::kParity},
      {"a framing error", "", 0x0841, "11 12 40 63", ErrorTimer::kFraming},
      {"an overrun", "20 01", 0x0241, "", ErrorTimer::kSlowISR},
      {"a full receive buffer", "", 0x8000, "11 12 20 43", ErrorTimer::kSlowTask},
      {"a break", "20", 0x1000, "", -1},
      {"a time-out after CMD1", "20", 0, "11 12 80 a3", -1},
      {"a time-out in the data", "22 13 40", 0, "11 12 80 a3", -1},
      {"a time-out before the checksum", "20 01", 0, "", -1},
      {"a time-out between packets", "", 0, "", -1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Feed(c.before);
    unsigned const counted = c.kind >= 0 ? transceiver->Errors()->Count(c.kind) : 0;
    transceiver->Received(c.word);
    EXPECT_EQ(port.Take(), c.reply);
    if (c.kind >= 0) {
      EXPECT_EQ(transceiver->Errors()->Count(c.kind), counted + 1);
    }
    EXPECT_EQ(Slave()->GetState(), DataPacket::kIdle);
    EXPECT_EQ(Send("61 20 00"), "70 20 90") << "the next packet";
  }
  unsigned const unknown = transceiver->Errors()->Count(ErrorTimer::kUnknown);
  transceiver->Received(0x0041);
  EXPECT_EQ(transceiver->Errors()->Count(ErrorTimer::kUnknown), unknown + 1);
  // A reply that cannot go out is dropped; the port is never waited on.
  port.refuse = true;
  Send("61 20 0a");
  EXPECT_EQ(port.lastTimeout, -1);
  port.refuse = false;
  EXPECT_EQ(Send("00 11"), Framed("12 11 d0 b0"));
}

// A port that hands the receive loop a script of words and keeps the wait
// each receive asked for; the script's end stops the loop.
class ScriptPort : public CapturePort {
 public:
  int Receive(int timeout) override {
    if (timeout == -1) return 0;  // no stale input
    waits.push_back(timeout);
    if (words.empty()) {
      if (task != nullptr) task->StopFlag(1);
      return 0;
    }
    int const word = words.front();
    words.pop_front();
    return word;
  }
  std::deque<int> words;
  std::vector<int> waits;
  RTXTask* task = nullptr;
};

// Between packets the loop waits for the next byte without a time-out,
// within one for the byte time-out; packets are answered as before and a
// pause inside one is still refused.
TEST_F(NinePinTest, TheReceiveLoopWaitsWithoutATimeOutOnlyBetweenPackets) {
  ScriptPort script;
  transport.reset();
  transceiver = std::make_unique<SonyTransceiver>(&script);
  transport = std::make_unique<SonyTransportTask>();
  script.task = transceiver.get();
  for (unsigned char b : FromHex(Framed("61 20 00"))) script.words.push_back(0x100 | b);
  script.words.push_back(0x100 | 0x20);  // a packet's first byte, then a pause
  script.words.push_back(0);
  transceiver->Main();
  int const t = SonyTransceiver::kByteTimeout;
  EXPECT_EQ(script.waits, (std::vector<int>{0, t, t, t, 0, t, 0}));
  EXPECT_EQ(script.Take(), "70 20 90 11 12 80 a3");
  transport.reset();  // both go while the port they use is still here
  transceiver.reset();
}

TEST_F(NinePinTest, TransportCommandsReachTheQueueOnlyWhileTheSlaveIsOn) {
  EXPECT_EQ(transceiver->Status(0), 0) << "made remote";
  transceiver->Enable(0);
  EXPECT_EQ(transceiver->Status(0) & 1, 1) << "local";
  EXPECT_EQ(Send("20 01"), "10 01 11");
  EXPECT_EQ(Send("44 04 00 00 10 00"), "10 01 11");
  EXPECT_EQ(Queued(), 0);
  EXPECT_TRUE(Slave()->IsTransportListEmpty());
  EXPECT_EQ(Packet()->PendingCues(), 0);

  transceiver->Enable(1);
  EXPECT_EQ(transceiver->Status(0) & 1, 0);
  EXPECT_EQ(Send("20 01"), "10 01 11");
  EXPECT_EQ(Send("44 04 00 00 10 00"), "10 01 11");
  EXPECT_EQ(Send("21 13 40"), "10 01 11");
  EXPECT_EQ(Send("00 15"), "10 01 11");
  EXPECT_EQ(Send("c1 4a 01"), "10 01 11");
  EXPECT_EQ(Packet()->PendingCues(), 1) << "the time code preset is a cue";
  EXPECT_EQ(TakeQueued(), "20 01 | 24 31 00 00 10 00 | 21 13 40 | 00 15 | c1 4a 01");

  // A command that finds the queue full waits in the list, in order.
  transport.reset();
  EXPECT_EQ(Send("20 00"), "10 01 11");
  EXPECT_EQ(Slave()->TransportListCount(), 1);
  transport = std::make_unique<SonyTransportTask>();
  EXPECT_EQ(Send("20 10"), "10 01 11");
  EXPECT_EQ(TakeQueued(), "20 00 | 20 10");
}

// The transport task sets the status bytes while the transceiver's thread
// reads them for a sense reply: a reader sees only whole values, and the
// thread sanitizer finds no race between the two.
TEST_F(NinePinTest, StatusBytesReadWhileTheTransportTaskWritesThem) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (unsigned n = 0; !stop.load(); ++n) {
      transceiver->StatusByte(5, (n & 1) != 0 ? 0xA5 : 0x5A);
      transceiver->Status(4, 7, static_cast<int>(n & 1));
    }
  });
  bool whole = true;
  for (int n = 0; n < 20000 && whole; ++n) {
    int const v = transceiver->Status(5);
    whole = v == 0 || v == 0xA5 || v == 0x5A;
  }
  stop.store(true);
  writer.join();
  EXPECT_TRUE(whole);
}

TEST_F(NinePinTest, StatusBitsFollowTheTransport) {
  struct Case {
    char const* what;
    Controller::StateType state;
    int direction;
    int vari;
    char const* status;  // bytes 0 to 3
  } const cases[] = {
      {"stopped", Controller::kStopped, 1, 0, "00 20 02 00"},
      {"playing", Controller::kPlaying, 1, 0, "00 01 80 00"},
      {"recording", Controller::kRecording, 1, 0, "00 03 80 00"},
      {"playing in reverse", Controller::kPlaying, 0, 0, "00 01 84 00"},
      {"playing with varispeed", Controller::kPlaying, 1, 1, "00 01 08 00"},
      {"winding forward", Controller::kWinding, 1, 0, "00 04 00 00"},
      {"winding back", Controller::kWinding, 0, 0, "00 08 04 00"},
      {"shuttling at speed 0", Controller::kShuttling, 1, 0, "00 00 22 00"},
      {"jogging at speed 0", Controller::kJogging, 1, 0, "00 00 12 00"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    controller->State(c.state, 0);
    controller->Direction(c.direction);
    controller->Song()->VariSpeedFlag(c.vari);
    EXPECT_EQ(Send("61 20 04"), Framed(std::string("74 20 ") + c.status));
  }
  controller->State(Controller::kStopped, 0);
  controller->Direction(1);
  controller->Song()->VariSpeedFlag(0);
  // Set by presets and commands, kept by the reply's own rules.
  transceiver->Enable(1);
  EXPECT_EQ(Send("40 41"), "10 01 11");
  EXPECT_EQ(Send("61 20 31"), Framed("71 20 80")) << "auto mode";
  EXPECT_EQ(Send("40 40"), "10 01 11");
  EXPECT_EQ(Send("61 20 31"), Framed("71 20 00"));
  transceiver->Enable(0);
  EXPECT_EQ(Send("61 20 0a"), Framed("7a 20 01 20 02 00 00 00 00 00 00 00"));
}

TEST_F(NinePinTest, PresetsSetThePointsAndTheRollsTheirSensesReadBack) {
  transceiver->Enable(1);
  controller->SyncTimecodeRate(1);
  EXPECT_EQ(Send("44 31 00 05 00 00"), "10 01 11");
  EXPECT_EQ(controller->Song()->PreRoll(), 5);
  EXPECT_NE(controller->Song()->PreRollFlag(), 0);
  EXPECT_EQ(Send("61 31 00"), Framed("74 31 00 05 00 00"));
  EXPECT_EQ(Send("44 3c 00 10 02 00"), "10 01 11");
  EXPECT_EQ(controller->Song()->PostRoll(), 130);
  EXPECT_EQ(Send("61 3c 00"), Framed("74 3c 00 10 02 00"));

  // No in point: IN DATA SENSE answers the out point.
  EXPECT_EQ(Send("44 15 00 30 00 00"), "10 01 11");
  EXPECT_EQ(controller->MarkOut(), SMPTE(0, 0, 30, 0, 0, 1).GetSample(48000).Bias());
  EXPECT_EQ(Send("61 10 00"), Framed("74 10 00 30 00 00"));
  EXPECT_EQ(Send("44 14 10 20 00 00"), "10 01 11");
  EXPECT_EQ(Send("61 10 00"), Framed("74 10 10 20 00 00"));
  EXPECT_EQ(Send("61 11 00"), Framed("74 11 00 30 00 00"));
  // SHIFT moves a point by one frame; IN ENTRY takes the position.
  EXPECT_EQ(Send("40 18"), "10 01 11");
  EXPECT_EQ(Send("61 10 00"), Framed("74 10 11 20 00 00"));
  EXPECT_EQ(Send("40 1b"), "10 01 11");
  EXPECT_EQ(Send("61 11 00"), Framed("74 11 24 29 00 00"));
  controller->CurSample(SMPTE(0, 1, 0, 0, 0, 1).GetSample(48000).Bias());
  EXPECT_EQ(Send("40 10"), "10 01 11");
  EXPECT_EQ(Send("61 10 00"), Framed("74 10 00 00 01 00"));

  // Switched off, presets are only acknowledged.
  transceiver->Enable(0);
  EXPECT_EQ(Send("44 31 00 09 00 00"), "10 01 11");
  EXPECT_EQ(controller->Song()->PreRoll(), 5);
}

TEST_F(NinePinTest, EditPresetSenseListsTheArmedTracks) {
  Controller::LogMask armed;
  armed.SetTrack(0);
  armed.SetTrack(8);
  armed.SetTrack(47);
  ASSERT_EQ(controller->MultiTrackArm(&armed, 48), 0);
  transceiver->StatusByte(5, 0x5A);
  EXPECT_EQ(Send("61 30 07"), Framed("77 30 5a 01 01 00 00 00 80"));
  EXPECT_EQ(Send("61 30 12"), Framed("72 30 01 01")) << "from table byte 1";
}

// An engine that cues as the test says.
class CueingEngine : public controltest::RecordingEngine {
 public:
  int CueAndGoFlag() const override { return cueAndGo; }
  int CueFlag() const override { return cueing; }
  SampleNumber CueSample() const override { return target; }
  SampleNumber CueStartSample() const override { return from; }
  int cueAndGo = 0, cueing = 0;
  SampleNumber target, from;
};

class NinePinCueTest : public NinePinTest {
 protected:
  controltest::CountingEngine* MakeEngine() override {
    return recorder = cueing = new CueingEngine;
  }
  CueingEngine* cueing = nullptr;
};

TEST_F(NinePinCueTest, CueingShowsItsDirectionAndMayDitherTheReportedTime) {
  controller->SyncTimecodeRate(1);
  controller->CurSample(At(100));
  cueing->cueing = 1;
  cueing->from = At(100);
  cueing->target = At(200);
  EXPECT_EQ(Send("61 20 12"), Framed("72 20 04 02")) << "cueing ahead: fast forward, not stop";
  cueing->target = At(50);
  EXPECT_EQ(Send("61 20 12"), Framed("72 20 08 02")) << "cueing behind: rewind";

  // Cue and go with the preference set: the time sweeps up to 3 frames
  // either side in steps of 30 hundredths of a frame per 11.111 ms.
  cueing->cueAndGo = 1;
  auto reported = [&] {
    std::string const reply = Send("61 0c 01");
    std::vector<unsigned char> b = FromHex(reply);
    auto bcd = [](unsigned char v) { return (v >> 4) * 10 + (v & 0x0F); };
    long const frames = ((bcd(b[5]) * 60L + bcd(b[4])) * 60 + bcd(b[3])) * 25 + bcd(b[2] & 0x3F);
    return frames;
  };
  // The controller reports the cue's target less the time to the go; the
  // reply's dither is counted from that position of the moment.
  auto position = [&] {
    SampleNumber p;
    controller->GetCurSample(&p, nullptr, nullptr);
    SMPTE const t(1, static_cast<unsigned long>(controller->SampleRate()), p.Unbias(), 1);
    return ((t.GetHours() * 60L + t.GetMinutes()) * 60 + t.GetSeconds()) * 25 + t.GetFrames();
  };
  controller->Prefs()->SonyFakeSmpteOutCueAndGo(1);
  std::vector<long> seen;
  for (int i = 0; i < 40; ++i) {
    StepMicros(111110);  // ten steps: 3 frames
    long const at = position();
    seen.push_back(reported() - at);
  }
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 3);
  EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), -3);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(std::labs(seen[i] - seen[i - 1]), 3) << i;
  // Within 11.111 ms of the last step, or without the preference: the
  // position itself.
  long const at = position();
  EXPECT_EQ(reported(), at);
  controller->Prefs()->SonyFakeSmpteOutCueAndGo(0);
  StepMicros(111110);
  long const later = position();
  EXPECT_EQ(reported(), later);
}

}  // namespace
}  // namespace sony_slave_test
}  // namespace ninepintest
