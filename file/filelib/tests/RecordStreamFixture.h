// Set-up of the record stream tests: a private machine root with the volume
// manager (records on the boot drive "C" are real host files), a log device
// that keeps every line, and an in-memory volume whose files can be made to
// fail at a chosen byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/filelib/BinaryFileStream.h"
#include "file/filelib/FileSystem.h"
#include "file/filelib/TextFileStream.h"
#include "file/filelib/tests/RecordStreamMemory.h"
#include "platform/storage/HostPaths.h"

namespace streamtest {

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

class RecordStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char const* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] ? tmp : "/tmp") + "/morvu-stream-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    setenv("MORVU_BOOT", root.c_str(), 1);
    platform::HostPaths::SetRoot("");
    std::filesystem::create_directories(root + "/PROJECTS");
    log = new CaptureDevice;
    RTXDebug::DebugDevice(log);
    FileSystem::Init();
    boot = theFileSystem->Volume(FileSystem::kBootID);
    ASSERT_NE(boot, nullptr);
    ASSERT_TRUE(boot->IsMounted());
  }
  void TearDown() override {
    FileSystem::Quit();
    // The logger does not free a device it is given.
    RTXDebug::DebugDevice(nullptr);
    delete log;
    log = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // A file of the boot drive, by its path under the machine root.
  std::string Host(std::string const& rel) const { return root + "/" + rel; }
  void PutHostFile(std::string const& rel, std::string const& data) const {
    std::ofstream(Host(rel), std::ios::binary) << data;
  }
  std::string HostFile(std::string const& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root;
  CaptureDevice* log = nullptr;
  FileVolume* boot = nullptr;
  recordmem::MemoryVolume memory;
};

// "key=value" lines as the recorder writes them.
inline std::string Crlf(std::initializer_list<char const*> lines) {
  std::string s;
  for (char const* l : lines) {
    s += l;
    s += "\r\n";
  }
  return s;
}

}  // namespace streamtest
