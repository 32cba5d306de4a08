// Changing the number of undo levels through the undo file on the image.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProjectFixture.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Prefs.h"

namespace project_undo_test {
namespace {

using projecttest::kBias;
using projecttest::ProjectTest;

// Each level's number is coded into its file IDs and its track 3 length, so Levels can show when a
// list has ended up under the wrong level. For level 8 these are file 0x108, length 708, upper
// file 0x308 and clip files 0x208 and 0x408.
class ProjectUndo : public ProjectTest {
 protected:
  // Ten levels, oldest in slot 0, each with one region on track 3 naming
  // its level and one on track 31 (beyond a record file's 24 tracks);
  // levels 4 and 8 are clipboard operations with clip lists on tracks 6 and
  // 41.
  void TenLevels() {
    engine->Cards(2);  // tracks 25-48 are the machine's own
    Current("U");
    Song* s = controller->Song();
    s->UndoDimension(10);
    for (int l = 0; l < 10; l++) {
      bool const clip = l == 4 || l == 8;
      // Levels relies on these codes: 2 has to count as a clipboard operation and 6 must not, and
      // neither may be 0, which it reads as an empty level.
      s->UndoOperation(l, clip ? 2 : 6);
      auto* list = new RegionList(10);
      list->AddTail(new Region(SampleNumber(kBias + 1000 * l), FileID(0x100 + l), SampleNumber(0),
                               SampleNumber(700 + l)),
                    1);
      s->UndoList(l, 3, list);
      auto* upper = new RegionList(10);
      upper->AddTail(
          new Region(SampleNumber(kBias), FileID(0x300 + l), SampleNumber(0), SampleNumber(9)), 1);
      // Indexes count from 0, so 30 is track 31, and 40 in the clipboard below is track 41.
      s->UndoList(l, 30, upper);
      if (clip) {
        Clipboard* c = s->UndoClip(l);
        auto* cl = new RegionList(10);
        cl->AddTail(
            new Region(SampleNumber(kBias), FileID(0x200 + l), SampleNumber(0), SampleNumber(50)),
            1);
        c->List(5, cl);
        auto* cu = new RegionList(10);
        cu->AddTail(
            new Region(SampleNumber(kBias), FileID(0x400 + l), SampleNumber(0), SampleNumber(50)),
            1);
        c->List(40, cu);
      }
    }
    // Slot 9 is made the newest level, the one from which Levels walks back.
    s->UndoLevel(9);
  }
  // The files of track 3's list, newest level first, "-" for an empty one.
  std::string Levels() {
    // A level prints as file:length, then c and C for its two clip lists, then a space. Level 8
    // gives "8:8c8C8 " and level 7, which has no clipboard, "7:7 ".
    Song* s = controller->Song();
    std::string out;
    int const d = s->UndoDimension();
    // Adding d - 1 modulo d steps back one slot without going negative: with d = 10, slot 0 is
    // followed by slot 9.
    for (int i = 0, l = s->UndoLevel(); i < d; i++, l = (l + d - 1) % d) {
      RegionList const* list = s->UndoList(l, 3);
      // An empty level adds no space after its dash, so three in a row read "---".
      if (s->UndoOperation(l) == 0 || list == nullptr || list->IsEmpty()) {
        out += "-";
        continue;
      }
      Region const* r = list->GetHead();
      out += std::to_string(static_cast<unsigned long>(r->File()) - 0x100) + ":" +
             std::to_string(r->Length().Sample() - 700);
      if (Clipboard* c = IsClipboardOperation(s->UndoOperation(l)) ? s->UndoClip(l) : nullptr)
        if (RegionList const* cl = c->List(5); cl != nullptr && !cl->IsEmpty())
          out += "c" + std::to_string(static_cast<unsigned long>(cl->GetHead()->File()) - 0x200);
      RegionList const* upper = s->UndoList(l, 30);
      // The upper list has to belong to the same level as track 3's: file 0x108 there calls for
      // 0x308 here. No expected string contains the "!upper" mark, so a lost or swapped list fails
      // the comparison.
      if (upper == nullptr || upper->IsEmpty() ||
          static_cast<unsigned long>(upper->GetHead()->File()) != 0x300ul + (r->File() - 0x100))
        out += "!upper";
      if (Clipboard* c = IsClipboardOperation(s->UndoOperation(l)) ? s->UndoClip(l) : nullptr)
        if (RegionList const* cu = c->List(40); cu != nullptr && !cu->IsEmpty())
          out += "C" + std::to_string(static_cast<unsigned long>(cu->GetHead()->File()) - 0x400);
      out += " ";
    }
    return out;
  }
};

TEST_F(ProjectUndo, FewerLevelsKeepTheNewestThroughTheFile) {
  TenLevels();
  EXPECT_EQ(Levels(), "9:9 8:8c8C8 7:7 6:6 5:5 4:4c4C4 3:3 2:2 1:1 0:0 ");
  controller->DoDirtyState(0);
  log->Clear();
  // Going from 10 to 3 keeps levels 9, 8 and 7. Level 8 is a clipboard operation, so its clip
  // lists have to survive too, including the one on track 41.
  ASSERT_EQ(controller->DoReloadUndo(3), 0) << log->Text();
  EXPECT_EQ(controller->Song()->UndoDimension(), 3);
  EXPECT_EQ(Levels(), "9:9 8:8c8C8 7:7 ");
  EXPECT_EQ(log->Count("Set undo level to 3"), 1);
  // Bit 0x01 is the project's, so the changed ring is marked for the next save.
  EXPECT_NE(controller->DirtyMask() & 0x01, 0u);
  // The scratch undo file of project 7 must not stay behind.
  EXPECT_EQ(Names("PROJECTS").count("UNDO07.TMP"), 0u);

  // Growing the ring again keeps the three and adds empty levels.
  ASSERT_EQ(controller->DoReloadUndo(6), 0) << log->Text();
  EXPECT_EQ(controller->Song()->UndoDimension(), 6);
  EXPECT_EQ(Levels(), "9:9 8:8c8C8 7:7 ---");
}

TEST_F(ProjectUndo, SameCountOrNoRingDoesNothing) {
  TenLevels();
  log->Clear();
  ASSERT_EQ(controller->DoReloadUndo(10), 0);
  EXPECT_EQ(log->Count("Set undo level to"), 0);
  EXPECT_EQ(Levels(), "9:9 8:8c8C8 7:7 6:6 5:5 4:4c4C4 3:3 2:2 1:1 0:0 ");

  // With no ring at all the call still reports success, but it must not create one.
  controller->Song()->UndoDimension(0);
  ASSERT_EQ(controller->DoReloadUndo(4), 0);
  EXPECT_EQ(controller->Song()->UndoDimension(), 0);
  // The log was last cleared before the first reload, so this covers both calls.
  EXPECT_EQ(log->Count("Set undo level to"), 0);
}

}  // namespace

}  // namespace project_undo_test
