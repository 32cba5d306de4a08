// Sequential sector transfers through SCSI::ReadSectors / WriteSectors to a
// 1 GB sparse disk image on the simulated bus, against plain large pread /
// pwrite of the same file: the bus path should reach at least half of it.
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
#include "file/scsi/SCSI.h"
#include "sim/machine/Machine.h"

namespace {

constexpr long long kImageBytes = 1LL << 30;
constexpr int kPieceBytes = 1 << 20;  // one call of the caller
std::string M_Image;
std::vector<unsigned char> M_Buffer(kPieceBytes, 0x5A);

void Start() {
  if (!M_Image.empty()) return;
  char dir[] = "/tmp/morvu-bench-scsi-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  M_Image = std::string(dir) + "/disk.img";
  sim::MachineConfig config;
  config.scsi[0] = {sim::MachineConfig::ScsiTarget::kDisk, M_Image, kImageBytes, "", {}};
  if (sim::Machine::Build(config) != B_OK) std::abort();
  RTXSemaphore::Init();
  theStorage = new Storage;
  SCSI::Init();
  std::atexit([] {
    SCSI::Quit();
    delete theStorage;
    theStorage = nullptr;
    sim::Machine::Teardown();
    std::filesystem::remove_all(std::filesystem::path(M_Image).parent_path());
  });
}

// Each write benchmark starts on a fresh sparse image, so both paths pay the
// same first allocation of the file's blocks.
void Fresh() {
  // Nor pay for the write-back of the pass before.
  ::sync();
  if (::truncate(M_Image.c_str(), 0) != 0 || ::truncate(M_Image.c_str(), kImageBytes) != 0)
    std::abort();
}

void BusPass(benchmark::State& state, bool write) {
  Start();
  if (write) Fresh();
  int const sectors = kPieceBytes / 512;
  for (auto _ : state) {
    for (long long at = 0; at < kImageBytes; at += kPieceBytes) {
      unsigned long const lba = static_cast<unsigned long>(at / 512);
      int const status = write ? SCSI::WriteSectors(0, M_Buffer.data(), lba, 512, sectors)
                               : SCSI::ReadSectors(0, M_Buffer.data(), lba, 512, sectors);
      if (status != 0) state.SkipWithError("transfer failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

void PlainPass(benchmark::State& state, bool write) {
  Start();
  if (write) Fresh();
  int fd = ::open(M_Image.c_str(), O_RDWR | O_CLOEXEC);
  for (auto _ : state) {
    for (long long at = 0; at < kImageBytes; at += kPieceBytes) {
      ssize_t const n = write ? ::pwrite(fd, M_Buffer.data(), kPieceBytes, at)
                              : ::pread(fd, M_Buffer.data(), kPieceBytes, at);
      if (n != kPieceBytes) state.SkipWithError("transfer failed");
    }
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

void BM_ScsiWriteSectors(benchmark::State& state) { BusPass(state, true); }
void BM_PlainPwrite(benchmark::State& state) { PlainPass(state, true); }
void BM_ScsiReadSectors(benchmark::State& state) { BusPass(state, false); }
void BM_PlainPread(benchmark::State& state) { PlainPass(state, false); }

// Reads follow the plain writes, so both read the same written image.
BENCHMARK(BM_ScsiWriteSectors)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlainPwrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScsiReadSectors)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

MORVU_BENCHMARK_MAIN()
