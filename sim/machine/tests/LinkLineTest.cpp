// The [link] line: the sync card's serial port 4 reached at run/link0 (the
// default, with a socket beside it), another recorder's run/link0, a host
// device, or nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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
  void TearDown() override {
    if (fd >= 0) dev_close(fd);
    MachineRootTest::TearDown();
  }

  // The machine built with the [link] line, port 4 opened at 38400 8N1.
  void Build(std::string const& line) {
    sim::MachineConfig config;
    std::string error;
    ASSERT_TRUE(sim::MachineConfig::Parse("[sync]\ncard = spc\n[link]\nline = " + line + "\n",
                                          &config, &error))
        << error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
    fd = dev_open(sim::spc::SyncCard::kSpcPath, O_RDWR);
    ASSERT_GE(fd, 0);
    Register(3, 0x80);  // 38400 8N1 off the 8 MHz clock
    Register(0, 13);
    Register(3, 0x03);
    Register(1, 0x01);
  }
  void Register(uint32_t reg, uint32_t value) {
    uint32_t w[3] = {4, reg, value};
    EXPECT_EQ(dev_ioctl(fd, 34, w, sizeof w), B_OK);
  }
  // The port's bytes out, or the next byte it received (-1: none within 5 s).
  void Send(uint8_t byte) {
    uint32_t w[3] = {4, 1, byte};
    EXPECT_EQ(dev_ioctl(fd, 48, w, sizeof w), B_OK);
    Register(1, 0x03);
  }
  int Received() {
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      uint32_t w[2] = {4, 0};
      EXPECT_EQ(dev_ioctl(fd, 49, w, sizeof w), B_OK);
      if (w[0] != 0) return static_cast<int>(w[0] & 0xFF);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  }
  // Sent until the far end (a descriptor) hears it: bytes before the line is
  // wired are lost, or wait on the line it had before.
  bool Heard(int end, uint8_t byte) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      Send(byte);
      pollfd p{end, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      unsigned char got[64];
      ssize_t const n = ::read(end, got, sizeof got);
      if (n > 0 && std::memchr(got, byte, static_cast<size_t>(n)) != nullptr) return true;
    }
    return false;
  }

  int fd = -1;
};

// A stream socket at the path: listening, or connected to it; -1 on failure.
int Socket(std::string const& path, bool listen) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int const s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto* a = reinterpret_cast<sockaddr*>(&address);
  bool const ok = listen ? ::bind(s, a, sizeof address) == 0 && ::listen(s, 1) == 0
                         : ::connect(s, a, sizeof address) == 0;
  if (ok) return s;
  if (s >= 0) ::close(s);
  return -1;
}

// A connection to the listening socket within 5 s; -1 without one.
int Accepted(int listening) {
  pollfd p{listening, POLLIN, 0};
  if (::poll(&p, 1, 5000) <= 0) return -1;
  return ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
}

void Write(int end, char byte) { ASSERT_EQ(::write(end, &byte, 1), 1); }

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

  error = sim::BuildError("[sync]\ncard = spc\n[link]\nline = " + link + "\n");
  EXPECT_NE(error.find("own run/link0"), std::string::npos) << error;
}

// Another recorder's run/link0 is wired straight to port 4, both ways, and
// opened again when that recorder comes back with a new pseudo-terminal.
TEST_F(LinkLineTest, APeerLineReachesPortFourAndIsOpenedAgainWhenItsEndComesBack) {
  std::string const peer = machine.root + "/peer-link0";
  auto first = std::make_unique<PtyPair>();
  ASSERT_TRUE(first->Ok());
  ASSERT_EQ(::symlink(first->SlavePath().c_str(), peer.c_str()), 0);
  Build(peer);

  EXPECT_TRUE(Heard(first->Master(), 'a'));
  first->Send("b");
  EXPECT_EQ(Received(), 'b');

  first.reset();
  PtyPair second;
  ASSERT_TRUE(second.Ok());
  ASSERT_EQ(::unlink(peer.c_str()), 0);
  ASSERT_EQ(::symlink(second.SlavePath().c_str(), peer.c_str()), 0);
  EXPECT_TRUE(Heard(second.Master(), 'c'));
  second.Send("d");
  EXPECT_EQ(Received(), 'd');
}

// Two recorders are wired through the socket beside the first one's
// run/link0, not through its pseudo-terminal, whose bytes wait for a kernel
// worker that a loaded host holds back: the second takes the socket where
// one is (and again when that recorder comes back); the first wires a
// recorder that connects to its port, and its pseudo-terminal again once
// that one hangs up.
TEST_F(LinkLineTest, TwoRecordersAreWiredThroughTheSocketBesideRunLink0) {
  // The far end is a recorder with both: the socket is taken.
  std::string const peer = machine.root + "/peer-link0";
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  ASSERT_EQ(::symlink(pty.SlavePath().c_str(), peer.c_str()), 0);
  int listening = Socket(peer + ".sock", true);
  ASSERT_GE(listening, 0);
  Build(peer);
  int end = Accepted(listening);
  ASSERT_GE(end, 0) << "no connection on " << peer << ".sock";
  EXPECT_TRUE(Heard(end, 'a'));
  Write(end, 'b');
  EXPECT_EQ(Received(), 'b');
  // That recorder goes (its link and socket with it) and comes back:
  // connected again.
  ASSERT_EQ(::unlink(peer.c_str()), 0);
  ::close(end);
  ::close(listening);
  ASSERT_EQ(::unlink((peer + ".sock").c_str()), 0);
  listening = Socket(peer + ".sock", true);
  ASSERT_GE(listening, 0);
  ASSERT_EQ(::symlink(pty.SlavePath().c_str(), peer.c_str()), 0);
  end = Accepted(listening);
  ASSERT_GE(end, 0);
  EXPECT_TRUE(Heard(end, 'c'));
  pollfd quiet{pty.Master(), POLLIN, 0};
  EXPECT_EQ(::poll(&quiet, 1, 0), 0) << "nothing went to the pseudo-terminal";
  ::close(end);
  ::close(listening);
  dev_close(fd);
  fd = -1;
  sim::Machine::Teardown();

  // This recorder's own line: a recorder that connects is wired in place of
  // the pseudo-terminal until it hangs up.
  Build("pty");
  std::string const wire = sim::LinkWirePath();
  end = Socket(wire, false);
  ASSERT_GE(end, 0) << wire;
  EXPECT_TRUE(Heard(end, 'e'));
  Write(end, 'f');
  EXPECT_EQ(Received(), 'f');
  ::close(end);
  int const line = ::open(sim::LinkLinePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(line, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(line, &t), 0);
  cfmakeraw(&t);
  ASSERT_EQ(tcsetattr(line, TCSANOW, &t), 0);
  EXPECT_TRUE(Heard(line, 'g'));
  ::close(line);
  dev_close(fd);
  fd = -1;
  sim::Machine::Teardown();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(wire)));
}

}  // namespace
