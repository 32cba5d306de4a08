// The archiver's settings for the next backup or export, as the backup and
// export dialogs leave them and the controller's backup preparation reads
// them. The maps and the file-name template are objects of the layers above
// this library (the data model and the file system); whoever sets the
// archiver up attaches them, and they stay its own.
#pragma once

#include <cstdint>

#include "ChannelMask.h"
#include "SampleNumber.h"

class FileMap;
class FileNameTemplate;
class FileVolume;
class OffsetMap;
class Song;

class Archiver {
 public:
  using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

  // Time ranges: 0 settings only, 1 mark in to mark out, 2 from the current
  // position, 3 all.
  enum : int { kSettingsOnly = 0, kMarkRange = 1, kFromPosition = 2, kAll = 3 };

  // Becomes theArchiver when there is none.
  Archiver();
  ~Archiver();
  Archiver(Archiver const&) = delete;
  Archiver& operator=(Archiver const&) = delete;

  int TimeRange() const { return timeRange; }
  void TimeRange(int range) { timeRange = range; }
  // The silence fill: 0 none, 1 front, gaps and back, 3 gaps only, 4 front
  // and gaps, 5 gaps and back.
  int LinearMode() const { return linearMode; }
  void LinearMode(int mode) { linearMode = mode; }
  LogMask ArchiveTracks() const { return archiveTracks; }
  void ArchiveTracks(LogMask tracks) { archiveTracks = tracks; }
  // 0 none, 99 all.
  int IncludeUndoLevels() const { return includeUndoLevels; }
  void IncludeUndoLevels(int levels) { includeUndoLevels = levels; }

  // The audio files and byte ranges being backed up; null until attached.
  OffsetMap* BackupMap() const { return backupMap; }
  void BackupMap(OffsetMap* map) { backupMap = map; }
  // The current restore's map of archived file identifiers to restored
  // files (a restore-mode map); null when no restore is in hand.
  FileMap* RestoreMap() const { return restoreMap; }
  void RestoreMap(FileMap* map) { restoreMap = map; }
  // 1 when the restore brought the waveform files along.
  int WaveformFlag() const { return waveformFlag; }
  void WaveformFlag(int flag) { waveformFlag = flag; }
  // The volume the restore reads from; null when none.
  FileVolume* SaveVolume() const { return saveVolume; }
  void SaveVolume(FileVolume* volume) { saveVolume = volume; }
  // The working file-name template; null when there is none.
  FileNameTemplate* CustomFileName() const { return customFileName; }
  void CustomFileName(FileNameTemplate* name) { customFileName = name; }

  // The archive device: a volume id, -1 for none.
  void ResetDevice() { deviceID = -1; }
  void BeOSDevice(int index) { beosDevice = index; }
  void Device(int id) { deviceID = id; }
  int DeviceID() const { return deviceID; }

  // What the name builders read of projects, songs, preferences and disks.
  // Those lie above the archiver, so the controller installs the answers;
  // a missing one reads as empty, 0 or "does not exist".
  struct NameSource {
    char const* (*projectName)(int project) = nullptr;
    char const* (*trackName)(Song* song, int track) = nullptr;
    // The start split into the five fields of the song's display-mode
    // counter (fields[0] least significant); the display mode.
    int (*stampFields)(Song* song, SampleNumber start, int* fields) = nullptr;
    // This unit's first track in a machine link (0 alone), and the song's
    // logical track count.
    int (*firstTrack)() = nullptr;
    int (*logicalTracks)(Song* song) = nullptr;
    char const* (*archiveFileName)() = nullptr;
    int (*fileNameOption)() = nullptr;  // 1: the loaded template
    int (*fileNameFormat)() = nullptr;
    // Whether a folder of that name exists where folders of the kind go.
    bool (*folderExists)(int kind, char const* name) = nullptr;
    // The file name by the loaded template (kNameBytes); 0 when none made.
    int (*templateName)(char* name, int project, Song* song, int track, SampleNumber start,
                        int index) = nullptr;
    void (*message)(char const* line1, char const* line2) = nullptr;
  };
  static void Names(NameSource const& source);
  static NameSource const& Names();

  // Every name built fits this many bytes.
  static constexpr int kNameBytes = 40;
  // The pieces of names, for templates rendered above the archiver: a start
  // as the song's display-mode counter text (with or without units), and a
  // text cut to width with trailing blanks dropped and characters a file
  // name cannot hold made "_" (out holds kNameBytes).
  static void StampText(char* out, Song* song, SampleNumber start, bool units);
  static void CleanText(char* out, char const* text, int width);
  // A folder name: kind 7 the flattened tracks' folder, 8 a project's
  // folder. 0, or 25 when 99 versions exist already.
  int DeviseDirName(char* name, int project, Song* song, int kind);
  // A flattened or exported file's name, by the template or the preset
  // format of the preferences; always 0.
  int DeviseFileName(char* name, int project, Song* song, int track, SampleNumber start, int index,
                     bool archiveName);

 private:
  int32_t deviceID = -1;
  int32_t beosDevice = 0;
  int32_t timeRange = kAll;
  int32_t linearMode = 0;
  LogMask archiveTracks;
  int32_t includeUndoLevels = 0;
  int32_t waveformFlag = 0;
  OffsetMap* backupMap = nullptr;
  FileMap* restoreMap = nullptr;
  FileVolume* saveVolume = nullptr;
  FileNameTemplate* customFileName = nullptr;
};

// Null until an archiver is made.
extern Archiver* theArchiver;
