// The file manager on a whole recorder: the host boot volume "C:" and a
// small host drive, the audio disk, the background task manager on its
// task. Keys go into the dialog manager, the 20 Hz ticks are stepped by
// hand and the two LCD lines read back; what the copies, moves, deletes
// and new folders leave is read from the host folders themselves.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/BrowseDialogs.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/disk/SavePickers.h"
#include "dialog/export/ExportPickers.h"
#include "dialog/frame/ExploreDialogs.h"
#include "dialog/archive/ArchiveServerLogins.h"
#include "dialog/disk/DiskServerLogins.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/export/ExportServerLogins.h"
#include "dialog/export/TemplateDialogs.h"
#include "dialog/system/NetworkDialogs.h"
#include "dialog/system/SoftwareUpdate.h"
#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/WizardFixture.h"
#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/hfs/HFSVolume.h"
#include "file/scsi/SCSI.h"
#include "tests/support/scsi/ImageTarget.h"
#include "iface/BackgroundTaskManager.h"
#include "tests/support/GrafixRecorder.h"
#include "platform/storage/SystemPaths.h"
#include "tests/support/MountDaemons.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/NetServerSettings.h"

namespace file_manager_test {
namespace {

using namespace wizardtest;
namespace fm = filemanager;
namespace fsys = std::filesystem;

class FileManagerTest : public TasksWizardTest {
 protected:
  void SetUp() override {
    TasksWizardTest::SetUp();
    if (HasFatalFailure()) return;
    // On C: (/boot/home/!MORVU!): two folders of files and an empty one.
    Write("FM/SRC/ONE.TXT", std::string(3000, '1'));
    Write("FM/SRC/TWO.TXT", std::string(5000, '2'));
    Write("FM/SRC/Sub/DEEP.TXT", "deep");
    fsys::create_directories(Morvu("FM/DST"));
    fsys::create_directories(Morvu("FM/EMPTY"));
    explorer = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID());
    ASSERT_NE(explorer, nullptr);
    explorer->InitClear();
    explorer->DeviceID(FileSystem::kBootID);
    explorer->DeviceName("C");
  }
  void Write(std::string const& rel, std::string const& data) {
    fsys::create_directories(fsys::path(Morvu(rel)).parent_path());
    std::ofstream out(Morvu(rel), std::ios::binary);
    out << data;
    out.close();
    ASSERT_TRUE(out.good()) << Morvu(rel);
  }
  void Browse(bool root = true) {
    manager->PushDialog(new BrowseFileDialog(explorer, 0, true, root));
    Settle();
  }
  // DOWN, then UP, until the path line begins with the text: the host
  // folders list in the platform's own order.
  void To(std::string const& text, unsigned first = Buttons::DOWN) {
    unsigned key = first;
    for (int i = 0; i < 60 && Row1().compare(0, text.size(), text) != 0; i++) {
      Key(key);
      if (Row0() == "END OF DIRECTORY" || Row0() == "TOP OF DIRECTORY") {
        Key(Buttons::ENTER);
        key = key == Buttons::DOWN ? Buttons::UP : Buttons::DOWN;
      }
    }
    ASSERT_EQ(Row1().substr(0, text.size()), text) << Screen();
  }
  // Into C:'s folder FM/<name>.
  void Into(std::string const& name) {
    To("FM/");
    Key(Buttons::ENTER);
    To(name + "/");
    Key(Buttons::ENTER);
  }
  // The key with SHIFT held down.
  void Shifted(unsigned code) {
    Send(MorvuEvent(MorvuEvent::kPress, Buttons::SHIFT));
    Key(code);
    Send(MorvuEvent(MorvuEvent::kRelease, Buttons::SHIFT));
  }
  // SHIFT+B on the main screen: the chooser scans the bus under a busy
  // block on the dialog task while the clock is stepped here.
  void OpenChooser() {
    ASSERT_TRUE(OnMain()) << Screen();
    Shifted(120);
  }
  // The text on the keys whose character it is.
  void Type(std::string const& text) {
    for (char ch : text) {
      unsigned code = 0;
      for (unsigned k = 0; k < Buttons::kCodes && code == 0; k++)
        if (Buttons::ToAscii(k) == ch) code = k;
      ASSERT_NE(code, 0u) << ch;
      Key(code);
    }
  }
  // The browser on a disk's cursor, as the chooser leaves it.
  MoDirExplorer* BrowseDisk(MoDirExplorer* disk, char const* name, bool root = true) {
    if (disk == nullptr) {
      ADD_FAILURE() << "no explorer for disk " << name;
      return nullptr;
    }
    disk->InitClear();
    disk->DeviceName(name);
    manager->PushDialog(new BrowseFileDialog(disk, 0, true, root));
    Settle();
    return disk;
  }
  // The mounted audio disk, browsed without the root entry.
  MoDirExplorer* BrowseAudio() {
    return BrowseDisk(theFileSystem->SCSIExplr(Volume()->VolumeID()), "0", false);
  }
  // The names of the entries below the cursor, to the end of the folder.
  std::set<std::string> NamesBelow() {
    std::set<std::string> seen;
    for (int i = 0; i < 6; i++) {
      Key(Buttons::DOWN);
      if (Row0() == "END OF DIRECTORY") break;
      seen.insert(Row1().substr(0, Row1().find(' ')));
    }
    return seen;
  }
  // The copy list holds C:'s ONE.TXT, and the main screen is back.
  void ListOneForCopy() {
    Browse();
    Into("SRC");
    To("ONE.TXT");
    Key(fm::kCopy);
    Key(Buttons::ENTER);
    Key(Buttons::ENTER);
    Key(Buttons::CANCEL);
    ASSERT_TRUE(OnMain()) << Screen();
  }
  // An HFS disk made by hformat at the SCSI id; hfs is the prefix that
  // keeps hfsutils' state in the test's folder.
  void InstallHfsDisk(int id, std::string const& disk, std::string const& hfs) {
    ASSERT_TRUE(sim::ImageTarget::CreateImage(disk, 8192LL * 512));
    ASSERT_EQ(archivertest::Shell(hfs + "hformat -l MACDISK '" + disk + "' >/dev/null && echo ok"),
              "ok\n");
    SCSI::InstallDevice(id, new sim::ImageTarget(id, disk));
    HFSVolume::Register();
    theFileSystem->ResetVolume(id);
  }
  // Ticks until the background task has ended and the screen shows the line.
  bool Until(std::string const& row0) { return TicksUntil(row0, 400); }

  MoDirExplorer* explorer = nullptr;
};

TEST_F(FileManagerTest, TheCountTextAndTheOperationNames) {
  char text[16];
  FileManagementDialog::CountString(text, -1);
  EXPECT_STREQ(text, "    ? FLS");
  FileManagementDialog::CountString(text, 12);
  EXPECT_STREQ(text, "   12 FLS");
  for (auto [op, name] : {std::pair{0, "NONE"},
                          {25, "COPY"},
                          {26, "MOVE"},
                          {33, "EXPORT"},
                          {34, "IMPORT"},
                          {36, "SAVE"},
                          {37, "ZIP"},
                          {28, "????"}})
    EXPECT_STREQ(FileManagementDialog::OperationName(op), name) << op;
}

TEST_F(FileManagerTest, TheChooserListsTheDrivesAndOpensTheBrowser) {
  OpenChooser();
  ASSERT_NO_FATAL_FAILURE(Drive("C:"));
  EXPECT_EQ(Row0().substr(0, 7), "BROWSE:") << Screen();
  // A key that works on files says a drive comes first, and changes nothing.
  Key(fm::kCopy);
  EXPECT_EQ(Screen(), " PRESS ENTER TO | SELECT A DRIVE ");
  DialogTicks(21);
  EXPECT_EQ(Row0().substr(0, 7), "BROWSE:") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(0, 10), "BROWSE C: ") << Screen();
  // CANCEL closes the browser and the chooser under it.
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain()) << Screen();
}

TEST_F(FileManagerTest, TheBrowserWalksFoldersWithTheSlots) {
  Browse();
  // A browser without a remembered place starts on the drive's first entry;
  // above it the root entry and the new-folder slot.
  EXPECT_EQ(Row0().substr(0, 10), "BROWSE C: ");
  EXPECT_EQ(Row1(), "FM/             ");
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), "<root directory>");
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), "<new folder>    ");
  Key(Buttons::UP);
  EXPECT_EQ(Screen(), "TOP OF DIRECTORY|PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), "<new folder>    ");
  Key(Buttons::DOWN);
  EXPECT_EQ(Row1(), "<root directory>");
  Key(Buttons::DOWN);
  Into("SRC");
  // The folder page by page, top to end: its three entries, then the end.
  for (int i = 0; i < 5 && Row0() != "TOP OF DIRECTORY"; i++) Key(Buttons::UP);
  ASSERT_EQ(Screen(), "TOP OF DIRECTORY|PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), "<new folder>    ");
  EXPECT_EQ(NamesBelow(), (std::set<std::string>{"ONE.TXT", "Sub/", "TWO.TXT"}));
  EXPECT_EQ(Screen(), "END OF DIRECTORY|PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  // A file shows its size; a folder not counted yet " #=MB" until '#'.
  To("ONE.TXT", Buttons::UP);
  EXPECT_EQ(Row0().substr(10, 5), "3.0KB") << Screen();
  To("Sub/");
  EXPECT_EQ(Row0().substr(10, 5), " #=MB") << Screen();
  Key(fm::kHash);
  EXPECT_EQ(Row0().substr(10, 5), "0.1KB") << Screen();
  Key(fm::kHash);
  EXPECT_EQ(Row0().substr(5, 5), " FLS ") << Screen();
  Key(Buttons::DOWN);
  Key(Buttons::UP);
  EXPECT_EQ(Row0().substr(0, 10), "BROWSE C: ") << Screen();
  To("TWO.TXT");
  // A file has no deeper level; MINUS goes up.
  Key(Buttons::PLUS);
  EXPECT_EQ(Row0(), " NO MORE LEVELS ");
  Key(Buttons::ENTER);
  Key(Buttons::MINUS);
  EXPECT_EQ(Row1().substr(0, 4), "SRC/") << Screen();
  // An empty folder leaves the user on the new-folder slot inside it.
  To("EMPTY/");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), "<new folder>    ") << Screen();
  // The slot has no free-space answer; an entry has.
  Key(Buttons::SPACE);
  EXPECT_EQ(Row1(), "<new folder>    ") << Screen();
  Key(Buttons::MINUS);
  Key(Buttons::SPACE);
  EXPECT_NE(Row0().find("AVAILABLE"), std::string::npos) << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1().substr(0, 6), "EMPTY/") << Screen();
}

TEST_F(FileManagerTest, NewFoldersAreMadeAndNamesThatLeaveTheFolderRefused) {
  Browse();
  Into("EMPTY");
  ASSERT_EQ(Row1(), "<new folder>    ") << Screen();
  struct Case {
    std::string name;
    std::string line0, line1;
  };
  for (Case const& c : {Case{"A*B", "  FOLDER NAME   ", "CANT CONTAIN '*'"},
                        Case{"..", " ERROR CREATING ", "   NEW FOLDER   "},
                        Case{"C:X", "  FOLDER NAME   ", "CANT CONTAIN ':'"},
                        Case{"   ", "  FOLDER NAME   ", " CAN'T BE BLANK "}}) {
    SCOPED_TRACE(c.name);
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0().substr(0, 11), "NEW FOLDER:") << Screen();
    ASSERT_NO_FATAL_FAILURE(Type(c.name));
    Key(Buttons::ENTER);
    EXPECT_EQ(Screen(), c.line0 + "|" + c.line1);
    Key(Buttons::ENTER);
    Key(Buttons::CANCEL);
    EXPECT_EQ(Row1(), "<new folder>    ") << Screen();
  }
  EXPECT_TRUE(fsys::is_empty(Morvu("FM/EMPTY")));
  EXPECT_FALSE(fsys::exists(Morvu("FM/X")));
  // A good name is made and selected.
  Key(Buttons::ENTER);
  for (unsigned code : {Buttons::LETTER_A, Buttons::LETTER_Z}) Key(code);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1().substr(0, 3), "az/") << Screen();
  EXPECT_TRUE(fsys::is_directory(Morvu("FM/EMPTY/az")));
  // The same name again is a duplicate.
  Key(Buttons::UP);
  ASSERT_EQ(Row1(), "<new folder>    ") << Screen();
  Key(Buttons::ENTER);
  for (unsigned code : {Buttons::LETTER_A, Buttons::LETTER_Z}) Key(code);
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), " ERROR CREATING |DUPLICATE FOLDER");
  Key(Buttons::ENTER);
  Key(Buttons::CANCEL);
  EXPECT_EQ(Row1(), "<new folder>    ") << Screen();
}

TEST_F(FileManagerTest, MarkedFilesAreCopiedOnTheBackgroundTask) {
  Browse();
  Into("SRC");
  To("ONE.TXT");
  // COPY opens the copy screen with the selected file marked.
  Key(fm::kCopy);
  EXPECT_EQ(Row0().substr(0, 9), "COPY C:  ") << Screen();
  EXPECT_EQ(Row0().substr(10, 6), "3.0KB+") << Screen();
  To("TWO.TXT");
  Key(fm::kCopy);
  EXPECT_EQ(Row0().substr(15, 1), "+") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "    2 FLS 7.9KB |BROWSE TO PASTE ");
  Key(Buttons::ENTER);
  // The copy screen closed one level short: the browser is back.
  ASSERT_EQ(Row0().substr(0, 10), "BROWSE C: ") << Screen();
  Key(Buttons::MINUS);
  To("DST/", Buttons::UP);
  // Into the destination: the paste goes into the folder browsed.
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), "<new folder>    ") << Screen();
  Key(fm::kPaste);
  EXPECT_EQ(Row0(), "    2 FLS/7.9KB ") << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until(" COPY COMPLETE  ")) << Screen() << log->Text();
  EXPECT_EQ(Row1(), "PRESS ANY BUTTON");
  ASSERT_TRUE(fsys::exists(Morvu("FM/DST/ONE.TXT"))) << log->Text();
  EXPECT_EQ(fsys::file_size(Morvu("FM/DST/ONE.TXT")), 3000u);
  EXPECT_EQ(fsys::file_size(Morvu("FM/DST/TWO.TXT")), 5000u);
  EXPECT_TRUE(fsys::exists(Morvu("FM/SRC/ONE.TXT")));
  // Dismissing the message closes the browser.
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  // The same paste again meets the copies: "NO" to the overwrite leaves them.
  Write("FM/SRC/ONE.TXT", std::string(3000, 'A'));
  Browse();
  To("DST/");
  Key(Buttons::ENTER);
  Key(fm::kPaste);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "OVERWRITE FILES?") << Screen();
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(0, 10), "BROWSE C: ") << Screen();
  EXPECT_EQ(archivertest::Shell("cat '" + Morvu("FM/DST/ONE.TXT") + "'"), std::string(3000, '1'));
  // "YES" replaces them.
  Key(Buttons::ENTER);
  Key(fm::kPaste);
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0(), "OVERWRITE FILES?") << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until(" COPY COMPLETE  ")) << Screen() << log->Text();
  EXPECT_EQ(archivertest::Shell("cat '" + Morvu("FM/DST/ONE.TXT") + "'"), std::string(3000, 'A'));
  EXPECT_EQ(fsys::file_size(Morvu("FM/DST/TWO.TXT")), 5000u);
  Key(Buttons::ENTER);
}

TEST_F(FileManagerTest, AFolderIsMovedIntoAnother) {
  Browse();
  Into("SRC");
  To("Sub/");
  Key(fm::kMove);
  EXPECT_EQ(Row0().substr(0, 9), "MOVE C:  ") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), "BROWSE TO PASTE ");
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 10), "BROWSE C: ") << Screen();
  // The move dropped the browser's place: it starts at the top again.
  To("FM/", Buttons::DOWN);
  Key(Buttons::ENTER);
  To("DST/");
  Key(Buttons::ENTER);
  Key(fm::kPaste);
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until(" MOVE COMPLETE  ")) << Screen() << log->Text();
  EXPECT_EQ(archivertest::Shell("cat '" + Morvu("FM/DST/Sub/DEEP.TXT") + "'"), "deep");
  EXPECT_FALSE(fsys::exists(Morvu("FM/SRC/Sub")));
}

TEST_F(FileManagerTest, DeletingAsksTwiceAndRemovesTheMarkedFiles) {
  Browse();
  Into("SRC");
  To("ONE.TXT");
  Key(fm::kErase);
  EXPECT_EQ(Row0().substr(0, 9), "DELETE C:") << Screen();
  EXPECT_EQ(Row0().substr(15, 1), "+") << Screen();
  To("TWO.TXT");
  Key(fm::kErase);
  EXPECT_EQ(Row0().substr(15, 1), "+") << Screen();
  // A "NO" to either question leaves everything.
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "    2 FLS/7.9KB ") << Screen();
  Key(Buttons::ENTER);  // "NO" is preselected
  EXPECT_EQ(Screen(), "DELETE CANCELLED|PRESS ANY BUTTON");
  // Dismissing it closes the delete screen and the browser.
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_TRUE(fsys::exists(Morvu("FM/SRC/ONE.TXT")));
  EXPECT_EQ(theFileSystem->FileDeleteList()->numberOfItems(), 0);
  // Now with two YES answers; the browser comes back where it was.
  Browse();
  To("ONE.TXT");
  Key(fm::kErase);
  Key(Buttons::ENTER);
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "CANNOT BE UNDONE") << Screen();
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until("DELETE COMPLETE")) << Screen() << log->Text();
  EXPECT_FALSE(fsys::exists(Morvu("FM/SRC/ONE.TXT")));
  EXPECT_TRUE(fsys::exists(Morvu("FM/SRC/TWO.TXT")));
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
}

TEST_F(FileManagerTest, TheMountedAudioDiskRefusesMovesAndDeletes) {
  ASSERT_NE(BrowseAudio(), nullptr);
  ASSERT_EQ(Row0().substr(0, 7), "BROWSE ") << Screen();
  To("AUDIO/");
  Key(fm::kErase);
  EXPECT_EQ(Screen(), "CANT DELETE FROM| A MOUNTED DISK ");
  Key(Buttons::ENTER);
  Key(fm::kMove);
  EXPECT_EQ(Screen(), "CAN'T MOVE FROM | A MOUNTED DISK ");
  Key(Buttons::ENTER);
  Key(fm::kPaste);
  EXPECT_EQ(Screen(), " CAN'T WRITE TO | A MOUNTED DISK ");
  Key(Buttons::ENTER);
  // Without the root entry the first folder is the top.
  for (int i = 0; i < 10 && Row0() != "TOP OF DIRECTORY"; i++) Key(Buttons::UP);
  EXPECT_EQ(Screen(), "TOP OF DIRECTORY|PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(archivertest::Shell("mdir -b -i '" + image + "' ::AUDIO").find("ERR") ==
              std::string::npos);
}

TEST_F(FileManagerTest, ACopyTooBigForTheDriveStopsBeforeAnythingIsWritten) {
  // A drive of D: with 4 KB free.
  std::string const small = Host("volumes/SMALL");
  fsys::create_directories(small);
  std::ofstream(small + "/.morvu-volume") << "label=SMALL\ncapacity=65536\nfree=4096\n";
  {
    platform::CountedScope counted;
    theFileSystem->MountAllHostVolumes();
  }
  // The remount set the host cursors anew.
  explorer = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID());
  ASSERT_NE(explorer, nullptr);
  explorer->DeviceID(FileSystem::kBootID);
  explorer->DeviceName("C");
  // The copy list holds the two files of SRC, bound for the small drive.
  Browse();
  Into("SRC");
  To("ONE.TXT");
  Key(fm::kCopy);
  To("TWO.TXT");
  Key(fm::kCut);
  EXPECT_EQ(Screen().substr(0, 17), "SELECT ALL FILES|") << Screen();
  Key(Buttons::ENTER);
  EXPECT_NE(Row0().find("FLS SELECTED"), std::string::npos) << Screen();
  EXPECT_EQ(Row1(), "PRESS ANY BUTTON") << log->Text();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(15, 1), "+") << Screen();
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 10), "BROWSE C: ") << Screen();
  Key(Buttons::CANCEL);
  ASSERT_TRUE(OnMain()) << Screen();
  OpenChooser();
  ASSERT_NO_FATAL_FAILURE(Drive("SMALL"));
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 7), "BROWSE ") << Screen();
  char const letter = Row0()[7];
  Key(fm::kPaste);
  EXPECT_EQ(Row0(), "NOT ENOUGH SPACE") << Screen();
  EXPECT_NE(Row1().find("XTRA REQ'D"), std::string::npos) << Screen();
  Key(Buttons::ENTER);
  EXPECT_FALSE(fsys::exists(small + "/ONE.TXT"));
  EXPECT_FALSE(fsys::exists(small + "/TWO.TXT"));
  EXPECT_EQ(Row0().substr(0, 9), std::string("BROWSE ") + letter + ":") << Screen();
}

TEST_F(FileManagerTest, TheFolderPickerOffersItsSlotsAndRefusesTheEmptyImport) {
  manager->PushDialog(new ImportExploreDirDialog(explorer, 0));
  Settle();
  EXPECT_EQ(Screen(), "SELECT FOLDER:  |<root directory>");
  Key(Buttons::UP);
  EXPECT_EQ(Screen(), "TOP OF DIRECTORY|PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  To("FM/");
  Key(Buttons::PLUS);
  To("EMPTY/");
  // Without the new-folder slot an empty folder cannot be entered.
  Key(Buttons::PLUS);
  EXPECT_EQ(Screen(), " NO MORE LEVELS |PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1().substr(0, 6), "EMPTY/") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), " NO FILES FOUND |PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  // A folder holding only folders points at PLUS.
  Write("FM/NEST/IN/X.TXT", "x");
  To("NEST/", Buttons::UP);
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), " NO FILES FOUND |USE THE '+' KEY ");
  DialogTicks(21);
  EXPECT_EQ(Row0(), "SELECT FOLDER:  ");
  // A folder with files goes on to the import choice.
  To("SRC/");
  Key(Buttons::ENTER);
  EXPECT_NE(Row0().substr(0, 13), "SELECT FOLDER") << Screen();
}

// An HFS disk made by hformat at a SCSI id: the browser makes a folder on it
// and pastes a file of C: into it; hfsutils read the disk back.
TEST_F(FileManagerTest, AnHFSDiskTakesANewFolderAndAPastedFile) {
  constexpr int kId = 5;
  std::string const disk = temp + "/mac.img";
  std::string const hfs = "HOME='" + temp + "' ";
  ASSERT_NO_FATAL_FAILURE(InstallHfsDisk(kId, disk, hfs));
  ASSERT_NE(dynamic_cast<HFSVolume*>(theFileSystem->Volume(kId)), nullptr);
  // The copy list: ONE.TXT of C:.
  ASSERT_NO_FATAL_FAILURE(ListOneForCopy());
  ASSERT_NE(BrowseDisk(theFileSystem->SCSIExplr(kId), "5"), nullptr);
  ASSERT_EQ(Screen(), "BROWSE 5:  #=MB |<root directory>") << log->Text();
  Key(Buttons::UP);
  ASSERT_EQ(Row1(), "<new folder>    ");
  Key(Buttons::ENTER);
  for (unsigned code : {unsigned{Buttons::LETTER_P}, 111u, 112u}) Key(code);  // P23
  Key(Buttons::ENTER);
  ASSERT_EQ(Row1().substr(0, 4), "p23/") << Screen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), "<new folder>    ") << Screen();
  Key(fm::kPaste);
  EXPECT_EQ(Row0(), "    1 FLS/3.0KB ") << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until(" COPY COMPLETE  ")) << Screen() << log->Text();
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Screen();
  theFileSystem->Volume(kId)->Unmount(1);
  std::string const back = temp + "/back.txt";
  EXPECT_EQ(archivertest::Shell(hfs + "hmount '" + disk + "' >/dev/null && " + hfs + "hls -1 && " +
                                hfs + "hls -1 p23 && " + hfs + "hcopy -r :p23:ONE.TXT '" + back +
                                "' 2>&1; " + hfs + "humount >/dev/null"),
            "p23\nONE.TXT\n");
  EXPECT_EQ(archivertest::Shell("cat '" + back + "'"), std::string(3000, '1'));
  FileSystem::RegisterHFS(nullptr);
  theFileSystem->ResetVolume(kId);
}

// A followed task as the browser sees it: the blinking progress line, keys
// locked but CANCEL, the cancel question, and each end the task reports.
TEST_F(FileManagerTest, AFollowedTaskShowsItsProgressAndItsEnd) {
  Browse();
  ASSERT_EQ(Row0().substr(0, 10), "BROWSE C: ");
  tasks->Operation(BackgroundTaskManager::kCopy);
  BackgroundTaskManager::Status(BackgroundTaskManager::kWatched);
  view->taskLCDOn = 1;
  DialogTicks(1);
  EXPECT_EQ(Row1(), "+   WORKING    +");
  DialogTicks(6);
  EXPECT_EQ(Row1(), "    WORKING     ");
  std::string const shown = Screen();
  Key(Buttons::DOWN);
  Key(fm::kErase);
  EXPECT_EQ(Screen(), shown);
  Key(Buttons::CANCEL);
  EXPECT_EQ(Screen(), "COPY IN PROGRESS|" + Row1());
  Key(Buttons::LEFT);  // "NO"
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "COPY FILES: ?->?|                ");
  EXPECT_EQ(BackgroundTaskManager::Status(), BackgroundTaskManager::kWatched);
  Key(Buttons::CANCEL);
  Key(Buttons::ENTER);  // "YES"
  EXPECT_EQ(Screen(), " COPY CANCELLED |PRESS ANY BUTTON");
  EXPECT_EQ(BackgroundTaskManager::Status(), BackgroundTaskManager::kCancelRequest);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  view->taskLCDOn = 0;
  // The ends, by the task's error code.
  struct End {
    int error;
    std::string line0, line1;
  };
  for (End const& e : {End{0, " COPY COMPLETE  ", "PRESS ANY BUTTON"},
                       End{ERR_DISK_FULL, "  DISK IS FULL  ", "PRESS ANY BUTTON"},
                       End{ERR_NO_VOLUME, " DISK NOT FOUND ", "PRESS ANY BUTTON"},
                       End{ERR_DIR_NOT_FOUND, "CANT COPY FILE  ", "FOLDER NOT FOUND"},
                       End{ERR_DUPLICATE_FILENAME, "CANT COPY FILE  ", " DUPLICATE NAME "},
                       End{ERR_WRITE_PROTECTED, "CANT COPY FILE  ", "PRESS ANY BUTTON"}}) {
    SCOPED_TRACE(e.line0);
    Browse();
    tasks->Error(e.error);
    BackgroundTaskManager::Status(BackgroundTaskManager::kCompleted);
    DialogTicks(1);
    EXPECT_EQ(Screen(), e.line0 + "|" + e.line1);
    EXPECT_EQ(BackgroundTaskManager::Status(), 0);
    EXPECT_EQ(tasks->Error(), 0);
    // Dismissing the message closes the browser.
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Screen();
  }
}

// MINUS on a top folder of the drive steps onto the root entry on every
// screen that walks a drive.
TEST_F(FileManagerTest, MinusOnATopFolderStepsOntoTheRootEntry) {
  auto push = [this](Dialog* d) {
    manager->PushDialog(d);
    Settle();
  };
  struct Case {
    char const* what;
    std::function<void()> open;
    std::string top;
    std::string title;
  };
  Case const cases[] = {
      {"browser", [this] { Browse(); }, "FM/", "BROWSE C: "},
      {"folder picker", [&] { push(new ExportExploreDirDialog(explorer, 0, true, true)); }, "FM/",
       "SELECT FOLDER:  "},
      {"file picker", [&] { push(new UpdateSoftwareExploreFileDialog(explorer, 0)); }, "FM/",
       "UPDATE S/W FROM:"},
      {"audio disk browser", [this] { ASSERT_NE(BrowseAudio(), nullptr); }, "AUDIO/", "BROWSE 0:"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    explorer->InitClear();
    ASSERT_NO_FATAL_FAILURE(c.open());
    ASSERT_NO_FATAL_FAILURE(To(c.top));
    Key(Buttons::MINUS);
    EXPECT_EQ(Row0().substr(0, c.title.size()), c.title) << Screen();
    EXPECT_EQ(Row1(), "<root directory>") << Screen();
    manager->PopDialogs(1 << 20);
    Settle();
    ASSERT_TRUE(OnMain()) << Screen();
  }
}

// The software-update file picker: folders open with ENTER, a file that is
// no install package is refused, a package is copied to the install folder.
TEST_F(FileManagerTest, TheUpdatePickerCopiesAnInstallPackage) {
  std::string const package(20000, 'p');
  Write("FM/UPD/README.TXT", "notes");
  Write("FM/UPD/MORVU_v3.41.2.pkg", package);
  manager->PushDialog(new UpdateSoftwareExploreFileDialog(explorer, 0));
  Settle();
  EXPECT_EQ(Row0(), "UPDATE S/W FROM:");
  To("FM/");
  Key(Buttons::ENTER);
  To("UPD/");
  Key(Buttons::ENTER);
  To("README.TXT");
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), " NOT A S/W FILE |CANT INSTALL S/W");
  Key(Buttons::ENTER);
  EXPECT_FALSE(fsys::exists(Host("Install/README.TXT")));
  To("MORVU_v3.41.2.pk");  // the line's 16 columns
  Key(Buttons::ENTER);
  EXPECT_NE(typeid(*manager->CurDialog()), typeid(UpdateSoftwareExploreFileDialog)) << Screen();
  EXPECT_TRUE(archivertest::Shell("cat '" + Host("Install/MORVU_v3.41.2.pkg") + "'") == package)
      << log->Text();
  EXPECT_GE(Logged("Found version 3.41.02 (MORVU_v3.41.2.pkg)"), 1);
  Key(Buttons::CANCEL);
}

// A second recorder disk (FAT, made by mkfs.vfat and mtools): its top-level
// USER folder is never deleted; an ordinary file is, and mtools no longer
// finds it.
TEST_F(FileManagerTest, TheUserFolderOfADiskIsRefusedAndAFileDeleted) {
  std::string const second = MakeVolumeImage("second.img", 20000);
  std::string const notes = temp + "/notes.txt";
  std::ofstream(notes) << "take list";
  for (char const* folder : {"::USER", "::TAKES"})
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", second, folder}).Succeeded());
  ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", second, notes, "::TAKES/NOTES.TXT"}).Succeeded());
  ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", second, notes, "::TAKES/KEEP.TXT"}).Succeeded());
  ASSERT_NO_FATAL_FAILURE(MountSecond(second));
  ASSERT_NE(BrowseDisk(theFileSystem->SCSIExplr(4), "4"), nullptr);
  ASSERT_EQ(Row0().substr(0, 9), "BROWSE 4:") << Screen() << log->Text();
  To("USER/");
  Key(fm::kErase);
  EXPECT_EQ(Screen(), "CANT DELETE FILE|WRITE PROTECTED ");
  Key(Buttons::ENTER);
  Key(fm::kMove);
  EXPECT_EQ(Screen(), "CAN'T MOVE FILE |WRITE PROTECTED ");
  Key(Buttons::ENTER);
  To("TAKES/");
  Key(Buttons::ENTER);
  To("NOTES.TXT");
  Key(fm::kErase);
  ASSERT_EQ(Row0().substr(0, 9), "DELETE 4:") << Screen();
  ASSERT_NO_FATAL_FAILURE(DeleteWithTwoYes());
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_EQ(SecondNames("TAKES"), (std::set<std::string>{"KEEP.TXT"}));
  EXPECT_TRUE(Tool("/usr/bin/mdir", {"-i", second, "::USER"}).Succeeded());
}

// The staging of a copy for a blank disc, run from a screen of the test on
// the dialog task: the selection goes into its own folder of the system
// disk's "Disk Images", the image step is noted for the end of the copy.
class StagingScreen : public FileManagementDialog {
 public:
  StagingScreen(MoDirExplorer* explorer, long long size)
      : FileManagementDialog(explorer, 0), size(size) {}
  void AddFields() override {}
  int ButtonPress(unsigned code) override {
    if (code != Buttons::ENTER) return FileManagementDialog::ButtonPress(code);
    result = CopyToBurnableDisk(BackgroundTaskManager::kCopy, 1, size, "MYDISC");
    return Continue();
  }
  long long size;
  int result = -1;
};

TEST_F(FileManagerTest, ACopyForABlankDiscIsStagedInTheImageFolder) {
  std::string const src = "C:" + Host("home/!MORVU!/FM/SRC/TWO.TXT").substr(temp.size());
  ASSERT_EQ(theFileSystem->AddEntry(theFileSystem->FileCopyList(), src.c_str(), 1,
                                    BackgroundTaskManager::kCopy, 0, 2, 0, 0),
            0)
      << src;
  // More than the medium holds, outside expert mode: refused, nothing staged.
  auto* big = new StagingScreen(explorer, 1LL << 50);
  manager->PushDialog(big);
  Settle();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(0, 11), "CAN'T COPY ") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(big->result, ERR_DISK_FULL);
  EXPECT_EQ(controller->ArchiveWriteMode(), 0);
  manager->PopDialogs(1);
  Settle();
  auto* fits = new StagingScreen(explorer, 5000);
  manager->PushDialog(fits);
  Settle();
  Key(Buttons::ENTER);
  EXPECT_EQ(fits->result, 0) << Screen() << log->Text();
  EXPECT_TRUE(ScreenIs("COPY FILES: C->C|                ")) << Screen();
  EXPECT_EQ(controller->ArchiveWriteMode(), 2);
  EXPECT_STREQ(controller->ImageName(), "MYDISC");
  // The copy lands in the staging folder.
  for (int i = 0; i < 400 && BackgroundTaskManager::Status() != BackgroundTaskManager::kCompleted;
       i++)
    DialogTicks(1);
  ASSERT_EQ(BackgroundTaskManager::Status(), BackgroundTaskManager::kCompleted) << log->Text();
  EXPECT_EQ(tasks->Error(), 0);
  std::string staged;
  for (auto const& e : fsys::recursive_directory_iterator(temp))
    if (e.path().filename() == "TWO.TXT" && e.path().parent_path().filename() == "MYDISC")
      staged = e.path().string();
  ASSERT_FALSE(staged.empty()) << log->Text();
  EXPECT_NE(staged.find("System Files/Temp/Disk Images/MYDISC"), std::string::npos) << staged;
  EXPECT_EQ(fsys::file_size(staged), 5000u);
  controller->ArchiveWriteMode(0);
  BackgroundTaskManager::Status(0);
}

// The folder picker with both slots: UP from the first folder of the top
// reads root, then new folder, then the top; the wheel walks the same way
// and never says so; a shifted path line keeps its shift over UP and DOWN.
TEST_F(FileManagerTest, TheFolderPickerWalksItsSlotsByKeysAndWheel) {
  Write("FM/A LONG FOLDER NAME/X.TXT", "x");
  manager->PushDialog(new ExportExploreDirDialog(explorer, 0, true, true));
  Settle();
  EXPECT_EQ(Screen(), "SELECT FOLDER:  |<root directory>");
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), "<new folder>    ");
  Key(Buttons::UP);
  EXPECT_EQ(Screen(), "TOP OF DIRECTORY|PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  auto wheel = [this](int movement) {
    static unsigned counter = 100;
    counter += 1;
    Send(MorvuEvent(MorvuEvent::kWheel, 0, counter, static_cast<uint32_t>(movement)));
  };
  wheel(1);  // already at the top: nothing said
  EXPECT_EQ(Row1(), "<new folder>    ");
  wheel(-1);
  EXPECT_EQ(Row1(), "<root directory>");
  wheel(-1);
  EXPECT_EQ(Row1(), "FM/             ");
  for (int i = 0; i < 5; i++) wheel(-1);
  EXPECT_EQ(Row0(), "SELECT FOLDER:  ");
  // Into FM: the long folder's line shifted right stays shifted over UP/DOWN.
  To("FM/", Buttons::UP);
  Key(Buttons::PLUS);
  To("A LONG FOLDER NA");
  Key(Buttons::RIGHT);
  Key(Buttons::RIGHT);
  EXPECT_EQ(Row1(), "LONG FOLDER NAME");
  // UP or DOWN draws the next folder with the same shift: five columns into
  // "FM/<name>/".
  Key(Buttons::DOWN);
  if (Row0() == "END OF DIRECTORY") {
    Key(Buttons::ENTER);
    Key(Buttons::UP);
  }
  std::set<std::string> shiftedLines;
  for (char const* name : {"DST", "EMPTY", "SRC"}) {
    std::string line = ("FM/" + std::string(name) + "/").substr(5);
    line.resize(16, ' ');
    shiftedLines.insert(line);
  }
  EXPECT_EQ(shiftedLines.count(Row1()), 1u) << Screen();
  // MINUS draws from the name's start again.
  Key(Buttons::MINUS);
  EXPECT_EQ(Row1(), "FM/             ");
}

// BACKUP and RESTORE in a folder: the chains open on their project choice
// with the browsed folder as the explorer's saved place; the mounted audio
// disk is refused for both.
TEST_F(FileManagerTest, TheArchiveKeysOpenTheBackupAndRestoreChoices) {
  struct Case {
    unsigned key;
    std::string screen;
  } const cases[] = {{fm::kBackup, "BACKUP PROJ:    |SELECTED PROJS  "},
                     {fm::kRestore, "RESTORE PROJ:   |SELECTED        "}};
  for (auto const& c : cases) {
    explorer->InitClear();
    Browse();
    Into("SRC");
    Key(c.key);
    std::string shown = Screen();
    for (size_t i = 0; i < shown.size() && i < c.screen.size(); i++)
      if (shown[i] == '\x7F') shown[i] = c.screen[i];
    EXPECT_EQ(shown, c.screen);
    explorer->InitRestore(theFileSystem->Volume(FileSystem::kBootID));
    char* name = nullptr;
    explorer->GetSelectionName(name);
    EXPECT_STREQ(name, "SRC");
    manager->PopDialogs(2);
    Settle();
  }

  ASSERT_NE(BrowseAudio(), nullptr);
  To("AUDIO/");
  Key(fm::kBackup);
  EXPECT_EQ(Screen(), "CAN'T BACKUP TO | A MOUNTED DISK ");
  Key(Buttons::ENTER);
  Key(fm::kRestore);
  EXPECT_EQ(Screen(), "CANT RESTORE FRM| A MOUNTED DISK ");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(0, 7), "BROWSE ") << Screen();
}

// The picker of several sound files: it opens inside the selected folder on
// its first file, PLUS marks (with SHIFT every file, folders passed over),
// MINUS unmarks (with SHIFT every entry). A screen built on it reads the
// marks in its Accept, while the folder's list still holds them; closing
// leaves the cursor on the folder that holds the files.
class PickedFiles : public SelectFilesDialog {
 public:
  using SelectFilesDialog::SelectFilesDialog;
  int Accept() override {
    for (CFileManagementData* e = fileList.peekHead(); e != nullptr; e = fileList.next(e))
      if (e->Operation() == 29) picked->insert(fsys::path(e->SrcPath()).filename().string());
    return SelectFilesDialog::Accept();
  }
  std::set<std::string>* picked = nullptr;
};

TEST_F(FileManagerTest, SeveralFilesArePickedWithPlusAndMinus) {
  Browse();
  To("FM/");
  Key(Buttons::ENTER);
  To("SRC/");
  Key(Buttons::CANCEL);
  ASSERT_TRUE(OnMain()) << Screen();
  int32_t const manly = MORVU_kp4ManlyFlag;
  MORVU_kp4ManlyFlag = 1;
  manager->InitFilters();
  CDList<CFileManagementData>& list = *theFileSystem->FileList(FileSystem::kBootID);
  auto marked = [&list] { return theFileSystem->GetEntryCount(&list, 29); };
  std::set<std::string> picked;
  auto* picker = new PickedFiles(list, explorer, 0);
  picker->picked = &picked;
  manager->PushDialog(picker);
  Settle();
  // The path line shows the name from its first character.
  EXPECT_EQ(Row0().substr(0, 10), "          ") << Screen();
  ASSERT_TRUE(Row1() == "ONE.TXT         " || Row1() == "TWO.TXT         ") << Screen();
  Key(Buttons::PLUS);
  EXPECT_EQ(Row0().substr(10, 6), Row1()[0] == 'O' ? "3.0KB+" : "4.9KB+") << Screen();
  EXPECT_EQ(marked(), 1);
  Key(Buttons::MINUS);
  EXPECT_EQ(Row0()[15], ' ') << Screen();
  EXPECT_EQ(marked(), 0);
  // SHIFT (latched by a tap, as on a KP-4II; held, SHIFT+PLUS zooms the
  // graphics display) and PLUS: both files, the sub-folder passed over.
  Key(Buttons::SHIFT);
  Key(Buttons::PLUS);
  EXPECT_EQ(Screen(), "SELECT ALL FILES|" + Row1()) << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "2 FLS SELECTED  |PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_EQ(marked(), 2);
  CFileManagementData* sub = nullptr;
  for (CFileManagementData* e = list.peekHead(); e != nullptr; e = list.next(e))
    if (std::string(e->SrcPath()).find("Sub") != std::string::npos) sub = e;
  EXPECT_TRUE(sub == nullptr || sub->Operation() == 0);
  // SHIFT+MINUS clears every mark; PLUS marks one again.
  Key(Buttons::SHIFT);
  Key(Buttons::MINUS);
  EXPECT_EQ(marked(), 0);
  To("TWO.TXT");
  Key(Buttons::PLUS);
  EXPECT_EQ(marked(), 1) << Screen();
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_EQ(picked, (std::set<std::string>{"TWO.TXT"}));
  // The cursor is back on the folder that holds the files.
  char* relative = nullptr;
  ASSERT_EQ(explorer->GetCurrentRelativeDirPath(relative), 0);
  EXPECT_STREQ(relative, "FM");
  theFileSystem->SetEntryOperation(&list, 0, 0);
  MORVU_kp4ManlyFlag = manly;
  manager->InitFilters();
}

// Under a disk's USER folder a read-only file is the system's: a delete of
// every file of the folder skips it and counts it, and only the other goes.
TEST_F(FileManagerTest, AReadOnlyFileOfTheUserFolderIsSkippedByADelete) {
  std::string const second = MakeVolumeImage("second.img", 20000);
  std::string const file = temp + "/f.txt";
  std::ofstream(file) << "setup";
  ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", second, "::USER"}).Succeeded());
  ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", second, file, "::USER/LOCKED.TXT"}).Succeeded());
  ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", second, file, "::USER/FREE.TXT"}).Succeeded());
  ASSERT_TRUE(Tool("/usr/bin/mattrib", {"-i", second, "+r", "::USER/LOCKED.TXT"}).Succeeded());
  ASSERT_NO_FATAL_FAILURE(MountSecond(second));
  ASSERT_NE(BrowseDisk(theFileSystem->SCSIExplr(4), "4"), nullptr);
  To("USER/");
  Key(Buttons::ENTER);
  To("LOCKED.TXT");
  Key(fm::kErase);
  EXPECT_EQ(Screen(), "CANT DELETE FILE|WRITE PROTECTED ");
  Key(Buttons::ENTER);
  Shifted(fm::kErase);
  ASSERT_EQ(Row0(), "SELECT ALL FILES") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "1 FLS SELECTED  |1 FLS SKIPPED   ");
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 9), "DELETE 4:") << Screen();
  ASSERT_NO_FATAL_FAILURE(DeleteWithTwoYes());
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_EQ(SecondNames("USER"), (std::set<std::string>{"LOCKED.TXT"}));
}

// Marking every file of a recorder disk's folder for a delete is one step:
// another task's move of the disk's explorer (the remote going up a folder)
// waits for it. Inside it, the marks went on in the folder above: its
// entries, not the chosen folder's files, were marked for the delete.
TEST_F(FileManagerTest, MarkingAllFilesOfARecorderDisksFolderIsOneStep) {
  testsupport::HeldDisk* held = nullptr;
  ASSERT_NO_FATAL_FAILURE(HeldSecondDisk(&held));
  MoDirExplorer* disk = BrowseDisk(theFileSystem->SCSIExplr(4), "4");
  ASSERT_NE(disk, nullptr);
  To("TAKES/");
  Key(Buttons::ENTER);
  To("A.TXT");
  Shifted(fm::kErase);
  ASSERT_EQ(Row0(), "SELECT ALL FILES") << Screen();
  held->hold.Arm();
  // The answer goes in without waiting for the dialog task, which stops in
  // the marking.
  ASSERT_EQ(manager->QueueEvent(MorvuEvent(MorvuEvent::kPress, Buttons::ENTER), 0), 1);
  ASSERT_EQ(manager->QueueEvent(MorvuEvent(MorvuEvent::kRelease, Buttons::ENTER), 0), 1);
  ASSERT_TRUE(testsupport::Eventually([&] { return held->hold.Reached(); }));
  auto up = std::make_unique<testsupport::Step>([&] { disk->OpenParentDirectory(); });
  ASSERT_TRUE(testsupport::Eventually(
      [&] { return up->Done() || testsupport::LockAwaited(FileSystem::SyncSem()); }));
  EXPECT_FALSE(up->Done()) << "the move ran inside the marking";
  held->hold.Release();
  up.reset();
  Settle();
  std::set<std::string> marked;
  for (std::string const& line : log->Strings())
    if (size_t const at = line.find("AddEntry "); at != std::string::npos)
      marked.insert(line.substr(at + 9, line.find_last_not_of("\n") - at - 8));
  EXPECT_EQ(marked, (std::set<std::string>{"4:/TAKES/A.TXT", "4:/TAKES/B.TXT", "4:/TAKES/C.TXT"}));
  Key(Buttons::ENTER);
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain()) << Screen();
}

// A new folder's name never reaches outside the folder it is made in, on a
// host drive, a recorder disk and an HFS disk alike: the names a user can
// type and the separators a name from elsewhere could carry.
TEST_F(FileManagerTest, NamesThatWouldLeaveTheFolderAreRefusedOnEveryKindOfDrive) {
  std::string const second = MakeVolumeImage("second.img", 20000);
  ASSERT_NO_FATAL_FAILURE(MountSecond(second));
  constexpr int kMac = 5;
  std::string const disk = temp + "/mac.img";
  std::string const hfs = "HOME='" + temp + "' ";
  ASSERT_NO_FATAL_FAILURE(InstallHfsDisk(kMac, disk, hfs));
  ASSERT_NE(theFileSystem->Volume(kMac), nullptr);
  ASSERT_EQ(theFileSystem->Volume(kMac)->Mount(0), 0);
  // The cursors as the drive chooser sets them.
  MoDirExplorer* fat = theFileSystem->SCSIExplr(4);
  fat->DeviceName("4");
  fat->Volume(theFileSystem->Volume(4));
  MoDirExplorer* mac = theFileSystem->SCSIExplr(kMac);
  mac->DeviceName("5");
  mac->Volume(theFileSystem->Volume(kMac));
  auto listing = [&](int which) {
    if (which == 0) return archivertest::Shell("ls -aR '" + Morvu("") + "' '" + temp + "'");
    if (which == 1) return archivertest::Shell("mdir -/ -b -i '" + second + "' ::");
    theFileSystem->Volume(kMac)->Unmount(1);
    std::string const names = archivertest::Shell(hfs + "hmount '" + disk + "' >/dev/null && " +
                                                  hfs + "hls -aR; " + hfs + "humount >/dev/null");
    theFileSystem->Volume(kMac)->Mount(0);
    return names;
  };
  struct Drive {
    char const* what;
    MoDirExplorer* explorer;
  } const drives[] = {{"host C:", explorer}, {"recorder disk", fat}, {"HFS disk", mac}};
  for (int d = 0; d < 3; d++) {
    SCOPED_TRACE(drives[d].what);
    MoDirExplorer* e = drives[d].explorer;
    e->InitClear();
    std::string const before = listing(d);
    for (char const* name : {"..", ".", "../OUT", "A/B", "/ABS", "A\\B", "C:X", ""})
      EXPECT_NE(e->CreateDirectory(name, 2), 0) << "'" << name << "'";
    EXPECT_EQ(listing(d), before);
    // A plain name is made, so the refusals above were not the drive's.
    EXPECT_EQ(e->CreateDirectory("PLAIN", 2), 0) << log->Text();
    EXPECT_NE(listing(d), before);
  }
  FileSystem::RegisterHFS(nullptr);
  theFileSystem->ResetVolume(kMac);
}

// The recovery-file picker zips the files of the copy list into the folder
// chosen, on the background task, and closes once it is written; a zip
// already there is only replaced after "OVERWRITE FILE?" (NO preselected),
// and nothing to zip is said.
TEST_F(FileManagerTest, TheRecoveryFilesAreZippedIntoTheChosenFolder) {
  CDList<CFileManagementData>* copies = theFileSystem->FileCopyList();
  for (char const* name : {"ONE.TXT", "TWO.TXT"}) {
    std::string const src =
        "C:" + Host("home/!MORVU!/FM/SRC/").substr(temp.size()) + std::string(name);
    ASSERT_EQ(
        theFileSystem->AddEntry(copies, src.c_str(), 1, BackgroundTaskManager::kZip, 0, 2, 0, 0), 0)
        << src;
  }
  // The picker walked into FM/DST, its ENTER given.
  auto intoDst = [this] {
    manager->PushDialog(new SaveCFTExploreDirDialog(explorer, 0));
    Settle();
    To("FM/");
    Key(Buttons::PLUS);
    To("DST/");
    Key(Buttons::ENTER);
  };
  ASSERT_NO_FATAL_FAILURE(intoDst());
  EXPECT_EQ(Row0(), "    2 FLS/7.9KB ") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "ZIP FILES: C->C ") << Screen();
  ASSERT_TRUE(Until("CONTACT SUPPORT")) << Screen() << log->Text();
  EXPECT_EQ(Row1(), "FOR INSTRUCTIONS");
  std::string const zip = Morvu("FM/DST/CFT_MORVU.ZIP");
  std::string const listed = archivertest::Shell("unzip -Z1 '" + zip + "' | sort");
  EXPECT_EQ(listed, "ONE.TXT\nTWO.TXT\n") << log->Text();
  EXPECT_EQ(archivertest::Shell("unzip -p '" + zip + "' TWO.TXT"), std::string(5000, '2'));
  // Its dismissal closes the picker: the save is over.
  Key(Buttons::ENTER);
  EXPECT_EQ(dynamic_cast<SaveCFTExploreDirDialog*>(manager->CurDialog()), nullptr) << Screen();
  // Again into the same folder: "NO" to the overwrite keeps the zip.
  auto const written = fsys::last_write_time(zip);
  explorer->InitClear();
  ASSERT_NO_FATAL_FAILURE(intoDst());
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "OVERWRITE FILE? ") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "SELECT FOLDER:  ") << Screen();
  EXPECT_EQ(fsys::last_write_time(zip), written);
  EXPECT_EQ(BackgroundTaskManager::Status(), 0);
  // Nothing to zip.
  theFileSystem->DelEntry(copies, nullptr, 1);
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "   CAN'T FIND   | RECOVERY FILES ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(fsys::exists(zip));
}

// The network drive "N": a real FTP server (pyftpdlib on loopback) that the
// recorder mounts through remfold_mount and FUSE as it mounts any server.
// The machine's remfold_mount is the build's tool with the test server's
// port added; ping stands in for the host's (the server is on loopback).
// Copies between drives go over the network volume's own FTP connection.
class FtpFileManagerTest : public FileManagerTest {
 protected:
  static constexpr char kPassword[] = "Ftp-pa55!word";

  void SetUp() override {
    FileManagerTest::SetUp();
    if (HasFatalFailure()) return;
    if (access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "/dev/fuse is missing or not usable here: no FUSE mounts can be made";
    served = temp + "/served";
    fsys::create_directories(served + "/TAKES");
    std::ofstream(served + "/NOTES.TXT") << "session notes";
    std::ofstream(served + "/TAKES/OLD.WAV") << std::string(2000, 'w');
    std::ofstream(served + "/TAKES/KEEP.WAV") << "keep";
    // The server's listing is read at the mount: an update package is there
    // from the start.
    std::ofstream(served + "/TAKES/MORVU24_v3.45.0_x.zip") << std::string(30000, 'k');
    ASSERT_TRUE(server.Start(served, "engineer", kPassword));
    // Copies between drives go over the volume's own FTP connection.
    NetVolume::FtpPort(static_cast<uint32_t>(server.Port()));
    Program("ping", "exit 0\n");
    Program("remfold_mount", "exec '" MORVU_BINARY_DIR "/app/remfold_mount' \"$@\" port=" +
                                 std::to_string(server.Port()) + "\n");
    ASSERT_EQ(testsupport::ConfigureLoopbackFtp(theFileSystem->NetVolume(0)->Server(), kPassword),
              0);
    ::Prefs* prefs = controller->Prefs();
    prefs->NetworkServerConfiguredFlag(1);
    prefs->NetworkTransferProtocolFlag(1);
    prefs->NetworkServerName("studio");
  }
  void TearDown() override {
    if (theFileSystem != nullptr && !served.empty()) {
      if (manager != nullptr) {
        manager->PopDialogs(1 << 20);
        Settle();
      }
      theFileSystem->DisconnectNetVolume(0);
      Unmount();
    }
    NetVolume::FtpPort(21);
    FileManagerTest::TearDown();
  }
  // The server's drive unmounted and its mount processes ended.
  void Unmount() {
    theFileSystem->UnMountNetVolume(0);
    mounttest::EndMountProcesses(std::getenv("MORVU_BOOT"));
  }
  // CANCEL until the main screen is back.
  void CancelToMain() {
    for (int i = 0; i < 6 && !OnMain(); i++) Key(Buttons::CANCEL);
    ASSERT_TRUE(OnMain()) << Screen();
  }
  void Program(std::string const& name, std::string const& body) {
    std::string const path = Host("home/config/bin/" + name);
    fsys::create_directories(fsys::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fsys::permissions(path, fsys::perms(0755));
  }
  // The browser on the mounted drive, as the chooser left its cursor.
  void BrowseN() {
    manager->PushDialog(new BrowseFileDialog(theFileSystem->NetExplr(0), 0, true, true));
    Settle();
    ASSERT_EQ(Row0().substr(0, 10), "BROWSE N: ") << Screen() << log->Text();
  }
  std::string Served(std::string const& rel) const {
    return archivertest::Shell("cat '" + served + "/" + rel + "'");
  }
  // The browser's entries, page by page to the end of the folder.
  std::set<std::string> EntriesShown() {
    std::set<std::string> seen;
    for (int i = 0; i < 6; i++) {
      if (Row1()[0] != '<') seen.insert(Row1().substr(0, Row1().find(' ')));
      Key(Buttons::DOWN);
      if (Row0() == "END OF DIRECTORY") break;
    }
    return seen;
  }
  // A server whose login the panel's letter and digit keys can type, and
  // no login held, as after a start.
  static constexpr char kTypedUser[] = "eng";
  static constexpr char kTyped[] = "qz7xk2";
  void ServeTypedLogin() {
    ASSERT_TRUE(typed.Start(served, kTypedUser, kTyped));
    NetVolume::FtpPort(static_cast<uint32_t>(typed.Port()));
    Program("remfold_mount", "exec '" MORVU_BINARY_DIR "/app/remfold_mount' \"$@\" port=" +
                                 std::to_string(typed.Port()) + "\n");
    NetServer* s = theFileSystem->NetVolume(0)->Server();
    std::string none;
    s->ServerUserName(none.data());
    s->ServerUserPassword(none.data());
    s->ValidUserLoginFlag(0);
  }
  void TypeOnKeys(std::string const& text) {
    for (char c : text)
      Key(c >= '0' && c <= '9' ? dialogtest::Digit(c - '0')
                               : dialogtest::Letter(static_cast<char>(c - 'a' + 'A')));
  }
  // The typed server's user name and this password into the login pair;
  // the password is never shown as typed.
  void LogIn(std::string const& password) {
    ASSERT_EQ(Row0(), "USER NAME:      ") << Screen() << log->Text();
    TypeOnKeys(kTypedUser);
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0(), "USER PASSWORD:  ") << Screen();
    TypeOnKeys(password);
    EXPECT_EQ(Row1().find(password.substr(0, 3)), std::string::npos) << Screen();
    Key(Buttons::ENTER);
  }

  testsupport::FtpTestServer server;
  testsupport::FtpTestServer typed;
  std::string served;
};

// After a start no login is held: the browser asks for it once, mounts with
// it and opens on the server; later operations mount with the login held.
// The password never reaches the log.
TEST_F(FtpFileManagerTest, TheBrowserAsksForTheLoginOnceAfterAStart) {
  ASSERT_NO_FATAL_FAILURE(ServeTypedLogin());
  NetServer* s = theFileSystem->NetVolume(0)->Server();
  OpenChooser();
  ASSERT_NO_FATAL_FAILURE(Drive("studio"));
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(LogIn(kTyped));
  ASSERT_EQ(Row0().substr(0, 10), "BROWSE N: ") << Screen() << log->Text();
  ASSERT_TRUE(theFileSystem->IsNetVolumeMounted(0));
  EXPECT_EQ(EntriesShown(), (std::set<std::string>{"NOTES.TXT", "TAKES/"})) << Screen();
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(CancelToMain());

  // The login is held: the next operation's mount needs no question.
  EXPECT_STREQ(s->ServerUserName(), "eng");
  Unmount();
  ASSERT_FALSE(theFileSystem->IsNetVolumeMounted(0));
  EXPECT_EQ(theFileSystem->MountNetVolume(0), 0) << log->Text();
  EXPECT_EQ(log->Text().find(kTyped), std::string::npos);
}

// Each operation's login pair ends in its own picker on the mounted server.
// A listing of the drive that fails is said to have failed, never shown
// as an empty folder; the next look lists it again: at once after a
// listing the server refused once, and with the server back after it was
// away.
TEST_F(FtpFileManagerTest, AListingThatFailsIsNoEmptyFolder) {
  OpenChooser();
  ASSERT_NO_FATAL_FAILURE(Drive("studio"));
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 10), "BROWSE N: ") << Screen() << log->Text();
  int32_t const one = 1;
  std::string const top = platform::SystemPaths::ToHost("/boot/mnt");
  auto const onTheTop = [&] {
    for (int i = 0; i < 6 && Row1() != "<root directory>"; i++) Key(Buttons::UP);
    ASSERT_EQ(Row1(), "<root directory>") << Screen();
    // The top's listing dropped: the next look at it lists it again.
    ASSERT_EQ(setxattr(top.c_str(), "user.REMFOLD:REFRESH", &one, 4, 0), 0) << strerror(errno);
  };
  // Refused once by the server.
  ASSERT_NO_FATAL_FAILURE(onTheTop());
  std::ofstream(served + ".nolist") << "";
  Key(Buttons::DOWN);
  EXPECT_NE(Row1().find("NOTES.TXT"), std::string::npos) << Screen() << log->Text();
  EXPECT_FALSE(fsys::exists(served + ".nolist"));
  // With the server away.
  ASSERT_NO_FATAL_FAILURE(onTheTop());
  int const port = server.Port();
  server.Kill();
  Key(Buttons::DOWN);
  EXPECT_EQ(Screen(), " CAN'T OPEN DIR |PRESS ANY BUTTON") << log->Text();
  Key(Buttons::ENTER);
  server.samePort = port;
  ASSERT_TRUE(server.Start(served, "engineer", kPassword));
  Key(Buttons::DOWN);
  EXPECT_NE(Row1().find("NOTES.TXT"), std::string::npos) << Screen() << log->Text();
}

TEST_F(FtpFileManagerTest, EveryLoginPairEndsInItsPickerOnTheServer) {
  struct Case {
    char const* what;
    std::function<Dialog*()> make;
    std::string picker;
  };
  std::vector<Case> const cases = {
      {"export", [] { return new ServerExportUserNameDialog(0, 0); }, "SELECT FOLDER:  "},
      {"import", [] { return new ServerImportUserNameDialog(0, 0); }, "SELECT FOLDER:  "},
      {"disc image", [] { return new ServerMakeImageUserNameDialog(0, 0); }, "SELECT FOLDER:  "},
      {"burn", [] { return new ServerBurnUserNameDialog(0, 0); }, "SELECT FOLDER:  "},
      {"recovery files", [] { return new ServerSaveCFTRecoveryFilesUserNameDialog(0, 0); },
       "SELECT FOLDER:  "},
  };
  ASSERT_NO_FATAL_FAILURE(ServeTypedLogin());
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Unmount();
    manager->PushDialog(c.make());
    Settle();
    ASSERT_NO_FATAL_FAILURE(LogIn(kTyped));
    EXPECT_EQ(Row0(), c.picker) << Screen() << log->Text();
    EXPECT_TRUE(theFileSystem->IsNetVolumeMounted(0));
    ASSERT_NO_FATAL_FAILURE(CancelToMain());
  }
  // A refused password closes the whole chain with its message.
  Unmount();
  manager->PushDialog(new ServerImportUserNameDialog(0, 0));
  Settle();
  ASSERT_NO_FATAL_FAILURE(LogIn("wrong"));
  EXPECT_EQ(Screen(), "USER NAME/PASSWD|   IS INVALID   ") << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
}

// The choosers that list the server: without a login held its drive asks
// for one; with a server address that is none it says so, and the message
// leaves the browser's chooser open and closes the others.
TEST_F(FtpFileManagerTest, TheChoosersAskForALoginOrRefuseABadServerAddress) {
  struct Case {
    char const* what;
    std::function<Dialog*()> make;
    bool chooserStays;
  };
  CDList<CFileManagementData> templates;
  std::vector<Case> const cases = {
      {"browser", [] { return new BrowserDialog(0); }, true},
      {"backup", [] { return new BackupToDialog(0); }, false},
      {"restore", [] { return new RestoreFromDialog(0); }, false},
      {"export", [] { return new ExportToDialog(0); }, false},
      {"import", [] { return new ImportFromDialog(0); }, false},
      {"template export", [&] { return new ExportTemplatesToDialog(templates, 0, 0); }, false},
      {"project template import", [] { return new ImportProjectTemplatesFromDialog(0); }, false},
      {"name template import", [] { return new ImportFileNameTemplatesFromDialog(0); }, false},
  };
  NetServer* s = theFileSystem->NetVolume(0)->Server();
  std::string none = "0.0.0.0", address = "127.0.0.1";
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Unmount();
    s->ValidUserLoginFlag(0);
    manager->PushDialog(new dialogtest::Opener(c.make));
    Settle();
    Key(Buttons::ENTER);
    ASSERT_NO_FATAL_FAILURE(Drive("studio"));
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0(), "USER NAME:      ") << Screen() << log->Text();
    manager->PopDialogs(1 << 20);
    Settle();

    s->ValidUserLoginFlag(1);
    ASSERT_EQ(s->ServerIP(none.data()), 0);
    manager->PushDialog(new dialogtest::Opener(c.make));
    Settle();
    Key(Buttons::ENTER);
    ASSERT_NO_FATAL_FAILURE(Drive("studio"));
    Key(Buttons::ENTER);
    EXPECT_EQ(Screen(), " SERVER IP ADDR |   IS INVALID   ") << log->Text();
    Key(Buttons::ENTER);
    EXPECT_EQ(typeid(*manager->CurDialog()) != typeid(dialogtest::Opener), c.chooserStays)
        << Screen();
    ASSERT_EQ(s->ServerIP(address.data()), 0);
    manager->PopDialogs(1 << 20);
    Settle();
  }
}

TEST_F(FtpFileManagerTest, TheServersFolderTakesWhatTheBrowserDoes) {
  // ONE.TXT of C: goes into the copy list.
  ASSERT_NO_FATAL_FAILURE(ListOneForCopy());

  // The chooser lists the server as drive N and mounts it.
  OpenChooser();
  ASSERT_NO_FATAL_FAILURE(Drive("studio"));
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 10), "BROWSE N: ") << Screen() << log->Text();
  ASSERT_TRUE(theFileSystem->IsNetVolumeMounted(0));
  EXPECT_EQ(EntriesShown(), (std::set<std::string>{"NOTES.TXT", "TAKES/"})) << Screen();
  Key(Buttons::ENTER);

  // A new folder; a name that would leave the folder is refused first.
  for (int i = 0; i < 6 && Row1() != "<new folder>    "; i++) Key(Buttons::UP);
  ASSERT_EQ(Row1(), "<new folder>    ") << Screen();
  Key(Buttons::ENTER);
  Type("..");
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), " ERROR CREATING |   NEW FOLDER   ");
  Key(Buttons::ENTER);
  Key(Buttons::CANCEL);
  ASSERT_EQ(Row1(), "<new folder>    ") << Screen();
  Key(Buttons::ENTER);
  Type("MIX");
  Key(Buttons::ENTER);
  ASSERT_EQ(Row1().substr(0, 4), "mix/") << Screen() << log->Text();
  EXPECT_TRUE(fsys::is_directory(served + "/mix"));
  // The copy of C:'s file pasted into it.
  Key(Buttons::ENTER);
  ASSERT_EQ(Row1(), "<new folder>    ") << Screen();
  Key(fm::kPaste);
  EXPECT_EQ(Row0(), "    1 FLS/3.0KB ") << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until(" COPY COMPLETE  ")) << Screen() << log->Text();
  EXPECT_EQ(Served("mix/ONE.TXT"), std::string(3000, '1'));
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Screen();

  // A move of the notes into TAKES.
  BrowseN();
  Key(Buttons::MINUS);
  To("NOTES.TXT");
  Key(fm::kMove);
  ASSERT_EQ(Row0().substr(0, 9), "MOVE N:  ") << Screen();
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 10), "BROWSE N: ") << Screen();
  To("TAKES/");
  Key(Buttons::ENTER);
  Key(fm::kPaste);
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until(" MOVE COMPLETE  ")) << Screen() << log->Text();
  EXPECT_EQ(Served("TAKES/NOTES.TXT"), "session notes");
  EXPECT_FALSE(fsys::exists(served + "/NOTES.TXT"));
  Key(Buttons::ENTER);
  ASSERT_TRUE(OnMain()) << Screen();

  // A delete of one take, with its two questions.
  theFileSystem->NetExplr(0)->InitClear();
  BrowseN();
  To("TAKES/");
  Key(Buttons::ENTER);
  To("OLD.WAV");
  Key(fm::kErase);
  ASSERT_EQ(Row0().substr(0, 9), "DELETE N:") << Screen();
  ASSERT_NO_FATAL_FAILURE(DeleteWithTwoYes());
  Key(Buttons::ENTER);
  EXPECT_FALSE(fsys::exists(served + "/TAKES/OLD.WAV"));
  EXPECT_EQ(Served("TAKES/KEEP.WAV"), "keep");
  EXPECT_EQ(Served("TAKES/NOTES.TXT"), "session notes");
  EXPECT_FALSE(fsys::exists(temp + "/ONE.TXT"));
  ASSERT_TRUE(OnMain()) << Screen();

  // The folder picker walks the drive's folders only.
  MoDirExplorer* net = theFileSystem->NetExplr(0);
  net->InitClear();
  manager->PushDialog(new ExportExploreDirDialog(net, 0, true, true));
  Settle();
  EXPECT_EQ(Screen(), "SELECT FOLDER:  |<root directory>");
  EXPECT_EQ(NamesBelow(), (std::set<std::string>{"TAKES/", "mix/"})) << Screen();
  Key(Buttons::ENTER);
  To("mix/", Buttons::UP);
  // mix holds no folder: inside it the new-folder slot is all there is.
  Key(Buttons::PLUS);
  EXPECT_EQ(Row1(), "<new folder>    ") << Screen();
  Key(Buttons::MINUS);
  EXPECT_EQ(Row1(), "mix/            ") << Screen();
  Key(Buttons::CANCEL);
  ASSERT_TRUE(OnMain()) << Screen();

  // The software update's file picker takes a package from the server.
  std::string const package(30000, 'k');
  FieldDialog* picker = MORVU_UpdateFilePicker(FileSystem::kNetworkID, 0);
  ASSERT_NE(picker, nullptr);
  manager->PushDialog(picker);
  Settle();
  EXPECT_EQ(Row0(), "UPDATE S/W FROM:") << Screen();
  To("TAKES/");
  Key(Buttons::ENTER);
  To("MORVU24_v3.45.0_");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "UPGRADE TO VER  ") << Screen() << log->Text();
  EXPECT_TRUE(archivertest::Shell("cat '" + Host("Install/MORVU24_v3.45.0_x.zip") + "'") ==
              package);
}

}  // namespace

}  // namespace file_manager_test
