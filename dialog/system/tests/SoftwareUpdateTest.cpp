// Software update as a user meets it: the list and the packages come from a
// real web server on loopback; what lands in "/boot/Install" is checked.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialog/frame/Buttons.h"
#include "dialog/system/Sha256.h"
#include "dialog/system/SoftwareUpdate.h"
#include "dialog/system/tests/SystemPeers.h"
#include "dialog/tests/ScriptFixture.h"
#include "model/Prefs.h"
#include "file/filelib/records/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "dialog/tests/LcdRow.h"

// Runs the update dialogs against a small web server on loopback, or against packages laid out
// under the test root, and checks what ends up staged in the Install folder. The running version
// is held in these two globals, which the fixture sets to 3.42 and restores afterwards; the filter
// and the wording of the questions depend on it. For a web test Serve starts the server and points
// the dialogs at it through an environment variable, and List writes the catalogue and the package
// it names. ChooseAndDownload then walks the dialogs up to the install question. DriveUpdateTest
// adds mounted host volumes.
extern int32_t MORVU_minorVer;
extern int32_t MORVU_majorVer;

namespace software_update_test {

namespace {

namespace fs = std::filesystem;

using dialogtest::Pad;

// Replaces an existing file and creates missing folders on the way. Binary mode keeps the bytes as
// given, which the digest comparison relies on; empty data still creates the file, as the ".cut"
// marker needs.
void Write(std::string const& path, std::string const& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

class UpdateTest : public dialogtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    root = platform::HostPaths::Root();
    served = root + "/served";
    fs::create_directories(served);
    savedMajor = MORVU_majorVer;
    savedMinor = MORVU_minorVer;
    // 3.42 lies between the listed versions: 3.45 and 3.50 are newer, 3.41 is older, and 4.01 has
    // another major number.
    MORVU_majorVer = 3;
    MORVU_minorVer = 42;
    package = std::string(70000, 'p') + "end";
  }
  void TearDown() override {
    MORVU_majorVer = savedMajor;
    MORVU_minorVer = savedMinor;
    // The address holds a port that belongs to this test's server, so it must not reach the next
    // test.
    unsetenv("MORVU_UPDATE_SERVER");
    ScriptTest::TearDown();
  }
  void Serve() {
    ASSERT_TRUE(web.Start("update_peer.py", {served}, root + "/web.port"));
    setenv("MORVU_UPDATE_SERVER", ("http://" + web.Address()).c_str(), 1);
  }
  // The list as the maker writes it, with the package's digest.
  void List(std::string const& digest) {
    // Only the 3.45 entry carries a digest and can be fetched. The 3.50 entry has a mail address
    // in place of a file, which makes it the sales version.
    Write(served + "/swu.xml",
          "<swu>\n <entry> <version> 3.45 </version> <file> MORVU24_v3.45.0_x.zip </file>"
          " <sha256> " +
              digest +
              " </sha256> </entry>\n"
              " <entry> <version> 3.50 </version> <file> mailto:sales </file> </entry>\n"
              " <entry> <version> 3.41 </version> <file> MORVU24_v3.41.0_x.zip </file> </entry>\n"
              " <entry> <version> 4.01 </version> <file> MORVU24_v4.01.0_x.zip </file> </entry>\n"
              "</swu>\n");
    // Written again with each list, so every case in a loop starts from an intact package.
    Write(served + "/MORVU24_v3.45.0_x.zip", package);
  }
  // Gives an empty string when nothing is staged, which the failure tests compare against.
  std::string Staged() { return testsupport::ReadAll(root + "/Install/MORVU24_v3.45.0_x.zip"); }
  // Counts the entries directly in the Install folder. The error_code forms keep a missing folder
  // from throwing: the iterator is then at its end and the result is 0.
  int InstallFiles() {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(root + "/Install", ec), end; !ec && it != end; it.increment(ec))
      n++;
    return n;
  }
  // Opens the web list and asks for 3.45 (one step down from the newest).
  void ChooseAndDownload() {
    Show(new GetSoftwareUpdateDialog(0, 0));
    EXPECT_EQ(Row0(), Pad("INSTALL SOFTWARE"));
    EXPECT_EQ(Row1().substr(0, 9), "VERSION: ");
    // Columns 0 to 8 hold "VERSION: " and column 9 the major digit under the cursor, so the
    // comparison begins at column 10 with ".50".
    EXPECT_EQ(Row1().substr(10), ".50  $") << "the newest first; 3.50 needs a purchase";
    Key(Buttons::DOWN);
    EXPECT_EQ(Row1().substr(10), ".45   ");
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0(), Pad("DOWNLOAD VERSION"));
    // The hex escape ends after 7F because "O" is no hex digit. NO is offered first, so RIGHT is
    // needed before ENTER.
    EXPECT_EQ(Row1().substr(0, 14), "3.45?   \x7FO YES");
    Key(Buttons::RIGHT);
    Key(Buttons::ENTER);
  }

  std::string root, served, package;
  systemtest::Peer web;
  int32_t savedMajor = 0, savedMinor = 0;
};

// The package is staged before the install question appears; answering NO therefore has to delete
// it again.
TEST_F(UpdateTest, CheckedPackageIsStagedAndNoRemovesIt) {
  Serve();
  List(Sha256Hex(package));
  ChooseAndDownload();
  EXPECT_EQ(Row0(), Pad("UPGRADE TO VER  "));
  EXPECT_EQ(Row1().substr(0, 8), "   3.45?");
  EXPECT_EQ(Staged(), package);
  EXPECT_EQ(InstallFiles(), 1) << "nothing beside the package";
  // The host's own tool agrees with the digest the package was checked with.
  platform::Command sum("sha256sum");
  sum.Arg(root + "/Install/MORVU24_v3.45.0_x.zip");
  platform::RunOptions capture;
  capture.output = platform::RunOptions::Output::Capture;
  // The tool prints the digest first and the file name after it; 32 bytes in hex make the 64
  // characters compared.
  EXPECT_EQ(platform::CommandRunner::Run(sum, capture).output.substr(0, 64), Sha256Hex(package));
  Key(Buttons::ENTER);  // NO is offered first
  EXPECT_EQ(InstallFiles(), 0) << "NO takes the staged package away";
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
}

TEST_F(UpdateTest, BadOrBrokenDownloadsStageNothing) {
  // Each case leaves one cause of failure: the first sends a complete package under a wrong
  // digest, the second gives the right digest but interrupts the transfer.
  struct Case {
    char const* what;
    bool goodDigest;
    bool cut;
  };
  Case const cases[] = {{"digest does not match", false, false},
                        {"download breaks off", true, true}};
  Serve();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // What an earlier session staged stays as it was.
    Write(root + "/Install/MORVU24_v3.43.0_old.zip", "old");
    List(c.goodDigest ? Sha256Hex(package) : Sha256Hex("something else"));
    if (c.cut) Write(served + "/MORVU24_v3.45.0_x.zip.cut", "");
    ChooseAndDownload();
    Dismissed("SOFTWARE DOWN-", "LOAD FAILED");
    EXPECT_EQ(Staged(), "");
    // The one file counted is the older 3.43 package, so a failed download neither adds to the
    // folder nor clears it.
    EXPECT_EQ(InstallFiles(), 1);
    EXPECT_EQ(testsupport::ReadAll(root + "/Install/MORVU24_v3.43.0_old.zip"), "old");
    EXPECT_FALSE(fs::exists(root + "/home/morvu/install/MORVU24_v3.45.0_x.zip.part"));
    // The marker would otherwise cut later downloads too; removing one that was not written is no
    // error.
    fs::remove(served + "/MORVU24_v3.45.0_x.zip.cut");
  }
}

TEST_F(UpdateTest, SalesVersionTurnsIntoAnEmailRequest) {
  Serve();
  List(Sha256Hex(package));
  Show(new GetSoftwareUpdateDialog(0, 0));
  Key(Buttons::ENTER);  // 3.50, offered first
  EXPECT_EQ(Row0(), Pad("EMAIL REQUEST TO"));
  EXPECT_EQ(Row1().substr(0, 10), "Qe SALES? ");
  Key(Buttons::ENTER);  // YES offered first
  EXPECT_EQ(Row0(), Pad("ENTER YOUR NAME:"));
  Key(Buttons::CANCEL);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(InstallFiles(), 0);
}

// Separates two results: a list that cannot be fetched or is too large reports a failed check,
// while one that arrives but yields no entries reports that no software is available.
TEST_F(UpdateTest, ListFailuresShowTheirMessages) {
  struct Case {
    char const* what;
    std::string list;  // empty: no server at all
    char const* row0;
    char const* row1;
  };
  Case const cases[] = {
      {"no server", "", "CHECK FOR S/W   ", "UPDATES FAILED  "},
      {"tags without blanks", "<version>3.45</version><file>MORVU24_v3.45.0_x.zip</file>",
       "NO SOFTWARE UP- ", "DATES AVAILABLE "},
      {"not a list at all", std::string(5000, '\x01') + "\n\xff\xfe garbage", "NO SOFTWARE UP- ",
       "DATES AVAILABLE "},
      {"far too large", std::string(400 * 1024, 'x'), "CHECK FOR S/W   ", "UPDATES FAILED  "},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    systemtest::Peer peer;
    if (c.list.empty()) {
      setenv("MORVU_UPDATE_SERVER", "http://127.0.0.1:1", 1);
    } else {
      // The loop variable is a reference into the array, so the pointer difference is the case's
      // index. Each case thus gets its own folder and port file, such as "served-1" and
      // "served-1.port".
      std::string const folder = root + "/served-" + std::to_string(&c - cases);
      Write(folder + "/swu.xml", c.list);
      ASSERT_TRUE(peer.Start("update_peer.py", {folder}, folder + ".port"));
      setenv("MORVU_UPDATE_SERVER", ("http://" + peer.Address()).c_str(), 1);
    }
    Show(new GetSoftwareUpdateDialog(0, 0));
    EXPECT_EQ(Row0(), c.row0);
    EXPECT_EQ(Row1(), c.row1);
    Key(Buttons::ENTER);
    EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  }
}

TEST_F(UpdateTest, ListReadingKeepsTheFirstFortyAndFilterFollowsTheRunningVersion) {
  std::string text;
  for (int i = 0; i < 60; i++)
    text += "<version> 3." + std::to_string(i) + " <file> f" + std::to_string(i) + " ";
  text += "<VERSION> " + std::string(300, 'v') + " <file> long\n";
  Write(root + "/list.xml", text);
  SoftwareUpdate* list = nullptr;
  // Of the 60 entries, numbered 3.0 to 3.59, the first 40 are kept, so the last index is 39 and
  // holds 3.39. The reader allocates the array and the caller releases it with delete[].
  EXPECT_EQ(MORVU_ReadUpdateList(root + "/list.xml", &list), kUpdateListEntries);
  EXPECT_STREQ(list[39].version, "3.39");
  EXPECT_STREQ(list[39].file, "f39");
  delete[] list;
  // Entries that cannot be fetched: a mail address, no digest in the list,
  // a name that would leave the folder.
  char mailto[] = "mailto:sales@maker.test", undigested[] = "f3", escape[] = "../../x";
  EXPECT_EQ(MORVU_InstallSoftwareUpdate(mailto), 23);
  EXPECT_EQ(MORVU_InstallSoftwareUpdate(undigested), 23);
  EXPECT_EQ(MORVU_InstallSoftwareUpdate(escape), 23);
  // All versions: 3.41 too, but never 4.01.
  Serve();
  List(Sha256Hex(package));
  // With 1 as its first argument the dialog shows 3.50, 3.45 and 3.41; with 0, further down, only
  // the two newer than 3.42 remain.
  auto* all = Show(new GetSoftwareUpdateDialog(1, 0));
  EXPECT_EQ(all->Shown(), 3);
  manager->PopDialogs(1);
  Settle();
  auto* newer = Show(new GetSoftwareUpdateDialog(0, 0));
  EXPECT_EQ(newer->Shown(), 2);
}

// In byte order README comes after both packages and before the "zz_" name. Two versions are
// expected, so neither of those names may be counted.
TEST_F(UpdateTest, KeptPackagesInstallAndStopAtAForeignName) {
  Write(root + "/InstallPrevious/MORVU24_v3.40.0_a.zip", "340");
  Write(root + "/InstallPrevious/MORVU24_v3.42.0_b.zip", "342");
  Write(root + "/InstallPrevious/README", "foreign");
  Write(root + "/InstallPrevious/zz_MORVU24_v3.44.0_c.zip", "never listed");
  SoftwareUpdate* list = nullptr;
  EXPECT_EQ(MORVU_PreviousVersions(&list), 2);
  delete[] list;
  Show(new InstallPreviousDialog(0));
  EXPECT_EQ(Row0(), Pad("INSTALL PREVIOUS"));
  EXPECT_EQ(Row1().substr(10), ".42   ") << "the last kept package first";
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("INSTALL VERSION "));
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  // The wording follows from comparing with the running 3.42: an equal version is a re-install,
  // and 3.40 below is a downgrade.
  EXPECT_EQ(Row0(), Pad("RE-INSTALL VER  "));
  EXPECT_EQ(testsupport::ReadAll(root + "/Install/MORVU24_v3.42.0_b.zip"), "342");
  Key(Buttons::ENTER);
  // The older one is a downgrade.
  Show(new InstallPreviousDialog(0));
  Key(Buttons::DOWN);
  EXPECT_EQ(Row1().substr(10), ".40   ");
  Key(Buttons::ENTER);
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("DOWNGRADE TO VER"));
}

TEST_F(UpdateTest, KeptPackageGoneBeforeTheCopySaysSoAndStagesNothing) {
  Write(root + "/InstallPrevious/MORVU24_v3.42.0_b.zip", "342");
  Show(new InstallPreviousDialog(0));
  EXPECT_EQ(Row1().substr(10), ".42   ");
  // Removed after the dialog has read the folder, so the version is still offered and the loss
  // only shows when the copy is tried.
  fs::remove(root + "/InstallPrevious/MORVU24_v3.42.0_b.zip");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("INSTALL VERSION "));
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  Dismissed("SOFTWARE FILE", "COPY FAILED");
  EXPECT_FALSE(fs::exists(root + "/Install/MORVU24_v3.42.0_b.zip"));
}

TEST_F(UpdateTest, YesLeavesThePackageAndTheRebootScreen) {
  Serve();
  List(Sha256Hex(package));
  ChooseAndDownload();
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  // This question depends on the save disk, so it is answered only if it appears.
  if (Row0() == Pad("MAKE PORTABLE?")) Key(Buttons::ENTER);  // NO
  EXPECT_EQ(Row0(), Pad("REBOOT MORVU TO "));
  EXPECT_EQ(Row1(), Pad("INSTALL SOFTWARE"));
  EXPECT_EQ(Staged(), package) << "the package waits for the next start";
}

// 3.30 is below both 3.35 and the running 3.42, so the warning comes first and the downgrade
// question after it.
TEST_F(UpdateTest, SoftwareBefore335WarnsFirst) {
  Write(root + "/InstallPrevious/MORVU24_v3.30.0_a.zip", "330");
  Show(new InstallPreviousDialog(0));
  Key(Buttons::ENTER);
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EnterOn("WARNING: NO BWAV", "SUPPORT PRE-3.35");
  EXPECT_EQ(Row0(), Pad("DOWNGRADE TO VER"));
  auto* question = dynamic_cast<InstallSoftwareDialog*>(manager->CurDialog());
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->QuitMode(), 2);
}

// With the file system up: the host drives are sources too.
class DriveUpdateTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    // The file system start and the mounting run inside ClockRunning; the recorder folder has to
    // exist before the volumes are mounted.
    ClockRunning([&] {
      FileSystem::Init();
      // The host volumes and their cursors, as at start-up (the boot
      // volume's cursor stands in its recorder folder).
      fs::create_directories(root + "/home/!MORVU!");
      theFileSystem->MountAllHostVolumes();
    });
  }
  void TearDown() override {
    UpdateTest::TearDown();
    QuitFileSystem();
  }
  // Opens the source choice on drive C: (the web is offered first).
  void FromDriveC() {
    Show(new UpdateSoftwareFromDialog(1, 0));
    EXPECT_EQ(Row0(), Pad("UPDATE S/W FROM:"));
    EXPECT_EQ(Row1().substr(1), Pad("WEB").substr(1));
    // Steps down until drive C: shows, at most 12 times, so a missing drive ends in the assertion
    // and not in an endless loop. The "D" of DRIVE is under the cursor and is left out.
    for (int i = 0; i < 12 && Row1().substr(1, 8) != "RIVE C: "; i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(1, 8), "RIVE C: ");
    Key(Buttons::ENTER);
  }
};

TEST_F(DriveUpdateTest, InstallMediumNamesItsVersion) {
  // The version is taken from the file's text: "3.45.0" gives 3.45, and the words after the name
  // must not disturb it.
  Write(root + "/Morvu24_disk_id", "Morvu24-3.45.0.zip and more text after it");
  FromDriveC();
  EXPECT_EQ(Row0(), Pad("UPGRADE TO VER  "));
  EXPECT_EQ(Row1().substr(0, 8), "   3.45?");
}

// Without an install medium the file manager's picker walks the drive to
// the package; the package is copied in and the install question follows.
TEST_F(DriveUpdateTest, PackageOnADriveIsPickedAndCopiedIn) {
  std::string const top = root + "/home/!MORVU!";
  fs::create_directories(top + "/Updates");
  Write(top + "/notes.txt", "not a package");
  Write(top + "/Updates/MORVU24_v3.45.0_x.zip", package);
  FromDriveC();
  ASSERT_EQ(Row0(), Pad("UPDATE S/W FROM:"));
  // The host folder lists in the platform's order: DOWN, then UP.
  auto to = [this](std::string const& text) {
    unsigned key = Buttons::DOWN;
    // Looks downwards first. At the end of the folder the notice is closed and the direction turns
    // to UP, so the entry is found on either side of the start; 20 steps bound the search.
    for (int i = 0; i < 20 && Row1().compare(0, text.size(), text) != 0; i++) {
      Key(key);
      if (Row0() == Pad("END OF DIRECTORY")) {
        Key(Buttons::ENTER);
        key = Buttons::UP;
      }
    }
    ASSERT_EQ(Row1().substr(0, text.size()), text);
  };
  to("Updates/");
  Key(Buttons::ENTER);
  // These 16 characters fill the display row, so the rest of the file name cannot be compared.
  to("MORVU24_v3.45.0_");
  EXPECT_EQ(Staged(), "");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("UPGRADE TO VER  "));
  EXPECT_EQ(Staged(), package);
}

TEST_F(DriveUpdateTest, NetworkDriveAsksForTheLoginWhenItsMountFails) {
  // Makes the network appear among the sources; the flag is taken back at the end of the test.
  theController->Prefs()->NetworkServerConfiguredFlag(1);
  Show(new UpdateSoftwareFromDialog(1, 0));
  Key(Buttons::DOWN);
  EXPECT_EQ(Row1().substr(1), Pad("NETWORK").substr(1));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("USER NAME:")) << "no login held yet";
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("USER PASSWORD:"));
  Key(Buttons::ENTER);
  // No server address is set: the mount says so and the chain closes.
  EXPECT_EQ(Row0(), Pad("  ENTER SERVER"));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  theController->Prefs()->NetworkServerConfiguredFlag(0);
}

// The empty text is hashed from padding alone. A million bytes are exactly 15625 blocks of 64, so
// there the padding needs a block of its own.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace

}  // namespace software_update_test
