// The network link's receiver and transmitter tasks.
#include <gtest/gtest.h>

#include "netlink/NetworkLinkTasks.h"

namespace {

// Both full names join a three-letter prefix and the class name with a colon, and the two tasks
// share the same priority, 60.
TEST(NetworkLinkTasksTest, ReceiverAndTransmitterTasks) {
  NetworkLinkReceiver receiver;
  NetworkLinkTransmitter transmitter;
  EXPECT_STREQ(receiver.FullName(), "NLR:NetworkLinkReceiver");
  EXPECT_STREQ(transmitter.FullName(), "NLX:NetworkLinkTransmitter");
  EXPECT_EQ(receiver.Priority(), 60);
  EXPECT_EQ(transmitter.Priority(), 60);
}

}  // namespace
