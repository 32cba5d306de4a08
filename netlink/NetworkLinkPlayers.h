// The CD player and the clip (sound-file) player as the network link meets
// them. Both belong to the application shell, which stands above the link
// and installs their answers here; without it there is no disc and no clip
// can play.
#pragma once

#include "platform/kernel/Errors.h"
#include "platform/kernel/OS.h"

class NetworkLinkPlayers {
 public:
  virtual ~NetworkLinkPlayers() = default;

  // ---- the CD player ----
  // The drive's last media status (0 a medium is ready).
  virtual status_t MediaStatus() { return B_DEV_NO_MEDIA; }
  // 1 a disc, 0 none, else a device error.
  virtual int CheckMediaPresent() { return 0; }
  virtual status_t GetTracks(int* first, int* last) {
    *first = *last = 0;
    return -1;
  }
  virtual status_t Play(int track) {
    (void)track;
    return -1;
  }
  virtual status_t PlayRange(int first, int last) {
    (void)first, (void)last;
    return -1;
  }
  virtual status_t PlayFrom(int track) {
    (void)track;
    return -1;
  }
  virtual status_t Stop() { return -1; }
  virtual status_t Pause() { return -1; }
  virtual status_t Resume() { return -1; }
  virtual status_t UnMute() { return 0; }
  virtual bool HasCompleted() { return true; }
  // The player's last error text, at most size bytes with the terminator.
  virtual void LastError(char* text, int size);

  // ---- the clip player ----
  virtual status_t PlaySound(char const* path) {
    (void)path;
    return B_NO_INIT;
  }
  virtual void StopSound() {}
  virtual bool SoundPlaying() { return false; }
  // How much of the clip has played, in percent.
  virtual int SoundProgress() { return 0; }

  // The installed players, or the absent ones; never null. Not owned.
  static NetworkLinkPlayers& Get();
  static void Install(NetworkLinkPlayers* players);
};
