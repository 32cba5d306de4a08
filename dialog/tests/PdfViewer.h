// The machine's PDF viewer, stood in by a script that notes the document it
// was given: the screens that show a PDF are checked by what it was handed.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialog/system/HelpDialogs.h"
#include "tests/support/Bytes.h"
#include "tests/support/TaskSteps.h"

namespace dialogtests {

// The viewer the program starts, in the machine's home below root: its path.
inline std::string FakePdfViewer(std::string const& root) {
  std::string const viewer = root + "/home/morvu/MorvuPDF";
  std::filesystem::create_directories(root + "/home/morvu");
  std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" > \"$0.opened.tmp\" && mv \"$0.opened.tmp\" "
                           "\"$0.opened\"\n";
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  return viewer;
}

// The document the viewer was given, once it has run ("" when it has not
// within 30 s). `step` runs between the looks: the recorder's clock, which
// the converter's wait runs on.
inline std::string ViewerOpened(
    std::string const& viewer, std::function<void()> const& step = [] {}) {
  std::string opened;
  auto const given = [&] {
    opened = testsupport::ReadAll(viewer + ".opened");
    while (!opened.empty() && opened.back() == '\n') opened.pop_back();
    return !opened.empty();
  };
  testsupport::Eventually(given, step, std::chrono::milliseconds(10), std::chrono::seconds(30));
  // Gone again, so that the keys that follow reach the screens.
  testsupport::Eventually([] { return MORVU_PDFActive(0) == 0; }, step,
                          std::chrono::milliseconds(10), std::chrono::seconds(30));
  return opened;
}

// A viewer that stays open (two minutes at most) and notes the arguments of
// each start as a line, each argument followed by '|'.
inline std::string StayingPdfViewer(std::string const& root) {
  std::string const viewer = root + "/home/morvu/MorvuPDF";
  std::filesystem::create_directories(root + "/home/morvu");
  std::ofstream(viewer) << "#!/bin/sh\nline=\n"
                           "for a in \"$@\"; do line=\"$line$a|\"; done\n"
                           "printf '%s\\n' \"$line\" >> \"$0.starts\"\n"
                           "exec sleep 120\n";
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  return viewer;
}

// The arguments of every start so far, once there are n (fewer when n do
// not come within 30 s).
inline std::vector<std::string> ViewerStarts(std::string const& viewer, size_t n) {
  std::vector<std::string> lines;
  auto const complete = [&] {
    std::string const text = testsupport::ReadAll(viewer + ".starts");
    lines.clear();
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
      lines.push_back(text.substr(from, at - from));
    return lines.size() >= n;
  };
  testsupport::Eventually(
      complete, [] {}, std::chrono::milliseconds(5), std::chrono::seconds(30));
  return lines;
}

}  // namespace dialogtests
