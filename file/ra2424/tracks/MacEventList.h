// Helpers for RA2424 projects on Mac volumes: the four-level sort string of
// a track, the search for a sound file by name across the Mac volumes and
// the project's audio and fade folders, the AIFF and WAV name tests, and the
// Mac flavour of the edit-list writer.
#pragma once

#include <cstdint>

#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"

class MACVolume;
class Volume;

bool IsAIFF(const char* name);
bool IsWAV(const char* name);

class MacEventListReader : public EventListReader {
 public:
  TrackObj* ReadEventInfo(TrackQueryInfo*) override { return new TrackObj; }
  // The record's sort string: project, folder, path and track levels.
  static void MacFillSortString(TrackQueryInfo* info);
  void ResetDirInfo();
  void ExtractAndSetEDLParentDir(TrackQueryInfo* info);
  SoundData* FindSoundData(const char* volumeName, const char* fileName, unsigned char fade);
  uint32_t GetProjectFolderId() const { return mProjectFolderId; }
  MACVolume* GetMacVolume() const { return mMacVolume; }

 private:
  unsigned char mAudioFolderFound = 0;
  uint32_t mAudioFolderId = 0;
  unsigned char mFadeFolderFound = 0;
  uint32_t mFadeFolderId = 0;
  unsigned char mFoldersLookedUp = 0;
  uint32_t mProjectFolderId = 0;
  MACVolume* mMacVolume = nullptr;
};

class MacEventListWriter {
 public:
  virtual ~MacEventListWriter() {}
  void UpdateTrackAttributes(Volume*, TrackQueryInfo* info) {
    MacEventListReader::MacFillSortString(info);
  }
  // Tracks whose crossfades cannot be rendered are written only when the
  // user agrees, asked once while `ask` is set.
  bool CanWrite(TrackObj* track, Volume* volume, unsigned char& ask);
};
