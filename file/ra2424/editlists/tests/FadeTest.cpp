// Ramps and crossfades: the repair of overlapping ramps, of fades that reach
// past a silence or a splice, the crossfade events that rendered events
// hold, the fade curves; then fades and crossfades rendered through the play
// list, the mixer and the writer and read back with libsndfile, sample by
// sample against the gains the envelope's nodes define.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/MrPlayList.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEvent.h"
#include "tests/support/EventListTrack.h"
#include "file/ra2424/editlists/tests/RenderTest.h"

namespace {

// The test holds one reference on the sound; each event takes its own and gives it back when it is
// destroyed. TearDown wants a count of exactly 1 before it lets go, so a test must have destroyed
// its events and lists by then. The million samples leave room on both sides of an event for ramps
// that read past its ends.
struct FadeTest : ::testing::Test {
  void SetUp() override {
    sound->vIncRefCount();
    sound->SetSoundDataLength(1000000);
  }
  void TearDown() override {
    EXPECT_EQ(sound->GetRefCount(), 1) << "an event kept or lost a reference";
    sound->vDecRefCount();
  }
  UserSoundData* sound = new UserSoundData(nullptr, kSample16Bit, kSoundNative);

  // The arguments pair each ramp with its trap offset, while the constructor takes both ramps
  // first and then both offsets. A trap offset is the part of the ramp that lies inside the event:
  // a fade-in of 480 with offset 240 starts 240 samples ahead of the event and ends 240 samples
  // into it. The caller must delete the event or append it to a list.
  UserSoundEvent* Event(long long offset, unsigned long n, unsigned long ru, unsigned long ruTrap,
                        unsigned long rd, unsigned long rdTrap) {
    return new UserSoundEvent(sound, offset, n, ru, rd, ruTrap, rdTrap);
  }
};

// "S<n>" or "U<n>@<offset> in<ramp>,<trap> out<ramp>,<trap>".
std::string Describe(SoundEventList* l) {
  std::string out;
  for (SoundEvent* e = l->HeadEvent(); e; e = e->GetNextEvent()) {
    if (!out.empty()) out += " | ";
    if (e->IsSilence()) {
      out += "S" + std::to_string(e->GetNumSamples());
      continue;
    }
    out += "U" + std::to_string(e->GetNumSamples()) + "@" + std::to_string(e->GetEventOffset()) +
           " in" + std::to_string(e->GetRampUp()) + "," + std::to_string(e->GetRUTrapOffset()) +
           " out" + std::to_string(e->GetRampDown()) + "," + std::to_string(e->GetRDTrapOffset());
  }
  return out;
}

// In the first case the ramps reach 240 samples in from each end of a 400-sample event, 80 too
// many, so each loses 40 and they meet at 200: 440 long with 200 inside. The third case has 300
// too many, shared roughly by ramp length, 1000 to 600, as 188 and 112. The offset falls by what
// the fade-in lost, and the event's length stays.
TEST_F(FadeTest, OverlappingRampsAreCutWhereTheyMeet) {
  struct Case {
    const char* what;
    unsigned long n, ru, ruTrap, rd, rdTrap;
    float g0, g1;
    unsigned long wantRu, wantRuTrap, wantRd, wantRdTrap;
    long long wantOffset;
    // The level at which the cut ramps meet, taken over by both gains: 440 / 480 when 440 of the
    // fade-in's 480 samples are left. A negative value says that the repair must leave both gains
    // as they were.
    float wantGain;
  } const cases[] = {
      {"default fades on a 400-sample event", 400, 480, 240, 480, 240, 1, 1, 440, 200, 440, 200,
       9960, 440.0f / 480},
      {"silent gains meet at 0.0001 of the peak", 400, 480, 240, 480, 240, 0, 0, 440, 200, 440, 200,
       9960, 0.0001f * 440 / 480},
      {"the longer fade-in sets the peak from the initial gain", 500, 1000, 500, 600, 300, 0.8f,
       0.5f, 812, 312, 488, 188, 9812, 812 * 0.8f / 1000},
      {"a fade-out longer than the data, no fade-in: the level is the peak", 100, 0, 0, 500, 300, 1,
       1, 0, 0, 300, 100, 10000, 1.0f},
      {"ramps that fit are left alone", 2000, 480, 240, 480, 240, 0.5f, 0.7f, 480, 240, 480, 240,
       10000, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserSoundEvent* e = Event(10000, c.n, c.ru, c.ruTrap, c.rd, c.rdTrap);
    e->SetInitGain(c.g0);
    e->SetFinalGain(c.g1);
    e->CheckAndFixEvent();
    EXPECT_EQ(e->GetRampUp(), c.wantRu);
    EXPECT_EQ(e->GetRUTrapOffset(), c.wantRuTrap);
    EXPECT_EQ(e->GetRampDown(), c.wantRd);
    EXPECT_EQ(e->GetRDTrapOffset(), c.wantRdTrap);
    EXPECT_EQ(e->GetEventOffset(), c.wantOffset);
    EXPECT_EQ(e->GetNumSamples(), c.n);
    EXPECT_FALSE(e->NeedsFixing());
    if (c.wantGain >= 0) {
      // A computed gain may differ in its last bits, so it is compared with a float tolerance;
      // gains the repair has no business with must match exactly.
      EXPECT_FLOAT_EQ(e->GetInitGain(), c.wantGain);
      EXPECT_FLOAT_EQ(e->GetFinalGain(), c.wantGain);
    } else {
      EXPECT_EQ(e->GetInitGain(), c.g0);
      EXPECT_EQ(e->GetFinalGain(), c.g1);
    }
    delete e;
  }
}

TEST_F(FadeTest, WholeListRepairAbsorbsShortSilencesAndMarksUnmatchedSplices) {
  struct Case {
    const char* what;
    std::function<void(SoundEventList&)> build;
    bool canBefore;
    std::string want;
  };
  // Shorter than the fixture's sound, so that one case can end its first event 100 samples before
  // the sound does: 98900 + 1000 = 99900.
  sound->SetSoundDataLength(100000);
  std::vector<Case> const cases = {
      {"default splice behind a leading silence: unchanged",
       [&](SoundEventList& l) {
         l.Append(new SilenceEvent(240));
         l.Append(Event(10000, 1000, 480, 240, 480, 240));
         l.Append(Event(20000, 1000, 480, 240, 480, 240));
       },
       true, "S240 | U1000@10000 in480,240 out480,240 | U1000@20000 in480,240 out480,240"},
      {"a 100-sample silence is absorbed into one centred crossfade",
       [&](SoundEventList& l) {
         // Each fade needs 240 samples beyond its event, more than the gap holds. Each event grows
         // by half the silence to 1050, the second one's offset moves back to 19950, and the ramps
         // become 480 + 100 = 580 with 240 + 50 = 290 inside.
         l.Append(Event(10000, 1000, 0, 0, 480, 240));
         l.Append(new SilenceEvent(100));
         l.Append(Event(20000, 1000, 480, 240, 0, 0));
       },
       false, "U1050@10000 in0,0 out580,290 | U1050@19950 in580,290 out0,0"},
      {"a 101-sample silence: 50 and 51",
       [&](SoundEventList& l) {
         // The odd sample goes to the second event. The offsets 290 and 291 add up to the ramp
         // length 581, so both ramps still cover the same span.
         l.Append(Event(10000, 1000, 0, 0, 480, 240));
         l.Append(new SilenceEvent(101));
         l.Append(Event(20000, 1000, 480, 240, 0, 0));
       },
       false, "U1050@10000 in0,0 out581,290 | U1051@19949 in581,291 out0,0"},
      {"a 1,000-sample silence holds both fades",
       [&](SoundEventList& l) {
         l.Append(Event(10000, 1000, 0, 0, 480, 240));
         l.Append(new SilenceEvent(1000));
         l.Append(Event(20000, 1000, 480, 240, 0, 0));
       },
       true, "U1000@10000 in0,0 out480,240 | S1000 | U1000@20000 in480,240 out0,0"},
      {"fade-in at the list start loses what lies before it",
       [&](SoundEventList& l) { l.Append(Event(10000, 1000, 480, 240, 0, 0)); }, true,
       "U1000@10000 in240,240 out0,0"},
      {"behind a 100-sample lead it keeps 100 before the start",
       [&](SoundEventList& l) {
         // Of the 240 samples that the fade-in reaches ahead of its event, 100 fit in the lead:
         // 100 + 240 = 340.
         l.Append(new SilenceEvent(100));
         l.Append(Event(10000, 1000, 480, 240, 0, 0));
       },
       false, "S100 | U1000@10000 in340,240 out0,0"},
      {"a trailing silence shorter than the fade-out tail is lengthened",
       [&](SoundEventList& l) {
         // The fade-out runs 480 - 240 = 240 samples past its event, so the silence grows from 100
         // to 240 and the list from 1100 to 1240 samples.
         l.Append(Event(10000, 1000, 0, 0, 480, 240));
         l.Append(new SilenceEvent(100));
       },
       false, "U1000@10000 in0,0 out480,240 | S240"},
      {"a splice onto sound without anything before it: an empty silence marks it",
       [&](SoundEventList& l) {
         // The second event starts at sample 0 of the sound and has nothing to play ahead of the
         // cut. The fade-out must then end at the cut and keeps the 240 samples inside its event.
         l.Append(Event(10000, 1000, 0, 0, 480, 240));
         l.Append(Event(0, 1000, 0, 0, 0, 0));
       },
       false, "U1000@10000 in0,0 out240,240 | S0 | U1000@0 in0,0 out0,0"},
      {"too little sound after the first event: each fade takes half the silence",
       [&](SoundEventList& l) {
         // Absorbing the silence would make the first event sound until 98900 + 1050 + 290 =
         // 100240, past the 100000 samples there are. The silence therefore stays, and each fade
         // gets 240 + 50 = 290.
         l.Append(Event(100000 - 1100, 1000, 0, 0, 480, 240));
         l.Append(new SilenceEvent(100));
         l.Append(Event(20000, 1000, 480, 240, 0, 0));
       },
       false, "U1000@98900 in0,0 out290,240 | S100 | U1000@20000 in290,240 out0,0"},
      {"adjacent silences merge first",
       [&](SoundEventList& l) {
         l.Append(Event(10000, 1000, 0, 0, 480, 240));
         l.Append(new SilenceEvent(600));
         l.Append(new SilenceEvent(400));
         l.Append(Event(20000, 1000, 480, 240, 0, 0));
       },
       true, "U1000@10000 in0,0 out480,240 | S1000 | U1000@20000 in480,240 out0,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundEventList l;
    c.build(l);
    SampleLength const total = l.GetNumSamples();
    // A true answer here does not mean that the repair has nothing to do: the lone fade-in at the
    // list start passes the check at 480 samples and still comes out at 240.
    EXPECT_EQ(l.CanCrossFadeToDisk(), c.canBefore);
    l.ForceCrossFadeToDisk();
    EXPECT_EQ(Describe(&l), c.want);
    // The one case that may change the total is recognised by a word in its label, so rewording
    // that label changes what is checked.
    if (std::string(c.what).find("lengthened") == std::string::npos) {
      EXPECT_EQ(l.GetNumSamples(), total);
    }
    EXPECT_TRUE(l.CanCrossFadeToDisk()) << "a repaired list fits";
  }
  // With the flag, a silence already spanned exactly by both fades stays.
  for (unsigned char flag : {0, 1}) {
    SoundEventList l;
    l.SetCanXFadeWithSilInMiddle(flag);
    // Each fade reaches 580 - 240 = 340 samples past its event, over the 100 of silence and 240
    // into the neighbour, so both span 760 to 1340 on the list. The absorbed form covers the same
    // span, from 1050 - 290 = 760.
    l.Append(Event(10000, 1000, 0, 0, 580, 240));
    l.Append(new SilenceEvent(100));
    l.Append(Event(20000, 1000, 580, 240, 0, 0));
    l.ForceCrossFadeToDisk();
    EXPECT_EQ(Describe(&l),
              flag ? "U1000@10000 in0,0 out580,240 | S100 | U1000@20000 in580,240 out0,0"
                   : "U1050@10000 in0,0 out580,290 | U1050@19950 in580,290 out0,0")
        << int(flag);
  }
}

TEST_F(FadeTest, RenderedEventsDropCrossfadeEntriesThatNoLongerFit) {
  auto* x = new XFadeSoundEvent(sound, 500, 480);
  auto* y = new XFadeSoundEvent(sound, 900, 480);
  // These references belong to the test and keep both entries alive after the events have dropped
  // them, so their counts can still be read.
  x->vIncRefCount();
  y->vIncRefCount();
  EXPECT_EQ(x->GetFadeType(), kFadeIn);
  EXPECT_EQ(x->GetRampUp() + x->GetRampDown(), 0u);
  {
    RenderedSoundEvent e(sound, 10000, 2000, 480, 480, 240, 240, x, y);
    EXPECT_EQ(x->GetRefCount(), 2);
    e.SetRampUp(480);  // the same length keeps it
    EXPECT_EQ(e.GetRUEntry(), x);
    SoundEvent* whole = e.Copy();
    EXPECT_NE(dynamic_cast<RenderedSoundEvent*>(whole), nullptr);
    EXPECT_EQ(static_cast<UserSoundEvent*>(whole)->GetRUEntry(), x);
    EXPECT_EQ(static_cast<UserSoundEvent*>(whole)->GetRDEntry(), y);
    // The second half of the 2000 samples still ends where the event ends, so it keeps y.
    SoundEvent* tail = e.Duplicate(1000, 1000);  // a new cut at its head
    EXPECT_EQ(static_cast<UserSoundEvent*>(tail)->GetRUEntry(), nullptr);
    EXPECT_EQ(static_cast<UserSoundEvent*>(tail)->GetRDEntry(), y);
    SoundEvent* middle = e.Duplicate(500, 500);  // neither kept: a user event
    EXPECT_EQ(dynamic_cast<RenderedSoundEvent*>(middle), nullptr);
    // x is held by the test, e and whole; y is held by those three and by tail.
    EXPECT_EQ(x->GetRefCount(), 3);
    EXPECT_EQ(y->GetRefCount(), 4);
    delete whole;
    delete tail;
    delete middle;
    // An entry belongs to one ramp length and one cut: 400 instead of 480, or an end moved by a
    // single sample, makes the event release it.
    e.SetRampUp(400);
    EXPECT_EQ(e.GetRUEntry(), nullptr);
    EXPECT_EQ(x->GetRefCount(), 1);
    e.SetNumSamples(1999);
    EXPECT_EQ(e.GetRDEntry(), nullptr);
    EXPECT_EQ(y->GetRefCount(), 1);
  }
  // A splice whose two sides hold one crossfade keeps it as type 2; a
  // fade over a long silence is a fade-out or fade-in.
  {
    SoundEventList l;
    l.Append(new RenderedSoundEvent(sound, 10000, 1000, 0, 480, 0, 240, nullptr, x));
    l.Append(new RenderedSoundEvent(sound, 20000, 1000, 480, 480, 240, 240, x, y));
    l.Append(new SilenceEvent(1000));
    // The test takes no reference on z. It lives through the event that holds it, so it may be
    // read just while this list exists.
    auto* z = new XFadeSoundEvent(sound, 100, 480);
    l.Append(new RenderedSoundEvent(sound, 30000, 1000, 480, 0, 240, 0, z, nullptr));
    l.FixFadeTypes();
    EXPECT_EQ(x->GetFadeType(), kCrossFade);
    EXPECT_EQ(y->GetFadeType(), kFadeOut);
    EXPECT_EQ(z->GetFadeType(), kFadeIn);
    EXPECT_EQ(x->GetRefCount(), 3);
    // The repair keeps entries that agree and the types that fit them.
    l.ForceCrossFadeToDisk();
    // The casts are unchecked and rely on the list's order: the second and the last entries are
    // user events, the silence stands third.
    auto* second = static_cast<UserSoundEvent*>(l.HeadEvent()->GetNextEvent());
    EXPECT_EQ(second->GetRUEntry(), x);
    EXPECT_EQ(second->GetRDEntry(), y);
    EXPECT_EQ(static_cast<UserSoundEvent*>(l.TailEvent())->GetRUEntry(), z);
  }
  // Entries that do not agree across a splice are dropped on both sides.
  {
    SoundEventList l;
    // Ramps and offsets match across this splice; the entries alone differ, x against y.
    l.Append(new RenderedSoundEvent(sound, 10000, 1000, 0, 480, 0, 240, nullptr, x));
    l.Append(new RenderedSoundEvent(sound, 20000, 1000, 480, 0, 240, 0, y, nullptr));
    l.ForceCrossFadeToDisk();
    EXPECT_EQ(static_cast<UserSoundEvent*>(l.HeadEvent())->GetRDEntry(), nullptr);
    EXPECT_EQ(static_cast<UserSoundEvent*>(l.TailEvent())->GetRUEntry(), nullptr);
  }
  EXPECT_EQ(x->GetRefCount(), 1);
  EXPECT_EQ(y->GetRefCount(), 1);
  x->vDecRefCount();
  y->vDecRefCount();
}

TEST(FadeCurveTest, ShapesMapPositionToFactor) {
  struct Case {
    FadeShape shape;
    std::function<double(double)> curve;
  } const cases[] = {
      {kFadeMildExponential, [](double x) { return std::pow(x, 4); }},
      {kFadeExtremeExponential, [](double x) { return std::pow(x, 8); }},
      {kFadeMildLogarithmic, [](double x) { return 1 - std::pow(1 - x, 4); }},
      {kFadeExtremeLogarithmic, [](double x) { return 1 - std::pow(1 - x, 8); }},
  };
  for (const Case& c : cases) {
    GainFunction const f = MapFadeShapeToFunc(c.shape);
    ASSERT_NE(f, nullptr) << c.shape;
    // 1/64 has an exact binary value, so the loop lands on 1.0 itself and both ends of each curve
    // are tested.
    for (double x = 0; x <= 1.0; x += 1.0 / 64)
      EXPECT_NEAR(f(static_cast<float>(x)), c.curve(x), 2e-7) << c.shape << " at " << x;
  }
  // A straight line has no function, and RampGain relies on this null to take its linear branch.
  EXPECT_EQ(MapFadeShapeToFunc(kFadeLinear), nullptr);
  EXPECT_EQ(MapFadeShapeToFunc(7), nullptr);
}

// ---- rendered -------------------------------------------------------------------

// The gain the envelope gives a ramp of length R at k samples into it: a
// straight line, or, for a shaped ramp longer than 1,024 samples, the
// curve's value at min(R / 1024, 50) + 1 evenly spaced points (whole
// samples) joined by straight lines, the last carried on to the ramp's end.
double RampGain(FadeShape shape, unsigned long R, unsigned long k, bool down) {
  // k must be below R, which also keeps the divisions by R away from zero.
  GainFunction const f = MapFadeShapeToFunc(shape);
  // A falling ramp is the rising curve read from its far end, f(1 - x), and not 1 - f(x): a mild
  // exponential fade-out stands at 0.0625 halfway, where the other form would give 0.9375.
  auto curve = [&](double x) {
    return down ? f(static_cast<float>(1 - x)) : f(static_cast<float>(x));
  };
  if (!f || R <= 1024) return down ? 1.0 - static_cast<double>(k) / R : static_cast<double>(k) / R;
  // For R = 10240 this gives 11 points, 930 samples apart, which cover 10230 samples. The last 10
  // would fall on index 11, so the index is held at 10 and they continue the last line. For R =
  // 60000 the cap applies: 51 points, 1176 apart.
  unsigned long const n = std::min(R / 1024, 50ul) + 1, step = R / n;
  unsigned long i = std::min(k / step, n - 1);
  double const x0 = static_cast<double>(i * step) / R, x1 = static_cast<double>((i + 1) * step) / R;
  double const v0 = i == 0 ? (down ? 1.0 : 0.0) : curve(x0);
  return v0 + (curve(x1) - v0) * static_cast<double>(k - i * step) / step;
}

struct FadeRenderTest : RenderTest {};

// A 16-bit output against the exact level: the target keeps the level
// rounded down, each layer written to it once; one step either way is the
// float stepping of the gain along a ramp.
void ExpectLevel(long got24, double want, int layers, long long k) {
  // Samples are read back on the 24-bit scale, where a 16-bit step is 256. An exact level of
  // 1500.6 allows 1499 to 1501 with one layer, and 1498 as well with two.
  double const got = got24 / 256.0;
  double const floorWant = std::floor(want);
  // A failed ASSERT returns from this helper alone; the caller's loop goes on to the next sample.
  ASSERT_LE(got, floorWant + 1) << "sample " << k << ", exact " << want;
  ASSERT_GE(got, floorWant - layers) << "sample " << k << ", exact " << want;
}

TEST_F(FadeRenderTest, EveryShapeAndLengthRendersItsGainsSampleBySample) {
  long const level = 4000;  // 16-bit
  unsigned long const plateau = 700;
  // 480 stays a straight line under any shape, 1025 is the shortest ramp that follows a curve,
  // 10240 uses 11 points, and 60000 reaches the limit on points.
  unsigned long const lengths[] = {480, 1025, 10240, 60000};
  for (FadeShape shape = 0; shape <= 4; ++shape)
    for (unsigned long R : lengths) {
      SCOPED_TRACE("shape " + std::to_string(shape) + ", length " + std::to_string(R));
      unsigned long const N = 2 * R + plateau;
      SoundData* src = Source(std::vector<long>(N, level * 256), kFileTypeWAV_16);
      SoundEventList list;
      // Trap offsets equal to the ramp lengths put both ramps wholly inside the event, with the
      // plateau between them, so no repair is needed and nothing outside the source is read.
      auto* e = new UserSoundEvent(src, 0, N, R, R, R, R);
      e->SetRampUpShape(shape);
      e->SetRampDownShape(shape);
      list.Append(e);
      PlayListTrack track(&list);
      std::vector<long> const got = Render(track, kFileTypeWAV_16, N, 8192);
      ASSERT_EQ(got.size(), N);
      for (unsigned long k = 0; k < N; ++k) {
        double g = 1.0;
        if (k < R) g = RampGain(shape, R, k, false);
        if (k >= N - R) g = RampGain(shape, R, k - (N - R), true);
        ExpectLevel(got[k], level * g, 1, k);
      }
    }
}

TEST_F(FadeRenderTest, CrossfadesSumBothEventsUnderTheirRamps) {
  // Levels of different sign and size make a missing or doubled layer show. Halfway through a
  // straight crossfade the sum is 1500 - 500 = 1000.
  long const a = 3000, b = -1000;  // 16-bit levels of the two sounds
  struct Case {
    const char* what;
    unsigned long xfade;
    FadeShape outShape, inShape;
    unsigned long silence;  // between the events before the repair
  } const cases[] = {
      {"default 480-sample crossfade", 480, 0, 0, 0},
      {"4,096 samples, exponential out and logarithmic in", 4096, 1, 3, 0},
      {"a 100-sample gap absorbed by the repair into 580 samples", 480, 0, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned long const half = c.xfade / 2, n = 20000;
    // Each source has 10000 spare samples on both sides of the part its event plays, for the ramps
    // to read past the cut and for the repair to extend the events.
    SoundData* A = Source(std::vector<long>(40000, a * 256), kFileTypeWAV_16);
    SoundData* B = Source(std::vector<long>(40000, b * 256), kFileTypeWAV_16);
    SoundEventList list;
    auto* first = new UserSoundEvent(A, 10000, n, 0, c.xfade, 0, half);
    auto* second = new UserSoundEvent(B, 10000, n, c.xfade, 0, half, 0);
    first->SetRampDownShape(c.outShape);
    second->SetRampUpShape(c.inShape);
    list.Append(first);
    if (c.silence) list.Append(new SilenceEvent(c.silence));
    list.Append(second);
    list.ForceCrossFadeToDisk();
    // The repair has to change the events in place, since both pointers are used again after it.
    unsigned long const X = first->GetRampDown();  // the crossfade after the repair
    ASSERT_EQ(list.Size(), 2);
    ASSERT_EQ(X, c.xfade + c.silence);
    long long const cut = first->GetNumSamples();  // where the second event starts
    // With the 100-sample gap the cut is at 20050 and the offset is 290, so the crossfade runs
    // from 19760 to 20340: where the fade-out began (20000 - 240) and the fade-in ended (20100 +
    // 240) before the repair.
    long long const from = cut - first->GetRDTrapOffset();
    PlayListTrack track(&list);
    long long const total = list.GetNumSamples();
    // Ranges of 3000 samples split the longest crossfade, 17952 to 22048, at 18000 and 21000, so
    // gains must carry on across ranges.
    std::vector<long> const got = Render(track, kFileTypeWAV_16, total, 3000);
    ASSERT_EQ(got.size(), static_cast<size_t>(total));
    for (long long k = 0; k < total; ++k) {
      double want;
      if (k < from) {
        want = a;
      } else if (k >= from + static_cast<long long>(X)) {
        want = b;
      } else {
        unsigned long const j = static_cast<unsigned long>(k - from);
        want = a * RampGain(c.outShape, X, j, true) + b * RampGain(c.inShape, X, j, false);
      }
      ExpectLevel(got[k], want, 2, k);
    }
  }
}

}  // namespace
