// The volume manager's in-memory file lists: the per-volume file lists, the
// copy, delete and burn lists, the orphan-file list and the import list.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "iface/BackgroundOperation.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/COrphanFileData.h"
#include "file/filelib/records/CRA2424ProjectData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

int32_t MORVU_ioDebugFlag = 0;

namespace {

using List = CDList<CFileManagementData>;

// The path in the display code page for the log; a path the conversion
// refuses (too long) is shown cut rather than not at all.
struct LogName {
  explicit LogName(char const* path) {
    long length = sizeof text - 1;
    if (path == nullptr) path = "";
    if (FileSystem::ConvertFromUTF8(path, text, &length) != 0 || length <= 0)
      std::snprintf(text, sizeof text, "%s", path);
    text[sizeof text - 1] = '\0';
  }
  char text[FileSystem::kPathSize];
};

char* CopyText(char const* text) {
  char* copy = new (std::nothrow) char[std::strlen(text) + 1];
  if (copy != nullptr) std::strcpy(copy, text);
  return copy;
}

// A new record of a copy of the path; null, the shortage logged, when
// memory runs out.
CFileManagementData* NewRecord(char const* path) {
  char* copy = CopyText(path);
  CFileManagementData* added =
      copy != nullptr ? new (std::nothrow) CFileManagementData(copy) : nullptr;
  if (added == nullptr) {
    delete[] copy;
    Printf("Not enough free ram to add file\n");
  }
  return added;
}

// Splits "X:folder/name.ext" after the drive prefix into the folder part and
// the name with extension; a name at the root has the folder "/".
void SplitPath(char const* path, std::string& folder, std::string& name) {
  char const* rest = path;
  if (rest[0] != '\0' && rest[1] == ':') rest += 2;
  char const* slash = std::strrchr(rest, '/');
  char const* backslash = std::strrchr(rest, '\\');
  if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
  if (slash == nullptr) {
    folder = "/";
    name = rest;
    return;
  }
  folder.assign(rest, static_cast<size_t>(slash - rest));
  if (folder.empty()) folder = "/";
  name = slash + 1;
}

constexpr unsigned char kReadOnlyAttribute = 0x02;  // the matching bit of a read-only entry

bool IsMoveOrDelete(int operation) { return operation == kOpMove || operation == kOpDelete; }

int CompareOrphans(COrphanFileData const* a, COrphanFileData const* b) {
  if (a->Project() != b->Project()) return a->Project() < b->Project() ? -1 : 1;
  if (a->Track() != b->Track()) return a->Track() < b->Track() ? -1 : 1;
  int const date = std::strcmp(a->Date() ? a->Date() : "", b->Date() ? b->Date() : "");
  if (date != 0) return date;
  return std::strcmp(a->Time() ? a->Time() : "", b->Time() ? b->Time() : "");
}

// The entry put before the first one that `follows` it, or at the tail.
template <class T, class Follows>
void InsertInOrder(CDList<T>& list, T* added, Follows follows) {
  for (T* e = list.peekHead(); e != nullptr; e = list.next(e))
    if (follows(e)) {
      list.addBefore(added, e);
      return;
    }
  list.addToTail(added);
}

}  // namespace

// Counts one entry: a file by its size, a folder by walking it. The status of
// a folder count that failed.
static int CountEntry(FileSystem* fs, char const* path, int isDirectory, int* count,
                      long long* size) {
  if (!isDirectory) {
    *count = 1;
    *size = fs->FileSize(path);
    return 0;
  }
  int files = 0;
  int dirs = 0;
  long long bytes = 0;
  int const status = fs->CountEntries(path, &files, &dirs, &bytes, 1);
  if (status != 0) {
    *count = -1;
    *size = -1;
    return status;
  }
  *count = files;
  *size = bytes;
  return 0;
}

int FileSystem::AddEntry(CDList<CFileManagementData>* list, char const* path, int count,
                         int operation, int isDirectory, int flags, int sequence, int order) {
  if (list == nullptr || path == nullptr || path[0] == '\0') return ERR_FILE_NOT_FOUND;
  LogName const shown(path);
  if (operation != 0) Printf("AddEntry %s\n", shown.text);

  if (IsMoveOrDelete(operation) && path[1] == ':' && IsSCSI(LetterToVolume(path[0])) &&
      VolumeToLetter(LetterToVolume(path[0])) ==
          std::toupper(static_cast<unsigned char>(path[0]))) {
    std::string folder;
    std::string name;
    SplitPath(path, folder, name);
    if (folder == "/" && name == "USER") {
      Printf("Can't move/delete the USER folder\n");
      return ERR_WRITE_PROTECTED;
    }
    if (folder.find("USER") != std::string::npos && IsFile(path, kReadOnlyAttribute)) {
      Printf("Can't move/delete read-only file\n");
      return ERR_WRITE_PROTECTED;
    }
  }

  CFileManagementData* entry = GetEntry(list, path);
  if (entry != nullptr && entry->IsCurrent() && count == 0) {
    entry->Operation(operation);
    entry->Sequence(sequence);
    entry->IsDirectory(isDirectory);
    return 0;
  }

  int entryCount = -1;
  long long entrySize = -1;
  if (!isDirectory || count != 0) {
    int const status = CountEntry(this, path, isDirectory, &entryCount, &entrySize);
    if (status != 0 && IsMoveOrDelete(operation)) {
      Printf("%s is damaged\n", shown.text);
      return status;
    }
  }

  if (entry != nullptr) {
    entry->Operation(operation);
    entry->Size(entrySize);
    entry->Count(entryCount);
    entry->IsCurrent(1);
    entry->Sequence(sequence);
    entry->IsDirectory(isDirectory);
    return 0;
  }

  CFileManagementData* added = NewRecord(path);
  if (added == nullptr) return ERR_NO_MEMORY;
  added->IsDirectory(isDirectory);
  added->Flags(flags);
  added->IsCurrent(count);
  added->Count(entryCount);
  added->Size(entrySize);
  added->Operation(operation);
  added->Sequence(sequence);

  CFileManagementData* tail = list->peekTail();
  if (tail == nullptr || order == 2) {
    list->addToHead(added);
  } else if (order == 1) {
    if (std::strcmp(path, tail->SrcPath()) <= 0) {
      list->addToTail(added);
    } else {
      InsertInOrder(*list, added,
                    [path](CFileManagementData* e) { return std::strcmp(e->SrcPath(), path) < 0; });
    }
  } else {
    if (std::strcmp(tail->SrcPath(), path) <= 0) {
      list->addToTail(added);
    } else {
      InsertInOrder(*list, added,
                    [path](CFileManagementData* e) { return std::strcmp(e->SrcPath(), path) > 0; });
    }
  }
  return 0;
}

int FileSystem::DelEntry(CDList<CFileManagementData>* list, char const* path, int all) {
  if (list == nullptr) return 0;
  int removed = 0;
  CFileManagementData* e = list->peekHead();
  while (e != nullptr) {
    CFileManagementData* const next = list->next(e);
    if (all != 0 || (path != nullptr && std::strcmp(e->SrcPath(), path) == 0)) {
      LogName const shown(e->SrcPath());
      Printf(MORVU_ioDebugFlag, "FileManagementData DelEntry %s\n", shown.text);
      delete list->remove(e);
      removed = 1;
      if (all == 0) break;
    }
    e = next;
  }
  return removed;
}

int FileSystem::ResetEntry(CDList<CFileManagementData>* list) {
  if (list == nullptr) return 0;
  for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e)) e->IsCurrent(0);
  return 0;
}

CFileManagementData* FileSystem::GetEntry(CDList<CFileManagementData>* list, char const* path) {
  if (list == nullptr || path == nullptr) return nullptr;
  for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e))
    if (std::strcmp(e->SrcPath(), path) == 0) return e;
  return nullptr;
}

long long FileSystem::GetEntryTotalSize(CDList<CFileManagementData>* list, int operation) {
  if (list == nullptr) return 0;
  long long total = 0;
  for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e)) {
    if (e->Operation() != operation) continue;
    if (e->Size() == -1) return -1;
    total += e->Size();
  }
  return total;
}

int FileSystem::GetEntryCount(CDList<CFileManagementData>* list, int operation) {
  if (list == nullptr) return 0;
  int total = 0;
  for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e))
    if (e->Operation() == operation && e->Count() != -1) total += e->Count();
  return total;
}

int FileSystem::SetEntryOperation(CDList<CFileManagementData>* list, int operation,
                                  int onlyOperation) {
  if (list == nullptr) return 0;
  for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e)) {
    if (onlyOperation != 0 && e->Operation() != onlyOperation) continue;
    e->Operation(operation);
    if (operation != 0 && e->Count() == -1) {
      int count = -1;
      long long size = -1;
      CountEntry(this, e->SrcPath(), e->IsDirectory(), &count, &size);
      e->Count(count);
      e->Size(size);
    }
  }
  return 0;
}

int FileSystem::GetEntryOperation(CDList<CFileManagementData>* list) {
  if (list == nullptr) return 0;
  for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e))
    if (e->Operation() != 0) return e->Operation();
  return 0;
}

FileVolume* FileSystem::GetEntrySrcVolume(CDList<CFileManagementData>* list) {
  if (list == nullptr) return nullptr;
  for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e))
    if (e->Operation() != 0 && e->SrcPath() != nullptr)
      return GetVolume(e->SrcPath(), nullptr, true);
  return nullptr;
}

FileVolume* FileSystem::GetEntryDestVolume(CDList<CFileManagementData>* list) {
  char const* dest = GetEntryDestPath(list);
  return dest != nullptr ? GetVolume(dest, nullptr, true) : nullptr;
}

char const* FileSystem::GetEntryDestPath(CDList<CFileManagementData>* list) {
  if (list == nullptr) return nullptr;
  for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e))
    if (e->Operation() != 0 && e->DestPath() != nullptr) return e->DestPath();
  return nullptr;
}

int FileSystem::SetEntryDestPath(CDList<CFileManagementData>* list, char* folder) {
  if (list == nullptr || folder == nullptr) return 0;
  std::string const target = folder;
  for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e)) {
    if (e->Operation() == 0) continue;
    std::string sourceFolder;
    std::string name;
    SplitPath(e->SrcPath(), sourceFolder, name);
    std::string const dest = target + "/" + name;
    if (dest == e->SrcPath()) {
      LogName const shown(dest.c_str());
      Printf("Err: copy file %s to self\n", shown.text);
      std::snprintf(folder, kPathSize, "%s", name.c_str());
      return ERR_DUPLICATE_FILENAME;
    }
    e->DestPath(dest.c_str());
  }
  return 0;
}

int FileSystem::ListCopy(CDList<CFileManagementData>& to, CDList<CFileManagementData>& from) {
  DelEntry(&to, nullptr, 1);
  for (CFileManagementData* e = from.peekHead(); e != nullptr; e = from.next(e)) {
    CFileManagementData* added = NewRecord(e->SrcPath());
    if (added == nullptr) return ERR_NO_MEMORY;
    added->IsDirectory(e->IsDirectory());
    added->Flags(e->Flags());
    added->IsCurrent(e->IsCurrent());
    added->Count(e->Count());
    added->Size(e->Size());
    added->Operation(e->Operation());
    added->Sequence(e->Sequence());
    to.addToTail(added);
  }
  return 0;
}

int FileSystem::EntryCheck(CDList<CFileManagementData>& from,
                           CDList<CFileManagementData>& existing) {
  DelEntry(&existing, nullptr, 1);
  int found = 0;
  for (CFileManagementData* e = from.peekHead(); e != nullptr; e = from.next(e)) {
    if (e->Operation() == 0 || e->DestPath() == nullptr) continue;
    char const* rest = nullptr;
    FileVolume* volume = GetVolume(e->DestPath(), &rest, true);
    if (volume == nullptr || !volume->IsFile(rest, 0)) continue;
    LogName const shown(e->DestPath());
    Printf("%s already on file\n", shown.text);
    AddEntry(&existing, e->DestPath(), 1, kOpDelete, e->IsDirectory(), e->Flags(), 0, 0);
    found = 1;
  }
  return found;
}

int FileSystem::AddOrphanFileEntry(int project, int track, char* date, char* time,
                                   SampleNumber sample, DirEntry* entry) {
  auto* added = new (std::nothrow) COrphanFileData(project, track, date, time, sample, entry);
  if (added == nullptr) {
    Printf("AddOrphanFileEntry: Not enough free ram to add file\n");
    return ERR_NO_MEMORY;
  }
  InsertInOrder(orphanFileList, added,
                [added](COrphanFileData* e) { return CompareOrphans(e, added) > 0; });
  return 0;
}

int FileSystem::ClearOrphanFileEntries() {
  orphanFileList.empty();
  return 0;
}

int FileSystem::AddRA2424ProjectEntry(char const* name, char const* id, char const* format) {
  auto* added = new (std::nothrow) CRA2424ProjectData(name, id, format);
  if (added == nullptr) {
    Printf("AddRA2424ProjectEntry: Not enough free ram to add file\n");
    return ERR_NO_MEMORY;
  }
  InsertInOrder(ra2424ProjectList, added, [added](CRA2424ProjectData* e) {
    return std::strcmp(e->ProjectName(), added->ProjectName()) > 0;
  });
  return 0;
}

int FileSystem::ClearRA2424ProjectEntries() {
  ra2424ProjectList.empty();
  return 0;
}
