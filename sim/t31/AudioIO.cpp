// The simulated board's audio inputs and outputs: 24-bit samples in int32.
#include "sim/t31/AudioIO.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sndfile.h>
#include <unistd.h>

namespace sim::t31 {

// Sinks that keep no samples, such as NullSink and WavSink, inherit this default, so a loop input
// reading them hears silence. The 4 is the byte size of one int32 sample.
void AudioSink::Recent(int, int32_t* out, size_t n) const { std::memset(out, 0, n * 4); }

// Each channel's history grows until Clear(). A negative channel must leave before the cast to
// size_t, where it would become a huge index.
void CaptureSink::Write(int channel, int32_t const* samples, size_t n) {
  if (channel < 0) return;
  std::lock_guard<std::mutex> lk(mutex_);
  // Channel numbers index the vector directly, so a first write to channel 3 also creates empty
  // histories for 0 to 2.
  if (channels_.size() <= static_cast<size_t>(channel)) channels_.resize(channel + 1);
  channels_[channel].insert(channels_[channel].end(), samples, samples + n);
}

void CaptureSink::Recent(int channel, int32_t* out, size_t n) const {
  std::lock_guard<std::mutex> lk(mutex_);
  std::memset(out, 0, n * 4);
  if (channel < 0 || static_cast<size_t>(channel) >= channels_.size()) return;
  auto const& c = channels_[channel];
  // A short history is right-aligned behind the zeros: with 100 samples kept and n = 256, out[0]
  // to out[155] stay silent and the 100 samples fill the rest, newest last.
  size_t const have = c.size() < n ? c.size() : n;
  std::memcpy(out + (n - have), c.data() + (c.size() - have), have * 4);
}

std::vector<int32_t> CaptureSink::Channel(int channel) const {
  std::lock_guard<std::mutex> lk(mutex_);
  if (channel < 0 || static_cast<size_t>(channel) >= channels_.size()) return {};
  // The copy is made under the lock, so the caller can read it while Write() goes on appending.
  return channels_[channel];
}

void CaptureSink::Clear() {
  std::lock_guard<std::mutex> lk(mutex_);
  channels_.clear();
}

void SilenceSource::Fill(int, uint64_t, int32_t* out, size_t n) { std::memset(out, 0, n * 4); }

void CounterSource::Fill(int channel, uint64_t first, int32_t* out, size_t n) {
  // Sample() in 32-bit steps (the counter keeps 18 bits), which the
  // compiler turns into vector code.
  uint32_t const high = static_cast<uint32_t>(Sample(channel, 0));
  // Cutting the index to 32 bits loses nothing, as only its low 18 bits are used. With first =
  // 0x3FFFE and offset 5 the sum is 0x40003, which the mask wraps to 3.
  uint32_t const start = static_cast<uint32_t>(first) + offset_;
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<int32_t>(high | ((start + static_cast<uint32_t>(i)) & 0x3FFFFu));
}

// The level is relative to 24-bit full scale: 0 dB gives a peak of 8388607, -20 dB a tenth of it,
// about 838861.
ToneSource::ToneSource(double frequency, double db, double rate)
    : frequency_(frequency), amplitude_(8388607.0 * std::pow(10.0, db / 20.0)), rate_(rate) {}

// The phase comes from the absolute sample index, not from kept state, so blocks of any size join
// without a jump and every channel gets the same tone.
void ToneSource::Fill(int, uint64_t first, int32_t* out, size_t n) {
  double const w = 2.0 * M_PI * frequency_ / (rate_ > 0 ? rate_ : 48000.0);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<int32_t>(std::lround(amplitude_ * std::sin(w * double(first + i))));
}

// Position and input channel are ignored: the result is the newest n samples of the chosen output,
// whatever `first` says.
void LoopSource::Fill(int, uint64_t, int32_t* out, size_t n) {
  if (sink_)
    sink_->Recent(output_, out, n);
  else
    std::memset(out, 0, n * 4);
}

bool WavSource::Open(std::string const& path, std::string* error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) {
    if (error) *error = "cannot read '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  // At least one channel, because Fill() takes a modulo by this number.
  channels_ = info.channels > 0 ? info.channels : 1;
  frames_ = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
  data_.assign(frames_ * channels_, 0);
  sf_count_t const got = sf_readf_int(f, data_.data(), static_cast<sf_count_t>(frames_));
  sf_close(f);
  // A read that comes up short lowers the frame count to what arrived, so Fill() gives silence
  // from there on.
  frames_ = got > 0 ? static_cast<uint64_t>(got) : 0;
  for (auto& v : data_) v >>= 8;  // full-scale int to 24 bits
  return true;
}

void WavSource::Fill(int channel, uint64_t first, int32_t* out, size_t n) {
  // Frames are interleaved. In a stereo file input 5 reads file channel 1, and its frame 10 is
  // data_[10 * 2 + 1].
  int const c = channel % channels_;
  for (size_t i = 0; i < n; ++i)
    out[i] = first + i < frames_ ? data_[(first + i) * channels_ + c] : 0;
}

std::string WavSink::ChannelPath(int channel) const {
  std::string::size_type const dot = path_.rfind('.');
  std::string::size_type const slash = path_.rfind('/');
  // A dot counts as an extension only after the last slash: for channel 3 "takes/mix.wav" becomes
  // "takes/mix.3.wav", but "takes.d/mix" becomes "takes.d/mix.3.wav".
  bool const hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string const n = "." + std::to_string(channel);
  return hasExt ? path_.substr(0, dot) + n + path_.substr(dot) : path_ + n + ".wav";
}

WavSink::~WavSink() {
  for (void* f : files_)
    if (f != nullptr) sf_close(static_cast<SNDFILE*>(f));
}

void WavSink::Write(int channel, int32_t const* samples, size_t n) {
  if (channel < 0) return;
  std::lock_guard<std::mutex> lk(mutex_);
  // Both vectors grow together, since Settle() uses one index for the two. Slots of channels not
  // yet written stay null.
  if (files_.size() <= static_cast<size_t>(channel)) {
    files_.resize(channel + 1, nullptr);
    uncounted_.resize(channel + 1, 0);
  }
  // The file is created by the channel's first write. If that fails the slot stays null, these
  // samples are dropped and the next write tries again.
  if (files_[channel] == nullptr) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate_);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    files_[channel] = sf_open(ChannelPath(channel).c_str(), SFM_WRITE, &info);
    if (files_[channel] == nullptr) return;
  }
  // One buffer serves all channels under the mutex, and it only ever grows.
  if (scratch_.size() < n) scratch_.resize(n);
  // libsndfile takes int samples at 32-bit full scale, so 0x7FFFFF goes out as 0x7FFFFF00. The
  // shift is done unsigned to keep negative samples well defined.
  for (size_t i = 0; i < n; ++i)
    scratch_[i] = static_cast<int32_t>(static_cast<uint32_t>(samples[i]) << 8);
  sf_writef_int(static_cast<SNDFILE*>(files_[channel]), scratch_.data(),
                static_cast<sf_count_t>(n));
  // The header follows the data while the file grows (so it is a whole wave
  // file to a reader, and after a kill -9), a tenth of a second at a time:
  // rewriting it on every block would cost more than the audio itself.
  uncounted_[channel] += n;
  // At 48000 Hz the limit is 4800 frames: blocks of 512 update the header on the tenth, at 5120.
  if (uncounted_[channel] >= static_cast<uint64_t>(rate_ / 10)) {
    sf_command(static_cast<SNDFILE*>(files_[channel]), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    uncounted_[channel] = 0;
  }
}

// Board::Halt() calls this after the last takes end, to count the frames still below Write()'s
// limit.
void WavSink::Settle() {
  std::lock_guard<std::mutex> lk(mutex_);
  for (size_t c = 0; c < files_.size(); ++c) {
    if (files_[c] == nullptr || uncounted_[c] == 0) continue;
    sf_command(static_cast<SNDFILE*>(files_[c]), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    uncounted_[c] = 0;
  }
}

std::shared_ptr<AudioSource> MakeSource(std::string const& spec, double rate,
                                        std::shared_ptr<AudioSink> const& sink,
                                        std::string* error) {
  if (spec == "silence") return std::make_shared<SilenceSource>();
  if (spec == "counter") return std::make_shared<CounterSource>();
  if (spec.rfind("counter:", 0) == 0) {
    char* end = nullptr;
    unsigned long const offset = std::strtoul(spec.c_str() + 8, &end, 10);
    // Refuses a missing number, trailing text and offsets beyond the counter's 18 bits.
    if (end == spec.c_str() + 8 || *end != 0 || offset > 0x3FFFF) {
      if (error) *error = "bad counter '" + spec + "' (counter:OFFSET, OFFSET 0 to 262143)";
      return nullptr;
    }
    return std::make_shared<CounterSource>(static_cast<uint32_t>(offset));
  }
  if (spec.rfind("tone:", 0) == 0) {
    char* end = nullptr;
    double const f = std::strtod(spec.c_str() + 5, &end);
    double db = 0;
    // The level is optional: "tone:440" plays at 0 dB. `end` moves on past the second number, so
    // the check below catches trailing text in either form.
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
  if (spec.rfind("wav:", 0) == 0) {
    auto source = std::make_shared<WavSource>();
    // Open() has already filled in `error` here.
    if (!source->Open(spec.substr(4), error)) return nullptr;
    return source;
  }
  if (error) *error = "unknown audio input '" + spec + "'";
  return nullptr;
}

std::shared_ptr<AudioSink> MakeSink(std::string const& spec, double rate, std::string* error) {
  if (spec == "null") return std::make_shared<NullSink>();
  // A bare "wav:" fails this test and ends as an unknown output.
  if (spec.rfind("wav:", 0) == 0 && spec.size() > 4) {
    std::string const path = spec.substr(4);
    std::string::size_type const slash = path.rfind('/');
    // The slash is kept so that a file in the root gives "/" and not an empty folder name.
    std::string const folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // WavSink opens its files only on the first samples, so an unwritable folder is reported here,
    // at setup, rather than as lost audio later.
    if (access(folder.c_str(), W_OK) != 0) {
      if (error) *error = "cannot write audio files into '" + folder + "'";
      return nullptr;
    }
    return std::make_shared<WavSink>(path, rate);
  }
  if (spec == "capture") return std::make_shared<CaptureSink>();
  if (error) *error = "unknown audio output '" + spec + "'";
  return nullptr;
}

}  // namespace sim::t31
