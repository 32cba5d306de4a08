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

TEST_F(NetworkDriveTest, ABackupIntoAFolderKeepsTheWholeSetThere) { BackUpIntoAFolderAndRestore(); }

// The same into a folder of the host drive D:, the archive volume: the
// whole set in the folder, nothing of it beside the folder; restored from
// there, its takes come back as new files holding the set's samples.
TEST_F(NetworkDriveTest, ABackupIntoAFolderOfAHostDriveKeepsTheWholeSetThere) {
  Session& s = S();
  std::string const archive = shared->machine.Path("volumes/ARCHIVE");
  ASSERT_TRUE(fs::create_directories(archive + "/INBOX"));
  ASSERT_NO_FATAL_FAILURE(BackUpIntoInbox("D:"));
  std::string const set = archive + "/INBOX/UNTITLED_01-24_BWAV";
  for (char const* file : {"MORVU System Files/DSET.TXT", "MORVU System Files/MAP.TXT",
                           "MORVU System Files/PROJ001-UNTITLED.TXT"})
    EXPECT_TRUE(fs::is_regular_file(set + "/" + file)) << file << "\n" << ServedTree(archive);
  EXPECT_FALSE(fs::is_empty(set + "/Audio Files")) << ServedTree(archive);
  EXPECT_FALSE(fs::exists(archive + "/UNTITLED_01-24_BWAV")) << ServedTree(archive);

  std::vector<std::vector<int32_t>> backedUp;
  for (auto const& e : fs::directory_iterator(set + "/Audio Files"))
    backedUp.push_back(ReadWav24(e.path()));
  std::vector<std::vector<int32_t>> const before = Takes();
  ASSERT_TRUE(Menu(s, {"FILE MENU", "RESTORE"})) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLineHas(0, "RESTORE FROM:", seconds(20))) << s.Seen();
  ASSERT_TRUE(ToDrive("D:")) << s.Seen();
  ASSERT_TRUE(s.program.Type("\r"));
  ASSERT_TRUE(PastLogin("SELECT")) << s.Seen() << s.program.Output();
  ASSERT_TRUE(FromTheTop("INBOX")) << s.Seen();
  ASSERT_TRUE(s.program.Type("+"));
  ASSERT_NO_FATAL_FAILURE(RestoreTheUntitledSet());
  std::vector<std::vector<int32_t>> restored = Takes();
  for (auto const& file : before)
    if (auto at = std::find(restored.begin(), restored.end(), file); at != restored.end())
      restored.erase(at);
  EXPECT_EQ(restored.size(), backedUp.size());
  EXPECT_TRUE(EachHeldByOne(backedUp, restored));
}

TEST_F(NetworkDriveTest, TracksAreExportedToTheServer) { ExportTracks(); }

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

TEST_F(NetworkDriveTest, AFileOnTheServerIsImported) { ImportAFile(); }

TEST_F(NetworkDriveTest, TheLoginIsNeverInTheClear) { LoginNeverInTheClear(); }

TEST_F(NetworkDriveTest, QuittingTheRecorderEndsItsDrive) { QuitEndsTheDrive(); }

}  // namespace
}  // namespace netdrive
}  // namespace e2e
