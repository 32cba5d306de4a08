// A new user's first start: the simulated machine comes up with its blank
// audio disk, the recorder initialises it and ends on the main screen with
// the disk mounted and project 1 current; the next start finds the same
// volume and formats nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

constexpr char kCounterAtZero[] = "00:00:00:00.00  ";

class FreshMachineTest : public MachineRootTest {
 protected:
  FreshMachineTest() : MachineRootTest("e2e", MachineIni("counter", "null")) {}
  // The recorder's folder tree, read by mtools.
  void ExpectRecorderFolders() {
    for (char const* folder :
         {"::/AUDIO", "::/PROJECTS", "::/RECOVERY", "::/BACKUP", "::/RESTORE"}) {
      ToolResult const listed = Mtools({"mdir", "-i", MtoolsImage(Image()), folder});
      EXPECT_EQ(listed.status, 0) << folder << "\n" << listed.out;
    }
  }
};

TEST_F(FreshMachineTest, TheFirstStartInitialisesTheBlankDiskAndEndsOnTheMainScreen) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first start" : "second start");
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    Program& program = s.program;
    FrontPanel& panel = s.panel;
    EXPECT_TRUE(panel.WaitLine(0, kCounterAtZero, seconds(10))) << s.Seen();
    std::string const out = program.Output();
    EXPECT_NE(out.find("Mounting cluster size 00018000H (meta 3) for ID 0"), std::string::npos)
        << out;
    EXPECT_NE(out.find("***Loaded project 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("Start-up: no audio disks mounted"), std::string::npos) << out;
    // Only the blank disk of the first start is initialised.
    EXPECT_EQ(out.find("INIT 0: COMPLETE") != std::string::npos, run == 0) << out;
    // The words a healthy first start adds say what happened: the blank
    // image announced, made a volume after the track library's scan and
    // before the start-up mount (which then finds it: no failed mount), and
    // project 1 new.
    std::string const blank = "Disk 0 is a new, blank disk image";
    EXPECT_EQ(out.find("Volume(FAT32) Mount: Error reading boot sector"), std::string::npos) << out;
    if (run == 0) {
      size_t const made = out.find("INIT 0: COMPLETE");
      EXPECT_LT(out.find(blank), out.find("Init for RA2424 volumes")) << out;
      EXPECT_LT(out.find("Returning "), made) << out;
      EXPECT_LT(made, out.find("Mounting cluster size 00018000H (meta 3) for ID 0")) << out;
      size_t const repair = out.find("Repair Project: 001 error 23");
      ASSERT_NE(repair, std::string::npos) << out;
      EXPECT_NE(out.find("Project 001 has no files yet: a new project", repair), std::string::npos)
          << out;
    } else {
      EXPECT_EQ(out.find(blank), std::string::npos) << out;
    }
    // Where the log lies on the host: the file of this run.
    std::string const named = "The log is the file ";
    size_t const at = out.find(named);
    ASSERT_NE(at, std::string::npos) << out;
    std::string const file = out.substr(at + named.size(), out.find('\n', at) - at - named.size());
    EXPECT_EQ(file.rfind(machine.root + "/volumes/ARCHIVE/System Files/Debug Logs/", 0), 0u)
        << file;
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_EQ(program.Quit(), 0) << program.Output();
    // Sound to fsck.fat when new and after a restart.
    EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>());
  }

  // The volume, read by mtools: the recorder's label and folder tree.
  ToolResult const dir = Mtools({"mdir", "-i", MtoolsImage(Image()), "::/"});
  ASSERT_EQ(dir.status, 0) << dir.out;
  EXPECT_NE(dir.out.find("Volume in drive : is MORVU_BWAV"), std::string::npos) << dir.out;
  ExpectRecorderFolders();
}

// A disk of 2 GB is laid out with a 16-bit table by the size rule and gets
// the same first-use volume of three-cluster units.
TEST_F(FreshMachineTest, ATwoGigabyteBlankDiskIsInitialisedAsWell) {
  std::string ini = MachineIni("counter", "null");
  ini.replace(ini.find("audio0.img,8G"), 13, "audio0.img,2G");
  WriteIni(ini);
  Session s(machine.root);
  ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
  Program& program = s.program;
  std::string const out = program.Output();
  EXPECT_NE(out.find("INIT 0: COMPLETE"), std::string::npos) << out;
  EXPECT_NE(out.find("Mounting cluster size 00018000H (meta 3) for ID 0"), std::string::npos)
      << out;
  EXPECT_NE(out.find("***Loaded project 1"), std::string::npos) << out;
  EXPECT_EQ(out.find("Bad metacluster chain"), std::string::npos) << out;
  EXPECT_EQ(program.Quit(), 0) << program.Output();

  EXPECT_EQ(std::filesystem::file_size(Image()), 2048ull << 20);
  ToolResult const dir = Mtools({"minfo", "-i", MtoolsImage(Image()), "::"});
  EXPECT_NE(dir.out.find("FAT16"), std::string::npos) << dir.out;
  ExpectRecorderFolders();
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>());
}

// A disk image with anything on it is the user's: never formatted, even
// when it holds no volume the recorder knows.
TEST_F(FreshMachineTest, ADiskImageThatHoldsDataIsNeverInitialised) {
  machine.WriteFile("disks/audio0.img", "not a volume");
  std::filesystem::resize_file(Image(), 64 << 20);
  Session s(machine.root);
  // The start-up mount fails: the question to pick another disk, answered NO.
  ASSERT_TRUE(s.Started()) << s.program.Output();
  ASSERT_TRUE(s.panel.WaitLine(0, "CAN'T MOUNT DISK", seconds(30))) << s.Seen();
  EXPECT_TRUE(s.panel.WaitLineAt(1, 0, "RESELECT?")) << s.Seen();
  ASSERT_TRUE(s.Answer(0)) << s.Seen();
  ASSERT_TRUE(s.StartupComplete()) << s.program.Output();
  ASSERT_TRUE(s.panel.WaitLine(1, "NO DISKS MOUNTED", seconds(10))) << s.Seen();
  Program& program = s.program;
  EXPECT_EQ(program.Quit(), 0) << program.Output();
  EXPECT_EQ(program.Output().find("initializing it for audio"), std::string::npos);
  std::ifstream image(Image(), std::ios::binary);
  std::string head(12, '\0');
  image.read(head.data(), 12);
  EXPECT_EQ(head, "not a volume");
}

}  // namespace
}  // namespace e2e
