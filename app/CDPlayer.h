// The audio CD player: plays tracks of an audio CD in the computer's first
// CD drive through the drive's own audio playback. Every operation that
// touches the drive steps back (with that status) while the archiver or the
// disc burner uses the optical drive.
#pragma once

#include <cstdint>

#include "platform/kernel/OS.h"

class CD_Player {
 public:
  static constexpr int kErrorSize = 80;
  static constexpr char const* kDriveFolder = "/dev/disk";

  CD_Player();
  ~CD_Player();
  CD_Player(CD_Player const&) = delete;
  CD_Player& operator=(CD_Player const&) = delete;

  // 0 when a drive is open (now or before); -1 (the error kept) when none.
  int Init();
  void Exit();
  // The first "raw" device below the folder that is a CD drive (its folder
  // "floppy" skipped), opened read-only; -1 for none.
  int SearchDrive(char const* folder);
  // DVD_status when it blocks the drive: another part of the system has
  // it; 0 when idle, without a disc, after a disc change or door open.
  status_t AccessBlocked();
  status_t GetMediaStatus();
  bool DoorOpen() const;
  bool DoorClosed() const;

  status_t GetTracks(int* first, int* last);
  // 1 with a disc whose contents can be read, 0 without, or the blocking status.
  int CheckMediaPresent();
  // 1 audio, 0 data, -1 outside the disc's tracks.
  int IsAudio(int track);
  // From the start of first through the end of last.
  status_t Play(int first, int last);
  status_t Play(int track) { return Play(track, track); }
  status_t PlayRange(int first, int last) { return Play(first, last); }
  // From the track to the end of the disc.
  status_t PlayFrom(int track);
  status_t Pause();
  status_t Resume();
  status_t Stop();
  // The track playing or paused, 0 otherwise.
  int CurrentTrack();
  bool IsPaused();
  // The drive reports completed, stopped by an error, or no play at all.
  bool HasCompleted();
  status_t GetVolume(int* left, int* right);
  // Each clamped to 0..255.
  status_t SetVolume(int left, int right);
  status_t Mute();
  status_t UnMute();
  status_t Eject();
  status_t Close();
  // With len of at least 80: the error text of the last failed drive call,
  // which is cleared.
  void GetLastError(char* buf, int len);
  // Keeps the status's text as the last error and logs it.
  void TraceError(status_t status);

 private:
  // Whether a drive call failed; a failure is kept and logged as
  // TraceError does.
  bool Failed(status_t status);
  // One command to the drive: B_OK or the status its sense data means.
  status_t Command(unsigned char const* cdb, int cdbLength, void* data, size_t length, bool out);
  // Media status, then the table of contents.
  status_t ReadToc(int* first, int* last, unsigned long* starts, unsigned char* controls);
  status_t ReadPosition(unsigned char* audioStatus, int* track);
  status_t ReadVolumePage(unsigned char* page);

  int32_t device = -1;
  char lastError[kErrorSize] = {};
  bool initialised = false;
  status_t accessStatus = 0;
  int32_t savedLeft = 255;
  int32_t savedRight = 255;
  bool muted = false;
};

// The media status read at Init.
extern status_t B_DEV_status;
// Null until the start-up makes the player.
extern CD_Player* theCD_Player;
