// Set-up of the data model tests: a private machine root whose boot drive
// "C" holds the record files as real host files, the volume manager, and a
// log device that keeps every line. Records are written and read through
// the real text and binary record streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/TempMachineRoot.h"
#include "file/filelib/records/BinaryFileStream.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/TextFileStream.h"
#include "model/Song.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"

namespace modeltest {

using CaptureDevice = testsupport::CaptureDevice;

class ModelTest : public ::testing::Test, public testsupport::MachineRootFiles {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("model"));
    root = machine.root;
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);
    RTXDebug::DebugFlag(1);
    // The volume manager's start-up waits run on the Virtual clock.
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetAutoAdvance(true);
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
    machine.Remove();
  }

  // Writes one record file through a stream of the given form and version;
  // the status of the body, else of closing.
  template <class Stream, class Body>
  int Save(char const* name, unsigned long version, Body&& body) {
    Stream stream(boot, name, version, 1);
    int status = stream.Open();
    if (status != 0) return status;
    status = body(static_cast<FileStream*>(&stream));
    int const closed = stream.Close();
    return status != 0 ? status : closed;
  }
  // Reads one record file; the status of opening or of the body. The file's
  // version goes to *version when asked.
  template <class Stream, class Body>
  int Load(char const* name, unsigned long codeVersion, Body&& body,
           unsigned long* version = nullptr) {
    Stream stream(boot, name, codeVersion, 0);
    int status = stream.Open();
    if (status != 0) return status;
    if (version != nullptr) *version = stream.FileVersion();
    status = body(static_cast<FileStream*>(&stream));
    stream.Close();
    return status;
  }

  CaptureDevice* log = nullptr;
  FileVolume* boot = nullptr;
};

// Song files on a machine with 1 GiB, so that no undo level is cut for memory.
class SongFileModelTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Song::InstalledMemoryProbe([]() -> unsigned long { return 0x40000000UL; });
  }
  void TearDown() override {
    Song::InstalledMemoryProbe(nullptr);
    ModelTest::TearDown();
  }
};

// A text record file as the recorder writes it: the version record, then
// the given lines (CR LF each).
inline std::string TextFile(unsigned long version, std::vector<std::string> const& lines) {
  char v[16];
  std::snprintf(v, sizeof v, "%08lx", version);
  std::string s =
      "\r\nBEGIN=VersionRecord\r\nVersionNumber=" + std::string(v) + "\r\nEND=VersionRecord\r\n";
  for (std::string const& l : lines) s += l + "\r\n";
  return s;
}

// Little-endian words of a binary record file.
inline void PutWord(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; i++) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline uint32_t WordAt(std::string const& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The key=value lines of a text record file, in file order.
inline std::vector<std::pair<std::string, std::string>> TextLines(std::string const& file) {
  std::vector<std::pair<std::string, std::string>> lines;
  size_t at = 0;
  while (at < file.size()) {
    size_t end = file.find("\r\n", at);
    if (end == std::string::npos) end = file.size();
    std::string const line = file.substr(at, end - at);
    at = end + 2;
    size_t const eq = line.find('=');
    if (eq == std::string::npos) continue;
    lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return lines;
}

}  // namespace modeltest
