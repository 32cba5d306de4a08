// Rendering through the mixer and writer threads into a new Broadcast-WAV
// file on a host folder, read back with libsndfile: sources written by the
// library, the render of a track over consecutive ranges.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file/ra2424/editlists/MixHandler.h"
#include "tests/support/HostFolderVolume.h"
#include "file/ra2424/tests/TlTestSupport.h"

inline char kProject[] = "Take Disk:Song";
inline char kVolume[] = "Take Disk";

// A mono sound file's samples as libsndfile reads them, on the 24-bit
// scale; none when it does not open.
inline std::vector<long> ReadMono24(std::string const& path) {
  std::vector<long> out;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return out;
  std::vector<int> v(static_cast<size_t>(info.frames));
  EXPECT_EQ(sf_read_int(f, v.data(), info.frames), info.frames) << path;
  sf_close(f);
  for (int x : v) out.push_back(x >> 8);  // 32-bit full scale to 24
  return out;
}

struct RenderTest : VirtualTimeTest {
  SoundVolumeFixture fx;
  std::vector<SoundData*> sounds;
  int made = 0;

  void TearDown() override {
    for (SoundData* s : sounds) s->vDecRefCount();
    VirtualTimeTest::TearDown();
  }

  // A source sound holding the samples given (on the 24-bit scale).
  SoundData* Source(const std::vector<long>& values, FileTypeEnum type) {
    char name[16];
    std::snprintf(name, sizeof name, "src%d", ++made);
    SoundData* s = SoundDataCreator::NewUserSoundData(type, kProject, kVolume, name, 0, 0);
    s->vIncRefCount();
    sounds.push_back(s);
    std::vector<unsigned char> bytes(values.size() * s->GetSampleSize());
    for (size_t i = 0; i < values.size(); ++i)
      MrExtent::SetSampValInBuff(bytes.data() + i * s->GetSampleSize(), values[i],
                                 s->GetSampleSize(), false);
    EXPECT_EQ(s->WriteSamples(values.size(), bytes.data(), 1), values.size());
    return s;
  }

  // Renders [0, total) in ranges of `chunk` (one range when reversed) and
  // reads the file back with libsndfile, on the 24-bit scale.
  std::vector<long> Render(PlayableTrackObj& track, FileTypeEnum type, long long total,
                           unsigned long chunk, bool reverse = false) {
    char name[16];
    std::snprintf(name, sizeof name, "out%d", ++made);
    SoundData* target = SoundDataCreator::NewUserSoundData(type, kProject, kVolume, name, 0, 0);
    target->vIncRefCount();
    {
      MixHandler handler;
      if (reverse) {
        handler.DoMix(0, static_cast<unsigned long>(total), target, &track, 1);
      } else {
        for (long long at = 0; at < total; at += chunk) {
          unsigned long const n = total - at < static_cast<long long>(chunk)
                                      ? static_cast<unsigned long>(total - at)
                                      : chunk;
          handler.DoMix(at, n, target, &track, 0);
        }
      }
      handler.WaitForCompletion();
    }
    EXPECT_EQ(target->GetSoundDataLength(), total);
    target->TruncateExcess();
    target->UpdateHeader(kProject);
    target->CommitWrites();
    target->vDecRefCount();

    return ReadMono24(fx.Path((std::string(name) + ".wav").c_str()));
  }
};
