// The edit parameter record: its 1416-byte image and text form round trip
// with every field set, the paste-point list, the filtered track masks, the
// undo copies and the record's own crossfade count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Drivers/audio/Audio.h"
#include "model/ControllerHooks.h"
#include "model/NPEData.h"
#include "tests/support/ModelFixture.h"

namespace edit_parameters_test {

namespace {

using Phys = ChannelMaskTemplate<PhysicalChannelMaskType>;

// Every field its own value.
NPEData Full() {
  NPEData n;
  n.FromTracks(Phys(0x000F0F, 0x800001));
  // The from positions need more than 32 bits and both words of the from mask are set, so a lost
  // upper half would show in the round trip.
  n.FromStart(SampleNumber(0x104000000LL));
  n.FromEnd(SampleNumber(0x104000300LL));
  n.FromRef(SampleNumber(0x104000100LL));
  n.ToTracks(Phys(0x00F000, 0x000002));
  n.ToStart(SampleNumber(0x4000800));
  n.LoopCount(-3);
  n.SlideTime(-4800);
  n.EditXfadeTime(25);
  n.EditXfadeCount(2400);
  n.EditMode(1);
  n.AddPoint(SampleNumber(0x4000010), 0);
  n.AddPoint(SampleNumber(0x4000020), 1);
  n.AddPoint(SampleNumber(0x123456789LL), 2);
  n.GainStart(-6);
  n.GainEnd(3);
  n.PunchXfadeTime(11);
  n.DonePunchXfadeTime(12);
  n.PlayXfadeTime(13);
  n.XfadeType(2);
  n.PitchChange(-7);
  return n;
}

int32_t Word(std::string const& image, std::size_t at) {
  uint32_t w = 0;
  // The bytes are taken from the highest down to build a little-endian word. The cast to unsigned
  // char keeps a byte such as 0xFD from being sign-extended over the others.
  for (int i = 3; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(image[at + i]);
  return static_cast<int32_t>(w);
}

// Records compared as their images.
bool Same(NPEData const& a, NPEData const& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class EditParameters : public modeltest::ModelTest {
 protected:
  void TearDown() override {
    // The hooks are global and one test installs its own, so they are removed before the next test
    // runs.
    SetControllerHooks(nullptr);
    ModelTest::TearDown();
  }
};

TEST_F(EditParameters, ImageAndTextRoundTripEveryField) {
  NPEData const full = Full();
  ASSERT_EQ((Save<BinaryFileStream>("NPE.BIN", 295, [&](FileStream* s) { return full.Write(s); })),
            0);
  std::string const file = HostFile("NPE.BIN");
  // One word precedes the image, the file version.
  ASSERT_EQ(file.size(), 4u + NPEData::kImageSize);
  std::string const image = file.substr(4);
  // The image is the file format: little-endian fields at fixed offsets.
  EXPECT_EQ(Word(image, 0), 0x000F0F);
  EXPECT_EQ(Word(image, 4), 0x800001);
  // The from start 0x104000000 is stored low word first: 0x04000000 at 8 and 1 at 12.
  EXPECT_EQ(Word(image, 8), 0x04000000);
  EXPECT_EQ(Word(image, 12), 1);
  EXPECT_EQ(Word(image, 48), -3);
  EXPECT_EQ(Word(image, 68), 3);
  EXPECT_EQ(Word(image, 72 + 2 * 8), 0x23456789);
  EXPECT_EQ(Word(image, 72 + 2 * 8 + 4), 1);
  // The points take 99 x 8 = 792 bytes from 72, so the types begin at 864, four bytes each; this
  // is the type of the second point.
  EXPECT_EQ(Word(image, 864 + 4), 1);
  EXPECT_EQ(Word(image, 1260), -6);
  EXPECT_EQ(Word(image, 1280), 2);
  EXPECT_EQ(Word(image, 1284), -7);

  NPEData binary;
  ASSERT_EQ(
      (Load<BinaryFileStream>("NPE.BIN", 295, [&](FileStream* s) { return binary.Read(s, 260); })),
      0);
  EXPECT_TRUE(Same(binary, full));

  ASSERT_EQ((Save<TextFileStream>("NPE.TXT", 295, [&](FileStream* s) { return full.Export(s); })),
            0);
  std::string const text = HostFile("NPE.TXT");
  EXPECT_NE(text.find("BEGIN=PastePoint"), std::string::npos);
  NPEData back;
  ASSERT_EQ((Load<TextFileStream>("NPE.TXT", 295, [&](FileStream* s) { return back.Import(s); })),
            0);
  EXPECT_TRUE(Same(back, full));
}

TEST_F(EditParameters, PastePoints) {
  NPEData n;
  n.AddPoint(SampleNumber(10), 0);
  n.AddPoint(SampleNumber(20), 1);
  n.AddPoint(SampleNumber(30), 2);
  EXPECT_EQ(n.IsPoint(SampleNumber(20), 1), 1);
  EXPECT_EQ(n.IsPoint(SampleNumber(20), 2), 0);
  n.DeletePoint(3);  // past the count
  EXPECT_EQ(n.PointCount(), 3);
  // Deleting a point moves the later ones down together with their types, so both arrays have to
  // shift by the same step.
  n.DeletePoint(0);
  ASSERT_EQ(n.PointCount(), 2);
  EXPECT_EQ(n.PastePoint(0).Sample(), 20);
  EXPECT_EQ(n.PasteType(0), 1);
  EXPECT_EQ(n.PastePoint(1).Sample(), 30);
  EXPECT_EQ(n.PasteType(1), 2);
  EXPECT_EQ(n.IsPoint(SampleNumber(10), 0), 0);

  // Reset(0) clears the points but keeps their count and the settings.
  n.LoopCount(4);
  n.Reset(0);
  EXPECT_EQ(n.PointCount(), 2);
  EXPECT_EQ(n.PastePoint(0).Sample(), 0);
  EXPECT_EQ(n.PasteType(1), 0);
  EXPECT_EQ(n.LoopCount(), 4);
  EXPECT_EQ(n.EditXfadeTime(), 5);

  NPEData full;
  // The list takes 99 points; one more is dropped, and neither the count nor the search sees it.
  for (int i = 0; i < NPEData::kMaxPoints; ++i) full.AddPoint(SampleNumber(i), 0);
  full.AddPoint(SampleNumber(1000), 1);
  EXPECT_EQ(full.PointCount(), 99);
  EXPECT_EQ(full.IsPoint(SampleNumber(1000), 1), 0);
}

TEST_F(EditParameters, MasksKeepOnlyValidTracksAndRefDelta) {
  static ControllerHooks const hooks = [] {
    ControllerHooks h;
    h.validTracks = [] { return Phys(0x0000FF, 0); };
    // Two channels a track.
    h.logical2Physical = [](ChannelMaskTemplate<LogicalChannelMaskType> m) {
      // Logical track t maps to physical 2t and 2t + 1, and the way back needs both of the pair,
      // so half a pair gives no logical track.
      Phys p;
      for (int t = 0; t < 24; ++t)
        if (m.Track(t)) p.SetTrack(2 * t), p.SetTrack(2 * t + 1);
      return p;
    };
    h.physical2Logical = [](Phys p) {
      ChannelMaskTemplate<LogicalChannelMaskType> m;
      for (int t = 0; t < 24; ++t)
        if (p.Track(2 * t) && p.Track(2 * t + 1)) m.SetTrack(t);
      return m;
    };
    return h;
  }();
  SetControllerHooks(&hooks);
  NPEData n;
  n.FromTracks(Phys(0x00FF0F, 1));
  // The getter filters by the valid tracks: 0xFF0F & 0xFF = 0x0F, and the second word has none
  // valid. Those four physical tracks are logical 0 and 1, hence 0x3.
  EXPECT_EQ(n.FromTracks().Mask(0), 0x0Fu);
  EXPECT_EQ(n.FromTracks().Mask(1), 0u);
  EXPECT_EQ(n.FromTracksLogical().Mask(0), 0x3u);
  n.ToTracksLogical(ChannelMaskTemplate<LogicalChannelMaskType>(0x5, 0));
  // Logical 0 and 2 become physical 0, 1, 4 and 5, which is 0x03 + 0x30 = 0x33.
  EXPECT_EQ(n.ToTracks().Mask(0), 0x33u);
  // The stored mask is written whole.
  std::string image(reinterpret_cast<char const*>(&n), sizeof n);
  EXPECT_EQ(Word(image, 0), 0x00FF0F);

  n.FromStart(SampleNumber(0x4001000));
  EXPECT_EQ(n.FromRefDelta().Sample(), 0);
  n.FromRef(SampleNumber(0x4001100));
  EXPECT_EQ(n.FromRefDelta().Sample(), 0x100);
}

TEST_F(EditParameters, UndoCopies) {
  NPEData system = Full();
  NPEData level;
  level.PitchChange(99);
  // A count of 150 is more than the list can hold. SaveUndo brings it down to 99 in the record
  // itself as well as in the copy.
  system.PointCount(150);
  system.SaveUndo(&level);
  EXPECT_EQ(system.PointCount(), 99);
  EXPECT_EQ(level.PointCount(), 99);
  EXPECT_EQ(level.PastePoint(2).Sample(), 0x123456789LL);
  EXPECT_EQ(level.PitchChange(), -7);
  EXPECT_EQ(level.SlideTime(), -4800);

  NPEData before = Full();
  NPEData after;
  after.LoopCount(8);
  after.AddPoint(SampleNumber(77), 2);
  // Both records are copied first, as the swap changes both and nothing else keeps their old
  // contents.
  NPEData const a = before, b = after;
  before.SwapUndo(&after);
  EXPECT_TRUE(Same(before, b));
  EXPECT_TRUE(Same(after, a));
  before.SwapUndo(nullptr);  // logged, nothing changes
  EXPECT_TRUE(Same(before, b));
}

// The record's own conversion, on the DSP board's grid of 16.
TEST_F(EditParameters, RecordCrossfadeCount) {
  struct Grid : Audio {
    SampleNumber EditBoundary(SampleNumber s, int) const override {
      return SampleNumber(s.Sample() - s.Sample() % 16);
    }
  } grid;
  struct Case {
    int ms;
    long rate;
    int time, count;
  } const cases[] = {
      {5, 48000, 5, 192},  // (5 / 2) x 48 = 96 samples a side
      {12000, 48000, 9999, 2 * 239952},
      {-4, 48000, 0, 0},
      {1, 44100, 1, 0},  // no minimum here
  };
  for (Case const& c : cases) {
    // The cases hold the time to 0 to 9999 ms, halve it as an integer, turn it into samples for
    // one side and double that. For 12000: 9999 / 2 = 4999, x 48 = 239952, already a multiple of
    // 16. For 1: 1 / 2 = 0, so the count is 0.
    NPEData n;
    n.XfadeTime(c.ms, c.rate);
    EXPECT_EQ(n.EditXfadeTime(), c.time) << c.ms;
    EXPECT_EQ(n.EditXfadeCount(), c.count) << c.ms;
  }
}

}  // namespace

}  // namespace edit_parameters_test
