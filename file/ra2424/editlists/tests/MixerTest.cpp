// Edit lists rendered through the mixer and writer threads into a new
// Broadcast-WAV file, read back with libsndfile and checked sample for
// sample: event offsets and lengths, overlapping events on the two
// sub-tracks, clipping, gain changes, reversed ranges and the 24-to-16-bit
// dither.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "file/ra2424/editlists/MixHandler.h"
#include "file/ra2424/editlists/SoundEvent.h"
#include "tests/support/EventListTrack.h"
#include "file/ra2424/editlists/tests/RenderTest.h"

namespace {

struct MixerTest : RenderTest {};

// Not a rising line but values scattered over the 24-bit range, so that a sample read from a
// neighbouring position shows up. The cast to long comes before the subtraction, which would wrap
// around in unsigned arithmetic. With scale 1 the values fill the range, so an offset needs a
// larger scale to stay inside it.
std::vector<long> Ramp(size_t n, long scale, long offset = 0) {
  std::vector<long> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = (static_cast<long>((i * 2654435761u) % 16777216u) - 8388608) / scale + offset;
  return v;
}

// The cast drops the fraction toward zero, and the limits are applied after it, so v must fit in a
// long.
long Clip(double v) {
  long x = static_cast<long>(v);
  return x > 8388607 ? 8388607 : (x < -8388608 ? -8388608 : x);
}

TEST_F(MixerTest, EventsRenderSampleForSampleThroughTheThreeThreads) {
  std::vector<long> const a = Ramp(8000, 1), b = Ramp(3000, 3, 17);
  std::vector<long> const high(600, 6000000), low(600, -6000000);
  std::vector<long> const a16 = Ramp(2000, 1), b16 = Ramp(2000, 2);
  // A 16-bit file holds no low byte, so the expected values lose it before they are written and
  // compared. The division rounds toward zero: -300 becomes -256.
  auto to16 = [](std::vector<long> v) {
    for (long& x : v) x = x / 256 * 256;
    return v;
  };
  std::vector<long> const c16 = to16(a16), d16 = to16(b16);
  SoundData* A = Source(a, kFileTypeWAV_24);
  SoundData* B = Source(b, kFileTypeWAV_24);
  SoundData* H = Source(high, kFileTypeWAV_24);
  SoundData* L = Source(low, kFileTypeWAV_24);
  SoundData* C = Source(c16, kFileTypeWAV_16);
  SoundData* D = Source(d16, kFileTypeWAV_16);
  // Equal initial and final gains and no ramps give an event one constant level from end to end.
  auto user = [](SoundData* s, long long offset, unsigned long n, float gain = 1.0f) {
    auto* e = new UserSoundEvent(s, offset, n, 0, 0, 0, 0);
    e->SetInitGain(gain);
    e->SetFinalGain(gain);
    return e;
  };

  // build fills the two sub-tracks, and expect gives the value wanted at output sample k on the
  // 24-bit scale, for 16-bit targets too. chunk is the length of the ranges the render is asked
  // for.
  struct Case {
    const char* what;
    std::function<void(EventListTrack&)> build;
    FileTypeEnum target;
    long long total;
    unsigned long chunk;
    bool reverse;
    std::function<long(size_t)> expect;
  };
  std::vector<Case> const cases = {
      {"offsets and lengths, ranges across event boundaries",
       [&](EventListTrack& t) {
         // The events end at 100 + 300 + 50 + 200 = 650, so the last 50 of the 700 samples must
         // come out as zeros. Ranges of 256 break at 256 and 512, inside each of the two sounds.
         t.sub[0].Append(new SilenceEvent(100));
         t.sub[0].Append(user(A, 5000, 300));
         t.sub[0].Append(new SilenceEvent(50));
         t.sub[0].Append(user(B, 0, 200));
       },
       kFileTypeWAV_24, 700, 256, false,
       [&](size_t k) -> long {
         if (k >= 100 && k < 400) return a[5000 + k - 100];
         if (k >= 450 && k < 650) return b[k - 450];
         return 0;
       }},
      {"a list that starts late and a second sub-track over it",
       [&](EventListTrack& t) {
         t.sub[0].SetStartTime(40);
         t.sub[0].Append(user(A, 0, 500));
         t.sub[1].SetStartTime(240);
         t.sub[1].Append(user(B, 100, 200, 0.5f));
       },
       kFileTypeWAV_24, 600, 100, false,
       [&](size_t k) -> long {
         double v = 0;
         if (k >= 40 && k < 540) v = Clip(a[k - 40]);
         // The second sub-track starts at 240 and reads its source from 100, so k = 240 takes
         // b[100]. It adds to what the first layer left, and the sum is limited again.
         if (k >= 240 && k < 440) v = Clip(v + b[100 + k - 240] * 0.5);
         return static_cast<long>(v);
       }},
      {"overlapping events clip at full scale, 24-bit",
       [&](EventListTrack& t) {
         // Sub-track 0 holds high then low, changing at 300; sub-track 1 holds silence, high from
         // 150 and low from 450. The sums are 6000000, 12000000, 0 and -12000000, and the second
         // and fourth are limited.
         t.sub[0].Append(user(H, 0, 300));
         t.sub[0].Append(user(L, 0, 300));
         t.sub[1].Append(new SilenceEvent(150));
         t.sub[1].Append(user(H, 0, 300));
         t.sub[1].Append(user(L, 0, 150));
       },
       kFileTypeWAV_24, 600, 128, false,
       [&](size_t k) -> long {
         if (k < 150) return 6000000;
         if (k < 300) return 8388607;
         if (k < 450) return 0;
         return -8388608;
       }},
      {"overlapping 16-bit events: the second adds to what the first left, clipped",
       [&](EventListTrack& t) {
         t.sub[0].Append(user(C, 0, 1000, 1.5f));
         t.sub[1].Append(new SilenceEvent(300));
         t.sub[1].Append(user(D, 50, 700, 0.7f));
       },
       kFileTypeWAV_16, 1000, 333, false,
       [&](size_t k) -> long {
         // The first layer is cut to 16 bits before the second is added, so rounding happens
         // twice. The shift rounds down: 256 * 1.5 = 384 becomes 256, and -384 becomes -512. The
         // gains stay float constants, since 0.7 as a double is a different number from 0.7f.
         long v = Clip(static_cast<double>(c16[k]) * 1.5f) >> 8 << 8;
         if (k >= 300)
           v = Clip(static_cast<double>(d16[50 + k - 300]) * 0.7f + static_cast<double>(v)) >>
               8 << 8;
         return v;
       }},
      {"a gain pair inside the range takes over at its sample, slopes step per sample",
       [&](EventListTrack& t) {
         t.sub[0].Append(user(A, 0, 400));
         // Each entry is a start, a gain and a slope per sample. One range covers all 400 samples,
         // so the changes at 150 and 300 both fall inside it.
         t.gains[0] = {{0, 1.0f, 0}, {150, 0.5f, 0}, {300, 0.0f, 0.01f}};
       },
       kFileTypeWAV_24, 400, 400, false,
       [&](size_t k) -> long {
         if (k < 150) return a[k];
         if (k < 300) return static_cast<long>(a[k] * 0.5f);
         float g = 0.0f;
         // The slope is summed step by step, because repeated float additions do not give the same
         // bits as one multiplication and the comparison is exact.
         for (size_t i = 300; i < k; ++i) g += 0.01f;
         return static_cast<long>(static_cast<double>(a[k]) * g);
       }},
      {"reversed: the range from its last sample to its first",
       [&](EventListTrack& t) {
         t.sub[0].Append(user(A, 1000, 200));
         t.sub[0].Append(user(B, 0, 100));
       },
       kFileTypeWAV_24, 300, 300, true,
       [&](size_t k) -> long {
         // k = 0 takes b[99], k = 100 the last sample of the first event, a[1199], and k = 299 its
         // first, a[1000].
         size_t const j = 299 - k;
         return j < 200 ? a[1000 + j] : b[j - 200];
       }},
      {"silence only writes zeros of the target's size",
       [&](EventListTrack& t) { t.sub[0].Append(new SilenceEvent(500)); }, kFileTypeWAV_16, 500,
       200, false, [](size_t) -> long { return 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventListTrack track;
    c.build(track);
    std::vector<long> const got = Render(track, c.target, c.total, c.chunk, c.reverse);
    // The length must agree before the loop, which indexes both the output and, through expect,
    // the sources by k.
    ASSERT_EQ(got.size(), static_cast<size_t>(c.total));
    for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], c.expect(k)) << "sample " << k;
  }
}

// The gain the mixer applies at each sample: node values where a node
// stands, the slope added per sample in between.
std::vector<float> Gains(size_t n, std::vector<GainPoint> nodes) {
  std::vector<float> g(n);
  float gain = 0, slope = 0;
  size_t next = 0;
  for (size_t k = 0; k < n; ++k) {
    // Nodes must be sorted and have distinct starts that are not negative. One whose start has
    // gone by is never matched and holds back those after it; one at n or later has no effect.
    if (next < nodes.size() && nodes[next].start == static_cast<long long>(k)) {
      gain = nodes[next].gain;
      slope = nodes[next].slope;
      ++next;
    }
    g[k] = gain;
    gain += slope;
    // Rounding in the repeated sums can carry a fade-out just below zero, which would turn the
    // signal over; the gain is held at 0 instead.
    if (!(gain > 0.0f)) gain = 0;
  }
  return g;
}

TEST_F(MixerTest, OneEditListSplitIntoSubTracksRendersItsCrossfades) {
  std::vector<long> const a = Ramp(2000, 1), b = Ramp(2000, 2, 5);
  SoundData* A = Source(a, kFileTypeWAV_24);
  SoundData* B = Source(b, kFileTypeWAV_24);

  // Events without ramps, gaps of silence: one layer.
  {
    SoundEventList list;
    list.Append(new SilenceEvent(100));
    list.Append(new UserSoundEvent(A, 1500, 300, 0, 0, 0, 0));
    list.Append(new SilenceEvent(50));
    list.Append(new UserSoundEvent(B, 0, 200, 0, 0, 0, 0));
    PlayListTrack track(&list);
    EXPECT_EQ(track.play.GetSubtrack(1)->GetEventList()->Size(), 0);
    std::vector<long> const got = Render(track, kFileTypeWAV_24, 700, 128);
    ASSERT_EQ(got.size(), 700u);
    for (size_t k = 0; k < got.size(); ++k) {
      long const expect =
          k >= 100 && k < 400 ? a[1500 + k - 100] : (k >= 450 && k < 650 ? b[k - 450] : 0);
      ASSERT_EQ(got[k], expect) << k;
    }
  }
  // A crossfade of 100 samples centred on the cut at 400: the first event
  // fades out on sub-track 0 while the second fades in on sub-track 1.
  {
    SoundEventList list;
    // The fade-out has 50 of its 100 samples inside the event, so it runs from 350 to 450 and
    // reads 50 samples of A past the cut.
    list.Append(new UserSoundEvent(A, 0, 400, 0, 100, 0, 50));
    list.Append(new UserSoundEvent(B, 1000, 400, 100, 0, 50, 0));
    PlayListTrack track(&list);
    ASSERT_EQ(track.play.GetSubtrack(1)->GetEventList()->Size(), 2);  // silence, then the event
    std::vector<long> const got = Render(track, kFileTypeWAV_24, 800, 800);
    ASSERT_EQ(got.size(), 800u);
    std::vector<float> const g0 = Gains(800, {{0, 1.0f, 0}, {350, 1.0f, -1.0f / 100}, {450, 0, 0}});
    std::vector<float> const g1 = Gains(800, {{350, 0, 1.0f / 100}, {450, 1.0f, 0}, {800, 0, 0}});
    for (size_t k = 0; k < got.size(); ++k) {
      long v = k < 450 ? Clip(static_cast<double>(a[k]) * g0[k]) : 0;
      // The fade-in starts 50 samples ahead of the event, so k = 350 reads b[950] and the cut at
      // 400 falls on b[1000].
      if (k >= 350)
        v = Clip(static_cast<double>(b[950 + k - 350]) * g1[k] + static_cast<double>(v));
      ASSERT_EQ(got[k], v) << k;
    }
    // Backwards, the gains run down the same ramps from the other end: a
    // node's reverse value takes over one sample below it, so inside the
    // ramps the two directions may differ by one slope step on each layer
    // (1/100 of full scale each), elsewhere by the last bits of the sums.
    std::vector<long> const back = Render(track, kFileTypeWAV_24, 800, 800, true);
    ASSERT_EQ(back.size(), 800u);
    for (size_t k = 0; k < back.size(); ++k) {
      size_t const at = 799 - k;
      // The wide tolerance is one gain step of full scale for each of two layers plus a tenth,
      // about 184549, and it starts and ends 10 samples outside the ramps.
      double const slack = at >= 340 && at < 460 ? 8388608 / 100.0 * 2.2 : 64;
      ASSERT_NEAR(back[k], got[at], slack) << at;
    }
  }
  // A third layer is cut at its head to where the earlier layer ends, or
  // dropped when both layers outlast it.
  {
    SoundEventList list;
    // With trap offsets of 0 a ramp lies wholly outside its event. The first fade-out starts at
    // the event's end, 300, and lasts 400 samples; the last event starts at 700 and its fade-in
    // reaches back 350.
    list.Append(new UserSoundEvent(A, 0, 300, 0, 400, 0, 0));    // sounds to 700
    list.Append(new UserSoundEvent(B, 0, 300, 0, 100, 0, 0));    // 300 to 700
    list.Append(new UserSoundEvent(A, 500, 100, 250, 0, 0, 0));  // 350 to 600: dropped
    list.Append(new UserSoundEvent(B, 500, 500, 350, 0, 0, 0));  // 350 to 1200: cut at 700
    PlayListTrack track(&list);
    SoundEventList* s0 = track.play.GetSubtrack(0)->GetEventList();
    SoundEventList* s1 = track.play.GetSubtrack(1)->GetEventList();
    ASSERT_EQ(s0->Size(), 2);
    ASSERT_EQ(s1->Size(), 2);
    SoundEvent* cut = s0->TailEvent();
    EXPECT_EQ(s0->GetNumSamples(), 1200);
    // The whole fade-in is cut away here, which leaves the event's own 500 samples from 700 to
    // 1200.
    EXPECT_EQ(cut->GetNumSamples(), 500u);
    EXPECT_EQ(cut->GetEventOffset(), 500);  // at 700 it reads on where the whole event would
  }
}

TEST_F(MixerTest, WriteErrorsOnTheTargetAreReportedAndTheRenderGoesOn) {
  SoundData* A = Source(Ramp(1000, 1), kFileTypeWAV_24);
  EventListTrack track;
  track.sub[0].Append(new UserSoundEvent(A, 0, 1000, 0, 0, 0, 0));
  SoundData* target = SoundDataCreator::NewUserSoundData(kFileTypeWAV_24, kProject, kVolume,
                                                         const_cast<char*>("full"), 0, 0);
  // The target has to outlive both handlers, so the test holds a reference until its last check.
  target->vIncRefCount();
  fx.volume->failWrites = true;
  ::testing::internal::CaptureStderr();
  {
    MixHandler handler;
    for (long long at = 0; at < 1000; at += 250) handler.DoMix(at, 250, target, &track, 0);
    // Mixing and writing run on other threads. The block count and the captured text are complete
    // once this returns, and the failed blocks are counted as well: four ranges of 250.
    handler.WaitForCompletion();
    EXPECT_EQ(handler.GetMixer()->GetWriter()->GetBlocksWritten(), 4u);
  }
  std::string const out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("ERROR: Write Error on Backup"), std::string::npos);
  EXPECT_EQ(target->GetSoundDataLength(), 0);
  // The failure changes from writes that fail to a volume without room, which must give its own
  // message.
  fx.volume->failWrites = false;
  fx.volume->available = 0;
  ::testing::internal::CaptureStderr();
  {
    MixHandler handler;
    handler.DoMix(0, 250, target, &track, 0);
    handler.WaitForCompletion();
  }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("ERROR: Out of Disk Space for Backup"),
            std::string::npos);
  EXPECT_EQ(target->GetSoundDataLength(), 0);
  target->vDecRefCount();
}

TEST_F(MixerTest, TwentyFourBitSourcesAreDitheredIntoSixteenBitTargets) {
  std::vector<long> const a = Ramp(4000, 1);
  SoundData* A = Source(a, kFileTypeWAV_24);
  EventListTrack track;
  track.sub[0].Append(new UserSoundEvent(A, 0, 4000, 0, 0, 0, 0));
  std::vector<long> const got = Render(track, kFileTypeWAV_16, 4000, 1000);
  ASSERT_EQ(got.size(), 4000u);
  int up = 0;
  for (size_t k = 0; k < got.size(); ++k) {
    // The output is the even code at or below the sample, or the next one up: 0x1234 and 0x1235
    // for 0x123456. The nine bits below the even code decide how often the upper one is due, and
    // scattered values make that about half of 4000.
    long const even = (a[k] >> 8) & ~1L;
    ASSERT_TRUE(got[k] >> 8 == even || got[k] >> 8 == even + 1) << k;
    up += got[k] >> 8 == even + 1;
  }
  // The upper code about as often as the low bits ask for it.
  EXPECT_GT(up, 1500);
  EXPECT_LT(up, 2500);

  // The generator's words: two calls per word, the upper bytes first.
  Dither24To16 d1, d2;
  for (int i = 0; i < 100; ++i) {
    unsigned long const n = d1.GenNumber();
    ASSERT_LE(n, 510u);
    ASSERT_EQ(n, d2.GenNumber());  // the same sequence on every run
  }
  Dither24To16 d;
  long const r = d.Dither(0x123456);
  EXPECT_TRUE(r == 0x1234 || r == 0x1235);
  unsigned char buf[2];
  MrExtent::SetSampValInBuff(buf, 0x123456, 2, false);
  // Here the low byte is dropped without dither and the lower half of the code is stored first.
  // The -1 below must give 0xFFFF, so the value is rounded down and not toward zero.
  EXPECT_EQ(buf[0] | buf[1] << 8, 0x1234);
  MrExtent::SetSampValInBuff(buf, -1, 2, false);
  EXPECT_EQ(buf[0] | buf[1] << 8, 0xFFFF);
}

}  // namespace
