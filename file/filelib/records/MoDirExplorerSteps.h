// The steps both files of the explorer take: its text size, a folder's search
// pattern, an entry's path, an entry found from a folder's start. Internal to the explorer.
#pragma once

#include <cstdio>
#include <cstring>

#include "file/filelib/records/MoDirExplorer.h"
#include "platform/storage/Path.h"

namespace {

constexpr int kSize = MoDirExplorer::kTextSize;
constexpr unsigned char kBrowseAttributes = 0x80;

// Copies a text that fits a buffer of kSize bytes; false (buffer left as it
// was) when it does not.
inline bool CopyIn(char* buffer, char const* text) {
  if (text == nullptr) text = "";
  size_t const length = std::strlen(text);
  if (length >= static_cast<size_t>(kSize)) return false;
  std::memcpy(buffer, text, length + 1);
  return true;
}

// The search pattern of a folder of the volume walk.
inline void FolderPattern(char const* path, char* pattern, size_t size) {
  if (path[0] == 0 || (path[0] == '.' && path[1] == 0))
    std::snprintf(pattern, size, "*.*");
  else
    std::snprintf(pattern, size, "%s/*.*", path);
}

// The system path of an entry into a buffer of kSize bytes.
inline int EntryPath(BEntry const& entry, char* buffer) {
  if (entry.InitCheck() != B_OK) return entry.InitCheck();
  BPath path(&entry);
  if (path.InitCheck() != B_OK) return path.InitCheck();
  return CopyIn(buffer, path.Path()) ? 0 : static_cast<int>(B_NAME_TOO_LONG);
}

// The folder's entry `name` into *target, and the folder's walk back at its
// start.
inline status_t FindFromStart(BDirectory* dir, char const* name, BEntry* target) {
  status_t const status = dir->FindEntry(name, target);
  if (status != B_OK) return status;
  dir->Rewind();
  return B_OK;
}

}  // namespace
