// The MIDI parser over whole byte streams: what comes out, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Drivers/midi/MIDIParser.h"

namespace {

// Each completed message as text: "90 3c 40", or "sysex f0 .. f7 sum=n".
std::vector<std::string> Feed(MIDIParser& p, std::vector<unsigned char> const& bytes) {
  std::vector<std::string> out;
  for (unsigned char b : bytes) {
    MIDIMessage m;
    m.SetByte1(0xEE);  // untouched fields of a real-time message show as ee
    m.SetByte2(0xEE);
    if (!p.Parse(b, &m)) continue;
    char s[64];
    if (m.GetStatus() == 0xF0) {
      std::string t = "sysex";
      for (int i = 0; i < p.SysEx().GetLength(); ++i) {
        std::snprintf(s, sizeof s, " %02x", p.SysEx().GetData()[i]);
        t += s;
      }
      t += " sum=" + std::to_string(p.SysEx().GetSum());
      out.push_back(t);
    } else if (m.GetLength() == 1 || m.GetStatus() >= 0xF8 || m.GetStatus() == 0xF6) {
      std::snprintf(s, sizeof s, "%02x", m.GetStatus());
      out.push_back(s);
    } else if (m.GetLength() == 2) {
      std::snprintf(s, sizeof s, "%02x %02x", m.GetStatus(), m.GetByte1());
      out.push_back(s);
    } else {
      std::snprintf(s, sizeof s, "%02x %02x %02x", m.GetStatus(), m.GetByte1(), m.GetByte2());
      out.push_back(s);
    }
  }
  return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(MIDIParserTest, LengthTables) {
  struct Case {
    unsigned char status;
    int length;
  } const cases[] = {{0x00, 0}, {0x7F, 0},  {0x80, 3}, {0x9F, 3}, {0xB0, 3}, {0xC5, 2}, {0xD0, 2},
                     {0xE0, 3}, {0xF0, -1}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 0}, {0xF6, 1},
                     {0xF7, 0}, {0xF8, 1},  {0xFD, 0}, {0xFE, 1}, {0xFF, 1}};
  for (auto const& c : cases)
    EXPECT_EQ(MIDI::GetMessageLength(c.status), c.length) << int(c.status);
}

// Time code as a receiver gets it: quarter frames, a full frame, machine
// control, clock bytes in the middle of everything, running status.
TEST(MIDIParserTest, TimeCodeAndMachineControlStream) {
  MIDIParser p(384);
  std::vector<unsigned char> const stream = {
      0xF1, 0x00, 0xF1, 0x11, 0xF8, 0xF1, 0x22,  // quarter frames, a clock between
      0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0xF8, 0x03, 0x04, 0xF7,  // full frame
      0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7,                                // MMC play
      0x90, 0x3C, 0x40, 0x3C, 0x00,  // note on, then by running status
      0x90, 0x3C, 0xF8, 0x40,        // a clock inside a message
      0xF1, 0x37, 0x38,              // a second data byte after a quarter frame is dropped
      0xF2, 0x10, 0x20, 0x11, 0x21,  // song position keeps running status
      0xF3, 0x07, 0x08,              // so does song select
      0xC3, 0x05, 0x06,              // program change, running status
  };
  EXPECT_EQ(Feed(p, stream),
            (V{"f1 00", "f1 11", "f8", "f1 22", "f8", "sysex f0 7f 7f 01 01 21 02 03 04 f7 sum=298",
               "sysex f0 7f 7f 06 02 f7 sum=262", "90 3c 40", "90 3c 00", "f8", "90 3c 40", "f1 37",
               "f2 10 20", "f2 11 21", "f3 07", "f3 08", "c3 05", "c3 06"}));
}

TEST(MIDIParserTest, CutAndStrayBytesProduceNothing) {
  MIDIParser p(384);
  // Data bytes while idle, an end-of-exclusive outside one, undefined statuses.
  EXPECT_EQ(Feed(p, {0x01, 0x02, 0xF7, 0xF4, 0x10, 0xFD, 0x11}), V{});
  // A note cut by a new status: the first is lost, the second completes.
  EXPECT_EQ(Feed(p, {0x90, 0x3C, 0xB0, 0x07, 0x64}), V{"b0 07 64"});
  // An undefined status ends running status.
  EXPECT_EQ(Feed(p, {0x90, 0x3C, 0x40, 0xF5, 0x3C, 0x40}), V{"90 3c 40"});
  // An exclusive cut by a status byte never reports; the next one starts clean.
  EXPECT_EQ(Feed(p, {0xF0, 0x7F, 0x01, 0x80, 0x40, 0x00, 0xF7, 0xF0, 0x05, 0xF7}),
            (V{"80 40 00", "sysex f0 05 f7 sum=5"}));
  // Tune request and active sensing behave like real-time bytes.
  EXPECT_EQ(Feed(p, {0xF6, 0xFE}), (V{"f6", "fe"}));
}

TEST(MIDIParserTest, LongExclusiveKeepsItsFirstBytes) {
  MIDIParser p(4);
  EXPECT_EQ(Feed(p, {0xF0, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7}), V{"sysex f0 01 02 03 sum=15"});
  SystemExclusive none(0);
  none.PutByte(1);
  EXPECT_EQ(none.GetLength(), 0);
}
