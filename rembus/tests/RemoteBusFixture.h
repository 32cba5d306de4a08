// The recorder's end of a remote bus on a real pseudo-terminal: the
// runtime on the Virtual clock, the serial port opened as the application
// opens it, the transmitter and receiver driven by the test, and the
// simulated panel (or a raw peer) at the far end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "MorvuSwitches.h"
#include "RTXCommPort.h"
#include "tests/support/RuntimeFixture.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"
#include "rembus/RemoteBusTransmitter.h"
#include "tests/support/BusCycle.h"
#include "sim/panel/Panel.h"

namespace rbustest {

struct Event {
  unsigned type, button, p3, p4;
  int limit;
  bool operator==(Event const& o) const {
    return type == o.type && button == o.button && p3 == o.p3 && p4 == o.p4 && limit == o.limit;
  }
};

inline std::ostream& operator<<(std::ostream& out, Event const& e) {
  return out << "{" << e.type << "," << e.button << "," << e.p3 << "," << static_cast<int>(e.p4)
             << "," << e.limit << "}";
}

class RemoteBusTest : public RuntimeFixture {
 protected:
  static constexpr int kBaud57600 = RTXCommPort::kBaud57600;

  RemoteBusTest() : RuntimeFixture("rbus") {}

  void TearDown() override {
    REMBUS_EventHook(nullptr);
    delete rx;
    delete tx;
    delete port;
    delete display;
    rx = nullptr;
    tx = nullptr;
    port = nullptr;
    display = nullptr;
    if (started) Stop();
    panel.reset();
    unsetenv("MORVU_SERIAL_PORTS");
    MORVU_kp4ManlyFlag = savedManly;
    MORVU_remoteBaudRate.store(0);
    REMBUS_remoteConnected = 0;
    REMBUS_CustomKeymap(0);
    {
      std::lock_guard<std::mutex> guard(eventLock);
      events.clear();
    }
    RuntimeFixture::TearDown();
  }

  // The recorder on the slave side of path.
  void Open(std::string const& path, bool withTasks = true) {
    setenv("MORVU_SERIAL_PORTS", path.c_str(), 1);
    ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
    Start();
    started = true;
    display = new Display(nullptr);
    port = RTXCommPort::GetSimplePort(0, kBaud57600, 3, 0, 0);
    ASSERT_TRUE(port->HasDevice());
    REMBUS_EventHook(Capture);
    if (withTasks) {
      tx = new RemoteBusTransmitter(port);
      rx = new RemoteBusReceiver(port);
    }
  }
  // A simulated panel with a KP-4II (24), a KP-4 (16) or no remote (0).
  void OpenPanel(int kp4KeyBytes = sim::Panel::kKp4IIKeyBytes) {
    panel = std::make_unique<sim::Panel>(kp4KeyBytes);
    ASSERT_TRUE(panel->Ok());
    Open(panel->SlavePath());
  }

  void Receive(size_t count) { BusReceive(rx, count); }
  void Cycle() { BusCycle(tx, panel.get(), rx); }

  // Bytes as a faulty device sends them.
  void Inject(std::vector<uint8_t> const& bytes) {
    panel->Inject(bytes);
    Receive(bytes.size());
  }

  static std::vector<Event> TakeEvents() {
    std::lock_guard<std::mutex> guard(eventLock);
    std::vector<Event> out;
    out.swap(events);
    return out;
  }

  std::unique_ptr<sim::Panel> panel;
  Display* display = nullptr;
  RTXSimpleCommPort* port = nullptr;
  RemoteBusTransmitter* tx = nullptr;
  RemoteBusReceiver* rx = nullptr;

 private:
  static int Capture(unsigned type, unsigned button, unsigned p3, unsigned p4, int limit) {
    std::lock_guard<std::mutex> guard(eventLock);
    events.push_back({type, button, p3, p4, limit});
    return 1;
  }

  static inline std::mutex eventLock;
  static inline std::vector<Event> events;
  bool started = false;
  int32_t savedManly = MORVU_kp4ManlyFlag;
};

}  // namespace rbustest
