// Gain and mute automation: the fader scale, point lists kept in order
// under copy, delete, insert and trim, and the edit list that applies every
// timeline edit to its events and its automation alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"

namespace automation_test {

namespace {

using Points = std::vector<std::pair<long long, float>>;
using Mutes = std::vector<std::pair<long long, int>>;

// AddGainVal drops a time that is not later than the last one, so the points must be given in
// ascending order. The tests delete the list themselves unless they hand it to SetGainList.
GainList* Gains(const Points& p) {
  auto* l = new GainList;
  for (auto [t, v] : p) l->AddGainVal(t, v);
  return l;
}

MuteList* MutesOf(const Mutes& p) {
  auto* l = new MuteList;
  for (auto [t, on] : p) l->AddMuteVal(t, static_cast<unsigned char>(on));
  return l;
}

// A null list and an empty one both come back as no points, so a test that must tell them apart
// checks the pointer or Size() itself.
Points Of(const GainList* l) {
  Points out;
  if (l)
    for (GainEvent* p = l->FirstGainEvent(); p; p = l->GetNextGainEvent(p))
      out.push_back({p->GetGainTime(), p->GetGainVal()});
  return out;
}

Mutes Of(const MuteList* l) {
  Mutes out;
  if (l)
    for (MuteEvent* p = l->FirstMuteEvent(); p; p = l->GetNextMuteEvent(p))
      out.push_back({p->GetMuteTime(), p->GetMuteOn()});
  return out;
}

// Times must match exactly, values within 1e-5. A wrong count ends only this helper, before it
// could index past the shorter list; the calling test goes on.
void ExpectPoints(const GainList* l, const Points& want) {
  Points const got = Of(l);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << "point " << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-5) << "point " << i;
  }
}

TEST(AutomationTest, FaderScaleHasUnityAtSliderZeroAndSixDecibelsAtTheTop) {
  float const z = GainList::SliderZero();
  EXPECT_NEAR(z, 0.70794576f, 1e-7);
  EXPECT_NEAR(GainList::SliderToGain(z), 1.0f, 1e-6);
  EXPECT_NEAR(GainList::SliderToDb(z), 0.0f, 1e-5);
  EXPECT_NEAR(GainList::SliderToDb(1.0f), 6.0f, 1e-5);
  // 6 dB as an amplitude factor is 10^(6/20) = 10^0.3, about 1.995.
  EXPECT_NEAR(GainList::SliderToGain(1.0f), std::pow(10.0, 0.3), 1e-5);
  for (float db : {-40.0f, -12.0f, -3.0f, 0.0f, 4.5f}) {
    EXPECT_NEAR(GainList::SliderToDb(GainList::DbToSlider(db)), db, 1e-4) << db;
    EXPECT_NEAR(GainList::SliderToGain(GainList::DbToSlider(db)), GainList::DbToGain(db), 1e-5);
  }
  // 0.5f + 5e-8f rounds to the next float above 0.5, so neighbouring floats must count as equal
  // while a difference of 1e-4 must not.
  EXPECT_TRUE(GainList::CompareGain(0.5f, 0.5f + 5e-8f));
  EXPECT_FALSE(GainList::CompareGain(0.5f, 0.5001f));
}

TEST(AutomationTest, PointsStayInOrderOnePerTime) {
  GainList* l = Gains({{0, 0.5f}, {100, 0.6f}});
  l->AddGainVal(100, 0.9f);  // not later than the last: dropped
  l->AddGainVal(50, 0.9f);
  ExpectPoints(l, {{0, 0.5f}, {100, 0.6f}});
  // Unlike AddGainVal, CreateGainEvent takes a time anywhere in the list: it replaces the point at
  // 100 and puts the one at 50 between its neighbours.
  l->CreateGainEvent(100, 0.7f);  // replaces
  l->CreateGainEvent(50, 0.1f);
  ExpectPoints(l, {{0, 0.5f}, {50, 0.1f}, {100, 0.7f}});
  // The arguments are start and length: 1 and 100 cover 1 to 100, which leaves out the point at 0
  // and takes in the one at 100. Below, 51 and 49 cover 51 to 99, where no point lies.
  EXPECT_EQ(l->FindFirstGainInRange(1, 100)->GetGainTime(), 50);
  EXPECT_EQ(l->FindLastGainInRange(1, 100)->GetGainTime(), 100);
  EXPECT_EQ(l->FindFirstGainInRange(51, 49), nullptr);
  l->RemoveGainAtPosition(50);
  ExpectPoints(l, {{0, 0.5f}, {100, 0.7f}});
  delete l;
}

TEST(AutomationTest, CopyRangeGivesTheRangeRelativeToItsStartWithEndValues) {
  GainList* l = Gains({{0, 0.5f}, {1000, 1.0f}});
  // The end value sits on the last sample, at length - 1. On the line from 0.5 to 1.0 the value is
  // 0.75 at 500 and 0.5 + 0.5 * 0.599 = 0.7995 at 599, which becomes time 99.
  GainList* c = l->CopyRange(500, 100);
  ExpectPoints(c, {{0, 0.75f}, {99, 0.7995f}});
  delete c;
  c = l->CopyRange(900, 200);  // holds the last point, then the value after it
  ExpectPoints(c, {{0, 0.95f}, {100, 1.0f}, {199, 1.0f}});
  delete c;
  c = l->CopyRange(0, 0);
  EXPECT_EQ(c->Size(), 0);  // an empty list, not null
  delete c;
  delete l;

  GainList empty;
  EXPECT_EQ(empty.CopyRange(10, 50), nullptr);  // no automation copies as none
  GainList* unity = Gains({{0, GainList::SliderZero()}, {10, GainList::SliderZero()}});
  for (SampleIndex len : {1, 10, 20}) {  // flat unity automation is kept
    GainList* flat = unity->CopyRange(0, len);
    ASSERT_NE(flat, nullptr) << len;
    // Length 1 has its start and end on the same sample, so one point. Length 10 ends at 9, short
    // of the point at 10, so two. Length 20 gives 0, 10 and 19.
    EXPECT_EQ(flat->Size(), len == 1 ? 1 : len == 10 ? 2 : 3) << len;
    delete flat;
  }
  delete unity;

  MuteList none;
  // An empty mute list, unlike an empty gain list, copies as a real list that says unmuted at both
  // ends.
  MuteList* m = none.CopyRange(10, 50);
  EXPECT_EQ(Of(m), (Mutes{{0, 0}, {49, 0}}));
  delete m;
  m = none.CopyRange(10, 1);
  EXPECT_EQ(Of(m), (Mutes{{0, 0}}));
  delete m;
  MuteList* mutes = MutesOf({{0, 0}, {100, 1}, {200, 0}});
  // The mute set at 100 still holds at 150, so the copy starts muted; the mute-off at 200 becomes
  // 50.
  m = mutes->CopyRange(150, 100);
  EXPECT_EQ(Of(m), (Mutes{{0, 1}, {50, 0}, {99, 0}}));
  delete m;
  delete mutes;
}

TEST(AutomationTest, DeleteRangeAnchorsBothSidesWithAndWithoutRipple) {
  GainList* l = Gains({{0, 0.0f}, {1000, 1.0f}});
  // The anchors keep the values on each side of the cut: 0.399 at 399, and the 0.6 that stood at
  // 600, now at 400. The last point moves from 1000 to 800.
  l->DeleteRange(400, 200, 1);
  ExpectPoints(l, {{0, 0.0f}, {399, 0.399f}, {400, 0.6f}, {800, 1.0f}});
  delete l;
  // Without ripple the line stays as it was, so both anchors on it go.
  l = Gains({{0, 0.0f}, {1000, 1.0f}});
  l->DeleteRange(400, 200, 0);
  ExpectPoints(l, {{0, 0.0f}, {1000, 1.0f}});
  delete l;
  l = Gains({{0, 0.0f}, {500, 1.0f}, {1000, 0.0f}});
  // The peak at 500 is cut out, so here the anchors are needed: 399 / 500 = 0.798 on the way up
  // and 1 - 100 / 500 = 0.8 on the way down. Without ripple the second stays at 600.
  l->DeleteRange(400, 200, 0);
  ExpectPoints(l, {{0, 0.0f}, {399, 0.798f}, {600, 0.8f}, {1000, 0.0f}});
  delete l;
  // A point inside the range goes; what it set carries to the after-anchor.
  l = Gains({{0, 0.2f}, {450, 0.9f}, {1000, 0.9f}});
  l->DeleteRange(400, 200, 1);
  ExpectPoints(l, {{0, 0.2f}, {399, 0.2f + 0.7f * 399 / 450}, {400, 0.9f}, {800, 0.9f}});
  delete l;

  for (int ripple : {0, 1}) {
    MuteList* m = MutesOf({{0, 0}, {300, 1}, {1000, 0}});
    m->DeleteRange(400, 200, static_cast<unsigned char>(ripple));
    // The after-anchor goes at 400 either way.
    EXPECT_EQ(Of(m),
              ripple ? (Mutes{{0, 0}, {300, 1}, {800, 0}}) : (Mutes{{0, 0}, {300, 1}, {1000, 0}}))
        << ripple;
    delete m;
  }
  MuteList* m = MutesOf({{0, 0}, {300, 1}, {500, 0}, {1000, 1}});
  m->DeleteRange(400, 200, 1);  // the mute-off inside the range moves to 400
  EXPECT_EQ(Of(m), (Mutes{{0, 0}, {300, 1}, {400, 0}, {800, 1}}));
  delete m;
}

TEST(AutomationTest, InsertOpensAGapAndMovesLaterPoints) {
  GainList* l = Gains({{0, 0.0f}, {1000, 1.0f}});
  GainList* src = Gains({{0, 0.3f}, {99, 0.3f}});
  // The line reads 0.5 at 500, where it is split. That value resumes at 600, behind the gap, while
  // the anchor at 499 keeps the slope before it from bending towards the pasted 0.3.
  l->Insert(src, 500, 100);
  ExpectPoints(l, {{0, 0.0f}, {499, 0.499f}, {500, 0.3f}, {599, 0.3f}, {600, 0.5f}, {1100, 1.0f}});
  delete src;
  // Without a source only the gap opens; the held value carries across it.
  GainList* flat = Gains({{0, 0.4f}, {1000, 0.4f}});
  flat->Insert(nullptr, 500, 100);
  ExpectPoints(flat, {{0, 0.4f}, {1100, 0.4f}});
  delete flat;
  delete l;

  MuteList* m = MutesOf({{0, 0}, {1000, 1}});
  MuteList* msrc = MutesOf({{0, 1}, {49, 1}});
  // The source's second mute-on repeats the state and leaves no point. The mute-off at 550 brings
  // back the state that held at 500 before the insert.
  m->Insert(msrc, 500, 50);
  EXPECT_EQ(Of(m), (Mutes{{0, 0}, {500, 1}, {550, 0}, {1050, 1}}));
  delete msrc;
  delete m;
}

TEST(AutomationTest, TrimsMoveValuesWithinTheFaderAndPointsOverTheirNeighbours) {
  GainList* l = Gains({{100, GainList::SliderZero()}});
  // From unity, 12 dB more would pass the top of the fader, so the value stops at 1.0; the huge
  // cut below stops at 0.
  l->TrimGainEventAtPosition(100, 12.0f, 0);
  ExpectPoints(l, {{100, 1.0f}});
  l->TrimGainEventAtPosition(100, -1000.0f, 0);
  ExpectPoints(l, {{100, 0.0f}});
  // A fader at 0 has no finite level in dB, yet a trim of 0 dB must leave it at 0.
  l->TrimGainEventAtPosition(100, 0.0f, 0);
  ExpectPoints(l, {{100, 0.0f}});
  delete l;
  l = Gains({{100, 0.1f}, {200, 0.2f}, {400, 0.4f}, {500, 0.5f}, {600, 0.6f}});
  // The point goes from 100 to 500: it removes those it passes at 200 and 400 and replaces the one
  // it lands on.
  l->TrimGainEventAtPosition(100, 0.0f, 400);
  ExpectPoints(l, {{500, 0.1f}, {600, 0.6f}});
  delete l;
  l = Gains({{100, 0.1f}, {200, 0.2f}, {300, 0.3f}, {900, 0.9f}});
  l->TrimRange(100, 250, 0.0f, 50);  // backwards, so no point runs over another
  ExpectPoints(l, {{150, 0.1f}, {250, 0.2f}, {350, 0.3f}, {900, 0.9f}});
  delete l;
  // A shift past the next point: each point must move before the one it
  // would run over, or the earlier one takes it away.
  l = Gains({{100, 0.1f}, {200, 0.2f}, {300, 0.3f}, {900, 0.9f}});
  // With 300 moved to 450 first, then 200 to 350, the way is free for 100 to reach 250. Moved
  // first, it would pass 200 and remove it.
  l->TrimRange(100, 250, 0.0f, 150);
  ExpectPoints(l, {{250, 0.1f}, {350, 0.2f}, {450, 0.3f}, {900, 0.9f}});
  delete l;

  MuteList* m = MutesOf({{0, 0}, {100, 1}, {300, 0}});
  // A negative change switches the event off and a positive one switches it on. The event stays
  // even though it now repeats the state before it.
  m->TrimMuteEventAtPosition(100, -1, 0);
  EXPECT_EQ(Of(m), (Mutes{{0, 0}, {100, 0}, {300, 0}}));
  m->TrimMuteEventAtPosition(300, 1, -250);
  EXPECT_EQ(Of(m), (Mutes{{0, 0}, {50, 1}}));
  delete m;
  m = MutesOf({{0, 0}, {100, 1}, {200, 0}, {300, 1}, {900, 0}});
  m->TrimRange(100, 250, 0, 150);
  EXPECT_EQ(Of(m), (Mutes{{0, 0}, {250, 1}, {350, 0}, {450, 1}, {900, 0}}));
  // For a shift to the left the order turns round: 250 must go to 50 before 350 and 450 follow, as
  // 450 lands on 250.
  m->TrimRange(250, 250, 1, -200);
  EXPECT_EQ(Of(m), (Mutes{{0, 0}, {50, 1}, {150, 1}, {250, 1}, {900, 0}}));
  delete m;
}

TEST(AutomationTest, ListPlusAppliesEditsToEventsAndAutomation) {
  UserSoundData* sound = new UserSoundData(nullptr, kSample16Bit, kSoundNative);
  // The test holds its own reference, so the sound outlives the lists in the blocks below and its
  // count can still be read at the end.
  sound->vIncRefCount();
  {
    SoundEventListPlus list;
    EXPECT_TRUE(list.GainListEnabled() && list.MuteListEnabled());
    list.CreateGainEvent(10, 0.5f);
    list.CreateGainEvent(109, 0.6f);
    // Both end points count: 109 - 10 + 1 = 100.
    EXPECT_EQ(list.GetNumSamples(), 100);  // no events: the automation's span
    list.CreateMuteEvent(50, 1);
    // The first mute event in an empty list brings an unmuted point at 0 with it.
    EXPECT_EQ(Of(list.GetMuteList()), (Mutes{{0, 0}, {50, 1}}));
  }
  {
    SoundEventListPlus list;
    list.Append(new UserSoundEvent(sound, 0, 10000, 0, 0, 0, 0));
    list.SetGainList(Gains({{0, 0.0f}, {1000, 1.0f}}));
    list.SetMuteList(MutesOf({{0, 0}, {300, 1}, {1000, 0}}));
    // Delete closes the gap, so the automation comes out as from DeleteRange with ripple, and
    // 10,000 samples become 9,800.
    list.Delete(400, 200);
    EXPECT_EQ(list.GetNumSamples(), 9800);
    ExpectPoints(list.GetGainList(), {{0, 0.0f}, {399, 0.399f}, {400, 0.6f}, {800, 1.0f}});
    EXPECT_EQ(Of(list.GetMuteList()), (Mutes{{0, 0}, {300, 1}, {800, 0}}));

    SoundEventList* clip = list.CopyRange(300, 200);
    EXPECT_EQ(clip->GetNumAudioSamples(), 200);
    ExpectPoints(clip->GetGainList(),
                 {{0, 0.3f}, {99, 0.399f}, {100, 0.6f}, {199, 0.6f + 0.4f * 99 / 400}});
    // The clip is muted throughout, yet it keeps a point at each end.
    EXPECT_EQ(Of(clip->GetMuteList()), (Mutes{{0, 1}, {199, 1}}));
    // Pasted at 5,000: the automation opens there and later points move on.
    list.Insert(clip, 5000);
    EXPECT_EQ(list.GetNumSamples(), 10000);
    Points const after = Of(list.GetGainList());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().first, 5200);  // the after-anchor, carrying the held 1.0
    EXPECT_NEAR(after.back().second, 1.0f, 1e-6);
    delete clip;

    // An automation-only clipboard replaces what lies there and moves nothing.
    SoundEventListPlus gainsOnly;
    gainsOnly.SetGainList(Gains({{0, 0.25f}, {999, 0.25f}}));
    list.Insert(&gainsOnly, 5000);
    // The clipboard holds no events, so the length stays as it was.
    EXPECT_EQ(list.GetNumSamples(), 10000);
    for (auto [t, v] : Of(list.GetGainList())) {
      if (t >= 5000 && t < 6000) {
        EXPECT_NEAR(v, 0.25f, 1e-6) << t;
      }
    }
    // The loop above would also pass with no point in the stretch; these two checks make sure that
    // the pasted points lie at both its ends.
    EXPECT_EQ(list.GetGainList()->FindFirstGainInRange(5000, 1000)->GetGainTime(), 5000);
    EXPECT_EQ(list.GetGainList()->FindLastGainInRange(5000, 1000)->GetGainTime(), 5999);

    // A unity stretch pasted over gain sets unity where it lands.
    SoundEventListPlus plain;
    plain.Append(new UserSoundEvent(sound, 0, 10000, 0, 0, 0, 0));
    plain.SetGainList(Gains({{0, GainList::SliderZero()}, {9999, GainList::SliderZero()}}));
    SoundEventList* unityClip = plain.CopyRange(100, 200);
    SoundEventListPlus quiet;
    quiet.Append(new UserSoundEvent(sound, 0, 10000, 0, 0, 0, 0));
    quiet.SetGainList(Gains({{0, 0.25f}, {9999, 0.25f}}));
    quiet.Insert(unityClip, 5000);
    delete unityClip;
    // Counting guards against a loop that finds nothing to check. The two are the clip's ends at
    // 5000 and 5199; an anchor at 4999 or 5200 falls outside the condition.
    int inside = 0;
    for (auto [t, v] : Of(quiet.GetGainList()))
      if (t >= 5000 && t < 5200) {
        ++inside;
        EXPECT_NEAR(v, GainList::SliderZero(), 1e-6) << t;
      }
    EXPECT_EQ(inside, 2);

    SoundEventList* copy = list.Copy();
    // Compared with ==, without the tolerance of ExpectPoints: a copy must carry the very same
    // values.
    EXPECT_EQ(Of(copy->GetGainList()), Of(list.GetGainList()));
    EXPECT_EQ(Of(copy->GetMuteList()), Of(list.GetMuteList()));
    delete copy;
  }
  // The lists, clips and copies are gone by now, so each reference their events took must have
  // been given back.
  EXPECT_EQ(sound->GetRefCount(), 1);
  sound->vDecRefCount();
}

}  // namespace

}  // namespace automation_test
