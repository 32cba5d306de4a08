// The simulated board's audio inputs and outputs: 24-bit samples in int32.
// Inputs: "silence", "tone:FREQ,DB", "counter" (channel in bits 18-23, the
// sample index modulo 2^18 below: continuity and punch positions show in the
// data), "loop:out.N" (what output N played). Outputs: "null", "capture"
// (kept in memory for tests), "wav:FILE" (one 24-bit mono file a channel:
// FILE with ".N" before its extension for channel N, made anew by the first
// samples of the channel and holding every sample the channel plays until
// the sink goes; its header counts them at least every tenth of a second
// while it grows, and all of them once the transport stops). A "wav:FILE" input
// plays file channel N modulo the file's channels for input N, then silence.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim::t31 {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // n samples of one output channel, following the ones before.
  virtual void Write(int channel, int32_t const* samples, size_t n) = 0;
  // The last samples written to a channel, newest last (loop inputs read them).
  virtual void Recent(int channel, int32_t* out, size_t n) const;
  // The transport has stopped: what was written is whole for a reader now.
  virtual void Settle() {}
};

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // n samples of one input channel from sample index `first`.
  virtual void Fill(int channel, uint64_t first, int32_t* out, size_t n) = 0;
};

class NullSink : public AudioSink {
 public:
  void Write(int, int32_t const*, size_t) override {}
};

class CaptureSink : public AudioSink {
 public:
  void Write(int channel, int32_t const* samples, size_t n) override;
  void Recent(int channel, int32_t* out, size_t n) const override;
  std::vector<int32_t> Channel(int channel) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<int32_t>> channels_;
};

class SilenceSource : public AudioSource {
 public:
  void Fill(int, uint64_t, int32_t* out, size_t n) override;
};

// `counter:OFFSET` runs the index OFFSET samples ahead of the position, so
// takes recorded with different offsets at one place still differ.
class CounterSource : public AudioSource {
 public:
  explicit CounterSource(uint32_t offset = 0) : offset_(offset) {}
  static int32_t Sample(int channel, uint64_t index) {
    return static_cast<int32_t>((static_cast<uint32_t>(channel & 0x3F) << 18) |
                                static_cast<uint32_t>(index & 0x3FFFF));
  }
  void Fill(int channel, uint64_t first, int32_t* out, size_t n) override;

 private:
  uint32_t offset_;
};

class ToneSource : public AudioSource {
 public:
  ToneSource(double frequency, double db, double rate);
  void Fill(int channel, uint64_t first, int32_t* out, size_t n) override;

 private:
  double frequency_, amplitude_, rate_;
};

// Reads back what an output played, one block late at most.
class LoopSource : public AudioSource {
 public:
  LoopSource(std::shared_ptr<AudioSink> sink, int output)
      : sink_(std::move(sink)), output_(output) {}
  void Fill(int channel, uint64_t first, int32_t* out, size_t n) override;

 private:
  std::shared_ptr<AudioSink> sink_;
  int output_;
};

// The whole file in memory, as 24-bit samples.
class WavSource : public AudioSource {
 public:
  // False with `error` set when the file cannot be read.
  bool Open(std::string const& path, std::string* error);
  void Fill(int channel, uint64_t first, int32_t* out, size_t n) override;

 private:
  int channels_ = 1;
  uint64_t frames_ = 0;
  std::vector<int32_t> data_;
};

class WavSink : public AudioSink {
 public:
  explicit WavSink(std::string path, double rate) : path_(std::move(path)), rate_(rate) {}
  ~WavSink() override;
  void Write(int channel, int32_t const* samples, size_t n) override;
  // Every file's header counts all it holds.
  void Settle() override;
  // The file of one channel.
  std::string ChannelPath(int channel) const;

 private:
  std::string path_;
  double rate_;
  std::mutex mutex_;
  std::vector<void*> files_;         // SNDFILE* by channel
  std::vector<uint64_t> uncounted_;  // frames written since the header was
  std::vector<int32_t> scratch_;
};

// Null for a text this board cannot serve; `error` says why.
std::shared_ptr<AudioSource> MakeSource(std::string const& spec, double rate,
                                        std::shared_ptr<AudioSink> const& sink, std::string* error);
std::shared_ptr<AudioSink> MakeSink(std::string const& spec, double rate, std::string* error);

}  // namespace sim::t31
