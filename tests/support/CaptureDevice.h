// A debug device that keeps everything logged, so tests can read the log back.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "tests/support/ProcessState.h"

namespace testsupport {

// A runtime quit turns logging off; the next test logs again, at the trace
// level and to the device a program starts with (none).
inline AtEachTestEnd const kDebugLogRestore{[] {
  RTXDebug::DebugFlag(1);
  RTXDebug::TraceLevel(0);
  RTXDebug::DebugDevice(nullptr);
}};

class CaptureDevice : public RTXDebugDevice {
 public:
  void Reset(int) override { initFlag.store(1); }
  void Newline() override { Add("\n"); }
  void PutString(char const* text) override {
    Add(text);
    std::lock_guard<std::mutex> lock(m);
    strings.push_back(text);
  }
  void PutChar(char c) override { Add(std::string(1, c)); }
  void PrintStatus(int, int, char const*) override {}
  // Each logged line as the device got it (with its task and time stamp).
  std::vector<std::string> Strings() {
    std::lock_guard<std::mutex> lock(m);
    return strings;
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(m);
    return text;
  }
  bool Has(std::string const& what) { return Text().find(what) != std::string::npos; }
  int Count(std::string const& what) {
    std::string const all = Text();
    int n = 0;
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) n++;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m);
    text.clear();
    strings.clear();
  }

 private:
  void Add(std::string const& s) {
    std::lock_guard<std::mutex> lock(m);
    text += s;
  }
  std::mutex m;
  std::string text;
  std::vector<std::string> strings;
};

// A fresh device for this test. A runtime's late line may reach a device after
// its test, so every device stays alive (and reachable) until the process ends.
// The list is never destroyed: a static destructor at exit would free devices
// that late lines and the debug log may still reach.
inline CaptureDevice* NewCaptureDevice() {
  static std::mutex* const m = new std::mutex;
  static auto* const made = new std::vector<std::unique_ptr<CaptureDevice>>;
  std::lock_guard<std::mutex> lock(*m);
  made->push_back(std::make_unique<CaptureDevice>());
  return made->back().get();
}

}  // namespace testsupport
