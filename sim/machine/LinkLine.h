// The serial machine link of the simulated machine: the sync card's serial
// port 4 (38400 baud, 8 data bits, no parity, 1 stop bit). machine.ini's
// [link] section says what is at the far end:
//
//   line = pty        a pseudo-terminal linked at $MORVU_BOOT/run/link0 (the
//                     default), which another recorder or the link hub opens;
//                     beside it a stream socket, run/link0.sock, on which a
//                     recorder wired to this one connects in its place
//   line = PATH       another recorder's run/link0 (an absolute path): the
//                     two are wired point to point, through its socket where
//                     it has one; when that recorder goes and comes back, the
//                     line is opened again
//   line = ttyS0      a host serial device (a tty name under /dev)
//   line = none       nothing on the line
//
// More than two recorders are joined by build/sim/tools/link_hub, which
// opens each one's run/link0 and copies every byte to all the others, as
// the shared line of the link does.
#pragma once

#include <string>

namespace sim {

struct LinkLine {
  enum Kind { kNone, kPty, kPeer, kDevice };
  Kind kind = kPty;
  std::string path;  // kPeer: the other end's path; kDevice: the host device
};

// One key of the section; false with the reason.
bool ParseLinkLine(std::string const& key, std::string const& value, LinkLine* line,
                   std::string* why);
// Links or wires the sync card's port 4 as the line says; false with the
// reason. Without a sync card there is no link line (true, nothing done).
bool StartLinkLine(LinkLine const& line, std::string* why);
void StopLinkLine();
// Where the pty is linked: $MORVU_BOOT/run/link0.
std::string LinkLinePath();
// The socket beside it: $MORVU_BOOT/run/link0.sock.
std::string LinkWirePath();

}  // namespace sim
