// The WAV import onto the audio volume: a 10-minute stereo 48 kHz 24-bit
// file made by sox, imported without conversion into two tracks of a
// 32 KB-cluster FAT32 image, against a plain copy of the same file with
// read and write (goal: at least 0.8 of its speed); and a 10-minute stereo
// 44.1 kHz 16-bit file imported at 48 kHz 24-bit through libsamplerate,
// against a plain libsndfile + libsamplerate program converting the same
// file to a 48 kHz 24-bit WAV with the same converter (goal: at most 1.25 of
// its time; sox's "rate -v" beside it for reference). Every round runs each
// baseline and the import it stands for one after the other; the rounds
// repeat (--rounds N, default 3) and the ratios of each round are given as
// min / median / max. Each side ends with its written file flushed to the
// disk (the import's image, the copy, the plain program's output). An import
// that fails, or leaves tracks 1 and 2 without the file's length, fails the
// program; so does a native import whose tracks, read back from the image
// by mtools, are not the file's channels sample for sample (checked in the
// first round).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "archiver/ArchiverSoundIO.h"
#include "archiver/ArchiverSettings.h"
#include "bench/BenchAudioVolume.h"
#include "bench/BenchRounds.h"
#include "bench/BenchRuntime.h"
#include "tests/support/DiskImage.h"

namespace {

constexpr long long kImageBytes = 3LL << 30;
constexpr unsigned kId = 2;
constexpr int kSeconds = 600;

bench::BenchDisk M_Disk;

// New audio files in \AUDIO of the one volume.
class BenchEngine : public bench::OneVolumeEngine {
 public:
  AudioFile* GetNewFile(FileID* id, int, unsigned long, int, int) override {
    AudioFile* file = bench::NewAudioFile(M_Disk.volume, bench::AudioFileName(++next));
    if (file != nullptr && id != nullptr) *id = FileID(next);
    return file;
  }
  unsigned next = 0x100;
};

using bench::RunOrAbort;
BenchEngine* M_Engine = nullptr;

void Start() {
  if (!M_Disk.Make("import", "home/import")) return;
  // The archiver's pauses pass at once.
  bench::AutoAdvancingClock();
  bench::StartRuntime(false);
  bench::StartVolumes(M_Disk.dir);
  M_Engine = new BenchEngine;
  theQD6 = M_Engine;
  std::string const folder = M_Disk.dir + "/boot/home/import/";
  // Two different channels, so a track given the other's audio shows.
  RunOrAbort("sox -n -r 48000 -b 24 -c 2 '" + folder + "native.wav' synth " +
             std::to_string(kSeconds) + " sine 300-3000 sine 3000-300 vol 0.7");
  RunOrAbort("sox -n -r 44100 -b 16 -c 2 '" + folder + "cd.wav' synth " + std::to_string(kSeconds) +
             " sine 300-3000 vol 0.7");
}

void FreshVolume() {
  ::sync();
  ::unlink(M_Disk.image.c_str());
  bench::MountFreshVolume(M_Disk, kId, kImageBytes, M_Engine);
}

bool M_Failed = false;

// The bytes of the audio files this pass made (from \\AUDIO\\ first + 1 on).
unsigned long long ImportedBytes(unsigned first, unsigned last) {
  unsigned long long bytes = 0;
  for (unsigned n = first + 1; n <= last; ++n) {
    DirMatch m;
    if (M_Disk.volume->InitFindFirst(&m, bench::AudioFileName(n).c_str(), 0) != 0) continue;
    if (DirEntry* e = m.FindFirst(0)) bytes += e->Size();
  }
  return bytes;
}

std::string ReadWhole(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether the audio files \AUDIO\first+1 and first+2 of the image, read by
// mtools, hold channel 1 and channel 2 of the 24-bit file as sox reads it:
// each cluster holds whole samples, the bytes past them unused.
bool TracksHoldTheChannels(std::string const& file, unsigned first) {
  size_t const cluster = 64 * 512, used = cluster / 3 * 3;
  for (unsigned channel = 1; channel <= 2; ++channel) {
    char name[32];
    std::snprintf(name, sizeof name, "AUDIO/%08X.SND", first + channel);
    std::string const out = M_Disk.dir + "/track.raw", want = M_Disk.dir + "/channel.raw";
    testsupport::ToolResult const copied =
        testsupport::Mtools({"mcopy", "-n", "-i", testsupport::MtoolsImage(M_Disk.image),
                             std::string("::") + name, out});
    if (copied.status != 0) {
      std::fprintf(stderr, "mcopy %s: %s\n", name, copied.out.c_str());
      return false;
    }
    RunOrAbort("sox '" + file + "' -t raw -e signed -b 24 '" + want + "' remix " +
               std::to_string(channel));
    std::string const raw = ReadWhole(out), expected = ReadWhole(want);
    ::unlink(out.c_str());
    ::unlink(want.c_str());
    std::string samples;
    for (size_t at = 0; at < raw.size(); at += cluster)
      samples.append(raw, at, std::min(used, raw.size() - at));
    samples.resize(std::min(samples.size(), expected.size()));
    if (expected.empty() || samples != expected) {
      std::fprintf(stderr, "track %u does not hold channel %u of %s sample for sample\n", channel,
                   channel, file.c_str());
      return false;
    }
  }
  return true;
}

// Seconds for the import of one file onto tracks 1 and 2; with check, its
// tracks are compared with the file's channels.
double ImportPass(benchmark::State& state, char const* name, int rate, int bits,
                  bool check = false) {
  FreshVolume();
  FileSystem::ByteRatio(bits / 8);
  ArchiverTask archiver;
  archiver.Device(FileSystem::kNumSCSI + 2);
  archiver.ArchiveFolderPath("/boot/home/import");
  archiver.InitDirs();
  std::string copy = name;
  int track = 0;
  unsigned const first = M_Engine->next;
  auto const from = std::chrono::steady_clock::now();
  int status = archiver.AddFile(copy.data(), &track, rate, bits, 0);
  if (status == 0) status = archiver.StartImport();
  if (status == 0) status = archiver.StartFileImport();
  if (status == 0) status = M_Disk.volume->Update(1);
  if (status == 0) bench::SyncFile(M_Disk.image);
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - from;
  // Both tracks hold the whole file: ten minutes at 48 kHz, 3 bytes a sample.
  unsigned long long const want = 2ULL * kSeconds * 48000 * 3;
  unsigned long long const got = status == 0 ? ImportedBytes(first, M_Engine->next) : 0;
  if (status != 0 || got < want) {
    std::fprintf(stderr, "import of %s: status %d, %llu bytes of audio (%llu wanted)\n", name,
                 status, got, want);
    state.SkipWithError("import failed");
    M_Failed = true;
  } else if (check && !TracksHoldTheChannels(M_Disk.dir + "/boot/home/import/" + name, first)) {
    state.SkipWithError("the import's samples differ from the file's");
    M_Failed = true;
  }
  M_Disk.volume->Unmount(1);
  return took.count();
}

// Seconds for copying the file with read and write.
double CopyPass(char const* name) {
  std::string const from = M_Disk.dir + "/boot/home/import/" + name;
  std::string const to = M_Disk.dir + "/copy.wav";
  ::unlink(to.c_str());
  std::vector<char> buffer(1 << 20);
  auto const start = std::chrono::steady_clock::now();
  int const in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int const out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
    if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) std::abort();
  ::close(in);
  ::close(out);
  bench::SyncFile(to);
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
  ::unlink(to.c_str());
  return took.count();
}

// Seconds for sox converting the file as the import does.
double SoxPass(char const* name) {
  return bench::SoxConvert(M_Disk.dir + "/boot/home/import/" + name, M_Disk.dir + "/sox.wav", 48000,
                           24);
}

// Seconds for a plain program converting the file as the import does:
// libsndfile reads it, libsamplerate converts it with the import's own
// converter, libsndfile writes a 48 kHz 24-bit WAV.
double PlainConvertPass(char const* name) {
  int const type = archiver::ConverterType(
      archiver::ThePrefs() != nullptr ? archiver::ThePrefs()->RateConvertMode() : 0);
  return bench::PlainConvert(M_Disk.dir + "/boot/home/import/" + name, M_Disk.dir + "/plain.wav",
                             48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, type);
}

struct Round {
  double import = 0, copy = 0, convert = 0, plain = 0, sox = 0;
};
std::vector<Round> M_Rounds;
int M_RoundCount = 3;
void BM_WavImport(benchmark::State& state) {
  Start();
  for (auto _ : state) {
    for (int r = 0; r < M_RoundCount && !M_Failed; ++r) {
      Round round;
      round.copy = CopyPass("native.wav");
      round.import = ImportPass(state, "native.wav", 48000, 24, r == 0);
      round.plain = PlainConvertPass("cd.wav");
      round.convert = ImportPass(state, "cd.wav", 48000, 24);
      round.sox = SoxPass("cd.wav");
      M_Rounds.push_back(round);
      std::printf(
          "round %d: import %.2f s, copy %.2f s (%.2f of its speed); convert %.2f s, plain "
          "libsamplerate %.2f s (%.2fx its time), sox %.2f s\n",
          r + 1, round.import, round.copy, round.copy / round.import, round.convert, round.plain,
          round.convert / round.plain, round.sox);
      std::fflush(stdout);
    }
  }
}

BENCHMARK(BM_WavImport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (int const status =
          bench::RunRounds(&argc, argv, &M_RoundCount, &M_Failed,
                           "an import did not bring the whole file onto the tracks as it is");
      status >= 0)
    return status;
  bench::PrintRatioSpread("10 min stereo 48 kHz 24-bit, import speed / plain copy (goal >= 0.8)",
                          M_Rounds, [](Round const& r) { return r.copy / r.import; });
  bench::PrintRatioSpread(
      "10 min stereo 44.1 to 48 kHz, import time / plain libsamplerate (goal <= 1.25)", M_Rounds,
      [](Round const& r) { return r.convert / r.plain; });
  return 0;
}
