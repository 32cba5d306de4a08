// Storage facade: a path text with its leaf and parent.
#include "platform/storage/Path.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <stdlib.h>

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/StoragePrivate.h"

using namespace platform;
using namespace platform::storage_detail;

namespace {

// Follows links through the host: the whole path when it exists, else its
// folder (which must exist) and the leaf as given.
status_t ResolveLinks(std::string* path) {
  // Returns 0 or the errno of the failure, and sets *out only on success.
  auto real = [](const std::string& system, std::string* out) -> int {
    char buffer[PATH_MAX];
    // realpath needs every component to exist, so a missing leaf fails with ENOENT even when its
    // folder is there.
    if (realpath(HostPaths::Map(system).c_str(), buffer) == nullptr) return errno;
    std::optional<std::string> back = HostPaths::Unmap(buffer);
    *out = back ? *back : system;  // a link out of the name space stays as named
    return 0;
  };
  std::string resolved;
  int err = real(*path, &resolved);
  if (err == 0) {
    *path = resolved;
    return B_OK;
  }
  // Only a missing component is worth a second try through the folder; a link loop or a denied
  // folder is reported as it is.
  if (err != ENOENT) return platform_status_from_errno(err);
  std::string parent = ParentOf(*path);
  if (parent.empty()) return B_ENTRY_NOT_FOUND;
  // For "/boot/link/new", with "new" missing and "link" leading to "/boot/data", the folder
  // resolves to "/boot/data" and the result is "/boot/data/new". If the folder is missing too, its
  // error is returned.
  err = real(parent, &resolved);
  if (err != 0) return platform_status_from_errno(err);
  *path = Join(resolved, LeafOf(*path).c_str());
  return B_OK;
}

}  // namespace

BPath::BPath() = default;
// The status is not returned from a constructor; InitCheck has it.
BPath::BPath(const char* dir, const char* leaf, bool normalize) { SetTo(dir, leaf, normalize); }
BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize) {
  SetTo(dir, leaf, normalize);
}
BPath::BPath(const BEntry* entry) { SetTo(entry); }
BPath::BPath(const entry_ref* ref) { SetTo(ref); }

// The new path is built in a local and moved into fPath last, so dir may point into fPath itself,
// as it does when Append passes its own text. A failure clears the former path.
status_t BPath::SetTo(const char* dir, const char* leaf, bool normalize) {
  if (dir == nullptr || dir[0] == '\0' || (leaf != nullptr && leaf[0] == '/')) {
    Unset();
    return fInit = B_BAD_VALUE;
  }
  std::string path;
  std::string_view const given(dir);
  bool const hasLeaf = leaf != nullptr && leaf[0] != '\0';
  if (HostPaths::IsNormal(given) && (!hasLeaf || HostPaths::IsNormal(leaf))) {
    // Both parts normal already (most paths made): joined as they stand.
    bool const root = given == "/";
    path.reserve(given.size() + (hasLeaf ? std::strlen(leaf) + 1 : 0));
    path += given;
    if (hasLeaf) {
      // The root already ends in a slash: "/" and "boot" give "/boot", not "//boot".
      if (!root) path += '/';
      path += leaf;
    }
  } else {
    path = HostPaths::Normalize(dir);
    if (hasLeaf) path = Join(path, leaf);
  }
  status_t rc = CheckLimits(path);
  if (rc == B_OK && normalize) {
    rc = ResolveLinks(&path);
    // Checked again because following links can make the path longer than the one given.
    if (rc == B_OK) rc = CheckLimits(path);
  }
  if (rc != B_OK) {
    // Unset comes before the assignment because it sets fInit to B_NO_INIT, which would hide the
    // real error.
    Unset();
    return fInit = rc;
  }
  fPath = std::move(path);
  return fInit = B_OK;
}

status_t BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize) {
  if (dir == nullptr || dir->InitCheck() != B_OK) {
    Unset();
    return fInit = B_BAD_VALUE;
  }
  std::string base = dir->ChildPath(nullptr);
  return SetTo(base.c_str(), leaf, normalize);
}

status_t BPath::SetTo(const BEntry* entry) {
  if (entry == nullptr || entry->InitCheck() != B_OK) {
    Unset();
    return fInit = B_BAD_VALUE;
  }
  std::string path = entry->SystemPath();
  return SetTo(path.c_str());
}

status_t BPath::SetTo(const entry_ref* ref) {
  if (ref == nullptr || ref->path().empty()) {
    Unset();
    return fInit = B_BAD_VALUE;
  }
  std::string path = ref->path();
  return SetTo(path.c_str());
}

void BPath::Unset() {
  fPath.clear();
  fInit = B_NO_INIT;
}

status_t BPath::InitCheck() const { return fInit; }

// The pointer is into fPath and holds only until the path is changed or destroyed.
const char* BPath::Path() const { return fInit == B_OK ? fPath.c_str() : nullptr; }

const char* BPath::Leaf() const {
  if (fInit != B_OK) return nullptr;
  // Points at the terminator, which gives an empty string.
  if (fPath == "/") return fPath.c_str() + 1;
  size_t slash = fPath.rfind('/');
  // In "/boot/home" the last slash is at 5, so the leaf starts at 6; a relative path without a
  // slash is its own leaf.
  return fPath.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

status_t BPath::GetParent(BPath* parent) const {
  if (parent == nullptr) return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  if (fPath == "/" || fPath.find('/') == std::string::npos) return B_ENTRY_NOT_FOUND;
  // A separate string, so parent may be this same object.
  std::string up = ParentOf(fPath);
  return parent->SetTo(up.c_str());
}

status_t BPath::Append(const char* path, bool normalize) {
  if (fInit != B_OK) return fInit;
  if (path == nullptr || path[0] == '\0')
    return normalize ? SetTo(fPath.c_str(), nullptr, true) : B_OK;
  if (path[0] == '/') return B_BAD_VALUE;
  // Kept because a failing SetTo clears fPath; the copy is what gets restored.
  std::string base = fPath;
  status_t rc = SetTo(base.c_str(), path, normalize);
  if (rc != B_OK) {
    // A failed append leaves the path as it was.
    fPath = std::move(base);
    // The object stays usable after a failed append, so the error is seen only in the returned
    // status, not through InitCheck.
    fInit = B_OK;
  }
  return rc;
}

bool BPath::operator==(const BPath& other) const {
  // Two uninitialised paths are equal even when their error codes differ; one alone equals no
  // initialised path.
  if (fInit != B_OK || other.fInit != B_OK) return fInit != B_OK && other.fInit != B_OK;
  return fPath == other.fPath;
}

// Null matches an uninitialised path. The text is compared as given, without normalising it, so
// "/boot/" does not equal a path holding "/boot".
bool BPath::operator==(const char* path) const {
  if (fInit != B_OK) return path == nullptr;
  return path != nullptr && fPath == path;
}

std::string BPath::HostPath() const {
  return fInit == B_OK ? HostPaths::Map(fPath) : std::string();
}
