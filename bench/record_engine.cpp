// The recorder's own recording path at 48 tracks and 96 kHz, in one run, in
// free-running Virtual time: the controller and the hardware engine over two
// simulated Plus boards (24 tracks each at 96 kHz, one channel a track) and
// the sync card; the record streams writing the boards' clusters into 24-bit
// wave files on two disk images the recorder initialised on first use (disk
// mode "MORVU 48": tracks 1-24 on the disk at id 0, 25-48 on the disk at
// id 1); then the play streams playing the merged regions back from the
// images. Time runs on by itself whenever every thread waits, so the figures
// are CPU cost, not a real-time schedule.
//
// Reported: seconds of audio per second of the process's CPU (and per wall
// second) for record, play and both, and their ratio to a plain libsndfile
// program writing the same input into 48 wave files in the same process
// (goals: record at least as fast, record and play at least 0.7 of it); the
// process is pinned to one core. The run fails unless every
// track recorded one region of the take's length on its own disk, played it
// back as one unbroken run of the counter input it recorded, and every file
// read back with mtools and libsndfile holds the same.
//
//   bench_record_engine [--seconds N] [--log FILE]
//   (N: seconds of audio recorded and played; default 60, enough work that
//   a shared machine's noise does not swamp the ratio)
#include <sched.h>
#include <sndfile.h>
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

#include "bench/BenchRuntime.h"
#include "ContCommand.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "engine/RealQD6B.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "platform/kernel/Clock.h"
#include "sim/clock/ClockDriver.h"
#include "sim/machine/Machine.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "tests/e2e/AudioDisk.h"

namespace {

constexpr int kTracks = 48;
constexpr long kRate = 96000;
constexpr int kMorvu48 = 6;  // disk mode: two disks, 24 tracks each

using bench::CpuSeconds;
using bench::WallSeconds;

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

// Checks what the boards play as they play it, keeping nothing of it: on
// each output, the longest run of samples that continues the counter of
// one input without a break.
class PlaybackCheck : public sim::t31::AudioSink {
 public:
  void Write(int channel, int32_t const* samples, size_t n) override {
    if (channel < 0 || channel >= kTracks) return;
    std::lock_guard<std::mutex> lock(mutex);
    Output& o = outputs[static_cast<size_t>(channel)];
    o.played += n;
    size_t i = 0;
    while (i < n) {
      // 24-bit samples: inputs 32-47 come back sign-extended.
      uint32_t next = o.next;
      size_t j = i;
      if (o.run > 0)
        for (; j < n && (static_cast<uint32_t>(samples[j]) & 0xFFFFFFu) == next; ++j)
          next = (next & ~0x3FFFFu) | ((next + 1) & 0x3FFFFu);
      o.run += static_cast<long long>(j - i);
      o.next = next;
      if (j == n) break;
      o.Close();
      uint32_t const v = static_cast<uint32_t>(samples[j]) & 0xFFFFFFu;
      o.run = 1;
      o.first = v;
      o.next = (v & ~0x3FFFFu) | ((v + 1) & 0x3FFFFu);
      i = j + 1;
    }
  }
  // The tracks that did not play their take's length of one input's
  // counter, or that played the input of another track.
  int Wrong(std::vector<long long> const& lengths, long long* checked) const {
    std::lock_guard<std::mutex> lock(mutex);
    int wrong = 0;
    std::vector<int> seen(64, 0);
    for (int t = 0; t < kTracks; ++t) {
      Output o = outputs[static_cast<size_t>(t)];
      o.Close();
      int const input = static_cast<int>(o.longestFirst >> 18);
      if (o.longest != lengths[static_cast<size_t>(t)]) {
        std::fprintf(stderr,
                     "track %d: %lld samples of the take's %lld played as recorded (%llu "
                     "played)\n",
                     t + 1, o.longest, lengths[static_cast<size_t>(t)],
                     static_cast<unsigned long long>(o.played));
        ++wrong;
      } else if (seen[static_cast<size_t>(input)]++ != 0) {
        std::fprintf(stderr, "track %d: plays input %d, which another track plays too\n", t + 1,
                     input);
        ++wrong;
      }
      *checked += o.longest;
    }
    return wrong;
  }

 private:
  struct Output {
    uint64_t played = 0;
    long long run = 0, longest = 0;
    uint32_t next = 0, first = 0, longestFirst = 0;
    void Close() {
      if (run > longest) {
        longest = run;
        longestFirst = first;
      }
    }
  };
  mutable std::mutex mutex;
  Output outputs[kTracks];
};

// The take as other tools see it: every audio file on the two images,
// copied out with mtools and read with libsndfile, is a 24-bit mono wave
// at 96 kHz holding one input's counter, unbroken, for a track's length.
int WrongFiles(std::string const& root, std::vector<long long> const& lengths) {
  int wrong = 0, files = 0;
  std::vector<int> seen(64, 0);
  for (int id : {0, 1}) {
    std::string const image = root + "/disks/audio" + std::to_string(id) + ".img";
    for (std::string const& line : e2e::Lines(e2e::ListVolume(image).out)) {
      if (line.rfind("::/AUDIO/", 0) != 0) continue;
      ++files;
      std::string const host = root + "/take.wav";
      e2e::ToolResult const copied =
          e2e::Mtools({"mcopy", "-o", "-i", e2e::MtoolsImage(image), line, host});
      SF_INFO info{};
      SNDFILE* f = copied.status == 0 ? sf_open(host.c_str(), SFM_READ, &info) : nullptr;
      if (f == nullptr) {
        std::fprintf(stderr, "%s on disk %d: not readable (%s)\n", line.c_str(), id,
                     copied.out.c_str());
        ++wrong;
        continue;
      }
      std::vector<int> data(static_cast<size_t>(info.frames));
      sf_count_t const got = info.channels == 1 ? sf_readf_int(f, data.data(), info.frames) : 0;
      sf_close(f);
      uint32_t const first = static_cast<uint32_t>(data.empty() ? 0 : data[0] >> 8) & 0xFFFFFFu;
      long long run = 0;
      for (uint32_t v = first;
           run < got && (static_cast<uint32_t>(data[run] >> 8) & 0xFFFFFFu) == v; ++run)
        v = (v & ~0x3FFFFu) | ((v + 1) & 0x3FFFFu);
      int const input = static_cast<int>(first >> 18);
      bool const length = std::find(lengths.begin(), lengths.end(), got) != lengths.end();
      if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_24 || info.samplerate != kRate ||
          !length || run != got || seen[static_cast<size_t>(input)]++ != 0) {
        std::fprintf(stderr,
                     "%s on disk %d: %d channels at %d Hz, format %x, %lld frames, %lld of them "
                     "one unbroken counter of input %d\n",
                     line.c_str(), id, info.channels, info.samplerate, info.format,
                     static_cast<long long>(got), run, input);
        ++wrong;
      }
    }
  }
  if (files != kTracks) {
    std::fprintf(stderr, "%d audio files on the disks, %d expected\n", files, kTracks);
    ++wrong;
  }
  return wrong;
}

// The baseline: what a user would otherwise do with the same input, a plain
// libsndfile program writing the counter of every input into 48 mono 24-bit
// wave files at 96 kHz in blocks of one second. Seconds of audio per CPU
// second; 0 when a file could not be written.
double PlainWriter(std::string const& root, int seconds) {
  std::string const folder = root + "/plain";
  std::filesystem::create_directories(folder);
  double const cpu0 = CpuSeconds();
  std::vector<SNDFILE*> files(kTracks, nullptr);
  bool ok = true;
  for (int t = 0; t < kTracks && ok; ++t) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    std::string const path = folder + "/track" + std::to_string(t + 1) + ".wav";
    files[static_cast<size_t>(t)] = sf_open(path.c_str(), SFM_WRITE, &info);
    ok = files[static_cast<size_t>(t)] != nullptr;
  }
  std::vector<int> block(static_cast<size_t>(kRate));
  for (int s = 0; s < seconds && ok; ++s)
    for (int t = 0; t < kTracks && ok; ++t) {
      for (long i = 0; i < kRate; ++i)
        block[static_cast<size_t>(i)] = static_cast<int>(
            static_cast<uint32_t>(sim::t31::CounterSource::Sample(t, s * kRate + i)) << 8);
      ok = sf_writef_int(files[static_cast<size_t>(t)], block.data(), kRate) == kRate;
    }
  for (SNDFILE* f : files)
    if (f != nullptr && sf_close(f) != 0) ok = false;
  double const cpu = CpuSeconds() - cpu0;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!ok) {
    std::fprintf(stderr, "the plain writer failed: %s\n", sf_strerror(nullptr));
    return 0;
  }
  std::printf(
      "plain libsndfile writer, 48 files at 96 kHz, 24 bits: %d s of audio, cpu %.3f s: "
      "%.1fx real time (cpu)\n",
      seconds, cpu, seconds / cpu);
  return seconds / cpu;
}

bool RecordAndPlay(std::string const& root, int seconds) {
  double const plainBefore = PlainWriter(root, seconds);
  platform::Clock& clock = platform::Clock::Get();
  clock.SetVirtual();
  clock.SetAutoAdvance(true);
  platform::CountedScope counted;

  bench::StartRuntime(true);

  // The machine as a user sets it up in machine.ini: two Plus boards (one
  // channel a track at 96 kHz), the sync card, two audio disks.
  sim::MachineConfig config;
  std::string error;
  if (!sim::MachineConfig::Parse("[scsi]\n"
                                 "id0 = disk:audio0.img,4G\n"
                                 "id1 = disk:audio1.img,4G\n"
                                 "[board]\n"
                                 "cards = 2\n"
                                 "model = plus\n"
                                 "rate = 96000\n"
                                 "[sync]\n"
                                 "card = spc\n"
                                 "[panel]\n"
                                 "panel = none\n"
                                 "[audio]\n"
                                 "input = counter\n"
                                 "output = null\n",
                                 &config, &error)) {
    std::fprintf(stderr, "machine: %s\n", error.c_str());
    return false;
  }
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
    if (int s = controller->Record(Controller::kNow); s != 0) fail("record", s);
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
      // The whole take, in a file on the track's own disk. In machine time
      // the stop falls exactly `seconds` in, on the board's block grid; the
      // region holds the take in whole clusters of its file (the rest of
      // the last one silent).
      Region const* r = list->GetHead();
      long long const expected = static_cast<long long>(seconds) * kRate;
      lengths[t] = expected;
      long long const region = r->Length().Sample(), spc = r->SamplesPerCluster();
      int const group = static_cast<int>(r->File().GroupID());
      if (spc <= 0 || region < expected || region - expected >= spc || region % spc != 0 ||
          group != t / 24) {
        std::fprintf(stderr, "track %d: a region of %lld samples in group %d\n", t + 1, region,
                     group);
        ok = false;
      }
      record.audio += static_cast<double>(lengths[t]) / kRate / kTracks;
    }
  }
  long long checked = 0;
  auto check = std::make_shared<PlaybackCheck>();
  if (ok) {
    // From here the boards play into the checker; what they kept of the
    // recorded clusters goes, so that every played sample comes from the
    // disk images.
    for (int b = 0; b < 2; ++b) {
      auto board = sim::t31::InstalledBoard(b);
      board->SetOutput(check);
      for (int disk = 0; disk < 16; ++disk) board->Store()->Forget(disk);
    }
    SampleNumber zero = SampleNumber::ZeroBias();
    double const cpu0 = CpuSeconds(), wall0 = WallSeconds();
    controller->GotoSample(&zero, 0);
    if (int s = controller->Play(1, Controller::kNow); s != 0) fail("play", s);
    Let(static_cast<bigtime_t>(seconds) * 1000000 + 500000);
    if (int s = controller->Stop(); s != 0) fail("stop", s);
    play.cpu = CpuSeconds() - cpu0;
    play.wall = WallSeconds() - wall0;
    int const wrong = check->Wrong(lengths, &checked);
    // Only what played back as recorded counts, not the silence after it.
    play.audio = static_cast<double>(checked) / kRate / kTracks;
    if (wrong != 0) {
      std::fprintf(stderr, "%d tracks did not play back what they recorded\n", wrong);
      ok = false;
    }
  }

  // Saved and unmounted as at the program's end, so the disks are whole.
  if (ok)
    if (int s = controller->Shutdown(nullptr, 0x8000, 0, 1); s != 0) fail("unmount", s);
  delete controller;
  QD6::Quit();
  RealQD6B::Quit();
  FileSystem::Quit();
  SCSI::Quit();
  sim::Machine::Teardown();
  bench::StopRuntime(true);
  clock.SetAutoAdvance(false);
  clock.SetReal();

  if (ok) {
    int const wrong = WrongFiles(root, lengths);
    if (wrong != 0) {
      std::fprintf(stderr, "%d audio files do not hold what was recorded\n", wrong);
      ok = false;
    }
  }
  if (!ok) return false;
  // The baseline runs before the runtime comes up and after it went, on the
  // same core; the faster of the two counts.
  double const plain = std::max(plainBefore, PlainWriter(root, seconds));
  if (plain <= 0) return false;
  Print("record", record);
  Print("play", play);
  std::printf(
      "checked: %lld samples played back as recorded on %d tracks; the %d files read back "
      "with mtools and libsndfile\n",
      checked, kTracks, kTracks);
  double const both = (record.audio + play.audio) / (record.cpu + play.cpu);
  double const bothWall = (record.audio + play.audio) / (record.wall + play.wall);
  std::printf("record + play: %.1fx real time on one core (cpu), %.1fx (wall)\n", both, bothWall);
  std::printf(
      "against the plain libsndfile writer (%.1fx): record %.2f (goal >= 1.0), record + "
      "play %.2f (goal >= 0.7)\n",
      plain, record.audio / record.cpu / plain, both / plain);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  std::string logPath;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      logPath = argv[++i];
    } else {
      return bench::Usage(argv[i], argv[0], "[--seconds N] [--log FILE]");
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
  std::string const root = bench::MakeMachineRoot();
  if (root.empty()) return 1;
  FileLog log(logPath.empty() ? root + "/log.txt" : logPath);
  RTXDebug::DebugDevice(&log);
  bool const ok = RecordAndPlay(root, seconds);
  RTXDebug::DebugDevice(nullptr);
  bench::RemoveMachineRoot(root);
  return ok ? 0 : 1;
}
