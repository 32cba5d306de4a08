// A network remote control runs the recorder over UDP: the tests' own MNC
// master (a separate process that knows only the wire format) on a loopback
// address of its own, each recorder on its own (machine.ini's [network]
// address), the transport followed on the front panel as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

#include "sim/t31/AudioIO.h"
#include "tests/e2e/AudioDisk.h"
#include "tests/e2e/MncMaster.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

class NetworkLinkTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& m : machines) m.Remove();
  }
  // A machine on its own address, network control switched on in its
  // stored preferences (a first start writes them, the next reads them).
  // scsi: further drive lines of the [scsi] section.
  std::string Machine(int index, std::string const& address, std::string const& scsi = "") {
    testsupport::TempMachineRoot& machine = machines[index];
    EXPECT_TRUE(machine.Make("e2e-net"));
    std::string ini = MachineIni("counter", "null");
    ini.insert(ini.find('\n', ini.find("id0 =")) + 1, scsi);
    machine.WriteFile("home/config/settings/machine.ini",
                      ini + "[network]\naddress = " + address + "\n");
    EXPECT_TRUE(SwitchOnPreference(machine.root, "NetworkControlFlag"));
    return machine.root;
  }
  // The tag a scan of the address found ("ADDR id=1 tag=T"), -1 none.
  static long Tag(std::string const& scan, std::string const& address) {
    std::smatch m;
    if (!std::regex_search(scan, m, std::regex(address + " id=1 tag=([0-9]+)"))) return -1;
    return std::stol(m[1]);
  }
  // The unit found by a scan and granted to the master; `tag` gets the tag
  // the scan found.
  static void Grant(MncMaster& m, std::string const& unit, long* tag = nullptr) {
    long const found = Tag(m.Ask("scan " + unit), unit);
    ASSERT_GT(found, 0);
    ASSERT_EQ(m.Ask("grant " + unit + " 1 " + std::to_string(found)), "ack 1 3");
    if (tag != nullptr) *tag = found;
  }
  static bool WaitState(MncMaster& m, std::string const& unit, int state) {
    return WaitUntil([&] { return Field(m.Ask("poll " + unit + " 1"), "state") == state; },
                     seconds(10));
  }

  testsupport::TempMachineRoot machines[2];
};

TEST_F(NetworkLinkTest, AMasterScansGrantsPollsAndRunsTheRecorderWhileItPlaysAndRecords) {
  std::string const unit = "127.0.0.2";
  Session s(Machine(0, unit));
  ASSERT_TRUE(s.Up()) << s.program.Output();
  MncMaster m("127.0.0.101");
  ASSERT_TRUE(m.Ok());

  std::string const scan = m.Ask("scan " + unit);
  long const tag = Tag(scan, unit);
  ASSERT_GT(tag, 0) << scan;
  EXPECT_EQ(m.Ask("poll " + unit + " 1"), "none") << "no poll is answered before the grant";
  EXPECT_EQ(m.Ask("grant " + unit + " 1 " + std::to_string(tag)), "ack 1 3");

  std::string status = m.Ask("poll " + unit + " 1");
  EXPECT_EQ(Field(status, "unit"), 1) << status;
  EXPECT_EQ(Field(status, "tag"), tag);
  EXPECT_EQ(Field(status, "state"), 0);
  EXPECT_EQ(Field(status, "project"), 1);
  EXPECT_EQ(Field(status, "size"), 78);
  EXPECT_EQ(Field(status, "arm1"), 0);

  // Tracks 1 and 2 armed on the front panel show in the reply.
  ASSERT_TRUE(s.Arm(1, 2));
  EXPECT_TRUE(
      WaitUntil([&] { return Field(m.Ask("poll " + unit + " 1"), "arm1") == 3; }, seconds(30)));

  // PLAY from the master: the state, the position running with the clock,
  // the LCD counter on the same second.
  EXPECT_EQ(m.Ask("cmd " + unit + " 1 14"), "ret 14 1 0");
  ASSERT_TRUE(WaitState(m, unit, 1)) << s.Seen();
  EXPECT_TRUE(WaitUntil([&] { return s.Lit(kPlayLamp); }, seconds(30))) << s.Seen();
  long last = -1;
  for (int i = 0; i < 5; ++i) {
    ::poll(nullptr, 0, 200);
    long const at = Field(m.Ask("poll " + unit + " 1"), "position");
    EXPECT_GT(at, last) << "sample " << i;
    last = at;
  }
  EXPECT_NEAR(static_cast<double>(last) / kRate, s.Position(), 1.5) << s.Seen();
  EXPECT_EQ(m.Ask("cmd " + unit + " 1 17"), "ret 17 1 0");
  ASSERT_TRUE(WaitState(m, unit, 0));

  // RECORD: recording, the record mask on both armed tracks.
  EXPECT_EQ(m.Ask("cmd " + unit + " 1 13"), "ret 13 1 0");
  ASSERT_TRUE(WaitState(m, unit, 2)) << s.Seen();
  EXPECT_TRUE(WaitUntil([&] { return s.Lit(kRecordLamp); }, seconds(30))) << s.Seen();
  status = m.Ask("poll " + unit + " 1");
  EXPECT_EQ(Field(status, "rec1"), 3) << status;
  ::poll(nullptr, 0, 1000);
  EXPECT_EQ(m.Ask("cmd " + unit + " 1 17"), "ret 17 1 0");
  ASSERT_TRUE(WaitState(m, unit, 0));
  EXPECT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp) && !s.Lit(kRecordLamp); }, seconds(10)));

  // A locate by timecode, and a refused one.
  EXPECT_EQ(m.Ask("cmd " + unit + " 1 35 00 00 0a 00 00"), "ret 35 1 0");
  EXPECT_TRUE(WaitUntil([&] { return s.Position() == 10; }, seconds(30))) << s.Seen();
  EXPECT_EQ(m.Ask("cmd " + unit + " 1 35 18 00 00 00 00"), "ret 35 1 2");
  // Logged as the answer goes: the log may follow it.
  EXPECT_TRUE(s.program.WaitFor("MNC COMMAND ERROR: ", seconds(30)));
  EXPECT_EQ(m.Ask("cmd " + unit + " 1 87"), "ret 87 1 13");

  // The status reply with its blocks: the LCD as the panel shows it.
  status = m.Ask("poll " + unit + " 1 16");
  EXPECT_EQ(Field(status, "flags"), 16);
  EXPECT_EQ(Fields(status)["lcd1"].substr(0, 8), s.panel.Line(0).substr(0, 8)) << status;
  EXPECT_EQ(Faults(s.program.Output()), "");
}

// The master works the tracks, the projects and the notes of a running
// recorder, and reads a WAV file's LIST chunk: each change shows in the
// status reply and, for the arming, on the remote's track lamps.
TEST_F(NetworkLinkTest, AMasterArmsNamesAndKeepsProjectsAndNotes) {
  std::string const unit = "127.0.0.5";
  std::string const root = Machine(0, unit, "id5 = audiocd:180,240,200\n");
  // A WAV file by sox with a LIST chunk added, inside the machine root.
  std::string const wav = root + "/home/take.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -b 16 -c 1 '" + wav +
                         "' synth 0.01 sine 440 2>/dev/null")
                            .c_str()),
            0);
  {
    std::ifstream in(wav, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static char const list[] = "LIST\x0e\0\0\0INFOICMT\x02\0\0\0ok";
    bytes.append(list, sizeof list - 1);
    uint32_t const size = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
      bytes[4 + static_cast<size_t>(i)] = static_cast<char>(size >> (8 * i));
    std::ofstream out(wav, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  Session s(root);
  ASSERT_TRUE(s.Up()) << s.program.Output();
  MncMaster m("127.0.0.105");
  ASSERT_TRUE(m.Ok());
  ASSERT_NO_FATAL_FAILURE(Grant(m, unit));
  std::string const to = unit + " 1 ";
  auto poll = [&](std::string const& flags = "") { return m.Ask("poll " + to + flags); };

  // Arming: tracks 1 and 3, then track 3 off; the track lamps follow.
  LampAt const track1{0, 0}, track2{0, 1}, track3{0, 2};
  EXPECT_EQ(m.Ask("cmd " + to + "30 05 00 00"), "ret 30 1 0");
  EXPECT_EQ(Field(poll(), "arm1"), 5);
  EXPECT_TRUE(WaitUntil([&] { return s.Lit(track1) && s.Lit(track3); }, seconds(30))) << s.Seen();
  EXPECT_FALSE(s.Lit(track2));
  EXPECT_EQ(m.Ask("cmd " + to + "31 03"), "ret 31 1 0");
  EXPECT_EQ(Field(poll(), "arm1"), 1);
  EXPECT_TRUE(WaitUntil([&] { return s.Lit(track1) && !s.Lit(track3); }, seconds(30)));
  EXPECT_EQ(m.Ask("cmd " + to + "30 00 00 00"), "ret 30 1 0");
  EXPECT_EQ(Field(poll(), "arm1"), 0);

  // Mute all and none, a refused track; a track name.
  EXPECT_EQ(m.Ask("cmd " + to + "37 ff"), "ret 37 1 0");
  EXPECT_EQ(Field(poll(), "mute"), 0xFFFFFF);
  EXPECT_EQ(m.Ask("cmd " + to + "38 ff"), "ret 38 1 0");
  EXPECT_EQ(Field(poll(), "mute"), 0);
  EXPECT_EQ(m.Ask("cmd " + to + "37 00"), "ret 37 1 6");
  EXPECT_EQ(m.Ask("cmd " + to + "21 01 t:BASS"), "ret 21 1 0");
  EXPECT_EQ(Fields(poll("32"))["name1"], "BASS");

  // A new project becomes the current one (the first on a fresh machine is
  // the empty project 1 itself); named, listed, left and found again.
  std::smatch number;
  std::string const first = m.Ask("cmd " + to + "18");
  ASSERT_TRUE(std::regex_match(first, number, std::regex("ret 18 2 0 ([0-9]+)"))) << first;
  long const firstProject = std::stol(number[1]);
  std::string const made = m.Ask("cmd " + to + "18");
  ASSERT_TRUE(std::regex_match(made, number, std::regex("ret 18 2 0 ([0-9]+)"))) << made;
  std::string const n = number[1];
  EXPECT_GT(std::stol(n), firstProject);
  EXPECT_TRUE(WaitUntil([&] { return Field(poll(), "project") == std::stol(n); }, seconds(10)));
  EXPECT_EQ(m.Ask("cmd " + to + "20 w:" + n + " t:MIX~ONE"), "ret 20 1 0");
  EXPECT_EQ(Fields(poll())["song"], "MIX_ONE");
  std::string const projects = m.Ask("list " + to + "54");
  EXPECT_EQ(projects.rfind("list 3 0 0 ", 0), 0u) << projects;
  EXPECT_NE(projects.find("| " + n + ":MIX_ONE"), std::string::npos) << projects;
  EXPECT_EQ(m.Ask("cmd " + to + "19 w:" + std::to_string(firstProject)), "ret 19 1 0");
  EXPECT_TRUE(WaitUntil([&] { return Field(poll(), "project") == firstProject; }, seconds(10)));
  EXPECT_EQ(m.Ask("cmd " + to + "19 w:" + n), "ret 19 1 0");
  EXPECT_TRUE(WaitUntil([&] { return Fields(poll())["song"] == "MIX_ONE"; }, seconds(10)));
  EXPECT_EQ(m.Ask("cmd " + to + "19 w:998"), "ret 19 1 46");
  EXPECT_EQ(m.Ask("cmd " + to + "25 w:998"), "ret 25 1 46");

  // A note line written and read back after the header lines.
  EXPECT_EQ(m.Ask("cmd " + to + "75 w:" + n + " w:0 t:FIRST~TAKE"), "ret 75 1 0");
  std::string const notes = m.Ask("list " + to + "74 w:" + n);
  EXPECT_EQ(notes.rfind("list 9 0 " + n + " ", 0), 0u) << notes;
  EXPECT_NE(notes.find("| 1:FIRST_TAKE"), std::string::npos) << notes;
  EXPECT_EQ(m.Ask("cmd " + to + "75 w:" + n + " w:99 t:X"), "ret 75 1 89");

  // The machine's drive holds a three-track audio CD.
  EXPECT_EQ(m.Ask("cmd " + to + "61"), "ret 61 7 0 1 text=-");
  EXPECT_EQ(m.Ask("cmd " + to + "66"), "ret 66 8 0 1 3 text=-");
  EXPECT_EQ(m.Ask("cmd " + to + "62 w:4"), "ret 62 7 75 -1 text=-");
  EXPECT_EQ(m.Ask("cmd " + to + "73"), "ret 73 1 85") << "no clip plays";

  // The LIST chunk of the file, and a path out of the machine root.
  EXPECT_EQ(m.Ask("list " + to + "85 p:/boot/home/take.wav"),
            "list 10 0 10 1 1 | 2:hex:" + std::string("49434d540200000"
                                                      "06f6b"));
  EXPECT_EQ(m.Ask("list " + to + "85 p:/boot/../../../etc/passwd"), "list 10 58 0 0 1");
  EXPECT_EQ(m.Ask("list " + to + "86 p:/boot/home/take.wav").rfind("list 11 0 0 1 1 | 2:", 0), 0u);
  EXPECT_EQ(Faults(s.program.Output()), "");
}

// Bad datagrams, a stranger's commands and a flood are dropped; the master
// goes on being answered and the front panel goes on working.
TEST_F(NetworkLinkTest, BadInputAStrangerAndAFloodNeitherMoveNorBlockTheRecorder) {
  std::string const unit = "127.0.0.3";
  Session s(Machine(0, unit));
  ASSERT_TRUE(s.Up()) << s.program.Output();
  MncMaster m("127.0.0.102");
  MncMaster stranger("127.0.0.103");
  ASSERT_TRUE(m.Ok() && stranger.Ok());
  long tag = -1;
  ASSERT_NO_FATAL_FAILURE(Grant(m, unit, &tag));

  std::string const poll = "01 0b 00 00 00 01 08 00 00 00 00 01 00 00 00 ";
  struct Case {
    char const* what;
    std::string bytes;
  } const cases[] = {
      {"a wrong checksum", poll + "00"},
      {"a version outside 1.00-1.08", "01 0b 00 00 00 01 09 00 00 00 00 01 00 00 00 e9"},
      {"a length that does not match", "01 0b 00 00 00 01 08 00 00 00 00 05 00 00 00 e7"},
      {"a truncated header", "01 0b 00 00"},
      {"excess bytes", poll + "ea 00 00"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(m.Ask("raw " + unit + " " + c.bytes), "ok");
    EXPECT_EQ(m.Ask("collect 300"), "none");
    EXPECT_EQ(Field(m.Ask("poll " + unit + " 1"), "state"), 0) << "the next poll is answered";
  }
  // The stranger has no grant: not obeyed, not answered, not granted.
  ASSERT_EQ(stranger.Ask("timeout 1000"), "ok");
  EXPECT_EQ(stranger.Ask("cmd " + unit + " 1 14"), "none");
  EXPECT_EQ(stranger.Ask("poll " + unit + " 1"), "none");
  EXPECT_EQ(stranger.Ask("grant " + unit + " 1 " + std::to_string(tag)), "none");
  EXPECT_FALSE(s.Lit(kPlayLamp)) << s.Seen();

  // 10,000 datagrams in about a second: polls, junk and the stranger's
  // PLAYs; then the master is answered and the panel plays and stops.
  std::string const junk = "ff 3e 91 07 c4 5a 00 ee 13 88 72 fd 29 b6 40 01 9c 6f 55 d3 a8";
  std::string const play = "01 0e 00 00 00 01 08 00 00 00 00 01 00 00 00 e7";
  EXPECT_EQ(m.Ask("flood " + unit + " 4000 " + poll + "ea").rfind("sent 4000", 0), 0u);
  EXPECT_EQ(m.Ask("flood " + unit + " 3000 " + junk).rfind("sent 3000", 0), 0u);
  EXPECT_EQ(stranger.Ask("flood " + unit + " 3000 " + play).rfind("sent 3000", 0), 0u);
  m.Ask("collect 1000");
  EXPECT_FALSE(s.Lit(kPlayLamp)) << "the stranger played nothing";
  EXPECT_TRUE(
      WaitUntil([&] { return Field(m.Ask("poll " + unit + " 1"), "state") == 0; }, seconds(30)));
  ASSERT_TRUE(s.Play()) << s.Seen();
  EXPECT_TRUE(WaitState(m, unit, 1));
  ASSERT_TRUE(s.Stop()) << s.Seen();
  EXPECT_TRUE(WaitState(m, unit, 0));
  EXPECT_EQ(Faults(s.program.Output()), "");
}

// Two recorders on one host, each on its own address, and one master: each
// answers the scan with its own tag, is granted and polled on its own, and
// obeys only what is sent to it.
TEST_F(NetworkLinkTest, OneMasterFindsAndRunsTwoRecordersOnTheirOwnAddresses) {
  std::string const first = "127.0.0.6", second = "127.0.0.7";
  Session a(Machine(0, first));
  Session b(Machine(1, second));
  ASSERT_TRUE(a.Up()) << a.program.Output();
  ASSERT_TRUE(b.Up()) << b.program.Output();
  MncMaster m("127.0.0.106");
  ASSERT_TRUE(m.Ok());
  std::string const scan = m.Ask("scan " + first + " " + second);
  long const tagA = Tag(scan, first), tagB = Tag(scan, second);
  ASSERT_GT(tagA, 0) << scan;
  ASSERT_GT(tagB, 0) << scan;
  EXPECT_EQ(m.Ask("grant " + first + " 1 " + std::to_string(tagA)), "ack 1 3");
  EXPECT_EQ(m.Ask("grant " + second + " 1 " + std::to_string(tagB)), "ack 1 3");
  EXPECT_EQ(Field(m.Ask("poll " + first + " 1"), "tag"), tagA);
  EXPECT_EQ(Field(m.Ask("poll " + second + " 1"), "tag"), tagB);

  EXPECT_EQ(m.Ask("cmd " + first + " 1 14"), "ret 14 1 0");
  ASSERT_TRUE(WaitState(m, first, 1));
  EXPECT_TRUE(WaitUntil([&] { return a.Lit(kPlayLamp); }, seconds(30))) << a.Seen();
  EXPECT_EQ(Field(m.Ask("poll " + second + " 1"), "state"), 0);
  EXPECT_FALSE(b.Lit(kPlayLamp)) << b.Seen();
  EXPECT_EQ(m.Ask("cmd " + first + " 1 17"), "ret 17 1 0");
  EXPECT_TRUE(WaitState(m, first, 0));
  EXPECT_EQ(Faults(a.program.Output()), "");
  EXPECT_EQ(Faults(b.program.Output()), "");
}

// A batch is held, then run on its own thread one command at a time, with
// the progress before each.
TEST_F(NetworkLinkTest, ACommandBatchRunsOneCommandAtATime) {
  std::string const unit = "127.0.0.4";
  Session s(Machine(0, unit));
  ASSERT_TRUE(s.Up()) << s.program.Output();
  MncMaster m("127.0.0.104");
  ASSERT_TRUE(m.Ok());
  ASSERT_NO_FATAL_FAILURE(Grant(m, unit));

  for (std::string const& r :
       {"send " + unit + " 1 76 2", "send " + unit + " 1 14 1", "send " + unit + " 1 17 1",
        "send " + unit + " 1 77 2", "send " + unit + " 1 78 2"})
    ASSERT_EQ(m.Ask(r), "ok");
  std::string const seen = m.Ask("collect 2500");
  EXPECT_TRUE(std::regex_search(
      seen, std::regex("ret 76 1 0 \\| ack 1 14 \\| ack 1 17 \\| ret 77 1 0 \\| ret 78 1 0 \\| "
                       "progress 14 1 2 \\| .*progress 17 2 2")))
      << seen;
  EXPECT_TRUE(s.program.WaitFor("Command sent -> PLAY cur 1 num 2", seconds(30)));
  EXPECT_TRUE(s.program.WaitFor("Command sent -> STOP cur 2 num 2", seconds(30)));
  EXPECT_TRUE(WaitState(m, unit, 0));
  EXPECT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp); }, seconds(30)));
  EXPECT_EQ(Faults(s.program.Output()), "");
}

// The data chunk of a RIFF WAVE file's bytes; empty when there is none.
std::string DataChunk(std::string const& bytes) {
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return {};
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t const size = le32(at + 4);
    if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

// The master finds the archive volume in the drive list, walks into a
// folder, marks and unmarks a file, and imports the folder: the file named
// T03 lands on track 3 of a new project, its samples on the audio disk as
// sox wrote them.
TEST_F(NetworkLinkTest, AMasterBrowsesTheArchiveVolumeAndImportsAWavFileOntoItsTrack) {
  std::string const unit = "127.0.0.6";
  std::string const root = Machine(0, unit);
  std::string const folder = root + "/volumes/ARCHIVE/NETIMP";
  std::filesystem::create_directories(folder + "/Older");
  std::string const wav = folder + "/T03.WAV";
  // The project's own format (48 kHz, 24 bits): nothing to convert.
  ToolResult const sox = RunTool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", wav, "synth",
                                  "1.5", "sine", "440", "vol", "0.5"});
  ASSERT_EQ(sox.status, 0) << sox.out;
  std::string const raw = root + "/T03.raw";
  ASSERT_EQ(RunTool({"sox", wav, "-t", "raw", raw}).status, 0);
  std::string const samples = ReadAll(raw);
  ASSERT_EQ(samples.size(), 72000u * 3);
  {
    Session s(root);
    ASSERT_TRUE(s.Up()) << s.program.Output();
    MncMaster m("127.0.0.106");
    ASSERT_TRUE(m.Ok());
    ASSERT_NO_FATAL_FAILURE(Grant(m, unit));

    EXPECT_EQ(m.Ask("list " + unit + " 1 57"), "list 5 56 4294967295 0 1")
        << "nothing selected yet";
    std::string const volumes = m.Ask("list " + unit + " 1 55");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(volumes, found, std::regex(R"(\| ([0-9]+):D:)"))) << volumes;
    std::string const id = found[1];
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 56 w:4321"), "ret 56 1 48");
    ASSERT_EQ(m.Ask("cmd " + unit + " 1 56 w:" + id), "ret 56 1 0");
    std::string listed = m.Ask("list " + unit + " 1 57");
    EXPECT_NE(listed.find("| 2:NETIMP"), std::string::npos) << listed;
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 58 p:NOWHERE"), "ret 58 1 57");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 58 p:.."), "ret 58 1 0");
    ASSERT_EQ(m.Ask("cmd " + unit + " 1 58 p:NETIMP"), "ret 58 1 0");
    listed = m.Ask("list " + unit + " 1 57");
    EXPECT_TRUE(std::regex_search(listed, std::regex("^list 5 0 " + id + " 2 1 "))) << listed;
    EXPECT_NE(listed.find("| 1:T03.WAV"), std::string::npos) << listed;
    EXPECT_NE(listed.find("| 2:Older"), std::string::npos) << listed;

    // Marked, marked again (nothing new), unmarked; an unknown mode.
    std::string const marked = m.Ask("cmd " + unit + " 1 59 01 p:T03.WAV");
    EXPECT_TRUE(std::regex_match(marked, std::regex("ret 59 2 0 [0-9]+"))) << marked;
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 59 01 p:T03.WAV"), "ret 59 2 0 -1");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 59 00 p:T03.WAV"), "ret 59 2 0 -1");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 59 02 p:T03.WAV"), "ret 59 2 63 -1");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 60 w:2 w:0"), "ret 60 1 64");

    // All files of the folder into a new project: answered when it is done.
    ASSERT_EQ(m.Ask("timeout 60000"), "ok");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 60 w:0 w:0"), "ret 60 1 0")
        << s.program.Output() << s.Seen();
    EXPECT_TRUE(s.program.WaitFor("Import T03.WAV for track 3", seconds(30))) << s.program.Output();
    // Logged just before the answer is sent: the log may follow it.
    EXPECT_TRUE(s.program.WaitFor("NetworkLink::Tick(): Archiver IMPORT COMPLETE", seconds(30)));
    // The fresh machine's empty project 1 takes the import, named after
    // the folder.
    EXPECT_TRUE(s.program.WaitFor("Importing audio to PROJ=001 'NETIMP'", seconds(30)))
        << s.program.Output();
    EXPECT_EQ(Field(m.Ask("poll " + unit + " 1"), "project"), 1);
    // The unit takes commands again.
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 17"), "ret 17 1 0");
    // The recorder's own disk is browsed through its audio volume, which
    // stays mounted under the engine: only its USER folder is shown, the
    // recorder's own folders cannot be reached.
    ASSERT_EQ(m.Ask("cmd " + unit + " 1 56 w:0"), "ret 56 1 0") << s.program.Output();
    EXPECT_EQ(m.Ask("list " + unit + " 1 57"), "list 5 0 0 1 1 | 2:USER");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 58 p:AUDIO"), "ret 58 1 57");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 58 p:.."), "ret 58 1 0");
    ASSERT_EQ(m.Ask("cmd " + unit + " 1 58 p:USER"), "ret 58 1 0");
    listed = m.Ask("list " + unit + " 1 57");
    EXPECT_NE(listed.find(":Disk_Info_File"), std::string::npos) << listed << s.program.Output();
    EXPECT_EQ(listed.find(":USER"), std::string::npos) << listed;
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 58 p:.."), "ret 58 1 0");
    EXPECT_EQ(m.Ask("list " + unit + " 1 57"), "list 5 0 0 1 1 | 2:USER");
    EXPECT_EQ(Field(m.Ask("poll " + unit + " 1"), "project"), 1);
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  // The audio disk holds a file whose samples are the source's.
  std::string const image = root + "/disks/audio0.img";
  ToolResult const files = ListVolume(image);
  std::string const copy = root + "/copied.wav";
  int matches = 0;
  std::istringstream lines(files.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("::/AUDIO/", 0) != 0) continue;
    std::filesystem::remove(copy);
    ASSERT_EQ(Mtools({"mcopy", "-o", "-i", MtoolsImage(image), line, copy}).status, 0);
    std::string const data = DataChunk(ReadAll(copy));
    if (data.size() >= samples.size() && data.compare(0, samples.size(), samples) == 0 &&
        data.find_first_not_of('\0', samples.size()) == std::string::npos)
      ++matches;
  }
  EXPECT_EQ(matches, 1) << files.out;
  EXPECT_EQ(FsckFindings(image), std::vector<std::string>());
}

// The master unmounts and mounts the audio disks through the panel's own
// procedure, then shuts the unit down: the last screen stays.
TEST_F(NetworkLinkTest, AMasterUnmountsMountsAndShutsTheUnitDown) {
  std::string const unit = "127.0.0.7";
  Session s(Machine(0, unit));
  ASSERT_TRUE(s.Up()) << s.program.Output();
  MncMaster m("127.0.0.107");
  ASSERT_TRUE(m.Ok());
  ASSERT_NO_FATAL_FAILURE(Grant(m, unit));

  // A successful unmount shows nothing but the main screen's line.
  EXPECT_EQ(m.Ask("cmd " + unit + " 1 29"), "ret 29 1 0") << s.program.Output();
  ASSERT_TRUE(s.panel.WaitLine(1, "NO DISKS MOUNTED", seconds(10))) << s.Seen();
  // Unmounted already: nothing to do.
  EXPECT_EQ(m.Ask("cmd " + unit + " 1 29"), "ret 29 1 0");
  EXPECT_TRUE(s.program.WaitFor("Main disk already unmounted", seconds(30)));

  // The mount's own notices wait for a key, as on the panel; the answer
  // comes once they are closed.
  size_t const from = s.program.Output().size();
  ASSERT_EQ(m.Ask("send " + unit + " 1 28 2"), "ok");
  ASSERT_TRUE(WaitUntil(
      [&] {
        s.DismissRecoveryNotice();
        return s.program.Output().find("***Loaded project 1", from) != std::string::npos;
      },
      seconds(60)))
      << s.Seen() << s.program.Output().substr(from);
  EXPECT_NE(m.Ask("collect 3000").find("ret 28 1 0"), std::string::npos)
      << s.program.Output().substr(from);
  EXPECT_EQ(Field(m.Ask("poll " + unit + " 1"), "project"), 1);

  EXPECT_EQ(m.Ask("cmd " + unit + " 1 26"), "ret 26 1 0");
  EXPECT_TRUE(s.panel.WaitLine(0, "YOU MAY SAFELY  ", seconds(30))) << s.Seen();
  EXPECT_TRUE(s.panel.WaitLine(1, "TURN OFF POWER  ", seconds(30))) << s.Seen();
  // No key leaves the last screen.
  ASSERT_TRUE(s.panel.Key(kStop));
  EXPECT_FALSE(WaitUntil([&] { return s.panel.Line(0) != "YOU MAY SAFELY  "; }, seconds(1)))
      << s.Seen();
  EXPECT_EQ(Faults(s.program.Output()), "");
}

// An import that fails (its file is cut short) is answered 68; the project
// it had begun is deleted and the recorder is back on the project it stood
// on, whose take is untouched.
TEST_F(NetworkLinkTest, AFailedImportDeletesOnlyTheProjectItBegan) {
  std::string const unit = "127.0.0.8";
  std::string const root = Machine(0, unit);
  std::string const folder = root + "/volumes/ARCHIVE/BAD";
  std::filesystem::create_directories(folder);
  std::string const whole = root + "/whole.wav";
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", whole, "synth", "1", "sine",
                     "440"})
                .status,
            0);
  std::string const bytes = ReadAll(whole);
  // The data chunk still claims the whole second.
  std::ofstream(folder + "/T01.WAV", std::ios::binary) << bytes.substr(0, bytes.size() - 30001);
  std::string const image = root + "/disks/audio0.img";
  std::string listed;
  {
    Session s(root);
    ASSERT_TRUE(s.Up()) << s.program.Output();
    ASSERT_TRUE(s.TakeFromZero(1, 2, 2, seconds(20)));

    MncMaster m("127.0.0.108");
    ASSERT_TRUE(m.Ok());
    ASSERT_NO_FATAL_FAILURE(Grant(m, unit));
    std::smatch found;
    std::string const volumes = m.Ask("list " + unit + " 1 55");
    ASSERT_TRUE(std::regex_search(volumes, found, std::regex(R"(\| ([0-9]+):D:)"))) << volumes;
    ASSERT_EQ(m.Ask("cmd " + unit + " 1 56 w:" + std::string(found[1])), "ret 56 1 0");
    ASSERT_EQ(m.Ask("cmd " + unit + " 1 58 p:BAD"), "ret 58 1 0");
    size_t const from = s.program.Output().size();
    ASSERT_EQ(m.Ask("timeout 60000"), "ok");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 60 w:0 w:0"), "ret 60 1 68")
        << s.program.Output().substr(from);
    EXPECT_TRUE(s.program.WaitFor("NetworkLink::Tick(): Archiver IMPORT FAILED", seconds(30)));
    std::string const log = s.program.Output().substr(from);
    EXPECT_NE(log.find("Importing audio to PROJ=002 'BAD'"), std::string::npos) << log;
    EXPECT_NE(log.find("NetworkLink::Tick(): Archiver IMPORT FAILED"), std::string::npos) << log;
    EXPECT_NE(log.find("***Loaded project 1"), std::string::npos) << log;
    EXPECT_EQ(Field(m.Ask("poll " + unit + " 1"), "project"), 1);
    // Project 1 (saved before the import began) is listed; 2 is gone.
    listed = m.Ask("list " + unit + " 1 54");
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  EXPECT_NE(listed.find("| 1:"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("| 2:"), std::string::npos) << listed;
  // The take of project 1 is whole on a disk fsck.fat finds clean.
  std::map<std::string, Take> const takes = ReadTakes(image, root + "/copied.wav");
  int wholeTakes = 0;
  for (auto const& [name, take] : takes) wholeTakes += take.fault.empty() ? 1 : 0;
  EXPECT_GE(wholeTakes, 2) << ListVolume(image).out;
  EXPECT_EQ(FsckFindings(image), std::vector<std::string>());
}

// Every file of the audio disk under AUDIO and PROJECTS, by path, with its
// bytes as mtools reads them.
std::map<std::string, std::string> DiskFiles(std::string const& image, std::string const& scratch) {
  std::map<std::string, std::string> files;
  for (std::string const& line : Lines(ListVolume(image).out)) {
    if (line.rfind("::/AUDIO/", 0) != 0 && line.rfind("::/PROJECTS/", 0) != 0) continue;
    if (line.empty() || line.back() == '/') continue;
    std::filesystem::remove(scratch);
    if (Mtools({"mcopy", "-o", "-i", MtoolsImage(image), line, scratch}).status == 0)
      files[line] = ReadAll(scratch);
  }
  return files;
}

// The master marks a range by timecode and erases it on track 1 of a take
// recorded on the panel: played back, track 1 is silent exactly there and
// the take's elsewhere, track 2 is whole. Then the remote may delete only
// the project the recorder is on: another project is refused with nothing
// on the disk changed, ERASE_ALL_DISKS is refused, the current project goes.
TEST_F(NetworkLinkTest, AnEditAcrossTheNetworkAndDeletesOnlyOfTheCurrentProject) {
  std::string const unit = "127.0.0.9";
  std::string const root = Machine(0, unit);
  std::string const image = root + "/disks/audio0.img";
  std::string const network = "[network]\naddress = " + unit + "\n";
  {
    Session s(root);
    ASSERT_TRUE(s.Up()) << s.program.Output();
    ASSERT_TRUE(s.TakeFromZero(1, 2, 6, seconds(20)));

    MncMaster m("127.0.0.109");
    ASSERT_TRUE(m.Ok());
    ASSERT_NO_FATAL_FAILURE(Grant(m, unit));
    // ENTER_TIME 1 s, MARK_IN, ENTER_TIME 3 s, MARK_OUT, EDIT_SLAVES erase
    // of track 1.
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 35 00 00 01 00 00"), "ret 35 1 0");
    EXPECT_TRUE(WaitUntil([&] { return s.Position() == 1; }, seconds(30))) << s.Seen();
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 48"), "ret 48 1 0");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 35 00 00 03 00 00"), "ret 35 1 0");
    EXPECT_TRUE(WaitUntil([&] { return s.Position() == 3; }, seconds(30))) << s.Seen();
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 49"), "ret 49 1 0");
    ASSERT_EQ(m.Ask("timeout 60000"), "ok");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 51 03 01 00 00"), "ret 51 1 0") << s.program.Output();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  EXPECT_EQ(FsckFindings(image), std::vector<std::string>()) << "after the take and the erase";

  // Played into the WAV output.
  machines[0].WriteFile("home/config/settings/machine.ini",
                        MachineIni("silence", "wav:out.wav") + network);
  {
    Session s(root);
    ASSERT_TRUE(s.Up()) << s.program.Output();
    ASSERT_TRUE(s.PlayFromZero(6, seconds(16)));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  std::vector<int32_t> one = ReadWav24(OutputChannel(root, 0));
  // Both tracks were recorded together: track 2's first sound is their start.
  std::vector<int32_t> const two = PlayedTrack(root, 2);
  ASSERT_GE(one.size(), two.size());
  one.erase(one.begin(), one.begin() + static_cast<long>(one.size() - two.size()));
  ASSERT_GE(two.size(), static_cast<size_t>(5 * kRate));
  uint64_t const k0 = static_cast<uint32_t>(two[0]) & 0x3FFFF;
  size_t const fade = static_cast<size_t>(kRate / 50);
  size_t const from = 1 * kRate, to = 3 * kRate;
  size_t silent = 0;
  for (size_t i = 0; i < static_cast<size_t>(5 * kRate); ++i) {
    ASSERT_TRUE(IsCounter(two[i], 1, k0 + i)) << "track 2 changed at " << i;
    if (i + fade >= from && i < from + fade) continue;
    if (i + fade >= to && i < to + fade) continue;
    if (i >= from && i < to) {
      ASSERT_EQ(one[i], 0) << "the erased range sounds at " << i;
      ++silent;
    } else {
      ASSERT_TRUE(IsCounter(one[i], 0, k0 + i)) << "track 1 changed at " << i;
    }
  }
  EXPECT_EQ(silent, to - from - 2 * fade);

  // The deletes: project 1 holds the take, a new project 2 is current.
  std::string const scratch = root + "/copied.bin";
  std::map<std::string, std::string> before;
  std::string projects;
  {
    Session s(root);
    ASSERT_TRUE(s.Up()) << s.program.Output();
    MncMaster m("127.0.0.109");
    ASSERT_TRUE(m.Ok());
    ASSERT_NO_FATAL_FAILURE(Grant(m, unit));
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 18"), "ret 18 2 0 2");
    EXPECT_EQ(Field(m.Ask("poll " + unit + " 1"), "project"), 2);
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  before = DiskFiles(image, scratch);
  ASSERT_EQ(before.count("::/PROJECTS/PROJ01.BIN"), 1u) << ListVolume(image).out;
  ASSERT_EQ(before.count("::/PROJECTS/PROJ02.BIN"), 1u) << ListVolume(image).out;
  {
    Session s(root);
    ASSERT_TRUE(s.Up()) << s.program.Output();
    MncMaster m("127.0.0.109");
    ASSERT_TRUE(m.Ok());
    ASSERT_NO_FATAL_FAILURE(Grant(m, unit));
    EXPECT_EQ(Field(m.Ask("poll " + unit + " 1"), "project"), 2);
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 25 w:1"), "ret 25 1 46");
    EXPECT_TRUE(
        s.program.WaitFor("MNC COMMAND ERROR: Cannot delete project 1, only the current "
                          "project 2 may be deleted over the network (DELETE_PROJECT)",
                          seconds(30)));
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 27"), "ret 27 1 13");
    EXPECT_TRUE(s.program.WaitFor(
        "MNC COMMAND ERROR: Erasing all disks is refused over the network (ERASE_ALL_DISKS)",
        seconds(30)));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  EXPECT_TRUE(DiskFiles(image, scratch) == before) << "the refusals changed the disk";
  {
    Session s(root);
    ASSERT_TRUE(s.Up()) << s.program.Output();
    MncMaster m("127.0.0.109");
    ASSERT_TRUE(m.Ok());
    ASSERT_NO_FATAL_FAILURE(Grant(m, unit));
    ASSERT_EQ(m.Ask("timeout 60000"), "ok");
    EXPECT_EQ(m.Ask("cmd " + unit + " 1 25 w:2"), "ret 25 1 0") << s.program.Output();
    projects = m.Ask("list " + unit + " 1 54");
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  EXPECT_NE(projects.find("| 1:"), std::string::npos) << projects;
  EXPECT_EQ(projects.find("| 2:"), std::string::npos) << projects;
  std::map<std::string, std::string> const after = DiskFiles(image, scratch);
  EXPECT_EQ(after.count("::/PROJECTS/PROJ02.BIN"), 0u) << ListVolume(image).out;
  // Project 1's files and every take are as they were.
  for (auto const& [path, bytes] : before) {
    if (path.rfind("::/PROJECTS/PROJ02.", 0) == 0) continue;
    auto const it = after.find(path);
    ASSERT_NE(it, after.end()) << path << " is gone";
    if (path.rfind("::/AUDIO/", 0) == 0 || path.rfind("::/PROJECTS/PROJ01.", 0) == 0) {
      EXPECT_TRUE(it->second == bytes) << path << " changed";
    }
  }
  EXPECT_EQ(FsckFindings(image), std::vector<std::string>());
}

}  // namespace
}  // namespace e2e
