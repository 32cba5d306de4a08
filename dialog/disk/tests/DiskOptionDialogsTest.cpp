// SEAMLESS 64K and SYNCHRONOUS SCSI: each opens on its setting, a change is
// stored (the seamless one applied by the controller and the preferences
// marked for saving), an unchanged accept only closes; the record file size,
// the 192 kHz mode with its twelve playback tracks, the low-disk warning and
// the free-time display likewise.
#include <gtest/gtest.h>

#include "dialog/disk/DiskDialogs.h"
#include <string>

#include "dialog/tests/ScriptFixture.h"
#include "file/filelib/audio/RecordFileSize.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"

namespace disk_option_dialogs_test {
using namespace dialogtest;

namespace {

class DiskOptions : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    controller->TraceFlag(1);
    saved = MORVU_scsiSync;
  }
  void TearDown() override {
    MORVU_scsiSync = saved;
    ScriptTest::TearDown();
  }
  // The message that the change waits for the next mount, dismissed.
  void Remount(std::string const& row1) {
    EXPECT_EQ(Row0(), "REMOUNT DISKS   ");
    EXPECT_EQ(Row1(), row1);
    Key(Buttons::ENTER);
    EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  }
  int saved = 0;
};

}  // namespace

TEST_F(DiskOptions, Seamless64kStoresAChangeAndAppliesIt) {
  controller->Prefs()->Seamless64k(0);
  Show(new Seamless64kDialog(0));
  EXPECT_EQ(Row0(), "SEAMLESS 64K:   ");
  EXPECT_EQ(Row1(), "\x7FISABLED ENABLED");
  Key(Buttons::ENTER);  // unchanged
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(Commands("SeamlessTracks"), 0);

  Show(new Seamless64kDialog(0));
  Key(Letter('E'));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(controller->Prefs()->Seamless64k(), 1);
  EXPECT_EQ(Commands("SeamlessTracks"), 1);
  auto* again = Show(new Seamless64kDialog(0));
  EXPECT_EQ(again->Value(), 1) << "opens on ENABLED";
  Key(Buttons::CANCEL);
}

TEST_F(DiskOptions, SynchronousScsiTakesEffectAtTheNextMount) {
  MORVU_scsiSync = 1;
  Show(new SynchronousSCSIDialog(0));
  EXPECT_EQ(Row0(), "SYNCHRONOUS SCSI");
  EXPECT_EQ(Row1(), "DISABLED \x7FNABLED");
  Key(Letter('D'));
  Key(Buttons::ENTER);
  EXPECT_EQ(MORVU_scsiSync, 0);
  Remount("TO CHANGE MODE  ");
}

TEST_F(DiskOptions, RecordFileSizeTakesEffectAtTheNextMount) {
  int const saved = MORVU_maxFileSize;
  MORVU_maxFileSize = 0;
  Show(new RecordFileSizeDialog(0));
  EXPECT_EQ(Row0(), "RECORD FILE SIZE");
  EXPECT_EQ(Row1(), "  \x7F GB   8 MB   ");
  Key(Digit(8));
  Key(Buttons::ENTER);
  EXPECT_EQ(MORVU_maxFileSize, 1);
  Remount("TO CHANGE SIZE  ");
  auto* again = Show(new RecordFileSizeDialog(0));
  EXPECT_EQ(again->Value(), 1) << "opens on 8 MB";
  Key(Buttons::CANCEL);
  MORVU_maxFileSize = saved;
}

TEST_F(DiskOptions, TwentyFourTracksAt192kOffAsksWhichTwelvePlay) {
  Prefs* const p = controller->Prefs();
  using Mask = MultiTrackSelectDialog::Mask;
  Mask const picked(0x0F00F0, 0);
  p->LiveRecord192Mode(0);
  p->PlaybackTracksMode(2);
  p->PlaybackTracksMask(picked);
  // The controller sets the rate again, which takes ticks.
  auto onMain = [&] {
    for (int i = 0; i < 400 && manager->CurDialog() != manager->MainDialog(); i++) DialogTicks(1);
    return manager->CurDialog() == manager->MainDialog();
  };
  Show(new LiveRecord192ModeDialog(0));
  EXPECT_EQ(Row0(), "24 TRKS AT 192K:");
  Key(Letter('E'));
  Key(Buttons::ENTER);
  EXPECT_TRUE(onMain());
  EXPECT_EQ(Commands("LiveRecord192Mode"), 1);
  EXPECT_EQ(p->LiveRecord192Mode(), 1);

  // DISABLED always asks; 13-24 keeps the picked set as it was.
  Show(new LiveRecord192ModeDialog(0));
  Key(Letter('D'));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "SELECT TRACKS:  ");
  Key(Digit(1));  // 1-12, then 13-24
  Key(Digit(1));
  Key(Buttons::ENTER);
  EXPECT_TRUE(onMain());
  EXPECT_EQ(Commands("LiveRecord192Mode"), 2);
  EXPECT_EQ(p->LiveRecord192Mode(), 0);
  EXPECT_EQ(p->PlaybackTracksMode(), 1);
  EXPECT_TRUE(p->PlaybackTracksMask() == picked);
}

TEST_F(DiskOptions, LowDiskWarningHoldsZeroToNinetyNineMinutes) {
  Prefs* const p = controller->Prefs();
  p->DiskLowMinutes(5);
  Show(new LowDiskDialog(0));
  EXPECT_EQ(Row0(), "LOW DISK LEVEL  ");
  EXPECT_EQ(Plain(Row1(), "WARNING: 05 MIN "), "WARNING: 05 MIN ");
  Key(Digit(4));
  Key(Digit(2));
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  EXPECT_EQ(p->DiskLowMinutes(), 42);
  // 0 is a level too; nothing steps below it.
  Show(new LowDiskDialog(0));
  Key(Digit(0));
  Key(Buttons::DOWN);
  EXPECT_EQ(Plain(Row1(), "WARNING: 00 MIN "), "WARNING: 00 MIN ");
  Key(Buttons::ENTER);
  EXPECT_EQ(p->DiskLowMinutes(), 0);
}

TEST_F(DiskOptions, ShowDiskSpaceShowsTheTimeLeftUntilClosed) {
  Show(new ShowDiskSpaceDialog(0));
  DialogTicks(4);
  EXPECT_EQ(Row0(), "RECORD TIME LEFT");
  Key(Buttons::CANCEL);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  DialogTicks(4);
  EXPECT_NE(Row0(), "RECORD TIME LEFT");
}

}  // namespace disk_option_dialogs_test
