// The machine link's frames: building, checking, assembling from the line
// and rephasing after errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RTXTimer.h"
#include "iface/MorvuLink.h"
#include "link/MorvuLinkPacket.h"

namespace morvu_link_packet_test {

namespace {

// Checks link frames in both directions: fields written into a packet become bytes, and bytes fed
// one at a time become packets again. Frame computes the checksum before it copies the bytes, so
// its result is what would go on the line. In the fixture's tests, Line plays the receiver and
// moves between the assembler and the rephaser, while Collect records each delivered frame in
// M_got. The dispatcher is shared by the whole process, so the fixture installs it before each
// test and removes it afterwards.
std::vector<unsigned char> Frame(MorvuLinkPacket& p) {
  p.ComputeChecksum();
  return std::vector<unsigned char>(p.Data(), p.Data() + p.PacketSize());
}

// Collects what the assembler hands on.
std::vector<std::vector<unsigned char>> M_got;
// Copies the bytes, because the fixture assembles the next frame in the same packet.
void Collect(MorvuLinkPacket& p) { M_got.emplace_back(p.Data(), p.Data() + p.PacketSize()); }

class LinkFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    M_got.clear();
    MorvuLinkPacket::InstallDispatcher(&Collect);
  }
  void TearDown() override { MorvuLinkPacket::InstallDispatcher(nullptr); }

  // The bytes as the receiver hands them on: to the assembler, or to the
  // rephaser while the assembler is in error.
  void Line(std::vector<unsigned char> const& bytes) {
    for (unsigned char b : bytes) {
      if (packet.ErrorFlag() == 0) {
        packet.AddByte(b, &errors);
        // The byte that raised the error is not given to the rephaser, whose search starts with
        // the byte after it.
        if (packet.ErrorFlag() != 0) rephaser.Reset();
      } else {
        rephaser.AddByte(b);
        // The frame that proves the phase is used up by the search. Both sides are reset, so the
        // next byte is taken as the start of a new frame.
        if (rephaser.InPhaseFlag() != 0) {
          rephaser.Reset();
          packet.Reset();
        }
      }
    }
  }

  MorvuLinkPacket packet;
  MorvuLinkRephaser rephaser;
  ErrorTimer errors{"test"};
};

TEST(LinkPacketTest, FramesCarryLittleEndianFieldsAndAZeroSum) {
  MorvuLinkPacket nothing(0, 5);
  // The length byte counts itself and the checksum, so a frame without data has length 2. The
  // checksum brings the sum to zero: 0 + 5 + 2 = 7, and 0x100 - 7 = 0xF9.
  EXPECT_EQ(Frame(nothing), (std::vector<unsigned char>{0x00, 0x05, 0x02, 0xF9}));

  MorvuLinkPacket p(3, 26);
  p.SetData8(0x55);
  p.SetData16(0x1234);
  p.SetData24(0xABCDEF);
  p.SetData32(0x89ABCDEF);
  std::vector<unsigned char> const f = Frame(p);
  // Length 12 is ten data bytes plus 2. The checksum is taken from the frame itself here, as the
  // sum below tests it.
  EXPECT_EQ(f, (std::vector<unsigned char>{3, 26, 12, 0x55, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0xEF,
                                           0xCD, 0xAB, 0x89, f.back()}));
  unsigned sum = 0;
  for (unsigned char b : f) sum += b;
  EXPECT_EQ(sum & 0xFF, 0u);
  // A copy is a plain value.
  MorvuLinkPacket copy(p);
  EXPECT_EQ(Frame(copy), f);

  // Read back in order, and at random.
  EXPECT_EQ(p.GetCommand(), 26u);
  EXPECT_EQ(p.GetData8(), 0x55u);
  EXPECT_EQ(p.GetData16(), 0x1234u);
  EXPECT_EQ(p.GetData24(), 0xABCDEFul);
  EXPECT_EQ(p.GetData32(), 0x89ABCDEFul);
  EXPECT_EQ(p.DataLeft(), 0);
  EXPECT_EQ(p.GetData8(), 0u) << "past the data: nothing of the checksum or beyond";
  // The offset counts from the start of the frame: three header bytes, the 0x55 at 3, then 0x34
  // and 0x12 at 4 and 5.
  EXPECT_EQ(p.Data16(4), 0x1234u);
  EXPECT_EQ(p.StreamCount(), 14u) << "random access leaves the cursor";
}

TEST(LinkPacketTest, TheLongestFrameFitsAndOneByteMoreIsRefused) {
  MorvuLinkPacket full(1, 10);
  for (int i = 0; i < MorvuLinkPacket::kMaxData; ++i) full.SetData8(static_cast<unsigned>(i));
  // Three header bytes, the data and one checksum byte make 128, which leaves 124 bytes for data
  // and a highest length of 126.
  EXPECT_EQ(Frame(full).size(), 128u);
  EXPECT_EQ(full.ErrorFlag(), 0);

  MorvuLinkPacket over(1, 10);
  for (int i = 0; i <= MorvuLinkPacket::kMaxData; ++i) over.SetData8(1);
  over.ComputeChecksum();
  EXPECT_NE(over.ErrorFlag(), 0);
}

TEST(LinkPacketTest, NamesOfTheCommands) {
  MorvuLink::InitNames();
  EXPECT_STREQ(MorvuLink::CommandName(0), "SCAN_ALL_SLAVES");
  EXPECT_STREQ(MorvuLink::CommandName(10), "SLAVE_STATUS");
  EXPECT_STREQ(MorvuLink::CommandName(63), "FLATTEN_PROJECT_FILES");
  // Of these codes only 38 has a name. 55 and 60 are gaps below the named 63, and the others lie
  // above it.
  for (int code : {38, 55, 60, 64, 65, 66, 255})
    EXPECT_EQ(std::string(MorvuLink::CommandName(code)),
              code == 38 ? "SYNKEN_BLINKEN" : "?UnknownMvlinkCmd?")
        << code;
}

TEST_F(LinkFrameTest, GoodFramesAreHandedOnOneAfterTheOther) {
  MorvuLinkPacket a(2, 9);
  a.SetData8(7);
  a.SetData8(1);
  MorvuLinkPacket b(0, 10);
  // The longest frame follows a short one with no reset between them, so the assembler has to
  // start afresh by itself.
  for (int i = 0; i < MorvuLinkPacket::kMaxData; ++i) b.SetData8(0xFF);
  std::vector<unsigned char> const fa = Frame(a), fb = Frame(b);
  std::vector<unsigned char> line = fa;
  line.insert(line.end(), fb.begin(), fb.end());
  Line(line);
  ASSERT_EQ(M_got.size(), 2u);
  EXPECT_EQ(M_got[0], fa);
  EXPECT_EQ(M_got[1], fb) << "a whole 128-byte frame";
  EXPECT_EQ(errors.Count(ErrorTimer::kChecksum) + errors.Count(ErrorTimer::kProtocol), 0u);
}

TEST_F(LinkFrameTest, BadFramesAreDroppedCountedAndTheNextGoodFrameRecovers) {
  MorvuLinkPacket good(1, 9);
  good.SetData8(1);
  good.SetData8(0);
  std::vector<unsigned char> const g = Frame(good);
  std::vector<unsigned char> badSum = g;
  // The good frame sums to 0x0F before its checksum 0xF1. Flipping the lowest bit gives 0xF0 and a
  // total of 0xFF instead of zero.
  badSum.back() ^= 0x01;
  // 0x7F is 127, one more than the highest length.
  std::vector<unsigned char> tooLong = {0x01, 0x09, 0x7F, 0x00};
  std::vector<unsigned char> noise = {0xFF, 0x42, 0x99, 0x08, 0x05, 0x10, 0x01, 0x70, 0x10};
  struct Case {
    char const* name;
    std::vector<unsigned char> bad;
    int kind;
  } const cases[] = {
      {"checksum", badSum, ErrorTimer::kChecksum},
      {"length above 126", tooLong, ErrorTimer::kProtocol},
      {"line noise", noise, -1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    M_got.clear();
    packet.Reset();
    // The error counts run on from case to case, so each case compares with its own starting
    // value. Noise has kind -1, as no particular counter is expected to rise.
    unsigned const before = c.kind >= 0 ? errors.Count(c.kind) : 0;
    std::vector<unsigned char> line = c.bad;
    // Two good frames: the first ends the error (the rephaser finds its
    // end), the second is assembled again.
    line.insert(line.end(), g.begin(), g.end());
    line.insert(line.end(), g.begin(), g.end());
    Line(line);
    if (c.kind >= 0) {
      EXPECT_GT(errors.Count(c.kind), before);
    }
    EXPECT_EQ(packet.ErrorFlag(), 0);
    ASSERT_FALSE(M_got.empty());
    EXPECT_EQ(M_got.back(), g);
    // The number of deliveries is left open; what matters is that no damaged frame gets through.
    for (auto const& f : M_got) EXPECT_EQ(f, g) << "nothing but the good frame";
  }
}

TEST_F(LinkFrameTest, NoiseWithoutAPlausibleHeaderStartsNoCandidate) {
  // Length bytes behind a command above 65 or a destination of 8 or more,
  // each followed by bytes that would complete a zero-sum frame.
  for (auto const& header : {std::vector<unsigned char>{0x01, 0x42, 0x02},
                             std::vector<unsigned char>{0x08, 0x05, 0x02}}) {
    rephaser.Reset();
    rephaser.AddByte(0xAA);
    for (unsigned char b : header) rephaser.AddByte(b);
    unsigned const sum = header[0] + header[1] + header[2];
    // The first header sums to 0x45, so 0xBB completes it. With a correct checksum, only the
    // header can be the reason for refusal.
    rephaser.AddByte(static_cast<unsigned char>(0x100 - (sum & 0xFF)));
    EXPECT_EQ(rephaser.InPhaseFlag(), 0);
  }
  rephaser.Reset();
  // The same shape with a valid command and destination is accepted, which shows that the refusals
  // above come from the header check.
  for (unsigned char b : {0xAA, 0x00, 0x05, 0x02, 0xF9}) rephaser.AddByte(b);
  EXPECT_NE(rephaser.InPhaseFlag(), 0) << "NOTHING to all is found";
}

TEST_F(LinkFrameTest, ALengthOfZeroIsAProtocolError) {
  // The length byte alone raises the error, as no length below 2 can cover itself and the
  // checksum.
  Line({0x01, 0x09, 0x00});
  EXPECT_NE(packet.ErrorFlag(), 0);
  EXPECT_EQ(errors.Count(ErrorTimer::kProtocol), 1u);
  EXPECT_TRUE(M_got.empty());
}

}  // namespace

}  // namespace morvu_link_packet_test
