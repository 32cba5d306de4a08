// The file, offset, track and flat maps: region lists mapped, split and cut
// through them, the restore mode's removals, and the flat map's record file.
#include <gtest/gtest.h>

#include <string>

#include "ErrorCodes.h"
#include "file/filelib/records/TextFileStream.h"
#include "model/FileMap.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegionFixture.h"

namespace file_map_test {
namespace {

using regiontest::ClusterSize;
using regiontest::Describe;
using regiontest::Fill;

// 1024 samples a cluster (2048 bytes, 2 bytes a sample).
class FileMapTest : public modeltest::ModelTest {
 protected:
  ClusterSize clusters{2048, 2};
  RegionList list{10};
  void TearDown() override {
    list.DestroyAll();
    ModelTest::TearDown();
  }
};

TEST_F(FileMapTest, FullEntriesMapWithinTheTracksGroup) {
  // The engine's default: 8 tracks a group; track 2 is in group 0.
  Fill(&list, {{0, 100, 0x00000011, 0}, {200, 100, 0x00000022, 0}, {400, 100, 0x00000033, 0}});
  FileMap map(0);
  map.Add(0x11, 0x00000111);
  map.Add(0x22, 0x01000222);  // a file of group 1 only
  map.Add(0x33, 0x00000333);
  map.Add(0x33, 0x00000334);  // a second mapping of the same file
  map.LocalTrack(2);
  list.Map(&map);
  EXPECT_EQ(Describe(list), "0+100:111@0 200+100:22@0 400+100:334@0");
  EXPECT_TRUE(log->Has("FileMap 01000222 also maps to group 1"));
  EXPECT_TRUE(log->Has("Error: multiple mappings found for 00000033.SND"));
  unsigned long found = 0;
  EXPECT_EQ(map.Lookup(0x33, &found), 1);
  EXPECT_EQ(found, 0x333u);
  EXPECT_EQ(map.Lookup(0x44, &found), 0);
  EXPECT_EQ(map.OldFileID(0x334), 0x33u);
  EXPECT_EQ(map.NextFileID(0x200), 0x01000222u);  // the first in scan order
  EXPECT_EQ(map.NextFileID(0x01000222), 0u);
  // A merge ORs into the file's first mapping, or adds one.
  map.Merge(0x11, 0x1000);
  map.Merge(0x55, 0x5);
  EXPECT_EQ(map.Lookup(0x11, &found), 1);
  EXPECT_EQ(found, 0x1111u);
  EXPECT_EQ(map.Lookup(0x55, &found), 1);
  EXPECT_EQ(found, 0x5u);
  map.Dump("FM");
  EXPECT_TRUE(log->Has("FM: COUNT=00000005")) << log->Text();
  EXPECT_TRUE(log->Has("FM: 0004: MAP=00000000 OLD=00000055 NEW=00000005"));
}

TEST_F(FileMapTest, RestoreModeRemovesAndCountsUnmappedRegions) {
  for (int i = 0; i < 11; i++) Fill(&list, {{200LL * i, 100, 0x00000050u + i, 0}});
  Fill(&list, {{5000, 100, 0x00800077, 0}});  // the library bit differs
  FileMap map(1);
  map.Add(0x77, 0x00000777);
  map.LocalTrack(5);
  list.Map(&map);
  EXPECT_EQ(Describe(list), "5000+100:777@0");
  EXPECT_EQ(map.ErrorCount(), 11);
  EXPECT_EQ(map.LoggedErrorCount(), FileMap::kLoggedErrors);
  int track = -1;
  SampleNumber at(0);
  map.GetLoggedError(8, &track, &at);
  EXPECT_EQ(track, 5);
  EXPECT_EQ(at.Unbias().Sample(), 1600);
  EXPECT_TRUE(log->Has("FileMap contains 00000077 but playlist says 00800077"));

  // Without restore mode nothing goes.
  RegionList other(10);
  Fill(&other, {{0, 100, 0x00000099, 0}});
  FileMap plain(0);
  plain.Add(0x77, 0x777);
  other.Map(&plain);
  EXPECT_EQ(Describe(other), "0+100:99@0");
  EXPECT_EQ(plain.ErrorCount(), 0);
  other.DestroyAll();
}

// A file split into pieces of 2, 3 and 5 clusters (1024 samples each).
TEST_F(FileMapTest, SplitFilesGiveRegionsOnTheirPieces) {
  FileMap map(0);
  map.AddPartial(0x40, 0x41, 0, 2);
  map.AddPartial(0x40, 0x42, 2, 3);
  map.AddPartial(0x40, 0x43, 5, 5);
  struct Case {
    char const* what;
    long long offset, length;
    char const* expected;
  } const cases[] = {
      {"inside one piece", 2100, 500, "0+500:42@52"},
      {"across three pieces", 1000, 5000, "0+1048:41@1000 1048+3072:42@0 4120+880:43@0"},
      {"from a piece's start to its end", 2048, 3072, "0+3072:42@0"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    RegionList one(10);
    Fill(&one, {{0, c.length, 0x40, c.offset}});
    one.Map(&map);
    EXPECT_EQ(Describe(one), c.expected);
    one.DestroyAll();
  }
  EXPECT_EQ(map.SplitCount(), 3);
  EXPECT_EQ(map.Count(), 1);  // one full entry (old, 0) marks the split

  // Beyond every piece: nothing to split into, the region stays.
  Fill(&list, {{0, 100, 0x40, 20 * 1024}});
  list.Map(&map);
  EXPECT_EQ(Describe(list), "0+100:40@20480");
  EXPECT_TRUE(log->Has("FileMap::SplitRegion( 00000040H ): No split found!"));

  // A file mapped whole cannot also be split.
  map.Add(0x50, 0x51);
  map.AddPartial(0x50, 0x52, 0, 1);
  EXPECT_TRUE(log->Has("FileMap::Add(): OLD ID=00000050H ALREADY MAPPED TO ID=00000051H!"));
  EXPECT_EQ(map.SplitCount(), 3);
}

TEST_F(FileMapTest, OffsetMapKeepsTheRangeAndCutsRegions) {
  OffsetMap map;
  map.Merge(0x01000007, SampleNumber(100), 200, 1000);
  map.Merge(0x01000007, SampleNumber(50), 100, 200);    // earlier start: the hull grows
  map.Merge(0x01000007, SampleNumber(600), 1200, 400);  // later end
  ASSERT_EQ(map.Count(), 1);
  EXPECT_EQ(map.Entry(0)->byteOffset, 100);
  EXPECT_EQ(map.Entry(0)->byteLength, 1500);
  EXPECT_EQ(map.Entry(0)->firstSample.Sample(), 50);
  long long offset = 0, length = 0;
  EXPECT_EQ(map.Lookup(0xF0800007, &offset, &length), 1);  // by file number alone
  EXPECT_EQ(map.ClusterCount(1024), 2);
  EXPECT_EQ(map.GroupCount(1), (1500 + 511) / 512 + 1);
  EXPECT_EQ(map.GroupCount(0), 0);

  // Around the whole region: the offset moves by the kept first sample.
  Region whole(SampleNumber(1000).Bias(), FileID(0x01000007), SampleNumber(300), SampleNumber(100));
  EXPECT_EQ(map.AdjustFileOffset(&whole, SampleNumber(0).Bias(), SampleNumber(5000).Bias()), 0);
  EXPECT_EQ(whole.FileOffset().Sample(), 250);
  EXPECT_EQ(whole.Length().Sample(), 100);
  // Cut at both ends.
  Region cut(SampleNumber(1000).Bias(), FileID(0x01000007), SampleNumber(300), SampleNumber(100));
  EXPECT_EQ(map.AdjustFileOffset(&cut, SampleNumber(1020).Bias(), SampleNumber(1070).Bias()), 0);
  EXPECT_EQ(cut.StartSample().Unbias().Sample(), 1020);
  EXPECT_EQ(cut.FileOffset().Sample(), 270);
  EXPECT_EQ(cut.Length().Sample(), 50);
  // Outside the range: nothing kept.
  Region outside(SampleNumber(9000).Bias(), FileID(0x01000007), SampleNumber(0), SampleNumber(10));
  EXPECT_EQ(map.AdjustFileOffset(&outside, SampleNumber(0).Bias(), SampleNumber(5000).Bias()),
            ERR_ZERO_LENGTH_REGION);
  // A list drops what the cut empties.
  Fill(&list, {{1000, 100, 0x01000007, 300}, {9000, 10, 0x01000007, 0}});
  EXPECT_EQ(list.AdjustFileOffset(&map, SampleNumber(0).Bias(), SampleNumber(5000).Bias()), 0);
  EXPECT_EQ(Describe(list), "1000+100:1000007@250");
}

TEST_F(FileMapTest, TrackMapCollectsTheTracksOfEachFile) {
  Fill(&list, {{0, 100, 0x11, 0}, {200, 100, 0x12, 0}, {400, 100, 0x11, 0}});
  RegionList second(10);
  Fill(&second, {{0, 100, 0x11, 0}});
  TrackMap map;
  list.ListFiles(&map, 3);
  second.ListFiles(&map, 30);
  EXPECT_EQ(map.Count(), 2);
  TrackMap::PhysMask mask;
  ASSERT_EQ(map.Lookup(0x11, &mask), 1);
  EXPECT_EQ(mask.Mask(0), 1u << 3);
  EXPECT_EQ(mask.Mask(1), 1u << 6);
  map.Dump(nullptr);
  EXPECT_TRUE(log->Has(": COUNT=00000002")) << log->Text();
  EXPECT_TRUE(log->Has(": 0001: MAP=00000000 FILE=00000012 TRACKS=000008 000000"));
  second.DestroyAll();
}

TEST_F(FileMapTest, FlatMapNumbersAndFilesItsNames) {
  FlatMap map;
  EXPECT_EQ(map.AddFile("A.WAV", 0), 0);
  EXPECT_EQ(map.LookupFileID("A.WAV"), 2);  // an empty list counts as ending at 1
  map.AddFile("B.WAV", 5);
  map.AddFile("C.WAV", 3);
  map.AddFile("D.WAV", 0);
  EXPECT_EQ(map.LookupFileID("D.WAV"), 4);
  EXPECT_STREQ(map.LookupFileName(5), "B.WAV");
  EXPECT_EQ(map.LookupFileName(9), nullptr);
  EXPECT_EQ(map.LookupFileID("a.wav"), 0);

  ASSERT_EQ(Save<TextFileStream>("MAP.TXT", 1, [&](FileStream* f) { return map.Export(f); }), 0);
  std::string const text = HostFile("MAP.TXT");
  EXPECT_NE(text.find("FileName=C.WAV"), std::string::npos);
  FlatMap back;
  ASSERT_EQ(Load<TextFileStream>("MAP.TXT", 1, [&](FileStream* f) { return back.Import(f); }), 0);
  EXPECT_EQ(back.GetEntryCount(), 4);
  EXPECT_EQ(back.LookupFileID("C.WAV"), 3);
  EXPECT_EQ(back.GetLastFileID(), 4);

  // A count beyond the entries the map holds, and another record after
  // them: the entries end with the last FileMap record.
  PutHostFile("BAD.TXT",
              "BEGIN=VersionRecord\r\nVersionNumber=00000001\r\nEND=VersionRecord\r\n"
              "BEGIN=FileList\r\nFileCount=00100000\r\nEND=FileList\r\n"
              "BEGIN=FileMap\r\nFileID=00000007\r\nFileName=E.WAV\r\nEND=FileMap\r\n"
              "BEGIN=Other\r\nName=x\r\nEND=Other\r\n");
  FlatMap bad;
  ASSERT_EQ(Load<TextFileStream>("BAD.TXT", 1, [&](FileStream* f) { return bad.Import(f); }), 0);
  EXPECT_EQ(bad.GetEntryCount(), 1);
  EXPECT_STREQ(bad.LookupFileName(7), "E.WAV");
}

}  // namespace

}  // namespace file_map_test
