// The simulated tape drive as the panel tests use it: its data records read
// as one stream (as tar reads a tape) and the drive chooser stepped to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/e2e/Session.h"

namespace e2e {

// The data records of a SIMH tape image as one stream.
inline std::string TapeData(std::string const& image) {
  std::string const all = ReadAll(image);
  std::string out;
  size_t at = 0;
  while (at + 4 <= all.size()) {
    uint32_t length = 0;
    std::memcpy(&length, all.data() + at, 4);
    if (length == 0xFFFFFFFFu) break;
    at += 4;
    if (length == 0) continue;
    out += all.substr(at, length);
    at += ((length + 1) & ~1u) + 4;
  }
  return out;
}

// The drive chooser stepped to the line of the tape drive at id 4.
inline bool ToTape(Session& s) {
  if (!WaitUntil([&] { return s.panel.Line(1).find(':') != std::string::npos; }, seconds(20)))
    return false;
  // Down to the list's end, then up.
  bool down = true;
  for (int i = 0; i < 24 && s.panel.Line(1).rfind("4:", 0) != 0; i++) {
    if (!Arrow(s, down ? "\x1b[B" : "\x1b[A")) {
      if (!down) break;
      down = false;
    }
  }
  return s.panel.Line(1).rfind("4:", 0) == 0;
}

}  // namespace e2e
