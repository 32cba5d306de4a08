// Storage facade: an open folder and the enumeration of its entries.
//
// An enumeration takes the folder's names when it starts (first GetNext...
// after SetTo or Rewind), in the host's order, and delivers each once; names
// removed meanwhile are passed over and names added meanwhile wait for the
// next enumeration. "." and ".." are never delivered.
#pragma once

#include <string>
#include <vector>

#include "platform/storage/Node.h"

class BEntry;
class BFile;
struct entry_ref;

class BDirectory : public BNode {
 public:
  BDirectory();
  explicit BDirectory(const char* path);
  explicit BDirectory(const entry_ref* ref);
  explicit BDirectory(const BEntry* entry);
  BDirectory(const BDirectory* dir, const char* path);
  ~BDirectory() override;

  // B_ENTRY_NOT_FOUND when missing, B_NOT_A_DIRECTORY for another kind.
  status_t SetTo(const char* path);
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const BDirectory* dir, const char* path);
  void Unset() override;

  // The folder's own entry.
  status_t GetEntry(BEntry* entry) const;
  // The existing entry at a path relative to the folder (or absolute);
  // B_ENTRY_NOT_FOUND when it does not exist.
  status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
  // Whether the folder holds an entry of that relative path (an absolute
  // path must lie inside the folder) whose kind is in nodeFlags (links are
  // not followed).
  bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
  bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;

  // B_ENTRY_NOT_FOUND after the last entry.
  status_t GetNextEntry(BEntry* entry, bool traverse = false);
  status_t GetNextRef(entry_ref* ref);
  status_t Rewind();
  // The number of entries now; rewinds the enumeration.
  int32 CountEntries();

  // Creates a folder (mode 0755) at a path relative to this one;
  // B_FILE_EXISTS when something is there already. dir may be null.
  status_t CreateDirectory(const char* path, BDirectory* dir);
  // Creates (or, unless failIfExists, truncates) a file and opens it for
  // reading and writing. file may be null.
  status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);

  // Platform code only: the system path of a name inside this folder.
  std::string ChildPath(const char* path) const;

 private:
  status_t Snapshot();

  std::vector<std::string> fNames;
  size_t fNext = 0;
  bool fListed = false;
};

// Creates the folder and every missing parent with the mode; an existing
// folder is fine, a file in the way is B_NOT_A_DIRECTORY.
status_t create_directory(const char* path, mode_t mode);
