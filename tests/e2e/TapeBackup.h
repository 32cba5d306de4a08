// The simulated tape drive as the panel tests use it: its data records read
// as one stream (as tar reads a tape) and the drive chooser stepped to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/e2e/Session.h"
#include "tests/support/SimhTape.h"

namespace e2e {

using testsupport::TapeData;

// The default machine with the tape drive at id 4.
inline std::string TapeMachineIni() {
  return WithDrive(MachineIni("counter", "null"), "id4 = tape:backup.tap,2G");
}

// Keys on the terminal until the row holds the text, as long as a tape's
// screens may take.
inline bool TapeStep(Session& s, std::string const& keys, int row, std::string const& text) {
  return Step(s, keys, row, text, seconds(20));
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

// From the main screen into the file menu's tape backup or restore (entry
// "BACKUP" or "RESTORE", its first screen `to`) as far as the project
// choice (`projects`, its title).
inline void OntoTape(Session& s, char const* entry, char const* to, char const* projects) {
  ASSERT_TRUE(Menu(s, {"FILE MENU", entry})) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLineHas(0, to, seconds(20))) << s.Seen();
  ASSERT_TRUE(ToTape(s)) << s.Seen();
  ASSERT_TRUE(TapeStep(s, "\r", 0, projects)) << s.Seen() << s.program.Output();
}

}  // namespace e2e
