// The archiver's settings for the next backup or export, as the backup and
// export dialogs leave them and the controller's backup preparation reads
// them. The maps and the file-name template are objects of the layers above
// this library (the data model and the file system); whoever sets the
// archiver up attaches them, and they stay its own.
#pragma once

#include <cstdint>

#include "ChannelMask.h"

class FileNameTemplate;
class OffsetMap;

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
  // The working file-name template; null when there is none.
  FileNameTemplate* CustomFileName() const { return customFileName; }
  void CustomFileName(FileNameTemplate* name) { customFileName = name; }

 private:
  int32_t timeRange = kAll;
  int32_t linearMode = 0;
  LogMask archiveTracks;
  int32_t includeUndoLevels = 0;
  OffsetMap* backupMap = nullptr;
  FileNameTemplate* customFileName = nullptr;
};

// Null until an archiver is made.
extern Archiver* theArchiver;
