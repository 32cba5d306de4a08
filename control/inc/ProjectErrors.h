// The error counters of one project repair: per kind, element 0 over all
// tracks and element t + 1 for track t. Runs given the same object add up.
#pragma once

#include <cstdint>

class ProjectErrors {
 public:
  static constexpr int kSlots = 49;
  enum Array { kTotal, kLength, kFile, kXfade, kDisk, kArrays };

  ProjectErrors() { Reset(); }
  void Reset();
  int TotalErrors(int i) const { return Get(kTotal, i); }
  int LengthErrors(int i) const { return Get(kLength, i); }
  int FileErrors(int i) const { return Get(kFile, i); }
  int XfadeErrors(int i) const { return Get(kXfade, i); }
  int DiskErrors(int i) const { return Get(kDisk, i); }
  void AddLengthErrors(int track, int n) { AddErrors(track, kLength, n); }
  void AddFileErrors(int track, int n) { AddErrors(track, kFile, n); }
  void AddXfadeErrors(int track, int n) { AddErrors(track, kXfade, n); }
  void AddDiskErrors(int track, int n) { AddErrors(track, kDisk, n); }
  void AddErrors(int track, int array, int n);

 private:
  int Get(int array, int i) const { return i >= 0 && i < kSlots ? counts[array][i] : 0; }
  int32_t counts[kArrays][kSlots];
};
