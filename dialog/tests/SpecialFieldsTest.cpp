// The numeric fields tied to the machine: track keys and their lamps, track
// pairs, projects that exist, and paste points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/edit/VariSpeedDialog.h"
#include "engine/QD6.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"

namespace special_fields_test {
using namespace dialogtest;

namespace {

constexpr unsigned kEdit = 331;

class SpecialFieldTest : public ScriptTest {
 protected:
  template <typename F>
  F* Open(F* made, NumericField* second = nullptr) {
    Show(new Form([made, second](Form* f) {
      made->FuncPtr(Form::Callback());
      f->AddField(made);
      if (second != nullptr) f->AddField(second);
    }));
    return made;
  }
  // Row 0 reads the text at the column; the blinking cursor block may
  // stand on any character of it.
  bool Reads(size_t column, std::string const& text) {
    std::string const row = Row0().substr(column, text.size());
    if (row.size() != text.size()) return false;
    for (size_t i = 0; i < text.size(); i++)
      if (row[i] != text[i] && row[i] != '\x7F') return false;
    return true;
  }
  std::vector<unsigned> LitTracks() const {
    std::vector<unsigned> lit;
    for (unsigned t = 1; t <= 48; t++) {
      if (Lit(t)) lit.push_back(t);
      if (Lit(kEdit + t)) lit.push_back(kEdit + t);
    }
    return lit;
  }
};

TEST_F(SpecialFieldTest, TrackKeysChooseInstalledTracksAndLightThem) {
  theQD6->InstalledTracksMask(ChannelMaskTemplate<PhysicalChannelMaskType>(0xFFFFFF, 0xFF));
  auto* partner = new TrackSelectField(2, 8, 0, 2, 48, 0, 1, 0);
  auto* track = Open(new TrackSelectField(1, 0, 0, 2, 48, 0, 1, 0), partner);
  track->MatchField(partner);
  EXPECT_TRUE(Reads(0, "00")) << Row0() << "no track";
  EXPECT_TRUE(LitTracks().empty());
  Key(5);
  EXPECT_EQ(track->Value(), 5);
  EXPECT_EQ(partner->Value(), 5) << "the partner follows";
  EXPECT_EQ(LitTracks(), (std::vector<unsigned>{5, kEdit + 5}));
  // Focus moved on to the partner; back to the first.
  Key(Buttons::LEFT);
  Key(40);  // not installed: nothing, the focus stays
  EXPECT_EQ(track->Value(), 5);
  Key(3);
  EXPECT_EQ(track->Value(), 3);
  EXPECT_EQ(partner->Value(), 3);
  EXPECT_EQ(LitTracks(), (std::vector<unsigned>{3, kEdit + 3}));
  EXPECT_TRUE(Reads(8, "03")) << Row0();
}

TEST_F(SpecialFieldTest, TrackPairsOfEightTracks) {
  auto* pair = Open(new TrackPairSelectField(1, 0, 0, 5, 8, 0));
  EXPECT_EQ(pair->Maximum(), 3);
  EXPECT_TRUE(Reads(0, " 1/ 2")) << Row0();
  EXPECT_EQ(LitTracks(), (std::vector<unsigned>{1, kEdit + 1, 2, kEdit + 2}));
  Key(9);  // beyond the eight tracks
  EXPECT_EQ(pair->Value(), 0);
  Key(Digit(2));  // digits do nothing
  EXPECT_EQ(pair->Value(), 0);
  Key(4);
  EXPECT_EQ(pair->Value(), 1);
  EXPECT_TRUE(Reads(0, " 3/ 4")) << Row0();
  EXPECT_EQ(LitTracks(), (std::vector<unsigned>{3, kEdit + 3, 4, kEdit + 4}));
}

TEST_F(SpecialFieldTest, DefinedProjectsAreSteppedOverTheOthersTyped) {
  for (int n : {1, 2, 7}) controller->System()->Projects()->GetProject(n)->Timestamp();
  controller->Prefs()->CurProject(2);
  auto* project = Open(new DefinedProjectIDField(1, 0, 0, 3));
  EXPECT_TRUE(Reads(0, "002")) << Row0();
  Key(Buttons::UP);
  EXPECT_EQ(project->Value(), 7);
  Key(Buttons::UP);
  EXPECT_EQ(project->Value(), 7) << "none above";
  Key(Buttons::DOWN);
  EXPECT_EQ(project->Value(), 2);
  Do(W(-16 * 50));  // far down: one defined project at a time
  EXPECT_EQ(project->Value(), 1);
  Key(Digit(5));
  EXPECT_EQ(project->Value(), 5) << "typed, though not defined";
  auto* any = new ProjectIDField(2, 0, 1, 3);
  EXPECT_EQ(any->Value(), 2);
  EXPECT_EQ(any->Maximum(), 999);
  delete any;
}

TEST_F(SpecialFieldTest, PastePointsCountToDone) {
  auto* paste = Open(new PastePointField(1, 0, 0, 4));
  for (char const* shown : {"01/03", "02/03", "03/03", "DONE?"}) {
    EXPECT_TRUE(Reads(0, shown)) << Row0();
    Key(Buttons::UP);
  }
  EXPECT_EQ(paste->CursorX(), 0);
  Key(Buttons::DOWN);
  EXPECT_EQ(paste->CursorX(), 1);
}

// The wheel and UP/DOWN apply each factor at once; typed digits wait for
// ENTER.
TEST_F(SpecialFieldTest, FactorChangesAreAppliedByTheVarispeedScreen) {
  // A board whose clock runs from 40 to 56 kHz.
  struct Vco : controltest::RateAudio {
    unsigned long GetMinimumVCOFreq() override { return 40000; }
    unsigned long GetMaximum24TrackVCOFreq() override { return 56000; }
  };
  Audio* const old = theAudio;
  Vco vco;
  theAudio = &vco;
  controller->Song()->VariSpeedFactor(100);
  controller->Song()->VariSpeedFlag(0);
  Show(new VariSpeedDialog(0));
  Key(Buttons::UP);
  EXPECT_EQ(controller->Song()->VariSpeedFactor(), 101);
  EXPECT_EQ(controller->Song()->VariSpeedFlag(), 1) << "switched on with the first change";
  Key(Digit(4));
  Key(Digit(2));
  EXPECT_EQ(controller->Song()->VariSpeedFactor(), 101);
  Key(Buttons::ENTER);
  EXPECT_EQ(controller->Song()->VariSpeedFactor(), 42);
  theAudio = old;
}

}  // namespace

}  // namespace special_fields_test
