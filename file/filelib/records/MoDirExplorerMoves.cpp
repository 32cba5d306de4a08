// The explorer's moves: the selection through a folder and into other folders,
// over the volume's walk or the host's folders.
#include "file/filelib/records/MoDirExplorer.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "RTXSemaphore.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorerSteps.h"

namespace {

// Neither an entry nor the folder's end: the folder could not be read.
bool IsReadError(int status) { return status != 0 && status != B_ENTRY_NOT_FOUND; }

}  // namespace

// ---- moving
// ------------------------------------------------------------------------------------------

int MoDirExplorer::SelectFirstFile(int kind) {
  readFailed = false;
  if (VolumeWalk()) return volume->SelectFirstFile(selectionName, kind, &selectionFlags);
  // Ids 0 to 9 have no host folder to step through, so without the volume walk there is nothing to
  // select.
  if (IsVolumeID()) return B_ENTRY_NOT_FOUND;
  BEntry entry;
  int const status = GetFirstFile(&currentDir, &entry, kind);
  // Reaching the folder's end is a normal result; any other failure sets the flag, which lets
  // callers tell an empty folder from an unreadable one.
  readFailed = IsReadError(status);
  if (status == 0)
    SelectEntry(entry);
  else
    Select(".");
  selectionFlags = 0;
  return status;
}

// The first step proves that an entry of the kind exists. GetLastFile ignores the kind, so an
// unsuitable last entry is followed by a walk back: with folders A and B and then file c, asking
// for folders lands on c and steps back to B.
int MoDirExplorer::SelectLastFile(int kind) {
  int status = SelectFirstFile(kind);
  if (status != 0) return status;
  if (VolumeWalk()) return volume->SelectLastFile(selectionName, kind, &selectionFlags);
  BEntry entry;
  status = GetLastFile(&currentDir, &entry);
  if (status != 0) return status;
  SelectEntry(entry);
  if (!Fits(entry, kind)) return SelectPrevFile(kind);
  return 0;
}

int MoDirExplorer::SelectNextFile(int kind, bool wrap) {
  if (NothingSelected()) return SelectFirstFile(kind);
  readFailed = false;
  if (VolumeWalk()) return volume->SelectNextFile(selectionName, kind, &selectionFlags, wrap);
  if (IsVolumeID()) return B_ENTRY_NOT_FOUND;
  // The queries between two steps (paths, data sets) may move the folder's
  // enumeration: the step starts after the selection.
  PlaceAfter(selectionName);
  BEntry entry;
  int const status = GetNextFile(&currentDir, selectionName, &entry, kind, wrap);
  readFailed = IsReadError(status);
  // When the step fails the old selection stays, unlike in SelectFirstFile, which falls back to
  // ".".
  if (status == 0) SelectEntry(entry);
  return status;
}

// Tests at most as many entries as the folder counts, wrapping at the end. With Apple, bass and
// Beat, and Beat selected, the letter b passes Apple and selects bass. Without a match the
// selection is unchanged.
int MoDirExplorer::SelectNextFile(char letter, int kind) {
  if (VolumeWalk()) return volume->SelectNextFile(selectionName, letter, kind, &selectionFlags);
  if (IsVolumeID()) return B_ENTRY_NOT_FOUND;
  int const count = CountFiles(kind);
  if (count <= 0) return B_ENTRY_NOT_FOUND;
  // GetNextFile goes on from the folder's cursor and ignores the name it is given, so the cursor
  // is set after the count, right before the steps.
  if (!NothingSelected()) PlaceAfter(selectionName);
  // The cast is needed because tolower is undefined for negative char values, which bytes above
  // 127 can be.
  int const wanted = std::tolower(static_cast<unsigned char>(letter));
  for (int step = 0; step < count; ++step) {
    BEntry entry;
    if (GetNextFile(&currentDir, selectionName, &entry, kind, true) != 0) continue;
    char name[B_FILE_NAME_LENGTH];
    if (entry.GetName(name) != B_OK) continue;
    if (std::tolower(static_cast<unsigned char>(name[0])) == wanted) {
      SelectEntry(entry);
      return 0;
    }
  }
  return B_ENTRY_NOT_FOUND;
}

// Among A, B and C, stepping back from B selects A and answers 0. Stepping back from A keeps A
// selected but answers B_ENTRY_NOT_FOUND, so a non-zero status doesn't mean that the selection is
// empty.
int MoDirExplorer::SelectPrevFile(int kind) {
  if (NothingSelected()) return SelectFirstFile(kind);
  if (VolumeWalk()) return volume->SelectPrevFile(selectionName, kind, &selectionFlags);
  if (IsVolumeID()) return B_ENTRY_NOT_FOUND;
  for (;;) {
    BEntry entry;
    if (GetPrevFile(&currentDir, selectionName, &entry, kind) != 0) break;
    SelectEntry(entry);
    if (Fits(entry, kind)) return 0;
  }
  // Nothing before it: the previous step never wraps to the last entry.
  BEntry first;
  if (GetFirstFile(&currentDir, &first, kind) == 0)
    SelectEntry(first);
  else
    Select(".");
  selectionFlags = 0;
  return B_ENTRY_NOT_FOUND;
}

int MoDirExplorer::SelectFile(char const* name, int kind) {
  if (name == nullptr) return B_BAD_VALUE;
  if (std::strlen(name) >= static_cast<size_t>(kSize)) return B_NAME_TOO_LONG;
  if (VolumeWalk()) return volume->SelectFile(selectionName, name, kind, &selectionFlags);
  if (IsVolumeID()) return B_ENTRY_NOT_FOUND;
  int const count = CountFiles(kind);
  if (count <= 0) return B_ENTRY_NOT_FOUND;
  // The steps wrap, so the folder's end never stops the loop; the count does. The names must match
  // exactly, case included.
  for (int step = 0; step < count; ++step) {
    BEntry entry;
    if (GetNextFile(&currentDir, selectionName, &entry, kind, true) != 0) continue;
    char found[B_FILE_NAME_LENGTH];
    if (entry.GetName(found) == B_OK && std::strcmp(found, name) == 0) {
      SelectEntry(entry);
      return 0;
    }
  }
  return B_ENTRY_NOT_FOUND;
}

int MoDirExplorer::SelectDirectory(char const* name, int kind) {
  // The selection is dropped before the name is checked, so a refused call also leaves nothing
  // selected.
  Select(".");
  selectionFlags = 0;
  ClearManagerFileList();
  if (name == nullptr) return B_BAD_VALUE;
  if (IsVolumeID()) {
    if (volume == nullptr) return B_BAD_VALUE;
    // The lock is held until the return, so the search, the refill of the file list and the
    // selection by name happen as one unit.
    RTXSemaphoreBlock lock(FileSystem::SyncSem());  // one step, as in InitExplorer
    if (std::strcmp(name, "/") == 0) {
      int const status = volume->InitFindFirst("*.*", kBrowseAttributes);
      volume->ClearFileListEntries();
      return status;
    }
    char pattern[kSize + 8];
    FolderPattern(currentPath, pattern, sizeof pattern);
    int status = volume->InitFindFirst(pattern, kBrowseAttributes);
    volume->ClearFileListEntries();
    volume->LoadFileListEntries(pattern, 0, 0);
    volume->SetFileListIter();
    // An empty name or "." only lists the folder, and the status is that of the search. For any
    // other name the status of SelectFile replaces it.
    if (name[0] != 0 && !IsDot(name)) status = SelectFile(name, kind);
    return status;
  }
  if (std::strlen(name) >= static_cast<size_t>(kSize)) return B_NAME_TOO_LONG;
  BEntry entry;
  int const status = GetDirectory(&currentDir, name, &entry);
  if (status == 0) SelectEntry(entry);
  return status;
}

int MoDirExplorer::SelectRootDirectory() {
  Select(".");
  selectionFlags = 0;
  if (IsVolumeID())
    return volume != nullptr ? volume->SetToRootDir() : static_cast<int>(B_BAD_VALUE);
  return SelectDirectory("/", kFolderKind);
}

// Selects the entry of the current folder through which the working entry is reached. With the
// current folder /a and the working entry /a/b/c, the climb goes from c to b, whose parent is /a,
// and selects "b".
int MoDirExplorer::SelectDefaultLeaf() {
  if (IsVolumeID()) return B_BAD_VALUE;
  if (!currentDir.Contains(&workingEntry, B_DIRECTORY_NODE)) return B_BAD_VALUE;
  BEntry self;
  status_t status = currentDir.GetEntry(&self);
  if (status != B_OK) return status;
  BEntry child = workingEntry;
  // Contains made sure the climb ends at the current folder.
  for (;;) {
    BEntry parent;
    status = child.GetParent(&parent);
    if (status != B_OK) return status;
    if (parent == self) break;
    child = parent;
  }
  if (IsValidDir(&child)) {
    char name[B_FILE_NAME_LENGTH];
    if (child.GetName(name) == B_OK) Select(name);
    selectionFlags = 0;
  }
  // Also reached when the entry found isn't a valid folder; the selection is then left as it was.
  return 0;
}

// With nothing selected the current folder itself becomes the working entry. A failed lookup keeps
// the previous one.
int MoDirExplorer::SetWorkingEntry() {
  if (IsVolumeID()) return 0;
  BEntry entry;
  status_t const status =
      NothingSelected() ? currentDir.GetEntry(&entry) : currentDir.FindEntry(selectionName, &entry);
  if (status == B_OK) workingEntry = entry;
  return status;
}

// On a host walk a selected file answers 0 without moving, so 0 alone doesn't prove that a folder
// was entered. IsProjectTemplate tests IsDirectory first for that reason.
int MoDirExplorer::OpenCurrentDirectory() {
  if (NothingSelected()) return B_ENTRY_NOT_FOUND;
  ClearManagerFileList();
  // The folder's path must still fit the current path text.
  size_t const length = std::strlen(currentPath) + 1 + std::strlen(selectionName);
  if (IsVolumeID()) {
    if (volume == nullptr) return 0;
    if (length >= static_cast<size_t>(kSize)) return B_NAME_TOO_LONG;
    return volume->OpenCurrentDirectory(currentPath, selectionName, &selectionFlags);
  }
  BEntry entry;
  status_t status = currentDir.FindEntry(selectionName, &entry);
  // A selection that has gone meanwhile is reported, not taken for a file.
  if (status != B_OK) return status;
  if (!IsValidDir(&entry)) return 0;
  status = RefreshCurrentPath();
  if (status != 0) return status;
  // Measured again because RefreshCurrentPath may have changed the path text since the first
  // measurement. The terminator needs a byte too, so a length equal to kSize is refused.
  if (std::strlen(currentPath) + 1 + std::strlen(selectionName) >= static_cast<size_t>(kSize))
    return B_NAME_TOO_LONG;
  // Kept so that the explorer can return to the old folder when the new one can't be opened.
  BEntry previous;
  currentDir.GetEntry(&previous);
  status = currentDir.SetTo(&entry);
  if (status != B_OK) {
    currentDir.SetTo(&previous);
    return status;
  }
  RefreshCurrentPath();  // the path text now ends in "/" and the folder's name
  Select(".");
  selectionFlags = 0;
  // If the working entry lies below the new folder, its branch is selected. Otherwise nothing is
  // selected and the new folder becomes the working entry.
  if (SelectDefaultLeaf() != 0) SetWorkingEntry();
  return 0;
}

int MoDirExplorer::OpenParentDirectory() {
  if (IsVolumeID()) {
    if (volume == nullptr || !volume->HasDir() || volume->RootDirFlag()) return OpenRootDirectory();
    RTXSemaphoreBlock lock(FileSystem::SyncSem());  // one step, as in InitExplorer
    ClearManagerFileList();
    // The current path is split at its last "/": "A/B" leaves "A" as the path and "B" in left,
    // while "A" leaves an empty path. SetToParentDir receives the name of the folder being left.
    char left[kSize];
    if (char* slash = std::strrchr(currentPath, '/')) {
      std::strcpy(left, slash + 1);
      *slash = 0;
    } else {
      std::strcpy(left, currentPath);
      currentPath[0] = 0;
    }
    // The spare bytes take the four characters appended to the path.
    char pattern[kSize + 8];
    std::snprintf(pattern, sizeof pattern, "%s/*.*", currentPath);
    if (volume->InitFindFirst(pattern, kBrowseAttributes) != 0) return B_ENTRY_NOT_FOUND;
    return volume->SetToParentDir(selectionName, pattern, left, &selectionFlags);
  }
  BEntry self;
  status_t status = currentDir.GetEntry(&self);
  if (status != B_OK) return status;
  workingEntry = self;
  // Never above the mount folder.
  char selfPath[kSize];
  if (IsMountDir() || EntryPath(self, selfPath) != 0) return OpenRootDirectory();
  BEntry mount;
  char mountAt[kSize];
  if (mountDir.GetEntry(&mount) == B_OK && EntryPath(mount, mountAt) == 0) {
    size_t const length = std::strlen(mountAt);
    // A matching prefix isn't enough. With the mount at /vol, /vol/x is below it but /volume2
    // isn't, because the next character is not "/". A mount at "/" already ends in the separator
    // and is accepted by the second test.
    bool const below = std::strncmp(selfPath, mountAt, length) == 0 &&
                       (selfPath[length] == '/' || (length == 1 && mountAt[0] == '/'));
    if (!below) return OpenRootDirectory();
  }
  ClearManagerFileList();
  BEntry parent;
  status = self.GetParent(&parent);
  if (status != B_OK) return status;
  status = currentDir.SetTo(&parent);
  if (status != B_OK) {
    currentDir.SetTo(&self);
    return status;
  }
  RefreshCurrentPath();
  char name[B_FILE_NAME_LENGTH];
  self.GetName(name);
  Select(name);
  selectionFlags = 0;
  // Does two jobs: it checks that the folder just left still exists, and it puts the cursor behind
  // it so that stepping goes on from there.
  if (PlaceAfter(name) != 0) {
    // The folder left has gone: nothing of it stays selected.
    Select(".");
    return B_ENTRY_NOT_FOUND;
  }
  return 0;
}

int MoDirExplorer::OpenRootDirectory() {
  ClearManagerFileList();
  SelectRootDirectory();
  // NothingSelected treats the empty name like ".", so the next forward or backward step starts at
  // the first entry.
  selectionName[0] = 0;
  selectionFlags = 0;
  if (IsVolumeID()) {
    if (volume == nullptr) return 0;
    // At the root the current path is empty.
    currentPath[0] = 0;
    return volume->OpenCurrentDirectory(currentPath, selectionName, &selectionFlags);
  }
  // The top of a host walk is its mount folder.
  if (mountDir.InitCheck() == B_OK) CurrentToMount();
  return 0;
}

// ---- host-walk steps
// ---------------------------------------------------------------------------------

int MoDirExplorer::GetFirstFile(BDirectory* dir, BEntry* entry, int kind) {
  if (dir == nullptr || entry == nullptr) return B_BAD_VALUE;
  // Starts from the top whatever the cursor was, and leaves it just after the entry found, where
  // GetNextFile continues.
  status_t status = dir->Rewind();
  if (status != B_OK) return status;
  BEntry next;
  while ((status = dir->GetNextEntry(&next)) == B_OK) {
    if (Fits(next, kind)) {
      *entry = next;
      return 0;
    }
  }
  // B_ENTRY_NOT_FOUND here means that no entry fits; SelectFirstFile takes any other status as a
  // read failure.
  return status;
}

// Reads the whole folder, since the enumeration only runs forward, and leaves the cursor at the
// end. The entry is of any kind; SelectLastFile checks it.
int MoDirExplorer::GetLastFile(BDirectory* dir, BEntry* entry) {
  if (dir == nullptr || entry == nullptr) return B_BAD_VALUE;
  status_t status = dir->Rewind();
  if (status != B_OK) return status;
  BEntry next;
  BEntry last;
  bool any = false;
  while ((status = dir->GetNextEntry(&next)) == B_OK) {
    last = next;
    any = true;
  }
  if (!any) return status == B_ENTRY_NOT_FOUND ? B_ENTRY_NOT_FOUND : status;
  *entry = last;
  return 0;
}

int MoDirExplorer::GetNextFile(BDirectory* dir, char const*, BEntry* entry, int kind, bool wrap) {
  if (dir == nullptr || entry == nullptr) return B_BAD_VALUE;
  BEntry next;
  status_t status;
  while ((status = dir->GetNextEntry(&next)) == B_OK) {
    // Entries that IsBell recognises are passed over only when files alone are wanted; the other
    // kinds still stop at them.
    if (!Fits(next, kind) || (kind == kFileKind && IsBell(next))) continue;
    *entry = next;
    return 0;
  }
  // Wrapping rewinds the folder, so a single fitting entry can be answered again and again. Loops
  // over this step need their own bound, such as the count in SelectFile.
  if (wrap) return GetFirstFile(dir, entry, kind);
  return status;
}

// The enumeration can't run backwards, so the folder is read twice. For C among A, B and C the
// first pass remembers A, then B, and stops at C; the second stops just after B, so that a
// following forward step answers C again.
int MoDirExplorer::GetPrevFile(BDirectory* dir, char const* name, BEntry* entry, int kind) {
  if (dir == nullptr || entry == nullptr || name == nullptr) return B_BAD_VALUE;
  BEntry target;
  status_t status = FindFromStart(dir, name, &target);
  if (status != B_OK) return status;
  BEntry next;
  BEntry last;
  bool have = false;
  while (dir->GetNextEntry(&next) == B_OK) {
    if (next == target) break;
    if (Fits(next, kind) && !(kind == kFileKind && IsBell(next))) {
      last = next;
      have = true;
    }
  }
  // The target was the first fitting entry. SelectPrevFile turns this into a selection of the
  // first entry.
  if (!have) return B_ENTRY_NOT_FOUND;
  dir->Rewind();
  while (dir->GetNextEntry(&next) == B_OK)
    if (next == last) break;
  *entry = last;
  return 0;
}

// After the lookup by name the folder is walked to the same entry, which leaves the cursor just
// behind it for the next step. A name that belongs to something other than a valid folder is
// B_BAD_VALUE.
int MoDirExplorer::GetDirectory(BDirectory* dir, char const* name, BEntry* entry) {
  if (dir == nullptr || entry == nullptr || name == nullptr) return B_BAD_VALUE;
  BEntry target;
  status_t status = FindFromStart(dir, name, &target);
  if (status != B_OK) return status;
  BEntry next;
  while ((status = dir->GetNextEntry(&next)) == B_OK) {
    if (next != target) continue;
    if (!IsValidDir(&next)) return B_BAD_VALUE;
    *entry = next;
    return 0;
  }
  return status;
}
