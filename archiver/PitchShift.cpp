#include "archiver/PitchShift.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>

#include "ErrorCodes.h"

namespace archiver {

namespace {

uint32_t Le32(unsigned char const* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// About 43 ms at 48 kHz: long enough for low notes, short enough not to
// smear attacks.
constexpr int kWindow = 2048;

}  // namespace

double PitchRatio(int hundredthsOfCent) { return std::pow(2.0, hundredthsOfCent / 120000.0); }

std::vector<double> PitchShift(std::vector<double> const& input, double ratio, int window) {
  size_t const n = input.size();
  if (n == 0 || window < 16 || ratio == 1.0) return input;
  auto in = [&](long i) {
    return i < 0 || i >= static_cast<long>(n) ? 0.0 : input[static_cast<size_t>(i)];
  };
  // First the length is stretched by the ratio without touching the pitch:
  // overlapping Hann-windowed frames, each taken near its nominal place
  // where it best continues the frame before it, so the overlaps add in
  // phase (and keep the level).
  long const hop = window / 2, tolerance = window / 4;
  auto const stretched = static_cast<size_t>(std::ceil(static_cast<double>(n) * ratio)) + window;
  std::vector<double> y(stretched + static_cast<size_t>(window), 0.0);
  std::vector<double> hann(static_cast<size_t>(window));
  for (int i = 0; i < window; i++)
    hann[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / window);
  long previous = 0;
  for (long k = 0; k * hop < static_cast<long>(stretched); k++) {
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
        y[static_cast<size_t>(out + i)] += hann[static_cast<size_t>(i)] * in(chosen + i);
    previous = chosen;
  }
  // Then read back at the ratio's speed: the input's length, the pitch moved.
  std::vector<double> out(n);
  for (size_t i = 0; i < n; i++) {
    double const at = static_cast<double>(i) * ratio;
    auto const j = static_cast<size_t>(at);
    double const f = at - static_cast<double>(j);
    double const a = j < y.size() ? y[j] : 0.0, b = j + 1 < y.size() ? y[j + 1] : 0.0;
    out[i] = a + (b - a) * f;
  }
  return out;
}

namespace {
int ShiftWaveFile(std::string const& hostPath, int hundredthsOfCent);
}  // namespace

int PitchShiftWaveFile(std::string const& hostPath, int hundredthsOfCent) {
  // The data is held whole while it is shifted: a take too long for the
  // memory fails the file rather than the task.
  try {
    return ShiftWaveFile(hostPath, hundredthsOfCent);
  } catch (std::bad_alloc const&) {
    return ERR_NO_MEMORY;
  }
}

namespace {

int ShiftWaveFile(std::string const& hostPath, int hundredthsOfCent) {
  std::fstream file(hostPath, std::ios::in | std::ios::out | std::ios::binary);
  if (!file) return ERR_FILE_NOT_FOUND;
  unsigned char head[12];
  if (!file.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return ERR_FILE_READ;
  int channels = 0, bits = 0;
  for (;;) {
    unsigned char chunk[8];
    if (!file.read(reinterpret_cast<char*>(chunk), 8)) return ERR_FILE_READ;
    uint32_t const size = Le32(chunk + 4);
    std::streamoff const body = file.tellg();
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      unsigned char fmt[16];
      if (!file.read(reinterpret_cast<char*>(fmt), 16)) return ERR_FILE_READ;
      channels = fmt[2] | fmt[3] << 8;
      bits = fmt[14] | fmt[15] << 8;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (channels < 1 || (bits != 16 && bits != 24)) return ERR_FILE_READ;
      int const bps = bits / 8;
      size_t const frames = size / static_cast<size_t>(bps * channels);
      std::vector<unsigned char> data(frames * static_cast<size_t>(bps * channels));
      if (!file.read(reinterpret_cast<char*>(data.data()),
                     static_cast<std::streamsize>(data.size())))
        return ERR_FILE_READ;
      double const full = bits == 24 ? 8388608.0 : 32768.0;
      double const ratio = PitchRatio(hundredthsOfCent);
      for (int c = 0; c < channels; c++) {
        std::vector<double> x(frames);
        for (size_t f = 0; f < frames; f++) {
          unsigned char const* p =
              &data[(f * static_cast<size_t>(channels) + static_cast<size_t>(c)) * bps];
          int32_t v = bps == 3 ? (p[0] | p[1] << 8 | p[2] << 16) << 8 >> 8
                               : static_cast<int16_t>(p[0] | p[1] << 8);
          x[f] = v;
        }
        std::vector<double> const y = PitchShift(x, ratio, kWindow);
        for (size_t f = 0; f < frames; f++) {
          auto const v = static_cast<int32_t>(
              std::clamp(std::lround(y[f]), -static_cast<long>(full), static_cast<long>(full) - 1));
          unsigned char* p =
              &data[(f * static_cast<size_t>(channels) + static_cast<size_t>(c)) * bps];
          for (int b = 0; b < bps; b++) p[b] = static_cast<unsigned char>(v >> (8 * b));
        }
      }
      file.clear();
      file.seekp(body);
      if (!file.write(reinterpret_cast<char const*>(data.data()),
                      static_cast<std::streamsize>(data.size())))
        return ERR_FILE_WRITE;
      file.flush();
      return file ? 0 : ERR_FILE_WRITE;
    }
    file.clear();
    file.seekg(body + size + (size & 1));
  }
}

}  // namespace

}  // namespace archiver
