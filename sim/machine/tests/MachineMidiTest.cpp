// The [midi] line: the sync card's MIDI UART reached from outside, through a
// link in the machine root or relayed from a host device, while the machine
// stands.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/storage/HostPaths.h"
#include "sim/machine/Machine.h"
#include "sim/machine/tests/ConfigLine.h"
#include "sim/machine/tests/MachineRoot.h"
#include "sim/machine/MidiLine.h"
#include "sim/spc/SyncCard.h"
#include "tests/support/TempMachineRoot.h"

namespace {

using Line = sim::MachineConfig::MidiLine;

class MachineMidiTest : public sim::MachineRootTest {
 protected:
  MachineMidiTest() : MachineRootTest("midi") {}
  // Worked out at each call because the root is known once SetUp has made it.
  std::string Link() const { return platform::HostPaths::Root() + "/run/midi0"; }
};

// A text without the section still gives the pseudo-terminal. A device must lie under /dev, and a
// path that starts there but climbs out with .. is refused.
TEST_F(MachineMidiTest, ParsesTheLine) {
  struct Case {
    char const* text;
    bool ok;
    Line::Kind kind;
    char const* device;
  } const cases[] = {
      {"", true, Line::kPty, ""},
      {"[midi]\nmidi = pty\n", true, Line::kPty, ""},
      {"[midi]\nmidi = none\n", true, Line::kNone, ""},
      {"[midi]\nmidi = /dev/snd/midiC1D0\n", true, Line::kDevice, "/dev/snd/midiC1D0"},
      {"[midi]\nmidi = sim\n", false, Line::kPty, ""},
      {"[midi]\nmidi = /tmp/midi\n", false, Line::kPty, ""},
      {"[midi]\nmidi = /dev/../etc/passwd\n", false, Line::kPty, ""},
      {"[midi]\nport = pty\n", false, Line::kPty, ""},
  };
  sim::ExpectParsedCases(cases, [](sim::MachineConfig const& config, Case const& c) {
    EXPECT_EQ(config.midi.kind, c.kind);
    EXPECT_EQ(config.midi.device, c.device);
  });
  EXPECT_EQ(sim::MachineConfig::Default().midi.kind, Line::kPty);
}

TEST_F(MachineMidiTest, PtyLinksTheCardsMidiPortUntilTeardown) {
  sim::MachineConfig config;
  // The midi part stays at its default, the pseudo-terminal, so installing the card is enough to
  // get the link.
  config.sync.kind = 1;
  std::string error;
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  // Copied into a string now, since the card is gone after the teardown.
  std::string const farEnd = sim::spc::InstalledSyncCard()->UartFarEnd(sim::MidiLine::kPort);
  ASSERT_FALSE(farEnd.empty());
  EXPECT_EQ(std::filesystem::read_symlink(Link()).string(), farEnd);
  sim::Machine::Teardown();
  // symlink_status looks at the link itself. A plain exists() follows it and would also be false
  // for a leftover link whose terminal has closed, hiding the very thing tested.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Link())));

  // Without the sync card there is no MIDI line to link.
  config.sync.kind = 0;
  // The build succeeds here although the line still asks for a pseudo-terminal: a missing card is
  // no error for MIDI.
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Link())));
}

TEST_F(MachineMidiTest, WhatIsNotOursStaysAndStopsTheStart) {
  std::filesystem::create_directories(platform::HostPaths::Root() + "/run");
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the build meets it.
  std::ofstream(Link()) << "someone's file";
  sim::MachineConfig config;
  config.sync.kind = 1;
  std::string error;
  EXPECT_NE(sim::Machine::Build(config, &error), B_OK);
  EXPECT_NE(error.find("exists and is no link"), std::string::npos) << error;
  // The card was configured too, so a failure at the link has to take it back.
  EXPECT_EQ(sim::spc::InstalledSyncCard(), nullptr) << "nothing stays registered";
  std::ifstream in(Link());
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "someone's file");
  std::filesystem::remove(Link());

  // A stale link of an earlier run is replaced.
  std::filesystem::create_symlink("/dev/pts/nothing", Link());
  // The link put there before points to nothing, and is replaced where the ordinary file was
  // refused.
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  EXPECT_NE(std::filesystem::read_symlink(Link()).string(), "/dev/pts/nothing");
  sim::Machine::Teardown();

  // A host device that cannot be opened stops the start.
  config.midi = {Line::kDevice, "/dev/morvu-no-such-midi"};
  // The path in the error text shows that the device stopped the build and not the link tested
  // before.
  EXPECT_NE(sim::Machine::Build(config, &error), B_OK);
  EXPECT_NE(error.find("/dev/morvu-no-such-midi"), std::string::npos) << error;
}

// A host device in the line's place: the relay copies bytes both ways
// between it and the line's far end (two pseudo-terminals stand for them).
TEST_F(MachineMidiTest, ARelayCopiesBothWays) {
  // Opens a pseudo-terminal and hands back its master and the name of its slave. A failed ASSERT
  // leaves just this lambda, which is why the calls are wrapped in ASSERT_NO_FATAL_FAILURE.
  auto open = [](int* master, std::string* slave) {
    *master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(*master, 0);
    ASSERT_EQ(grantpt(*master), 0);
    ASSERT_EQ(unlockpt(*master), 0);
    *slave = ptsname(*master);
    termios t{};
    ASSERT_EQ(tcgetattr(*master, &t), 0);
    // Without raw mode the terminal would echo input, hold it back until a line ends and treat
    // 0x7F as an erase key, so the bytes would not arrive as sent.
    cfmakeraw(&t);
    tcsetattr(*master, TCSANOW, &t);
  };
  int card = -1, device = -1;
  std::string cardSlave, deviceSlave;
  ASSERT_NO_FATAL_FAILURE(open(&card, &cardSlave));
  ASSERT_NO_FATAL_FAILURE(open(&device, &deviceSlave));
  // Collects at least n bytes, or what came before five seconds passed in silence. A read may
  // bring more than n, and then the comparison fails as it does for too few.
  auto take = [](int fd, size_t n) {
    std::string got;
    char buf[64];
    pollfd p{fd, POLLIN, 0};
    while (got.size() < n && ::poll(&p, 1, 5000) > 0) {
      ssize_t const r = ::read(fd, buf, sizeof buf);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  };
  std::string why;
  {
    // The relay lives in this block, so it is gone before the two masters are closed.
    std::unique_ptr<sim::MidiLine> line = sim::MidiLine::Relay(cardSlave, deviceSlave, &why);
    ASSERT_NE(line, nullptr) << why;
    std::string const out("\xF1\x23\xF0\x7F\x7F\x06\x02\xF7", 8);
    // Bytes written to the card's master come out at its slave, where the relay picks them up and
    // writes them to the device's slave; the test reads them at the device's master. The second
    // half goes the other way.
    ASSERT_EQ(::write(card, out.data(), out.size()), 8);
    EXPECT_EQ(take(device, out.size()), out);
    std::string const in("\xF8\x90\x40\x7F", 4);
    ASSERT_EQ(::write(device, in.data(), in.size()), 4);
    EXPECT_EQ(take(card, in.size()), in);
  }
  EXPECT_EQ(sim::MidiLine::Relay(cardSlave, "/dev/morvu-no-such-midi", &why), nullptr);
  EXPECT_NE(why.find("/dev/morvu-no-such-midi"), std::string::npos) << why;
  ::close(card);
  ::close(device);
}

}  // namespace
