// The [link] line: the sync card's serial port 4 reached at run/link0 (the
// default), another recorder's run/link0, a host device, or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sim/machine/Machine.h"
#include "sim/spc/SyncCard.h"
#include "tests/support/TempMachineRoot.h"

namespace {

class LinkLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(machine.Make("link")); }
  void TearDown() override {
    sim::Machine::Teardown();
    machine.Remove();
  }
  testsupport::TempMachineRoot machine;
};

TEST_F(LinkLineTest, TheSectionNamesTheLine) {
  struct Case {
    char const* text;
    bool ok;
    sim::LinkLine::Kind kind;
    char const* path;
  } const cases[] = {
      {"", true, sim::LinkLine::kPty, ""},
      {"[link]\nline = pty\n", true, sim::LinkLine::kPty, ""},
      {"[link]\nline = none\n", true, sim::LinkLine::kNone, ""},
      {"[link]\nline = ttyUSB1\n", true, sim::LinkLine::kDevice, "/dev/ttyUSB1"},
      {"[link]\nline = /tmp/other/run/link0\n", true, sim::LinkLine::kPeer, "/tmp/other/run/link0"},
      {"[link]\nline = other/run/link0\n", false, sim::LinkLine::kPty, ""},
      {"[link]\nline = tty/../sda\n", false, sim::LinkLine::kPty, ""},
      {"[link]\nport = pty\n", false, sim::LinkLine::kPty, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    sim::MachineConfig config;
    std::string error;
    ASSERT_EQ(sim::MachineConfig::Parse(c.text, &config, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
      continue;
    }
    EXPECT_EQ(config.link.kind, c.kind);
    EXPECT_EQ(config.link.path, c.path);
  }
  EXPECT_EQ(sim::MachineConfig::Default().link.kind, sim::LinkLine::kPty);
}

TEST_F(LinkLineTest, APtyLinksPortFourAtRunLink0AndNoRecorderIsItsOwnPeer) {
  sim::MachineConfig config;
  std::string error;
  ASSERT_TRUE(sim::MachineConfig::Parse("[sync]\ncard = spc\n", &config, &error)) << error;
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  std::string const link = sim::LinkLinePath();
  ASSERT_TRUE(std::filesystem::is_symlink(link)) << link;
  EXPECT_EQ(std::filesystem::read_symlink(link).string(),
            sim::spc::InstalledSyncCard()->UartFarEnd(4));
  sim::Machine::Teardown();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));

  ASSERT_TRUE(sim::MachineConfig::Parse("[sync]\ncard = spc\n[link]\nline = " + link + "\n",
                                        &config, &error));
  EXPECT_NE(sim::Machine::Build(config, &error), B_OK);
  EXPECT_NE(error.find("own run/link0"), std::string::npos) << error;
}

}  // namespace
