// The recording engine object, as far as others need it so far: the counter
// of failed assertions that the engine's error statistics include, the disk
// groups that tracks record to, and what the controller's task and tick call.
// This base engine stands for a machine without boards: 48 tracks, all
// installed, and polls that find nothing to do.
#pragma once

#include <atomic>
#include <cstdint>

#include "ChannelMask.h"
#include "SampleNumber.h"

class FileVolume;

class QD6 {
 public:
  QD6() = default;
  virtual ~QD6() = default;
  QD6(QD6 const&) = delete;
  QD6& operator=(QD6 const&) = delete;

  // Makes theQD6 unless an engine exists already (a board's engine or a
  // test's may be installed first).
  static void Create();
  // Deletes theQD6.
  static void Quit();

  // On the controller task, once, when it starts.
  virtual void Initialize() {}
  // The status poll of meters and position, on the timer task.
  virtual void TimerThread() {}
  // The periodic work, from the controller's tick.
  virtual void Tick() {}
  virtual void ShowDebugStatus();
  // The last latched 24-bit hardware counter; 0 (success) or a status.
  virtual int ReadLastCounter(unsigned long* counter);
  virtual int ConfigDisks(int config);
  // The audio volume that holds the save files, the operating system's
  // volume, and the volume of a disk; none without disks.
  virtual FileVolume* SaveVolume() const { return nullptr; }
  virtual FileVolume* OpSysVolume() const { return nullptr; }
  virtual FileVolume* Volume(int disk) const {
    (void)disk;
    return nullptr;
  }
  // The play direction, 1 forwards.
  virtual int GetDirection() { return 1; }
  // Clears the meter levels.
  void ResetLevels() { resetLevelsCount.fetch_add(1, std::memory_order_relaxed); }
  int ResetLevelsCount() const { return resetLevelsCount.load(std::memory_order_relaxed); }

  int NumTracks() const { return BaseChannelMask::kTracks; }
  ChannelMaskTemplate<PhysicalChannelMaskType> InstalledStorageTracksMask() const {
    return installedTracks;
  }
  ChannelMaskTemplate<PhysicalChannelMaskType> InstalledAudioTracksMask() const {
    return installedTracks;
  }
  void InstalledTracksMask(ChannelMaskTemplate<PhysicalChannelMaskType> mask) {
    installedTracks = mask;
  }
  static int TrackCount(ChannelMaskTemplate<LogicalChannelMaskType> mask);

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
  int32_t diskConfig = 0;
  std::atomic<int32_t> resetLevelsCount{0};
  ChannelMaskTemplate<PhysicalChannelMaskType> installedTracks{0xFFFFFF, 0xFFFFFF};
  SampleNumber lastValidSample{4147200000LL - 1};
  std::atomic<int32_t> errorAssert{0};
};

// The engine; null until the controller has created it.
extern QD6* theQD6;
