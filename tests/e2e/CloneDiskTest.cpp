// CLONE MORVU DISK on the real program with two audio disk images: a take
// recorded on disk 0 is copied onto disk 1 from the panel, file by file
// (fsck.fat accepts the clone, mtools copies its wave files out byte for
// byte those of disk 0) and sector by sector (the clone is the source
// image); MOUNT takes both disks again, and the recorder started on the
// clone alone loads the project from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace clone_disk_test {
namespace {

std::string Disks(std::string const& id0, std::string const& id1, std::string const& size = "1G") {
  std::string scsi = "[scsi]\nid0 = disk:" + id0 + "," + size + "\n";
  if (!id1.empty()) scsi += "id1 = disk:" + id1 + "," + size + "\n";
  return scsi +
         "[board]\ncards = 1\nmodel = standard\npreloaded = no\nrate = 48000\n"
         "[sync]\ncard = spc\n"
         "[panel]\npanel = pty\n"
         "[ide]\nmaster = system:system0.img,2G\n"
         "[audio]\ninput = counter\noutput = null\n";
}

class CloneDiskTest : public MachineRootTest {
 protected:
  CloneDiskTest() : MachineRootTest("e2e-clone", Disks("audio0.img", "audio1.img")) {}
  // A take of a few seconds on tracks 1 and 2.
  static void RecordTake(Session& s, int secondsLong) {
    ASSERT_TRUE(s.Take(1, 2, s.Position() + secondsLong, seconds(secondsLong + 10)));
  }
  // From the clone's SOURCE ID: 0 screen: disk 1 the copy, `bySector` the
  // answer to SECTOR-BY-SECTOR ("\r" no, "y\r" yes), confirmed, and copied.
  static void CloneOntoOne(Session& s, char const* bySector) {
    ASSERT_TRUE(Step(s, "1", 1, "  COPY ID: 1")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, "SECTOR-BY-SECTOR")) << s.Seen();
    ASSERT_TRUE(Step(s, bySector, 0, "ARE YOU SURE?")) << s.Seen();
    ASSERT_TRUE(s.program.Type("y\r"));
    ASSERT_TRUE(s.panel.WaitLineHas(0, "COPY SUCCESSFUL", seconds(120)))
        << s.Seen() << s.program.Output();
  }
  // Each wave file of the disk's AUDIO folder as mtools copies it out.
  std::map<std::string, std::string> Waves(int id) {
    std::map<std::string, std::string> waves;
    std::string const scratch = machine.Path("wave.out");
    for (std::string const& file : AudioFiles(Image(id))) {
      ToolResult const copied =
          Mtools({"mcopy", "-o", "-i", MtoolsImage(Image(id)), file, scratch});
      waves[file] = copied.status == 0 ? ReadAll(scratch) : "<mcopy: " + copied.out + ">";
    }
    return waves;
  }

  // Two files hold the same bytes, read a piece at a time.
  static bool SameBytes(std::string const& a, std::string const& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
      x.read(p.data(), static_cast<std::streamsize>(p.size()));
      y.read(q.data(), static_cast<std::streamsize>(q.size()));
      if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
        return false;
    }
    return !x && !y;  // both ended, on the same count
  }
};

TEST_F(CloneDiskTest, ARecordedDiskIsClonedFileByFileFromThePanel) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.program.WaitFor("INIT 1: COMPLETE", seconds(30))) << s.program.Output();
    ASSERT_NO_FATAL_FAILURE(RecordTake(s, 3));
    ASSERT_NO_FATAL_FAILURE(UnmountAll(s));

    ASSERT_TRUE(Menu(s, {"DISK MENU", "CLONE MORVU DISK"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(0, "SOURCE ID: 0    ", seconds(30))) << s.Seen();
    // The copy opens on no disk (its cursor blinks over the "X").
    EXPECT_TRUE(s.panel.WaitLineAt(1, 0, "  COPY ID: ")) << s.Seen();
    ASSERT_NO_FATAL_FAILURE(CloneOntoOne(s, "\r"));
    EXPECT_FALSE(s.program.Saw("Can't copy disk"));
    // Back in the disk menu; the disks stay unmounted until MOUNT, which
    // takes the two again and loads the project.
    ASSERT_TRUE(Step(s, "\r", 0, "DISK MENU:")) << s.Seen();
    ASSERT_TRUE(Step(s, "\x1b", 0, "MAIN MENU:")) << s.Seen();
    ASSERT_TRUE(Step(s, "\x1b", 1, "NO DISKS MOUNTED")) << s.Seen();
    size_t const from = s.program.Output().size();
    ASSERT_TRUE(s.panel.Kp4(kMount.byte, kMount.bit)) << s.Seen();
    EXPECT_TRUE(WaitUntil(
        [&] {
          s.DismissRecoveryNotice();
          return s.program.Output().find("***Loaded project 1", from) != std::string::npos &&
                 s.panel.Line(1).rfind("LOC:", 0) == 0;
        },
        seconds(30)))
        << s.Seen() << s.program.Output().substr(from);
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  EXPECT_EQ(FsckFindings(Image(1)), std::vector<std::string>());
  EXPECT_EQ(FsckFindings(Image(0)), std::vector<std::string>());
  std::map<std::string, std::string> const source = Waves(0);
  std::map<std::string, std::string> const clone = Waves(1);
  ASSERT_EQ(source.size(), 2u) << ListVolume(Image(0)).out;
  EXPECT_EQ(clone.size(), source.size()) << ListVolume(Image(1)).out;
  for (auto const& [file, bytes] : source) {
    SCOPED_TRACE(file);
    auto const copied = clone.find(file);
    ASSERT_NE(copied, clone.end());
    EXPECT_TRUE(copied->second == bytes) << "the clone's bytes differ";
  }
  // The takes themselves: the counter input, three seconds of it.
  for (auto const& [name, take] : ReadTakes(Image(1), machine.Path("t.wav"))) {
    SCOPED_TRACE(name);
    EXPECT_EQ(take.fault, "");
    EXPECT_GE(take.channel, 0);
    EXPECT_GE(take.samples, static_cast<size_t>(3 * kRate));
  }

  // The clone alone in the machine: its project is the one recorded.
  WriteIni(Disks("audio1.img", ""));
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    EXPECT_FALSE(s.program.Saw("INIT 0: COMPLETE"));
    EXPECT_TRUE(s.program.WaitFor("***Loaded project 1", seconds(30))) << s.program.Output();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
}

// Sector by sector onto a disk of the same size: the clone is the source
// image, and the recorder started on it alone loads the project.
TEST_F(CloneDiskTest, ARecordedDiskIsClonedSectorBySectorFromThePanel) {
  WriteIni(Disks("audio0.img", "audio1.img", "256M"));
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_NO_FATAL_FAILURE(RecordTake(s, 2));
    ASSERT_NO_FATAL_FAILURE(UnmountAll(s));
    ASSERT_TRUE(Menu(s, {"DISK MENU", "CLONE MORVU DISK"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(0, "SOURCE ID: 0    ", seconds(30))) << s.Seen();
    ASSERT_NO_FATAL_FAILURE(CloneOntoOne(s, "y\r"));
    ASSERT_TRUE(Step(s, "\r", 0, "DISK MENU:")) << s.Seen();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  EXPECT_TRUE(SameBytes(Image(0), Image(1))) << "the images differ";
  EXPECT_EQ(FsckFindings(Image(1)), std::vector<std::string>());
  EXPECT_EQ(Waves(1).size(), 2u) << ListVolume(Image(1)).out;

  WriteIni(Disks("audio1.img", "", "256M"));
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    EXPECT_TRUE(s.program.WaitFor("***Loaded project 1", seconds(30))) << s.program.Output();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
}

}  // namespace
}  // namespace clone_disk_test
}  // namespace e2e
