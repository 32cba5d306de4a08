// The main road's speed on the simulated machine, in one run:
//  1. 48 tracks at 96 kHz recorded onto a disk image and played back from
//     it, through the board driver and the simulated boards' own SCSI
//     channel, in free-running Virtual time: seconds of audio per second of
//     CPU (goal: at least 20 times real time, on one core);
//  2. cluster writes to a disk image through the driver against plain
//     sequential pwrite of the same amount to a file beside it, in CPU
//     time (goal: at least 0.8 of its speed);
//  3. the timer task's tick lateness in Real time while 48 tracks record
//     (goal: p99 under 1 ms);
//  4. the whole program (engine, record and play streams, audio volume)
//     recording and playing 24 tracks at 48 kHz from the front panel in Real
//     time: seconds of audio per second of the process's CPU; then again
//     with the waveform display on (/GFXWAVE), for its memory after a take.
//
// The recorder's own path at 48 tracks and 96 kHz (controller, engine,
// record and play streams, audio volumes) in Virtual time is measured by
// bench_record_engine.
//
//   bench_main_road [--seconds N] [--phase 1|2|3|4]
//   (N: audio seconds of phase 1, real seconds of phase 3; default 10)
//   MORVU_BENCH_LOG=FILE keeps the program's log up to its main screen
//   (time-stamped lines: where its start-up waits); MORVU_BENCH_MACHINE=FILE
//   runs phase 4 on that machine.ini instead of the default one.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRuntime.h"
#include "Drivers/t31lib/T31.h"
#include "RTXTimer.h"
#include "platform/kernel/Clock.h"
#include "sim/clock/ClockDriver.h"
#include "sim/machine/Machine.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "tests/e2e/AudioDisk.h"
#include "tests/e2e/Recorder.h"

namespace {

constexpr int kTracks = 48;
constexpr uint32_t kRate = 96000;
constexpr uint32_t kSamplesPerCluster = 16384;  // the simulated board's
// Two disk groups as the recorder spans its disks: tracks 1-24 on the disk
// at SCSI id 1, tracks 25-48 on the disk at id 2 (a group's free clusters
// go to every board, so a group never spans the boards).
constexpr unsigned kDisk = 1;
constexpr unsigned long kClusterBytes = sim::t31::ClusterStore::kClusterBytes;
constexpr unsigned kSectorsPerCluster = sim::t31::ClusterStore::kSectorsPerCluster;

using bench::CpuSeconds;
using bench::WallSeconds;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What the driver reports: recorded clusters by track, in order; the next
// free cluster to hand out; each track's next play list.
struct Run {
  std::vector<std::vector<Playlist>> recorded{kTracks};
  std::vector<size_t> nextList = std::vector<size_t>(kTracks, 0);
  unsigned long nextFree[3] = {16, 16, 16};
  int errors = 0;
  bool playing = false;
} gRun;

void GiveClusters(unsigned char group) {
  if (group < kDisk || group > kDisk + 1) return;
  ClusterID free[64];
  for (auto& c : free) c = ClusterID(group, gRun.nextFree[group]++);
  theJR37->MoreClusters(group, free, 0);
}
void OnDone(unsigned char) {}
void OnMoreClusters(unsigned char group) { GiveClusters(group); }
void OnRecorded(unsigned char track, Playlist* entry) {
  if (track < kTracks && !entry->IsSilent()) gRun.recorded[track].push_back(*entry);
}
void OnError(unsigned char c) {
  ++gRun.errors;
  if (getenv("DBG")) fprintf(stderr, "error %d\n", c);
}
// Four play lists at a time from what the track recorded.
void OnMoreLists(unsigned char track, unsigned char) {
  if (!gRun.playing || track >= kTracks) return;
  auto const& lists = gRun.recorded[track];
  Playlist next[4];
  for (auto& p : next) {
    size_t const i = gRun.nextList[track]++;
    p = i < lists.size() ? lists[i] : Playlist(ClusterID(), 0, kSamplesPerCluster);
  }
  theJR37->MorePlaylists(track, next, 0);
}

uint64_t Moved() {
  uint64_t n = 0;
  for (int b = 0; b < 2; ++b)
    if (auto board = sim::t31::InstalledBoard(b)) n += board->SamplesMoved();
  return n;
}
uint64_t Underruns() {
  uint64_t n = 0;
  for (int b = 0; b < 2; ++b)
    if (auto board = sim::t31::InstalledBoard(b)) n += board->Underruns();
  return n;
}

bool BuildMachine(std::string const& root, long long diskBytes) {
  sim::MachineConfig config;
  config.board.cards = 2;
  config.board.preloaded = true;
  config.board.rate = kRate;
  config.board.input = "counter";
  config.board.output = "null";
  for (unsigned id : {kDisk, kDisk + 1})
    config.scsi[id] = {sim::MachineConfig::ScsiTarget::kDisk,
                       root + "/disks/audio" + std::to_string(id) + ".img",
                       diskBytes,
                       "",
                       {}};
  std::string error;
  if (sim::Machine::Build(config, &error) != B_OK) {
    std::fprintf(stderr, "machine: %s\n", error.c_str());
    return false;
  }
  T31::Create();
  theJR37->InstallCallbackFunctions(&OnDone, &OnMoreLists, &OnMoreClusters, &OnRecorded, &OnError);
  if (theJR37->Initialize() != 0) {
    std::fprintf(stderr, "the board driver did not come up\n");
    return false;
  }
  return true;
}

void EndMachine() {
  theJR37->Shutdown();
  delete theJR37;
  theJR37 = nullptr;
  sim::Machine::Teardown();
}

// Starts recording every track onto the disk from sample 0.
void StartRecording() {
  gRun = Run{};
  theJR37->GroupTracks(0, T31Mask(), 1);
  theJR37->GroupTracks(kDisk, T31Mask(0xFFFFFF, 0), 0);
  theJR37->GroupTracks(kDisk + 1, T31Mask(0, 0xFFFFFF), 0);
  GiveClusters(kDisk);
  GiveClusters(kDisk + 1);
  theJR37->Arm(SampleNumber(0), T31Mask::AllTracks(), T31Mask(), T31Mask());
  theJR37->ReadCommandBuffer();
  theJR37->Go(0xFFFFFFFF);
}

// Phase 1: record, then play what was recorded, in Virtual time.
bool RecordAndPlay(std::string const& root, int seconds) {
  bench::AutoAdvancingClock();
  platform::CountedScope counted;
  if (!BuildMachine(root, 8LL << 30)) return false;
  constexpr bigtime_t kStep = 6874;  // two runtime ticks: how often the engine reads the board
  bigtime_t const span = static_cast<bigtime_t>(seconds) * 1000000;

  StartRecording();
  double cpu0 = CpuSeconds(), wall0 = WallSeconds();
  for (bigtime_t t = 0; t < span; t += kStep) {
    platform::Clock::Get().Step(kStep);
    theJR37->ReadCommandBuffer();
  }
  theJR37->Pause(SampleNumber::Immediate());
  theJR37->ReadCommandBuffer();
  double const recordCpu = CpuSeconds() - cpu0, recordWall = WallSeconds() - wall0;
  int const recordErrors = gRun.errors;
  size_t clusters = 0;
  for (auto const& lists : gRun.recorded) clusters += lists.size();
  if (getenv("DBG")) {
    std::map<uint32_t, int> uses;
    for (auto const& lists : gRun.recorded)
      for (auto const& p : lists) ++uses[p.Cluster().ID()];
    int dup = 0;
    for (auto const& [id, n] : uses) dup += n > 1;
    fprintf(stderr, "distinct clusters %zu, used twice or more %d\n", uses.size(), dup);
  }
  double const recordedAudio = static_cast<double>(clusters) * kSamplesPerCluster / kTracks / kRate;

  // Every track's first cluster, read back from the image as a plain file.
  int wrong = 0;
  {
    int const fds[2] = {::open((root + "/disks/audio1.img").c_str(), O_RDONLY | O_CLOEXEC),
                        ::open((root + "/disks/audio2.img").c_str(), O_RDONLY | O_CLOEXEC)};
    std::vector<unsigned char> bytes(kClusterBytes);
    std::vector<int> channels(kTracks, 0);
    for (int t = 0; t < kTracks; ++t) {
      if (gRun.recorded[t].empty()) {
        ++wrong;
        continue;
      }
      Playlist const& p = gRun.recorded[t].front();
      unsigned const disk = p.Cluster().DiskID();
      int const fd = disk == kDisk || disk == kDisk + 1 ? fds[disk - kDisk] : -1;
      off_t const at = static_cast<off_t>(p.Cluster().RawCluster()) * kClusterBytes;
      if (::pread(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) {
        ++wrong;
        continue;
      }
      // The take starts at the play list's in point: the samples before it
      // in the cluster are not the take's.
      auto sample = [&](uint32_t i) {
        size_t const at = 4 * static_cast<size_t>(i);
        return static_cast<uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
               bytes[at + 3];
      };
      uint32_t const first = sample(p.InSample());
      // Each track records an input of its own (the driver may order the
      // boards differently from their device files).
      int const channel = static_cast<int>(first >> 18);
      if (channel >= kTracks || channels[channel]++ != 0) ++wrong;
      for (uint32_t i = 0; i < p.OutSample() - p.InSample(); ++i) {
        uint32_t const v = sample(p.InSample() + i);
        if (static_cast<int32_t>(v) !=
            sim::t31::CounterSource::Sample(channel, (first & 0x3FFFF) + i)) {
          if (getenv("DBG"))
            fprintf(stderr, "t %d cluster %lu in %u out %u first %08x i %u v %08x\n", t,
                    (unsigned long)p.Cluster().RawCluster(), (unsigned)p.InSample(),
                    (unsigned)p.OutSample(), first, i, v);
          ++wrong;
          break;
        }
      }
    }
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }

  // Play it back, nothing armed.
  theJR37->Arm(SampleNumber(0), T31Mask(), T31Mask(), T31Mask());
  gRun.playing = true;
  theJR37->SetPlaybackTracks(24, 0, T31Mask::AllTracks());
  for (int t = 0; t < kTracks; ++t) {
    theJR37->Cue(static_cast<unsigned char>(t), 0, 0);
    OnMoreLists(static_cast<unsigned char>(t), 1);
  }
  theJR37->ReadCommandBuffer();
  uint64_t const moved0 = Moved(), underruns0 = Underruns();
  theJR37->Go(0xFFFFFFFF);
  cpu0 = CpuSeconds();
  wall0 = WallSeconds();
  bigtime_t const playSpan = static_cast<bigtime_t>(recordedAudio * 1e6) - 100000;
  for (bigtime_t t = 0; t < playSpan; t += kStep) {
    platform::Clock::Get().Step(kStep);
    theJR37->ReadCommandBuffer();
  }
  theJR37->Pause(SampleNumber::Immediate());
  theJR37->ReadCommandBuffer();
  double const playCpu = CpuSeconds() - cpu0, playWall = WallSeconds() - wall0;
  double const playedAudio = static_cast<double>(Moved() - moved0) / kTracks / kRate;
  uint64_t const underruns = Underruns() - underruns0;
  int const playErrors = gRun.errors - recordErrors;
  EndMachine();
  platform::Clock::Get().SetAutoAdvance(false);
  platform::Clock::Get().SetReal();

  std::printf(
      "record 48 tracks at 96 kHz: %.2f s of audio (%zu clusters), cpu %.3f s, "
      "wall %.3f s: %.1fx real time (cpu), %.1fx (wall); errors %d, first clusters "
      "wrong %d\n",
      recordedAudio, clusters, recordCpu, recordWall, recordedAudio / recordCpu,
      recordedAudio / recordWall, recordErrors, wrong);
  std::printf(
      "play   48 tracks at 96 kHz: %.2f s of audio, cpu %.3f s, wall %.3f s: "
      "%.1fx real time (cpu), %.1fx (wall); underruns %llu, errors %d\n",
      playedAudio, playCpu, playWall, playedAudio / playCpu, playedAudio / playWall,
      static_cast<unsigned long long>(underruns), playErrors);
  double const both = (recordedAudio + playedAudio) / (recordCpu + playCpu);
  std::printf("record + play: %.1fx real time on one core (goal >= 20x)\n", both);
  // What was timed must have been the work: every track's first cluster
  // holds its own input, and nothing failed.
  if (wrong != 0 || recordErrors != 0 || playErrors != 0) {
    std::fprintf(stderr, "phase 1 FAILED: %d first clusters wrong, %d + %d errors\n", wrong,
                 recordErrors, playErrors);
    return false;
  }
  return true;
}

// Phase 2: sequential cluster writes through the driver (the board's SCSI
// channel onto the disk image) against plain sequential pwrite of as many
// bytes to a file of its own. Each pass starts on fresh files after the page
// cache has written the last pass back, and the two take turns slice by
// slice (8 MB each), so a change in the load of a shared machine falls on
// both alike; the driver's slices are summed in the process's CPU time (the
// simulated boards' threads included), the plain writes' in the writing
// thread's own, which that load disturbs far less than the wall clock. The median of five
// passes' ratios counts.
struct Pass {
  double driverCpu = 0, plainCpu = 0, driverWall = 0, plainWall = 0;
};

bool InterleavedPass(std::string const& root, std::vector<unsigned char>& data,
                     unsigned long clusters, int* failures, Pass* took) {
  constexpr unsigned long kSlice = 64;  // clusters: 8 MB
  int const plain =
      ::open((root + "/disks/plain.img").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (plain < 0 || ::ftruncate(plain, 2LL << 30) != 0) return false;
  bench::AutoAdvancingClock();
  bool built = false;
  {
    platform::CountedScope counted;
    built = BuildMachine(root, 2LL << 30);
    unsigned char sense[32];
    for (unsigned long first = 0; built && first < clusters; first += kSlice) {
      unsigned long const end = std::min(clusters, first + kSlice);
      // The plain writes cost this thread alone: the machine's own threads
      // running meanwhile are not theirs.
      double cpu0 = ThreadCpuSeconds(), wall0 = WallSeconds();
      for (unsigned long c = first; c < end; ++c)
        if (::pwrite(plain, data.data(), data.size(),
                     static_cast<off_t>((16 + c) * kClusterBytes)) !=
            static_cast<ssize_t>(data.size()))
          ++*failures;
      took->plainCpu += ThreadCpuSeconds() - cpu0;
      took->plainWall += WallSeconds() - wall0;
      cpu0 = CpuSeconds();
      wall0 = WallSeconds();
      for (unsigned long c = first; c < end; ++c)
        if (theJR37->WriteSectors(kDisk, (16 + c) * kSectorsPerCluster, kSectorsPerCluster,
                                  data.data(), sense, sizeof sense, 512, 5) != 0)
          ++*failures;
      took->driverCpu += CpuSeconds() - cpu0;
      took->driverWall += WallSeconds() - wall0;
    }
    if (built) EndMachine();
  }
  platform::Clock::Get().SetAutoAdvance(false);
  platform::Clock::Get().SetReal();
  ::close(plain);
  if (!built) return false;
  // The last cluster is on the image, read as a plain file.
  std::vector<unsigned char> back(kClusterBytes);
  int const fd = ::open((root + "/disks/audio1.img").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 ||
      ::pread(fd, back.data(), back.size(), static_cast<off_t>((15 + clusters) * kClusterBytes)) !=
          static_cast<ssize_t>(back.size()) ||
      back != data)
    ++*failures;
  if (fd >= 0) ::close(fd);
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool ClusterWrites(std::string const& root, int megabytes) {
  unsigned long const clusters =
      static_cast<unsigned long>(megabytes) * 1024 * 1024 / kClusterBytes;
  std::vector<unsigned char> data(kClusterBytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
  int failures = 0;
  std::vector<double> driverCpu, plainCpu, driverWall, plainWall, ratios;
  for (int pass = 0; pass < 5; ++pass) {
    for (char const* name : {"audio1.img", "audio2.img", "plain.img"})
      std::filesystem::remove(root + "/disks/" + name);
    ::sync();
    Pass p;
    if (!InterleavedPass(root, data, clusters, &failures, &p) || p.plainCpu <= 0 ||
        p.driverCpu <= 0)
      return false;
    plainCpu.push_back(p.plainCpu);
    driverCpu.push_back(p.driverCpu);
    plainWall.push_back(p.plainWall);
    driverWall.push_back(p.driverWall);
    ratios.push_back(p.plainCpu / p.driverCpu);
  }
  double const mb = static_cast<double>(clusters) * kClusterBytes / (1024.0 * 1024.0);
  double const median = Median(ratios);
  std::sort(ratios.begin(), ratios.end());
  std::printf(
      "cluster writes to the disk image: %.0f MB, cpu %.3f s = %.0f MB/s (wall %.3f s); plain "
      "pwrite cpu %.3f s = %.0f MB/s (wall %.3f s); ratio %.2f (goal >= 0.8; passes %.2f to "
      "%.2f, spread %.0f %%); failures %d\n",
      mb, Median(driverCpu), mb / Median(driverCpu), Median(driverWall), Median(plainCpu),
      mb / Median(plainCpu), Median(plainWall), median, ratios.front(), ratios.back(),
      100 * (ratios.back() - ratios.front()) / median, failures);
  return failures == 0;
}

// Phase 3: the timer task on the clock driver in Real time, a one-tick
// timer stamping each run, while the boards record 48 tracks and an engine
// thread reads them every two ticks.
struct Stamp {
  bigtime_t at;
  uint64_t tick;
};
std::vector<Stamp>* gStamps = nullptr;
sim::ClockDriver* gDriver = nullptr;
std::atomic<bool> gStamping{false};
void StampTick() {
  if (gStamping.load(std::memory_order_relaxed))
    gStamps->push_back(Stamp{system_time(), gDriver->Ticks()});
}

bool TickLateness(std::string const& root, int seconds) {
  platform::Clock::Get().SetReal();
  if (!BuildMachine(root, 8LL << 30)) return false;
  std::vector<Stamp> stamps;
  stamps.reserve(static_cast<size_t>(seconds) * 300 + 1000);
  gStamps = &stamps;
  sim::RegisterClockDriver();
  auto driver = sim::RegisteredClockDriver();
  gDriver = driver.get();
  RTXTimer::Init();
  bigtime_t const start = driver->OpenedAt();

  StartRecording();
  std::atomic<bool> stop{false};
  std::thread engine([&] {
    while (!stop.load()) {
      theJR37->ReadCommandBuffer();
      snooze(2 * RTXTimer::kTickMicros);
    }
  });
  {
    RTXFunctionTimer timer(&StampTick, 1, 1);
    gStamping = true;
    timer.Schedule();
    snooze(static_cast<bigtime_t>(seconds) * 1000000);
    timer.Stop();
    gStamping = false;
  }
  stop = true;
  engine.join();
  theJR37->Pause(SampleNumber::Immediate());
  theJR37->ReadCommandBuffer();
  size_t clusters = 0;
  for (auto const& lists : gRun.recorded) clusters += lists.size();
  uint64_t const dropped = driver->Dropped();
  RTXTimer::Quit();
  sim::UnregisterClockDriver();
  EndMachine();

  std::vector<bigtime_t> late;
  for (Stamp const& s : stamps)
    late.push_back(s.at - (start + static_cast<bigtime_t>(s.tick) * RTXTimer::kTickMicros));
  std::sort(late.begin(), late.end());
  auto at = [&](double p) {
    return late.empty()
               ? 0
               : late[std::min(late.size() - 1, static_cast<size_t>(p * (late.size() - 1) + 0.5))];
  };
  double const audio = static_cast<double>(clusters) * kSamplesPerCluster / kTracks / kRate;
  std::printf(
      "tick lateness while recording 48 tracks at 96 kHz (%d s, %.1f s of audio "
      "recorded): ticks %zu, p50 %lld us, p99 %lld us (goal < 1000), max %lld us, "
      "dropped %llu\n",
      seconds, audio, late.size(), static_cast<long long>(at(0.5)),
      static_cast<long long>(at(0.99)), static_cast<long long>(late.empty() ? 0 : late.back()),
      static_cast<unsigned long long>(dropped));
  return true;
}

// Phase 4: the real program on the default machine, driven from the front
// panel on the remote bus, its CPU time read from /proc while it records
// and plays the 24 tracks of its board.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t const paren = text.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU time of every thread of the process, in nanoseconds from the
// scheduler's own account (/proc/PID/task/TID/schedstat), not in clock
// ticks.
double ScheduledSeconds(pid_t pid) {
  unsigned long long ns = 0;
  std::string const tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (auto const& entry : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream stat(entry.path() / "schedstat");
    unsigned long long run = 0;
    if (stat >> run) ns += run;
  }
  return static_cast<double>(ns) * 1e-9;
}

// The program's resident memory (VmRSS) and its proportional share (Pss),
// in MB.
std::pair<double, double> ResidentMegabytes(pid_t pid) {
  auto field = [](std::string const& path, char const* name) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(name, 0) == 0) return std::stod(line.substr(std::strlen(name))) / 1024.0;
    return -1.0;
  };
  std::string const proc = "/proc/" + std::to_string(pid);
  return {field(proc + "/status", "VmRSS:"), field(proc + "/smaps_rollup", "Pss:")};
}

// Each thread's name and context switches (voluntary, involuntary) from
// /proc, by thread id.
struct ThreadSwitches {
  std::string name;
  unsigned long long voluntary = 0, involuntary = 0;
  unsigned long long ns = 0;  // time on a CPU
};
std::map<pid_t, ThreadSwitches> ReadThreadSwitches(pid_t pid) {
  std::map<pid_t, ThreadSwitches> threads;
  std::string const tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (auto const& entry : std::filesystem::directory_iterator(tasks, ec)) {
    ThreadSwitches t;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Name:", 0) == 0) t.name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        t.voluntary = std::stoull(line.substr(24));
      if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        t.involuntary = std::stoull(line.substr(27));
    }
    std::ifstream(entry.path() / "schedstat") >> t.ns;
    threads[std::stoi(entry.path().filename().string())] = t;
  }
  return threads;
}

// Wake-ups a second of each thread between two readings, busiest first.
void PrintThreadSwitches(std::map<pid_t, ThreadSwitches> const& before,
                         std::map<pid_t, ThreadSwitches> const& after, double wall) {
  struct Row {
    std::string name;
    double voluntary, involuntary, cpu;
  };
  std::vector<Row> rows;
  double total = 0;
  for (auto const& [tid, t] : after) {
    auto const was = before.find(tid);
    if (was == before.end()) continue;
    Row r{t.name, (t.voluntary - was->second.voluntary) / wall,
          (t.involuntary - was->second.involuntary) / wall,
          static_cast<double>(t.ns - was->second.ns) * 1e-9 / wall};
    total += r.voluntary + r.involuntary;
    if (r.voluntary + r.involuntary >= 0.5) rows.push_back(r);
  }
  std::sort(rows.begin(), rows.end(), [](Row const& a, Row const& b) {
    return a.voluntary + a.involuntary > b.voluntary + b.involuntary;
  });
  std::printf(
      "  wake-ups a second at rest, by thread (voluntary + involuntary; %% of a core): %.0f in "
      "all\n",
      total);
  for (Row const& r : rows)
    std::printf("    %-16s %7.1f + %5.1f  %6.3f %%\n", r.name.c_str(), r.voluntary, r.involuntary,
                100 * r.cpu);
}

// The least a program woken at every tick can cost: a process of one
// thread sleeping to the next tick of the timer's period, and nothing else,
// for `seconds`. Its pid; it ends by itself.
pid_t BareTimerLoop(int seconds) {
  pid_t const child = fork();
  if (child != 0) return child;
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  long const ticks = static_cast<long>(seconds) * 1000000L / RTXTimer::kTickMicros;
  for (long i = 0; i < ticks; ++i) {
    next.tv_nsec += RTXTimer::kTickMicros * 1000L;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  pause();  // until the bench has read its time
  _exit(0);
}

// `waveforms`: the program with the waveform display on (/GFXWAVE) in a
// machine root of its own, measured only for its take and its memory after it.
bool WholeProgram(std::string const& root, int seconds, bool waveforms) {
  std::string const boot = root + (waveforms ? "/program-waves" : "/program");
  std::filesystem::create_directories(boot + "/home/config/settings");
  // MORVU_BENCH_MACHINE=FILE: that machine.ini in place of the default one.
  if (char const* machine = getenv("MORVU_BENCH_MACHINE"))
    std::filesystem::copy_file(machine, boot + "/home/config/settings/machine.ini",
                               std::filesystem::copy_options::overwrite_existing);
  else
    std::ofstream(boot + "/home/config/settings/machine.ini") << e2e::MachineIni("counter", "null");
  double const started = WallSeconds();
  e2e::Program program(
      boot, waveforms ? std::vector<std::string>{"/GFXWAVE"} : std::vector<std::string>{});
  e2e::FrontPanel panel;
  auto shows = [&] {
    return panel.Line(0).find_first_not_of(' ') != std::string::npos ||
           panel.Line(1).find_first_not_of(' ') != std::string::npos;
  };
  char const* failed = !program.Started()                         ? "did not start"
                       : !panel.Connect(boot)                     ? "gave no front-panel line"
                       : !e2e::WaitUntil(shows, e2e::seconds(30)) ? "showed nothing on the LCD"
                                                                  : nullptr;
  if (failed != nullptr) {
    std::string const out = program.Output();
    std::fprintf(stderr, "the program %s; its last output:\n%s\n", failed,
                 out.substr(out.size() > 2000 ? out.size() - 2000 : 0).c_str());
    return false;
  }
  double const firstLine = WallSeconds() - started;
  // The mount's record-recovery notice waits for a key: answered as soon
  // as it shows, as the end-to-end tests do.
  auto complete = [&] {
    if (program.Saw("SystemCheckDialog: Startup complete!")) return true;
    if (panel.Line(0) == "RECORD RECOVERY " && panel.Line(1) == "ENABLED!        ") panel.Key(58);
    return false;
  };
  failed = !program.WaitFor("Morvu24 started", e2e::seconds(30)) ? "did not say it started"
           : !e2e::WaitUntil(complete, e2e::seconds(30))         ? "did not complete start-up"
           : !panel.WaitLine(1, "LOC:            ", e2e::seconds(10))
               ? "did not show the main screen"
               : nullptr;
  if (failed != nullptr) {
    std::string const out = program.Output();
    std::fprintf(stderr, "the program %s (LCD \"%s\" \"%s\"); its last output:\n%s\n", failed,
                 panel.Line(0).c_str(), panel.Line(1).c_str(),
                 out.substr(out.size() > 2000 ? out.size() - 2000 : 0).c_str());
    return false;
  }
  if (char const* path = getenv("MORVU_BENCH_LOG"); path != nullptr && !waveforms)
    std::ofstream(path) << program.Output();
  // The processor time the start took shows what a loaded machine would
  // stretch: its waits cost none.
  std::printf(
      "whole program%s: start to the first LCD line %.2f s, to the main screen %.2f s (goal "
      "<= 1.5 s), process cpu %.2f s\n",
      waveforms ? " with the waveform display" : "", firstLine, WallSeconds() - started,
      ProcessCpuSeconds(program.Pid()));
  if (!waveforms) {
    // The program at rest and the bare timer loop side by side, so both
    // see the same machine, each measured as a process the same way.
    // At least 30 s, read in nanoseconds: the bare loop's time is small.
    int const rest = std::max(seconds, 30);
    pid_t const loop = BareTimerLoop(rest + 1);
    auto const threads0 = ReadThreadSwitches(program.Pid());
    double const cpu0 = ScheduledSeconds(program.Pid());
    double const loop0 = loop > 0 ? ScheduledSeconds(loop) : 0;
    double const wall0 = WallSeconds();
    snooze(static_cast<bigtime_t>(rest) * 1000000);
    double const idle = (ScheduledSeconds(program.Pid()) - cpu0) / (WallSeconds() - wall0);
    auto const threads1 = ReadThreadSwitches(program.Pid());
    double const bare = loop > 0 ? (ScheduledSeconds(loop) - loop0) / (WallSeconds() - wall0) : 0;
    if (loop > 0) {
      ::kill(loop, SIGKILL);
      ::waitpid(loop, nullptr, 0);
    }
    std::printf(
        "whole program at rest (%d s): %.2f %% of a core; a bare timer loop at the tick period "
        "(%d us): %.3f %%; ratio %.2f (goal <= 3)\n",
        rest, 100 * idle, RTXTimer::kTickMicros, 100 * bare, bare > 0 ? idle / bare : 0.0);
    PrintThreadSwitches(threads0, threads1, WallSeconds() - wall0);
  }
  auto measure = [&](char const* what, auto start, auto stop) {
    double const cpu0 = ProcessCpuSeconds(program.Pid());
    double const wall0 = WallSeconds();
    start();
    snooze(static_cast<bigtime_t>(seconds) * 1000000);
    double const cpu = ProcessCpuSeconds(program.Pid()) - cpu0;
    double const wall = WallSeconds() - wall0;
    stop();
    std::printf(
        "whole program, %s: %.1f s, process cpu %.2f s: %.1fx real "
        "time per core\n",
        what, wall, cpu, wall / cpu);
  };
  if (!waveforms)
    measure(
        "idle on the main screen", [] {}, [] {});
  for (unsigned t = 1; t <= 24; ++t) panel.Key(t);
  measure(
      "recording 24 tracks at 48 kHz",
      [&] {
        panel.Press(57);
        panel.Press(55);
        panel.Release(55);
        panel.Release(57);
      },
      [&] { panel.Key(58); });
  program.WaitFor("***Stopped", e2e::seconds(10));
  {
    // Memory after the first take, once the program has come to rest.
    snooze(3000000);
    auto const [rss, pss] = ResidentMegabytes(program.Pid());
    std::printf(
        "whole program%s after the first take, at rest: resident %.0f MB, proportional "
        "%.0f MB (goal <= 100 MB)\n",
        waveforms ? " with the waveform display" : "", rss, pss);
  }
  panel.Kp4(11, 0);  // 0: to the start
  if (!waveforms)
    measure(
        "playing 24 tracks at 48 kHz", [&] { panel.Key(55); }, [&] { panel.Key(58); });
  for (unsigned t = 1; t <= 24; ++t) panel.Key(t);
  bool const quit = program.Quit() == 0;
  // What was measured was a recording: one audio file a track on the disk.
  size_t files = 0;
  for (std::string const& line : e2e::Lines(e2e::ListVolume(boot + "/disks/audio0.img").out))
    files += line.rfind("::/AUDIO/", 0) == 0 ? 1 : 0;
  std::printf("whole program: %zu audio files on the disk (24 expected)\n", files);
  return quit && files == 24;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  int only = 0;
  bench::ReadOptionsOrExit(argc, argv, {{"--seconds", &seconds, 1}, {"--phase", &only, INT_MIN}},
                           "[--seconds N] [--phase 1|2|3|4]");
  std::string const root = bench::MakeMachineRoot();
  if (root.empty()) return 1;
  std::printf(
      "Phases 1 to 3: the board and storage path (driver, simulated boards, their SCSI "
      "channel, the disk image); phase 4: the whole program.\n");
  bool ok = true;
  auto clean = [&] {
    for (char const* name : {"audio1.img", "audio2.img", "plain.img"})
      std::filesystem::remove(root + "/disks/" + name);
  };
  if (only == 0 || only == 1) ok = RecordAndPlay(root, seconds) && ok;
  clean();
  if (only == 0 || only == 2) ok = ClusterWrites(root, 1024) && ok;
  clean();
  if (only == 0 || only == 3) ok = TickLateness(root, seconds) && ok;
  clean();
  if (only == 0 || only == 4) ok = WholeProgram(root, seconds, false) && ok;
  if (only == 0 || only == 4) ok = WholeProgram(root, std::min(seconds, 10), true) && ok;
  bench::RemoveMachineRoot(root);
  return ok ? 0 : 1;
}
