// Messages and their flattened form, checked against an independent reader
// and writer (tests/mfm1.py).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/app/Message.h"
#include "platform/exec/CommandRunner.h"
#include "platform/storage/File.h"
#include "tests/support/TempMachineRoot.h"
#include "MorvuTestPaths.h"

namespace message_test {

namespace {

// Runs the script with python3 and waits for it. Both streams are captured, so a failing test can
// print the script's own errors. MORVU_SOURCE_DIR has to be a string literal, because it is joined
// to the path at compile time.
platform::RunResult Mfm1Tool(const char* verb, const std::string& path) {
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Capture;
  options.errors = platform::RunOptions::Output::Capture;
  return platform::CommandRunner::Run(platform::Command("/usr/bin/python3")
                                          .Arg(MORVU_SOURCE_DIR "/platform/app/tests/mfm1.py")
                                          .Arg(verb)
                                          .Arg(path),
                                      options);
}

// Overwrites four bytes in place, lowest byte first: 19 becomes 13 00 00 00 in hex. The string is
// not grown, so at + 4 must lie within it.
void PutU32(std::string& s, size_t at, uint32 v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// Re-seals a changed block so only the change under test is wrong.
void Reseal(std::string& s) {
  // The last four bytes hold the CRC-32 of everything before them. Without this step a changed
  // block would fail on its checksum, and the check under test would not be reached.
  PutU32(s, s.size() - 4, platform::app::Crc32(s.data(), s.size() - 4));
}

// Five fields, eight items. The expected text of the reader test, the script's writer and the
// field counts 6 and 4 in the damage test all depend on exactly this content and order. "list" and
// the last field hold several items under one name, and that last name is not plain ASCII.
BMessage Sample() {
  BMessage m(0x70726566);
  m.AddInt32("use_count", 7);
  m.AddString("serial_number", "MV-0042");
  m.AddInt64("last_used", 1700000000);
  m.AddInt32("list", 3);
  m.AddInt32("list", -1);
  m.AddInt32("list", 2);
  m.AddString("b\xc3\xa4nder", "eins");
  m.AddString("b\xc3\xa4nder", "zwei");
  return m;
}

class MessageFileTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without its machine root.
  void SetUp() override { ASSERT_TRUE(machine.Make("message")); }
  void TearDown() override { machine.Remove(); }
  testsupport::TempMachineRoot machine;
};

TEST(MessageTest, FieldsKeepTheirTypesItemsAndOrder) {
  BMessage m('x' << 24);
  ASSERT_EQ(m.AddInt32("a", 1), B_OK);
  ASSERT_EQ(m.AddString("b", "text"), B_OK);
  ASSERT_EQ(m.AddInt32("a", 2), B_OK);
  // A name holds items of one type. "a" was started as an int32, so a string under it is refused.
  EXPECT_EQ(m.AddString("a", "wrong type"), B_BAD_TYPE);
  EXPECT_EQ(m.AddInt32("", 1), B_BAD_VALUE);
  EXPECT_EQ(m.AddString("c", nullptr), B_BAD_VALUE);

  int32 v = -5;
  EXPECT_EQ(m.FindInt32("a", 1, &v), B_OK);
  EXPECT_EQ(v, 2);
  // "a" has items 0 and 1, so index 2 is the first one past the end.
  EXPECT_EQ(m.FindInt32("a", 2, &v), B_BAD_INDEX);
  EXPECT_EQ(m.FindInt32("b", &v), B_BAD_TYPE);
  EXPECT_EQ(m.FindInt32("missing", &v), B_NAME_NOT_FOUND);
  EXPECT_EQ(v, 2);  // untouched by the failures
  EXPECT_TRUE(m.HasInt32("a", 1));
  EXPECT_FALSE(m.HasString("a"));

  // Replacing item 0 leaves item 1 and the count as they were: "a" now holds 10 and 2.
  ASSERT_EQ(m.ReplaceInt32("a", 0, 10), B_OK);
  EXPECT_EQ(m.ReplaceString("b", "longer text"), B_OK);
  const char* s = nullptr;
  EXPECT_EQ(m.FindString("b", &s), B_OK);
  EXPECT_STREQ(s, "longer text");
  uint32 type = 0;
  int32 count = 0;
  EXPECT_EQ(m.GetInfo("a", &type, &count), B_OK);
  EXPECT_EQ(type, uint32(B_INT32_TYPE));
  EXPECT_EQ(count, 2);
  // Names are counted, not items: three items were added, but "a" and "b" make two.
  EXPECT_EQ(m.CountNames(B_ANY_TYPE), 2);
  EXPECT_EQ(m.CountNames(B_STRING_TYPE), 1);
  EXPECT_EQ(m.RemoveData("a", 0), B_OK);
  EXPECT_EQ(m.FindInt32("a", &v), B_OK);
  // With the 10 gone, the 2 has moved down from index 1 to index 0.
  EXPECT_EQ(v, 2);
  EXPECT_EQ(m.RemoveData("a", 0), B_OK);  // the last item takes the field with it
  EXPECT_FALSE(m.HasInt32("a"));
  EXPECT_EQ(m.CountNames(B_ANY_TYPE), 1);
}

TEST(MessageTest, FlattenedBytesFollowTheLayout) {
  BMessage m(0x01020304);
  m.AddInt16("n", 0x0506);
  m.AddString("s", "ab");
  // Qualified to get the form that returns the block as a string, not the one that writes to a
  // file.
  std::string flat = m.Message::Flatten();
  // Pieces with zero bytes are built with an explicit length, as a plain literal would end at its
  // first zero. The total of 59 is 16 for the header, 19 for "n" (12 of record head, 1 of name, 4
  // of size, 2 of data), 20 for "s" and 4 for the checksum.
  const std::string expected =
      std::string("MFM1") + std::string("\x3b\0\0\0", 4) +  // total length 59
      std::string("\x04\x03\x02\x01", 4) + std::string("\x02\0\0\0", 4) +
      // "n": fixed-size SHRT, one item of 2 bytes
      std::string("\x01\0", 2) + "TRHS" + std::string("\x01\0", 2) + std::string("\x01\0\0\0", 4) +
      "n" + std::string("\x02\0\0\0", 4) + "\x06\x05" +
      // "s": variable-size CSTR, "ab" and its terminator
      std::string("\x01\0", 2) + "RTSC" + std::string("\0\0", 2) + std::string("\x01\0\0\0", 4) +
      "s" + std::string("\x03\0\0\0", 4) + std::string("ab\0", 3);
  // The expected text stops before the checksum, hence the 4 extra bytes.
  ASSERT_EQ(flat.size(), expected.size() + 4);
  EXPECT_EQ(flat.substr(0, expected.size()), expected);
  EXPECT_EQ(m.FlattenedSize(), ssize_t(flat.size()));
  // The checksum is zlib's: the CRC-32 of "123456789" is 0xCBF43926.
  EXPECT_EQ(platform::app::Crc32("123456789", 9), 0xCBF43926u);
}

TEST(MessageTest, RoundTripKeepsEverythingAndNestedMessages) {
  BMessage inner(42);
  inner.AddBool("flag", true);
  inner.AddDouble("ratio", 0.25);
  BMessage m = Sample();
  m.AddInt8("i8", -3);
  m.AddFloat("f", 1.5f);
  ASSERT_EQ(m.AddMessage("inner", &inner), B_OK);
  std::string flat = m.Message::Flatten();

  BMessage back;
  ASSERT_EQ(back.Unflatten(flat.data(), flat.size()), B_OK);
  EXPECT_EQ(back.what, m.what);
  // Fatal, because the loop below indexes both messages by the same count.
  ASSERT_EQ(back.CountFields(), m.CountFields());
  for (int32 i = 0; i < m.CountFields(); ++i) {
    EXPECT_EQ(back.FieldAt(i).name, m.FieldAt(i).name);
    EXPECT_EQ(back.FieldAt(i).type, m.FieldAt(i).type);
    EXPECT_EQ(back.FieldAt(i).fixedSize, m.FieldAt(i).fixedSize);
    EXPECT_EQ(back.FieldAt(i).items, m.FieldAt(i).items);
  }
  BMessage innerBack;
  ASSERT_EQ(back.FindMessage("inner", &innerBack), B_OK);
  bool flag = false;
  double ratio = 0;
  EXPECT_EQ(innerBack.what, 42u);
  EXPECT_EQ(innerBack.FindBool("flag", &flag), B_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(innerBack.FindDouble("ratio", &ratio), B_OK);
  EXPECT_EQ(ratio, 0.25);
}

// Every damage is refused as a whole, and the message keeps what it held.
TEST(MessageTest, DamagedBlocksAreRefusedAndChangeNothing) {
  // Each case below is a copy of a good block with one thing wrong. Those that must get past the
  // checksum to reach their own check are resealed.
  const std::string good = Sample().Message::Flatten();
  struct Case {
    const char* what;
    std::string bytes;
    const char* why;
  };
  std::string badMagic = good;
  badMagic[3] = '2';
  std::string lengthTooShort = good;
  // A header of 16 bytes and a checksum of 4 make 20 the smallest possible length, so 19 is just
  // below it. The block is not resealed, and the expected reason is still the length: it is
  // checked before the checksum.
  PutU32(lengthTooShort, 4, 19);
  std::string lengthPastEnd = good;
  PutU32(lengthPastEnd, 4, uint32(good.size() + 1));
  std::string flippedBit = good;
  // Byte 20 lies in the type of the first field, which takes bytes 18 to 21. Left unsealed, so the
  // checksum has to notice it.
  flippedBit[20] ^= 0x10;
  std::string badChecksum = good;
  badChecksum[good.size() - 1] ^= 1;
  std::string moreFields = good;
  // The field count is at offset 12. Claiming 6 sends the reader after a record that is not there;
  // claiming 4 leaves the fifth record's bytes over, which is reported as a bad length.
  PutU32(moreFields, 12, 6);
  Reseal(moreFields);
  std::string fewerFields = good;
  PutU32(fewerFields, 12, 4);
  Reseal(fewerFields);
  std::string hugeCount = good;
  // At 4 bytes an item this count asks for 2^32 bytes, a product that would wrap to 0 in 32 bits.
  PutU32(hugeCount, 16 + 8, 0x40000000);  // item count of the first field
  Reseal(hugeCount);
  BMessage sized(1);
  sized.AddInt32("a", 1);
  std::string zeroSize = sized.Message::Flatten();
  // Keeps the header, the record head and the one-byte name, 29 bytes. The next line puts a zero
  // size after them and skips the old size and the item, 4 bytes each. Only the old checksum
  // follows, so the block shrinks from 41 to 37 bytes and its length must be rewritten before it
  // is resealed.
  std::string sizedHead = zeroSize.substr(0, 16 + 12 + 1);
  zeroSize = sizedHead + std::string(4, '\0') + zeroSize.substr(sizedHead.size() + 4 + 4);
  PutU32(zeroSize, 4, uint32(zeroSize.size()));
  PutU32(zeroSize, 16 + 8, 0xffffffff);  // items of size 0: a count that costs nothing
  Reseal(zeroSize);
  std::string emptyName = good;
  // The first two bytes of a record are the length of its name.
  emptyName[16] = 0;
  emptyName[17] = 0;
  Reseal(emptyName);
  BMessage twice(1);
  twice.AddInt32("a", 1);
  twice.AddInt32("b", 2);
  std::string namedTwice = twice.Message::Flatten();
  // The first 'b' in the block is the second field's name; no header, type or value byte before it
  // has that value.
  namedTwice[namedTwice.find('b')] = 'a';
  Reseal(namedTwice);

  const Case cases[] = {
      {"empty", "", "cut short"},
      {"header only", good.substr(0, 8), "cut short"},
      {"cut short", good.substr(0, good.size() - 1), "cut short"},
      {"bad magic", badMagic, "bad magic"},
      {"length below the header", lengthTooShort, "bad length"},
      {"length past the end", lengthPastEnd, "cut short"},
      {"a flipped bit", flippedBit, "bad checksum"},
      {"bad checksum", badChecksum, "bad checksum"},
      {"more fields than records", moreFields, "bad field record"},
      {"fewer fields than records", fewerFields, "bad length"},
      {"item count past the end", hugeCount, "bad field record"},
      {"empty field name", emptyName, "bad field record"},
      {"fixed items of size 0", zeroSize, "bad field record"},
      {"a name twice", namedTwice, "field named twice"},
  };
  for (const Case& c : cases) {
    // A fresh message for each case, with a code and a field that a partly applied block would
    // replace.
    BMessage m(7);
    m.AddInt32("kept", 1);
    std::string why;
    EXPECT_EQ(m.Unflatten(c.bytes.data(), c.bytes.size(), &why), B_BAD_DATA) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
    EXPECT_EQ(m.what, 7u) << c.what;
    EXPECT_TRUE(m.HasInt32("kept")) << c.what;
    EXPECT_EQ(m.CountFields(), 1) << c.what;
  }
}

TEST(MessageTest, TypedFindsRefuseItemsOfTheWrongSize) {
  BMessage m(1);
  // The first item sets the field's item size, here 2, although the type calls for 4. Adding does
  // not check this; the typed find does.
  m.AddData("n", B_INT32_TYPE, "\x01\x02", 2);
  m.AddData("s", B_STRING_TYPE, "abc", 3, false);  // no terminator
  int32 v = 9;
  const char* s = nullptr;
  EXPECT_EQ(m.FindInt32("n", &v), B_BAD_DATA);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(m.FindString("s", &s), B_BAD_DATA);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(m.AddData("n", B_INT32_TYPE, "\x01\x02\x03\x04", 4), B_BAD_VALUE);  // fixed size 2
  EXPECT_EQ(m.AddData("z", B_RAW_TYPE, "", 0), B_BAD_VALUE);
}

TEST_F(MessageFileTest, AnIndependentReaderReadsWhatWeWrite) {
  std::string path = machine.Path("written");
  {
    // The same file as `path`, named as the program sees it. The inner scope ends the BFile before
    // the script opens the file.
    BFile file("/boot/written", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(Sample().Flatten(&file), B_OK);
  }
  auto run = Mfm1Tool("read", path);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // Items are printed as raw bytes in hex, so numbers appear lowest byte first: 1700000000 is
  // 0x6553f100 and reads 00f15365 and four zero bytes. Strings include their terminating 00.
  EXPECT_EQ(run.output,
            "what 70726566\n"
            "use_count LONG fixed 07000000\n"
            "serial_number CSTR var 4d562d3030343200\n"
            "last_used LLNG fixed 00f1536500000000\n"
            "list LONG fixed 03000000 ffffffff 02000000\n"
            "b\xc3\xa4nder CSTR var 65696e7300 7a77656900\n");
}

TEST_F(MessageFileTest, WeReadWhatAnIndependentWriterWritesAndStopAtItsLength) {
  std::string path = machine.Path("foreign");
  auto run = Mfm1Tool("write", path);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  BFile file("/boot/foreign", B_READ_ONLY);
  BMessage m;
  ASSERT_EQ(m.Unflatten(&file), B_OK);
  BMessage expected = Sample();
  EXPECT_EQ(m.what, expected.what);
  ASSERT_EQ(m.CountFields(), expected.CountFields());
  for (int32 i = 0; i < m.CountFields(); ++i) {
    EXPECT_EQ(m.FieldAt(i).name, expected.FieldAt(i).name);
    EXPECT_EQ(m.FieldAt(i).items, expected.FieldAt(i).items);
  }
  // The bytes after the block were not read.
  char rest[16] = {};
  // The buffer is larger than the text, so the exact count also shows that nothing else follows.
  // Its zero fill ends the string for the comparison below.
  EXPECT_EQ(file.Read(rest, sizeof rest), ssize_t(strlen("left over")));
  EXPECT_STREQ(rest, "left over");
}

TEST_F(MessageFileTest, AFileCutShortOrAFolderIsRefused) {
  std::string flat = Sample().Message::Flatten();
  // The header is whole and still gives the full length, but half of the bytes are missing.
  machine.WriteFile("short", flat.substr(0, flat.size() / 2));
  BFile cut("/boot/short", B_READ_ONLY);
  BMessage m;
  std::string why;
  EXPECT_EQ(m.Unflatten(&cut, &why), B_BAD_DATA);
  EXPECT_EQ(why, "cut short");

  // Eight bytes that claim a length of 0x7fffffff, about 2 GB. The expected reason is the length
  // itself, not the missing bytes.
  machine.WriteFile("huge", std::string("MFM1\xff\xff\xff\x7f", 8));
  BFile huge("/boot/huge", B_READ_ONLY);
  EXPECT_EQ(m.Unflatten(&huge, &why), B_BAD_DATA);
  EXPECT_EQ(why, "bad length");

  BFile folder("/boot", B_READ_ONLY);
  EXPECT_NE(folder.InitCheck(), B_OK);
  // A BFile that failed to open must give an error here too, not an empty message.
  EXPECT_NE(m.Unflatten(&folder), B_OK);
}

}  // namespace

}  // namespace message_test
