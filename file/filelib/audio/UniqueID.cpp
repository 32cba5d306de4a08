// Random identifiers for the originator references of Broadcast-WAV headers.
#include "file/filelib/audio/UniqueID.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/kernel/OS.h"
#include "file/filelib/audio/RanrotW.h"

namespace {
// The save-state file is shared by every caller: one identifier at a time.
std::mutex uniqueLock;
}  // namespace

int GetUniqueID(char* buffer, int size) {
  if (buffer == nullptr || size < 32) return -1;
  std::memset(buffer, 0, static_cast<size_t>(size));

  std::lock_guard<std::mutex> hold(uniqueLock);
  unsigned long const seed = static_cast<unsigned long>(real_time_clock_usecs() % 1000000);
  TRanrotWGenerator generator(seed, 0, 99);

  int order[3] = {0, 1, 2};
  RandomizeIndeces(order[0], order[1], order[2], generator);
  double values[3] = {};
  for (int i = 0; i < 3; ++i) values[order[i]] = generator.Random();

  char formatted[64];
  std::snprintf(formatted, sizeof formatted, "%14.10f%14.10f%14.10f", values[0], values[1],
                values[2]);
  std::string text(formatted);
  for (size_t at = text.find("0."); at != std::string::npos; at = text.find("0.", at))
    text.erase(at, 2);
  for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at))
    text.erase(at, 1);
  // A value that rounds up to 1 leaves a longer text: it is cut, never
  // written past the buffer.
  std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<size_t>(size - 1)));

  if (!generator.SaveState()) {
    std::printf("\n%s\n", "Random Number Generator Save State failed!");
    std::fflush(stdout);
  }
  return 0;
}
