// Storage facade: a named entry of a folder, present or not, and the
// reference that names it.
//
// Paths given to and returned by these classes are system paths ("/boot/...",
// see HostPaths.h); each operation maps them to the host. An entry may name a
// leaf that does not exist (yet) as long as its folder exists.
#pragma once

#include <string>
#include <sys/stat.h>

#include "platform/storage/StorageDefs.h"

class BDirectory;
class BPath;

// Names an entry: the device and the inode of its folder, and its leaf name,
// as on the original platform; ours also carries the entry's system path,
// which is what every call uses.
struct entry_ref {
  dev_t device = (dev_t)-1;
  ino_t directory = (ino_t)-1;
  char* name = nullptr;

  entry_ref();
  entry_ref(const entry_ref& other);
  entry_ref& operator=(const entry_ref& other);
  ~entry_ref();

  // Changes the leaf name (and the path's leaf with it).
  status_t set_name(const char* name);
  // The system path of the entry; empty for an unset reference.
  const std::string& path() const { return fPath; }
  // Platform code only: sets every field from a system path.
  status_t SetFromPath(const std::string& systemPath);

  bool operator==(const entry_ref& other) const;
  bool operator!=(const entry_ref& other) const { return !(*this == other); }

 private:
  std::string fPath;
};

// The reference of the entry at a path (B_ENTRY_NOT_FOUND when its folder
// does not exist).
status_t get_ref_for_path(const char* path, entry_ref* ref);

class BEntry {
 public:
  BEntry();
  explicit BEntry(const char* path, bool traverse = false);
  explicit BEntry(const entry_ref* ref, bool traverse = false);
  BEntry(const BDirectory* dir, const char* path, bool traverse = false);
  BEntry(const BEntry& other);
  BEntry& operator=(const BEntry& other);
  virtual ~BEntry();

  // With traverse, a link at the end of the path (and a chain of them) is
  // followed; B_LINK_LIMIT after 16 links. A missing folder gives
  // B_ENTRY_NOT_FOUND; an empty path B_BAD_VALUE.
  status_t SetTo(const char* path, bool traverse = false);
  status_t SetTo(const entry_ref* ref, bool traverse = false);
  // A relative path is taken in the folder; an absolute one alone.
  status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
  void Unset();
  status_t InitCheck() const;

  bool Exists() const;
  // The leaf name (buffer of B_FILE_NAME_LENGTH bytes).
  status_t GetName(char* buffer) const;
  status_t GetPath(BPath* path) const;
  status_t GetRef(entry_ref* ref) const;
  // B_ENTRY_NOT_FOUND for the root "/".
  status_t GetParent(BEntry* entry) const;
  status_t GetParent(BDirectory* dir) const;

  // Renames the entry within its folder (a relative path is taken in the
  // folder, an absolute one as it stands). Without clobber an existing entry
  // of the new name is never replaced: B_FILE_EXISTS, atomically. On success
  // this object names the new entry.
  status_t Rename(const char* path, bool clobber = false);
  // Moves the entry into the folder, under its own name or the one given.
  status_t MoveTo(BDirectory* dir, const char* path = nullptr, bool clobber = false);
  // Removes a file, link or empty folder (B_DIRECTORY_NOT_EMPTY otherwise).
  // The object stays set to the now missing entry.
  status_t Remove();

  // Kinds of the entry itself (a link is not followed).
  bool IsFile() const;
  bool IsDirectory() const;
  bool IsSymLink() const;
  status_t GetStat(struct stat* st) const;
  status_t GetSize(off_t* size) const;
  status_t GetModificationTime(time_t* mtime) const;
  status_t SetModificationTime(time_t mtime);

  bool operator==(const BEntry& other) const;
  bool operator!=(const BEntry& other) const { return !(*this == other); }

  // Platform code only.
  const std::string& SystemPath() const { return fPath; }
  std::string HostPath() const;

 private:
  std::string fPath;  // system path, lexically normal
  status_t fInit = B_NO_INIT;
};
