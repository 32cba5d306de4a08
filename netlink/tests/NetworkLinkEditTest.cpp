// EDIT_SLAVES: copy, cut, paste and erase between the marks on the tracks a
// master names, the edit-range checks and the paste's track counts.
#include <gtest/gtest.h>

#include "model/Clipboard.h"
#include "model/LocatePoint.h"
#include "model/NPEData.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "netlink/tests/NetworkLinkFixture.h"

namespace netlinktest {
namespace {

using controltest::At;

constexpr unsigned long kEditSlaves = 51;

class NetworkLinkEditTest : public GrantedLinkTest {
 protected:
  long Edit(Bytes const& payload) { return TimedCommand(kEditSlaves, payload); }
  long long ClipLength() { return controller->System()->Clip()->Length().Sample(); }
};

TEST_F(NetworkLinkEditTest, IsInvalidEditChecksTheRangeAgainstTheCrossfade) {
  SampleNumber const in = At(1), out = At(2), fade(48000);
  struct Case {
    SampleNumber in, out, fade;
    int type;
    int code;
  } const cases[] = {
      {SampleNumber::Invalid(), out, fade, 0, 37},
      {in, SampleNumber::Invalid(), fade, 0, 38},
      {out, in, fade, 0, 39},
      {in, in, SampleNumber(0), 1, 39},
      {in, out, fade, 0, 40},
      {in, At(2.5), fade, 2, 41},
      {in, At(1.001), fade, 1, 0},
      {in, At(3.1), fade, 2, 0},
      {in, At(2.1), fade, 0, 0},
  };
  for (Case const& c : cases)
    EXPECT_EQ(link->IsInvalidEdit(c.in, c.out, c.fade, c.type), c.code)
        << c.in.Sample() << " " << c.out.Sample() << " type " << c.type;
}

// A clipboard of one second on tracks 1 and 2, as a copy leaves it.
void TwoTrackClip(Controller* c) {
  Clipboard* clip = c->System()->Clip();
  clip->Reset(SampleNumber(48000));
  clip->SourceSampleRate(static_cast<int>(c->Song()->SampleRate()));
  clip->SourceAudioFormat(c->Song()->AudioFormat());
  for (int t = 0; t < 2; ++t) {
    auto* list = new RegionList(10);
    list->AddTail(
        new Region(SampleNumber(0), FileID(0x100 + t), SampleNumber(0), SampleNumber(48000)), 1);
    clip->List(t, list);
  }
}

TEST_F(NetworkLinkEditTest, APasteNeedsAMultipleOfTheClipsTracksAndAMatchingClip) {
  TwoTrackClip(controller);
  EXPECT_EQ(Edit({2, 0x07, 0, 0, 0}), 42) << "three tracks for a two-track clip";
  EXPECT_EQ(Lines("MNC COMMAND ERROR: 02 tracks required"), 1);
  EXPECT_EQ(controller->Song()->Point(-4), nullptr) << "the temporary point is gone";
  // Four tracks pass every check and reach the edit itself, which this
  // machine without an audio disk refuses for want of space.
  EXPECT_EQ(Edit({2, 0x0F, 0, 0, 0}), 32);
  EXPECT_EQ(Lines("MNC COMMAND ERROR: No disk space, can't paste (EDIT_SLAVES)"), 1);
  EXPECT_EQ(controller->System()->NPE()->ToTracksLogical().Mask(0), 0xFu);
  EXPECT_EQ(controller->System()->NPE()->EditMode(), 0);
  EXPECT_EQ(controller->Song()->Point(-4), nullptr);
  // The second word of the mask comes before the mode.
  EXPECT_EQ(Edit({2, 0x03, 0, 0, 0x03, 0, 0, 1}), 32);
  EXPECT_EQ(controller->System()->NPE()->ToTracksLogical().Mask(1), 0x3u);
  EXPECT_EQ(controller->System()->NPE()->EditMode(), 1);

  controller->System()->Clip()->SourceSampleRate(44100);
  EXPECT_EQ(Edit({2, 0x03, 0, 0, 0}), 36) << "another rate";
  controller->System()->Clip()->SourceAudioFormat(2);
  EXPECT_EQ(Edit({2, 0x03, 0, 0, 0}), 35) << "another format";
}

TEST_F(NetworkLinkEditTest, RefusalsLeaveTheClipboardAndTheSongAlone) {
  struct Case {
    char const* what;
    Bytes payload;
    long code;
  } const cases[] = {
      {"no operation", {}, 4},
      {"no mask", {0}, 4},
      {"operation 4", {4, 1, 0, 0}, 28},
      {"copy of no track", {0, 0, 0, 0}, 31},
      {"erase of no track", {3, 0, 0, 0}, 31},
      {"copy without an in-point", {0, 1, 0, 0}, 37},
      {"cut without an in-point", {1, 1, 0, 0}, 37},
      {"paste without a mode", {2, 1, 0, 0}, 4},
      {"paste of an empty clipboard", {2, 1, 0, 0, 0}, 33},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(Edit(c.payload), c.code) << c.what;
    EXPECT_EQ(ClipLength(), 0) << c.what;
  }
  controller->MarkIn(At(1));
  EXPECT_EQ(Edit({3, 1, 0, 0}), 38) << "erase without an out-point";
  EXPECT_EQ(ClipLength(), 0);
  // Mode 2 is refused and the temporary point goes too.
  controller->Song()->AddPoint(new LocatePoint(At(1), -4, ""));
  ASSERT_NE(controller->Song()->Point(-4), nullptr);
  EXPECT_EQ(Edit({2, 1, 0, 0, 2}), 29);
  EXPECT_EQ(controller->Song()->Point(-4), nullptr);
}

}  // namespace
}  // namespace netlinktest
