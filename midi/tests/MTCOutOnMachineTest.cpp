// MIDI time code out on the simulated machine: the sync card's timecode
// generator raises the quarter-frame interrupt, the synchronizer hands each
// to the transmitter, and the bytes leave the card's MIDI UART for the line
// linked at $MORVU_BOOT/run/midi0, read here as an outside program would;
// the UART's line tap gives the instant each byte left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "Drivers/uart/RTXUART.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "tests/support/ChaseMachine.h"
#include "midi/MIDITransmitter.h"
#include "midi/tests/MidiFixture.h"
#include "platform/storage/HostPaths.h"

namespace {

// One character at 31250 baud, 8N1.
constexpr double kCharMicros = 10 * 1e6 / 31250;

struct Arrival {
  int type, value;
  bigtime_t at;
};

class MTCOutOnMachineTest : public chasetest::ChaseMachineTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartMachine());
    sync = theSynchronizer;
    ASSERT_NE(sync, nullptr);
    port = miditest::OpenMidiUart();
    tx = std::make_unique<MIDITransmitter>(port);
    line = open((platform::HostPaths::Root() + "/run/midi0").c_str(),
                O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(line, 0) << "the MIDI line is linked at run/midi0";
    termios t{};
    if (tcgetattr(line, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(line, TCSANOW, &t);
    }
  }
  void TearDown() override {
    if (sync != nullptr) sync->DisableSMPTEOutInt();
    if (line >= 0) close(line);
    tx.reset();
    delete port;
    TeardownMachine();
    RestoreGlobals();
    RuntimeTest::TearDown();
  }

  // Machine time runs; the port's tick services the UART once a runtime tick.
  void Serve(bigtime_t micros) {
    bigtime_t const end = platform::Clock::Get().Now() + micros;
    while (platform::Clock::Get().Now() < end) {
      snooze(RTXTask::kTickMicros);
      port->TransmitterIsEmpty();
    }
  }
  // What the far end holds now, waiting up to 100 ms for the pseudo-terminal.
  std::vector<uint8_t> ReadLine(size_t atLeast) {
    std::vector<uint8_t> read;
    pollfd p{line, POLLIN, 0};
    while (poll(&p, 1, read.size() < atLeast ? 100 : 20) > 0) {
      unsigned char buffer[256];
      ssize_t const n = ::read(line, buffer, sizeof buffer);
      if (n <= 0) break;
      read.insert(read.end(), buffer, buffer + n);
    }
    return read;
  }
  // The generator runs for `micros` of machine time, then stops: the
  // quarter frames as they left the UART, each with its instant, checked
  // against what an outside program reads off the line.
  std::vector<Arrival> Run(bigtime_t micros) {
    card->TapUart(6, true);
    sync->EnableSMPTEOutInt();
    Serve(micros);
    sync->DisableSMPTEOutInt();
    Serve(20000);  // what is under way leaves
    std::vector<std::pair<bigtime_t, uint8_t>> const sent = card->UartTapped(6);
    card->TapUart(6, false);
    std::vector<Arrival> out;
    for (size_t i = 0; i + 1 < sent.size(); ++i)
      if (sent[i].second == 0xF1)
        out.push_back({sent[i + 1].second >> 4, sent[i + 1].second & 15, sent[i].first});
    std::vector<uint8_t> const read = ReadLine(sent.size());
    EXPECT_EQ(read.size(), sent.size());
    for (size_t i = 0; i < read.size() && i < sent.size(); ++i)
      EXPECT_EQ(read[i], sent[i].second) << i;
    return out;
  }

  RTXCommPort* port = nullptr;
  std::unique_ptr<MIDITransmitter> tx;
  int line = -1;
};

TEST_F(MTCOutOnMachineTest, QuarterFramesFollowTheGeneratorAtEachRate) {
  struct Rate {
    int code, fps, type;
    bool drop;
  } const rates[] = {{0, 24, 0, false}, {1, 25, 1, false}, {3, 30, 2, true}, {5, 30, 3, false}};
  for (Rate const& r : rates) {
    SCOPED_TRACE(r.code);
    ReadLine(0);  // nothing left over
    sync->SetSMPTEOutRate(r.code, 48000);
    sync->SetSMPTEOutForward(1);
    sync->SetSMPTEOutStep(1);
    sync->SetSMPTEOutTime(SMPTE(0, 9, 59, 20, 0, r.code), 1, 1);
    std::vector<Arrival> const got = Run(1'000'000);
    ASSERT_GE(got.size(), static_cast<size_t>(4 * r.fps * 0.95));
    Timecode expected;
    expected.SetTimecode(0, 9, 59, 20, static_cast<unsigned char>(r.fps), r.drop, 0, 2, 1);
    int pieces[8] = {};
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].type, static_cast<int>(i % 8)) << i;
      pieces[got[i].type] = got[i].value;
      // Quarter frame i leaves after grid instant i + 1 at the next service
      // of the UART: within a runtime tick and the two characters' line time.
      bigtime_t const due = card->QuarterFrameInstant(static_cast<long>(i) + 1);
      ASSERT_GE(got[i].at, due) << i;
      worst = std::max(worst, static_cast<double>(got[i].at - due));
      if (got[i].type != 7) continue;
      EXPECT_EQ(pieces[0] | pieces[1] << 4, expected.Frames()) << i;
      EXPECT_EQ(pieces[2] | pieces[3] << 4, expected.Seconds()) << i;
      EXPECT_EQ(pieces[4] | pieces[5] << 4, expected.Minutes()) << i;
      EXPECT_EQ(pieces[6] | (pieces[7] & 1) << 4, expected.Hours()) << i;
      EXPECT_EQ(pieces[7] >> 1, r.type);
      expected.AddStep();
    }
    EXPECT_LE(worst, RTXTask::kTickMicros + 2 * kCharMicros) << "microseconds after the grid";
  }
}

}  // namespace
