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
#include "tests/support/CaptureDevice.h"
#include "tests/support/TempMachineRoot.h"
#include "file/filelib/records/BinaryFileStream.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/TextFileStream.h"
#include "tests/support/RecordStreamMemory.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"

namespace streamtest {

using CaptureDevice = testsupport::CaptureDevice;

// The volume manager started on the machine root, its lines kept by a new
// log device: the boot volume.
inline FileVolume* StartVolumeManager(CaptureDevice*& log) {
  log = testsupport::NewCaptureDevice();
  RTXDebug::DebugDevice(log);
  // The volume manager's start-up waits run on the Virtual clock.
  platform::Clock::Get().SetVirtual();
  platform::Clock::Get().SetAutoAdvance(true);
  FileSystem::Init();
  return theFileSystem->Volume(FileSystem::kBootID);
}

inline void StopVolumeManager(CaptureDevice*& log) {
  FileSystem::Quit();
  // The logger does not free a device it is given.
  RTXDebug::DebugDevice(nullptr);
  delete log;
  log = nullptr;
}

class RecordStreamTest : public ::testing::Test, public testsupport::MachineRootFiles {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("stream"));
    root = machine.root;
    std::filesystem::create_directories(root + "/PROJECTS");
    boot = StartVolumeManager(log);
    ASSERT_NE(boot, nullptr);
    ASSERT_TRUE(boot->IsMounted());
  }
  void TearDown() override {
    StopVolumeManager(log);
    machine.Remove();
  }

  CaptureDevice* log = nullptr;
  FileVolume* boot = nullptr;
  recordmem::MemoryVolume memory;
};

// The example record: a count, a start sample, tracks 1, 2 and 25, a title.
// A text or a binary stream of the volume's file `name` with the record
// code `code`, for writing (`mode` 1) or reading (0).
inline std::unique_ptr<FileStream> NewStream(bool text, FileVolume* volume, char const* name,
                                             unsigned long code, int mode) {
  if (text) return std::make_unique<TextFileStream>(volume, name, code, mode);
  return std::make_unique<BinaryFileStream>(volume, name, code, mode);
}

inline void WriteExample(FileStream& s, long long start) {
  ASSERT_EQ(s.WriteHeader("Example"), 0);
  ASSERT_EQ(s.Write(3, "Count"), 0);
  SampleNumber const st(start);
  ASSERT_EQ(s.Write(&st, "Start"), 0);
  BaseChannelMask mask;
  mask.SetTrack(0);
  mask.SetTrack(1);
  mask.SetTrack(24);
  ASSERT_EQ(s.Write(&mask, "Tracks"), 0);
  ASSERT_EQ(s.Write("AB", "Title"), 0);
}

// The example record as WriteExample(s, 0x12345) left it, read back; with
// `oddDefaults` each field's default is one the record does not hold.
inline void ExpectExample(FileStream& in, bool oddDefaults) {
  int count = 0;
  SampleNumber start;
  BaseChannelMask tracks;
  char title[16] = "zz";
  EXPECT_EQ(in.Read(&count, "Count", oddDefaults ? 99 : 0), 0);
  EXPECT_EQ(in.Read(&start, "Start", oddDefaults ? SampleNumber(7) : SampleNumber()), 0);
  EXPECT_EQ(in.Read(&tracks, "Tracks", oddDefaults ? BaseChannelMask(9, 9) : BaseChannelMask()), 0);
  EXPECT_EQ(in.Read(title, sizeof title, "Title", oddDefaults ? "none" : ""), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(start.Sample(), 0x12345);
  EXPECT_EQ(tracks.Mask(0), 3u);
  EXPECT_EQ(tracks.Mask(1), 1u);
  EXPECT_STREQ(title, "AB");
}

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
