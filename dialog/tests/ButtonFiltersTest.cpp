#include "DialogFixture.h"
#include "MorvuSwitches.h"
#include "dialog/frame/ButtonFilters.h"

namespace dialogtest {
namespace {

using Notes = std::vector<std::string>;

class FilterTest : public DialogTest {
 protected:
  // Each step: + press, - release of a code; what the dialog saw.
  Notes Run(std::vector<int> const& steps) {
    for (int s : steps)
      s > 0 ? Press(static_cast<unsigned>(s)) : Release(static_cast<unsigned>(-s));
    return TakeNotes();
  }
};

TEST_F(FilterTest, TrackShiftReleasesWhatItPressed) {
  Open("F");
  TakeNotes();
  EXPECT_EQ(Run({149, 5, -149, -5}),
            Notes({"F: press 149", "F: press 17", "F: release 149", "F: release 17"}));
  EXPECT_EQ(Run({5, 149, -5, -149}),
            Notes({"F: press 5", "F: press 149", "F: release 5", "F: release 149"}));
  EXPECT_EQ(Run({149, 79, -79, -149}),
            Notes({"F: press 149", "F: press 75", "F: release 75", "F: release 149"}));
}

TEST_F(FilterTest, MenuKeyGivesTheFrontPanelSecondFunctions) {
  Open("F");
  TakeNotes();
  EXPECT_EQ(Run({61}), Notes({"F: press 61"}));
  EXPECT_EQ(theDisplay->Led()->ShiftFlag(), 1) << "the panel shows its second functions";
  EXPECT_TRUE(theDisplay->Led()->IsLit(61));
  EXPECT_EQ(Run({64, -61, -64}), Notes({"F: press 69", "F: release 61", "F: release 69"}));
  EXPECT_EQ(theDisplay->Led()->ShiftFlag(), 0);
  EXPECT_FALSE(theDisplay->Led()->IsLit(61));
  EXPECT_EQ(Run({64, -64}), Notes({"F: press 64", "F: release 64"}));
}

TEST_F(FilterTest, ShiftLatchesForOneKeyOrWhileHeld) {
  int32_t const manly = MORVU_kp4ManlyFlag;
  MORVU_kp4ManlyFlag = 1;
  manager->InitFilters();
  Open("F");
  TakeNotes();
  // Tapped: the next key is shifted, then the lamp goes out.
  EXPECT_EQ(Run({103, -103}), Notes({"F: press 103", "F: release 103"}));
  EXPECT_TRUE(theDisplay->Led()->IsLit(103));
  EXPECT_EQ(Run({73, -73}), Notes({"F: press 428", "F: release 428"}));
  EXPECT_FALSE(theDisplay->Led()->IsLit(103));
  // Held: every key meanwhile.
  EXPECT_EQ(Run({103, 73, -73, 73, -73, -103}),
            Notes({"F: press 103", "F: press 428", "F: release 428", "F: press 428",
                   "F: release 428", "F: release 103"}));
  EXPECT_FALSE(theDisplay->Led()->IsLit(103));
  // Tapped twice: off again, the next key is plain.
  Run({103, -103, 103, -103});
  EXPECT_FALSE(theDisplay->Led()->IsLit(103));
  EXPECT_EQ(Run({73, -73}), Notes({"F: press 73", "F: release 73"}));
  // Results are not looked up again: MARK IN gives MARK REF.
  Run({103, -103});
  EXPECT_EQ(Run({86, -86}), Notes({"F: press 88", "F: release 88"}));

  MORVU_kp4ManlyFlag = 0;
  manager->InitFilters();
  Run({103, -103});
  EXPECT_EQ(Run({79, -79}), Notes({"F: press 79", "F: release 79"})) << "no COPY pair on a KP-4";
  MORVU_kp4ManlyFlag = manly;
  manager->InitFilters();
}

TEST_F(FilterTest, ShiftHashTypesARunTimeOption) {
  int32_t const jogw = MORVU_jogWheelFilter;
  int32_t const rbus = MORVU_rbusFlag;
  MORVU_jogWheelFilter = 4;
  Open("F");
  TakeNotes();
  // SHIFT held, "#", J O G W 8, ENTER: every key still reaches the dialog.
  std::vector<int> const typed = {103,  145, -145, 128, -128, 133, -133, 125,
                                  -125, 141, -141, 117, -117, 99,  -99,  -103};
  Notes const seen = Run(typed);
  EXPECT_EQ(seen.size(), typed.size());
  EXPECT_EQ(seen[1], "F: press 145");
  EXPECT_EQ(MORVU_jogWheelFilter, 8);
  EXPECT_EQ(log->Count("ParseOption: '/JOGW8'"), 1);
  // "#" without SHIFT starts nothing.
  Run({145, -145, 136, -136, 120, -120, 139, -139, 137, -137, 99, -99});
  EXPECT_EQ(MORVU_rbusFlag, rbus);
  // A key without a character (PLAY) cancels the entry.
  Run({103, 145, -145, 136, -136, 49, -49, 120, -120, 139, -139, 137, -137, 99, -99, -103});
  EXPECT_EQ(MORVU_rbusFlag, rbus);
  EXPECT_EQ(log->Count("ParseOption:"), 1);
  // "/RBUS" typed whole toggles the bus diagnostics.
  Run({103, 145, -145, 136, -136, 120, -120, 139, -139, 137, -137, 99, -99, -103});
  EXPECT_EQ(MORVU_rbusFlag, rbus == 0 ? 1 : 0);
  MORVU_rbusFlag = rbus;
  MORVU_jogWheelFilter = jogw;
}

TEST(SequenceFilter, ActsWhenTheWholeSequenceIsTyped) {
  struct Secret : SequenceButtonFilter {
    Secret() : SequenceButtonFilter("AB1") {}
    void SequenceComplete() override { done++; }
    int done = 0;
  };
  struct Case {
    std::vector<unsigned> keys;
    int done;
  };
  // A = 119, B = 120, 1 = 110; a mismatch starts over after that key.
  std::vector<Case> const cases = {
      {{119, 120, 110}, 1},
      {{119, 119, 120, 110}, 0},
      {{119, 120, 49, 110}, 0},  // PLAY has no character
      {{110, 119, 120, 110, 119, 120, 110}, 2},
  };
  for (Case const& c : cases) {
    Secret secret;
    for (unsigned key : c.keys) {
      EXPECT_EQ(secret.ButtonPress(key), key) << "keys pass unchanged";
      EXPECT_EQ(secret.ButtonRelease(key), key);
    }
    EXPECT_EQ(secret.done, c.done) << c.keys.size();
  }
}

}  // namespace
}  // namespace dialogtest
