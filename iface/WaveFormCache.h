// The overview of every track's waveform that the display draws: one level
// byte per 512 samples of the song's time line (255: no data there, 0:
// silence), and per track a clipboard overview of the edit clipboard.
#pragma once

#include <vector>

#include "ChannelMask.h"
#include "CByteArray.h"
#include "SampleNumber.h"

class WaveFormCache {
 public:
  static constexpr int kTracks = BaseChannelMask::kTracks;
  static constexpr unsigned char kNoData = 0xFF;

  WaveFormCache();
  ~WaveFormCache();
  WaveFormCache(WaveFormCache const&) = delete;
  WaveFormCache& operator=(WaveFormCache const&) = delete;

  bool Active() const { return active; }
  void MakeInactive() { active = false; }
  // Buffers for clusters clusters of clusterBytes each on every track;
  // nonzero when they could be had, and the cache is active then.
  int AllocateTrackBuffers(unsigned long clusters, unsigned long clusterBytes, int layers);
  void DeleteTrackBuffers();

  // Overview bytes per cluster block of the overview files: the save
  // volume's bytes per cluster / 1024, set when the engine mounts.
  unsigned long WaveBytesPerCluster() const { return waveBytesPerCluster; }
  void WaveBytesPerCluster(unsigned long clusterBytes);
  int NoiseFloorThreshold() const { return noiseFloor; }
  void NoiseFloorThreshold(int threshold) { noiseFloor = threshold; }

  // Sets the track's waveform to no data and clears its indexes.
  void Reset(int track);
  int TrackSize(int track) const;
  unsigned char* TrackWaveData(int track, int index);
  // length bytes of the track (or its clipboard) from index on; a negative
  // start is clipped (those bytes read as no data), as is the end.
  void GetWaveData(unsigned char* out, int track, int index, int length, int fromClipboard);
  CByteArray& WaveClipboard(int track) { return clipboards[Clamp(track)]; }
  // One level byte of a track being recorded.
  void SetWaveAmp(int level, unsigned int index, int track);
  // Between the indexes of start and end (biased): skips the leading no-data
  // bytes and mends each lone no-data byte with its neighbours' mean.
  void CheckIntegrity(int track, SampleNumber start, SampleNumber end);
  void ResetLastAudibleIndex(int track, SampleNumber end);
  void ResetFirstAudibleIndex(int track, SampleNumber start);
  int LastAudibleIndex(int track) const { return lastAudible[Clamp(track)]; }
  int FirstAudibleIndex(int track) const { return firstAudible[Clamp(track)]; }

  static long long SampleToIndex(long long s, int round) {
    return round != 0 ? (s + 256) / 512 : s / 512;
  }
  static long long SampleToIndexRoundModulo(long long s, long long m) {
    return ((s + 256) % m) / 512;
  }
  static long long SampleOffset(long long s) {
    long long const r = s - 512 * (s / 512);
    return r > 255 ? r - 512 : 512 - r;
  }
  static long long WaveSamplesPerCluster(long long samples) { return samples / 512 + 1; }

 private:
  static int Clamp(int track) { return track < 0 ? 0 : track >= kTracks ? kTracks - 1 : track; }
  static bool IsTrack(int track) { return track >= 0 && track < kTracks; }

  bool active = false;
  unsigned long waveBytesPerCluster = 128;
  int noiseFloor = 0;
  std::vector<unsigned char> tracks[kTracks];
  CByteArray clipboards[kTracks];
  int lastAudible[kTracks] = {};
  int firstAudible[kTracks] = {};
};

extern WaveFormCache waveFormCache;
