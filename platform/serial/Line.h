// Line settings of a tty, applied in one request so that a rate outside the
// standard table (31250 for MIDI) survives: standard rates go by their
// termios code, any other by the kernel's custom-rate request where the
// driver supports it.
#pragma once

#include <cstdint>

#include "platform/kernel/Errors.h"

namespace platform::serial {

enum class Parity { None, Odd, Even };

struct LineSettings {
  uint32_t bitsPerSecond = 9600;
  int dataBits = 8;  // 5 to 8
  Parity parity = Parity::None;
  int stopBits = 1;           // 1 or 2
  bool hardwareFlow = false;  // RTS/CTS
  bool softwareFlow = false;  // XON/XOFF both ways
};

// Puts the line in raw mode with these settings. B_OK when the device runs
// at the rate (within 1 %, well inside what a UART receiver tolerates);
// B_UNSUPPORTED when it refused the rate or runs at another one, in which
// case the line keeps its previous settings; B_BAD_VALUE for settings out of
// range; otherwise the status of the failed request.
status_t ConfigureLine(int fd, LineSettings const& settings);

// The output rate the device reports, in bits per second.
status_t GetLineRate(int fd, uint32_t* bitsPerSecond);

}  // namespace platform::serial
