// Block allocator under the pointer list and the word map: a chain of raw
// blocks, each a header followed by nMax fixed-size elements.
#pragma once

#include <cstdint>

struct CPlex {
  CPlex* pNext;
  uint32_t nMax;
  uint32_t nCur;  // set to 0, not used further

  void* data() { return this + 1; }

  // A block for nMax elements of cbElement bytes, linked in front of head.
  // Null (and head unchanged) when it cannot be allocated.
  static CPlex* Create(CPlex*& head, unsigned int nMax, unsigned int cbElement);

  // Frees this block and every block after it.
  void FreeDataChain();
};
