// The file-explorer cursor over the folders of one volume: a current folder, a selected entry.
#include "file/filelib/records/MoDirExplorer.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorerSteps.h"
#include "nonansi.h"
#include "platform/storage/Path.h"

namespace {

// Keeps a browsing position over two kinds of storage behind one set of methods. When IsVolumeID()
// holds, the position lives in the cursor and file list of a FileVolume; otherwise it lives in
// host folder and entry objects. InitExplorer sets up either kind and leaves its result in
// initStatus, which the getters check before they do any work. Those getters hand out pointers
// into the explorer's own fixed buffers, not copies. InitSave and InitRestore carry a position
// across a new set-up.
constexpr unsigned char kFolderAttribute = 0x20;
constexpr int kNetworkID = 20;

// Used for the log lines of InitCurrentDir only; a code not listed gets the general text.
char const* StatusText(status_t status) {
  switch (status) {
    case B_OK: return "No error";
    case B_ENTRY_NOT_FOUND: return "No such file or directory";
    case B_NOT_A_DIRECTORY: return "Not a directory";
    case B_PERMISSION_DENIED: return "Permission denied";
    case B_NAME_TOO_LONG: return "File name too long";
    case B_BAD_VALUE: return "Invalid Argument";
    case B_NO_INIT: return "Initialization failed";
    case B_LINK_LIMIT: return "Too many symbolic links";
    case B_IO_ERROR: return "I/O error";
    default: return "General system error";
  }
}

// The name is read into a local buffer of the host's full name length first, and the caller's
// buffer is written through CopyIn. A name that does not fit there becomes B_NAME_TOO_LONG.
int EntryName(BEntry const& entry, char* buffer) {
  if (entry.InitCheck() != B_OK) return entry.InitCheck();
  char name[B_FILE_NAME_LENGTH];
  status_t const status = entry.GetName(name);
  if (status != B_OK) return status;
  return CopyIn(buffer, name) ? 0 : static_cast<int>(B_NAME_TOO_LONG);
}

// The name, or the whole path, of a folder's own entry into buffer.
int FolderText(BDirectory const& dir, char* buffer, bool wholePath) {
  BEntry self;
  status_t const status = dir.GetEntry(&self);
  if (status != B_OK) return status;
  return wholePath ? EntryPath(self, buffer) : EntryName(self, buffer);
}

}  // namespace

// ---- construction and set-up
// ----------------------------------------------------------------------

MoDirExplorer::MoDirExplorer() = default;

// The result of the set-up is not lost here: it stays in initStatus, and the getters return it.
MoDirExplorer::MoDirExplorer(char const* currentPath, char const* mountPath, int mode) {
  initMode = mode;
  InitExplorer(currentPath, mountPath, 0, nullptr, mode);
}

// The explorer owns only the three saved strings. The volume is borrowed and must not be deleted
// here.
MoDirExplorer::~MoDirExplorer() {
  delete[] savedSelection;
  delete[] savedCurrentPath;
  delete[] savedMountPath;
}

// A null name becomes an empty one and a long name is cut to the field. The text is the drive
// prefix of the keys that GetCurrentFileListEntry builds.
void MoDirExplorer::DeviceName(char const* name) {
  std::snprintf(deviceName, sizeof deviceName, "%s", name != nullptr ? name : "");
}

// Works in stages: check the lengths, bind to the volume or the mount folder, open the current
// folder, then select the folder itself. The device id and the initialized mark change only when
// every stage succeeded.
int MoDirExplorer::InitExplorer(char const* current, char const* mount, int beOSDevice,
                                FileVolume* vol, int mode) {
  if (current == nullptr) current = "";
  if (mount == nullptr) mount = "";
  initMode = mode;
  int status = 0;
  // The comparison includes equality because the terminator needs a byte: kSize - 1 characters
  // fit, kSize do not.
  if (std::strlen(current) >= static_cast<size_t>(kSize) ||
      std::strlen(mount) >= static_cast<size_t>(kSize)) {
    // The explorer's buffers cannot hold them: refuse rather than cut.
    status = B_NAME_TOO_LONG;
  } else if (IsVolumeID()) {
    // Returns before the path, the volume pointer or the selection is touched, so an earlier
    // set-up keeps those values while initStatus reports the failure.
    if (vol == nullptr) {
      initStatus = B_BAD_VALUE;
      Printf("MoDirExplorer Could not initialize - bad volume\n");
      return initStatus;
    }
    volume = vol;
    std::strcpy(currentPath, current);
    char pattern[kSize + 8];
    FolderPattern(currentPath, pattern, sizeof pattern);
    // The volume's cursor and file list are shared with every task that
    // browses it: they are moved to the folder as one step, so that another
    // task's move cannot leave the list of one folder with the cursor of
    // another.
    RTXSemaphoreBlock lock(FileSystem::SyncSem());
    // The order matters: the list is emptied before it is loaded, or entries of the previous
    // folder would remain, and its iterator is set once the new entries are there. The status
    // comes from the cursor alone.
    status = volume->InitFindFirst(pattern, kBrowseAttributes);
    volume->ClearFileListEntries();
    volume->LoadFileListEntries(pattern, 0, 0);
    volume->SetFileListIter();
    traverse = true;
  } else {
    // On a host drive the volume serves only for its file list, which is emptied because it
    // belongs to the earlier folder. With a null argument the volume already held stays.
    if (vol != nullptr) {
      volume = vol;
      volume->ClearFileListEntries();
      traverse = false;
    }
    // An empty mount path is not an error; it leaves the mount folder object as it was.
    if (mount[0] != 0) status = mountDir.SetTo(mount);
  }
  initStatus = 0;  // the getters of the steps below must answer

  if (status == 0) {
    // A current folder that does not open is not fatal. The explorer falls back to the mount
    // folder and the status stays 0.
    if (InitCurrentDir(current, mount) != 0) {
      Printf("MoDirExplorer::Init() Could not find currentDir=%s   Using mount dir instead.\n",
             FileSystem::ShownPath(current).c_str());
      CurrentToMount();
    }
    // Whatever entry the first step selects, "." then replaces its name, so a fresh explorer
    // points at the folder itself and carries no entry flags.
    SelectFirstFile(kAnyKind);
    Select(".");
    selectionFlags = 0;
    status = SetWorkingEntry();
  }

  if (status != 0) {
    Printf("MoDirExplorer Could not initialize %s\n", FileSystem::ShownPath(mount).c_str());
  } else {
    beOSDeviceID = beOSDevice;
    if (deviceID == -1)
      Printf("MoDirExplorer Initialized %s\n", FileSystem::ShownPath(mount).c_str());
    else
      Printf("MoDirExplorer Initialized %X:%s\n", static_cast<unsigned>(deviceID),
             FileSystem::ShownPath(mount).c_str());
    initialized = 1;
  }
  // Replaces the temporary 0 set above, so that after a failure the getters refuse again.
  initStatus = status;
  return status;
}

// A volume has no host folder to open, so it succeeds at once. On a host drive the full path is
// tried first, and the slower walk runs only when that fails. The path text is refreshed only
// after the full path has opened.
int MoDirExplorer::InitCurrentDir(char const* current, char const* mount) {
  if (IsVolumeID()) return 0;
  if (current == nullptr) current = "";
  if (mount == nullptr) mount = "";
  if (currentDir.SetTo(current) == B_OK) {
    RefreshCurrentPath();
    return 0;
  }
  // Walk down from the mount folder to see how much of the path is left.
  size_t const length = std::strlen(current);
  size_t const mountLength = std::strlen(mount);
  char prefix[kSize];
  // With mount "/boot" and current "/boot/a/b" the walk tries "/boot" at index 5 and "/boot/a" at
  // index 7; the full path follows after the loop. A slash at index 0 is skipped, since the prefix
  // before it would be empty.
  for (size_t i = mountLength; i < length && i < sizeof prefix; ++i) {
    if (current[i] != '/' || i == 0) continue;
    std::memcpy(prefix, current, i);
    prefix[i] = 0;
    status_t const status = currentDir.SetTo(prefix);
    Printf("InitCurrentDir()  currentDir.SetTo( \"%s\" )=%s\n",
           FileSystem::ShownPath(prefix).c_str(), StatusText(status));
    // Stops at the first folder that does not open, so the last line logged shows where the path
    // breaks. The current folder object is then of no use, and InitExplorer replaces it with the
    // mount folder.
    if (status != B_OK) return status;
  }
  status_t const status = currentDir.SetTo(current);
  Printf("InitCurrentDir()  currentDir.SetTo( \"%s\" )=%s\n",
         FileSystem::ShownPath(current).c_str(), StatusText(status));
  if (status == B_OK) RefreshCurrentPath();
  return status;
}

int MoDirExplorer::Unmount() {
  currentDir.Unset();
  mountDir.Unset();
  workingEntry.Unset();
  int status = 0;
  // The network explorer is moved to the host's boot folder so that it still has a folder to stand
  // on. The other drives are left with their folder objects unset.
  if (deviceID == kNetworkID) status = InitExplorer("/boot", "/boot", beOSDeviceID, nullptr, 1);
  // Must come after InitExplorer, which sets the mark to 1 when it succeeds.
  initialized = 0;
  return status;
}

// Remembers the present position for InitRestore. The getters do more than fetch: they bring
// currentPath and mountPath up to date, and those members are what is copied below. If any getter
// fails, the earlier saved position stays.
int MoDirExplorer::InitSave() {
  char* current = nullptr;
  char* mount = nullptr;
  char* selection = nullptr;
  int const currentStatus = GetCurrentDirPath(current);
  int const mountStatus = GetMountDirPath(mount);
  int const selectionStatus = GetSelectionName(selection);
  // With one failure the result is that status. Two different failures mix their bits, so the
  // value is then good only for a test against 0.
  int const status = currentStatus | mountStatus | selectionStatus;
  if (currentStatus != 0 || mountStatus != 0 || selectionStatus != 0) return status;
  // This changes the live selection too, not just the saved copy: after a save "." has become an
  // empty name.
  if (IsDot(selectionName)) selectionName[0] = 0;
  // When the position is the same as the saved one, nothing is allocated again and nothing is
  // logged.
  if (savedSelection != nullptr && savedCurrentPath != nullptr && savedMountPath != nullptr &&
      std::strcmp(savedSelection, selectionName) == 0 &&
      std::strcmp(savedCurrentPath, currentPath) == 0 &&
      std::strcmp(savedMountPath, mountPath) == 0)
    return status;
  // The old string is freed before the new one is copied, so the source must never be the saved
  // string itself. The calls below pass the explorer's own member buffers.
  auto copy = [](char*& to, char const* from) {
    delete[] to;
    to = new char[std::strlen(from) + 1];
    std::strcpy(to, from);
  };
  copy(savedSelection, selectionName);
  copy(savedCurrentPath, currentPath);
  copy(savedMountPath, mountPath);
  // InitRestore compares this with the device id of that moment and refuses a position saved for
  // another device.
  savedBeOSDeviceID = beOSDeviceID;
  Printf("Set Path %s/%s\n", FileSystem::ShownPath(savedCurrentPath).c_str(),
         FileSystem::ShownPath(savedSelection).c_str());
  return status;
}

int MoDirExplorer::InitRestore(FileVolume* vol) {
  // A volume's explorer is shared by the tasks that browse it, and a restore
  // clears it before it walks it again: one step, as in InitExplorer, so that
  // another task's walk never meets the cleared explorer (no walk, nothing
  // selected) and finds the folder empty.
  RTXSemaphoreBlock lock(IsVolumeID() ? FileSystem::SyncSem() : nullptr);
  // InitExplorer rejects a null volume for a volume id, so without an argument the one already
  // held is passed on.
  FileVolume* const use = vol != nullptr ? vol : volume;
  // With nothing usable saved, or a position from another device, the explorer is set up afresh
  // with empty paths. The caller still gets B_ENTRY_NOT_FOUND and so learns that the old place was
  // not reached.
  if (savedSelection == nullptr || IsDot(savedSelection) || savedCurrentPath == nullptr ||
      savedMountPath == nullptr || savedBeOSDeviceID != beOSDeviceID) {
    Printf("Restore Path: nothing to restore\n");
    InitClear();
    InitExplorer("", "", beOSDeviceID, use, 1);
    return B_ENTRY_NOT_FOUND;
  }
  // InitExplorer and InitSave may replace the saved strings: work on copies.
  char current[kSize];
  char mount[kSize];
  char selection[kSize];
  std::snprintf(current, sizeof current, "%s", savedCurrentPath);
  std::snprintf(mount, sizeof mount, "%s", savedMountPath);
  std::snprintf(selection, sizeof selection, "%s", savedSelection);
  int status = InitExplorer(current, mount, beOSDeviceID, use, 1);
  // With no entry name saved, the selection stays at the "." that InitExplorer chose.
  if (status == 0 && selection[0] != 0) status = SelectFile(selection, kAnyKind);
  Printf("Restore Path %s/%s stat %x\n", FileSystem::ShownPath(current).c_str(),
         FileSystem::ShownPath(selection).c_str(), static_cast<unsigned>(status));
  // A place that cannot be reached again is forgotten, so that the next restore does not try it
  // once more. The status returned is that of the failed restore, not of the fresh set-up.
  if (status != 0) {
    InitClear();
    InitExplorer("", "", beOSDeviceID, use, 1);
  } else {
    InitSave();
    SetWorkingEntry();
  }
  return status;
}

// Forgets the saved position and puts the explorer back on its mount folder. The pointers must be
// set to null after the delete: the destructor deletes them again, and InitRestore takes null as
// nothing saved.
void MoDirExplorer::InitClear() {
  delete[] savedSelection;
  delete[] savedCurrentPath;
  delete[] savedMountPath;
  savedSelection = savedCurrentPath = savedMountPath = nullptr;
  savedBeOSDeviceID = 0;
  Printf("Clear Path\n");
  CurrentToMount();
  Select(".");
  traverse = false;
  selectionFlags = 0;
}

// ---- private helpers
// ---------------------------------------------------------------------------------

void MoDirExplorer::Select(char const* name) {
  // A null name selects nothing, and a name longer than the field is cut.
  std::snprintf(selectionName, sizeof selectionName, "%s", name != nullptr ? name : "");
}

void MoDirExplorer::SelectEntry(BEntry const& entry) {
  workingEntry = entry;
  char name[B_FILE_NAME_LENGTH];
  if (entry.GetName(name) == B_OK) Select(name);
  // The flags described the entry selected before, so they do not carry over.
  selectionFlags = 0;
}

void MoDirExplorer::ClearManagerFileList() {
  if (theFileSystem == nullptr) return;
  // Looks the volume up by device id in the file system, which need not be the volume this
  // explorer holds. An id without a volume is passed over.
  if (FileVolume* managed = theFileSystem->Volume(deviceID)) managed->ClearFileListEntries();
}

// Without a usable mount folder the current folder is unset, so that it does not keep pointing at
// the old place. The path text of a volume is left alone, because there it follows the volume's
// cursor and not a host folder.
void MoDirExplorer::CurrentToMount() {
  BEntry mountEntry;
  if (mountDir.InitCheck() == B_OK && mountDir.GetEntry(&mountEntry) == B_OK)
    currentDir.SetTo(&mountEntry);
  else
    currentDir.Unset();
  if (!IsVolumeID()) RefreshCurrentPath();
}

int MoDirExplorer::RefreshCurrentPath() { return FolderText(currentDir, currentPath, true); }

// Leaves the folder's read position just behind the named entry. In a folder read as a, b, c, the
// name "b" ends the loop once b has been read, and the next read gives c. The walk only goes
// forward, so it must begin before the target.
int MoDirExplorer::PlaceAfter(char const* name) {
  BEntry target;
  status_t const status = FindFromStart(&currentDir, name, &target);
  if (status != B_OK) return status;
  BEntry entry;
  while (currentDir.GetNextEntry(&entry) == B_OK)
    if (entry == target) return 0;
  return B_ENTRY_NOT_FOUND;
}

// The methods that change files join the name to the current path or look it up in the current
// folder, so they call this first. "take1.wav" passes with 0, while "a/b" and ".." give
// B_BAD_VALUE. Null is tested before the length is taken.
int MoDirExplorer::CheckLeafName(char const* name) {
  if (name == nullptr || name[0] == 0) return B_BAD_VALUE;
  if (std::strlen(name) >= static_cast<size_t>(kSize)) return B_NAME_TOO_LONG;
  // A leaf of the current folder, never a way out of it.
  if (std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0)
    return B_BAD_VALUE;
  return 0;
}

// A kind other than files or folders accepts every entry, including one that is neither.
bool MoDirExplorer::Fits(BEntry const& entry, int kind) {
  if (kind == kFileKind) return entry.IsFile();
  if (kind == kFolderKind) return IsValidDir(&entry);
  return true;
}

// Only the first byte counts, and an entry whose name cannot be read is not a match.
bool MoDirExplorer::IsBell(BEntry const& entry) {
  char name[B_FILE_NAME_LENGTH];
  return entry.GetName(name) == B_OK && name[0] == 0x07;
}

// ---- queries
// ----------------------------------------------------------------------------------------

bool MoDirExplorer::IsDirectory() const {
  if (IsVolumeID()) {
    if (volume == nullptr) return false;
    // The entry at the file list's iterator has the first word; the volume's cursor is asked only
    // when the list has no current entry.
    if (CFileManagementData* entry = volume->GetCurrentFileListEntry())
      return entry->IsDirectory() != 0;
    return volume->IsSubdir();
  }
  if (selectionName[0] == 0) return false;
  BEntry entry;
  // "." stands for the current folder itself, so its own entry is taken instead of looking for a
  // child of that name.
  if (IsDot(selectionName)) return currentDir.GetEntry(&entry) == B_OK && IsValidDir(&entry);
  return currentDir.FindEntry(selectionName, &entry) == B_OK && IsValidDir(&entry);
}

bool MoDirExplorer::IsValidDir(BEntry const* entry) {
  return entry != nullptr && entry->InitCheck() == B_OK && entry->IsDirectory();
}

bool MoDirExplorer::IsMountDir() const {
  if (IsVolumeID()) return volume != nullptr && volume->RootDirFlag();
  BEntry current;
  BEntry mount;
  // Compares the entries and not the path texts. When either folder cannot give its entry, the
  // answer is false.
  return currentDir.GetEntry(&current) == B_OK && mountDir.GetEntry(&mount) == B_OK &&
         current == mount;
}

// The pointer is set even when the status is not 0, and it leads into the explorer's own buffer. A
// later selection overwrites the text, so a caller who needs it longer must copy it, as
// InitRestore does with the saved strings.
int MoDirExplorer::GetSelectionName(char*& name) {
  name = selectionName;
  return initStatus;
}

int MoDirExplorer::GetConvertedName(char*& name) {
  name = convertedName;
  if (initStatus != 0) return initStatus;
  // One byte is held back from the length passed in, and the terminator goes there whatever the
  // conversion wrote.
  long length = sizeof convertedName - 1;
  int const status = FileSystem::ConvertFromUTF8(selectionName, convertedName, &length);
  convertedName[sizeof convertedName - 1] = 0;
  return status;
}

int MoDirExplorer::GetSelectionLongName(char*& name) {
  name = longSelectionName;
  if (initStatus != 0) return initStatus;
  // Only an entry of a volume has a separate long name. Host entries, "." and a volume that gives
  // no long name all fall through to the selection name, and the call still succeeds.
  if (IsVolumeID() && volume != nullptr && !IsDot(selectionName)) {
    char longName[kSize] = {};
    if (volume->MakeLongFileName(longName) == 0 && longName[0] != 0) {
      longName[kSize - 1] = 0;
      std::strcpy(longSelectionName, longName);
      return 0;
    }
  }
  std::strcpy(longSelectionName, selectionName);
  return 0;
}

int MoDirExplorer::GetCurrentDirName(char*& name) {
  name = currentDirName;
  if (initStatus != 0) {
    Printf("GetCurrentDirName error: initstat %d\n", static_cast<int>(initStatus));
    return initStatus;
  }
  if (IsVolumeID()) {
    if (volume == nullptr || !volume->HasDir()) return B_ENTRY_NOT_FOUND;
    // The name is built in a local buffer so that a failure leaves the previous currentDirName
    // whole.
    char dirName[kSize] = {};
    int const status = volume->MakeDirName(dirName);
    dirName[kSize - 1] = 0;
    if (status == 0) std::strcpy(currentDirName, dirName);
    return status;
  }
  return FolderText(currentDir, currentDirName, false);
}

// On a host drive the path is read again from the folder object on each call. On a volume it is
// rebuilt from the cursor, and the root folder is the empty path.
int MoDirExplorer::GetCurrentDirPath(char*& path) {
  path = currentPath;
  if (initStatus != 0) return initStatus;
  if (!IsVolumeID()) return RefreshCurrentPath();
  if (volume == nullptr) return B_ENTRY_NOT_FOUND;
  if (volume->RootDirFlag()) {
    currentPath[0] = 0;
    return 0;
  }
  char full[4 * kSize] = {};
  int const status = volume->MakePathName(full);
  if (status != 0) return status;
  full[sizeof full - 1] = 0;
  char folder[kSize];
  // Drops the drive and the last component and keeps the folder. A path "\SONGS\TAKE1.WAV" gives
  // "\SONGS\", then "/SONGS/" with the slashes turned, and "/SONGS" once the last one is cut.
  _splitpath(full, nullptr, folder, nullptr, nullptr);
  for (char* c = folder; *c != 0; ++c)
    if (*c == '\\') *c = '/';
  size_t const length = std::strlen(folder);
  // The stored path carries no closing slash, because the methods that join a name to it add their
  // own.
  if (length > 0 && folder[length - 1] == '/') folder[length - 1] = 0;
  std::strcpy(currentPath, folder);
  return 0;
}

// Works on currentPath as it stands, without refreshing it. "/boot/songs/mix" has its last slash
// at 11 and the one before at 5, so the 5 characters between them, "songs", are the answer.
int MoDirExplorer::GetParentDirName(char*& name) {
  name = parentDirName;
  parentDirName[0] = 0;
  if (initStatus != 0) return initStatus;
  char const* last = std::strrchr(currentPath, '/');
  // A path with no slash, or with only the leading one, has no parent to name: the result is an
  // empty string and status 0.
  if (last == nullptr || last == currentPath) return 0;
  char const* before = last - 1;
  while (before > currentPath && *before != '/') --before;
  if (*before != '/') return 0;
  size_t const length = static_cast<size_t>(last - before - 1);
  std::memcpy(parentDirName, before + 1, length);
  parentDirName[length] = 0;
  return 0;
}

int MoDirExplorer::GetCurrentRelativeDirPath(char*& path) {
  path = currentPath;
  if (initStatus != 0) return initStatus;
  // Both paths are refreshed first on a host drive, since the result is found from their lengths.
  if (!IsVolumeID()) {
    char* unused = nullptr;
    int status = GetCurrentDirPath(unused);
    if (status == 0) status = GetMountDirPath(unused);
    if (status != 0) return status;
  }
  size_t const mountLength = std::strlen(mountPath);
  size_t const length = std::strlen(currentPath);
  // With mount "/boot" and current "/boot/songs" this skips 5 characters, then the slash, and
  // gives "songs". Only lengths are compared, so the current path has to lie below the mount path.
  // Taking the smaller length keeps the pointer inside the current path when that is the shorter
  // one.
  char* relative = currentPath + (mountLength < length ? mountLength : length);
  if (*relative == '/') ++relative;
  path = relative;
  return 0;
}

int MoDirExplorer::GetMountDirName(char*& name) {
  name = mountDirName;
  if (initStatus != 0) return initStatus;
  // A volume has no mount folder name, so the text is empty and the status is that of the mount
  // folder object.
  if (IsVolumeID()) {
    mountDirName[0] = 0;
    return mountDir.InitCheck();
  }
  return FolderText(mountDir, mountDirName, false);
}

int MoDirExplorer::GetMountDirPath(char*& path) {
  path = mountPath;
  if (initStatus != 0) return initStatus;
  if (IsVolumeID()) {
    mountPath[0] = 0;
    return 0;
  }
  return FolderText(mountDir, mountPath, true);
}

// Reads from the working entry, not from the selection name; Select changes the name without
// moving that entry.
int MoDirExplorer::GetWorkingName(char*& name) {
  name = workingName;
  if (initStatus != 0) return initStatus;
  return EntryName(workingEntry, workingName);
}

int MoDirExplorer::GetWorkingPath(char*& path) {
  path = workingPath;
  if (initStatus != 0) return initStatus;
  return EntryPath(workingEntry, workingPath);
}

// A volume counts all entries of its current folder and ignores the kind. On a host drive the
// folder is read to its end and left there, so a walk in progress has to be placed again
// afterwards, as PlaceAfter does.
int MoDirExplorer::CountFiles(int kind) {
  if (IsVolumeID()) return volume != nullptr ? volume->CurDirEntries() : 0;
  if (currentDir.Rewind() != B_OK) return 0;
  int count = 0;
  BEntry entry;
  while (currentDir.GetNextEntry(&entry) == B_OK)
    if (Fits(entry, kind)) ++count;
  return count;
}

CFileManagementData* MoDirExplorer::GetCurrentFileListEntry() {
  if (volume != nullptr)
    if (CFileManagementData* entry = volume->GetCurrentFileListEntry()) return entry;
  // A device id of -1 has no list in the file system to search.
  if (deviceID == -1 || theFileSystem == nullptr) return nullptr;
  char key[4 * kSize];
  // The key has to match the text under which the entry was added. On the network drive, the
  // folder "/songs" and the selection "a.wav" give "N:/songs/a.wav".
  if (deviceID == kNetworkID)
    std::snprintf(key, sizeof key, "N:%s/%s", currentPath, selectionName);
  else
    std::snprintf(key, sizeof key, "%s:%s/%s", deviceName, currentPath, selectionName);
  return theFileSystem->GetEntry(theFileSystem->FileList(deviceID), key);
}

// ---- changing
// ----------------------------------------------------------------------------------------

int MoDirExplorer::CreateDirectory(char const* name, int kind) {
  int status = CheckLeafName(name);
  if (status != 0) return status;
  // A new name is a leaf on every kind of drive: the recorder's own disks
  // separate folders with a backslash too, and "X:" begins a drive's path.
  if (std::strpbrk(name, "\\:") != nullptr) return B_BAD_VALUE;
  if (IsVolumeID()) {
    if (volume == nullptr) return B_BAD_VALUE;
    // Twice kSize lets the join of two strings that each fit their own buffer go uncut, so the
    // length test below sees the true length.
    char path[2 * kSize];
    std::snprintf(path, sizeof path, "%s/%s", currentPath, name);
    if (std::strlen(path) >= static_cast<size_t>(kSize)) return B_NAME_TOO_LONG;
    if (volume->IsFile(path, kFolderAttribute)) return B_FILE_EXISTS;
    status = volume->CreateDir(path, 0, true);
    if (status == 0) {
      // The file list does not learn of the folder from the volume, so it is added here. The
      // device id is written in hexadecimal: id 10 and "/songs/new" give "A:/songs/new".
      if (theFileSystem != nullptr) {
        char key[3 * kSize];
        if (deviceID == kNetworkID)
          std::snprintf(key, sizeof key, "N:%s", path);
        else
          std::snprintf(key, sizeof key, "%X:%s", static_cast<unsigned>(deviceID), path);
        theFileSystem->AddEntry(theFileSystem->FileList(deviceID), key, 1, 0, 1, 2, 0, 0);
      }
      // The new folder becomes the selection, but the result of that step is not returned: the
      // status speaks only for the creation.
      SelectDirectory(name, kind);
    }
    return status;
  }
  status = currentDir.CreateDirectory(name, nullptr);
  if (status == 0) SelectDirectory(name, kind);
  return status;
}

// Takes a path with its drive, enters it in the device's file list as given, and then selects the
// entry by its last component. From "N:/songs/a.wav" only "a.wav" goes to SelectFile; the folder
// part plays no role in the selection.
int MoDirExplorer::AddFile(char* path) {
  if (path == nullptr || path[0] == 0) return B_BAD_VALUE;
  if (theFileSystem != nullptr)
    theFileSystem->AddEntry(theFileSystem->FileList(deviceID), path, 1, 0, 1, 2, 0, 0);
  char name[kSize];
  char extension[kSize];
  _splitpath(path, nullptr, nullptr, name, extension);
  char leaf[2 * kSize];
  std::snprintf(leaf, sizeof leaf, "%s%s", name, extension);
  return SelectFile(leaf, kAnyKind);
}

// Works on host drives only; a volume answers B_ENTRY_NOT_FOUND before the arguments are looked
// at.
int MoDirExplorer::MoveFile(char const* name, char const* destination) {
  if (IsVolumeID()) return B_ENTRY_NOT_FOUND;
  int const status = CheckLeafName(name);
  if (status != 0) return status;
  if (destination == nullptr || destination[0] == 0) return B_BAD_VALUE;
  BEntry entry;
  if (currentDir.FindEntry(name, &entry) != B_OK) return B_ENTRY_NOT_FOUND;
  BDirectory target(destination);
  if (target.InitCheck() != B_OK) return target.InitCheck();
  // The null name keeps the entry's own name in the target folder, and false means that an entry
  // already there under that name is not replaced: the move fails.
  return entry.MoveTo(&target, nullptr, false);
}

int MoDirExplorer::RenameFile(char const* name, char const* newName) {
  int status = CheckLeafName(name);
  // The new name must be a leaf as well, so a rename cannot move the file to another folder.
  if (status == 0) status = CheckLeafName(newName);
  if (status != 0) return status;
  if (IsVolumeID()) {
    if (volume == nullptr) return B_ENTRY_NOT_FOUND;
    // A backslash separates folders on a volume, so it would turn the new name into a path.
    if (std::strchr(newName, '\\') != nullptr) return B_BAD_VALUE;
    char path[2 * kSize];
    std::snprintf(path, sizeof path, "%s/%s", currentPath, name);
    // The volume takes the old name as a path but the new one as a bare name in the same folder.
    return volume->RenameFile(path, newName);
  }
  BEntry entry;
  if (currentDir.FindEntry(name, &entry) != B_OK) return B_ENTRY_NOT_FOUND;
  return entry.Rename(newName, false);
}

// Neither the selection nor the file list is changed here, so the caller has to move off the
// removed entry.
int MoDirExplorer::RemoveFile(char const* name) {
  int const status = CheckLeafName(name);
  if (status != 0) return status;
  if (IsVolumeID()) {
    if (volume == nullptr) return B_ENTRY_NOT_FOUND;
    char path[2 * kSize];
    std::snprintf(path, sizeof path, "%s/%s", currentPath, name);
    return volume->RemoveFile(path);
  }
  BEntry entry;
  if (currentDir.FindEntry(name, &entry) != B_OK) return B_ENTRY_NOT_FOUND;
  return entry.Remove();
}

// Each level prints its own set of lines and does not include the lower ones; any other level
// prints nothing. The getters refresh the explorer's path and name buffers as they are called, so
// a dump also updates those texts.
void MoDirExplorer::DebugDump(int level) {
  char* selection = nullptr;
  char* current = nullptr;
  char* text = nullptr;
  char* other = nullptr;
  switch (level) {
    case 1:
      if (GetCurrentDirPath(current) == 0 && GetSelectionName(selection) == 0)
        Printf("SelectionPath: %s/%s\n", FileSystem::ShownPath(current).c_str(),
               FileSystem::ShownPath(selection).c_str());
      break;
    case 2:
      if (GetSelectionName(selection) == 0)
        Printf("Selection: %s\n", FileSystem::ShownPath(selection).c_str());
      if (GetCurrentDirPath(current) == 0)
        Printf("Current path: %s\n", FileSystem::ShownPath(current).c_str());
      if (GetWorkingPath(text) == 0)
        Printf("Working path: %s\n", FileSystem::ShownPath(text).c_str());
      break;
    case 3:
      if (GetSelectionName(selection) == 0)
        Printf("Selection: %s\n", FileSystem::ShownPath(selection).c_str());
      if (GetCurrentDirName(text) == 0 && GetCurrentDirPath(current) == 0)
        Printf("Current: %s   currentpath: %s\n", FileSystem::ShownPath(text).c_str(),
               FileSystem::ShownPath(current).c_str());
      // The same two pointers serve each pair in turn, so a pair must be printed before the next
      // getters set them again. A pair whose getter fails is left out and the rest still prints.
      if (GetMountDirName(text) == 0 && GetMountDirPath(other) == 0)
        Printf("Mount: %s   mountpath: %s\n", FileSystem::ShownPath(text).c_str(),
               FileSystem::ShownPath(other).c_str());
      if (GetWorkingName(text) == 0 && GetWorkingPath(other) == 0)
        Printf("Working: %s   workingpath: %s\n", FileSystem::ShownPath(text).c_str(),
               FileSystem::ShownPath(other).c_str());
      break;
    default: break;
  }
}
