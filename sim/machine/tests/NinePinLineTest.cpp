// The [sony] line: the sync card's serial port 7 reached at run/sony0, a
// host device relayed to it, or nothing.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sim/machine/Machine.h"
#include "sim/machine/tests/ConfigLine.h"
#include "sim/machine/tests/MachineRoot.h"
#include "sim/spc/SyncCard.h"
#include "tests/support/TempMachineRoot.h"

namespace {

class NinePinLineTest : public sim::MachineRootTest {
 protected:
  NinePinLineTest() : MachineRootTest("sony") {}
};

// Leaving the section out gives no line, but an empty section gives the pseudo-terminal. A device
// is named without its folder, so ttyUSB0 becomes /dev/ttyUSB0; a full path is refused, and so is
// a name that begins with tty and then climbs out.
TEST_F(NinePinLineTest, TheSectionNamesTheLine) {
  struct Case {
    char const* text;
    bool ok;
    sim::NinePinLine::Kind kind;
    char const* device;
  } const cases[] = {
      {"", true, sim::NinePinLine::kNone, ""},
      {"[sony]\n", true, sim::NinePinLine::kPty, ""},
      {"[sony]\nport = pty\n", true, sim::NinePinLine::kPty, ""},
      {"[sony]\nport = none\n", true, sim::NinePinLine::kNone, ""},
      {"[sony]\nport = ttyUSB0\n", true, sim::NinePinLine::kDevice, "/dev/ttyUSB0"},
      {"[sony]\nport = /dev/ttyS0\n", false, sim::NinePinLine::kNone, ""},
      {"[sony]\nport = tty/../sda\n", false, sim::NinePinLine::kNone, ""},
      {"[sony]\nport = sda\n", false, sim::NinePinLine::kNone, ""},
      {"[sony]\nbaud = 9600\n", false, sim::NinePinLine::kNone, ""},
  };
  sim::ExpectParsedCases(cases, [](sim::MachineConfig const& config, Case const& c) {
    EXPECT_EQ(config.sony.kind, c.kind);
    EXPECT_EQ(config.sony.device, c.device);
  });
  // The default machine has the line although a text without the section has not.
  EXPECT_EQ(sim::MachineConfig::Default().sony.kind, sim::NinePinLine::kPty);
}

TEST_F(NinePinLineTest, APtyLinksTheSyncCardsPortSevenAtRunSony0) {
  sim::MachineConfig config;
  std::string error;
  ASSERT_TRUE(sim::MachineConfig::Parse("[sync]\ncard = spc\n[sony]\n", &config, &error)) << error;
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  std::string const link = sim::NinePinLinkPath();
  // Checked before the link is read, because read_symlink throws when there is no link.
  ASSERT_TRUE(std::filesystem::is_symlink(link)) << link;
  auto card = sim::spc::InstalledSyncCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), card->UartFarEnd(7));
  sim::Machine::Teardown();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// Unlike the MIDI line, this one makes the build fail when there is no sync card to connect it to.
TEST_F(NinePinLineTest, WithoutTheSyncCardOrWithADeviceThatIsNotThereNothingIsBuilt) {
  sim::MachineConfig config;
  std::string error;
  ASSERT_TRUE(sim::MachineConfig::Parse("[sony]\n", &config, &error)) << error;
  EXPECT_NE(sim::Machine::Build(config, &error), B_OK);
  EXPECT_NE(error.find("sync card"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim::NinePinLinkPath())));

  // This time the card is configured, so the build gets as far as the host device and fails there.
  ASSERT_TRUE(sim::MachineConfig::Parse("[sync]\ncard = spc\n[sony]\nport = ttyMorvuNone\n",
                                        &config, &error));
  EXPECT_NE(sim::Machine::Build(config, &error), B_OK);
  EXPECT_NE(error.find("/dev/ttyMorvuNone"), std::string::npos) << error;
  EXPECT_EQ(sim::spc::InstalledSyncCard(), nullptr) << "the card went with the failure";

  // A real terminal in its place is opened and set up.
  int master = -1, slave = -1;
  // Both ends stay open until after the teardown, so the slave's name remains valid while the
  // machine uses it.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The sync card from the last parse is still in config; the device is all that changes, so
  // success here shows that the missing device caused the failure above.
  config.sony.kind = sim::NinePinLine::kDevice;
  config.sony.device = ttyname(slave);
  EXPECT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  sim::Machine::Teardown();
  ::close(master);
  ::close(slave);
}

}  // namespace
