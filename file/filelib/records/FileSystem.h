// The volume manager: maps volume ids and drive letters to volume objects,
// parses paths of the form letter, colon, rest, forwards every file and
// directory operation to the right volume (mounting it on demand), routes raw
// sector transfers of the SCSI and ATAPI disks to the SCSI layer with
// optional mirroring, rebuilds a volume object after a medium change, and
// owns the semaphores that serialise all volume work.
//
// Volume ids and letters ("0123456789ABCDEFGHIJN"):
//   0 to 9   "0" to "9"  SCSI and ATAPI drives (id 8 displays as "B")
//   10       "A"         the floppy
//   11       "B"         the host-connected optical drive (alias of id 8)
//   12       "C"         the host boot volume
//   13 to 19 "D" to "J"  host drives
//   20       "N"         the network drive
//   21                   the web id (no slot)
//
// No thread of its own: every task may call it. "fileSyncSem" is always taken
// before a SCSI card semaphore, never after.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "CDList.h"
#include "SampleNumber.h"
#include "file/filelib/audio/BwavHeaderInfo.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/filelib/records/SystemVolume.h"

class BEntry;
class BVolume;
class BootSector;
class CopyReporter;
class CFileManagementData;
class COrphanFileData;
class CRA2424ProjectData;
class CStorageDeviceData;
class CWaveClusterData;
class DirEntry;
class HFSDirMatch;
class DirMatch;
class Directory;
class FileBuffer;
class FileImage;
class FileVolume;
class FormatReporter;
class NetInterface;
class NetVolume;
class ProgressReporter;
class RTXSemaphore;
class VolumeWaveClusterData;
struct FtpConnectionRecord;

// Set by the run-time options and the debug settings; 2 dumps every sector
// transfer of the volume manager and the volume slots.
extern int32_t FILESYS_DebugFlag;

class FileSystem {
 public:
  static constexpr int kNumVolumes = 21;  // slots 0 to 20
  static constexpr int kNumSCSI = 10;
  static constexpr int kFloppyID = 10;
  static constexpr int kHostDVDID = 11;
  static constexpr int kBootID = 12;
  static constexpr int kNetworkID = 20;
  static constexpr int kWebID = 21;
  static constexpr int kNumHostExplorers = 32;
  static constexpr int kDeviceNameSize = 31;
  static constexpr int kOriginatorSize = 32;

  // File-system kinds (GetFileSystemType, VolFileSysType).
  enum : int {
    kAudioFAT32 = 0,
    kFAT32 = 1,
    kHFS = 2,
    kUDF = 4,
    kNotSCSI = 5,
    kNoMedium = -1,
  };

  // Creates the semaphores "fileSyncSem" and "strtokSem", enables disk ids
  // 0 to 9 and constructs theFileSystem. Quit destroys it, then the
  // semaphores.
  static void Init();
  static void Quit();

  FileSystem();
  ~FileSystem();
  FileSystem(FileSystem const&) = delete;
  FileSystem& operator=(FileSystem const&) = delete;

  // ---- path operations ----------------------------------------------------
  // Each finds the volume with GetVolume (mounting it when it is not
  // mounted, except Capacity) and forwards the rest of the path. Without a
  // usable volume: 16, false, null or -1.
  int FileOpen(FileBuffer** out, char const* path, int mode);
  // The buffer's own Close; when that succeeds the buffer is deleted.
  int FileClose(FileBuffer* buffer);
  int CreateFile(char const* path, unsigned char attributes);
  int ReserveFile(char const* path, long long size);
  int RemoveFile(char const* path);
  int RenameFile(char const* path, char const* newName);
  int AttribFile(char const* path, unsigned char attributes, int set);
  int LoadFile(char const* path, unsigned char** data, unsigned long* size);
  int LoadFile(char const* path, FileImage* image);
  int CreateDir(char const* path, int attributes, bool longName);
  int RemoveDir(char const* path, int recursive, bool viaDirectory);
  Directory* LoadDir(char const* path);
  int CountEntries(char const* path, int* files, int* dirs, long long* bytes, int recursive);
  // Overwrites the caller's pattern with its rest (the drive prefix dropped).
  int CountMatches(char* pattern, int* count);
  int InitFindFirst(DirMatch* match, char const* path, unsigned char attributes);
  bool IsFile(char const* path, unsigned char attributes);
  DirEntry* FindFile(char const* path, unsigned char attributes);
  long long FileSize(char const* path);
  long long FreeBytes(char const* path);
  // Does not mount the volume.
  long long Capacity(char const* path);

  // ---- copies of files, folders and volumes; recovery folders -------------
  // Path copies: the destination first; drive-letter paths on any volumes.
  // A copy that fails or is cancelled leaves nothing under the destination
  // file's name; the source is only ever read.
  int CopyFile(char const* destPath, char const* srcPath, bool longNames, bool useFtp,
               CopyReporter* reporter);
  // destPath is the new folder itself; an existing folder of that name is
  // replaced by the copy.
  int CopyDir(char const* destPath, char const* srcPath, bool longNames, bool useFtp,
              CopyReporter* reporter);
  // A file of an audio-volume folder, handed to the destination's volume.
  int CopyFile(char const* destPath, Directory const* dir, DirEntry const* entry,
               ProgressReporter* reporter);
  int CopyFile(char const* destPath, Directory const* dir, DirEntry const* entry, long long offset,
               long long length, ProgressReporter* reporter);
  // Whole audio disks between SCSI ids: rebuilt file by file, or sector for
  // sector.
  int CopyVolume(int srcId, int destId, ProgressReporter* reporter, int withWaveData);
  int CopyVolumeExact(int srcId, int destId, ProgressReporter* reporter);
  int CopyVolumeWaveData(unsigned char srcId, unsigned char destId, int removeOld);
  // Host folders of crash-recovery copies (system paths). Prune removes the
  // oldest entry once the folder holds limit entries; path holds
  // B_PATH_NAME_LENGTH bytes.
  int PruneRecoveryDirectory(char* folder, int limit);
  int MostRecentRecoveryFileName(char* folder, char* path);
  int GetNewestRecoveryEntry(BEntry* entry, char* folder, long long size);

  // ---- volume initialisation and formatting ---------------------------------
  // Lays a new FAT file system on a SCSI drive (see FileSystemInit.h for
  // the format table): boot area, empty tables, root folder with the label,
  // and the system files when a folder is given. Refused before anything is
  // written: 17 on a write-protected medium, 16 for an id that is not a
  // SCSI drive, B_BAD_VALUE for an unknown format row, a label longer than
  // 11 characters or a metacluster count outside 1 to 99, the drive check's
  // status for a missing drive, 33 for a drive too small to hold a volume.
  int Initialize(int id, int format, int clusterBytes, char const* label, char const* systemFolder,
                 int reservedSectors, int standardFAT32, int metaclusters);
  // A reporter's non-zero answer to (100, 2) is returned without formatting.
  int Format(int id, int format, int clusterBytes, char const* label, char const* systemFolder,
             FormatReporter* reporter);

  // ---- volumes and ids ----------------------------------------------------
  // The volume of a path "X:rest"; *rest points after the colon. Null (and
  // rest untouched) without a drive prefix, for a letter outside the table
  // and for "8:". "B:" reaches id 8 when that drive is a DVD-RAM or BD-RE.
  FileVolume* GetVolume(char const* path, char const** rest, bool mount);
  FileVolume* Volume(int id) const;
  SystemVolume* SysVolume(int id) const;
  ::NetVolume* NetVolume(int index) const;

  // A letter not in the table gives 10.
  static int LetterToVolume(char letter);
  // Id 8 shows the letter of id 11 ("B"); '?' for an id outside the table.
  static char VolumeToLetter(int id);
  // The SCSI device type of the drive behind an id; -1 with no drive.
  static int DeviceTypeOf(int id);
  static unsigned char VolumeToBIOS(int id);
  static bool IsSCSI(int id) { return static_cast<unsigned>(id) < kNumSCSI; }
  static bool IsDOSDrive(int id) { return id >= kFloppyID && id < kNumVolumes; }
  static bool IsFloppy(int id) { return id == kFloppyID; }
  static bool IsNetworkDrive(int id) { return id == kNetworkID; }
  static bool IsWebID(int id) { return id == kWebID; }
  static bool IsHardDrive(int id) { return id != kFloppyID; }
  static bool IsDOSHardDrive(int id) { return IsDOSDrive(id) && !IsFloppy(id); }

  // Writes dirty volumes first when asked; unmounts every volume; returns
  // the first failure.
  int UnmountAll(int update);
  bool IsDirty() const;

  // After a medium change, under "fileSyncSem": replaces the slot's volume
  // by one of the class the medium's kind asks for.
  void ResetVolume(int id);
  int ResetDevice(int id, FileVolume* volume);
  // The kind of the medium of an id; label gets its volume label.
  int GetFileSystemType(int id, char* label);
  bool IsFormatted(int id);
  int InitializeForHFS(int id);
  // The HFS engine stands above the volume manager and registers how a disk
  // is recognised as HFS, how its volume is made, how a disk is initialised
  // for it and which volumes are its own. Without it no disk is HFS.
  struct HFSEngine {
    bool (*recognise)(int id);
    FileVolume* (*newVolume)(int id);
    int (*initialise)(int id);
    bool (*owns)(FileVolume const* volume);
    // Lists the folder of a pattern ("\\DIR/*.*") of one of its volumes into
    // the match; 0 or the listing's failure.
    int (*list)(FileVolume* volume, HFSDirMatch* match, char const* pattern);
  };
  static void RegisterHFS(HFSEngine const* engine);
  static HFSEngine const* HFS();
  int Lock(int id);
  int UnLock(int id);

  // ---- sector routing -----------------------------------------------------
  // The id and sector size come from the boot sector or the arguments. Only
  // ids 0 to 9 reach the SCSI layer (16 otherwise); writes to a read-only
  // volume write nothing and answer 0; writes to the mirror source are
  // repeated on the mirror destination.
  int ReadSectors(::BootSector const* bootSector, void* buffer, unsigned long firstSector,
                  unsigned int count);
  int WriteSectors(::BootSector const* bootSector, void const* buffer, unsigned long firstSector,
                   unsigned int count);
  int ReadSector(int id, void* buffer, unsigned long sector, unsigned char, unsigned short,
                 unsigned char, unsigned short bytesPerSector);
  int WriteSector(int id, void const* buffer, unsigned long sector, unsigned char, unsigned short,
                  unsigned char, unsigned short bytesPerSector);

  // ---- mirroring ----------------------------------------------------------
  bool CanMirrorDisks() const;
  void SetMirrorParameters(int source, int dest);
  int MirrorActive(int on);
  int MirrorActive() const { return mirrorActive; }
  static int MirrorSource() { return mirrorSource; }
  static int MirrorDest() { return mirrorDest; }

  // ---- media questions of the optical drive (id 11 counts as 8) -----------
  bool IsDVD_RAM(int id);
  bool IsBD_RE(int id);
  static int UseSCSI(int id) { return id == kHostDVDID ? 8 : id; }
  static int UseHost(int id) { return id == 8 ? kHostDVDID : id; }
  static bool IsArchiveVolName(char const* name);
  bool HasArchiveVolume() const;

  // ---- host volume mounting and media queries ---------------------------------
  // The host's volumes come from the platform's volume roster; mounting and
  // unmounting go through its mount calls (the machine root's volume folders;
  // the host's own file systems are never unmounted from here).
  void MountAllHostVolumes();
  void MountHostVolume(int platformDevice);
  void UnMountAllHostVolumes();
  void UnMountHostVolume(int platformDevice);
  void UnMountDVDVolumes();
  void UnMountDuringBootVolumes(int platformDevice);
  // At construction: sync, wait, unmount "/boot/cdrom" and say so.
  void ReleaseBootCDROM();
  static constexpr int kReleaseTicks = 72;
  // File-system partitions of the first IDE disk; 1 when it cannot be read.
  int NumBootVolPartitions();
  void RescanRawDrivers();
  // Whether "/boot/home/morvu/<program>" runs.
  bool IsBackgroundTaskRunning(char const* program);
  // 1: DMA off for the host's ATAPI drives, 0: on again; the last file status.
  int ATAPIDriverSettings(int mode);
  bool HasHostConnectedDVD();
  static bool IsBootVolume(BVolume const& volume, char const* bootName, int bootDevice);
  static bool IsFloppyVolume(BVolume const& volume);
  static bool IsAtapiVolume(BVolume const& volume);
  static bool IsNetworkVolume(BVolume const& volume);
  static bool IsUnsupportedOSVolume(BVolume const& volume);
  static bool IsArchiveVolume(BVolume const& volume);
  static int UseHostConnectedDVD() { return kHostDVDID; }
  static bool IsHostConnectedDVD(int id) { return id == 8 || id == kHostDVDID; }
  // Media questions (id 11 counts as 8); false (-1) for an id without a
  // SCSI device object, so an empty or missing drive answers "no medium".
  int DVDBookType(int id);
  bool IsDVD_PLUS_RW(int id);
  bool IsDoorOpen(int id);
  bool IsReadOnlyDisk(int id);
  bool IsOpenCD_DA(int id);
  bool IsBlankCD_R(int id);
  bool IsBlankCD_RW(int id);
  bool IsBlankDVD_R(int id);
  bool IsBlankDVD_RW(int id);
  bool IsEmpty(int id);
  bool ValidBackRestMedia(int id);
  bool ValidImportMedia(int id);
  bool ValidExportMedia(int id);
  bool IsAudioVolume(int id);

  // ---- storage-device scan ------------------------------------------------------
  // Rebuilds the list of drives the user may pick (at most kMaxDevices, in
  // letter order). dvdControl: 0 host-controlled, 1 recorder-controlled when
  // the disc's volume mounts, other values recorder-controlled.
  static constexpr int kMaxDevices = 32;
  void ScanDevices(CDList<CStorageDeviceData>& list, bool hostDrives, bool floppy, bool network,
                   bool web, bool optical, bool scsiDisks, bool tapes, int dvdControl,
                   int unmountedNetwork, char const* networkName);
  // Takes over the three strings (allocated with new[]).
  void AddDevice(CDList<CStorageDeviceData>& list, int volumeId, int deviceId, char* letter,
                 char* name, char* label);
  void DeleteDevices(CDList<CStorageDeviceData>& list);
  int IsListed(CDList<CStorageDeviceData>& list, int volumeId);
  CStorageDeviceData* GetStorageDeviceData(CDList<CStorageDeviceData>& list, int volumeId);

  // ---- optical-media and disk recognition ---------------------------------
  // The volume name (at most 11 characters and a terminator) of the medium
  // behind an open device descriptor, read in sectors of sectorSize bytes:
  // an ISO 9660 primary volume descriptor, a UDF logical volume descriptor
  // or a FAT32 boot sector. name stays unchanged when nothing is
  // recognised. Always 0.
  static int GetCDDeviceVolName(long descriptor, long sectorSize, char* name);
  // The same for the host-connected DVD drive (the storage engine's ATAPI
  // driver), when its geometry says it is a CD/DVD drive.
  static int GetHostConnectedDVDVolName(char* name);
  // The host disks for the system-information screen: the caller gives 16
  // rows of 20 characters in each array; at most 15 are written, the row
  // after the last is terminated. The number of rows written.
  static int GetIDEVolInfo(char (*names)[20], char (*infos)[20]);

  // ---- host network settings ----------------------------------------------
  // The settings' texts are "1" for on.
  bool IsDHCPEnabled() const;
  bool IsFTPEnabled() const;
  // 1 and the dotted local address (16 bytes), 0 when an octet is out of range.
  int GetLocalIPAddress(char* text) const;
  // True when the network card is no longer the one the settings name.
  bool NetworkCardHasChanged() const;

  // ---- network volumes ------------------------------------------------------
  // Each takes the network volume's index; only 0 exists. Mounting and
  // unmounting hold "fileSyncSem" throughout (the ping and the mount tool
  // run under it). Mount results: 0, a network result (NetServer.h), -1
  // without the volume or its explorer or when nothing is mounted
  // afterwards, or the mount's own failure.
  int MountNetVolume(int index);
  // The number of network volumes still mounted afterwards.
  int UnMountNetVolume(int index);
  int UnMountAllNetVolumes();
  bool IsNetVolumeMounted(int index);
  int NumNetVolumesMounted();
  // Whether the volume's FTP connection is open afterwards.
  bool ConnectNetVolume(int index);
  int DisconnectNetVolume(int index);
  FtpConnectionRecord* NetVolumeConnectionInfo(int index);

  // ---- device records -----------------------------------------------------
  struct DeviceRecord {
    int32_t volumeID = -1;
    int32_t beDeviceID = -1;
    char* name = nullptr;  // owned, kDeviceNameSize characters and a terminator
  };
  int GetSystemDeviceID() const { return systemDevice.volumeID; }
  int GetSystemDeviceBeID() const { return systemDevice.beDeviceID; }
  char const* GetSystemDeviceVolName() const { return systemDevice.name; }
  int GetFloppyDeviceBeID() const { return floppyDevice.beDeviceID; }
  // For the host-mounting code that fills the records.
  DeviceRecord& SystemDevice() { return systemDevice; }
  DeviceRecord& FloppyDevice() { return floppyDevice; }
  DeviceRecord& HostDVDDevice() { return dvdDevice; }

  // ---- lists ----------------------------------------------------------------
  CDList<CFileManagementData>* FileList(int id);
  // Header records waiting for the audio folder's Update(1) of the volume.
  CDList<BwavHeaderInfo>* BWAVHeaderList(int id);
  CDList<CFileManagementData>* FileDeleteList() { return &deleteList; }
  CDList<CFileManagementData>* FileCopyList() { return &copyList; }
  CDList<CFileManagementData>* FileBurnList() { return &burnList; }
  void EmptyVolumeWaveData() { volumeWaveData.empty(); }
  void AddToVolumeWaveData(VolumeWaveClusterData* data);
  CDList<VolumeWaveClusterData>* VolumeWaveData() { return &volumeWaveData; }
  CDList<CStorageDeviceData>* DeviceList() { return &deviceList; }
  CDList<COrphanFileData>* OrphanFileList() { return &orphanFileList; }
  CDList<CRA2424ProjectData>* RA2424ProjectList() { return &ra2424ProjectList; }
  NetInterface* NetSettings() const { return netInterface; }

  // ---- file-management, orphan-file and import lists --------------------------
  // order: 0 ascending by source path, 1 descending, 2 at the head.
  int AddEntry(CDList<CFileManagementData>* list, char const* path, int count, int operation,
               int isDirectory, int flags, int sequence, int order);
  int DelEntry(CDList<CFileManagementData>* list, char const* path, int all);
  int ResetEntry(CDList<CFileManagementData>* list);
  CFileManagementData* GetEntry(CDList<CFileManagementData>* list, char const* path);
  long long GetEntryTotalSize(CDList<CFileManagementData>* list, int operation);
  int GetEntryCount(CDList<CFileManagementData>* list, int operation);
  int SetEntryOperation(CDList<CFileManagementData>* list, int operation, int onlyOperation);
  int GetEntryOperation(CDList<CFileManagementData>* list);
  FileVolume* GetEntrySrcVolume(CDList<CFileManagementData>* list);
  FileVolume* GetEntryDestVolume(CDList<CFileManagementData>* list);
  char const* GetEntryDestPath(CDList<CFileManagementData>* list);
  // folder must hold kPathSize bytes: on a copy onto itself it receives the
  // offending file name.
  int SetEntryDestPath(CDList<CFileManagementData>* list, char* folder);
  int ListCopy(CDList<CFileManagementData>& to, CDList<CFileManagementData>& from);
  int EntryCheck(CDList<CFileManagementData>& from, CDList<CFileManagementData>& existing);
  int AddOrphanFileEntry(int project, int track, char* date, char* time, SampleNumber sample,
                         DirEntry* entry);
  int ClearOrphanFileEntries();
  int AddRA2424ProjectEntry(char const* name, char const* id, char const* format);
  int ClearRA2424ProjectEntries();
  static constexpr int kPathSize = 256;

  // The cancel query of long copies: nonzero cancels.
  void SetCancellingFunctionPointer(int (*query)());
  int IsCancelling() const { return isCancelling(); }

  // ---- class-wide state -----------------------------------------------------
  static RTXSemaphore* SyncSem() { return syncSem; }
  static RTXSemaphore* StrtokSem() { return strtokSem; }
  static void EnableDiskID(int id, int flag);
  static int IsDiskIDEnabled(int id);
  static int VolFileSysType(int id);
  static void VolFileSysType(int id, int kind);

  // ---- utilities --------------------------------------------------------------
  // Bytes per sample frame on the audio volume (2 at start); setting it
  // tells the storage engine.
  static int ByteRatio(int ratio);
  static int ByteRatio() { return byteRatio; }
  static void BytesPerCluster(int bytes) { bytesPerCluster = static_cast<uint32_t>(bytes); }
  static unsigned long BytesPerCluster() { return bytesPerCluster; }
  static unsigned long SamplesPerCluster(unsigned int ratio);
  static unsigned long Samples2Bytes(SampleNumber samples);
  static SampleNumber Bytes2Samples(unsigned long bytes);

  // Makes sure the folder for the program's files exists ("System Files"
  // under the system device's root) and the named folder inside it; fills
  // letter ("C"), root and systemPath in any case; the first failure.
  int GetSystemPath(char* letter, char* root, char* systemPath, char const* folder);
  static constexpr char const* kSystemFolderName = "System Files";

  void SetBWaveOriginatorInfo();
  char const* WavOriginator() const { return wavOriginator; }
  char const* WavOriginatorRef() const { return wavOriginatorRef; }

  // Runs "/boot/home/morvu/txt2pdf -o pdfPath textPath" and waits for it.
  static int PDFWriter(char const* pdfPath, char const* textPath);
  // UTF-8 to the display code page; *length holds the destination size on
  // entry and the converted length on return.
  static int ConvertFromUTF8(char const* source, char* destination, long* length);
  // The log form of a path: the display code page, or the text itself when
  // it cannot be converted (a null path as an empty one).
  static std::string ShownPath(char const* utf8);

  // Fixed-width fields (8.3 names, labels, OEM names).
  static void TextCopy(char* field, char const* text, int width);
  static void StripBlanks(char* field, int width);
  static void ReplaceBlanks(char* text, int length, char replacement);
  static void ReplaceInvalidChars(char* text, int length, char replacement);
  static bool IsValidChar(char c);
  static void StripFileExt(char* name, int length);
  static void SizeString(char* out, long long bytes);

  // Explorer cursors owned here.
  MoDirExplorer* BootExplr(int platformDeviceId);
  MoDirExplorer* SCSIExplr(int id);
  MoDirExplorer* NetExplr(int index);
  int UnmountExplr(int platformDeviceId);
  int UnmountFloppyExplr();

 private:
  static void Dump(char const* title, void const* data, unsigned long length);
  // CopyVolume's steps between the mounted source and the unmounted
  // destination.
  int CopyVolumeByFiles(FileVolume* src, FileVolume* dest, ProgressReporter* reporter,
                        int withWaveData);
  int RouteWrite(int id, void const* buffer, unsigned long first, unsigned short sectorSize,
                 unsigned int count);

  SystemVolume* sysVolumes[kNumVolumes] = {};
  ::NetVolume* netVolume = nullptr;

  CDList<CFileManagementData> fileLists[kNumVolumes];
  CDList<BwavHeaderInfo> headerLists[kNumVolumes];
  CDList<CFileManagementData> deleteList;
  CDList<CFileManagementData> copyList;
  CDList<CFileManagementData> burnList;
  CDList<VolumeWaveClusterData> volumeWaveData;
  CDList<CStorageDeviceData> deviceList;
  CDList<COrphanFileData> orphanFileList;
  CDList<CRA2424ProjectData> ra2424ProjectList;

  DeviceRecord systemDevice;
  DeviceRecord floppyDevice;
  DeviceRecord dvdDevice;

  MoDirExplorer hostExplorers[kNumHostExplorers];
  MoDirExplorer scsiExplorers[kNumSCSI];
  MoDirExplorer netExplorer;

  NetInterface* netInterface = nullptr;
  int (*isCancelling)();

  char wavOriginator[kOriginatorSize + 1] = {};
  char wavOriginatorRef[kOriginatorSize + 1] = {};

  static RTXSemaphore* syncSem;
  static RTXSemaphore* strtokSem;
  static int32_t enableDiskID[kNumSCSI];
  // Set by screens on the dialog task (a tape's project, the mirror
  // choice) while the controller, the engine and the display's renderer
  // read them: atomic, as the cluster size is.
  static std::atomic<int32_t> byteRatio;
  // The engine's mount sets it on the controller's task while the display's
  // renderer turns bytes into samples with it.
  static std::atomic<uint32_t> bytesPerCluster;
  static std::atomic<int32_t> mirrorActive;
  static std::atomic<int32_t> mirrorSource;
  static std::atomic<int32_t> mirrorDest;
  static int32_t fileSysType[kNumVolumes];
};

extern FileSystem* theFileSystem;

// Host disks (free functions of the host volume mounting): the file-system
// partitions of a raw disk device, mounted unless countOnly; and one
// partition's device and mount (true when the mount failed).
struct partition_data;
int MountDevice(char const* rawDevicePath, bool countOnly);
bool MountLogicalDrive(partition_data* data, char const* rawDevicePath, int index);

// Used only by the recording engine's waveform store.
extern CDList<CWaveClusterData> inWaveClusters[10];
extern CDList<CWaveClusterData> outWaveClusters[10];
