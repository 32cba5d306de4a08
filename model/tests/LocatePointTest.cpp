// Locate points: the record in both forms (the 40-byte image and the older
// 36-byte one), the reserved marks, and the song's sorted list with its
// limits, searches and renumbering, under the display's song semaphore.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXSemaphore.h"
#include "iface/Grafix.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/SongFixture.h"

namespace locate_point_test {

namespace {

using modeltest::ModelTest;
using modeltest::TextFile;
using modeltest::TextLines;
using modeltest::WordAt;
using songtest::kBias;

// Positions in these tests are given relative to the song's zero, while a point holds the biased
// value, so the bias is added here. At(-50, ...) is therefore a point 50 samples before the song's
// zero. The point is allocated with new and belongs to the caller until a song takes it.
LocatePoint* At(long long unbiased, int id, char const* name = "") {
  return new LocatePoint(SampleNumber(unbiased + kBias), id, name);
}

// Gives the IDs in list order, so that one comparison checks the sorting and the numbering
// together.
std::vector<int> IDs(Song const& s) {
  std::vector<int> ids;
  for (int i = 0; i < s.NumPoints(); i++) ids.push_back(s.Index2Point(i)->ID());
  return ids;
}

// An ID without a reserved name still has a width of 2 although its name is empty. The rows 0 and
// -10 stand just outside the reserved range of -1 to -9 on either side.
TEST(LocatePoint, ReservedMarks) {
  struct {
    int id;
    char const* name;
    int width;
  } const table[] = {{-1, "IN", 2},        {-2, "OUT", 3},  {-3, "SYNC", 4}, {-4, "ORIG TIME", 9},
                     {-5, "STARTMARK", 9}, {-6, "LFOA", 4}, {-7, "FFOA", 4}, {-8, "REC-IN", 6},
                     {-9, "REC-OUT", 7},   {3, "", 2},      {0, "", 2},      {-10, "", 2}};
  for (auto const& row : table) {
    EXPECT_STREQ(Song::ReservedName(row.id), row.name) << row.id;
    EXPECT_EQ(Song::ReservedNameWidth(row.id), row.width) << row.id;
    EXPECT_EQ(Song::IsReservedName(row.id), row.id <= -1 && row.id >= -9 ? 1 : 0) << row.id;
  }
}

TEST(LocatePoint, NameIsCutToNineAndBlankFilled) {
  LocatePoint p(SampleNumber(0), 1, "TWELVE CHARS");
  EXPECT_STREQ(p.Name(), "TWELVE CH");
  p.Name("AB");
  // The whole field is compared, not just the string: the shorter name must leave nothing of
  // "TWELVE CH" behind its terminator, since these bytes go into the file image as they are.
  EXPECT_EQ(std::memcmp(p.Name(), "AB\0       ", LocatePoint::kNameSize), 0);
}

class LocatePointFile : public ModelTest {};

// The file starts with a 4-byte version word, so the image begins at byte 4: position 8 bytes, ID
// 4, name 10, filler 2 and four reserved words 16, which makes 40.
TEST_F(LocatePointFile, BinaryImageIsFortyBytesWithoutBias) {
  LocatePoint p(SampleNumber(kBias + 0x123456789LL), -4, "ORIG TIME");
  ASSERT_EQ(Save<BinaryFileStream>("P.BIN", 291, [&](FileStream* f) { return p.Write(f); }), 0);
  std::string const bin = HostFile("P.BIN");
  ASSERT_EQ(bin.size(), 4u + 40u);
  // The low word of the position comes first: 0x123456789 without the bias is stored as 0x23456789
  // and then 1.
  EXPECT_EQ(WordAt(bin, 4), 0x23456789u);
  EXPECT_EQ(WordAt(bin, 8), 0x1u);
  EXPECT_EQ(WordAt(bin, 12), 0xFFFFFFFCu);
  EXPECT_EQ(bin.substr(16, 10), std::string("ORIG TIME\0", 10));
  EXPECT_EQ(bin.substr(26, 2), std::string("\0\0", 2));
  for (int i = 0; i < 4; i++) EXPECT_EQ(WordAt(bin, 28 + 4 * i), 0u);

  // The target starts with other values in each field, so a field that Read left alone would show.
  LocatePoint q(SampleNumber(0), 0, "");
  ASSERT_EQ(Load<BinaryFileStream>("P.BIN", 291, [&](FileStream* f) { return q.Read(f); }), 0);
  EXPECT_EQ(q.SongOffset().Sample(), p.SongOffset().Sample());
  EXPECT_EQ(q.ID(), -4);
  EXPECT_EQ(std::memcmp(q.Name(), p.Name(), LocatePoint::kNameSize), 0);
}

TEST_F(LocatePointFile, OlderImageOfThirtySixBytes) {
  std::string bin;
  modeltest::PutWord(&bin, 288);
  modeltest::PutWord(&bin, 16);  // the position, one word
  modeltest::PutWord(&bin, 7);
  // The explicit length keeps the bytes behind the terminator, which a plain literal would lose.
  bin += std::string("CHORUS\0   ", 10);
  bin += std::string("\x55\x55", 2);  // dropped
  // Four different words, so that a lost or shifted one can be told from its neighbours.
  for (uint32_t w : {1u, 2u, 3u, 4u}) modeltest::PutWord(&bin, w);
  bin += "NEXT";
  PutHostFile("OLD.BIN", bin);
  LocatePoint q(SampleNumber(0), 0, "");
  ASSERT_EQ(Load<BinaryFileStream>("OLD.BIN", 291,
                                   [&](FileStream* f) {
                                     // Selects the form with a one-word position. Without the high
                                     // word the image is 4 bytes shorter, and a reader expecting
                                     // 64 bits would take the ID 7 as the upper half of the
                                     // position.
                                     f->Sample64Flag(0);
                                     int const status = q.Read(f);
                                     char next[5] = {};
                                     EXPECT_EQ(f->Read(next, 4), 0);
                                     EXPECT_STREQ(next, "NEXT");  // exactly 36 bytes taken
                                     return status;
                                   }),
            0);
  EXPECT_EQ(q.SongOffset().Sample(), kBias + 16);
  EXPECT_EQ(q.ID(), 7);
  EXPECT_STREQ(q.Name(), "CHORUS");
  // Written again, the reserved words are kept.
  ASSERT_EQ(Save<BinaryFileStream>("NEW.BIN", 291, [&](FileStream* f) { return q.Write(f); }), 0);
  // The new file has the 40-byte form, so the reserved words sit at 28 to 43 behind the version
  // word: the first at 28, the fourth at 28 + 12 = 40.
  std::string const out = HostFile("NEW.BIN");
  EXPECT_EQ(WordAt(out, 28), 1u);
  EXPECT_EQ(WordAt(out, 40), 4u);
}

TEST_F(LocatePointFile, TextRecordKeys) {
  LocatePoint p(SampleNumber(kBias + 16), 12, "BRIDGE");
  ASSERT_EQ(Save<TextFileStream>("P.TXT", 291, [&](FileStream* f) { return p.Export(f); }), 0);
  // Numbers are written as eight hex digits, so version 291 becomes 00000123 and ID 12 becomes
  // 0000000c. The song offset is 16 without the bias, and a position this small brings no
  // SongOffsetHigh key.
  std::vector<std::pair<std::string, std::string>> const expected = {
      {"BEGIN", "VersionRecord"}, {"VersionNumber", "00000123"}, {"END", "VersionRecord"},
      {"BEGIN", "LocatePoint"},   {"PointName", "BRIDGE"},       {"PointID", "0000000c"},
      {"SongOffset", "00000010"}, {"Unused1", "00000000"},       {"Unused2", "00000000"},
      {"Unused3", "00000000"},    {"Unused4", "00000000"},       {"END", "LocatePoint"}};
  EXPECT_EQ(TextLines(HostFile("P.TXT")), expected);

  PutHostFile("M.TXT",
              TextFile(291, {"", "BEGIN=LocatePoint", "PointID=00000003", "END=LocatePoint"}));
  // Missing keys do not leave the old values in place: the name becomes empty and the position
  // becomes the song's zero, which is kBias, instead of "OLD" and 5.
  LocatePoint q(SampleNumber(5), 9, "OLD");
  ASSERT_EQ(Load<TextFileStream>("M.TXT", 291, [&](FileStream* f) { return q.Import(f); }), 0);
  EXPECT_EQ(q.ID(), 3);
  EXPECT_STREQ(q.Name(), "");
  EXPECT_EQ(q.SongOffset().Sample(), kBias);
}

// A position outside the time line is refused by both readers, and the
// point keeps what it had.
TEST_F(LocatePointFile, PositionPastTheEndOfTimeIsRefused) {
  // The high word 0x10 puts the position at 0x10 * 2^32 = 2^36 samples.
  PutHostFile("FAR.TXT",
              TextFile(291, {"", "BEGIN=LocatePoint", "PointName=FAR", "PointID=00000001",
                             "SongOffset=00000000", "SongOffsetHigh=00000010", "END=LocatePoint"}));
  LocatePoint q(SampleNumber(kBias + 5), 2, "KEEP");
  EXPECT_EQ(Load<TextFileStream>("FAR.TXT", 291, [&](FileStream* f) { return q.Import(f); }),
            ERR_DATA_CORRUPTED);
  std::string bin;
  modeltest::PutWord(&bin, 291);
  // Low word first, these two words form -0x4000001, which is -1 once the bias is added.
  modeltest::PutWord(&bin, 0xFBFFFFFF);  // -bias - 1 lies before the time line
  modeltest::PutWord(&bin, 0xFFFFFFFF);
  // The remaining 32 bytes of the 40-byte image: ID, name, filler and reserved words.
  bin += std::string(32, '\0');
  PutHostFile("FAR.BIN", bin);
  EXPECT_EQ(Load<BinaryFileStream>("FAR.BIN", 291, [&](FileStream* f) { return q.Read(f); }),
            ERR_DATA_CORRUPTED);
  // The same point went through both refused loads, so these checks cover the text and the binary
  // reader.
  EXPECT_EQ(q.SongOffset().Sample(), kBias + 5);
  EXPECT_EQ(q.ID(), 2);
  EXPECT_STREQ(q.Name(), "KEEP");
  // The limit itself still belongs to the time line; only positions past it are refused.
  EXPECT_TRUE(LocatePoint::IsOnTimeLine(SampleNumber::BeyondEndOfTime()));
}

// ---- the song's list -------------------------------------------------------------

class SongPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);
    RTXDebug::DebugFlag(1);
  }
  modeltest::CaptureDevice* log = nullptr;
  // Declared before the song, so it is built first and destroyed last, and the display exists for
  // as long as the song does.
  Grafix display;
  Song song{SampleNumber(0), 0, ""};
};

// The points are added out of order. Position decides first, also for one before the song's zero,
// and at the shared position 500 ID 3 goes before ID 7 although it came later.
TEST_F(SongPoints, SortedByPositionThenID) {
  song.AddPoint(At(500, 7));
  song.AddPoint(At(100, 9));
  song.AddPoint(At(500, 3));
  song.AddPoint(At(-50, -1));
  EXPECT_EQ(IDs(song), (std::vector<int>{-1, 9, 3, 7}));
  LocatePoint* a = song.Index2Point(2);
  LocatePoint* b = song.Index2Point(3);
  // The comparison takes pointers to list entries, as a sort over an array of pointers passes
  // them.
  EXPECT_EQ(Song::ComparePoint(&a, &b), -1);
  EXPECT_EQ(Song::ComparePoint(&b, &a), 1);
  EXPECT_EQ(Song::ComparePoint(&a, &a), 0);
  // Positions compare as signed 64-bit values.
  LocatePoint low(SampleNumber(-5), 1, "");
  // The low word of this value is 0, so comparing low words alone, or taking -5 as unsigned, would
  // reverse the result.
  LocatePoint high(SampleNumber(0x100000000LL), 1, "");
  LocatePoint* pl = &low;
  LocatePoint* ph = &high;
  EXPECT_EQ(Song::ComparePoint(&pl, &ph), -1);
}

// Nearest means the last point at or before the position, not the closest one: 250 gives the point
// at 200, and 50 gives -1 because nothing lies before it.
TEST_F(SongPoints, NearestIndex) {
  song.AddPoint(At(300, 3));
  song.AddPoint(At(100, 1));
  song.AddPoint(At(200, 2));
  struct {
    long long at;
    int index;
  } const table[] = {{50, -1}, {100, 0}, {150, 0}, {200, 1}, {250, 1}, {300, 2}, {400, 2}};
  for (auto const& row : table) {
    EXPECT_EQ(song.NearestIndex(SampleNumber(row.at + kBias)), row.index) << row.at;
    LocatePoint const* p = song.NearestPoint(SampleNumber(row.at + kBias));
    // NearestPoint returns null where NearestIndex returns -1. Turning its ID back into an index
    // checks that both searches agree.
    EXPECT_EQ(p == nullptr ? -1 : song.PointIndex(p->ID()), row.index) << row.at;
  }
  Song empty(SampleNumber(0), 0, "");
  EXPECT_EQ(empty.NearestIndex(SampleNumber(kBias)), -1);
}

TEST_F(SongPoints, RecallByNumberAndName) {
  song.AddPoint(At(300, 5, "CHORUS"));
  song.AddPoint(At(100, 2, "VERSE"));
  song.AddPoint(At(150, -8, Song::ReservedName(-8)));
  ASSERT_NE(song.Point(5), nullptr);
  EXPECT_STREQ(song.Point(5)->Name(), "CHORUS");
  // The index counts all points in time order: 100 (ID 2), 150 (ID -8), 300 (ID 5).
  EXPECT_EQ(song.PointIndex(5), 2);
  EXPECT_STREQ(song.Point(-8)->Name(), "REC-IN");
  EXPECT_EQ(song.Point(4), nullptr);
  EXPECT_EQ(song.PointIndex(4), -1);
  EXPECT_EQ(song.SortedPoint(0)->ID(), 2);
  EXPECT_EQ(song.SortedPoint(3), nullptr);
  EXPECT_EQ(song.NumPoints(), 3);
  // Reserved marks are left out of the user count, and the next free number is the lowest unused
  // one from 1 up, here 1 because only 2 and 5 are taken.
  EXPECT_EQ(song.NumUserPoints(), 2);
  EXPECT_EQ(song.NextFreePoint(), 1);
  // Point returns the list's own entry, so a name set through it stays, and it is cut to nine
  // characters as well.
  song.Point(5)->Name("HOOK LINE TOO LONG");
  EXPECT_STREQ(song.Point(5)->Name(), "HOOK LINE");
}

TEST_F(SongPoints, RenumberGivesUserPointsTheirOrder) {
  song.AddPoint(At(300, 5));
  song.AddPoint(At(100, 2));
  song.AddPoint(At(150, -3));
  song.AddPoint(At(200, 9));
  song.RenumberAll();
  // In time order the IDs were 2, -3, 9, 5. The reserved mark keeps its ID and uses up no number,
  // so the user points become 1, 2 and 3.
  EXPECT_EQ(IDs(song), (std::vector<int>{1, -3, 2, 3}));
}

TEST_F(SongPoints, AutoRenumberSwitchRenumbersOnAddAndRemove) {
  // The switch is a global, so it is set back at the end of the test; otherwise later tests would
  // see their IDs changed.
  MORVU_autoRenumberLocatesFlag = 1;
  song.AddPoint(At(300, 50));
  song.AddPoint(At(100, 20));
  EXPECT_EQ(IDs(song), (std::vector<int>{1, 2}));
  // This removes the point at 100. The one at 300, which was number 2, moves up to 1.
  song.RemovePoint(1);
  EXPECT_EQ(IDs(song), (std::vector<int>{1}));
  MORVU_autoRenumberLocatesFlag = 0;
}

TEST_F(SongPoints, HundredAndEightPointsAtMost) {
  // The first round fills the list with user IDs 1 to 108, the second with -1 to -9 over and over,
  // which shows that reserved marks count toward the limit and that IDs may repeat.
  for (bool reserved : {false, true}) {
    song.RemoveAllPoints();
    for (int i = 0; i < Song::kMaxPoints; i++)
      song.AddPoint(At(i, reserved ? -1 - (i % 9) : i + 1));
    ASSERT_EQ(song.NumPoints(), 108);
    // With 1 to 108 all in use there is no free number, which is reported as 0. A list full of
    // reserved marks still reports 1, so a nonzero result does not promise room for another point.
    EXPECT_EQ(song.NextFreePoint(), reserved ? 1 : 0);
    log->Clear();
    LocatePoint* extra = At(5000, 0);
    song.AddPoint(extra);
    EXPECT_TRUE(log->Has("NULL POINT!"));
    EXPECT_EQ(song.NumPoints(), 108);
    // The last point that fitted lies at 107. Had the extra one gone in, the search at 5000 would
    // find that instead.
    EXPECT_EQ(song.NearestPoint(SampleNumber(kBias + 5000))->SongOffset().Sample(), kBias + 107);
    delete extra;  // still the caller's
  }
  log->Clear();
  song.AddPoint(nullptr);
  EXPECT_TRUE(log->Has("NULL POINT!"));
}

TEST_F(SongPoints, RemoveClosesTheGap) {
  song.AddPoint(At(100, 1));
  song.AddPoint(At(200, 2));
  song.AddPoint(At(300, 3));
  song.RemovePoint(2);
  EXPECT_EQ(IDs(song), (std::vector<int>{1, 3}));
  EXPECT_EQ(song.Index2Point(2), nullptr);
  // Removing an ID that is not in the list changes nothing.
  song.RemovePoint(42);
  EXPECT_EQ(IDs(song), (std::vector<int>{1, 3}));
  // The number freed in the middle is given out again before 4.
  EXPECT_EQ(song.NextFreePoint(), 2);
  song.RemoveAllPoints();
  EXPECT_EQ(song.NumPoints(), 0);
  EXPECT_EQ(song.Index2Point(0), nullptr);
}

// The changing operations take the song semaphore, which is recursive:
// they run while the caller already holds it (as the controller does
// around edits), and they release it again.
TEST_F(SongPoints, ChangesNestInsideTheSongSemaphore) {
  RTXSemaphore* sem = display.SongSem();
  ASSERT_NE(sem, nullptr);
  {
    RTXSemaphoreBlock held(sem, 0);
    song.AddPoint(At(100, 1));
    song.RenumberAll();
    song.RemovePoint(1);
    song.AddPoint(At(50, 2));
  }
  EXPECT_EQ(song.NumPoints(), 1);
  // Task ID 0 means nobody holds the semaphore. An operation that took it without giving it back
  // would leave an owner here after the block's end.
  EXPECT_EQ(sem->TaskID(), 0);
  // Without the display there is nothing to take.
  Grafix* none = nullptr;
  // Hides the display for one call. The second swap must follow before the fixture ends, because
  // the pointer is global.
  std::swap(theGrafix, none);
  song.AddPoint(At(10, 3));
  std::swap(theGrafix, none);
  EXPECT_EQ(song.NumPoints(), 2);
}

}  // namespace

}  // namespace locate_point_test
