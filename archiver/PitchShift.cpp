// The pitch correction of an exported file.
#include "archiver/PitchShift.h"

#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"

namespace archiver {

namespace {

// About 43 ms at 48 kHz: long enough for low notes, short enough not to
// smear attacks.
constexpr int kWindow = 2048;

}  // namespace

double PitchRatio(int hundredthsOfCent) { return std::pow(2.0, hundredthsOfCent / 120000.0); }

std::vector<float> PitchShift(std::vector<float> const& input, double ratio, int window,
                              int converter) {
  size_t const n = input.size();
  if (n == 0 || window < 16 || ratio == 1.0) return input;
  auto in = [&](long i) {
    return i < 0 || i >= static_cast<long>(n) ? 0.0 : double(input[static_cast<size_t>(i)]);
  };
  // First the length is stretched by the ratio without touching the pitch:
  // overlapping Hann-windowed frames, each taken near its nominal place
  // where it best continues the frame before it, so the overlaps add in
  // phase (and keep the level).
  long const hop = window / 2, tolerance = window / 4;
  auto const stretched = static_cast<size_t>(std::ceil(static_cast<double>(n) * ratio));
  std::vector<float> y(stretched + static_cast<size_t>(window), 0.0f);
  std::vector<double> hann(static_cast<size_t>(window));
  for (int i = 0; i < window; i++)
    hann[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / window);
  long previous = 0;
  for (long k = 0; k * hop < static_cast<long>(y.size()); k++) {
    long const nominal = std::lround(static_cast<double>(k * hop) / ratio) - hop;
    long chosen = nominal;
    if (k > 0) {
      long const natural = previous + hop;
      auto score = [&](long at) {
        double sum = 0;
        for (long i = 0; i < hop; i += 2) sum += in(natural + i) * in(at + i);
        return sum;
      };
      double best = -1e300;
      for (long d = -tolerance; d <= tolerance; d += 4)
        if (double const v = score(nominal + d); v > best) best = v, chosen = nominal + d;
      long const coarse = chosen;
      for (long d = -3; d <= 3; d++)
        if (double const v = score(coarse + d); v > best) best = v, chosen = coarse + d;
    }
    long const out = k * hop - hop;
    for (long i = 0; i < window; i++)
      if (out + i >= 0 && out + i < static_cast<long>(y.size()))
        y[static_cast<size_t>(out + i)] +=
            static_cast<float>(hann[static_cast<size_t>(i)] * in(chosen + i));
    previous = chosen;
  }
  // Then played back faster or slower by the ratio: the input's length
  // again, the pitch moved.
  std::vector<float> out(n, 0.0f);
  SRC_DATA data{};
  data.data_in = y.data();
  data.input_frames = static_cast<long>(y.size());
  data.data_out = out.data();
  data.output_frames = static_cast<long>(n);
  data.src_ratio = 1.0 / ratio;
  data.end_of_input = 1;
  if (int const error = src_simple(&data, converter, 1); error != 0) {
    Printf("Pitch: src_simple() failed : %s", src_strerror(error));
    return {};
  }
  return out;
}

namespace {

int ShiftWaveFile(std::string const& hostPath, int hundredthsOfCent, int converter) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(hostPath.c_str(), SFM_RDWR, &info),
                                                   sf_close);
  if (file == nullptr) {
    Printf("Pitch: %s", sf_strerror(nullptr));
    return ERR_FILE_NOT_FOUND;
  }
  // The header is the exporter's: written samples must not make the
  // library write one of its own over it.
  sf_command(file.get(), SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_FALSE);
  sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  auto const frames = static_cast<size_t>(info.frames);
  auto const channels = static_cast<size_t>(info.channels);
  if (channels == 0) return ERR_FILE_READ;
  std::vector<float> data(frames * channels);
  if (sf_readf_float(file.get(), data.data(), info.frames) != info.frames) return ERR_FILE_READ;
  double const ratio = PitchRatio(hundredthsOfCent);
  std::vector<float> x(frames);
  for (size_t c = 0; c < channels; c++) {
    for (size_t f = 0; f < frames; f++) x[f] = data[f * channels + c];
    std::vector<float> const y = PitchShift(x, ratio, kWindow, converter);
    if (y.size() != frames) return ERR_FILE_WRITE;
    for (size_t f = 0; f < frames; f++) data[f * channels + c] = y[f];
  }
  if (sf_seek(file.get(), 0, SEEK_SET) != 0 ||
      sf_writef_float(file.get(), data.data(), info.frames) != info.frames)
    return ERR_FILE_WRITE;
  return sf_close(file.release()) == 0 ? 0 : ERR_FILE_WRITE;
}

}  // namespace

int PitchShiftWaveFile(std::string const& hostPath, int hundredthsOfCent, int converter) {
  // The data is held whole while it is shifted: a take too long for the
  // memory fails the file rather than the task.
  try {
    return ShiftWaveFile(hostPath, hundredthsOfCent, converter);
  } catch (std::bad_alloc const&) {
    return ERR_NO_MEMORY;
  }
}

}  // namespace archiver
