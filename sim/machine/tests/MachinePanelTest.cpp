// The [panel] line: the simulated panel (or the relay to an outside one) is
// the recorder's serial device 0 while the machine stands.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/storage/HostPaths.h"
#include "platform/serial/SerialDevices.h"
#include "sim/machine/Machine.h"
#include "sim/panel/Panel.h"
#include "tests/support/TempMachineRoot.h"

namespace {

class MachinePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("panel"));
    // A made-up port gives the device list a known entry, so the test can see whether the panel is
    // put in front of it.
    setenv("MORVU_SERIAL_PORTS", "/dev/ttyMorvuOther", 1);
  }
  void TearDown() override {
    // The machine goes down while the variable is still set; a value its teardown leaves there is
    // then cleared by the next line.
    sim::Machine::Teardown();
    unsetenv("MORVU_SERIAL_PORTS");
    machine.Remove();
  }
  // Uses EXPECT because ASSERT can't be used in a function that returns a value. If the text
  // doesn't parse the test fails, but the config is still returned.
  sim::MachineConfig Config(char const* text) {
    sim::MachineConfig config;
    std::string error;
    EXPECT_TRUE(sim::MachineConfig::Parse(text, &config, &error)) << error;
    return config;
  }
  testsupport::TempMachineRoot machine;
};

TEST_F(MachinePanelTest, PanelIsSerialDeviceZeroUntilTeardown) {
  struct Case {
    char const* text;
    bool panel;
  };
  // An empty [panel] section already gives the simulated panel, while text without the section
  // gives none.
  for (Case c : {Case{"[panel]\n", true}, Case{"[panel]\npanel = sim\n", true},
                 Case{"[panel]\npanel = none\n", false}, Case{"", false}}) {
    SCOPED_TRACE(c.text);
    std::string error;
    ASSERT_EQ(sim::Machine::Build(Config(c.text), &error), B_OK) << error;
    std::vector<std::string> devices = platform::serial::SerialDevicePaths();
    if (c.panel) {
      ASSERT_NE(sim::Machine::FrontPanel(), nullptr);
      ASSERT_EQ(devices.size(), 2u);
      // The panel takes index 0 and moves the configured port to index 1; without a panel that
      // port is the whole list.
      EXPECT_EQ(devices[0], sim::Machine::FrontPanel()->SlavePath());
      EXPECT_EQ(devices[1], "/dev/ttyMorvuOther");
    } else {
      EXPECT_EQ(sim::Machine::FrontPanel(), nullptr);
      EXPECT_EQ(devices, std::vector<std::string>{"/dev/ttyMorvuOther"});
    }
    sim::Machine::Teardown();
    EXPECT_EQ(sim::Machine::FrontPanel(), nullptr);
    // The environment must read as it did before the build, or the next round would start with a
    // wrong list.
    EXPECT_STREQ(std::getenv("MORVU_SERIAL_PORTS"), "/dev/ttyMorvuOther");
  }
  EXPECT_EQ(sim::MachineConfig::Default().panel.kind, sim::MachineConfig::PanelLine::kSim);
}

// An outside program on run/rbus0 hears the recorder and is heard.
TEST_F(MachinePanelTest, PtyLinksTheBusForAnOutsidePanel) {
  std::string error;
  ASSERT_EQ(sim::Machine::Build(Config("[panel]\npanel = pty\n"), &error), B_OK) << error;
  // The machine owns this object, so the pointer must not be used after the teardown below.
  sim::Panel* relay = sim::Machine::FrontPanel();
  ASSERT_NE(relay, nullptr);
  std::string const link = platform::HostPaths::Root() + "/run/rbus0";
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  int outside = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(outside, 0) << link;
  int recorder = ::open(relay->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(recorder, 0);
  // Reads no more than is still wanted, so bytes beyond n stay queued for a later call. Five
  // seconds without data end it early, and the comparison then fails.
  auto take = [](int fd, size_t n) {
    std::string got;
    char buf[64];
    while (got.size() < n) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      ssize_t const r = ::read(fd, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  };
  std::string const poll = "\xC0";
  ASSERT_EQ(::write(recorder, poll.data(), 1), 1);
  EXPECT_EQ(take(outside, 1), poll);
  // The length is given so that the string holds exactly these eight bytes, whatever their values.
  std::string const answer("\xC0\x7F\x7F\x7F\x7F\x7F\x7F\x46", 8);
  ASSERT_EQ(::write(outside, answer.data(), answer.size()), 8);
  EXPECT_EQ(take(recorder, 8), answer);
  // A relay that also answered would put a second reply on the bus beside the one from outside.
  EXPECT_EQ(relay->PollsAnswered(0xC0), 0u) << "the relay does not answer itself";
  ::close(outside);
  ::close(recorder);
  sim::Machine::Teardown();
  // Checks the link itself, since one left behind would point to a closed terminal and look absent
  // if followed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
