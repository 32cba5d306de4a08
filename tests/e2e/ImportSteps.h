// The panel's way through an import of the WAV files of a folder of the
// archive volume D: (a folder of the machine root) into a new project.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/Session.h"
#include "tests/support/Bytes.h"
#include "tests/support/Process.h"

namespace e2e {

// A CD-rate stereo sweep of `seconds` made by sox at `path` (its folder
// made); its bytes in *bytes.
inline void ImportSource(std::string const& path, int seconds, std::string* bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  testsupport::ToolResult const sox =
      testsupport::RunTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth",
                            std::to_string(seconds), "sine", "300-3000", "vol", "0.7"});
  ASSERT_EQ(sox.status, 0) << sox.out;
  *bytes = testsupport::ReadAll(path);
}

// Types a key until the LCD row holds the text (at most `tries` keys).
inline bool TypeUntil(Session& s, char const* key, int row, std::string const& text,
                      int tries = 40) {
  for (int i = 0; i < tries; i++) {
    if (s.panel.Line(row).find(text) != std::string::npos) return true;
    std::string const was = s.panel.Line(row);
    if (!s.program.Type(key)) return false;
    WaitUntil([&] { return s.panel.Line(row) != was; }, std::chrono::milliseconds(400));
  }
  return s.panel.Line(row).find(text) != std::string::npos;
}

// From the main screen: the import of the folder `folder` of D: is chosen
// and set to the project's rate, up to its last question (REFORMAT
// QUALITY), which ENTER answers to begin it. The import shows no size
// first when the preferences say so (ShowSize 0).
inline bool ImportUpToItsStart(Session& s, std::string const& folder) {
  constexpr char kDown[] = "\x1b[B";
  constexpr char kUp[] = "\x1b[A";
  if (!Menu(s, {"FILE MENU", "IMPORT"}) || !s.panel.WaitLineHas(0, "IMPORT FROM:", seconds(10)))
    return false;
  if (!TypeUntil(s, kDown, 1, "D:ARCHIVE") && !TypeUntil(s, kUp, 1, "D:ARCHIVE")) return false;
  if (!s.program.Type("\r") ||
      !WaitUntil([&] { return s.panel.Line(0).find("IMPORT FROM:") == std::string::npos; },
                 seconds(10)))
    return false;
  if (!TypeUntil(s, kDown, 1, folder, 60) || !s.program.Type("\r")) return false;
  // Opened from the menu, the import asks where to.
  if (s.panel.WaitLineHas(0, "IMPORT TO:", seconds(3)) && !Step(s, "p\r", 0, "IMPORT FILES:"))
    return false;
  return s.panel.WaitLine(0, "IMPORT FILES:   ", seconds(10)) &&
         Step(s, "\r", 0, "PCM441/16 FORMAT") && Step(s, "r\r", 0, "SAMPLE RATE:") &&
         // The project's rate is offered (its first digit blinks).
         s.panel.WaitLineHas(1, "8      KHz", seconds(30)) && Step(s, "\r", 0, "BIT RESOLUTION:") &&
         Step(s, "\r", 0, "REFORMAT QUALITY");
}

}  // namespace e2e
