// A take read back from the audio disk: each wave file copied out is
// checked as a RIFF WAVE of 24-bit mono at 48 kHz whose data chunk holds
// what the file holds, and as the counter input of one channel between the
// fades a punch renders into it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Includes/SampleNumber.h"
#include "sim/t31/AudioIO.h"
#include "tests/e2e/Session.h"
#include "tests/support/Bytes.h"

namespace e2e {

constexpr int kRate = 48000;
// Song time zero as the controller logs positions.
constexpr long long kBias = SampleNumber::kBias;
constexpr uint32_t kCounterMask = 0x3FFFF;
constexpr size_t kClusterSamples = 32768;
// A punch's fades reach this far into a take at its start, and out of it at
// its end, at most.
constexpr size_t kHead = 2048;
constexpr size_t kTail = 8192;

using testsupport::Le32;

// One wave file of the disk as read back: a hash of each cluster's
// samples, the counter it holds between its ends (where a punch's fades may
// be rendered into it) and what is wrong with it. The counter input gives
// each channel's sample its place on the time line.
struct Take {
  std::vector<uint64_t> blocks;
  size_t samples = 0;
  int channel = -1;     // of the counter from kHead on; -1: not a counter
  uint32_t origin = 0;  // the counter's value at sample 0
  std::string fault;
};

inline uint64_t Hash(int32_t const* s, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t k = 0; k < n; ++k) h = (h ^ static_cast<uint32_t>(s[k])) * 1099511628211ull;
  return h;
}

// A channel's counter: its sample k is the counter at origin + k.
struct CounterRun {
  int channel = -1;
  uint32_t origin = 0;
};

// The header must be a RIFF WAVE whose data chunk holds the bytes after it.
inline Take ReadTake(std::string const& path) {
  Take t;
  std::string const bytes = ReadAll(path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    t.fault = "no RIFF WAVE header";
    return t;
  }
  size_t at = 12;
  size_t data = 0, dataBytes = 0;
  bool fmt24 = false;
  while (at + 8 <= bytes.size()) {
    uint32_t const size = Le32(bytes, at + 4);
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 24 <= bytes.size())
      fmt24 = Le32(bytes, at + 8) == 0x00010001u && Le32(bytes, at + 12) == kRate &&
              (Le32(bytes, at + 20) >> 16) == 24;
    if (bytes.compare(at, 4, "data") == 0) {
      data = at + 8;
      dataBytes = size;
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (!fmt24) {
    t.fault = "not 24-bit mono at 48 kHz";
    return t;
  }
  // A take's last cluster need not be full; its data chunk never claims
  // more than the file holds.
  if (data == 0 || data + dataBytes > bytes.size() ||
      bytes.size() - (data + dataBytes) >= 3 * kClusterSamples) {
    t.fault = "data chunk of " + std::to_string(dataBytes) + " bytes, the file holds " +
              std::to_string(bytes.size() - std::min(bytes.size(), data)) + " after its header";
    return t;
  }
  std::vector<int32_t> const s = ReadWav24(path);
  if (s.size() != dataBytes / 3) {
    t.fault = "libsndfile reads " + std::to_string(s.size()) + " samples";
    return t;
  }
  t.samples = s.size();
  for (size_t k = 0; k < s.size(); k += kClusterSamples)
    t.blocks.push_back(Hash(s.data() + k, std::min<size_t>(kClusterSamples, s.size() - k)));
  // Between the fades a punch renders into it, one channel's counter; a
  // take's last cluster ends in its punch-out fade and silence (a fade
  // file may hold nothing else). The counter is the one most samples
  // follow; it may break only where a fade stands, no longer than kHead.
  size_t silent = s.size();
  while (silent > 0 && s[silent - 1] == 0) --silent;
  if (s.size() <= kHead + kTail || silent <= 2 * kHead) return t;
  auto follows = [&](CounterRun const& c, size_t k) {
    return s[k] == sim::t31::CounterSource::Sample(c.channel, c.origin + k);
  };
  CounterRun best;
  size_t bestCount = 0;
  for (size_t at : {kHead, silent / 2, silent - kHead}) {
    CounterRun c;
    c.channel = static_cast<int>(static_cast<uint32_t>(s[at]) >> 18);
    c.origin = (static_cast<uint32_t>(s[at]) - static_cast<uint32_t>(at)) & kCounterMask;
    size_t n = 0;
    for (size_t k = kHead; k < silent; ++k) n += follows(c, k) ? 1 : 0;
    if (n > bestCount) {
      best = c;
      bestCount = n;
    }
  }
  size_t broken = silent;  // where a break longer than a fade begins
  for (size_t k = kHead, miss = 0; k < silent && broken == silent; ++k) {
    miss = follows(best, k) ? 0 : miss + 1;
    if (miss > kHead) broken = k + 1 - miss;
  }
  // A punch-out's fade file (one cluster) may go over, across its
  // crossfade, from this take's counter to that of the take it fades into
  // (the same channel, recorded with another counter offset), and on
  // across that take's own punch-out when it ends within the same cluster.
  // A longer file must keep one counter.
  auto anchored = [&](size_t k) {
    CounterRun c;
    c.channel = static_cast<int>(static_cast<uint32_t>(s[k]) >> 18);
    c.origin = (static_cast<uint32_t>(s[k]) - static_cast<uint32_t>(k)) & kCounterMask;
    size_t const until = std::min<size_t>(k + 64, silent);
    for (size_t j = k; j < until; ++j)
      if (!follows(c, j)) return CounterRun{};
    return c;
  };
  if (bestCount > 0 && broken != silent && s.size() <= kClusterSamples) {
    // From the first counter at or after kHead: a crossfade may begin there.
    size_t k = kHead, miss = 0;
    CounterRun now = anchored(k);
    while (now.channel < 0 && k < std::min<size_t>(silent, 2 * kHead)) now = anchored(++k);
    CounterRun const first = now;
    for (; now.channel >= 0 && k < silent && miss <= kHead; ++k) {
      if (follows(now, k)) {
        miss = 0;
        continue;
      }
      ++miss;
      CounterRun const next = anchored(k);
      if (next.channel == first.channel) {
        now = next;
        miss = 0;
      }
    }
    if (now.channel >= 0 && k == silent && miss <= kHead) {
      broken = silent;
      best = first;
    }
  }
  if (bestCount > 0 && broken == silent) {
    t.channel = best.channel;
    t.origin = best.origin;
  } else {
    size_t const at = broken < s.size() ? broken : kHead;
    char text[96];
    std::snprintf(text, sizeof text, "not one channel's counter at sample %zu (%06x)", at,
                  static_cast<unsigned>(s[at]) & 0xFFFFFF);
    t.fault = text;
  }
  return t;
}

// How far a track's output plays its channel's counter from the song's
// start: the time-line position where it stops, across the short breaks a
// crossfade between two takes of the same signal may leave; 0 when it
// never plays it. `offset` is how far the input's counter ran ahead of the
// time line when the take was recorded.
// Where the output starts to play what a take laid from the song's start
// holds from kHead on (`expected` of a time-line position): looked for only
// near the start, as later on an earlier take on the track (the counter
// wraps in 5.5 s) may hold it too, and as a run of samples, as one sample
// of a fade before it may meet the first by chance.
constexpr size_t kStartRun = 32;
template <typename Expected>
std::vector<int32_t>::const_iterator StartOfTake(std::vector<int32_t> const& v,
                                                 Expected const& expected) {
  size_t const limit = std::min(v.size(), kHead + kTail);
  for (size_t at = 0; at < limit; ++at) {
    size_t n = 0;
    while (n < kStartRun && at + n < v.size() && v[at + n] == expected(kHead + n)) ++n;
    if (n == kStartRun) return v.begin() + static_cast<std::ptrdiff_t>(at);
  }
  return v.end();
}

// Whether v is the counter input's sample `index` of a channel.
inline bool IsCounter(int32_t v, int channel, uint64_t index) {
  return v == sim::t31::CounterSource::Sample(channel, index);
}

// The counter of one input channel continues sample by sample from its
// value at `from`: the run's length, or where it breaks.
inline size_t CounterRunLength(std::vector<int32_t> const& samples, size_t from, int channel) {
  if (from >= samples.size()) return 0;
  uint64_t const first = static_cast<uint32_t>(samples[from]) & 0x3FFFF;
  size_t k = 0;
  while (from + k < samples.size() && IsCounter(samples[from + k], channel, first + k)) ++k;
  return k;
}

inline size_t PlayedEnd(std::vector<int32_t> const& v, int channel, uint32_t offset = 0) {
  auto const at = StartOfTake(v, [&](size_t position) {
    return sim::t31::CounterSource::Sample(channel, position + offset);
  });
  if (at == v.end()) return 0;
  size_t i = static_cast<size_t>(at - v.begin());
  uint64_t position = kHead;
  size_t end = kHead;
  for (size_t missed = 0; i < v.size() && missed <= kHead; ++i, ++position) {
    if (v[i] == sim::t31::CounterSource::Sample(channel, position + offset)) {
      end = position + 1;
      missed = 0;
    } else {
      ++missed;
    }
  }
  return end;
}

// Every wave file of the volume's AUDIO folder, by name, each copied out
// with mtools to `scratch` and read back.
inline std::map<std::string, Take> ReadTakes(std::string const& image, std::string const& scratch) {
  std::map<std::string, Take> takes;
  for (std::string const& file : AudioFiles(image)) {
    std::filesystem::remove(scratch);
    ToolResult const copied = Mtools({"mcopy", "-o", "-i", MtoolsImage(image), file, scratch});
    std::string const leaf = file.substr(file.rfind('/') + 1);
    if (copied.status != 0) {
      takes[leaf].fault = "mcopy: " + copied.out;
      continue;
    }
    takes[leaf] = ReadTake(scratch);
  }
  return takes;
}

}  // namespace e2e
