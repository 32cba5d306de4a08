// The engine's file arithmetic: the song's audio format and the sizes it sets.
#include <atomic>

#include "Drivers/audio/Audio.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"

namespace {
std::atomic<int (*)()> M_songAudioFormat{nullptr};
}  // namespace

void QD6::SongAudioFormat(int (*source)()) {
  M_songAudioFormat.store(source, std::memory_order_release);
}

void QD6::SetFileParameters(int use, int audioFormat) {
  if (use == 0) {
    int (*source)() = M_songAudioFormat.load(std::memory_order_acquire);
    audioFormat = source != nullptr ? source() : 0;
  }
  bool const wide = audioFormat == 2;
  FileSystem::ByteRatio(wide ? 3 : 2);
  if (theAudio != nullptr) theAudio->SampleSize(wide ? 24 : 16);
}
