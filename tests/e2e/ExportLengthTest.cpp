// A track exported with FILL GAPS ONLY is as long as its audio: a take
// that stops inside a cluster, and a short file imported, come back from
// the export sample for sample, with nothing after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/ImportSteps.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace export_length_test {
namespace {

namespace fs = std::filesystem;

class ExportLengthTest : public MachineRootTest {
 protected:
  ExportLengthTest() : MachineRootTest("explen", MachineIni("counter", "null")) {}

  // The samples of every audio file on the recorder's disk.
  std::vector<std::vector<int32_t>> Takes() const {
    std::vector<std::vector<int32_t>> takes;
    std::string const copy = machine.Path("take.wav");
    for (std::string const& file : AudioFiles(Image()))
      if (Mtools({"mcopy", "-o", "-i", MtoolsImage(Image()), file, copy}).status == 0)
        takes.push_back(ReadWav24(copy));
    return takes;
  }

  // The wave files an export left under D:, by name.
  std::vector<std::string> Exported() const {
    std::vector<std::string> files;
    for (auto const& e : fs::recursive_directory_iterator(machine.Path("volumes/ARCHIVE")))
      if (e.path().parent_path().filename() == "Audio Files" &&
          e.path().parent_path().parent_path().filename().string().find("_EXPORT") !=
              std::string::npos)
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

// From the main screen: every track of the project exported in mono as
// WAV to the top folder of D:, filling gaps only, until EXPORT COMPLETE.
void ExportToArchive(Session& s) {
  ASSERT_TRUE(Menu(s, {"FILE MENU", "EXPORT"})) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLineHas(1, "STEREO", seconds(20))) << s.Seen();
  ASSERT_TRUE(Step(s, "m\r", 0, "FILE FORMAT:")) << s.Seen();
  ASSERT_TRUE(Step(s, "\r", 0, "EXPORT TO:")) << s.Seen();
  ASSERT_TRUE(TypeUntil(s, "\x1b[A", 1, "D:ARCHIVE") || TypeUntil(s, "\x1b[B", 1, "D:ARCHIVE"))
      << s.Seen();
  ASSERT_TRUE(Step(s, "\r", 0, "SELECT FOLDER:")) << s.Seen();
  ASSERT_TRUE(Step(s, "\r", 0, "TIME RANGE:")) << s.Seen();
  ASSERT_TRUE(Step(s, "\r", 0, "FILL SILENCE:")) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLineHas(1, "FILL GAPS ONLY", seconds(10))) << s.Seen();
  ASSERT_TRUE(Step(s, "\r", 0, "EXPORT:   TRACKS")) << s.Seen();
  ASSERT_TRUE(Step(s, "a\r", 0, "EXPORT NAME:")) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  // The size to write is confirmed where it is asked (YES preselected).
  bool const done = WaitUntil(
      [&] {
        if (s.panel.Line(1).find("PROCEED?") == 0) s.program.Type("\r");
        return s.panel.Line(0).find("EXPORT COMPLETE") != std::string::npos;
      },
      seconds(60));
  ASSERT_TRUE(done) << s.Seen() << s.program.Output();
  ASSERT_TRUE(Step(s, "\r", 1, "LOC:")) << s.Seen();
}

TEST_F(ExportLengthTest, ATakeAndAShortImportExportAsLongAsTheyAre) {
  // A take of about two seconds on track 1: it stops wherever the stop
  // finds it, inside a cluster.
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Take(1, 1, 2, seconds(20)));
    ASSERT_NO_FATAL_FAILURE(ExportToArchive(s));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  std::vector<std::vector<int32_t>> const takes = Takes();
  ASSERT_EQ(takes.size(), 1u) << ListVolume(Image()).out;
  std::vector<std::string> files = Exported();
  ASSERT_EQ(files.size(), 1u);
  ToolResult const frames = RunTool({"soxi", "-s", files[0]});
  EXPECT_EQ(frames.out, std::to_string(takes[0].size()) + "\n") << files[0];
  EXPECT_TRUE(ReadWav24(files[0]) == takes[0]) << files[0];
  fs::remove_all(fs::path(files[0]).parent_path().parent_path());

  // 12,000 samples of a ramp in the project's format, imported into a
  // project of their own, then exported.
  std::string const folder = machine.Path("volumes/ARCHIVE/SHORT");
  fs::create_directories(folder);
  ToolResult const sox =
      RunTool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", folder + "/SHORT.WAV", "synth",
               "12000s", "sine", "440", "vol", "0.5"});
  ASSERT_EQ(sox.status, 0) << sox.out;
  std::vector<int32_t> const source = ReadWav24(folder + "/SHORT.WAV");
  ASSERT_EQ(source.size(), 12000u);
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(Menu(s, {"FILE MENU", "IMPORT"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(0, "IMPORT FROM:", seconds(10))) << s.Seen();
    ASSERT_TRUE(TypeUntil(s, "\x1b[B", 1, "D:ARCHIVE") || TypeUntil(s, "\x1b[A", 1, "D:ARCHIVE"))
        << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(WaitUntil([&] { return s.panel.Line(0).find("IMPORT FROM:") == std::string::npos; },
                          seconds(10)))
        << s.Seen();
    ASSERT_TRUE(TypeUntil(s, "\x1b[B", 1, "SHORT", 60)) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    if (s.panel.WaitLineHas(0, "IMPORT TO:", seconds(3))) {
      ASSERT_TRUE(Step(s, "p\r", 0, "IMPORT FILES:")) << s.Seen();
    }
    ASSERT_TRUE(s.panel.WaitLine(0, "IMPORT FILES:   ", seconds(10))) << s.Seen();
    ASSERT_TRUE(Step(s, "\r", 0, "PCM 48/24 FORMAT")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(s.program.Type("a\r"));
    bool const imported = WaitUntil(
        [&] {
          if (s.panel.Line(1).find("PROCEED?") == 0) s.program.Type("\r");
          return s.program.Saw("IMPORT COMPLETE");
        },
        seconds(60));
    ASSERT_TRUE(imported) << s.Seen() << s.program.Output();
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (s.panel.Line(1).find(kMainStatus) == 0) return true;
          s.program.Type("\r");
          return s.panel.WaitLine(1, kMainStatus, seconds(1));
        },
        seconds(20)))
        << s.Seen();
    ASSERT_NO_FATAL_FAILURE(ExportToArchive(s));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  files = Exported();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(RunTool({"soxi", "-s", files[0]}).out, "12000\n") << files[0];
  EXPECT_TRUE(ReadWav24(files[0]) == source) << files[0];
}

}  // namespace
}  // namespace export_length_test
}  // namespace e2e
