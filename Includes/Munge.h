// The render operation records: one destination cluster filled from up to
// eight source blocks, each with a fade-in and a fade-out ramp. Gains are
// 24-bit fractions, 0x7FFFFF unity; a ramp start of -1 means no ramp.
#pragma once

#include <cstdint>

#include "Playlist.h"

struct FadePoint {
  int32_t start = -1;
  int32_t gain = 0;
  int32_t step = 0;
};

struct Munge {
  Playlist src;
  Playlist srcPrev;
  Playlist srcNext;
  int32_t offset = 0;  // 0 or negative: minus the block's place in the destination
  FadePoint fadeIn;
  FadePoint fadeOut;
};

struct MungeOp {
  static constexpr int MAX_SRC_CLUSTERS = 8;
  Playlist dest;
  Playlist destPrev;
  uint16_t blockCount = 0;
  Munge blocks[MAX_SRC_CLUSTERS];
};
