// DUAL DISK on the real program with the mirroring board and two audio disk
// images: set up from the panel (both disks initialised through the mirror),
// a take recorded afterwards lies on both disks sample for sample (mtools
// copies each file out, libsndfile reads it); SINGLE DISK switches the
// mirror off again, and the next take is on the master alone.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

std::string TwoDisks() {
  return "[scsi]\nid0 = disk:audio0.img,1G\nid1 = disk:audio1.img,1G\n"
         "[board]\ncards = 1\nmodel = plus\npreloaded = no\nrate = 48000\n"
         "[sync]\ncard = spc\n"
         "[panel]\npanel = pty\n"
         "[ide]\nmaster = system:system0.img,2G\n"
         "[audio]\ninput = counter\noutput = null\n";
}

class DiskMirrorTest : public MachineRootTest {
 protected:
  DiskMirrorTest() : MachineRootTest("e2e-mirror", TwoDisks()) {}
  static bool Through(Session& s, std::string const& keys, int row, std::string const& text) {
    return e2e::Through(s, keys, row, text, seconds(60));
  }
  // DISK MODE, turned to the mode.
  static bool Mode(Session& s, std::string const& mode) {
    if (!Menu(s, {"DISK MENU", "DISK MODE"})) return false;
    if (!s.panel.WaitLineHas(0, "CONFIGURE DISKS:", seconds(10))) return false;
    // Down to the list's end, then up.
    bool down = true;
    for (int i = 0; i < 20; i++) {
      if (s.panel.Line(1).find(mode) != std::string::npos) return true;
      if (!Arrow(s, down ? "\x1b[B" : "\x1b[A")) {
        if (!down) return false;
        down = false;
      }
    }
    return s.panel.Line(1).find(mode) != std::string::npos;
  }
  // A take of a few seconds on tracks 1 and 2.
  static void RecordTake(Session& s, int secondsLong) {
    ASSERT_TRUE(s.Take(1, 2, s.Position() + secondsLong, seconds(secondsLong + 10)));
  }
  std::map<std::string, Take> Takes(int id) { return ReadTakes(Image(id), machine.Path("t.wav")); }
};

TEST_F(DiskMirrorTest, ATakeAfterTheSetUpIsOnBothDisksAndSingleDiskEndsTheMirror) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();

    ASSERT_TRUE(Mode(s, "DUAL DISK")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, "MASTER DISK:  0")) << s.Seen();
    // The slave is disk 1.
    std::string const right = "\x1b[C";
    ASSERT_TRUE(Step(s, right + "1", 1, " SLAVE DISK:  1")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, "ARE DISKS EXACT")) << s.Seen();
    EXPECT_TRUE(s.panel.WaitLineAt(1, 0, "COPIES? ")) << s.Seen();
    // They are not: both are initialised through the mirror.
    ASSERT_TRUE(Step(s, "\r", 0, "INIT DRIVES 0+1?")) << s.Seen();
    ASSERT_TRUE(Step(s, "y\r", 0, "INIT DISKS FOR:")) << s.Seen();
    EXPECT_TRUE(s.panel.WaitLineAt(1, 1, "UDIO:MORVU_BWAV")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, "INIT FOR WAVES?")) << s.Seen();
    ASSERT_TRUE(Step(s, "n\r", 0, "ERASE OLD DATA?")) << s.Seen();
    ASSERT_TRUE(Through(s, "y\r", 0, "DISKS CONFIGURED")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(Through(s, "\r", 1, "LOC:")) << s.Seen();
    EXPECT_TRUE(s.program.WaitFor("Turning Mirror ON (source = 0, dest = 1)", seconds(30)))
        << s.program.Output();

    ASSERT_NO_FATAL_FAILURE(RecordTake(s, 3));

    // DISK MODE opens on SINGLE DISK on a mirrored machine; disk 0 alone
    // ends the mirror.
    ASSERT_TRUE(Menu(s, {"DISK MENU", "DISK MODE"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(1, "SINGLE DISK", seconds(10))) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 1, "0:")) << s.Seen();
    EXPECT_TRUE(s.panel.WaitLineAt(0, 0, "SELECT DISK:  0")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, "SWITCH TO ID 0?")) << s.Seen();
    ASSERT_TRUE(Through(s, "y\r", 0, "DISKS CONFIGURED")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(Through(s, "\r", 1, "LOC:")) << s.Seen();
    EXPECT_TRUE(s.program.WaitFor("Turning Mirror OFF", seconds(30))) << s.program.Output();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  EXPECT_EQ(FsckFindings(Image(0)), std::vector<std::string>());
  EXPECT_EQ(FsckFindings(Image(1)), std::vector<std::string>());
  std::map<std::string, Take> const master = Takes(0);
  std::map<std::string, Take> const slave = Takes(1);
  ASSERT_EQ(master.size(), 2u) << ListVolume(Image(0)).out;
  ASSERT_EQ(slave.size(), master.size()) << ListVolume(Image(1)).out;
  for (auto const& [name, take] : master) {
    SCOPED_TRACE(name);
    EXPECT_EQ(take.fault, "");
    EXPECT_GE(take.channel, 0) << "the counter input of a track";
    EXPECT_GE(take.samples, static_cast<size_t>(3 * kRate));
    auto const other = slave.find(name);
    ASSERT_NE(other, slave.end()) << "not on the slave";
    EXPECT_EQ(other->second.fault, "");
    EXPECT_EQ(other->second.samples, take.samples);
    EXPECT_EQ(other->second.blocks, take.blocks) << "the slave's samples differ";
  }

  // Mirroring stays off at the next start: a take goes to the master only.
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_NO_FATAL_FAILURE(RecordTake(s, 2));
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  std::map<std::string, Take> const later = Takes(0);
  std::map<std::string, Take> const slaveLater = Takes(1);
  EXPECT_GT(later.size(), master.size()) << ListVolume(Image(0)).out;
  EXPECT_EQ(slaveLater.size(), slave.size()) << ListVolume(Image(1)).out;
  for (auto const& [name, take] : later) {
    if (master.count(name) == 0) {
      EXPECT_EQ(slaveLater.count(name), 0u) << name;
    }
  }
  EXPECT_EQ(FsckFindings(Image(1)), std::vector<std::string>());
}

}  // namespace
}  // namespace e2e
