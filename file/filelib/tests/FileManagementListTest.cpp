// The volume manager's file-management, orphan-file and import lists, on
// real files of the boot volume.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "iface/BackgroundOperation.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/COrphanFileData.h"
#include "file/filelib/records/CRA2424ProjectData.h"
#include "tests/support/VolumeFixture.h"

namespace file_management_list_test {
namespace {

using voltest::VolumeTest;
using List = CDList<CFileManagementData>;

// Walks from head to tail and copies each path, so the result shows the list's order and stays
// valid after entries are deleted.
std::vector<std::string> Paths(List const& list) {
  std::vector<std::string> out;
  for (CFileManagementData* e = list.peekHead(); e != nullptr; e = list.next(e))
    out.push_back(e->SrcPath());
  return out;
}

// Makes a new[] copy for calls that take over their strings. A literal must not be passed to such
// a call, as it can't be deleted.
char* Owned(char const* text) {
  char* copy = new char[std::strlen(text) + 1];
  std::strcpy(copy, text);
  return copy;
}

// The tests calculate with this tree: A has 5 bytes, B 3, C 7 and D 2. SUB therefore holds 9 bytes
// and SONGS 17.
class FileManagementListTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    MakeHostFile(Host("SONGS/A.WAV"), "12345");
    MakeHostFile(Host("SONGS/B.WAV"), "123");
    MakeHostFile(Host("SONGS/SUB/C.WAV"), "1234567");
    MakeHostFile(Host("SONGS/SUB/D.WAV"), "12");
  }
  // What the volume itself reports for a folder (the host volume counts
  // the folders too).
  int FilesOf(char const* path) {
    int files = 0, dirs = 0;
    long long bytes = 0;
    EXPECT_EQ(fs->CountEntries(path, &files, &dirs, &bytes, 1), 0);
    return files;
  }
  List list;
};

// With C, B, D and A added in that turn, order 0 sorts upwards and 1 downwards. Order 2 puts each
// newcomer first, which gives A, D, B, C.
TEST_F(FileManagementListTest, OrderPlacesNewEntriesAscendingDescendingOrAtTheHead) {
  struct Case {
    int order;
    std::vector<std::string> expected;
  } const cases[] = {
      {0, {"C:/A", "C:/B", "C:/C", "C:/D"}},
      {1, {"C:/D", "C:/C", "C:/B", "C:/A"}},
      {2, {"C:/A", "C:/D", "C:/B", "C:/C"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.order);
    List l;
    for (char const* p : {"C:/C", "C:/B", "C:/D", "C:/A"})
      ASSERT_EQ(fs->AddEntry(&l, p, 0, 0, 1, 0, 0, c.order), 0);
    EXPECT_EQ(Paths(l), c.expected);
    // A null path with a last argument of 1 clears the whole list.
    EXPECT_EQ(fs->DelEntry(&l, nullptr, 1), 1);
    EXPECT_TRUE(l.isEmpty());
  }
}

TEST_F(FileManagementListTest, FilesAndCountedFoldersCarryTheirFilesAndBytes) {
  // After the path come the switch for counting, the operation, the folder mark, the flags, the
  // sequence number and the order. The plain file gets its count of 1 and its size although
  // counting is off.
  ASSERT_EQ(fs->AddEntry(&list, "C:/SONGS/A.WAV", 0, kOpCopy, 0, 2, 3, 0), 0);
  ASSERT_EQ(fs->AddEntry(&list, "C:/SONGS/SUB", 1, kOpCopy, 1, 2, 0, 0), 0);
  ASSERT_EQ(fs->AddEntry(&list, "C:/SONGS", 0, kOpCopy, 1, 0, 0, 0), 0);
  CFileManagementData* file = fs->GetEntry(&list, "C:/SONGS/A.WAV");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Count(), 1);
  EXPECT_EQ(file->Size(), 5);
  EXPECT_EQ(file->Sequence(), 3);
  // IsValidDir looks at the flags alone: this is a file, but its flags of 2 satisfy it.
  EXPECT_TRUE(file->IsValidDir());
  EXPECT_EQ(file->DestPath(), nullptr);
  CFileManagementData* sub = fs->GetEntry(&list, "C:/SONGS/SUB");
  int const subFiles = FilesOf("C:/SONGS/SUB");
  EXPECT_GE(subFiles, 2);
  EXPECT_EQ(sub->Count(), subFiles);
  EXPECT_EQ(sub->Size(), 9);
  CFileManagementData* songs = fs->GetEntry(&list, "C:/SONGS");
  EXPECT_EQ(songs->Count(), -1);  // a folder listed without counting
  EXPECT_EQ(songs->Size(), -1);
  EXPECT_FALSE(songs->IsValidDir());

  // One uncounted folder spoils the byte total but not the file count.
  EXPECT_EQ(fs->GetEntryTotalSize(&list, kOpCopy), -1);
  EXPECT_EQ(fs->GetEntryCount(&list, kOpCopy), 1 + subFiles);
  // No entry is marked for moving, and this gives 0, not -1: only entries with the requested
  // operation can spoil the total.
  EXPECT_EQ(fs->GetEntryTotalSize(&list, kOpMove), 0);
  EXPECT_EQ(fs->GetEntryCount(&list, kOpMove), 0);

  // Marking counts the folder that had no counts.
  fs->SetEntryOperation(&list, kOpMove, kOpCopy);
  int const songFiles = FilesOf("C:/SONGS");
  EXPECT_GE(songFiles, 4);
  EXPECT_EQ(songs->Count(), songFiles);
  EXPECT_EQ(songs->Size(), 17);
  // Entries are added up one by one even where they overlap. SONGS already contains A and SUB, so
  // the sum is 31 and not the 17 bytes on disk.
  EXPECT_EQ(fs->GetEntryTotalSize(&list, kOpMove), 5 + 9 + 17);
  EXPECT_EQ(fs->GetEntryCount(&list, kOpMove), 1 + subFiles + songFiles);
  EXPECT_EQ(fs->GetEntryOperation(&list), kOpMove);
}

TEST_F(FileManagementListTest, ACurrentEntryIsRecountedOnlyWhenAsked) {
  ASSERT_EQ(fs->AddEntry(&list, "C:/SONGS/SUB", 1, 0, 1, 0, 0, 0), 0);
  CFileManagementData* sub = fs->GetEntry(&list, "C:/SONGS/SUB");
  int const before = FilesOf("C:/SONGS/SUB");
  ASSERT_EQ(sub->Count(), before);
  MakeHostFile(Host("SONGS/SUB/E.WAV"), "1");

  // A path already in the list is updated in place. Operation, sequence and folder mark are taken
  // over, while the count is kept because the entry is still current.
  ASSERT_EQ(fs->AddEntry(&list, "C:/SONGS/SUB", 0, kOpDelete, 0, 7, 5, 0), 0);
  EXPECT_EQ(sub->Count(), before);  // not counted again
  EXPECT_EQ(sub->Operation(), kOpDelete);
  EXPECT_EQ(sub->Sequence(), 5);
  EXPECT_EQ(sub->IsDirectory(), 0);
  EXPECT_EQ(sub->Flags(), 0);  // flags stay as first given

  ASSERT_EQ(fs->AddEntry(&list, "C:/SONGS/SUB", 1, kOpCopy, 1, 0, 0, 0), 0);
  EXPECT_EQ(sub->Count(), before + 1);
  // The recount includes the new one-byte file: 9 + 1 = 10.
  EXPECT_EQ(sub->Size(), 10);
  EXPECT_EQ(list.numberOfItems(), 1);

  // After a reset the entry is no longer current, so even count 0 counts it.
  EXPECT_EQ(fs->ResetEntry(&list), 0);
  EXPECT_EQ(sub->IsCurrent(), 0);
  MakeHostFile(Host("SONGS/SUB/F.WAV"), "1");
  // The folder mark is 0 in this call, so the recount treats the path as a file and gives 1
  // whatever the folder holds.
  ASSERT_EQ(fs->AddEntry(&list, "C:/SONGS/SUB", 0, kOpCopy, 0, 0, 0, 0), 0);
  EXPECT_EQ(sub->IsCurrent(), 1);
  EXPECT_EQ(sub->Count(), 1);  // now listed as a file
}

TEST_F(FileManagementListTest, MoveAndDeleteRefuseTheUserFolderAndDamagedFolders) {
  // Both the path and the operation decide: the same folder may be listed for copying, and a USER
  // folder on C may even be listed for deletion.
  EXPECT_EQ(fs->AddEntry(&list, "0:/USER", 0, kOpDelete, 1, 0, 0, 0), ERR_WRITE_PROTECTED);
  EXPECT_TRUE(log->Has("Can't move/delete the USER folder"));
  EXPECT_EQ(fs->AddEntry(&list, "0:/USER", 0, kOpMove, 1, 0, 0, 0), ERR_WRITE_PROTECTED);
  // Not a move or delete, or not an audio disk: listed.
  EXPECT_EQ(fs->AddEntry(&list, "0:/USER", 0, kOpCopy, 1, 0, 0, 0), 0);
  EXPECT_EQ(fs->AddEntry(&list, "C:/USER", 0, kOpDelete, 1, 0, 0, 0), 0);
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"0:/USER", "C:/USER"}));

  // A folder that cannot be counted is an error only when moving or deleting.
  List other;
  // A failed count leaves nothing in the list when files would be removed. With kOpCopy the same
  // missing folder is still listed.
  EXPECT_NE(fs->AddEntry(&other, "C:/MISSING", 1, kOpDelete, 1, 0, 0, 0), 0);
  EXPECT_TRUE(log->Has("C:/MISSING is damaged"));
  EXPECT_TRUE(other.isEmpty());
  EXPECT_EQ(fs->AddEntry(&other, "C:/MISSING", 1, kOpCopy, 1, 0, 0, 0), 0);
  EXPECT_EQ(other.numberOfItems(), 1);
  EXPECT_EQ(fs->AddEntry(&other, nullptr, 0, 0, 0, 0, 0, 0), ERR_FILE_NOT_FOUND);
}

TEST_F(FileManagementListTest, DelEntryRemovesOneOrAll) {
  for (char const* p : {"C:/A", "C:/B", "C:/C"}) fs->AddEntry(&list, p, 0, 0, 1, 0, 0, 0);
  // The debug flag is a global that this test switches on for the log line, so it has to be 0
  // again before the tests that follow.
  MORVU_ioDebugFlag = 1;
  EXPECT_EQ(fs->DelEntry(&list, "C:/B", 0), 1);
  EXPECT_TRUE(log->Has("FileManagementData DelEntry C:/B"));
  EXPECT_EQ(fs->DelEntry(&list, "C:/B", 0), 0);
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"C:/A", "C:/C"}));
  // The result says whether something was removed, not how many: two entries go here and the
  // answer is 1. On the empty list it is 0.
  EXPECT_EQ(fs->DelEntry(&list, nullptr, 1), 1);
  EXPECT_EQ(fs->DelEntry(&list, nullptr, 1), 0);
  MORVU_ioDebugFlag = 0;
}

TEST_F(FileManagementListTest, DestinationsFollowTheMarkedEntriesAndRefuseACopyOntoItself) {
  fs->AddEntry(&list, "C:/SONGS/A.WAV", 0, kOpCopy, 0, 0, 0, 0);
  fs->AddEntry(&list, "C:/SONGS/B.WAV", 0, 0, 0, 0, 0, 0);
  fs->AddEntry(&list, "C:/SONGS/SUB/C.WAV", 0, kOpCopy, 0, 0, 0, 0);
  EXPECT_EQ(fs->GetEntryDestPath(&list), nullptr);
  EXPECT_EQ(fs->GetEntryDestVolume(&list), nullptr);

  // The folder argument has to be a writable array of full path size, because a refusal writes the
  // offending file name back into it.
  char folder[FileSystem::kPathSize] = "D:/OUT";
  ASSERT_EQ(fs->SetEntryDestPath(&list, folder), 0);
  // The destination is the folder plus the leaf name, so the source folder SUB does not reappear
  // below OUT. B has no operation and gets no destination.
  EXPECT_STREQ(fs->GetEntry(&list, "C:/SONGS/A.WAV")->DestPath(), "D:/OUT/A.WAV");
  EXPECT_EQ(fs->GetEntry(&list, "C:/SONGS/B.WAV")->DestPath(), nullptr);
  EXPECT_STREQ(fs->GetEntry(&list, "C:/SONGS/SUB/C.WAV")->DestPath(), "D:/OUT/C.WAV");
  EXPECT_STREQ(fs->GetEntryDestPath(&list), "D:/OUT/A.WAV");
  EXPECT_EQ(fs->GetEntrySrcVolume(&list), fs->Volume(FileSystem::kBootID));

  // Into the second file's own folder: the first gets its new destination,
  // the offending name comes back, later entries keep the old one.
  char self[FileSystem::kPathSize] = "C:/SONGS/SUB";
  // With its operation cleared, A is passed over. The marked entries are now AA, C and Z, in that
  // order, and C is the one whose destination would equal its source.
  fs->GetEntry(&list, "C:/SONGS/A.WAV")->Operation(0);
  fs->AddEntry(&list, "C:/SONGS/AA.WAV", 0, kOpCopy, 0, 0, 0, 0);
  fs->AddEntry(&list, "C:/SONGS/SUB/Z.WAV", 0, kOpCopy, 0, 0, 0, 0);
  // Z is given a destination by hand, so the test can tell an entry that was never reached from
  // one that was cleared.
  fs->GetEntry(&list, "C:/SONGS/SUB/Z.WAV")->DestPath("D:/OUT/Z.WAV");
  EXPECT_EQ(fs->SetEntryDestPath(&list, self), ERR_DUPLICATE_FILENAME);
  EXPECT_STREQ(self, "C.WAV");
  EXPECT_TRUE(log->Has("Err: copy file C:/SONGS/SUB/C.WAV to self"));
  EXPECT_STREQ(fs->GetEntry(&list, "C:/SONGS/AA.WAV")->DestPath(), "C:/SONGS/SUB/AA.WAV");
  EXPECT_STREQ(fs->GetEntry(&list, "C:/SONGS/SUB/C.WAV")->DestPath(), "D:/OUT/C.WAV");
  EXPECT_STREQ(fs->GetEntry(&list, "C:/SONGS/SUB/Z.WAV")->DestPath(), "D:/OUT/Z.WAV");
}

TEST_F(FileManagementListTest, ListCopyAndEntryCheck) {
  fs->AddEntry(&list, "C:/SONGS/A.WAV", 0, kOpCopy, 0, 2, 4, 0);
  fs->AddEntry(&list, "C:/SONGS/B.WAV", 0, kOpCopy, 0, 0, 0, 0);
  fs->AddEntry(&list, "C:/SONGS/SUB", 0, 0, 1, 0, 0, 0);
  char folder[FileSystem::kPathSize] = "C:/boot/OUT";
  ASSERT_EQ(fs->SetEntryDestPath(&list, folder), 0);

  List copy;
  // The target starts with an entry of its own, which must be gone after the copy: ListCopy
  // replaces and does not append.
  fs->AddEntry(&copy, "C:/OLD", 0, 0, 1, 0, 0, 0);
  ASSERT_EQ(fs->ListCopy(copy, list), 0);
  ASSERT_EQ(Paths(copy), Paths(list));
  CFileManagementData* a = fs->GetEntry(&copy, "C:/SONGS/A.WAV");
  EXPECT_NE(a->SrcPath(), fs->GetEntry(&list, "C:/SONGS/A.WAV")->SrcPath());  // its own string
  EXPECT_EQ(a->Flags(), 2);
  EXPECT_EQ(a->Sequence(), 4);
  EXPECT_EQ(a->Size(), 5);
  EXPECT_EQ(a->Operation(), kOpCopy);
  // Destinations are left out of the copy, so they have to be set again before the copied list is
  // used for an operation.
  EXPECT_EQ(a->DestPath(), nullptr);

  List existing;
  fs->AddEntry(&existing, "C:/STALE", 0, 0, 1, 0, 0, 0);
  // Nothing exists at the destinations yet, so the result is 0, and the stale entry shows that the
  // output list is cleared first.
  EXPECT_EQ(fs->EntryCheck(list, existing), 0);
  EXPECT_TRUE(existing.isEmpty());
  MakeHostFile(Host("OUT/B.WAV"), "xx");
  EXPECT_EQ(fs->EntryCheck(list, existing), 1);
  EXPECT_TRUE(log->Has("C:/boot/OUT/B.WAV already on file"));
  // What comes back lists the destination, not the source, and is marked kOpDelete with the size
  // of the file in the way: 2 bytes, where the source B has 3.
  ASSERT_EQ(Paths(existing), (std::vector<std::string>{"C:/boot/OUT/B.WAV"}));
  EXPECT_EQ(existing.peekHead()->Operation(), kOpDelete);
  EXPECT_EQ(existing.peekHead()->Size(), 2);
}

// Keys apply in the order project, track, date, time. Sample 6 comes first despite the latest
// date, because track 0 precedes track 3. Samples 2 and 5 are equal in all four keys and stay as
// they arrived.
TEST_F(FileManagementListTest, OrphansSortByProjectTrackDateTimeAndKeepArrivalOrder) {
  struct Orphan {
    int project, track;
    char const* date;
    char const* time;
    long long sample;
  } const adds[] = {
      {2, 0, "2024-01-01", "10:00:00", 1}, {1, 3, "2024-01-01", "10:00:00", 2},
      {1, 3, "2023-12-31", "23:59:59", 3}, {1, 3, "2024-01-01", "09:00:00", 4},
      {1, 3, "2024-01-01", "10:00:00", 5}, {1, 0, "2025-01-01", "00:00:00", 6},
  };
  // The sample number doubles as the arrival number, which lets the order below be read straight
  // from the samples.
  for (Orphan const& o : adds)
    ASSERT_EQ(fs->AddOrphanFileEntry(o.project, o.track, Owned(o.date), Owned(o.time),
                                     SampleNumber(o.sample), nullptr),
              0);
  std::vector<long long> order;
  CDList<COrphanFileData>* orphans = fs->OrphanFileList();
  for (COrphanFileData* e = orphans->peekHead(); e != nullptr; e = orphans->next(e))
    order.push_back(e->Sample().Sample());
  EXPECT_EQ(order, (std::vector<long long>{6, 3, 4, 2, 5, 1}));
  EXPECT_EQ(fs->ClearOrphanFileEntries(), 0);
  EXPECT_TRUE(orphans->isEmpty());
}

// The two projects named Session B tie, so id2 stays ahead of id3, while Session A moves in front
// although it was added second.
TEST_F(FileManagementListTest, ImportProjectsSortByNameAndAreSelectable) {
  ASSERT_EQ(fs->AddRA2424ProjectEntry("Session B", "id2", "OpenTL"), 0);
  ASSERT_EQ(fs->AddRA2424ProjectEntry("Session A", "id1", "OpenTL"), 0);
  ASSERT_EQ(fs->AddRA2424ProjectEntry("Session B", "id3", "AES31"), 0);
  std::vector<std::string> ids;
  CDList<CRA2424ProjectData>* projects = fs->RA2424ProjectList();
  for (CRA2424ProjectData* e = projects->peekHead(); e != nullptr; e = projects->next(e)) {
    ids.push_back(e->ProjectID());
    EXPECT_FALSE(e->Selected());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"id1", "id2", "id3"}));
  projects->peekTail()->Select();
  EXPECT_TRUE(projects->peekTail()->Selected());
  EXPECT_STREQ(projects->peekTail()->EdlFormat(), "AES31");
  EXPECT_EQ(fs->ClearRA2424ProjectEntries(), 0);
  EXPECT_TRUE(projects->isEmpty());
}

}  // namespace

}  // namespace file_management_list_test
