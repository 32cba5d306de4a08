// The explorer cursor the file dialogs browse a FAT volume with. It has two
// sources: the volume's file list (filled here from a folder's contents,
// shared with the copy, delete and burn lists) and the volume's own match
// over its current folder. Every selection asks the list first and the own
// cursor only when the list has nothing.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "platform/kernel/Errors.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"

namespace {

// A step through the file list that met the list's end without wrapping.
constexpr int kAtListEnd = B_NO_MORE_FDS;
// Put writes up to this many bytes, terminator included, so the name buffers callers pass in
// should be at least this large.
constexpr int kNameSize = 256;

// No system, volume-label or the two top attribute bits.
bool Browsable(DirEntry const* e) {
  // The hidden bit is not tested here; IsHiddenEntry decides about it, because the answer depends
  // on expert mode.
  return (e->Attrib() & (DirEntry::kSystem | DirEntry::kVolume | 0xC0)) == 0;
}

// One step of the match, without wrapping, onto the current entry; a step
// that finds nothing leaves the match where it was.
bool StepMatch(DirMatch& match, DirEntry*& current, DirEntry* (DirMatch::*step)(int)) {
  if (match.Dir() == nullptr) return false;
  int const index = match.Index();
  DirEntry* e = (match.*step)(0);
  if (e == nullptr) {
    // The step has already moved the index, so it is put back; the current entry was not touched
    // yet.
    match.Index(index);
    return false;
  }
  current = e;
  return true;
}

// Type 0 takes any browsable entry, 1 normal files and 2 folders. Another number matches nothing,
// so a search with it finds no entry.
bool ValidFor(DirEntry const* e, int type) {
  switch (type) {
    case 0: return Browsable(e);
    case 1: return e->IsNormal();
    case 2: return e->IsSubdir();
    default: return false;
  }
}

std::string NodeName(CFileManagementData const* node) {
  char name[kNameSize];
  node->GetValidEntry(name, nullptr);
  return name;
}

void Put(char* out, char const* text) {
  if (out != nullptr) std::snprintf(out, kNameSize, "%s", text);
}

// The file-list record as the selection: its name and flags.
void SelectListed(CFileManagementData const* node, char* out, unsigned long* flags) {
  Put(out, NodeName(node).c_str());
  if (flags != nullptr) *flags = static_cast<unsigned long>(node->Flags());
}

// The first record valid for `type` from `node` on through the volume's file
// list, selected; false when there is none.
bool SelectFirstListed(Fat32Volume* v, CFileManagementData* node, int type, char* out,
                       unsigned long* flags) {
  // The walk moves the volume's own list iterator. On a hit it stays at the selected record, where
  // the next step goes on; a caller that may need the old position must copy the iterator first.
  for (; node != nullptr; node = v->GetNextFileListEntry()) {
    if (node->IsValidEntry(type)) {
      SelectListed(node, out, flags);
      return true;
    }
  }
  return false;
}

// The path on the volume: without a drive letter and colon.
std::string OnVolume(char const* path) {
  // "D:/AUDIO" becomes "/AUDIO"; a null path becomes the empty string, which stands for the root.
  std::string p = path != nullptr ? path : "";
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  return p;
}

// A folder path without a trailing "/*.*"; the bare pattern "*.*" (the
// explorer's at the top) searches the root, as "/*.*" does.
std::string FolderOf(std::string p) {
  if (p == "*.*") return "";
  if (p.size() >= 4 && p.compare(p.size() - 4, 4, "/*.*") == 0) p.resize(p.size() - 4);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool SameLetter(char a, char b) {
  // The casts matter for names with bytes above 127: toupper is undefined for negative values
  // other than EOF.
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

}  // namespace

// ---- queries on entries
// ---------------------------------------------------------------------------

bool Fat32Volume::IsDamaged(DirMatch const* m, DirEntry const* e) const {
  if (m == nullptr || e == nullptr || m->Dir() == nullptr || table == nullptr) return false;
  unsigned long const first = m->Dir()->FirstCluster(e);
  // First cluster 0 means that no chain was allocated, as for an empty file, and does not count as
  // damage.
  return first != 0 && !table->IsValidMetaClusterChain(first);
}

bool Fat32Volume::IsValidDir() { return IsValidDir(&match, currentEntry); }

bool Fat32Volume::IsValidDir(DirMatch* m, DirEntry* e) {
  if (m == nullptr || m->Dir() == nullptr || e == nullptr) {
    Printf("IsValidDir: no volDir\n");
    return false;
  }
  return e->IsSubdir();
}

bool Fat32Volume::IsHiddenEntry() { return IsHiddenEntry(&match, currentEntry); }

bool Fat32Volume::IsHiddenEntry(DirMatch* m, DirEntry* e) {
  // Expert mode hides nothing. Otherwise an entry with a broken cluster chain is hidden like one
  // with the hidden attribute.
  if (MORVU_expertFlag != 0 || e == nullptr) return false;
  return e->IsHidden() || IsDamaged(m, e);
}

bool Fat32Volume::IsValidEntry(int type) {
  if (currentEntry == nullptr) return false;
  switch (type) {
    case 0: return Browsable(currentEntry);
    case 1: return currentEntry->IsNormal();
    // Folders go through IsValidDir, which also demands that the match has a folder.
    case 2: return IsValidDir();
    default: return false;
  }
}

int Fat32Volume::GetValidEntry(char* name, int* flags) {
  return GetValidEntry(name, flags, currentEntry);
}

int Fat32Volume::GetValidEntry(char* name, int* flags, DirEntry* e) {
  // The name call is not given e, so e decides only the damage flag. SelectOwn therefore makes e
  // the current entry before it calls here.
  if (name != nullptr) MakeLongFileName(name);
  int const damaged = e != nullptr && IsDamaged(&match, e) ? 1 : 0;
  if (flags != nullptr) *flags = damaged;
  return damaged;
}

bool Fat32Volume::IsDSET(char const* folder, char const* name) {
  if (folder == nullptr || name == nullptr) return false;
  int n = 0;
  char rest = 0;
  // Exactly one conversion means that nothing follows the number: "DSET7" yields 1, "DSET7x"
  // yields 2 and is refused.
  if (std::sscanf(name, "DSET%d%c", &n, &rest) != 1 || n < 0 || n > 99) return false;
  for (char const* ext : {"TXT", "TMP", "BYE"}) {
    char path[FileSystem::kPathSize];
    // The number is padded to two digits for the file, so folder "/AUDIO" and name "DSET7" lead to
    // "/AUDIO/DSET7/DSET07.TXT". One file with any of the three extensions is enough.
    std::snprintf(path, sizeof path, "%s/%s/DSET%02d.%s", OnVolume(folder).c_str(), name, n, ext);
    if (IsFile(path, DirMatch::kNormal)) return true;
  }
  return false;
}

// ---- the own cursor
// -------------------------------------------------------------------------------

int Fat32Volume::EnterOwn(char const* pattern) {
  int const status = InitFindFirst(pattern, DirMatch::kBrowse);
  // The walks apply the explorer's own rules (expert mode shows hidden
  // entries), so the match takes every entry.
  if (status == 0) match.Attrib(0);
  return status;
}

void Fat32Volume::SelectOwn(DirEntry* e, char* out, unsigned long* flags) {
  // The match must already stand on e. The current entry is set first because the name lookup that
  // follows takes no entry of its own.
  currentEntry = e;
  char name[kNameSize] = {};
  GetValidEntry(name, nullptr, e);
  Put(out, name);
  if (flags != nullptr) *flags = IsDamaged(&match, e) ? 1 : 0;
}

void Fat32Volume::RestoreOwn(DirEntry* e, int index, char* out, unsigned long* flags) {
  match.Index(index);
  currentEntry = e;
  // Name and flags are filled only if the match yields the same entry at the old index; otherwise
  // the caller's buffers stay as they are.
  if (e == nullptr || match.Entry(0) != e) return;
  SelectOwn(e, out, flags);
}

std::string Fat32Volume::OwnName() const {
  char shortName[16] = {};
  char longName[kNameSize] = {};
  match.GetFileName(shortName, longName);
  // Entries without a long name are known by their short one, so comparisons with OwnName work for
  // both kinds.
  return longName[0] != 0 ? longName : shortName;
}

int Fat32Volume::CurDirEntries() { return match.Dir() != nullptr ? match.Dir()->NumEntries() : 0; }

bool Fat32Volume::FindFirst() { return StepMatch(match, currentEntry, &DirMatch::FindFirst); }

bool Fat32Volume::FindNext() { return StepMatch(match, currentEntry, &DirMatch::FindNext); }

// ---- moving between folders
// -----------------------------------------------------------------------

int Fat32Volume::SetToRootDir() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  int const status = EnterOwn("*.*");
  // The list is emptied and not refilled, also when entering the root failed, which leaves
  // browsing to the own match.
  ClearFileListEntries();
  return status;
}

// Steps from path into its subfolder name. Both arguments are changed: "/MUSIC" and "SET1" become
// "/MUSIC/SET1" and ".". The caller's path buffer must have room for the longer text.
int Fat32Volume::OpenCurrentDirectory(char* path, char* name, unsigned long* flags) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (flags != nullptr) *flags = 0;
  if (path == nullptr || name == nullptr) return B_BAD_VALUE;
  char folder[kNameSize];
  // The new path is built in a buffer of its own since path is also a source. snprintf returns the
  // length it would have needed, so 256 or more means the text was cut, and path is still
  // unchanged then.
  if (std::snprintf(folder, sizeof folder, "%s/%s", path, name) >= static_cast<int>(sizeof folder))
    return B_NAME_TOO_LONG;
  // From here on path names the new folder, also when one of the later steps returns an error.
  std::strcpy(path, folder);
  std::string const pattern = std::string(folder) + "/*.*";
  if (EnterOwn(pattern.c_str()) != 0) return B_ENTRY_NOT_FOUND;
  Directory* dir = match.Dir();
  // A folder without an entry of its own skips the chain check. For a damaged one the match has
  // already moved, but the file list still holds its former records.
  if (dir != nullptr && dir->Entry() != nullptr && table != nullptr) {
    unsigned long const first = dir->FirstCluster();
    if (first != 0 && !table->IsValidMetaClusterChain(first)) {
      char shown[16] = {};
      dir->Entry()->MakeFilename(shown);
      Printf("***Volume(FAT32): OpenCurrentDirectory: Bad meta chain for '%s'\n", shown);
      if (flags != nullptr) *flags |= 1;
      return ERR_INVALID_CLUSTER;
    }
  }
  // Loading only appends, so the old folder's records have to go first.
  ClearFileListEntries();
  LoadFileListEntries(pattern.c_str(), 0, 0);
  std::strcpy(name, ".");
  return 0;
}

// Goes back to a parent folder and puts the selection on the child just left. The list is refilled
// from parentPath, but the own match is not moved to another folder here: it is only searched
// where it already stands.
int Fat32Volume::SetToParentDir(char* name, char const* parentPath, char const* childName,
                                unsigned long* flags) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (flags != nullptr) *flags = 0;
  int status = B_ENTRY_NOT_FOUND;
  if (childName == nullptr) return status;
  ClearFileListEntries();
  if (parentPath != nullptr) LoadFileListEntries(parentPath, 0, 0);
  SetFileListIter();
  for (CFileManagementData* node = GetCurrentFileListEntry(); node != nullptr;
       node = GetNextFileListEntry()) {
    if (NodeName(node) == childName) {
      if (flags != nullptr) *flags = static_cast<unsigned long>(node->Flags());
      status = 0;
      // Leaving the loop here keeps the list iterator on the child, so next and previous continue
      // from it.
      break;
    }
  }
  // Without an own match the list result stands, and name is not filled in.
  if (match.Dir() == nullptr) return status;
  // The search runs on a copy, so a child that is not found leaves the real match at its place.
  DirMatch walk = match;
  for (DirEntry* e = walk.FindFirst(0); e != nullptr; e = walk.FindNext(0)) {
    char shortName[16] = {};
    char longName[kNameSize] = {};
    walk.GetFileName(shortName, longName);
    // The caller may hold either form of the name, so both are compared. A hit here overwrites the
    // flags taken from the list.
    if (std::strcmp(longName, childName) == 0 || std::strcmp(shortName, childName) == 0) {
      match.Index(walk.Index());
      currentEntry = e;
      Put(name, longName[0] != 0 ? longName : shortName);
      if (flags != nullptr) *flags = IsDamaged(&match, e) ? 1 : 0;
      return 0;
    }
  }
  return status;
}

// ---- selecting
// ------------------------------------------------------------------------------------

int Fat32Volume::SelectFile(char* out, char const* name, int type, unsigned long* flags) {
  // Looks the name up in both sources, so that after a hit in each the list iterator and the own
  // match stand on the same file.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (flags != nullptr) *flags = 0;
  int status = B_ENTRY_NOT_FOUND;
  if (name == nullptr) return status;
  SetFileListIter();
  for (CFileManagementData* node = GetCurrentFileListEntry(); node != nullptr;
       node = GetNextFileListEntry()) {
    if (node->IsValidEntry(type) && NodeName(node) == name) {
      Put(out, name);
      if (flags != nullptr) *flags = static_cast<unsigned long>(node->Flags());
      status = 0;
      break;
    }
  }
  // A host drive is browsed through the list alone, so its result is final here.
  if (IsHostDrive()) return status;
  if (match.Dir() == nullptr) return B_ENTRY_NOT_FOUND;
  DirEntry* const was = currentEntry;
  int const index = match.Index();
  for (DirEntry* e = match.FindFirst(0); e != nullptr; e = match.FindNext(0)) {
    // Hidden entries are not skipped: a name asked for explicitly can be selected even when
    // browsing does not show it.
    if (ValidFor(e, type) && OwnName() == name) {
      SelectOwn(e, out, flags);
      return 0;
    }
  }
  // The own match goes back to where it was, but the status may still be 0 from a hit in the list.
  match.Index(index);
  currentEntry = was;
  return status;
}

int Fat32Volume::SelectFirstFile(char* out, int type, unsigned long* flags) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (flags != nullptr) *flags = 0;
  SetFileListIter();
  // A hit in the list ends the search and leaves the own match unmoved.
  if (SelectFirstListed(this, GetCurrentFileListEntry(), type, out, flags)) return 0;
  if (match.Dir() == nullptr) return B_ENTRY_NOT_FOUND;
  for (DirEntry* e = match.FindFirst(0); e != nullptr; e = match.FindNext(0)) {
    if (ValidFor(e, type) && !IsHiddenEntry(&match, e)) {
      SelectOwn(e, out, flags);
      return 0;
    }
  }
  // With nothing to show the name becomes ".", the same placeholder that OpenCurrentDirectory
  // sets.
  Put(out, ".");
  return B_ENTRY_NOT_FOUND;
}

int Fat32Volume::SelectLastFile(char* out, int type, unsigned long* flags) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (flags != nullptr) *flags = 0;
  if (match.Dir() == nullptr) return B_ENTRY_NOT_FOUND;
  int const start = match.Index();
  int lastIndex = -1;
  DirEntry* last = nullptr;
  // Searches from the present position to the end. With a valid index the current entry is
  // included, so it is selected again when nothing suitable follows it.
  DirEntry* e = start >= 0 ? match.Entry(0) : match.FindNext(0);
  for (; e != nullptr; e = match.FindNext(0)) {
    if (ValidFor(e, type)) {
      last = e;
      lastIndex = match.Index();
    }
  }
  if (last == nullptr) {
    match.Index(start);
    return B_ENTRY_NOT_FOUND;
  }
  // The walk ran past the end, so the index is moved back to the last entry that fitted before its
  // name is read.
  match.Index(lastIndex);
  SelectOwn(last, out, flags);
  return 0;
}

int Fat32Volume::SelectNextFile(char* out, int type, unsigned long* flags, bool wrap) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (flags != nullptr) *flags = 0;
  if (CFileManagementData* from = GetCurrentFileListEntry()) {
    // The search below moves the iterator up to the list's end, so its position is copied
    // beforehand.
    CGenDListIterator const saved = fileListIter;
    if (SelectFirstListed(this, GetNextFileListEntry(), type, out, flags)) return 0;
    if (!wrap) {
      fileListIter = saved;
      // At the end without wrapping the old record is reported again along with the end code, so
      // the caller still gets a usable name.
      SelectListed(from, out, flags);
      return kAtListEnd;
    }
    // The second pass starts at the head and can come round to the starting record, so a single
    // valid record selects itself and returns 0.
    SetFileListIter();
    if (SelectFirstListed(this, GetCurrentFileListEntry(), type, out, flags)) return 0;
  }
  if (match.Dir() == nullptr || currentEntry == nullptr) {
    Printf("SelectNextFile: no volDirEntry\n");
    return B_ENTRY_NOT_FOUND;
  }
  DirEntry* const was = currentEntry;
  int const index = match.Index();
  // One round at most, also when the remembered entry is no match of the
  // folder any more.
  for (int steps = match.Dir()->EntryCount() + 1; steps > 0; --steps) {
    DirEntry* e = match.FindNext(wrap ? 1 : 0);
    if (e == nullptr) break;
    // Coming back to the starting entry ends the round as a success, whatever its type and even if
    // it is hidden.
    if (e == was || (ValidFor(e, type) && !IsHiddenEntry(&match, e))) {
      SelectOwn(e, out, flags);
      return 0;
    }
  }
  RestoreOwn(was, index, out, flags);
  return B_ENTRY_NOT_FOUND;
}

// Finds the next entry whose name starts with letter, in either case, and wraps at the end. With
// records a, b, c and the iterator on b, the letter A passes c, goes back to the head and selects
// a.
int Fat32Volume::SelectNextFile(char* out, char letter, int type, unsigned long* flags) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (flags != nullptr) *flags = 0;
  if (CFileManagementData* from = GetCurrentFileListEntry()) {
    CDList<CFileManagementData>* list = OwnFileList();
    int const count = list != nullptr ? list->numberOfItems() : 0;
    for (int steps = 0; steps < count; ++steps) {
      CFileManagementData* node = GetNextFileListEntry();
      if (node == nullptr) {
        SetFileListIter();
        node = GetCurrentFileListEntry();
      }
      // Arriving at the starting record means a full round. That record's own name is not compared
      // with the letter.
      if (node == nullptr || node == from) break;
      if (!node->IsValidEntry(type)) continue;
      std::string const name = NodeName(node);
      // Name and flags are also written for valid records that are merely passed; without a hit,
      // the starting record's values replace them below.
      Put(out, name.c_str());
      if (flags != nullptr) *flags = static_cast<unsigned long>(node->Flags());
      if (!name.empty() && SameLetter(name[0], letter)) return 0;
    }
    // Back round at the node the walk started from.
    while (GetCurrentFileListEntry() != from) {
      // Stepping off the end restarts at the head. If even the head is null the list is empty, and
      // the loop must end.
      if (GetNextFileListEntry() == nullptr) SetFileListIter();
      if (GetCurrentFileListEntry() == nullptr) break;
    }
    SelectListed(from, out, flags);
    return B_ENTRY_NOT_FOUND;
  }
  if (match.Dir() == nullptr || currentEntry == nullptr) {
    Printf("SelectNextFile: no volDirEntry\n");
    return B_ENTRY_NOT_FOUND;
  }
  DirEntry* const was = currentEntry;
  int const index = match.Index();
  DirEntry* reached = nullptr;
  for (int steps = match.Dir()->EntryCount() + 1; steps > 0; --steps) {
    DirEntry* e = match.FindNext(1);
    if (e == nullptr) break;
    // The starting entry is taken before the type and hidden tests, because those would skip it
    // and the walk would run past its own start.
    if (e == was) {
      reached = e;
      break;
    }
    if (!ValidFor(e, type) || IsHiddenEntry(&match, e)) continue;
    std::string const name = OwnName();
    if (!name.empty() && SameLetter(name[0], letter)) {
      reached = e;
      break;
    }
  }
  if (reached == nullptr) {
    // Reached when the step limit ran out or the match returned nothing, without meeting the
    // letter or the starting entry.
    RestoreOwn(was, index, out, flags);
    return B_ENTRY_NOT_FOUND;
  }
  currentEntry = reached;
  // After a full round this is the starting entry, which counts as a hit only if its type and
  // first letter fit. Otherwise its name may still be written to out, together with the not-found
  // code.
  if (!ValidFor(reached, type)) return B_ENTRY_NOT_FOUND;
  std::string const name = OwnName();
  Put(out, name.c_str());
  if (name.empty() || !SameLetter(name[0], letter)) return B_ENTRY_NOT_FOUND;
  if (flags != nullptr) *flags = IsDamaged(&match, reached) ? 1 : 0;
  return 0;
}

int Fat32Volume::SelectPrevFile(char* out, int type, unsigned long* flags) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (flags != nullptr) *flags = 0;
  if (CFileManagementData* from = GetCurrentFileListEntry()) {
    CGenDListIterator const saved = fileListIter;
    // Decrementing the iterator steps back and yields the record there, or null before the head.
    // This search does not wrap.
    for (CFileManagementData* node = static_cast<CFileManagementData*>(--fileListIter);
         node != nullptr; node = static_cast<CFileManagementData*>(--fileListIter)) {
      if (node->IsValidEntry(type)) {
        SelectListed(node, out, flags);
        return 0;
      }
    }
    fileListIter = saved;
    SelectListed(from, out, flags);
    // The same code as at the other end of the list: the selection stays on the starting record.
    return kAtListEnd;
  }
  if (match.Dir() == nullptr) return B_ENTRY_NOT_FOUND;
  DirEntry* const was = currentEntry;
  int const index = match.Index();
  for (DirEntry* e = match.FindPrev(0); e != nullptr; e = match.FindPrev(0)) {
    if (ValidFor(e, type) && !IsHiddenEntry(&match, e)) {
      SelectOwn(e, out, flags);
      return 0;
    }
  }
  // No earlier entry fitted, so the match returns to its old index and the previous selection is
  // reported again.
  RestoreOwn(was, index, out, flags);
  return B_ENTRY_NOT_FOUND;
}

// ---- the file list
// --------------------------------------------------------------------------------

int Fat32Volume::LoadFileListEntries(char const* path, int recursive, int tag) {
  // Appends the folder's entries to the volume's list and returns how many were added, subfolders
  // included when recursive. A 0 can mean an empty folder as well as one that could not be opened.
  if (path == nullptr || theFileSystem == nullptr) return 0;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  CDList<CFileManagementData>* list = OwnFileList();
  if (list == nullptr) return 0;
  std::string const folder = FolderOf(OnVolume(path));
  char const letter = DriveLetter();
  int added = 0;
  if (IsHostDrive()) {
    std::string system;
    BDirectory dir;
    // If no host path can be built, dir stays uninitialised and InitCheck fails, so both cases end
    // in the same message.
    if (HostPath(folder.c_str(), &system) == 0) dir.SetTo(system.c_str());
    if (dir.InitCheck() != B_OK) {
      Printf("No match dir for drive %x\n", static_cast<unsigned>(volumeID));
      return 0;
    }
    BEntry entry;
    while (dir.GetNextEntry(&entry) == B_OK) {
      char name[B_FILE_NAME_LENGTH];
      if (entry.GetName(name) != B_OK) continue;
      // Records carry the drive letter, as in "D:/AUDIO/x". The nested call strips it again
      // through OnVolume.
      std::string const node = std::string(1, letter) + ":" + folder + "/" + name;
      if (entry.IsDirectory()) {
        int flags = CFileManagementData::kValidDirFlag;
        if (IsDSET(folder.c_str(), name)) flags |= 4;
        theFileSystem->AddEntry(list, node.c_str(), 0, 0, 1, flags, 0, tag);
        ++added;
        // The folder's own record is added before its contents, so a parent precedes its children
        // in the list.
        if (recursive) added += LoadFileListEntries((node + "/*.*").c_str(), recursive, tag);
      } else {
        theFileSystem->AddEntry(list, node.c_str(), 0, 0, 0, 0, 0, tag);
        ++added;
      }
    }
    return added;
  }

  DirMatch cursor;
  std::string const pattern = folder + "/*.*";
  // A local cursor is used so that loading, also at each nested level, does not move the match the
  // user browses with.
  if (InitFindFirst(&cursor, pattern.c_str(), DirMatch::kBrowse) != 0 || cursor.Dir() == nullptr)
    return 0;
  // With no attribute filter the match yields every entry; the tests in the loop decide what is
  // listed.
  cursor.Attrib(0);
  Directory* dir = cursor.Dir();
  bool const expert = MORVU_expertFlag != 0;
  // Compares the 8-character base name, padded with spaces, at any depth. Such a folder is listed
  // only in expert mode and only by a recursive load, so simply opening it leaves the list empty.
  if (dir->Entry() != nullptr && std::memcmp(dir->Entry()->Name(), "AUDIO   ", 8) == 0 &&
      !(expert && recursive))
    return 0;
  for (DirEntry* e = cursor.FindFirst(0); e != nullptr; e = cursor.FindNext(0)) {
    // A file with the system bit is skipped here, but a folder with it is kept.
    if (!Browsable(e) && !e->IsSubdir()) continue;
    if (e->IsVolume()) continue;
    // Outside expert mode this also drops damaged entries, so the damage flag below can be set
    // only in expert mode.
    if (IsHiddenEntry(&cursor, e)) continue;
    int flags = IsDamaged(&cursor, e) ? 1 : 0;
    char node[FileSystem::kPathSize] = {};
    cursor.GetPathName(node);
    for (char* p = node; *p != 0; ++p)
      if (*p == '\\') *p = '/';
    if (IsValidDir(&cursor, e)) {
      flags |= CFileManagementData::kValidDirFlag;
      char shortName[16] = {};
      e->MakeFilename(shortName);
      // The DSET test gets the short name, because it builds a path on the volume from it.
      if (IsDSET(folder.c_str(), shortName)) flags |= 4;
      theFileSystem->AddEntry(list, node, 0, 0, 1, flags, 0, tag);
      ++added;
      if (recursive) {
        std::string const below = std::string(node) + "/*.*";
        added += LoadFileListEntries(below.c_str(), recursive, tag);
      }
    } else {
      theFileSystem->AddEntry(list, node, 0, 0, 0, flags, 0, tag);
      ++added;
    }
  }
  // The cursor is still needed after each nested load to find the next entry, so it is released
  // only when the walk is over.
  DeInitFindFirst(&cursor);
  return added;
}
