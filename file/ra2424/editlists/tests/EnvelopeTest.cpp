// Gain envelopes and play lists: nodes and queues of a sub-track, mute and
// volume automation folded into the envelope, the split of an edit list
// into sub-tracks with shaped ramps, ranges across events and the crossfaded
// play list; then a tone made by sox rendered with gain and mute automation
// and measured against the levels the points say.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/MrPlayList.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "tests/support/EventListTrack.h"
#include "file/ra2424/editlists/tests/RenderTest.h"

namespace envelope_test {

namespace {

struct Node {
  long long t;
  float fg, fs, rg, rs;
};

std::vector<Node> Nodes(const MrGainList* l) {
  std::vector<Node> out;
  for (MrGainNode* n = l->FirstGainNode(); n; n = l->GetNextGainNode(n))
    out.push_back({n->GetGainNodeTime(), n->GetGainForward(), n->GetSlopeForward(),
                   n->GetGainReverse(), n->GetSlopeReverse()});
  return out;
}

// A steady gain g from a to z, silent outside.
MrGainList* Steady(long long a, long long z, float g) {
  auto* l = new MrGainList;
  l->PutGainNode(new MrGainNode(a, g, 0, 0));
  l->PutGainNode(new MrGainNode(z, 0, 0, 0));
  return l;
}

TEST(EnvelopeTest, NodesCollapseAndAnyTimeHasAComputedNode) {
  MrGainList l;
  l.PutGainNode(new MrGainNode(0, 0.0f, 0.01f, 0.0f));
  auto* a = new MrGainNode(100, 1.0f, 0.0f, -0.01f);
  auto* b = new MrGainNode(100, 0.5f, -0.005f, 0.3f);
  l.PutGainNode(a);
  l.PutGainNode(b);
  l.PutGainNode(new MrGainNode(200, 0.0f, 0.0f, 0.005f));
  l.EliminateDuplicatesAtSameOffset();
  std::vector<Node> const n = Nodes(&l);
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[1].t, 100);
  EXPECT_EQ(n[1].fg, 0.5f);  // the second's forward values
  EXPECT_EQ(n[1].fs, -0.005f);
  EXPECT_EQ(n[1].rg, 1.0f);  // the first's reverse values
  EXPECT_EQ(n[1].rs, -0.01f);

  MrGainNode c = l.GetComputedNode(50);
  EXPECT_FLOAT_EQ(c.GetGainForward(), 0.5f);
  EXPECT_FLOAT_EQ(c.GetSlopeForward(), 0.01f);
  EXPECT_FLOAT_EQ(c.GetSlopeReverse(), -0.01f);
  EXPECT_EQ(l.GetComputedNode(-5).GetGainForward(), 0.0f);
  EXPECT_EQ(l.GetComputedNode(500).GetGainForward(), 0.0f);
  MrGainList none;
  EXPECT_EQ(none.GetComputedNode(7).GetGainForward(), 0.0f);
}

TEST(EnvelopeTest, MuteAutomationSilencesTheMutedStretches) {
  auto* l = new MrGainList;
  l->PutGainNode(new MrGainNode(0, 1.0f, 0, 0));
  l->PutGainNode(new MrGainNode(1500, 1.0f, 0, 0));  // inside the mute: goes
  l->PutGainNode(new MrGainNode(10000, 0.0f, 0, 0));
  MuteList mutes;
  mutes.AddMuteVal(0, 0);
  mutes.AddMuteVal(500, 0);  // repeats the state: passed over
  mutes.AddMuteVal(1000, 1);
  mutes.AddMuteVal(2000, 0);
  mutes.AddMuteVal(8000, 1);
  l->ApplyMuteAutomation(&mutes);
  std::vector<Node> const n = Nodes(l);
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(n[1].t, 1000);
  EXPECT_EQ(n[1].fg, 0.0f);
  EXPECT_EQ(n[1].rg, 1.0f);
  EXPECT_EQ(n[2].t, 2000);
  EXPECT_EQ(n[2].fg, 1.0f);
  EXPECT_EQ(n[2].rg, 0.0f);
  EXPECT_EQ(n[3].t, 8000);  // muted to the end: nothing after
  EXPECT_EQ(n[3].fg, 0.0f);
  delete l;
}

TEST(EnvelopeTest, VolumeAutomationScalesFlatStretchesAndCurvesSlopedOnes) {
  float const z = GainList::SliderZero();
  {
    // A point whose fader is at unity changes no value (it may split the
    // stretch at its time).
    MrGainList* l = Steady(0, 10000, 0.8f);
    GainList g;
    g.AddGainVal(5000, z);
    l->ApplyVolumeAutomation(&g);
    for (const Node& n : Nodes(l)) {
      EXPECT_EQ(n.fg, n.t < 10000 ? 0.8f : 0.0f) << n.t;
      EXPECT_EQ(n.fs, 0.0f) << n.t;
    }
    delete l;
  }
  {
    // -6 dB held, then a fade up to +6 dB: the nodes follow the fader law.
    MrGainList* l = Steady(0, 40000, 1.0f);
    GainList g;
    g.AddGainVal(10000, GainList::DbToSlider(-6));
    g.AddGainVal(30000, 1.0f);
    l->ApplyVolumeAutomation(&g);
    std::vector<Node> const n = Nodes(l);
    EXPECT_NEAR(n[0].fg, GainList::DbToGain(-6), 1e-6);
    ASSERT_GT(n.size(), 3u);
    EXPECT_EQ(n[1].t, 10000);
    for (size_t i = 1; i + 1 < n.size(); ++i) {
      double const s =
          GainList::DbToSlider(-6) + (1.0 - GainList::DbToSlider(-6)) * (n[i].t - 10000) / 20000.0;
      if (n[i].t <= 30000) {
        EXPECT_NEAR(n[i].fg, GainList::SliderToGain(static_cast<float>(s)), 1e-4) << n[i].t;
      }
      EXPECT_FLOAT_EQ(n[i].rs, -n[i - 1].fs) << n[i].t;
    }
    EXPECT_LE(n.size(), 2u + 1 + 51);
    delete l;
  }
}

TEST(EnvelopeTest, QueuesStartWithTheComputedNodeAndFollowTheNodesInRange) {
  SoundEventList* list = new SoundEventList;
  MrSubtrack sub(list, Steady(100, 1000, 0.5f));
  PeGainQueue* q = sub.GetGainQueue(300, 0, 200, 0, 0);  // no node inside
  ASSERT_EQ(q->Size(), 1);
  EXPECT_EQ(q->FirstGainPair()->GetStartTime(), 300);
  EXPECT_EQ(q->FirstGainPair()->GetGainStart(), 0.5f);
  delete q;
  q = sub.GetGainQueue(300, 0, 200, 1, 0);
  ASSERT_EQ(q->Size(), 1);
  EXPECT_EQ(q->FirstGainPair()->GetStartTime(), 499);  // the last sample, reverse
  delete q;
  q = sub.GetGainQueue(50, 20, 1000, 0, 0);  // slip 20: nodes at 80 and 980
  ASSERT_EQ(q->Size(), 3);
  PeGainPair* p = q->FirstGainPair();
  EXPECT_EQ(p->GetStartTime(), 50);
  EXPECT_EQ(p->GetGainStart(), 0.5f);  // before the first node: its reverse gain
  p = q->GetNextGainPair(p);
  EXPECT_EQ(p->GetStartTime(), 80);
  EXPECT_EQ(q->GetNextGainPair(p)->GetStartTime(), 980);
  delete q;
}

struct PlayListTest : RenderTest {};

TEST_F(PlayListTest, SubTracksPlaceWholeRampsAndShapeLongOnes) {
  SoundData* S = Source(std::vector<long>(40000, 1000), kFileTypeWAV_16);
  struct Case {
    FadeShape shape;
    unsigned long ramp;
    std::vector<long long> times;  // the fade-in's node times from the event's start
  };
  std::vector<long long> shaped;
  for (int i = 0; i <= 10; ++i) shaped.push_back(i * 930);
  shaped.push_back(10240);
  std::vector<Case> const cases = {
      {kFadeLinear, 480, {0, 480}},
      {kFadeMildExponential, 480, {0, 480}},  // too short to shape
      {kFadeLinear, 10240, {0, 10240}},
      {kFadeExtremeLogarithmic, 10240, shaped},  // 11 segments of 930, the last to 10,230
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shape) + "/" + std::to_string(c.ramp));
    SoundEventList list;
    list.Append(new SilenceEvent(20000));
    auto* e = new UserSoundEvent(S, 15000, 12000, c.ramp, 0, c.ramp / 2, 0);
    e->SetRampUpShape(c.shape);
    list.Append(e);
    MrSubtrackedPlayList play(&list, 1);
    SoundEventList* s0 = play.GetSubtrack(0)->GetEventList();
    long long const a = 20000 - c.ramp / 2;
    // The placed event spans its whole ramp, from where it sounds.
    ASSERT_EQ(s0->Size(), 2);
    EXPECT_EQ(s0->HeadEvent()->GetNumSamples(), static_cast<unsigned long>(a));
    SoundEvent* placed = s0->TailEvent();
    EXPECT_EQ(placed->GetEventOffset(), 15000 - static_cast<long long>(c.ramp / 2));
    EXPECT_EQ(placed->GetRUTrapOffset(), c.ramp);
    std::vector<Node> const n = Nodes(play.GetSubtrack(0)->GetGainList());
    ASSERT_EQ(n.size(), c.times.size() + 1);  // and the end node
    for (size_t i = 0; i < c.times.size(); ++i) EXPECT_EQ(n[i].t, a + c.times[i]) << i;
    EXPECT_EQ(n[c.times.size() - 1].fg, 1.0f);  // the plateau starts at the event's gain
  }
}

TEST_F(PlayListTest, AnEventWhoseRampsOverlapIsPlacedRepaired) {
  SoundData* S = Source(std::vector<long>(20000, 1000), kFileTypeWAV_16);
  SoundEventList list;
  list.Append(new SilenceEvent(5000));
  list.Append(new UserSoundEvent(S, 10000, 400, 480, 480, 240, 240));
  MrSubtrackedPlayList play(&list, 1);
  SoundEvent* placed = play.GetSubtrack(0)->GetEventList()->TailEvent();
  // Repaired to 440/200 on both sides from 9,960, then placed whole from
  // where it sounds (200 - 440 before its start).
  EXPECT_EQ(placed->GetNumSamples(), 880u);
  EXPECT_EQ(placed->GetEventOffset(), 9720);
  EXPECT_EQ(placed->GetRampUp(), 440u);
  EXPECT_EQ(placed->GetRampDown(), 440u);
  std::vector<Node> const n = Nodes(play.GetSubtrack(0)->GetGainList());
  ASSERT_EQ(n.size(), 3u);  // the two plateau corners meet
  EXPECT_EQ(n[0].t, 4760);
  EXPECT_EQ(n[1].t, 5200);
  EXPECT_FLOAT_EQ(n[1].fg, 440.0f / 480);
  EXPECT_EQ(n[2].t, 5640);
}

TEST_F(PlayListTest, MutedEventsAreLeftOutOnlyWithTheFlag) {
  SoundData* S = Source(std::vector<long>(5000, 1000), kFileTypeWAV_16);
  SoundEventList list;
  list.Append(new UserSoundEvent(S, 0, 1000, 0, 0, 0, 0));
  auto* muted = new UserSoundEvent(S, 1000, 1000, 0, 0, 0, 0);
  muted->SetMuted();
  list.Append(muted);
  list.Append(new UserSoundEvent(S, 2000, 1000, 0, 0, 0, 0));
  for (unsigned char flag : {0, 1}) {
    MrSubtrackedPlayList play(&list, flag);
    int sounding = 0;
    SoundEventList* s0 = play.GetSubtrack(0)->GetEventList();
    for (SoundEvent* e = s0->HeadEvent(); e; e = e->GetNextEvent()) sounding += !e->IsSilence();
    EXPECT_EQ(sounding, flag ? 2 : 3) << int(flag);
    EXPECT_EQ(s0->GetEndTime(), 3000);
  }
}

TEST_F(PlayListTest, RangesFindTheirEventsFromTheCacheInEitherDirection) {
  std::vector<long> ramp(30000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<long>(i) * 256;
  SoundData* S = Source(ramp, kFileTypeWAV_16);
  SoundEventList list;
  list.SetStartTime(1000);
  long long offset = 0;
  for (int i = 0; i < 12; ++i) {
    list.Append(new UserSoundEvent(S, offset, 500 + 37 * i, 0, 0, 0, 0));
    offset += 2000;
    if (i % 3 == 2) list.Append(new SilenceEvent(300));
  }
  MrSubtrackedPlayList play(&list, 1);
  MrSubtrack* sub = play.GetSubtrack(0);
  SoundEventList* placed = sub->GetEventList();
  long long o = 0;
  unsigned long lead = 0, trail = 0;
  SoundEvent* e = sub->FindFirstEventInRange(960, 100, o, lead, trail);
  EXPECT_EQ(lead, 40u);
  EXPECT_EQ(e, placed->HeadEvent());
  EXPECT_EQ(o, 0);
  EXPECT_EQ(sub->FindFirstEventInRange(0, 500, o, lead, trail), nullptr);
  EXPECT_EQ(lead, 500u);
  // Forward, backward and jumping: the same answers as a search from the head.
  std::mt19937 rng(7);
  std::vector<long long> starts;
  for (long long t = 900; t < placed->GetEndTime() + 200; t += 97) starts.push_back(t);
  for (long long t = placed->GetEndTime(); t > 800; t -= 131) starts.push_back(t);
  for (int i = 0; i < 200; ++i) starts.push_back(900 + static_cast<long long>(rng() % 9000));
  for (long long t : starts) {
    SampleIndex want = 0;
    long long const from = t < placed->GetStartTime() ? placed->GetStartTime() : t;
    SoundEvent* expect = t + 50 > placed->GetStartTime() ? placed->FindEvent(from, want) : nullptr;
    e = sub->FindFirstEventInRange(t, 50, o, lead, trail);
    ASSERT_EQ(e, expect) << t;
    if (e) {
      ASSERT_EQ(o, want) << t;
    }
  }
  // The extents of a range play the events' samples in order.
  MrExtentList* x = play.PL_GetExtentList(0, 900, 4000, 0, 1);
  EXPECT_EQ(x->TotalLength(), 4000u);
  x->ReadSync(kReadIfDirty);
  std::vector<long> got;
  for (MrExtent* ex = x->FirstExtent(); ex; ex = x->GetNextExtent(ex))
    for (unsigned long k = 0; k < ex->GetLength(); ++k) got.push_back(ex->GetSampleVal(k));
  delete x;
  std::vector<long> want(4000, 0);
  std::vector<unsigned char> bytes(4000 * 2);
  EXPECT_EQ(list.GetSamples(bytes.data(), 900, 4000), 0);
  for (size_t k = 0; k < want.size(); ++k) want[k] = MrExtent::GetSampValFromBuff(&bytes[2 * k], 2);
  EXPECT_EQ(got, want);
}

TEST_F(PlayListTest, MutedEventsAndRenderedCrossfadesInTheCrossfadedCopy) {
  std::vector<long> a(5000), f(1000);
  for (size_t i = 0; i < a.size(); ++i) a[i] = (static_cast<long>(i % 700) - 350) * 256;
  for (size_t i = 0; i < f.size(); ++i) f[i] = (static_cast<long>(i % 90) + 1000) * 256;
  SoundData* A = Source(a, kFileTypeWAV_16);
  SoundData* F = Source(f, kFileTypeWAV_16);
  auto* fadeOut = new XFadeSoundEvent(F, 100, 480);
  fadeOut->SetFadeType(kFadeOut);
  SoundEventList list;
  list.Append(new RenderedSoundEvent(A, 1000, 2000, 0, 480, 0, 240, nullptr, fadeOut));
  list.Append(new SilenceEvent(1000));
  auto* muted = new UserSoundEvent(A, 0, 800, 0, 0, 0, 0);
  muted->SetMuted();
  list.Append(muted);
  list.Append(new UserSoundEvent(A, 3000, 600, 0, 0, 0, 0));

  SoundEventList* copy = MrCrossfadedPlayList::GetCrossfadedList(&list, 1);
  std::vector<std::string> kinds;
  for (SoundEvent* e = copy->HeadEvent(); e; e = e->GetNextEvent())
    kinds.push_back((e->IsSilence() ? "S" : "U") + std::to_string(e->GetNumSamples()));
  EXPECT_EQ(kinds, (std::vector<std::string>{"U1760", "U480", "S760", "S800", "U600"}));
  EXPECT_EQ(copy->GetNumSamples(), list.GetNumSamples());
  delete copy;

  // Rendered: the event up to where its fade began, the fade's own
  // samples, silence over the muted event, then the last event.
  MrCrossfadedPlayList play(&list, 1);
  struct Track : PlayableTrackObj {
    MrPlayList* p;
    MrExtentList* GetExtentList(unsigned short i, long long s, unsigned long n, unsigned char r,
                                unsigned char c) override {
      return p->PL_GetExtentList(i, s, n, r, c);
    }
    PeGainQueue* GetGainQueue(unsigned short i, long long s, unsigned long n, unsigned char r,
                              unsigned char c) override {
      return p->PL_GetGainQueue(i, s, 0, n, r, c);
    }
  } track;
  track.p = &play;
  std::vector<long> const got = Render(track, kFileTypeWAV_16, 4400, 1000);
  ASSERT_EQ(got.size(), 4400u);
  for (size_t k = 0; k < got.size(); ++k) {
    long want = 0;
    if (k < 1760)
      want = a[1000 + k];
    else if (k < 2240)
      want = f[100 + k - 1760];
    else if (k >= 3800)
      want = a[3000 + k - 3800];
    ASSERT_EQ(got[k], want) << k;
  }
}

// ---- a tone made by sox, with automation -----------------------------------------------

TEST_F(PlayListTest, GainAndMuteAutomationOnASoxToneGiveThePointsLevels) {
  std::string const cmd =
      "sox -n -r 48000 -b 16 -c 1 '" + fx.Path("tone.wav") + "' synth 2 sine 1000 vol 0.5 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<long> const tone = ReadMono24(fx.Path("tone.wav"));
  ASSERT_EQ(tone.size(), 96000u);
  SoundData* T = SoundDataCreator::ExistingSoundData(kVolume, "tone.wav", kSoundWAV);
  ASSERT_NE(T, nullptr);
  T->vIncRefCount();
  sounds.push_back(T);

  SoundEventListPlus list;
  // A 4,800-sample fade-in of the event, the fader at -6 dB over it, a
  // fader move to +3 dB over 20,000 samples, a mute, and -10 dB at the end.
  list.Append(new UserSoundEvent(T, 0, 96000, 4800, 0, 4800, 0));
  float const lo = GainList::DbToSlider(-6), hi = GainList::DbToSlider(3);
  list.CreateGainEvent(0, lo);
  list.CreateGainEvent(20000, lo);
  list.CreateGainEvent(40000, hi);
  list.CreateGainEvent(80000, hi);
  list.CreateGainEvent(80001, GainList::DbToSlider(-10));
  list.CreateMuteEvent(60000, 1);
  list.CreateMuteEvent(70000, 0);
  PlayListTrack track(&list);
  std::vector<long> const got = Render(track, kFileTypeWAV_24, 96000, 10000);
  ASSERT_EQ(got.size(), 96000u);

  // The fader, then the envelope: a straight 4,800-sample fade-in times
  // the fader law along straight fader lines, held before the first point
  // and after the last.
  auto fader = [&](double t) -> double {
    if (t <= 20000) return lo;
    if (t <= 40000) return lo + (hi - lo) * (t - 20000) / 20000;
    if (t <= 80000) return hi;
    if (t <= 80001) return hi + (GainList::DbToSlider(-10) - hi) * (t - 80000);
    return GainList::DbToSlider(-10);
  };
  auto gain = [&](size_t k) {
    double const ramp = k < 4800 ? static_cast<double>(k) / 4800 : 1.0;
    return ramp * GainList::SliderToGain(static_cast<float>(fader(static_cast<double>(k))));
  };
  // Level of the render against the tone times the gain, in dB.
  auto error = [&](size_t from, size_t n) {
    double out = 0, want = 0;
    for (size_t k = from; k < from + n; ++k) {
      out += static_cast<double>(got[k]) * got[k];
      double const w = tone[k] * gain(k);
      want += w * w;
    }
    return 10 * std::log10(out / want);
  };
  auto level = [&](size_t from, size_t n) {
    double out = 0, in = 0;
    for (size_t k = from; k < from + n; ++k) {
      out += static_cast<double>(got[k]) * got[k];
      in += static_cast<double>(tone[k]) * tone[k];
    }
    return 10 * std::log10(out / in);
  };
  // The plateaus at the points' levels.
  EXPECT_NEAR(level(5000, 14400), -6.0, 0.05);
  EXPECT_NEAR(level(41000, 18720), 3.0, 0.05);
  EXPECT_NEAR(level(70000, 9600), 3.0, 0.05);
  EXPECT_NEAR(level(81000, 14400), -10.0, 0.05);
  // The fade-in under the fader and the fader move, window by window.
  for (size_t from = 96; from + 480 <= 4800; from += 480)
    EXPECT_NEAR(error(from, 480), 0.0, 0.05) << from;
  for (size_t from = 20000; from + 480 <= 40000; from += 960)
    EXPECT_NEAR(error(from, 480), 0.0, 0.05) << from;
  // The mute starts and ends on its samples.
  for (size_t k = 60000; k < 70000; ++k) ASSERT_EQ(got[k], 0) << k;
  double const g = GainList::DbToGain(3);
  EXPECT_NEAR(got[70000], tone[70000] * g, 2.0 + std::abs(tone[70000]) * 1e-5);
  EXPECT_NEAR(got[59999], tone[59999] * g, 2.0 + std::abs(tone[59999]) * 1e-5);
}

}  // namespace

}  // namespace envelope_test
