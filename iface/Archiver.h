// The archiver as the layers below it see it: the settings for the next
// backup or export, as the backup and export dialogs leave them and the
// controller's backup preparation reads them, and the requests and the
// state the archive dialogs poll. The archiver task (the archiver library)
// is the body: it derives from this class and becomes theArchiver. Without
// it every request is refused with -1 and the state stays idle. The maps and
// the file-name template are objects of the layers above this library (the
// data model and the file system); whoever sets the archiver up attaches
// them, and they stay its own.
#pragma once

#include <atomic>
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

  // States of an operation (State()), 0 to 18.
  enum : int {
    kIdle = 0,
    kReady = 1,
    kSet = 2,
    kBackingUpFiles = 3,
    kRestoringFiles = 4,
    kExportingFiles = 5,
    kImportingFiles = 6,
    kDiscardingFiles = 7,
    kSalvagingFiles = 8,
    kPaused = 9,
    kWaitingForTape = 10,
    kLoadingTape = 11,
    kChangingPartitions = 12,
    kFormatting = 13,
    kInitializing = 14,
    kChecking = 15,
    kConfirming = 16,
    kRewindingTape = 17,
    kUnloadingTape = 18,
    kStateCount = 19
  };
  // Operations (Mode()), 0 to 5.
  enum : int { kBackup = 0, kRestore = 1, kExport = 2, kImport = 3, kDelete = 4, kRecover = 5 };

  // Becomes theArchiver when there is none.
  Archiver();
  virtual ~Archiver();

  // ---- requests, from any task but the archiver's ----
  // Each returns once the archiver task has taken the request up (reset,
  // abort and confirm: carried out): 0, or -1 when it is refused.
  virtual int Reset() { return -1; }
  virtual int Abort() { return -1; }
  virtual int Resume() { return -1; }
  virtual int Confirm(int) { return -1; }
  virtual int Ready() { return -1; }
  virtual int Set() { return -1; }
  virtual int Backup() { return -1; }
  virtual int Restore(int, unsigned long) { return -1; }
  virtual int Export() { return -1; }
  virtual int Import() { return -1; }
  virtual int Discard() { return -1; }
  virtual int Salvage() { return -1; }

  // ---- what the dialogs poll ----
  virtual int State() const { return kIdle; }
  virtual int Mode() const { return kBackup; }
  virtual int ErrorCode() const { return 0; }
  // The status line: 14 characters.
  virtual char const* Status() const { return "              "; }
  // The queued two-line messages for the user (each line at most 19
  // characters); GetMessage takes the oldest, two empty lines when none.
  virtual int MessageCount() const { return 0; }
  virtual void GetMessage(char* line1, char* line2);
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

  // The project being backed up, exported, restored or imported into, and
  // the one that was current when an import began.
  int ProjectNumber() const { return projectNumber; }
  void ProjectNumber(int project) { projectNumber = project; }
  int SaveProjectNumber() const { return saveProjectNumber; }
  void SaveProjectNumber(int project) { saveProjectNumber = project; }
  // Set by a restore when data, or only part of a project, came back.
  int RestoredDataFlag() const { return restoredDataFlag; }
  void RestoredDataFlag(int flag) { restoredDataFlag = flag; }
  int RestoredPartialFlag() const { return restoredPartialFlag; }
  void RestoredPartialFlag(int flag) { restoredPartialFlag = flag; }
  // The operation runs without dialog answers: started by the background
  // task manager, or by the network remote (which then gets the progress).
  int BackgroundModeFlag() const { return backgroundModeFlag; }
  void BackgroundModeFlag(int flag) { backgroundModeFlag = flag; }
  // A pitch correction, in hundredths of a cent, given to every file the
  // export writes (0: the audio as recorded).
  int PitchChange() const { return pitchChange; }
  void PitchChange(int change) { pitchChange = change; }
  int WasStartedByMNC() const { return startedByMNC.load(); }
  void WasStartedByMNC(int flag) { startedByMNC = flag; }
  // The grouping choice of the backup dialogs.
  int Grouping() const { return grouping; }
  void Grouping(int value) { grouping = value; }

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

  // The archive device: a volume id, -1 for none. Choosing one resets the
  // archiver on it (on the caller's task; only while the archiver is idle).
  void ResetDevice() { deviceID = -1; }
  void BeOSDevice(int index) { beosDevice = index; }
  int BeOSDevice() const { return beosDevice; }
  virtual void Device(int id) { deviceID = id; }
  int Device() const { return deviceID; }
  int DeviceID() const { return deviceID; }
  bool NoDevice() const { return deviceID == -1; }

  // What the name builders read of projects, songs, preferences and disks:
  // the controller installs the answers; a missing one reads as empty, 0 or
  // "does not exist".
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
  // The bodies of the name builders below: the controller installs them
  // with its name source (control/project/ArchiverNames.cpp); without them
  // every name comes back empty.
  struct NameBuilders {
    void (*stampText)(char* out, Song* song, SampleNumber start, bool units) = nullptr;
    void (*cleanText)(char* out, char const* text, int width) = nullptr;
    int (*dirName)(Archiver& archiver, char* name, int project, Song* song, int kind) = nullptr;
    int (*fileName)(Archiver& archiver, char* name, int project, Song* song, int track,
                    SampleNumber start, int index, bool archiveName) = nullptr;
  };
  static void Builders(NameBuilders const& builders);

  // The pieces of names, for the file-name templates the controller renders: a start
  // as the song's display-mode counter text (with or without units), and a
  // text cut to width with trailing blanks dropped and characters a file
  // name cannot hold made "_" (out holds kNameBytes).
  static void StampText(char* out, Song* song, SampleNumber start, bool units);
  static void CleanText(char* out, char const* text, int width);
  // A folder name: kind 0 an export's folder, 3 a data set's, 4 to 6 a
  // backup's, 7 the flattened tracks' folder, 8 a project's folder. 0, or 25
  // when 99 versions exist already.
  int DeviseDirName(char* name, int project, Song* song, int kind);
  // The data-set number a data-set folder is named after; the archiver task
  // keeps it, and keeps the number a clash moved it to.
  virtual int DataSetNumber() const { return dataSetNumber; }
  virtual void DataSetNumber(int n) { dataSetNumber = n; }
  // A flattened or exported file's name, by the template or the preset
  // format of the preferences; always 0.
  int DeviseFileName(char* name, int project, Song* song, int track, SampleNumber start, int index,
                     bool archiveName);

  // What the name builders ask of the archiver. Whether a folder of that
  // name exists where folders of the kind go: the installed answer; the
  // archiver task looks at its medium for its own kinds.
  virtual bool FolderExists(int kind, char const* name);
  // Before a name of the kinds that go on the archive medium is devised.
  virtual void RefreshArchiveFolder() {}
  // 99 versions of a folder exist already.
  virtual void TooManyVersions();

 private:
  int32_t deviceID = -1;
  int32_t dataSetNumber = 0;
  int32_t beosDevice = -1;
  int32_t timeRange = kAll;
  int32_t linearMode = 0;
  LogMask archiveTracks;
  int32_t includeUndoLevels = 0;
  int32_t waveformFlag = 0;
  int32_t projectNumber = 0;
  int32_t saveProjectNumber = 0;
  int32_t restoredDataFlag = 0;
  int32_t restoredPartialFlag = 0;
  int32_t backgroundModeFlag = 0;
  int pitchChange = 0;
  // Set by the network link's task, read by the controller's tick.
  std::atomic<int32_t> startedByMNC{0};
  int32_t grouping = 0;
  OffsetMap* backupMap = nullptr;
  FileMap* restoreMap = nullptr;
  FileVolume* saveVolume = nullptr;
  FileNameTemplate* customFileName = nullptr;
};

// Null until an archiver is made.
extern Archiver* theArchiver;
