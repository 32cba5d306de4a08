// The sound-file player: decodes a sound file (libsndfile) and plays it on the computer's output.
#include "app/SoundPlayer.h"

#include <sndfile.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "RTXDebug.h"
#include "app/CDPlayer.h"
#include "platform/kernel/Files.h"
#include "platform/media/AudioOutput.h"
#include "platform/storage/SystemPaths.h"

// Plays one decoded sound file at a time through an output of its own. PlaySound checks and opens
// the file, stops the previous sound, then hands the file to a new MediaPlayer, whose Fill is
// called by the output to decode and scale samples. Volume, played frames and the end mark pass
// between the caller and Fill as atomics, without a lock. A finished sound keeps its MediaPlayer
// until it is stopped, replaced or the SoundPlayer is destroyed.
SoundPlayer* theSND_Player = nullptr;

// One sound on its own output; the output's thread pulls the decoded
// frames.
class SoundPlayer::MediaPlayer {
 public:
  // Takes the open file.
  MediaPlayer(SNDFILE* file, SF_INFO const& info) : file(file), info(info) {}
  ~MediaPlayer() {
    // Must come before sf_close, or Fill could still be reading from a closed file.
    output.reset();  // waits for the fill call
    sf_close(file);
  }

  bool InitCheck() {
    // Fill divides by the channel count and CurrentTime by the rate, so neither may be zero.
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1) return false;
    output = std::make_unique<platform::AudioOutput>();
    return output->Open(info.samplerate, info.channels,
                        [this](float* out, int samples) { Fill(out, samples); });
  }
  void Start() { output->Start(); }
  void SetVolume(float v) { volume.store(v < 0 ? 0 : v, std::memory_order_relaxed); }
  // Turns false when the file has run out, which can be before its last samples are heard.
  bool Playing() const { return !done.load(std::memory_order_acquire); }
  int64_t CurrentTime() const {
    // Frames to microseconds: 22050 frames at 44100 a second give 500000.
    return static_cast<int64_t>(played.load(std::memory_order_relaxed)) * 1000000 / info.samplerate;
  }

 private:
  void Fill(float* out, int samples) {
    // samples counts values over all channels: 1024 in stereo are 512 frames.
    sf_count_t const frames = samples / info.channels;
    sf_count_t got = done.load(std::memory_order_relaxed) ? 0 : sf_readf_float(file, out, frames);
    if (got < 0) got = 0;
    float const v = volume.load(std::memory_order_relaxed);
    sf_count_t const n = got * info.channels;
    for (sf_count_t i = 0; i < n; i++) out[i] *= v;
    // Silence fills whatever the file did not, including every call after the end.
    for (sf_count_t i = n; i < samples; i++) out[i] = 0.0f;
    played.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
    // A file that ends exactly on a buffer's edge is marked done one call later, when nothing is
    // read.
    if (got < frames) done.store(true, std::memory_order_release);
  }

  SNDFILE* file;
  SF_INFO info;
  std::unique_ptr<platform::AudioOutput> output;
  std::atomic<float> volume{1.0f};
  std::atomic<uint64_t> played{0};
  std::atomic<bool> done{false};
};

SoundPlayer::SoundPlayer() { theSND_Player = this; }

SoundPlayer::~SoundPlayer() {
  closing = true;
  delete player;
  player = nullptr;
  // A newer player may have taken the pointer; then it is left alone.
  if (theSND_Player == this) theSND_Player = nullptr;
}

status_t SoundPlayer::PlaySound(char const* path) {
  std::string const host = platform::SystemPaths::ToHost(path != nullptr ? path : "");
  platform::files::PathInfo const entry = platform::files::Info(host);
  if (path == nullptr || !entry.exists) {
    Printf("Couldn't find %s.", path != nullptr ? path : "(null)");
    return B_ENTRY_NOT_FOUND;
  }
  std::string const real = platform::files::RealPath(host);
  if (real.empty() || !entry.file) {
    Printf("Couldn't get entry_ref from %s.", path);
    return B_ENTRY_NOT_FOUND;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(real.c_str(), SFM_READ, &info);
  if (file == nullptr || info.frames <= 0) {
    // No MediaPlayer owns the file yet, so it is closed here; the sound already playing goes on.
    if (file != nullptr) sf_close(file);
    Printf("%s not a valid sound file.", path);
    return B_ENTRY_NOT_FOUND;
  }
  // One sound at a time: a player left running could never be stopped.
  StopSound();
  duration = info.frames * 1000000 / info.samplerate;
  auto* made = new MediaPlayer(file, info);
  if (!made->InitCheck()) {
    // Closes the file as well. The previous sound has been stopped by now.
    delete made;
    Printf("Device not available or not ready");
    return B_NO_INIT;
  }
  player = made;
  // Each sound starts at a tenth of full volume; an earlier SetVolume does not carry over.
  player->SetVolume(0.1f);
  if (theCD_Player != nullptr) theCD_Player->Mute();
  player->Start();
  static std::atomic<int32_t> nextID{0};
  // Adding 1 gives the first sound id 1, as 0 means no sound.
  soundID = nextID.fetch_add(1) % (INT32_MAX - 1) + 1;
  return 0;
}

int SoundPlayer::SoundProgressPercent() {
  if (player == nullptr || duration == 0) return 0;
  return static_cast<int>(player->CurrentTime() * 100 / duration);
}

void SoundPlayer::StopSound() {
  soundID = 0;
  delete player;
  player = nullptr;
}

bool SoundPlayer::IsPlaying() { return soundID != 0 && player != nullptr && player->Playing(); }

void SoundPlayer::SetVolume(float volume) {
  if (player != nullptr) player->SetVolume(volume);
}
