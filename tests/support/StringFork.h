// A resource manager whose one fork is a string in memory, so the reader and
// the writer are driven without a disk.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "file/ra2424/volumes/MacResource.h"

namespace forktest {

class StringForkManager : public MacResourceManager {
 public:
  unsigned long ReadResourceFile(void*, unsigned long offset, unsigned long length,
                                 void* buffer) override {
    ++reads;
    if (offset >= fork.size()) return 0;
    unsigned long const n = std::min<unsigned long>(length, fork.size() - offset);
    std::memcpy(buffer, fork.data() + offset, n);
    return n;
  }
  unsigned long WriteResourceFile(void*, unsigned long offset, unsigned long length,
                                  void* buffer) override {
    if (fork.size() < offset + length) fork.resize(offset + length);
    fork.replace(offset, length, static_cast<const char*>(buffer), length);
    return length;
  }
  void TruncateResourceFile(void*, unsigned long length) override { fork.resize(length); }

  std::string fork;
  int reads = 0;  // calls of ReadResourceFile
};

}  // namespace forktest
