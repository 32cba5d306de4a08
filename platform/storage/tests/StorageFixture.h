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

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] ? tmp : "/tmp") + "/morvu-storage-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fTemp = pattern;
    fRoot = fTemp + "/boot";
    ASSERT_EQ(mkdir(fRoot.c_str(), 0755), 0);
    setenv("MORVU_BOOT", fRoot.c_str(), 1);
    platform::HostPaths::SetRoot("");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(fTemp, ec);
  }

  // Host path of a name under the machine root.
  std::string Host(const std::string& rel) const { return fRoot + "/" + rel; }

  void MakeHostFile(const std::string& rel, const std::string& data) const {
    std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << data;
  }
  std::string ReadHostFile(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string fTemp;
  std::string fRoot;
};
