// Audio files on the audio volume are named after their file identifiers:
// the whole word in eight lower-case hex digits with the extension ".SND".
#pragma once

#include <cstddef>
#include <cstdio>

#include "FileID.h"

// "%08lx.SND" and its terminator.
constexpr std::size_t kAudioFileNameSize = 13;

inline char* MakeAudioFileName(char (&out)[kAudioFileNameSize], FileID id) {
  std::snprintf(out, sizeof out, "%08lx.SND", id.ID());
  return out;
}
