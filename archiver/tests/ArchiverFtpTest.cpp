// The FTP server as the archive medium: a real server (pyftpdlib on
// loopback) that the recorder mounts as its network drive N through
// remfold_mount and FUSE, as it mounts any server, with the network transfer
// preference on: the archiver writes the set's files over the network
// volume's own FTP connection and reads the catalogue back through the
// mount. What the server holds afterwards is read from its own folder, byte
// for byte. ping stands in for the host's (the server is on loopback).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "MorvuTestPaths.h"
#include "tests/support/ArchiverProjectFixture.h"
#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"
#include "model/Prefs.h"
#include "tests/support/MountDaemons.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/NetServerSettings.h"

namespace archivertest {
namespace archiver_ftp_test {
namespace {

namespace fsys = std::filesystem;

constexpr char kPassword[] = "Arch1ve-FTP!pw";
constexpr char kWrongPassword[] = "N0t-the-Pa55word";

class FtpArchiveTest : public ProjectArchiveTest {
 protected:
  void SetUp() override {
    ProjectArchiveTest::SetUp();
    if (HasFatalFailure()) return;
    if (access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "/dev/fuse is missing or not usable here: no FUSE mounts can be made";
    // The audio disk with the folder the catalogue is read into.
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::RESTORE"}).Succeeded());
    Mount(image);
    files->volume = engine->volume;
    served = temp + "/served";
    fsys::create_directories(served);
    Program("ping", "exit 0\n");
    ::Prefs* prefs = controller->Prefs();
    prefs->NetworkServerConfiguredFlag(1);
    prefs->NetworkTransferProtocolFlag(1);
    prefs->NetworkServerName("studio");
  }
  void TearDown() override {
    archiver.reset();
    if (mounted) Unmount();
    NetVolume::FtpPort(21);
    ProjectArchiveTest::TearDown();
  }

  // The server on the served folder, with the rules of its script for
  // stores that go wrong ("drop=" or "short=" and a path), its settings as
  // the network screens leave them.
  void Serve(std::vector<std::string> const& rules = {}) {
    server.Script(std::string(MORVU_SOURCE_DIR) + "/archiver/tests/ftp_archive_server.py", rules);
    ASSERT_TRUE(server.Start(served, "engineer", kPassword));
    NetVolume::FtpPort(static_cast<uint32_t>(server.Port()));
    Program("remfold_mount", "exec '" MORVU_BINARY_DIR "/app/remfold_mount' \"$@\" port=" +
                                 std::to_string(server.Port()) + "\n");
    ASSERT_EQ(testsupport::ConfigureLoopbackFtp(fs->NetVolume(0)->Server(), kPassword), 0);
  }
  // Drive N mounted afresh: what the server holds now is what it lists.
  void MountServer() {
    if (mounted) Unmount();
    ASSERT_EQ(fs->MountNetVolume(0), 0) << log->Text();
    mounted = true;
    fs->NetExplr(0)->InitClear();
  }
  // The server with the rules mounted as the network drive, the archiver on
  // it and the project's tracks marked for a backup.
  void ReadyNetworkBackup(std::vector<std::string> const& rules = {}) {
    ASSERT_NO_FATAL_FAILURE(Serve(rules));
    ASSERT_NO_FATAL_FAILURE(MountServer());
    StartArchiver(FileSystem::kNetworkID);
    if (HasFatalFailure()) return;
    MarkForBackup(3);
  }
  void Unmount() {
    fs->DisconnectNetVolume(0);
    fs->UnMountNetVolume(0);
    mounttest::EndMountProcesses(std::getenv("MORVU_BOOT"));
    mounted = false;
  }
  void Program(std::string const& name, std::string const& body) {
    std::string const path = Host("home/config/bin/" + name);
    fsys::create_directories(fsys::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fsys::permissions(path, fsys::perms(0755));
  }

  // Every file of the served folder by its path there, with its bytes.
  std::map<std::string, std::string> Served() const {
    std::map<std::string, std::string> files;
    for (auto const& e : fsys::recursive_directory_iterator(served))
      if (e.is_regular_file())
        files[fsys::relative(e.path(), served).string()] = ReadHostFile(e.path().string());
    return files;
  }
  static std::string SndName(unsigned long id) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    return name;
  }
  bool Shown(std::string const& message) {
    for (auto const& m : Messages())
      if (m == message) return true;
    return false;
  }
  // The medium check of a restore: the catalogue read from the drive.
  void CheckForRestore() {
    ASSERT_EQ(archiver->Reset(), 0);
    ASSERT_EQ(archiver->Restore(1, 0xFFFFFFFFUL), 0);
    ASSERT_TRUE(Settle()) << log->Text();
  }

  testsupport::FtpTestServer server;
  std::string served;
  bool mounted = false;
};

// A server folder without an archive, empty or holding files of its own, is
// a medium for a backup with nothing on it yet; a restore finds no backups.
// Nothing there is touched.
TEST_F(FtpArchiveTest, ABlankAndAForeignServerFolderHoldNoBackups) {
  struct Case {
    char const* what;
    std::map<std::string, std::string> files;
  };
  Case const cases[] = {
      {"blank", {}},
      {"foreign",
       {{"NOTES.TXT", "session notes"},
        {"MIXES/final mix.wav", std::string(70000, 'm')},
        {"DSETS.TXT", "not a data set"}}},
  };
  ASSERT_NO_FATAL_FAILURE(Serve());
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    fsys::remove_all(served);
    fsys::create_directories(served);
    for (auto const& [name, bytes] : c.files) MakeHostFile(served + "/" + name, bytes);
    ASSERT_NO_FATAL_FAILURE(MountServer());
    StartArchiver(FileSystem::kNetworkID);
    if (HasFatalFailure()) return;

    controller->ArchiveFormat(3);
    ASSERT_EQ(archiver->Backup(), 0);
    ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
    EXPECT_EQ(archiver->MediaFormat(), ArchiverTask::kHostDisk);
    EXPECT_EQ(archiver->Catalog()->SetCount(), 0);
    EXPECT_EQ(archiver->FormatFirstFlag(), 0);
    EXPECT_EQ(archiver->DataSetNumber(), 0);

    CheckForRestore();
    if (HasFatalFailure()) return;
    EXPECT_EQ(archiver->ErrorCode(), ERR_END_OF_FILE) << log->Text();
    EXPECT_TRUE(Shown("NO BACKUPS FOUND|"));
    EXPECT_EQ(Served(), c.files);
    archiver.reset();
  }
}

// A backup of the four-track project onto the server: the set's folder with
// its data-set file, the project file and every take byte for byte beside
// the server's own files; read back by the next medium check as the one
// set of the catalogue, and restored from there onto a fresh disk.
TEST_F(FtpArchiveTest, ABackupGoesOntoTheServerAndIsReadAndRestoredFromIt) {
  MakeProject("FTP SESSION", 40);
  if (HasFatalFailure()) return;
  MakeHostFile(served + "/NOTES.TXT", "session notes");
  ASSERT_NO_FATAL_FAILURE(ReadyNetworkBackup());
  RunBackup();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(log->Has("FTPClient: Opened 127.0.0.1")) << log->Text();

  auto const files = Served();
  EXPECT_EQ(files.at("NOTES.TXT"), "session notes");
  ASSERT_TRUE(files.count("DSET00/DSET00.TXT")) << log->Text();
  EXPECT_NE(files.at("DSET00/DSET00.TXT").find("SESSION"), std::string::npos);
  for (char const* gone : {"DSET00/DSET00.TMP", "DSET00/DSET00.NEW"})
    EXPECT_FALSE(files.count(gone)) << gone;
  ASSERT_TRUE(files.count("DSET00/PROJ07.TXT"));
  EXPECT_EQ(files.at("DSET00/PROJ07.TXT"), Extract("/BACKUP/PROJ07.TXT"));
  for (auto const& [id, bytesOf] : takes) {
    std::string const name = "DSET00/" + SndName(id);
    ASSERT_TRUE(files.count(name)) << name;
    EXPECT_EQ(Digest(files.at(name)), Digest(bytesOf)) << name;
  }

  // The catalogue, through a fresh mount of the server.
  archiver.reset();
  ASSERT_NO_FATAL_FAILURE(MountServer());
  FreshDisk();
  if (HasFatalFailure()) return;
  StartArchiver(FileSystem::kNetworkID);
  if (HasFatalFailure()) return;
  StartRestore();
  if (HasFatalFailure()) return;
  ASSERT_EQ(archiver->Catalog()->SetCount(), 1);
  EXPECT_STREQ(archiver->Catalog()->SetDirName(0), "DSET00");
  EXPECT_STREQ(archiver->Catalog()->DataSet(0)->Name(), "SESSION");
  ASSERT_TRUE(WaitForAny({Archiver::kSet, Archiver::kIdle})) << log->Text();
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  // Over the connection the set was written by.
  EXPECT_TRUE(log->Has("FTP: ftp get /DSET00/PROJ07.TXT")) << log->Text();
  EXPECT_TRUE(log->Has("FTP: ftp get /DSET00/" + SndName(0x101))) << log->Text();
  int const restored = MergeRestored("FTP SESSION");
  ASSERT_NE(restored, 0) << log->Text();
  for (auto const& [id, bytesOf] : takes) {
    unsigned long now = 0;
    ASSERT_NE(restoreMap.Lookup(id, &now), 0) << std::hex << id << log->Text();
    EXPECT_EQ(Digest(TakeBytes(now)), Digest(bytesOf)) << std::hex << id;
  }
  EXPECT_EQ(Served(), files);
}

// A backup from a broadcast-wave audio disk keeps the folder layout on the
// server: the data-set and project files in the set's system files, the
// notes documents in theirs, every take as a ".wav" file with the disk's
// header cluster in front; the next
// medium check finds the set by its system files, and it is restored onto a
// fresh disk of the same kind.
TEST_F(FtpArchiveTest, ABroadcastWaveBackupKeepsItsFolderLayoutOnTheServerAndComesBack) {
  ASSERT_NO_FATAL_FAILURE(NativeDisk("native.img"));
  MakeProject("WAVE TAKES");
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(Serve());
  ASSERT_NO_FATAL_FAILURE(MountServer());
  StartArchiver(FileSystem::kNetworkID);
  if (HasFatalFailure()) return;
  controller->ArchiveDirName("SESSION1");
  MarkForBackup(4);
  RunBackup();
  if (HasFatalFailure()) return;

  auto const files = Served();
  std::string const system = "SESSION1/MORVU System Files/";
  ASSERT_TRUE(files.count(system + "DSET.TXT")) << log->Text();
  EXPECT_FALSE(files.count(system + "DSET.TMP"));
  EXPECT_TRUE(files.count(system + "PROJ007-WAVE TAKES.TXT")) << log->Text();
  // The notes documents in the set's own folders, written over the
  // connection; nothing lands beside the set's folder.
  std::string projectNotes, diskNotes;
  for (auto const& [name, bytesOf] : files) {
    EXPECT_EQ(name.rfind("SESSION1/", 0), 0u) << name;
    std::string const leaf = name.substr(name.rfind('/') + 1);
    if (name.rfind("SESSION1/Project Info Files/", 0) == 0) {
      EXPECT_EQ(leaf.rfind("WAVE TAKES_", 0), 0u) << name;
      EXPECT_NE(leaf.find("P007.TXT"), std::string::npos) << name;
      projectNotes = bytesOf;
    }
    if (name.rfind("SESSION1/Disk Info File/", 0) == 0) diskNotes = bytesOf;
  }
  EXPECT_EQ(projectNotes.rfind("Project Notes", 0), 0u) << projectNotes << log->Text();
  EXPECT_NE(projectNotes.find("Project Name (Song Title): WAVE TAKES"), std::string::npos)
      << projectNotes;
  EXPECT_EQ(diskNotes.rfind("SCSI ID", 0), 0u) << diskNotes << log->Text();
  for (auto const& [id, bytesOf] : takes) {
    char name[40];
    std::snprintf(name, sizeof name, "SESSION1/Audio Files/%08lx.wav", id);
    ASSERT_TRUE(files.count(name)) << name << log->Text();
    std::string const& file = files.at(name);
    ASSERT_EQ(file.size(), bytesOf.size() + bytes) << name;
    EXPECT_EQ(file.substr(0, 4), "RIFF") << name;
    EXPECT_EQ(Digest(file.substr(bytes)), Digest(bytesOf)) << name;
  }

  archiver.reset();
  ASSERT_NO_FATAL_FAILURE(MountServer());
  StartArchiver(FileSystem::kNetworkID);
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(NativeDisk("fresh.img"));
  RunRestore();
  if (HasFatalFailure()) return;
  ASSERT_EQ(archiver->Catalog()->SetCount(), 1) << log->Text();
  EXPECT_STREQ(archiver->Catalog()->SetDirName(0), "SESSION1");
  ASSERT_NE(MergeRestored("WAVE TAKES"), 0) << log->Text();
  for (auto const& [id, bytesOf] : takes) {
    unsigned long now = 0;
    ASSERT_NE(restoreMap.Lookup(id, &now), 0) << std::hex << id << log->Text();
    char name[24];
    std::snprintf(name, sizeof name, "/AUDIO/%08lX.WAV", now);
    std::string const file = Extract(name);
    ASSERT_GT(file.size(), bytes) << name;
    EXPECT_EQ(Digest(file.substr(bytes)), Digest(bytesOf)) << std::hex << id;
  }
}

// The server goes away in the middle of a take of the second backup: the
// step ends with the FTP status and the Part's messages, the set is not
// claimed complete, and the first set's files are as they were.
TEST_F(FtpArchiveTest, AServerThatDropsMidTransferLeavesTheEarlierSetAsItWas) {
  // Takes of some 150 KB: the server drops one well inside it.
  MakeProject("FTP SESSION", 150);
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(ReadyNetworkBackup({"drop=DSET01/" + SndName(0x102)}));
  RunBackup();
  if (HasFatalFailure()) return;
  auto const before = Served();
  ASSERT_TRUE(before.count("DSET00/DSET00.TXT")) << log->Text();

  // The same project again, as a second set.
  archiver.reset();
  ASSERT_NO_FATAL_FAILURE(MountServer());
  StartArchiver(FileSystem::kNetworkID);
  if (HasFatalFailure()) return;
  MarkForBackup(3);
  ASSERT_EQ(archiver->Backup(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
  EXPECT_EQ(archiver->DataSetNumber(), 1);
  ASSERT_EQ(archiver->Confirm(1), 0);
  ASSERT_EQ(archiver->Ready(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kSet)) << archiver->State() << log->Text();
  ASSERT_EQ(archiver->Set(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kIdle)) << archiver->State() << log->Text();

  EXPECT_TRUE(IsFTPError(archiver->ErrorCode())) << archiver->ErrorCode() << log->Text();
  auto const shown = Messages();
  auto has = [&](std::string const& m) {
    return std::find(shown.begin(), shown.end(), m) != shown.end();
  };
  EXPECT_TRUE(has("CANT BACKUP FILE|" + SndName(0x102))) << log->Text();
  std::string const status = ErrorText(archiver->ErrorCode());
  std::string upper;
  for (char c : status.substr(0, 16)) upper += static_cast<char>(std::toupper(c));
  EXPECT_TRUE(has("FILE NOT SAVED  |" + upper)) << log->Text();
  EXPECT_TRUE(log->Has("FTP Error:  Not disconnecting")) << log->Text();

  auto const after = Served();
  for (auto const& [name, bytesOf] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_EQ(Digest(after.at(name)), Digest(bytesOf)) << name;
  }
  for (char const* claimed : {"DSET01/DSET01.TXT", "DSET01/DSET01.BYE"})
    EXPECT_FALSE(after.count(claimed)) << claimed;

  // The catalogue read again holds the first set alone.
  archiver.reset();
  ASSERT_NO_FATAL_FAILURE(MountServer());
  StartArchiver(FileSystem::kNetworkID);
  if (HasFatalFailure()) return;
  CheckForRestore();
  if (HasFatalFailure()) return;
  ASSERT_EQ(archiver->Catalog()->SetCount(), 1) << log->Text();
  EXPECT_STREQ(archiver->Catalog()->SetDirName(0), "DSET00");
}

// The server killed in the middle of a backup and started again: that
// backup fails with an FTP error, and the next one, on the same drive with
// no new mount, reaches the server again (both the archiver's connection
// and the mounted volume's dial anew) and is whole there.
TEST_F(FtpArchiveTest, AServerKilledInTheMiddleOfABackupLeavesTheDriveUsable) {
  MakeProject("FTP SESSION", 150);
  if (HasFatalFailure()) return;
  std::string const script =
      std::string(MORVU_SOURCE_DIR) + "/archiver/tests/ftp_archive_server.py";
  ASSERT_NO_FATAL_FAILURE(ReadyNetworkBackup({"die=DSET00/" + SndName(0x102)}));
  ASSERT_NO_FATAL_FAILURE(StartSetStep());
  // The server ends itself at that take; it is started again on its port.
  int const port = server.Port();
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    int const fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    gone = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
    close(fd);
    if (!gone) usleep(10000);
  }
  ASSERT_TRUE(gone);
  server.Script(script);
  server.samePort = port;
  ASSERT_TRUE(server.Start(served, "engineer", kPassword));
  ASSERT_TRUE(WaitForState(Archiver::kIdle)) << archiver->State() << log->Text();
  EXPECT_TRUE(IsFTPError(archiver->ErrorCode())) << archiver->ErrorCode() << log->Text();

  // Again, on the same drive: no new mount, the connection kept from the
  // failed set.
  archiver.reset();
  StartArchiver(FileSystem::kNetworkID);
  if (HasFatalFailure()) return;
  MarkForBackup(3);
  RunBackup();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(log->Has("FTPClient: Connection to 127.0.0.1 lost, opening it again")) << log->Text();
  auto const files = Served();
  // The unfinished set keeps its folder and number; the new one has its own.
  EXPECT_TRUE(files.count("DSET00/DSET00.TMP"));
  std::string const set = "DSET01";
  ASSERT_TRUE(files.count(set + "/" + set + ".TXT")) << log->Text();
  for (auto const& [id, bytesOf] : takes) {
    std::string const name = set + "/" + SndName(id);
    ASSERT_TRUE(files.count(name)) << name;
    EXPECT_EQ(Digest(files.at(name)), Digest(bytesOf)) << name;
  }
}

// A server that answers a store as done but holds less than it was sent:
// the size it reports gives the take away, the backup stops with the
// Part's status and message, and the set is marked abandoned.
TEST_F(FtpArchiveTest, AServerThatKeepsLessThanItWasSentFailsTheSet) {
  MakeProject("FTP SESSION", 150);
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(ReadyNetworkBackup({"short=DSET00/" + SndName(0x103)}));
  ASSERT_NO_FATAL_FAILURE(StartSetStep());
  // The failed set leaves the task in its step with the error, which the
  // dialog's next set request ends.
  ASSERT_TRUE(WaitForState(Archiver::kBackingUpFiles)) << archiver->State() << log->Text();
  EXPECT_EQ(archiver->ErrorCode(), ERR_FILE_WRITE) << log->Text();
  ASSERT_EQ(archiver->Set(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kIdle)) << archiver->State() << log->Text();

  EXPECT_EQ(archiver->ErrorCode(), ERR_FILE_WRITE) << log->Text();
  // Take 0x103 is 152 clusters of 1 KB.
  EXPECT_TRUE(log->Has("destination file incomplete:  ")) << log->Text();
  EXPECT_TRUE(log->Has(" of 000026000 written")) << log->Text();
  auto const shown = Messages();
  for (std::string const m : {"FILE NOT SAVED  |FILE WRITE ERROR", "CANT BACKUP FILE|00000103.snd"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), m), shown.end()) << m << log->Text();
  auto const files = Served();
  EXPECT_TRUE(files.count("DSET00/DSET00.BYE")) << log->Text();
  for (char const* claimed : {"DSET00/DSET00.TXT", "DSET00/DSET00.TMP", "DSET00/DSET00.NEW"})
    EXPECT_FALSE(files.count(claimed)) << claimed;
}

// A wave file at the server's top folder, where the import's folder picker
// leaves the drive's explorer: the import's list reads its format through
// the mount, whether or not the network transfer preference is on.
TEST_F(FtpArchiveTest, AWaveFileAtTheServersTopFolderIsReadForAnImport) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  ASSERT_TRUE(Tool("/usr/bin/sox", {"-n", "-r", "48000", "-b", "24", "-c", "2",
                                    served + "/RAMP.WAV", "trim", "0", "4800s"})
                  .Succeeded());
  ASSERT_NO_FATAL_FAILURE(MountServer());
  ASSERT_EQ(fs->NetExplr(0)->InitExplorer("/boot/mnt", "/boot/mnt", 0, nullptr, 1), 0);
  StartArchiver(FileSystem::kNetworkID);
  if (HasFatalFailure()) return;
  for (bool const transfer : {false, true}) {
    SCOPED_TRACE(transfer ? "transfer on" : "transfer off");
    controller->Prefs()->NetworkTransferProtocolFlag(transfer ? 1 : 0);
    char name[] = "RAMP.WAV";
    CImportFileData info;
    ASSERT_EQ(archiver->CheckFile(name, &info, 0, 0, 0, false), 0) << log->Text();
    EXPECT_EQ(info.SampleRate(), 48000);
    EXPECT_EQ(info.BitsPerSample(), 24);
    EXPECT_EQ(archiver->Wave().channels, 2);
    EXPECT_EQ(archiver->DataByteCount(), 4800UL * 2 * 3);
  }
}

// Settings whose password the server refuses: the backup stops before any
// file is written, with the Part's message, and the password is in no log
// line.
TEST_F(FtpArchiveTest, AWrongPasswordStopsTheBackupWithoutShowingIt) {
  MakeProject("FTP SESSION");
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(Serve());
  ASSERT_NO_FATAL_FAILURE(MountServer());
  std::string wrong = kWrongPassword;
  fs->NetVolume(0)->Server()->ServerUserPassword(wrong.data());
  StartArchiver(FileSystem::kNetworkID);
  if (HasFatalFailure()) return;
  MarkForBackup(3);
  ASSERT_EQ(archiver->Backup(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
  ASSERT_EQ(archiver->Confirm(1), 0);
  ASSERT_EQ(archiver->Ready(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kIdle)) << archiver->State() << log->Text();

  EXPECT_EQ(archiver->ErrorCode(), ERR_USER_CANCELLED) << log->Text();
  EXPECT_TRUE(Shown("FTP TRANSFER: | NO CONNECTION ")) << log->Text();
  EXPECT_TRUE(log->Has("username and/or password was not accepted")) << log->Text();
  EXPECT_TRUE(Served().empty());
  for (char const* secret : {kPassword, kWrongPassword}) EXPECT_FALSE(log->Has(secret)) << secret;
}

}  // namespace
}  // namespace archiver_ftp_test
}  // namespace archivertest
