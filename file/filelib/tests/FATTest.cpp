// Allocation tables read from and written to images made by mkfs.vfat, with
// fsck.vfat and mtools as the judges of what the recorder leaves on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "tests/support/FatFixture.h"

namespace fat_test {
namespace {

using fattest::FatTest;

struct Width {
  int bits;
  int kilobytes;
  char const* oem;  // patched into the boot sector (null: as mkfs wrote it)
};

Width const kWidths[] = {{12, 2048, nullptr}, {16, 16384, nullptr}, {32, 40000, nullptr}};

// "x: 3 files, 12/32481 clusters" of fsck.vfat -v.
bool UsedAndTotal(std::string const& out, unsigned long* used, unsigned long* total) {
  size_t const at = out.find(" files, ");
  return at != std::string::npos &&
         std::sscanf(out.c_str() + at, " files, %lu/%lu clusters", used, total) == 2;
}

// What fsck.vfat found wrong: the lines after the boot sector's report that
// are neither its progress nor its summary. On metacluster volumes the
// free-space record counts whole units only, so the raw clusters that no unit
// covers make fsck's count differ; that difference alone is expected there.
std::vector<std::string> Complaints(std::string const& out, bool metaclusters) {
  std::vector<std::string> found;
  size_t at = out.find("sectors total\n");
  if (at == std::string::npos) return {"no report: " + out};
  at = out.find('\n', at) + 1;
  for (size_t end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string const line = out.substr(at, end - at);
    bool const progress = line.rfind("Checking", 0) == 0 || line.empty() ||
                          line == "Leaving filesystem unchanged." ||
                          line.find(" files, ") != std::string::npos;
    bool const freeSummary =
        line.rfind("Free cluster summary wrong", 0) == 0 || line == "  Auto-correcting.";
    if (!progress && !(metaclusters && freeSummary)) found.push_back(line);
  }
  return found;
}

void PatchOEM(std::string const& image, char const* oem) {
  FILE* f = std::fopen(image.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 3, SEEK_SET);
  std::fwrite(oem, 1, 8, f);
  std::fclose(f);
}

TEST_F(FatTest, TablesWrittenByMkfsReadBackAsTheSameFreeAndUsedClusters) {
  for (Width const& w : kWidths) {
    SCOPED_TRACE(w.bits);
    std::string const image = MakeImage(w.bits, w.kilobytes);
    path = image;
    Copy("AAA.TXT", 3 * 512, 'a');
    Copy("BBB.TXT", 5 * 512 - 10, 'b');
    Copy("CCC.TXT", 2 * 512, 'c');
    Delete("BBB.TXT");
    Copy("DDD.TXT", 7 * 512, 'd');  // fills the hole and runs on: two pieces
    Open(image);
    EXPECT_EQ(boot->FATVersion(), w.bits == 12 ? 0 : w.bits == 16 ? 1 : 3);
    platform::RunResult const check = Fsck();
    ASSERT_TRUE(check.Succeeded()) << check.output;
    unsigned long used = 0, total = 0;
    ASSERT_TRUE(UsedAndTotal(check.output, &used, &total)) << check.output;
    EXPECT_EQ(fat->NumClusters() - 2, total);
    EXPECT_EQ(fat->FreeClusterCount(true), total - used);
    for (char const* name : {"AAA.TXT", "CCC.TXT", "DDD.TXT"}) {
      SCOPED_TRACE(name);
      char name11[12];
      std::snprintf(name11, sizeof name11, "%-8.3s%.3s", name, name + 4);
      DirEntry entry;
      ASSERT_GE(RootEntry(name11, &entry), 0);
      std::vector<unsigned long> const shown = ShownChain(name);
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(Chain(fat->FirstCluster(&entry)), shown);
      EXPECT_EQ(fat->ChainCount(fat->FirstCluster(&entry)), shown.size());
      // The previous links run the chain backwards.
      EXPECT_EQ(fat->PrevCluster(shown.front()), fat->LastValue());
      for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(fat->PrevCluster(shown[i]), shown[i - 1]);
    }
    // The next cluster handed out is the first free one.
    unsigned long firstFree = 2;
    while (!fat->IsFree(fat->NextCluster(firstFree))) ++firstFree;
    EXPECT_EQ(fat->NextFreeCluster(), firstFree);
    // The free-space sector's record on FAT32 is what the table counts.
    if (w.bits == 32) {
      ASSERT_TRUE(boot->IsFreeSpaceDefined());
      EXPECT_EQ(boot->FreeSpace()->FreeClusterCount(), total - used);
      EXPECT_EQ(boot->FreeClusterCount(), total - used);  // asked of the mounted table
      EXPECT_EQ(boot->NextFreeCluster(), firstFree);
    }
    fs->ResetVolume(kId);
  }
}

TEST_F(FatTest, ChainsAllocatedExtendedAndFreedLeaveAVolumeFsckAccepts) {
  struct Case {
    Width w;
    bool wholeWrite;  // Write instead of Update
  };
  Case const cases[] = {{{12, 2048, nullptr}, false},  {{16, 16384, nullptr}, false},
                        {{32, 40000, nullptr}, false}, {{16, 16384, nullptr}, true},
                        {{32, 40000, nullptr}, true},  {{32, 40000, "ZOVIDO03"}, false}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.w.bits) + (c.wholeWrite ? " write" : " update") +
                 (c.w.oem ? c.w.oem : ""));
    // mtools places files cluster by cluster, which a metacluster volume
    // cannot hold: there the recorder makes every file.
    bool const tools = c.w.oem == nullptr;
    std::string const image = MakeImage(c.w.bits, c.w.kilobytes);
    path = image;
    if (tools) {
      Copy("AAA.TXT", 3 * 512, 'a');
      Copy("BBB.TXT", 5 * 512, 'b');
      Copy("CCC.TXT", 2 * 512, 'c');
      Delete("BBB.TXT");
    } else {
      PatchOEM(image, c.w.oem);
    }
    Open(image);
    unsigned const n = fat->MetaClusters();
    EXPECT_EQ(n, tools ? 1u : 3u);
    unsigned long const bpu = boot->BytesPerCluster() * n;
    unsigned long const freeBefore = fat->FreeClusterCount(true);

    // A new file of 8 units, taken in ascending order from the first hole;
    // a second one of 3 behind it; the first grows by 2 past the second,
    // and the second is freed.
    DirEntry fresh, other;
    int const freshAt = RootEntry("RECORDEDBIN", &fresh);
    ASSERT_EQ(fat->ExtendChain(&fresh, 0, 8), 0);
    std::vector<unsigned long> const first8 = Chain(fat->FirstCluster(&fresh));
    ASSERT_EQ(first8.size(), 8u);
    for (size_t i = 1; i < first8.size(); ++i) EXPECT_GT(first8[i], first8[i - 1]);
    fresh.Size(8 * bpu);
    PutRootEntry(freshAt, fresh);
    int const otherAt = RootEntry("OTHER   BIN", &other);
    ASSERT_EQ(fat->ExtendChain(&other, 0, 3), 0);
    other.Size(3 * bpu);
    PutRootEntry(otherAt, other);
    ASSERT_EQ(fat->ExtendChain(&fresh, fat->FirstCluster(&fresh), 2), 0);
    std::vector<unsigned long> const made = Chain(fat->FirstCluster(&fresh));
    ASSERT_EQ(made.size(), 10u);
    EXPECT_GT(made[8], Chain(fat->FirstCluster(&other)).back());
    fresh.Size(10 * bpu);
    PutRootEntry(freshAt, fresh);
    EXPECT_EQ(fat->FreeChain(fat->FirstCluster(&other)), 0);
    reinterpret_cast<unsigned char*>(&other)[0] = DirEntry::kErased;
    PutRootEntry(otherAt, other);
    unsigned long expectedFree = freeBefore - 10;

    DirEntry a;
    unsigned long aUnits = 0;
    if (tools) {
      // AAA.TXT grows by two units; CCC.TXT is freed and its entry erased.
      int const aAt = RootEntry("AAA     TXT", &a);
      aUnits = fat->ChainCount(fat->FirstCluster(&a));
      ASSERT_EQ(fat->ExtendChain(&a, fat->FirstCluster(&a), 2), 0);
      EXPECT_EQ(fat->ChainCount(fat->FirstCluster(&a)), aUnits + 2);
      a.Size((aUnits + 2) * bpu);
      PutRootEntry(aAt, a);
      DirEntry cc;
      int const cAt = RootEntry("CCC     TXT", &cc);
      unsigned long const cUnits = fat->ChainCount(fat->FirstCluster(&cc));
      EXPECT_EQ(fat->FreeChain(fat->FirstCluster(&cc)), 0);
      reinterpret_cast<unsigned char*>(&cc)[0] = DirEntry::kErased;
      PutRootEntry(cAt, cc);
      expectedFree = expectedFree - 2 + cUnits;
    }
    EXPECT_EQ(fat->FreeClusterCount(true), expectedFree);

    ASSERT_EQ(c.wholeWrite ? fat->Write() : fat->Update(), 0) << log->Text();
    EXPECT_FALSE(fat->IsDirty());
    platform::RunResult const check = Fsck();
    if (tools) {
      EXPECT_TRUE(check.Succeeded()) << check.output << check.errors;
    }
    EXPECT_EQ(Complaints(check.output, !tools), std::vector<std::string>()) << check.output;
    EXPECT_EQ(ShownChain("RECORDED.BIN"), RawChain(made.front()));
    if (tools) {
      EXPECT_EQ(ShownChain("AAA.TXT").size(), aUnits + 2);
      platform::RunResult const text = Tool("/usr/bin/mtype", {"-i", path, "::AAA.TXT"});
      EXPECT_EQ(text.output.substr(0, 3 * 512), std::string(3 * 512, 'a'));
    }

    // Read back by the recorder: the same chains.
    ASSERT_EQ(fat->Read(), 0);
    EXPECT_EQ(Chain(fat->FirstCluster(&fresh)), made);
    fs->ResetVolume(kId);
  }
}

TEST_F(FatTest, UpdateWritesOnlyTheChangedSectorsOfBothCopies) {
  std::string const image = MakeImage(32, 40000);
  Open(image);
  unsigned long const fat0 = boot->FirstFATSector(0);
  unsigned long const fat1 = boot->FirstFATSector(1);
  unsigned long const info = boot->FirstSector() + boot->FreeSpaceSector();
  using Writes = std::vector<std::pair<unsigned long, int>>;

  target->writes.clear();
  EXPECT_EQ(fat->Update(), 0);
  EXPECT_TRUE(target->writes.empty()) << "nothing dirty, nothing written";

  // One link in table sector 5 (128 entries per sector).
  fat->SetNextCluster(5 * 128 + 7, fat->LastValue());
  EXPECT_EQ(fat->DirtyMask().IsDirty(), 1);
  ASSERT_EQ(fat->Update(), 0);
  // Each copy: the changed sector, then sector 0 with entry 1 put back;
  // then the free-space sector.
  EXPECT_EQ(target->writes,
            (Writes{{fat0 + 5, 1}, {fat0, 1}, {fat1 + 5, 1}, {fat1, 1}, {info, 1}}));

  // Neighbouring sectors go in one write; a gap splits the run.
  target->writes.clear();
  fat->SetNextCluster(9 * 128, fat->LastValue());
  fat->SetNextCluster(10 * 128 + 1, fat->LastValue());
  fat->SetNextCluster(12 * 128 + 2, fat->LastValue());
  ASSERT_EQ(fat->Update(), 0);
  EXPECT_EQ(target->writes, (Writes{{fat0 + 9, 2},
                                    {fat0 + 12, 1},
                                    {fat0, 1},
                                    {fat1 + 9, 2},
                                    {fat1 + 12, 1},
                                    {fat1, 1},
                                    {info, 1}}));

  // Only the active copy when the copies are not mirrored.
  std::vector<unsigned char> bs = ReadSector(0);
  bs[40] = 0x81;  // copy 1 active, not mirrored
  WriteSector(0, bs);
  fs->ResetVolume(kId);
  Open(image);
  target->writes.clear();
  fat->SetNextCluster(3 * 128, fat->LastValue());
  ASSERT_EQ(fat->Update(), 0);
  EXPECT_EQ(target->writes, (Writes{{fat1 + 3, 1}, {fat1, 1}, {info, 1}}));
}

TEST_F(FatTest, AnExhaustedVolumeGivesDiskFullAndLosesNothingWritten) {
  std::string const image = MakeImage(12, 1024);
  path = image;
  Copy("KEEP.TXT", 4 * 512, 'k');
  Open(image);
  DirEntry grow;
  int const at = RootEntry("GROW    BIN", &grow);
  unsigned long const free = fat->FreeClusterCount(true);
  ASSERT_GT(free, 128u);  // more than one cache fill
  EXPECT_EQ(fat->ExtendChain(&grow, 0, free + 5), ERR_DISK_FULL);
  // Every free cluster was appended and stays in the chain.
  unsigned long const units = fat->ChainCount(fat->FirstCluster(&grow));
  EXPECT_EQ(units, free);
  EXPECT_EQ(fat->FreeClusterCount(true), 0u);
  EXPECT_EQ(fat->GetNextFreeCluster(false), 0u);
  EXPECT_EQ(fat->GrowChain(&grow, fat->FirstCluster(&grow)), 0u);
  EXPECT_EQ(fat->GetContiguous(1), 0u);
  EXPECT_EQ(fat->ExtendContiguousChain(&grow, fat->FirstCluster(&grow), 1), ERR_DISK_FULL);
  EXPECT_EQ(fat->ChainCount(fat->FirstCluster(&grow)), units);
  grow.Size(units * 512);
  PutRootEntry(at, grow);
  ASSERT_EQ(fat->Update(), 0);
  platform::RunResult const check = Fsck();
  EXPECT_TRUE(check.Succeeded()) << check.output;
  platform::RunResult const text = Tool("/usr/bin/mtype", {"-i", path, "::KEEP.TXT"});
  EXPECT_EQ(text.output, std::string(4 * 512, 'k'));
}

}  // namespace

}  // namespace fat_test
