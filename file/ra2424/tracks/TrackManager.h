// The process-wide track manager: the tracks loaded in the two machines'
// slots (through the sound documents it owns), the track-name prefixes, the
// track and punch sequence numbers, the clean-up of sound files no track
// uses, and the entry of tape-mode conversion, which it checks and hands to
// its backup server's thread. Its own 1000 ms loop saves the loaded tracks
// every 14 ticks when started.
#pragma once

#include <atomic>

#include "file/ra2424/Global.h"
#include "file/ra2424/OsThread.h"
#include "file/ra2424/tracks/TrackBackupServer.h"

class CMutex;
class SoundDocument;
class SoundFileList;
class TrackObj;
class TrackQueryInfo;
class TrackQueryList;
class Volume;
class mxProject;
struct HybStorageDeviceSpec;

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

  // The sound document of a machine: the manager's own, or one a test set.
  static SoundDocument* GetSoundDoc(unsigned long machine);
  // Null gives the machine the manager's own document again (none without
  // a manager).
  static void SetSoundDoc(unsigned long machine, SoundDocument* doc);

  // New blank tracks of the machine's current project in every slot.
  void InstallDefaultTracks();
  void InstallDefaultTracks(unsigned long machine);
  // A blank track of the machine's current project in the slot, named by
  // the prefix and user number, or after `name` when given; false without
  // a current project or when the project has its most tracks.
  bool NewTrack(unsigned short slot, unsigned long machine, const char* name);
  void NewAllBlankTracks(unsigned long machine);
  bool AllTracksEmpty(unsigned long machine);
  // Takes the track; an OpenTL track whose id is not its slot's is saved at
  // once under its new number.
  void LoadTrackObj(unsigned short slot, TrackObj* track, unsigned long machine,
                    unsigned char forceSave);
  // A stored track into the slot; one of another project is imported into
  // the current project when the user agrees.
  void LoadTrack(unsigned short slot, TrackQueryInfo* info, unsigned long machine);
  bool TrackIsRecordable(unsigned short slot, unsigned long machine);
  void GenTrackIsRecordableStatus(unsigned long) {}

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
  // Slots whose track lies on the volume get blank tracks.
  void PrepareToUnmountVol(const char* volumeName);
  // Machines whose current project this is get the default project and its
  // blank tracks.
  void UnloadIfProjLoaded(mxProject* project);
  // Deletes the sound files of a Mac or DOS volume that no listed track and
  // nothing in its "TL_Imports" folder uses; true when one went.
  bool RemoveAllUnreferencedSoundFiles(HybStorageDeviceSpec& device);
  // The current project's sound files and those its tracks use; the caller
  // owns the list.
  SoundFileList* GetCurrentProjectSounds(unsigned long machine);

  void SetAcknowledgeMutes(unsigned char on, unsigned long machine);
  void SetVolumeAutoEnable(unsigned char on, unsigned long machine);
  void SetMuteAutoEnable(unsigned char on, unsigned long machine);

  // The prefix of generated track names, "TL Trk" at first. A new prefix
  // renames the blank tracks; refused while the machine has no volumes.
  const char* GetTrackPrefix(unsigned long machine) const;
  void SetTrackPrefix(const char* prefix, unsigned long machine);
  void InternalSetTrackPrefix(const char* prefix, unsigned long machine);
  // Kept, read by nothing: the recorder is never in destructive record.
  void SetAutoUnloadMode(unsigned char on, unsigned long machine);
  unsigned char GetAutoUnloadMode(unsigned long machine) const {
    return machine < kNumMachines ? mAutoUnload[machine] : 0;
  }
  bool VolumesMounted(unsigned long machine) const {
    return machine < kNumMachines && mVolumesMounted[machine] != 0;
  }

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
  static void SetDestructiveRecord(int, unsigned long) {}

 private:
  // Each slot of the machine under the manager lock, taken per slot.
  template <class Set>
  void ForEachSlot(unsigned long machine, Set set);

  static inline std::atomic<SoundDocument*> sDocs[kNumMachines] = {};
  SoundDocument* mDocs[kNumMachines] = {};
  char* mPrefix[kNumMachines] = {};
  unsigned char mAutoUnload[kNumMachines] = {};
  unsigned char mVolumesMounted[kNumMachines] = {};
  static inline std::atomic<unsigned long> sTrackSeq{0};
  static inline std::atomic<unsigned long> sPunchSeq{0};

  CMutex* mLock;
  unsigned long mTicks = 0;
  TrackBackupServer* mBackupServer = nullptr;
};

// Into out: the first 26 characters of name, "_" and the project's next
// track sequence number.
void GenTrackName(char* out, const char* name, mxProject* project);
// Cuts a final "_" followed by digits only.
void FilterTrackName(char* name);

// The track manager as the start-up keeps it; null before.
extern TrackManager* trackMan;
