// Shared set-up of the record-stream fuzz targets: a private machine root,
// the volume manager (for the strtok lock), a log device that formats every
// line and drops it, and one in-memory volume whose file "F" the input
// becomes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RTXDebug.h"
#include "fuzz/FuzzTemp.h"
#include "fuzz/QuietLog.h"
#include "file/filelib/records/FileSystem.h"
#include "tests/support/RecordStreamMemory.h"
#include "tests/support/RecordStreamSample.h"
#include "platform/storage/HostPaths.h"

namespace fuzzsupport {

inline recordmem::MemoryVolume& Volume() {
  static recordmem::MemoryVolume* volume = [] {
    setenv("MORVU_BOOT", MakeTempFolder("record").c_str(), 1);
    platform::HostPaths::SetRoot("");
    Quiet();
    FileSystem::Init();
    return new recordmem::MemoryVolume;
  }();
  return *volume;
}

inline void SetInput(uint8_t const* data, size_t size) {
  recordmem::MemoryFile& f = Volume().files["F"];
  f = recordmem::MemoryFile();
  f.data.assign(reinterpret_cast<char const*>(data), size);
}

// What a record writes again reads back the same (masks keep 24 tracks a
// word on the way out).
inline bool SameRecord(recordmem::SampleRecord a, recordmem::SampleRecord b) {
  for (recordmem::SampleRecord* r : {&a, &b}) {
    r->tracks.Mask(0, r->tracks.Mask(0) & 0xFFFFFF);
    r->tracks.Mask(1, r->tracks.Mask(1) & 0xFFFFFF);
    std::memset(r->raw, 0, sizeof r->raw);
  }
  return a == b;
}

inline void Fail(char const* what) {
  std::fprintf(stderr, "record stream fuzz: %s\n", what);
  std::abort();
}

// The record written as "G" through a new Stream and read back through
// another: it must come back the same.
template <class Stream>
void ExpectRoundTrip(recordmem::SampleRecord const& first) {
  {
    Stream out(&Volume(), "G", 0x127, 1);
    if (out.Open() != 0 || first.Save(out) != 0 || out.Close() != 0) Fail("write back");
  }
  recordmem::SampleRecord second;
  Stream again(&Volume(), "G", 0x127, 0);
  if (again.Open() != 0 || second.Load(again) != 0) Fail("read back");
  (void)again.Close();
  if (!SameRecord(first, second)) Fail("record changed on the way back");
}

}  // namespace fuzzsupport
