// The disk screens no menu offers, opened from code: the RAID controller's
// mode and the Jaz cartridge's write protection, over simulated drives on
// the storage card's bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "dialog/disk/DiskIdDialogs.h"
#include "dialog/disk/DiskOptionDialogs.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/tests/WizardFixture.h"
#include "file/scsi/SCSI.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/storage/HostPaths.h"
#include "sim/scsi/ScsiTarget.h"

namespace unreached_disk_dialogs_test {
namespace {

using namespace wizardtest;

class UnreachedDiskDialogs : public WizardTest {
 protected:
  static constexpr unsigned kRaid = 3, kJaz = 4, kFixedJaz = 5, kEmpty = 6;

  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    OwnStorage();
    raid = Put(kRaid, "MORVU", "RAID", false);
    raid->MakeRaidController();
    jaz = Put(kJaz, "IOMEGA", "JAZ 2GB", true);
    fixedJaz = Put(kFixedJaz, "IOMEGA", "JAZ 1GB", false);
    DiskDialog::ForgetLast();
  }
  void TearDown() override {
    if (manager != nullptr) {
      manager->PopDialogs(1 << 20);
      Settle();
    }
    for (unsigned id : ids) platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(id));
    WizardTest::TearDown();
  }
  std::shared_ptr<sim::DiskTarget> Put(unsigned id, char const* vendor, char const* product,
                                       bool removable) {
    sim::ScsiTarget::Identity identity;
    identity.vendor = vendor;
    identity.product = product;
    identity.removable = removable;
    std::string const image = platform::HostPaths::Root() + "/disk" + std::to_string(id) + ".img";
    EXPECT_TRUE(sim::DiskTarget::CreateImage(image, 1 << 20));
    auto target = std::make_shared<sim::DiskTarget>(identity, image);
    EXPECT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(id), target), B_OK);
    ids.push_back(id);
    EXPECT_NE(SCSI::Scan(id), nullptr);
    return target;
  }
  void Open(std::function<Dialog*()> make) {
    manager->PushDialog(new Opener(std::move(make)));
    Settle();
    Key(Buttons::ENTER);
  }
  // Every screen closed, back to the main one.
  void CloseAll() {
    manager->PopDialogs(1 << 20);
    Settle();
  }
  // The disk chosen by its digit, then accepted.
  void ChooseDisk(unsigned id) {
    Key(Buttons::DIGIT0 + id);
    Key(Buttons::ENTER);
  }
  // Whether a block written through the device object reaches the image.
  bool Writable(unsigned id) {
    SCSIDevice* const device = SCSI::Scan(id);
    if (device == nullptr) return false;
    std::vector<unsigned char> block(512, 0x5A);
    return device->WriteBlocks(8, 512, 1, block.data()) == 0;
  }

  std::vector<unsigned> ids;
  std::shared_ptr<sim::DiskTarget> raid, jaz, fixedJaz;
};

}  // namespace

// Each of the four choices sends its mode to the controller; a disk without
// a controller logs the failure.
TEST_F(UnreachedDiskDialogs, RaidModesReachTheController) {
  struct Case {
    int up;  // UP presses from ALARM OFF
    int mode;
    unsigned char code;  // the controller's COPY code for the mode
  } const cases[] = {{0, 4, 0xF2}, {1, 1, 0xF3}, {2, 2, 0xF4}, {3, 0, 0xF5}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.mode);
    Open([] { return new ConfigureRaidDialog(0); });
    EXPECT_EQ(Row0().substr(0, 12), "CONFIG RAID:");
    ChooseDisk(kRaid);
    EXPECT_EQ(Row0().substr(0, 15), "CONFIGURE RAID:");
    if (c.up == 0) {
      EXPECT_NE(Row1().find("LARM OFF"), std::string::npos) << Screen();
    }
    for (int i = 0; i < c.up; i++) Key(Buttons::UP);
    Key(Buttons::ENTER);
    EXPECT_EQ(raid->RaidCode(), c.code);
    EXPECT_EQ(Logged("ConfigureRAID: Mode " + std::to_string(c.mode) + ", Status = 0"), 1);
    CloseAll();
    DiskDialog::ForgetLast();
  }
  EXPECT_EQ(Logged(" (err)"), 0);

  Open([] { return new ConfigureRaidDialog(0); });
  ChooseDisk(kJaz);  // a plain disk: no controller pages
  Key(Buttons::ENTER);
  EXPECT_EQ(Logged("ConfigureRAID: Mode 4, Status = 0 (err)"), 1);
}

// PROTECT and UN-PROT change what the cartridge takes; a drive that is not a
// Jaz, an empty id and a drive refusing the command each say so.
TEST_F(UnreachedDiskDialogs, JazCartridgeIsProtectedAndUnprotected) {
  ASSERT_TRUE(Writable(kJaz));
  struct Step {
    Dialog* (*make)();
    char const* title;
    bool writable;  // what the cartridge takes afterwards
  } const steps[] = {{[]() -> Dialog* { return new JazProtectDialog(0); }, "PROTECT jaz:", false},
                     {[]() -> Dialog* { return new JazUnprotectDialog(0); }, "UN-PROT jaz:", true}};
  for (Step const& s : steps) {
    SCOPED_TRACE(s.title);
    DiskDialog::ForgetLast();
    Open(s.make);
    EXPECT_EQ(Row0().substr(0, 12), s.title);
    ChooseDisk(kJaz);
    EXPECT_NE(dynamic_cast<Opener*>(manager->CurDialog()), nullptr) << "no message: " << Screen();
    CloseAll();
    EXPECT_EQ(Writable(kJaz), s.writable);
  }

  struct Case {
    unsigned id;
    char const* message;
  } const cases[] = {
      {kRaid, "NOT A jaz DRIVE!"}, {kEmpty, "NO DEVICE!      "}, {kFixedJaz, "COMMAND FAILED! "}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.id);
    DiskDialog::ForgetLast();
    Open([] { return new JazProtectDialog(0); });
    ChooseDisk(c.id);
    EXPECT_EQ(Row0(), c.message);
    EXPECT_EQ(Row1(), "PRESS ANY BUTTON");
    CloseAll();
  }
  EXPECT_TRUE(Writable(kFixedJaz));
}

}  // namespace unreached_disk_dialogs_test
