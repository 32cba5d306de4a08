// Serial port facade: the calls the runtime makes on the platform's serial
// devices, over TtyLine. Settings made before Open apply at Open; after it,
// at once.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/kernel/OS.h"
#include "platform/serial/TtyLine.h"

// Line rates, by their value in bits per second.
enum data_rate : uint32 {
  B_0_BPS = 0,
  B_50_BPS = 50,
  B_75_BPS = 75,
  B_110_BPS = 110,
  B_134_BPS = 134,
  B_150_BPS = 150,
  B_200_BPS = 200,
  B_300_BPS = 300,
  B_600_BPS = 600,
  B_1200_BPS = 1200,
  B_1800_BPS = 1800,
  B_2400_BPS = 2400,
  B_4800_BPS = 4800,
  B_9600_BPS = 9600,
  B_19200_BPS = 19200,
  B_31250_BPS = 31250,
  B_38400_BPS = 38400,
  B_57600_BPS = 57600,
  B_115200_BPS = 115200,
  B_230400_BPS = 230400,
};

enum data_bits { B_DATA_BITS_7 = 7, B_DATA_BITS_8 = 8 };
enum stop_bits { B_STOP_BITS_1 = 1, B_STOP_BITS_2 = 2 };
enum parity_mode { B_NO_PARITY = 0, B_ODD_PARITY = 1, B_EVEN_PARITY = 2 };

// Flow-control flags; 0 turns flow control off.
enum { B_NOFLOW_CONTROL = 0, B_HARDWARE_CONTROL = 1, B_SOFTWARE_CONTROL = 2 };

class BSerialPort {
 public:
  BSerialPort();
  ~BSerialPort();
  BSerialPort(BSerialPort const&) = delete;
  BSerialPort& operator=(BSerialPort const&) = delete;

  // The machine's serial devices (see SerialDevices.h).
  int32 CountDevices();
  // The name to pass to Open; B_BAD_INDEX for a number beyond the count,
  // B_NAME_TOO_LONG when it does not fit the buffer.
  status_t GetDeviceName(int32 index, char* name, size_t bufferSize);

  // A device name ("ttyS0", "pts/3") or a path. The descriptor (> 0), or a
  // negative status (B_BUSY when the device is in use).
  status_t Open(char const* name);
  void Close();

  // Blocking: waits for at least one byte, at most the time-out; the count
  // read (0 after a time-out), or a negative status.
  ssize_t Read(void* buffer, size_t size);
  // Waits for input as Read does; the count of bytes waiting.
  ssize_t WaitForInput();
  // The count written, or a negative status; waits at most the time-out for
  // room when the peer does not take the data.
  ssize_t Write(void const* buffer, size_t size);
  void ClearInput();
  void ClearOutput();

  // B_UNSUPPORTED when the device cannot run at the rate (it keeps the rate
  // it had, and the refusal is reported on standard error).
  status_t SetDataRate(data_rate rate);
  status_t SetDataBits(data_bits bits);
  status_t SetStopBits(stop_bits bits);
  status_t SetParityMode(parity_mode mode);
  status_t SetFlowControl(uint32 flags);
  void SetBlocking(bool blocking);
  // Microseconds; B_INFINITE_TIMEOUT waits for ever.
  status_t SetTimeout(bigtime_t timeout);

 private:
  status_t Apply(platform::serial::LineSettings const& settings);

  platform::serial::TtyLine line_;
  bool blocking_ = true;
  bigtime_t timeout_ = B_INFINITE_TIMEOUT;
};
