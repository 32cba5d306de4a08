// The debug logs handed to the service staff from the panel: picked from
// the system disk's "Debug Logs", copied or zipped into a folder named after
// the description on a host drive (read back from the host folder, the zip
// by unzip), zipped and mailed to a real SMTP server on loopback (the
// attachment taken out by Python's mail parser), and refused by a full
// drive and a write-protected disk with nothing written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "dialog/disk/SavePickers.h"
#include "dialog/disk/DebugDialogs.h"
#include "dialog/system/EmailDialogs.h"
#include "dialog/system/MorvuMail.h"
#include "dialog/disk/DiskServerLogins.h"
#include "dialog/disk/tests/StudioServer.h"
#include "dialog/disk/tests/TickWaiting.h"
#include "dialog/system/NetworkDialogs.h"
#include "dialog/system/tests/MailAttachment.h"
#include "tests/support/Bytes.h"
#include "tests/support/TaskSteps.h"
#include "tests/support/LoopbackServer.h"
#include "dialog/tests/WizardFixture.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "tests/support/FatFixture.h"
#include "iface/BackgroundTaskManager.h"
#include "tests/support/GrafixRecorder.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/scsi/ImageTarget.h"

namespace debug_log_chains_test {
namespace {

using testsupport::ReadAll;

using namespace wizardtest;
namespace fsys = std::filesystem;

// The runtime's names: start time of the run.
constexpr char kOldest[] = "_2026 12 15 Tue 09_00_00.LOG";
constexpr char kMiddle[] = "_2026 12 16 Wed 09_00_00.LOG";
constexpr char kNewest[] = "_2026 12 17 Thu 09_00_00.LOG";

class DebugLogsTest : public TickWaiting<TasksWizardTest> {
 protected:
  void SetUp() override {
    TasksWizardTest::SetUp();
    if (HasFatalFailure()) return;
    char letter[8], root[1024], system[1024];
    ASSERT_EQ(theFileSystem->GetSystemPath(letter, root, system, "Debug Logs"), 0);
    logs = platform::HostPaths::Map(std::string(system) + "/Debug Logs");
    ASSERT_TRUE(fsys::is_directory(logs)) << logs;
    for (char const* name : {kOldest, kMiddle, kNewest})
      Write(logs + "/" + name, std::string("log of run ") + name + "\n" + std::string(2000, 'x'));
    saves = Host("volumes/SAVES");
    fsys::create_directories(saves + "/REPORTS");
    std::ofstream(saves + "/.morvu-volume") << "label=SAVES\n";
    Remount();
  }
  void TearDown() override {
    StopBackgroundTasks();
    if (secondKind >= 0) FileSystem::VolFileSysType(kSecondId, secondKind);
    WizardTest::TearDown();
  }
  static void Write(std::string const& path, std::string const& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
    ASSERT_TRUE(out.good()) << path;
  }
  std::string Log(char const* name) const { return ReadAll(logs + "/" + name); }
  // The host volumes listed again, as after a drive was added.
  void Remount() {
    platform::CountedScope counted;
    theFileSystem->MountAllHostVolumes();
  }
  static unsigned Letter(char c) { return 119u + static_cast<unsigned>(c - 'A'); }
  void Type(std::string const& text) {
    for (char c : text)
      Key(c == ' '               ? static_cast<unsigned>(Buttons::SPACE)
          : c >= '0' && c <= '9' ? 109u + static_cast<unsigned>(c - '0')
                                 : Letter(static_cast<char>(std::toupper(c))));
  }
  static std::set<std::string> Names(std::string const& folder) {
    std::set<std::string> names;
    if (fsys::is_directory(folder))
      for (auto const& e : fsys::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
  }
  // The first step of the chain with the choice taken.
  void Choose(Dialog* first, int choice) {
    manager->PushDialog(first);
    Settle();
    for (int i = 0; i < choice; i++) Key(Buttons::UP);
    Key(Buttons::ENTER);
  }
  // From the format step through the drive chooser and the folder picker to
  // the description, the folder being one of the drive's top folders.
  void ToDescription(char format, std::string const& drive, std::string const& folder) {
    ASSERT_TRUE(ScreenIs("SAVE AS:        |   TEXT   ZIP   ")) << Screen();
    Key(Letter(format));
    Key(Buttons::ENTER);
    ASSERT_NO_FATAL_FAILURE(Drive(drive));
    ASSERT_EQ(Row0().substr(0, 8), "SAVE TO:") << Screen();
    Key(Buttons::ENTER);
    ASSERT_EQ(typeid(*manager->CurDialog()), typeid(SaveDebugExploreDirDialog)) << Screen();
    ASSERT_NO_FATAL_FAILURE(PickFolder(folder));
  }
  void PickFolder(std::string const& folder) {
    for (int i = 0; i < 20 && Row1().rfind(folder, 0) != 0; i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(0, folder.size()), folder) << Screen();
    Key(Buttons::ENTER);
    ASSERT_TRUE(ScreenIs("DESCRIPTION:    |                ")) << Screen();
  }
  // ENTER on the description, then YES on the count question.
  void Proceed() {
    Key(Buttons::ENTER);
    ASSERT_NE(Row0().find(" FLS/"), std::string::npos) << Screen() << log->Text();
    Key(Buttons::ENTER);
  }
  bool UntilRow0(std::string const& row0) {
    return WaitFor([&] { return Row0().compare(0, row0.size(), row0) == 0; });
  }
  platform::RunResult Unzip(std::vector<std::string> args) {
    return fattools::Tool("/usr/bin/unzip", std::move(args), "C.UTF-8");
  }

  static constexpr unsigned kSecondId = 4;
  std::string logs;
  std::string saves;
  int secondKind = -1;
};

TEST_F(DebugLogsTest, TheMenuEntriesOpenTheChoiceOfLogs) {
  for (auto [screen, title] :
       {std::pair<Dialog*, char const*>{new SaveDebugChoiceDialog(0), "SAVE DEBUG:     "},
        {new SendDebugChoiceDialog(0), "EMAIL DEBUG:    "}}) {
    manager->PushDialog(screen);
    Settle();
    EXPECT_TRUE(ScreenIs(std::string(title) + "|SELECTED LOGS   ")) << Screen();
    for (char const* next : {"CURRENT LOG     ", "LAST 5 LOGS     ", "LAST 20 LOGS    ",
                             "ALL LOGS        ", "ALL LOGS        "}) {
      Key(Buttons::UP);
      EXPECT_TRUE(ScreenIs(std::string(title) + "|" + next)) << Screen();
    }
    Key(Buttons::CANCEL);
    EXPECT_TRUE(OnMain()) << Screen();
  }
}

// A log picked by hand goes, as it is, into a folder named after the
// description; the same description again asks before it replaces it.
TEST_F(DebugLogsTest, ChosenLogsAreCopiedIntoAFolderNamedAfterTheDescription) {
  Choose(new SaveDebugChoiceDialog(0), debuglogs::kSelected);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(SaveSelectedDebugDialog)) << Screen();
  EXPECT_EQ(Row0().substr(0, 10), "DEBUG LOG:") << Screen();
  // Newest first: the second entry is the day before's run.
  Key(Buttons::DOWN);
  Key(Buttons::DOWN);
  ASSERT_EQ(Row1(), std::string(kMiddle).substr(0, 16)) << Screen();
  Key(Buttons::PLUS);
  EXPECT_EQ(Row0().substr(15), "+") << Screen();
  Key(Buttons::ENTER);
  // MENU/PREV from the format step goes back past the selection.
  ASSERT_TRUE(ScreenIs("SAVE AS:        |   TEXT   ZIP   ")) << Screen();
  Key(Buttons::MENUPREV);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(SaveDebugChoiceDialog)) << Screen();
  Key(Buttons::ENTER);
  Key(Buttons::DOWN);
  Key(Buttons::DOWN);
  Key(Buttons::PLUS);
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(ToDescription('T', "SAVES", "REPORTS"));

  // No description is refused; trailing blanks are not kept.
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "  DESCRIPTION   |CAN'T BE BLANK  ");
  Key(Buttons::ENTER);
  Type("take 2  ");
  ASSERT_NO_FATAL_FAILURE(Proceed());
  ASSERT_TRUE(TicksUntil(" SAVE COMPLETE ", 400)) << Screen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  std::string const folder = saves + "/REPORTS/take 2";
  EXPECT_EQ(Names(folder), std::set<std::string>{kMiddle});
  EXPECT_EQ(ReadAll(folder + "/" + kMiddle), Log(kMiddle));

  // The current log under the same description: NO keeps the folder, YES
  // replaces it with all it held.
  Write(folder + "/NOTES.TXT", "earlier");
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    Choose(new SaveDebugChoiceDialog(0), debuglogs::kCurrent);
    ASSERT_NO_FATAL_FAILURE(ToDescription('T', "SAVES", "REPORTS"));
    Type("take 2");
    ASSERT_NO_FATAL_FAILURE(Proceed());
    ASSERT_EQ(Row0(), "OVERWRITE FILES?") << Screen();
    if (answer == 1) Key(Letter('Y'));
    Key(Buttons::ENTER);
    if (answer == 0) {
      EXPECT_TRUE(ScreenIs("DESCRIPTION:    |take 2          ")) << Screen();
      EXPECT_EQ(Names(folder), (std::set<std::string>{"NOTES.TXT", kMiddle}));
      Key(Buttons::CANCEL);
      ASSERT_TRUE(OnMain()) << Screen();
    }
  }
  ASSERT_TRUE(TicksUntil(" SAVE COMPLETE ", 400)) << Screen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_EQ(Names(folder), std::set<std::string>{kNewest});
  EXPECT_EQ(ReadAll(folder + "/" + kNewest), Log(kNewest));
}

// LAST 20 of three logs takes all three; as ZIP the chain closes at once
// and the zip file is left in the folder, checked and read by unzip.
TEST_F(DebugLogsTest, TheLogsAreZippedIntoTheChosenFolder) {
  Choose(new SaveDebugChoiceDialog(0), debuglogs::kLast20);
  ASSERT_NO_FATAL_FAILURE(ToDescription('Z', "SAVES", "REPORTS"));
  Type("all runs");
  ASSERT_NO_FATAL_FAILURE(Proceed());
  EXPECT_TRUE(OnMain()) << Screen();
  std::string const zip = saves + "/REPORTS/all runs/all runs.ZIP";
  ASSERT_TRUE(WaitFor([&] { return fsys::exists(zip); })) << log->Text();
  platform::RunResult const test = Unzip({"-t", zip});
  EXPECT_TRUE(test.Succeeded()) << test.output << test.errors;
  platform::RunResult const list = Unzip({"-Z1", zip});
  EXPECT_EQ(list.output, std::string(kNewest) + "\n" + kMiddle + "\n" + kOldest + "\n");
  EXPECT_EQ(Unzip({"-p", zip, kOldest}).output, Log(kOldest));
}

// EMAIL DEBUG: the current log zipped in Temp, then the support request
// with the zip attached, taken by a real SMTP server.
TEST_F(DebugLogsTest, TheCurrentLogIsZippedAndMailedToSupport) {
  std::string const mail = temp + "/mail";
  fsys::create_directories(mail);
  testsupport::SmtpTestServer smtp;
  ASSERT_TRUE(smtp.Start("accept", mail, temp + "/smtp.port"));
  ASSERT_EQ(set_smtp_host(smtp.Address().c_str(), true), 0);
  mail_pop_account account{};
  std::strcpy(account.real_name, "acme;oslo");
  std::strcpy(account.reply_to, "jane@acme.test");
  ASSERT_EQ(set_pop_account(&account, 0, true), 0);
  controller->Prefs()->SupportEmail("support@maker.test");
  // What an earlier send left is not attached again.
  char letter[8], root[1024], system[1024];
  ASSERT_EQ(theFileSystem->GetSystemPath(letter, root, system, "Temp"), 0);
  std::string const attachments =
      platform::HostPaths::Map(std::string(system) + "/Temp/Email Attachments");
  fsys::create_directories(attachments + "/old");
  Write(attachments + "/old/old.ZIP", "stale");

  Choose(new SendDebugChoiceDialog(0), debuglogs::kCurrent);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(SendDebugDescDialog)) << Screen();
  EXPECT_TRUE(ScreenIs("DESCRIPTION:    |                ")) << Screen();
  Type("lost take");
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilRow0("ENTER YOUR NAME:")) << Screen() << log->Text();
  EXPECT_EQ(Names(attachments), std::set<std::string>{"lost take"});
  Type("bo");
  Key(Buttons::ENTER);
  Type("1");
  Key(Buttons::ENTER);
  for (char const* step : {"COMPANY NAME:", "LOCATION:", "REPLY EMAIL:"}) {
    EXPECT_EQ(Row0().substr(0, std::strlen(step)), step) << Screen();
    Key(Buttons::ENTER);
  }
  ASSERT_EQ(Row0().substr(0, 11), "SEND EMAIL?") << Screen();
  Key(Buttons::ENTER);
  EXPECT_TRUE(UntilRow0("REQUEST SENT")) << Screen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();

  std::string const message = ReadAll(mail + "/1.eml");
  EXPECT_NE(message.find("To: <support@maker.test>"), std::string::npos) << message;
  EXPECT_NE(message.find("Subject: Debug: lost take"), std::string::npos) << message;
  std::string const zip = attachments + "/lost take/lost take.ZIP";
  std::string const out = temp + "/attachment.zip";
  ASSERT_EQ(systemtest::ExtractAttachment(mail + "/1.eml", "lost take.ZIP", out), 0) << message;
  EXPECT_EQ(ReadAll(out), ReadAll(zip));
  EXPECT_TRUE(Unzip({"-t", out}).Succeeded());
  EXPECT_EQ(Unzip({"-Z1", out}).output, std::string(kNewest) + "\n");
  EXPECT_EQ(Unzip({"-p", out, kNewest}).output, Log(kNewest));
}

// A server without a stored log-in: user name and password first (stand-in
// ping and mount tool: the mount folder, linked among the volumes, plays
// the server's files), then its folders and the description.
TEST_F(DebugLogsTest, AServerIsLoggedInToBeforeItsFoldersAreShown) {
  std::string const bin = Host("home/config/bin/");
  fsys::create_directories(bin);
  auto tool = [&](std::string const& name, std::string const& body) {
    std::ofstream(bin + name) << "#!/bin/sh\n" << body;
    fsys::permissions(bin + name, fsys::perms::owner_all);
  };
  tool("ping", "exit 0\n");
  tool("unmount", "exit 0\n");
  tool("remfold_mount",
       "cat <&\"$PASSWD_FD\" > /dev/null\n"
       "case \" $* \" in *\" engineer \"*) ;; *) exit 155;; esac\n"
       "mkdir -p \"$MORVU_BOOT/mnt/SHARED\"\n"
       "printf 'fs=ftp\\nshared=1\\nlabel=studio\\n' > \"$MORVU_BOOT/mnt/.morvu-volume\"\n"
       "ln -sfn \"$MORVU_BOOT/mnt\" \"$MORVU_BOOT/volumes/studio\"\n");
  ASSERT_NO_FATAL_FAILURE(disktest::StudioServerWithoutLogin(controller->Prefs()));

  Choose(new SaveDebugChoiceDialog(0), debuglogs::kCurrent);
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(Drive("studio"));
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ServerSaveDebugUserNameDialog)) << Screen();
  Type("engineer");
  Key(Buttons::ENTER);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(ServerSaveDebugUserPasswordDialog));
  Type("secret");
  Key(Buttons::ENTER);
  for (int i = 0; i < 100 && theLongOpBlock != nullptr; i++) DialogTicks(1);
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(SaveDebugExploreDirDialog))
      << Screen() << log->Text();
  ASSERT_NO_FATAL_FAILURE(PickFolder("SHARED"));
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain()) << Screen();
}

// A drive with less room than the logs take says how much more is needed;
// a write-protected disk is refused; neither gets a folder or a file.
TEST_F(DebugLogsTest, AFullDriveAndAWriteProtectedDiskAreRefused) {
  std::string const small = Host("volumes/SMALL");
  fsys::create_directories(small + "/DUMPS");
  std::ofstream(small + "/.morvu-volume") << "label=SMALL\ncapacity=65536\nfree=4096\n";
  Remount();
  Choose(new SaveDebugChoiceDialog(0), debuglogs::kAll);
  ASSERT_NO_FATAL_FAILURE(ToDescription('T', "SMALL", "DUMPS"));
  // A character no name may hold is refused with the cursor put on it: the
  // next letter typed takes its place.
  Type("ab");
  Key(458);  // "?"
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "  DESCRIPTION   |CANT CONTAIN '?'");
  Key(Buttons::ENTER);
  Type("c");
  EXPECT_TRUE(ScreenIs("DESCRIPTION:    |abc             ")) << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "NOT ENOUGH SPACE") << Screen();
  EXPECT_NE(Row1().find("XTRA REQ'D"), std::string::npos) << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(SaveDebugDescDialog)) << Screen();
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_TRUE(Names(small + "/DUMPS").empty());

  // The logs chosen and the format given; the chooser left by CANCEL keeps
  // them for the folder picker of the disk, opened on it here.
  Choose(new SaveDebugChoiceDialog(0), debuglogs::kCurrent);
  Key(Buttons::ENTER);
  for (int i = 0; i < 400 && !DrivesListed(); i++) DialogTicks(1);
  Key(Buttons::CANCEL);
  ASSERT_TRUE(OnMain()) << Screen();
  // A recorder disk at id 4 whose drive reports it write-protected.
  std::string const image = temp + "/protected.img";
  ASSERT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "16", "-s", "2", "-S", "512",
                                                     "-n", "LOCKED", "-C", image, "8192"})
                  .Succeeded());
  ASSERT_TRUE(fattools::Tool("/usr/bin/mmd", {"-i", image, "::DUMPS"}).Succeeded());
  auto* target = new sim::ImageTarget(kSecondId, image);
  target->WriteProtect(true);
  SCSI::InstallDevice(kSecondId, target);
  auto* mounted = new Fat32Volume(kSecondId, 0);
  ASSERT_TRUE(fattest::PutVolume(theFileSystem, kSecondId, mounted));
  secondKind = FileSystem::VolFileSysType(kSecondId);
  FileSystem::VolFileSysType(kSecondId, FileSystem::kFAT32);
  ASSERT_EQ(mounted->Mount(0), 0) << log->Text();
  MoDirExplorer* disk = theFileSystem->SCSIExplr(kSecondId);
  ASSERT_NE(disk, nullptr);
  disk->InitExplorer("", "", 0, mounted, 1);
  disk->DeviceName("4");
  manager->PushDialog(new SaveDebugExploreDirDialog(disk, 0));
  Settle();
  ASSERT_NO_FATAL_FAILURE(PickFolder("DUMPS"));
  Type("locked");
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), " CAN'T WRITE TO | READ-ONLY DISK ");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  platform::RunResult const dir = fattools::Tool("/usr/bin/mdir", {"-/", "-b", "-i", image, "::"});
  EXPECT_TRUE(dir.Succeeded()) << dir.errors;
  EXPECT_EQ(dir.output.find("locked"), std::string::npos) << dir.output;
}

}  // namespace

}  // namespace debug_log_chains_test
