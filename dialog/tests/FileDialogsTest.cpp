// The file list, the short save name and the long name screens over a real
// host volume (the boot drive "C" on a private machine root): listing,
// choosing, naming and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "dialog/frame/FileDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/SystemVolume.h"
#include "tests/support/FatFixture.h"
#include "file/scsi/SCSI.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/scsi/ImageTarget.h"
#include "tests/support/DiskImage.h"
#include "dialog/tests/LcdRow.h"

namespace file_dialogs_test {

using namespace dialogtest;

namespace {

using dialogtest::Pad;

// Notes the name chosen when accepted.
class PickFile : public FileSelectDialog {
 public:
  // The string behind chosen belongs to the test and has to outlive the dialog, which is gone once
  // a choice is accepted.
  PickFile(char const* pattern, std::string* chosen)
      : FileSelectDialog(FileSystem::kBootID, "LOAD MACROS:", pattern, 0), chosen(chosen) {}
  // The name is copied before the base class accepts, because that closes the list the name comes
  // from. With nothing selected the result is an empty string.
  int Accept() override {
    *chosen = SelectedName() != nullptr ? SelectedName() : "";
    return FileSelectDialog::Accept();
  }
  std::string* chosen;
};

// Writes the file on the host volume, or fails when told to.
class SaveFile : public FileSaveAsDialog {
 public:
  // With a volume id the file goes to that volume; the constructor below gives none, and the
  // dialog then looks for a floppy.
  SaveFile(char const* name, std::vector<std::string>* saved, int volumeId, bool fail = false)
      : FileSaveAsDialog("SAVE MACROS AS:", name, 0, volumeId), saved(saved), fail(fail) {}
  explicit SaveFile(std::vector<std::string>* saved)
      : FileSaveAsDialog("SAVE MACROS AS:", "MACROS", 0), saved(saved) {}
  // Called once the name has passed the dialog's checks and any overwrite question. Returning 0
  // means saved; the 1 returned here on request makes the dialog report a failure. The name is
  // noted first, so saved lists attempts, including failed ones.
  int SaveAs(char const* name) override {
    saved->push_back(name);
    if (fail) return 1;
    // Needs a volume that is a Fat32Volume on a host folder, as the boot volume is. The file is
    // written straight to that folder, through the mapping that keeps it inside the machine's
    // private root.
    auto* host = dynamic_cast<Fat32Volume*>(Volume());
    std::ofstream(platform::HostPaths::Map(host->HostRoot() + "/" + name)) << "saved";
    return 0;
  }
  std::vector<std::string>* saved;
  bool fail;
};

// Starts a file system whose boot volume is a host folder, so the tests can create and check files
// directly while the dialogs reach them through the volume.
class FileDialogTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    std::filesystem::create_directories(machine.root + "/home/!MORVU!");
    InitFileSystem();
    ASSERT_NE(theFileSystem, nullptr);
    auto* boot = dynamic_cast<Fat32Volume*>(theFileSystem->Volume(FileSystem::kBootID));
    ASSERT_NE(boot, nullptr);
    // HostRoot is a path as the machine sees it; Map turns it into the real path on the host,
    // which MakeFile and Exists build on.
    root = platform::HostPaths::Map(boot->HostRoot());
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    // Opened last, so that a test can tell a closed screen by this probe being the current dialog
    // again.
    below = Open("BELOW");
  }
  // The base class goes first, so the dialogs are finished before the volumes they read are taken
  // away. SCSI is quit after the file system, whose volumes may sit on its devices, and only if
  // the test started it.
  void TearDown() override {
    ScriptTest::TearDown();
    ClockRunning([&] {
      FileSystem::Quit();
      if (scsi) SCSI::Quit();
    });
  }
  // The path is relative to the boot volume, and missing parent folders are made on the way, so
  // home/M/B.MAC needs no other preparation.
  void MakeFile(std::string const& rel) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
    std::ofstream(root + "/" + rel) << "x";
  }
  bool Exists(std::string const& rel) const { return std::filesystem::exists(root + "/" + rel); }

  std::string root;
  Probe* below = nullptr;
  // Set by a test once SCSI::Init has succeeded; tells TearDown to quit it.
  bool scsi = false;
};

}  // namespace

TEST_F(FileDialogTest, ListsTheMatchingFilesInByteOrderAndChoosesOne) {
  // Three of these match. X.TXT has the wrong ending, and the last name, at 18 characters, is too
  // long to be listed. Byte order puts capitals first, so a.MAC comes after B.MAC.
  for (char const* f : {"home/M/B.MAC", "home/M/A.MAC", "home/M/a.MAC", "home/M/X.TXT",
                        "home/M/LONGER THAN 15.MAC"})
    MakeFile(f);
  std::filesystem::create_directories(root + "/home/M/D.MAC");  // a folder
  std::string chosen;
  auto* pick = Show(new PickFile("home/M/*.MAC", &chosen));
  ASSERT_EQ(pick->FileCount(), 3);
  EXPECT_EQ((std::vector<std::string>{pick->FileName(0), pick->FileName(1), pick->FileName(2)}),
            (std::vector<std::string>{"A.MAC", "B.MAC", "a.MAC"}));
  // Compared from the second column on, so a cursor block over the first does not matter.
  EXPECT_EQ(Row1().substr(1), Pad("A.MAC").substr(1));
  Run({
      {K(Buttons::DOWN), Pad("LOAD MACROS:"), Pad("B.MAC")},
      {K(Buttons::DOWN), Pad("LOAD MACROS:"), Pad("a.MAC")},
      {K(Buttons::UP), Pad("LOAD MACROS:"), Pad("B.MAC")},
  });
  Key(Buttons::ENTER);
  EXPECT_EQ(chosen, "B.MAC");
  EXPECT_EQ(manager->CurDialog(), below);
}

TEST_F(FileDialogTest, KeepsFiftyNamesSorted) {
  // Sixty names, T100 to T159, are more than the list holds. The pattern is in small letters and
  // the files in capitals, so the match must ignore case.
  for (int i = 0; i < 60; i++) MakeFile("home/M/T" + std::to_string(100 + i) + ".MAC");
  std::string chosen;
  auto* pick = Show(new PickFile("home/M/*.mac", &chosen));
  ASSERT_EQ(pick->FileCount(), FileSelectDialog::kMaxFiles);
  // Strictly ascending order also rules out a name listed twice.
  for (int i = 1; i < pick->FileCount(); i++)
    EXPECT_LT(std::string(pick->FileName(i - 1)), std::string(pick->FileName(i)));
  Key(Buttons::CANCEL);
}

TEST_F(FileDialogTest, NoMatchClosesWithAMessage) {
  // This file makes the folder home/M exist, so the first pattern meets a folder without a match
  // and the second a folder that is missing.
  MakeFile("home/M/X.TXT");
  // Lies in the root of the volume, where the third pattern would arrive by climbing two folders
  // up from home/M. It must not be found that way.
  MakeFile("SECRET.MAC");
  std::string chosen;
  for (char const* pattern : {"home/M/*.MAC", "home/NONE/*.MAC", "home/M/../../*.MAC"}) {
    Show(new PickFile(pattern, &chosen));
    EXPECT_EQ(Row0(), Pad("NO FILES FOUND")) << pattern;
    EXPECT_EQ(Row1(), "PRESS ANY BUTTON") << pattern;
    Key(Buttons::ENTER);
    EXPECT_EQ(manager->CurDialog(), below) << "the message closes the list too";
  }
  EXPECT_EQ(chosen, "");
}

TEST_F(FileDialogTest, SavesUnderTheTypedNameAndAsksBeforeAnOverwrite) {
  std::vector<std::string> saved;
  struct Case {
    char const* typed;
    char const* name;
  };
  // In the typed name # stands for a dot, and the name ends at the first blank: TAKE1#TXT is saved
  // as TAKE1.TXT, and MY FILE as MY.
  for (Case c : {Case{"TAKE1#TXT", "TAKE1.TXT"}, Case{"MY FILE", "MY"}}) {
    Show(new SaveFile(c.typed, &saved, FileSystem::kBootID));
    EXPECT_EQ(Row0(), Pad("SAVE MACROS AS:"));
    Key(Buttons::ENTER);
    EXPECT_EQ(manager->CurDialog(), below) << c.typed;
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.back(), c.name);
    EXPECT_TRUE(Exists(c.name)) << c.name;
  }

  // An existing file: the question, and nothing written unless YES.
  saved.clear();
  // MY exists from the loop above, so this part depends on that one having run.
  auto* again = Show(new SaveFile("MY", &saved, FileSystem::kBootID));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("ERASE EXISTING"));
  Key(Buttons::LEFT);  // NO
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), again) << "the name can be changed";
  EXPECT_TRUE(saved.empty());
  // The first ENTER tries the same name again and brings the question back; the second answers it.
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);  // YES is preselected
  EXPECT_EQ(saved, std::vector<std::string>{"MY"});
  EXPECT_EQ(manager->CurDialog(), below);
}

TEST_F(FileDialogTest, RefusesPathsAndReportsFailures) {
  std::vector<std::string> saved;
  // & gives a backslash: a folder of the volume, which a name may not reach.
  auto* save = Show(new SaveFile("DIR&A", &saved, FileSystem::kBootID));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("CANT CONTAIN '\\'"));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), save) << "the name can be changed";
  Key(Buttons::CANCEL);
  // Both names mean a folder, not a file, so they are refused like the backslash.
  for (char const* dots : {"..", "."}) {
    save = Show(new SaveFile(dots, &saved, FileSystem::kBootID));
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0(), Pad("CANT CONTAIN '.'")) << dots;
    Key(Buttons::ENTER);
    Key(Buttons::CANCEL);
  }
  EXPECT_TRUE(saved.empty());

  // The name is good but SaveAs returns 1. After the message the save screen closes too, unlike
  // after a bad name, where it stays open for a correction.
  Show(new SaveFile("FAILS", &saved, FileSystem::kBootID, true));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("CAN'T SAVE FILE"));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), below);
  EXPECT_FALSE(Exists("FAILS"));

  // This machine has no floppy to mount.
  Show(new SaveFile(&saved));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("NO FLOPPY FOUND!"));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), below);
}

TEST_F(FileDialogTest, LongNamesAreCheckedOnEnterAndOnStop) {
  char title[] = "PROJECT NAME:";
  char buffer[40];
  // Starts at a value that is neither outcome, so the 0 checked after the refusal must have been
  // written by the dialog.
  int result = -1;
  // The name screen over the text typed so far.
  auto const open = [&](char const* text) {
    // The dialog works on this buffer itself and puts the accepted name back into it. It is
    // refilled for each screen, so one screen has to be closed before the next is opened.
    std::snprintf(buffer, sizeof buffer, "%s", text);
    return Show(new LongNameDialog(title, buffer, sizeof buffer, &result, 0, 0, 0));
  };
  // Blanks only: refused, and the screen stays for another try.
  auto* name = open("     ");
  EXPECT_EQ(Row0(), Pad("PROJECT NAME:"));
  Key(Buttons::ENTER);
  EnterOn("PROJECT NAME:", "CAN'T BE BLANK");
  EXPECT_EQ(manager->CurDialog(), name);
  EXPECT_EQ(result, 0);
  Key(Buttons::CANCEL);

  // Two bad characters: ENTER reports the first and stays; STOP reports
  // both and closes with the name refused.
  name = open("MIX/2*B");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), Pad("CANT CONTAIN '/'"));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), name);
  // The cursor is put on the offending character: in MIX/2*B the slash is at index 3.
  EXPECT_EQ(name->CurField()->CursorX(), 3);
  EXPECT_EQ(result, 0);
  // STOP closes the screen whatever the name is, so this is the last chance to report; the
  // messages come one after the other, each closed by ENTER.
  Key(Buttons::STOP_FP);
  EXPECT_EQ(Row1(), Pad("CANT CONTAIN '/'"));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), Pad("CANT CONTAIN '*'"));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), below);
  EXPECT_EQ(result, 0);
  // A refused name leaves the caller's text as it was.
  EXPECT_STREQ(buffer, "MIX/2*B");

  // A name of dots is no name of a file.
  name = open("..");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), Pad("CANT CONTAIN '.'"));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), name);
  Key(Buttons::CANCEL);

  // A good name loses its trailing blanks.
  open("SESSION 2   ");
  // Only the blanks at the end go; the one inside SESSION 2 stays.
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), below);
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(buffer, "SESSION 2");
}

namespace {

// dosfstools and mtools with a clean environment.
bool Tool(std::string const& program, std::vector<std::string> const& args) {
  // Runs the program with its arguments and a limit of 60 seconds. A failure is recorded here with
  // the tool's own error text, and the false result lets the caller's ASSERT end the test.
  testsupport::ToolOptions options;
  options.environment = testsupport::CleanFatToolsEnvironment();
  options.deadlineMicros = 60'000'000;
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  platform::RunResult const r = testsupport::RunCaptured(command, options);
  EXPECT_TRUE(r.Succeeded()) << program << ": " << r.errors;
  return r.Succeeded();
}

}  // namespace

TEST_F(FileDialogTest, ListsTheFilesOfAFatDiskInItsShortNames) {
  constexpr int kId = 3;
  ASSERT_EQ(SCSI::Init(), 0);
  // Set right after Init, so that TearDown quits SCSI even if a later assertion ends the test
  // early.
  scsi = true;
  std::string const image = machine.temp + "/disk.img";
  // Makes an image of 8192 blocks of 1 KiB, 8 MiB in all. With two 512-byte sectors per cluster
  // that gives about 8000 clusters, enough for FAT16, which needs at least 4085.
  ASSERT_TRUE(Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "16", "-s", "2", "-S", "512", "-n",
                                           "MACROS", "-C", image, "8192"}));
  for (char const* name : {"SONG B.MAC", "A.MAC", "NOTES.TXT", "A long macro name.mac"}) {
    std::string const host = machine.temp + "/" + name;
    std::ofstream(host) << "macro";
    // The :: prefix names the root of the image, so each file lands there under its long name and
    // mcopy adds the short one.
    ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", image, host, std::string("::") + name}));
  }
  // The device has to be in place before the volume with the same id is mounted from it.
  SCSI::InstallDevice(kId, new sim::ImageTarget(kId, image));
  auto* disk = new Fat32Volume(kId, 0);
  ASSERT_TRUE(fattest::PutVolume(theFileSystem, kId, disk));
  // The kind is kept by FileSystem per id and not in the volume, so the old value is saved here
  // and put back at the end.
  int const kind = FileSystem::VolFileSysType(kId);
  FileSystem::VolFileSysType(kId, FileSystem::kFAT32);
  ASSERT_EQ(disk->Mount(0), 0) << log->Text();

  // A local class cannot use ordinary variables of its function; kId works here because it is
  // constexpr.
  class Pick : public FileSelectDialog {
   public:
    Pick() : FileSelectDialog(kId, "LOAD MACROS:", "\\*.MAC", 0) {}
  };
  auto* pick = Show(new Pick);
  // The 8.3 names of the disk, sorted.
  ASSERT_EQ(pick->FileCount(), 3);
  // The short names drop the blanks, turn to capitals and keep six characters before ~1: A long
  // macro name.mac becomes ALONGM~1.MAC. A.MAC comes first because a dot sorts before L.
  EXPECT_EQ((std::vector<std::string>{pick->FileName(0), pick->FileName(1), pick->FileName(2)}),
            (std::vector<std::string>{"A.MAC", "ALONGM~1.MAC", "SONGB~1.MAC"}));
  // The list is closed before its volume is unmounted, and the unmount comes while the device is
  // still installed.
  Key(Buttons::CANCEL);

  disk->Unmount(0);
  FileSystem::VolFileSysType(kId, kind);
}

}  // namespace file_dialogs_test
