// INIT DISK on the real program with two audio disk images: a disk holding
// the current project asks before it erases and a NO leaves it whole; the
// other disk is written anew (fsck.fat and mtools read it back) while the
// first stays as it was; a disk whose writes fail mid-format says so and
// leaves the other disk untouched; a DVD-RAM or BD-RE never formatted is
// formatted by its drive and gets its volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/FsckFat.h"

namespace e2e {
namespace init_disk_test {
namespace {

std::string TwoDisks(std::string const& faults1 = "", std::string const& more = "") {
  return "[scsi]\nid0 = disk:audio0.img,1G\nid1 = disk:audio1.img,1G" + faults1 + more +
         "\n"
         "[board]\ncards = 1\nmodel = standard\npreloaded = no\nrate = 48000\n"
         "[sync]\ncard = spc\n"
         "[panel]\npanel = pty\n"
         "[ide]\nmaster = system:system0.img,2G\n"
         "[audio]\ninput = counter\noutput = null\n";
}

class InitDiskTest : public MachineRootTest {
 protected:
  InitDiskTest() : MachineRootTest("e2e-init", TwoDisks()) {}
  static std::vector<std::string> Listing(std::string const& image) {
    return Lines(ListVolume(image).out);
  }
  static std::string Label(std::string const& image) {
    return Mtools({"mdir", "-i", MtoolsImage(image), "::/"}).out;
  }
  // From the main screen to the kind choice of INIT DISK on disk id.
  static void ToKind(Session& s, int id) {
    ASSERT_TRUE(Menu(s, {"DISK MENU", "INIT DISK"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(0, "INIT DISK:", seconds(10))) << s.Seen();
    std::string const question = "INIT DISK " + std::to_string(id) + "?";
    ASSERT_TRUE(Step(s, std::to_string(id), 0, "INIT DISK:  " + std::to_string(id))) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, question)) << s.Seen();
    ASSERT_TRUE(Step(s, "y\r", 0, "INIT VOLUME FOR:")) << s.Seen();
    EXPECT_TRUE(s.panel.WaitLineAt(1, 1, "UDIO:MORVU_BWAV")) << s.Seen();
  }
  static bool Through(Session& s, std::string const& keys, int row, std::string const& text) {
    return e2e::Through(s, keys, row, text, seconds(30));
  }
  static void Dismiss(Session& s) { ASSERT_TRUE(Step(s, "\r", 1, "LOC:")) << s.Seen(); }
};

TEST_F(InitDiskTest, TheChainAsksBeforeItErasesAndWritesASoundVolume) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_NE(s.program.Output().find("INIT 1: COMPLETE"), std::string::npos);
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  std::vector<std::string> const before = Listing(Image(0));
  ASSERT_FALSE(before.empty());
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();

    // Disk 0 holds the current project: NO at ERASE OLD DATA? keeps it.
    ASSERT_NO_FATAL_FAILURE(ToKind(s, 0));
    ASSERT_TRUE(Step(s, "\r", 0, "INIT FOR WAVES?")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, "ERASE OLD DATA?")) << s.Seen();
    ASSERT_TRUE(Through(s, "\r", 0, "INIT CANCELLED")) << s.Seen();
    EXPECT_TRUE(s.program.WaitFor("INIT 0: CANCELLED", seconds(30)));
    ASSERT_NO_FATAL_FAILURE(Dismiss(s));

    // Disk 1 anew as an "!MORVU!" volume of 64 KB clusters, no waveforms.
    ASSERT_NO_FATAL_FAILURE(ToKind(s, 1));
    ASSERT_TRUE(Step(s, "\x1b[B", 1, "AUDIO:!MORVU!")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, "INIT FOR CLUSTER")) << s.Seen();
    ASSERT_TRUE(Step(s, "6\r", 0, "INIT FOR WAVES?")) << s.Seen();
    ASSERT_TRUE(Step(s, "n\r", 0, "ERASE OLD DATA?")) << s.Seen();
    ASSERT_TRUE(Through(s, "y\r", 0, "INIT COMPLETE")) << s.Seen() << s.program.Output();
    EXPECT_TRUE(s.program.WaitFor("INIT 1: COMPLETE", seconds(30)));
    ASSERT_NO_FATAL_FAILURE(Dismiss(s));
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  EXPECT_EQ(FsckFindings(Image(1)), std::vector<std::string>());
  EXPECT_NE(Label(Image(1)).find("Volume in drive : is !MORVU!"), std::string::npos)
      << Label(Image(1));
  for (char const* folder : {"::/AUDIO", "::/PROJECTS", "::/RECOVERY", "::/BACKUP"}) {
    ToolResult const listed = Mtools({"mdir", "-i", MtoolsImage(Image(1)), folder});
    EXPECT_EQ(listed.status, 0) << folder << "\n" << listed.out;
  }
  // Disk 0 is whole: sound, and everything it held is still there.
  EXPECT_EQ(FsckFindings(Image(0)), std::vector<std::string>());
  std::vector<std::string> const after = Listing(Image(0));
  for (std::string const& file : before)
    EXPECT_NE(std::find(after.begin(), after.end(), file), after.end()) << file;
}

TEST_F(InitDiskTest, ADiskThatFailsMidFormatSaysSoAndTheOtherIsUntouched) {
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  std::vector<std::string> const before = Listing(Image(0));
  ASSERT_FALSE(before.empty());
  // Writes to the first sectors of disk 1 fail from now on.
  WriteIni(TwoDisks(",fault=full:0-4095"));
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_NO_FATAL_FAILURE(ToKind(s, 1));
    ASSERT_TRUE(Step(s, "\r", 0, "INIT FOR WAVES?")) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, "ERASE OLD DATA?")) << s.Seen();
    ASSERT_TRUE(Step(s, "y\r", 0, "CAN'T INIT DISK")) << s.Seen() << s.program.Output();
    EXPECT_TRUE(s.program.WaitFor("CAN'T INIT DISK 1: err", seconds(30)));
    EXPECT_TRUE(s.panel.WaitLine(1, "PRESS ANY BUTTON", seconds(10))) << s.Seen();
    // The failed disk is not taken back: the disks stay unmounted.
    ASSERT_TRUE(Step(s, "\r", 1, "NO DISKS MOUNTED")) << s.Seen();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  EXPECT_EQ(FsckFindings(Image(0)), std::vector<std::string>());
  EXPECT_EQ(Listing(Image(0)), before);
}

// The computer's optical drive ("B") holding a DVD-RAM or a BD-RE that was
// never formatted: INIT DISK offers the kinds, formats the disc when asked and
// writes the volume; the disc then holds a FAT32 volume fsck.fat and mtools
// read, and the recorder mounts it (a second INIT DISK finds data on it).
TEST_F(InitDiskTest, AnUnformattedRewritableDiscIsFormattedAndGetsItsVolume) {
  struct Case {
    char const* profile;
    char const* question;
    unsigned long long blocks;  // what the recorder's format asks for
  };
  for (Case const c :
       {Case{"dvd-ram", "INIT DVD-RAM?", 2236704}, Case{"bd-re", "INIT BD-RE?", 11826176}}) {
    SCOPED_TRACE(c.profile);
    std::string const disc = machine.Path(std::string("disks/") + c.profile + ".img");
    std::filesystem::create_directories(machine.Path("disks"));
    { std::ofstream(disc, std::ios::binary).flush(); }
    machine.WriteFile(
        "home/config/settings/machine.ini",
        TwoDisks("", std::string("\nid8 = optical:") + c.profile + ".img," + c.profile));
    {
      Session s(machine.root);
      ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
      ASSERT_TRUE(Menu(s, {"DISK MENU", "INIT DISK"})) << s.Seen();
      ASSERT_TRUE(s.panel.WaitLineHas(0, "INIT DISK:", seconds(10))) << s.Seen();
      ASSERT_TRUE(Step(s, "b", 0, "INIT DISK:  B")) << s.Seen();
      ASSERT_TRUE(Step(s, "\r", 0, c.question)) << s.Seen() << s.program.Output();
      ASSERT_TRUE(Step(s, "y\r", 0, "INIT VOLUME FOR:")) << s.Seen() << s.program.Output();
      for (int i = 0; i < 6 && s.panel.Line(1).find("EXPORT:FAT32") == std::string::npos; i++)
        ASSERT_TRUE(Arrow(s, "\x1b[B")) << s.Seen();
      ASSERT_NE(s.panel.Line(1).find("EXPORT:FAT32"), std::string::npos) << s.Seen();
      ASSERT_TRUE(Step(s, "\r", 0, "DISK UNFORMATTED")) << s.Seen() << s.program.Output();
      ASSERT_TRUE(Through(s, "\r", 0, "INIT COMPLETE")) << s.Seen() << s.program.Output();
      EXPECT_TRUE(s.program.WaitFor("INIT B: COMPLETE", seconds(30)));
      EXPECT_EQ(s.program.Output().find("FORMAT FAILED"), std::string::npos);
      ASSERT_NO_FATAL_FAILURE(Dismiss(s));

      // Formatted and holding a volume now: the recorder mounts it and asks
      // before it erases; NO leaves it.
      ASSERT_TRUE(Menu(s, {"DISK MENU", "INIT DISK"})) << s.Seen();
      ASSERT_TRUE(Step(s, "b\r", 0, c.question)) << s.Seen();
      ASSERT_TRUE(Step(s, "y\r", 0, "INIT VOLUME FOR:")) << s.Seen();
      for (int i = 0; i < 6 && s.panel.Line(1).find("EXPORT:FAT32") == std::string::npos; i++)
        ASSERT_TRUE(Arrow(s, "\x1b[B")) << s.Seen();
      ASSERT_TRUE(Step(s, "\r", 0, "ERASE OLD DATA?")) << s.Seen() << s.program.Output();
      ASSERT_TRUE(Through(s, "\r", 0, "INIT CANCELLED")) << s.Seen();
      ASSERT_NO_FATAL_FAILURE(Dismiss(s));
      EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
    }
    // The drive's whole format, as FORMAT UNIT asked it.
    EXPECT_EQ(std::filesystem::file_size(disc), c.blocks * 2048);
    // The volume has no partition table on a disc: fsck.fat and mtools read
    // it whole (mtools past its check of the reserved sectors, as on every
    // recorder disk).
    ToolResult const checked = RunTool({"fsck.fat", "-n", disc});
    std::vector<std::string> findings = fsckfat::Findings(checked.out, fsckfat::ReadGeometry(disc));
    // The disc's volume names no information sector (FFFFh in the boot
    // sector); fsck.fat reads one all the same and finds it empty.
    unsigned char boot[64] = {};
    std::ifstream(disc, std::ios::binary).read(reinterpret_cast<char*>(boot), sizeof boot);
    if (boot[48] == 0xFF && boot[49] == 0xFF)
      std::erase_if(findings, [](std::string const& line) {
        return line.rfind("FSINFO sector has bad magic", 0) == 0 ||
               line.rfind("  Offset ", 0) == 0 || line == "  Auto-correcting it." ||
               line.rfind("Free cluster summary uninitialized", 0) == 0;
      });
    EXPECT_EQ(findings, std::vector<std::string>()) << checked.out;
    EXPECT_NE(checked.out.find("1 files"), std::string::npos) << checked.out;
    ToolResult const listed = RunTool({"env", "MTOOLS_SKIP_CHECK=1", "mdir", "-i", disc, "::/"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("Volume in drive : is FAT32"), std::string::npos) << listed.out;
  }
}

}  // namespace
}  // namespace init_disk_test
}  // namespace e2e
