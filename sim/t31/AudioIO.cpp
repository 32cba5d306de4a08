#include "sim/t31/AudioIO.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sim::t31 {

void AudioSink::Recent(int, int32_t* out, size_t n) const { std::memset(out, 0, n * 4); }

void CaptureSink::Write(int channel, int32_t const* samples, size_t n) {
  if (channel < 0) return;
  std::lock_guard<std::mutex> lk(mutex_);
  if (channels_.size() <= static_cast<size_t>(channel)) channels_.resize(channel + 1);
  channels_[channel].insert(channels_[channel].end(), samples, samples + n);
}

void CaptureSink::Recent(int channel, int32_t* out, size_t n) const {
  std::lock_guard<std::mutex> lk(mutex_);
  std::memset(out, 0, n * 4);
  if (channel < 0 || static_cast<size_t>(channel) >= channels_.size()) return;
  auto const& c = channels_[channel];
  size_t const have = c.size() < n ? c.size() : n;
  std::memcpy(out + (n - have), c.data() + (c.size() - have), have * 4);
}

std::vector<int32_t> CaptureSink::Channel(int channel) const {
  std::lock_guard<std::mutex> lk(mutex_);
  if (channel < 0 || static_cast<size_t>(channel) >= channels_.size()) return {};
  return channels_[channel];
}

void CaptureSink::Clear() {
  std::lock_guard<std::mutex> lk(mutex_);
  channels_.clear();
}

void SilenceSource::Fill(int, uint64_t, int32_t* out, size_t n) { std::memset(out, 0, n * 4); }

void CounterSource::Fill(int channel, uint64_t first, int32_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = Sample(channel, first + i);
}

ToneSource::ToneSource(double frequency, double db, double rate)
    : frequency_(frequency), amplitude_(8388607.0 * std::pow(10.0, db / 20.0)), rate_(rate) {}

void ToneSource::Fill(int, uint64_t first, int32_t* out, size_t n) {
  double const w = 2.0 * M_PI * frequency_ / (rate_ > 0 ? rate_ : 48000.0);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<int32_t>(std::lround(amplitude_ * std::sin(w * double(first + i))));
}

void LoopSource::Fill(int, uint64_t, int32_t* out, size_t n) {
  if (sink_)
    sink_->Recent(output_, out, n);
  else
    std::memset(out, 0, n * 4);
}

std::shared_ptr<AudioSource> MakeSource(std::string const& spec, double rate,
                                        std::shared_ptr<AudioSink> const& sink,
                                        std::string* error) {
  if (spec == "silence") return std::make_shared<SilenceSource>();
  if (spec == "counter") return std::make_shared<CounterSource>();
  if (spec.rfind("tone:", 0) == 0) {
    char* end = nullptr;
    double const f = std::strtod(spec.c_str() + 5, &end);
    double db = 0;
    if (end != nullptr && *end == ',') db = std::strtod(end + 1, &end);
    if (end == nullptr || *end != 0 || f <= 0 || db > 0) {
      if (error) *error = "bad tone '" + spec + "' (tone:FREQ,DB with DB <= 0)";
      return nullptr;
    }
    return std::make_shared<ToneSource>(f, db, rate);
  }
  if (spec.rfind("loop:out.", 0) == 0) {
    char* end = nullptr;
    long const n = std::strtol(spec.c_str() + 9, &end, 10);
    if (end == nullptr || *end != 0 || n < 0 || n >= 48) {
      if (error) *error = "bad loop '" + spec + "' (loop:out.N, N 0 to 47)";
      return nullptr;
    }
    return std::make_shared<LoopSource>(sink, static_cast<int>(n));
  }
  if (error) *error = "unknown audio input '" + spec + "'";
  return nullptr;
}

std::shared_ptr<AudioSink> MakeSink(std::string const& spec, std::string* error) {
  if (spec == "null") return std::make_shared<NullSink>();
  if (spec == "capture") return std::make_shared<CaptureSink>();
  if (error) *error = "unknown audio output '" + spec + "'";
  return nullptr;
}

}  // namespace sim::t31
