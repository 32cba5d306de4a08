// Reading a 1 GB file from an HFS+ volume through the engine (its extents,
// allocation blocks and the simulated SCSI bus) against a plain pread of the
// same bytes of the same image in the same run. The image is sparse and
// lives beside the benchmark in the build folder; the file is written once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "Drivers/storage/Storage.h"
#include "RTXSemaphore.h"
#include "file/hfs/HPlus.h"
#include "file/hfs/HfsPlusFormat.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/ScsiManager.h"
#include "sim/machine/Machine.h"

namespace {

constexpr unsigned kId = 0;
constexpr long long kFileBytes = 1LL << 30;
// 64 MiB more than the file's 1 GiB, so the volume's own structures fit beside the data.
constexpr long long kImageBytes = kFileBytes + (64LL << 20);
// The loops step by this without a shorter last call, so it must divide kFileBytes evenly: 1 GiB /
// 1 MiB makes 1024 calls.
constexpr unsigned long kPiece = 1 << 20;  // one call of the caller

// Also the mark that Start has run: empty means nothing is set up yet.
std::string M_Image;
std::vector<unsigned char> M_Buffer(kPiece, 0x5A);
// Where the file's bytes lie in the image: runs of (image offset, length).
std::vector<std::pair<long long, long long>> M_Runs;

// Both benchmarks call this ahead of their timed loops, so whichever runs first pays for the
// set-up, untimed, and the other returns at once. Any failure aborts, as there would be nothing to
// measure.
void Start() {
  if (!M_Image.empty()) return;
  std::filesystem::path const dir =
      std::filesystem::canonical("/proc/self/exe").parent_path() / "hfsplus-bench";
  std::filesystem::create_directories(dir);
  M_Image = (dir / "disk.img").string();
  // An aborted run skips its exit handlers and can leave an old image behind.
  std::filesystem::remove(M_Image);
  sim::MachineConfig config;
  config.scsi[kId] = {sim::MachineConfig::ScsiTarget::kDisk, M_Image, kImageBytes, "", {}};
  if (sim::Machine::Build(config) != B_OK) std::abort();
  RTXSemaphore::Init();
  theStorage = new Storage;
  SCSI::Init();
  ScsiManager::Init();
  InitHPlus();
  TLHfsPlusFormat::HfsPlusFormat format(1);
  if (!format.InitializeDisk(0, kId)) std::abort();
  int status = 0;
  if (MountPart(0, kId, 1, &status) != 1) std::abort();
  HMNT_RECORD* m = MountRecord(0, kId, 1);
  hpfile f{};
  if (CreateFile(m, ":take", 0, kModeRead | kModeWrite, &f) != 0) std::abort();
  unsigned long done = 0;
  for (long long at = 0; at < kFileBytes; at += kPiece)
    if (WriteFile(&f, kPiece, M_Buffer.data(), &done) != 0 || done != kPiece) std::abort();
  // Extents count allocation blocks from the volume's start, while pread needs offsets in the
  // image. With a first sector of 64 and 4096-byte blocks, start block 10 lies at 64 * 512 + 10 *
  // 4096 = 73728. An extent of 0 blocks becomes a run of length 0, which the pread loop passes
  // over.
  long long const volume = static_cast<long long>(format.VolumeFirstSector()) * 512;
  for (auto const& e : f.extents)
    M_Runs.push_back({volume + static_cast<long long>(e.startBlock) * m->vh.blockSize,
                      static_cast<long long>(e.blockCount) * m->vh.blockSize});
  if (CloseFile(&f) != 0) std::abort();
  // Takes the set-up down in reverse: volumes are unmounted while the SCSI layer and the machine
  // still exist, and the image's folder goes last. M_Image was constructed before this
  // registration, so it is still alive when the handler runs.
  std::atexit([] {
    for (int p = 1; p <= kMountParts; ++p)
      if (HMNT_RECORD* r = MountRecord(0, kId, p); r != nullptr && r->mounted) UnMountPart(r);
    SCSI::Quit();
    delete theStorage;
    theStorage = nullptr;
    sim::Machine::Teardown();
    std::filesystem::remove_all(std::filesystem::path(M_Image).parent_path());
  });
}

// Opening and closing the file are inside the timed loop, and a short read counts as a failure.
void BM_HPlusReadFile(benchmark::State& state) {
  Start();
  HMNT_RECORD* m = MountRecord(0, kId, 1);
  for (auto _ : state) {
    hpfile f{};
    if (OpenFile(m, ":take", kModeRead, 1, 0, &f) != 0) state.SkipWithError("open failed");
    unsigned long done = 0;
    for (long long at = 0; at < kFileBytes; at += kPiece)
      if (ReadFile(&f, kPiece, M_Buffer.data(), &done) != 0 || done != kPiece)
        state.SkipWithError("read failed");
    CloseFile(&f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}

void BM_PlainPreadSameBytes(benchmark::State& state) {
  Start();
  // Opened once outside the loop, so only the preads are timed.
  int fd = ::open(M_Image.c_str(), O_RDONLY | O_CLOEXEC);
  for (auto _ : state) {
    for (auto const& [offset, length] : M_Runs)
      for (long long at = 0; at < length; at += kPiece) {
        // A run need not be a multiple of kPiece: 2.5 MiB is read as 1, 1 and 0.5 MiB.
        long long const n = std::min<long long>(kPiece, length - at);
        if (::pread(fd, M_Buffer.data(), static_cast<size_t>(n), offset + at) != n)
          state.SkipWithError("read failed");
      }
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}

BENCHMARK(BM_HPlusReadFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlainPreadSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

MORVU_BENCHMARK_MAIN()
