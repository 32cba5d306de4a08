// CLONE MORVU DISK with the audio disk at id 0 and a plain FAT32 disk at id
// 1: refused while the disks are mounted and for a bad choice of ids, the
// questions in their order, and a destination that is no audio disk
// reported as such.
#include <gtest/gtest.h>

#include <string>

#include "dialog/disk/DiskDialogs.h"
#include "dialog/edit/tests/AudioDiskFixture.h"
#include "file/filelib/records/SystemVolume.h"

namespace {

using namespace disktest;

class CopyDisksTest : public AudioDiskTest {
 protected:
  void SetUp() override {
    AudioDiskTest::SetUp();
    Current(2, "TAKES");
    Recorded(2, 0, 0x81, 0, 3);
    Place(0, 0x81, 0, 0, 3);
    ASSERT_EQ(controller->SaveProject(2, 1, 0), 0) << log->Text();
    copy = machine.temp + "/copy.img";
    ASSERT_TRUE(
        Run("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "32", "-n", "OLD", "-C", copy, "65536"}));
    SCSI::InstallDevice(1, new sim::ImageTarget(1, copy));
    auto* target = new Fat32Volume(1, 0);
    theFileSystem->SysVolume(1)->SetFileVolume(target);
    // Its size is learnt as the machine's scan does.
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    target->GetCapacity();
    platform::Clock::Get().SetAutoAdvance(false);
  }
  static unsigned Digit(int d) { return 109u + static_cast<unsigned>(d); }
  int Logged(std::string const& text) {
    int n = 0;
    for (std::string const& line : log->Strings())
      if (line.find(text) != std::string::npos) n++;
    return n;
  }
  // The screen opens with a bus scan on the test's thread: the bus's waits
  // let the clock run on.
  void Open() {
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    manager->PushDialog(new CopyDisksDialog(0));
    platform::Clock::Get().SetAutoAdvance(false);
  }
  void Then(std::string row0, std::string row1) {
    Until(row0);
    Screen(std::move(row0), std::move(row1));
  }
  std::string copy;
};

TEST_F(CopyDisksTest, RefusalsAndANonAudioDestination) {
  Open();
  Settle();
  Screen("UNMOUNT DISKS", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  {
    // Unmounted as UNMOUNT does: the project saved, nothing left to save.
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    EXPECT_EQ(controller->Unmount(0, 0), 0);
    platform::Clock::Get().SetAutoAdvance(false);
  }
  ASSERT_EQ(disk->MountedFlag(), 0);
  Open();
  Settle();
  // The copy opens on no disk.
  Screen("SOURCE ID: 0", "  COPY ID: X");
  Key(Buttons::ENTER);
  Then("  COPY DISK ID", "   IS INVALID  ");
  Key(Buttons::ENTER);
  Screen("SOURCE ID: 0", "  COPY ID: X");
  Key(Digit(0));
  Key(Buttons::ENTER);
  Then("CAN'T COPY DISK", "   TO ITSELF   ");
  Key(Buttons::ENTER);
  Key(Digit(1));
  Screen("SOURCE ID: 0", "  COPY ID: 1");
  Key(Buttons::ENTER);
  Then("SECTOR-BY-SECTOR", "COPY?   NO YES");
  Key(Buttons::ENTER);
  Then("ARE YOU SURE?", "     NO YES");
  Key(Letter('Y'));
  Key(Buttons::ENTER);
  Then("DEST NOT AUDIO", "PRESS ANY BUTTON");
  EXPECT_EQ(Logged("Can't copy disk 0 to 1: 53"), 1);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
}

}  // namespace
