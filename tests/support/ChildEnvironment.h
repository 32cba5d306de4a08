// The environment of a program a test starts: the test's own, less the
// variables that would make the child another machine's (its root, display,
// ports, log), with the settings the test gives instead.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildEnvironment {
 public:
  // The variables every recorder child sets afresh.
  static constexpr char const* kRecorderVariables[] = {
      "MORVU_BOOT",      "MORVU_SERIAL_PORTS", "MORVU_DISPLAY",  "DISPLAY",
      "WAYLAND_DISPLAY", "MORVU_LOG",          "SDL_VIDEODRIVER"};

  // "NAME=value" settings; the names set and those of kRecorderVariables
  // are dropped from the test's environment.
  explicit ChildEnvironment(std::initializer_list<std::string> settings) {
    auto dropped = [&](std::string const& entry) {
      for (char const* name : kRecorderVariables)
        if (entry.rfind(std::string(name) + "=", 0) == 0) return true;
      for (std::string const& s : settings)
        if (entry.rfind(s.substr(0, s.find('=') + 1), 0) == 0) return true;
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
      if (!dropped(*e)) entries.push_back(*e);
    entries.insert(entries.end(), settings.begin(), settings.end());
    for (std::string& e : entries) pointers.push_back(e.data());
    pointers.push_back(nullptr);
  }
  ChildEnvironment(ChildEnvironment const&) = delete;
  ChildEnvironment& operator=(ChildEnvironment const&) = delete;
  char** Get() { return pointers.data(); }

 private:
  std::vector<std::string> entries;
  std::vector<char*> pointers;
};

}  // namespace testsupport
