// The OpenTL parser's string pools: its string pool and the stack pool that
// serves the growth of its parse stacks. The parser itself builds on these.
#pragma once

#include "file/ra2424/OsTime.h"

extern StringAllocator gTLParseStrAllocObj;  // 32768 bytes

class TL_EDLparse {
 public:
  static StringAllocator sStackAllocObj;  // 4096 bytes
  // Stack growth from the stack pool; null when it is exhausted.
  static void* MyAlloca(unsigned long size) { return sStackAllocObj.stralloc(size); }
  // Both pools empty at the start of a parse.
  static void ResetPools() {
    gTLParseStrAllocObj.strInit();
    sStackAllocObj.strInit();
  }
};
