// What the benchmarks that run a baseline beside the product in rounds
// share: the --rounds argument, the min / median / max of the rounds'
// ratios, and sox and the plain libsndfile + libsamplerate program the
// conversions are measured against.
#pragma once

#include <samplerate.h>
#include <sndfile.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchMain.h"

namespace bench {

// Takes "--rounds N" out of the arguments (the rest go on to the benchmark
// library); N, at least 1, or the fallback without it.
inline int TakeRounds(int* argc, char** argv, int fallback) {
  for (int i = 1; i + 1 < *argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") != 0) continue;
    int const rounds = std::max(1, std::atoi(argv[i + 1]));
    for (int j = i; j + 2 <= *argc; ++j) argv[j] = argv[j + 2];
    *argc -= 2;
    return rounds;
  }
  return fallback;
}

// Flushes one file's data to its disk: the writes a side of a round made,
// and no other process's (a machine-wide sync would time theirs too).
inline void SyncFile(std::string const& path) {
  int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  if (::fsync(fd) != 0) std::abort();
  ::close(fd);
}

// The benchmarks of a program measured in rounds run: "--rounds N" sets
// *rounds, the rest goes to the benchmark library. -1 when they ran and
// *failed stayed false; else the status to end with (1 after the message
// "FAILED: <failure>" when a round failed).
inline int RunRounds(int* argc, char** argv, int* rounds, bool const* failed, char const* failure) {
  *rounds = TakeRounds(argc, argv, *rounds);
  if (int const status = BenchmarkArguments(argc, argv); status >= 0) return status;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!*failed) return -1;
  std::fprintf(stderr, "FAILED: %s\n", failure);
  return 1;
}

inline void PrintSpread(char const* what, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%s: min %.2f, median %.2f, max %.2f\n", what, v.front(), v[v.size() / 2], v.back());
}

// The spread of one ratio over the rounds.
template <class Rounds, class Ratio>
void PrintRatioSpread(char const* what, Rounds const& rounds, Ratio ratio) {
  std::vector<double> v;
  for (auto const& r : rounds) v.push_back(ratio(r));
  PrintSpread(what, std::move(v));
}

// Seconds for sox converting `from` into `to` at `rate` with `bits` a
// sample (its very high quality resampler); the output is removed
// afterwards.
inline double SoxConvert(std::string const& from, std::string const& to, int rate, int bits) {
  std::string const command = "sox '" + from + "' -b " + std::to_string(bits) + " '" + to +
                              "' rate -v " + std::to_string(rate) + " >/dev/null 2>&1";
  auto const start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::abort();
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
  ::unlink(to.c_str());
  return took.count();
}

// Seconds for a plain program converting the WAV file `from` into `to` at
// `rate` with libsamplerate's converter `type`, read and written by
// libsndfile (`format` the output's, e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16),
// the written file flushed to the disk. The output is removed afterwards.
inline double PlainConvert(std::string const& from, std::string const& to, int rate, int format,
                           int type) {
  auto const start = std::chrono::steady_clock::now();
  SF_INFO inInfo{};
  SNDFILE* in = sf_open(from.c_str(), SFM_READ, &inInfo);
  if (in == nullptr) std::abort();
  SF_INFO outInfo{};
  outInfo.samplerate = rate;
  outInfo.channels = inInfo.channels;
  outInfo.format = format;
  SNDFILE* out = sf_open(to.c_str(), SFM_WRITE, &outInfo);
  if (out == nullptr) std::abort();
  int error = 0;
  SRC_STATE* converter = src_new(type, inInfo.channels, &error);
  if (converter == nullptr) std::abort();
  constexpr long kFrames = 8192;
  std::vector<float> input(static_cast<size_t>(kFrames * inInfo.channels));
  std::vector<float> output(static_cast<size_t>(2 * kFrames * inInfo.channels));
  SRC_DATA data{};
  data.src_ratio = static_cast<double>(rate) / inInfo.samplerate;
  bool ended = false;
  while (!ended) {
    sf_count_t const got = sf_readf_float(in, input.data(), kFrames);
    ended = got < kFrames;
    data.data_in = input.data();
    data.input_frames = static_cast<long>(got);
    data.end_of_input = ended ? 1 : 0;
    do {
      data.data_out = output.data();
      data.output_frames = 2 * kFrames;
      if (src_process(converter, &data) != 0) std::abort();
      sf_writef_float(out, output.data(), data.output_frames_gen);
      data.data_in += data.input_frames_used * inInfo.channels;
      data.input_frames -= data.input_frames_used;
    } while (data.input_frames > 0 || (ended && data.output_frames_gen > 0));
  }
  src_delete(converter);
  sf_close(out);
  sf_close(in);
  SyncFile(to);
  std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
  ::unlink(to.c_str());
  return took.count();
}

}  // namespace bench
