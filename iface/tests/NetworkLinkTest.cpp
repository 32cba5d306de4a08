// The network link as the rest of the machine reaches it: the link made on
// its ports stands in for the idle one while it lives.
#include <gtest/gtest.h>

#include "iface/NetworkLink.h"

namespace {

TEST(NetworkLinkTest, TheLinkOnItsPortsIsInstalledWhileItLives) {
  NetworkLink& idle = NetworkLink::Get();
  {
    NetworkLink link(8934, 8932);
    EXPECT_EQ(&NetworkLink::Get(), &link);
    EXPECT_EQ(link.ReceivePort(), 8934);
    EXPECT_EQ(link.SendPort(), 8932);
    EXPECT_EQ(link.CurrentMode(), NetworkLink::kIdle);
    NetworkLink::Get().SelectSlaveMode();
    EXPECT_EQ(link.CurrentMode(), NetworkLink::kSlave);
  }
  EXPECT_EQ(&NetworkLink::Get(), &idle);
  EXPECT_EQ(idle.CurrentMode(), NetworkLink::kIdle) << "the idle link was never touched";
}

}  // namespace
