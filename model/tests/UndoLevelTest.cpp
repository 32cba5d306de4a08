// The song's undo levels: operation names, slots and their reset, the ring
// order in which levels are filed, the most levels kept on writing and on
// reading (small machines included), and both forms of the section.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "model/NPEData.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/SongFixture.h"

namespace undo_level_test {
namespace {

using modeltest::TextLines;
using songtest::AddRegion;
using songtest::kBias;

TEST(UndoLevel, OperationNames) {
  char const* const names[] = {"RECORD", "CUT",     "COPY",   "PASTE",  "MOVE", "ERASE", "LOOP",
                               "SLIDE",  "REVERSE", "IMPORT", "INSERT", "GAIN", "PITCH"};
  for (int op = 1; op <= 13; op++) {
    EXPECT_STREQ(Song::GetUndoName(op, 0), names[op - 1]);
    EXPECT_STREQ(Song::GetUndoName(op, 1), names[op - 1]);
  }
  for (int op : {0, 14, -1}) {
    EXPECT_STREQ(Song::GetUndoName(op, 1), "?UNKNOWN?");
    EXPECT_EQ(Song::GetUndoName(op, 0), nullptr);
  }
  Song s(SampleNumber(0), 0, "");
  s.UndoOperation(7, 12);
  EXPECT_STREQ(s.UndoName(7, 0), "GAIN");
}

TEST(UndoLevel, ResetEmptiesTheSlot) {
  Song s(SampleNumber(0), 0, "");
  s.UndoOperation(4, 2);
  s.UndoFlag(4, 1);
  s.UndoCurSample(4, SampleNumber(kBias + 9));
  s.UndoList(4, 3, songtest::NewList());
  s.UndoList(4, 30, songtest::NewList());
  AddRegion(s.UndoList(4, 30), 0, 1, 0, 5);
  ASSERT_NE(s.UndoClip(4), nullptr);
  RegionList* clipList = songtest::NewList();
  s.UndoClip(4)->List(1, clipList);
  AddRegion(clipList, 0, 2, 0, 5);
  ASSERT_NE(s.UndoNPE(4), nullptr);
  EXPECT_EQ(s.UndoMask(4).Mask(0), 1ul << 3);
  EXPECT_EQ(s.UndoMask(4).Mask(1), 1ul << 6);
  EXPECT_EQ(s.UndoClip(4), s.UndoClip(4));  // made once
  s.UndoReset(4);
  EXPECT_EQ(s.UndoOperation(4), 0);
  EXPECT_EQ(s.UndoFlag(4), 0);
  EXPECT_EQ(s.UndoCurSample(4).Sample(), kBias);
  EXPECT_TRUE(s.UndoMask(4).IsZero());
  EXPECT_EQ(Region::GlobalCount(), 0);
}

class UndoFile : public modeltest::SongFileModelTest {
 protected:
  // Used levels in slots, each marked by its position (bias + 100 x slot).
  static void Use(Song* s, std::vector<int> const& slots, int op = 5) {
    for (int slot : slots) {
      s->UndoOperation(slot, op);
      s->UndoCurSample(slot, SampleNumber(kBias + 100 * slot));
    }
  }
  // Slots 0 to n-1.
  static std::vector<int> FirstSlots(int n) {
    std::vector<int> slots;
    for (int slot = 0; slot < n; slot++) slots.push_back(slot);
    return slots;
  }
  // Ten levels read back, the newest current.
  static void ExpectTenLevels(Song const& s) {
    EXPECT_EQ(s.UndoLevel(), 9);
    EXPECT_EQ(s.UndoDimension(), 10);
  }
  // The slots of the "UndoCurSample" values of a text file, in file order.
  std::vector<int> FiledSlots(char const* file) {
    std::vector<int> slots;
    for (auto const& [k, v] : TextLines(HostFile(file)))
      if (k == "UndoCurSample")
        slots.push_back(static_cast<int>((std::stoll(v, nullptr, 16) - kBias) / 100));
    return slots;
  }
  std::string Value(char const* file, char const* key) {
    for (auto const& [k, v] : TextLines(HostFile(file)))
      if (k == key) return v;
    return "";
  }
  int Export(Song const& s, int most, int count = 24, int first = 0) {
    return Save<TextFileStream>("U.TXT", 291,
                                [&](FileStream* f) { return s.ExportUndo(f, count, first, most); });
  }
  // The levels filed in both forms: by Export, and in U.BIN.
  int FileBoth(Song const& s, int most, int count = 24, int first = 0) {
    int const status = Export(s, most, count, first);
    if (status != 0) return status;
    return Save<BinaryFileStream>("U.BIN", 291,
                                  [&](FileStream* f) { return s.WriteUndo(f, count, first); });
  }
  // The levels filed by Export (text) or in U.BIN (binary, 64-bit samples)
  // read into b, at most `most` of them.
  int ReadBack(Song* b, bool text, int count, int first, int most) {
    if (text)
      return Load<TextFileStream>(
          "U.TXT", 291, [&](FileStream* f) { return b->ImportUndo(f, count, first, -1, most); });
    return Load<BinaryFileStream>("U.BIN", 291, [&](FileStream* f) {
      f->Sample64Flag(1);
      return b->ReadUndo(f, 257, count, first, -1, most);
    });
  }
};

TEST_F(UndoFile, RingIsFiledOldestFirst) {
  Song s(SampleNumber(0), 0, "");
  s.UndoLevel(3);
  Use(&s, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(Export(s, 99), 0);
  EXPECT_EQ(FiledSlots("U.TXT"), (std::vector<int>{4, 5, 0, 1, 2, 3}));
  EXPECT_EQ(Value("U.TXT", "UndoDimension"), "0000000a");
  EXPECT_EQ(Value("U.TXT", "UndoLevelsUsed"), "00000006");
}

TEST_F(UndoFile, MostLevelsKeepsTheNewestAndFlaggedLevelsAreNotFiled) {
  Song s(SampleNumber(0), 0, "");
  s.UndoLevel(4);
  Use(&s, {0, 1, 2, 3, 4});
  ASSERT_EQ(Export(s, 2), 0);
  EXPECT_EQ(Value("U.TXT", "UndoLevelsUsed"), "00000002");
  EXPECT_EQ(FiledSlots("U.TXT"), (std::vector<int>{3, 4}));

  s.UndoFlag(3, 1);
  ASSERT_EQ(Export(s, 99), 0);
  EXPECT_EQ(Value("U.TXT", "UndoLevelsUsed"), "00000004");
  EXPECT_EQ(FiledSlots("U.TXT"), (std::vector<int>{0, 1, 2, 4}));
  // Slots beyond the dimension are not in use.
  s.UndoDimension(3);
  ASSERT_EQ(Export(s, 99), 0);
  EXPECT_EQ(FiledSlots("U.TXT"), (std::vector<int>{2, 0, 1}));
}

// 12 levels read with most 10: the 10 newest land in slots 0-9, oldest
// first, and the dimension of 12 drops to 10.
TEST_F(UndoFile, ReadingKeepsTheNewestLevels) {
  Song s(SampleNumber(0), 0, "");
  s.UndoDimension(12);
  s.UndoLevel(11);
  Use(&s, FirstSlots(12));
  ASSERT_EQ(FileBoth(s, 99), 0);
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    Song b(SampleNumber(0), 0, "");
    ASSERT_EQ(ReadBack(&b, text, 24, 0, 10), 0);
    ExpectTenLevels(b);
    for (int slot = 0; slot < 10; slot++)
      EXPECT_EQ(b.UndoCurSample(slot).Sample(), kBias + 100 * (slot + 2));
    EXPECT_EQ(b.UndoOperation(10), 0);
  }
}

TEST_F(UndoFile, SmallMachineKeepsTenLevels) {
  Song::InstalledMemoryProbe([]() -> unsigned long { return 0x1000000UL; });
  Song s(SampleNumber(0), 0, "");
  s.UndoDimension(20);
  s.UndoLevel(14);
  Use(&s, FirstSlots(15));
  ASSERT_EQ(Export(s, 99), 0);
  Song b(SampleNumber(0), 0, "");
  ASSERT_EQ(ReadBack(&b, true, 24, 0, 99), 0);
  ExpectTenLevels(b);
  EXPECT_EQ(b.UndoCurSample(9).Sample(), kBias + 1400);
}

// A state whose operation is 0 holds nothing more and still counts.
TEST_F(UndoFile, EmptyStateUsesUpALevel) {
  PutHostFile("E.TXT", modeltest::TextFile(291, {"",
                                                 "BEGIN=UndoInfo",
                                                 "UndoDimension=0000000a",
                                                 "UndoLevelsUsed=00000002",
                                                 "END=UndoInfo",
                                                 "",
                                                 "BEGIN=UndoState",
                                                 "UndoOperation=00000000",
                                                 "END=UndoState",
                                                 "",
                                                 "BEGIN=UndoState",
                                                 "UndoOperation=00000006",
                                                 "UndoFlag=00000000",
                                                 "UndoCurSample=04000007",
                                                 "UndoMask=00000000",
                                                 "END=UndoState",
                                                 "",
                                                 "BEGIN=NPEData",
                                                 "EditXfadeTime=00000021",
                                                 "END=NPEData"}));
  Song b(SampleNumber(0), 0, "");
  ASSERT_EQ(Load<TextFileStream>("E.TXT", 291,
                                 [&](FileStream* f) { return b.ImportUndo(f, 24, 0, -1, 99); }),
            0);
  EXPECT_EQ(b.UndoOperation(0), 0);
  EXPECT_EQ(b.UndoOperation(1), 6);
  EXPECT_EQ(b.UndoCurSample(1).Sample(), kBias + 7);
  EXPECT_EQ(b.UndoNPE(1)->EditXfadeTime(), 0x21);
  EXPECT_EQ(b.UndoLevel(), 1);
}

TEST_F(UndoFile, LevelsWithListsEditDataAndClipboardRoundTrip) {
  Song a(SampleNumber(0), 0, "");
  songtest::Fill(&a, 4, 10);
  a.UndoOperation(2, 9);  // REVERSE without a clipboard of its own
  ASSERT_EQ(FileBoth(a, 99, 4, 10), 0);
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    Song b(SampleNumber(0), 0, "");
    ASSERT_EQ(ReadBack(&b, text, 4, 10, 99), 0);
    // Filed from slot 2 on: the REVERSE, then slots 0 and 1.
    EXPECT_EQ(b.UndoOperation(0), 9);
    EXPECT_TRUE(b.UndoClip(0)->TrackMask().IsZero());
    songtest::ExpectSameUndo(a, b, 0, 1);
    songtest::ExpectSameUndo(a, b, 1, 2);
    EXPECT_EQ(b.UndoLevel(), 2);
  }
}

// Old songs filed more levels than the ring has: the oldest pass through a
// reused slot, and no slot beyond the ring's last is touched.
TEST_F(UndoFile, CountBeyondNinetyNineReusesSlots) {
  std::vector<std::string> lines = {"", "BEGIN=UndoInfo", "UndoDimension=00000078",
                                    "UndoLevelsUsed=00000078", "END=UndoInfo"};
  char sample[32];
  for (int k = 1; k <= 120; k++) {
    std::snprintf(sample, sizeof sample, "UndoCurSample=%08x", 0x04000000 + k);
    for (std::string const& l :
         {std::string(""), std::string("BEGIN=UndoState"), std::string("UndoOperation=00000006"),
          std::string("UndoFlag=00000000"), std::string(sample), std::string("UndoMask=00000000"),
          std::string("END=UndoState"), std::string(""), std::string("BEGIN=NPEData"),
          std::string("END=NPEData")})
      lines.push_back(l);
  }
  PutHostFile("B.TXT", modeltest::TextFile(291, lines));
  for (int most : {99, 10}) {
    SCOPED_TRACE(most);
    Song b(SampleNumber(0), 0, "");
    ASSERT_EQ(Load<TextFileStream>("B.TXT", 291,
                                   [&](FileStream* f) { return b.ImportUndo(f, 24, 0, -1, most); }),
              0);
    EXPECT_EQ(b.UndoLevel(), most - 1);
    EXPECT_EQ(b.UndoDimension(), most);
    EXPECT_EQ(b.UndoCurSample(0).Sample(), kBias + 121 - most);  // oldest kept
    EXPECT_EQ(b.UndoCurSample(most - 1).Sample(), kBias + 120);  // newest
  }
}

// A count that is damage rather than history: negative, or beyond the ring
// with the levels missing.
TEST_F(UndoFile, DamagedCountIsRefused) {
  for (char const* count : {"00000064", "ffffffff"}) {
    PutHostFile("B.TXT",
                modeltest::TextFile(291, {"", "BEGIN=UndoInfo", "UndoDimension=0000000a",
                                          std::string("UndoLevelsUsed=") + count, "END=UndoInfo",
                                          "", "BEGIN=Other", "END=Other"}));
    Song b(SampleNumber(0), 0, "");
    EXPECT_EQ(Load<TextFileStream>("B.TXT", 291,
                                   [&](FileStream* f) { return b.ImportUndo(f, 24, 0, -1, 99); }),
              ERR_DATA_CORRUPTED);
  }
}

// A section cut short before its count is logged with the count as read.
TEST_F(UndoFile, FailedInfoReadIsLogged) {
  PutHostFile("B.BIN", std::string("\x23\x01\x00\x00\x0a\x00\x00\x00", 8));
  Song b(SampleNumber(0), 0, "");
  EXPECT_EQ(Load<BinaryFileStream>(
                "B.BIN", 291, [&](FileStream* f) { return b.ReadUndo(f, 257, 24, 0, -1, 99); }),
            ERR_END_OF_FILE);
  EXPECT_TRUE(log->Has("Error 27 reading 0 undo levels"));
}

}  // namespace

}  // namespace undo_level_test
