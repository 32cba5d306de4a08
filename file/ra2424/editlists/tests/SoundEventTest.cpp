// Edit lists: finding events, copying, deleting and inserting ranges with
// the default crossfade at every new cut and silence for pieces too small,
// merging, and the references the events hold on their sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEvent.h"

namespace sound_event_test {

namespace {

// A sound without a file that the test keeps alive itself.
struct SoundEventTest : ::testing::Test {
  void SetUp() override { sound->vIncRefCount(); }
  void TearDown() override {
    EXPECT_EQ(sound->GetRefCount(), 1) << "an event kept or lost a reference";
    sound->vDecRefCount();
  }
  UserSoundData* sound = new UserSoundData(nullptr, kSample16Bit, kSoundNative);

  // Events of the given lengths, each playing the sound from 10,000 * i.
  SoundEventList* List(std::vector<unsigned long> lengths, SampleIndex start = 0) {
    auto* l = new SoundEventList;
    l->SetStartTime(start);
    long long offset = 0;
    for (unsigned long n : lengths) {
      l->Append(n ? static_cast<SoundEvent*>(new UserSoundEvent(sound, offset, n, 0, 0, 0, 0))
                  : new SilenceEvent(0));
      offset += 10000;
    }
    return l;
  }
};

// "S<n>" for silence, "U<n>@<offset>" for sound; "/ru,trap" when the fade-in
// is not the event's own 0.
std::string Describe(SoundEventList* l) {
  std::string out;
  SampleLength total = 0;
  for (SoundEvent* e = l->HeadEvent(); e; e = e->GetNextEvent()) {
    if (!out.empty()) out += ' ';
    if (e->IsSilence()) {
      out += "S" + std::to_string(e->GetNumSamples());
    } else {
      out += "U" + std::to_string(e->GetNumSamples()) + "@" + std::to_string(e->GetEventOffset());
      if (e->GetRampUp())
        out += "/in" + std::to_string(e->GetRampUp()) + "," + std::to_string(e->GetRUTrapOffset());
      if (e->GetRampDown())
        out +=
            "/out" + std::to_string(e->GetRampDown()) + "," + std::to_string(e->GetRDTrapOffset());
    }
    EXPECT_EQ(e->GetEventList(), l);
    total += e->GetNumSamples();
  }
  EXPECT_EQ(total, l->GetNumSamples()) << "the list's total is out of step";
  return out;
}

TEST_F(SoundEventTest, FindEventAtBoundariesSkipsEmptyEventsAndWalksFromAKnownEvent) {
  SoundEventList* l = List({1000, 0, 500}, 100);
  SampleIndex off = -1;
  SoundEvent* first = l->HeadEvent();
  SoundEvent* third = first->GetNextEvent()->GetNextEvent();
  EXPECT_EQ(l->FindEvent(100, off), first);
  EXPECT_EQ(off, 0);
  EXPECT_EQ(l->FindEvent(1100, off), third);  // not the zero-length one before it
  EXPECT_EQ(off, 0);
  EXPECT_EQ(l->FindEvent(1599, off), third);
  EXPECT_EQ(off, 499);
  EXPECT_EQ(l->FindEvent(1600, off), nullptr);
  EXPECT_EQ(l->FindEvent(99, off), nullptr);
  EXPECT_EQ(l->FindEventFromEvent(first, 100, 1300, off), third);
  EXPECT_EQ(off, 200);
  EXPECT_EQ(l->FindEventFromEvent(third, 1100, 150, off), first);
  EXPECT_EQ(off, 50);
  EXPECT_EQ(l->FindEventFromEvent(third, 1100, 5000, off), nullptr);
  delete l;
}

TEST_F(SoundEventTest, CopyRangeCutsWithDefaultFadesAndFillsWithSilence) {
  struct Case {
    SampleIndex t;
    SampleLength len;
    const char* expect;
  } const cases[] = {
      {100, 1000, "U1000@100/in480,240/out480,240"},  // inside the first event
      {9900, 700, "S100 U600@10000/out480,240"},      // 100 before the end: too small
      {0, 10000, "U10000@0"},                         // a whole event is copied unchanged
      {9800, 10400, "S200 U10000@10000 S200"},        // runs past the end
      {-500, 300, "S300"},                            // wholly before the list
      {-500, 1000, "S500 U500@0/out480,240"},
      {30000, 50, "S50"},  // after the end
      {500, 0, ""},
  };
  SoundEventList* l = List({10000, 10000});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.t) + "+" + std::to_string(c.len));
    SoundEventList* copy = l->CopyRange(c.t, c.len);
    EXPECT_EQ(Describe(copy), c.expect);
    EXPECT_EQ(copy->GetNumSamples(), c.len);
    EXPECT_EQ(copy->GetStartTime(), 0);
    delete copy;
  }
  EXPECT_EQ(Describe(l), "U10000@0 U10000@10000");
  delete l;
}

TEST_F(SoundEventTest, DeleteMovesTheRestEarlierAndTurnsSmallPiecesIntoSilence) {
  struct Case {
    SampleIndex t;
    SampleLength len;
    const char* expect;
    SampleIndex start;
  } const cases[] = {
      {1000, 479, "U521@479/in480,240", 1000},  // from the start of the event
      {1000, 521, "S479", 1000},
      {0, 300, "U1000@0", 700},               // wholly before: the start moves only
      {900, 300, "U800@200/in480,240", 900},  // overlaps the start
      {1200, 100, "S200 U700@300/in480,240", 1000},
      {1100, 800, "S100 S100", 1000},
      {1500, 5000, "U500@0/out480,240", 1000},  // past the end: to the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.t) + "+" + std::to_string(c.len));
    SoundEventList* l = List({1000}, 1000);
    l->Delete(c.t, c.len);
    EXPECT_EQ(Describe(l), c.expect);
    EXPECT_EQ(l->GetStartTime(), c.start);
    delete l;
  }
}

TEST_F(SoundEventTest, InsertSplitsTheEventItLandsInAndBridgesGaps) {
  struct Case {
    SampleIndex t;
    const char* expect;
    SampleIndex start;
  } const cases[] = {
      {200, "S200 U7@50000 U9800@200/in480,240", 0},  // head too small, tail with the default fade
      {600, "U600@0/out480,240 U7@50000 U9400@600/in480,240", 0},
      {0, "U7@50000 U10000@0", 0},
      {11000, "U10000@0 S1000 U7@50000", 0},   // 1,000 after the end
      {-300, "U7@50000 S300 U10000@0", -300},  // before the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    SoundEventList* l = List({10000});
    l->Insert(new UserSoundEvent(sound, 50000, 7, 0, 0, 0, 0), c.t);
    EXPECT_EQ(Describe(l), c.expect);
    EXPECT_EQ(l->GetStartTime(), c.start);
    delete l;
  }
  // Lists are inserted as copies; the source stays as it was.
  SoundEventList* l = List({10000});
  SoundEventList* src = List({700, 800});
  l->Replace(src, 5000);
  EXPECT_EQ(Describe(l), "U5000@0/out480,240 U700@0 U800@10000 U3500@6500/in480,240");
  EXPECT_EQ(Describe(src), "U700@0 U800@10000");
  l->ReplaceWithSilence(0, 5000);
  l->InsertSilence(5000, 10);
  EXPECT_EQ(Describe(l), "S5000 S10 U700@0 U800@10000 U3500@6500/in480,240");
  delete src;
  delete l;
}

TEST_F(SoundEventTest, CleanupMergesSilencesAndAdjacentStretchesOfOneSound) {
  SoundEventList l;
  l.Append(new SilenceEvent(10));
  l.Append(new SilenceEvent(20));
  l.Append(new UserSoundEvent(sound, 0, 1000, 0, 0, 0, 0));
  l.Append(new SilenceEvent(30));
  l.Append(new SilenceEvent(40));
  l.CleanupSilence();
  EXPECT_EQ(Describe(&l), "S30 U1000@0 S70");

  // Stretches that continue each other in the sound at one gain become one.
  SoundEventList m;
  m.Append(new UserSoundEvent(sound, 0, 1000, 0, 0, 0, 0));
  m.Append(new UserSoundEvent(sound, 1000, 500, 0, 0, 0, 0));
  m.Append(new UserSoundEvent(sound, 1500, 500, 0, 0, 0, 0));
  auto* louder = new UserSoundEvent(sound, 2000, 100, 0, 0, 0, 0);
  louder->SetInitGain(2.0f);
  louder->SetFinalGain(2.0f);
  m.Append(louder);
  m.Append(new UserSoundEvent(sound, 9000, 100, 0, 0, 0, 0));
  m.CleanupList();
  EXPECT_EQ(Describe(&m), "U2000@0 U100@2000 U100@9000");

  // Lengths set on a linked event keep the total; a copy is the same list.
  m.HeadEvent()->SetNumSamples(1500);
  SoundEventList* copy = m.Copy();
  EXPECT_EQ(Describe(copy), "U1500@0 U100@2000 U100@9000");
  EXPECT_EQ(copy->GetNumSamples(), 1700);
  copy->ExtendList(100);
  EXPECT_EQ(Describe(copy), "U1600@-100 U100@2000 U200@9000");
  m.AppendList(copy);
  EXPECT_EQ(m.GetNumSamples(), 1700 + 1900);
}

TEST_F(SoundEventTest, EventsHoldTheirSoundAndCarryTheirAttributesIntoPieces) {
  auto* e = new UserSoundEvent(sound, 1000, 2000);
  EXPECT_EQ(sound->GetRefCount(), 2);
  EXPECT_EQ(e->GetRampUp(), 480u);
  EXPECT_EQ(e->GetRUTrapOffset(), 240u);
  EXPECT_EQ(e->GetDataOffset(), 1000u - 240u);  // the ramp before the event reads earlier
  EXPECT_EQ(e->GetDataLength(), 2000u + 480u);
  EXPECT_TRUE(e->IsCue());
  e->SE_SetName("Vox take");
  e->SetMuted();
  e->SetInitGain(0.5f);
  SoundEvent* piece = e->Duplicate(300, 400);
  EXPECT_STREQ(piece->SE_GetName(), "Vox take");
  EXPECT_TRUE(piece->IsMuted());
  EXPECT_EQ(piece->GetInitGain(), 0.5f);
  EXPECT_EQ(piece->GetEventOffset(), 1300);
  EXPECT_EQ(sound->GetRefCount(), 3);
  auto* early = new UserSoundEvent(sound, 100, 50, 480, 480, 240, 240);
  EXPECT_EQ(early->GetDataOffset(), 0u);  // clipped at the sound's start
  EXPECT_TRUE(early->NeedsFixing());
  delete early;
  delete piece;
  delete e;
  SilenceEvent s(10);
  EXPECT_FALSE(s.SoundDataPresent());
  EXPECT_EQ(s.GetEventSoundData(), SoundDataCreator::NewSilenceSoundData(kSample16Bit));
  EXPECT_EQ(s.GetInitGain(), 0.0f);
}

}  // namespace

}  // namespace sound_event_test
