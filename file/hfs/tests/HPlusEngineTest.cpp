// The HFS+ engine on volumes its formatter writes: the layout of a fresh
// volume, files and folders through unmount and mount, catalog splits and
// emptying, fragmented files with extents overflow records, file data edge
// cases, the allocation bitmap, and damaged images.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "file/hfs/tests/HPlusFixture.h"
#include "tests/support/CaptureDevice.h"

namespace h_plus_engine_test {
namespace {

using hplustest::HPlusTest;
using hplustest::Pattern;
using hplustest::ReadWhole;
using hplustest::WriteWhole;

unsigned long UsedBlocks(HMNT_RECORD* m) {
  unsigned long n = 0;
  for (unsigned long b = 0; b < m->vh.totalBlocks; ++b) n += BlockInUse(m, b) == 1 ? 1 : 0;
  return n;
}

TEST_F(HPlusTest, AFreshVolumeHoldsTheRootFolderAndMarksOnlyItsStructures) {
  struct {
    unsigned id;
    bool wrap;
    long long bytes;
  } const disks[] = {{3, false, 8 << 20}, {4, true, 8 << 20}, {5, true, 512 << 10}};
  for (auto const& d : disks) {
    bool const wrap = d.wrap;
    unsigned const id = d.id;
    SCOPED_TRACE(std::to_string(id));
    std::string const image = Formatted(id, wrap, d.bytes);
    int status = -1;
    EXPECT_EQ(DetectVolType(0, static_cast<unsigned char>(id), &status),
              wrap ? kVolHPlusWrapped : kVolHPlusPartition);
    InitMountrec(0, static_cast<unsigned char>(id), 0);
    HMNT_RECORD* m = Mount(id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vh.signature, 0x482B);
    EXPECT_EQ(m->vh.nextCatalogID, 19u);
    EXPECT_EQ(m->catalog.leafRecords, 2u);
    ExpectTreesSound(m);
    std::vector<catrecandname> root;
    EXPECT_EQ(DirEntries(m, 2, &root), 0);
    int s = -1;
    unsigned char* name = getVolName(m, &s);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "Morvu Disk");
    delete[] name;
    // Block 0, the bitmap, extents and catalog files, and the last block.
    unsigned long const used = 1 + m->forks[kAllocFork].totalBlocks +
                               m->forks[kExtentsFork].totalBlocks +
                               m->forks[kCatalogFork].totalBlocks;
    for (unsigned long b = 0; b < m->vh.totalBlocks; ++b)
      ASSERT_EQ(BlockInUse(m, b), b < used || b == m->vh.totalBlocks - 1 ? 1 : 0) << b;
    EXPECT_EQ(m->vh.freeBlocks, m->vh.totalBlocks - used - 1);
    if (wrap) {
      // The wrapper's embedded extent is every block after its catalog.
      std::string const bytes = Slurp(image);
      auto const* mdb = reinterpret_cast<unsigned char const*>(bytes.data()) + 192 * 512 + 1024;
      EXPECT_EQ(Get16BitWord(mdb), 0x4244);
      EXPECT_EQ(Get16BitWord(mdb + 124), 0x482B);
      unsigned const start = Get16BitWord(mdb + 126), count = Get16BitWord(mdb + 128);
      EXPECT_EQ(start, Get16BitWord(mdb + 136) + Get16BitWord(mdb + 152));
      EXPECT_EQ(start + count, Get16BitWord(mdb + 18));
    }
    Unmount(id);
  }
}

TEST_F(HPlusTest, FilesAndFoldersSurviveUnmountAndAreFoundByTheirPaths) {
  HMNT_RECORD* m = MountFormatted(3, true);
  ASSERT_NE(m, nullptr);
  unsigned long audio = 0, takes = 0, again = 0;
  ASSERT_EQ(CreateFolder(m, 0, ":Audio Files", &audio), 0);
  EXPECT_EQ(audio, 19u);
  ASSERT_EQ(CreateFolder(m, audio, "Takes", &takes), 0);
  EXPECT_EQ(CreateFolder(m, 0, ":audio files", &again), -531);
  EXPECT_EQ(again, audio);
  std::string const big = Pattern(70000, 1);
  ASSERT_EQ(WriteWhole(m, ":Audio Files:Takes:Take 1", big), 0);
  ASSERT_EQ(WriteWhole(m, ":R\x8Esum\x8E", "cv"), 0);
  ASSERT_EQ(WriteWhole(m, ":Audio Files:notes", "n"), 0);
  // A resource fork beside the data fork.
  hpfile r{};
  ASSERT_EQ(OpenFile(m, ":Audio Files:notes", kModeRead | kModeWrite, 1, 1, &r), 0);
  unsigned long done = 0;
  ASSERT_EQ(WriteFile(&r, 5000, reinterpret_cast<unsigned char const*>(big.data()), &done), 0);
  unsigned char const type[8] = {'S', 'd', '2', 'f', 'S', 'd', '2', 'a'};
  EXPECT_EQ(SetFinderInfo(&r, type), 0);
  EXPECT_EQ(CloseFile(&r), 0);
  Unmount(3);

  m = Mount(3);
  ASSERT_NE(m, nullptr);
  int status = -1;
  EXPECT_EQ(ReadWhole(m, ":AUDIO FILES:takes:take 1", &status), big);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadWhole(m, ":Audio Files::Takes:Take 1", &status), big);
  EXPECT_EQ(ReadWhole(m, ":r\x8Esum\x8E", &status), "cv");
  struct {
    char const* path;
    int status;
  } const refused[] = {{"Audio Files:notes", -526},
                       {":Audio Files", -527},
                       {":Audio Files:missing", -453},
                       {":Audio Files:notes:below", -526},
                       {":Audio Files:notes:below:deeper", -454}};
  for (auto const& c : refused) {
    hpfile f{};
    EXPECT_EQ(OpenFile(m, c.path, kModeRead, 1, 0, &f), c.status) << c.path;
  }
  hpfile f{};
  ASSERT_EQ(OpenFile(m, "notes", kModeRead, audio, 1, &f), 0);
  std::string fork(5000, '\0');
  ASSERT_EQ(ReadFile(&f, 5000, reinterpret_cast<unsigned char*>(fork.data()), &done), 0);
  EXPECT_EQ(fork, big.substr(0, 5000));
  unsigned char got[8] = {};
  EXPECT_EQ(GetFinderInfo(&f, got, nullptr), 0);
  EXPECT_EQ(std::memcmp(got, type, 8), 0);
  CloseFile(&f);
  hpfile closed{};
  EXPECT_EQ(GetFinderInfo(&closed, got, nullptr), -552);
  // Listing: descending names, folders and files, no threads.
  std::vector<catrecandname> list;
  ASSERT_EQ(DirEntries(m, audio, &list), 2);
  EXPECT_STREQ(list[0].name, "Takes");
  EXPECT_STREQ(list[1].name, "notes");
  EXPECT_EQ(list[0].record.type, kFolderRecord);
  EXPECT_EQ(m->vh.fileCount, 3u);
  EXPECT_EQ(m->vh.folderCount, 2u);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  // An existing file made again keeps its id and loses its data.
  hpfile again2{};
  ASSERT_EQ(OpenFile(m, ":Audio Files:notes", kModeRead, 1, 0, &again2), 0);
  unsigned long const notesId = again2.file->id;
  CloseFile(&again2);
  hpfile made{};
  ASSERT_EQ(CreateFile(m, ":Audio Files:notes", 0, 3, &made), 0);
  EXPECT_EQ(made.file->id, notesId);
  EXPECT_EQ(made.file->resourceFork.totalBlocks, 0u);
  EXPECT_EQ(std::memcmp(made.file->userInfo, "TEXTttxt", 8), 0);
  EXPECT_EQ(CloseFile(&made), 0);
  EXPECT_EQ(m->vh.fileCount, 3u);
  Unmount(3);
}

TEST_F(HPlusTest, FilesAndFoldersMoveWithTheirThreadsAndNeverIntoThemselves) {
  HMNT_RECORD* m = MountFormatted(3, true);
  ASSERT_NE(m, nullptr);
  unsigned long a = 0, b = 0, c = 0;
  ASSERT_EQ(CreateFolder(m, 0, ":A", &a), 0);
  ASSERT_EQ(CreateFolder(m, 0, ":A:B", &b), 0);
  ASSERT_EQ(CreateFolder(m, 0, ":C", &c), 0);
  ASSERT_EQ(WriteWhole(m, ":A:B:take", "audio"), 0);
  ASSERT_EQ(WriteWhole(m, ":C:taken", "x"), 0);
  EXPECT_EQ(Rename(m, ":A", ":A:B:A2"), -515);
  EXPECT_EQ(Rename(m, ":A:B:take", ":C:taken"), -512);
  ASSERT_EQ(Rename(m, ":A:B:take", ":C:moved"), 0);
  ASSERT_EQ(Rename(m, ":A:B", ":C:Bee"), 0);
  Unmount(3);
  m = Mount(3);
  ASSERT_NE(m, nullptr);
  int status = -1;
  EXPECT_EQ(ReadWhole(m, ":C:moved", &status), "audio");
  ReadWhole(m, ":A:B:take", &status);
  EXPECT_EQ(status, -453);
  std::vector<catrecandname> list;
  EXPECT_EQ(DirEntries(m, a, &list), 0);
  EXPECT_EQ(DirEntries(m, c, &list), 3);
  // The threads follow: the moved folder's parent and name come from it.
  char name[64];
  ASSERT_EQ(getFolderName(m, b, name, sizeof name), 0);
  EXPECT_STREQ(name, "Bee");
  unsigned long parent = 0;
  ASSERT_EQ(getFolderParentId(m, "bee", &parent), 0);
  EXPECT_EQ(parent, c);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  EXPECT_EQ(m->vh.folderCount, 3u);
  EXPECT_EQ(m->vh.fileCount, 2u);
  Unmount(3);
}

TEST_F(HPlusTest, ManyFilesSplitTheCatalogAndDeletingThemEmptiesItAgain) {
  HMNT_RECORD* m = MountFormatted(3, false, 16 << 20);
  ASSERT_NE(m, nullptr);
  unsigned long const freeAtStart = m->vh.freeBlocks;
  unsigned long const catalogAtStart = m->forks[kCatalogFork].totalBlocks;
  unsigned long folder = 0;
  ASSERT_EQ(CreateFolder(m, 0, ":Project", &folder), 0);
  constexpr int kFiles = 400;
  auto name = [](int i) {
    return ":Project:A rather long name of a track file number " + std::to_string(i * 7919 % 1000);
  };
  for (int i = 0; i < kFiles; ++i)
    ASSERT_EQ(WriteWhole(m, name(i).c_str(), std::to_string(i)), 0) << i;
  EXPECT_GE(m->catalog.depth, 2);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  Unmount(3);
  m = Mount(3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  std::vector<catrecandname> list;
  EXPECT_EQ(DirEntries(m, folder, &list), kFiles);
  int status = -1;
  for (int i = 0; i < kFiles; i += 37)
    EXPECT_EQ(ReadWhole(m, name(i).c_str(), &status), std::to_string(i));
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_EQ(DeleteFile(m, name(i).c_str(), 0), 0) << i;
    if (i % 97 == 0) {
      ASSERT_EQ(CheckFsBTree(m, &m->catalog, 1), 0) << i;
    }
  }
  EXPECT_EQ(DeleteFolder(m, 0, 0, ":Project"), 0);
  EXPECT_EQ(m->catalog.leafRecords, 2u);
  EXPECT_EQ(m->catalog.depth, 1);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  EXPECT_EQ(m->vh.fileCount, 0u);
  EXPECT_EQ(m->vh.folderCount, 0u);
  // Only the catalog's own growth stays allocated.
  EXPECT_GT(m->forks[kCatalogFork].totalBlocks, catalogAtStart);
  EXPECT_EQ(m->vh.freeBlocks + (m->forks[kCatalogFork].totalBlocks - catalogAtStart), freeAtStart);
  EXPECT_EQ(UsedBlocks(m), m->vh.totalBlocks - m->vh.freeBlocks);
  Unmount(3);
}

// A file in many pieces: small files with holes between them, then one
// that fills the holes.
TEST_F(HPlusTest, AFragmentedFileUsesOverflowRecordsAndTruncationRemovesThem) {
  HMNT_RECORD* m = MountFormatted(3, true);
  ASSERT_NE(m, nullptr);
  unsigned long const freeAtStart = m->vh.freeBlocks;
  for (int i = 0; i < 40; ++i) ASSERT_EQ(WriteWhole(m, (":f" + std::to_string(i)).c_str(), "x"), 0);
  for (int i = 0; i < 40; i += 2)
    ASSERT_EQ(DeleteFile(m, (":f" + std::to_string(i)).c_str(), 0), 0);
  std::string const data = Pattern(30 * 4096 + 123, 9);
  ASSERT_EQ(WriteWhole(m, ":fragmented", data), 0);
  EXPECT_GT(m->extents.leafRecords, 0u);
  EXPECT_EQ(CheckFsBTree(m, &m->extents, 0), 0);
  Unmount(3);

  m = Mount(3);
  ASSERT_NE(m, nullptr);
  int status = -1;
  EXPECT_EQ(ReadWhole(m, ":fragmented", &status), data);
  hpfile f{};
  ASSERT_EQ(OpenFile(m, ":fragmented", kModeRead | kModeWrite, 1, 0, &f), 0);
  EXPECT_GT(f.extents.size(), 8u);
  unsigned long const freeBefore = m->vh.freeBlocks;
  ASSERT_EQ(TruncateFile(&f, 5 * 4096 - 1, 0), 0);
  EXPECT_EQ(m->vh.freeBlocks, freeBefore + 26);
  EXPECT_EQ(f.file->dataFork.totalBlocks, 5u);
  EXPECT_EQ(CloseFile(&f), 0);
  EXPECT_EQ(m->extents.leafRecords, 0u);
  ExpectTreesSound(m);
  Unmount(3);

  m = Mount(3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(ReadWhole(m, ":fragmented", &status), data.substr(0, 5 * 4096 - 1));
  for (int i = 1; i < 40; i += 2)
    ASSERT_EQ(DeleteFile(m, (":f" + std::to_string(i)).c_str(), 0), 0);
  ASSERT_EQ(DeleteFile(m, ":fragmented", 0), 0);
  EXPECT_EQ(m->vh.freeBlocks, freeAtStart);
  EXPECT_EQ(UsedBlocks(m), m->vh.totalBlocks - m->vh.freeBlocks);
  Unmount(3);
}

TEST_F(HPlusTest, ReadsWritesSeeksAndTruncationsAtBlockEdges) {
  HMNT_RECORD* m = MountFormatted(3, false);
  ASSERT_NE(m, nullptr);
  hpfile f{};
  ASSERT_EQ(CreateFile(m, ":data", 0, kModeRead | kModeWrite, &f), 0);
  std::string const a = Pattern(4097, 2);
  unsigned long done = 0;
  ASSERT_EQ(WriteFile(&f, 4097, reinterpret_cast<unsigned char const*>(a.data()), &done), 0);
  EXPECT_EQ(f.file->dataFork.totalBlocks, 2u);
  EXPECT_EQ(f.file->dataFork.LogicalSize(), 4097u);
  // A partial write keeps the bytes around it.
  ASSERT_EQ(Seek(&f, 100, 0, 0), 0);
  ASSERT_EQ(WriteFile(&f, 3, reinterpret_cast<unsigned char const*>("abc"), &done), 0);
  std::string expect = a;
  expect.replace(100, 3, "abc");
  ASSERT_EQ(Seek(&f, 0, 0, 0), 0);
  std::string back(5000, '\0');
  ASSERT_EQ(ReadFile(&f, 5000, reinterpret_cast<unsigned char*>(back.data()), &done), 0);
  EXPECT_EQ(done, 4097u);
  back.resize(done);
  EXPECT_EQ(back, expect);
  ASSERT_EQ(ReadFile(&f, 10, reinterpret_cast<unsigned char*>(back.data()), &done), 0);
  EXPECT_EQ(done, 0u);
  // From the end: back 10, not past it.
  ASSERT_EQ(Seek(&f, static_cast<unsigned long>(-10), 0xFFFFFFFFu, 1), 0);
  EXPECT_EQ(f.position, 4087u);
  EXPECT_EQ(Seek(&f, 10, 0, 1), -609);
  EXPECT_EQ(Seek(&f, 0, 0, 7), -94);
  // Seeking past the end grows the fork.
  ASSERT_EQ(Seek(&f, 3 * 4096, 0, 0), 0);
  EXPECT_EQ(f.file->dataFork.totalBlocks, 3u);
  EXPECT_EQ(TruncateFile(&f, 10000, 0), 0);
  EXPECT_EQ(f.file->dataFork.totalBlocks, 3u);
  EXPECT_EQ(f.file->dataFork.LogicalSize(), 10000u);
  EXPECT_EQ(TruncateFile(&f, 20000, 0), -609);
  EXPECT_EQ(TruncateFile(&f, 4097, 0), 0);
  EXPECT_EQ(f.file->dataFork.totalBlocks, 2u);
  hpfile readOnly{};
  ASSERT_EQ(CloseFile(&f), 0);
  ASSERT_EQ(OpenFile(m, ":data", kModeRead, 1, 0, &readOnly), 0);
  EXPECT_EQ(WriteFile(&readOnly, 1, reinterpret_cast<unsigned char const*>("x"), &done), -92);
  CloseFile(&readOnly);
  int status = -1;
  EXPECT_EQ(ReadWhole(m, ":data", &status), expect);
  Unmount(3);
}

TEST_F(HPlusTest, AllocationPrefersLongRunsForLargeRequestsAndJoinsFreedRuns) {
  HMNT_RECORD* m = MountFormatted(3, false, 16 << 20);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->freeRuns.size(), 1u);
  unsigned long const first = m->freeRuns[0].firstBlock;
  // Carve: a 50-block hole at the start, a long run after it.
  LargeExtentDesc a{}, b{};
  ASSERT_EQ(AllocContiguousSpace(m, 50, &a), 50);
  ASSERT_EQ(AllocContiguousSpace(m, 10, &b), 10);
  ASSERT_EQ(FreeContiguousSpace(m, a.startBlock, a.blockCount), 0);
  LargeExtentDesc c{};
  EXPECT_EQ(AllocContiguousSpace(m, 199, &c), 50);  // the lowest run, cut short
  EXPECT_EQ(c.startBlock, first);
  ASSERT_EQ(FreeContiguousSpace(m, c.startBlock, c.blockCount), 0);
  EXPECT_EQ(AllocContiguousSpace(m, 200, &c), 200);  // skips the short run
  EXPECT_EQ(c.startBlock, b.startBlock + 10);
  ASSERT_EQ(FreeContiguousSpace(m, c.startBlock, c.blockCount), 0);
  // Freeing the piece between two runs leaves one run.
  ASSERT_EQ(FreeContiguousSpace(m, b.startBlock, b.blockCount), 0);
  EXPECT_EQ(m->freeRuns.size(), 1u);
  // Blocks already free are not freed twice.
  EXPECT_EQ(FreeContiguousSpace(m, first + 3, 2), cBadExtent);
  EXPECT_EQ(UsedBlocks(m), m->vh.totalBlocks - m->vh.freeBlocks);
  // The node runs of a B-tree: a freed node next to a run extends it.
  BT_HEADER t{};
  t.totalNodes = 32;
  t.nodeMap.assign(4, 0xFF);
  t.freeList = {{10, 2}, {20, 3}};
  EXPECT_EQ(BT_BitMapFreeNode(&t, 12), 0);
  EXPECT_EQ(t.freeList[0].count, 3u);
  EXPECT_EQ(BT_BitMapFreeNode(&t, 40), cInvalidBTreeNode);
  Unmount(3);
}

// A bitmap larger than the memory the volume may keep of it: one window is
// cached and swapped as blocks are marked on either side of the boundary
// between its two blocks; a dirty window reaches the disk before another
// takes its place.
TEST_F(HPlusTest, ABitmapLargerThanItsBudgetIsSwappedInWindows) {
  struct Restore {
    ~Restore() { SetBMapCacheBudget(0); }
  } restore;
  Formatted(3, false, 256ll << 20);
  SetBMapCacheBudget(1);
  HMNT_RECORD* m = Mount(3);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->allocExtents.size(), 1u);
  ASSERT_EQ(m->allocExtents[0].blockCount, 2u);
  ASSERT_EQ(m->regions.size(), 1u);
  EXPECT_EQ(m->regions[0].blockCount, 1u);
  EXPECT_EQ(m->regions[0].firstFileBlock, 0u);
  unsigned long const perBitmapBlock = m->vh.blockSize * 8ul;

  std::vector<LargeExtentDesc> chunk;
  unsigned long granted = 0;
  ASSERT_EQ(AllocSpace(m, perBitmapBlock, &chunk, &granted), 0);
  ASSERT_EQ(chunk.size(), 1u);
  LargeExtentDesc const run = chunk[0];
  ASSERT_LT(run.startBlock, perBitmapBlock);
  ASSERT_GT(run.startBlock + run.blockCount, perBitmapBlock);
  ASSERT_EQ(m->regions.size(), 1u);
  EXPECT_EQ(m->regions[0].firstFileBlock, 1u);
  std::string const late = Pattern(5 * 4096 + 3, 4);
  ASSERT_EQ(WriteWhole(m, ":late", late), 0);
  // Giving back most of the part of the run in the first bitmap block
  // brings that block back; the next file goes there. The run's last 100
  // blocks before the boundary stay in use: their bits were marked before
  // the first swap.
  unsigned long const low = perBitmapBlock - run.startBlock;
  ASSERT_GT(low, 200u);
  ASSERT_EQ(FreeContiguousSpace(m, run.startBlock, low - 100), 0);
  EXPECT_EQ(m->regions[0].firstFileBlock, 0u);
  std::string const early = Pattern(3 * 4096, 5);
  ASSERT_EQ(WriteWhole(m, ":early", early), 0);
  EXPECT_EQ(UsedBlocks(m), m->vh.totalBlocks - m->vh.freeBlocks);
  unsigned long const freeAfter = m->vh.freeBlocks;
  Unmount(3);

  // Mounted again with the whole bitmap in memory: the bits on disk are
  // what the windows marked.
  SetBMapCacheBudget(0);
  m = Mount(3);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->regions.size(), 1u);
  EXPECT_EQ(m->regions[0].blockCount, 2u);
  EXPECT_EQ(m->vh.freeBlocks, freeAfter);
  EXPECT_EQ(UsedBlocks(m), m->vh.totalBlocks - m->vh.freeBlocks);
  for (unsigned long b = perBitmapBlock - 100; b < run.startBlock + run.blockCount; ++b)
    ASSERT_EQ(BlockInUse(m, b), 1) << b;
  int status = -1;
  EXPECT_EQ(ReadWhole(m, ":late", &status), late);
  EXPECT_EQ(ReadWhole(m, ":early", &status), early);
  hpfile f{};
  ASSERT_EQ(OpenFile(m, ":early", kModeRead, 1, 0, &f), 0);
  EXPECT_EQ(f.file->dataFork.extents[0].startBlock, run.startBlock);
  CloseFile(&f);
  Unmount(3);

  // Where a window of a long extent lies: from its start, centred on the
  // block, or against its end.
  CachedExtentDesc const extent{1, 4, 100, 10, 13};
  struct {
    unsigned long fileBlock, window, offset;
  } const cases[] = {{5, 4, 0}, {9, 4, 3}, {12, 4, 6}, {13, 4, 6}, {8, 1, 4}, {8, 10, 0}};
  for (auto const& c : cases)
    EXPECT_EQ(MapRegion(extent, c.fileBlock, c.window), c.offset) << c.fileBlock << " " << c.window;
}

// The debug prints of a small volume: the extents record of a file in
// eleven pieces, and the four catalog records of a volume with one file.
TEST_F(HPlusTest, TheDumpsShowTheKeysAndFieldsOfExtentsAndCatalogRecords) {
  HMNT_RECORD* m = MountFormatted(3, false);
  ASSERT_NE(m, nullptr);
  std::vector<LargeExtentDesc> taken(20);
  for (auto& e : taken) ASSERT_EQ(AllocContiguousSpace(m, 1, &e), 1);
  for (size_t i = 0; i < taken.size(); i += 2)
    ASSERT_EQ(FreeContiguousSpace(m, taken[i].startBlock, 1), 0);
  ASSERT_EQ(WriteWhole(m, ":dumped", Pattern(10 * 4096, 3)), 0);
  hpfile f{};
  ASSERT_EQ(OpenFile(m, ":dumped", kModeRead, 1, 0, &f), 0);
  unsigned long const id = f.file->id;
  std::vector<CachedExtentDesc> list;
  ASSERT_GT(CacheExtents(m, 0, id, &f.file->dataFork, &list), 8);
  CloseFile(&f);
  ASSERT_LE(list.size(), 16u);

  auto hex = [](unsigned long v) {
    char b[20];
    std::snprintf(b, sizeof b, "%lx", v);
    return std::string(b);
  };
  ASSERT_EQ(m->extents.depth, 1);
  std::vector<unsigned char> node(NodeBufferSize(m, &m->extents));
  ASSERT_EQ(BT_ReadNode(m, &m->extents, m->extents.root, node.data()), 0);
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(DumpExtRecToFile(m, &m->extents, 0xFF, node.data(), 0, 0, out), 0xFF);
  // Nothing for a missing node or a record the node does not hold.
  EXPECT_EQ(DumpExtRecToFile(m, &m->extents, 0xFF, nullptr, 0, 0, out), 0xFF);
  EXPECT_EQ(DumpExtRecToFile(m, &m->extents, 0xFF, node.data(), 0, 1, out), 0xFF);
  std::fclose(out);
  std::string expected =
      "Record : 0    Key =   " + hex(id) + "  " + hex(list[8].firstFileBlock) + " 0\n";
  for (size_t i = 8; i < 16; ++i) {
    unsigned long const start = i < list.size() ? list[i].startBlock : 0;
    unsigned long const count = i < list.size() ? list[i].blockCount : 0;
    expected +=
        "   alloc block : 0x" + hex(start) + ",  numblocks : " + std::to_string(count) + "\n";
  }
  EXPECT_EQ(std::string(text, size), expected + "\n");
  std::free(text);

  ASSERT_EQ(m->catalog.depth, 1);
  node.assign(NodeBufferSize(m, &m->catalog), 0);
  ASSERT_EQ(BT_ReadNode(m, &m->catalog, m->catalog.root, node.data()), 0);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(DumpRecord(m, &m->catalog, node.data(), 0, i), 0) << i;
  EXPECT_EQ(DumpRecord(m, &m->catalog, node.data(), 0, 4), cInvalidValue);
  std::string const printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "Record 0:\n"
            "    Type        :   Folder Record\n"
            "    Name        :   0xa Morvu Disk\n"
            "    Key Length  :   0x1a\n"
            "    Parent  ID  :   0x1\n"
            "Record 0x1:\n"
            "    Type        :   Folder Thread Record\n"
            "    Key Length  :   0x6\n"
            "    CNID        :   0x2\n"
            "       ParentID  : 0x1\n"
            "       NameLen   : 0xa\n"
            "Record 0x2:\n"
            "    Type        :   File Record\n"
            "    Name        :   0x6 dumped\n"
            "    Key Length  :   0x12\n"
            "    Parent  ID  :   0x2\n"
            "Record 0x3:\n"
            "    Type        :   File Thread Record\n"
            "    Key Length  :   0x6\n"
            "    CNID        :   0x" +
                hex(id) +
                "\n"
                "       ParentID  : 0x2\n"
                "       NameLen   : 0x6\n");
  Unmount(3);
}

// ---- damaged images -----------------------------------------------------

class HPlusDamage : public HPlusTest {
 protected:
  // A volume with a folder and a file, and where its structures lie.
  void Make() {
    image = Formatted(3, true);
    HMNT_RECORD* m = Mount(3);
    ASSERT_NE(m, nullptr);
    unsigned long id = 0;
    ASSERT_EQ(CreateFolder(m, 0, ":Folder", &id), 0);
    ASSERT_EQ(WriteWhole(m, ":Folder:file", Pattern(10000, 4)), 0);
    catalogStart = m->forks[kCatalogFork].extents[0].startBlock;
    totalBlocks = m->vh.totalBlocks;
    Unmount(3);
  }
  long long VolumeByte(unsigned long long offset) const {
    return static_cast<long long>(volumeSector) * 512 + static_cast<long long>(offset);
  }
  long long CatalogNode(unsigned node) const {
    return VolumeByte(static_cast<unsigned long long>(catalogStart) * 4096 + node * 4096ull);
  }
  void Poke(long long at, std::vector<unsigned char> const& bytes) {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(reinterpret_cast<char const*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
  std::string image;
  unsigned long catalogStart = 0, totalBlocks = 0;
};

TEST_F(HPlusDamage, AHeaderThatIsNotHFSPlusOrReachesPastTheDiskIsNotMounted) {
  Make();
  struct {
    long long at;
    std::vector<unsigned char> bytes;
    int status;
  } const cases[] = {
      {1024, {'X', 'X'}, cNotHFSDisk},                          // signature
      {1024 + 44, {0x7F, 0xFF, 0xFF, 0xFF}, cPartitionTooBig},  // total blocks
      {1024 + 40, {0, 0, 0x10, 0x01}, cInvalidValue},           // block size
      {1024 + 272 + 16, {0x7F, 0, 0, 0}, cBadExtent},           // catalog extent past the end
  };
  std::string const clean = Slurp(image);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.status);
    std::ofstream(image, std::ios::binary) << clean;
    Poke(VolumeByte(static_cast<unsigned long long>(c.at)), c.bytes);
    InitMountrec(0, 3, 0);
    int status = 0;
    EXPECT_EQ(MountPart(0, 3, 1, &status), 0);
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(HPlusDamage, DamagedCatalogNodesAreReportedAndNeverLoop) {
  Make();
  std::string const clean = Slurp(image);
  struct Case {
    char const* what;
    unsigned node;
    unsigned offset;
    std::vector<unsigned char> bytes;
    int lookup;  // status of a lookup through the damaged node
    int check;   // what the consistency check reports
  } const cases[] = {
      {"record offset past the free space", 1, 4094 - 2, {0x0F, 0xF0}, cInvalidBTreeNode, -265},
      {"record count beyond the offsets", 1, 10, {0x07, 0xFF}, cInvalidBTreeNode, -265},
      {"key longer than allowed", 1, 14, {0x03, 0x00}, cBadKey, -273},
      {"leaf that links to itself", 1, 0, {0, 0, 0, 1}, 0, -274},
      {"height that does not match", 1, 9, {2}, cInvalidBTreeNode, -264},
      {"leaf of an unknown kind", 1, 8, {5}, 0, -263},
      {"header that links backward", 0, 4, {0, 0, 0, 1}, 0, -202},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(image, std::ios::binary) << clean;
    Poke(CatalogNode(c.node) + c.offset, c.bytes);
    InitMountrec(0, 3, 0);
    int status = 0;
    ASSERT_EQ(MountPart(0, 3, 1, &status), 1);
    HMNT_RECORD* m = MountRecord(0, 3, 1);
    EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), c.check);
    CAT_RECORD r{};
    unsigned long parent = 0;
    char name[256];
    // A name below every other: the search compares down to the first record.
    int const s = GetCatalogRecord(m, 1, "A", &r, &parent, name);
    if (c.lookup != 0) {
      EXPECT_EQ(s, c.lookup);
    }
    // Walks over the leaves end, whatever the links say.
    char folder[64];
    int const w = getFolderName(m, 999, folder, sizeof folder);
    EXPECT_NE(w, 0);
    std::vector<catrecandname> list;
    EXPECT_LE(DirEntries(m, 19, &list), 1);
    UnMountPart(m);
  }
}

TEST_F(HPlusDamage, AFileWhoseExtentLiesPastTheVolumeIsNotRead) {
  Make();
  // The file record's first data extent, found by its bytes: the catalog
  // leaf holds the only file record.
  std::string bytes = Slurp(image);
  long long const leaf = CatalogNode(1);
  unsigned char const* node = reinterpret_cast<unsigned char const*>(bytes.data()) + leaf;
  long long at = -1;
  for (unsigned i = 0; i < Get16BitWord(node + 10); ++i) {
    unsigned const o = Get16BitWord(node + 4096 - 2 * (i + 1));
    unsigned const k = Get16BitWord(node + o) + 2u;
    if (Get16BitWord(node + o + k) == kFileRecord) at = leaf + o + k + 88 + 16;
  }
  ASSERT_GE(at, 0);
  Poke(at, {0x00, 0xFF, 0xFF, 0xF0});
  HMNT_RECORD* m = Mount(3);
  ASSERT_NE(m, nullptr);
  hpfile f{};
  // The extent list's status comes negated, as every failure of a list.
  EXPECT_EQ(OpenFile(m, ":Folder:file", kModeRead, 1, 0, &f), -cBadExtent);
  EXPECT_EQ(DeleteFile(m, ":Folder:file", 0), cBadExtent);
  Unmount(3);
}

// The check's own faults on a catalog of several leaves under one index node,
// and the line the mount logs when the check fails.
TEST_F(HPlusDamage, TheCheckNamesTheFaultOfAnOrderedTreeAndTheMountLogsIt) {
  image = Formatted(3, false, 16 << 20);
  HMNT_RECORD* m = Mount(3);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(
        WriteWhole(
            m, (":A long name that fills the leaves quickly " + std::to_string(100 + i)).c_str(),
            "x"),
        0);
  ASSERT_EQ(m->catalog.depth, 2);
  ASSERT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  catalogStart = m->forks[kCatalogFork].extents[0].startBlock;
  unsigned long const contiguous = m->forks[kCatalogFork].extents[0].blockCount;
  ASSERT_EQ(m->vh.blockSize, 4096u);
  std::vector<unsigned char> root(NodeBufferSize(m, &m->catalog));
  ASSERT_EQ(BT_ReadNode(m, &m->catalog, m->catalog.root, root.data()), 0);
  ASSERT_GE(Get16BitWord(root.data() + 10), 3u);
  // Where the root's records and the first leaf lie in the image.
  auto recordAt = [&](unsigned i) { return Get16BitWord(root.data() + 4096 - 2 * (i + 1)); };
  unsigned const key1 = recordAt(1);
  unsigned long const rootNode = m->catalog.root, firstLeaf = m->catalog.firstLeaf;
  unsigned long const thirdLeaf =
      Get32BitWord(root.data() + recordAt(2) + 2 + Get16BitWord(root.data() + recordAt(2)));
  unsigned const key1Length = Get16BitWord(root.data() + key1);
  unsigned long const freeNodes = m->catalog.freeNodes;
  ASSERT_LT(std::max(rootNode, firstLeaf), contiguous);
  Unmount(3);

  std::string const clean = Slurp(image);
  auto u32 = [](unsigned long v) {
    return std::vector<unsigned char>{
        static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
        static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  };
  struct Case {
    char const* what;
    long long at;
    std::vector<unsigned char> bytes;
    int check;
  } const cases[] = {
      {"leaf chain that skips a leaf", CatalogNode(static_cast<unsigned>(firstLeaf)),
       u32(thirdLeaf), -250},
      // The last name character of the second index key, lowered: still
      // above the first key, no longer its child's first key.
      {"index key that is not its child's first key",
       CatalogNode(static_cast<unsigned>(rootNode)) + key1 + 2 + key1Length - 1,
       {'0' - 1},
       -272},
      // The first leaf's second record moved to parent id 0, below the first.
      {"keys out of order in a leaf", -1, {0, 0, 0, 0}, -273},
      {"free count one off the node bitmap", CatalogNode(0) + 14 + 26, u32(freeNodes - 1), -240},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(image, std::ios::binary) << clean;
    long long at = c.at;
    if (at < 0) {
      long long const leaf = CatalogNode(static_cast<unsigned>(firstLeaf));
      auto const* node = reinterpret_cast<unsigned char const*>(clean.data()) + leaf;
      at = leaf + Get16BitWord(node + 4096 - 4) + 2;
    }
    Poke(at, c.bytes);
    testsupport::CaptureDevice* log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);
    InitMountrec(0, 3, 0);
    int status = 0;
    ASSERT_EQ(MountPart(0, 3, 1, &status), 1);
    RTXDebug::DebugDevice(nullptr);
    EXPECT_TRUE(log->Has("catalog B-tree check failed: " + std::to_string(c.check))) << log->Text();
    m = MountRecord(0, 3, 1);
    EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), c.check);
    UnMountPart(m);
  }
  // A sound tree logs nothing.
  std::ofstream(image, std::ios::binary) << clean;
  testsupport::CaptureDevice* log = testsupport::NewCaptureDevice();
  RTXDebug::DebugDevice(log);
  m = Mount(3);
  RTXDebug::DebugDevice(nullptr);
  EXPECT_FALSE(log->Has("check failed")) << log->Text();
  Unmount(3);
}

}  // namespace

}  // namespace h_plus_engine_test
