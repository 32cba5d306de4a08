// Flattening from the file menu on a Broadcast-WAV disk: an edited project
// flattened with its silence filled becomes one wave file per track that
// sox reads as exactly what the edited track plays; the refusals (no disk,
// edits at the default fill ratio, no room for the silence, a NO) leave
// the project and its files as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include "dialog/edit/FlattenDialogs.h"
#include "dialog/edit/tests/AudioDiskFixture.h"
#include "dialog/tests/ScriptFixture.h"
#include "model/Project.h"
#include "model/System.h"

namespace flatten_dialogs_test {
namespace {

using namespace disktest;

class FlattenTest : public AudioDiskTest {
 protected:
  void SetUp() override {
    AudioDiskTest::SetUp();
    controller->TraceFlag(1);
    Current(7, "WAVES");
    start = 48000;
    // Track 1: one take of six clusters, edited to its first two clusters,
    // a cluster of nothing, then its last two moved up.
    Recorded(7, 0, 0x71, start, 6);
    Place(0, 0x71, start, 0, 2);
    Place(0, 0x71, start + 3 * spc, 4, 2);
    Song()->RegionList(0)->ContainsEdits(1);
    // Track 2: a take that begins a cluster later.
    Recorded(7, 1, 0x72, start + spc, 3);
    Place(1, 0x72, start + spc, 0, 3);
  }
  ::Song* Song() const { return controller->Song(); }
  void Save() { ASSERT_EQ(controller->SaveProject(7, 1, 0), 0) << log->Text(); }
  // What a track plays from the earliest region on, silence as zeros.
  std::vector<int16_t> Played(int track) {
    std::vector<int16_t> out;
    RegionList const* list = Song()->RegionList(track);
    for (RegionList::Position p = list->GetHeadPosition(); p != nullptr;) {
      Region const* r = list->GetNext(p);
      long long const at = r->StartSample().Sample() - kBias;
      out.resize(static_cast<size_t>(at - start), 0);
      // The take's samples count the time line from where it was recorded.
      long long const recorded = r->File().ID() == 0x71 ? start : start + spc;
      for (long long k = 0; k < r->Length().Sample(); k++)
        out.push_back(Counter(recorded + r->FileOffset().Sample() + k));
    }
    return out;
  }
  // The samples sox reads from a wave file.
  std::vector<int16_t> Sox(std::string const& wav) {
    std::string const raw = wav + ".raw";
    EXPECT_TRUE(
        Run("/usr/bin/sox", {wav, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", raw}));
    std::ifstream in(raw, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
      out[i] = static_cast<int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return out;
  }
  std::string Folder() { return controller->System()->Flats()->FlatName(7); }
  void ToFlatten() {
    Menu({"FILE MENU", "FLATTEN PROJECTS"});
    Screen("FILL SILENCE?:", " NO  GAPS  ALL");
  }
  // No flatten ran and no folder of flattened files was made.
  void NothingFlattened() {
    EXPECT_EQ(Commands("FlattenProjectFiles"), 0);
    EXPECT_EQ(Names("").count("USER"), 0u);
  }
  // FLATTEN PROJECTS, the silence filled as the hot key says (the offered
  // NO without one), then the project choice.
  void FlattenWith(char fill, std::string const& which) {
    ToFlatten();
    if (fill != 0)
      Pick(fill);
    else
      Key(Buttons::ENTER);
    Choose(which);
  }
  // The project choice: SELECTED, CURRENT or ALL.
  void Choose(std::string const& which) {
    Screen("FLATTEN PROJ:", "SELECTED PROJS");
    // The cursor block may stand on the first letter.
    std::string const rest = which.substr(1);
    for (int i = 0; i < 3 && Row1().find(rest) != 1; i++) Key(Buttons::UP);
    ASSERT_EQ(Row1().find(rest), 1u) << Row1();
    Key(Buttons::ENTER);
  }
  long long start = 0;
};

TEST_F(FlattenTest, AnEditedProjectBecomesOneContinuousFilePerTrack) {
  Song()->FileFlattenMungeRatio(100);
  Save();
  std::vector<int16_t> const played[2] = {Played(0), Played(1)};
  FlattenWith('A', "CURRENT");
  // The silence to fill: a cluster in the gap, a cluster before track 2.
  EXPECT_NE(Row0().find("REQUIRED"), std::string::npos) << Row0();
  EXPECT_EQ(Row1().substr(0, 12), "PROCEED? NO ");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "CANT CANCEL/UNDO");
  EXPECT_EQ(Row1().substr(0, 12), "PROCEED? NO ");
  Key(Buttons::ENTER);
  Until("FLATTEN COMPLETE");
  Screen("FLATTEN COMPLETE", "PRESS ANY BUTTON");
  EXPECT_EQ(Commands("FlattenProjectFiles"), 1);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();

  ASSERT_FALSE(Folder().empty());
  EXPECT_EQ(Names("USER/" + Folder() + "/Audio Files"),
            (std::set<std::string>{"T01-0001.WAV", "T02-0001.WAV"}));
  for (int t = 0; t < 2; t++) {
    SCOPED_TRACE(t);
    std::string const wav =
        CopyOut("USER/" + Folder() + "/Audio Files/T0" + std::to_string(t + 1) + "-0001.WAV");
    ASSERT_FALSE(wav.empty());
    platform::RunResult const soxi = Tool("/usr/bin/soxi", {"-s", wav});
    EXPECT_EQ(soxi.output, std::to_string(played[t].size()) + "\n") << soxi.errors;
    std::vector<int16_t> const got = Sox(wav);
    ASSERT_EQ(got.size(), played[t].size());
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], played[t][i]) << "sample " << i;
  }
  // The project reloaded after the flatten holds one region a track.
  EXPECT_EQ(Song()->RegionList(0)->GetCount(), 1);
  EXPECT_EQ(Song()->RegionList(1)->GetCount(), 1);
}

TEST_F(FlattenTest, RefusalsTellWhyAndLeaveTheProjectAlone) {
  Save();
  // The default fill ratio keeps an edited project from flattening.
  FlattenWith(0, "CURRENT");
  Screen(" CAN'T FLATTEN  ", " CONTAINS EDITS ");
  Key(Buttons::ENTER);
  Screen(" BACKUP INSTEAD ", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  // So does ALL: the choice goes back to SELECTED.
  FlattenWith(0, "ALL");
  Screen("CANT FLATTEN ALL", "  USE SELECTED  ");
  Key(Buttons::ENTER);
  Screen("FLATTEN PROJ:", "SELECTED PROJS");
  EXPECT_EQ(controller->System()->Projects()->SelectedCount(), 0);
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());

  // No disk mounted: nothing to back up instead.
  disk->Unmount(0);
  ToFlatten();
  Key(Buttons::ENTER);
  Screen(" CAN'T FLATTEN  ", "DISK NOT MOUNTED");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  NothingFlattened();
}

TEST_F(FlattenTest, AFullDiskIsRefusedBeforeAnythingIsWritten) {
  Song()->FileFlattenMungeRatio(100);
  Save();
  std::vector<int16_t> const played = Played(0);
  // No room left for the cluster of silence the gap takes.
  ASSERT_EQ(Volume()->ReserveFile("\\FILLER.BIN", Volume()->FreeBytes()), 0);
  ASSERT_LT(Volume()->FreeBytes(), static_cast<long long>(bytes));
  FlattenWith('G', "CURRENT");
  Key(Buttons::ENTER);
  Screen("NOT ENOUGH SPACE", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  NothingFlattened();
  ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 1, 0), 0);
  EXPECT_EQ(Song()->RegionList(0)->GetCount(), 2);
  EXPECT_EQ(Played(0), played);
}

TEST_F(FlattenTest, ProjectsArePickedOneByOneAndANoFlattensNothing) {
  Song()->FileFlattenMungeRatio(100);
  Save();
  controller->System()->Projects()->GetProject(2)->Name("EMPTY           ");
  controller->System()->Projects()->GetProject(2)->Timestamp();
  FlattenWith(0, "SELECTED");
  Screen("PROJ:007 #SEL:00", "WAVES");
  Keys({{Buttons::SPACE, "PROJ:007+#SEL:01", "WAVES"},
        {Buttons::SPACE, "PROJ:007 #SEL:00", "WAVES"},
        {Buttons::PLUS, "PROJ:007+#SEL:01", "WAVES"},
        {Buttons::MINUS, "PROJ:007 #SEL:00", "WAVES"},
        // A project listed but not on the disk cannot be picked.
        {Buttons::DOWN, "PROJ:002 #SEL:00", "EMPTY"},
        {Buttons::SPACE, " CAN'T FLATTEN  ", "CAN'T LOAD PROJ "},
        {Buttons::ENTER, "PROJ:002 #SEL:00", "EMPTY"}});
  // ENTER with nothing picked takes the project shown; without filling
  // only the last question is asked.
  Key(Buttons::UP);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "CANT CANCEL/UNDO");
  EXPECT_EQ(Row1().substr(0, 12), "PROCEED? NO ");
  Pick('N');
  Screen("FLATTEN CANCEL'D", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(controller->System()->Projects()->GetProject(7)->SelectedFlag(), 1);
  NothingFlattened();
}

// The fill ratio screens (no menu opens them): each starts on the stored
// ratio and stores 85 % for RECORD ONLY, 100 % for RECORD + EDITS; the
// project's own ratio is refused on an edited project and left as it was.
class FlattenRatioTest : public dialogtest::ScriptTest {};

TEST_F(FlattenRatioTest, TheRatioScreensStartOnTheStoredRatioAndStoreTheChoice) {
  ::Song* song = controller->Song();
  Prefs* prefs = controller->Prefs();
  struct Case {
    char const* title;
    int stored;
    unsigned key;
    int chosen;
  };
  // The default screen stores both copies of the default; the project's
  // screen the song's own ratio.
  for (bool project : {false, true}) {
    Case const c = project ? Case{"FILE FLATTEN", 85, Buttons::DOWN, 100}
                           : Case{"DEF FLATTEN ", 100, Buttons::UP, 85};
    SCOPED_TRACE(c.title);
    Dialog* d = nullptr;
    if (project) {
      song->FileFlattenMungeRatio(static_cast<unsigned char>(c.stored));
      d = Show(new FileFlattenRatioDialog(0));
    } else {
      prefs->DefaultClusterFillRatio(c.stored);
      d = Show(new DefaultFileFlattenRatioDialog(0));
    }
    auto* choice = static_cast<MultiSelectionDialog*>(d);
    EXPECT_EQ(Row0().substr(0, 12), c.title);
    EXPECT_EQ(choice->Value(), c.stored == 100 ? 1 : 0);
    Key(c.key);
    ASSERT_EQ(choice->Value(), c.chosen == 100 ? 1 : 0);
    Key(Buttons::ENTER);
    EXPECT_NE(manager->CurDialog(), d);
    if (project) {
      EXPECT_EQ(song->FileFlattenMungeRatio(), c.chosen);
    } else {
      EXPECT_EQ(prefs->DefaultClusterFillRatio(), c.chosen);
      EXPECT_EQ(::Song::DefaultClusterFillRatio(), c.chosen);
    }
  }

  song->RegionList(0)->ContainsEdits(1);
  ASSERT_NE(song->ContainsEdits(), 0);
  Show(new FileFlattenRatioDialog(0));
  Key(Buttons::UP);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "CAN'T CHANGE    ");
  EXPECT_EQ(Row1(), "EDITED PROJECT  ");
  EXPECT_EQ(song->FileFlattenMungeRatio(), 100);
}

}  // namespace

}  // namespace flatten_dialogs_test
