// The recovery files of a take cut short by kill -9, saved for support from
// the panel: the next start asks "UNSAVED DATA:", RECOVER leaves the disk
// unmounted and "SAVE TO:" zips the record-recovery copies into a folder of
// the system disk's drive that keeps them. unzip reads the zip back, every copy as the system disk
// keeps it, the killed run's copy of the audio folder among them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "tests/e2e/Session.h"
#include "tests/e2e/UnclosedStart.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace recovery_files_save_test {
namespace {

namespace fsys = std::filesystem;

// The program's terminal key RETURN is ENTER.
constexpr char kEnterKey[] = "\r";

// Every file below the folder, by its path there, with what it holds.
std::map<std::string, std::string> Files(std::string const& folder) {
  std::map<std::string, std::string> files;
  if (!fsys::is_directory(folder)) return files;
  for (auto const& e : fsys::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[fsys::relative(e.path(), folder).string()] = ReadAll(e.path().string());
  return files;
}

TEST(RecoveryFilesSaveTest, RecoverAfterAKillZipsTheCopiesIntoAFolder) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("cftsave"));
  machine.WriteFile("home/config/settings/machine.ini", MachineIni("counter", "null"));
  std::string const cft = machine.Path("volumes/ARCHIVE/System Files/CFT_MORVU");

  // A take, killed while it records.
  ASSERT_EQ(RecordAndKill(machine.root), "");
  std::set<std::string> killedRun;
  for (auto const& [name, data] : Files(cft))
    if (name.find("/directories/") != std::string::npos) killedRun.insert(name);
  ASSERT_FALSE(killedRun.empty());
  fsys::create_directories(machine.Path("volumes/ARCHIVE/SUPPORT"));

  Session s(machine.root);
  ASSERT_TRUE(s.Started()) << s.program.Output();
  ASSERT_TRUE(WaitUntil(
      [&] {
        s.DismissRecoveryNotice();
        return s.panel.Line(0) == "UNSAVED DATA:   ";
      },
      seconds(60)))
      << s.Seen() << s.program.Output();
  // This start's mount writes no copies of its own before the answer.
  std::set<std::string> atQuestion;
  for (auto const& [name, data] : Files(cft))
    if (name.find("/directories/") != std::string::npos) atQuestion.insert(name);
  EXPECT_EQ(atQuestion, killedRun);
  ASSERT_TRUE(s.Answer(0));  // RECOVER
  ASSERT_TRUE(s.panel.WaitLine(0, "SAVE TO:        ", seconds(30))) << s.Seen();
  // The chooser lists its drives once its scan is over.
  ASSERT_TRUE(WaitUntil([&] { return s.panel.Line(1).find(':') == 1; }, seconds(30))) << s.Seen();
  EXPECT_FALSE(s.program.Saw("CFT: no recovery folder"));
  ASSERT_TRUE(unclosed_start::DownTo(s, "D:ARCHIVE")) << s.Seen();
  ASSERT_TRUE(s.program.Type(kEnterKey));
  ASSERT_TRUE(s.panel.WaitLine(0, "SELECT FOLDER:  ", seconds(20))) << s.Seen();
  ASSERT_TRUE(unclosed_start::DownTo(s, "SUPPORT")) << s.Seen();
  ASSERT_TRUE(s.program.Type(kEnterKey));
  ASSERT_TRUE(s.panel.WaitLineHas(0, " FLS/", seconds(10))) << s.Seen();
  // The disk is let go, the killed run's copies kept.
  std::map<std::string, std::string> const kept = Files(cft);
  std::set<std::string> folders;
  for (auto const& [name, data] : kept)
    if (name.find("/directories/") != std::string::npos) folders.insert(name);
  EXPECT_EQ(folders, killedRun);
  ASSERT_TRUE(s.program.Type(kEnterKey));  // YES
  ASSERT_TRUE(s.panel.WaitLine(0, "CONTACT SUPPORT ", seconds(60)))
      << s.Seen() << s.program.Output();

  std::string const zip = machine.Path("volumes/ARCHIVE/SUPPORT/CFT_MORVU.ZIP");
  EXPECT_EQ(RunTool({"unzip", "-t", zip}).status, 0);
  std::set<std::string> listed;
  for (std::string const& line : Lines(RunTool({"unzip", "-Z1", zip}).out))
    if (!line.empty() && line.back() != '/') listed.insert(line);
  std::set<std::string> names;
  for (auto const& [name, data] : kept) {
    names.insert(name);
    EXPECT_EQ(RunTool({"unzip", "-p", zip, name}).out, data) << name;
  }
  EXPECT_EQ(listed, names);
  EXPECT_FALSE(names.empty());
  EXPECT_EQ(Files(cft), kept);
  s.program.Kill();
  machine.Remove();
}

}  // namespace
}  // namespace recovery_files_save_test
}  // namespace e2e
