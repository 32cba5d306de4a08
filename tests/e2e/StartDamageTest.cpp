// Damage the recorder finds at start-up: a disk image cut short, both
// copies of the system record damaged, a damaged preferences file. Each is
// told on the LCD and in the log, and nothing is written over it before
// the user has read it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"

namespace e2e {
namespace start_damage_test {
namespace {

class StartDamageTest : public MachineRootTest {
 protected:
  StartDamageTest() : MachineRootTest("e2e-damage", MachineIni("counter", "null")) {}
  void SetUp() override {
    MachineRootTest::SetUp();
    if (HasFatalFailure()) return;
    // A first start makes the disk and the records.
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
};

using testsupport::Le32;

std::string ReadAt(std::string const& image, uint64_t offset, size_t n) {
  std::string b(n, '\0');
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(b.data(), static_cast<std::streamsize>(n));
  return b;
}

// The file's entry in its folder says it holds half its bytes, as a write
// cut short leaves it (the folder's first cluster, as mtools finds it).
void CutInHalf(std::string const& image, char const* folder, char const* entry) {
  std::string const mbr = ReadAt(image, 0, 512);
  uint64_t const part = Le32(mbr, 0x1C6);
  std::string const boot = ReadAt(image, part * 512, 512);
  uint64_t const reserved =
      static_cast<unsigned char>(boot[14]) | static_cast<unsigned char>(boot[15]) << 8;
  uint64_t const perCluster = static_cast<unsigned char>(boot[13]);
  uint64_t const data = part + reserved + 2 * uint64_t{Le32(boot, 36)};
  ToolResult const fat = Mtools({"mshowfat", "-i", MtoolsImage(image), folder});
  size_t const open = fat.out.find('<');
  ASSERT_NE(open, std::string::npos) << fat.out;
  uint64_t const cluster = std::stoull(fat.out.substr(open + 1));
  uint64_t const at = (data + (cluster - 2) * perCluster) * 512;
  std::string dir = ReadAt(image, at, perCluster * 512);
  size_t const found = dir.find(entry);
  ASSERT_NE(found, std::string::npos) << folder;
  ASSERT_EQ(found % 32, 0u);
  uint32_t const size = Le32(dir, found + 28);
  ASSERT_GT(size, 64u);
  uint32_t const half = size / 2;
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at + found + 28));
  for (int i = 0; i < 4; ++i) f.put(static_cast<char>((half >> (8 * i)) & 0xFF));
}

std::string DiskFile(std::string const& image, char const* file, std::string const& scratch) {
  if (Mtools({"mcopy", "-o", "-n", "-i", MtoolsImage(image), file, scratch}).status != 0) return "";
  return ReadAll(scratch);
}

TEST_F(StartDamageTest, DamagedPrefsAndSystemAreToldBeforeDefaultsAreSavedOverThem) {
  std::string const scratch = machine.Path("scratch.bin");
  // Both copies of the system record cut short; the preferences garbage.
  char const* const systems[] = {"::/PROJECTS/SYSTEM.BIN", "::/RECOVERY/SYSTEM.BIN"};
  for (char const* folder : {"::/PROJECTS", "::/RECOVERY"})
    CutInHalf(Image(), folder, "SYSTEM  BIN");
  std::string junk;
  for (int i = 0; i < 600; ++i) junk += static_cast<char>((i * 73 + 11) & 0xFF);
  machine.WriteFile("PREFS.TXT", junk);
  std::string const systemBefore = DiskFile(Image(), systems[0], scratch);
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Started()) << s.program.Output();
    ASSERT_TRUE(s.panel.WaitLine(0, "PREFS DAMAGED   ", seconds(30)))
        << s.Seen() << s.program.Output();
    EXPECT_TRUE(s.panel.WaitLine(1, "DEFAULTS USED   ", seconds(5))) << s.Seen();
    // Nothing is written over the damaged files while the LCD tells it.
    EXPECT_EQ(ReadAll(machine.Path("PREFS.TXT")), junk);
    EXPECT_TRUE(s.program.Saw("Can't load C:\\PREFS.TXT")) << s.program.Output();
    ASSERT_TRUE(s.panel.Key(kStop)) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(0, "SYSTEM DAMAGED  ", seconds(10)))
        << s.Seen() << s.program.Output();
    EXPECT_EQ(DiskFile(Image(), systems[0], scratch), systemBefore);
    EXPECT_TRUE(s.program.Saw("System record damaged and its copy too")) << s.program.Output();
    ASSERT_TRUE(s.panel.Key(kStop)) << s.Seen();
    ASSERT_TRUE(s.StartupComplete()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(10))) << s.Seen();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  // Told: the defaults in use are saved in the files' place.
  EXPECT_NE(PrefsValue(machine.root, "SaveStateDelay"), "");
  EXPECT_NE(DiskFile(Image(), systems[0], scratch), systemBefore);
  // And the next start reads them without a word.
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    EXPECT_FALSE(s.program.Saw("DAMAGED")) << s.program.Output();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
}

// A record file a crash left as zeros (its clusters given to it, never
// written) is damage, not another system's file: the recovery copy is read
// in its place, or, with both copies so, defaults; the disk mounts either
// way and the LCD tells what was found. Nothing good is written over.
TEST_F(StartDamageTest, RecordFilesOfZerosAreToldAsDamageAndTheirCopiesRead) {
  std::string const scratch = machine.Path("scratch.bin");
  // A take, so that the project has files of its own.
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.LocateZero()) << s.Seen();
    ASSERT_TRUE(s.Arm(1, 2)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen() << s.program.Output();
    ASSERT_TRUE(s.WaitPosition(1, seconds(20))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  std::string const pristine = machine.Path("pristine.img");
  ASSERT_EQ(RunTool({"cp", "--sparse=always", Image(), pristine}).status, 0);
  std::string const project = DiskFile(Image(), "::/RECOVERY/PROJ01.BIN", scratch);
  ASSERT_GT(project.size(), 64u);

  struct Case {
    char const* what;
    std::vector<char const*> zeroed;
    char const* line0;
    char const* line1;
    char const* logged;
  } const cases[] = {
      {"project",
       {"::/PROJECTS/PROJ01.BIN"},
       "PROJECT DAMAGED ",
       "ITS COPY LOADED ",
       "Project 1 damaged: its recovery copy read in its place"},
      {"system",
       {"::/PROJECTS/SYSTEM.BIN"},
       "SYSTEM DAMAGED  ",
       "ITS COPY LOADED ",
       "System record damaged: its recovery copy read in its place"},
      {"both system copies",
       {"::/PROJECTS/SYSTEM.BIN", "::/RECOVERY/SYSTEM.BIN"},
       "SYSTEM DAMAGED  ",
       "DEFAULTS USED   ",
       "System record damaged and its copy too"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(RunTool({"cp", "--sparse=always", pristine, Image()}).status, 0);
    std::vector<std::string> damaged;
    for (char const* file : c.zeroed) {
      std::string const whole = DiskFile(Image(), file, scratch);
      ASSERT_GT(whole.size(), 64u) << file;
      damaged.emplace_back(whole.size(), '\0');
      std::ofstream(scratch, std::ios::binary | std::ios::trunc) << damaged.back();
      ASSERT_EQ(Mtools({"mcopy", "-o", "-i", MtoolsImage(Image()), scratch, file}).status, 0);
    }
    Session s(machine.root);
    ASSERT_TRUE(s.Started()) << s.program.Output();
    ASSERT_TRUE(WaitUntil(
        [&] {
          s.DismissRecoveryNotice();
          return s.panel.Line(0) == c.line0;
        },
        seconds(30)))
        << s.Seen() << s.program.Output();
    EXPECT_TRUE(s.panel.WaitLine(1, c.line1, seconds(5))) << s.Seen();
    EXPECT_TRUE(s.program.Saw(c.logged)) << s.program.Output();
    EXPECT_FALSE(s.program.Saw("WRONG OP SYS")) << s.program.Output();
    // While the LCD tells it, the damaged files are as they were.
    for (size_t i = 0; i < damaged.size(); ++i)
      EXPECT_EQ(DiskFile(Image(), c.zeroed[i], scratch), damaged[i]) << c.zeroed[i];
    ASSERT_TRUE(s.panel.Key(kStop)) << s.Seen();
    ASSERT_TRUE(s.StartupComplete()) << s.program.Output() << s.Seen();
    // The disk is mounted, the project with its take the one loaded.
    ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(10))) << s.Seen();
    EXPECT_TRUE(s.program.Saw("***Loaded project 1\n")) << s.program.Output();
    EXPECT_FALSE(s.program.Saw("***Loaded project 999")) << s.program.Output();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(DiskFile(Image(), "::/RECOVERY/PROJ01.BIN", scratch), project);
  }
}

// A preferences file cut in half (a write cut short) is not taken for a
// whole one: it is told, and kept until the user has read that.
TEST_F(StartDamageTest, APrefsFileCutInHalfIsToldAndKeptUntilRead) {
  std::string const whole = ReadAll(machine.Path("PREFS.TXT"));
  ASSERT_GT(whole.size(), 1000u);
  std::string const half = whole.substr(0, whole.size() / 2);
  machine.WriteFile("PREFS.TXT", half);
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Started()) << s.program.Output();
    ASSERT_TRUE(s.panel.WaitLine(0, "PREFS DAMAGED   ", seconds(30)))
        << s.Seen() << s.program.Output();
    EXPECT_TRUE(s.panel.WaitLine(1, "DEFAULTS USED   ", seconds(5))) << s.Seen();
    EXPECT_TRUE(s.program.Saw("Can't load C:\\PREFS.TXT")) << s.program.Output();
    EXPECT_EQ(ReadAll(machine.Path("PREFS.TXT")), half);
    ASSERT_TRUE(s.panel.Key(kStop)) << s.Seen();
    ASSERT_TRUE(s.StartupComplete()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(10))) << s.Seen();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  // Told: the defaults in use are saved whole in its place.
  std::string const saved = ReadAll(machine.Path("PREFS.TXT"));
  EXPECT_NE(saved, half);
  EXPECT_NE(saved.find("END=Prefs"), std::string::npos) << saved.substr(saved.size() / 2);
}

// An image cut short (its file system says 8 GB, the file holds 64 MB) is
// no disk to mount: the start says it cannot mount it, and it is left as
// it was.
TEST_F(StartDamageTest, AnImageShorterThanItsFileSystemIsNotMounted) {
  ASSERT_EQ(RunTool({"truncate", "-s", "64M", Image()}).status, 0);
  std::string const before = machine.Path("before.img");
  ASSERT_EQ(RunTool({"cp", "--sparse=always", Image(), before}).status, 0);
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Started()) << s.program.Output();
    ASSERT_TRUE(s.panel.WaitLine(0, "CAN'T MOUNT DISK", seconds(30)))
        << s.Seen() << s.program.Output();
    EXPECT_TRUE(s.program.Saw("the disk is cut short")) << s.program.Output();
    ASSERT_TRUE(s.Answer(0)) << s.Seen();
    ASSERT_TRUE(s.StartupComplete()) << s.program.Output();
    ASSERT_TRUE(s.panel.WaitLine(1, "NO DISKS MOUNTED", seconds(10))) << s.Seen();
    EXPECT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  EXPECT_EQ(RunTool({"cmp", "-s", Image(), before}).status, 0) << "the image was written";
}

}  // namespace
}  // namespace start_damage_test
}  // namespace e2e
