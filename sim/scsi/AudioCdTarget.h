// An optical drive holding an audio CD: the drive plays the disc itself
// (its analogue output is not modelled), so what it answers are the table
// of contents, the play, pause, resume and stop commands, the current
// position (moving at 75 frames a second on the platform clock), the audio
// control page's port volumes and tray eject and load. Registered at a raw
// disk path, it also answers the geometry query as a CD drive.
#pragma once

#include <vector>

#include "sim/scsi/ScsiTarget.h"

namespace sim {

class AudioCdTarget : public ScsiTarget {
 public:
  struct Track {
    unsigned long frames;  // length in frames (1/75 s)
    bool audio = true;     // false: a data track (control bit 4)
  };
  // The first track starts at LBA 0 (MSF 00:02:00).
  explicit AudioCdTarget(std::vector<Track> tracks);

  // MMC audio statuses of the current-position report.
  enum AudioStatus : unsigned char {
    kPlaying = 0x11,
    kPaused = 0x12,
    kCompleted = 0x13,
    kStoppedByError = 0x14,
    kNoStatus = 0x15,
  };

  // A disc comes (the tray closes) or goes; the next command sees a
  // medium change.
  void Insert(std::vector<Track> tracks);
  void Remove();
  bool TrayOpen() const;
  unsigned char PortVolume(int port) const;
  // The LBA the drive plays now (or holds while paused).
  unsigned long Position();

  status_t Control(platform::DeviceFile& file, uint32 op, void* data, size_t length) override;

 protected:
  int Command(Request& r) override;
  bool HasMedium() const override { return loaded && !trayOpen; }
  bool BlockRange(Request const&, unsigned long long*, unsigned long long*) const override {
    return false;
  }

 private:
  unsigned long Start(size_t track) const;
  unsigned long LeadOut() const;
  int TrackOf(unsigned long lba) const;
  // Moves the play position to now; a play that reached its end completes.
  void Advance();
  int ReadToc(Request& r);
  int ReadSubChannel(Request& r);
  int ModeSense(Request& r);
  int ModeSelect(Request& r);

  std::vector<Track> tracks;
  bool loaded;
  bool trayOpen = false;
  unsigned char status = kNoStatus;
  unsigned long position = 0;
  unsigned long end = 0;
  bigtime_t since = 0;
  unsigned char volume[4] = {255, 255, 0, 0};
  mutable std::mutex stateLock;
};

}  // namespace sim
