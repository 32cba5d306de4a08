// Volumes the engine formats and writes, checked and read by Debian's
// hfsplus tools. The tools open only wrapped volumes on a file (a bare one
// looks for its alternate header in sector 1), their write path rewrites
// the volume header's forks eight bytes off on this 64-bit host, and
// hpfsck reads B-tree record offsets without swapping their bytes; so the
// tools read (hpmount -r, hpls, hpcopy -r), hpfsck checks the volume
// header, its alternate and an empty extents tree, and the engine's own
// check covers the B-trees.
#include <algorithm>

#include "file/hfs/tests/HPlusFixture.h"

namespace h_plus_tools_test {

namespace {

using hplustest::HPlusTest;
using hplustest::Pattern;
using hplustest::WriteWhole;

class HPlusTools : public HPlusTest {
 protected:
  // hpfsck's verdict on what it can check.
  // The extents tree is checked only while it holds no record.
  void ExpectToolCheckClean(std::string const& volume, bool extents = true) {
    hplustest::Tool const r = Fsck(volume);
    std::vector<char const*> parts = {"Checking Volume Header:", "Checking Backup Volume Header:"};
    if (extents) parts.push_back("Checking Extents Btree:");
    for (char const* part : parts) {
      size_t const at = r.output.find(part);
      ASSERT_NE(at, std::string::npos) << part << "\n" << r.output;
      size_t const next = r.output.find("***", at + std::strlen(part));
      EXPECT_NE(r.output.substr(at, next - at).find("Done"), std::string::npos)
          << part << "\n"
          << r.output.substr(at);
    }
    EXPECT_EQ(r.output.find("Invalid"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Unexpected"), std::string::npos) << r.output;
  }

  std::string Listing(std::string const& volume, char const* folder) {
    EXPECT_TRUE(Run({"/usr/bin/hpmount", "-r", volume}).ok);
    std::vector<std::string> args = {"/usr/bin/hpls", "-la"};
    if (folder != nullptr) args.push_back(folder);
    hplustest::Tool const r = Run(args);
    EXPECT_TRUE(r.ok) << r.output;
    return r.output;
  }

  // hpcopy takes a name in the current folder (hpcd).
  std::string CopyOut(std::string const& volume, char const* folder, char const* name) {
    EXPECT_TRUE(Run({"/usr/bin/hpmount", "-r", volume}).ok);
    if (folder != nullptr) {
      EXPECT_TRUE(Run({"/usr/bin/hpcd", folder}).ok);
    }
    std::string const out = temp + "/copied";
    std::filesystem::remove(out);
    hplustest::Tool const r = Run({"/usr/bin/hpcopy", "-r", name, out});
    EXPECT_TRUE(r.ok) << r.output;
    return Slurp(out);
  }
};

TEST_F(HPlusTools, WhatTheEngineWritesIsListedCheckedAndCopiedOutWithTheSameBytes) {
  std::string const image = Formatted(3, true, 16 << 20);
  std::string const fresh = PartitionFile(image);
  ExpectToolCheckClean(fresh);
  EXPECT_NE(Listing(fresh, nullptr).find("Thread"), std::string::npos);

  HMNT_RECORD* m = Mount(3);
  ASSERT_NE(m, nullptr);
  unsigned long id = 0;
  ASSERT_EQ(CreateFolder(m, 0, ":Audio Files", &id), 0);
  std::string const take = Pattern(70000, 1);
  ASSERT_EQ(WriteWhole(m, ":Audio Files:Take 1", take), 0);
  // "Résumé" in Mac OS Roman: decomposed on disk.
  ASSERT_EQ(WriteWhole(m, ":R\x8Esum\x8E", "curriculum"), 0);
  // Two files written a block at a time in turn: each in more pieces than
  // a catalog record holds.
  std::string const pieces = Pattern(12 * 4096 + 7, 2), other = Pattern(12 * 4096, 5);
  {
    hpfile x{}, y{};
    ASSERT_EQ(CreateFile(m, ":Audio Files:pieces", 0, 3, &x), 0);
    ASSERT_EQ(CreateFile(m, ":other", 0, 3, &y), 0);
    unsigned long done = 0;
    for (size_t at = 0; at < pieces.size(); at += 4096) {
      unsigned long const n =
          static_cast<unsigned long>(std::min<size_t>(4096, pieces.size() - at));
      ASSERT_EQ(WriteFile(&x, n, reinterpret_cast<unsigned char const*>(pieces.data() + at), &done),
                0);
      if (at < other.size()) {
        ASSERT_EQ(
            WriteFile(&y, 4096, reinterpret_cast<unsigned char const*>(other.data() + at), &done),
            0);
      }
    }
    EXPECT_GT(x.extents.size(), 8u);
    ASSERT_EQ(CloseFile(&x), 0);
    ASSERT_EQ(CloseFile(&y), 0);
  }
  ASSERT_GT(m->extents.leafRecords, 0u);
  ExpectTreesSound(m);
  Unmount(3);

  std::string const written = PartitionFile(image);
  ExpectToolCheckClean(written, false);
  std::string const root = Listing(written, nullptr);
  EXPECT_NE(root.find("Audio Files"), std::string::npos) << root;
  // hpls shows decomposed names with their marks dropped.
  EXPECT_NE(root.find("Resume"), std::string::npos) << root;
  std::string const folder = Listing(written, "Audio Files");
  EXPECT_NE(folder.find("Take 1"), std::string::npos) << folder;
  EXPECT_NE(folder.find("70000"), std::string::npos) << folder;
  EXPECT_EQ(CopyOut(written, "Audio Files", "Take 1"), take);
  EXPECT_EQ(CopyOut(written, "Audio Files", "pieces"), pieces);
  EXPECT_EQ(CopyOut(written, nullptr, "other"), other);

  // Deletes and a truncation: the tools agree with the engine afterwards.
  m = Mount(3);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(DeleteFile(m, ":Audio Files:Take 1", 0), 0);
  ASSERT_EQ(DeleteFile(m, ":other", 0), 0);
  hpfile f{};
  ASSERT_EQ(OpenFile(m, ":Audio Files:pieces", kModeRead | kModeWrite, 1, 0, &f), 0);
  ASSERT_EQ(TruncateFile(&f, 3 * 4096 + 1, 0), 0);
  ASSERT_EQ(CloseFile(&f), 0);
  EXPECT_EQ(m->extents.leafRecords, 0u);
  ExpectTreesSound(m);
  Unmount(3);
  std::string const after = PartitionFile(image);
  ExpectToolCheckClean(after);
  EXPECT_EQ(Listing(after, "Audio Files").find("Take 1"), std::string::npos);
  EXPECT_EQ(Listing(after, nullptr).find("other"), std::string::npos);
  // Cut back into the catalog record's own extents, hpcopy reads it.
  EXPECT_EQ(CopyOut(after, "Audio Files", "pieces"), pieces.substr(0, 3 * 4096 + 1));
}

unsigned long UsedBlocks(HMNT_RECORD* m) {
  unsigned long n = 0;
  for (unsigned long b = 0; b < m->vh.totalBlocks; ++b) n += BlockInUse(m, b) == 1 ? 1 : 0;
  return n;
}

unsigned long long ForkExtentBlocks(UForkData const& fork) {
  unsigned long long n = 0;
  for (auto const& e : fork.extents) n += e.blockCount;
  return n;
}

// Free space in single blocks between files: each growth of the catalog
// gets one block, so its file outgrows the volume header's eight extents
// and goes on in extents overflow records; the extents tree, which has no
// overflow records of its own, stops at its eighth extent.
TEST_F(HPlusTools, ACatalogOnAFragmentedVolumeGrowsThroughOverflowRecordsAndEmptiesAgain) {
  std::string const image = Formatted(3, true, 8 << 20);
  HMNT_RECORD* m = Mount(3);
  ASSERT_NE(m, nullptr);
  unsigned long const freeAtStart = m->vh.freeBlocks;
  unsigned long const catalogAtStart = m->forks[kCatalogFork].totalBlocks;
  unsigned long const extentsAtStart = m->forks[kExtentsFork].totalBlocks;
  constexpr int kSmall = 600, kEmpty = 700;
  auto small = [](int i) { return ":small " + std::to_string(i); };
  auto empty = [](int i) { return ":empty " + std::to_string(i); };
  for (int i = 0; i < kSmall; ++i)
    ASSERT_EQ(WriteWhole(m, small(i).c_str(), Pattern(100, static_cast<unsigned>(i))), 0) << i;
  for (int i = 1; i < kSmall; i += 2) ASSERT_EQ(DeleteFile(m, small(i).c_str(), 0), 0) << i;
  auto longest = [m] {
    return std::max_element(m->freeRuns.begin(), m->freeRuns.end(),
                            [](auto const& a, auto const& b) { return a.count < b.count; })
        ->count;
  };
  std::string const filler(static_cast<size_t>(longest()) * 4096, 'f');
  ASSERT_EQ(WriteWhole(m, ":filler", filler), 0);
  ASSERT_LT(longest(), 4u);
  ASSERT_GT(m->freeRuns.size(), 100u);

  for (int i = 0; i < kEmpty; ++i) ASSERT_EQ(WriteWhole(m, empty(i).c_str(), ""), 0) << i;
  UForkData const& catalog = m->forks[kCatalogFork];
  EXPECT_NE(catalog.extents[7].blockCount, 0u);
  EXPECT_GT(catalog.totalBlocks, ForkExtentBlocks(catalog) + 8);
  // More overflow records than the tree's extent cache holds: reaching its
  // nodes replaces cache entries.
  EXPECT_GT(m->extents.leafRecords, 7u);
  ExpectTreesSound(m);

  // The extents tree grows a block at a time until its eight slots are
  // used; then it is full and the volume loses nothing to the attempt.
  std::vector<unsigned char> buf(NodeBufferSize(m, &m->extents));
  int grown = 0, status = 0;
  while ((status = ExtendBTree(m, &m->extents, 1, buf.data())) == 0) ASSERT_LT(++grown, 9);
  EXPECT_EQ(status, cBTreeFull);
  EXPECT_NE(m->forks[kExtentsFork].extents[7].blockCount, 0u);
  EXPECT_EQ(UsedBlocks(m), m->vh.totalBlocks - m->vh.freeBlocks);
  ASSERT_EQ(BTreeFlush(m, 0), 0);
  EXPECT_EQ(CheckFsBTree(m, &m->extents, 0), 0);
  Unmount(3);

  m = Mount(3);
  ASSERT_NE(m, nullptr);
  ExpectTreesSound(m);
  std::vector<catrecandname> list;
  EXPECT_EQ(DirEntries(m, 2, &list), kSmall / 2 + 1 + kEmpty);
  for (int i = 0; i < kSmall; i += 2)
    ASSERT_EQ(hplustest::ReadWhole(m, small(i).c_str(), &status),
              Pattern(100, static_cast<unsigned>(i)))
        << i;
  for (int i = 0; i < kEmpty; i += 7) {
    EXPECT_EQ(hplustest::ReadWhole(m, empty(i).c_str(), &status), "");
    EXPECT_EQ(status, 0) << i;
  }
  EXPECT_EQ(hplustest::ReadWhole(m, ":filler", &status), filler);
  Unmount(3);

  std::string const grownVolume = PartitionFile(image);
  ExpectToolCheckClean(grownVolume, false);
  std::string const root = Listing(grownVolume, nullptr);
  EXPECT_NE(root.find("empty 699"), std::string::npos) << root.substr(0, 2000);
  EXPECT_NE(root.find("small 598"), std::string::npos) << root.substr(0, 2000);
  EXPECT_EQ(CopyOut(grownVolume, nullptr, "small 598"), Pattern(100, 598));

  m = Mount(3);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < kSmall; i += 2) ASSERT_EQ(DeleteFile(m, small(i).c_str(), 0), 0) << i;
  for (int i = 0; i < kEmpty; ++i) ASSERT_EQ(DeleteFile(m, empty(i).c_str(), 0), 0) << i;
  ASSERT_EQ(DeleteFile(m, ":filler", 0), 0);
  EXPECT_EQ(m->catalog.leafRecords, 2u);
  EXPECT_EQ(m->catalog.depth, 1);
  EXPECT_EQ(m->vh.fileCount, 0u);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  // Only the trees' own growth stays allocated.
  EXPECT_EQ(m->vh.freeBlocks + (m->forks[kCatalogFork].totalBlocks - catalogAtStart) +
                (m->forks[kExtentsFork].totalBlocks - extentsAtStart),
            freeAtStart);
  EXPECT_EQ(UsedBlocks(m), m->vh.totalBlocks - m->vh.freeBlocks);
  Unmount(3);
  m = Mount(3);
  ASSERT_NE(m, nullptr);
  ExpectTreesSound(m);
  Unmount(3);
  std::string const emptied = PartitionFile(image);
  ExpectToolCheckClean(emptied, false);
  EXPECT_EQ(Listing(emptied, nullptr).find("small"), std::string::npos);
}

// A catalog whose header node maps only its first 64 nodes: growing past
// them makes a map node, which later mounts read and the check counts.
TEST_F(HPlusTools, ACatalogPastItsHeaderMapGetsAMapNode) {
  std::string const image = Formatted(3, true, 16 << 20);
  HMNT_RECORD* m = Mount(3);
  ASSERT_NE(m, nullptr);
  ASSERT_LE(m->catalog.totalNodes, 64u);
  unsigned long block = 0;
  ASSERT_EQ(NodeToAllocationBlock(m, &m->catalog, 0, &block), 0);
  unsigned const nodeSize = m->catalog.nodeSize;
  std::vector<unsigned char> header(nodeSize);
  unsigned long const sector = block * (m->vh.blockSize / 512);
  ASSERT_EQ(MacReadSector(m, sector, nodeSize / 512, header.data(), nullptr), 0);
  // The map record's offset, then the free-space start 8 bytes after it.
  ASSERT_EQ(Get16BitWord(header.data() + nodeSize - 6), 248u);
  Put16BitWord(248 + 8, header.data() + nodeSize - 8);
  ASSERT_EQ(MacWriteSector(m, sector, nodeSize / 512, header.data(), nullptr), 0);
  Unmount(3);

  m = Mount(3);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->catalog.nodeMap.size(), 8u);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  constexpr int kFiles = 1000;
  auto name = [](int i) { return ":A track file with a long name, number " + std::to_string(i); };
  for (int i = 0; i < kFiles; ++i) ASSERT_EQ(WriteWhole(m, name(i).c_str(), ""), 0) << i;
  EXPECT_GT(m->catalog.totalNodes, 64u);
  ASSERT_EQ(m->catalog.mapNodes.size(), 1u);
  EXPECT_EQ(m->catalog.firstMapNode, m->catalog.mapNodes[0]);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  Unmount(3);

  m = Mount(3);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->catalog.mapNodes.size(), 1u);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  std::vector<catrecandname> list;
  EXPECT_EQ(DirEntries(m, 2, &list), kFiles);
  Unmount(3);
  std::string const volume = PartitionFile(image);
  ExpectToolCheckClean(volume);
  std::string const root = Listing(volume, nullptr);
  EXPECT_NE(root.find("number 999"), std::string::npos) << root.substr(0, 2000);

  m = Mount(3);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < kFiles; ++i) ASSERT_EQ(DeleteFile(m, name(i).c_str(), 0), 0) << i;
  // The header node, the map node and the root leaf remain.
  EXPECT_EQ(m->catalog.leafRecords, 2u);
  EXPECT_EQ(m->catalog.freeNodes, m->catalog.totalNodes - 3);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  Unmount(3);
  m = Mount(3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  Unmount(3);
}

}  // namespace

}  // namespace h_plus_tools_test
