// Set-up of the debug log tests: a private machine root, UTC, and Virtual
// time whose wall clock stands at 14 December 2026, 03:20:05.123 (a Monday),
// so every stamp is known in advance.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Directory.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/TempMachineRoot.h"

namespace debugtest {

inline time_t TestMoment() {
  tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 3;
  t.tm_min = 20;
  t.tm_sec = 5;
  return timegm(&t);
}

constexpr char kStamp[] = "[Mon:14-03h:20m:05.123s]";
constexpr char kLogName[] = "_2026 12 14 Mon 03_20_05.LOG";
constexpr char kArchiveLogs[] = "/Archive/System Files/Debug Logs";

// Puts the wall clock of Virtual time 0 at the test moment (and drops any
// offset a test set before).
inline void FixWallClock() {
  setenv("TZ", "UTC", 1);
  tzset();
  platform::Clock::Get().SetVirtualEpoch(static_cast<bigtime_t>(TestMoment()) * 1000000 + 123000);
  set_real_time_clock(static_cast<uint32>(TestMoment()));
}

inline void FixClock() {
  platform::Clock::Get().SetVirtual(0);
  FixWallClock();
}

// The desktop window's list as a test sees it: every string and character.
class RecordingView : public RTXDebugView {
 public:
  bool IsActive() override { return active; }
  void ClearLines(int arg) override {
    std::lock_guard<std::mutex> lock(m);
    clears.push_back(arg);
  }
  void ShowChar(char c) override {
    std::lock_guard<std::mutex> lock(m);
    chars += c;
  }
  void ShowString(char const* text) override {
    std::lock_guard<std::mutex> lock(m);
    strings.push_back(text);
  }
  int SaveDebugLines(FileVolume*, char const* name) override {
    savedAs = name;
    return 0;
  }

  std::vector<std::string> Strings() {
    std::lock_guard<std::mutex> lock(m);
    return strings;
  }

  bool active = true;
  std::mutex m;
  std::vector<std::string> strings;
  std::vector<int> clears;
  std::string chars;
  std::string savedAs;
};

class DebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("dbg"));
    boot = machine.root;
    FixClock();
    ResetStore();  // other tests of the program log into it too
    RTXTextDebug::SetDebugView(&view);
  }

  void TearDown() override {
    RTXDebug::Quit();
    RTXTextDebug::SetDebugView(nullptr);
    RTXTextDebug::SetStatusView(nullptr);
    RTXDebug::DebugFlag(1);  // as at start, for a next test in this process
    ResetStore();
    machine.Remove();
  }

  static void ResetStore() {
    RTXTextDebug::DebugOnScreenSize(0);
    RTXTextDebug::DebugOnScreenSize(20000);
    std::lock_guard<std::mutex> lock(RTXTextDebug::StoreLock());
    RTXTextDebug::debugOnScreenTopLine = 0;
    RTXTextDebug::debugOnScreenNewLine = 0;
    RTXTextDebug::debugOnScreenState = 0;
    RTXTextDebug::debugOnScreenActive = false;
    RTXTextDebug::debugOnScreenFull = false;
  }

  static std::string Host(std::string const& systemPath) {
    return platform::HostPaths::Map(systemPath);
  }
  static void MakeFolder(std::string const& systemPath) {
    ASSERT_EQ(create_directory(systemPath.c_str(), 0755), B_OK) << systemPath;
  }
  static void MakeFile(std::string const& systemPath, std::string const& content = "x") {
    std::ofstream(Host(systemPath)) << content;
  }
  static bool Exists(std::string const& systemPath) {
    return std::filesystem::exists(Host(systemPath));
  }
  static std::string ReadFile(std::string const& systemPath) {
    std::ifstream in(Host(systemPath), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::string ReadLog() { return ReadFile(RTXDebug::LogFilePath()); }
  static int CountEntries(std::string const& systemPath) {
    int n = 0;
    for (auto const& e : std::filesystem::directory_iterator(Host(systemPath))) {
      (void)e;
      n++;
    }
    return n;
  }

  // Init with standard output captured; returns what it printed.
  static std::string InitCapturingStdout() {
    testing::internal::CaptureStdout();
    RTXDebug::Init();
    return testing::internal::GetCapturedStdout();
  }

  testsupport::TempMachineRoot machine;
  std::string boot;
  RecordingView view;
};

}  // namespace debugtest
