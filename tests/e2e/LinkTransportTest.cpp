// The synchronous transport of two recorders on the serial machine link,
// each a Morvu24 process with its own machine root and front panel: the
// master's RECORD and STOP reach the slave, which starts on the counter
// value the master chose, before that value comes round, and stops where
// the master does. Both record the counter input; the takes on the two
// disks begin on the same sample index and are of the same length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/LinkSteps.h"
#include "tests/e2e/MachinesTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace link_transport_test {
namespace {

// The track recorded on both units: channel 1, so its counter pattern is
// never 0 and its first sample shows where the take begins.
constexpr int kTrack = 2;

std::string LinkIni(std::string const& line, char const* disk) {
  return MachineIni("counter", "null", disk) + "[link]\nline = " + line + "\n";
}

struct Take {
  long long first = -1;  // the first sample's index field
  long long length = 0;  // samples of the track's channel
};

// The one take of the volume: its samples of channel 1 read with mtools and
// libsndfile.
Take TakeOf(std::string const& image, std::string const& scratch) {
  Take take;
  for (std::string const& file : AudioFiles(image)) {
    if (Mtools({"mcopy", "-o", "-i", MtoolsImage(image), file, scratch}).status != 0) continue;
    for (int32_t s : ReadWav24(scratch)) {
      if ((static_cast<uint32_t>(s) >> 18) != static_cast<uint32_t>(kTrack - 1)) continue;
      if (take.first < 0) take.first = static_cast<uint32_t>(s) & 0x3FFFF;
      ++take.length;
    }
  }
  return take;
}

// "MVLNK: RECORD start XXXXXX, N samples ahead": N, or a very low value when
// the line is missing.
long Ahead(std::string const& log, char const* label) {
  std::smatch m;
  std::regex const line(std::string("MVLNK: ") + label +
                        " start [0-9a-f]+, (-?[0-9]+) samples ahead");
  if (!std::regex_search(log, m, line)) return -0x1000000;
  return std::atol(m[1].str().c_str());
}

class LinkTransportTest : public MachinesTest {};

// Both up, track 2 armed on each (the slave's on its own panel, which its
// terminal line shows), the master enabled from its panel with the slave
// found, and the master located to zero.
void LinkUp(Session& master, Session& slave) {
  ASSERT_NO_FATAL_FAILURE(BothUp(master, slave));
  ASSERT_TRUE(master.Arm(kTrack, kTrack)) << master.Seen();
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (slave.program.Saw("arm .a")) return true;
        slave.Arm(kTrack, kTrack);
        return slave.program.WaitFor("arm .a", seconds(2));
      },
      seconds(10)))
      << slave.program.Output();
  EnableLink(master, slave, "MVLINK: First track is ", seconds(20), seconds(20));
  if (::testing::Test::HasFatalFailure()) return;
  LocateBoth(master, slave);
}

TEST_F(LinkTransportTest, TheSlaveRecordsAndStopsOnTheMastersSamples) {
  std::string const a = NewMachine("sync-master", LinkIni("pty", "2G"));
  std::string const b = NewMachine("sync-slave", LinkIni(a + "/run/link0", "1G"));
  {
    Session master(a), slave(b);
    ASSERT_NO_FATAL_FAILURE(LinkUp(master, slave));

    ASSERT_TRUE(master.Record()) << master.Seen() << master.program.Output();
    ASSERT_TRUE(slave.program.WaitFor("MVLNK: Received a Synchronous Record", seconds(10)))
        << slave.program.Output();
    EXPECT_TRUE(WaitUntil([&] { return slave.Lit(kRecordLamp); }, seconds(15))) << slave.Seen();
    ASSERT_TRUE(master.WaitPosition(3, seconds(15))) << master.Seen();
    ASSERT_TRUE(master.Stop()) << master.Seen();
    EXPECT_TRUE(slave.program.WaitFor("MVLNK: Received a Synchronous Stop", seconds(10)))
        << slave.program.Output();
    EXPECT_TRUE(WaitUntil([&] { return slave.Lit(kStopLamp); }, seconds(10))) << slave.Seen();

    // The slave's engine had the start before the count came round: it
    // started on the master's sample, not when the packet happened to land.
    long const ahead = Ahead(slave.program.Output(), "RECORD");
    EXPECT_GT(ahead, 0) << slave.program.Output();
    EXPECT_LE(ahead, 4800 + 64) << "no more than the headroom";

    ASSERT_NO_FATAL_FAILURE(QuitBoth(master, slave));
  }
  std::string const masterImage = a + "/disks/audio0.img";
  std::string const slaveImage = b + "/disks/audio0.img";
  EXPECT_EQ(FsckFindings(masterImage), std::vector<std::string>());
  EXPECT_EQ(FsckFindings(slaveImage), std::vector<std::string>());
  Take const m = TakeOf(masterImage, a + "/copied.wav");
  Take const s = TakeOf(slaveImage, b + "/copied.wav");
  ASSERT_GE(m.length, 3 * 48000) << ListVolume(masterImage).out;
  ASSERT_GE(s.length, 3 * 48000) << ListVolume(slaveImage).out;
  EXPECT_EQ(s.first, m.first);
  // Both stopped at the position the master sent, on the board's 16-sample grid.
  EXPECT_LE(std::llabs(s.length - m.length), 16) << m.length << " " << s.length;
}

// A locate point marked on the master is marked on the slave too, at the
// same place, and kept there: started alone, the slave shows it.
TEST_F(LinkTransportTest, APointMarkedOnTheMasterIsMarkedOnTheSlave) {
  std::string const a = NewMachine("point-master", LinkIni("pty", "2G"));
  std::string const b = NewMachine("point-slave", LinkIni(a + "/run/link0", "1G"));
  {
    Session master(a), slave(b);
    ASSERT_NO_FATAL_FAILURE(LinkUp(master, slave));
    // MARK LOC at the start; the cue of the next locate is carried out by
    // the slave after the point, so once the master is idle again the
    // slave has it.
    ASSERT_TRUE(master.program.Type("]"));
    ASSERT_TRUE(master.panel.WaitLineHas(1, "LOC:01", seconds(10))) << master.Seen();
    size_t const cues = slave.program.Output().size();
    ASSERT_TRUE(master.LocateZero()) << master.Seen();
    ASSERT_TRUE(WaitUntil(
        [&] {
          return slave.program.Output().find("MVLNK: Received a Cue", cues) != std::string::npos;
        },
        seconds(30)))
        << slave.program.Output();
    ASSERT_TRUE(WaitUntil([&] { return master.panel.Line(1).rfind("LOC:", 0) == 0; }, seconds(30)))
        << master.Seen();
    ASSERT_EQ(slave.program.Quit(), 0) << slave.program.Output();
    ASSERT_EQ(master.program.Quit(), 0) << master.program.Output();
  }
  // Alone again, the slave's main screen stands on the point at its start.
  Session again(b);
  ASSERT_TRUE(again.Up("LOC:01          ")) << again.Seen() << again.program.Output();
  EXPECT_EQ(again.program.Quit(), 0) << again.program.Output();
}

// A one-card master has 24 tracks of its own and borrows the slave's: its
// track key 25 arms the slave's track 1, and RECORD on the master records
// there.
TEST_F(LinkTransportTest, AMasterWithTwentyFourTracksBorrowsTheSlavesFromTrack25) {
  std::string const a = NewMachine("borrow-master", LinkIni("pty", "2G"));
  std::string const b = NewMachine("borrow-slave", LinkIni(a + "/run/link0", "1G"));
  {
    Session master(a), slave(b);
    ASSERT_NO_FATAL_FAILURE(BothUp(master, slave));
    EnableLink(master, slave, "MVLINK: First track is 24 viewable 24", seconds(30), seconds(30));
    if (HasFatalFailure()) return;

    // Track 25: the KP-4II's key in byte 6, bit 0.
    size_t const before = slave.program.Output().size();
    ASSERT_TRUE(master.panel.Kp4(6, 0));
    ASSERT_TRUE(
        WaitUntil([&] { return slave.program.Output().find("arm a", before) != std::string::npos; },
                  seconds(10)))
        << slave.program.Output().substr(before) << master.program.Output();
    EXPECT_EQ(master.program.Output().find("arm a"), std::string::npos)
        << "the master's own track 1 stays unarmed";

    ASSERT_TRUE(master.LocateZero()) << master.Seen();
    ASSERT_TRUE(master.panel.WaitLine(1, kMainStatus, seconds(30))) << master.Seen();
    // The master records nothing of its own: its RECORD runs the slave's.
    master.Record();
    ASSERT_TRUE(slave.program.WaitFor("MVLNK: Received a Synchronous Record", seconds(10)))
        << slave.program.Output() << master.program.Output();
    EXPECT_TRUE(WaitUntil([&] { return slave.Lit(kRecordLamp); }, seconds(15))) << slave.Seen();
    ASSERT_TRUE(master.WaitPosition(2, seconds(15))) << master.Seen();
    ASSERT_TRUE(master.Stop()) << master.Seen();
    EXPECT_TRUE(WaitUntil([&] { return slave.Lit(kStopLamp); }, seconds(10))) << slave.Seen();
    ASSERT_EQ(slave.program.Quit(), 0) << slave.program.Output();
    ASSERT_EQ(master.program.Quit(), 0) << master.program.Output();
  }
  // The take is on the slave's disk only.
  EXPECT_EQ(AudioFiles(a + "/disks/audio0.img").size(), 0u)
      << ListVolume(a + "/disks/audio0.img").out;
  EXPECT_GE(AudioFiles(b + "/disks/audio0.img").size(), 1u)
      << ListVolume(b + "/disks/audio0.img").out;
  EXPECT_EQ(FsckFindings(b + "/disks/audio0.img"), std::vector<std::string>());
}

// A slave killed in a synchronous record: the master goes on recording and
// drops it, its take and disk whole.
TEST_F(LinkTransportTest, ASlaveKilledWhileRecordingLeavesTheMasterRecording) {
  std::string const a = NewMachine("kill-master", LinkIni("pty", "2G"));
  // The slave's disk large enough for a 32-bit table: only that holds the
  // mark of a disk open for recording, by which a start finds the crash.
  std::string const b = NewMachine("kill-slave", LinkIni(a + "/run/link0", "8G"));
  std::string killedLog;  // the slave's, up to the kill
  {
    Session master(a);
    auto slave = std::make_unique<Session>(b);
    LinkUp(master, *slave);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(master.Record()) << master.Seen();
    ASSERT_TRUE(WaitUntil([&] { return slave->Lit(kRecordLamp); }, seconds(15))) << slave->Seen();
    ASSERT_TRUE(master.WaitPosition(3, seconds(15))) << master.Seen();
    killedLog = slave->program.Output();
    slave->program.Kill();
    ASSERT_TRUE(master.program.WaitFor("Lost comm with slave=01", seconds(10)))
        << master.program.Output();
    // The master says so on its LCD until a key closes the message.
    EXPECT_TRUE(master.panel.WaitLine(1, "COMM WITH ID=1  ", seconds(10))) << master.Seen();
    master.panel.Kp4(kEnterKey.byte, kEnterKey.bit);
    ASSERT_TRUE(master.panel.WaitLine(1, kMainStatus, seconds(10))) << master.Seen();
    int const at = master.Position();
    EXPECT_TRUE(master.WaitPosition(at + 2, seconds(10))) << master.Seen();
    EXPECT_TRUE(master.Lit(kRecordLamp)) << master.Seen();
    ASSERT_TRUE(master.Stop()) << master.Seen();
    ASSERT_EQ(master.program.Quit(), 0) << master.program.Output();
    EXPECT_EQ(Faults(master.program.Output()), "");
  }
  std::string const masterImage = a + "/disks/audio0.img";
  EXPECT_EQ(FsckFindings(masterImage), std::vector<std::string>());
  EXPECT_GE(TakeOf(masterImage, a + "/copied.wav").length, 5 * 48000);

  // Started again alone, the slave finds its disk left open mid-take and
  // rebuilds the take from its recovery copies, as after a local crash.
  {
    Session again(b);
    bool asked = false;
    ASSERT_TRUE(again.Started()) << again.program.Output();
    ASSERT_TRUE(again.StartupCompleteMountingUnclosed(&asked))
        << again.program.Output() << again.Seen();
    EXPECT_TRUE(asked) << killedLog << "\n----\n" << again.program.Output();
    EXPECT_TRUE(
        again.program.WaitFor("CFT: The take is rebuilt from the recovery copies", seconds(30)))
        << again.program.Output();
    ASSERT_EQ(again.program.Quit(), 0) << again.program.Output();
  }
  std::string const slaveImage = b + "/disks/audio0.img";
  EXPECT_EQ(FsckFindings(slaveImage), std::vector<std::string>());
  // Up to the last once-a-second flush before the kill: the slave began
  // after the master and, on a loaded machine, may have flushed only once.
  Take const kept = TakeOf(slaveImage, b + "/copied.wav");
  EXPECT_GE(kept.length, 48000) << ListVolume(slaveImage).out;
}

}  // namespace
}  // namespace link_transport_test
}  // namespace e2e
