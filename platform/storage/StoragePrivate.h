// Helpers shared by the storage facades (not for use above the platform line).
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/kernel/Errors.h"
#include "platform/storage/Entry.h"
#include "platform/storage/HostPaths.h"
#include "platform/storage/StorageDefs.h"

namespace platform::storage_detail {

inline status_t ErrnoStatus(int err) {
  return err == 0 ? B_ERROR : platform_status_from_errno(err);
}

// The system path of a relative or absolute path seen from a folder's
// system path; lexically normal.
inline std::string Join(const std::string& dir, const char* path) {
  if (path == nullptr || path[0] == '\0') return HostPaths::Normalize(dir);
  if (path[0] == '/' || dir.empty()) return HostPaths::Normalize(path);
  return HostPaths::Normalize(dir + "/" + path);
}

// The lexical parent of a normal path ("/" has none: empty).
inline std::string ParentOf(const std::string& path) {
  if (path == "/" || path.empty()) return std::string();
  return HostPaths::Normalize(path + "/..");
}

inline std::string LeafOf(const std::string& path) {
  if (path == "/") return std::string();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// B_NAME_TOO_LONG for a path or a component over the platform's limits.
inline status_t CheckLimits(const std::string& path) {
  if (path.size() >= B_PATH_NAME_LENGTH) return B_NAME_TOO_LONG;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start >= B_FILE_NAME_LENGTH) return B_NAME_TOO_LONG;
    start = end + 1;
  }
  return B_OK;
}

// A caller's path as its normal system path and the host path that maps
// to: B_BAD_VALUE for none or an empty one, B_NAME_TOO_LONG past the limits.
inline status_t MapPath(const char* path, std::string* system, std::string* host) {
  if (path == nullptr || path[0] == '\0') return B_BAD_VALUE;
  *system = HostPaths::Normalize(path);
  status_t const rc = CheckLimits(*system);
  if (rc != B_OK) return rc;
  *host = HostPaths::Map(*system);
  return B_OK;
}

inline int32 NodeKind(mode_t mode) {
  if (S_ISDIR(mode)) return B_DIRECTORY_NODE;
  if (S_ISLNK(mode)) return B_SYMLINK_NODE;
  return B_FILE_NODE;
}

// The system path a SetTo by a ref or an entry goes to: empty (which SetTo
// refuses with B_BAD_VALUE) for none, an empty ref or an entry not set up.
inline std::string PathOf(const entry_ref* ref) {
  return ref == nullptr ? std::string() : ref->path();
}
inline std::string PathOf(const BEntry* entry) {
  return entry == nullptr || entry->InitCheck() != B_OK ? std::string() : entry->SystemPath();
}

// One field of what an object's GetStat reports, into *out (B_BAD_VALUE
// without an out); GetStat's status.
template <class Statable, class Out, class Field>
status_t StatField(Statable const& of, Out* out, Field field) {
  if (out == nullptr) return B_BAD_VALUE;
  struct stat st;
  status_t const rc = of.GetStat(&st);
  if (rc == B_OK) *out = field(st);
  return rc;
}

// The times for utimensat and futimens that set the modification time and
// leave the access time alone.
inline std::array<struct timespec, 2> ModificationOnly(time_t mtime) {
  std::array<struct timespec, 2> times{};
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = mtime;
  times[1].tv_nsec = 0;
  return times;
}

// Follows a link at the end of a system path (and chains of them) to the
// system path of what it names; B_LINK_LIMIT after 16. A link to a host path
// outside the name space stays as it is (the host follows it on use).
status_t Traverse(std::string* path);

}  // namespace platform::storage_detail
