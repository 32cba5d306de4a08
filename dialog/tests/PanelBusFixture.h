// The front panel on the real bus: a pseudo-terminal with the simulated
// panel at its far end, the receiver handing decoded keys to the dialog
// manager and the transmitter sending the display model back.
#pragma once

#include "DialogFixture.h"
#include "RTXCommPort.h"
#include "platform/serial/SerialPort.h"
#include "tests/support/BusCycle.h"

namespace dialogtest {

class PanelBusTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(panel.Ok());
    auto* device = new BSerialPort;
    device->SetFlowControl(0);
    ASSERT_GT(device->Open(panel.SlavePath().c_str()), 0);
    device->SetDataRate(B_57600_BPS);
    device->SetBlocking(true);
    device->SetTimeout(2'000'000);
    port = new RTXSimpleCommPort(device);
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
