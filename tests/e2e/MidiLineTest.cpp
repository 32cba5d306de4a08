// An outside MIDI program on the recorder's MIDI line (run/midi0): python3-mido
// builds MIDI Machine Control messages and parses the MIDI time code the
// recorder sends (mido_peer.py, mido's message classes and Parser over the
// pseudo-terminal, no MIDI backend). The transport is followed on the front
// panel's lamps and LCD counter.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/LinePeer.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace midi_line_test {
namespace {

constexpr int kFps = 30;  // the default timecode rate, 30 frames (MTC type 3)

// mido_peer.py on a line: one request a line in, one answer a line back.
class MidoPeer : public LinePeer {
 public:
  explicit MidoPeer(std::string const& line) : LinePeer("tests/e2e/mido_peer.py", {line}, 30000) {}

  bool Send(std::string const& message) { return Ask("send " + message) == "ok"; }
  // What mido parsed since the last take, once `quarterFrames` of them came.
  std::vector<std::string> Take(int quarterFrames) {
    std::string const answer = Ask("take " + std::to_string(quarterFrames) + " 10000");
    std::vector<std::string> messages;
    if (answer == "none" || answer.empty()) return messages;
    std::stringstream in(answer);
    for (std::string m; std::getline(in, m, '|');) messages.push_back(m);
    return messages;
  }
};

// An MMC command message as mido writes it: universal real time, the
// device, sub-ID 06 and the command bytes.
std::string Mmc(int device, std::string const& command) {
  return "sysex data=(127," + std::to_string(device) + ",6," + command + ")";
}

// A time of the MTC stream: frames since midnight, its type, and whether its
// eight quarter frames came in order.
struct MtcTime {
  long frames;
  int type;
};

// The complete times of the quarter frames among `messages`, each from
// pieces 0 to 7 in a row; false in *wellFormed when a piece came out of turn.
std::vector<MtcTime> Times(std::vector<std::string> const& messages, bool* wellFormed) {
  std::vector<MtcTime> times;
  int pieces[8] = {};
  int expected = -1;  // the piece that must come next; -1 before the first piece 0
  *wellFormed = true;
  for (std::string const& m : messages) {
    int type = -1, value = -1;
    if (std::sscanf(m.c_str(), "quarter_frame frame_type=%d frame_value=%d", &type, &value) != 2)
      continue;
    if (expected < 0 && type != 0) continue;
    if (expected >= 0 && type != expected) *wellFormed = false;
    pieces[type] = value;
    expected = (type + 1) % 8;
    if (type != 7) continue;
    long const h = pieces[6] | (pieces[7] & 1) << 4, mi = pieces[4] | pieces[5] << 4;
    long const s = pieces[2] | pieces[3] << 4, f = pieces[0] | pieces[1] << 4;
    times.push_back({((h * 60 + mi) * 60 + s) * kFps + f, pieces[7] >> 1});
  }
  return times;
}

class MidiLineTest : public MachineRootTest {
 protected:
  MidiLineTest() : MachineRootTest("e2e", MachineIni("counter", "null") + "[midi]\nmidi = pty\n") {}
  std::string Line() const { return machine.Path("run/midi0"); }
};

// MMC switched on with the MIDI device id 0x12: mido's commands for 0x12
// and for the all-call id 0x7F run the transport; those for another id are
// ignored.
TEST_F(MidiLineTest, MMCFromMidoRunsTheTransport) {
  ASSERT_TRUE(SwitchOnPreference(machine.root, "MMCEnableFlag"));
  ASSERT_TRUE(SetPrefsValue(machine.root, "MidiID", 0x12));
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output();
  MidoPeer mido(Line());
  ASSERT_TRUE(mido.Ok());
  LampAt const track1{0, 0}, track2{0, 1};

  // Another device's PLAY and LOCATE move nothing: the TRACK RECORD READY
  // for this one after them (track 1) is carried out, and by then they
  // would have been too.
  ASSERT_TRUE(mido.Send(Mmc(0x13, "2")));
  ASSERT_TRUE(mido.Send(Mmc(0x13, "68,6,1,0,0,30,0,0")));
  ASSERT_TRUE(mido.Send(Mmc(0x12, "64,3,79,1,32")));
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(track1); }, seconds(10))) << s.Seen();
  EXPECT_FALSE(s.Lit(track2));
  EXPECT_FALSE(s.Lit(kPlayLamp)) << s.Seen();
  EXPECT_EQ(s.Position(), 0) << s.Seen();

  // PLAY (this id), STOP (all call), LOCATE to 00:00:10:00, DEFERRED PLAY.
  ASSERT_TRUE(mido.Send(Mmc(0x12, "2")));
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kPlayLamp); }, seconds(10))) << s.Seen();
  EXPECT_TRUE(s.WaitPosition(1, seconds(10))) << s.Seen();
  ASSERT_TRUE(mido.Send(Mmc(0x7F, "1")));
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp); }, seconds(10))) << s.Seen();
  ASSERT_TRUE(mido.Send(Mmc(0x12, "68,6,1,0,0,10,0,0")));
  EXPECT_TRUE(WaitUntil([&] { return s.Position() == 10; }, seconds(10))) << s.Seen();
  ASSERT_TRUE(mido.Send(Mmc(0x7F, "3")));
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kPlayLamp); }, seconds(10))) << s.Seen();
  EXPECT_TRUE(s.WaitPosition(11, seconds(10))) << s.Seen();
  ASSERT_TRUE(mido.Send(Mmc(0x12, "1")));
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp); }, seconds(10))) << s.Seen();

  // FAST FORWARD winds on (neither playing nor stopped), REWIND winds back.
  int const before = s.Position();
  ASSERT_TRUE(mido.Send(Mmc(0x12, "4")));
  EXPECT_TRUE(WaitUntil([&] { return s.Position() > before + 2; }, seconds(10))) << s.Seen();
  EXPECT_TRUE(WaitUntil([&] { return !s.Lit(kPlayLamp) && !s.Lit(kStopLamp); }, seconds(10)))
      << s.Seen();
  ASSERT_TRUE(mido.Send(Mmc(0x12, "5")));
  int const wound = s.Position();
  EXPECT_TRUE(WaitUntil([&] { return s.Position() < wound - 2; }, seconds(10))) << s.Seen();
  ASSERT_TRUE(mido.Send(Mmc(0x7F, "1")));
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp); }, seconds(10))) << s.Seen();

  // Tracks 1 and 2 record-ready, RECORD STROBE records, RECORD EXIT punches
  // out and plays on, STOP.
  ASSERT_TRUE(mido.Send(Mmc(0x12, "68,6,1,0,0,20,0,0")));
  EXPECT_TRUE(WaitUntil([&] { return s.Position() == 20; }, seconds(10))) << s.Seen();
  ASSERT_TRUE(mido.Send(Mmc(0x12, "64,3,79,1,96")));
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(track1) && s.Lit(track2); }, seconds(10))) << s.Seen();
  ASSERT_TRUE(mido.Send(Mmc(0x12, "6")));
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kRecordLamp); }, seconds(10))) << s.Seen();
  EXPECT_TRUE(s.WaitPosition(21, seconds(10))) << s.Seen();
  ASSERT_TRUE(mido.Send(Mmc(0x12, "7")));
  EXPECT_TRUE(WaitUntil([&] { return !s.Lit(kRecordLamp) && s.Lit(kPlayLamp); }, seconds(10)))
      << s.Seen();
  ASSERT_TRUE(mido.Send(Mmc(0x12, "1")));
  ASSERT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp); }, seconds(10))) << s.Seen();
  EXPECT_EQ(Faults(s.program.Output()), "");
}

// While the recorder plays, the quarter frames mido parses off the line
// run in order and carry the position the LCD shows; stopped and located,
// they carry the new place.
TEST_F(MidiLineTest, TimeCodeOutFollowsPlayAndLocate) {
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output();
  MidoPeer mido(Line());
  ASSERT_TRUE(mido.Ok());

  ASSERT_TRUE(s.Play()) << s.Seen();
  ASSERT_TRUE(s.WaitPosition(2, seconds(10))) << s.Seen();
  mido.Take(0);
  std::vector<std::string> const playing = mido.Take(8 * 20);
  int const shown = s.Position();
  bool wellFormed = false;
  std::vector<MtcTime> const times = Times(playing, &wellFormed);
  EXPECT_TRUE(wellFormed);
  ASSERT_GE(times.size(), 15u);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_EQ(times[i].type, 3) << "30 frames";
    EXPECT_GE(times[i].frames - times[i - 1].frames, 0) << i;
    EXPECT_LE(times[i].frames - times[i - 1].frames, 4) << i << ": two frames a cycle";
  }
  long const last = times.back().frames / kFps;
  EXPECT_LE(last, shown + 1) << "MTC against the LCD, in seconds";
  EXPECT_GE(last, shown - 2) << "MTC against the LCD, in seconds";

  ASSERT_TRUE(s.Stop()) << s.Seen();
  ASSERT_TRUE(s.LocateZero()) << s.Seen();
  // Stopped, the generator shows the still time of the place located to.
  EXPECT_TRUE(WaitUntil(
      [&] {
        mido.Take(0);
        bool ok = false;
        std::vector<MtcTime> const still = Times(mido.Take(8 * 3), &ok);
        return ok && still.size() >= 2 && still.front().frames == 0 && still.back().frames == 0;
      },
      seconds(10)));
  EXPECT_EQ(Faults(s.program.Output()), "");
}

}  // namespace
}  // namespace midi_line_test
}  // namespace e2e
