/*
 * Holds the level bytes of all tracks in equally long buffers and guards every access to them by
 * track and index. AllocateTrackBuffers has to run before levels can be stored; until then the
 * buffers are empty, writes are dropped and reads give no data. Song positions arrive biased and
 * are unbiased, then rounded to the nearest index by SampleToIndex.
 */
#include "iface/WaveFormCache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "RTXDebug.h"

WaveFormCache waveFormCache;

WaveFormCache::WaveFormCache() = default;
WaveFormCache::~WaveFormCache() = default;

int WaveFormCache::AllocateTrackBuffers(unsigned long clusters, unsigned long clusterBytes,
                                        int layers) {
  (void)layers;
  // The division comes first and drops remainders: 1 cluster of 32768 bytes gives 32, but clusters
  // under 1024 bytes give 0, which leaves the cache inactive.
  unsigned long const bytes = clusters * (clusterBytes / 1024);
  try {
    for (auto& t : tracks) t.assign(bytes, kNoData);
  } catch (std::bad_alloc const&) {
    // Memory can run out after some tracks have already grown, so all are released to keep their
    // sizes equal.
    DeleteTrackBuffers();
    return 0;
  }
  active = bytes > 0;
  return active ? 1 : 0;
}

void WaveFormCache::DeleteTrackBuffers() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  for (auto& t : tracks) std::vector<unsigned char>().swap(t);
  active = false;
}

void WaveFormCache::WaveBytesPerCluster(unsigned long clusterBytes) {
  waveBytesPerCluster = clusterBytes / 1024;
  Printf("***WaveBytesPerCluster = %lxH", waveBytesPerCluster);
}

void WaveFormCache::Reset(int track) {
  if (!IsTrack(track)) return;
  std::fill(tracks[track].begin(), tracks[track].end(), kNoData);
  lastAudible[track] = firstAudible[track] = 0;
}

int WaveFormCache::TrackSize(int track) const {
  return IsTrack(track) ? static_cast<int>(tracks[track].size()) : 0;
}

unsigned char* WaveFormCache::TrackWaveData(int track, int index) {
  if (!IsTrack(track) || index < 0 || index >= TrackSize(track)) return nullptr;
  return tracks[track].data() + index;
}

void WaveFormCache::GetWaveData(unsigned char* out, int track, int index, int length,
                                int fromClipboard) {
  if (out == nullptr || length <= 0) return;
  std::memset(out, kNoData, static_cast<size_t>(length));
  if (!IsTrack(track)) return;
  unsigned char const* data = nullptr;
  long long size = 0;
  if (fromClipboard != 0) {
    data = clipboards[track].DataBuf();
    size = clipboards[track].GetSize();
  } else {
    data = tracks[track].data();
    size = static_cast<long long>(tracks[track].size());
  }
  for (int i = 0; i < length; ++i) {
    // Widened before adding, so an index near the int limit cannot overflow.
    long long const at = static_cast<long long>(index) + i;
    if (at >= 0 && at < size) out[i] = data[at];
  }
}

void WaveFormCache::SetWaveAmp(int level, unsigned int index, int track) {
  if (!IsTrack(track) || index >= tracks[track].size()) return;
  tracks[track][index] = static_cast<unsigned char>(level);
}

void WaveFormCache::CheckIntegrity(int track, SampleNumber start, SampleNumber end) {
  if (!IsTrack(track)) return;
  auto& t = tracks[track];
  long long first = std::max(0LL, SampleToIndex(start.Unbias().Sample(), 1));
  long long const last =
      std::min(static_cast<long long>(t.size()) - 1, SampleToIndex(end.Unbias().Sample(), 1));
  while (first <= last && t[first] == kNoData) ++first;
  // Both ends are left out because each mend needs a neighbour on either side. Two adjacent holes
  // stay, as each sees the other. Neighbours are at most 254, so a mean never turns into the
  // no-data value.
  for (long long i = first + 1; i < last; ++i)
    if (t[i] == kNoData && t[i - 1] != kNoData && t[i + 1] != kNoData)
      t[i] = static_cast<unsigned char>((t[i - 1] + t[i + 1]) / 2);
}

void WaveFormCache::ResetLastAudibleIndex(int track, SampleNumber end) {
  if (IsTrack(track))
    lastAudible[track] = static_cast<int>(std::max(0LL, SampleToIndex(end.Unbias().Sample(), 1)));
}

void WaveFormCache::ResetFirstAudibleIndex(int track, SampleNumber start) {
  if (IsTrack(track))
    firstAudible[track] =
        static_cast<int>(std::max(0LL, SampleToIndex(start.Unbias().Sample(), 1)));
}
