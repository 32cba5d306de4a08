// Storage facade: a named entry of a folder, present or not, and the reference that names it.
#include "platform/storage/Entry.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"
#include "platform/storage/StoragePrivate.h"

using namespace platform;
using namespace platform::storage_detail;

namespace platform::storage_detail {

// Implements entry_ref and BEntry, which name a folder entry by its system path and map that path
// to the host for each operation. Setting an entry normalises the path, optionally follows links
// at its end, and checks that the containing folder exists; the leaf itself may be missing. The
// outcome stays in fInit, which the later operations test before using fPath. No descriptor is
// held, so each query sees the host's present state, and Rename and MoveTo update fPath once the
// host has renamed the entry.
status_t Traverse(std::string* path) {
  for (int hops = 0; hops <= 16; ++hops) {
    std::string host = HostPaths::Map(*path);
    struct stat st;
    // A missing leaf ends the walk with success, because an entry may name something that does not
    // exist yet.
    if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return B_OK;
    // Sixteen links are followed; if the path reached after the sixteenth is itself a link, the
    // walk gives up. This also ends link cycles.
    if (hops == 16) return B_LINK_LIMIT;
    char target[4096];
    // readlink does not terminate its result, so one byte is held back for the zero written below.
    ssize_t n = readlink(host.c_str(), target, sizeof(target) - 1);
    if (n < 0) return ErrnoStatus(errno);
    target[n] = '\0';
    if (target[0] == '/') {
      std::optional<std::string> system = HostPaths::Unmap(target);
      if (!system) return B_OK;  // outside the name space: the host follows it
      *path = *system;
    } else {
      *path = Join(ParentOf(*path), target);
    }
  }
  return B_LINK_LIMIT;
}

}  // namespace platform::storage_detail

// ---- entry_ref -------------------------------------------------------------

entry_ref::entry_ref() = default;

// Each reference owns its own strdup copy of the name, which the destructor frees; sharing the
// pointer would free it twice.
entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), fPath(other.fPath) {
  name = other.name != nullptr ? strdup(other.name) : nullptr;
}

entry_ref& entry_ref::operator=(const entry_ref& other) {
  if (this == &other) return *this;
  char* copy = other.name != nullptr ? strdup(other.name) : nullptr;
  free(name);
  name = copy;
  device = other.device;
  directory = other.directory;
  fPath = other.fPath;
  return *this;
}

entry_ref::~entry_ref() { free(name); }

// Changes the name without touching the disk. With path "/boot/a/old", the name "new" gives
// "/boot/a/new"; null leaves the path of the folder. The copy is made before the old name is
// freed, so newName may point at the current name.
status_t entry_ref::set_name(const char* newName) {
  if (newName != nullptr && strchr(newName, '/') != nullptr) return B_BAD_VALUE;
  char* copy = newName != nullptr ? strdup(newName) : nullptr;
  free(name);
  name = copy;
  if (!fPath.empty()) {
    std::string parent = ParentOf(fPath);
    fPath = newName == nullptr ? parent : Join(parent, newName);
  }
  return B_OK;
}

// Only the folder is looked up, so the leaf need not exist. Every check comes before the first
// assignment, and a failure therefore leaves the reference as it was.
status_t entry_ref::SetFromPath(const std::string& systemPath) {
  if (systemPath.empty()) return B_BAD_VALUE;
  std::string path = HostPaths::Normalize(systemPath);
  status_t rc = CheckLimits(path);
  if (rc != B_OK) return rc;
  std::string parent = ParentOf(path);
  struct stat st;
  // The root has no parent, so it stands in as its own folder.
  const std::string hostParent = HostPaths::Map(parent.empty() ? path : parent);
  if (stat(hostParent.c_str(), &st) != 0) return ErrnoStatus(errno);
  if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
  free(name);
  name = strdup(LeafOf(path).c_str());
  device = st.st_dev;
  directory = st.st_ino;
  fPath = std::move(path);
  return B_OK;
}

// Compares paths only: one file reached by two different paths gives unequal references, and two
// unset references are equal.
bool entry_ref::operator==(const entry_ref& other) const { return fPath == other.fPath; }

status_t get_ref_for_path(const char* path, entry_ref* ref) {
  if (path == nullptr || ref == nullptr || path[0] == '\0') return B_BAD_VALUE;
  return ref->SetFromPath(path);
}

// ---- BEntry ----------------------------------------------------------------

BEntry::BEntry() = default;
// Constructors drop the status; callers find it through InitCheck.
BEntry::BEntry(const char* path, bool traverse) { SetTo(path, traverse); }
BEntry::BEntry(const entry_ref* ref, bool traverse) { SetTo(ref, traverse); }
BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) {
  SetTo(dir, path, traverse);
}
BEntry::BEntry(const BEntry& other) = default;
BEntry& BEntry::operator=(const BEntry& other) = default;
BEntry::~BEntry() = default;

// Clears the old state first, so a failed call leaves the entry unset with the error in fInit. For
// the same reason path must not point into this entry's own fPath.
status_t BEntry::SetTo(const char* path, bool traverse) {
  Unset();
  if (path == nullptr || path[0] == '\0') return fInit = B_BAD_VALUE;
  std::string normal = HostPaths::Normalize(path);
  status_t rc = CheckLimits(normal);
  if (rc == B_OK && traverse) rc = Traverse(&normal);
  // Checked again because following links may have produced a longer path than the one given.
  if (rc == B_OK) rc = CheckLimits(normal);
  if (rc != B_OK) return fInit = rc;
  std::string parent = ParentOf(normal);
  if (!parent.empty()) {
    struct stat st;
    if (stat(HostPaths::Map(parent).c_str(), &st) != 0) return fInit = ErrnoStatus(errno);
    if (!S_ISDIR(st.st_mode)) return fInit = B_NOT_A_DIRECTORY;
  }
  fPath = std::move(normal);
  return fInit = B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
  if (ref == nullptr || ref->path().empty()) {
    Unset();
    return fInit = B_BAD_VALUE;
  }
  return SetTo(ref->path().c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse) {
  if (dir == nullptr || dir->InitCheck() != B_OK || path == nullptr) {
    Unset();
    return fInit = B_BAD_VALUE;
  }
  return SetTo(dir->ChildPath(path).c_str(), traverse);
}

void BEntry::Unset() {
  fPath.clear();
  fInit = B_NO_INIT;
}

status_t BEntry::InitCheck() const { return fInit; }

std::string BEntry::HostPath() const { return HostPaths::Map(fPath); }

// lstat looks at the entry itself, so a link whose target is missing still exists.
bool BEntry::Exists() const {
  struct stat st;
  return fInit == B_OK && lstat(HostPath().c_str(), &st) == 0;
}

status_t BEntry::GetName(char* buffer) const {
  if (buffer == nullptr) return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  std::string leaf = LeafOf(fPath);
  // The limit includes the terminating zero, hence >= and the extra byte copied below.
  if (leaf.size() >= B_FILE_NAME_LENGTH) return B_NAME_TOO_LONG;
  memcpy(buffer, leaf.c_str(), leaf.size() + 1);
  return B_OK;
}

status_t BEntry::GetPath(BPath* path) const {
  if (path == nullptr) return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  return path->SetTo(fPath.c_str());
}

// Looks the folder up again, so this can fail on a valid entry whose folder has since disappeared.
status_t BEntry::GetRef(entry_ref* ref) const {
  if (ref == nullptr) return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  return ref->SetFromPath(fPath);
}

namespace {

// An entry or a directory set to the folder that holds `path`.
template <class Node>
status_t SetToParent(Node* node, status_t init, std::string const& path) {
  if (node == nullptr) return B_BAD_VALUE;
  if (init != B_OK) return init;
  // A separate copy, so node may be the very entry that owns path: its SetTo clears fPath before
  // reading the argument.
  std::string parent = ParentOf(path);
  if (parent.empty()) return B_ENTRY_NOT_FOUND;
  return node->SetTo(parent.c_str());
}

}  // namespace

status_t BEntry::GetParent(BEntry* entry) const { return SetToParent(entry, fInit, fPath); }

status_t BEntry::GetParent(BDirectory* dir) const { return SetToParent(dir, fInit, fPath); }

namespace {

// rename that never replaces an existing target.
int RenameNoReplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // Other errors, such as EEXIST, are final; only a host lacking the no-replace form goes on to
  // the fallback.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A host file system without the atomic form: link where we can (atomic
  // for files), otherwise check first.
  struct stat st;
  if (lstat(from, &st) != 0) return -1;
  // Folders cannot be hard-linked, so they go straight to the check below.
  if (!S_ISDIR(st.st_mode)) {
    // link refuses an existing target in the same step that creates the new name; the old name is
    // removed afterwards. Failures other than EEXIST, such as a file system without hard links,
    // fall through.
    if (link(from, to) != 0) {
      if (errno == EEXIST) return -1;
    } else {
      return unlink(from);
    }
  }
  if (lstat(to, &st) == 0) {
    // Set by hand because the caller builds its status from errno.
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
}

}  // namespace

status_t BEntry::Rename(const char* path, bool clobber) {
  if (path == nullptr || path[0] == '\0') return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  std::string target = Join(ParentOf(fPath), path);
  status_t rc = CheckLimits(target);
  if (rc != B_OK) return rc;
  // Renaming to the same path must be caught here, since the no-replace form would find the entry
  // itself in the way and fail.
  if (target == fPath) return Exists() ? B_OK : B_ENTRY_NOT_FOUND;
  const std::string from = HostPath();
  const std::string to = HostPaths::Map(target);
  int result =
      clobber ? rename(from.c_str(), to.c_str()) : RenameNoReplace(from.c_str(), to.c_str());
  if (result != 0) return ErrnoStatus(errno);
  // Updated only after the host succeeded, so a failed rename leaves the object naming the old
  // entry.
  fPath = std::move(target);
  return B_OK;
}

// Builds a path inside dir and leaves the work to Rename, so the clobber rules and the path update
// are the same. A null or empty path keeps the present leaf name.
status_t BEntry::MoveTo(BDirectory* dir, const char* path, bool clobber) {
  if (dir == nullptr) return B_BAD_VALUE;
  if (dir->InitCheck() != B_OK) return dir->InitCheck();
  if (fInit != B_OK) return fInit;
  std::string name = path != nullptr && path[0] != '\0' ? std::string(path) : LeafOf(fPath);
  if (name.empty()) return B_BAD_VALUE;
  return Rename(dir->ChildPath(name.c_str()).c_str(), clobber);
}

status_t BEntry::Remove() {
  if (fInit != B_OK) return fInit;
  const std::string host = HostPath();
  struct stat st;
  // lstat picks the call by the entry's own kind, so a link to a folder is unlinked and the folder
  // stays.
  if (lstat(host.c_str(), &st) != 0) return ErrnoStatus(errno);
  if (S_ISDIR(st.st_mode)) {
    // Hosts may report a folder that still has entries with either of two errno values.
    if (rmdir(host.c_str()) != 0)
      return errno == ENOTEMPTY || errno == EEXIST ? B_DIRECTORY_NOT_EMPTY : ErrnoStatus(errno);
    return B_OK;
  }
  return unlink(host.c_str()) == 0 ? B_OK : ErrnoStatus(errno);
}

status_t BEntry::GetStat(struct stat* st) const {
  if (st == nullptr) return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  return lstat(HostPath().c_str(), st) == 0 ? B_OK : ErrnoStatus(errno);
}

// Any failure, including a missing entry, reads as false here and in the two tests below.
bool BEntry::IsFile() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BEntry::IsSymLink() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BEntry::GetSize(off_t* size) const {
  return StatField(*this, size, [](struct stat const& st) { return st.st_size; });
}

status_t BEntry::GetModificationTime(time_t* mtime) const {
  return StatField(*this, mtime, [](struct stat const& st) { return st.st_mtime; });
}

status_t BEntry::SetModificationTime(time_t mtime) {
  if (fInit != B_OK) return fInit;
  auto const times = ModificationOnly(mtime);
  // Sets the time of a link itself rather than of its target, in line with GetStat, which does not
  // follow links either.
  if (utimensat(AT_FDCWD, HostPath().c_str(), times.data(), AT_SYMLINK_NOFOLLOW) != 0)
    return ErrnoStatus(errno);
  return B_OK;
}

bool BEntry::operator==(const BEntry& other) const {
  // Two entries that are not set compare equal whatever their error codes; a set and an unset one
  // differ.
  if (fInit != B_OK || other.fInit != B_OK) return fInit != B_OK && other.fInit != B_OK;
  return fPath == other.fPath;
}
