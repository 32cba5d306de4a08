// CHECK DISK and REPAIR DISK on a real audio disk with damage planted in
// its table and folders: a lost cluster chain, a cross-linked file and an
// entry whose size disagrees with its chain. The check counts them and
// mends nothing (a second check finds the same); the repair frees the lost
// chain, fits the size and cuts the cross link; each run ends with the
// disks mounted again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog/disk/DiskDialogs.h"
#include "dialog/disk/tests/DiskDialogFixture.h"
#include "file/filelib/audio/FAT.h"

namespace check_disk_dialogs_test {
namespace {

using namespace disktest;

// The engine's mount takes the volume into use again, as the machine's does.
class MountingEngine : public DiskEngine {
 public:
  int Mount() override {
    if (volume != nullptr && !volume->IsMounted()) volume->Mount(0);
    return DiskEngine::Mount();
  }
};

class CheckDiskTest : public WithEngine<MountingEngine> {
 protected:
  void SetUp() override {
    DiskDialogTest::SetUp();
    DiskDialog::ForgetLast();
    Current(2, "TAKES");
    Recorded(2, 1, 0x61, 0, 4);
    Recorded(2, 2, 0x62, 0, 4);
    Recorded(2, 3, 0x63, 0, 4);
  }
  std::vector<unsigned long> Chain(unsigned long id) {
    std::unique_ptr<AudioFile> f(disk->GetFile(FileID(id)));
    std::vector<unsigned long> chain;
    ::FAT* fat = Volume()->FAT();
    if (f == nullptr || fat == nullptr) return chain;
    for (unsigned long c = fat->FirstCluster(f->Entry()); c >= 2 && c < fat->NumClusters() + 2;
         c = fat->NextCluster(c))
      chain.push_back(c);
    return chain;
  }
  void Plant() {
    ::FAT* fat = Volume()->FAT();
    ASSERT_NE(fat, nullptr);
    // A chain no entry claims.
    ASSERT_NE(fat->GetContiguous(4), 0u);
    // File 62 runs into the last cluster of file 61.
    std::vector<unsigned long> const a = Chain(0x61), b = Chain(0x62);
    ASSERT_GE(a.size(), 2u);
    ASSERT_GE(b.size(), 2u);
    fat->SetNextCluster(b[0], a.back());
    for (size_t i = 1; i < b.size(); i++) fat->FreeCluster(b[i]);
    // File 63's entry claims more than its chain holds.
    std::unique_ptr<AudioFile> c(disk->GetFile(FileID(0x63)));
    ASSERT_NE(c, nullptr);
    c->Entry()->Size(c->Entry()->Size() + 40 * bytes);
    c->Dir()->SetDirty(c->Entry());
    c.reset();
    ASSERT_EQ(Volume()->Update(1), 0);
  }
  // One run of the screen on disk 0: the five counts as the wheel steps
  // through them.
  std::vector<std::string> Run(Dialog* screen, std::string const& question) {
    Show(screen);
    Key(Digit(0));
    Key(Buttons::ENTER);
    Accept(question, "     NO YES");
    Until("DISK ERRORS:");
    std::vector<std::string> counts;
    for (int i = 0; i < 5; i++) {
      counts.push_back(Row1().substr(3));  // after the cursor
      Key(Buttons::UP);
    }
    Key(Buttons::ENTER);
    for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
    EXPECT_TRUE(OnMain());
    EXPECT_NE(disk->MountedFlag(), 0);
    return counts;
  }
  static int Count(std::string const& shown) { return std::stoi(shown.substr(5)); }
};

TEST_F(CheckDiskTest, TheCheckCountsThePlantedDamageAndTheRepairMendsIt) {
  // A sound disk first: nothing found.
  std::vector<std::string> const clean = Run(new CheckDiskDialog(0), "CHECK DISK 0?");
  EXPECT_EQ(clean, (std::vector<std::string>{"OTAL:     0  ", "TRAY:     0  ", "RUNC:     0  ",
                                             "LINK:     0  ", "THER:     0  "}));
  EXPECT_EQ(Logged("Disk Errors: 0  (Stray: 0  Truncate: 0  CrossLink: 0  Other: 0)"), 1);

  ASSERT_NO_FATAL_FAILURE(Plant());
  std::vector<std::string> const found = Run(new CheckDiskDialog(0), "CHECK DISK 0?");
  ASSERT_EQ(found.size(), 5u);
  EXPECT_GE(Count(found[1]), 1) << "the lost chain";
  EXPECT_GE(Count(found[2]), 1) << "the size that disagrees";
  EXPECT_GE(Count(found[3]), 1) << "the cross link";
  EXPECT_EQ(Count(found[0]), Count(found[1]) + Count(found[2]) + Count(found[3]) + Count(found[4]));
  // The check mended nothing: a second one finds the same.
  EXPECT_EQ(Run(new CheckDiskDialog(0), "CHECK DISK 0?"), found);

  std::vector<std::string> const repaired = Run(new RepairDiskDialog(0), "REPAIR DISK 0?");
  EXPECT_EQ(repaired, found);
  // The lost chain is freed, the size set to the chain, and the shared
  // cluster cut off the file that ran into it.
  std::vector<std::string> const after = Run(new CheckDiskDialog(0), "CHECK DISK 0?");
  EXPECT_EQ(after[1], "TRAY:     0  ");
  EXPECT_EQ(after[2], "RUNC:     0  ");
  EXPECT_EQ(after[3], "LINK:     0  ");
}

TEST_F(CheckDiskTest, RefusalsTouchNothing) {
  controller->State(Controller::kPlaying, 0);
  Show(new CheckDiskDialog(0));
  Key(Buttons::ENTER);
  Accept("CAN'T CHECK IN", "PLAY OR RECORD");
  EXPECT_TRUE(OnMain());
  controller->State(Controller::kStopped, 0);

  controller->Prefs()->EnableDiskID(2, 0);
  Show(new RepairDiskDialog(0));
  Key(Digit(2));
  Key(Buttons::ENTER);
  Accept("   DISK ID: 2", "  IS DISABLED  ");
  EXPECT_TRUE(OnMain());
  controller->Prefs()->EnableDiskID(2, 1);

  // NO at the question: closed, the disks still mounted.
  Show(new RepairDiskDialog(0));
  Key(Digit(0));
  Key(Buttons::ENTER);
  Then("REPAIR DISK 0?", "     NO YES");
  Key(Letter('N'));
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_NE(disk->MountedFlag(), 0);
}

}  // namespace

}  // namespace check_disk_dialogs_test
