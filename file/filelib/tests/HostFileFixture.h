// A private machine root per test (removed afterwards) and a log device that
// keeps every line, for the host file entry and file buffer tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "RTXDebug.h"
#include "tests/support/CaptureDevice.h"
#include "RTXException.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/TempMachineRoot.h"

namespace filetest {

using CaptureDevice = testsupport::CaptureDevice;

class HostFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("hostfile", "boot"));
    temp = machine.temp;
    root = machine.root;
    std::filesystem::create_directories(root + "/home");
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);  // kept until the process ends
  }
  void TearDown() override { machine.Remove(); }

  std::string Host(std::string const& rel) const { return machine.Path(rel); }
  void MakeHostFile(std::string const& rel, std::string const& data) const {
    machine.WriteFile(rel, data);
  }
  std::string ReadHostFile(std::string const& rel) const { return machine.ReadFile(rel); }

  testsupport::TempMachineRoot machine;
  std::string temp;
  std::string root;
  CaptureDevice* log = nullptr;
};

// The same set-up for the file buffer tests.
class FileBufferTest : public HostFileTest {};

// Limits the size of files this process writes, as a full disk would; the
// old limit comes back at the end of the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = {bytes, old.rlim_max};
    ok = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
  bool Ok() const { return ok; }

 private:
  struct rlimit old;
  bool ok = false;
};

// What FileErrorOf answers when nothing was thrown.
constexpr long kNotThrown = 0x7FFFFFFF;

// The code of the file exception that f throws (kNotThrown when none is), and
// the file it names.
template <class F>
long FileErrorOf(F f, std::string* name = nullptr) {
  try {
    f();
  } catch (RTXFileException const& e) {
    if (name != nullptr) *name = e.fileName;
    return e.code;
  }
  return kNotThrown;
}

}  // namespace filetest
