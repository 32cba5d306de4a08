// A private machine root for one test: a fresh temporary folder that
// $MORVU_BOOT names for the test's life, removed again afterwards (by
// Remove, or at the latest when it goes out of scope, also when the test
// fails).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/storage/HostPaths.h"
#include "platform/storage/VolumeTable.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Bytes.h"

namespace testsupport {

// After every test of a program whose tests make machine roots: no root
// override, and a volume table that has forgotten the test's volumes.
inline AtEachTestEnd const kStorageRestore{[] {
  platform::HostPaths::SetRoot("");
  platform::VolumeTable::ResetForTest();
}};

class TempMachineRoot {
 public:
  TempMachineRoot() = default;
  ~TempMachineRoot() { Remove(); }
  // One owner of the folder.
  TempMachineRoot(TempMachineRoot const&) = delete;
  TempMachineRoot& operator=(TempMachineRoot const&) = delete;

  // Makes <$TMPDIR or /tmp>/morvu-<tag>-XXXXXX and points $MORVU_BOOT (and
  // HostPaths, dropping any override) at it, or at its sub-folder `boot`
  // when one is given, so a test can put things beside the root. False if
  // the folder could not be made.
  bool Make(char const* tag, char const* boot = nullptr) {
    Remove();
    char const* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] ? tmp : "/tmp") + "/morvu-" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    temp = pattern;
    root = boot != nullptr ? temp + "/" + boot : temp;
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) return false;
    setenv("MORVU_BOOT", root.c_str(), 1);
    platform::HostPaths::SetRoot("");
    return true;
  }

  void Remove() {
    if (temp.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    temp.clear();
  }
  // Whether Keep keeps: MORVU_KEEP_FAILED set, and not to "0".
  static bool KeepsFailed() {
    char const* keep = std::getenv("MORVU_KEEP_FAILED");
    return keep != nullptr && keep[0] != '\0' && std::string(keep) != "0";
  }
  // After a failure: with MORVU_KEEP_FAILED set (not "0") the folder stays
  // for a look and its path is printed; otherwise it goes with its owner
  // like any other, so a failed run leaves nothing behind either.
  void Keep() {
    if (!KeepsFailed() || temp.empty()) return;
    std::fprintf(stderr, "kept for a look: %s\n", temp.c_str());
    temp.clear();
  }

  // Files under the machine root, by their path below it ("home/x").
  std::string Path(std::string const& rel) const { return root + "/" + rel; }
  // Makes the file's folders as needed.
  void WriteFile(std::string const& rel, std::string const& data) const {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path(), ec);
    std::ofstream(Path(rel), std::ios::binary) << data;
  }
  // Empty when the file cannot be read.
  std::string ReadFile(std::string const& rel) const { return ReadAll(Path(rel)); }

  std::string temp;  // the folder made, removed by Remove
  std::string root;  // the machine root: temp or a folder within it
};

// A test's machine root and the files of its boot drive, by their paths
// under the root.
struct MachineRootFiles {
  std::string Host(std::string const& rel) const { return machine.Path(rel); }
  void PutHostFile(std::string const& rel, std::string const& data) const {
    machine.WriteFile(rel, data);
  }
  std::string HostFile(std::string const& rel) const { return machine.ReadFile(rel); }

  TempMachineRoot machine;
  std::string root;
};

}  // namespace testsupport
