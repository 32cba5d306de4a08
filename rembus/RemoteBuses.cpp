/*
 * Keeps the port, transmitter and receiver of up to two buses in one static table, so stopping
 * needs no arguments and also clears up a start that failed halfway. Each start fills the entries
 * its mode needs; the first failure runs the stop, which empties them again.
 */
#include "rembus/RemoteBuses.h"

#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"
#include "rembus/RemoteBusTransmitter.h"

namespace {

constexpr int kBaud57600 = 17;
constexpr int kEightBits = 3;
constexpr int kBuses = 2;

struct Bus {
  RTXSimpleCommPort* port = nullptr;
  RemoteBusTransmitter* tx = nullptr;
  RemoteBusReceiver* rx = nullptr;
};

Bus M_buses[kBuses];
Display* M_ownDisplay = nullptr;

int StartBus(Bus& bus, int portNumber) {
  bus.port = RTXCommPort::GetSimplePort(portNumber, kBaud57600, kEightBits, 0, 0);
  if (bus.port == nullptr || !bus.port->HasDevice()) {
    Printf("Remote bus: cannot open serial port %d\n", portNumber);
    return -1;
  }
  bus.tx = new RemoteBusTransmitter(bus.port);
  bus.rx = new RemoteBusReceiver(bus.port);
  if (int const status = bus.tx->Schedule()) return status;
  return bus.rx->Schedule();
}

}  // namespace

int REMBUS_StartBuses(int remotePortMode) {
  // Only a display built here is remembered and deleted later; one that already existed stays with
  // its owner.
  if (theDisplay == nullptr) M_ownDisplay = new Display(nullptr);
  int status = 0;
  if (remotePortMode == 2) {
    status = StartBus(M_buses[0], 0);
    if (status == 0) status = StartBus(M_buses[1], 1);
  } else {
    status = StartBus(M_buses[0], remotePortMode == 1 ? 1 : 0);
  }
  if (status != 0) REMBUS_StopBuses();
  return status;
}

void REMBUS_StopBuses() {
  for (Bus& bus : M_buses) {
    delete bus.rx;
    delete bus.tx;
    // The port goes last, because both tasks were built on it.
    delete bus.port;
    bus = Bus{};
  }
  delete M_ownDisplay;
  M_ownDisplay = nullptr;
}
