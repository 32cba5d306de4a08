// Log lines reach standard output through the text device (no window here).
#pragma once

#include "RTXDebug.h"

// Setting a device does not destroy the one before, so a test that finds
// none installed takes the text device that may already exist rather than
// leaving a new one behind each time.
inline void LogToStdout() {
  if (RTXDebug::DebugDevice() != nullptr) return;
  RTXTextDebug* text = RTXTextDebug::theTextDebug.load();
  RTXDebug::DebugDevice(text != nullptr ? text : new RTXTextDebug());
}
