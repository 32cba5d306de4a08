// The computer's sound output: one stream of interleaved float samples,
// pulled from the owner's fill call on the output's own thread (SDL audio).
// SDL_AUDIODRIVER=disk or dummy plays without a sound card.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

class AudioOutput {
 public:
  // Called on the output's thread: fill `samples` floats (frames times
  // channels).
  using Fill = std::function<void(float* out, int samples)>;

  AudioOutput() = default;
  ~AudioOutput();  // waits for a fill call under way
  AudioOutput(AudioOutput const&) = delete;
  AudioOutput& operator=(AudioOutput const&) = delete;

  // Opens the default output at `rate` Hz with `channels` (1 to 8); false
  // when there is none or it refuses the format. Starts paused.
  bool Open(int32_t rate, int32_t channels, Fill fill);
  void Start();

 private:
  static void Pull(void* self, uint8_t* stream, int bytes);

  Fill fill;
  bool audioInit = false;
  uint32_t device = 0;
};

}  // namespace platform
