// A wave file the tests wrote, read back by libsndfile: its format and its
// Broadcast-WAV chunk.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>

namespace audiotest {

struct WaveReadBack {
  SF_INFO info{};
  SF_BROADCAST_INFO bext{};
  bool hasBext = false;  // libsndfile found the chunk
};

inline void ReadBackWave(std::string const& path, WaveReadBack* out) {
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &out->info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  out->hasBext = sf_command(sf, SFC_GET_BROADCAST_INFO, &out->bext, sizeof out->bext) == SF_TRUE;
  sf_close(sf);
}

}  // namespace audiotest
