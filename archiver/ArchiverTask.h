// The archiver task "ARC:Archiver": the one task that performs every archive
// operation. Callers on other tasks set the options and call a request
// operation; the request hands itself to the task under "Archiver::Sync" and
// returns once the task has taken it up. The task then works step by step
// and leaves its state, status line, error code and two-line messages, which
// the callers poll.
//
// This is theArchiver's body: the archiver's interface (iface/Archiver.h) is
// what the layers below call; the task installs itself as theArchiver.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "RTXEvent.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "archiver/ImportFileData.h"
#include "archiver/TapeCatalog.h"
#include "file/filelib/records/CWaveClusterData.h"
#include "file/filelib/records/ProgressReporter.h"
#include "file/filelib/records/TarHeader.h"
#include "FileID.h"
#include "iface/Archiver.h"
#include "model/FileMap.h"

class DataSet;
class Directory;
class DirEntry;
class DirEntryAccess;
class FileBuffer;
class FileVolume;
class MoDirExplorer;
class Region;
class RegionList;
class Song;

// The progress of an operation: two status lines and the network remote's
// percentage. Every report answers 32 while the archiver is aborting.
class TapeReporter : public ProgressReporter {
 public:
  TapeReporter() = default;
  ~TapeReporter() override = default;

  int Report(long long microsecondsLeft) override;
  int Report(unsigned long blocks, long long microseconds) override;
  int Report(DirEntry const* entry, int code) override;
  using ProgressReporter::Report;

  void Status(char const* format, ...) __attribute__((format(printf, 2, 3)));
  void Status2(char const* format, ...) __attribute__((format(printf, 2, 3)));
  // The archiver's task writes the lines while the dialogs show them: each
  // is a copy for the calling thread, valid until its next call.
  char const* Status() const;
  char const* Status2() const;

 private:
  mutable std::mutex statusLock;
  char status[20] = {};
  char status2[20] = {};
  uint32_t blocksRemaining = 0;
};

class ArchiverTask : public Archiver, public RTXTask {
 public:
  // Program-wide statuses of the medium flows.
  static constexpr int kWaitingForMedia = 65;
  static constexpr unsigned long kUnknownBlocksLeft = 2147483647UL;

  // Medium formats (MediaFormat()).
  enum : int {
    kUnknownFormat = 0,
    kBlank = 1,
    kOldTape = 2,
    kArchiveMedium = 3,
    kUDFDisk = 4,
    kHostDisk = 5,
    kAudioDisk = 6,
    kHFSDisk = 7,
    kFAT32Disk = 9
  };
  // Tape families (TapeType()).
  enum : int { kOtherTape = 0, kExabyte = 1, kTravan = 2, kVXA = 3, kSonySDX = 4 };

  ArchiverTask();
  ~ArchiverTask() override;

  // ---- requests (callers' tasks) ----
  int Reset() override;
  int Abort() override;
  int Resume() override;
  int Confirm(int answer) override;
  int Ready() override;
  int Set() override;
  int Backup() override;
  int Restore(int selection, unsigned long startBlock) override;
  int Export() override;
  int Import() override;
  int Discard() override;
  int Salvage() override;
  // Resumes the task when it is parked; nothing while it runs.
  void Wakeup();

  // ---- the task ----
  void Main() override;
  // One pass over the request flags, as the main loop makes it: the number
  // of requests handled.
  int RequestPass();
  // The medium poll of states 10 and 11.
  void PollMedium();
  // Between two passes: idle, or sleeping until the next medium poll.
  bool Parked() const { return sleepTicks.load() != -1; }

  // ---- state, status and messages ----
  int State() const override { return state.load(); }
  void State(int s);
  int Mode() const override { return mode.load(); }
  void Mode(int m) { mode.store(m); }
  int ErrorCode() const override { return errorCode.load(); }
  void ErrorCode(int code) { errorCode.store(code); }
  // A copy for the calling thread, valid until its next call: the
  // archiver's task rewrites the line while the dialogs show it.
  char const* Status() const override;
  void Status(char const* format, ...) __attribute__((format(printf, 2, 3)));
  // The text with every "TAPE" read as "DISK" on a disk-like medium; valid
  // until four further translations.
  char const* TranslateText(char const* text);
  void Message(char const* format, ...) __attribute__((format(printf, 2, 3)));
  void GetMessage(char* line1, char* line2) override;
  int MessageCount() const override { return messageCount.load(); }
  void MessageReset();
  void WaitForMessages();
  // After a failed SCSI command: the sense record as a message (status 14).
  void CheckSense(int status);
  bool Stopping() const { return abortFlag.load() != 0 || stopRequest.load() != 0; }
  bool IsAborting() const { return abortFlag.load() != 0; }
  // The stop of the restore flow.
  void StopRequest(int on) { stopRequest.store(on); }

  static char const* StartHeader() { return "!TAPE"; }
  static char const* EndFooter() { return "!END"; }
  static char const* ContFooter() { return "!CONT"; }
  static char const* StateLogName(int s);
  static char const* StateText(int s);
  static char const* ModeName(int m);

  // ---- devices and tape control ----
  void Device(int id) override;
  using Archiver::Device;
  int GetFormat();
  void WaitForTape();
  void GetNextTape();
  int LockTape();
  int UnlockTape(int eject, int immediate);
  int RewindTape();
  int FormatTape(int clusterBytes, int format);
  int EraseTape();
  int SelectPartition(int partition, unsigned long block);
  int MarkEOD();
  int SpaceEOD(unsigned long* block);
  void SkipBlocks(char const* name, int blocks);
  unsigned long TapeBlocksLeft();
  void AddBlockCount(int blocks) { totalBlockCount += static_cast<uint32_t>(blocks); }

  int NeedsCleaningFlag() const { return needsCleaningFlag; }
  void NeedsCleaningFlag(int flag) { needsCleaningFlag = flag; }
  unsigned DeviceType() const { return deviceType; }
  int TapeType() const { return tapeType; }
  int DeviceXferRate() const { return deviceXferRate; }
  int MediaFormat() const { return mediaFormat; }
  int DiskBackupFlag() const { return diskBackupFlag; }
  int TravanFlag() const { return travanFlag; }
  int TapeNumber() const { return tapeNumber; }
  void TapeNumber(int n) { tapeNumber = n; }
  int WantedTape() const { return wantedTape; }
  unsigned long TapePosition() const { return tapePosition; }
  unsigned long TotalBlockCount() const { return totalBlockCount; }
  unsigned long BackupTime() const { return backupTime; }
  void BackupTime(unsigned long t) { backupTime = static_cast<uint32_t>(t); }
  char const* Vendor() const { return vendor; }
  char const* Product() const { return product; }

  // ---- media check and set-up ----
  void InitDirs();
  void SetArchiveDir();
  // The save volume's working folders (project, \\RESTORE and \\BACKUP) and
  // the \\BACKUP\\DUMMY entry, found by InitDirs; null when missing.
  Directory* ProjectDir() const { return projectDir; }
  Directory* CatalogDir() const { return catalogDir; }
  Directory* BackupDir() const { return backupDir; }
  DirEntry* DummyEntry() const { return dummyEntry; }
  // The folder of the archive on a SCSI medium other than an HFS one, as
  // SetArchiveDir found it; null otherwise.
  Directory* ArchiveDirectory() const { return archiveDirectory; }
  void CheckTape();
  void CheckMediumForWriting(int id, int backupMode, int format, bool layoutFormat);
  void CheckMediumForRestore(int id);
  void CheckMediumForDiscard(int m);
  int Unload(int immediate);
  void Eject(int how);
  int CheckSize(unsigned long blocks);
  // Formats the medium, then prepares the backup; prepares a backup on a
  // usable medium.
  void FormatAndBackup();
  void StartBackup();
  // The same for an export, and for a backup in Broadcast-WAV form.
  void FormatAndExport();
  void StartExport();
  int FormatFirstFlag() const { return formatFirstFlag; }
  int OverwritePrompt() const { return overwritePrompt; }
  int DataSetNumber() const override { return dataSetNumber; }
  void DataSetNumber(int n) override { dataSetNumber = n; }
  int NextSetNumber() const { return nextSetNumber; }
  int RestoreSelection() const { return restoreSelection; }
  int RescueFlag() const { return rescueFlag; }
  // A rescue from a given block: the catalogue holds stand-in sets, each
  // selected with every project, the first starting at that block.
  bool FillRescueCatalog();
  // Whether the audio disks have room for every set of the catalogue.
  bool RoomForEverySet();
  unsigned long RestoreStartBlock() const { return restoreStartBlock; }
  // The disk-like medium's archive folder: a path with its drive letter
  // ("D:/backups"), where the data-set folders go. The device dialog sets
  // it through the device's explorer; SetArchiveDir takes it from there.
  char const* ArchiveFolderPath() const { return archiveFolderPath; }
  void ArchiveFolderPath(char const* path);

  // ---- catalogue ----
  TapeCatalog* Catalog() { return &catalog; }
  ::DataSet* WorkingDataSet() { return dataSet; }
  int ReadCatalog();
  int RecoverTravanCatalog();
  int UpdateCatalog(::DataSet* set, char const* tmpSuffix, int setStatus);
  int ContinuedFlag() const { return continuedFlag; }
  unsigned long DataEnd() const { return dataEnd; }
  unsigned long CatalogStart() const { return catalogStart; }

  // ---- tar entries on the tape ----
  // One entry at the tape's position: the header, then the data padded to
  // whole blocks; the tape position grows by the blocks written.
  int WriteTarEntry(char const* name, void const* data, unsigned long size, unsigned long mtime);
  // A framing entry ("!TAPE.001" ...) carries 512 blanks.
  int WriteFramingEntry(char const* base, unsigned long mtime);
  // The start header, end footer and continuation footer of this medium.
  int WriteStartHeader();
  int WriteEndFooter(unsigned long catalogBlock);
  int WriteContFooter(unsigned long catalogBlock);

  TapeReporter* Reporter() { return &reporter; }

  // ---- WAV and Broadcast-WAV import: the chunk reader and the file list ----
  static constexpr int kImportTracks = 24;
  int ReadChunks(char const* name, CImportFileData* info, int targetRate, int targetBits,
                 int messageLevel, bool openOnly, bool networkTransfer);
  int ReadRiffChunks(char const* name, CImportFileData* info, int targetRate, int targetBits,
                     int messageLevel, bool& fmt, bool& data);
  int ReadFmtChunk(unsigned long length, CImportFileData* info, int targetRate, int targetBits,
                   int messageLevel);
  int ReadBextChunk(unsigned long length);
  int ReadListChunk(unsigned long length);
  int ReadUnknownChunk(unsigned long length);
  int CheckFile(char* name, CImportFileData* info, int targetRate, int targetBits, int messageLevel,
                bool networkTransfer);
  int AddFile(char* name, int* track, int targetRate, int targetBits, int messageLevel);
  SampleNumber ImportStamp(int fileRate, int fileBits, int targetRate, int targetBits,
                           bool reformat, int channels, unsigned long& length);
  int MakeImportRecords(CImportFileData** made, char const* name, int taken, int channels,
                        SampleNumber start, SampleNumber end, int fileRate, int fileBits,
                        int targetRate, int targetBits);
  int DelFile(char* name, int all);
  CImportFileData* LookupFile(char* name, int* track, SampleNumber* start);
  int CountFiles(int track);
  int GetReformatFileCount();
  int GetFileSampleRate();
  int GetFileBitsPerSample();
  int GetTargetSampleRate();
  int GetTargetBitsPerSample();
  void SetTargetSampleRate(int rate);
  void SetTargetBitsPerSample(int bits);
  CDList<CImportFileData>* ImportFileList(int i) { return &importLists[i]; }
  CDList<CWaveClusterData>* WaveClusterList() { return &waveClusterList; }
  // The "fmt " and "bext" values of the file read last.
  struct WaveHeader {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    char originator[33] = {};
    char originatorReference[33] = {};
    char date[11] = {};
    char time[9] = {};
    SampleNumber timeReference{-1};
  };
  WaveHeader const& Wave() const { return wave; }
  int WaveFormat() const { return waveFormat; }
  void WaveFormat(int format) { waveFormat = format; }
  unsigned long RiffLength() const { return riffLength; }
  unsigned long DataByteCount() const { return dataByteCount; }
  int Interleave() const { return interleave; }
  FileBuffer* OpenFile() const { return openFile; }
  // Closes and deletes the open file.
  void CloseOpenFile();

  // ---- import into tracks, data-set discard and salvage ----
  int StartImport();
  int OpenImportProject(int targetRate, int format);
  int StartFileImport();
  int ImportFile(char const* name, int track, int targetRate, int targetBits,
                 unsigned long dataLength, int reformat);
  int FinishFile(int targetRate, int targetBits);
  void FollowWrittenSize(int slot);
  int DiscardSet();
  int SalvageSet();
  // The set step of discard and salvage: the first selected set, or the end.
  void StepDataSets();
  SampleNumber ClipStart() const { return clipStart; }

  // ---- backup writer ----
  // One data set: its data-set file, project files and audio files.
  void StartDataSetBackup();
  ::DataSet* FollowingDataSet(::DataSet const* done);
  // One file of the audio volume, the tar header filled in already.
  int BackupFile(Directory* dir, DirEntry* entry, ProgressReporter* reporter, int reserve);
  int BackupDataSetFile(char const* suffix);
  int BackupProject(int format, int project, char const* suffix);
  int BackupMetaData(int format, int project);
  int BackupAudio();
  // The notes documents of a project and of the save volume, made in the
  // set's folder on a disk-like medium.
  int BackupProjNotes(int project);
  int BackupDiskNotes();
  // The waveform overview files of the audio volumes (their cluster maps
  // and overviews).
  int BackupWaveforms(int format);
  // The flat map of a Broadcast-WAV backup ("\\BACKUP\\MAP.TXT") as the
  // set's "MAP.TXT".
  int BackupFlatMap();
  // The archiver's flat map read from or written to a file of the volume
  // (record version 1); a read replaces what the map held.
  int LoadFlatMap(FileVolume* volume, char const* folder, char const* name);
  int SaveFlatMap(FileVolume* volume, char const* folder, char const* name);
  FlatMap* TheFlatMap() { return flatMap; }
  ::Song* BackupSong() { return backupSong; }
  // A backup whose audio goes out as Broadcast-WAV files, through the
  // export's writers (archive format 5, or the second half of 6).
  static bool BroadcastBackup();
  // Whether projects wait to be backed up.
  bool ProjectsSelected() const;
  unsigned long BlocksDone() const { return blocksDone; }
  // The set's folder on a disk-like medium, or its sub-folder of that name
  // (none in the legacy layout).
  std::string SetFolderPath(char const* sub) const;
  // The sets' folder is the archive folder as the explorer has it now.
  void TakeSetHolder() { setHolder = ArchivePath(nullptr); }

  // ---- export: files, names, sizes and headers ----
  // The most a file may hold: 96 KiB below 2 GiB.
  static constexpr unsigned long kFileLimit = 0x7FFE8000UL;
  int CreateArchiveDir(int kind);
  int CreateArchiveFile(int track, int rightTrack);
  int CloseArchiveFile();
  // The pitch correction of the finished file at the path.
  int PitchCorrect(std::string const& path);
  int DetermineFileSize(int track, long long* unconverted, uint32_t* dataLength, int targetBits,
                        int targetRate);
  int WriteWAVHeader(int track, SampleNumber start, int targetBits, int targetRate);
  // ---- project export ----
  int StartProjectExport();
  int AllocateExportBuffers();
  void SetExportRange(int project);
  int ExportProject();
  int ExportAudio(int track, Region* region);
  int ExportZeros(int track, SampleNumber until);
  int ExportStereo();
  int ReadTrackCluster(int side, int subTrack);
  // What the export is at.
  ::Song* ExportSong() const { return exportSong; }
  SampleNumber ExportStart() const { return exportStart; }
  SampleNumber ExportEnd() const { return exportEnd; }
  SampleNumber CurrentPosition() const { return currentPosition; }
  SampleNumber FileEndLimit() const { return fileEndLimit; }
  int CurrentTrack() const { return currentTrack; }
  int ChunkIndex() const { return chunkIndex; }
  int ExportChannels() const { return channels; }
  uint32_t DeclaredDataLength() const { return declaredDataLength; }
  // The folder the export's files go to, and the name the last file was
  // given.
  std::string const& ExportFolder() const { return exportFolder; }
  std::string const& LastFileName() const { return lastFileName; }
  // Where an unfinished file is written until it is complete.
  static char const* PartialFileName() { return "~EXPORT.TMP"; }

  // ---- restore ----
  void RestoreSelectedSets();
  int RestoreSet();
  int RestoreFailed(int s, char const* name);
  int RestoreSetFromFolder(::DataSet* set);
  int RestoreSetFromTape(::DataSet* set);
  int FinishSet(::DataSet* set, int status);
  int RestoreTapeFile();
  int RestoreFile(char const* path, bool ftp);
  int RestoreAudioFile(::DataSet* set, char const* path, unsigned long size, int padded, bool ftp);
  int RestoreFromNextTape(::DataSet* set);
  // The set step of a restore: the next selected set, false when none is
  // left.
  bool RestoreNextSet();
  // The restore map: the one attached, else the archiver's own.
  FileMap* TheRestoreMap();

  // ---- old tape format ----
  int ReadOldCatalog();
  int RestoreOldAudio();
  // The first block of a tape as an old header: true for a restorable one
  // (its fields kept for the catalogue).
  bool IsOldTapeBlock(unsigned char const* block);
  // Whether the save volume has room for that many blocks.
  bool IsSpaceAvailable(unsigned long blocks) const;
  // Whether every disk group has room for the selected sets' blocks; else
  // the first short group, its shortfall in blocks and the mask of short
  // groups whose disk is not installed.
  bool IsSpaceAvailable(int* group, unsigned long* missingBlocks,
                        unsigned long* absentGroups) const;
  // The cluster size of the medium the audio goes to or comes from.
  unsigned long BytesPerCluster() const { return bytesPerCluster; }

 protected:
  bool FolderExists(int kind, char const* name) override;
  void RefreshArchiveFolder() override { SetArchiveDir(); }
  void TooManyVersions() override;

 private:
  enum Request {
    kResetRequest,
    kAbortRequest,
    kReadyRequest,
    kSetRequest,
    kResumeRequest,
    kStopRequestFlag,
    kConfirmRequest,
    kBackupRequest,
    kRestoreRequest,
    kExportRequest,
    kImportRequest,
    kDiscardRequest,
    kSalvageRequest,
    kRequestCount
  };
  // Raises a request and waits for the task to take it up.
  int Post(Request request);
  // The SCSI card of the device, for the log lines.
  int Card() const;
  void Signal(Request request);
  bool TakeRequest(Request request);

  void DoReset();
  void DoAbort();
  void DoConfirm();
  void DoReady();
  void DoSet();
  void DoStart(int newMode);
  void Identify();
  // The engine's save volume or one of its mounted audio volumes.
  static bool EngineVolume(int id);
  bool IsTape() const { return diskBackupFlag == 0; }
  int FolderFormat() const;
  // The host DVD drive's empty and wrong-media checks and the write
  // protection: true (medium ejected, message queued) when it is refused.
  bool MediumRefused();
  // The file name template the preferences choose, or the log line of the
  // numbered format.
  void UseFileNameTemplate();

  // Disk-like media: files under the archive folder.
  int DiskFormat();
  int ReadDiskCatalog();
  int UpdateDiskCatalog(::DataSet* set, char const* tmpSuffix, int setStatus);
  // The data-set file of a folder of the network drive: its name (without
  // suffix) and suffix; numbered when it lies in the folder itself.
  bool NetworkDataSetFile(std::string const& folderPath, char const* entry, char* name,
                          char* suffix, bool* numbered);
  // Tapes.
  int ReadTapeCatalog();
  int FindTapeCatalog(unsigned id);
  int UpdateTapeCatalog(::DataSet* set, int setStatus);
  int ReadTarHeader();
  // Stages a data set's file on the save volume and reads it back.
  int StageDataSet(::DataSet const* set, char const* path);
  int LoadStagedDataSet(char const* path, ::DataSet** out);
  // The same, a failure logged and shown on the display: null then.
  ::DataSet* LoadStagedOrSay(std::string const& path);
  int ReadFile(FileVolume* volume, char const* path, std::string* bytes);
  int WriteFile(FileVolume* volume, char const* path, std::string const& bytes);
  static int ReadAll(FileBuffer* buffer, std::string* bytes);
  static int WriteAll(FileBuffer* buffer, std::string const& bytes);
  // Files of a disk-like medium, by their paths with the drive letter.
  int ReadMediumFile(char const* path, std::string* bytes);
  int WriteMediumFile(char const* path, std::string const& bytes);
  // The FTP server as the medium: files written over the network volume's
  // own connection (the network transfer preference on the network drive).
  bool FtpMedium() const;
  // An upload closed: the size the server holds against what was sent.
  // The status to go on with: the transfer's or the close's, and for a
  // short file the close's, the transfer's or else 19.
  int CheckUploadSize(FileBuffer* upload, unsigned long long sent, int status, int closed);
  // Removes and renames files of the server over the same connection.
  // A path holding "*" removes every file that matches it.
  int RemoveRemoteFile(char const* path, bool glob = false);
  int ReplaceRemoteFile(char const* fresh, char const* target);
  // The status text upper-cased behind "FILE NOT SAVED", shown and logged.
  void FileNotSaved(int status);

  // Backup writer helpers.
  int MakeFolder(std::string const& path);
  int CopyToMedium(Directory* dir, DirEntry* entry, char const* name, long long offset,
                   long long count, unsigned long header, ProgressReporter* reporter);
  // The set's sub-folder that BackupFile writes into on a disk-like medium.
  char const* copyFolder = nullptr;
  // The medium in the drive was formatted for this backup and has taken
  // no file of it yet but the set's own.
  bool emptyMedium = false;
  int BackupStagedFile(char const* sourcePath, char const* name, char const* folder,
                       unsigned long mtime);
  // Restore helpers.
  int RestoreToFolder(char const* name, unsigned long size);
  int ListProjectFiles(char const* file);
  uint32_t continuationStatus = 0;
  unsigned long oldHeaderVersion = 0;
  std::string oldHeaderName;
  unsigned long oldHeaderDateTime = 0;
  unsigned long oldHeaderBlocks = 0;
  int restoreErrorFlag = 0;
  // The restore's file map when none was attached, and the tracks that
  // use each file of the selected projects.
  FileMap ownRestoreMap{1};
  TrackMap trackMap;
  // The audio the marking of a backup chose (file, byte range), unless the
  // caller attached a map of its own: without one nothing is counted into
  // the set's size and every marked file goes whole.
  OffsetMap ownBackupMap;

  RTXSemaphore syncSemaphore{"Archiver::Sync"};
  RTXEvent syncEvent{"Archiver::Sync"};
  RTXSemaphore msgSemaphore{"Archiver::Message"};
  RTXEvent wakeEvent{"Archiver::Wakeup"};

  std::atomic<int> messageCount{0};
  int messageWrite = 0;
  int messageRead = 0;
  char messageLine1[8][20] = {};
  char messageLine2[8][20] = {};

  std::atomic<int> state{0};
  std::atomic<int> mode{0};
  std::atomic<int> errorCode{0};
  mutable std::mutex statusLock;
  char status[20] = {};
  char translated[4][80] = {};
  int translateNext = 0;

  int deviceChangedFlag = 0;
  int wantedTape = -1;
  uint32_t backupTime = 0;
  int tapeChangeCount = 0;
  ::DataSet* dataSet;
  // The working file-name template that the template screens edit and the
  // export names files with.
  FileNameTemplate* workingName;
  TapeCatalog catalog;
  std::atomic<int> sleepTicks{-1};
  std::atomic<int> requests[kRequestCount] = {};
  // Whether a caller waits for the signal of the request.
  std::atomic<bool> callerWaits[kRequestCount] = {};
  std::atomic<int> abortFlag{0};
  std::atomic<int> stopRequest{0};
  int confirmAnswer = 0;
  int restoreSelection = 1;
  uint32_t restoreStartBlock = 0xFFFFFFFFu;
  int rescueFlag = 0;
  int mediumCountdown = 0;
  TarHeader tarHeader;
  unsigned char eodBuffer[1024] = {};
  int tapeNumber = -1;
  uint32_t setBackupTime = 0;
  int mediaFormat = 0;
  int continuedFlag = 0;
  uint32_t dataEnd = 0;
  uint32_t catalogStart = 0;
  int dataSetNumber = 0;
  int nextSetNumber = 0;
  int formatFirstFlag = 0;
  int overwritePrompt = 0;
  uint32_t totalBlockCount = 0;
  uint32_t blocksDone = 0;
  uint32_t tapePosition = 0;
  unsigned long bytesPerCluster = 131072;
  unsigned long samplesPerCluster = 65536;
  char archiveFolderName[256] = {};
  char archiveFolderPath[1024] = {};
  // The folder that holds the set being written or salvaged (the archive
  // folder and its chosen sub-folder), taken when the set's folder is made:
  // the explorer moves into the set's folders meanwhile.
  std::string setHolder;
  MoDirExplorer* archiveExplorer = nullptr;
  TapeReporter reporter;
  int needsCleaningFlag = 0;
  int cleaningCheckFlag = 0;
  int travanFlag = 0;
  uint32_t tapeBlocksTotal = 0;
  unsigned deviceType = 0;
  int tapeType = 0;
  int deviceXferRate = 1024;
  char vendor[20] = {};
  char product[20] = {};
  char revision[20] = {};
  char serial[20] = {};
  int diskBackupFlag = 1;
  FileVolume* archiveVolume = nullptr;
  Directory* archiveDirectory = nullptr;
  Directory* projectDir = nullptr;
  Directory* catalogDir = nullptr;
  Directory* backupDir = nullptr;
  DirEntry* dummyEntry = nullptr;
  unsigned char* archiveBuf = nullptr;

  // ---- import working fields ----
  struct Conversion;
  // Reads exactly length bytes of the open file: 0, the read's status, or
  // 18 when it ends first.
  int ReadOpen(void* data, int length);
  int SkipChunk(unsigned long length, char const* what, bool logPieces);
  bool PhysicalTrackValid(int track) const;
  int FirstLinkTrack() const;
  void FreeImportBuffers();
  void ClearImportLists();
  int OpenRunFiles(int channels, unsigned long remaining, int targetRate, int targetBits);
  // archiveBuf's frames, samples of each physical track, into the slots'
  // cluster buffers.
  void Deinterleave(int channels, int bps, unsigned long samples);
  int WriteClusters(int channels, int targetBits, int overviewBytes);
  int ConversionPass(Conversion* c, unsigned long passSize, unsigned long* obtained);
  int StartConversion(Conversion& c, char const* name, int targetRate, int targetBits);
  int NameImportTracks(char const* name, int track, int channels);
  int ReadTrailingList();
  // The set of dataSetNumber for a discard or salvage step, logged; null
  // when there is none.
  ::DataSet* StepSet(char const* verb);

  // ---- export working fields ----
  struct ExportSource;
  struct StereoChain;
  // Medium paths below the archive folder (with its drive letter where the
  // device takes one).
  std::string ArchivePath(char const* name) const;
  bool MediumExists(std::string const& path);
  int MediumMakeDir(std::string const& path);
  int MediumRemove(std::string const& path);
  int MediumRename(std::string const& path, std::string const& folder, char const* name);
  unsigned long HostBlocksLeft() const;
  int OpenExportBuffer(std::string const& path, bool longName);
  int WriteExport(void const* data, unsigned long length);
  void CloseSources();
  void FreeExportBuffers();
  int OpenSource(ExportSource* source, FileID id);
  // Where the audio of a track's list ends: its last region's end, or,
  // in an export, the end of what that region's file recorded.
  static long long TrackEnd(RegionList const* list);
  int ReadSource(ExportSource* source, Region const* region, SampleNumber at, long long samples,
                 unsigned char* to);
  void ReportProgress(unsigned long bytes, long long began, int* status);
  int ConvertBlock(StereoChain* chain, unsigned char const* data, unsigned long length, bool final);
  int WriteConverted(StereoChain* chain, float const* frames, long count);
  int FinishStereoFile(int status);
  // The project the export's set step takes: the archiver's own when it is
  // selected, else the first selected one; 0 for none.
  int SelectedExportProject() const;

  ::Song* exportSong = nullptr;
  // A Broadcast-WAV backup's song of the files written (one region each)
  // and the map of their names to the numbers the regions use.
  ::Song* backupSong = nullptr;
  FlatMap* flatMap = nullptr;
  uint32_t flatMapFileID = 0;
  unsigned long waveClusterIndex = 0;
  // The backup song and the flat map of the project being exported, made
  // afresh or (a continuation) read back from \\BACKUP.
  int StartBackupSong(bool resumed);
  // The backup song and the flat map into \\BACKUP, the overviews of the
  // written clusters onto the medium.
  int FinishBackupSong(int status);
  // The set of a Broadcast-WAV backup is complete: into the catalogue, and
  // the next set made ready.
  void EndBroadcastSet();
  // One overview record of a written cluster (none for silence).
  int AddWaveCluster(int disk, unsigned long cluster);
  SampleNumber markIn{-1};
  SampleNumber markOut{-1};
  SampleNumber exportStart{-1};
  SampleNumber exportEnd{-1};
  SampleNumber currentPosition{-1};
  SampleNumber fileEndLimit{-1};
  SampleNumber fileStartPosition{-1};
  int currentTrack = 0;
  int chunkIndex = 0;
  unsigned long exportSpc = 0;
  uint16_t channels = 1;
  FileBuffer* exportFile = nullptr;
  FileVolume* exportVolume = nullptr;
  uint32_t declaredDataLength = 0;
  int64_t unsampledDataLength = 0;
  int reformatFlag = 0;
  int folderCreatedFlag = 0;
  std::string exportFolder;
  std::string exportPartial;
  std::string lastFileName;
  unsigned char* readBufs[2][4] = {};
  unsigned char* exportBuf = nullptr;
  ExportSource* sources[2][4] = {};
  StereoChain* chain = nullptr;
  char originator[32] = {};
  char originatorReference[32] = {};
  char originationDate[11] = {};
  char originationTime[9] = {};

  // The import dialog's progress tick reads the lists while this task
  // updates and empties them: every change and every walk from outside
  // the task takes the lock (it is held for list work only, never across
  // file input or output).
  mutable std::mutex importListLock;
  CDList<CImportFileData> importLists[kImportTracks];
  CDList<CWaveClusterData> waveClusterList;
  WaveHeader wave;
  int waveFormat = -1;
  uint32_t riffLength = 0;
  uint32_t dataByteCount = 0;
  int interleave = 1;
  uint16_t bytesPerSample = 0;
  FileBuffer* openFile = nullptr;
  SampleNumber importEnd{-1};
  static constexpr int kSlots = 24;
  unsigned char* clusterBufs[kSlots] = {};
  DirEntry* outEntries[kSlots] = {};
  DirEntryAccess* outAccess[kSlots] = {};
  FileBuffer* outFiles[kSlots] = {};
  int overviewIds[kSlots] = {};
  FileBuffer* overviewFiles[10] = {};
  int filesOpen = 0;
  uint32_t bytesPerFile = 0;
  int samplesPerFile = 0;
  int bufferFill = 0;
  int firstPhysicalTrack = 0;
  int importChannels = 1;
  SampleNumber importStart{-1};
  SampleNumber clipStart{-1};
  int closeStatus = 0;
};
