// The file-explorer cursor over the folders of one volume: a current folder,
// a selected entry, the volume's mount (top) folder, a working entry and a
// saved position. The front-panel file dialogs, the archiver, the controller,
// the network link and the background tasks browse with it.
//
// Two walks:
// - the volume walk, through the volume's own explorer-cursor operations
//   (its current folder, file list and selection): always for the SCSI and
//   ATAPI ids 0 to 9, and for the select operations of any explorer whose
//   volume is set with the traverse flag;
// - the host walk, through BDirectory and BEntry over system paths, for the
//   other ids (floppy, host volumes, network volume). The current folder's
//   enumeration position is the walk's cursor.
//
// The volume manager owns 32 host explorers, one for each SCSI id and one
// for the network drive.
//
// Names and paths live in the explorer's own 256-byte buffers; a getter
// hands out a pointer to its buffer, valid until the next call that fills
// it. The selection "." means nothing in the folder is selected. Kinds of
// the select and count operations: 0 any entry, 1 files only, 2 folders only.
// Statuses are the platform's (0 success); the data-set operations answer the
// program-wide codes.
#pragma once

#include <cstdint>

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"

class CFileManagementData;
class FileVolume;

class MoDirExplorer {
 public:
  static constexpr int kTextSize = 256;
  static constexpr int kAnyKind = 0;
  static constexpr int kFileKind = 1;
  static constexpr int kFolderKind = 2;

  MoDirExplorer();
  // Initialises on the two paths (no volume, platform device 0).
  MoDirExplorer(char const* currentPath, char const* mountPath, int mode);
  ~MoDirExplorer();
  MoDirExplorer(MoDirExplorer const&) = delete;
  MoDirExplorer& operator=(MoDirExplorer const&) = delete;

  // ---- set-up -------------------------------------------------------------
  // Points the explorer at a folder below its mount folder; a current path
  // that is gone falls back to the mount folder. Two empty paths return a
  // host explorer to its mount folder and list the root on ids 0 to 9.
  // Paths of 256 bytes or more are B_NAME_TOO_LONG.
  int InitExplorer(char const* currentPath, char const* mountPath, int beOSDevice,
                   FileVolume* volume, int mode);
  int InitCurrentDir(char const* currentPath, char const* mountPath);
  int InitCheck() const { return initStatus; }
  bool IsInitialized() const { return initialized != 0; }
  // Leaves the folders; the network explorer is pointed at "/boot" again.
  int Unmount();
  // The saved position: set, go back to it (or to the mount folder when
  // there is none: B_ENTRY_NOT_FOUND), drop it.
  int InitSave();
  int InitRestore(FileVolume* volume);
  void InitClear();

  // The volume id of the explorer (0 to 20), -1 for none.
  void DeviceID(int id) { deviceID = id; }
  int DeviceID() const { return deviceID; }
  // The platform's device number of the volume.
  void BeOSdeviceID(int id) { beOSDeviceID = id; }
  int BeOSdeviceID() const { return beOSDeviceID; }
  // Copied, cut to 255 bytes.
  void DeviceName(char const* name);
  char const* DeviceName() const { return deviceName; }
  void TraverseList(bool on) { traverse = on; }
  unsigned long SelectionFlags() const { return selectionFlags; }
  void Volume(FileVolume* v) { volume = v; }
  FileVolume* Volume() const { return volume; }

  // ---- queries ------------------------------------------------------------
  bool IsDirectory() const;
  static bool IsValidDir(BEntry const* entry);
  bool IsMountDir() const;
  int GetSelectionName(char*& name);
  int GetConvertedName(char*& name);
  int GetSelectionLongName(char*& name);
  int GetCurrentDirName(char*& name);
  int GetCurrentDirPath(char*& path);
  int GetParentDirName(char*& name);
  int GetCurrentRelativeDirPath(char*& path);
  int GetMountDirName(char*& name);
  int GetMountDirPath(char*& path);
  int GetWorkingName(char*& name);
  int GetWorkingPath(char*& path);
  int CountFiles(int kind);
  CFileManagementData* GetCurrentFileListEntry();

  // ---- data sets (archive backup folders and project templates) -----------
  // The selection is a "DSET<n>" folder holding its record file.
  bool IsDSET();
  // The record file of the selected data set (or of the "MORVU System
  // Files" folder below another folder): name and extension into the
  // caller's buffers (16 and 8 bytes are enough). 0, 16 or 23.
  int GetDataSetFileName(char*& name, char*& extension);
  bool IsProjectTemplate();
  // The text the dialogs show for a data set, into the caller's buffer of
  // kTextSize bytes. 0, 16, 21, 23 or the read's status.
  int GetDataSetDesc(char*& description);

  // ---- moving -------------------------------------------------------------
  // Each answers 0 when it selected an entry.
  int SelectFirstFile(int kind);
  // The last first or next step of a host walk stopped because the folder
  // could not be read (a network drive's listing that failed), not at its
  // end.
  bool ReadFailed() const { return readFailed; }
  int SelectLastFile(int kind);
  int SelectNextFile(int kind, bool wrap);
  // The next entry (wrapping) whose name begins with the letter, either case.
  int SelectNextFile(char letter, int kind);
  int SelectPrevFile(int kind);
  // By exact name, searched from the first entry.
  int SelectFile(char const* name, int kind);
  int SelectDirectory(char const* name, int kind);
  int SelectRootDirectory();
  int SelectDefaultLeaf();
  int SetWorkingEntry();
  int OpenCurrentDirectory();
  int OpenParentDirectory();
  int OpenRootDirectory();

  // Steps of the host walk on the given folder; the entry receives what the
  // step stopped at (left alone when the step fails).
  int GetFirstFile(BDirectory* dir, BEntry* entry, int kind);
  int GetLastFile(BDirectory* dir, BEntry* entry);
  int GetNextFile(BDirectory* dir, char const* name, BEntry* entry, int kind, bool wrap);
  int GetPrevFile(BDirectory* dir, char const* name, BEntry* entry, int kind);
  int GetDirectory(BDirectory* dir, char const* name, BEntry* entry);

  // ---- changing -----------------------------------------------------------
  // Names are leaf names of the current folder: empty, ".", "..", one with a
  // "/" or of 256 bytes or more are refused (B_BAD_VALUE, B_NAME_TOO_LONG).
  int CreateDirectory(char const* name, int kind);
  int AddFile(char* path);
  int MoveFile(char const* name, char const* destinationPath);
  int RenameFile(char const* name, char const* newName);
  int RemoveFile(char const* name);
  void DebugDump(int level);

 private:
  bool IsVolumeID() const { return static_cast<unsigned>(deviceID) < 10; }
  bool VolumeWalk() const { return volume != nullptr && traverse; }
  bool NothingSelected() const { return selectionName[0] == 0 || IsDot(selectionName); }
  static bool IsDot(char const* name) { return name[0] == '.' && name[1] == 0; }
  void Select(char const* name);
  void SelectEntry(BEntry const& entry);
  void ClearManagerFileList();
  // Makes the current folder the mount folder.
  void CurrentToMount();
  // The current path text from the current folder (host walk).
  int RefreshCurrentPath();
  // Cursor just after the named entry of the current folder.
  int PlaceAfter(char const* name);
  static int CheckLeafName(char const* name);
  static bool Fits(BEntry const& entry, int kind);
  static bool IsBell(BEntry const& entry);
  // Data-set helpers.
  // The volume holding the path becomes the explorer's: 0, or
  // ERR_NO_VOLUME with the volume kept.
  int UseVolumeOf(char letter, char const* path);
  int FindSingleProject(char const* folder, char* path, int size);

  int32_t initMode = 1;
  int32_t initStatus = -1;
  int32_t initialized = 0;
  char* savedSelection = nullptr;
  char* savedCurrentPath = nullptr;
  char* savedMountPath = nullptr;
  int32_t savedBeOSDeviceID = 0;
  FileVolume* volume = nullptr;
  int32_t deviceID = -1;
  int32_t beOSDeviceID = 0;
  BDirectory currentDir;
  bool traverse = false;
  char deviceName[kTextSize] = {};
  char selectionName[kTextSize] = {};
  char convertedName[kTextSize] = {};
  char longSelectionName[kTextSize] = {};
  unsigned long selectionFlags = 0;
  bool readFailed = false;
  BDirectory mountDir;
  BEntry workingEntry;
  char currentDirName[kTextSize] = {};
  char currentPath[kTextSize] = {};
  char parentDirName[kTextSize] = {};
  char mountDirName[kTextSize] = {};
  char mountPath[kTextSize] = {};
  char workingName[kTextSize] = {};
  char workingPath[kTextSize] = {};
};
