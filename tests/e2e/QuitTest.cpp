// A clean quit ends, every time: after playback, and with the network link
// still working through a flood of datagrams. MORVU_QUIT_ROUNDS sets how
// many times each is done in a row (a few by default).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/MncMaster.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

constexpr int kDefaultRounds = 2;
// A quit that takes longer than this is taken to hang.
constexpr auto kQuitBound = seconds(15);

int Rounds() {
  char const* v = std::getenv("MORVU_QUIT_ROUNDS");
  int const n = v != nullptr ? std::atoi(v) : 0;
  return n > 0 ? n : kDefaultRounds;
}

class QuitTest : public MachineRootTest {
 protected:
  static constexpr char kUnit[] = "127.0.0.10";
  QuitTest()
      : MachineRootTest(
            "quit", MachineIni("counter", "null") + "[network]\naddress = " + kUnit + "\n", true) {}
  void SetUp() override {
    MachineRootTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SwitchOnPreference(machine.root, "NetworkControlFlag"));
  }
};

TEST_F(QuitTest, AQuitAfterPlaybackAndAfterAFloodEndsEveryTime) {
  int const rounds = Rounds();
  MncMaster m("127.0.0.110");
  ASSERT_TRUE(m.Ok());
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      SCOPED_TRACE("after playback");
      Session s(machine.root);
      ASSERT_TRUE(s.Up()) << s.program.Output();
      ASSERT_TRUE(s.Play()) << s.Seen();
      ASSERT_TRUE(s.WaitPosition(1, seconds(10))) << s.Seen();
      ASSERT_TRUE(s.Stop()) << s.Seen();
      int const status = s.program.Quit(kQuitBound);
      ASSERT_EQ(status, 0) << s.program.Output().substr(
          s.program.Output().size() > 4000 ? s.program.Output().size() - 4000 : 0);
    }
    {
      SCOPED_TRACE("after a flood");
      Session s(machine.root);
      ASSERT_TRUE(s.Up()) << s.program.Output();
      std::string const scan = m.Ask(std::string("scan ") + kUnit);
      size_t const at = scan.find("tag=");
      ASSERT_NE(at, std::string::npos) << scan;
      std::string const tag =
          scan.substr(at + 4, scan.find_first_not_of("0123456789", at + 4) - (at + 4));
      ASSERT_EQ(m.Ask(std::string("grant ") + kUnit + " 1 " + tag), "ack 1 3");
      // Polls the recorder answers one by one, and bytes it drops; the
      // quit comes while they are still queued.
      std::string const poll = "01 0b 00 00 00 01 08 00 00 00 00 01 00 00 00 ea";
      std::string const junk = "ff 3e 91 07 c4 5a 00 ee 13 88 72 fd 29 b6 40 01 9c 6f 55 d3 a8";
      EXPECT_EQ(m.Ask(std::string("flood ") + kUnit + " 4000 " + poll).rfind("sent 4000", 0), 0u);
      EXPECT_EQ(m.Ask(std::string("flood ") + kUnit + " 2000 " + junk).rfind("sent 2000", 0), 0u);
      int const status = s.program.Quit(kQuitBound);
      ASSERT_EQ(status, 0) << s.program.Output().substr(
          s.program.Output().size() > 4000 ? s.program.Output().size() - 4000 : 0);
    }
  }
}

}  // namespace
}  // namespace e2e
