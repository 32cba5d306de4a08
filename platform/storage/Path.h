// Storage facade: a path text with its leaf and parent.
//
// Paths are system paths (see HostPaths.h). A path is always kept lexically
// normal: repeated "/", "." and a trailing "/" are dropped and ".." is taken
// back. normalize = true additionally follows links (through the host), which
// needs the path's folder to exist (B_ENTRY_NOT_FOUND otherwise).
// A relative path stays relative (to the working directory).
#pragma once

#include <string>

#include "platform/storage/StorageDefs.h"

class BDirectory;
class BEntry;
struct entry_ref;

class BPath {
 public:
  BPath();
  BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
  BPath(const BDirectory* dir, const char* leaf, bool normalize = false);
  explicit BPath(const BEntry* entry);
  explicit BPath(const entry_ref* ref);
  BPath(const BPath& other) = default;
  BPath& operator=(const BPath& other) = default;
  virtual ~BPath() = default;

  // The leaf is a relative path appended to dir (an absolute leaf is
  // B_BAD_VALUE). A null or empty dir is B_BAD_VALUE; a path of
  // B_PATH_NAME_LENGTH characters or more, or a component of
  // B_FILE_NAME_LENGTH or more, is B_NAME_TOO_LONG.
  status_t SetTo(const char* dir, const char* leaf = nullptr, bool normalize = false);
  status_t SetTo(const BDirectory* dir, const char* leaf = nullptr, bool normalize = false);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const entry_ref* ref);
  void Unset();
  status_t InitCheck() const;

  // Null while not initialised.
  const char* Path() const;
  // The last component; "" for "/"; null while not initialised.
  const char* Leaf() const;
  // B_ENTRY_NOT_FOUND for "/" (and for a one-component relative path).
  status_t GetParent(BPath* parent) const;
  // A relative path only; a failed append leaves the path as it was.
  status_t Append(const char* path, bool normalize = false);

  bool operator==(const BPath& other) const;
  bool operator==(const char* path) const;
  bool operator!=(const BPath& other) const { return !(*this == other); }
  bool operator!=(const char* path) const { return !(*this == path); }

  // The host path of this path (platform code only).
  std::string HostPath() const;

 private:
  std::string fPath;
  status_t fInit = B_NO_INIT;
};
