// The recorder's remote buses as the program starts them: one bus on serial
// port 0 (remote-port mode 0) or 1 (mode 1), or one on each (mode 2), every
// bus at 57600 baud 8N1 with its transmitter and receiver.
#pragma once

// Builds the display model when there is none yet, opens the port(s) of
// the mode, builds each bus's transmitter and then its receiver on the same
// port, and schedules both. 0, or the first failure (nothing is left
// running then).
int REMBUS_StartBuses(int remotePortMode);
// Stops and deletes what REMBUS_StartBuses built, receivers first.
void REMBUS_StopBuses();
