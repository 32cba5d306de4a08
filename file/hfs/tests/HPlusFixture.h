// Shared set-up of the HFS+ engine tests: sparse disk images on the SCSI
// bus, the engine started, volumes formatted by the engine's formatter, and
// Debian's hfsplus tools (hpmount, hpls, hpcopy, hpmkdir, hprm, hpfsck) run
// on the same images with a private HOME.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/VolumeFixture.h"
#include "file/hfs/HPlus.h"
#include "file/hfs/HfsPlusFormat.h"
#include "file/scsi/ScsiManager.h"
#include "platform/exec/CommandRunner.h"
#include "tests/support/scsi/ImageTarget.h"
#include "tests/support/Bytes.h"
#include "tests/support/Process.h"

namespace hplustest {

struct Tool {
  bool ok;
  std::string output;
};

class HPlusTest : public voltest::VolumeTest {
 protected:
  void SetUp() override {
    voltest::VolumeTest::SetUp();
    ScsiManager::Init();
    ASSERT_EQ(InitHPlus(), 0);
  }

  void TearDown() override {
    for (int id = 0; id < kMountIds; ++id) {
      if (HMNT_RECORD* m = MountRecord(0, static_cast<unsigned char>(id), 1); m && m->mounted)
        UnMountPart(m);
      InitMountrec(0, static_cast<unsigned char>(id), 0);
    }
    DeleteReadBuffer();
    voltest::VolumeTest::TearDown();
  }

  std::string Image(char const* name, long long bytes) {
    std::string const path = temp + "/" + name;
    EXPECT_TRUE(sim::ImageTarget::CreateImage(path, bytes));
    return path;
  }

  void Attach(unsigned id, std::string const& image) {
    SCSI::InstallDevice(id, new sim::ImageTarget(id, image));
  }

  // A formatted disk at an id; the path of its image.
  std::string Formatted(unsigned id, bool wrap, long long bytes = 8 << 20,
                        char const* name = "Morvu Disk") {
    std::string const path = Image(("disk" + std::to_string(id) + ".img").c_str(), bytes);
    Attach(id, path);
    TLHfsPlusFormat::HfsPlusFormat format(wrap ? 1 : 0);
    format.SetVolumeName(name);
    EXPECT_TRUE(format.InitializeDisk(0, static_cast<int>(id)));
    volumeSector = format.VolumeFirstSector();
    volumeSectors = format.VolumeSectors();
    return path;
  }

  // A newly formatted disk at an id, its volume mounted (null if it is not).
  HMNT_RECORD* MountFormatted(unsigned id, bool wrap, long long bytes = 8 << 20) {
    Formatted(id, wrap, bytes);
    return Mount(id);
  }

  HMNT_RECORD* Mount(unsigned id) {
    int status = -1;
    EXPECT_EQ(MountPart(0, static_cast<unsigned char>(id), 1, &status), 1) << status;
    EXPECT_EQ(status, 0);
    HMNT_RECORD* m = MountRecord(0, static_cast<unsigned char>(id), 1);
    return m != nullptr && m->mounted ? m : nullptr;
  }

  // Both trees of a mounted volume pass the engine's own check.
  static void ExpectTreesSound(HMNT_RECORD* m) {
    EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
    EXPECT_EQ(CheckFsBTree(m, &m->extents, 0), 0);
  }

  void Unmount(unsigned id) {
    HMNT_RECORD* m = MountRecord(0, static_cast<unsigned char>(id), 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(UnMountPart(m), 1);
    InitMountrec(0, static_cast<unsigned char>(id), 0);
  }

  Tool Run(std::vector<std::string> const& args) {
    testsupport::ToolOptions options;
    options.environment = {{"LC_ALL", "C.UTF-8"}, {"HOME", temp}};
    options.workingDirectory = temp;
    options.input = "y\n";
    options.deadlineMicros = 60'000'000;
    platform::RunResult const r = testsupport::RunCaptured(args, options);
    return {r.Succeeded(), r.output + r.errors};
  }

  // The Apple_HFS partition of an image made by the formatter, as a file
  // of its own (hpfsck takes a bare volume).
  std::string PartitionFile(std::string const& image) {
    std::string const out = image + ".partition";
    std::string const bytes = Slurp(image);
    unsigned long const count =
        Get32BitWord(reinterpret_cast<unsigned char const*>(bytes.data()) + 3 * 512 + 12);
    std::ofstream(out, std::ios::binary)
        .write(bytes.data() + 192 * 512, static_cast<std::streamsize>(count) * 512);
    return out;
  }

  Tool Fsck(std::string const& volume) { return Run({"/usr/bin/hpfsck", "-v", volume}); }

  static std::string Slurp(std::string const& path) { return testsupport::ReadAll(path); }

  unsigned long volumeSector = 0;
  unsigned long volumeSectors = 0;
};

// Writes bytes to a new file at a path of the volume and closes it.
inline int WriteWhole(HMNT_RECORD* m, char const* path, std::string const& bytes) {
  hpfile f{};
  if (int const s = CreateFile(m, path, 0, kModeRead | kModeWrite, &f); s != 0) return s;
  unsigned long done = 0;
  int const w = WriteFile(&f, static_cast<unsigned long>(bytes.size()),
                          reinterpret_cast<unsigned char const*>(bytes.data()), &done);
  int const c = CloseFile(&f);
  if (w != 0) return w;
  if (done != bytes.size()) return -1;
  return c;
}

// The whole data fork of a file, or the status in *status.
inline std::string ReadWhole(HMNT_RECORD* m, char const* path, int* status) {
  hpfile f{};
  *status = OpenFile(m, path, kModeRead, 1, 0, &f);
  if (*status != 0) return {};
  std::string out(static_cast<size_t>(f.file->dataFork.LogicalSize()), '\0');
  unsigned long done = 0;
  *status = ReadFile(&f, static_cast<unsigned long>(out.size()),
                     reinterpret_cast<unsigned char*>(out.data()), &done);
  out.resize(done);
  CloseFile(&f);
  return out;
}

inline std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

}  // namespace hplustest
