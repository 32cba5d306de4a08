// One level of the waveform overviews: the magnitudes a level byte stands
// for, shared by the overview files and the display's waveform cache.
#pragma once

#include <cstdint>

// The first and last sample magnitude of one waveform level.
struct MinMaxWave {
  int32_t min;
  int32_t max;
  // The magnitudes the level covers.
  int32_t Count() const { return max - min + 1; }
};
