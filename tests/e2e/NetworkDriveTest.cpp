// The network drive N from the front panel of the real program, on a
// pyftpdlib server on loopback that the test starts: the server settings
// typed on the panel, the login asked once, a project backed up to the
// server and restored, its tracks exported there, a file of the server's
// imported and the server browsed; every file judged in the server's own
// folder. A server killed in the
// middle of a backup and started again leaves the drive usable, and the
// login is never in the clear in a log, a command line or a file.
#include "tests/e2e/NetworkDrive.h"

namespace e2e {
namespace netdrive {
namespace {

class NetworkDriveTest : public NetworkDriveFixture {
 protected:
  static void SetUpTestSuite() { OpenSuite(FtpKind::Pyftpdlib); }
  static void TearDownTestSuite() { CloseSuite(); }
};

TEST_F(NetworkDriveTest, TheServerIsSetOnThePanelAndBrowsedAfterOneLogin) { SetServerAndBrowse(); }

TEST_F(NetworkDriveTest, AProjectIsBackedUpToTheServerAndRestored) { BackUpAndRestore(); }

// Every track exported to the server from the panel: one wave file a
// track in the server's folder, read by soxi and libsndfile, each holding
// a take's samples from its start.
TEST_F(NetworkDriveTest, TracksAreExportedToTheServer) {
  Session& s = S();
  ASSERT_TRUE(Menu(s, {"FILE MENU", "EXPORT"})) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLineHas(1, "STEREO", seconds(20))) << s.Seen();
  ASSERT_TRUE(s.program.Type("m\r"));
  ASSERT_TRUE(RunTo(s, "EXPORT TO:", seconds(30))) << s.Seen();
  ASSERT_TRUE(ToDrive("N:")) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  ASSERT_TRUE(PastLogin("TIME RANGE:")) << s.Seen() << s.program.Output();
  EXPECT_EQ(shared->loginsAsked, 1) << "the login is held";
  ASSERT_TRUE(Until("a\r", 0, "FILL SILENCE:")) << s.Seen();
  // Gaps filled only (what it offers first): nothing before or after a
  // take, so each file starts with a take's samples.
  ASSERT_TRUE(s.panel.WaitLineHas(1, "FILL GAPS ONLY", seconds(10))) << s.Seen();
  // The track step opens on the tracks chosen last (none, or an earlier
  // edit's): ALL is chosen by its letter, so ENTER never meets an empty
  // choice.
  ASSERT_TRUE(Until("\r", 0, "EXPORT:   TRACKS")) << s.Seen();
  ASSERT_TRUE(Until("a\r", 0, "EXPORT NAME:")) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  ASSERT_TRUE(RunTo(s, "EXPORT COMPLETE")) << s.Seen() << s.program.Output();
  ASSERT_TRUE(Until("\r", 1, "LOC:")) << s.Seen();

  std::vector<std::vector<int32_t>> exported;
  for (std::string const& file : FilesBelow(Served())) {
    if (file.find("_EXPORT/") == std::string::npos || fs::path(file).extension() != ".WAV")
      continue;
    for (auto const& [option, value] :
         {std::pair{"-r", "48000\n"}, std::pair{"-c", "1\n"}, std::pair{"-b", "24\n"}})
      EXPECT_EQ(RunTool({"soxi", option, file}).out, value) << option << " " << file;
    ToolResult const length = RunTool({"soxi", "-D", file});
    EXPECT_GE(std::atof(length.out.c_str()), 1.5) << file;
    exported.push_back(ReadWav24(file));
  }
  EXPECT_GE(exported.size(), 2u) << ServedTree(Served());
  EXPECT_TRUE(EachHeldByOne(exported, Takes())) << ServedTree(Served());
}

// The server killed in the middle of a backup and started again: the
// backup fails and says so, and the next operation on the drive works.
TEST_F(NetworkDriveTest, AServerKilledInABackupAndStartedAgainLeavesTheDriveUsable) {
  Session& s = S();
  // Slowed down, so that the kill comes while the takes are on their way.
  shared->server.Kill();
  ASSERT_TRUE(shared->server.Start(shared->served, kUser, kPassword, 100000));
  ASSERT_NO_FATAL_FAILURE(OntoTheDrive("BACKUP", "BACKUP TO:", "BACKUP PROJ:"));
  ASSERT_TRUE(Until("\x1b[A", 1, "CURRENT PROJECT")) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  // The run's progress shows once its questions are answered (the size
  // check's "PROCEED?" may come after a first "BACKUP:" screen).
  ASSERT_TRUE(WaitUntil(
      [&] {
        RunTo(s, "BACKUP:", seconds(1));
        return s.panel.Line(0).rfind("BACKUP:", 0) == 0 &&
               s.panel.Line(1).find("FILES") != std::string::npos;
      },
      seconds(60)))
      << s.Seen() << s.program.Output();
  shared->server.Kill();
  // The run ends, whatever it says, and never as complete.
  ASSERT_TRUE(WaitUntil([&] { return s.panel.Line(0).rfind("BACKUP:", 0) != 0; }, seconds(120)))
      << s.Seen() << s.program.Output();
  EXPECT_EQ(s.panel.Line(0).find("COMPLETE"), std::string::npos) << s.Seen();
  ASSERT_TRUE(BackToMain()) << s.Seen();

  ASSERT_TRUE(shared->server.Start(shared->served, kUser, kPassword));
  ASSERT_NO_FATAL_FAILURE(OntoTheDrive("FILE MANAGEMENT", "BROWSE", "BROWSE N:"));
  EXPECT_TRUE(Down("NOTES.TXT")) << s.Seen();
}

// The wave file at the server's top folder imported from the panel (into
// a project of its own, so it comes after the cases that back up the
// recorded one): its two channels are two new takes on the recorder's
// disk, sample for sample.
TEST_F(NetworkDriveTest, AFileOnTheServerIsImported) {
  Session& s = S();
  std::vector<int32_t> const ramp = ReadWav24(Served("RAMP.WAV"));
  ASSERT_FALSE(ramp.empty());
  std::vector<std::vector<int32_t>> channels(2);
  for (size_t i = 0; i < ramp.size(); ++i) channels[i % 2].push_back(ramp[i]);
  std::vector<std::vector<int32_t>> const before = Takes();

  ASSERT_NO_FATAL_FAILURE(OntoTheDrive("IMPORT", "IMPORT FROM:", "SELECT FOLDER:"));
  EXPECT_EQ(shared->loginsAsked, 1) << "the login is held";
  // The top folder is the entry above the first folder.
  ASSERT_TRUE(Up("<root directory>")) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  // Into the project, where the preferences have it asked.
  auto shows = [&](char const* text) { return s.panel.Line(0).find(text) != std::string::npos; };
  ASSERT_TRUE(WaitUntil([&] { return shows("IMPORT TO:") || shows("IMPORT FILES:"); }, seconds(10)))
      << s.Seen();
  if (shows("IMPORT TO:")) {
    ASSERT_TRUE(Until("p\r", 0, "IMPORT FILES:")) << s.Seen();
  }
  // Every file of the folder that is a wave file (ENTER takes what it
  // offers first), in the format it has: the project's own.
  ASSERT_TRUE(Until("\r", 0, "PCM 48/24 FORMAT")) << s.Seen() << s.program.Output();
  ASSERT_TRUE(s.program.Type("a\r"));
  // Its closing message closes by itself: the run is followed in the log.
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (s.program.Saw("IMPORT COMPLETE")) return true;
        RunTo(s, "IMPORT COMPLETE", seconds(1));
        return s.program.Saw("IMPORT COMPLETE");
      },
      seconds(120)))
      << s.Seen() << s.program.Output();
  ASSERT_TRUE(BackToMain()) << s.Seen();

  std::vector<std::vector<int32_t>> added;
  for (auto const& file : Takes())
    if (std::find(before.begin(), before.end(), file) == before.end()) added.push_back(file);
  // One take a channel, as long as the file.
  EXPECT_EQ(std::count_if(added.begin(), added.end(),
                          [&](auto const& take) { return take.size() == channels[0].size(); }),
            2);
  EXPECT_TRUE(EachHeldByOne(channels, added));
}

TEST_F(NetworkDriveTest, TheLoginIsNeverInTheClear) { LoginNeverInTheClear(); }

}  // namespace
}  // namespace netdrive
}  // namespace e2e
