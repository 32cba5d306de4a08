// Questions an edit list answers about its timeline: where sound ends and
// starts, where cues are; the timeline read into a buffer; the shortened
// preview; the debugging print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEvent.h"
#include "file/ra2424/editlists/tests/RenderTest.h"

namespace {

// Checks a SoundEventList's timeline queries against lists built by hand, with boundary times
// worked out in advance. One file-less 16-bit sound backs the events; the fixture takes a
// reference before the test body and drops it after the body's lists are gone, so the sound
// outlives its events. Positions, cues, previews and printing need no sample data. Reading does,
// so that test builds on the rendering fixture, whose source files hold known values.
struct NavigationTest : ::testing::Test {
  void SetUp() override { sound->vIncRefCount(); }
  void TearDown() override { sound->vDecRefCount(); }
  UserSoundData* sound = new UserSoundData(nullptr, kSample16Bit, kSoundNative);
  // The parameters group each fade with its trap offset, while the constructor takes both ramps
  // first and then both traps. Swapping them here would shift the audible edges that the tests
  // compute.
  UserSoundEvent* Event(unsigned long n, unsigned long ru = 0, unsigned long ruTrap = 0,
                        unsigned long rd = 0, unsigned long rdTrap = 0) {
    return new UserSoundEvent(sound, 0, n, ru, rd, ruTrap, rdTrap);
  }
};

TEST_F(NavigationTest, SoundEndAndStartsOfSoundCountTheFadesOutsideEvents) {
  SoundEventList l;
  l.SetStartTime(1000);
  l.Append(new SilenceEvent(9000));           // 1,000 ... 10,000
  l.Append(Event(5000, 480, 240, 480, 240));  // 10,000 ... 15,000
  l.Append(new SilenceEvent(3000));
  // The fade-out runs on past the nominal end: 15,000 + (480 - 240) = 15,240. The trailing silence
  // does not count.
  EXPECT_EQ(l.GetSoundEndTime(), 15240);
  SampleIndex out = 0;
  // The audible start is the nominal start less the part of the ramp before the trap: 10,000 -
  // (480 - 240) = 9,760. The search is strict, so 9,759 finds it and 9,760 does not.
  for (SampleIndex t : {0, 1000, 5000, 9759}) {
    ASSERT_TRUE(l.GetNextStartOfSound(t, out)) << t;
    EXPECT_EQ(out, 9760) << t;
  }
  EXPECT_FALSE(l.GetNextStartOfSound(9760, out));
  EXPECT_FALSE(l.GetNextStartOfSound(12000, out));
  EXPECT_TRUE(l.GetPrevStartOfSound(18000, out));
  EXPECT_EQ(out, 9760);
  EXPECT_FALSE(l.GetPrevStartOfSound(9760, out));

  // A later event whose fade-in reaches back before the found one starts.
  l.Append(Event(2000, 0, 0, 0, 0));        // 18,000 ... 20,000
  l.Append(Event(1000, 4000, 1000, 0, 0));  // nominal 20,000, sounds from 17,000
  EXPECT_EQ(l.GetSoundEndTime(), 21000);
  // List order is not the order of audible starts. The last event begins at 20,000 - (4,000 -
  // 1,000) = 17,000, before the 18,000 of its predecessor, so the search must not stop at the
  // first event it meets.
  ASSERT_TRUE(l.GetNextStartOfSound(12000, out));
  EXPECT_EQ(out, 17000);
  ASSERT_TRUE(l.GetPrevStartOfSound(19000, out));
  EXPECT_EQ(out, 18000);

  SoundEventList silent;
  silent.SetStartTime(50);
  silent.Append(new SilenceEvent(100));
  // With no sound in the list, the end of sound falls back to the list's start time, not to 0 or
  // to the end of the silence.
  EXPECT_EQ(silent.GetSoundEndTime(), 50);
  EXPECT_FALSE(silent.GetNextStartOfSound(0, out));
}

TEST_F(NavigationTest, CuePointsAreTheStartsOfRunsOfSound) {
  SoundEventList l;
  l.SetStartTime(100);
  l.Append(Event(1000));  // 100
  l.Append(Event(1000));  // 1,100: same run
  l.Append(new SilenceEvent(500));
  l.Append(Event(1000));  // 2,600
  SampleIndex out = 0;
  ASSERT_TRUE(l.GetNextCue(0, out));
  EXPECT_EQ(out, 100);
  // The event at 1,100 touches the one before it and so makes no cue; the next one follows the
  // silence, at 1,100 + 1,000 + 500 = 2,600.
  ASSERT_TRUE(l.GetNextCue(100, out));
  EXPECT_EQ(out, 2600);
  EXPECT_FALSE(l.GetNextCue(2600, out));
  EXPECT_FALSE(l.GetPrevCue(100, out));
  ASSERT_TRUE(l.GetPrevCue(2000, out));
  EXPECT_EQ(out, 100);
  ASSERT_TRUE(l.GetPrevCue(99999, out));  // limited to the end
  EXPECT_EQ(out, 2600);
}

TEST_F(NavigationTest, PreviewKeepsAnExtractOfEveryChunk) {
  SoundEventList l;
  l.Append(Event(10000));
  auto sounding = [](SoundEventList* p) {
    std::vector<unsigned long> n;
    for (SoundEvent* e = p->HeadEvent(); e; e = e->GetNextEvent())
      if (!e->IsSilence()) n.push_back(e->GetNumSamples());
    return n;
  };
  SoundEventList* p = l.CreateSynopsizedList(2000, 600, 200, 10000, 0);
  // Five chunks: 200 of silence then 600 of sound each; the target's share
  // (10,000 / 2.5) is 4,000, which the extracts already fill.
  EXPECT_EQ(p->GetNumSamples(), 4000);
  EXPECT_EQ(sounding(p), std::vector<unsigned long>(5, 600));
  EXPECT_TRUE(p->HeadEvent()->IsSilence());
  delete p;
  p = l.CreateSynopsizedList(2000, 600, 200, 20000, 1);
  // Backwards: the first extract lies past the end and is silence; the
  // target asks for 8,000, made up at the head.
  EXPECT_EQ(p->GetNumSamples(), 8000);
  // One of five extracts is silent, so the pieces come to 4 * 600 + 600 + 5 * 200 = 4,000. The
  // other 4,000 stand at the head as an event of their own, not merged with the silence after it.
  EXPECT_EQ(sounding(p), std::vector<unsigned long>(4, 600));
  EXPECT_TRUE(p->HeadEvent()->IsSilence());
  EXPECT_EQ(p->HeadEvent()->GetNumSamples(), 4000u);
  delete p;

  // A list that starts later previews the same extracts of its sound.
  auto offsets = [](SoundEventList* p) {
    std::vector<long long> o;
    for (SoundEvent* e = p->HeadEvent(); e; e = e->GetNextEvent())
      if (!e->IsSilence()) o.push_back(static_cast<UserSoundEvent*>(e)->GetEventOffset());
    // The helper consumes the list it is given, which lets callers pass a newly created preview
    // inline.
    delete p;
    return o;
  };
  SoundEventList later;
  later.SetStartTime(5000);
  later.Append(Event(10000));
  for (unsigned char reverse : {0, 1})
    EXPECT_EQ(offsets(later.CreateSynopsizedList(2000, 600, 200, 10000, reverse)),
              offsets(l.CreateSynopsizedList(2000, 600, 200, 10000, reverse)))
        << int(reverse);
  // Rules out the comparison above passing because both previews hold no sound.
  EXPECT_EQ(offsets(later.CreateSynopsizedList(2000, 600, 200, 10000, 0)).size(), 5u);
}

TEST_F(NavigationTest, PrintShowsEveryEvent) {
  SoundEventList l;
  l.SetStartTime(32);
  l.Append(new SilenceEvent(16));
  UserSoundEvent* e = Event(100, 480, 240, 0, 0);
  e->SE_SetName("Take 1");
  l.Append(e);
  ::testing::internal::CaptureStdout();
  l.PrintEventList();
  std::string const out = ::testing::internal::GetCapturedStdout();
  // Crate times are checked at two starts: 32 / 16 = 2 and 48 / 16 = 3.
  EXPECT_NE(out.find("Event at time 32,  Crate Time = 2\n  SILENCE EVENT\n"), std::string::npos);
  EXPECT_NE(
      out.find("Event at time 48,  Crate Time = 3\n  USER SOUND EVENT\n  Event Name   = Take 1\n"
               "  Event length = 100\n  Ramp Up      = 480\n"),
      std::string::npos);
  EXPECT_NE(out.find(std::string(50, '=') + "\n"), std::string::npos);
}

struct NavigationReadTest : RenderTest {};

TEST_F(NavigationReadTest, GetSamplesReadsTheTimelineWithSilenceAround) {
  std::vector<long> v(3000);
  // Multiples of 256 survive the 16-bit file unchanged, since the low 8 bits of the 24-bit scale
  // are lost there.
  for (size_t i = 0; i < v.size(); ++i) v[i] = (static_cast<long>(i) - 1500) * 256;
  SoundData* s = Source(v, kFileTypeWAV_16);
  SoundEventList l;
  l.SetStartTime(1000);
  l.Append(new UserSoundEvent(s, 500, 200, 0, 0, 0, 0));
  l.Append(new SilenceEvent(50));
  l.Append(new UserSoundEvent(s, 2000, 100, 0, 0, 0, 0));
  // The non-zero fill shows that silence is really written as zeros and that bytes past the
  // request stay untouched.
  std::vector<unsigned char> buf(500 * 2, 0xAA);
  EXPECT_EQ(l.GetSamples(buf.data(), 960, 420), 0);
  for (size_t k = 0; k < 420; ++k) {
    long const t = 960 + static_cast<long>(k);
    long want = 0;
    if (t >= 1000 && t < 1200) want = v[500 + t - 1000];
    if (t >= 1250 && t < 1350) want = v[2000 + t - 1250];
    ASSERT_EQ(MrExtent::GetSampValFromBuff(&buf[2 * k], 2), want) << t;
  }
  EXPECT_EQ(buf[840], 0xAA);  // nothing past what was asked
  // An event whose sound runs out reads short.
  l.Append(new UserSoundEvent(s, 2900, 500, 0, 0, 0, 0));
  std::vector<unsigned char> big(600 * 2);
  // The new event starts at 1,350 but its sound has 100 samples left from 2,900, so data ends at
  // 1,450 while the request runs to 1,800.
  EXPECT_EQ(l.GetSamples(big.data(), 1300, 500), 1);
}

}  // namespace
