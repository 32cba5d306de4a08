// The MIDI line against an independent peer: python3-mido's message classes
// build MMC and MTC messages and write them into the far end of the sync
// card's MIDI UART (a pseudo-terminal, as an outside MIDI program would),
// and mido's Parser reads what the MTC transmitter sends. Between them, the
// card's UART and the port class the recorder uses at 31250 baud 8N1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Drivers/uart/RTXUART.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/SyncMaster.h"
#include "Drivers/sync/Synchronize.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "tests/support/SimCardMachine.h"
#include "MidiFixture.h"
#include "tests/support/RTXCommPortFixture.h"
#include "tests/support/ChaseMachine.h"
#include "midi/MIDIMachineControl.h"
#include "midi/MIDIReceiver.h"
#include "midi/MIDITransmitter.h"

namespace miditest {
namespace {

// The peer. "send PATH FILE SENT RELEASE": every line of FILE is a message
// in mido's text form, sent in order; then the number of bytes goes into
// SENT and the line stays open until RELEASE exists, so nothing the kernel
// still holds is lost with the hang-up. "read PATH COUNT SECONDS READY": the
// first COUNT messages mido parses off the line, one a line; the file READY
// is made once the line is open.
char const kPeer[] = R"PY(
import os, sys, time, termios, tty, mido
path = sys.argv[2]
fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
if sys.argv[1] == 'send':
    sent = 0
    for line in open(sys.argv[3]):
        line = line.strip()
        if line:
            data = bytes(mido.parse_string(line).bytes())
            while data:
                n = os.write(fd, data)
                sent, data = sent + n, data[n:]
    termios.tcdrain(fd)
    with open(sys.argv[4] + '.part', 'w') as f:
        f.write(str(sent))
    os.rename(sys.argv[4] + '.part', sys.argv[4])
    limit = time.time() + 60
    while not os.path.exists(sys.argv[5]) and time.time() < limit:
        time.sleep(0.01)
else:
    count, limit = int(sys.argv[3]), time.time() + float(sys.argv[4])
    open(sys.argv[5], 'w').close()
    parser, got = mido.Parser(), 0
    os.set_blocking(fd, False)
    while got < count and time.time() < limit:
        try:
            data = os.read(fd, 256)
        except BlockingIOError:
            time.sleep(0.005)
            continue
        parser.feed(data)
        for m in parser:
            print(m, flush=True)
            got += 1
)PY";

// mido on the far end of the MIDI UART: what it sends reaches `receiver`
// through `port`. Line time runs only while Sends moves it, so however slowly
// the peer starts or the kernel hands the bytes on, the receiver sees them at
// the line's own pace; the wait ends when every byte mido sent has arrived.
struct MidoLine {
  std::string folder, farEnd, script;
  RTXCommPort* port = nullptr;
  MIDIReceiver* receiver = nullptr;

  void Sends(std::vector<std::string> const& messages) const {
    std::string const list = folder + "/messages.txt";
    std::string const sent = folder + "/sent";
    std::string const release = folder + "/release";
    std::remove(sent.c_str());
    std::remove(release.c_str());
    {
      std::ofstream out(list);
      for (auto const& m : messages) out << m << "\n";
    }
    std::string const command =
        "/usr/bin/python3 " + script + " send " + farEnd + " " + list + " " + sent + " " + release;
    std::atomic<int> status{-1};
    std::thread peer([&] { status = std::system(command.c_str()); });
    long received = 0, expected = -1;
    // Line time starts once mido has handed every byte to the line, then
    // moves one character time (ten bits at 31250 baud) a turn.
    for (int idle = 0; idle < 30000 && (expected < 0 || received < expected); ++idle) {
      if (expected < 0) {
        long n = -1;
        if (std::ifstream in(sent); in && in >> n) expected = n;
        if (expected < 0) {
          usleep(1000);
          continue;
        }
      }
      platform::Clock::Get().Step(320);
      bool any = false;
      for (int word; (word = port->Receive(-1)) != 0; any = true, ++received)
        receiver->ReceiveWord(word);
      if (any) idle = 0;
    }
    std::ofstream(release).close();
    peer.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(received, expected) << "bytes the receiver took of those mido sent";
  }
};

// mido's quarter frames of `cycles` times two frames apart from frame
// `start` (frames since midnight at `fps`, counted without drop), rising or,
// backward, falling, each piece as mido's text form.
std::vector<std::string> QuarterFrames(int type, int fps, long start, int cycles, bool forward) {
  std::vector<std::string> messages;
  for (int n = 0; n < cycles; ++n) {
    long const frame = start + (forward ? 2 : -2) * n;
    long const s = frame / fps, f = frame % fps;
    int const values[8] = {
        static_cast<int>(f & 15),           static_cast<int>(f >> 4),
        static_cast<int>(s % 60 & 15),      static_cast<int>(s % 60 >> 4),
        static_cast<int>(s / 60 % 60 & 15), static_cast<int>(s / 60 % 60 >> 4),
        static_cast<int>(s / 3600 & 15),    static_cast<int>(type << 1 | (s / 3600 >> 4))};
    for (int i = 0; i < 8; ++i) {
      int const p = forward ? i : 7 - i;
      messages.push_back("quarter_frame frame_type=" + std::to_string(p) +
                         " frame_value=" + std::to_string(values[p]));
    }
  }
  return messages;
}

class MidoPeerTest : public commtest::CommPortTest {
 protected:
  void SetUp() override {
    CommPortTest::SetUp();
    ASSERT_TRUE(card.Make("mido", 64));
    ASSERT_EQ(sim::spc::InstallSyncCard({1, 2, false, 0}), B_OK);
    spc = SyncProcInterface::Create();
    ASSERT_EQ(spc->Initialize(), 0);
    port = OpenMidiUart();
    farEnd = sim::spc::InstalledSyncCard()->UartFarEnd(6);
    ASSERT_FALSE(farEnd.empty());
    script = card.root.Path("peer.py");
    std::ofstream(script) << kPeer;
    MIDIReceiver::ResetReader();
    mmc = std::make_unique<MIDIMachineControl>();
    receiver = std::make_unique<MIDIReceiver>(port);
  }
  void TearDown() override {
    receiver.reset();
    mmc.reset();
    tx.reset();
    delete port;
    if (spc != nullptr) {
      spc->Shutdown();
      delete spc;
    }
    card.Restore();
    CommPortTest::TearDown();
  }

  void PeerSends(std::vector<std::string> const& messages) {
    MidoLine{card.root.root, farEnd, script, port, receiver.get()}.Sends(messages);
  }

  // mido reads `count` messages while `produce` sends them; its lines.
  template <class Produce>
  std::vector<std::string> PeerReads(int count, Produce produce) {
    std::string const out = card.root.Path("read.txt");
    std::string const ready = card.root.Path("ready");
    std::string const command = "/usr/bin/python3 " + script + " read " + farEnd + " " +
                                std::to_string(count) + " 20 " + ready + " > " + out;
    std::thread peer([&] { ASSERT_EQ(std::system(command.c_str()), 0); });
    // Python and mido start slowly on a loaded host: the peer says when it
    // reads.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::ifstream(ready) && std::chrono::steady_clock::now() < deadline) usleep(2000);
    EXPECT_TRUE(std::ifstream(ready)) << "mido's reader did not start";
    produce();
    peer.join();
    std::remove(ready.c_str());
    std::vector<std::string> lines;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Lets the line carry what the port holds.
  void Drain() {
    for (int i = 0; i < 400 && port->TransmitterNotEmpty(); ++i) {
      platform::Clock::Get().Step(1000);
      port->TransmitterIsEmpty();
    }
  }

  testsupport::SimCardMachine card;
  SyncProcInterface* spc = nullptr;
  RTXCommPort* port = nullptr;
  std::string farEnd, script;
  std::unique_ptr<MIDIMachineControl> mmc;
  std::unique_ptr<MIDIReceiver> receiver;
  std::unique_ptr<MIDITransmitter> tx;
};

// MMC as mido builds it (system exclusive, universal real time), with clock
// bytes and a note between the messages.
TEST_F(MidoPeerTest, MMCCommandsFromMido) {
  receiver->EnableMMC(1);
  auto mmcMessage = [](int device, std::string const& body) {
    return "sysex data=(127," + std::to_string(device) + ",6," + body + ")";
  };
  PeerSends({
      mmcMessage(127, "2"),                                           // PLAY
      "clock", mmcMessage(127, "1"),                                  // STOP
      mmcMessage(127, "3"),                                           // DEFERRED PLAY
      "note_on channel=0 note=60 velocity=64", mmcMessage(127, "4"),  // FAST FORWARD
      mmcMessage(127, "5"),                                           // REWIND
      mmcMessage(127, "68,6,1,33,2,3,4,0"),                           // LOCATE 01:02:03:04
      mmcMessage(127, "6"),                                           // RECORD STROBE
      mmcMessage(127, "7"),                                           // RECORD EXIT
      mmcMessage(127, "64,7,79,5,96,127,0,0,0"),  // WRITE track record ready 1-9
      mmcMessage(18, "2"),                        // another device
      mmcMessage(0, "2"),                         // device 0
  });
  std::vector<Queued> const expected = {
      {0x02, {}}, {0x01, {}}, {0x03, {}},
      {0x04, {}}, {0x05, {}}, {0x44, {0x01, 0x21, 0x02, 0x03, 0x04, 0x00}},
      {0x06, {}}, {0x07, {}}, {0x40, {0x4F, 0x05, 0x60, 0x7F, 0x00, 0x00, 0x00}},
  };
  EXPECT_EQ(TakeQueued(*mmc), expected);
}

// Full-frame and quarter-frame MTC at every rate mido can name: the reader
// takes the quarter frames, keeps its continuity, and is not disturbed by
// the full-frame message (a locate of the master).
TEST_F(MidoPeerTest, MTCFromMidoAtEveryRate) {
  struct Rate {
    int type, fps, expectedRate;
  } const rates[] = {{0, 24, 0}, {1, 25, 1}, {2, 30, 3}, {3, 30, 5}};
  for (Rate const& r : rates) {
    SCOPED_TRACE(r.fps);
    MIDIReceiver::ResetReader();
    MIDIReceiver::SetMTCInRate(r.expectedRate);
    std::vector<std::string> messages;
    // A full frame at 01:00:00:00 (the rate in bits 5-6 of the hours).
    messages.push_back("sysex data=(127,127,1,1," + std::to_string(r.type << 5 | 1) + ",0,0,0)");
    std::vector<std::string> const frames = QuarterFrames(r.type, r.fps, 3600L * r.fps, 6, true);
    messages.insert(messages.end(), frames.begin(), frames.end());
    long const frame = 3600L * r.fps + 12;
    PeerSends(messages);
    long const last = frame - 2;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld:%02ld", last / r.fps / 3600,
                  last / r.fps / 60 % 60, last / r.fps % 60, last % r.fps);
    auto const& t = MIDIReceiver::MTCIn_current;
    char got[32];
    std::snprintf(got, sizeof got, "%02d:%02d:%02d:%02d", t.hours, t.minutes, t.seconds, t.frames);
    EXPECT_EQ(std::string(got), text);
    EXPECT_EQ(MIDIReceiver::IsMTCInPlaying(), 1);
    EXPECT_EQ(MIDIReceiver::IsMTCInForward(), 1);
    MIDIReceiver::ResetConsecutiveFramesCount();
  }
}

// The transmitter's quarter frames, as mido parses them: the pieces in
// order, and the time they carry advancing two frames a cycle.
TEST_F(MidoPeerTest, TransmitterStreamParsedByMido) {
  tx = std::make_unique<MIDITransmitter>(port);
  struct Rate {
    unsigned char code;
    int type;
  } const rates[] = {{0, 0}, {1, 1}, {3, 2}, {5, 3}};
  for (Rate const& r : rates) {
    SCOPED_TRACE(static_cast<int>(r.code));
    MIDITransmitter::SetMTCOutRate(r.code);
    MIDITransmitter::SetMTCOutFWD();
    MIDITransmitter::SetMTCOutStep(2);
    MIDITransmitter::SetMTCOutTime(0, 9, 59, 20, 1);
    std::vector<std::string> const lines = PeerReads(48, [&] {
      for (int i = 0; i < 48; ++i) {
        MIDITransmitter::SendQframe();
        platform::Clock::Get().Step(1000);
        port->TransmitterIsEmpty();
      }
      Drain();
    });
    ASSERT_EQ(lines.size(), 48u);
    int pieces[8] = {};
    Timecode expected;
    int const fps = r.code == 0 ? 24 : r.code == 1 ? 25 : 30;
    expected.SetTimecode(0, 9, 59, 20, static_cast<unsigned char>(fps), r.code == 3, 0, 2, 1);
    for (size_t i = 0; i < lines.size(); ++i) {
      int type = -1, value = -1;
      ASSERT_EQ(std::sscanf(lines[i].c_str(), "quarter_frame frame_type=%d frame_value=%d", &type,
                            &value),
                2)
          << lines[i];
      ASSERT_EQ(type, static_cast<int>(i % 8)) << "pieces in rising order";
      pieces[type] = value;
      if (type != 7) continue;
      EXPECT_EQ(pieces[0] | pieces[1] << 4, expected.Frames());
      EXPECT_EQ(pieces[2] | pieces[3] << 4, expected.Seconds());
      EXPECT_EQ(pieces[4] | pieces[5] << 4, expected.Minutes());
      EXPECT_EQ(pieces[6] | (pieces[7] & 1) << 4, expected.Hours());
      EXPECT_EQ(pieces[7] >> 1, r.type);
      expected.AddStep();
    }
  }
}

// The chase's side of MIDI time code from mido: on the simulated machine the
// receiver's functions are installed in the synchronizer, whose MTC master
// (the reference a chase follows) reads through them the time, direction,
// continuity, freshness and the time the trigger latched.
class MidoChaseReferenceTest : public chasetest::ChaseMachineTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartMachine());
    sync = theSynchronizer;
    port = OpenMidiUart();
    std::string const script = machine.Path("peer.py");
    std::ofstream(script) << kPeer;
    MIDIReceiver::ResetReader();
    receiver = std::make_unique<MIDIReceiver>(port);
    line = {machine.root, card->UartFarEnd(6), script, port, receiver.get()};
    ASSERT_FALSE(line.farEnd.empty());
  }
  void TearDown() override {
    receiver.reset();
    delete port;
    TeardownMachine();
    RestoreGlobals();
    RuntimeTest::TearDown();
  }

  RTXCommPort* port = nullptr;
  std::unique_ptr<MIDIReceiver> receiver;
  MidoLine line;
};

TEST_F(MidoChaseReferenceTest, TheMTCMasterFollowsMidoAtEveryRate) {
  struct Rate {
    int code, type, fps;
  } const rates[] = {{0, 0, 24}, {1, 1, 25}, {3, 2, 30}, {5, 3, 30}};
  for (Rate const& r : rates) {
    SCOPED_TRACE(r.code);
    MIDIReceiver::ResetReader();
    sync->SetSampleRate(48000);
    sync->SetTimecodeSource(2);
    sync->SetSmpteRate(r.code);
    sync->SetSMPTEOutRate(r.code, 48000);  // also the rate the reader checks against
    ASSERT_EQ(sync->SelectSyncMaster(2), 1);
    SyncMaster* master = sync->Master();
    ASSERT_NE(master, nullptr);
    // The position of frame n (since midnight, counted without drop) at the rate.
    auto at = [&](long n) {
      long const s = n / r.fps;
      SMPTE const t(static_cast<unsigned char>(s / 3600), static_cast<unsigned char>(s / 60 % 60),
                    static_cast<unsigned char>(s % 60), static_cast<unsigned char>(n % r.fps), 0,
                    r.code);
      return t.GetSample(48000).Sample();
    };
    // Forward across a second from 01:00:09 six frames before its end.
    long const start = (3600 + 10) * r.fps - 6;
    master->SetTrigger();
    line.Sends(QuarterFrames(r.type, r.fps, start, 2, true));
    master->ResetConsecutiveFramesCount();  // the first time, from nothing, is a break
    line.Sends(QuarterFrames(r.type, r.fps, start + 4, 6, true));
    EXPECT_EQ(master->IsPlaying(), 1);
    EXPECT_EQ(master->IsForward(), 1);
    EXPECT_EQ(master->ChaseRefIsValid(), 1);
    EXPECT_EQ(master->ConsecutiveFramesCount(), 6);
    EXPECT_EQ(master->ConsecutiveFrameErrors(), 0);
    EXPECT_EQ(master->GetCurrentTime().Sample(), at(start + 14));
    // Armed before the first time: the second one, after its piece 0, is latched.
    EXPECT_EQ(master->DidTriggerHit(), 1);
    EXPECT_EQ(master->GetLatchedTime().Sample(), at(start + 2));

    // Backward: the direction turns, the time follows.
    line.Sends(QuarterFrames(r.type, r.fps, start + 12, 3, false));
    EXPECT_EQ(master->IsPlaying(), 1);
    EXPECT_EQ(master->IsForward(), 0);
    EXPECT_EQ(master->GetCurrentTime().Sample(), at(start + 8));

    // A cycle with a piece missing, then one with two pieces swapped: no
    // time is made of them, and the reference stays where it was.
    std::vector<std::string> broken = QuarterFrames(r.type, r.fps, start + 40, 2, false);
    broken.erase(broken.begin() + 3);
    std::swap(broken[9], broken[10]);
    line.Sends(broken);
    EXPECT_EQ(master->GetCurrentTime().Sample(), at(start + 8));

    // Silence: the reference is stale for the chase.
    platform::Clock::Get().Step(500000);
    EXPECT_EQ(master->ChaseRefIsValid(), 0);
  }
}

}  // namespace
}  // namespace miditest
