// MIDI time code out as the recorder plays, on the simulated machine with the
// controller and the hardware engine: a plain PLAY starts the timecode
// generator, the synchronizer hands each quarter frame to the transmitter
// and keeps its time on the controller's position, and the bytes leave the
// sync card's MIDI UART. python3-mido parses what left the line; each time
// it carries is held against the board's position at the instant its first
// quarter frame left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "engine/RealQD6B.h"
#include "tests/support/ControllerChaseMachine.h"
#include "tests/support/ChaseMachine.h"
#include "midi/MIDITransmitter.h"
#include "midi/tests/MidiFixture.h"
#include "rembus/Display.h"
#include "sim/clock/ClockDriver.h"
#include "sim/t31/Board.h"

namespace mtc_out_on_play_test {

namespace {

constexpr long long kBias = SampleNumber::kBias;

// One quarter frame as mido parsed it, with the instant its status byte left.
struct QuarterFrame {
  int type, value;
  bigtime_t at;
};

// A time of the stream: its label in frames of the rate's own numbering
// turned into a position, the instant its piece 0 left, its MTC type.
struct Sent {
  long long sample;
  bigtime_t at;
  int type;
};

class MTCOutOnPlayTest : public chasetest::ControllerChaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartController());
    port = miditest::OpenMidiUart();
    tx = std::make_unique<MIDITransmitter>(port);
  }
  void TearDown() override {
    PrintLogOnFailure({"SYNC: M:", "MoreLists"});
    if (theSynchronizer != nullptr) theSynchronizer->DisableSMPTEOutInt();
    StopController();
    tx.reset();
    delete port;
    StopMachine();
  }

  // Machine time runs for `micros`; the port's tick services the UART once
  // a runtime tick, and the board's position is noted with the instant.
  void Serve(bigtime_t micros) {
    bigtime_t const end = platform::Clock::Get().Now() + micros;
    while (platform::Clock::Get().Now() < end) {
      RTXTask::Sleep(1);
      port->TransmitterIsEmpty();
      unsigned long counter = 0;
      engine->ReadCounter(&counter);
      positions.push_back(
          {platform::Clock::Get().Now(), sim::t31::InstalledBoard(0)->Position() - kBias});
    }
  }
  // The board's position at `at`, between the two notes around it; false
  // outside them.
  bool PositionAt(bigtime_t at, double* position) const {
    for (size_t i = 1; i < positions.size(); ++i) {
      auto const& [t0, p0] = positions[i - 1];
      auto const& [t1, p1] = positions[i];
      if (at < t0 || at > t1 || t1 == t0) continue;
      *position = static_cast<double>(p0) + static_cast<double>(p1 - p0) *
                                                static_cast<double>(at - t0) /
                                                static_cast<double>(t1 - t0);
      return true;
    }
    return false;
  }

  // What left the MIDI UART since the tap was opened, parsed by mido: every
  // quarter frame with the instant of its status byte.
  std::vector<QuarterFrame> Parsed() {
    std::vector<std::pair<bigtime_t, uint8_t>> const sent = card->UartTapped(6);
    std::string const bytes = machine.Path("mtc.bin");
    {
      std::ofstream out(bytes, std::ios::binary);
      for (auto const& [at, b] : sent) out.put(static_cast<char>(b));
    }
    std::string const command =
        "/usr/bin/python3 -c \"import sys, mido\n"
        "p = mido.Parser(); p.feed(open(sys.argv[1], 'rb').read())\n"
        "for m in p: print(m.type, getattr(m, 'frame_type', -1), getattr(m, 'frame_value', "
        "-1))\" " +
        bytes;
    std::vector<QuarterFrame> out;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return out;
    std::vector<bigtime_t> instants;
    for (size_t i = 0; i < sent.size(); ++i)
      if (sent[i].second == 0xF1) instants.push_back(sent[i].first);
    char type[32];
    int frameType = 0, value = 0;
    size_t n = 0;
    while (std::fscanf(pipe, "%31s %d %d", type, &frameType, &value) == 3) {
      EXPECT_STREQ(type, "quarter_frame") << "only quarter frames on the line";
      if (n < instants.size()) out.push_back({frameType, value, instants[n]});
      ++n;
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(n, instants.size()) << "mido found every quarter frame";
    return out;
  }

  // The times of whole cycles (pieces 0 to 7 in a row) as positions at the
  // rate `code`. A piece 0 may cut a cycle short (the generator restarted
  // its sequence: the instants go to *restarts); any other piece out of turn
  // fails the test.
  static std::vector<Sent> Times(std::vector<QuarterFrame> const& frames, int code,
                                 std::vector<bigtime_t>* restarts = nullptr) {
    std::vector<Sent> times;
    int pieces[8] = {};
    bigtime_t start = 0;
    int expected = -1;
    for (QuarterFrame const& q : frames) {
      if (expected < 0 && q.type != 0) continue;
      if (q.type == 0 && expected > 0 && restarts != nullptr) restarts->push_back(q.at);
      EXPECT_TRUE(expected < 0 || q.type == expected || q.type == 0)
          << "piece " << q.type << " out of turn";
      if (q.type == 0) start = q.at;
      pieces[q.type] = q.value;
      expected = (q.type + 1) % 8;
      if (q.type != 7) continue;
      SMPTE const t(static_cast<unsigned char>(pieces[6] | (pieces[7] & 1) << 4),
                    static_cast<unsigned char>(pieces[4] | pieces[5] << 4),
                    static_cast<unsigned char>(pieces[2] | pieces[3] << 4),
                    static_cast<unsigned char>(pieces[0] | pieces[1] << 4), 0, code);
      times.push_back({t.GetSample(48000).Sample(), start, pieces[7] >> 1});
    }
    return times;
  }

  RTXCommPort* port = nullptr;
  std::unique_ptr<MIDITransmitter> tx;
  std::vector<std::pair<bigtime_t, long long>> positions;
};

}  // namespace

TEST_F(MTCOutOnPlayTest, QuarterFramesFollowThePositionWithinAFrameAtEachRate) {
  struct Rate {
    int code;  // the controller's timecode rate
    double fps;
    int type;  // MTC's rate bits
  } const rates[] = {{0, 24, 0}, {1, 25, 1}, {3, 30 / 1.001, 2}, {5, 30, 3}};
  for (Rate const& r : rates) {
    SCOPED_TRACE(r.code);
    controller->SyncTimecodeRate(r.code);
    engine->SetSMPTERate(r.code);
    // Started a little before a drop-frame minute, so that the labels cross it.
    SampleNumber from(kBias + 59 * 48000 + 24000);
    ASSERT_EQ(controller->GotoSample(&from, 0), 0);
    Serve(200000);
    positions.clear();
    card->TapUart(6, true);
    ASSERT_EQ(controller->Play(1, 0xFFFFFFFF), 0);
    Serve(3000000);
    ASSERT_EQ(controller->Stop(), 0);
    bigtime_t const stopped = platform::Clock::Get().Now();
    Serve(100000);
    std::vector<QuarterFrame> const frames = Parsed();
    card->TapUart(6, false);

    std::vector<bigtime_t> restarts;
    std::vector<Sent> const times = Times(frames, r.code, &restarts);
    double const frame = 48000 / r.fps;
    int held = 0;
    double worst = 0;
    bigtime_t firstHeld = 0;
    for (Sent const& t : times) {
      EXPECT_EQ(t.type, r.type);
      double position = 0;
      if (t.at >= stopped || !PositionAt(t.at, &position)) continue;
      // Only while the board moves: its start and stop have their own lead.
      double before = 0, after = 0;
      if (!PositionAt(t.at - 100000, &before) || !PositionAt(t.at + 100000, &after) ||
          after - before < 9000)
        continue;
      if (held++ == 0) firstHeld = t.at;
      worst = std::max(worst, std::fabs(static_cast<double>(t.sample) - position));
    }
    EXPECT_GE(held, static_cast<int>(2.5 * r.fps / 2)) << "cycles while playing";
    EXPECT_LT(worst, frame) << "samples between the time sent and the board's position";
    for (bigtime_t at : restarts)
      EXPECT_FALSE(at > firstHeld && at < stopped) << "a sequence cut short while playing";
  }
}

// Stopped and then located, the generator sends the still time of the new
// place.
TEST_F(MTCOutOnPlayTest, ALocateMovesTheStillTime) {
  controller->SyncTimecodeRate(1);
  engine->SetSMPTERate(1);
  SampleNumber first(kBias + 48000);
  ASSERT_EQ(controller->GotoSample(&first, 0), 0);
  ASSERT_EQ(controller->Play(1, 0xFFFFFFFF), 0);
  Serve(500000);
  ASSERT_EQ(controller->Stop(), 0);
  SampleNumber to(kBias + 20 * 48000 + 12 * 1920);  // 00:00:20:12 at 25 frames
  ASSERT_EQ(controller->GotoSample(&to, 0), 0);
  Serve(200000);
  card->TapUart(6, true);
  Serve(500000);
  std::vector<Sent> const times = Times(Parsed(), 1);
  card->TapUart(6, false);
  ASSERT_GE(times.size(), 5u);
  for (Sent const& t : times) EXPECT_EQ(t.sample, 20 * 48000 + 12 * 1920);
}

}  // namespace mtc_out_on_play_test
