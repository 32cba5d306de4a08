// What the boards engine sends the audio board for routing, the 2-channel
// digital slots, solo, zoom solo, audio mute, crossfades and the sample
// format: an audio board that keeps every command it is given.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "engine/QD6IO.h"
#include "engine/RealQD6B.h"
#include "file/filelib/records/FileSystem.h"

namespace real_qd6_b_routing_test {

namespace {

using PhysMask = QD6::PhysMask;

class SeenAudio : public Audio {
 public:
  SampleNumber EditBoundary(SampleNumber s, int) const override {
    return SampleNumber((s.Sample() + 31) / 32 * 32);  // up to a grid of 32
  }
  int IORouting(int* in, int* out) override {
    std::copy(in, in + 24, inputs.begin());
    std::copy(out, out + 28, outputs.begin());
    ++routings;
    return 0;
  }
  int Arm(SampleNumber at, Mask record, Mask monitor, Mask audible) override {
    arms.push_back({at.Sample(), record, monitor, audible});
    return 0;
  }
  int XfadeTime(unsigned long a, unsigned long b, unsigned long c, unsigned long d, unsigned long e,
                unsigned long f) override {
    xfades = {a, b, c, d, e, f};
    return 0;
  }
  struct ArmSent {
    long long at;
    Mask record, monitor, audible;
  };
  std::array<int, 24> inputs{};
  std::array<int, 28> outputs{};
  int routings = 0;
  std::vector<ArmSent> arms;
  std::array<unsigned long, 6> xfades{};
};

// The song and preferences the hooks answer for.
struct Settings {
  int tracksPerLogical = 1;
  int logicalTracks = 48;
  int digital[4] = {-1, -1, -1, -1};  // in L, in R, out L, out R
  int soloZoomAudio = 0;
  int trackSolo = 0;
};
Settings settings;

class RealQD6BRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = Settings();
    byteRatio = FileSystem::ByteRatio();
    QD6::ioHooks = QD6IOHooks();
    QD6::ioHooks.inputRouting = [](int t) { return 23 - t; };
    QD6::ioHooks.outputRouting = [](int o) { return o; };
    QD6::ioHooks.numLogicalTracks = [] { return settings.logicalTracks; };
    QD6::ioHooks.aesTracks = [](int* a, int* b, int* c, int* d) {
      *a = settings.digital[0], *b = settings.digital[1];
      *c = settings.digital[2], *d = settings.digital[3];
    };
    QD6::ioHooks.soloZoomAudio = [] { return settings.soloZoomAudio; };
    QD6::ioHooks.trackSoloFlag = [] { return settings.trackSolo; };
    QD6::TracksPerLogicalTrackSource([] { return settings.tracksPerLogical; });
    engine.InstalledTracksMask(PhysMask(0xFFFFFF, 0));  // one board
  }
  void TearDown() override {
    QD6::ioHooks = QD6IOHooks();
    QD6::TracksPerLogicalTrackSource(nullptr);
    FileSystem::ByteRatio(byteRatio);
  }
  SeenAudio audio;  // theAudio while it lives
  RealQD6B engine;
  int byteRatio = 2;
};

}  // namespace

TEST_F(RealQD6BRoutingTest, DigitalSlotsFollowTheChannelsOfALogicalTrack) {
  struct Case {
    int perLogical, routing, inL, inR, outL, outR;
    std::array<int, 4> in, out;
  } const cases[] = {
      {1, 0x02, 3, 4, 5, 6, {3, 4, -1, -1}, {5, 6, -1, -1}},
      // The 2-channel input disabled: nothing comes from it.
      {1, 0x00, 3, 4, 5, 6, {-1, -1, -1, -1}, {5, 6, -1, -1}},
      {2, 0x02, 1, 3, 2, 0, {2, 3, 6, 7}, {4, 5, 0, 1}},
      // Four channels a track: the left channel only, on four tracks.
      {4, 0x02, 2, 5, 1, 3, {8, 9, 10, 11}, {4, 5, 6, 7}},
      // A track past the logical tracks is unassigned.
      {1, 0x02, 48, 2, 60, 7, {-1, 2, -1, -1}, {-1, 7, -1, -1}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "per=" << c.perLogical << " routing=" << c.routing);
    settings.tracksPerLogical = c.perLogical;
    settings.digital[0] = c.inL, settings.digital[1] = c.inR;
    settings.digital[2] = c.outL, settings.digital[3] = c.outR;
    int const before = audio.routings;
    EXPECT_EQ(engine.SetDigitalRouting(c.routing), 0);
    EXPECT_EQ(audio.routings, before + 1);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(engine.DigitalInTrack(k), c.in[k]) << k;
      EXPECT_EQ(engine.DigitalOutTrack(k), c.out[k]) << k;
      EXPECT_EQ(audio.outputs[24 + k], c.out[k]) << k;
    }
    // The song's input routing, with the digital slots over it.
    for (int t = 0; t < 24; ++t) {
      int expected = 23 - t;
      for (int k = 0; k < 4; ++k)
        if (c.in[k] == t) expected = 24 + k;
      EXPECT_EQ(audio.inputs[t], expected) << t;
    }
  }
}

TEST_F(RealQD6BRoutingTest, CrossfadesBecomeSamplesOnTheEditGridAndSpaceTheArms) {
  engine.SetXfadeTime(10, 5, 0);
  // 10 ms at 48 kHz: 480; 5 ms: 240; nothing: the least crossfade of 80,
  // on the grid.
  EXPECT_EQ(engine.XfadePlaySamples(), 480u);
  EXPECT_EQ(engine.XfadeRecStartSamples(), 256u);
  EXPECT_EQ(engine.XfadeRecStopSamples(), 96u);
  EXPECT_EQ(audio.xfades, (std::array<unsigned long, 6>{480, 480, 256, 256, 96, 96}));
  EXPECT_EQ(engine.MinArmSysTime(), 20001);  // twice the play crossfade, microseconds
  engine.SetXfadeTime(0, 0, 0);
  EXPECT_EQ(audio.xfades, (std::array<unsigned long, 6>{96, 96, 96, 96, 96, 96}));
}

TEST_F(RealQD6BRoutingTest, WhatIsHeardFollowsSoloMuteAndZoomSolo) {
  PhysMask const solo(0x0F, 0);
  engine.SetTrackSolo(solo);
  ASSERT_EQ(audio.arms.size(), 1u);
  EXPECT_EQ(audio.arms[0].audible, solo);

  // Muting silences playback; monitored inputs would stay heard.
  engine.MuteAudio(1);
  ASSERT_EQ(audio.arms.size(), 2u);
  EXPECT_TRUE(audio.arms[1].audible.IsZero());
  engine.MuteAudio(1);
  EXPECT_EQ(audio.arms.size(), 2u) << "the same value sends nothing";
  engine.MuteAudio(0);
  ASSERT_EQ(audio.arms.size(), 3u);
  EXPECT_EQ(audio.arms[2].audible, solo);

  // Zoom solo is heard only with its preference.
  PhysMask const zoom(0x30, 0);
  engine.SetZoomTrackSolo(zoom, 1);
  EXPECT_EQ(audio.arms.size(), 3u);
  EXPECT_EQ(engine.ZoomSoloMask(), zoom);
  settings.soloZoomAudio = 1;
  engine.SetZoomTrackSolo(zoom, 1);
  ASSERT_EQ(audio.arms.size(), 4u);
  EXPECT_EQ(audio.arms[3].audible, zoom);
  // Off again: the track solo when it is on, else every track.
  settings.trackSolo = 1;
  engine.SetZoomTrackSolo(zoom, 0);
  EXPECT_EQ(audio.arms.back().audible, solo);
  settings.trackSolo = 0;
  engine.SetZoomTrackSolo(zoom, 0);
  EXPECT_EQ(audio.arms.back().audible, engine.InstalledAudioTracksMask());
}

TEST_F(RealQD6BRoutingTest, AudioFormatSetsTheSampleWidthAndRefusesCompressed) {
  struct Case {
    int asked, kept, ratio, bits;
  } const cases[] = {{2, 2, 3, 24}, {1, 0, 2, 16}, {0, 0, 2, 16}};
  for (Case const& c : cases) {
    EXPECT_EQ(engine.SetAudioFormat(c.asked), 0);
    EXPECT_EQ(engine.AudioFormat(), c.kept) << c.asked;
    EXPECT_EQ(FileSystem::ByteRatio(), c.ratio) << c.asked;
    EXPECT_EQ(audio.SampleSize(), c.bits) << c.asked;
  }
}

}  // namespace real_qd6_b_routing_test
