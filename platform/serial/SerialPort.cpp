// Serial port facade: the calls the runtime makes on the platform's serial devices, over TtyLine.
#include "platform/serial/SerialPort.h"

#include <cstring>
#include <string>

#include "platform/serial/SerialDevices.h"

using platform::serial::LineSettings;
using platform::serial::Parity;

// Translates the port's calls into operations on one TtyLine, which holds the descriptor and the
// line settings. Each line setter copies the current settings, changes its own part and passes the
// whole set on through Apply, so the other settings carry over. Read, Write and WaitForInput share
// one time-out rule, set by SetBlocking and SetTimeout. CountDevices and GetDeviceName each build
// the device list afresh.
BSerialPort::BSerialPort() = default;
BSerialPort::~BSerialPort() { line_.Close(); }

int32 BSerialPort::CountDevices() {
  return static_cast<int32>(platform::serial::SerialDevicePaths().size());
}

status_t BSerialPort::GetDeviceName(int32 index, char* name, size_t bufferSize) {
  if (name == nullptr || bufferSize == 0) return B_BAD_VALUE;
  // Emptied before the checks below, so the caller holds a valid string even when the index or the
  // length is refused.
  name[0] = '\0';
  auto paths = platform::serial::SerialDevicePaths();
  if (index < 0 || static_cast<size_t>(index) >= paths.size()) return B_BAD_INDEX;
  std::string leaf = platform::serial::SerialDeviceName(paths[index]);
  // The terminating zero needs room too: "ttyS0" has 5 characters and takes a buffer of at least
  // 6.
  if (leaf.size() >= bufferSize) return B_NAME_TOO_LONG;
  std::memcpy(name, leaf.c_str(), leaf.size() + 1);
  return B_OK;
}

status_t BSerialPort::Open(char const* name) {
  if (name == nullptr || name[0] == '\0') return B_BAD_VALUE;
  return line_.Open(platform::serial::SerialDevicePath(name));
}

void BSerialPort::Close() { line_.Close(); }

ssize_t BSerialPort::Read(void* buffer, size_t size) {
  // Non-blocking mode passes 0 but leaves timeout_ alone, so it applies again once blocking is
  // turned back on.
  return line_.Read(buffer, size, blocking_ ? timeout_ : 0);
}

ssize_t BSerialPort::WaitForInput() { return line_.WaitForInput(blocking_ ? timeout_ : 0); }

ssize_t BSerialPort::Write(void const* buffer, size_t size) {
  return line_.Write(buffer, size, blocking_ ? timeout_ : 0);
}

void BSerialPort::ClearInput() { line_.DiscardInput(); }
void BSerialPort::ClearOutput() { line_.DiscardOutput(); }

status_t BSerialPort::Apply(LineSettings const& settings) { return line_.Configure(settings); }

status_t BSerialPort::SetDataRate(data_rate rate) {
  if (rate == B_0_BPS) return B_BAD_VALUE;
  LineSettings s = line_.Settings();
  // The enumerators equal their rates in bits per second, so no table is needed.
  s.bitsPerSecond = rate;
  return Apply(s);
}

status_t BSerialPort::SetDataBits(data_bits bits) {
  // Narrower than ConfigureLine, which also takes 5 and 6 bits.
  if (bits != B_DATA_BITS_7 && bits != B_DATA_BITS_8) return B_BAD_VALUE;
  LineSettings s = line_.Settings();
  s.dataBits = bits;
  return Apply(s);
}

status_t BSerialPort::SetStopBits(stop_bits bits) {
  if (bits != B_STOP_BITS_1 && bits != B_STOP_BITS_2) return B_BAD_VALUE;
  LineSettings s = line_.Settings();
  s.stopBits = bits;
  return Apply(s);
}

status_t BSerialPort::SetParityMode(parity_mode mode) {
  LineSettings s = line_.Settings();
  switch (mode) {
    case B_NO_PARITY: s.parity = Parity::None; break;
    case B_ODD_PARITY: s.parity = Parity::Odd; break;
    case B_EVEN_PARITY: s.parity = Parity::Even; break;
    default: return B_BAD_VALUE;
  }
  return Apply(s);
}

status_t BSerialPort::SetFlowControl(uint32 flags) {
  // A single unknown bit refuses the whole call. Both known flags may be set together: 3 turns on
  // hardware and software control.
  if (flags & ~uint32(B_HARDWARE_CONTROL | B_SOFTWARE_CONTROL)) return B_BAD_VALUE;
  LineSettings s = line_.Settings();
  s.hardwareFlow = (flags & B_HARDWARE_CONTROL) != 0;
  s.softwareFlow = (flags & B_SOFTWARE_CONTROL) != 0;
  return Apply(s);
}

void BSerialPort::SetBlocking(bool blocking) { blocking_ = blocking; }

status_t BSerialPort::SetTimeout(bigtime_t timeout) {
  // A negative time-out is refused and the previous one stays in force.
  if (timeout < 0) return B_BAD_VALUE;
  timeout_ = timeout;
  return B_OK;
}
