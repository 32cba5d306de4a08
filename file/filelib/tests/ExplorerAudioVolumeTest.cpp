// The explorer cursor of a mounted audio volume (units of two clusters, so
// that a broken chain shows as damaged): the file list filled from folders,
// hidden, damaged and data-set entries, the own cursor's steps, and moving
// between folders.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/ExplorerWalk.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "tests/support/VolumeFixture.h"
#include "platform/kernel/Errors.h"
#include "tests/support/TaskSteps.h"
#include "tests/support/scsi/ImageTarget.h"

namespace explorer_audio_volume_test {

namespace {

constexpr long long kMB = 1024LL * 1024;
constexpr int kId = 2;

using testsupport::Eventually;
using testsupport::Step;

bool LockAwaited() { return testsupport::LockAwaited(FileSystem::SyncSem()); }

std::string Selection(MoDirExplorer& explorer) {
  char* selected = nullptr;
  explorer.GetSelectionName(selected);
  return selected != nullptr ? selected : "";
}

// The files of the explorer's folder, walked from the first.
std::vector<std::string> FilesOf(MoDirExplorer& explorer) {
  std::vector<std::string> files;
  for (int status = explorer.SelectFirstFile(MoDirExplorer::kFileKind); status == 0;
       status = explorer.SelectNextFile(MoDirExplorer::kFileKind, false))
    files.push_back(Selection(explorer));
  return files;
}

// The volume stops once, at the start of the next clear of its file list,
// until let go: a task held between its steps.
class HeldVolume : public Fat32Volume {
 public:
  explicit HeldVolume(int id) : Fat32Volume(id, 0) {}
  void ClearFileListEntries() override {
    hold.Here();
    Fat32Volume::ClearFileListEntries();
  }
  testsupport::Hold hold;
};

class ExplorerAudioVolumeTest : public voltest::VolumeTest {
 protected:
  void SetUp() override {
    voltest::VolumeTest::SetUp();
    MORVU_expertFlag = 0;
    std::string const path = temp + "/disk.img";
    ASSERT_TRUE(sim::ImageTarget::CreateImage(path, 2200 * kMB));
    SCSI::InstallDevice(kId, new sim::ImageTarget(kId, path, {}));
    fs->ResetVolume(kId);
    ASSERT_EQ(fs->Initialize(kId, 3, 32768, "!MORVU!", nullptr, 0, 0, 2), 0) << log->Text();
    fs->ResetVolume(kId);
    v = dynamic_cast<Fat32Volume*>(fs->Volume(kId));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->Mount(0), 0) << log->Text();
    for (char const* folder : {"/AUDIO", "/Songs", "/Songs/Inner", "/DSET03", "/DSET3X"})
      ASSERT_EQ(v->CreateDir(folder, 0, true), 0) << folder;
    for (char const* file : {"/AUDIO/00000001.WAV", "/Songs/beta.txt", "/Songs/Alpha.txt",
                             "/Songs/HIDDEN.TXT", "/Songs/DAMAGED.BIN", "/Songs/gamma.txt",
                             "/DSET03/DSET03.BYE", "/DSET3X/X.TXT", "/TOP.TXT"})
      Write(file);
    ASSERT_EQ(v->AttribFile("/Songs/HIDDEN.TXT", DirEntry::kHidden, 1), 0);
    DirMatch m;
    ASSERT_EQ(v->InitFindFirst(&m, "/Songs/DAMAGED.BIN", 0), 0);
    DirEntry* e = m.FindFirst(0);
    ASSERT_NE(e, nullptr);
    ::FAT* fat = v->FAT();
    unsigned long const first = m.Dir()->FirstCluster(e);
    static_cast<DOS32FAT*>(fat)->SetRealClusterValue(fat->MetaToRealCluster(first),
                                                     fat->BadValue());
    ASSERT_FALSE(fat->IsValidMetaClusterChain(first));
  }
  void TearDown() override {
    MORVU_expertFlag = 0;
    voltest::VolumeTest::TearDown();
  }

  void Write(char const* path) {
    FileBuffer* buffer = nullptr;
    ASSERT_EQ(v->FileOpen(&buffer, path, 1, true, false), 0) << path << log->Text();
    std::string const bytes(70000, 'x');
    int written = 0;
    ASSERT_EQ(buffer->Write(bytes.data(), static_cast<int>(bytes.size()), &written), 0);
    ASSERT_EQ(v->FileClose(buffer), 0);
  }

  // The file list of a volume (the fixture's by default) as "path flags"
  // (folders marked with a slash).
  std::set<std::string> Listed(Fat32Volume* volume = nullptr) {
    Fat32Volume* const of = volume != nullptr ? volume : v;
    std::set<std::string> out;
    of->SetFileListIter();
    for (CFileManagementData* n = of->GetCurrentFileListEntry(); n != nullptr;
         n = of->GetNextFileListEntry())
      out.insert(std::string(n->SrcPath()) + (n->IsDirectory() ? "/ " : " ") +
                 std::to_string(n->Flags()));
    return out;
  }

  Fat32Volume* v = nullptr;
  char name[256] = {};
  unsigned long flags = 0;
};

TEST_F(ExplorerAudioVolumeTest, ListingsHideWhatTheModeHides) {
  std::set<std::string> const plain = {
      "2:/AUDIO/ 2",          "2:/DSET03/ 6",      "2:/DSET03/DSET03.BYE 0",
      "2:/DSET3X/ 2",         "2:/DSET3X/X.TXT 0", "2:/Songs/ 2",
      "2:/Songs/Alpha.txt 0", "2:/Songs/Inner/ 2", "2:/Songs/beta.txt 0",
      "2:/Songs/gamma.txt 0", "2:/TOP.TXT 0"};
  // The audio folder is listed, its files are not; hidden and damaged
  // entries are left out.
  v->ClearFileListEntries();
  EXPECT_EQ(v->LoadFileListEntries("/*.*", 1, 0), static_cast<int>(plain.size()));
  EXPECT_EQ(Listed(), plain);
  v->ClearFileListEntries();
  EXPECT_EQ(v->LoadFileListEntries("/AUDIO/*.*", 0, 0), 0);
  EXPECT_EQ(v->GetCurrentFileListEntry(), nullptr);

  MORVU_expertFlag = 1;
  std::set<std::string> expert = plain;
  expert.insert({"2:/AUDIO/00000001.WAV 0", "2:/Songs/HIDDEN.TXT 0", "2:/Songs/DAMAGED.BIN 1"});
  v->ClearFileListEntries();
  EXPECT_EQ(v->LoadFileListEntries("/*.*", 1, 0), static_cast<int>(expert.size()));
  EXPECT_EQ(Listed(), expert);
  // Not recursive: the audio folder stays closed in expert mode too.
  v->ClearFileListEntries();
  EXPECT_EQ(v->LoadFileListEntries("/AUDIO/*.*", 0, 0), 0);
  EXPECT_EQ(v->LoadFileListEntries("/Nowhere/*.*", 0, 0), 0);
}

// Moving through a folder with the own cursor only: hidden and damaged
// entries are never selected; in expert mode they are, flagged.
TEST_F(ExplorerAudioVolumeTest, OwnCursorStepsOverHiddenAndDamagedEntries) {
  char path[256] = "";
  std::strcpy(name, "Songs");
  ASSERT_EQ(v->OpenCurrentDirectory(path, name, &flags), 0) << log->Text();
  EXPECT_STREQ(path, "/Songs");
  EXPECT_STREQ(name, ".");
  v->ClearFileListEntries();
  EXPECT_EQ(v->CurDirEntries(), 8);  // with "." and ".."

  std::vector<std::string> forward;
  ASSERT_EQ(v->SelectFirstFile(name, 0, &flags), 0);
  forward.push_back(name);
  while (v->SelectNextFile(name, 0, &flags, false) == 0 && forward.size() < 20)
    forward.push_back(name);
  EXPECT_EQ(forward, (std::vector<std::string>{"Inner", "beta.txt", "Alpha.txt", "gamma.txt"}));
  // At the end without wrapping the last one stays selected.
  EXPECT_STREQ(name, "gamma.txt");
  EXPECT_EQ(v->SelectNextFile(name, 0, &flags, true), 0);
  EXPECT_STREQ(name, "Inner");
  EXPECT_TRUE(v->IsValidDir());
  EXPECT_TRUE(v->IsValidEntry(2));
  EXPECT_FALSE(v->IsValidEntry(1));
  EXPECT_EQ(v->SelectPrevFile(name, 0, &flags), B_ENTRY_NOT_FOUND);
  EXPECT_STREQ(name, "Inner");
  ASSERT_EQ(v->SelectLastFile(name, 1, &flags), 0);
  EXPECT_STREQ(name, "gamma.txt");
  ASSERT_EQ(v->SelectPrevFile(name, 1, &flags), 0);
  EXPECT_STREQ(name, "Alpha.txt");  // over DAMAGED.BIN and HIDDEN.TXT

  // By letter, either case, going round; a letter nothing begins with
  // leaves the selection where it was.
  EXPECT_EQ(v->SelectNextFile(name, 'G', 0, &flags), 0);
  EXPECT_STREQ(name, "gamma.txt");
  EXPECT_EQ(v->SelectNextFile(name, 'b', 0, &flags), 0);
  EXPECT_STREQ(name, "beta.txt");
  EXPECT_EQ(v->SelectNextFile(name, 'h', 0, &flags), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(v->SelectNextFile(name, 'd', 0, &flags), B_ENTRY_NOT_FOUND);
  EXPECT_STREQ(name, "beta.txt");
  EXPECT_EQ(v->SelectFile(name, "HIDDEN.TXT", 0, &flags), 0);  // by name it is found
  EXPECT_TRUE(v->IsHiddenEntry());

  MORVU_expertFlag = 1;
  EXPECT_EQ(v->SelectFile(name, "Alpha.txt", 0, &flags), 0);
  ASSERT_EQ(v->SelectNextFile(name, 0, &flags, false), 0);
  EXPECT_STREQ(name, "HIDDEN.TXT");
  EXPECT_EQ(flags, 0u);
  ASSERT_EQ(v->SelectNextFile(name, 0, &flags, false), 0);
  EXPECT_STREQ(name, "DAMAGED.BIN");
  EXPECT_EQ(flags, 1u);
  int damaged = 0;
  EXPECT_EQ(v->GetValidEntry(nullptr, &damaged), 1);
}

// The file list comes first: its end answers 0x8000600A without wrapping,
// data-set folders are flagged, and a letter no name begins with stays put.
TEST_F(ExplorerAudioVolumeTest, FileListIsWalkedBeforeTheOwnCursor) {
  ASSERT_EQ(v->SetToRootDir(), 0);
  EXPECT_EQ(v->GetCurrentFileListEntry(), nullptr);
  char path[256] = "";
  name[0] = 0;
  ASSERT_EQ(v->OpenCurrentDirectory(path, name, &flags), 0) << log->Text();
  std::vector<std::string> seen;
  ASSERT_EQ(v->SelectFirstFile(name, 0, &flags), 0);
  seen.push_back(name + std::string(" ") + std::to_string(flags));
  int status = 0;
  while ((status = v->SelectNextFile(name, 0, &flags, false)) == 0 && seen.size() < 20)
    seen.push_back(name + std::string(" ") + std::to_string(flags));
  EXPECT_EQ(status, static_cast<int>(0x8000600A));
  EXPECT_STREQ(name, "TOP.TXT");
  EXPECT_EQ(seen,
            (std::vector<std::string>{"AUDIO 2", "DSET03 6", "DSET3X 2", "Songs 2", "TOP.TXT 0"}));
  EXPECT_EQ(v->SelectNextFile(name, 0, &flags, true), 0);
  EXPECT_STREQ(name, "AUDIO");
  EXPECT_EQ(v->SelectPrevFile(name, 0, &flags), static_cast<int>(0x8000600A));
  EXPECT_STREQ(name, "AUDIO");
  EXPECT_EQ(v->SelectNextFile(name, 's', 2, &flags), 0);
  EXPECT_STREQ(name, "Songs");
  EXPECT_EQ(v->SelectNextFile(name, 'q', 0, &flags), B_ENTRY_NOT_FOUND);
  EXPECT_STREQ(name, "Songs");
  name[0] = 0;
  EXPECT_EQ(v->SelectFile(name, "DSET03", 2, &flags), 0);
  EXPECT_STREQ(name, "DSET03");
  EXPECT_EQ(v->SelectFile(name, "TOP.TXT", 2, &flags), B_ENTRY_NOT_FOUND);
  EXPECT_TRUE(v->IsDSET("/", "DSET03"));
  EXPECT_FALSE(v->IsDSET("/", "DSET3X"));
}

TEST_F(ExplorerAudioVolumeTest, GoingUpSelectsTheFolderLeftAndDamagedFoldersAreRefused) {
  char path[256] = "";
  std::strcpy(name, "Songs");
  ASSERT_EQ(v->OpenCurrentDirectory(path, name, &flags), 0);
  std::strcpy(name, "Inner");
  ASSERT_EQ(v->OpenCurrentDirectory(path, name, &flags), 0);
  EXPECT_STREQ(path, "/Songs/Inner");
  ASSERT_EQ(v->InitFindFirst("/Songs/*.*", DirMatch::kBrowse), 0);
  ASSERT_EQ(v->SetToParentDir(name, "/Songs/*.*", "Inner", &flags), 0);
  EXPECT_STREQ(name, "Inner");
  EXPECT_EQ(v->GetCurrentFileListEntry() != nullptr
                ? std::string(v->GetCurrentFileListEntry()->SrcPath())
                : "",
            "2:/Songs/Inner");
  EXPECT_EQ(v->SetToParentDir(name, "/Songs/*.*", "Gone", &flags), B_ENTRY_NOT_FOUND);

  // A folder whose own chain is broken: entered, refused, the list kept.
  DirMatch m;
  ASSERT_EQ(v->InitFindFirst(&m, "/DSET3X", DirMatch::kSubdir), 0);
  DirEntry* e = m.FindFirst(0);
  ASSERT_NE(e, nullptr);
  ::FAT* fat = v->FAT();
  unsigned long const first = m.Dir()->FirstCluster(e);
  v->DeInitFindFirst(&m);
  v->ClearFileListEntries();
  v->LoadFileListEntries("/*.*", 0, 0);
  static_cast<DOS32FAT*>(fat)->SetRealClusterValue(fat->MetaToRealCluster(first), fat->BadValue());
  char top[256] = "";
  std::strcpy(name, "DSET3X");
  EXPECT_EQ(v->OpenCurrentDirectory(top, name, &flags), ERR_INVALID_CLUSTER);
  EXPECT_EQ(flags, 1u);
  EXPECT_STREQ(name, "DSET3X");
  EXPECT_TRUE(log->Has("OpenCurrentDirectory: Bad meta chain for 'DSET3X'"));
  v->SetFileListIter();
  EXPECT_NE(v->GetCurrentFileListEntry(), nullptr);
}

// The file dialogs' explorer on the volume: down into a folder and back up
// to it, through the volume's cursor.
TEST_F(ExplorerAudioVolumeTest, ExplorerWalksTheVolumeThroughItsCursor) {
  MoDirExplorer explorer;
  explorer.DeviceID(kId);
  ASSERT_EQ(explorer.InitExplorer("", "", 0, v, 1), 0) << log->Text();
  ASSERT_EQ(explorer.SelectFirstFile(MoDirExplorer::kAnyKind), 0);
  EXPECT_EQ(Selection(explorer), "AUDIO");
  ASSERT_EQ(explorer.SelectFile("Songs", MoDirExplorer::kFolderKind), 0);
  ASSERT_EQ(explorer.OpenCurrentDirectory(), 0) << log->Text();
  char* path = nullptr;
  explorer.GetCurrentDirPath(path);
  EXPECT_STREQ(path, "/Songs");
  EXPECT_EQ(FilesOf(explorer), (std::vector<std::string>{"Alpha.txt", "beta.txt", "gamma.txt"}));
  ASSERT_EQ(explorer.OpenParentDirectory(), 0) << log->Text();
  EXPECT_EQ(Selection(explorer), "Songs");
  ASSERT_EQ(explorer.SelectNextFile(MoDirExplorer::kAnyKind, false), 0);
  EXPECT_EQ(Selection(explorer), "TOP.TXT");
}

// At the top (an empty path) the explorer lists the root, data-set folders
// flagged, when it starts there and when it selects a folder there; the
// pattern "*.*" once searched the first folder of the root instead.
TEST_F(ExplorerAudioVolumeTest, TheTopOfTheVolumeListsTheRoot) {
  MoDirExplorer explorer;
  explorer.DeviceID(kId);
  auto walk = [&] {
    std::vector<std::string> seen;
    for (int status = explorer.SelectFirstFile(MoDirExplorer::kAnyKind); status == 0;
         status = explorer.SelectNextFile(MoDirExplorer::kAnyKind, false))
      seen.push_back(Selection(explorer) + " " + std::to_string(explorer.SelectionFlags()));
    return seen;
  };
  std::vector<std::string> const root = {"AUDIO 2", "DSET03 6", "DSET3X 2", "Songs 2", "TOP.TXT 0"};
  ASSERT_EQ(explorer.InitExplorer("", "", 0, v, 1), 0) << log->Text();
  EXPECT_EQ(walk(), root);
  ASSERT_EQ(explorer.SelectDirectory("DSET03", MoDirExplorer::kFolderKind), 0) << log->Text();
  EXPECT_EQ(Selection(explorer), "DSET03");
  EXPECT_EQ(walk(), root);
}

// Another task's clear of the shared file list waits for a walk under the
// file system's lock instead of freeing the nodes under it.
TEST_F(ExplorerAudioVolumeTest, AnotherTaskEmptiesTheFileListOnlyAfterAWalk) {
  v->ClearFileListEntries();
  ASSERT_EQ(v->LoadFileListEntries("/Songs/*.*", 0, 0), 4);
  std::vector<std::string> walked;
  std::unique_ptr<Step> clear;
  {
    RTXSemaphoreBlock lock(FileSystem::SyncSem());
    v->SetFileListIter();
    CFileManagementData* node = v->GetCurrentFileListEntry();
    ASSERT_NE(node, nullptr);
    walked.push_back(node->SrcPath());
    clear = std::make_unique<Step>([this] { v->ClearFileListEntries(); });
    ASSERT_TRUE(Eventually([&] { return clear->Done() || LockAwaited(); }));
    EXPECT_FALSE(clear->Done()) << "the list was emptied under the walk";
    if (!clear->Done())
      while ((node = v->GetNextFileListEntry()) != nullptr) walked.push_back(node->SrcPath());
  }
  clear.reset();
  EXPECT_EQ(walked, (std::vector<std::string>{"2:/Songs/Alpha.txt", "2:/Songs/Inner",
                                              "2:/Songs/beta.txt", "2:/Songs/gamma.txt"}));
  v->SetFileListIter();
  EXPECT_EQ(v->GetCurrentFileListEntry(), nullptr);
}

// The explorer's move into a folder (the volume's own cursor first, then
// the list of that folder) is one step under the file system's lock:
// another task's move on the same volume comes before or after it, never
// in between, so the list and the own cursor name the same folder.
TEST_F(ExplorerAudioVolumeTest, AnotherTasksMoveNeverSplitsTheExplorersMove) {
  HeldVolume held(kId);
  ASSERT_EQ(held.Mount(0), 0) << log->Text();
  MoDirExplorer explorer;
  explorer.DeviceID(kId);
  held.hold.Arm();
  auto enter = std::make_unique<Step>([&] { explorer.InitExplorer("Songs", "", 0, &held, 1); });
  ASSERT_TRUE(Eventually([&] { return held.hold.Reached(); }));
  auto other = std::make_unique<Step>([&] {
    char path[256] = "";
    char leaf[256] = "DSET3X";
    unsigned long f = 0;
    held.OpenCurrentDirectory(path, leaf, &f);
  });
  ASSERT_TRUE(Eventually([&] { return other->Done() || LockAwaited(); }));
  held.hold.Release();
  enter.reset();
  other.reset();
  char folder[256] = "";
  ASSERT_EQ(held.MakeDirName(folder), 0);
  held.SetFileListIter();
  CFileManagementData* node = held.GetCurrentFileListEntry();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(std::string(node->SrcPath()).rfind("2:/" + std::string(folder) + "/", 0), 0u)
      << node->SrcPath() << " listed, the own cursor in " << folder;
}

// The disk scan restores a disk's explorer while another task may walk it.
// The restore clears the explorer before it walks the disk again: as one
// step under the file system's lock, it comes after the walk, which never
// meets the cleared explorer and takes the folder for empty.
TEST_F(ExplorerAudioVolumeTest, AnotherTasksRestoreWaitsForAWalkOfTheSameExplorer) {
  MoDirExplorer explorer;
  explorer.DeviceID(kId);
  ASSERT_EQ(explorer.InitExplorer("Songs", "", 0, v, 1), 0) << log->Text();
  std::vector<std::string> walked;
  std::unique_ptr<Step> restore;
  {
    RTXSemaphoreBlock walk(FileSystem::SyncSem());
    restore = std::make_unique<Step>([&] { explorer.InitRestore(v); });
    ASSERT_TRUE(Eventually([&] { return restore->Done() || LockAwaited(); }));
    EXPECT_FALSE(restore->Done()) << "the restore ran inside the walk";
    walked = FilesOf(explorer);
  }
  restore.reset();
  EXPECT_EQ(walked, (std::vector<std::string>{"Alpha.txt", "beta.txt", "gamma.txt"}));
  // Nothing was saved: the restore put the explorer at the top, walkable.
  ASSERT_EQ(explorer.SelectFirstFile(MoDirExplorer::kAnyKind), 0) << log->Text();
  EXPECT_EQ(Selection(explorer), "AUDIO");
}

// A walk of the folder's names as one step meets a restore of the same
// explorer, by the disk scan on another task, only before or after it:
// inside it, after the restore has cleared the explorer and before it has
// walked the disk again, the walk found nothing to walk and the folder
// empty.
TEST_F(ExplorerAudioVolumeTest, AWalkOfTheNamesWaitsForAnotherTasksRestore) {
  HeldVolume held(kId);
  ASSERT_EQ(held.Mount(0), 0) << log->Text();
  MoDirExplorer explorer;
  explorer.DeviceID(kId);
  ASSERT_EQ(explorer.InitExplorer("Songs", "", 0, &held, 1), 0) << log->Text();
  held.hold.Arm();
  auto restore = std::make_unique<Step>([&] { explorer.InitRestore(&held); });
  ASSERT_TRUE(Eventually([&] { return held.hold.Reached(); }));
  std::vector<std::string> names;
  auto walk = std::make_unique<Step>(
      [&] { names = explorerwalk::Names(&explorer, MoDirExplorer::kAnyKind); });
  ASSERT_TRUE(Eventually([&] { return walk->Done() || LockAwaited(); }));
  EXPECT_FALSE(walk->Done()) << "the walk ran inside the restore";
  held.hold.Release();
  restore.reset();
  walk.reset();
  // Nothing was saved: the restore went to the top, which the walk lists.
  EXPECT_EQ(names, (std::vector<std::string>{"AUDIO", "DSET03", "DSET3X", "Songs", "TOP.TXT"}));
}

// A host drive's file list comes from its host folder: folders flagged,
// data-set folders too, everything below them with the recursive listing.
TEST_F(ExplorerAudioVolumeTest, HostDriveListsItsHostFolder) {
  MakeHostFile(Host("home/Backups/DSET07/DSET07.TXT"), "set");
  MakeHostFile(Host("home/Backups/DSET8/readme"), "no record file");
  MakeHostFile(Host("home/Backups/notes.txt"), "notes");
  auto* c = dynamic_cast<Fat32Volume*>(fs->Volume(FileSystem::LetterToVolume('C')));
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->IsHostDrive());
  c->ClearFileListEntries();
  EXPECT_EQ(c->LoadFileListEntries("/boot/home/Backups/*.*", 1, 0), 5);
  EXPECT_EQ(Listed(c),
            (std::set<std::string>{
                "C:/boot/home/Backups/DSET07/ 6", "C:/boot/home/Backups/DSET07/DSET07.TXT 0",
                "C:/boot/home/Backups/DSET8/ 2", "C:/boot/home/Backups/DSET8/readme 0",
                "C:/boot/home/Backups/notes.txt 0"}));
  c->ClearFileListEntries();
  EXPECT_EQ(c->LoadFileListEntries("/boot/home/None/*.*", 0, 0), 0);
  EXPECT_TRUE(log->Has("No match dir for drive"));
}

}  // namespace

}  // namespace explorer_audio_volume_test
