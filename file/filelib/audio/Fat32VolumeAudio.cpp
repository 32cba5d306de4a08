// The path operations of a FAT volume on a SCSI id: paths resolved through
// the cached folders, entries changed in memory, and every changing
// operation closed by Update(1) so that it is on the disk when it returns.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/codepage/CodePage.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirEntryAccess.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/EmbeddedFileAccess.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileImage.h"
#include "file/filelib/records/FileSystem.h"

namespace {

// Holds the access as a base class because a member would be constructed after every base, too
// late for EmbeddedFileBuffer, which is handed the access's address in its constructor.
struct AccessHolder {
  DirEntryAccess access;
};

// A file buffer that owns the access it is made on.
class VolumeFileBuffer : private AccessHolder, public EmbeddedFileBuffer {
 public:
  // Bases are built in the order the class lists them, so access exists before &access is passed
  // on, and it is destroyed after the buffer that points at it. Swapping the two bases would hand
  // over an object not yet constructed.
  VolumeFileBuffer(Fat32Volume* v, Directory* d, DirEntry* e, int mode)
      : AccessHolder{DirEntryAccess(d, e, v)}, EmbeddedFileBuffer(&access, mode) {}
};

// Decides two things here: a leaf with "*" or "?" cannot become the name of a new or renamed
// entry, and in AudioRemoveFile it turns a single delete into a delete of every match.
bool HasWildcard(char const* text) { return std::strpbrk(text, "*?") != nullptr; }

// Splits a path at either separator and drops empty components except the last. "\AUDIO\\T1.WAV"
// gives "AUDIO", "T1.WAV"; "\AUDIO\" gives "AUDIO", ""; an empty path gives one empty component.
// The result thus holds at least one element, which Lookup and Leaf rely on when they call back().
// The path must not be null.
std::vector<std::string> Components(char const* path) {
  RTXSemaphoreBlock lock(FileSystem::StrtokSem());
  std::vector<std::string> parts;
  std::string part;
  for (char const* p = path; *p != 0; ++p) {
    if (*p == '/' || *p == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += *p;
    }
  }
  parts.push_back(part);  // the last one, empty for a path ending in a separator
  return parts;
}

// The last component, which names the entry itself; empty when the path ends in a separator.
std::string Leaf(char const* path) { return Components(path).back(); }

// NAME and EXT of a leaf, split at its last ".".
void SplitLeaf(std::string const& leaf, std::string* name, std::string* ext) {
  // Searching from the end keeps earlier dots in the name: "A.B.WAV" becomes "A.B" and "WAV". A
  // dot in first place does not split, so ".WAV" is all name with an empty extension, and "TAKE."
  // gives "TAKE" and an empty extension as well.
  size_t const dot = leaf.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    *name = leaf;
    ext->clear();
  } else {
    *name = leaf.substr(0, dot);
    *ext = leaf.substr(dot + 1);
  }
}

}  // namespace

// ---- lookup -------------------------------------------------------------------------------------

int Fat32Volume::Lookup(DirMatch* m, char const* path, unsigned char filter, DirEntry** current) {
  // The calling operations already hold this semaphore when they get here, so it has to admit its
  // own holder again. They hold it across lookup and use because the entry and folder pointers
  // refer to shared cached folders.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!IsMounted()) return ERR_NO_VOLUME;
  if (m == nullptr || path == nullptr) return ERR_FILE_NOT_FOUND;
  std::vector<std::string> const parts = Components(path);
  Directory* dir = root;
  m->UseLongName(1);
  // Walks every component but the last, entering one folder per step. For "\A\B\F.TXT" it finds A
  // in the root, then B in A, and ends with dir at B.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    m->Dir(dir);
    // Restricts the step to folders, so a file that bears the component's name is not entered.
    m->Attrib(DirMatch::kSubdir);
    m->Pattern(parts[i].c_str());
    DirEntry* e = m->FindFirst(0);
    if (e == nullptr) {
      Printf(FILESYS_DebugFlag, "Can't find subdirectory %s in ...\n", parts[i].c_str());
      return ERR_DIR_NOT_FOUND;
    }
    if (current != nullptr) *current = e;
    Directory* sub = nullptr;
    // Resolves the entry to its folder object, with dir as the parent. A failure here is passed on
    // unchanged, unlike a missing name, which becomes ERR_DIR_NOT_FOUND.
    int const status = GetDir(&sub, e, dir);
    if (status != 0) {
      Printf(FILESYS_DebugFlag, "Can't load subdirectory %s\n", parts[i].c_str());
      return status;
    }
    dir = sub;
  }
  // The match that served the walk is now aimed at the last folder, with the last component as
  // pattern and the caller's filter. Nothing is searched yet: 0 means that the folders on the way
  // exist, and the caller's FindFirst tells whether the entry does.
  m->Dir(dir);
  m->Pattern(parts.back().c_str());
  m->Attrib(filter);
  return 0;
}

// Prepares a match owned by the caller and leaves the volume's own cursor alone.
int Fat32Volume::InitFindFirst(DirMatch* m, char const* path, unsigned char filter) {
  if (IsHostDrive()) return ERR_NO_VOLUME;
  return Lookup(m, path, filter, nullptr);
}

// Moves the volume's own cursor. On success currentEntry becomes the last folder entry passed on
// the way, or null when the path has no folder component; on failure it keeps its old value.
int Fat32Volume::InitFindFirst(char const* pattern, unsigned char filter) {
  if (IsHostDrive()) return HostInitFindFirst(pattern);
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirEntry* found = nullptr;
  int const status = Lookup(&match, pattern, filter, &found);
  if (status == 0) currentEntry = found;
  return status;
}

// Returns the first match, or null for a host drive, a failed lookup or no match. The entry
// belongs to its folder, not to the caller, and the local match that found it is gone on return.
DirEntry* Fat32Volume::FindFile(char const* path, unsigned char filter) {
  if (IsHostDrive()) return nullptr;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch m;
  if (Lookup(&m, path, filter, nullptr) != 0) return nullptr;
  return m.FindFirst(0);
}

// Returns the folder that holds the last component, so "\A\B" yields A while "\A\" also yields A.
// The folder comes back locked, and the caller has to release it with DecLockCount. The volume's
// own cursor moves along, since its match does the lookup.
Directory* Fat32Volume::LoadDir(char const* path) {
  if (IsHostDrive()) return nullptr;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (InitFindFirst(path, 0) != 0 || match.Dir() == nullptr) return nullptr;
  match.Dir()->IncLockCount();
  return match.Dir();
}

// Expects a match prepared by Lookup, whose folder receives the entry. Null stands for an
// unacceptable name as well as for a failed creation, so callers that want to report a bad name
// check it beforehand. The entry exists in memory until an Update writes it.
DirEntry* Fat32Volume::CreateNamedEntry(DirMatch* m, char const* path, unsigned char attrib,
                                        bool longName) {
  std::string const leaf = Leaf(path);
  Directory* dir = m->Dir();
  if (dir == nullptr || !Directory::IsAcceptableName(leaf.c_str()) || HasWildcard(leaf.c_str()))
    return nullptr;
  std::string name, ext;
  SplitLeaf(leaf, &name, &ext);
  // A volume of another type than kAudioFAT32 gets a long name regardless of the flag; an audio
  // volume gets one on request.
  if (FileSystem::VolFileSysType(volumeID) != FileSystem::kAudioFAT32 || longName)
    return dir->CreateLFNEntry(leaf.c_str(), ext.c_str(), attrib, true);
  // The 8.3 path asks the folder for a short name not yet in use there, so that two long leaves
  // cut to the same characters do not end up as one name.
  char shortName[16] = {};
  if (dir->UniqueShortName(name.c_str(), ext.c_str(), shortName) != 0) return nullptr;
  return dir->CreateEntry(shortName, ext.c_str(), attrib, 0);
}

// ---- files --------------------------------------------------------------------------------------

int Fat32Volume::AudioGetFileBuffer(FileBuffer** out, char const* path, int mode, bool longName) {
  // Opens the entry the path names. Mode 0 requires it to exist; any other mode creates a missing
  // one. The buffer is allocated here and handed to the caller through *out.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch m;
  int const status = Lookup(&m, path, DirMatch::kNormal, nullptr);
  if (status != 0) return status;
  DirEntry* e = m.FindFirst(0);
  if (e == nullptr) {
    if (mode == 0) return ERR_FILE_NOT_FOUND;
    // Checked ahead of CreateNamedEntry, whose null result would otherwise report a bad name as
    // ERR_NO_MEMORY.
    if (!Directory::IsAcceptableName(Leaf(path).c_str()) || HasWildcard(Leaf(path).c_str()))
      return B_BAD_VALUE;
    e = CreateNamedEntry(&m, path, 0, longName);
    if (e == nullptr) return ERR_NO_MEMORY;
  }
  *out = new (std::nothrow) VolumeFileBuffer(this, m.Dir(), e, mode);
  return *out != nullptr ? 0 : ERR_NO_MEMORY;
}

// Creates an empty entry and writes it out. The search uses filter 0 and comes before the name
// check, so a wildcard that matches something answers ERR_DUPLICATE_FILENAME and one that matches
// nothing B_BAD_VALUE.
int Fat32Volume::AudioCreateFile(char const* path, unsigned char attributes) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch m;
  int const status = Lookup(&m, path, 0, nullptr);
  if (status != 0) return status;
  if (m.FindFirst(0) != nullptr) return ERR_DUPLICATE_FILENAME;
  if (!Directory::IsAcceptableName(Leaf(path).c_str()) || HasWildcard(Leaf(path).c_str()))
    return B_BAD_VALUE;
  if (CreateNamedEntry(&m, path, attributes, false) == nullptr) return ERR_NO_MEMORY;
  return Update(1);
}

// Creates a file whose whole size is backed by one contiguous run of clusters. The run is taken
// first, so a full disk is reported before any entry is made.
int Fat32Volume::AudioReserveFile(char const* path, long long size) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!IsMounted()) return ERR_NO_VOLUME;
  // A FAT entry stores the size in 32 bits, so 4294967295 bytes is the largest file.
  if (size < 0 || size > 0xFFFFFFFFLL) return B_BAD_VALUE;
  unsigned long long const c = BytesPerCluster();
  // Rounds up to whole clusters: with 32768-byte clusters, 40000 bytes give (40000 + 32767) /
  // 32768 = 2. A size of 0 gives 0 clusters and leaves run at 0, the value for a file without a
  // chain.
  unsigned long const clusters =
      static_cast<unsigned long>((static_cast<unsigned long long>(size) + c - 1) / c);
  unsigned long run = 0;
  if (clusters > 0) {
    run = table->GetContiguous(clusters);
    if (run == 0) return ERR_DISK_FULL;
  }
  DirMatch m;
  int status = Lookup(&m, path, 0, nullptr);
  DirEntry* e = nullptr;
  if (status == 0 && m.FindFirst(0) != nullptr) status = ERR_DUPLICATE_FILENAME;
  if (status == 0 &&
      (!Directory::IsAcceptableName(Leaf(path).c_str()) || HasWildcard(Leaf(path).c_str())))
    status = B_BAD_VALUE;
  if (status == 0) {
    e = CreateNamedEntry(&m, path, 0, false);
    if (e == nullptr) status = ERR_NO_MEMORY;
  }
  // Single exit for every failure after the run was taken: the run has to be given back, or its
  // clusters would stay in use with no entry leading to them.
  if (status != 0) {
    if (run != 0) table->FreeChain(run);
    return status;
  }
  // The entry is filled in completely before Update writes it, and SetDirty marks it as changed
  // for that write.
  table->FirstCluster(e, run);
  e->Size(static_cast<unsigned long>(size));
  m.Dir()->SetDirty(e);
  return Update(1);
}

// Deletes the first match, or all matches when the leaf holds a wildcard. The kNormal filter is
// applied here, in contrast to the filter 0 of the attribute and move operations.
int Fat32Volume::AudioRemoveFile(char const* path) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // A converted copy of the path that serves the log lines; the lookup works on the UTF-8 path
  // itself.
  char shown[256] = {};
  long length = sizeof shown;
  FileSystem::ConvertFromUTF8(path, shown, &length);
  DirMatch m;
  int status = Lookup(&m, path, DirMatch::kNormal, nullptr);
  if (status != 0) return status;
  bool const all = HasWildcard(Leaf(path).c_str());
  int removed = 0;
  for (DirEntry* e = m.FindFirst(0); e != nullptr; e = all ? m.FindNext(0) : nullptr) {
    // The second argument 1 has the entry's clusters freed with it; AudioRemoveDir passes 0 where
    // it has freed the chain itself.
    status = m.Dir()->RemoveEntry(e, 1);
    if (status != 0) {
      Printf("Delete %X:%s failed with error code %d\n", static_cast<int>(volumeID), shown, status);
      break;
    }
    ++removed;
    Printf(FILESYS_DebugFlag, "Delete %X:%s\n", static_cast<int>(volumeID), shown);
  }
  // Separates "nothing matched" from a removal that failed, which keeps its own code.
  if (status == 0 && removed == 0) return ERR_FILE_NOT_FOUND;
  if (status != 0) return status;
  return Update(1);
}

// The first entry the path names into *e, with the folder held in *m:
// 0, the lookup's status, or `missing` when nothing matches.
int Fat32Volume::LookupFirst(DirMatch* m, char const* path, unsigned char filter, int missing,
                             DirEntry** e) {
  int const status = Lookup(m, path, filter, nullptr);
  if (status != 0) return status;
  *e = m->FindFirst(0);
  return *e != nullptr ? 0 : missing;
}

// Renames within the folder. The new name is checked before the lookup, so a bad name is reported
// even when the file does not exist.
int Fat32Volume::AudioRenameFile(char const* path, char const* newName) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // A new name, not a path: it stays in its folder.
  if (!Directory::IsAcceptableName(newName) || HasWildcard(newName)) return B_BAD_VALUE;
  DirMatch m;
  DirEntry* e = nullptr;
  int status = LookupFirst(&m, path, DirMatch::kNormal, ERR_FILE_NOT_FOUND, &e);
  if (status != 0) return status;
  Directory* dir = m.Dir();
  // Looks for other holders of the new name. The entry itself is let through, so a name that
  // differs from the old one in a way the match ignores is not refused as its own duplicate.
  DirMatch other(dir, newName, 0, true);
  for (DirEntry* found = other.FindFirst(0); found != nullptr; found = other.FindNext(0))
    if (found != e) return ERR_DUPLICATE_FILENAME;
  // FAT stores the pieces of a long name directly before their short entry, so a live piece in the
  // preceding slot shows that this entry has a long name. An entry in the first slot has no
  // predecessor, hence the null check.
  int const index = dir->EntryIndex(e);
  DirEntry* before = dir->Entry(index - 1);
  bool const hasPieces = before != nullptr && before->IsLongFilename() && !before->IsEmpty();
  unsigned char utf16[512];
  // Asks whether the new name fits 8.3 at all; one that does not needs long-name pieces even on an
  // audio volume. A failed conversion counts as not needing them.
  bool const needsLong =
      utf8_to_unicode(newName, utf16, sizeof utf16) > 0 && requires_long_name(newName, utf16);
  if (FileSystem::VolFileSysType(volumeID) != FileSystem::kAudioFAT32 || hasPieces || needsLong) {
    // Long-name pieces must follow the new short name, or standard readers
    // lose both.
    std::string name, ext;
    SplitLeaf(newName, &name, &ext);
    if (dir->RenameLFNEntry(e, newName, ext.c_str(), e->Attrib()) == nullptr) return ERR_NO_MEMORY;
  } else {
    status = dir->RenameEntry(e, newName);
    if (status != 0) return status;
  }
  return Update(1);
}

// Moves every entry that matches path into the destination folder by relinking: a new entry is
// made there and takes over the old one's content, and no file data is copied. The moved entries
// keep their names.
int Fat32Volume::AudioMoveFile(char const* path, char const* newPath) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch to;
  int status = Lookup(&to, newPath, 0, nullptr);
  if (status != 0) return status;
  Directory* destination = to.Dir();
  std::string const leaf = Leaf(newPath);
  if (!leaf.empty()) {
    // A destination naming a folder moves into it.
    to.Attrib(DirMatch::kSubdir);
    if (DirEntry* folder = to.FindFirst(0)) {
      status = GetDir(&destination, folder, to.Dir());
      if (status != 0) return status;
    }
  }
  // The destination stays locked while the source lookup and GetDir load other folders, so that it
  // is not dropped from the cache in the meantime. Every path from here on has to reach the
  // DecLockCount below.
  destination->IncLockCount();
  DirMatch from;
  status = Lookup(&from, path, 0, nullptr);
  int moved = 0;
  for (DirEntry* e = status == 0 ? from.FindFirst(0) : nullptr; e != nullptr;
       e = from.FindNext(0)) {
    Directory* source = from.Dir();
    if (source == destination) break;
    char longName[256] = {};
    char shortName[13] = {};
    int const index = source->EntryIndex(e);
    // The new entry is built from both names; where they differ, the file carries a long name that
    // has to be recreated in the destination.
    source->MakeFileName(shortName, longName, index);
    // Checked for each entry, so a wildcard move stops at the first clash with the earlier entries
    // already moved.
    DirMatch clash(destination, longName, 0, true);
    if (clash.FindFirst(0) != nullptr) {
      status = ERR_DUPLICATE_FILENAME;
      break;
    }
    if (e->IsSubdir()) {
      // A moved folder must not stay cached with its old entry, nor move
      // into itself.
      for (Directory* d = destination; d != nullptr; d = d->Parent())
        if (!d->RootDirFlag() && d->FirstCluster() == source->FirstCluster(e)) status = B_BAD_VALUE;
      // Pending changes are written before the folder is uncached, since dropping it would lose
      // them. If a cached folder still refers to this entry afterwards, the move is refused,
      // because that reference would point at a slot the move empties.
      if (status == 0) status = UpdateCache(1);
      if (status == 0) UncacheDir(source->FirstCluster(e));
      for (int i = 0; status == 0 && i < cachedDirCount; ++i)
        if (cache[i]->Entry() == e) status = ERR_CANT_EXECUTE;
      if (status != 0) break;
    }
    DirEntry* dst = nullptr;
    unsigned char alias[11];
    bool const hasLong = std::strcmp(longName, shortName) != 0;
    if (hasLong) {
      std::string name, ext;
      SplitLeaf(longName, &name, &ext);
      dst = destination->CreateLFNEntry(longName, ext.c_str(), 0, true);
    } else {
      dst = destination->CreateEntry(shortName, nullptr, 0, 0);
    }
    if (dst == nullptr) {
      status = ERR_NO_MEMORY;
      break;
    }
    // Keeps the 11-byte short name made for the new long name. FAT long-name pieces carry a
    // checksum of it, so the old short name brought over by MoveEntry has to be replaced again, or
    // the pieces would no longer belong to the entry.
    std::memcpy(alias, dst->Bytes(), 11);
    destination->MoveEntry(dst, source, e);
    if (hasLong) std::memcpy(dst->Bytes(), alias, 11);
    destination->SetDirty(dst);
    if (dst->IsSubdir()) {
      // Hides the counter of the same name up to the end of this block; the increment after it
      // counts entries again.
      Directory* moved = nullptr;
      if (GetDir(&moved, dst, destination) == 0 && moved->Entry(1) != nullptr &&
          std::memcmp(moved->Entry(1)->Name(), "..      ", 8) == 0) {
        // The ".." entry of a moved folder still leads to the old parent and is redirected to the
        // new one. By FAT convention it holds 0 when the parent is the root, whatever cluster the
        // root really starts at.
        moved->FirstCluster(moved->Entry(1),
                            destination->RootDirFlag() ? 0 : destination->FirstCluster());
        moved->SetDirty(moved->Entry(1));
      }
    }
    ++moved;
  }
  destination->DecLockCount();
  // Entries moved before the failure stay moved, so they are written out and the disk agrees with
  // memory. The first error is returned, not the result of this Update.
  if (status != 0) {
    Update(1);
    return status;
  }
  if (moved == 0) return ERR_FILE_NOT_FOUND;
  return Update(1);
}

// Sets or clears the given bits on every match and leaves the others as they are: 0x21 with
// attributes 0x02 becomes 0x23 when setting, and 0x21 with 0x01 becomes 0x20 when clearing.
int Fat32Volume::AudioAttribFile(char const* path, unsigned char attributes, int set) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch m;
  int const status = Lookup(&m, path, 0, nullptr);
  if (status != 0) return status;
  int changed = 0;
  for (DirEntry* e = m.FindFirst(0); e != nullptr; e = m.FindNext(0)) {
    e->Attrib(
        static_cast<unsigned char>(set ? e->Attrib() | attributes : e->Attrib() & ~attributes));
    m.Dir()->SetDirty(e);
    ++changed;
  }
  if (changed == 0) return ERR_FILE_NOT_FOUND;
  return Update(1);
}

// Reads a whole file into memory. On success the caller owns *data, to be released with delete[];
// on failure neither output is touched.
int Fat32Volume::AudioLoadFile(char const* path, unsigned char** data, unsigned long* size) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirEntry* e = FindFile(path, 0);
  if (e == nullptr) return ERR_FILE_NOT_FOUND;
  Printf("Loading %c:%s ...\n", DriveLetter(), path);
  unsigned long const length = e->Size();
  // The room is counted in whole sectors, and *size later reports this figure rather than the
  // file's length: an entry of 2 sectors yields 1024 bytes even if the file has 1000.
  unsigned long const allocated = e->SectorCount() * 512;
  FileBuffer* buffer = nullptr;
  int status = FileOpen(&buffer, path, 0, true, false);
  // The trailing parentheses zero the array, so the bytes between the file's end and the last
  // sector's end are defined. An empty file still gets one byte, so *data is not null.
  auto* bytes =
      status == 0 ? new (std::nothrow) unsigned char[allocated > 0 ? allocated : 1]() : nullptr;
  if (status == 0 && bytes == nullptr) status = ERR_NO_MEMORY;
  unsigned long done = 0;
  while (status == 0 && done < length) {
    // Reads at most 1 MiB at a time, which also keeps the length within an int. A 2.5 MiB file
    // takes three reads.
    int const chunk = static_cast<int>(std::min<unsigned long>(length - done, 1UL << 20));
    int got = 0;
    status = buffer->Read(bytes + done, chunk, &got);
    // The loop asks for no more than the file holds, so a short read means failure; every kind of
    // read error is reported as ERR_FILE_READ.
    if (status == 0 && got != chunk) status = ERR_FILE_READ;
    if (status != 0) status = ERR_FILE_READ;
    done += static_cast<unsigned long>(got);
  }
  // A buffer that FileClose does not accept is deleted here, while a successful close is taken to
  // have disposed of it.
  if (buffer != nullptr && FileClose(buffer) != 0) delete buffer;
  if (status != 0) {
    delete[] bytes;
    return status;
  }
  *data = bytes;
  *size = allocated;
  return 0;
}

// Fills an image in one of two ways: with the file's data in 512-byte blocks, or, with chainOnly,
// with its cluster numbers and the disk layout they depend on. AudioRebuildFile consumes the
// second form.
int Fat32Volume::AudioLoadFile(char const* path, FileImage* image, int chainOnly) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirEntry* e = FindFile(path, 0);
  if (e == nullptr) return ERR_FILE_NOT_FOUND;
  if (!chainOnly) {
    Printf("Loading %c:%-14s [%06lxH bytes] ...\n", DriveLetter(), path, e->Size());
    image->Grow(e);
    image->Name(path);
    if (image->BlockCount() == 0 && e->Size() > 0) return ERR_NO_MEMORY;
    FileBuffer* buffer = nullptr;
    int status = FileOpen(&buffer, path, 0, true, false);
    for (int i = 0; status == 0 && i < image->BlockCount(); ++i) {
      unsigned long const left = e->Size() - static_cast<unsigned long>(i) * 512;
      // The last block may be partial: a file of 1300 bytes asks for 512, 512 and 276.
      int const want = static_cast<int>(left < 512 ? left : 512);
      int got = 0;
      if (buffer->Read(image->Block(i), want, &got) != 0 || got != want) status = ERR_FILE_READ;
    }
    if (buffer != nullptr && FileClose(buffer) != 0) delete buffer;
    return status;
  }
  Printf("Caching %c:%-14s [%06lxH bytes] ...\n", DriveLetter(), path, e->Size());
  unsigned long const count = root->ClusterCount(e);
  // No file can hold more clusters than the table has, so a larger count is turned down before the
  // image grows by it. GrowChain must then provide exactly the count, as the loop below fills that
  // many places.
  if (count > table->NumClusters() ||
      image->GrowChain(e, static_cast<int>(count)) != static_cast<int>(count))
    return ERR_NO_MEMORY;
  // Cluster numbers mean nothing without this layout; AudioRebuildFile compares both values before
  // it uses the chain.
  image->SectorsPerCluster(static_cast<int>(bootSector->SectorsPerCluster()));
  image->FirstDataSector(bootSector->FirstDataSector());
  image->Name(path);
  unsigned long c = table->FirstCluster(e);
  for (unsigned long i = 0; i < count; ++i) {
    // Checked before each step, so a chain that ends early or leaves the table stops the walk
    // instead of being followed.
    if (!table->IsValidCluster(c)) return ERR_INVALID_CLUSTER;
    image->Chain(static_cast<int>(i), c);
    c = table->NextCluster(c);
  }
  return 0;
}

// Recreates a file from the chain recorded in an image: the data is expected to lie still in its
// clusters, and just the table links and the entry are made anew.
int Fat32Volume::AudioRebuildFile(FileImage const* image) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch m;
  int status = Lookup(&m, image->Name(), 0, nullptr);
  if (status != 0) return status;
  // With another cluster size or data start, the same cluster numbers would point at other
  // sectors.
  if (static_cast<unsigned>(image->SectorsPerCluster()) != bootSector->SectorsPerCluster() ||
      image->FirstDataSector() != bootSector->FirstDataSector()) {
    Printf("Can't rebuild %s: Req[spc=%02x fds=%08lx] Act[%02x %08lx]\n", image->Name(),
           image->SectorsPerCluster(), image->FirstDataSector(), bootSector->SectorsPerCluster(),
           bootSector->FirstDataSector());
    return ERR_INVALID_CLUSTER;
  }
  if (m.FindFirst(0) != nullptr) return ERR_DUPLICATE_FILENAME;
  DirEntry* e = CreateNamedEntry(&m, image->Name(), 0, false);
  if (e == nullptr) return ERR_NO_MEMORY;
  unsigned long previous = 0;
  for (int i = 0; i < image->ChainCount(); ++i) {
    unsigned long const c = image->Chain(i);
    // A cluster qualifies when it lies in the table and its link is free. A number that occurs
    // twice in the image fails the second time, because the first pass has already linked it.
    if (!table->IsValidCluster(c) || !table->IsFree(table->NextCluster(c))) {
      Printf("Can't rebuild %s cluster=%08lx[index=%2x] in use [next=%08lx]\n", image->Name(), c, i,
             table->IsValidCluster(c) ? table->NextCluster(c) : 0UL);
      status = ERR_INVALID_CLUSTER;
      break;
    }
    // Each cluster is first made the end of the chain and then hung on its predecessor. For 5, 9:
    // 5 becomes the end; then 9 becomes the end with 5 before it, and 5 is linked to 9. The first
    // cluster has LastValue as its predecessor.
    table->SetNextCluster(c, table->LastValue());
    table->SetPrevCluster(c, previous == 0 ? table->LastValue() : previous);
    if (previous != 0) table->SetNextCluster(previous, c);
    previous = c;
  }
  if (status == 0) {
    table->FirstCluster(e, image->ChainCount() > 0 ? image->Chain(0) : 0);
    e->DateTime(image->DateTime());
    e->Size(image->Size());
    e->Attrib(image->Attrib());
    m.Dir()->SetDirty(e);
  }
  // Runs after a failure too, since links may have been set by then without going through the
  // table's allocation calls.
  table->ResetFreeClusters(false);
  return status == 0 ? Update(1) : status;
}

long long Fat32Volume::FileSize(char const* path) {
  if (IsHostDrive()) return HostFileSize(path);
  // The size is widened before it is returned, so files of 2 GiB and more stay positive and -1
  // remains free to mean "no such file".
  DirEntry* e = FindFile(path, 0);
  return e != nullptr ? static_cast<long long>(e->Size()) : -1;
}

// ---- folders ------------------------------------------------------------------------------------

int Fat32Volume::AudioCreateDir(char const* path, int attributes, bool longName) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // An exact comparison: "/AUDIO", "\audio" or a longer path does not count. Together with user,
  // which looks at the parent's short name padded to 8 characters, it selects how Initialize lays
  // out the folder.
  bool const audioFolder = path != nullptr && std::strcmp(path, "\\AUDIO") == 0;
  DirMatch m;
  int status = Lookup(&m, path, 0, nullptr);
  if (status != 0) return status;
  if (m.FindFirst(0) != nullptr) return ERR_DUPLICATE_FILENAME;
  std::string const leaf = Leaf(path);
  if (!Directory::IsAcceptableName(leaf.c_str()) || HasWildcard(leaf.c_str())) return B_BAD_VALUE;
  Directory* parent = m.Dir();
  bool const user = parent->Entry() != nullptr && !parent->RootDirFlag() &&
                    std::memcmp(parent->Entry()->Name(), "USER    ", 8) == 0;
  unsigned char const attrib = static_cast<unsigned char>(attributes | DirEntry::kSubdir);
  DirEntry* e = nullptr;
  if (FileSystem::VolFileSysType(volumeID) != FileSystem::kAudioFAT32 || longName) {
    std::string name, ext;
    SplitLeaf(leaf, &name, &ext);
    e = parent->CreateLFNEntry(leaf.c_str(), ext.c_str(), attrib, true);
  } else {
    // On an audio volume the name is cut to 16 characters, cleaned, freed of trailing "_" and then
    // cut to 8. "RECORDINGS" and "RECORDING2" both become "RECORDIN", so the second is refused by
    // the check below.
    char name[17] = {};
    std::snprintf(name, sizeof name, "%s", leaf.c_str());
    FileSystem::StripBlanks(name, 16);
    FileSystem::ReplaceBlanks(name, static_cast<int>(std::strlen(name)), '_');
    FileSystem::ReplaceInvalidChars(name, static_cast<int>(std::strlen(name)), '_');
    for (size_t n = std::strlen(name); n > 0 && name[n - 1] == '_'; --n) name[n - 1] = 0;
    name[8] = 0;
    // Two long names cut to the same 8 characters would make two entries of
    // one name, the second unreachable.
    DirEntry probe;
    std::memset(static_cast<void*>(&probe), 0, sizeof probe);
    probe.Name(name);
    probe.Ext("");
    // FindShortName answers 0 when the folder already has these 11 bytes.
    if (parent->FindShortName(probe.Bytes()) == 0) return ERR_DUPLICATE_FILENAME;
    e = parent->CreateEntry(name, "", attrib, 0);
  }
  if (e == nullptr) return ERR_NO_MEMORY;
  // The new folder's first cluster, so that "." has one.
  status = table->ExtendChain(e, 0, 1);
  if (status != 0) {
    // The entry has no chain yet, hence the 0: there are no clusters to free with it.
    parent->RemoveEntry(e, 0);
    return status;
  }
  parent->SetDirty(e);
  // This object lives for these few lines: it lays out the new folder, writes it and is deleted.
  // Later lookups obtain the folder through GetDir.
  auto* dir = new (std::nothrow) Directory(this, e, parent, 0);
  if (dir == nullptr) return ERR_NO_MEMORY;
  status = dir->Initialize(audioFolder, user);
  if (status == 0) status = dir->Write();
  delete dir;
  if (status != 0) return status;
  return Update(1);
}

int Fat32Volume::AudioRemoveDir(char const* path, int recursive, bool viaDirectory) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch m;
  DirEntry* e = nullptr;
  int status = LookupFirst(&m, path, DirMatch::kSubdir, ERR_DIR_NOT_FOUND, &e);
  if (status != 0) return status;
  Directory* parent = m.Dir();
  Directory* sub = nullptr;
  status = GetDir(&sub, e, parent);
  if (status != 0) return status;
  // "." and ".." account for two entries, so more than two means that the folder has content.
  if (sub->NumEntries() > 2) {
    if (!recursive) return ERR_DIR_NOT_EMPTY;
    // Held while the children are removed, since the recursion loads folders of its own; released
    // before the IsLocked test below, which would otherwise trip over this lock.
    sub->IncLockCount();
    // Hidden and system entries go too: a freed folder keeps no chains.
    DirMatch child(sub, "*", 0, true);
    for (DirEntry* c = child.FindFirst(0); c != nullptr; c = child.FindNext(0)) {
      char name[256] = {};
      sub->MakeFileName(nullptr, name, sub->EntryIndex(c));
      std::string const childPath = std::string(path) + "\\" + name;
      int const r = c->IsSubdir() ? AudioRemoveDir(childPath.c_str(), recursive, viaDirectory)
                                  : sub->RemoveEntry(c, 1);
      if (r != 0)
        Printf("Delete %s failed with error code %d\n", childPath.c_str(), r);
      else
        Printf(c->IsSubdir() ? "Delete Dir %s\n" : "Delete %s\n", childPath.c_str());
      status = r;
    }
    sub->DecLockCount();
    sub->Update(0);
  }
  if (status != 0) return status;
  // The folder leaves the cache before its clusters are freed, whether it
  // holds unwritten changes or not: they belong to nothing any more.
  if (sub->IsLocked()) return ERR_CANT_EXECUTE;
  // Compares by pointer and stops at the first hit, because dropping a slot changes the array
  // being walked. From here on sub must not be used.
  for (int i = 0; i < cachedDirCount; ++i)
    if (cache[i] == sub) {
      DropCached(i);
      break;
    }
  // Both branches free the chain once: RemoveEntry does it with 1, and otherwise FreeChain does it
  // first and RemoveEntry gets 0. The first cluster is read while the entry still exists.
  if (viaDirectory) {
    status = parent->RemoveEntry(e, 1);
  } else {
    unsigned long const first = table->FirstCluster(e);
    if (table->IsValidCluster(first)) table->FreeChain(first);
    status = parent->RemoveEntry(e, 0);
  }
  if (status != 0) return status;
  return Update(1);
}

// Adds to the caller's counters and does not reset them, which is what lets the recursion share
// them; the caller sets them to zero first. Any counter may be null.
int Fat32Volume::AudioCountEntries(char const* path, int* files, int* damaged, long long* bytes,
                                   int recursive) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  Directory* dir = nullptr;
  std::string folder;
  // The root has no entry that a lookup could find, so its spellings are recognised here. folder
  // stays empty for it, which makes the child paths come out as "/NAME".
  if (std::strcmp(path, "/") == 0 || std::strcmp(path, "/.") == 0 || std::strcmp(path, "\\") == 0) {
    dir = root;
    if (dir == nullptr) return ERR_NO_VOLUME;
  } else {
    DirMatch m;
    DirEntry* e = nullptr;
    int status = LookupFirst(&m, path, DirMatch::kSubdir, ERR_DIR_NOT_FOUND, &e);
    if (status == 0) status = GetDir(&dir, e, m.Dir());
    if (status != 0) return status;
    folder = path;
  }
  // The folder itself counts as one. Three files and an empty subfolder add 5 with recursion, and
  // 4 without, since a subfolder is counted by its own call.
  if (files != nullptr) ++*files;
  dir->IncLockCount();
  int status = 0;
  DirMatch m(dir, "*", DirMatch::kBrowse, true);
  for (DirEntry* e = m.FindFirst(0); e != nullptr; e = m.FindNext(0)) {
    char name[256] = {};
    dir->MakeFileName(nullptr, name, dir->EntryIndex(e));
    unsigned long const first = table->FirstCluster(e);
    // First cluster 0 is an empty file and passes. A broken chain is counted and skipped while the
    // walk goes on; the result still reports ERR_INVALID_CLUSTER, so the totals may be filled in
    // although the status is not 0.
    if (first != 0 && !table->IsValidMetaClusterChain(first)) {
      if (damaged != nullptr) ++*damaged;
      Printf("Skip damaged %s/%s\n", folder.c_str(), name);
      status = ERR_INVALID_CLUSTER;
    } else if (e->IsSubdir()) {
      if (recursive) {
        std::string const child = folder + "/" + name;
        int const r = AudioCountEntries(child.c_str(), files, damaged, bytes, recursive);
        if (r != 0) status = r;
      }
    } else {
      if (files != nullptr) ++*files;
      if (bytes != nullptr) *bytes += e->Size();
    }
  }
  dir->DecLockCount();
  return status;
}

// Adds the matches to *count without resetting it. A pattern that matches nothing is a success
// that leaves the count unchanged.
int Fat32Volume::AudioCountMatches(char const* pattern, int* count) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch m;
  int const status = Lookup(&m, pattern, DirMatch::kBrowse, nullptr);
  if (status != 0) return status;
  for (DirEntry* e = m.FindFirst(0); e != nullptr; e = m.FindNext(0))
    if (count != nullptr) ++*count;
  return 0;
}
