// Remote browsing over the volume manager's own explorers: host volume
// folders of the machine root listed through the drive list, folders
// entered and left, and names from the remote that would lead out of the
// volume (a link out of the machine root, "..", a path) refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "file/filelib/audio/Fat32Volume.h"
#include "archiver/ArchiverTask.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/filelib/records/SystemVolume.h"
#include "tests/support/HeldDisk.h"
#include "file/scsi/SCSI.h"
#include "netlink/VolumeExplorer.h"
#include "netlink/tests/MncpCommands.h"
#include "netlink/tests/NetworkLinkFixture.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/VolumeTable.h"
#include "tests/support/TaskSteps.h"
#include "tests/support/scsi/ImageTarget.h"

namespace netlinktest {
namespace {

namespace fs = std::filesystem;

using testsupport::HeldDisk;

// The archiver of the remote's imports, whose import itself is not started:
// the command answers at once.
class NotStartingArchiver : public ArchiverTask {
 public:
  int Import() override { return -1; }
};

class NetworkLinkBrowseTest : public GrantedLinkTest {
 protected:
  // The file system exists before the controller's task, which reads it on
  // its ticks.
  void BeforeStart() override {
    platform::VolumeTable::ResetForTest();
    if (theFileSystem != nullptr) return;
    // The volume manager's start waits on the clock.
    platform::Clock::Get().SetAutoAdvance(true);
    SCSI::Init();
    FileSystem::Init();
    platform::Clock::Get().SetAutoAdvance(false);
    ownFileSystem = true;
  }
  void SetUp() override {
    GrantedLinkTest::SetUp();
    std::string const volumes = machine.root + "/volumes/";
    outside = machine.temp + "/outside";
    fs::create_directories(outside + "/secret");
    std::ofstream(outside + "/passwd.wav") << "RIFF";
    // A host drive: two folders, files, an empty folder, and links that
    // lead out of the machine root.
    std::string const data = volumes + "Data";
    fs::create_directories(data + "/Takes/Day 1");
    fs::create_directories(data + "/Empty");
    std::ofstream(data + "/readme.txt") << "notes";
    std::ofstream(data + "/Takes/T01.WAV") << "RIFF";
    std::ofstream(data + "/Takes/mix.wav") << "RIFF";
    fs::create_directory_symlink(outside + "/secret", data + "/Away");
    fs::create_symlink(outside + "/passwd.wav", data + "/Takes/away.wav");
    ASSERT_NE(theFileSystem, nullptr);
    theFileSystem->MountAllHostVolumes();
  }
  void TearDown() override {
    link.reset();  // the explorer goes before the volume manager
    if (ownFileSystem) {
      FileSystem::Quit();
      SCSI::Quit();
    }
    GrantedLinkTest::TearDown();
  }

  struct Volume {
    unsigned long id = 0;
    std::string letter, name;
  };
  struct Scan {
    unsigned long size = 0, code = 0, entrySize = 0, devices = 0;
    std::vector<Volume> volumes;
  };
  Scan ScanAll() {
    Scan s;
    std::vector<Reader> answers = Answers(kScanVolumes);
    EXPECT_EQ(answers.size(), 1u);
    if (answers.size() != 1) return s;
    EXPECT_EQ(type, 4);
    Reader& r = answers[0];
    s.size = r.U(4), s.code = r.U(4), s.entrySize = r.U(4), s.devices = r.U(4);
    while (static_cast<int>(r.Size()) - r.Position() - 1 >= 277) {
      Volume v;
      v.id = r.U(4);
      Bytes const letter = r.Take(3);
      r.Take(14);
      Bytes const name = r.Take(256);
      v.letter.assign(letter.begin(), letter.end());
      v.letter.erase(v.letter.find_last_not_of(' ') + 1);
      v.name.assign(name.begin(), name.end());
      v.name.resize(v.name.find('\0'));
      s.volumes.push_back(v);
    }
    return s;
  }
  // The volume id of the host drive "Data".
  long DataVolume() {
    for (Volume const& v : ScanAll().volumes)
      if (v.name.find("Data") != std::string::npos) return static_cast<long>(v.id);
    return -1;
  }
  // LIST_VOLUME as "KIND:NAME" entries sorted, its code and context.
  std::map<std::string, int> List(long* code, long* context = nullptr) {
    std::map<std::string, int> out;
    *code = -1;
    for (Reader& r : Answers(kListVolume)) {
      Page const p = ReadPage(r);
      *code = static_cast<long>(p.code);
      if (context != nullptr) *context = static_cast<long>(p.context);
      for (size_t i = 0; i < p.texts.size(); ++i) out[p.texts[i]] = static_cast<int>(p.kinds[i]);
    }
    return out;
  }
  static Bytes Name(std::string const& text) {
    return Join({U32(text.size()), Bytes(text.begin(), text.end())});
  }
  long Chdir(std::string const& name) { return Command(kChdirVolume, Name(name)); }

  // A recorder disk at the SCSI id, served from an image: its audio folder
  // and the folder Songs with three files. The disk's volume holds its
  // walker when armed.
  HeldDisk* RecorderDisk(int id) {
    std::string const path = machine.temp + "/disk.img";
    if (!sim::ImageTarget::CreateImage(path, 2200LL * 1024 * 1024)) return nullptr;
    SCSI::InstallDevice(static_cast<unsigned>(id), new sim::ImageTarget(id, path, {}));
    theFileSystem->ResetVolume(id);
    if (theFileSystem->Initialize(id, 3, 32768, "!MORVU!", nullptr, 0, 0, 2) != 0) return nullptr;
    theFileSystem->ResetVolume(id);  // the kind of the new format
    SystemVolume* const slot = theFileSystem->SysVolume(id);
    delete slot->GetFileVolume();
    auto* disk = new HeldDisk(id);
    slot->SetFileVolume(disk);
    if (disk->Mount(0) != 0) return nullptr;
    for (char const* folder : {"/AUDIO", "/Songs"})
      if (disk->CreateDir(folder, 0, true) != 0) return nullptr;
    for (char const* file : {"/Songs/Alpha.txt", "/Songs/beta.txt", "/Songs/gamma.txt"}) {
      FileBuffer* buffer = nullptr;
      if (disk->FileOpen(&buffer, file, 1, true, false) != 0) return nullptr;
      int written = 0;
      buffer->Write("take", 4, &written);
      if (disk->FileClose(buffer) != 0) return nullptr;
    }
    return disk;
  }

  bool ownFileSystem = false;
  std::string outside;
};

TEST_F(NetworkLinkBrowseTest, TheDriveListNamesEveryVolumeInOnePacket) {
  Scan const s = ScanAll();
  EXPECT_EQ(s.code, 0u);
  EXPECT_EQ(s.entrySize, 277u);
  ASSERT_GT(s.devices, 0u);
  // At most five entries travel; the count is that of the whole list.
  EXPECT_EQ(s.size, std::min<unsigned long>(1435, 277 * s.devices));
  EXPECT_EQ(s.volumes.size(), std::min<size_t>(5, s.devices));
  EXPECT_GE(DataVolume(), 0) << "no Data volume in the list";
}

TEST_F(NetworkLinkBrowseTest, AVolumeIsListedAndWalkedFolderByFolder) {
  // Nothing is browsed before a volume is chosen.
  EXPECT_EQ(Command(kListVolume), 56);
  EXPECT_EQ(Chdir("Takes"), 56);
  EXPECT_EQ(Command(kSelectVolume), 4);
  EXPECT_EQ(Command(kSelectVolume, U32(4321)), 48);
  long const id = DataVolume();
  ASSERT_GE(id, 0);
  ASSERT_EQ(Command(kSelectVolume, U32(static_cast<unsigned long>(id))), 0);
  ASSERT_NE(link->Explorer(), nullptr);
  EXPECT_EQ(link->Explorer()->GetVolumeType(), 2u);

  long code = 0, context = 0;
  std::map<std::string, int> top = List(&code, &context);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(context, id);
  EXPECT_EQ(top["Takes"], 2);
  EXPECT_EQ(top["Empty"], 2);
  EXPECT_EQ(top["readme.txt"], 1);

  ASSERT_EQ(Chdir("Takes"), 0);
  std::map<std::string, int> takes = List(&code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(takes["T01.WAV"], 1);
  EXPECT_EQ(takes["Day 1"], 2);
  EXPECT_EQ(takes.count("readme.txt"), 0u);
  // Up again, and at the top ".." stays there and succeeds.
  ASSERT_EQ(Chdir(".."), 0);
  EXPECT_EQ(List(&code).count("Takes"), 1u);
  EXPECT_EQ(Chdir(".."), 0);
  EXPECT_EQ(List(&code).count("readme.txt"), 1u);
  // Without a name the top folder; "." stays.
  ASSERT_EQ(Chdir("Takes"), 0);
  ASSERT_EQ(Chdir("Day 1"), 0);
  EXPECT_EQ(Command(kChdirVolume), 0);
  EXPECT_EQ(List(&code).count("Takes"), 1u);
  ASSERT_EQ(Chdir("Takes"), 0);
  EXPECT_EQ(Chdir("."), 0);
  EXPECT_EQ(List(&code).count("T01.WAV"), 1u);

  // An empty folder lists nothing, with its code.
  ASSERT_EQ(Command(kChdirVolume), 0);
  ASSERT_EQ(Chdir("Empty"), 0);
  std::map<std::string, int> const empty = List(&code);
  EXPECT_EQ(code, 60);
  EXPECT_TRUE(empty.empty());
}

TEST_F(NetworkLinkBrowseTest, NamesThatLeaveTheVolumeAreRefusedAndTheFolderKept) {
  long const id = DataVolume();
  ASSERT_GE(id, 0);
  ASSERT_EQ(Command(kSelectVolume, U32(static_cast<unsigned long>(id))), 0);
  struct Case {
    char const* what;
    Bytes payload;
    long code;
  };
  std::string const longName(257, 'a');
  Case const cases[] = {
      // A link is no folder of the volume, wherever it leads.
      {"a link to a folder outside the machine root", Name("Away"), 57},
      {"a path through the parent", Name("../volumes"), 57},
      {"two levels up", Name("../.."), 57},
      {"an absolute path", Name("/etc"), 57},
      {"an absolute path inside the volume", Name("/Takes"), 57},
      {"a path below a folder", Name("Takes/Day 1"), 57},
      {"a name cut by a NUL", Name(std::string("Takes\0/../..", 12)), 0},
      {"a file, not a folder", Name("readme.txt"), 57},
      {"an empty name", Name(""), 45},
      {"a name longer than 256 bytes", Name(longName), 45},
      {"a length without its name", U32(12), 4},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Command(kChdirVolume), 0);
    EXPECT_EQ(Command(kChdirVolume, c.payload), c.code);
    long code = 0;
    std::map<std::string, int> const seen = List(&code);
    EXPECT_EQ(seen.count("secret"), 0u);
    if (c.code == 0)
      EXPECT_EQ(seen.count("T01.WAV"), 1u);
    else
      EXPECT_EQ(seen.count("readme.txt"), 1u) << "left the top folder";
  }
}

TEST_F(NetworkLinkBrowseTest, FilesAreMarkedOnlyByTheirNameInTheFolder) {
  long const id = DataVolume();
  ASSERT_GE(id, 0);
  EXPECT_EQ(Command(kSelectFile, Join({{1}, Name("T01.WAV")})), 56);
  ASSERT_EQ(Command(kSelectVolume, U32(static_cast<unsigned long>(id))), 0);
  ASSERT_EQ(Chdir("Takes"), 0);
  struct Case {
    char const* what;
    Bytes payload;
    long code;
  };
  Case const cases[] = {
      {"no mode", {}, 4},
      {"no name", {1}, 4},
      {"an empty name", Join({{1}, Name("")}), 45},
      {"a file that is not there", Join({{1}, Name("nothing.wav")}), 58},
      {"a file of another folder", Join({{1}, Name("../readme.txt")}), 58},
      {"a link out of the machine root", Join({{1}, Name("away.wav")}), 58},
      {"a folder", Join({{1}, Name("Day 1")}), 58},
      {"an unknown mode", Join({{2}, Name("mix.wav")}), 63},
      // Marks are the archiver's; this unit has none.
      {"unmarking without an archiver", Join({{0}, Name("mix.wav")}), 62},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    second = 99;
    EXPECT_EQ(Command(kSelectFile, c.payload), c.code);
    EXPECT_EQ(static_cast<int32_t>(second), -1);
  }
  // The import's refusals come before anything is started.
  EXPECT_EQ(Command(kFileImport), 4);
  EXPECT_EQ(Command(kFileImport, U32(2)), 64);
  EXPECT_EQ(Command(kFileImport, U32(0)), 4);
  EXPECT_EQ(Command(kFileImport, Join({U32(1), U32(2)})), 65);
  EXPECT_EQ(link->ArchiverCommand(), -1);
}

// The disk scan restores a recorder disk's explorer, clearing it first,
// while the remote may be listing the disk through it: the listing holds
// the file system's lock from its first step to its last, and the restore
// waits for it. Inside the listing, it left the rest of the folder out (or
// the whole folder: "Couldn't build file list").
TEST_F(NetworkLinkBrowseTest, TheDiskScansRestoreWaitsForTheListingOfARecorderDisk) {
  constexpr int kDisk = 2;
  HeldDisk* const disk = RecorderDisk(kDisk);
  ASSERT_NE(disk, nullptr);
  ASSERT_EQ(Command(kSelectVolume, U32(kDisk)), 0);
  ASSERT_NE(link->Explorer(), nullptr);
  EXPECT_EQ(link->Explorer()->GetVolumeType(), VolumeExplorer::kRecorderDisk);
  ASSERT_EQ(Chdir("Songs"), 0);
  long code = -1;
  std::map<std::string, int> const whole = List(&code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(whole,
            (std::map<std::string, int>{{"Alpha.txt", 1}, {"beta.txt", 1}, {"gamma.txt", 1}}));

  disk->hold.Arm();
  std::map<std::string, int> listed;
  long listedCode = -1;
  auto listing = std::make_unique<testsupport::Step>([&] { listed = List(&listedCode); });
  ASSERT_TRUE(testsupport::Eventually([&] { return disk->hold.Reached(); }));
  auto restore = std::make_unique<testsupport::Step>(
      [&] { theFileSystem->SCSIExplr(kDisk)->InitRestore(disk); });
  ASSERT_TRUE(testsupport::Eventually(
      [&] { return restore->Done() || testsupport::LockAwaited(FileSystem::SyncSem()); }));
  EXPECT_FALSE(restore->Done()) << "the restore ran inside the listing";
  disk->hold.Release();
  listing.reset();
  restore.reset();
  EXPECT_EQ(listedCode, 0);
  EXPECT_EQ(listed, whole);
}

// The remote's import of a recorder disk's folder walks the folder's files
// as one step: the disk scan's restore of the disk's explorer, on another
// task, waits for the walk. Inside it, the restore put the explorer at the
// top of the disk, and the walk went on there: the top's file was offered
// to the archiver, the folder's other files never.
TEST_F(NetworkLinkBrowseTest, TheImportOfARecorderDisksFolderOffersTheWholeFolder) {
  constexpr int kDisk = 2;
  NotStartingArchiver archiver;
  ASSERT_EQ(archiver.Schedule(), B_OK);
  HeldDisk* const disk = RecorderDisk(kDisk);
  ASSERT_NE(disk, nullptr);
  FileBuffer* top = nullptr;
  ASSERT_EQ(disk->FileOpen(&top, "/TOP.TXT", 1, true, false), 0);
  ASSERT_EQ(disk->FileClose(top), 0);
  ASSERT_EQ(Command(kSelectVolume, U32(kDisk)), 0);
  ASSERT_EQ(Chdir("Songs"), 0);
  MoDirExplorer* const node = theFileSystem->SCSIExplr(kDisk);

  disk->hold.Arm();
  long code = -1;
  auto import = std::make_unique<testsupport::Step>([&] {
    code = Command(kFileImport, Join({U32(0), U32(0)}));
  });
  ASSERT_TRUE(testsupport::Eventually([&] { return disk->hold.Reached(); }));
  auto restore = std::make_unique<testsupport::Step>([&] { node->InitRestore(disk); });
  ASSERT_TRUE(testsupport::Eventually(
      [&] { return restore->Done() || testsupport::LockAwaited(FileSystem::SyncSem()); }));
  EXPECT_FALSE(restore->Done()) << "the restore ran inside the import's walk";
  disk->hold.Release();
  import.reset();
  restore.reset();
  EXPECT_EQ(code, 68) << "the import is not started here";
  // Each file offered is read by the archiver's check.
  auto offered = [&](std::string const& file) {
    for (std::string const& line : log->Strings())
      if (line.find("SCSI Read from") != std::string::npos &&
          line.find("/" + file + " rc") != std::string::npos)
        return true;
    return false;
  };
  for (char const* file : {"Alpha.txt", "beta.txt", "gamma.txt"})
    EXPECT_TRUE(offered(file)) << file << " was not offered";
  EXPECT_FALSE(offered("TOP.TXT")) << "a file of another folder was offered";
}
// Entering a recorder disk's folder by its name (the folder looked up among
// the entries, then opened) is one step: the disk scan's restore of the
// explorer waits for it. Inside it, the restore left the explorer at the
// top with nothing selected, and the folder the remote named, which is
// there, could not be opened.
TEST_F(NetworkLinkBrowseTest, EnteringARecorderDisksFolderByItsNameIsOneStep) {
  constexpr int kDisk = 2;
  HeldDisk* const disk = RecorderDisk(kDisk);
  ASSERT_NE(disk, nullptr);
  ASSERT_EQ(Command(kSelectVolume, U32(kDisk)), 0);
  disk->enter.Arm();
  long code = -1;
  auto chdir = std::make_unique<testsupport::Step>([&] { code = Chdir("Songs"); });
  ASSERT_TRUE(testsupport::Eventually([&] { return disk->enter.Reached(); }));
  auto restore = std::make_unique<testsupport::Step>(
      [&] { theFileSystem->SCSIExplr(kDisk)->InitRestore(disk); });
  ASSERT_TRUE(testsupport::Eventually(
      [&] { return restore->Done() || testsupport::LockAwaited(FileSystem::SyncSem()); }));
  EXPECT_FALSE(restore->Done()) << "the restore ran inside the entry into the folder";
  disk->enter.Release();
  chdir.reset();
  restore.reset();
  EXPECT_EQ(code, 0);
  ASSERT_NE(link->Explorer(), nullptr);
  EXPECT_STREQ(link->Explorer()->CurrentDirName(), "Songs");
}

}  // namespace
}  // namespace netlinktest
