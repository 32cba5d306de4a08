// A log device for the fuzz targets: every line formatted, touched and
// dropped, so a line running past its end is seen and the runs stay quiet.
#pragma once

#include <cstring>

#include "RTXDebug.h"

namespace fuzzsupport {

class QuietLog : public RTXDebugDevice {
 public:
  void Reset(int) override { initFlag.store(1); }
  void Newline() override {}
  void PutString(char const* text) override { sink += std::strlen(text); }
  void PutChar(char c) override { sink += static_cast<unsigned char>(c); }
  void PrintStatus(int, int, char const*) override {}
  size_t sink = 0;
};

// Installed once; kept until the process ends.
inline void Quiet() {
  static bool const installed = [] {
    RTXDebug::DebugDevice(new QuietLog);
    return true;
  }();
  (void)installed;
}

}  // namespace fuzzsupport
