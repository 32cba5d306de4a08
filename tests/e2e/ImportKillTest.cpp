// kill -9 while a WAV file imported from the panel is being written onto
// the audio disk. At the next start the disk passes fsck.fat, the project
// recorded before the import and its take are as they were, and the source
// file on the archive volume is untouched; the audio files the import had
// begun belong to no project, and space reclaim deletes them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/ImportSteps.h"
#include "tests/e2e/KillTest.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

class ImportKillTest : public KillTest {
 protected:
  ImportKillTest() : KillTest("impkill") {}
  void Machine(std::string const& output) { WriteIni(MachineIni("counter", output)); }
  // What the sparse disk image holds on the host.
  long long DiskBytes() const {
    struct stat st {};
    return ::stat(Image().c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
  }
};

TEST_F(ImportKillTest, AKillDuringAnImportLeavesTheDiskAndProjectAsTheyWere) {
  // A take on tracks 1-2, saved on the way out.
  Machine("null");
  std::map<std::string, Take> before;
  std::string project;
  ASSERT_NO_FATAL_FAILURE(SaveATake(1, 2, 3, seconds(20), &before, &project));
  // The import goes ahead without showing its size first.
  ASSERT_TRUE(SetPrefsValue(machine.root, "ShowSize", 0));

  // Four minutes of CD audio on the archive volume D: (a folder of the
  // machine root); the import converts it to the project's rate, which
  // keeps it busy for seconds.
  std::string const source = machine.Path("volumes/ARCHIVE/IMPORTS/T03 long.wav");
  std::string sourceBytes;
  ASSERT_NO_FATAL_FAILURE(ImportSource(source, 240, &sourceBytes));
  ASSERT_GT(sourceBytes.size(), 40'000'000u);

  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(ImportUpToItsStart(s, "IMPORTS")) << s.Seen() << s.program.Output();
    size_t const logged = s.program.Output().size();
    long long const written = DiskBytes();
    ASSERT_TRUE(s.program.Type("\r")) << s.Seen();
    // The audio is on its way (the disk image has grown by a few
    // megabytes, of some fifty), the import far from done.
    ASSERT_TRUE(s.program.WaitFor("Import T03 long.wav for tracks 3-4", seconds(20)))
        << s.program.Output().substr(logged) << s.Seen();
    ASSERT_TRUE(WaitUntil([&] { return DiskBytes() > written + (8 << 20); }, seconds(30)))
        << s.program.Output().substr(logged);
    std::string const log = s.program.Output().substr(logged);
    ASSERT_EQ(log.find("Import Stopping"), std::string::npos) << log;
    ASSERT_EQ(s.panel.Line(0).find("IMPORT COMPLETE"), std::string::npos) << s.Seen();
    s.program.Kill();
  }

  // The next start: the import had not marked the disk open (it records
  // nothing), should it ask, the questions are answered to mount it. The
  // recorder comes up on the project the import had begun.
  {
    Session s(machine.root);
    ASSERT_TRUE(s.UpMountingUnclosed());
    EXPECT_TRUE(s.program.WaitFor("***Loaded project 2", seconds(30))) << s.program.Output();
    EXPECT_FALSE(s.program.Saw("FILE NOT FOUND")) << s.program.Output();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
  }
  // The kill can fall between the import's growing a file and its entry's
  // new size: fsck.fat may then find the import's own files shorter in
  // their entries than in their chains (and the free count off by those
  // clusters), never a take's file. Space reclaim removes them (below).
  for (std::string const& finding : FsckFindings(Image()))
    for (auto const& [name, take] : before)
      EXPECT_EQ(finding.find(name), std::string::npos) << "a take's file: " << finding;
  // The project of the take is as it was, and so are its files; what the
  // import wrote is in files of their own, which no project uses.
  ExpectAsSaved(before, project, "the take's project changed");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(ReadAll(source) == sourceBytes) << "the source file changed";

  // Space reclaim deletes them, and only them.
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(Menu(s, {"DISK MENU", "RECLAIM SPACE"})) << s.Seen();
    ASSERT_TRUE(Step(s, "y\r", 0, "DELETE UNDO?")) << s.Seen();
    ASSERT_TRUE(Step(s, "n\r", 0, "ARE YOU SURE?")) << s.Seen();
    ASSERT_TRUE(s.program.Type("y\r")) << s.Seen();
    ASSERT_TRUE(s.program.WaitFor("Reclaiming space ...", seconds(10))) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(60))) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
  }
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>());
  std::map<std::string, Take> const reclaimed = Takes();
  EXPECT_EQ(reclaimed.size(), before.size()) << ListVolume(Image()).out;
  for (auto const& [name, take] : before) {
    SCOPED_TRACE(name);
    ASSERT_EQ(reclaimed.count(name), 1u) << ListVolume(Image()).out;
    EXPECT_EQ(reclaimed.at(name).blocks, take.blocks);
  }
}

}  // namespace
}  // namespace e2e
