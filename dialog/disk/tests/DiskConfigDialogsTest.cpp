// DISK MODE as a user meets it: the mode choice opens on the configuration
// in force, each branch asks its questions, a NO stores nothing, a YES
// writes the preferences and puts the configuration in force between an
// unmount and a mount; DUAL DISK checks the two drives before it stores the
// mirror. Disk 0 holds a volume, the disk at id 1 is blank and larger, the
// one at id 2 smaller than disk 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/disk/DiskDialogs.h"
#include "dialog/disk/tests/DiskDialogFixture.h"
#include "file/filelib/records/FileSystem.h"
#include "tests/support/ProcessState.h"

namespace disk_config_dialogs_test {
namespace {

using namespace disktest;

testsupport::AtEachTestEnd forgetCustom([] { DiskConfig_ForgetCustom(); });

class ConfiguringEngine : public DiskEngine {
 public:
  int ConfigDisks(int config) override {
    configs.push_back(config);
    return DiskEngine::ConfigDisks(config);
  }
  void TwoBoards() { SetNumTracks(48); }
  std::vector<int> configs;
};

class DiskConfigDialogs : public WithEngine<ConfiguringEngine> {
 protected:
  void SetUp() override {
    DiskDialogTest::SetUp();
    DiskConfig_ForgetCustom();
    ASSERT_NO_FATAL_FAILURE(BlankDrive(1, "64M"));
    ASSERT_NO_FATAL_FAILURE(BlankDrive(2, "8M"));
    ScanBus();
    Prefs* p = controller->Prefs();
    p->SingleDiskConfigID(-1);
    p->DualDiskMirrorID(0);
    p->CustomTracksPerDisk(24);
    for (int g = 0; g < 8; g++) p->CustomGroupMask(g, 0);
    savedMirror = theFileSystem->MirrorActive();
  }
  void TearDown() override {
    theFileSystem->MirrorActive(savedMirror);
    DiskDialogTest::TearDown();
  }
  // The configuration in force, set as the controller sets it.
  void InForce(int config) {
    OnTask([&] { controller->DiskConfig(config); });
    Settle();
    ASSERT_EQ(controller->DiskConfig(), config);
    engine->configs.clear();
  }
  // CONFIGURE DISKS with a configuration in force, one key from the choice
  // it opens on to another, accepted.
  void Chosen(int config, std::string const& opens, unsigned key, std::string const& choice) {
    ASSERT_NO_FATAL_FAILURE(InForce(config));
    Show(new ConfigureDisksDialog(0));
    Screen("CONFIGURE DISKS:", opens);
    Key(key);
    Screen("CONFIGURE DISKS:", choice);
    Key(Buttons::ENTER);
  }
  Prefs* P() { return controller->Prefs(); }
  // A screen that opens with a bus scan, on the test's thread: the bus's
  // waits let the clock run on.
  void Scanning(Dialog* d) {
    ClockRunning([&] { manager->PushDialog(d); });
  }
  // The report of a configuration put in force, dismissed.
  void Configured() {
    Dismiss("DISKS CONFIGURED");
    Home();
  }
  int savedMirror = 0;
};

TEST_F(DiskConfigDialogs, TheModeChoiceOpensOnTheConfigurationInForce) {
  InForce(4);
  Show(new ConfigureDisksDialog(0));
  Screen("CONFIGURE DISKS:", "SPAN ALL");
  Key(Buttons::CANCEL);
  // A single disk set: the same configuration shows as SINGLE DISK, and so
  // does a mirrored machine, whose master is its single disk.
  for (int mirror : {0, 0x81}) {
    P()->SingleDiskConfigID(0);
    P()->DualDiskMirrorID(mirror);
    Show(new ConfigureDisksDialog(0));
    Screen("CONFIGURE DISKS:", "SINGLE DISK");
    Key(Buttons::CANCEL);
  }
  // Two boards: only the 48-track span and the custom groups.
  engine->TwoBoards();
  Show(new ConfigureDisksDialog(0));
  Screen("CONFIGURE DISKS:", "SPAN ALL");
  std::vector<std::string> names;
  for (int i = 0; i < 4; i++) {
    names.push_back(Plain(Row1(), "").substr(0, 8));
    Key(Buttons::UP);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SPAN ALL", "CUSTOM  ", "CUSTOM  ", "CUSTOM  "}));
}

TEST_F(DiskConfigDialogs, SpanAgainClosesAndANoStoresNothing) {
  InForce(4);
  Show(new ConfigureDisksDialog(0));
  Key(Buttons::ENTER);  // SPAN ALL, as it is
  EXPECT_TRUE(OnMain());
  EXPECT_TRUE(engine->configs.empty());

  // From a custom configuration to the span: the question, NO.
  Chosen(5, "CUSTOM", Buttons::UP, "SPAN ALL");
  Accept("CHANGE MAY LOSE", "AUDIO,OK? NO YES");
  Dismiss("CONFIG CANCELLED");
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(controller->DiskConfig(), 5);
  EXPECT_TRUE(engine->configs.empty());
  EXPECT_EQ(P()->SingleDiskConfigID(), -1);
}

TEST_F(DiskConfigDialogs, YesRemountsTheDisksUnderTheSpan) {
  InForce(5);
  P()->SingleDiskConfigID(2);
  Show(new ConfigureDisksDialog(0));
  Key(Buttons::UP);
  Key(Buttons::ENTER);
  Yes("CHANGE MAY LOSE", "AUDIO,OK? NO YES");
  Configured();
  EXPECT_EQ(engine->configs, std::vector<int>{4});
  EXPECT_EQ(controller->DiskConfig(), 4);
  EXPECT_EQ(P()->SingleDiskConfigID(), -1) << "the span has no single disk";
  EXPECT_NE(disk->MountedFlag(), 0) << "mounted again";
}

TEST_F(DiskConfigDialogs, CustomTracksAndGroupsAreCheckedAndStored) {
  Chosen(4, "SPAN ALL", Buttons::DOWN, "CUSTOM");
  Then("CUSTOM TRACKS", "PER DISK: 24");
  // The field holds 1 to 24: no step past 24, and a 9 after a 9 is refused.
  Key(Buttons::UP);
  Screen("CUSTOM TRACKS", "PER DISK: 24");
  Key(Digit(9));
  Key(Digit(9));
  Screen("CUSTOM TRACKS", "PER DISK: 09");
  Key(Buttons::ENTER);
  Then("SCSI IDS:0123456", "GROUPING:xxxxxxx");
  EXPECT_EQ(DiskConfig_NewCustomTracksPerDisk(), 9);
  Key(Buttons::ENTER);  // every id on x
  Dismiss("NO GROUP A FOUND");
  Screen("SCSI IDS:0123456", "GROUPING:xxxxxxx");
  Key(Buttons::MENUPREV);
  Then("CUSTOM TRACKS", "PER DISK: 09");
  Key(Digit(8));
  Key(Buttons::ENTER);
  Then("SCSI IDS:0123456", "GROUPING:xxxxxxx");
  EXPECT_EQ(DiskConfig_NewCustomTracksPerDisk(), 8);
  // Disk 0 in group A, disk 1 in group B.
  Key(Letter('A'));
  Key(Buttons::RIGHT);
  Key(Letter('B'));
  Screen("SCSI IDS:0123456", "GROUPING:ABxxxxx");
  Key(Buttons::ENTER);
  Then("CHANGE MAY LOSE", "AUDIO,OK? NO YES");
  EXPECT_EQ(P()->CustomTracksPerDisk(), 24) << "nothing stored before YES";
  Key(Letter('Y'));
  Key(Buttons::ENTER);
  Configured();
  EXPECT_EQ(engine->configs, std::vector<int>{5});
  EXPECT_EQ(P()->CustomTracksPerDisk(), 8);
  EXPECT_EQ(P()->CustomGroupMask(0), 1);
  EXPECT_EQ(P()->CustomGroupMask(1), 2);

  // The grouping opens on the stored groups; accepted unchanged under the
  // same tracks per disk, it closes without a question.
  disk->TracksPerDisk(8);
  engine->configs.clear();
  Show(new CustomTracksDialog(0));
  Accept("CUSTOM TRACKS", "PER DISK: 08");
  Accept("SCSI IDS:0123456", "GROUPING:ABxxxxx");
  EXPECT_TRUE(OnMain());
  EXPECT_TRUE(engine->configs.empty());
}

TEST_F(DiskConfigDialogs, SingleDiskListsTheIdsAndSwitchesOnlyOnYes) {
  InForce(4);
  P()->SingleDiskConfigID(0);
  P()->EnableDiskID(3, 0);
  Scanning(new SelectDiskDialog(0));
  Until("SELECT DISK:  0");
  // The entries in id order, opening on the single disk: its volume label,
  // the blank disks, a disabled id, ids without a drive.
  std::vector<std::string> rows;
  for (int i = 0; i < 8; i++) {
    rows.push_back(Row1());
    Key(Buttons::UP);
  }
  EXPECT_EQ(rows,
            (std::vector<std::string>{"0:RECORDER      ", "1:DISK          ", "2:DISK          ",
                                      "3:DISABLED      ", "4:NO DISK       ", "5:NO DISK       ",
                                      "6:NO DISK       ", "6:NO DISK       "}));
  // The disabled id cannot be chosen.
  Key(Buttons::DOWN);
  Key(Buttons::DOWN);
  Key(Buttons::DOWN);
  Screen("SELECT DISK:  3", "3:DISABLED");
  Key(Buttons::ENTER);
  Accept("   DISK ID: 3", "  IS DISABLED");
  EXPECT_TRUE(OnMain());

  // Id 2: asked by its number; NO keeps disk 0.
  Scanning(new SelectDiskDialog(0));
  Until("SELECT DISK:  0");
  Key(Digit(2));
  Screen("SELECT DISK:  2", "2:DISK");
  Key(Buttons::ENTER);
  Accept("SWITCH TO ID 2?", "    NO    YES");
  Dismiss("CONFIG CANCELLED");
  EXPECT_EQ(P()->SingleDiskConfigID(), 0);
  EXPECT_TRUE(engine->configs.empty());

  // YES: disk 1 becomes the single disk, mirroring off.
  P()->DualDiskMirrorID(0x82);
  Scanning(new SelectDiskDialog(0));
  Until("SELECT DISK:  0");
  Key(Digit(1));
  Key(Buttons::ENTER);
  Yes("SWITCH TO ID 1?", "    NO    YES");
  Configured();
  EXPECT_EQ(P()->SingleDiskConfigID(), 1);
  EXPECT_EQ(P()->DualDiskMirrorID(), 2) << "mirroring off, the slave id kept";
  EXPECT_EQ(engine->configs, std::vector<int>{4});
}

TEST_F(DiskConfigDialogs, DualDiskNeedsTheMirroringBoard) {
  // The simulated storage of these tests cannot mirror.
  ASSERT_FALSE(theFileSystem->CanMirrorDisks());
  InForce(4);
  Show(new ConfigureDisksDialog(0));
  Key(Buttons::UP);
  Refused("CONFIGURE DISKS:", "DUAL DISK", "DUAL DISK NEEDS ", "VELMORETTA PLUS ");
}

TEST_F(DiskConfigDialogs, TheMirrorChecksItsDisksBeforeItStoresAnything) {
  InForce(4);
  P()->SingleDiskConfigID(0);
  P()->DualDiskMirrorID(1);
  Scanning(new DiskMirrorDialog(0));
  Then("MASTER DISK:  0", " SLAVE DISK:  1");
  // The same disk twice: the choice stays open.
  Key(Buttons::RIGHT);
  Key(Digit(0));
  Refused("MASTER DISK:  0", " SLAVE DISK:  0", "MASTER AND SLAVE", "IDS MUST DIFFER");
  // A slave smaller than the master.
  Key(Digit(2));
  Key(Buttons::ENTER);
  Yes("ARE DISKS EXACT ", "COPIES?  NO YES ");
  Yes("ARE YOU SURE?", "     NO YES");
  Dismiss("SLAVE TOO SMALL");
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(P()->DualDiskMirrorID(), 1);
  EXPECT_EQ(theFileSystem->MirrorActive(), 0);

  // Not exact copies, and no initialisation wanted: cancelled.
  Scanning(new DiskMirrorDialog(0));
  Accept("MASTER DISK:  0", " SLAVE DISK:  1");
  Accept("ARE DISKS EXACT ", "COPIES?  NO YES ");
  Accept("INIT DRIVES 0+1?", "     NO YES");
  Dismiss("CONFIG CANCELLED");
  EXPECT_EQ(P()->DualDiskMirrorID(), 1);
  EXPECT_TRUE(engine->configs.empty());

  // Exact copies, sure: stored and mirroring on, nothing initialised.
  Scanning(new DiskMirrorDialog(0));
  Accept("MASTER DISK:  0", " SLAVE DISK:  1");
  Yes("ARE DISKS EXACT ", "COPIES?  NO YES ");
  Key(Letter('Y'));
  Key(Buttons::ENTER);
  Configured();
  EXPECT_EQ(P()->SingleDiskConfigID(), 0);
  EXPECT_EQ(P()->DualDiskMirrorID(), 0x81);
  EXPECT_EQ(engine->configs, std::vector<int>{4});
  EXPECT_EQ(FileSystem::MirrorSource(), 0);
  EXPECT_EQ(FileSystem::MirrorDest(), 1);
  // DISK MODE now opens on SINGLE DISK.
  Show(new ConfigureDisksDialog(0));
  Screen("CONFIGURE DISKS:", "SINGLE DISK");
  Key(Buttons::CANCEL);
}

}  // namespace

}  // namespace disk_config_dialogs_test
