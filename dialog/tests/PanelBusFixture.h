// The front panel on the real bus: a pseudo-terminal with the simulated
// panel at its far end, the receiver handing decoded keys to the dialog
// manager and the transmitter sending the display model back.
#pragma once

#include "DialogFixture.h"
#include "SerialLine.h"
#include "tests/support/BusCycle.h"

namespace dialogtest {

class PanelBusTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(panel.Ok());
    port = OpenSerialLine(panel.SlavePath(), B_57600_BPS, 2'000'000);
    ASSERT_FALSE(HasFailure());
    tx = new RemoteBusTransmitter(port);
    rx = new RemoteBusReceiver(port);
  }
  void TearDown() override {
    delete rx;
    delete tx;
    delete port;
    DialogTest::TearDown();
  }
  // One bus cycle; the dialog task then handles what was queued.
  void BusCycle() {
    rbustest::BusCycle(tx, &panel, rx);
    Settle();
  }

  sim::Panel panel;
  RTXSimpleCommPort* port = nullptr;
  RemoteBusTransmitter* tx = nullptr;
  RemoteBusReceiver* rx = nullptr;
};

}  // namespace dialogtest
