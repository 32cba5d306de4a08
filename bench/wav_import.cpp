// The WAV import onto the audio volume: a 10-minute stereo 48 kHz 24-bit
// file made by sox, imported without conversion into two tracks of a
// 32 KB-cluster FAT32 image, against a plain copy of the same file with
// read and write; and a 10-minute stereo 44.1 kHz 16-bit file imported at
// 48 kHz 24-bit through libsamplerate, against sox converting the same file
// (its "rate -v"). Both pairs run in the same pass, one after the other.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "archiver/ArchiverTask.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/SystemVolume.h"
#include "file/scsi/SCSI.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "bench/BenchAudioVolume.h"

namespace {

constexpr long long kImageBytes = 3LL << 30;
constexpr unsigned kId = 2;
constexpr int kSeconds = 600;

std::string M_Dir;
std::string M_Image;
Fat32Volume* M_Volume = nullptr;

// New audio files in \AUDIO of the one volume.
class BenchEngine : public bench::OneVolumeEngine {
 public:
  AudioFile* GetNewFile(FileID* id, int, unsigned long, int, int) override {
    char name[32];
    std::snprintf(name, sizeof name, "\\AUDIO\\%08X.SND", ++next);
    if (M_Volume->CreateFile(name, 0) != 0) return nullptr;
    DirMatch m;
    if (M_Volume->InitFindFirst(&m, name, 0) != 0) return nullptr;
    DirEntry* e = m.FindFirst(0);
    if (e == nullptr) return nullptr;
    if (id != nullptr) *id = FileID(next);
    return new AudioFile(M_Volume, m.Dir(), e);
  }
  unsigned next = 0x100;
};

using bench::RunOrAbort;
BenchEngine* M_Engine = nullptr;

void Start() {
  if (!M_Dir.empty()) return;
  M_Dir = bench::MakeBenchFolder("import", "home/import");
  M_Image = M_Dir + "/disk.img";
  // The archiver's pauses pass at once; the figures are wall-clock time.
  platform::Clock::Get().SetVirtual();
  platform::Clock::Get().SetAutoAdvance(true);
  RTXSemaphore::Init();
  RTXEvent::Init();
  RTXQueue::Init();
  RTXTask::Init();
  SCSI::Init();
  FileSystem::Init();
  M_Engine = new BenchEngine;
  theQD6 = M_Engine;
  std::string const folder = M_Dir + "/boot/home/import/";
  RunOrAbort("sox -n -r 48000 -b 24 -c 2 '" + folder + "native.wav' synth " +
             std::to_string(kSeconds) + " sine 300-3000 vol 0.7");
  RunOrAbort("sox -n -r 44100 -b 16 -c 2 '" + folder + "cd.wav' synth " + std::to_string(kSeconds) +
             " sine 300-3000 vol 0.7");
  std::atexit([] {
    FileSystem::Quit();
    SCSI::Quit();
    std::filesystem::remove_all(M_Dir);
  });
}

void FreshVolume() {
  ::sync();
  ::unlink(M_Image.c_str());
  bench::MakeFat32Image(M_Image, kImageBytes);
  M_Volume = bench::MountAudioVolume(kId, M_Image);
  M_Engine->volume = M_Volume;
}

// Seconds for the import of one file onto tracks 1 and 2.
double ImportPass(benchmark::State& state, char const* name, int rate, int bits) {
  FreshVolume();
  FileSystem::ByteRatio(bits / 8);
  ArchiverTask archiver;
  archiver.Device(FileSystem::kNumSCSI + 2);
  archiver.ArchiveFolderPath("/boot/home/import");
  archiver.InitDirs();
  std::string copy = name;
  int track = 0;
  auto const from = std::chrono::steady_clock::now();
  int status = archiver.AddFile(copy.data(), &track, rate, bits, 0);
  if (status == 0) status = archiver.StartImport();
  if (status == 0) status = archiver.StartFileImport();
  if (status == 0) status = M_Volume->Update(1);
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - from;
  if (status != 0) state.SkipWithError("import failed");
  M_Volume->Unmount(1);
  return took.count();
}

// Seconds for copying the file with read and write.
double CopyPass(char const* name) {
  std::string const from = M_Dir + "/boot/home/import/" + name;
  std::string const to = M_Dir + "/copy.wav";
  ::unlink(to.c_str());
  std::vector<char> buffer(1 << 20);
  auto const start = std::chrono::steady_clock::now();
  int const in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int const out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
    if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) std::abort();
  ::close(in);
  ::close(out);
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
  ::unlink(to.c_str());
  return took.count();
}

// Seconds for sox converting the file as the import does.
double SoxPass(char const* name) {
  std::string const from = M_Dir + "/boot/home/import/" + name;
  std::string const to = M_Dir + "/sox.wav";
  auto const start = std::chrono::steady_clock::now();
  RunOrAbort("sox '" + from + "' -b 24 '" + to + "' rate -v 48000");
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
  ::unlink(to.c_str());
  return took.count();
}

double M_Import = 0, M_Copy = 0, M_Convert = 0, M_Sox = 0;

void BM_WavImport(benchmark::State& state) {
  Start();
  for (auto _ : state) {
    M_Copy = CopyPass("native.wav");
    M_Import = ImportPass(state, "native.wav", 48000, 24);
    M_Sox = SoxPass("cd.wav");
    M_Convert = ImportPass(state, "cd.wav", 48000, 24);
  }
  state.counters["import_s"] = M_Import;
  state.counters["copy_s"] = M_Copy;
  state.counters["convert_s"] = M_Convert;
  state.counters["sox_s"] = M_Sox;
}

BENCHMARK(BM_WavImport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (int const status = bench::BenchmarkArguments(&argc, argv); status >= 0) return status;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (M_Import <= 0) return 0;
  std::printf("10 min stereo 48 kHz 24-bit: import %.2f s, plain copy %.2f s (%.1fx)\n", M_Import,
              M_Copy, M_Copy > 0 ? M_Import / M_Copy : 0);
  std::printf("10 min stereo 44.1 kHz to 48 kHz 24-bit: import %.2f s, sox %.2f s (%.2fx)\n",
              M_Convert, M_Sox, M_Sox > 0 ? M_Convert / M_Sox : 0);
  return 0;
}
