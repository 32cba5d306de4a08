// The project export from the audio volume: 24 tracks of two minutes at
// 48 kHz 24-bit on a 32 KB-cluster FAT32 image, exported without conversion
// as 24 WAV files into a host folder, against a plain copy of the same takes
// (read through the volume, written with write); and the audio-CD export of
// a pair of those tracks (48 kHz 24-bit to 44.1 kHz 16-bit through
// libsamplerate with dither), against a plain libsndfile + libsamplerate
// program converting the same pair with the same converter (sox's "rate
// -v" beside it for reference). Every round runs each baseline and the
// export it stands for one after the other; the rounds repeat (--rounds N,
// default 3) and each round's ratios are given as min / median / max
// (goals: export at least 0.8 of the copy's speed, the audio-CD export at
// most 1.25 of the plain program's time). Each side ends with the files it
// wrote flushed to the disk, and no other's. An export that fails, or whose
// files libsndfile does not read back at the takes' length, fails the
// program; so do plain WAV files whose samples are not their takes', and an
// audio-CD pair whose level is not the takes' (its dither makes it differ
// sample by sample).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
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
#include "RTXTimer.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/SystemVolume.h"
#include "file/scsi/SCSI.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "sim/clock/ClockDriver.h"
#include "archiver/ArchiverSoundIO.h"
#include "bench/BenchAudioVolume.h"
#include "bench/BenchRounds.h"
#include "bench/BenchRuntime.h"

namespace {

constexpr long long kImageBytes = 3LL << 30;
constexpr unsigned kId = 2;
constexpr int kSeconds = 120;
constexpr int kTracks = 24;
constexpr long kRate = 48000;

bench::BenchDisk M_Disk;

// The takes of the one volume.
class BenchEngine : public bench::OneVolumeEngine {
 public:
  int File2Volume(FileID) const override { return 0; }
};

using bench::RunOrAbort;

// Sample s of track t's take: a tone of its own a track.
long TakeSample(int t, long s) {
  return std::lround(0.7 * 8388607.0 * std::sin(2 * M_PI * (300.0 + 40 * t) * s / kRate));
}

// A take of a tone a track, whole 24-bit samples to a cluster.
void WriteTake(int t, std::vector<unsigned char>* pair) {
  unsigned long const cluster = M_Disk.volume->BytesPerCluster();
  long const spc = static_cast<long>(cluster / 3);
  long const total = kSeconds * kRate;
  auto fill = [&](std::vector<unsigned char>& block, long long k) {
    long const at = static_cast<long>(k) * spc;
    long const n = std::min<long>(spc, total - at);
    for (long i = 0; i < n; i++) {
      long const s = at + i;
      long const v = TakeSample(t, s);
      for (int b = 0; b < 3; b++)
        block[static_cast<size_t>(i * 3 + b)] = static_cast<unsigned char>(v >> (8 * b));
      if (pair != nullptr && t < 2)
        for (int b = 0; b < 3; b++)
          (*pair)[static_cast<size_t>((s * 2 + t) * 3 + b)] =
              static_cast<unsigned char>(v >> (8 * b));
    }
    return static_cast<int>(cluster);
  };
  bench::WriteClusters(M_Disk.volume, bench::TakeFileName(t), (total + spc - 1) / spc, fill);
}

Controller* M_Controller = nullptr;
std::unique_ptr<Grafix> M_Grafix;

void Start() {
  if (!M_Disk.Make("export", "home/export")) return;
  // The archiver's pauses pass at once.
  bench::AutoAdvancingClock();
  if (!bench::StartRuntime(true)) std::abort();
  bench::StartVolumes(M_Disk.dir);
  M_Grafix = std::make_unique<Grafix>();
  auto* engine = new BenchEngine;
  theQD6 = engine;
  M_Controller = new Controller;

  bench::MountFreshVolume(M_Disk, kId, kImageBytes, engine);
  if (M_Disk.volume->CreateDir("\\BACKUP", 0, false) != 0) std::abort();
  FileSystem::ByteRatio(3);

  // The takes, the pair as a WAV file for sox, and the project over them.
  std::vector<unsigned char> pair(static_cast<size_t>(kSeconds * kRate) * 6);
  for (int t = 0; t < kTracks; t++) WriteTake(t, &pair);
  std::string const raw = M_Disk.dir + "/pair.raw";
  if (FILE* f = std::fopen(raw.c_str(), "wb")) {
    std::fwrite(pair.data(), 1, pair.size(), f);
    std::fclose(f);
  }
  RunOrAbort("sox -t raw -r 48000 -e signed -b 24 -c 2 -L '" + raw + "' '" + M_Disk.dir +
             "/pair.wav'");
  ::unlink(raw.c_str());
  Song song(SampleNumber(0), 0, "");
  song.SampleRate(kRate);
  song.AudioFormat(2);
  for (int t = 0; t < kTracks; t++)
    song.RegionList(t)->AddTail(new Region(SampleNumber::ZeroBias(), FileID(0x100 + t),
                                           SampleNumber(0), SampleNumber(kSeconds * kRate)),
                                1);
  if (M_SaveSong(&song, M_Disk.volume, "\\BACKUP\\PROJ01.TXT", Song::kFileTracks, 0, 1, 99) != 0)
    std::abort();
  M_Disk.volume->Update(1);
}

bool M_Failed = false;

// Whether a file the export left holds its take: a plain WAV file the
// samples of one take (found by its first samples) exactly, an audio-CD
// pair each channel at the takes' level within a tenth of a dB.
bool SamplesRight(SNDFILE* f, SF_INFO const& info, int type) {
  std::vector<int> v(static_cast<size_t>(info.frames * info.channels));
  if (sf_readf_int(f, v.data(), info.frames) != info.frames) return false;
  if (type == 2) {
    double const want = 0.7 / std::sqrt(2.0);
    for (int c = 0; c < info.channels; ++c) {
      double sum = 0;
      for (size_t i = static_cast<size_t>(c); i < v.size(); i += static_cast<size_t>(info.channels))
        sum += std::pow(v[i] / 2147483648.0, 2);
      double const rms = std::sqrt(sum / static_cast<double>(info.frames));
      if (std::fabs(20 * std::log10(rms / want)) > 0.1) return false;
    }
    return true;
  }
  if (info.channels != 1 || info.frames != kSeconds * kRate) return false;
  for (int t = 0; t < kTracks; ++t) {
    bool same = true;
    for (long s = 0; s < info.frames && same; ++s)
      same = v[static_cast<size_t>(s)] == static_cast<int>(TakeSample(t, s) * 256);
    if (same) return true;
  }
  return false;
}

// The WAV files the export left, read back by libsndfile: how many, and
// whether each has the channels, rate and length of the takes it holds.
bool ExportedWhole(int type) {
  int files = 0;
  bool whole = true;
  std::error_code ec;
  for (auto const& entry :
       std::filesystem::recursive_directory_iterator(M_Disk.dir + "/boot/home/export", ec)) {
    if (!entry.is_regular_file()) continue;
    SF_INFO info{};
    SNDFILE* f = sf_open(entry.path().c_str(), SFM_READ, &info);
    if (f == nullptr) {
      whole = false;
      continue;
    }
    bool const samples = SamplesRight(f, info, type);
    sf_close(f);
    if (!samples) {
      std::fprintf(stderr, "%s: not the samples of its take\n", entry.path().c_str());
      whole = false;
    }
    ++files;
    long long const rate = type == 2 ? 44100 : kRate;
    long long const frames = kSeconds * rate;
    if (info.samplerate != rate || std::llabs(info.frames - frames) > rate / 100 ||
        (type == 2 && info.channels != 2)) {
      std::fprintf(stderr, "%s: %d channels at %d Hz, %lld frames\n", entry.path().c_str(),
                   info.channels, info.samplerate, static_cast<long long>(info.frames));
      whole = false;
    }
  }
  int const want = type == 2 ? 1 : kTracks;
  if (files != want)
    std::fprintf(stderr, "export type %d: %d files, %d wanted\n", type, files, want);
  return whole && files == want;
}

// Seconds for the export of project 1 by the preferences' export type.
double ExportPass(benchmark::State& state, int type) {
  std::filesystem::remove_all(M_Disk.dir + "/boot/home/export");
  std::filesystem::create_directories(M_Disk.dir + "/boot/home/export");
  Prefs* prefs = M_Controller->Prefs();
  prefs->ExportType(type);
  prefs->ExportLeft(0);
  prefs->ExportRight(1);
  prefs->FileNameFormat(0);
  prefs->RateConvertMode(2);
  M_Controller->ArchiveFileName("CD.WAV");
  M_Controller->ArchiveDirName("");
  ArchiverTask archiver;
  archiver.Device(FileSystem::kNumSCSI + 2);
  archiver.ArchiveFolderPath("/boot/home/export");
  archiver.InitDirs();
  archiver.ProjectNumber(1);
  archiver.TimeRange(Archiver::kAll);
  archiver.ArchiveTracks(Archiver::LogMask::AllTracks());
  auto const from = std::chrono::steady_clock::now();
  int const status = archiver.StartProjectExport();
  std::error_code ec;
  for (auto const& entry :
       std::filesystem::recursive_directory_iterator(M_Disk.dir + "/boot/home/export", ec))
    if (entry.is_regular_file()) bench::SyncFile(entry.path());
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - from;
  if (status != 0 || !ExportedWhole(type)) {
    state.SkipWithError("export failed");
    M_Failed = true;
  }
  return took.count();
}

// Seconds for reading every take through the volume and writing it to a
// host file of its own, as the export leaves them, each flushed to the disk
// as the export's are.
double CopyPass() {
  std::vector<char> buffer(M_Disk.volume->BytesPerCluster() * 8);
  auto const start = std::chrono::steady_clock::now();
  for (int t = 0; t < kTracks; t++) {
    FileBuffer* f = nullptr;
    if (M_Disk.volume->FileOpen(&f, bench::TakeFileName(t).c_str(), 0, false, false) != 0)
      std::abort();
    std::string const to = M_Disk.dir + "/copy" + std::to_string(t) + ".snd";
    int const out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) std::abort();
    for (int got = 0;
         f->Read(buffer.data(), static_cast<int>(buffer.size()), &got) == 0 && got > 0;)
      if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) std::abort();
    ::close(out);
    M_Disk.volume->FileClose(f);
  }
  for (int t = 0; t < kTracks; t++)
    bench::SyncFile(M_Disk.dir + "/copy" + std::to_string(t) + ".snd");
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
  for (int t = 0; t < kTracks; t++)
    ::unlink((M_Disk.dir + "/copy" + std::to_string(t) + ".snd").c_str());
  return took.count();
}

// Seconds for sox converting the pair as the audio-CD export does.
double SoxPass() {
  return bench::SoxConvert(M_Disk.dir + "/pair.wav", M_Disk.dir + "/sox.wav", 44100, 16);
}

// Seconds for a plain program doing the audio-CD export's conversion of the
// pair: libsndfile reads it, libsamplerate converts it with the export's
// converter, libsndfile writes it as 44.1 kHz 16-bit.
double PlainConvertPass() {
  return bench::PlainConvert(M_Disk.dir + "/pair.wav", M_Disk.dir + "/plain.wav", 44100,
                             SF_FORMAT_WAV | SF_FORMAT_PCM_16, archiver::ConverterType(2));
}

struct Round {
  double exported = 0, copy = 0, convert = 0, plain = 0, sox = 0;
};
std::vector<Round> M_Rounds;
int M_RoundCount = 3;

void BM_WavExport(benchmark::State& state) {
  Start();
  // The virtual clock runs on only while this thread waits too: else the
  // timer task would tick without pause beside both passes.
  platform::CountedScope counted;
  for (auto _ : state) {
    for (int r = 0; r < M_RoundCount && !M_Failed; ++r) {
      Round round;
      round.copy = CopyPass();
      round.exported = ExportPass(state, 0);
      round.plain = PlainConvertPass();
      round.convert = ExportPass(state, 2);
      round.sox = SoxPass();
      M_Rounds.push_back(round);
      std::printf(
          "round %d: export %.2f s, copy %.2f s (%.2f of its speed); audio CD %.2f s, plain "
          "libsamplerate %.2f s (%.2fx its time), sox %.2f s\n",
          r + 1, round.exported, round.copy, round.copy / round.exported, round.convert,
          round.plain, round.convert / round.plain, round.sox);
      std::fflush(stdout);
    }
  }
}

BENCHMARK(BM_WavExport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (int const status = bench::RunRounds(&argc, argv, &M_RoundCount, &M_Failed,
                                          "an export did not leave whole files");
      status >= 0)
    return status;
  bench::PrintRatioSpread(
      "24 tracks of 2 min at 48 kHz 24-bit, export speed / plain copy (goal >= 0.8)", M_Rounds,
      [](Round const& r) { return r.copy / r.exported; });
  bench::PrintRatioSpread(
      "a pair of 2 min to 44.1 kHz 16-bit, audio-CD export time / plain libsamplerate (goal "
      "<= 1.25)",
      M_Rounds, [](Round const& r) { return r.convert / r.plain; });
  return 0;
}
