// Memory areas beyond the calls of OS.h.
#pragma once

#include "platform/kernel/OS.h"

namespace platform {

// Sets every byte of the area to `value`, as a memset of the whole area
// would. A large area is mapped afresh onto shared pages that already hold
// the value, so only the pages written after become its own: filling many
// megabytes then writes no memory (the first write to fresh memory is what
// costs on a virtual machine). An area created locked stays locked: its
// pages are locked as they are touched, as they are from its creation.
status_t FillArea(area_id area, uint8 value);

// Makes those shared pages for `value`, `size` bytes of them, on a thread of
// its own, so that a FillArea that comes later does not write them first.
// A FillArea that comes meanwhile waits for them.
void PrepareFill(uint8 value, size_t size);

}  // namespace platform
