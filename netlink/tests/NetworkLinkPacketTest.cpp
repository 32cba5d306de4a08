// The MNCP packet: its wire layout, checksum, readers and writers, the
// version rule, the command names and the datagram decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "netlink/NetworkLinkPacket.h"
#include "tests/support/MncpWire.h"
#include "tests/support/CaptureDevice.h"

namespace network_link_packet_test {
namespace {

using mncptest::Bytes;
using mncptest::Wire;

// The packet is 15 header bytes, then the data, then one checksum byte, with multi-byte fields
// stored low byte first. The eight data bytes here make a length of 9 and a packet of 24 bytes.
// Wire() is given the command as the plain number 1, so renumbering kSlaveAck would fail this test
// too.
TEST(NetworkLinkPacketTest, ABuiltPacketIsTheWireLayoutWithAChecksumThatSumsToZero) {
  NetworkLinkPacket p(0x05, mncp::kSlaveAck, 0xBEEF);
  p.SetData8(3);
  p.SetData32(0x11223344);
  p.SetData24(0x123456);
  p.ComputeChecksum();
  Bytes const expected = Wire(0x05, 1, {3, 0x44, 0x33, 0x22, 0x11, 0x56, 0x34, 0x12}, 0, 0xBEEF);
  ASSERT_EQ(p.PacketSize(), static_cast<int>(expected.size()));
  EXPECT_EQ(Bytes(p.Data(), p.Data() + p.PacketSize()), expected);
  unsigned char const first = p.Data()[p.PacketSize() - 1];
  // The second pass has to leave the old checksum byte out of its sum: counting it in, the sum
  // would already be zero and the byte would turn into 0.
  p.ComputeChecksum();
  EXPECT_EQ(p.Data()[p.PacketSize() - 1], first) << "computing it again changes nothing";

  NetworkLinkPacket empty(0, mncp::kPollSlaves, 0);
  empty.ComputeChecksum();
  // The length counts the checksum byte, so it is 1 even without data: 15 + 1 = 16 bytes in all.
  EXPECT_EQ(empty.Length(), 1u);
  EXPECT_EQ(empty.PacketSize(), 16);
  EXPECT_FALSE(empty.MoreBytes());
}

// The reads share one cursor, so their order and widths must match how the data was laid out: 3
// bytes, 4 bytes, then 1. MoreBytes() turns false while the checksum is still unread, which lets a
// handler loop on it without taking the checksum for data.
TEST(NetworkLinkPacketTest, ReadersTakeLittleEndianFieldsAndStopAtTheChecksum) {
  Bytes const wire = Wire(0xFF, mncp::kEnterTime, {0x56, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 9});
  NetworkLinkPacket p;
  ASSERT_EQ(p.Decode(wire.data(), wire.size(), nullptr), NetworkLinkPacket::kComplete);
  EXPECT_TRUE(p.IsBroadcast());
  EXPECT_EQ(p.Command(), static_cast<unsigned long>(mncp::kEnterTime));
  EXPECT_EQ(p.GetData24(), 0x123456u);
  EXPECT_EQ(p.GetData32(), 0x12345678u);
  EXPECT_TRUE(p.MoreBytes());
  EXPECT_EQ(p.GetData8(), 9);
  EXPECT_FALSE(p.MoreBytes()) << "only the checksum is left";
}

TEST(NetworkLinkPacketTest, WritersStopBeforeTheChecksumByteOfAFullBuffer) {
  NetworkLinkPacket p(0, mncp::kSlaveReturnData, 0);
  // kMaxLength is 1475 and includes the checksum, hence one byte less for data.
  std::vector<unsigned char> block(NetworkLinkPacket::kMaxLength - 1, 0xAA);
  p.SetData(block.data(), static_cast<int>(block.size()));
  EXPECT_FALSE(p.ErrorFlag()) << "1474 payload bytes fit";
  p.SetData8(1);
  EXPECT_TRUE(p.ErrorFlag()) << "one more does not";
  p.ComputeChecksum();
  // The refused byte did not grow the packet: 15 + 1474 + 1 fills the buffer exactly, and the
  // checksum still had its place.
  EXPECT_EQ(p.PacketSize(), NetworkLinkPacket::kBufferSize);
  NetworkLinkPacket q;
  q.Length(NetworkLinkPacket::kMaxLength + 1);
  EXPECT_TRUE(q.ErrorFlag());
  EXPECT_EQ(q.Length(), 0u) << "a length that does not fit is not stored";
}

// The rule works on major * 100 + minor and ignores the build: 1.8 gives 108 and passes even with
// build 99, while 1.9 gives 109, 0.99 gives 99 and 2.0 gives 200, all outside.
TEST(NetworkLinkPacketTest, VersionsOneHundredToOneHundredEightAreAccepted) {
  struct Case {
    unsigned major, minor, build;
    bool ok;
  } const cases[] = {{1, 8, 0, true},   {1, 8, 99, true}, {1, 0, 7, true},   {1, 9, 0, false},
                     {0, 99, 0, false}, {2, 0, 0, false}, {1, 255, 0, false}};
  for (Case const& c : cases)
    EXPECT_EQ(mncp::VersionCompatible(c.major, c.minor, c.build), c.ok)
        << c.major << "." << c.minor << "." << c.build;
}

TEST(NetworkLinkPacketTest, CommandNames) {
  EXPECT_STREQ(mncp::CommandName(0), "SCAN_ALL_SLAVES");
  EXPECT_STREQ(mncp::CommandName(10), "MORVULINK");
  EXPECT_STREQ(mncp::CommandName(36), "SLAVE_RETURN_DATA");
  EXPECT_STREQ(mncp::CommandName(86), "WAV_HEADER");
  // One past the highest number checked above: an unknown command still yields a printable string.
  EXPECT_STREQ(mncp::CommandName(87), "?UnknownNlinkCmd?");
}

// Every datagram is one packet: anything but exactly one packet with a good
// checksum is refused.
TEST(NetworkLinkPacketTest, TheDecoderTakesExactlyOnePacketADatagram) {
  // 17 bytes: 15 of header, one of data and the checksum. The length field sits at offsets 11 to
  // 14, low byte first, and holds 2.
  Bytes const good = Wire(1, mncp::kPlay, {1});
  Bytes shortened(good.begin(), good.end() - 1);
  Bytes longer = good;
  longer.push_back(0);
  Bytes zeroLength = good;
  zeroLength[11] = 0;
  Bytes hugeLength = good;
  hugeLength[12] = 0x06;  // 0x602 bytes: more than a buffer
  // All zeros, so its length field is 0 as well; kOverlong is expected because the datagram's size
  // is judged before that field.
  Bytes overlong(2000, 0);
  Bytes header(good.begin(), good.begin() + 15);
  struct Case {
    char const* what;
    Bytes bytes;
    NetworkLinkPacket::Outcome outcome;
  } const cases[] = {
      {"the packet", good, NetworkLinkPacket::kComplete},
      {"its last byte cut", shortened, NetworkLinkPacket::kTruncated},
      {"the header alone", header, NetworkLinkPacket::kTruncated},
      {"nothing", {}, NetworkLinkPacket::kTruncated},
      {"one byte more", longer, NetworkLinkPacket::kExcessBytes},
      {"length 0", zeroLength, NetworkLinkPacket::kBadLength},
      {"a length past the buffer", hugeLength, NetworkLinkPacket::kBadLength},
      {"a datagram larger than a packet", overlong, NetworkLinkPacket::kOverlong},
  };
  for (Case const& c : cases) {
    NetworkLinkPacket p;
    EXPECT_EQ(p.Decode(c.bytes.data(), c.bytes.size(), nullptr), c.outcome) << c.what;
    EXPECT_EQ(p.ErrorFlag(), c.outcome != NetworkLinkPacket::kComplete) << c.what;
  }
  // Any single byte changed breaks the sum.
  for (size_t i = 0; i < good.size(); ++i) {
    if (i >= 11 && i <= 14) continue;  // the length: refused as such
    Bytes flipped = good;
    // Flipping this bit moves the byte sum by 16 either way, so it can't come out as zero modulo
    // 256. The checksum byte itself is among those flipped.
    flipped[i] ^= 0x10;
    NetworkLinkPacket p;
    EXPECT_EQ(p.Decode(flipped.data(), flipped.size(), nullptr), NetworkLinkPacket::kBadChecksum)
        << "byte " << i;
  }
}

// The assembler's lines: a finished packet under the debug switch, and a
// byte past the packet's end as a protocol fault whatever the switch.
TEST(NetworkLinkPacketTest, TheAssemblerLogsTheFinishedPacketAndEveryByteTooMany) {
  testsupport::CaptureDevice* log = testsupport::NewCaptureDevice();
  RTXDebug::DebugDevice(log);
  Bytes wire = Wire(1, mncp::kPlay, {1});
  unsigned sum = 0;
  // Summed before the extra byte is added, since the line is logged at the 17th byte. The log
  // shows the whole sum, not just its low byte, which is zero.
  for (unsigned char b : wire) sum += b;
  wire.push_back(0x5A);
  for (int debug : {1, 0}) {
    SCOPED_TRACE(debug);
    log->Clear();
    MORVU_MNCDebug3Flag = debug;
    NetworkLinkPacket p;
    p.SetData(wire.data(), static_cast<int>(wire.size()), 1);
    int finished = 0;
    // Only the byte that completes the packet returns 1; the surplus 0x5A adds nothing to the
    // count.
    for (unsigned char b : wire) finished += p.AddByte(b, nullptr);
    EXPECT_EQ(finished, 1);
    char line[160];
    std::snprintf(line, sizeof line,
                  "NetworkLinkPacket::AddByte():  Finished receiving packet!! recCount=17 "
                  "datasize=17 checkSum=%04x (%04u)",
                  sum, sum);
    // The switch value doubles as the expected count: one line when on, none when off.
    EXPECT_EQ(log->Count(line), debug) << log->Text();
    EXPECT_EQ(log->Count("Protocol 5aH"), 1) << log->Text();
  }
  // The switch and the debug device are global, so both are put back for the tests that follow.
  // The checks above are all EXPECTs, so a failure still gets here.
  MORVU_MNCDebug3Flag = 0;
  RTXDebug::DebugDevice(nullptr);
}

TEST(NetworkLinkPacketTest, ACopyKeepsTheBytesAndThePeer) {
  Bytes const wire = Wire(2, mncp::kRecallLoc, {4});
  NetworkLinkPacket p;
  ASSERT_EQ(p.Decode(wire.data(), wire.size(), nullptr), NetworkLinkPacket::kComplete);
  p.Peer(0x0100007F, 4000);
  // Moves the read cursor off its start, so that the StreamCount() comparison below would notice a
  // copy that begins reading afresh.
  p.GetData8();
  NetworkLinkPacket const copy(p);
  EXPECT_EQ(Bytes(copy.Data(), copy.Data() + copy.PacketSize()), wire);
  EXPECT_EQ(copy.PeerAddress(), 0x0100007Fu);
  EXPECT_EQ(copy.PeerPort(), 4000);
  EXPECT_EQ(copy.StreamCount(), p.StreamCount());
}

}  // namespace

}  // namespace network_link_packet_test
