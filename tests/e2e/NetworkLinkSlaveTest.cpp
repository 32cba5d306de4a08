// A network remote control reaching a recorder's serial-linked slave: the
// tests' MNC master talks over loopback UDP to the first recorder only,
// which is master of the machine link; the second recorder, its slave,
// holds tracks 25-48 of the linked system. Arming one of those tracks over
// the network arms it on the slave's own panel, and the first recorder's
// status reply carries the slave's arming. With the slave gone, the same
// command is answered and the recorder goes on answering polls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/LinkSteps.h"
#include "tests/e2e/MncMaster.h"
#include "tests/e2e/MachinesTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace network_link_slave_test {
namespace {

// The slave's track lamps of its tracks 1 and 2 (the linked system's 25, 26).
constexpr LampAt kSlaveTrack1{0, 0};
constexpr LampAt kSlaveTrack2{0, 1};

// How often the text is in the program's output.
int Count(Program const& p, std::string const& text) {
  std::string const out = p.Output();
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

class NetworkLinkSlaveTest : public MachinesTest {};

TEST_F(NetworkLinkSlaveTest, ATrackCommandReachesTheSlaveThatHoldsTheTrack) {
  std::string const unit = "127.0.0.43";
  std::string const a =
      NewMachine("netlink-master", MachineIni("counter", "null", "2G") + "[link]\nline = pty\n" +
                                       "[network]\naddress = " + unit + "\n");
  ASSERT_TRUE(SwitchOnPreference(a, "NetworkControlFlag"));
  std::string const b =
      NewMachine("netlink-slave", MachineIni("counter", "null", "1G") + "[link]\nline = " + a +
                                      "/run/link0\n[network]\naddress = 127.0.0.44\n");

  Session master(a);
  auto slave = std::make_unique<Session>(b);
  ASSERT_TRUE(master.Up()) << master.program.Output();
  ASSERT_TRUE(slave->Up()) << slave->program.Output();
  EnableLink(master, *slave, "MVLINK: First track is 24", seconds(20), seconds(20));
  if (HasFatalFailure()) return;

  std::string const arms = "MVLNK: Received a Slave track arm";
  MncMaster m("127.0.0.143");
  ASSERT_TRUE(m.Ok());
  std::string const scan = m.Ask("scan " + unit);
  size_t const at = scan.find(" tag=");
  ASSERT_NE(at, std::string::npos) << scan;
  ASSERT_EQ(m.Ask("grant " + unit + " 1 " + scan.substr(at + 5)), "ack 1 3");
  std::string const to = unit + " 1 ";
  auto poll = [&] { return m.Ask("poll " + to); };
  // The reply's link flags: this unit is master of the machine link.
  EXPECT_EQ(Field(poll(), "linkflags"), 3);

  // ARM_TRACKS with track 25 (bit 0 of the second word): the slave arms its
  // track 1, and the master's reply shows it as track 25.
  EXPECT_EQ(m.Ask("cmd " + to + "30 00 00 00 01 00 00"), "ret 30 1 0");
  EXPECT_TRUE(slave->program.WaitFor(arms, seconds(10))) << slave->program.Output();
  // An armed track's lamp blinks until the track records, so a lamp is
  // looked at until it shows lit, never at one instant.
  auto lit = [&](LampAt lamp, Clock::duration bound) {
    return WaitUntil([&] { return slave->Lit(lamp); }, bound);
  };
  EXPECT_TRUE(lit(kSlaveTrack1, seconds(30))) << slave->Seen();
  EXPECT_TRUE(WaitUntil([&] { return Field(poll(), "arm2") == 1; }, seconds(10)))
      << poll() << master.program.Output();
  EXPECT_EQ(Field(poll(), "arm1"), 0) << "none of the master's own tracks";

  // The same mask again changes nothing: no track arm goes to the slave and
  // track 25 stays armed.
  EXPECT_EQ(m.Ask("cmd " + to + "30 00 00 00 01 00 00"), "ret 30 1 0");
  EXPECT_FALSE(WaitUntil([&] { return Field(poll(), "arm2") != 1; }, seconds(2))) << poll();
  EXPECT_EQ(Count(slave->program, arms), 1) << slave->program.Output();
  EXPECT_TRUE(lit(kSlaveTrack1, seconds(3))) << slave->Seen();

  // TRACK_ARM of track 26 toggles it on the slave; both show in the reply.
  EXPECT_EQ(m.Ask("cmd " + to + "31 1a"), "ret 31 1 0");
  EXPECT_TRUE(lit(kSlaveTrack2, seconds(30))) << slave->Seen();
  EXPECT_TRUE(WaitUntil([&] { return Field(poll(), "arm2") == 3; }, seconds(10))) << poll();
  EXPECT_EQ(Count(slave->program, arms), 2);

  // The slave killed: the master drops it from its polls. The command is
  // still answered as before (the lost slave keeps its place in the table
  // until the link is configured again), a mask left out is
  // refused with 4, and the master goes on answering polls with its own
  // tracks untouched.
  slave->program.Kill();
  ASSERT_TRUE(master.program.WaitFor("Lost comm with slave=01", seconds(20)))
      << master.program.Output();
  EXPECT_EQ(m.Ask("cmd " + to + "30 00 00 00 01 00 00"), "ret 30 1 0");
  EXPECT_EQ(m.Ask("cmd " + to + "30"), "ret 30 1 4");
  // The refusal is logged as the answer goes, so it may follow the answer.
  EXPECT_TRUE(
      master.program.WaitFor("MNC COMMAND ERROR: No logical track arm mask given", seconds(30)));
  for (int i = 0; i < 3; ++i) {
    std::string const status = poll();
    EXPECT_EQ(Field(status, "state"), 0) << status;
    EXPECT_EQ(Field(status, "arm1"), 0) << status;
  }
  EXPECT_EQ(Faults(master.program.Output()), "");
  EXPECT_EQ(master.program.Quit(), 0);
}

}  // namespace
}  // namespace network_link_slave_test
}  // namespace e2e
