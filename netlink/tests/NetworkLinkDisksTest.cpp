// MOUNT_DISK, UNMOUNT_DISK and SHUTDOWN through the disk operations the
// application installs: the procedure's result as the command's status,
// and the shut-down's answer sent before the unit stops.
#include <gtest/gtest.h>

#include <functional>

#include "netlink/NetworkLinkDisks.h"
#include "netlink/tests/NetworkLinkFixture.h"

namespace netlinktest {
namespace {

// Runs the disk commands against a fake that records each mount, unmount and shutdown in order and
// answers with a result the test sets. A test installs the fake, sends a command through the link,
// then compares the recorded calls with the reply code and the link's status. Without an install
// the link has no operations to call.
enum : unsigned long { kShutdown = 26, kMountDisk = 28, kUnmountDisk = 29 };

class FakeDisks : public NetworkLinkDisks {
 public:
  bool Available() override { return true; }
  int Mount() override {
    calls.push_back("Mount");
    return result;
  }
  int Unmount() override {
    calls.push_back("Unmount");
    return result;
  }
  void Shutdown() override {
    // What the master was told by then.
    calls.push_back("Shutdown after " + std::to_string(queuedBefore()));
  }

  int result = 0;
  // The default lets Shutdown run in a test that sets no counter; calling an empty std::function
  // would throw.
  std::function<size_t()> queuedBefore = [] { return size_t{0}; };
  std::vector<std::string> calls;
};

class NetworkLinkDisksTest : public GrantedLinkTest {
 protected:
  void TearDown() override {
    // The installed pointer leads to this fixture's own disks, so it is withdrawn before that
    // member is destroyed.
    NetworkLinkDisks::Install(nullptr);
    GrantedLinkTest::TearDown();
  }
  FakeDisks disks;
};

TEST_F(NetworkLinkDisksTest, WithoutTheOperationsTheCommandsAreUnknown) {
  for (unsigned long command : {kMountDisk, kUnmountDisk, kShutdown}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Command(command), 13);
  }
}

TEST_F(NetworkLinkDisksTest, TheProcedureResultIsTheCommandStatus) {
  NetworkLinkDisks::Install(&disks);
  struct Case {
    unsigned long command;
    int result;
    int status;
  } const cases[] = {
      {kMountDisk, 0, NetworkLinkTask::kStatusCompleted},
      {kMountDisk, 1, NetworkLinkTask::kStatusFailed},
      {kUnmountDisk, 0, NetworkLinkTask::kStatusCompleted},
      {kUnmountDisk, 1, NetworkLinkTask::kStatusFailed},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " answering " + std::to_string(c.result));
    disks.calls.clear();
    disks.result = c.result;
    // The reply code is 0 even when the procedure answers 1; the failure shows in Status().
    EXPECT_EQ(Command(c.command), 0);
    EXPECT_EQ(link->Status(), c.status);
    ASSERT_EQ(disks.calls.size(), 1u);
    EXPECT_EQ(disks.calls[0], c.command == kMountDisk ? "Mount" : "Unmount");
  }
}

TEST_F(NetworkLinkDisksTest, TheShutdownIsAnsweredBeforeTheUnitStops) {
  NetworkLinkDisks::Install(&disks);
  // Counted inside Shutdown, before Command takes the replies off the queue, so 1 means the answer
  // was already queued when the unit was told to stop.
  disks.queuedBefore = [&] {
    return static_cast<size_t>(transmitter->PacketQueue()->MessageCount());
  };
  EXPECT_EQ(Command(kShutdown), 0);
  ASSERT_EQ(disks.calls.size(), 1u);
  EXPECT_EQ(disks.calls[0], "Shutdown after 1");
  // An acknowledgement alone, once.
  disks.calls.clear();
  // Command emptied the queue, so the count starts from 0 again and the 1 recorded this time is
  // the acknowledgement.
  Send(1, kShutdown, {}, mncp::kFlagAck);
  Run();
  EXPECT_EQ(disks.calls, std::vector<std::string>{"Shutdown after 1"});
  std::vector<Reply> const replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Command(), static_cast<unsigned long>(mncp::kSlaveAck));
}

}  // namespace
}  // namespace netlinktest
