// A blank DVD-R in the optical drive at SCSI id 8 of a dialog test, with
// the background task manager on its task to make and burn the disc's
// image; isoinfo reads back what was burnt.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>

#include "Drivers/storage/Storage.h"
#include "control/inc/Controller.h"
#include "dialog/frame/Buttons.h"
#include "dialog/tests/DialogFixture.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/kernel/Clock.h"
#include "sim/scsi/ScsiTarget.h"

namespace disktest {

class BlankDisc {
 public:
  ~BlankDisc() { Remove(); }
  // The drive holds a blank disc in `image`; Remove (or the end of the
  // object) takes the drive and the task manager away again.
  void Install(std::string const& disc) {
    image = disc;
    installed = true;
    if (theStorage == nullptr) {
      storage = new Storage;
      theStorage = storage;
    }
    ASSERT_TRUE(sim::DiskTarget::CreateImage(image, 0));
    drive = std::make_shared<sim::OpticalTarget>(*sim::OpticalTarget::FindProfile("dvd-r"), image);
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(8), drive), B_OK);
    ASSERT_NE(SCSI::Scan(8), nullptr);
    tasks = std::make_unique<BackgroundTaskManager>();
    BackgroundTaskManager::Status(0);
    DVD_status = 0;
    ASSERT_EQ(tasks->Schedule(), B_OK);
  }
  void Remove() {
    if (!installed) return;
    installed = false;
    {
      platform::CountedScope counted;
      platform::Clock::Get().SetAutoAdvance(true);
      tasks.reset();
      platform::Clock::Get().SetAutoAdvance(false);
    }
    if (theFileSystem != nullptr)
      theFileSystem->DelEntry(theFileSystem->FileBurnList(), nullptr, 1);
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(8));
    if (storage != nullptr) {
      theStorage = nullptr;
      delete storage;
      storage = nullptr;
    }
    DVD_status = 0;
    drive.reset();
  }
  // Until the burn has finished the disc, stepping the dialogs meanwhile.
  bool UntilFinished(std::function<void()> const& tick) {
    for (int i = 0; i < 3000 && drive->DiscStatus() != 2; i++) {
      tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return drive->DiscStatus() == 2;
  }
  // isoinfo's output for the disc with the arguments before "-i".
  std::string IsoInfo(std::string const& arguments) const {
    std::string out;
    std::string const command = "isoinfo " + arguments + " -i '" + image + "' 2>&1";
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      ::pclose(p);
    }
    return out;
  }

  std::string image;
  std::shared_ptr<sim::OpticalTarget> drive;

 private:
  bool installed = false;
  Storage* storage = nullptr;
  std::unique_ptr<BackgroundTaskManager> tasks;
};

// A notes save test with the blank disc: from its notes menu's SAVE on,
// through SAVE AS text and SAVE TO the disc's drive, to the name step.
template <class NotesTest>
class BlankDiscSave : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    if (this->HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(disc.Install(this->machine.Path("dvdr.img")));
  }
  void TearDown() override {
    disc.Remove();
    NotesTest::TearDown();
  }
  // `listed`: the drive chooser has listed the drives.
  void ToNameDisk(std::function<bool()> const& listed, std::type_info const& nameDialog) {
    this->Key(dialogtest::Letter('S'));
    this->Key(Buttons::ENTER);
    this->Key(dialogtest::Letter('T'));
    this->Key(Buttons::ENTER);
    for (int i = 0; i < 400 && !listed(); i++) this->DialogTicks(1);
    ASSERT_TRUE(listed()) << this->Row0() << "|" << this->Row1() << this->log->Text();
    for (int i = 0; i < 20 && this->Row1().find("B:") != 0; i++) this->Key(Buttons::DOWN);
    for (int i = 0; i < 20 && this->Row1().find("B:") != 0; i++) this->Key(Buttons::UP);
    ASSERT_EQ(this->Row1().find("B:"), 0u) << this->Row1();
    this->Key(Buttons::ENTER);
    ASSERT_TRUE(typeid(*this->manager->CurDialog()) == nameDialog)
        << this->Row0() << "|" << this->Row1() << this->log->Text();
    EXPECT_EQ(this->Row0().substr(0, 10), "NAME DISK:");
    EXPECT_EQ(this->controller->ArchiveWriteMode(), 2);
  }
  BlankDisc disc;
};

}  // namespace disktest
