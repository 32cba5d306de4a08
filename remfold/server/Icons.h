// The state overlays of a mounted volume's icons (32 x 32 and 16 x 16, the
// 8-bit colour map, 0xFF transparent) and the progress bar painted into a
// file's icon while its copy moves.
#pragma once

#include "platform/kernel/OS.h"

enum IconOverlay {
  kOverlayLocal,
  kOverlayMirrored,
  kOverlayRemote,
  kOverlayProgress,
  kOverlayDirty,
  kOverlayFailed,
  kOverlayAmiga,
  kOverlayVolume,
  kOverlayCount
};

const uint8* kLargeIcons(int index);
const uint8* kSmallIcons(int index);

// The bar fills the rectangle (inclusive) from the bottom up to fraction.
void PaintProgress(uint8* bits, int width, int height, int left, int top, int right, int bottom,
                   float fraction, uint8 background, uint8 fill);
