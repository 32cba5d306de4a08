// Region and region-list records as the song, undo and clipboard files hold
// them.
#include <gtest/gtest.h>

#include <string>

#include "model/NPEData.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/tests/ModelFixture.h"

namespace {

using modeltest::ModelTest;
using modeltest::PutWord;
using modeltest::WordAt;

TEST_F(ModelTest, RegionListEmptyAndFullRecords) {
  RegionList empty(10);
  ASSERT_EQ((Save<TextFileStream>("LIST.TXT", 291, [&](FileStream* s) { return empty.Export(s); })),
            0);
  EXPECT_NE(HostFile("LIST.TXT")
                .find("BEGIN=RegionList\r\nRegionListMask=00000000\r\nRegionCount=00000000\r\nEND="
                      "RegionList"),
            std::string::npos);

  RegionList list(10);
  list.ContainsEdits(1);
  list.AddTail(
      new Region(SampleNumber(-2).Bias(), FileID(0x12345678), SampleNumber(7), SampleNumber(9)), 1);
  ASSERT_EQ((Save<TextFileStream>("LIST.TXT", 291, [&](FileStream* s) { return list.Export(s); })),
            0);
  EXPECT_NE(HostFile("LIST.TXT")
                .find("BEGIN=Region\r\nStartSample=fffffffe\r\nFileID=12345678\r\n"
                      "FileOffset=00000007\r\nRegionLength=00000009\r\nEND=Region"),
            std::string::npos);
  RegionList back(10);
  back.AddTail(new Region, 1);  // reading replaces what the list held
  ASSERT_EQ(
      (Load<TextFileStream>("LIST.TXT", 291, [&](FileStream* s) { return back.Import(s, -1); })),
      0);
  ASSERT_EQ(back.GetCount(), 1);
  EXPECT_EQ(back.ContainsEdits(), 1);
  EXPECT_EQ(back.GetHead()->StartSample(), SampleNumber(-2).Bias());
  EXPECT_EQ(back.GetHead()->EndSample(), SampleNumber(6).Bias());
  EXPECT_EQ(back.GetHead()->File().ID(), 0x12345678u);
  back.DestroyAll();

  ASSERT_EQ((Save<BinaryFileStream>("LIST.BIN", 291, [&](FileStream* s) { return list.Write(s); })),
            0);
  std::string const bin = HostFile("LIST.BIN");
  ASSERT_EQ(bin.size(), 4u + 8u + 44u);  // mask, count, one 44-byte region
  EXPECT_EQ(WordAt(bin, 4 + 8 + 12), 0xFFFFFFFEu);
  EXPECT_EQ(WordAt(bin, 4 + 8 + 20), 0x12345678u);
  ASSERT_EQ((Load<BinaryFileStream>("LIST.BIN", 291,
                                    [&](FileStream* s) {
                                      s->Sample64Flag(1);
                                      return back.Read(s, 257, 3);
                                    })),
            0);
  ASSERT_EQ(back.GetCount(), 1);
  EXPECT_EQ(back.GetHead()->File().GroupID(), 3u);
  EXPECT_EQ(back.GetHead()->StartSample(), SampleNumber(-2).Bias());
  back.DestroyAll();
  list.DestroyAll();
}

// Version 256 lists have no mask; 32-bit regions sign-extend only a start
// beyond the old positive range.
TEST_F(ModelTest, RegionListOlderBinaryForms) {
  std::string f;
  PutWord(&f, 288);
  PutWord(&f, 1);  // count, no mask
  f += std::string(12, '\0');
  PutWord(&f, 0xFFFFFFF0);  // start: -16
  PutWord(&f, 0x20000001);
  PutWord(&f, 0xFFFFFFF0);  // offset: a large positive number
  PutWord(&f, 0x100);
  PutWord(&f, 0);
  PutHostFile("LIST.BIN", f);
  RegionList list(10);
  ASSERT_EQ((Load<BinaryFileStream>("LIST.BIN", 291,
                                    [&](FileStream* s) { return list.Read(s, 256, -1); })),
            0);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.ContainsEdits(), 0);
  EXPECT_EQ(list.GetHead()->StartSample(), SampleNumber(-16).Bias());
  EXPECT_EQ(list.GetHead()->FileOffset(), 0xFFFFFFF0LL);
  EXPECT_EQ(list.GetHead()->File().ID(), 0x20000001u);
  EXPECT_TRUE(log->Has("***Converting negative 32-bit sample fffffff0"));
  RegionList* twin = list.Duplicate();
  ASSERT_NE(twin, nullptr);
  EXPECT_NE(twin->GetHead(), list.GetHead());
  EXPECT_EQ(twin->GetHead()->Length(), 0x100);
  twin->DestroyAll();
  delete twin;
  list.DestroyAll();
}

TEST_F(ModelTest, EditParametersRecords) {
  EXPECT_EQ(IsClipboardOperation(2) + IsClipboardOperation(3) + IsClipboardOperation(4) +
                IsClipboardOperation(9) + IsClipboardOperation(10),
            5);
  EXPECT_EQ(IsClipboardOperation(5) + IsClipboardOperation(1) + IsClipboardOperation(0), 0);

  NPEData npe;
  EXPECT_EQ(npe.PlayXfadeTime(), 5);
  ASSERT_EQ((Save<TextFileStream>("NPE.TXT", 295, [&](FileStream* s) { return npe.Export(s); })),
            0);
  std::string const text = HostFile("NPE.TXT");
  EXPECT_NE(text.find("FromStart=ffffffff\r\nFromEnd=ffffffff\r\n"), std::string::npos);
  EXPECT_NE(text.find("PointCount=00000000\r\nGainStart="), std::string::npos);
  EXPECT_EQ(text.find("PastePoint"), std::string::npos);

  PutHostFile("NPE.TXT", modeltest::TextFile(295, {"", "BEGIN=NPEData", "EditXfadeTime=00002ee0",
                                                   "PunchXfadeTime=00000007", "END=NPEData"}));
  NPEData back;
  ASSERT_EQ((Load<TextFileStream>("NPE.TXT", 295, [&](FileStream* s) { return back.Import(s); })),
            0);
  EXPECT_EQ(back.EditXfadeTime(), 9999);  // 12000 clamped
  EXPECT_EQ(back.PunchXfadeTime(), 7);
  EXPECT_EQ(back.DonePunchXfadeTime(), 5);

  ASSERT_EQ((Save<BinaryFileStream>("NPE.BIN", 295, [&](FileStream* s) { return back.Write(s); })),
            0);
  EXPECT_EQ(HostFile("NPE.BIN").size(), 4u + 1416u);
  for (int version : {255, 256, 261}) {
    NPEData other;
    EXPECT_EQ((Load<BinaryFileStream>("NPE.BIN", 295,
                                      [&](FileStream* s) { return other.Read(s, version); })),
              2)
        << version;
    EXPECT_EQ(other.EditXfadeTime(), 5);
  }
  NPEData image;
  ASSERT_EQ(
      (Load<BinaryFileStream>("NPE.BIN", 295, [&](FileStream* s) { return image.Read(s, 260); })),
      0);
  EXPECT_EQ(image.EditXfadeTime(), 9999);
  EXPECT_EQ(image.PunchXfadeTime(), 7);
}

}  // namespace
