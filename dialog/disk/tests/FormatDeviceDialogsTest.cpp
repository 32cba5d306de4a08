// FORMAT DISK as a user meets it: the disk that holds the mounted audio
// volume (the current project's) is refused before any question, a NO
// formats nothing, a blank disk goes to the format type without the erase
// question, a disk with a volume asks it first.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "dialog/disk/DiskDialogs.h"
#include "dialog/disk/tests/DiskDialogFixture.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/ValueField.h"
#include "dialog/tests/OpenerDialog.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/SystemVolume.h"

namespace format_device_dialogs_test {
namespace {

using namespace disktest;

class FormatDeviceDialogs : public DiskDialogTest {
 protected:
  void SetUp() override {
    DiskDialogTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(BlankDrive(1, "16M"));
    // Its volume object, which finds no file system on it.
    theFileSystem->SysVolume(1)->SetFileVolume(new Fat32Volume(1, 0));
    ScanBus();
  }
  // FORMAT DISK turned to the disk of the id.
  void Open(int id) {
    // The drive list is scanned on the dialog task, on the recorder's clock:
    // the screen is opened from one below, as the menu entry does.
    Show(new dialogtest::Opener([] { return new FormatDeviceDialog(0, 1); }));
    Key(Buttons::ENTER);
    for (int i = 0; i < 400 && !Listed(); i++) DialogTicks(1);
    ASSERT_TRUE(Listed()) << Row0() << "|" << Row1() << log->Text();
    EXPECT_EQ(Row0().substr(0, 12), "FORMAT DISK:");
    std::string const letter = std::string(1, FileSystem::VolumeToLetter(id)) + ":";
    for (int i = 0; i < 20 && Plain(Row1(), letter).rfind(letter, 0) != 0; i++) Key(Buttons::UP);
    ASSERT_EQ(Plain(Row1(), letter).substr(0, 2), letter) << "no entry for disk " << id;
  }
  bool Listed() const {
    auto const* chooser = dynamic_cast<FormatDeviceDialog const*>(manager->CurDialog());
    return chooser != nullptr && theLongOpBlock == nullptr && chooser->DeviceField() != nullptr &&
           chooser->DeviceField()->Count() > 0;
  }
  // A test that ends inside the drive chooser's scan lets the scan end first.
  void TearDown() override {
    for (int i = 0; i < 400 && theLongOpBlock != nullptr; i++) DialogTicks(1);
    DiskDialogTest::TearDown();
  }
};

TEST_F(FormatDeviceDialogs, TheDiskOfTheCurrentProjectIsRefusedWhileInUse) {
  Current(3, "IN USE");
  ASSERT_EQ(controller->SaveProject(3, 1, 0), 0) << log->Text();
  std::set<std::string> const before = Names("/PROJECTS");
  disk->mountedAudio = true;
  ASSERT_NO_FATAL_FAILURE(Open(0));
  Key(Buttons::ENTER);
  Accept(" CAN'T FORMAT ", " A MOUNTED DISK ");
  EXPECT_TRUE(OnMain());
  std::set<std::string> const after = Names("/PROJECTS");
  EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
  EXPECT_TRUE(Volume()->IsMounted());
}

TEST_F(FormatDeviceDialogs, ABlankDiskGoesToTheFormatTypeAndANoFormatsNothing) {
  char const letter = FileSystem::VolumeToLetter(1);
  std::string const question = std::string("FORMAT DISK ") + letter + "?";
  ASSERT_NO_FATAL_FAILURE(Open(1));
  Key(Buttons::ENTER);
  Accept(question, "     NO YES");
  Dismiss("FORMAT CANCELLED");
  EXPECT_TRUE(OnMain());

  ASSERT_NO_FATAL_FAILURE(Open(1));
  Key(Buttons::ENTER);
  Then(question, "     NO YES");
  Key(Letter('Y'));
  Key(Buttons::ENTER);
  // Nothing on it to lose: no erase question.
  Accept("FORMAT TYPE:", "  QUICK   FULL");
  Dismiss("FORMATTING DISK:");
  EXPECT_TRUE(OnMain());
}

TEST_F(FormatDeviceDialogs, ADiskWithAVolumeAsksBeforeItErases) {
  // Disk 0 not in use by the engine: its volume is found and the erase
  // question comes; NO cancels.
  ASSERT_NO_FATAL_FAILURE(Open(0));
  Key(Buttons::ENTER);
  Then(std::string("FORMAT DISK ") + FileSystem::VolumeToLetter(0) + "?", "     NO YES");
  Key(Letter('Y'));
  Key(Buttons::ENTER);
  Accept("FORMAT TYPE:", "  QUICK   FULL");
  Accept("ERASE OLD DATA?", "     NO YES");
  Dismiss("FORMAT CANCELLED");
  EXPECT_TRUE(OnMain());
}

}  // namespace

}  // namespace format_device_dialogs_test
