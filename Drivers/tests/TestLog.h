// One capturing debug device for every test of this program: the runtime has
// one debug device, so the test files must share it.
#pragma once

#include "RTXDebug.h"
#include "tests/support/CaptureDevice.h"

inline testsupport::CaptureDevice* Log() {
  static testsupport::CaptureDevice* log = [] {
    auto* d = new testsupport::CaptureDevice();
    RTXDebug::DebugDevice(d);  // kept until the process ends
    return d;
  }();
  return log;
}
