// One archive data set: a named selection of projects with their place on
// the archive medium (tape, first block and block counts, per disk group),
// the time and format of the backup, the range of tracks it covers, the
// track configuration of the machine that wrote it and that machine's
// project list. Data-set files carry version 258.
#pragma once

#include <cstdint>

#include "model/Project.h"
#include "model/TrackConfig.h"

class FileStream;

class DataSet {
 public:
  static constexpr unsigned long kFileVersion = 258;
  static constexpr int kNameSize = 32;
  static constexpr int kGroups = 8;

  DataSet();
  ~DataSet();
  DataSet(DataSet const&) = delete;
  DataSet& operator=(DataSet const&) = delete;

  // Everything back to a new record's values, the track configuration
  // excepted (it keeps its contents).
  void Reset();
  // The project list emptied, the block count and all group counts 0.
  void ResetAll();

  // At most 31 characters.
  void Name(char const* text);
  char const* Name() const { return name; }

  // Adds to a group's count and to the block count; a group outside 0 to 7
  // changes nothing.
  void AddGroupCount(int group, unsigned long count);
  unsigned long GroupCount(int group) const;
  // The lowest entry (0 to 999) of the project list whose old index is the
  // given one; 0 when none is.
  int NewIndex(int oldIndex) const;
  // Written before per-group counts existed: blocks but no group counts.
  bool IsOldFormat() const;

  ProjectArray* Projects() { return &projects; }
  ProjectArray const* Projects() const { return &projects; }
  TrackConfig* Config() { return &trackConfiguration; }
  TrackConfig const* Config() const { return &trackConfiguration; }
  TrackConfig* TrackConfiguration() { return &trackConfiguration; }
  TrackConfig const* TrackConfiguration() const { return &trackConfiguration; }

  int StartTape() const { return startTape; }
  void StartTape(int tape) { startTape = tape; }
  unsigned long StartBlock() const { return startBlock; }
  void StartBlock(unsigned long block) { startBlock = static_cast<uint32_t>(block); }
  unsigned long BlockCount() const { return blockCount; }
  void BlockCount(unsigned long count) { blockCount = static_cast<uint32_t>(count); }
  unsigned long BackupTime() const { return backupTime; }
  void BackupTime(unsigned long time) { backupTime = static_cast<uint32_t>(time); }
  int BackupFormat() const { return backupFormat; }
  void BackupFormat(unsigned long format) { backupFormat = static_cast<int32_t>(format); }
  int TapeNumber() const { return tapeNumber; }
  void TapeNumber(unsigned long number) { tapeNumber = static_cast<int32_t>(number); }
  int TapeStatus() const { return tapeStatus; }
  void TapeStatus(unsigned long status) { tapeStatus = static_cast<int32_t>(status); }
  int FirstTrack() const { return firstTrack; }
  void FirstTrack(unsigned long track) { firstTrack = static_cast<int32_t>(track); }
  int LastTrack() const { return lastTrack; }
  void LastTrack(unsigned long track) { lastTrack = static_cast<int32_t>(track); }
  int SelectedFlag() const { return selectedFlag; }
  void SelectedFlag(int flag) { selectedFlag = flag; }

  // The text form always holds the project list; Import reads it only when
  // asked (otherwise the list keeps its contents). Every operation stops at
  // the first failing status and returns it; what was not read yet keeps its
  // contents.
  int Export(FileStream* stream) const;
  int Import(FileStream* stream, bool readProjects);
  // The binary form, the same fields in the same order; Read always reads
  // the project list.
  int Write(FileStream* stream) const;
  int Read(FileStream* stream);

 private:
  int PutFields(FileStream* stream) const;
  // Missing text keys take the given defaults.
  int GetFields(FileStream* stream);

  ProjectArray projects;
  int32_t startTape = 0;
  uint32_t startBlock = 0;
  uint32_t blockCount = 0;
  uint32_t groupCount[kGroups] = {};
  uint32_t backupTime = 0;
  TrackConfig trackConfiguration;
  char name[kNameSize];
  int32_t selectedFlag = 0;
  int32_t backupFormat = 3;
  int32_t tapeNumber = -1;
  int32_t tapeStatus = 0;
  int32_t firstTrack = 1;
  int32_t lastTrack = 24;
};
