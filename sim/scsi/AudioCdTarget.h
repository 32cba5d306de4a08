// An optical drive holding an audio CD: the drive plays the disc itself
// (its analogue output is not modelled), so what it answers are the table
// of contents, the play, pause, resume and stop commands, the current
// position (moving at 75 frames a second on the platform clock), the audio
// control page's port volumes and tray eject and load. Registered at a raw
// disk path, it also answers the geometry query as a CD drive.
//
// A recordable drive holds a blank CD-R instead: it is written track after
// track at the next writable address (WRITE(10) of 2352-byte audio or
// 2048-byte data blocks), each track closed, and the session closed to
// finalize; the written samples and data read back through READ CD and
// READ(10). Its MODE SENSE medium type tells the disc: 10h blank, 12h an
// open audio CD, 02h a finalized one.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "sim/scsi/ScsiTarget.h"

namespace sim {

class AudioCdTarget : public ScsiTarget {
 public:
  using ScsiTarget::Write;
  struct Track {
    unsigned long frames;  // length in frames (1/75 s)
    bool audio = true;     // false: a data track (control bit 4)
  };
  // The first track starts at LBA 0 (MSF 00:02:00).
  explicit AudioCdTarget(std::vector<Track> tracks);
  // A drive holding a blank CD-R of the given length in frames.
  static constexpr unsigned long kFramesPerMinute = 75 * 60;
  static std::shared_ptr<AudioCdTarget> Recordable(unsigned long capacityFrames);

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
  // A new blank CD-R in a recordable drive (the tray closes).
  void InsertBlank(unsigned long capacityFrames);
  bool Finalized() const;
  // The bytes written to a track (1 = the first), empty for none.
  std::vector<unsigned char> TrackData(int track) const;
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
  // The recordable disc's commands.
  int Write(Request& r);
  int CloseTrackSession(Request& r);
  int DiscInformation(Request& r);
  int TrackInformation(Request& r);
  int ReadCd(Request& r);
  int ReadData(Request& r);
  unsigned char DiscType() const;
  // Under the state lock: a changed medium loses what was written to the
  // last and its open track and session; `hold` sets what the drive holds
  // now. Then the host is told.
  template <class Hold>
  void ChangeMedium(Hold hold);

  std::vector<Track> tracks;
  bool loaded;
  bool trayOpen = false;
  unsigned char status = kNoStatus;
  unsigned long position = 0;
  unsigned long end = 0;
  bigtime_t since = 0;
  unsigned char volume[4] = {255, 255, 0, 0};
  mutable std::mutex stateLock;
  bool recordable = false;
  unsigned long capacity = 0;
  bool trackOpen = false;
  bool sessionClosed = false;
  std::vector<std::vector<unsigned char>> written;
};

}  // namespace sim
