// The far end of the 9-pin port (the sync card's serial port 7) on the
// simulated machine: machine.ini's [sony] section says what it is.
//
//   port = pty     a pseudo-terminal linked at $MORVU_BOOT/run/sony0, which
//                  an outside edit controller opens (the section's default)
//   port = ttyS0   a host serial device (any tty name under /dev), relayed
//                  to and from the port at 38400 baud, 8 data bits, odd
//                  parity, 1 stop bit
//   port = none    nothing on the line
#pragma once

#include <string>

namespace sim {

struct NinePinLine {
  enum Kind { kNone, kPty, kDevice };
  Kind kind = kNone;
  std::string device;  // kDevice: the host path
};

// One key of the section; false with the reason.
bool ParseNinePinLine(std::string const& key, std::string const& value, NinePinLine* line,
                      std::string* why);
// Links or relays the sync card's port 7 as the line says; false with the
// reason. Needs the sync card to be installed.
bool StartNinePinLine(NinePinLine const& line, std::string* why);
void StopNinePinLine();
// Where the pty is linked: $MORVU_BOOT/run/sony0.
std::string NinePinLinkPath();

}  // namespace sim
