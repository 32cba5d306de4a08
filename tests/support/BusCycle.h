// Drives one remote bus by hand on the test's thread: a transmitter cycle,
// the simulated panel taking it and answering its polls, the receiver
// taking every answer. Each step waits for bytes, never for time.
#pragma once

#include <gtest/gtest.h>

#include "rembus/RemoteBusReceiver.h"
#include "rembus/RemoteBusTransmitter.h"
#include "sim/panel/Panel.h"

namespace rbustest {

inline void BusReceive(RemoteBusReceiver* rx, size_t count) {
  size_t got = 0;
  while (got < count) {
    long const n = rx->ReceiveOnce();
    ASSERT_GT(n, 0) << "the bus timed out after " << got << " of " << count << " bytes";
    got += static_cast<size_t>(n);
  }
}

inline void BusCycle(RemoteBusTransmitter* tx, sim::Panel* panel, RemoteBusReceiver* rx) {
  unsigned long const before = tx->BytesSent();
  ASSERT_EQ(tx->SendCycle(), 0);
  size_t const sent = tx->BytesSent() - before;
  size_t const answeredBefore = panel->BytesAnswered();
  ASSERT_EQ(panel->Pump(sent), sent);
  BusReceive(rx, panel->BytesAnswered() - answeredBefore);
}

}  // namespace rbustest
