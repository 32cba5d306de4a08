// Tag checks, CRC, character sets, the descriptor-sequence reader and the
// extent table, on descriptors built by hand.
#include "OpticalFixture.h"

namespace udf_descriptor_test {
using optical::Medium;
using optical::OpticalTest;
using optical::Put16;
using optical::Put32;
using optical::Resum;
using optical::Seal;

namespace {

TEST(UDFCRC, FollowsTheEcmaPolynomialAndItsLengthLimit) {
  unsigned char bytes[2100] = {0x70, 0x6A, 0x77};
  EXPECT_EQ(DoCRC(bytes, 3), 0x3299);  // the worked example of ECMA-167
  EXPECT_EQ(DoCRC(bytes, 0), 0);
  EXPECT_EQ(DoCRC(bytes, 2033), 0xFFFF);
  EXPECT_NE(DoCRC(bytes, 2032), 0xFFFF);
  // CRC-16/XMODEM of "123456789" (same polynomial, initial value and bit order).
  unsigned char digits[] = "123456789";
  EXPECT_EQ(DoCRC(digits, 9), 0x31C3);
}

TEST(UDFTag, EachCheckFailsWithItsCodeAndResult) {
  struct Row {
    char const* what;
    void (*spoil)(unsigned char*);
    unsigned short expectedId;
    int result;
    UDFError error;  // location 300 throughout
  };
  Row const rows[] = {
      {"good", [](unsigned char*) {}, kTagLVD, 0, {0, 0, 0, 0}},
      {"any identifier", [](unsigned char*) {}, kTagAny, 0, {0, 0, 0, 0}},
      {"checksum",
       [](unsigned char* d) { d[4] = static_cast<unsigned char>(d[4] + 1); },
       kTagLVD,
       12,
       {3, 300, 0, 0}},
      {"identifier", [](unsigned char*) {}, kTagAVDP, 11, {1, 300, 2, 6}},
      {"CRC length above",
       [](unsigned char* d) {
         Put16(d + 10, 497);
         Resum(d);
       },
       kTagLVD,
       1,
       {14, 300, 16, 497}},
      {"CRC length below",
       [](unsigned char* d) {
         Put16(d + 10, 8);
         Resum(d);
       },
       kTagLVD,
       1,
       {14, 300, 16, 8}},
      {"CRC", [](unsigned char* d) { d[100] ^= 0x40; }, kTagLVD, 12, {4, 300, 0, 0}},
      {"location",
       [](unsigned char* d) {
         Put32(d + 12, 301);
         Resum(d);
       },
       kTagLVD,
       1,
       {2, 300, 300, 301}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    unsigned char d[2048] = {};
    std::memcpy(d + 84, "\x08MIXDOWN", 8);
    Seal(d, kTagLVD, 300);
    unsigned char const storedSum = d[4];
    unsigned short const storedCRC = UDFRead16(d + 8);
    row.spoil(d);
    ClearError();
    EXPECT_EQ(CheckTag(reinterpret_cast<tag*>(d), 300, row.expectedId, 16, 496), row.result);
    EXPECT_EQ(Error.code, row.error.code);
    EXPECT_EQ(Error.location, row.error.location);
    if (row.error.code == kUDFErrTagChecksum) {
      EXPECT_EQ(Error.expected, storedSum);  // the computed sum is the old one
      EXPECT_EQ(Error.found, static_cast<unsigned char>(storedSum + 1));
    } else if (row.error.code == kUDFErrDescCRC) {
      EXPECT_EQ(Error.expected, DoCRC(d + 16, 496));
      EXPECT_EQ(Error.found, storedCRC);
    } else {
      EXPECT_EQ(Error.expected, row.error.expected);
      EXPECT_EQ(Error.found, row.error.found);
    }
  }
  // A recorded error stops every further check until it is cleared.
  unsigned char d[2048] = {};
  Seal(d, kTagPVD, 5);
  Error.code = 4;
  EXPECT_EQ(CheckTag(reinterpret_cast<tag*>(d), 9, kTagLVD, 0, 496), 0);
  EXPECT_EQ(Error.code, 4);
  ClearError();
}

TEST_F(OpticalTest, DumpErrorLogsCodeMinusOneAndClears) {
  unsigned char d[2048] = {};
  Seal(d, kTagPVD, 0x101);
  unsigned char const sum = d[4];
  d[4] = 0x07;
  ClearError();
  CheckTag(reinterpret_cast<tag*>(d), 0x101, kTagAny, 0, 496);
  DumpError();
  EXPECT_TRUE(
      log->Has("**[00000101] VSD Error Code 2 Expected " + std::to_string(sum) + " Found 7.\n"))
      << log->Text();
  EXPECT_EQ(Error.code, 0);
  log->Clear();
  DumpError();  // nothing recorded: nothing logged
  EXPECT_EQ(log->Text(), "");
}

TEST(UDFCharacters, CompressedUnicodeAndDStrings) {
  struct Row {
    char const* what;
    std::vector<unsigned char> data;
    std::string out;
  };
  Row const rows[] = {
      {"8-bit", {8, 'S', 'E', 'S', 'S'}, "SESS"},
      {"16-bit with U+00E9", {16, 0, 'A', 0, 'B', 0, 0xE9}, "AB."},
      {"16-bit control and high", {16, 0, 0x1F, 0x30, 0x41, 0, 0x7E}, "..~"},
      {"16-bit zero ends the text", {16, 0, 'A', 0, 0, 0, 'B'}, "A"},
      {"16-bit odd trailing byte", {16, 0, 'X', 0}, "X"},
      {"other id copied whole", {'D', 'A', 'T'}, "DAT"},
      {"empty", {}, ""},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<unsigned char> data = row.data;
    data.push_back(0);
    char out[64];
    std::memset(out, 'Z', sizeof out);
    convertDchars(nullptr, reinterpret_cast<char*>(data.data()),
                  static_cast<unsigned char>(row.data.size()), out);
    EXPECT_EQ(std::string(out), row.out);
  }

  // A d-string keeps its used length in its last byte.
  char field[32] = {16, 0, 'A', 0, 'B', 0, static_cast<char>(0xE9)};
  field[31] = 7;
  char out[64];
  convertDstring(nullptr, field, 32, out);
  EXPECT_STREQ(out, "AB.");
  // A length byte beyond the field is held to the field.
  char shortField[8] = {8, 'A', 'B', 'C', 'D', 'E', 'F', static_cast<char>(200)};
  convertDstring(nullptr, shortField, 8, out);
  EXPECT_STREQ(out, "ABCDEF");
}

// ---- descriptor sequences -------------------------------------------------------------------

class SequenceTest : public OpticalTest {
 protected:
  // Reads the sequence at `location` of the medium through a descriptor.
  int Read(Medium& medium, unsigned long location, unsigned long length) {
    std::string const path = temp + "/vds.img";
    optical::WriteFile(path, medium.bytes);
    slots.assign(kNumSlots * medium.sectorSize, 0xAA);
    char name[] = "Main";
    return ReadVDS(Open(path), slots.data(), name, location, length, medium.sectorSize);
  }
  unsigned char* Slot(int n) { return slots.data() + n * 2048; }
  std::vector<unsigned char> slots;
};

TEST_F(SequenceTest, LaterPrimaryDescriptorsReplaceByTheirSequenceNumber) {
  Medium m(64);
  std::memcpy(m.Descriptor(32, kTagPVD, 1) + 24, "\x08TAKE", 5);
  Seal(m.Sector(32), kTagPVD, 32);
  std::memcpy(m.Descriptor(33, kTagPVD, 2) + 24, "\x08TAKE", 5);
  Seal(m.Sector(33), kTagPVD, 33);
  m.Descriptor(34, kTagTD, 0);
  EXPECT_EQ(Read(m, 32, 16 * 2048), 0);
  EXPECT_TRUE(log->Has("--Reading the Main Volume Descriptor Sequence.\n"));
  EXPECT_TRUE(log->Has("  Main VDS (00000020): Found first PVD.\n"));
  EXPECT_TRUE(log->Has("  Main VDS (00000021): Replaced PVD seq. 1 with 2.\n"));
  EXPECT_TRUE(log->Has("  Main VDS (00000022): terminated by a Terminating Descriptor.\n"));
  EXPECT_EQ(UDFRead32(Slot(kSlotPVD) + 16), 2u);
  EXPECT_EQ(UDFRead16(Slot(kSlotLVD)), 0);  // untouched slots are emptied

  // The other order keeps the newer one.
  log->Clear();
  std::memcpy(m.Descriptor(32, kTagPVD, 2) + 24, "\x08TAKE", 5);
  Seal(m.Sector(32), kTagPVD, 32);
  std::memcpy(m.Descriptor(33, kTagPVD, 1) + 24, "\x08TAKE", 5);
  Seal(m.Sector(33), kTagPVD, 33);
  Read(m, 32, 16 * 2048);
  EXPECT_TRUE(log->Has("  Main VDS (00000021): Not replacing PVD seq. 2 with 1.\n"));
  EXPECT_EQ(UDFRead32(Slot(kSlotPVD) + 16), 2u);

  // A PVD of another volume is reported and not taken.
  log->Clear();
  std::memcpy(m.Descriptor(33, kTagPVD, 9) + 24, "\x08OTHER", 6);
  Seal(m.Sector(33), kTagPVD, 33);
  Read(m, 32, 16 * 2048);
  EXPECT_TRUE(
      log->Has("  Main VDS (00000021): **A PVD that doesn't match the previous one was found.\n"));
  EXPECT_EQ(UDFRead32(Slot(kSlotPVD) + 16), 2u);
}

TEST_F(SequenceTest, EveryDescriptorKindFillsItsSlotOrIsReported) {
  Medium m(64);
  m.Descriptor(40, kTagIUVD, 1);
  m.Descriptor(41, kTagIUVD, 3);
  m.Descriptor(42, kTagIUVD, 2);
  Put16(m.Descriptor(43, kTagPD, 1) + kPDNumber, 0);
  Seal(m.Sector(43), kTagPD, 43);
  Put16(m.Descriptor(44, kTagPD, 2) + kPDNumber, 1);  // a second partition
  Seal(m.Sector(44), kTagPD, 44);
  Put16(m.Descriptor(45, kTagPD, 2) + kPDNumber, 0);
  Seal(m.Sector(45), kTagPD, 45);
  std::memcpy(m.Descriptor(46, kTagLVD, 1) + kLVDVolumeId, "\x08MIX", 4);
  Seal(m.Sector(46), kTagLVD, 46);
  std::memcpy(m.Descriptor(47, kTagLVD, 0) + kLVDVolumeId, "\x08MIX", 4);
  Seal(m.Sector(47), kTagLVD, 47);
  std::memcpy(m.Descriptor(48, kTagLVD, 5) + kLVDVolumeId, "\x08MUX", 4);
  Seal(m.Sector(48), kTagLVD, 48);
  m.Descriptor(49, kTagUSD, 1);
  m.Descriptor(50, kTagUSD, 4);
  m.Descriptor(51, 9, 0);  // not a volume descriptor
  // 52 is all zeros: the end.
  m.Descriptor(53, kTagLVD, 9);
  EXPECT_EQ(Read(m, 40, 16 * 2048), 0);
  char const* lines[] = {
      "  Main VDS (00000028): Found first IUVD.\n",
      "  Main VDS (00000029): Replaced IUVD seq. 1 with 3.\n",
      "  Main VDS (0000002a): Not replacing IUVD seq. 3 with 2.\n",
      "  Main VDS (0000002b): Found first PD.\n",
      "  Main VDS (0000002c): **A PD that doesn't match the previous one was found.\n"
      "                 Only one partition allowed per volume.\n",
      "  Main VDS (0000002d): Replaced PD seq. 1 with 2.\n",
      "  Main VDS (0000002e): Found first LVD.\n",
      "  Main VDS (0000002f): Not replacing LVD seq. 1 with 0.\n",
      "  Main VDS (00000030): \n**A LVD that doesn't match the previous one was found.\n",
      "  Main VDS (00000031): Found first USD.\n",
      "  Main VDS (00000033): **Unknown Tag (9) found in VDS!\n",
      "  Main VDS (00000034): terminated by blank or zeroed sector.\n",
  };
  for (char const* line : lines) EXPECT_TRUE(log->Has(line)) << line << log->Text();
  EXPECT_FALSE(log->Has("(00000035)"));  // nothing read after the end
  EXPECT_FALSE(log->Has("VSD Error"));   // the zeroed sector is no error
  EXPECT_EQ(UDFRead32(Slot(kSlotIUVD) + 16), 3u);
  EXPECT_EQ(UDFRead32(Slot(kSlotPD) + 16), 2u);
  EXPECT_EQ(UDFRead32(Slot(kSlotLVD) + 16), 1u);
  EXPECT_EQ(UDFRead32(Slot(kSlotUSD) + 16), 4u);  // the later USD replaced it
}

TEST_F(SequenceTest, PointersRedirectAndBadTagsAreSkipped) {
  Medium m(128);
  // 32: a descriptor with a bad checksum, 33: a pointer to 100.
  m.Descriptor(32, kTagPVD, 1)[4] ^= 1;
  unsigned char* vdp = m.Descriptor(33, kTagVDP, 2);
  Put32(vdp + kVDPNextLength, 4 * 2048);
  Put32(vdp + kVDPNextLocation, 100);
  Seal(vdp, kTagVDP, 33);
  m.Descriptor(34, kTagLVD, 1);  // passed over by the pointer
  std::memcpy(m.Descriptor(100, kTagLVD, 7) + kLVDVolumeId, "\x08THERE", 6);
  Seal(m.Sector(100), kTagLVD, 100);
  m.Descriptor(101, kTagPVD, 1);
  EXPECT_EQ(Read(m, 32, 16 * 2048), 0);
  EXPECT_TRUE(log->Has("**[00000020] VSD Error Code 2 Expected")) << log->Text();
  EXPECT_TRUE(log->Has("  Main VDS (00000021): Redirecting to 0x00000064 (2000 bytes).\n"));
  EXPECT_TRUE(log->Has("  Main VDS (00000064): Found first LVD.\n"));
  EXPECT_TRUE(log->Has("  Main VDS (00000065): Found first PVD.\n"));
  EXPECT_FALSE(log->Has("(00000022)"));
  EXPECT_EQ(UDFRead32(Slot(kSlotLVD) + 16), 7u);
  // The redirected extent is four sectors long: 102 and 103 are zero, the end.
  EXPECT_TRUE(log->Has("  Main VDS (00000066): terminated by blank or zeroed sector.\n"));
}

TEST_F(SequenceTest, HostileExtentsEndTheWalk) {
  // A pointer to itself must not walk for ever.
  Medium m(64);
  unsigned char* vdp = m.Descriptor(32, kTagVDP, 1);
  Put32(vdp + kVDPNextLength, 16 * 2048);
  Put32(vdp + kVDPNextLocation, 32);
  Seal(vdp, kTagVDP, 32);
  EXPECT_EQ(Read(m, 32, 16 * 2048), 0);
  EXPECT_TRUE(log->Has("**Too many Volume Descriptor Pointers in the Main sequence.\n"));

  // An extent running past the end of the medium stops at the failed read.
  log->Clear();
  Medium small(40);
  small.Descriptor(38, kTagPVD, 1);
  small.Descriptor(39, kTagIUVD, 1);
  EXPECT_EQ(Read(small, 38, 0xFFFFFFFFul), 0);
  EXPECT_TRUE(log->Has("Found first IUVD."));
  EXPECT_EQ(UDFRead16(Slot(kSlotIUVD)), kTagIUVD);

  // A descriptor naming a CRC length beyond its range is skipped with the
  // error (code 14, logged as 13).
  log->Clear();
  Medium crc(64);
  unsigned char* lvd = crc.Descriptor(32, kTagLVD, 1);
  Put16(lvd + 10, 2000);
  Resum(lvd);
  EXPECT_EQ(Read(crc, 32, 16 * 2048), 0);
  EXPECT_TRUE(log->Has("**[00000020] VSD Error Code 13 Expected 0 Found 2000.\n")) << log->Text();
  EXPECT_EQ(UDFRead16(Slot(kSlotLVD)), 0);
}

// ---- the extent table -----------------------------------------------------------------------

TEST_F(OpticalTest, ExtentsStaySortedAndOverlapsAreFlagged) {
  UDFVol volume(nullptr, 2048, 1000);
  char a[] = "A", b[] = "B", c[] = "C", d[] = "D", z[] = "Z";
  EXPECT_FALSE(volume.TrackVolSpace(100, 10, b));
  EXPECT_FALSE(volume.TrackVolSpace(16, 3, a));
  EXPECT_FALSE(volume.TrackVolSpace(200, 0, z));  // nothing recorded
  EXPECT_FALSE(volume.TrackVolSpace(110, 5, c));  // touching is no overlap
  ASSERT_EQ(volume.ExtentCount(), 3);
  EXPECT_STREQ(volume.ExtentAt(0).name, "A");
  EXPECT_STREQ(volume.ExtentAt(1).name, "B");
  EXPECT_STREQ(volume.ExtentAt(2).name, "C");
  EXPECT_EQ(volume.OwnError().code, 0);

  EXPECT_TRUE(volume.TrackVolSpace(18, 2, d));  // overlaps A from behind
  EXPECT_EQ(volume.OwnError().code, kUDFErrExtentOverlap);
  EXPECT_EQ(volume.OwnError().location, 18u);
  EXPECT_TRUE(volume.TrackVolSpace(90, 11, z));  // runs into B
  EXPECT_EQ(volume.OwnError().location, 90u);
  EXPECT_EQ(volume.ExtentCount(), 5);
  EXPECT_EQ(Error.code, 0);  // the global record is not the volume's

  // A long extent over the others: what starts after its nearest neighbour
  // ends (C, 110 to 115) still lies inside the long one (40 to 140).
  EXPECT_TRUE(volume.TrackVolSpace(40, 100, d));
  EXPECT_TRUE(volume.TrackVolSpace(120, 1, d));
  EXPECT_EQ(volume.OwnError().location, 120u);
  EXPECT_FALSE(volume.TrackVolSpace(140, 1, d));  // just past its end

  UDFVol full(nullptr, 2048, 100000);
  for (unsigned long i = 0; i < UDFVol::kMaxExtents; ++i)
    EXPECT_FALSE(full.TrackVolSpace(i * 10, 5, a));
  EXPECT_FALSE(log->Has("**Too many volume extents.\n"));
  EXPECT_FALSE(full.TrackVolSpace(5000, 5, b));
  EXPECT_TRUE(log->Has("**Too many volume extents.\n"));
  EXPECT_EQ(full.ExtentCount(), UDFVol::kMaxExtents);
}

}  // namespace

}  // namespace udf_descriptor_test
