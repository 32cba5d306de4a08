// Log lines reach standard output through the text device (no window here).
#pragma once

#include "RTXDebug.h"

// For the scope of a test: installs a text device when none is, and takes
// it away again (setting a device does not destroy the one before).
class LogToStdout {
 public:
  LogToStdout() {
    if (RTXDebug::DebugDevice() != nullptr) return;
    own = new RTXTextDebug();
    RTXDebug::DebugDevice(own);
  }
  ~LogToStdout() {
    if (own == nullptr) return;
    if (RTXDebug::DebugDevice() == own) RTXDebug::DebugDevice(nullptr);
    delete own;
  }
  LogToStdout(LogToStdout const&) = delete;
  LogToStdout& operator=(LogToStdout const&) = delete;

 private:
  RTXTextDebug* own = nullptr;
};
