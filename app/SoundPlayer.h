// The sound-file player: decodes a sound file (libsndfile) and plays it on
// the computer's sound output (platform/media), muting the CD player while
// it plays.
#pragma once

#include <cstdint>

#include "platform/kernel/OS.h"

class SoundPlayer {
 public:
  SoundPlayer();
  virtual ~SoundPlayer();
  SoundPlayer(SoundPlayer const&) = delete;
  SoundPlayer& operator=(SoundPlayer const&) = delete;
  void Init() {}

  // 0, B_ENTRY_NOT_FOUND for a file that is missing or no sound, B_NO_INIT
  // when the sound output cannot play it. A sound still playing is stopped.
  status_t PlaySound(char const* path);
  // 0 without a sound; otherwise how much of it has played.
  int SoundProgressPercent();
  void StopSound();
  bool IsPlaying();
  // 0 silent to 1 as decoded.
  void SetVolume(float volume);

 private:
  class MediaPlayer;
  int64_t duration = 0;  // microseconds
  bool closing = false;
  MediaPlayer* player = nullptr;
  int32_t soundID = 0;
};

// Null until the start-up makes the player.
extern SoundPlayer* theSND_Player;
