// A link port of the tests that keeps every frame written to it.
#pragma once

#include <vector>

#include "RTXCommPort.h"

namespace linktest {

class FramePort : public RTXDummyPort {
 public:
  FramePort() : RTXDummyPort(4) {}
  int SendData(void const* data, int length, int) override {
    auto const* b = static_cast<unsigned char const*>(data);
    bytes.insert(bytes.end(), b, b + length);
    return 0;
  }
  // The frames written since the last call ([unit][command][length]...,
  // length + 2 bytes each).
  std::vector<std::vector<unsigned char>> Frames() {
    std::vector<std::vector<unsigned char>> out;
    for (size_t at = 0; at + 2 < bytes.size();) {
      size_t const size = bytes[at + 2] + 2u;
      out.emplace_back(bytes.begin() + static_cast<long>(at),
                       bytes.begin() + static_cast<long>(at + size));
      at += size;
    }
    bytes.clear();
    return out;
  }
  std::vector<unsigned char> bytes;
};

}  // namespace linktest
