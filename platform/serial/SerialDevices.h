// Which serial devices the machine has. The host's own ports are used only
// when configured, so the recorder never writes into a port that serves
// something else (a console, a modem):
//
//   MORVU_SERIAL_PORTS=/dev/ttyS0:/dev/ttyUSB0   these devices, in this order
//   MORVU_SERIAL_PORTS=auto                      the host's ttyS ports that
//                                                have a UART, but not the console
//
// Entries may be combined ("auto:/dev/ttyUSB0"). Unset or empty: none.
#pragma once

#include <string>
#include <vector>

namespace platform::serial {

// Device paths in device-number order.
std::vector<std::string> SerialDevicePaths();

// The short name of a device ("ttyS0" for "/dev/ttyS0"), and back: a name
// without a leading "/" lives under "/dev/".
std::string SerialDeviceName(std::string const& path);
std::string SerialDevicePath(std::string const& name);

// The path by which other programs reach a pseudo-terminal of this process
// (ptsname's "/dev/pts/N") only while the process lives:
// "/proc/<pid>/root/dev/pts/N". The kernel gives a freed terminal's number
// to the next one opened anywhere on the host, so a link to "/dev/pts/N"
// left behind by a program that was killed leads into another program's
// line (another recorder's, a test's panel).
std::string OwnPseudoTerminalPath(char const* ptsName);

}  // namespace platform::serial
