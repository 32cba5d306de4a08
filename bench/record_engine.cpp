// The recorder's own recording path at 48 tracks and 96 kHz, in one run, in
// free-running Virtual time: the controller and the hardware engine over two
// simulated Plus boards (24 tracks each at 96 kHz, one channel a track), the
// record streams writing the boards' clusters into audio files on two
// recorder-formatted disk images (disk mode "MORVU 48": tracks 1-24 on the
// disk at id 0, 25-48 on the disk at id 1), then the play streams playing
// the merged regions back. Time runs on by itself whenever every thread
// waits, so the figures are CPU cost, not a real-time schedule.
//
// Reported: seconds of audio per second of the process's CPU (and per wall
// second) for record, play and both (goal: at least 20 times real time on
// one core). The process is pinned to one core. Every track must play back
// exactly the counter pattern it recorded, as one unbroken run of the
// region's length: otherwise the run fails.
//
//   bench_record_engine [--seconds N] [--log FILE]
//   (N: seconds of audio recorded and played; default 10)
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ContCommand.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "engine/RealQD6B.h"
#include "file/filelib/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "sim/clock/ClockDriver.h"
#include "sim/machine/Machine.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"

namespace {

constexpr int kTracks = 48;
constexpr long kRate = 96000;
constexpr unsigned long kNow = 0xFFFFFFFF;
constexpr int kMorvu48 = 6;  // disk mode: two disks, 24 tracks each

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The log goes to a file, as the recorder's debug port would take it.
class FileLog : public RTXDebugDevice {
 public:
  explicit FileLog(std::string const& path) : file(std::fopen(path.c_str(), "w")) {}
  ~FileLog() override {
    if (file != nullptr) std::fclose(file);
  }
  void Reset(int) override { initFlag.store(1); }
  void Newline() override { Put("\n"); }
  void PutString(char const* text) override { Put(text); }
  void PutChar(char c) override {
    char const s[2] = {c, 0};
    Put(s);
  }
  void PrintStatus(int, int, char const*) override {}

 private:
  void Put(char const* text) {
    std::lock_guard<std::mutex> lock(mutex);
    if (file != nullptr) std::fputs(text, file);
  }
  std::mutex mutex;
  std::FILE* file;
};

// Work that must run on the controller task, as the program's start-up
// sends it there.
template <class F>
class OnController : public ContCommand {
 public:
  explicit OnController(F f) : ContCommand(0, 0, 0, 0, 0), f(std::move(f)) {}
  char const* Name() const override { return "Bench"; }
  int Execute() override { return f(); }

 private:
  F f;
};
template <class F>
int RunOnController(Controller* controller, F f) {
  OnController<F> command(std::move(f));
  return controller->SendCommand(&command, 0);
}

// Virtual time passes while this thread waits and every other is blocked.
void Let(bigtime_t micros) { snooze(micros); }

struct Figures {
  double audio = 0, cpu = 0, wall = 0;
};

void Print(char const* what, Figures const& f) {
  std::printf(
      "%-6s 48 tracks at 96 kHz: %.2f s of audio, cpu %.3f s, wall %.3f s: %.1fx real "
      "time (cpu), %.1fx (wall)\n",
      what, f.audio, f.cpu, f.wall, f.audio / f.cpu, f.audio / f.wall);
}

// What each track's region holds and how it played back: the counter the
// track recorded, unbroken, over the region's whole length.
int CheckPlayback(std::vector<long long> const& lengths, long long* checked) {
  int wrong = 0;
  std::vector<int> seen(2 * 64, 0);  // by board and input
  for (int t = 0; t < kTracks; ++t) {
    auto board = sim::t31::InstalledBoard(t / sim::t31::Board::kTracks);
    auto capture =
        board ? std::dynamic_pointer_cast<sim::t31::CaptureSink>(board->Output()) : nullptr;
    if (!capture) {
      std::fprintf(stderr, "track %d: no captured output\n", t + 1);
      ++wrong;
      continue;
    }
    std::vector<int32_t> const out = capture->Channel(t % sim::t31::Board::kTracks);
    // The region starts where two samples in a row continue the counter.
    size_t start = 0;
    while (start + 1 < out.size() && static_cast<uint32_t>(out[start + 1]) !=
                                         ((static_cast<uint32_t>(out[start]) & ~0x3FFFFu) |
                                          ((static_cast<uint32_t>(out[start]) + 1) & 0x3FFFFu)))
      ++start;
    if (start + 1 >= out.size()) {
      std::fprintf(stderr, "track %d: nothing of the recording played\n", t + 1);
      ++wrong;
      continue;
    }
    int const channel = static_cast<int>(static_cast<uint32_t>(out[start]) >> 18);
    uint64_t const first = static_cast<uint32_t>(out[start]) & 0x3FFFFu;
    // Each track of a board records an input of its own.
    int const onBoard = t / sim::t31::Board::kTracks;
    if (channel >= 64 || seen[static_cast<size_t>(onBoard * 64 + channel)]++ != 0) {
      std::fprintf(stderr, "track %d: plays input %d of its board, which another track plays too\n",
                   t + 1, channel);
      ++wrong;
    }
    long long run = 0;
    while (run < lengths[t] && start + static_cast<size_t>(run) < out.size() &&
           out[start + static_cast<size_t>(run)] ==
               sim::t31::CounterSource::Sample(channel, first + static_cast<uint64_t>(run)))
      ++run;
    if (run != lengths[t]) {
      std::fprintf(stderr,
                   "track %d: %lld of the region's %lld samples played as recorded (from output "
                   "sample %zu of %zu)\n",
                   t + 1, run, lengths[t], start, out.size());
      ++wrong;
    }
    *checked += run;
  }
  return wrong;
}

bool RecordAndPlay(std::string const& root, int seconds) {
  platform::Clock& clock = platform::Clock::Get();
  clock.SetVirtual();
  clock.SetAutoAdvance(true);
  platform::CountedScope counted;

  RTXSemaphore::Init();
  RTXEvent::Init();
  RTXQueue::Init();
  RTXTask::Init();
  sim::RegisterClockDriver();
  RTXTimer::Init();

  sim::MachineConfig config;
  config.board.cards = 2;
  config.board.model = 1;  // Plus: one channel a track at 96 kHz
  config.board.rate = static_cast<uint32_t>(kRate);
  config.board.input = "counter";
  config.board.output = "capture";
  long long const diskBytes = 4LL << 30;
  for (unsigned id : {0u, 1u})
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
  SCSI::Init();
  FileSystem::Init();
  if (RealQD6B::Init() != 1) {
    std::fprintf(stderr, "the boards did not come up\n");
    return false;
  }
  SCSI::Scan();
  auto* engine = new RealQD6B;
  theQD6 = engine;  // the controller keeps it
  auto* controller = new Controller;
  controller->Schedule();

  bool ok = true;
  auto fail = [&](char const* what, int status) {
    std::fprintf(stderr, "%s: %d\n", what, status);
    ok = false;
  };
  // Blank disks initialised as the recorder does on first use, mounted in
  // the two-disk mode, a project opened, the song at 96 kHz, 24 bits.
  for (int id : {0, 1}) {
    int const status =
        RunOnController(controller, [id] { return theQD6->InitDisk(id, 0x8000, 3, 64, 1, 0); });
    if (status != 0) fail("disk initialisation", status);
  }
  if (ok) {
    controller->DiskConfig(kMorvu48);
    if (int s = controller->Mount(0); s != 0) fail("mount", s);
  }
  if (ok) {
    if (int s = controller->GotoProject(controller->Prefs()->CurProject(), nullptr); s != 0)
      fail("project", s);
  }
  if (ok) {
    if (int s = controller->SampleRate(kRate, 0); s != 0) fail("sample rate", s);
    if (int s = controller->AudioFormat(2); s != 0) fail("audio format", s);
  }

  Figures record, play;
  std::vector<long long> lengths(kTracks, 0);
  if (ok) {
    controller->AutoInputFlag(1);
    controller->ArmAll();
    for (int t = 0; t < kTracks; ++t)
      if (controller->Arm(t) == 0) {
        std::fprintf(stderr, "track %d did not arm\n", t + 1);
        ok = false;
      }
  }
  if (ok) {
    double const cpu0 = CpuSeconds(), wall0 = WallSeconds();
    if (int s = controller->Record(kNow); s != 0) fail("record", s);
    Let(static_cast<bigtime_t>(seconds) * 1000000);
    if (int s = controller->Stop(); s != 0) fail("stop", s);
    Let(200000);  // the merge after the stop
    record.cpu = CpuSeconds() - cpu0;
    record.wall = WallSeconds() - wall0;
    ::Song* song = controller->Song();
    for (int t = 0; t < kTracks; ++t) {
      RegionList* list = song != nullptr ? song->RegionList(t) : nullptr;
      if (list == nullptr || list->GetCount() != 1) {
        std::fprintf(stderr, "track %d: %d regions after recording\n", t + 1,
                     list != nullptr ? list->GetCount() : -1);
        ok = false;
        continue;
      }
      lengths[t] = list->GetHead()->Length().Sample();
      record.audio += static_cast<double>(lengths[t]) / kRate / kTracks;
    }
  }
  long long checked = 0;
  if (ok) {
    // What the boards monitored while recording goes; what they kept of
    // the recorded clusters too, so that every played sample comes from
    // the disk images.
    for (int b = 0; b < 2; ++b) {
      auto board = sim::t31::InstalledBoard(b);
      std::dynamic_pointer_cast<sim::t31::CaptureSink>(board->Output())->Clear();
      for (int disk = 0; disk < 16; ++disk) board->Store()->Forget(disk);
    }
    SampleNumber zero = SampleNumber::ZeroBias();
    double const cpu0 = CpuSeconds(), wall0 = WallSeconds();
    controller->GotoSample(&zero, 0);
    if (int s = controller->Play(1, kNow); s != 0) fail("play", s);
    Let(static_cast<bigtime_t>(seconds) * 1000000 + 500000);
    if (int s = controller->Stop(); s != 0) fail("stop", s);
    play.cpu = CpuSeconds() - cpu0;
    play.wall = WallSeconds() - wall0;
    int const wrong = CheckPlayback(lengths, &checked);
    // Only what played back as recorded counts, not the silence after it.
    play.audio = static_cast<double>(checked) / kRate / kTracks;
    if (wrong != 0) {
      std::fprintf(stderr, "%d tracks did not play back what they recorded\n", wrong);
      ok = false;
    }
  }

  delete controller;
  QD6::Quit();
  RealQD6B::Quit();
  FileSystem::Quit();
  SCSI::Quit();
  sim::Machine::Teardown();
  RTXTimer::Quit();
  sim::UnregisterClockDriver();
  RTXTask::Quit();
  RTXQueue::Quit();
  RTXEvent::Quit();
  RTXSemaphore::Quit();
  clock.SetAutoAdvance(false);
  clock.SetReal();

  if (!ok) return false;
  Print("record", record);
  Print("play", play);
  std::printf("checked: %lld samples played back as recorded on %d tracks\n", checked, kTracks);
  double const both = (record.audio + play.audio) / (record.cpu + play.cpu);
  double const bothWall = (record.audio + play.audio) / (record.wall + play.wall);
  std::printf("record + play: %.1fx real time on one core (cpu), %.1fx (wall) (goal >= 20x)\n",
              both, bothWall);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  std::string logPath;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      logPath = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--seconds N] [--log FILE]\n", argv[0]);
      return 2;
    }
  }
  // One core: every thread of the process runs on the first allowed CPU.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &allowed)) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(c, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) std::printf("pinned to cpu %d\n", c);
        break;
      }
  }
  char pattern[] = "/tmp/morvu-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  std::string const root = pattern;
  setenv("MORVU_BOOT", root.c_str(), 1);
  platform::HostPaths::SetRoot("");
  std::filesystem::create_directories(root + "/disks");
  FileLog log(logPath.empty() ? root + "/log.txt" : logPath);
  RTXDebug::DebugDevice(&log);
  bool const ok = RecordAndPlay(root, seconds);
  RTXDebug::DebugDevice(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return ok ? 0 : 1;
}
