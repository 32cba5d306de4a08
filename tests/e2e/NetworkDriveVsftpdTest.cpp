// The network drive N on a second real FTP server, vsftpd, with a user of
// its own: the server set on the panel, one login, the drive browsed, a
// project backed up and restored, its tracks exported and a file of the
// server's imported, every file judged in the server's folder, and the
// login nowhere in the clear.
#include "tests/e2e/NetworkDrive.h"

namespace e2e {
namespace netdrive {
namespace {

class NetworkDriveVsftpdTest : public NetworkDriveFixture {
 protected:
  static void SetUpTestSuite() { OpenSuite(FtpKind::Vsftpd); }
  static void TearDownTestSuite() { CloseSuite(); }
};

TEST_F(NetworkDriveVsftpdTest, TheServerIsSetOnThePanelAndBrowsedAfterOneLogin) {
  SetServerAndBrowse();
}

TEST_F(NetworkDriveVsftpdTest, AProjectIsBackedUpToTheServerAndRestored) { BackUpAndRestore(); }

TEST_F(NetworkDriveVsftpdTest, ABackupIntoAFolderKeepsTheWholeSetThere) {
  BackUpIntoAFolderAndRestore();
}

TEST_F(NetworkDriveVsftpdTest, TracksAreExportedToTheServer) { ExportTracks(); }

TEST_F(NetworkDriveVsftpdTest, AFileOnTheServerIsImported) { ImportAFile(); }

TEST_F(NetworkDriveVsftpdTest, TheLoginIsNeverInTheClear) { LoginNeverInTheClear(); }

TEST_F(NetworkDriveVsftpdTest, QuittingTheRecorderEndsItsDrive) { QuitEndsTheDrive(); }

}  // namespace
}  // namespace netdrive
}  // namespace e2e
