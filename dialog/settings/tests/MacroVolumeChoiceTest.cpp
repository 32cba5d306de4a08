// The drive choices of the macro files: SCSI is refused while no audio disk
// is mounted, and only a delete marks the system record to be saved.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialog/frame/Buttons.h"
#include "dialog/settings/MacroVolumeDialogs.h"
#include "dialog/tests/LcdRow.h"
#include "dialog/tests/ScriptFixture.h"
#include "engine/QD6.h"

namespace macro_volume_choice_test {
namespace {

using namespace dialogtest;

using MacroVolumeChoice = ScriptTest;

TEST_F(MacroVolumeChoice, ScsiNeedsAMountedAudioDisk) {
  // The refusal depends on there being no save volume. Either no engine exists or it has none
  // mounted; the null test must come first, as the second half dereferences the pointer.
  ASSERT_TRUE(theQD6 == nullptr || theQD6->SaveVolume() == nullptr);
  struct Case {
    char const* title;
    std::function<Dialog*()> make;
  };
  Case const cases[] = {
      {"SAVE TO:", [] { return new SelectMacroSaveDialog(0); }},
      {"LOAD FROM:", [] { return new SelectMacroLoadDialog(0); }},
      {"DELETE FROM:", [] { return new SelectMacroDeleteDialog(0); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.title);
    // Taken anew for each case and compared as a whole, so bits set earlier do not matter, but a
    // new one does.
    unsigned long const dirty = controller->DirtyMask();
    Show(c.make());
    dialogtest::ExpectRows(c.title, "FLOPPY HARD SCSI", Row0(), Row1());
    Key(Letter('S'));
    Key(Buttons::ENTER);
    dialogtest::ExpectRows("NO AUDIO DISK", "MOUNTED", Row0(), Row1());
    EXPECT_EQ(controller->DirtyMask(), dirty) << "nothing opened, nothing to save";
    // ENTER closes the message and CANCEL the drive choice beneath it, so the next case starts
    // from the main screen.
    Key(Buttons::ENTER);
    Key(Buttons::CANCEL);
    EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  }
}

TEST_F(MacroVolumeChoice, OnlyADeleteMarksTheSystemRecord) {
  struct Case {
    char const* title;
    std::function<Dialog*()> make;
    // Whether the bit of value 2 is expected in the dirty mask once the drive is chosen.
    bool marks;
  };
  Case const cases[] = {
      {"SAVE TO:", [] { return new SelectMacroSaveDialog(0); }, false},
      {"LOAD FROM:", [] { return new SelectMacroLoadDialog(0); }, false},
      {"DELETE FROM:", [] { return new SelectMacroDeleteDialog(0); }, true},
  };
  // The delete last: the mark stays once made.
  ASSERT_EQ(controller->DirtyMask() & 2, 0u);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.title);
    Show(c.make());
    Key(Letter('H'));
    Key(Buttons::ENTER);
    EXPECT_NE(manager->CurDialog(), manager->MainDialog()) << Row0() << "|" << Row1();
    // Save and load must read 0 here and delete 1. With delete first, the bit would still be set
    // for the other two and they would fail.
    EXPECT_EQ((controller->DirtyMask() & 2) != 0, c.marks) << Row0() << "|" << Row1();
    // The number of dialogs to leave may differ by case, so CANCEL repeats until the main screen
    // is back. The limit of four keeps a dialog that ignores CANCEL from hanging the test.
    for (int i = 0; i < 4 && manager->CurDialog() != manager->MainDialog(); i++)
      Key(Buttons::CANCEL);
  }
}

}  // namespace
}  // namespace macro_volume_choice_test
