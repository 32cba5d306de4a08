// INIT DISK as a user meets it: the disk choice, the questions in their
// order, the layout the last step hands the engine, and what a NO, a
// running transport, a disabled id or a disk with data does. The engine
// notes the format it is asked for; the disk at id 0 holds a volume, the
// one at id 1 is blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dialog/disk/DiskDialogs.h"
#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "iface/DVDStatus.h"
#include "dialog/disk/tests/DiskDialogFixture.h"
#include "tests/support/ProcessState.h"

namespace init_disk_chain_test {
namespace {

using namespace disktest;

// The disk screens remember the last disk chosen for the whole program:
// every test of this program starts from disk 0.
testsupport::AtEachTestEnd forgetLastDisk([] { DiskDialog::ForgetLast(); });

struct Format {
  int id, clusterBytes, metaClusters, kind, waves;
  bool operator==(Format const&) const = default;
};

std::ostream& operator<<(std::ostream& out, Format const& f) {
  return out << "{" << f.id << ", " << f.clusterBytes << ", " << f.metaClusters << ", " << f.kind
             << ", " << f.waves << "}";
}

class FormattingEngine : public DiskEngine {
 public:
  int InitDisk(int id, int clusterBytes, int metaClusters, int kind, int waves, int) override {
    formats.push_back({id, clusterBytes, metaClusters, kind, waves});
    return answer;
  }
  std::vector<Format> formats;
  int answer = 0;
};

unsigned long M_memory = 0x8000000;
unsigned long Memory() { return M_memory; }

class InitDiskChain : public WithEngine<FormattingEngine> {
 protected:
  void SetUp() override {
    DiskDialogTest::SetUp();
    DiskDialog::ForgetLast();
    M_memory = 0x8000000;
    InitDisk_MemoryProbe(Memory);
    ASSERT_NO_FATAL_FAILURE(BlankDrive(1, "64M"));
    ScanBus();
  }
  void TearDown() override {
    InitDisk_MemoryProbe(nullptr);
    DiskDialogTest::TearDown();
  }
  // INIT DISK opened on disk n.
  void Open(int n) {
    Show(new InitDiskDialog(0));
    Key(Digit(n));
  }
  // The screen once the dialog's disk work has reached it: the scan, the
  // drive check and the mounts wait on the clock, which runs on a tick at
  // a time meanwhile.
  // INIT DISK on disk n, up to the kind choice.
  void ToKind(int n) {
    Open(n);
    Key(Buttons::ENTER);
    Then("INIT DISK " + std::to_string(n) + "?", "     NO YES");
    Key(Letter('Y'));
    Key(Buttons::ENTER);
    Then("INIT VOLUME FOR:", "AUDIO:MORVU_BWAV");
  }
  // The one format the engine was asked for, its message dismissed.
  void Completed(Format const& expected) {
    Then("INIT COMPLETE", "PRESS ANY BUTTON");
    EXPECT_EQ(engine->formats, std::vector<Format>{expected});
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
  }
  int Unmounts() { return Logged("Dismount attempt in progress."); }
};

TEST_F(InitDiskChain, ABlankDiskBecomesABroadcastWaveVolumeThroughTheQuestions) {
  Open(1);
  Accept("INIT DISK:  1", "");
  Yes("INIT DISK 1?", "     NO YES");
  Accept("INIT VOLUME FOR:", "AUDIO:MORVU_BWAV");
  Accept("INIT FOR WAVES?", "    NO    YES");
  Then("INIT COMPLETE", "PRESS ANY BUTTON");
  EXPECT_EQ(Logged("INIT 1: COMPLETE"), 1);
  Completed({1, 0x8000, 3, 64, 1});
  // The engine's disks were mounted again after it.
  EXPECT_NE(disk->MountedFlag(), 0);
}

TEST_F(InitDiskChain, EachKindHandsTheEngineItsLayout) {
  // The save volume's cluster size for backup and export volumes.
  unsigned long const saveBytes = Volume()->BytesPerCluster();
  int const saveMeta = static_cast<int>(Volume()->BootSector()->MetaClusters());
  struct Case {
    int down;             // steps down from AUDIO:MORVU_BWAV
    char const* shown;    // the kind's text
    char const* cluster;  // the cluster key, none when not asked
    bool waves;           // YES at INIT FOR WAVES?
    Format expected;
  } const cases[] = {
      {1, "AUDIO:!MORVU!", "6", true, {1, 0x10000, 1, 1, 1}},
      {1, "AUDIO:!MORVU!", "3", false, {1, 0x8000, 1, 1, 0}},
      {1, "AUDIO:!MORVU!", "", true, {1, 0x20000, 1, 1, 1}},
      {2, "BACKUP:!ARCHIVE!", nullptr, false, {1, static_cast<int>(saveBytes), saveMeta, 8, 0}},
      {3, "EXPORT:FAT32", nullptr, false, {1, static_cast<int>(saveBytes), saveMeta, 32, 0}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.shown);
    engine->formats.clear();
    ToKind(1);
    for (int i = 0; i < c.down; i++) Key(Buttons::DOWN);
    Accept("INIT VOLUME FOR:", c.shown);
    if (c.cluster != nullptr) {
      Then("INIT FOR CLUSTER", "SIZE:32 64 128KB");
      if (*c.cluster != 0) Key(Digit(*c.cluster - '0'));
      Key(Buttons::ENTER);
      Then("INIT FOR WAVES?", "    NO    YES");
      if (!c.waves) Key(Letter('N'));
      Key(Buttons::ENTER);
    }
    Completed(c.expected);
  }
}

TEST_F(InitDiskChain, ADiskHoldingDataAsksFirstAndANoErasesNothing) {
  // A saved project on disk 0.
  Current(3, "KEEP");
  ASSERT_EQ(controller->SaveProject(3, 1, 0), 0) << log->Text();
  std::set<std::string> const before = Names("/PROJECTS");
  ASSERT_FALSE(before.empty());
  ToKind(0);
  Key(Buttons::ENTER);
  Accept("INIT FOR WAVES?", "    NO    YES");
  Accept("ERASE OLD DATA?", "     NO YES");  // it opens on NO
  Then("INIT CANCELLED", "PRESS ANY BUTTON");
  EXPECT_EQ(Logged("INIT 0: CANCELLED"), 1);
  EXPECT_TRUE(engine->formats.empty());
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  // Everything is still there (the unmount saved the system record too).
  std::set<std::string> const after = Names("/PROJECTS");
  EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
  EXPECT_NE(disk->MountedFlag(), 0);

  // YES goes on to the format.
  ToKind(0);
  Key(Buttons::ENTER);
  Accept("INIT FOR WAVES?", "    NO    YES");
  Yes("ERASE OLD DATA?", "     NO YES");
  Completed({0, 0x8000, 3, 64, 1});
}

TEST_F(InitDiskChain, RefusalsAndLeavingTouchNothing) {
  // NO at the first question: closed, no message, nothing unmounted.
  int const unmounts = Unmounts();
  Open(1);
  Key(Buttons::ENTER);
  Accept("INIT DISK 1?", "     NO YES");
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Unmounts(), unmounts);

  // The choice opens on the disk chosen last.
  Show(new InitDiskDialog(0));
  Then("INIT DISK:  1", "");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());

  // A disabled id.
  controller->Prefs()->EnableDiskID(1, 0);
  Open(1);
  Key(Buttons::ENTER);
  Accept("   DISK ID: 1", "  IS DISABLED  ");
  EXPECT_TRUE(OnMain());
  controller->Prefs()->EnableDiskID(1, 1);

  // MENU/PREV in the kind choice keeps the disk choice, CANCEL closes the
  // chain; either way the disks are mounted as before and nothing is
  // written.
  ToKind(1);
  Key(Buttons::MENUPREV);
  Then("INIT DISK:  1", "");
  EXPECT_NE(disk->MountedFlag(), 0);
  Key(Buttons::CANCEL);
  ToKind(1);
  Key(Buttons::CANCEL);
  for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
  EXPECT_TRUE(OnMain());
  EXPECT_NE(disk->MountedFlag(), 0);
  EXPECT_TRUE(engine->formats.empty());

  // Less than 64 MiB: no waveform files, after CONTINUE?.
  M_memory = 0x3FFFFFF;
  ToKind(1);
  Key(Buttons::ENTER);
  Accept("INIT FOR WAVES?", "    NO    YES");
  Accept("INSUFFICIENT RAM", "CONTINUE? NO YES");
  Completed({1, 0x8000, 3, 64, 0});
  M_memory = 0x8000000;

  // A failing format: its message, the status in the log, and the engine's
  // disks left unmounted.
  struct Failure {
    int status;
    char const *row0, *row1, *logged;
  } const failures[] = {
      {ERR_FILE_WRITE, "CAN'T INIT DISK", "PRESS ANY BUTTON", "CAN'T INIT DISK 1: err 19"},
      {ERR_WRITE_PROTECTED, "WRITE PROTECTED", "CAN'T INIT DISK", "WRITE PROTECTED, CAN'T INIT"},
  };
  for (Failure const& f : failures) {
    SCOPED_TRACE(f.row0);
    engine->answer = f.status;
    ToKind(1);
    Key(Buttons::ENTER);
    Accept("INIT FOR WAVES?", "    NO    YES");
    Then(f.row0, f.row1);
    EXPECT_EQ(Logged(f.logged), 1);
    EXPECT_EQ(disk->MountedFlag(), 0);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
    disk->Mount();
  }
}

TEST_F(InitDiskChain, NothingIsInitialisedWhileTheTransportRuns) {
  controller->State(Controller::kPlaying, 0);
  Open(0);
  Key(Buttons::ENTER);
  Accept("CAN'T INIT IN", "PLAY OR RECORD");
  EXPECT_TRUE(OnMain());
  EXPECT_TRUE(engine->formats.empty());
  controller->State(Controller::kStopped, 0);
}

// The host's optical drive ("B") holding a DVD-RAM disc: the kind choice is
// offered there as on any drive, HFS is refused on it, and a format the
// engine could not write is reported as a failure, never as done.
class InitDiskOnTheDvdDrive : public InitDiskChain {
 protected:
  void SetUp() override {
    InitDiskChain::SetUp();
    disc = machine.temp + "/dvdram.img";
    ASSERT_TRUE(Run("/usr/bin/truncate", {"-s", "32M", disc}));
    sim::ImageTarget::Options dvdRam;
    dvdRam.deviceType = SCSIDevice::kOptical;
    dvdRam.blockLength = 2048;
    dvdRam.dvdRamDisc = true;
    SCSI::InstallDevice(8, new sim::ImageTarget(8, disc, dvdRam));
    Storage::UseATAPI_MMC2(true);
    DVD_status = 0;
    ASSERT_TRUE(theFileSystem->IsDVD_RAM(8));
  }
  void TearDown() override {
    Storage::UseATAPI_MMC2(false);
    SCSI::InstallDevice(8, nullptr);
    InitDiskChain::TearDown();
  }
  // INIT DISK on the optical drive, up to the kind choice.
  void ToDvdKind() {
    Show(new InitDiskDialog(0));
    Key(Letter('B'));
    Accept("INIT DISK:  B", "");
    Yes("INIT DVD-RAM?", "     NO YES");
    Then("INIT VOLUME FOR:", "AUDIO:MORVU_BWAV");
  }
  std::string disc;
};

TEST_F(InitDiskOnTheDvdDrive, OffersTheKindsAndReportsOnlyWhatWasWritten) {
  // Backup and export volumes take the save volume's layout.
  int const b = static_cast<int>(Volume()->BytesPerCluster());
  int const m = static_cast<int>(Volume()->BootSector()->MetaClusters());
  struct Case {
    int down;           // steps down from AUDIO:MORVU_BWAV
    char const* shown;  // the kind's text
    int answer;         // the engine's status
    char const *row0, *logged;
    std::vector<Format> expected;
  } const cases[] = {
      {3, "EXPORT:FAT32", 0, "INIT COMPLETE", "INIT B: COMPLETE", {{8, b, m, 32, 0}}},
      {2, "BACKUP:!ARCHIVE!", 0, "INIT COMPLETE", "INIT B: COMPLETE", {{8, b, m, 8, 0}}},
      // The engine could not write the volume: a failure, not "done".
      {3,
       "EXPORT:FAT32",
       ERR_CANT_EXECUTE,
       "CAN'T INIT DISK",
       "CAN'T INIT DISK B: err 46",
       {{8, b, m, 32, 0}}},
      // HFS cannot be written on an optical disc: refused, nothing written.
      {4, "EXPORT:MAC_HFS", 0, "INIT CANCELLED", "INIT B: CANCELLED", {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.shown);
    engine->formats.clear();
    engine->answer = c.answer;
    ToDvdKind();
    for (int i = 0; i < c.down; i++) Key(Buttons::DOWN);
    Accept("INIT VOLUME FOR:", c.shown);
    if (c.expected.empty()) {
      Accept("  CAN'T FORMAT", " DISK WITH HFS");
    }
    Then(c.row0, "PRESS ANY BUTTON");
    EXPECT_EQ(Logged(c.logged), 1);
    EXPECT_EQ(engine->formats, c.expected);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
    log->Clear();
  }

  // An audio kind goes on to its own steps on the optical drive too.
  engine->formats.clear();
  engine->answer = 0;
  ToDvdKind();
  Key(Buttons::ENTER);
  Then("INIT FOR WAVES?", "    NO    YES");
  Key(Letter('N'));
  Key(Buttons::ENTER);
  Completed({8, 0x8000, 3, 64, 0});
}

// A DVD-RAM disc that was never formatted, in a drive that refuses to
// format it: its size cannot be read, the format is tried only when the
// user says so, and its failure is reported.
class UnformattedDisc : public sim::ImageTarget {
 public:
  using ImageTarget::ImageTarget;
  bool IsFormatted() const override { return false; }
  int ReadCapacity(unsigned long*, unsigned long*) override { return ERR_FORMAT; }
};

TEST_F(InitDiskOnTheDvdDrive, AnUnformattedDiscIsFormattedOnlyWhenAsked) {
  sim::ImageTarget::Options dvdRam;
  dvdRam.deviceType = SCSIDevice::kOptical;
  dvdRam.blockLength = 2048;
  dvdRam.dvdRamDisc = true;
  SCSI::InstallDevice(8, new UnformattedDisc(8, disc, dvdRam));
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    log->Clear();
    ToDvdKind();
    for (int i = 0; i < 3; i++) Key(Buttons::DOWN);
    Accept("INIT VOLUME FOR:", "EXPORT:FAT32");
    Until("DISK UNFORMATTED:");  // YES first
    if (!yes) Key(Letter('N'));
    Key(Buttons::ENTER);
    // This drive refuses the format: the failure is shown, and nothing
    // is written after it.
    Then(yes ? "CAN'T INIT DISK" : "INIT CANCELLED", "PRESS ANY BUTTON");
    EXPECT_EQ(Logged("FORMAT FAILED"), yes ? 1 : 0);
    EXPECT_TRUE(engine->formats.empty());
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
  }
}

}  // namespace

}  // namespace init_disk_chain_test
