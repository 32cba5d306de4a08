// The [link] line: the sync card's serial port 4 reached at run/link0 (the
// default), another recorder's run/link0, a host device, or nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/devfs/Drivers.h"
#include "tests/support/Pty.h"
#include "sim/machine/Machine.h"
#include "sim/machine/tests/ConfigLine.h"
#include "sim/machine/tests/MachineRoot.h"
#include "sim/spc/SyncCard.h"
#include "tests/support/TempMachineRoot.h"

namespace {

class LinkLineTest : public sim::MachineRootTest {
 protected:
  LinkLineTest() : MachineRootTest("link") {}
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
  sim::ExpectParsedCases(cases, [](sim::MachineConfig const& config, Case const& c) {
    EXPECT_EQ(config.link.kind, c.kind);
    EXPECT_EQ(config.link.path, c.path);
  });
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

// Another recorder's run/link0 is wired straight to port 4, both ways, and
// opened again when that recorder comes back with a new pseudo-terminal.
TEST_F(LinkLineTest, APeerLineReachesPortFourAndIsOpenedAgainWhenItsEndComesBack) {
  std::string const peer = machine.root + "/peer-link0";
  auto first = std::make_unique<PtyPair>();
  ASSERT_TRUE(first->Ok());
  ASSERT_EQ(::symlink(first->SlavePath().c_str(), peer.c_str()), 0);
  sim::MachineConfig config;
  std::string error;
  ASSERT_TRUE(sim::MachineConfig::Parse("[sync]\ncard = spc\n[link]\nline = " + peer + "\n",
                                        &config, &error))
      << error;
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  int const fd = dev_open(sim::spc::SyncCard::kSpcPath, O_RDWR);
  ASSERT_GE(fd, 0);
  auto Register = [&](uint32_t reg, uint32_t value) {
    uint32_t w[3] = {4, reg, value};
    EXPECT_EQ(dev_ioctl(fd, 34, w, sizeof w), B_OK);
  };
  Register(3, 0x80);  // 38400 8N1 off the 8 MHz clock
  Register(0, 13);
  Register(3, 0x03);
  Register(1, 0x01);
  // The port's bytes out, or the next byte it received (-1: none within 5 s).
  auto Send = [&](uint8_t byte) {
    uint32_t w[3] = {4, 1, byte};
    EXPECT_EQ(dev_ioctl(fd, 48, w, sizeof w), B_OK);
    Register(1, 0x03);
  };
  auto Received = [&] {
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      uint32_t w[2] = {4, 0};
      EXPECT_EQ(dev_ioctl(fd, 49, w, sizeof w), B_OK);
      if (w[0] != 0) return static_cast<int>(w[0] & 0xFF);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  };
  // Polled until the far end hears it: bytes before the line is wired are lost.
  auto Heard = [&](PtyPair& end, uint8_t byte) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      Send(byte);
      pollfd p{end.Master(), POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        unsigned char got = 0;
        if (::read(end.Master(), &got, 1) == 1) return got == byte;
      }
    }
    return false;
  };

  EXPECT_TRUE(Heard(*first, 'a'));
  first->Send("b");
  EXPECT_EQ(Received(), 'b');

  first.reset();
  PtyPair second;
  ASSERT_TRUE(second.Ok());
  ASSERT_EQ(::unlink(peer.c_str()), 0);
  ASSERT_EQ(::symlink(second.SlavePath().c_str(), peer.c_str()), 0);
  EXPECT_TRUE(Heard(second, 'c'));
  second.Send("d");
  EXPECT_EQ(Received(), 'd');
  dev_close(fd);
}

}  // namespace
