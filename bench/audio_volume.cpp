// Recording onto the audio volume: 24 tracks take audio-reserved clusters
// in turn, write them through the volume to a 2 GB sparse disk image and
// link them into their files, and the volume is updated at the end; the
// same amount written sequentially with plain pwrite in cluster-sized
// pieces is the yardstick. The audio volume should reach at least half of it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/SystemVolume.h"
#include "file/scsi/SCSI.h"
#include "platform/storage/HostPaths.h"
#include "bench/BenchAudioVolume.h"

namespace {

constexpr long long kImageBytes = 2LL << 30;
constexpr long long kWriteBytes = 1LL << 30;  // what each pass writes
constexpr unsigned kId = 2;
constexpr int kTracks = 24;
constexpr unsigned long kClusterBytes = 32768;

bench::BenchDisk M_Disk;
double M_VolumeRate = 0;  // bytes per second, best pass
double M_PlainRate = 0;

void Start() {
  if (!M_Disk.Make("avol", "")) return;
  RTXSemaphore::Init();
  bench::StartVolumes(M_Disk.dir);
}

// Both paths start on a fresh sparse image and do not pay for the
// write-back of the pass before.
void FreshImage(bool formatted) {
  ::sync();
  ::unlink(M_Disk.image.c_str());
  if (formatted) {
    bench::MakeFat32Image(M_Disk.image, kImageBytes);
  } else if (!sim::ImageTarget::CreateImage(M_Disk.image, kImageBytes)) {
    std::abort();
  }
}

Fat32Volume* MountVolume() {
  Fat32Volume* volume = bench::MountAudioVolume(kId, M_Disk.image);
  if (volume->BytesPerCluster() != kClusterBytes) std::abort();
  return volume;
}

// Both passes must have put their bytes into the image.
bool Written() {
  struct stat st = {};
  return ::stat(M_Disk.image.c_str(), &st) == 0 && st.st_blocks * 512LL >= kWriteBytes;
}

void Record(benchmark::State& state, Fat32Volume* volume) {
  std::vector<std::unique_ptr<AudioFile>> files;
  for (int t = 0; t < kTracks; ++t) {
    AudioFile* file =
        bench::NewAudioFile(volume, bench::AudioFileName(static_cast<unsigned>(t + 1)));
    if (file == nullptr) std::abort();
    files.emplace_back(file);
  }
  std::vector<unsigned char> audio(kClusterBytes, 0x5A);
  FAT* fat = volume->FAT();
  long long const clusters = kWriteBytes / static_cast<long long>(kClusterBytes);
  for (long long n = 0; n < clusters; ++n) {
    unsigned long unit = 0;
    unsigned long cluster = fat->GetRawAudioCluster(&unit, true);
    if (cluster == 0 || volume->WriteCluster(audio.data(), unit) != 0) {
      state.SkipWithError("cluster write failed");
      return;
    }
    int flags = RFATFile::kReserved;
    if (files[static_cast<size_t>(n % kTracks)]->AddCluster(&cluster, kClusterBytes, &flags) != 0) {
      state.SkipWithError("cluster link failed");
      return;
    }
  }
  if (volume->Update(1) != 0) state.SkipWithError("update failed");
}

// Seconds for one recording pass on a fresh formatted image.
double VolumePass(benchmark::State& state) {
  FreshImage(true);
  Fat32Volume* volume = MountVolume();
  auto const from = std::chrono::steady_clock::now();
  Record(state, volume);
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - from;
  if (!Written()) state.SkipWithError("image not written");
  volume->Unmount(1);
  return took.count();
}

// Seconds for the same bytes written with plain pwrite on a fresh image.
double PlainPass(benchmark::State& state) {
  std::vector<unsigned char> audio(kClusterBytes, 0x5A);
  FreshImage(false);
  int const fd = ::open(M_Disk.image.c_str(), O_RDWR | O_CLOEXEC);
  auto const from = std::chrono::steady_clock::now();
  for (long long at = 0; at < kWriteBytes; at += static_cast<long long>(kClusterBytes))
    if (::pwrite(fd, audio.data(), kClusterBytes, at) != static_cast<ssize_t>(kClusterBytes))
      state.SkipWithError("pwrite failed");
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - from;
  ::close(fd);
  if (!Written()) state.SkipWithError("image not written");
  return took.count();
}

// The two passes alternate, so both meet the same machine load; the best
// pass of each counts.
void BM_AudioVolumeAgainstPwrite(benchmark::State& state) {
  Start();
  for (auto _ : state) {
    double const plain = PlainPass(state);
    double const volume = VolumePass(state);
    M_PlainRate = std::max(M_PlainRate, static_cast<double>(kWriteBytes) / plain);
    M_VolumeRate = std::max(M_VolumeRate, static_cast<double>(kWriteBytes) / volume);
  }
  state.counters["volume_MBps"] = M_VolumeRate / 1e6;
  state.counters["pwrite_MBps"] = M_PlainRate / 1e6;
  state.counters["ratio"] = M_PlainRate > 0 ? M_VolumeRate / M_PlainRate : 0;
}

BENCHMARK(BM_AudioVolumeAgainstPwrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (int const status = bench::BenchmarkArguments(&argc, argv); status >= 0) return status;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (M_VolumeRate <= 0 || M_PlainRate <= 0) return 0;  // a filter left one out
  double const ratio = M_VolumeRate / M_PlainRate;
  std::printf("audio volume %.0f MB/s, plain pwrite %.0f MB/s: %.2f of plain (goal 0.50)\n",
              M_VolumeRate / 1e6, M_PlainRate / 1e6, ratio);
  return ratio >= 0.5 ? 0 : 1;
}
