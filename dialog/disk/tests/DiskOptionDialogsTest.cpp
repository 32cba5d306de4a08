// SEAMLESS 64K and SYNCHRONOUS SCSI: each opens on its setting, a change is
// stored (the seamless one applied by the controller and the preferences
// marked for saving), an unchanged accept only closes.
#include <gtest/gtest.h>

#include "dialog/disk/DiskDialogs.h"
#include "dialog/tests/ScriptFixture.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"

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
  EXPECT_EQ(Row0(), "REMOUNT DISKS   ");
  EXPECT_EQ(Row1(), "TO CHANGE MODE  ");
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
}
