// Cost of one log line: formatting, the text device writing to the desktop
// window's list (and its on-screen store), and, with the log file open, the
// one append of the line to the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchMain.h"
#include "RTXDebug.h"
#include "platform/storage/Directory.h"

namespace {

class NullView : public RTXDebugView {
 public:
  bool IsActive() override { return true; }
  void ClearLines(int) override {}
  void ShowChar(char) override { shown++; }
  void ShowString(char const*) override { shown++; }
  int SaveDebugLines(FileVolume*, char const*) override { return 0; }
  long shown = 0;
};

NullView M_View;
std::string M_Boot;

void StartLog(bool withFile) {
  if (!M_Boot.empty()) return;
  char tmpl[] = "/tmp/morvu-bench-XXXXXX";
  M_Boot = mkdtemp(tmpl);
  setenv("MORVU_BOOT", M_Boot.c_str(), 1);
  if (withFile) create_directory("/Archive", 0755);
  RTXTextDebug::SetDebugView(&M_View);
  RTXDebug::DebugFlag(1);
  RTXDebug::Init();  // without "/Archive" there is no log folder: device only
  RTXDebug::Reset();
}

void StopLog() {
  RTXDebug::Quit();
  RTXTextDebug::SetDebugView(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(M_Boot, ec);
  M_Boot.clear();
}

// Set up once per run, before any of its threads starts.
void WithFile(benchmark::State const&) { StartLog(true); }
void WithoutFile(benchmark::State const&) { StartLog(false); }
void Stop(benchmark::State const&) { StopLog(); }

void BM_Printf(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) Printf("Controller: locate to %d, state %s", i++, "PLAY");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Printf)
    ->Name("Printf/view+logfile")
    ->Setup(WithFile)
    ->Teardown(Stop)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(BM_Printf)
    ->Name("Printf/view")
    ->Setup(WithoutFile)
    ->Teardown(Stop)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();

}  // namespace

MORVU_BENCHMARK_MAIN()
