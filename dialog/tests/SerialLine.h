// A serial port on a pseudo-terminal's far side, opened as the machine opens
// its lines.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "RTXCommPort.h"
#include "platform/serial/SerialPort.h"

namespace dialogtest {

// The line at the path at the rate, without flow control, its reads
// blocking for at most the timeout.
inline RTXSimpleCommPort* OpenSerialLine(std::string const& path, data_rate rate,
                                         bigtime_t timeout) {
  auto* device = new BSerialPort;
  device->SetFlowControl(0);
  EXPECT_GT(device->Open(path.c_str()), 0) << path;
  device->SetDataRate(rate);
  device->SetBlocking(true);
  device->SetTimeout(timeout);
  return new RTXSimpleCommPort(device);
}

}  // namespace dialogtest
