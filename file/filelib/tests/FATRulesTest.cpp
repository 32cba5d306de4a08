// The allocation rules, the entry encodings of every width, metaclusters and
// the dirty mask, on tables of mkfs.vfat images.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "file/filelib/audio/DirtyMask.h"
#include "file/filelib/audio/TrackBuffer.h"
#include "tests/support/FatFixture.h"

namespace fat_rules_test {
namespace {

using fattest::FatTest;

class FatRules : public FatTest {
 protected:
  // An empty 16-bit table (32481 clusters).
  void SetUp() override {
    FatTest::SetUp();
    Open(MakeImage(16, 16384));
    ASSERT_EQ(fat->Initialize(), 0);
  }
  // Every cluster used except the listed ones; the cache refilled.
  void OnlyFree(std::vector<unsigned long> const& free) {
    for (unsigned long c = 2; c < fat->NumClusters(); ++c)
      fat->SetNextCluster(c, std::find(free.begin(), free.end(), c) != free.end()
                                 ? fat->FreeValue()
                                 : fat->LastValue());
    fat->FillFreeCache(true);
  }
};

TEST_F(FatRules, TheCacheHandsOutAscendingClustersRoundTheDisk) {
  // Exactly 128 free: one fill takes them all and the scan start moves on.
  std::vector<unsigned long> free;
  for (unsigned long c = 1000; c < 1128; ++c) free.push_back(c);
  OnlyFree(free);
  EXPECT_EQ(fat->ScanStart(), 1128u);
  EXPECT_EQ(fat->FreeClusterCount(true), 128u);
  EXPECT_EQ(fat->NextFreeCluster(), 1000u);
  EXPECT_EQ(fat->NextFreeCluster(), 1000u);  // a peek takes nothing
  EXPECT_EQ(fat->FreeClusterCount(true), 128u);
  unsigned long last = 0;
  for (unsigned long want : free) {
    last = fat->GrowChain(nullptr, last);
    ASSERT_EQ(last, want);
  }
  EXPECT_EQ(fat->GrowChain(nullptr, last), 0u);  // refilled, nothing found
  EXPECT_EQ(fat->ChainCount(1000), 128u);

  // 10 and 11 free, the scan at 12: the fill wraps to them and leaves the
  // scan start where it was.
  OnlyFree({10, 11});
  EXPECT_EQ(fat->GetImportNextCluster(), 10u);  // not taken: nobody linked it
  EXPECT_EQ(fat->GetImportNextCluster(), 11u);
  EXPECT_EQ(fat->ScanStart(), 12u);
  fat->FillFreeCache(false);
  EXPECT_EQ(fat->ScanStart(), 12u);
  EXPECT_TRUE(fat->IsInFreeCache(10));
  EXPECT_TRUE(fat->IsInFreeCache(11));
  EXPECT_EQ(fat->GetNextFreeCluster(false), 10u);
  EXPECT_EQ(fat->GetNextFreeCluster(false), 11u);

  // A cluster taken by an import after the fill is never handed out again.
  OnlyFree({5, 200});
  unsigned long const imported = fat->GrowImportChain(nullptr, 0);
  EXPECT_EQ(imported, 5u);
  EXPECT_TRUE(fat->IsInFreeCache(5));
  EXPECT_EQ(fat->GetNextFreeCluster(false), 200u);
}

TEST_F(FatRules, ContiguousRunsAreFirstFitAndNeverPassTheLastUnit) {
  OnlyFree({5, 6, 8, 9, 10});
  EXPECT_EQ(fat->GetContiguous(3), 8u);
  EXPECT_EQ(fat->NextCluster(8), 9u);
  EXPECT_EQ(fat->NextCluster(9), 10u);
  EXPECT_EQ(fat->NextCluster(10), fat->LastValue());
  EXPECT_EQ(fat->PrevCluster(8), fat->LastValue());
  EXPECT_EQ(fat->PrevCluster(9), 8u);
  EXPECT_EQ(fat->PrevCluster(10), 9u);
  EXPECT_EQ(fat->FreeClusterCount(true), 2u);  // the refill recounted
  EXPECT_EQ(fat->GetContiguous(1), 5u);
  EXPECT_EQ(fat->NextCluster(5), fat->LastValue());
  EXPECT_EQ(fat->PrevCluster(5), fat->LastValue());

  unsigned long const end = fat->NumClusters();
  OnlyFree({end - 2, end - 1});
  EXPECT_EQ(fat->GetContiguous(3), 0u);
  EXPECT_EQ(fat->GetContiguous(2), end - 2);

  // Grown contiguously after a chain's last cluster, searching from there.
  OnlyFree({20, 30, 31, 40, 41});
  DirEntry entry{};
  EXPECT_EQ(fat->ExtendContiguousChain(&entry, 0, 1), 0);
  EXPECT_EQ(fat->FirstCluster(&entry), 20u);
  EXPECT_EQ(fat->GrowContiguousChain(&entry, 35, 2), 40u);  // from 35 upward
  EXPECT_EQ(fat->PrevCluster(40), 35u);
  EXPECT_EQ(fat->ExtendContiguousChain(&entry, 20, 2), 0);
  EXPECT_EQ(fat->NextCluster(20), 30u);
  EXPECT_EQ(fat->ExtendContiguousChain(&entry, 20, 2), ERR_DISK_FULL);
}

TEST_F(FatRules, ChainsGrowExtendAndFree) {
  DirEntry entry{};
  EXPECT_EQ(fat->ExtendChain(&entry, 0, 0), 0);
  EXPECT_EQ(fat->FirstCluster(&entry), 0u);
  ASSERT_EQ(fat->ExtendChain(&entry, 0, 3), 0);
  unsigned long const first = fat->FirstCluster(&entry);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(fat->ChainCount(first), 3u);
  DirEntry two{};
  ASSERT_EQ(fat->ExtendChain(&two, 0, 2), 0);
  ASSERT_EQ(fat->ExtendChain(&two, fat->FirstCluster(&two), 3), 0);
  EXPECT_EQ(fat->ChainCount(fat->FirstCluster(&two)), 5u);
  unsigned long const before = fat->FreeClusterCount(true);
  EXPECT_EQ(fat->FreeChain(first), 0);
  EXPECT_EQ(fat->FreeClusterCount(true), before + 3);
  for (unsigned long c = 2; c < 5; ++c) {
    EXPECT_TRUE(fat->IsFree(fat->NextCluster(c)));
    EXPECT_TRUE(fat->IsFree(fat->PrevCluster(c)));
  }
  fat->FreeCluster(2);  // already free: the count stays
  fat->FreeCluster(0);  // never the media byte's entries
  fat->FreeCluster(1);
  EXPECT_EQ(fat->FreeClusterCount(true), before + 3);
  EXPECT_EQ(fat->NextCluster(1), fat->LastValue());

  // Audio clusters: the recorder's identifiers, reserved until reclaimed.
  ClusterID const first0 = fat->RawRFSCluster(2);
  EXPECT_EQ(first0.DiskID(), kId);
  EXPECT_EQ(first0.RawCluster(), boot->FirstRFSDataCluster());
  EXPECT_EQ(fat->LogicalCluster(boot->FirstRFSDataCluster()), 2u);
  unsigned long got = 0;
  ClusterID const audio = fat->GetRawAudioCluster(&got, true);
  EXPECT_EQ(fat->LogicalCluster(audio), got);
  EXPECT_TRUE(fat->IsRFSReserved(fat->NextCluster(got)));
  unsigned long plain = 0;
  fat->GetRawAudioCluster(&plain, false);
  EXPECT_TRUE(fat->IsFree(fat->NextCluster(plain)));
  fat->ReclaimRFSClusters(true);
  EXPECT_TRUE(fat->IsFree(fat->NextCluster(got)));

  fat->IncrementWaveHDRClusterCount(2);
  unsigned long const all = fat->FreeClusterCount(true);
  fat->IncrementWaveHDRClusterCount(1);
  EXPECT_EQ(fat->FreeClusterCount(true), all - 1);
  fat->DecrementWaveHDRClusterCount(5);
  EXPECT_EQ(fat->WaveHDRClusterCount(), 0u);
  EXPECT_EQ(fat->FreeClusterCount(true), all + 2);
}

TEST_F(FatRules, ChainWalksStopOnBadLinksAndLoops) {
  fat->SetNextCluster(50, fat->LastValue());
  EXPECT_EQ(fat->ChainCount(50), 1u);
  fat->SetNextCluster(60, 61);
  fat->SetNextCluster(61, 60);
  EXPECT_EQ(fat->ChainCount(60), 0u);  // circular
  fat->SetNextCluster(70, 71);
  fat->SetNextCluster(71, 0);
  EXPECT_EQ(fat->ChainCount(70), 1u);  // runs into a free entry
  EXPECT_EQ(fat->ChainCount(fat->LastValue()), 0u);
  EXPECT_EQ(fat->NextCluster(70, 1), 71u);
  EXPECT_EQ(fat->NextCluster(70, 3), 0u);
  fat->SetNextCluster(80, fat->BadValue());
  fat->SetNextCluster(81, fat->BadValue());
  EXPECT_EQ(fat->BadClusterCount(), 2u);
  // Sector of a chain: one sector per cluster on this volume.
  fat->SetNextCluster(90, 95);
  fat->SetNextCluster(95, fat->LastValue());
  EXPECT_EQ(fat->MapSector(90, 1), boot->MapCluster(95));
  EXPECT_EQ(fat->MapSector(90, 2), 0u);  // past the chain's end
}

TEST_F(FatTest, EntriesOfEachWidthAsTheyLieOnDisk) {
  // 12 bits: odd entries keep the even neighbour's nibble; an entry that
  // starts in a sector's last byte marks two sectors.
  Open(MakeImage(12, 2048));
  ASSERT_EQ(fat->Initialize(), 0);
  fat->SetNextCluster(2, 0xABC);
  fat->SetNextCluster(3, 0x123);
  EXPECT_EQ(fat->NextCluster(2), 0xABCu);
  EXPECT_EQ(fat->NextCluster(3), 0x123u);
  ASSERT_EQ(fat->Write(), 0);
  std::vector<unsigned char> s = ReadSector(boot->FirstFATSector(1));
  EXPECT_EQ(s[3], 0xBC);
  EXPECT_EQ(s[4], 0x3A);
  EXPECT_EQ(s[5], 0x12);
  fat->SetNextCluster(341, 0x777);  // byte 511
  EXPECT_TRUE(fat->DirtyMask().IsSet(0));
  EXPECT_TRUE(fat->DirtyMask().IsSet(1));
  ASSERT_EQ(fat->Read(), 0);
  EXPECT_EQ(fat->NextCluster(2), 0xABCu);
  fs->ResetVolume(kId);

  // 20 bits on the 16-bit layout: entry 3 in bits 4-23 of the word at 7.
  path = MakeImage(16, 16384);
  std::vector<unsigned char> bs = ReadSector(0);
  std::memcpy(bs.data() + 54, "FAT20   ", 8);
  WriteSector(0, bs);
  std::string const image = path;
  Open(image, false);
  EXPECT_EQ(boot->FATVersion(), 2);
  ASSERT_EQ(fat->Initialize(), 0);
  EXPECT_EQ(fat->LastValue(), 0xFFFFFu);
  fat->SetNextCluster(2, 0x0000F);
  fat->SetNextCluster(4, 0xF0000);
  fat->SetNextCluster(3, 0x12345);
  EXPECT_EQ(fat->NextCluster(2), 0xFu);
  EXPECT_EQ(fat->NextCluster(3), 0x12345u);
  EXPECT_EQ(fat->NextCluster(4), 0xF0000u);
  ASSERT_EQ(fat->Write(), 0);
  s = ReadSector(boot->FirstFATSector(0));
  EXPECT_EQ(s[5], 0x0F);  // entry 2: bits 0-19 at byte 5
  EXPECT_EQ(s[7], 0x50);  // entry 3's low nibble over entry 2's top one
  EXPECT_EQ(s[8], 0x34);
  EXPECT_EQ(s[9], 0x12);
  EXPECT_EQ(s[10], 0x00);  // entry 4 starts here
  EXPECT_EQ(s[12], 0x0F);
  fat->SetNextCluster(204, 1);  // byte 510
  EXPECT_TRUE(fat->DirtyMask().IsSet(1));
  ASSERT_EQ(fat->Read(), 0);
  EXPECT_EQ(fat->NextCluster(3), 0x12345u);
  DirEntry entry{};
  fat->FirstCluster(&entry, 0x54321);
  EXPECT_EQ(entry.Field16(26), 0x4321u);
  EXPECT_EQ(entry.Field16(12), 0x5u);
  EXPECT_EQ(fat->FirstCluster(&entry), 0x54321u);
  fs->ResetVolume(kId);

  // 32 bits keep the top four bits of the stored word.
  std::string const image32 = MakeImage(32, 40000);
  path = image32;
  std::vector<unsigned char> t = ReadSector(32);
  t[4 * 9 + 3] = 0xA0;  // cluster 9: free, with high bits set
  WriteSector(32, t);
  Open(image32);
  EXPECT_TRUE(fat->IsFree(fat->NextCluster(9)));
  fat->SetNextCluster(9, fat->LastValue());
  ASSERT_EQ(fat->Update(), 0);
  t = ReadSector(32);
  EXPECT_EQ(t[4 * 9 + 3], 0xAF);
  fat->FirstCluster(&entry, 0x0123456);
  EXPECT_EQ(entry.Field16(20), 0x12u);
  EXPECT_EQ(entry.Field16(26), 0x3456u);
}

TEST_F(FatTest, CopiesThatFailTheCheckAreRefused) {
  std::string const image = MakeImage(32, 40000);
  path = image;
  unsigned long const copy0 = 32, copy1 = 32 + 616;
  struct Case {
    char const* what;
    unsigned long entry1;
    unsigned char media;
    bool valid;
  };
  Case const cases[] = {{"end mark", 0x0FFFFFFF, 0xF8, true},
                        {"end mark with the clean bit clear", 0x07FFFFFF, 0xF8, true},
                        {"zero: a write broken off", 0, 0xF8, false},
                        {"media byte below 0xF0", 0x0FFFFFFF, 0xEF, false}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> t = ReadSector(copy0);
    t[0] = c.media;
    for (int i = 0; i < 4; ++i) t[4 + i] = static_cast<unsigned char>(c.entry1 >> (8 * i));
    t[4 * 20] = 0x07;  // a link only copy 0 holds
    WriteSector(copy0, t);
    Open(image, false);
    EXPECT_EQ(fat->Read(), 0);  // copy 1 stands in for a bad copy 0
    EXPECT_EQ(fat->NextCluster(20), c.valid ? 7u : 0u);
    // Both copies bad: the table is refused.
    std::vector<unsigned char> t1 = ReadSector(copy1);
    std::vector<unsigned char> const good = t1;
    t1[0] = 0xEF;
    WriteSector(copy1, t1);
    EXPECT_EQ(fat->Read(), c.valid ? 0 : ERR_INVALID_FAT);
    WriteSector(copy1, good);
    fs->ResetVolume(kId);
  }
}

// Any table width keeps the raw table of a metacluster volume: a small
// native disk gets a 16-bit one.
TEST_F(FatTest, MetaclustersKeepTheRawTableInStep) {
  for (auto [width, kilobytes] : {std::pair{16, 20000}, std::pair{32, 40000}}) {
    SCOPED_TRACE(width);
    path = MakeImage(width, kilobytes);
    std::vector<unsigned char> bs = ReadSector(0);
    std::memcpy(bs.data() + 3, "ZOVIDO03", 8);
    WriteSector(0, bs);
    std::string const image = path;
    Open(image, false);
    EXPECT_EQ(fat->MetaClusters(), 3u);
    EXPECT_EQ(fat->NumClusters(), boot->NumClusters() / 3);
    EXPECT_EQ(fat->MetaToRealCluster(2), 2u);
    EXPECT_EQ(fat->MetaToRealCluster(3), 5u);
    EXPECT_EQ(fat->RealToMetaCluster(6), 3u);
    EXPECT_EQ(fat->RealToMetaCluster(1), 1u);
    ASSERT_EQ(fat->Initialize(), 0);

    fat->SetNextCluster(2, 4);
    EXPECT_EQ(fat->RealCluster(2), 3u);
    EXPECT_EQ(fat->RealCluster(3), 4u);
    EXPECT_EQ(fat->RealCluster(4), 8u);
    fat->SetNextCluster(4, fat->LastValue());
    EXPECT_EQ(fat->RealCluster(10), fat->LastValue());
    EXPECT_TRUE(fat->IsValidMetaClusterChain(2));
    EXPECT_EQ(fat->NextRealCluster(2, 3), 8u);
    DirEntry entry{};
    fat->FirstCluster(&entry, 4);
    EXPECT_EQ(fat->FirstRealCluster(&entry), 8u);
    EXPECT_EQ(fat->FirstCluster(&entry), 4u);
    EXPECT_EQ(fat->FirstAudioCluster(&entry), fat->LastValue());
    fat->FirstCluster(&entry, 2);
    EXPECT_EQ(fat->FirstAudioCluster(&entry), 8u);  // the raw cluster after the first unit
    fat->SetNextCluster(2, fat->FreeValue());
    for (unsigned long r = 2; r <= 4; ++r) EXPECT_EQ(fat->RealCluster(r), 0u);
    fat->SetNextCluster(5, fat->BadValue());
    for (unsigned long r = 11; r <= 13; ++r) EXPECT_EQ(fat->RealCluster(r), fat->BadValue());

    // The working table built from raw entries.
    fat->SetRealClusterValue(5, 6);
    fat->SetRealClusterValue(6, 7);
    fat->SetRealClusterValue(7, fat->LastValue());
    fat->SetRealClusterValue(8, 9);
    fat->SetRealClusterValue(9, 10);
    fat->SetRealClusterValue(10, 11);
    fat->SetRealClusterValue(17, fat->ReservedValue() + 8);  // another system's end mark
    fat->InitNext();
    EXPECT_EQ(fat->NextCluster(3), fat->LastValue());
    EXPECT_EQ(fat->NextCluster(4), 5u);  // links to the unit of raw cluster 11
    EXPECT_TRUE(fat->IsLast(fat->NextCluster(7)));
    EXPECT_FALSE(fat->IsValidMetaCluster(5));  // 11 to 13 hold the bad mark
    fat->SetRealClusterValue(6, 9);
    EXPECT_FALSE(fat->IsValidMetaCluster(3));  // non-contiguous
    fat->SetRealClusterValue(6, fat->LastValue());
    EXPECT_FALSE(fat->IsValidMetaCluster(3));  // early end

    // Written and read back through the raw table; the free-space record
    // counts raw clusters, with those behind the last whole unit, which no
    // unit takes and other systems count free.
    ASSERT_EQ(fat->Write(), 0);
    ASSERT_EQ(fat->Read(), 0);
    EXPECT_EQ(fat->NextCluster(4), 5u);
    if (width == 32) {
      unsigned long const raw = boot->NumClusters();
      unsigned long const spare = raw - (raw / 3 * 3 - 4);
      EXPECT_EQ(boot->FreeSpace()->FreeClusterCount(), fat->FreeClusterCount(true) * 3 + spare);
    }
    fs->ResetVolume(kId);
  }
}

TEST(DirtyMask, BitsCountsGrowthAndCopies) {
  DirtyMask mask(10);
  EXPECT_EQ(mask.ItemCount(), 2);
  mask.Set(9);
  mask.Set(9);
  EXPECT_EQ(mask.IsDirty(), 1);
  mask.Reset(9);
  mask.Reset(9);
  EXPECT_EQ(mask.IsDirty(), 0);
  mask.Set(15);
  EXPECT_TRUE(mask.IsSet(15));
  mask.Set(16);  // beyond the array: ignored
  EXPECT_FALSE(mask.IsSet(16));
  EXPECT_EQ(mask.IsDirty(), 1);
  mask.Reset();
  mask.Set(3, 4);
  EXPECT_EQ(mask.IsDirty(), 4);
  EXPECT_TRUE(mask.IsSet(6));
  EXPECT_FALSE(mask.IsSet(7));

  DirtyMask grown(10);
  grown.Set(0);
  grown.Set(9);
  EXPECT_EQ(grown.Grow(20), 0);
  EXPECT_EQ(grown.ItemCount(), 3);
  EXPECT_TRUE(grown.IsSet(0));
  EXPECT_TRUE(grown.IsSet(9));
  EXPECT_EQ(grown.IsDirty(), 2);
  EXPECT_EQ(grown.Grow(8), 0);
  EXPECT_EQ(grown.ItemCount(), 3);

  DirtyMask source(32);
  source.Set(1);
  source.Set(30);
  DirtyMask target(8);
  target.Set(5);
  source.Copy(&target);
  EXPECT_EQ(target.ItemCount(), 4);
  EXPECT_EQ(target.IsDirty(), 2);
  EXPECT_TRUE(target.IsSet(30));
  EXPECT_FALSE(target.IsSet(5));
  source.Copy(nullptr);
}

TEST_F(FatTest, TrackBufferIsDirtyOnlyWithAMarkAndNeverWrites) {
  Open(MakeImage(12, 1440));
  TrackBuffer track(volume);
  EXPECT_EQ(track.SectorsPerTrack(), boot->SectorsPerTrack());
  EXPECT_EQ(track.IsDirty(), 0);
  EXPECT_EQ(track.Update(), -1);
  track.DirtyMask().Set(0);
  EXPECT_NE(track.IsDirty(), 0);
  EXPECT_EQ(track.Update(), -1);
}

}  // namespace

namespace {

TEST_F(FatTest, TheRecoveryCopyFollowsEachUpdate) {
  struct Restore {
    int32_t saved = MORVU_useCFTFlag;
    ~Restore() { MORVU_useCFTFlag = saved; }
  } restore;
  Open(MakeImage(16, 16384), false);
  EXPECT_FALSE(fat->KeepsRecovery());  // asked for, but the switch is off
  MORVU_useCFTFlag = 1;
  delete volume->table;
  volume->table = fat = FAT::Create(volume, true);
  ASSERT_TRUE(fat->KeepsRecovery());
  ASSERT_EQ(fat->Read(), 0);
  EXPECT_EQ(fat->CompareRecoveryFat(), 0);
  fat->SetNextCluster(300, fat->LastValue());
  EXPECT_EQ(fat->CompareRecoveryFat(), -1);  // not yet updated
  ASSERT_EQ(fat->Update(), 0);
  EXPECT_EQ(fat->CompareRecoveryFat(), 0);
  fat->SetNextRecoveryCluster(300, fat->FreeValue());
  EXPECT_EQ(fat->CompareRecoveryFat(), -1);
}

}  // namespace

namespace {

// Stops the dump at its third value.
struct ThirdValue : FAT::DumpAborter {
  int seen = 0;
  int Abort() override { return ++seen == 3 ? 77 : 0; }
};

TEST_F(FatTest, DumpsOfTheBootSectorAndTheTable) {
  Open(MakeImage(32, 40000));
  log->Clear();
  boot->Dump();
  EXPECT_TRUE(log->Has("SystemName                = FAT32")) << log->Text();
  EXPECT_TRUE(log->Has("ReservedSectors           = 00000020H")) << log->Text();
  log->Clear();
  EXPECT_EQ(fat->Dump(0, 0, nullptr, true), static_cast<long>(fat->NumClusters()));
  EXPECT_TRUE(log->Has("NumClusters          = ")) << log->Text();
  // 0x13392 units: five digits, four values a line. Entry 2 (the root
  // folder) is an end mark that starts its chain.
  EXPECT_TRUE(log->Has("00000: ffff8.fffff fffff.fffff  ffff8.fffff 00000.00000")) << log->Text();
  EXPECT_TRUE(log->Has(" ...")) << "a run of empty lines collapses";
  ThirdValue stop;
  EXPECT_EQ(fat->Dump(0, 0, &stop, false), 77);
}

}  // namespace

}  // namespace fat_rules_test
