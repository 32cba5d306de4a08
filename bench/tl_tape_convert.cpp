// Tape-mode conversion of a whole project: 24 tracks of 48 kHz 24-bit
// audio in a host folder, each stored as an OpenTL track (every third with
// fades and gain automation), converted by the track manager on its backup
// server's thread into a second host folder, against a plain copy of the
// same 24 source files in blocks of the render's size, in the same run.
// MORVU_BENCH_TAPE_SECONDS sets the length of a track (default 2; the
// recorder's case is 600).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "tests/support/ProjectFolderVolume.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr int kTracks = 24;
constexpr unsigned long kBlock = SoundDataCreator::cIOSize;

// The length of a track in samples. An unset variable, text that is no number, zero and a negative
// value fall back to 2 seconds, which gives 2 * 48000 = 96000. The result is a multiple of 48000,
// so the halves taken in Setup lose no sample.
long long Samples() {
  const char* s = std::getenv("MORVU_BENCH_TAPE_SECONDS");
  long long const seconds = s && std::atoll(s) > 0 ? std::atoll(s) : 2;
  return seconds * 48000;
}

struct Setup {
  Setup() : manager(5000) {
    // Waits of the render's threads jump ahead: the run measures the work.
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetAutoAdvance(true);
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/tltapeXXXXXX";
    root = ::mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/src");
    std::filesystem::create_directories(root + "/dst");
    gVolumeManager = &manager;
    manager.NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
    source = new ProjectFolderVolume("Source", root + "/src");
    dest = new ProjectFolderVolume("Dest", root + "/dst", 512);
    manager.GetVolTable(kNativeVolume)->AddVolume(source);
    manager.GetVolTable(kNativeVolume)->AddVolume(dest);
    song = manager.MakeOrGetProject(source, "Song", 7);
    long long const n = Samples();
    std::mt19937 rng(7);
    std::vector<unsigned char> block(kBlock * 3);
    for (int t = 0; t < kTracks; ++t) {
      char name[16];
      std::snprintf(name, sizeof name, "take%02d", t);
      SoundData* s = SoundDataCreator::NewUserSoundData(
          kFileTypeWAV_24, const_cast<char*>(song->GetProjectId()),
          const_cast<char*>(source->GetVolumeName()), name, 0, 0);
      // The loop's own reference, held until the track's record is stored and dropped at the end
      // of the pass.
      s->vIncRefCount();
      for (long long at = 0; at < n; at += kBlock) {
        for (unsigned char& b : block) b = static_cast<unsigned char>(rng());
        // The last block is cut to what is left of the track; the buffer holds three bytes for
        // each sample.
        s->WriteSamples(static_cast<unsigned long>(std::min<long long>(kBlock, n - at)),
                        block.data(), 1);
      }
      // The plain copy later opens these files by path and reads them directly, so header and
      // samples are written out here.
      s->UpdateHeader(const_cast<char*>(song->GetProjectId()));
      s->CommitWrites();
      files.push_back(root + "/src/" + s->GetSoundData()->GetDataSetName());
      auto* list = new SoundEventListPlus;
      // Tracks 2, 5, 8 and so on up to 23, eight of the 24, get two events that meet at n / 2 and
      // a gain that changes from 0.7 to 0.3 there. At the default length the cut lies at sample
      // 48000.
      if (t % 3 == 2) {
        list->Append(
            new UserSoundEvent(s, 0, static_cast<unsigned long>(n / 2), 480, 480, 240, 240));
        list->Append(new UserSoundEvent(s, n / 2, static_cast<unsigned long>(n / 2)));
        list->CreateGainEvent(0, 0.7f);
        list->CreateGainEvent(n / 2, 0.3f);
      } else {
        list->Append(new UserSoundEvent(s, 0, static_cast<unsigned long>(n), 0, 0, 0, 0));
      }
      TrackObj track;
      track.SetTrackName(name);
      track.InstallNewEditList(list, 0);
      char* ds = song->GenerateUniqueEDLFileName(source->GetVolumeName(), name);
      // The id string counts from 1 and the original index from 0: the first track has id "1" and
      // index 0.
      auto* record = new TrackQueryInfo(std::to_string(t + 1).c_str(), name, song->GetProjectId(),
                                        source->GetVolumeName(), ds);
      std::free(ds);
      record->SetOrigTrackIndex(static_cast<unsigned short>(t));
      EventListHandler::GlobalPointer()->StoreEventInfo(record, &track);
      records.PutTail(record);
      s->vDecRefCount();
    }
  }
  ~Setup() {
    delete TrackManager::ExistingPointer();
    gVolumeManager = nullptr;
    std::filesystem::remove_all(root);
  }
  // A new list of copied records for one request. The caller hands it over and does not delete it,
  // while the originals stay in place for the next iteration.
  TrackQueryList* Copy() {
    auto* out = new TrackQueryList;
    for (TrackQueryInfo* r = records.Head(); r; r = records.GetNext(r))
      out->PutTail(r->CopyTrackQueryInfo());
    return out;
  }
  // The converted files go; the project and its folders stay.
  void Clean() {
    // Both folders must exist by now, because directory_iterator throws on a missing one when it
    // is given no error_code.
    for (const char* sub : {"Audio Files", "Track Files"})
      for (auto& e :
           std::filesystem::directory_iterator(root + "/dst/TL Projects/Song_TAPE/" + sub))
        std::filesystem::remove(e.path());
  }

  VolumeManager manager;
  std::string root;
  ProjectFolderVolume* source;  // owned by the manager
  ProjectFolderVolume* dest;    // owned by the manager
  mxProject* song;
  TrackQueryList records;
  std::vector<std::string> files;
};

// Built on the first call, ahead of the timed loop, and shared by both benchmarks, so the copy
// reads the very files the conversion renders.
Setup& TheSetup() {
  static Setup* s = new Setup;
  return *s;
}

void BM_ConvertProject(benchmark::State& state) {
  Setup& s = TheSetup();
  TrackManager* tm = TrackManager::GlobalPointer();
  for (auto _ : state) {
    // Zero means the request was accepted. The work then goes on in another thread, so the result
    // is read only once no backup is in progress.
    if (tm->TapeModeConvertTracks(s.Copy(), s.dest) != 0) state.SkipWithError("request refused");
    while (tm->BackupsInProgress()) OsInterface::Sleep(10);
    if (tm->GetBackupStatus().mResult != kBackupOk) state.SkipWithError("conversion stopped");
    // Deleting the output stays out of the measured time, and the next iteration starts with empty
    // folders.
    state.PauseTiming();
    s.Clean();
    state.ResumeTiming();
  }
  // Counts the source audio, not the bytes written: 24 * 96000 * 3 = 6912000 an iteration at the
  // default length. The plain copy uses the same figure, so the two rates compare directly.
  state.SetBytesProcessed(state.iterations() * kTracks * Samples() * 3);
}

void BM_PlainCopy(benchmark::State& state) {
  Setup& s = TheSetup();
  std::vector<unsigned char> block(kBlock * 3);
  for (auto _ : state) {
    long long total = 0;
    for (const std::string& f : s.files) {
      int in = ::open(f.c_str(), O_RDONLY);
      std::string const to = s.root + "/dst/copy.wav";
      int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      for (ssize_t n; (n = ::read(in, block.data(), block.size())) > 0;)
        total += ::write(out, block.data(), static_cast<size_t>(n));
      ::close(in);
      ::close(out);
      std::remove(to.c_str());
    }
    // The files carry headers besides their samples, so a full copy may exceed this figure and
    // only a smaller total is an error. A source that cannot be opened adds nothing and shows up
    // here too.
    if (total < kTracks * Samples() * 3) state.SkipWithError("short copy");
  }
  state.SetBytesProcessed(state.iterations() * kTracks * Samples() * 3);
}

// Real time is needed because the conversion runs on another thread, whose work the CPU time of
// the benchmark's own thread would leave out.
BENCHMARK(BM_ConvertProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

MORVU_BENCHMARK_MAIN()
