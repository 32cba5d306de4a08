// Recorders on the serial machine link, each a Morvu24 process with its own
// machine root: the master is enabled from its front panel and finds its
// slaves over the sync cards' link lines (pseudo-terminals), wired point to
// point or joined by the link hub; a slave that is killed is dropped and
// joins again when the master configures the link anew.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/MachinesTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace machine_link_test {
namespace {

// KP-4II keys by their place: MVLINK and ENTER.
constexpr int kMvLink[] = {13, 6};
constexpr int kEnter[] = {11, 3};

// A recorder's machine with its link line; the slaves have no panel of the
// test's and a smaller disk.
std::string LinkIni(bool master, std::string const& line) {
  std::string ini =
      MachineIni("counter", "null", master ? "8G" : "1G") + "[link]\nline = " + line + "\n";
  if (!master) ini = std::regex_replace(ini, std::regex("panel = pty"), "panel = sim");
  return ini;
}

// A slave's first start is through its disk's initialisation and mount
// (its record-recovery notice then waits for a key): the master configures
// it after that, as it answers the configuration slowly while its start-up
// still holds the controller.
bool MountedItsDisk(Program& p) { return p.WaitFor("CFT is enabled", seconds(90)); }

// How often the text is in the program's output.
int Count(Program const& p, std::string const& text) {
  std::string const out = p.Output();
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

// The link hub joining the recorders' link lines.
class Hub {
 public:
  explicit Hub(std::vector<std::string> const& ends) {
    std::string const program = std::string(MORVU_BINARY_DIR) + "/sim/tools/link_hub";
    std::vector<std::string> args = {program};
    args.insert(args.end(), ends.begin(), ends.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
  }
  ~Hub() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  bool Started() const { return pid > 0; }

 private:
  pid_t pid = -1;
};

class MachineLinkTest : public MachinesTest {
 protected:
  // The slave asks for unit number `id`: a first start writes the
  // preferences, the next one reads them.
  static void SetLinkID(std::string const& boot, int id) {
    {
      Program p(boot);
      ASSERT_TRUE(p.WaitFor("Saving C:\\PREFS.TXT", seconds(60))) << p.Output();
      ASSERT_EQ(p.Quit(), 0) << p.Output();
    }
    ASSERT_EQ(PrefsValue(boot, "MorvuLinkID"), "00000001");
    ASSERT_TRUE(SetPrefsValue(boot, "MorvuLinkID", static_cast<unsigned>(id)));
  }
  // The master enabled from its panel: MVLINK, then YES (shown first).
  static bool Enable(Session& master) {
    return master.panel.Kp4(kMvLink[0], kMvLink[1]) &&
           master.panel.WaitLine(0, "ENABLE MORVULINK", seconds(10)) &&
           master.panel.Kp4(kEnter[0], kEnter[1]);
  }
  // A slave takes its grant within 97 link ticks (a third of a second) of
  // asking, or asks again under a new tag, which the master can only take
  // for a second unit with its number: "DUPLICATE IDS". On a loaded machine
  // the grant can come later than that; the operator then presses a button
  // and enables the link again, and so does this, for that case alone.
  static bool EnableUntilConfigured(Session& master, std::vector<Program const*> const& slaves) {
    auto const late = [&] {
      int n = 0;
      for (Program const* slave : slaves) n += Count(*slave, "MVLNK: No ID confirmation!");
      return n;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      int const before = late();
      if (!Enable(master)) return false;
      auto const shows = [&](char const* text) { return master.panel.Line(0).rfind(text, 0) == 0; };
      if (!WaitUntil([&] { return shows("MORVULINK MASTER") || shows("DUPLICATE IDS"); },
                     seconds(40)))
        return false;
      if (shows("MORVULINK MASTER")) return true;
      // The slave's own word that its grant came late; without it the
      // duplicate is real.
      if (!WaitUntil([&] { return late() > before; }, seconds(5))) return false;
      master.panel.Kp4(kEnter[0], kEnter[1]);
      if (!master.panel.WaitLine(1, kMainStatus, seconds(10))) return false;
    }
    return false;
  }
  static bool Cancel(Session& master) {
    return master.panel.Kp4(kMvLink[0], kMvLink[1]) &&
           master.panel.WaitLine(0, "CANCEL MORVULINK", seconds(10)) &&
           master.panel.Kp4(kEnter[0], kEnter[1]) &&
           master.panel.WaitLine(1, "DISABLED        ", seconds(10));
  }
};

TEST_F(MachineLinkTest, TwoRecordersFindEachOtherAndADroppedSlaveRejoins) {
  std::string const a = NewMachine("link-master", LinkIni(true, "pty"));
  std::string const b = NewMachine("link-slave", LinkIni(false, a + "/run/link0"));
  Session master(a);
  ASSERT_TRUE(master.Up()) << master.program.Output();
  auto slave = std::make_unique<Program>(b, std::vector<std::string>{"/MLCDB2"});
  ASSERT_TRUE(slave->WaitFor("Morvu24 started", seconds(60))) << slave->Output();
  ASSERT_TRUE(MountedItsDisk(*slave)) << slave->Output();

  ASSERT_TRUE(EnableUntilConfigured(master, {slave.get()})) << master.panel.Seen();
  ASSERT_TRUE(master.program.WaitFor("1 slaves configured", seconds(30)))
      << master.program.Output();
  EXPECT_TRUE(slave->WaitFor("Configured as slave ID=01", seconds(30))) << slave->Output();
  // The slave table: its physical tracks when it registered, its logical
  // tracks from its first status answers, then where its tracks begin.
  // (One board each: 24 tracks; the slave's follow the master's 24.)
  EXPECT_TRUE(master.program.WaitFor("MVLINK: Found slave #1 :  ID = 1  #Physical Tracks = 24",
                                     seconds(30)));
  EXPECT_TRUE(
      master.program.WaitFor("MVLINK: Found slave #1 :  ID = 1  #Logical Tracks = 24", seconds(30)))
      << master.program.Output();
  EXPECT_TRUE(master.program.WaitFor("MVLINK: Slave 1 first track 24 viewable 24", seconds(30)));
  EXPECT_TRUE(slave->WaitFor("MVLINK: First track is 24 viewable 24", seconds(30)))
      << slave->Output();
  // The status exchange goes on: the slave answers poll after poll.
  int const answered = Count(*slave, "Recd Packet: 01 09");
  EXPECT_TRUE(
      WaitUntil([&] { return Count(*slave, "Recd Packet: 01 09") >= answered + 10; }, seconds(10)));

  // Killed, the slave is re-polled and dropped; the master says so.
  slave->Kill();
  EXPECT_TRUE(master.program.WaitFor("Repolling slave 01", seconds(10)));
  ASSERT_TRUE(master.program.WaitFor("Lost comm with slave=01", seconds(10)))
      << master.program.Output();
  EXPECT_TRUE(master.panel.WaitLine(1, "COMM WITH ID=1  ", seconds(10))) << master.panel.Seen();
  master.panel.Kp4(kEnter[0], kEnter[1]);  // the message goes
  EXPECT_TRUE(master.panel.WaitLine(1, kMainStatus, seconds(10))) << master.panel.Seen();

  // Back, it joins when the master configures the link again.
  slave = std::make_unique<Program>(b, std::vector<std::string>{"/MLCDB2"});
  ASSERT_TRUE(slave->WaitFor("Morvu24 started", seconds(60))) << slave->Output();
  ASSERT_TRUE(Cancel(master)) << master.panel.Seen();
  EXPECT_TRUE(master.program.WaitFor("MVLINK: Master disabled link", seconds(30)));
  ASSERT_TRUE(master.panel.WaitLine(1, kMainStatus, seconds(10))) << master.panel.Seen();
  ASSERT_TRUE(EnableUntilConfigured(master, {slave.get()})) << master.panel.Seen();
  EXPECT_TRUE(slave->WaitFor("Configured as slave ID=01", seconds(30))) << slave->Output();
  EXPECT_TRUE(
      WaitUntil([&] { return Count(master.program, "1 slaves configured") == 2; }, seconds(30)))
      << master.program.Output();
  EXPECT_EQ(slave->Quit(), 0);
  EXPECT_EQ(master.program.Quit(), 0);
}

// A line of the test's own on the hub: what it writes reaches every
// recorder, as a unit sending garbage would.
class NoisyEnd {
 public:
  NoisyEnd() {
    fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) return;
    char const* name = ptsname(fd);
    if (name != nullptr) path = name;
    termios t{};
    int const slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0 && tcgetattr(slave, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(slave, TCSANOW, &t);
    }
    if (slave >= 0) ::close(slave);
    drain = std::thread([this] {
      char buffer[256];
      while (running) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && ::read(fd, buffer, sizeof buffer) <= 0) ::poll(nullptr, 0, 20);
      }
    });
  }
  ~NoisyEnd() {
    running = false;
    if (drain.joinable()) drain.join();
    if (fd >= 0) ::close(fd);
  }
  bool Write(std::vector<unsigned char> const& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  std::string path;

 private:
  int fd = -1;
  std::atomic<bool> running{true};
  std::thread drain;
};

std::vector<unsigned char> Frame(std::vector<unsigned char> bytes) {
  unsigned sum = 0;
  for (unsigned char b : bytes) sum += b;
  bytes.push_back(static_cast<unsigned char>(0x100 - (sum & 0xFF)));
  return bytes;
}

TEST_F(MachineLinkTest, ThreeRecordersOnTheHubShrugOffBadFramesAndNoise) {
  std::string const a = NewMachine("link-master", LinkIni(true, "pty"));
  std::string const b = NewMachine("link-one", LinkIni(false, "pty"));
  std::string const c = NewMachine("link-two", LinkIni(false, "pty"));
  SetLinkID(c, 2);
  // The master's songs at 96 kHz: two channels a track, 24 tracks of its
  // own. Broadcast mode gives the slaves its rate, so each has 24 too.
  ASSERT_TRUE(WritePreferences(a));
  ASSERT_TRUE(SetPrefsValue(a, "DefaultSampleRate", 96000));
  NoisyEnd noise;
  ASSERT_FALSE(noise.path.empty());
  Hub hub({a + "/run/link0", b + "/run/link0", c + "/run/link0", noise.path});
  ASSERT_TRUE(hub.Started());
  Session master(a);
  ASSERT_TRUE(master.Up()) << master.program.Output();
  Program one(b), two(c);
  ASSERT_TRUE(one.WaitFor("Morvu24 started", seconds(60))) << one.Output();
  ASSERT_TRUE(two.WaitFor("Morvu24 started", seconds(60))) << two.Output();
  ASSERT_TRUE(MountedItsDisk(one)) << one.Output();
  ASSERT_TRUE(MountedItsDisk(two)) << two.Output();

  // Bad input while the link is off; after each, a good frame is taken
  // again (the link off, a transport command is logged as ignored).
  std::vector<unsigned char> const play = Frame({0x00, 0x0C, 0x02});
  std::string const ignored = "MVLNK: MORVULink disabled, ignoring ID=00 SYNCHRONOUS_PLAY";
  std::vector<unsigned char> badSum = Frame({0x00, 0x05, 0x03, 0x11});
  badSum.back() ^= 0x5A;
  struct Case {
    char const* name;
    std::vector<unsigned char> bytes;
    char const* logged;
    bool cut = false;  // the frame's rest never comes
  } const cases[] = {
      {"wrong checksum", badSum, "Checksum error"},
      {"length above 126",
       {0x00, 0x09, 0x7F, 0x01, 0x02},
       "MPKT: Command length 7fH exceeds data size"},
      {"unknown command", Frame({0x00, 0x50, 0x02}), "ignoring ID=00 ?UnknownMvlinkCmd?"},
      {"line noise", {0xFF, 0x13, 0x99, 0x08, 0x00, 0x71, 0xC4, 0x2A}, nullptr},
      // A frame cut short; after the pause that ends it, a frame is whole.
      {"truncated frame", {0x00, 0x1A, 0x10, 0x37, 0x00}, nullptr, true},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.name);
    int const before = Count(two, ignored);
    std::vector<unsigned char> line = k.bytes;
    if (!k.cut)
      for (int i = 0; i < 3; ++i) line.insert(line.end(), play.begin(), play.end());
    ASSERT_TRUE(noise.Write(line));
    if (k.logged != nullptr) {
      EXPECT_TRUE(two.WaitFor(k.logged, seconds(10))) << two.Output();
      EXPECT_TRUE(master.program.WaitFor(k.logged, seconds(10)));
    }
    // The cut frame swallows what follows until the line pauses: the good
    // frame is sent again until one is taken.
    EXPECT_TRUE(WaitUntil(
        [&] { return Count(two, ignored) > before || (k.cut && !noise.Write(play)); }, seconds(10)))
        << two.Output();
  }

  // The master finds both slaves through the hub and polls them.
  ASSERT_TRUE(EnableUntilConfigured(master, {&one, &two})) << master.panel.Seen();
  EXPECT_TRUE(master.program.WaitFor("2 slaves configured", seconds(30)))
      << master.program.Output();
  EXPECT_TRUE(one.Saw("Configured as slave ID=01")) << one.Output();
  EXPECT_TRUE(two.Saw("Configured as slave ID=02")) << two.Output();
  EXPECT_TRUE(one.Saw("Sample Rate: I/O = 96000 Hz")) << one.Output();
  EXPECT_TRUE(two.Saw("Sample Rate: I/O = 96000 Hz")) << two.Output();
  // One card at 96 kHz, two channels a track: 12 tracks on each unit.
  EXPECT_TRUE(master.program.WaitFor("MVLINK: Slave 1 first track 12 viewable 12", seconds(30)));
  EXPECT_TRUE(master.program.WaitFor("MVLINK: Slave 2 first track 24 viewable 12", seconds(30)))
      << master.program.Output();
  EXPECT_TRUE(one.WaitFor("MVLINK: First track is 12 viewable 12", seconds(30)))
      << one.Output() << master.program.Output();
  EXPECT_TRUE(two.WaitFor("MVLINK: First track is 24 viewable 12", seconds(30)))
      << two.Output() << master.program.Output();
  // Noise on the running link: dropped, and no slave is lost.
  for (Case const& k : cases) ASSERT_TRUE(noise.Write(k.bytes));
  EXPECT_FALSE(master.program.WaitFor("Lost comm with slave", seconds(3)))
      << master.program.Output();
  EXPECT_EQ(one.Quit(), 0);
  EXPECT_EQ(two.Quit(), 0);
  EXPECT_EQ(master.program.Quit(), 0);
}

TEST_F(MachineLinkTest, MLINKBBKeepsTheLinkStopped) {
  std::string const a = NewMachine("link-off", LinkIni(false, "pty"));
  Program p(a, {"/MLINKBB"});
  ASSERT_TRUE(p.WaitFor("Morvu24 started", seconds(60))) << p.Output();
  EXPECT_TRUE(p.Saw("MVLNK: machine link receiver and transmitter stopped (/MLINKBB)"));
  EXPECT_TRUE(p.WaitFor("MVLNK: machine link stopped (/MLINKBB)", seconds(30))) << p.Output();
  // A scan on its line finds nobody listening.
  int const line = ::open((a + "/run/link0").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(line, 0);
  std::vector<unsigned char> const scan = Frame({0x00, 0x00, 0x05, 0x00, 0x81, 0x00});
  ASSERT_EQ(::write(line, scan.data(), scan.size()), static_cast<ssize_t>(scan.size()));
  EXPECT_FALSE(p.WaitFor("MVLNK: Received a Scan All Slaves", seconds(2)));
  ::close(line);
  EXPECT_EQ(p.Quit(), 0);
}

}  // namespace
}  // namespace machine_link_test
}  // namespace e2e
