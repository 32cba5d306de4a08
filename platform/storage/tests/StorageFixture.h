// A fresh machine root per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/storage/HostPaths.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion returns from here at once, leaving fTemp and fRoot empty.
    ASSERT_TRUE(fMachine.Make("storage", "boot"));
    fTemp = fMachine.temp;
    fRoot = fMachine.root;
  }
  void TearDown() override { fMachine.Remove(); }

  // Host path of a name under the machine root.
  std::string Host(const std::string& rel) const { return fRoot + "/" + rel; }

  // Missing parent folders are made first. The unnamed stream closes at the end of its statement,
  // so the data is in the file before the method returns.
  void MakeHostFile(const std::string& rel, const std::string& data) const {
    std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << data;
  }
  std::string ReadHostFile(const std::string& rel) const { return testsupport::ReadAll(Host(rel)); }

  testsupport::TempMachineRoot fMachine;
  // Copies of the machine's two paths, taken in SetUp once the folders exist.
  std::string fTemp;
  std::string fRoot;
};
