// How the sound-file library reaches the recorder's file buffers and the
// small memory areas of the import and the export, and what the two share of
// the rate converter: its type by the preferences and its log lines, and
// the dither setting. One conversion runs at a time, on the archiver task.
#pragma once

#include <samplerate.h>
#include <sndfile.h>

#include <cstdint>

class FileBuffer;

namespace archiver {

// One conversion's library handles: the decoder, the encoder and the rate
// converter between them, closed together.
struct SoundChain {
  SoundChain() = default;
  SoundChain(SoundChain const&) = delete;
  SoundChain& operator=(SoundChain const&) = delete;
  ~SoundChain() { Close(); }
  void Close() {
    if (converter != nullptr) src_delete(converter);
    converter = nullptr;
    if (output != nullptr) sf_close(output);
    output = nullptr;
    if (input != nullptr) sf_close(input);
    input = nullptr;
  }
  SNDFILE* input = nullptr;
  SNDFILE* output = nullptr;
  SF_INFO inInfo{};
  SF_INFO outInfo{};
  SRC_STATE* converter = nullptr;
  SRC_DATA data{};
};

// A file buffer as a stream for the library: positions count from base, so
// a stream opened after a header the program wrote sees only the audio.
struct BufferStream {
  FileBuffer* buffer = nullptr;
  long long base = 0;
};
SF_VIRTUAL_IO& BufferStreamIO();

// The import's encoder output: what one encoding call writes, from the
// start of the area (the library may hand it over in several pieces).
struct EncoderArea {
  static constexpr int kBytes = 32 * 1024;
  unsigned char bytes[kBytes];
  sf_count_t count = 0;     // bytes of the last write
  sf_count_t position = 0;  // where the library believes it stands
};
SF_VIRTUAL_IO& EncoderAreaIO();

// The export's source window: unconverted bytes queued at its end and read
// by the library from its start; the library sees a stream of the total
// length given when it is opened.
struct SourceWindow {
  static constexpr int kBytes = 32 * 1024;
  unsigned char bytes[kBytes];
  int begin = 0;
  int end = 0;
  sf_count_t total = 0;
  sf_count_t position = 0;
  int Available() const { return end - begin; }
  int Room() const { return kBytes - Available(); }
  // Queues up to n bytes; the number queued.
  int Put(unsigned char const* data, int n);
};
SF_VIRTUAL_IO& SourceWindowIO();

// libsamplerate's converter for Prefs::RateConvertMode (0 fastest, 1
// medium, else best), and the log of a conversion's ratio and converter.
int ConverterType(int rateConvertMode);
void LogConverter(double ratio, int type);
// Triangular dither of one step of the output's last bit, added before the
// library rounds: its own dither-on-write setting does not dither, and it
// repeats the first 2048 values of a longer write. The same sequence on
// every run.
class TriangularDither {
 public:
  // step: the size of one output step in the float scale written.
  explicit TriangularDither(float step) : step(step) {}
  float Next() {
    float const a = Uniform();
    return (a - Uniform()) * step;
  }
  void Apply(float* values, long count) {
    for (long i = 0; i < count; i++) values[i] += Next();
  }

 private:
  float Uniform() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  }
  float step;
  uint32_t seed = 0x2545F491u;
};

}  // namespace archiver
