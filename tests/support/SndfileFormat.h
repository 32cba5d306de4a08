// A sound file's format as libsndfile reads it, checked in the test.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>

namespace testsupport {

// Rate, channels, length and 16- or 24-bit PCM; whether it has a
// Broadcast-WAV chunk into *hasBext when asked.
inline void ExpectSndfileFormat(std::string const& path, long rate, int bits, int channels,
                                long frames, bool* hasBext = nullptr) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.samplerate, rate);
  EXPECT_EQ(info.channels, channels);
  EXPECT_EQ(info.frames, frames);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
  if (hasBext != nullptr) {
    SF_BROADCAST_INFO bext{};
    *hasBext = sf_command(f, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE;
  }
  sf_close(f);
}

}  // namespace testsupport
