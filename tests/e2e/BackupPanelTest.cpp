// BACKUP and RESTORE from the front panel of the real program, on its own
// broadcast-wave audio disk: a take recorded from the counter input goes
// to the simulated tape (the wizard from "BACKUP TO:" to the run), GNU tar
// lists the set and every take, and the project restored from the tape
// brings back files whose samples equal the takes' sample for sample, as
// libsndfile reads both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TapeBackup.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

class BackupPanelTest : public MachineRootTest {
 protected:
  BackupPanelTest() : MachineRootTest("e2e-backup", TapeMachineIni()) {}
  // ENTER on every question until the run's end shows `done`.
  static bool RunTo(Session& s, std::string const& done) {
    return WaitUntil(
        [&] {
          std::string const top = s.panel.Line(0), second = s.panel.Line(1);
          if (top.find(done) != std::string::npos) return true;
          char const* answer = nullptr;
          if (second.find("PROCEED?") == 0 || top.find("BACKUP MODE:") == 0)
            answer = "\r";
          else if (top.find("ERASE") == 0 || top.find("OVERWRITE") == 0)
            answer = "y\r";
          // An answer once, until the question has gone.
          if (answer != nullptr && s.program.Type(answer)) {
            WaitUntil([&] { return s.panel.Line(0) != top || s.panel.Line(1) != second; },
                      seconds(5));
          }
          return s.panel.Line(0).find(done) != std::string::npos;
        },
        seconds(120));
  }
  // Each audio file of the disk read by libsndfile, by name.
  std::vector<std::pair<std::string, std::vector<int32_t>>> Takes(std::string const& audio) {
    std::vector<std::pair<std::string, std::vector<int32_t>>> out;
    std::string const scratch = machine.Path("take.wav");
    for (std::string const& file : AudioFiles(audio)) {
      EXPECT_EQ(Mtools({"mcopy", "-o", "-i", MtoolsImage(audio), file, scratch}).status, 0);
      out.emplace_back(file.substr(file.rfind('/') + 1), ReadWav24(scratch));
    }
    return out;
  }
};

TEST_F(BackupPanelTest, ATakeGoesToTapeAndComesBackSampleForSample) {
  std::string const audio = machine.Path("disks/audio0.img");
  std::string const tape = machine.Path("disks/backup.tap");
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Take(1, 2, 2, seconds(20)));

    ASSERT_NO_FATAL_FAILURE(OntoTape(s, "BACKUP", "BACKUP TO:", "BACKUP PROJ:"));
    ASSERT_TRUE(TapeStep(s, "\x1b[A", 1, "CURRENT PROJECT")) << s.Seen();
    ASSERT_TRUE(TapeStep(s, "\r", 0, "BACKUP MODE:")) << s.Seen();
    // The size question counts the takes, not only the project files.
    std::string const log = s.program.Output();
    EXPECT_EQ(log.find("No audio selected"), std::string::npos);
    ASSERT_TRUE(RunTo(s, "BACKUP COMPLETE")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(TapeStep(s, "\r", 1, "LOC:")) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  std::vector<std::pair<std::string, std::vector<int32_t>>> const takes = Takes(audio);
  ASSERT_EQ(takes.size(), 2u) << ListVolume(audio).out;
  std::string const tar = machine.Path("data.tar");
  std::ofstream(tar, std::ios::binary) << TapeData(tape);
  ToolResult const listed = RunTool({"tar", "-tif", tar});
  ASSERT_EQ(listed.status, 0) << listed.out;
  for (char const* name : {"!TAPE.000", "DSET00.TXT", "PROJ01.TXT"})
    EXPECT_NE(listed.out.find(name), std::string::npos) << name << "\n" << listed.out;
  for (auto const& [name, samples] : takes) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(listed.out.find(lower), std::string::npos) << lower << "\n" << listed.out;
    EXPECT_FALSE(samples.empty()) << name;
  }

  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_NO_FATAL_FAILURE(OntoTape(s, "RESTORE", "RESTORE FROM:", "RESTORE PROJ:"));
    ASSERT_TRUE(UpToAllProjects(s)) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(RunTo(s, "RESTORE COMPLETE")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(TapeStep(s, "\r", 1, "LOC:")) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  // The restored files are new ones beside the takes (a restore makes its
  // files anew), each holding one take's samples and counting no more.
  std::vector<std::pair<std::string, std::vector<int32_t>>> const after = Takes(audio);
  ASSERT_EQ(after.size(), 4u) << ListVolume(audio).out;
  std::vector<std::vector<int32_t>> restored;
  for (auto const& [name, samples] : after) {
    bool old = false;
    for (auto const& take : takes) old = old || take.first == name;
    if (!old) restored.push_back(samples);
  }
  ASSERT_EQ(restored.size(), takes.size());
  for (auto const& [name, samples] : takes) {
    bool found = false;
    for (auto& copy : restored)
      if (!found && !samples.empty() && copy.size() == samples.size() &&
          std::equal(samples.begin(), samples.end(), copy.begin())) {
        found = true;
        copy.clear();  // each restored file stands for one take
      }
    EXPECT_TRUE(found) << name;
  }
  EXPECT_TRUE(FsckFindings(audio).empty());
}

}  // namespace
}  // namespace e2e
