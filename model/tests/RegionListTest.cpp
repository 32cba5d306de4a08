// Region and region-list records as the song, undo and clipboard files hold
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCodes.h"

#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "tests/support/ModelFixture.h"

namespace region_list_test {
namespace {

using modeltest::ModelTest;
using modeltest::PutWord;
using modeltest::WordAt;

TEST_F(ModelTest, RegionListEmptyAndFullRecords) {
  // The list's text record as the file holds it.
  auto const exported = [&](RegionList const& l) {
    // Each call writes the same host file anew. The Import further down therefore reads what the
    // last exported() call left, which is the list with one region.
    EXPECT_EQ((Save<TextFileStream>("LIST.TXT", 291, [&](FileStream* s) { return l.Export(s); })),
              0);
    return HostFile("LIST.TXT");
  };
  RegionList empty(10);
  // The count is followed directly by the end line, so an empty list writes no Region record at
  // all.
  EXPECT_NE(exported(empty).find(
                "BEGIN=RegionList\r\nRegionListMask=00000000\r\nRegionCount=00000000\r\nEND="
                "RegionList"),
            std::string::npos);

  RegionList list(10);
  list.ContainsEdits(1);
  // A start before time zero shows that the text holds the number without its bias: -2 is written
  // as fffffffe, with no further line before FileID.
  list.AddTail(
      new Region(SampleNumber(-2).Bias(), FileID(0x12345678), SampleNumber(7), SampleNumber(9)), 1);
  EXPECT_NE(exported(list).find("BEGIN=Region\r\nStartSample=fffffffe\r\nFileID=12345678\r\n"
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
  // The end is inclusive: -2 + 9 - 1 = 6.
  EXPECT_EQ(back.GetHead()->EndSample(), SampleNumber(6).Bias());
  EXPECT_EQ(back.GetHead()->File().ID(), 0x12345678u);
  // Emptied so that the binary read below starts from a list without regions.
  back.DestroyAll();

  ASSERT_EQ((Save<BinaryFileStream>("LIST.BIN", 291, [&](FileStream* s) { return list.Write(s); })),
            0);
  std::string const bin = HostFile("LIST.BIN");
  // The leading 4 bytes are the version word of the file, and the 8 are the mask and the count.
  ASSERT_EQ(bin.size(), 4u + 8u + 44u);  // mask, count, one 44-byte region
  // Inside a region the start follows 12 bytes and takes two words, low word first, which puts the
  // file ID at 12 + 8 = 20.
  EXPECT_EQ(WordAt(bin, 4 + 8 + 12), 0xFFFFFFFEu);
  EXPECT_EQ(WordAt(bin, 4 + 8 + 20), 0x12345678u);
  ASSERT_EQ((Load<BinaryFileStream>("LIST.BIN", 291,
                                    [&](FileStream* s) {
                                      // The flag makes the reader take two words for a start,
                                      // offset and length. The older form below has one word for
                                      // each and 32 bytes a region instead of 44.
                                      s->Sample64Flag(1);
                                      // The last argument becomes the group of the file ID, as
                                      // checked below. The tests that pass -1 get the ID back as
                                      // it was written.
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
  // The version word of the file comes first and is not part of the list, whose own data begins
  // with the count.
  PutWord(&f, 288);
  PutWord(&f, 1);  // count, no mask
  f += std::string(12, '\0');
  PutWord(&f, 0xFFFFFFF0);  // start: -16
  PutWord(&f, 0x20000001);
  // These are the same bits as the start above, but an offset is not sign-extended: it stays
  // 0xFFFFFFF0, while the start becomes -16.
  PutWord(&f, 0xFFFFFFF0);  // offset: a large positive number
  PutWord(&f, 0x100);
  PutWord(&f, 0);
  PutHostFile("LIST.BIN", f);
  RegionList list(10);
  ASSERT_EQ((Load<BinaryFileStream>("LIST.BIN", 291,
                                    [&](FileStream* s) { return list.Read(s, 256, -1); })),
            0);
  ASSERT_EQ(list.GetCount(), 1);
  // Without a mask in the record there is nothing to set the flag from, so it reads as 0.
  EXPECT_EQ(list.ContainsEdits(), 0);
  EXPECT_EQ(list.GetHead()->StartSample(), SampleNumber(-16).Bias());
  EXPECT_EQ(list.GetHead()->FileOffset(), 0xFFFFFFF0LL);
  EXPECT_EQ(list.GetHead()->File().ID(), 0x20000001u);
  EXPECT_TRUE(log->Has("***Converting negative 32-bit sample fffffff0"));
  // The twin has regions of its own, not pointers to those of the list. Both lists therefore need
  // DestroyAll, and the caller also deletes the twin itself.
  RegionList* twin = list.Duplicate();
  ASSERT_NE(twin, nullptr);
  EXPECT_NE(twin->GetHead(), list.GetHead());
  EXPECT_EQ(twin->GetHead()->Length(), 0x100);
  twin->DestroyAll();
  delete twin;
  list.DestroyAll();
}

TEST_F(ModelTest, EditParametersRecords) {
  // Adding the answers also pins their value: five calls give 5 when each returns exactly 1, not
  // just something non-zero.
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
  // GainStart follows the zero count directly, so no point is written between them.
  EXPECT_NE(text.find("PointCount=00000000\r\nGainStart="), std::string::npos);
  EXPECT_EQ(text.find("PastePoint"), std::string::npos);

  // Just two fields are given. The others keep what the constructor set, which is why
  // DonePunchXfadeTime is still 5 below.
  PutHostFile("NPE.TXT", modeltest::TextFile(295, {"", "BEGIN=NPEData", "EditXfadeTime=00002ee0",
                                                   "PunchXfadeTime=00000007", "END=NPEData"}));
  NPEData back;
  ASSERT_EQ((Load<TextFileStream>("NPE.TXT", 295, [&](FileStream* s) { return back.Import(s); })),
            0);
  // 0x2ee0 is 12000, over the limit, so the reader lowers it instead of refusing the record.
  EXPECT_EQ(back.EditXfadeTime(), 9999);  // 12000 clamped
  EXPECT_EQ(back.PunchXfadeTime(), 7);
  EXPECT_EQ(back.DonePunchXfadeTime(), 5);

  ASSERT_EQ((Save<BinaryFileStream>("NPE.BIN", 295, [&](FileStream* s) { return back.Write(s); })),
            0);
  EXPECT_EQ(HostFile("NPE.BIN").size(), 4u + 1416u);
  // The file is the same each time and just the version argument changes. A version next to the
  // accepted 260 answers 2 and leaves the object at its default of 5, although the file holds
  // 9999.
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

// What a list record claims is checked against what it holds: the count
// cannot make regions that are not there, and the regions must be a track.
TEST_F(ModelTest, RegionListReaderIsBoundedByTheRecord) {
  // The count is passed apart from the regions, so a case can claim more than the record holds.
  auto text = [](std::string count, std::vector<std::string> regions) {
    std::vector<std::string> lines = {"", "BEGIN=RegionList", "RegionListMask=00000001",
                                      "RegionCount=" + count, "END=RegionList"};
    for (std::string const& r : regions) {
      lines.insert(lines.end(), {"", "BEGIN=Region"});
      // One string may hold several fields, already joined by line ends.
      lines.push_back(r);
      lines.push_back("END=Region");
    }
    // The next track's list follows, as in a song.
    lines.insert(lines.end(), {"", "BEGIN=RegionList", "RegionCount=00000000", "END=RegionList"});
    return modeltest::TextFile(291, lines);
  };
  // Covers 0x10 to 0x10 + 0x20 - 1 = 0x2f. A second region at 0x2f thus overlaps by one sample,
  // and one at 0x30 is just adjacent.
  std::string const first = "StartSample=00000010\r\nFileID=00000005\r\nRegionLength=00000020";
  struct Case {
    char const* name;
    std::string file;
    int status;
    // Regions accepted before the bad one stay in the list, so a failed read can still leave 1.
    // The negative count is refused before any region is read, which leaves 0 even though the file
    // holds one.
    int kept;
  } const cases[] = {
      {"huge count, no regions", text("7fffffff", {}), ERR_NO_MEMORY, 0},
      {"huge count, one region", text("7fffffff", {first}), ERR_NO_MEMORY, 1},
      {"negative count", text("ffffffff", {first}), ERR_NO_MEMORY, 0},
      {"overlap",
       text("00000002",
            {first, "StartSample=0000002f\r\nFileID=00000006\r\nRegionLength=00000004"}),
       ERR_NO_MEMORY, 1},
      {"adjacent",
       text("00000002",
            {first, "StartSample=00000030\r\nFileID=00000006\r\nRegionLength=00000004"}),
       0, 2},
      {"negative length",
       text("00000002", {first,
                         "StartSample=00000100\r\nFileID=00000006\r\nRegionLength=ffffffff"
                         "\r\nRegionLengthHigh=ffffffff"}),
       ERR_NO_MEMORY, 1},
  };
  for (Case const& c : cases) {
    PutHostFile("LIST.TXT", c.file);
    RegionList list(10);
    list.AddTail(new Region, 1);  // replaced by what is read
    EXPECT_EQ(
        (Load<TextFileStream>("LIST.TXT", 291, [&](FileStream* s) { return list.Import(s, -1); })),
        c.status)
        << c.name;
    EXPECT_EQ(list.GetCount(), c.kept) << c.name;
    EXPECT_EQ(list.ContainsEdits(), 1) << c.name;  // the mask was read
    if (c.kept > 0) {
      EXPECT_EQ(list.GetHead()->StartSample(), SampleNumber(0x10).Bias()) << c.name;
    }
    // This must hold after a failed read too: what was kept is still a proper track.
    EXPECT_EQ(list.Integrity(0, 0, 0, nullptr), 1) << c.name;
    list.DestroyAll();
  }
  EXPECT_TRUE(log->Has("RegionList: bad RegionCount ffffffff"));
}

TEST_F(ModelTest, RegionListBinaryReaderIsBoundedByTheRecord) {
  // Writes the 44-byte form: 12 bytes, then eight words, with start, offset and length as low and
  // high word. It must match what Read expects with the 64-bit flag set.
  auto region = [](std::string* f, uint32_t start, uint32_t length) {
    *f += std::string(12, '\0');
    PutWord(f, start);
    PutWord(f, 0);
    PutWord(f, 9);  // file
    PutWord(f, 0);
    PutWord(f, 0);  // offset
    PutWord(f, length);
    // The high word carries the sign, so a length of 0xFFFFFFFF becomes -1. With a high word of 0
    // it would be a large positive length.
    PutWord(f, length == 0xFFFFFFFF ? 0xFFFFFFFF : 0);
    PutWord(f, 0);
  };
  struct Case {
    char const* name;
    // Unsigned so that 0xFFFFFFFF can be written as it is; the reader takes it as negative. The
    // huge count gets past that check and fails when the file ends after its one region, hence
    // ERR_END_OF_FILE where the text reader answers ERR_NO_MEMORY.
    uint32_t count;
    std::vector<std::pair<uint32_t, uint32_t>> regions;
    int status;
    int kept;
  } const cases[] = {
      {"huge count", 0x7FFFFFFF, {{0x10, 0x20}}, ERR_END_OF_FILE, 1},
      {"negative count", 0xFFFFFFFF, {{0x10, 0x20}}, ERR_NO_MEMORY, 0},
      {"overlap", 2, {{0x10, 0x20}, {0x2F, 1}}, ERR_NO_MEMORY, 1},
      {"negative length", 2, {{0x10, 0x20}, {0x100, 0xFFFFFFFF}}, ERR_NO_MEMORY, 1},
      {"two", 2, {{0x10, 0x20}, {0x30, 1}}, 0, 2},
  };
  for (Case const& c : cases) {
    std::string f;
    PutWord(&f, 291);
    PutWord(&f, 1);  // mask
    PutWord(&f, c.count);
    for (auto const& [start, length] : c.regions) region(&f, start, length);
    PutHostFile("LIST.BIN", f);
    RegionList list(10);
    EXPECT_EQ((Load<BinaryFileStream>("LIST.BIN", 291,
                                      [&](FileStream* s) {
                                        s->Sample64Flag(1);
                                        return list.Read(s, 257, -1);
                                      })),
              c.status)
        << c.name;
    EXPECT_EQ(list.GetCount(), c.kept) << c.name;
    // As with the text reader, a refused region must not be left in the list, whatever the status.
    EXPECT_EQ(list.Integrity(0, 0, 0, nullptr), 1) << c.name;
    list.DestroyAll();
  }
}

TEST_F(ModelTest, RegionListRoundTripsAndRegionRecordVersions) {
  RegionList list(10);
  // The starts ascend and lie far enough apart for 50 samples each, since the readers refuse
  // overlaps. One is negative and one needs more than 32 bits, so both words of a number are
  // tested. The low byte of the start gives each region its own file ID: 9c, 05 and 89.
  for (long long s : {-100LL, 5LL, 0x123456789LL})
    list.AddTail(
        new Region(SampleNumber(s).Bias(), FileID(0x1000000u + static_cast<unsigned>(s & 0xFF)),
                   SampleNumber(s + 1000), SampleNumber(50)),
        1);
  auto same = [&](RegionList const& back) {
    // A fatal failure here leaves just the lambda, but that is enough to keep the loop from
    // indexing past a shorter list.
    ASSERT_EQ(back.GetCount(), list.GetCount());
    for (int i = 0; i < list.GetCount(); i++) {
      EXPECT_EQ(back.GetAt(i)->StartSample(), list.GetAt(i)->StartSample());
      EXPECT_EQ(back.GetAt(i)->FileOffset(), list.GetAt(i)->FileOffset());
      EXPECT_EQ(back.GetAt(i)->Length(), list.GetAt(i)->Length());
      EXPECT_EQ(back.GetAt(i)->File().ID(), list.GetAt(i)->File().ID());
    }
  };
  ASSERT_EQ((Save<TextFileStream>("LIST.TXT", 291, [&](FileStream* s) { return list.Export(s); })),
            0);
  RegionList text(10);
  ASSERT_EQ(
      (Load<TextFileStream>("LIST.TXT", 291, [&](FileStream* s) { return text.Import(s, -1); })),
      0);
  same(text);
  ASSERT_EQ((Save<BinaryFileStream>("LIST.BIN", 291, [&](FileStream* s) { return list.Write(s); })),
            0);
  EXPECT_EQ(HostFile("LIST.BIN").size(), 4u + 8u + 3u * 44u);
  RegionList binary(10);
  ASSERT_EQ((Load<BinaryFileStream>("LIST.BIN", 291,
                                    [&](FileStream* s) {
                                      // Needed for the start 0x123456789, which does not fit in
                                      // one word.
                                      s->Sample64Flag(1);
                                      return binary.Read(s, 257, -1);
                                    })),
            0);
  same(binary);

  // A region record of another version reads nothing.
  Region r(SampleNumber(1), FileID(2), SampleNumber(3), SampleNumber(4));
  // Set so that the check below can see it cleared: the refused read answers 2 and keeps start and
  // length, yet resets the temporary track to 0.
  r.TempTrack(5);
  EXPECT_EQ(
      (Load<BinaryFileStream>("LIST.BIN", 291, [&](FileStream* s) { return r.Read(s, 258); })), 2);
  EXPECT_EQ(r.StartSample(), 1);
  EXPECT_EQ(r.Length(), 4);
  EXPECT_EQ(r.TempTrack(), 0);
  // Each list read back holds regions of its own, so all three are emptied separately.
  text.DestroyAll();
  binary.DestroyAll();
  list.DestroyAll();
}

// The clipboard (and so the undo levels and the song) reads its lists with
// the same reader: a huge count without regions ends at once.
TEST_F(ModelTest, ClipboardListWithHugeCountEndsAtOnce) {
  // The list claims 0x7fffffff regions and holds none. A Song record follows directly, so a reader
  // that trusted the count would run on into it.
  PutHostFile("CLIP.TXT",
              modeltest::TextFile(295, {"", "BEGIN=ClipState", "ClipMask=00000001", "END=ClipState",
                                        "", "BEGIN=RegionList", "RegionCount=7fffffff",
                                        "END=RegionList", "", "BEGIN=Song", "END=Song"}));
  Clipboard clip;
  EXPECT_EQ((Load<TextFileStream>("CLIP.TXT", 295,
                                  [&](FileStream* s) { return clip.Import(s, 1, 0, -1); })),
            ERR_NO_MEMORY);
  // A missing list and an empty one both count as no regions.
  int const regions = clip.List(0) != nullptr ? clip.List(0)->GetCount() : 0;
  EXPECT_EQ(regions, 0);
  // Exactly one message means that the first region not found ends the read, instead of a default
  // region being tried for each one claimed.
  EXPECT_EQ(log->Count("Using defaults for Region"), 1);
}

}  // namespace

}  // namespace region_list_test
