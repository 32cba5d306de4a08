// A link command that the slave refuses, between two Morvu24 processes on
// the serial machine link: the slave's audio disk has no room left (its
// simulated disk refuses every write past the files it holds, as a full
// host disk does), so the state save the master sends it after a change
// fails there. The slave reports the failure; the master says so at the
// end of its wait for the slaves, having saved its own state, and the link
// stays up. The slave's disk is sound afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/AudioDisk.h"
#include "tests/e2e/LinkSteps.h"
#include "tests/e2e/MachinesTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"

namespace e2e {
namespace link_refusal_test {
namespace {

// Large enough for a 32-bit table, which the free cluster is read from.
constexpr char kSlaveDisk[] = "8G";
constexpr uint64_t kSlaveBlocks = (8ull << 30) / 512;

std::string LinkIni(std::string const& line, char const* disk, std::string const& fault = "") {
  std::string ini = MachineIni("counter", "null", disk) + "[link]\nline = " + line + "\n";
  std::string const image = std::string("audio0.img,") + disk;
  ini.replace(ini.find(image), image.size(), image + fault);
  return ini;
}

// How often the text is in the output from `from` on.
int Count(std::string const& out, std::string const& text, size_t from = 0) {
  int n = 0;
  for (size_t at = out.find(text, from); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

class LinkRefusalTest : public MachinesTest {};

TEST_F(LinkRefusalTest, ASaveTheSlaveCannotMakeIsReportedAndTheMasterGoesOn) {
  std::string const a = NewMachine("refuse-master", LinkIni("pty", "2G"));
  std::string const b = NewMachine("refuse-slave", LinkIni(a + "/run/link0", kSlaveDisk));
  std::string const slaveImage = b + "/disks/audio0.img";
  // The slave's disk made on its first start; then it is full.
  {
    Session slave(b);
    ASSERT_TRUE(slave.Up()) << slave.program.Output();
    ASSERT_EQ(slave.program.Quit(), 0) << slave.program.Output();
  }
  uint64_t const free = FirstFreeBlock(slaveImage);
  ASSERT_NE(free, 0u);
  std::ofstream(b + "/home/config/settings/machine.ini")
      << LinkIni(a + "/run/link0", kSlaveDisk,
                 ",fault=full:" + std::to_string(free) + "-" + std::to_string(kSlaveBlocks - 1));

  {
    Session master(a);
    Session slave(b, {"/MLCDB2"});
    ASSERT_TRUE(master.Up()) << master.program.Output();
    ASSERT_TRUE(slave.Up()) << slave.program.Output();
    EnableLink(master, slave, "MVLINK: First track is ", seconds(20), seconds(30));
    if (HasFatalFailure()) return;

    // MARK LOC on the master marks the point on the slave too; the
    // master's quiet-period save then tells the slave to save, which it
    // cannot.
    size_t const masterFrom = master.program.Output().size();
    size_t const slaveFrom = slave.program.Output().size();
    ASSERT_TRUE(master.program.Type("]"));
    ASSERT_TRUE(master.panel.WaitLineHas(1, "LOC:01", seconds(10))) << master.Seen();
    ASSERT_TRUE(WaitUntil(
        [&] {
          return Count(slave.program.Output(), "MVLNK: Received a Save State", slaveFrom) > 0;
        },
        seconds(60)))
        << slave.program.Output().substr(slaveFrom);
    EXPECT_TRUE(WaitUntil(
        [&] {
          return Count(master.program.Output(), "MVLNK: Slave command failed", masterFrom) > 0;
        },
        seconds(20)))
        << master.program.Output().substr(masterFrom) << "\n----\n"
        << slave.program.Output().substr(slaveFrom);
    // The master saved its own state before it waited.
    EXPECT_GE(Count(master.program.Output(), "Saving state ...", masterFrom), 1);

    // The link is still up: the slave answers poll after poll, the master
    // lost no slave, and the slave's transport follows the master's.
    int const answered = Count(slave.program.Output(), "Recd Packet: 01 09");
    EXPECT_TRUE(WaitUntil(
        [&] { return Count(slave.program.Output(), "Recd Packet: 01 09") >= answered + 10; },
        seconds(10)));
    EXPECT_EQ(Count(master.program.Output(), "Lost comm"), 0) << master.program.Output();
    ASSERT_TRUE(master.panel.WaitLine(1, "LOC:01          ", seconds(20))) << master.Seen();
    ASSERT_TRUE(master.Play()) << master.Seen();
    EXPECT_TRUE(WaitUntil([&] { return slave.Lit(kPlayLamp); }, seconds(10))) << slave.Seen();
    ASSERT_TRUE(master.Stop()) << master.Seen();
    EXPECT_TRUE(WaitUntil([&] { return slave.Lit(kStopLamp); }, seconds(10))) << slave.Seen();

    // The slave's full disk refused its save on quit too: it says so in its
    // exit status, and the master's is clean.
    ASSERT_EQ(slave.program.Quit(), 3) << slave.program.Output();
    ASSERT_EQ(master.program.Quit(), 0) << master.program.Output();
    EXPECT_EQ(Faults(master.program.Output()), "");
    EXPECT_EQ(Faults(slave.program.Output()), "");
  }
  // The writes the full disk refused left it sound: every entry on its own
  // clusters, no cluster that nothing owns.
  EXPECT_EQ(FsckFindings(slaveImage), std::vector<std::string>());
}

}  // namespace
}  // namespace link_refusal_test
}  // namespace e2e
