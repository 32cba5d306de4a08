// The backup of the audio files to the simulated tape drive: 24 tracks of
// a minute at 48 kHz 24-bit on a 32 KB-cluster FAT32 image, each written as
// a tar entry onto the tape image by the backup writer, against a plain
// copy of the same takes in the same run (read through the volume, written
// with write into one host file). Each round runs the copy and the backup
// one after the other, taking turns at going first; the rounds repeat
// (--rounds N, default 3) and the backup's speed over the copy's is given as
// min / median / max (goal: at least 0.9). Each side ends with the file it
// wrote flushed to the disk, and no other's. A backup that fails or leaves
// less than every take on the tape fails the program; so does a first
// backup whose takes GNU tar does not read back from the tape byte for byte.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "Drivers/storage/Storage.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "archiver/ArchiverTask.h"
#include "engine/QD6.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "sim/clock/ClockDriver.h"
#include "sim/scsi/ScsiTarget.h"
#include "bench/BenchAudioVolume.h"
#include "bench/BenchRounds.h"
#include "bench/BenchRuntime.h"
#include "tests/support/Bytes.h"
#include "tests/support/Process.h"
#include "tests/support/SimhTape.h"

namespace {

constexpr long long kImageBytes = 1LL << 30;
constexpr unsigned kId = 2;
constexpr unsigned kTape = 4;
constexpr int kSeconds = 60;
constexpr int kTracks = 24;
constexpr long kRate = 48000;

bench::BenchDisk M_Disk;

// The one volume and its audio folder.
class BenchEngine : public bench::OneVolumeEngine {
 public:
  int File2Volume(FileID) const override { return 0; }
  Directory* AudioDir(int v) const override { return v == 0 ? audio : nullptr; }
  Directory* audio = nullptr;
};
BenchEngine* M_Engine = nullptr;

// A take of bytes that differ from cluster to cluster.
void WriteTake(int t) {
  long long const cluster = M_Disk.volume->BytesPerCluster();
  long long const total = static_cast<long long>(kSeconds) * kRate * 3;
  unsigned x = 2654435761u * static_cast<unsigned>(t + 1);
  auto fill = [&](std::vector<unsigned char>& block, long long k) {
    for (unsigned char& b : block) {
      x = x * 1103515245u + 12345u;
      b = static_cast<unsigned char>(x >> 23);
    }
    return static_cast<int>(std::min(cluster, total - k * cluster));
  };
  bench::WriteClusters(M_Disk.volume, bench::TakeFileName(t), (total + cluster - 1) / cluster,
                       fill);
}

// A fresh 4 GB tape in the drive, found by the bus scan.
void LoadTape() {
  std::string const image = M_Disk.dir + "/backup.tap";
  std::filesystem::remove(image);
  std::filesystem::remove(sim::TapeTarget::PartitionPath(image));
  if (FILE* f = std::fopen(image.c_str(), "wb")) std::fclose(f);
  platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kTape));
  sim::ScsiTarget::Identity identity;
  identity.vendor = "SONY";
  identity.product = "SDX-700C";
  identity.type = 1;
  identity.removable = true;
  auto tape = std::make_shared<sim::TapeTarget>(identity, image, 4LL << 30);
  if (platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kTape), tape) != B_OK)
    std::abort();
}

void Start() {
  if (!M_Disk.Make("backup", "home")) return;
  bench::AutoAdvancingClock();
  if (!bench::StartRuntime(true)) std::abort();
  // The host adapter the tape drive is reached through.
  theStorage = new Storage;
  LoadTape();
  bench::StartVolumes(M_Disk.dir);
  if (SCSI::Device(kTape) == nullptr) std::abort();
  M_Engine = new BenchEngine;
  theQD6 = M_Engine;

  bench::MountFreshVolume(M_Disk, kId, kImageBytes, M_Engine);
  FileSystem::ByteRatio(3);
  for (int t = 0; t < kTracks; t++) WriteTake(t);
  M_Disk.volume->Update(1);
  DirMatch match;
  if (M_Disk.volume->InitFindFirst(&match, "\\AUDIO\\*.*", 0) != 0) std::abort();
  M_Engine->audio = match.Dir();
  M_Disk.volume->DeInitFindFirst(&match);
  if (M_Engine->audio == nullptr) std::abort();
}

bool M_Failed = false;

// A take's bytes as the volume holds them.
std::string TakeBytes(int t) {
  std::string out;
  std::vector<char> buffer(M_Disk.volume->BytesPerCluster());
  FileBuffer* f = nullptr;
  if (M_Disk.volume->FileOpen(&f, bench::TakeFileName(t).c_str(), 0, false, false) != 0) return out;
  for (int got = 0; f->Read(buffer.data(), static_cast<int>(buffer.size()), &got) == 0 && got > 0;)
    out.append(buffer.data(), static_cast<size_t>(got));
  M_Disk.volume->FileClose(f);
  return out;
}

// Whether GNU tar reads every take back from the tape's data as the volume
// holds it (the first backup's entries: GNU tar takes the first of a name).
bool TakesOnTheTape() {
  std::string const data = M_Disk.dir + "/data.tar";
  {
    std::string const stream = testsupport::TapeData(M_Disk.dir + "/backup.tap");
    if (FILE* f = std::fopen(data.c_str(), "wb")) {
      std::fwrite(stream.data(), 1, stream.size(), f);
      std::fclose(f);
    }
  }
  testsupport::ToolResult const list = testsupport::RunTool({"tar", "-tif", data});
  bool ok = list.status == 0;
  // The entries' names are the files' in lower case.
  std::string lower = list.out;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int t = 0; t < kTracks && ok; t++) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.snd", 0x100 + t);
    size_t const at = lower.find(name);
    size_t const start = list.out.rfind('\n', at) + 1;
    std::string const entry =
        at == std::string::npos ? "" : list.out.substr(start, at - start + std::strlen(name));
    std::string const out = M_Disk.dir + "/take.snd";
    testsupport::ToolResult const got =
        entry.empty()
            ? testsupport::ToolResult{}
            : testsupport::RunTool(
                  {"sh", "-c", "tar -xiOf '" + data + "' '" + entry + "' > '" + out + "'"});
    ok = got.status == 0 && testsupport::ReadAll(out) == TakeBytes(t);
    if (!ok) std::fprintf(stderr, "take %s not read back from the tape as it is\n", name);
    ::unlink(out.c_str());
  }
  ::unlink(data.c_str());
  return ok;
}

// Seconds for the backup writer's pass over the audio files; the bytes on
// the tape.
double BackupPass(benchmark::State& state, long long* bytes) {
  // Every take waits to be backed up.
  for (int i = 0; i < M_Engine->audio->EntryCount(); i++)
    if (DirEntry* e = M_Engine->audio->Entry(i); e != nullptr && !e->IsEmpty())
      e->Attributes(static_cast<unsigned char>(e->Attributes() | DirEntry::kArchive));
  // Each pass appends to the tape: what it wrote is what the tape grew by.
  std::error_code ec;
  auto const before = std::filesystem::file_size(M_Disk.dir + "/backup.tap", ec);
  long long const had = ec ? 0 : static_cast<long long>(before);
  ArchiverTask archiver;
  archiver.SaveVolume(M_Disk.volume);
  archiver.Device(static_cast<int>(kTape));
  auto const from = std::chrono::steady_clock::now();
  int const status = archiver.BackupAudio();
  bench::SyncFile(M_Disk.dir + "/backup.tap");
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - from;
  *bytes = static_cast<long long>(std::filesystem::file_size(M_Disk.dir + "/backup.tap")) - had;
  // Every take whole on the tape, or the figure means nothing.
  long long const takes = static_cast<long long>(kTracks) * kSeconds * kRate * 3;
  if (status != 0 || *bytes < takes) {
    std::fprintf(stderr, "backup: status %d, %lld bytes on the tape (%lld of takes)\n", status,
                 *bytes, takes);
    state.SkipWithError("backup failed");
    M_Failed = true;
  } else if (had == 0 && !TakesOnTheTape()) {
    state.SkipWithError("the tape does not hold the takes");
    M_Failed = true;
  }
  return took.count();
}

// Seconds for reading every take through the volume into one host file.
double CopyPass() {
  std::string const to = M_Disk.dir + "/copy.bin";
  std::vector<char> buffer(M_Disk.volume->BytesPerCluster());
  auto const start = std::chrono::steady_clock::now();
  int const out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (int t = 0; t < kTracks; t++) {
    FileBuffer* f = nullptr;
    if (M_Disk.volume->FileOpen(&f, bench::TakeFileName(t).c_str(), 0, false, false) != 0)
      std::abort();
    for (int got = 0;
         f->Read(buffer.data(), static_cast<int>(buffer.size()), &got) == 0 && got > 0;)
      if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) std::abort();
    M_Disk.volume->FileClose(f);
  }
  ::close(out);
  bench::SyncFile(to);
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
  ::unlink(to.c_str());
  return took.count();
}

struct Round {
  double backup = 0, copy = 0;
  long long bytes = 0;
};
std::vector<Round> M_Rounds;
int M_RoundCount = 3;

void BM_TapeBackup(benchmark::State& state) {
  Start();
  // The virtual clock runs on only while this thread waits too: else the
  // timer task would tick without pause beside both passes.
  platform::CountedScope counted;
  for (auto _ : state) {
    for (int r = 0; r < M_RoundCount && !M_Failed; ++r) {
      Round round;
      // The two take turns at going first: the second meets the first's
      // writes still going out to the disk.
      if (r % 2 == 0) {
        round.copy = CopyPass();
        round.backup = BackupPass(state, &round.bytes);
      } else {
        round.backup = BackupPass(state, &round.bytes);
        round.copy = CopyPass();
      }
      M_Rounds.push_back(round);
      std::printf(
          "round %d: backup %.2f s (%.0f MB more on the tape), copy %.2f s: %.2f of its speed\n",
          r + 1, round.backup, static_cast<double>(round.bytes) / (1 << 20), round.copy,
          round.copy / round.backup);
      std::fflush(stdout);
    }
  }
}

BENCHMARK(BM_TapeBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (int const status = bench::RunRounds(&argc, argv, &M_RoundCount, &M_Failed,
                                          "the backup did not put every take on the tape");
      status >= 0)
    return status;
  bench::PrintRatioSpread(
      "24 tracks of 60 s at 48 kHz 24-bit to tape, backup speed / plain copy (goal "
      ">= 0.9)",
      M_Rounds, [](Round const& r) { return r.copy / r.backup; });
  return 0;
}
