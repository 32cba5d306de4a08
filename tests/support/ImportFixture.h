// The import's tests: an archive folder on the host holding WAV files made
// by sox and Broadcast-WAV files made by libsndfile (both independent of
// the recorder), files built byte by byte where a damaged one is wanted,
// and the archiver pointed at the folder.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "archiver/ArchiverTask.h"
#include "tests/support/ArchiverFixture.h"
#include "engine/QD6.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/TempMachineRoot.h"

namespace importtest {

// Little-endian pieces of a RIFF file.
inline std::string U16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string U32(unsigned long v) {
  return U16(static_cast<unsigned>(v & 0xFFFF)) + U16(static_cast<unsigned>((v >> 16) & 0xFFFF));
}
inline std::string Chunk(std::string const& id, std::string const& body, bool pad = true) {
  std::string out = id + U32(body.size()) + body;
  if (pad && (body.size() & 1) != 0) out += '\0';
  return out;
}
inline std::string Fmt(unsigned tag, unsigned channels, unsigned long rate, unsigned bits,
                       std::string const& extra = "") {
  unsigned const align = channels * (bits / 8);
  return Chunk("fmt ", U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) +
                           U16(bits) + extra);
}
// A bext body of the given size with the time reference at its place.
inline std::string Bext(unsigned long long reference, size_t size = 602) {
  std::string b(size, '\0');
  std::memcpy(b.data() + 256, "MORVU TEST", 10);
  for (int i = 0; i < 8 && 338 + i < static_cast<int>(size); i++)
    b[338 + i] = static_cast<char>((reference >> (8 * i)) & 0xFF);
  return Chunk("bext", b);
}
inline std::string Riff(std::string const& chunks) {
  return "RIFF" + U32(chunks.size() + 4) + "WAVE" + chunks;
}

// A Broadcast-WAV file by libsndfile: frames of a scrambled counting
// pattern, and the time reference in its bext chunk.
inline void WriteBwav(std::string const& path, int rate, int channels, int format, long frames,
                      unsigned long long reference) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  SF_BROADCAST_INFO bext{};
  std::snprintf(bext.description, sizeof bext.description, "import test");
  std::snprintf(bext.originator, sizeof bext.originator, "libsndfile");
  bext.time_reference_low = static_cast<uint32_t>(reference);
  bext.time_reference_high = static_cast<uint32_t>(reference >> 32);
  ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
  std::vector<int> data(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < data.size(); i++)
    data[i] = static_cast<int>(((i * 2654435761u) & 0xFFFFFF) << 8);
  ASSERT_EQ(sf_writef_int(f, data.data(), frames), frames);
  sf_close(f);
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("import", "boot"));
    folder = machine.Path("home/import");
    std::filesystem::create_directories(folder);
    RTXDebug::DebugDevice(&log);
    runtime = std::make_unique<archivertest::RuntimeTasks>();
  }
  void TearDown() override {
    archiver.reset();
    runtime.reset();
    RTXDebug::DebugDevice(nullptr);
    machine.Remove();
  }
  // The archiver on a host drive, its archive folder the test's.
  void Make() {
    archiver = std::make_unique<ArchiverTask>();
    archiver->Device(kHostDrive);
    archiver->ArchiveFolderPath("/boot/home/import");
  }

  std::string Path(std::string const& name) const { return (folder / name).string(); }
  void Put(std::string const& name, std::string const& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // sox's own options, then the file: a sine of the length in samples.
  bool Sox(std::string const& name, std::string const& options, long samples) {
    std::string const out =
        archivertest::Shell("sox -n " + options + " '" + Path(name) + "' synth " +
                            std::to_string(samples) + "s sine 440 vol 0.5");
    return std::filesystem::exists(Path(name)) ? true : (ADD_FAILURE() << out, false);
  }
  void Bwav(std::string const& name, int rate, int channels, int format, long frames,
            unsigned long long reference) {
    ASSERT_NO_FATAL_FAILURE(WriteBwav(Path(name), rate, channels, format, frames, reference));
  }
  int Check(std::string const& name, CImportFileData* info, int rate = 0, int bits = 0) {
    std::string copy = name;
    return archiver->CheckFile(copy.data(), info, rate, bits, 0, false);
  }
  int Add(std::string const& name, int* track, int rate = 0, int bits = 0) {
    std::string copy = name;
    return archiver->AddFile(copy.data(), track, rate, bits, 0);
  }

  static constexpr int kHostDrive = FileSystem::kNumSCSI + 2;
  testsupport::TempMachineRoot machine;
  std::filesystem::path folder;
  testsupport::CaptureDevice log;
  std::unique_ptr<archivertest::RuntimeTasks> runtime;
  std::unique_ptr<ArchiverTask> archiver;
};

}  // namespace importtest
