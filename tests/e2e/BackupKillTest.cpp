// kill -9 in the middle of a backup to the simulated tape, started from the
// panel of the real program. At the next start the audio disk passes
// fsck.fat, its project file and every take's samples are as they were;
// the tape's catalogue is readable by GNU tar, and a set it lists was
// written whole (every take extracted by tar without a short read).
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/KillTest.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/e2e/TapeBackup.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

class BackupKillTest : public KillTest {
 protected:
  BackupKillTest() : KillTest("e2e-backup-kill", TapeMachineIni()) {}
};

TEST_F(BackupKillTest, AKillDuringATapeBackupLeavesTheDiskAndACatalogueOfWholeSets) {
  std::map<std::string, Take> before;
  std::string project;
  ASSERT_NO_FATAL_FAILURE(SaveATake(1, 2, 8, seconds(30), &before, &project));

  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_NO_FATAL_FAILURE(OntoTape(s, "BACKUP", "BACKUP TO:", "BACKUP PROJ:"));
    ASSERT_TRUE(TapeStep(s, "\x1b[A", 1, "CURRENT PROJECT")) << s.Seen();
    ASSERT_TRUE(TapeStep(s, "\r", 0, "BACKUP MODE:")) << s.Seen();
    size_t const logged = s.program.Output().size();
    // Every question answered until the set's project file is on the tape:
    // the takes follow it.
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (s.program.Output().find("BACKUP PROJ01.TXT", logged) != std::string::npos)
            return true;
          std::string const top = s.panel.Line(0);
          if (s.panel.Line(1).find("PROCEED?") == 0 || top.find("BACKUP MODE:") == 0)
            s.program.Type("\r");
          else if (top.find("ERASE") == 0 || top.find("OVERWRITE") == 0)
            s.program.Type("y\r");
          WaitUntil([&] { return false; }, std::chrono::milliseconds(50));
          return false;
        },
        seconds(120)))
        << s.Seen() << s.program.Output().substr(logged);
    s.program.Kill();
  }

  {
    Session s(machine.root);
    ASSERT_TRUE(s.UpMountingUnclosed());
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
  }
  // The audio disk: sound, the project file and every take as they were
  // (the backup changes only the takes' archive marks).
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>());
  ExpectAsSaved(before, project, "the project file changed");
  if (HasFatalFailure()) return;

  // The tape: a catalogue GNU tar reads; a set it lists is whole on the
  // data partition.
  std::string const tape = machine.Path("disks/backup.tap");
  std::string const catalogue = TapeData(tape + ".p1");
  if (catalogue.empty()) return;  // killed before the tape was first written
  std::string const cat = machine.Path("cat.tar");
  std::ofstream(cat, std::ios::binary) << catalogue;
  ToolResult const listed = RunTool({"tar", "-tif", cat});
  ASSERT_EQ(listed.status, 0) << listed.out;
  if (listed.out.find("DSET00.TXT") == std::string::npos) return;
  std::string const data = machine.Path("data.tar");
  std::ofstream(data, std::ios::binary) << TapeData(tape);
  for (auto const& [name, take] : before) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ToolResult const got = RunTool({"tar", "-xiOf", data, lower});
    EXPECT_EQ(got.status, 0) << lower << "\n" << got.out.substr(0, 400);
  }
}

}  // namespace
}  // namespace e2e
