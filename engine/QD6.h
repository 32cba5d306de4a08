// The recording engine object, as far as others need it so far: the counter
// of failed assertions that the engine's error statistics include, and the
// disk groups that tracks record to.
#pragma once

#include <atomic>
#include <cstdint>

#include "ChannelMask.h"
#include "SampleNumber.h"

class QD6 {
 public:
  QD6() = default;
  virtual ~QD6() = default;
  QD6(QD6 const&) = delete;
  QD6& operator=(QD6 const&) = delete;

  // One failed assertion, from any thread.
  void IncErrorAssert() { errorAssert.fetch_add(1, std::memory_order_relaxed); }
  int32_t ErrorAssert() const { return errorAssert.load(std::memory_order_relaxed); }

  // Disk groups: physical track t records to group t / tracks per disk
  // (8 while the engine has no value of its own).
  int TracksPerDisk() const { return tracksPerDisk > 0 ? tracksPerDisk : 8; }
  void TracksPerDisk(int count) { tracksPerDisk = count; }
  int Track2Group(int track) const { return track / TracksPerDisk(); }
  // The physical tracks of one current disk group.
  ChannelMaskTemplate<PhysicalChannelMaskType> GroupMask(int group) const;

  // The last position of the engine's range (biased); until the sample and
  // timecode rates set it, 24 hours at 48 kHz less one sample.
  SampleNumber LastValidSample() const { return lastValidSample; }
  // The sample format that audio files are read and written in: the byte
  // ratio of the file system (3 for format 2, else 2) and the audio
  // device's sample width (24 bits for format 2, else 16). With use 0 the
  // format is the current song's.
  void SetFileParameters(int use, int audioFormat);
  // Where use 0 reads the current song's format: the controller, which
  // holds the song, registers it. Without one the format is 0.
  static void SongAudioFormat(int (*source)());

 private:
  int32_t tracksPerDisk = 0;
  SampleNumber lastValidSample{4147200000LL - 1};
  std::atomic<int32_t> errorAssert{0};
};

// The engine; null until the controller has created it.
extern QD6* theQD6;
