// RECOVER at "UNSAVED DATA:" on a disk left open by a crash: the disk is
// unmounted with the crashed run's copies as they were, "SAVE TO:"
// takes a drive and its folder picker zips the recovery folder of the system
// disk there. The zip is read back by unzip and held against the folder;
// the question screens cannot be left; a full drive, a folder gone before
// the zip and a drive gone before ENTER each say so and keep the copies.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "MorvuSwitches.h"
#include "dialog/disk/SavePickers.h"
#include "dialog/disk/UnclosedDiskDialogs.h"
#include "dialog/edit/tests/AudioDiskFixture.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/ValueField.h"
#include "dialog/disk/DiskServerLogins.h"
#include "dialog/disk/tests/DiskDialogFixture.h"
#include "dialog/disk/tests/StudioServer.h"
#include "dialog/disk/tests/TickWaiting.h"
#include "dialog/system/NetworkDialogs.h"
#include "dialog/tests/OpenerDialog.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"
#include "iface/BackgroundTaskManager.h"
#include "tests/support/GrafixRecorder.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/Bytes.h"
#include "tests/support/TaskSteps.h"

namespace unclosed_disk_dialogs_test {
namespace {

using testsupport::ReadAll;

using namespace disktest;
using dialogtest::Opener;
namespace fsys = std::filesystem;

// As the recorder's engine does, unmounting lets the disk go.
class ReleasingEngine : public DiskEngine {
 public:
  int Unmount(int eject) override {
    if (volume != nullptr) volume->Unmount(eject);
    return DiskEngine::Unmount(eject);
  }
};

class UnclosedDiskTest : public WithEngine<ReleasingEngine, TickWaiting<AudioDiskTest>> {
 protected:
  void SetUp() override {
    AudioDiskTest::SetUp();
    if (HasFatalFailure()) return;
    view = std::make_unique<GrafixRecorder>();
    tasks = std::make_unique<BackgroundTaskManager>();
    BackgroundTaskManager::Status(0);
    ASSERT_EQ(tasks->Schedule(), B_OK);
    Settle();
    fsys::create_directories(Saves("SUPPORT"));
    std::ofstream(Saves(".morvu-volume")) << "label=SAVES\n";
    char letter[8], root[1024], system[1024];
    ASSERT_EQ(theFileSystem->GetSystemPath(letter, root, system, MORVU_cftFolder), 0);
    cft = platform::HostPaths::Map(std::string(system) + "/" + MORVU_cftFolder);
    ASSERT_NO_FATAL_FAILURE(Crash());
  }
  void TearDown() override {
    for (int i = 0; i < 400 && theLongOpBlock != nullptr; i++) DialogTicks(1);
    // A screen may still be inside its tick, waiting in a message's own loop
    // ("CONTACT SUPPORT"): popping it from here would delete it under that
    // loop. The manager ends its loop first, then deletes the stack.
    delete manager;
    manager = nullptr;
    Settle();
    BackgroundTaskManager::Status(0);
    theFileSystem->DelEntry(theFileSystem->FileCopyList(), nullptr, 1);
    ClockRunning([&] { tasks.reset(); });
    view.reset();
    for (std::string const& at : mounts) umount2(at.c_str(), MNT_DETACH);
    MORVU_useCFTFlag = 0;
    AudioDiskTest::TearDown();
  }
  std::string Saves(std::string const& rel) const { return machine.Path("volumes/SAVES/" + rel); }

  // A run that recorded with record recovery on and never closed the disk,
  // then this start's mount of it, which writes no copies of its own until
  // the question is answered.
  void Crash() {
    MORVU_useCFTFlag = 1;
    FileVolume* v = Volume();
    ASSERT_EQ(v->Unmount(0), 0);
    {
      // Labelled as the recorder labels its disks, which keep recovery copies.
      std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(71);
      f.write("MORVU_BWAV ", 11);
    }
    ASSERT_EQ(v->Mount(0), 0) << log->Text();
    ASSERT_NE(disk->AudioDir(0), nullptr);
    v->OpenForCFT();
    ASSERT_EQ(v->Update(1), 0);
    crashed = Files();
    ASSERT_FALSE(crashed.empty()) << log->Text();
    // The next start.
    ASSERT_EQ(v->Unmount(0), 0);
    ASSERT_EQ(v->Mount(0), 0) << log->Text();
    ASSERT_NE(disk->AudioDir(0), nullptr);
    char mark[40] = {};
    ASSERT_FALSE(v->ClosedForCFT(mark));
    EXPECT_STREQ(mark, "MORVU");
    ASSERT_NE(disk->MountedFlag(), 0);
    EXPECT_EQ(Files(), crashed) << "the mount of the open disk wrote copies";
  }
  // The next start's mount of the disk: still open, its copies held back.
  void Remount() {
    FileVolume* v = Volume();
    if (v->IsMounted()) {
      ASSERT_EQ(v->Unmount(0), 0);
    }
    ASSERT_EQ(v->Mount(0), 0) << log->Text();
    ASSERT_NE(disk->AudioDir(0), nullptr);
    EXPECT_FALSE(v->ClosedForCFT(nullptr));
    ASSERT_NE(v->FAT(), nullptr);
    EXPECT_TRUE(v->FAT()->RecoveryHeld());
    if (disk->MountedFlag() == 0) disk->Mount();
  }
  // Every file below the recovery folder, by its path there, with what it holds.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    if (!fsys::is_directory(cft)) return files;
    for (auto const& e : fsys::recursive_directory_iterator(cft))
      if (e.is_regular_file())
        files[fsys::relative(e.path(), cft).string()] = ReadAll(e.path().string());
    return files;
  }
  static std::set<std::string> Names(std::map<std::string, std::string> const& files) {
    std::set<std::string> names;
    for (auto const& [name, data] : files) names.insert(name);
    return names;
  }
  // The chooser up with its drives listed (its scan waits on the clock).
  void Listed() {
    auto listed = [&] {
      auto const* chooser = dynamic_cast<SaveCFTRecoveryFilesDialog const*>(manager->CurDialog());
      return chooser != nullptr && theLongOpBlock == nullptr && chooser->DeviceField() != nullptr &&
             chooser->DeviceField()->Count() > 0;
    };
    for (int i = 0; i < 400 && !listed(); i++) DialogTicks(1);
    ASSERT_TRUE(listed()) << Row0() << "|" << Row1() << log->Text();
  }
  // "SAVE TO:" opened on the dialog task, as RECOVER opens it.
  void OpenSave() {
    Show(new Opener([] { return new SaveCFTRecoveryFilesDialog(0); }));
    Key(Buttons::ENTER);
    ASSERT_NO_FATAL_FAILURE(Listed());
  }
  void Drive(std::string const& entry) {
    for (int i = 0; i < 20 && Row1().find(entry) == std::string::npos; i++) Key(Buttons::DOWN);
    for (int i = 0; i < 20 && Row1().find(entry) == std::string::npos; i++) Key(Buttons::UP);
    ASSERT_NE(Row1().find(entry), std::string::npos) << Row1();
  }
  // ENTER on the drive, then on its top folder, up to the count question.
  void Into(std::string const& drive, std::string const& folder) {
    ASSERT_NO_FATAL_FAILURE(Drive(drive));
    Key(Buttons::ENTER);
    ASSERT_EQ(typeid(*manager->CurDialog()), typeid(SaveCFTExploreDirDialog))
        << Row0() << "|" << Row1() << log->Text();
    for (int i = 0; i < 20 && Row1().rfind(folder, 0) != 0; i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(0, folder.size()), folder) << Row0() << "|" << Row1();
    Key(Buttons::ENTER);
  }

  std::string cft;
  std::map<std::string, std::string> crashed;
  std::vector<std::string> mounts;
  std::unique_ptr<GrafixRecorder> view;
  std::unique_ptr<BackgroundTaskManager> tasks;
};

// The three keys that would leave a question unanswered do nothing.
#define EXPECT_LOCKED(Screen)                                                                     \
  for (unsigned key :                                                                             \
       {unsigned{Buttons::MENUPREV}, unsigned{Buttons::MENUESC_FP}, unsigned{Buttons::CANCEL}}) { \
    Key(key);                                                                                     \
    EXPECT_EQ(typeid(*manager->CurDialog()), typeid(Screen)) << key;                              \
  }

// RECOVER unmounts the disk and keeps the crashed run's copies as they
// were; the zip written into the folder chosen holds every recovery copy
// as the system disk keeps it, which keeps them all.
TEST_F(UnclosedDiskTest, RecoverZipsTheRecoveryCopiesIntoTheChosenFolder) {
  std::map<std::string, std::string> const before = Files();

  Show(new DiskNotClosedDialog(0));
  EXPECT_EQ(Row0(), "UNSAVED DATA:   ");
  EXPECT_LOCKED(DiskNotClosedDialog);
  Key(Buttons::ENTER);  // RECOVER, shown first
  ASSERT_NO_FATAL_FAILURE(Listed());
  EXPECT_EQ(disk->MountedFlag(), 0);
  EXPECT_FALSE(Volume()->IsMounted());
  std::map<std::string, std::string> const kept = Files();
  std::set<std::string> const names = Names(before);
  EXPECT_EQ(kept, crashed);
  EXPECT_EQ(Row0(), "SAVE TO:        ");
  EXPECT_LOCKED(SaveCFTRecoveryFilesDialog);

  ASSERT_NO_FATAL_FAILURE(Into("SAVES", "SUPPORT"));
  ASSERT_NE(Row0().find(" FLS/"), std::string::npos) << Row0();
  EXPECT_EQ(Plain(Row1(), "PROCEED? NO YES "), "PROCEED? NO YES ");
  Key(Buttons::ENTER);
  ASSERT_TRUE(WaitFor([&] { return Row0() == "CONTACT SUPPORT "; })) << Row0() << log->Text();
  EXPECT_EQ(Row1(), "FOR INSTRUCTIONS");
  // Its dismissal ends the chain: none of its screens is left to answer.
  Key(Buttons::ENTER);
  Dialog* const left = manager->CurDialog();
  EXPECT_EQ(dynamic_cast<SaveCFTExploreDirDialog*>(left), nullptr) << Row0() << "|" << Row1();
  EXPECT_EQ(dynamic_cast<SaveCFTRecoveryFilesDialog*>(left), nullptr) << Row0() << "|" << Row1();
  EXPECT_EQ(dynamic_cast<DiskNotClosedDialog*>(left), nullptr) << Row0() << "|" << Row1();

  std::string const zip = Saves("SUPPORT/CFT_MORVU.ZIP");
  platform::RunResult const test = Tool("/usr/bin/unzip", {"-t", zip});
  EXPECT_TRUE(test.Succeeded()) << test.output << test.errors;
  std::set<std::string> listed;
  std::string const zipped = Tool("/usr/bin/unzip", {"-Z1", zip}).output;
  for (size_t at = 0, end; (end = zipped.find('\n', at)) != std::string::npos; at = end + 1)
    if (zipped[end - 1] != '/') listed.insert(zipped.substr(at, end - at));
  EXPECT_EQ(listed, names);
  for (auto const& [name, data] : kept)
    EXPECT_EQ(Tool("/usr/bin/unzip", {"-p", zip, name}).output, data) << name;
  EXPECT_EQ(Files(), kept);
}

// Every answer that leaves the disk unmounted (RECOVER, IGNORE then NO,
// IGNORE then YES then NO, the low-space notice) leaves it open, with the
// crashed run's copies as they were: the next start asks again and can
// still rebuild the take from them.
TEST_F(UnclosedDiskTest, EveryAnswerThatLetsTheDiskGoKeepsItOpenWithTheCrashedCopies) {
  struct Case {
    char const* name;
    std::function<Dialog*()> make;
    std::vector<unsigned> keys;
    char const* row0;  // the screen it ends on, empty: the opener's
  } const cases[] = {
      {"RECOVER", [] { return new DiskNotClosedDialog(0); }, {Buttons::ENTER}, "SAVE TO:        "},
      {"IGNORE, NO",
       [] { return new DiskNotClosedDialog(0); },
       {Letter('I'), Buttons::ENTER, Buttons::ENTER},
       ""},
      {"IGNORE, YES, NO",
       [] { return new DiskNotClosedDialog(0); },
       {Letter('I'), Buttons::ENTER, Letter('Y'), Buttons::ENTER, Buttons::ENTER},
       ""},
      {"low space",
       [] { return new RecordRecoverLowSpaceDialog("RECORD RECOVERY", "SPACE TOO LOW!", 0); },
       {Buttons::ENTER, Buttons::ENTER},
       ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Remount());
    ASSERT_NE(disk->MountedFlag(), 0);
    auto make = c.make;
    Show(new Opener([make] { return make(); }));
    Key(Buttons::ENTER);
    for (unsigned key : c.keys) Key(key);
    for (int i = 0; i < 400 && theLongOpBlock != nullptr; i++) DialogTicks(1);
    if (c.row0[0] != 0) {
      EXPECT_EQ(Row0(), c.row0);
    } else {
      EXPECT_EQ(typeid(*manager->CurDialog()), typeid(Opener)) << Row0() << "|" << Row1();
    }
    EXPECT_EQ(disk->MountedFlag(), 0);
    EXPECT_FALSE(Volume()->IsMounted());
    EXPECT_EQ(Files(), crashed);
    manager->PopDialogs(1 << 20);
    Settle();
    // The next start finds it as the crash left it.
    ASSERT_NO_FATAL_FAILURE(Remount());
    EXPECT_EQ(Files(), crashed);
  }
}

// A drive without the room, one whose room runs out under the zip, a
// folder taken away before the zip is written and a drive taken away before
// ENTER: each says so, leaves no zip and keeps the copies.
TEST_F(UnclosedDiskTest, AFailedSaveSaysWhyAndKeepsTheCopies) {
  // Two small file systems, each filled up: the drive FULL, and the folder
  // SUPPORT of a drive that tells the recorder it has room, as a drive
  // whose room another writer takes does.
  std::string const full = machine.Path("volumes/FULL");
  std::string const tight = machine.Path("volumes/TIGHT");
  for (std::string const& at : {full, tight + "/SUPPORT"}) {
    fsys::create_directories(at);
    if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    mounts.push_back(at);
  }
  fsys::create_directories(full + "/SUPPORT");
  std::ofstream(full + "/.morvu-volume") << "label=FULL\n";
  std::ofstream(tight + "/.morvu-volume") << "label=TIGHT\ncapacity=64M\nfree=64M\n";
  for (std::string const& at : {full, tight + "/SUPPORT"}) {
    std::ofstream filler(at + "/FILLER.BIN", std::ios::binary);
    std::string const block(512, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  fsys::create_directories(Saves("GONE"));
  fsys::create_directories(machine.Path("volumes/STICK/SUPPORT"));
  // As RECOVER leaves the disk.
  ASSERT_EQ(disk->Unmount(0), 0);
  std::ofstream(machine.Path("volumes/STICK/.morvu-volume")) << "label=STICK\n";
  std::map<std::string, std::string> const before = Files();

  struct Case {
    char const* drive;
    std::string folder;               // the zip's
    std::function<void()> meanwhile;  // while the count is asked
    std::string row0, row1;
  } const cases[] = {
      {"FULL", full + "/SUPPORT", [] {}, "NOT ENOUGH SPACE", "XTRA REQ'D"},
      {"TIGHT", tight + "/SUPPORT", [] {}, "  DISK IS FULL  ", "PRESS ANY BUTTON"},
      {"SAVES", Saves("GONE"), [&] { fsys::remove_all(Saves("GONE")); }, "CANT ZIP FILE   ",
       "PRESS ANY BUTTON"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.drive);
    ASSERT_NO_FATAL_FAILURE(OpenSave());
    ASSERT_NO_FATAL_FAILURE(Into(c.drive, fsys::path(c.folder).filename().string()));
    ASSERT_NE(Row0().find(" FLS/"), std::string::npos) << Row0();
    c.meanwhile();
    Key(Buttons::ENTER);
    ASSERT_TRUE(WaitFor([&] { return Row0() == c.row0; }))
        << Row0() << "|" << Row1() << log->Text();
    EXPECT_NE(Row1().find(c.row1), std::string::npos) << Row1();
    Key(Buttons::ENTER);
    for (int i = 0; i < 4 && typeid(*manager->CurDialog()) != typeid(Opener); i++)
      Key(Buttons::CANCEL);
    ASSERT_EQ(typeid(*manager->CurDialog()), typeid(Opener)) << Row0() << "|" << Row1();
    manager->PopDialogs(1);
    Settle();
    std::set<std::string> left;
    if (fsys::is_directory(c.folder))
      for (auto const& e : fsys::directory_iterator(c.folder))
        if (e.path().filename() != "FILLER.BIN") left.insert(e.path().filename());
    EXPECT_TRUE(left.empty()) << *left.begin();
    EXPECT_EQ(Files(), before);
  }

  // The stick pulled once the chooser listed it.
  ASSERT_NO_FATAL_FAILURE(OpenSave());
  ASSERT_NO_FATAL_FAILURE(Drive("STICK"));
  fsys::remove_all(machine.Path("volumes/STICK"));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0() + "|" + Row1(), "CANT MOUNT DRIVE|PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  for (int i = 0; i < 4 && typeid(*manager->CurDialog()) != typeid(Opener); i++)
    Key(Buttons::CANCEL);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(Opener)) << Row0() << "|" << Row1();
  EXPECT_EQ(Files(), before);
}

// A server without a log-in held asks for it with the pair of this save.
TEST_F(UnclosedDiskTest, TheNetworkDriveAsksForItsLogin) {
  ASSERT_NO_FATAL_FAILURE(disktest::StudioServerWithoutLogin(controller->Prefs()));
  ASSERT_EQ(disk->Unmount(0), 0);
  ASSERT_NO_FATAL_FAILURE(OpenSave());
  ASSERT_NO_FATAL_FAILURE(Drive("studio"));
  Key(Buttons::ENTER);
  for (int i = 0; i < 100 && theLongOpBlock != nullptr; i++) DialogTicks(1);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(ServerSaveCFTRecoveryFilesUserNameDialog))
      << Row0() << "|" << Row1() << log->Text();
  EXPECT_EQ(Row0(), "USER NAME:      ");
}

}  // namespace
}  // namespace unclosed_disk_dialogs_test
