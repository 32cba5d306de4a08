// A large song saved and loaded in its text form (".TXT") against its binary
// form (".BIN"), in one run on the machine's boot volume "C:" (a host
// folder), through the record streams the project files use: 24 tracks of
// 1,000 regions each. Each form is saved and loaded five times; the
// medians count. Goal: text save and load each within 3 times the binary.
// The run fails unless both forms load back every region of every track.
//
//   bench_song_files [--regions N]   (N: regions a track; default 1000)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchRuntime.h"
#include "file/filelib/records/BinaryFileStream.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/TextFileStream.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr int kTracks = 24;
constexpr int kRuns = 5;

using bench::WallSeconds;

void Fill(Song* song, int regions) {
  for (int t = 0; t < kTracks; ++t)
    for (int i = 0; i < regions; ++i)
      song->RegionList(t)->AddTail(new Region(SampleNumber(SampleNumber::kBias + 2000LL * i),
                                              FileID(0x01000000 + t * 64 + i % 64),
                                              SampleNumber(96LL * i), SampleNumber(1000 + t)),
                                   1);
}

template <class Stream, class Body>
int Save(FileVolume* volume, char const* name, Body body) {
  Stream stream(volume, name, Song::kVersion, 1);
  int status = stream.Open();
  if (status != 0) return status;
  status = body(static_cast<FileStream*>(&stream));
  int const closed = stream.Close();
  return status != 0 ? status : closed;
}

template <class Stream, class Body>
int Load(FileVolume* volume, char const* name, Body body) {
  Stream stream(volume, name, Song::kVersion, 0);
  int status = stream.Open();
  if (status != 0) return status;
  status = body(static_cast<FileStream*>(&stream));
  stream.Close();
  return status == 27 ? 0 : status;  // a text file ends where its records do
}

int RegionsLoaded(Song const& song) {
  int n = 0;
  for (int t = 0; t < kTracks; ++t) n += song.RegionList(t)->GetCount();
  return n;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Form {
  char const* name;
  std::vector<double> save, load;
};

bool Run(int regions) {
  bench::AutoAdvancingClock();
  Song::InstalledMemoryProbe([]() -> unsigned long { return 0x40000000UL; });
  Region::Init();
  FileSystem::Init();
  FileVolume* boot = theFileSystem->Volume(FileSystem::kBootID);
  bool ok = boot != nullptr && boot->IsMounted();
  if (!ok) std::fprintf(stderr, "no boot volume\n");
  Song song(SampleNumber(0), 0, "BIG SONG");
  Fill(&song, regions);
  Form text{"text", {}, {}}, binary{"binary", {}, {}};
  for (int run = 0; run < kRuns && ok; ++run) {
    for (Form* f : {&text, &binary}) {
      bool const isText = f == &text;
      char const* name = isText ? "BIGSONG.TXT" : "BIGSONG.BIN";
      double t0 = WallSeconds();
      int const saved =
          isText ? Save<TextFileStream>(
                       boot, name, [&](FileStream* s) { return song.Export(s, kTracks, 0, 1, 99); })
                 : Save<BinaryFileStream>(boot, name,
                                          [&](FileStream* s) { return song.Write(s, kTracks, 0); });
      f->save.push_back(WallSeconds() - t0);
      Song back(SampleNumber(0), 0, "");
      t0 = WallSeconds();
      int const loaded =
          isText
              ? Load<TextFileStream>(
                    boot, name, [&](FileStream* s) { return back.Import(s, kTracks, 0, -1, 99); })
              : Load<BinaryFileStream>(boot, name,
                                       [&](FileStream* s) { return back.Read(s, kTracks, 0, -1); });
      f->load.push_back(WallSeconds() - t0);
      int const got = RegionsLoaded(back);
      if (saved != 0 || loaded != 0 || got != kTracks * regions) {
        std::fprintf(stderr, "%s: save %d, load %d, %d of %d regions loaded\n", f->name, saved,
                     loaded, got, kTracks * regions);
        ok = false;
        break;
      }
    }
  }
  FileSystem::Quit();
  Region::Quit();
  Song::InstalledMemoryProbe(nullptr);
  platform::Clock::Get().SetAutoAdvance(false);
  platform::Clock::Get().SetReal();
  if (!ok) return false;
  for (Form const* f : {&text, &binary})
    std::printf("%-6s song, %d tracks x %d regions: save %.1f ms, load %.1f ms (median of %d)\n",
                f->name, kTracks, regions, 1e3 * Median(f->save), 1e3 * Median(f->load), kRuns);
  std::printf("text against binary: save %.2fx, load %.2fx (goal <= 3x each)\n",
              Median(text.save) / Median(binary.save), Median(text.load) / Median(binary.load));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int regions = 1000;
  bench::ReadOptionsOrExit(argc, argv, {{"--regions", &regions, 1}}, "[--regions N]");
  std::string const root = bench::MakeMachineRoot();
  if (root.empty()) return 1;
  bool const ok = Run(regions);
  bench::RemoveMachineRoot(root);
  return ok ? 0 : 1;
}
