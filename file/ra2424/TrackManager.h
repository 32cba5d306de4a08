// The process-wide track manager: the tracks loaded in the two machines'
// slots (through their sound documents), the track and punch sequence
// numbers, and the entry of tape-mode conversion, which it checks and
// hands to its backup server's thread. Its own 1000 ms loop saves the
// loaded tracks every 14 ticks when started.
#pragma once

#include <atomic>

#include "file/ra2424/Global.h"
#include "file/ra2424/OsThread.h"
#include "file/ra2424/TrackBackupServer.h"

class CMutex;
class SoundDocument;
class TrackObj;
class TrackQueryInfo;
class TrackQueryList;
class Volume;

class TrackManager : public Global<TrackManager>, public SleepyLoop {
 public:
  TrackManager();
  ~TrackManager() override;
  void DoLoopStuff() override;

  enum { kNumMachines = 2, kNumSlots = 164, kNoSlot = 255 };
  // Bytes counted per converted track in the progress total.
  static constexpr long long kTrackOverheadBytes = 51200;
  // The results of a conversion request.
  enum { kConvertQueued = 0, kConvertWriteProtected = 17, kConvertNoSpace = 33 };

  // The sound document of a machine, null when none is set.
  static SoundDocument* GetSoundDoc(unsigned long machine);
  static void SetSoundDoc(unsigned long machine, SoundDocument* doc);

  // The machine-wide track and punch numbers of projects that keep none:
  // the next track number wraps to 0 above 99999, the next punch above 9999.
  static unsigned long GetNextTrackSeq();
  static unsigned long GetNextPunchSeq();
  static unsigned long GetCurrTrackSeq() { return sTrackSeq.load(); }
  static unsigned long GetCurrPunchSeq() { return sPunchSeq.load(); }

  // The first slot of the machine holding the same track, else 255.
  static unsigned short GetLoadedTrackIndex(TrackQueryInfo* info, unsigned long machine);
  // Machine 0, then 1; machine is left at 2 when the track is not loaded.
  static unsigned short GetLoadedTrackIndexAndDoc(TrackQueryInfo* info, unsigned long& machine);
  static bool TrackAlreadyLoaded(TrackQueryInfo* info);
  static bool TrackIsEmpty(unsigned short slot, unsigned long machine);

  void Save() { SaveAllTracks(); }
  void SaveAllTracks();
  void SaveAllTracks(unsigned long machine);
  void SaveTrack(unsigned short slot, unsigned long machine, unsigned char force);
  void ClearAllTracks();
  void PrepareToUnmountAllVols() { ClearAllTracks(); }

  // The track a conversion reads: from its file, or a copy of the one
  // loaded on machine 0 with its unsaved edits. The caller owns it.
  TrackObj* GetTrackForBackupOp(TrackQueryInfo* info);
  // Takes the list in every case: 0 queued, 17 write protected, 33 space.
  int TapeModeConvertTracks(TrackQueryList* tracks, Volume* destination);
  bool BackupsInProgress();
  BackupStatus GetBackupStatus();
  void AbortBackups(BackupResult result);
  void LogBytesVerified(long long bytes);
  TrackBackupServer* GetBackupServer() const { return mBackupServer; }

  // The recorder is never in tape or destructive-record mode.
  static long long GetTapeModeLeaderSamples() { return 0; }
  static bool InTapeMode(unsigned long) { return false; }
  static bool InDestructiveRecordMode(unsigned long) { return false; }
  static int GetDestrRecMode(unsigned long) { return 0; }

 private:
  static inline std::atomic<SoundDocument*> sDocs[kNumMachines] = {};
  static inline std::atomic<unsigned long> sTrackSeq{0};
  static inline std::atomic<unsigned long> sPunchSeq{0};

  CMutex* mLock;
  unsigned long mTicks = 0;
  TrackBackupServer* mBackupServer = nullptr;
};

// Into out: the first 26 characters of name, "_" and the project's next
// track sequence number.
class mxProject;
void GenTrackName(char* out, const char* name, mxProject* project);
// Cuts a final "_" followed by digits only.
void FilterTrackName(char* name);

// The track manager as the start-up keeps it; null before.
extern TrackManager* trackMan;
