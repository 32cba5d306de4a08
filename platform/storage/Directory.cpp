// Storage facade: an open folder and the enumeration of its entries.
#include "platform/storage/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/StoragePrivate.h"

using namespace platform;
using namespace platform::storage_detail;

// Holds a folder open by descriptor, turns names into paths below it, and lists or creates entries
// there. Each folder has two paths: the system path, which is passed on to entries and files, and
// the host path mapped from it, which the system calls use. Listing works from a snapshot of names
// taken at the first GetNextEntry, so changes made during a loop do not upset it. Rewind,
// CountEntries and Unset all drop that snapshot and its position.
BDirectory::BDirectory() = default;
BDirectory::BDirectory(const char* path) { SetTo(path); }
BDirectory::BDirectory(const entry_ref* ref) { SetTo(ref); }
BDirectory::BDirectory(const BEntry* entry) { SetTo(entry); }
BDirectory::BDirectory(const BDirectory* dir, const char* path) { SetTo(dir, path); }
BDirectory::~BDirectory() { BDirectory::Unset(); }

// Lets go of the old folder before trying the new one, so a failure leaves the object unset, with
// the reason in fInit, and not still on the old folder.
status_t BDirectory::SetTo(const char* path) {
  Unset();
  std::string system;
  std::string host;
  if (status_t const rc = MapPath(path, &system, &host); rc != B_OK) return fInit = rc;
  int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fInit = ErrnoStatus(errno);
  AdoptFD(fd, std::move(host), std::move(system));
  return fInit;
}

status_t BDirectory::SetTo(const entry_ref* ref) { return SetTo(PathOf(ref).c_str()); }

status_t BDirectory::SetTo(const BEntry* entry) { return SetTo(PathOf(entry).c_str()); }

status_t BDirectory::SetTo(const BDirectory* dir, const char* path) {
  if (dir == nullptr || dir->InitCheck() != B_OK || path == nullptr) {
    Unset();
    return fInit = B_BAD_VALUE;
  }
  // Built before SetTo lets go of the current folder, so dir may be this same object.
  std::string child = dir->ChildPath(path);
  return SetTo(child.c_str());
}

void BDirectory::Unset() {
  BNode::Unset();
  // Names left over from the old folder would otherwise be looked up in the next one.
  fNames.clear();
  fNext = 0;
  fListed = false;
}

std::string BDirectory::ChildPath(const char* path) const { return Join(fSystemPath, path); }

status_t BDirectory::GetEntry(BEntry* entry) const {
  if (entry == nullptr) return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  return entry->SetTo(fSystemPath.c_str());
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const {
  if (entry == nullptr) return B_BAD_VALUE;
  if (path == nullptr || path[0] == '\0') {
    entry->Unset();
    return B_BAD_VALUE;
  }
  if (fInit != B_OK) {
    entry->Unset();
    return fInit;
  }
  status_t rc = entry->SetTo(ChildPath(path).c_str(), traverse);
  if (rc != B_OK) return rc;
  // B_OK from SetTo is not taken to mean that the entry exists, so that is asked separately, and a
  // missing one leaves the caller's entry unset.
  if (!entry->Exists()) {
    entry->Unset();
    return B_ENTRY_NOT_FOUND;
  }
  return B_OK;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const {
  if (fInit != B_OK || path == nullptr || path[0] == '\0') return false;
  std::string child = ChildPath(path);
  if (path[0] == '/') {
    const std::string& self = fSystemPath;
    // The closing slash keeps neighbours out: for "/a/b" the prefix is "/a/b/", which "/a/bc" does
    // not match. The root already ends in one, and "//" would match no child. The folder itself is
    // shorter than the prefix and does not count as contained.
    const std::string prefix = self == "/" ? self : self + "/";
    if (child.size() <= prefix.size() || child.compare(0, prefix.size(), prefix) != 0) return false;
  }
  struct stat st;
  // lstat does not follow links, so a link is matched against nodeFlags as a link, even when its
  // target is gone.
  if (lstat(HostPaths::Map(child).c_str(), &st) != 0) return false;
  return (NodeKind(st.st_mode) & nodeFlags) != 0;
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const {
  if (entry == nullptr || entry->InitCheck() != B_OK) return false;
  std::string path = entry->SystemPath();
  if (path.empty() || path[0] != '/') path = ChildPath(path.c_str());
  return Contains(path.c_str(), nodeFlags);
}

status_t BDirectory::Snapshot() {
  fNames.clear();
  fNext = 0;
  // closedir also closes the descriptor it was given, so the listing gets a duplicate and fFD
  // stays open.
  int fd = dup(fFD);
  if (fd < 0) return ErrnoStatus(errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int err = errno;
    close(fd);
    return ErrnoStatus(err);
  }
  // A duplicate shares its read position with fFD. After one full listing that position is at the
  // end, and without the rewind the next snapshot would come out empty.
  rewinddir(dir);
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // the two apart.
  errno = 0;
  while (struct dirent* d = readdir(dir)) {
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    fNames.emplace_back(d->d_name);
  }
  // Kept before closedir can overwrite it.
  int err = errno;
  closedir(dir);
  if (err != 0) {
    // A partial list is dropped, so a failed read is never passed off as a short folder.
    fNames.clear();
    return ErrnoStatus(err);
  }
  fListed = true;
  return B_OK;
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse) {
  if (entry == nullptr) return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  if (!fListed) {
    status_t rc = Snapshot();
    if (rc != B_OK) return rc;
  }
  while (fNext < fNames.size()) {
    // The position moves on before the entry is tried, so a name that has vanished or fails in
    // SetTo is not met again by the next call.
    const std::string& name = fNames[fNext++];
    struct stat st;
    if (fstatat(fFD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since
    return entry->SetTo(ChildPath(name.c_str()).c_str(), traverse);
  }
  entry->Unset();
  return B_ENTRY_NOT_FOUND;
}

status_t BDirectory::GetNextRef(entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  BEntry entry;
  status_t rc = GetNextEntry(&entry);
  if (rc != B_OK) return rc;
  return entry.GetRef(ref);
}

// Only forgets the list; the next GetNextEntry reads the folder anew and so also sees entries
// added in the meantime.
status_t BDirectory::Rewind() {
  if (fInit != B_OK) return fInit;
  fNames.clear();
  fNext = 0;
  fListed = false;
  return B_OK;
}

// Counts from a fresh snapshot and returns a failure's status in place of the count. It also
// restarts the listing: called after two of three entries have been read, it returns 3 and
// GetNextEntry begins again at the first.
int32 BDirectory::CountEntries() {
  if (fInit != B_OK) return fInit;
  status_t rc = Snapshot();
  int32 count = rc == B_OK ? (int32)fNames.size() : rc;
  Rewind();
  return count;
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir) {
  if (path == nullptr || path[0] == '\0') return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  std::string child = ChildPath(path);
  status_t rc = CheckLimits(child);
  if (rc != B_OK) return rc;
  // Makes one level only, so the parent must exist; create_directory makes the whole path.
  if (mkdir(HostPaths::Map(child).c_str(), 0755) != 0) return ErrnoStatus(errno);
  // The folder has been made by now, so an error from here means only that it could not be opened.
  return dir != nullptr ? dir->SetTo(child.c_str()) : B_OK;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists) {
  if (path == nullptr || path[0] == '\0') return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  BFile local;
  // Creation happens by opening, so a caller who wants no file object back still needs one; the
  // local one goes away on return.
  BFile* target = file != nullptr ? file : &local;
  // Without failIfExists, a file already there is emptied, not kept.
  uint32 mode = B_READ_WRITE | B_CREATE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE);
  return target->SetTo(ChildPath(path).c_str(), mode);
}

status_t create_directory(const char* path, mode_t mode) {
  std::string system;
  std::string host;
  if (status_t const rc = MapPath(path, &system, &host); rc != B_OK) return rc;
  // Walk the host path down, making what is missing.
  size_t pos = host[0] == '/' ? 1 : 0;
  // For "/a/b" this makes "/a" and then "/a/b"; the search starts after the leading slash, so the
  // root itself is not tried.
  while (true) {
    size_t slash = host.find('/', pos);
    std::string prefix = slash == std::string::npos ? host : host.substr(0, slash);
    if (!prefix.empty() && prefix != "/") {
      if (mkdir(prefix.c_str(), mode) != 0) {
        int err = errno;
        struct stat st;
        // A failed mkdir is no error if a folder is already there, whatever errno says. stat
        // follows links, so a link to a folder passes too; if nothing is there, mkdir's own error
        // is returned.
        if (stat(prefix.c_str(), &st) != 0) return ErrnoStatus(err);
        if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
      }
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return B_OK;
}
