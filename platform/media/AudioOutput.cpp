// The computer's sound output: one stream of interleaved float samples.
#include "platform/media/AudioOutput.h"

#include <utility>

#include "platform/media/SdlLibrary.h"

namespace platform {

AudioOutput::~AudioOutput() {
  // Either was set only through the loaded library.
  sdl::Calls const* lib = sdl::Library();
  if (device != 0) lib->CloseAudioDevice(device);  // waits for the callback
  if (audioInit) lib->QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOutput::Open(int32_t rate, int32_t channels, Fill f) {
  if (device != 0 || channels < 1 || channels > 8 || rate < 1 || !f) return false;
  sdl::Calls const* lib = sdl::Library();
  if (lib == nullptr) return false;
  fill = std::move(f);
  // Ctrl-C and SIGTERM stay the application's quit requests.
  lib->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!audioInit) audioInit = lib->InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!audioInit) return false;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 1024;
  want.callback = &AudioOutput::Pull;
  want.userdata = this;
  SDL_AudioSpec have{};
  device = lib->OpenAudioDevice(nullptr, 0, &want, &have, 0);
  return device != 0;
}

void AudioOutput::Start() {
  if (device != 0) sdl::Library()->PauseAudioDevice(device, 0);
}

void AudioOutput::Pull(void* self, uint8_t* stream, int bytes) {
  static_cast<AudioOutput*>(self)->fill(reinterpret_cast<float*>(stream),
                                        bytes / static_cast<int>(sizeof(float)));
}

}  // namespace platform
