// One capturing debug device for every test of this program: the runtime has
// one debug device, so the test files share it. The test main takes the
// device away after each test, so every use puts it back.
#pragma once

#include "RTXDebug.h"
#include "tests/support/CaptureDevice.h"

inline testsupport::CaptureDevice* Log() {
  static testsupport::CaptureDevice* log = testsupport::NewCaptureDevice();  // kept to the end
  RTXDebug::DebugDevice(log);
  return log;
}
