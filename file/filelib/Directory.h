// One folder of the recorder's FAT audio volume, as its directory code holds
// it in memory: the entries in disk order, with the long file names the
// long-name slots spell for the entries that have one.
#pragma once

#include <string>
#include <vector>

#include "file/filelib/DirEntry.h"

class FileVolume;

class Directory {
 public:
  // path is the folder's own path (drive letter, colon, backslash-separated).
  Directory(FileVolume* volume, std::string path) : volume(volume), path(std::move(path)) {}

  FileVolume* Volume() const { return volume; }
  int EntryCount() const { return static_cast<int>(entries.size()); }
  DirEntry* Entry(int index) {
    return index >= 0 && index < EntryCount() ? &entries[static_cast<size_t>(index)] : nullptr;
  }
  int EntryIndex(DirEntry const* entry) const {
    if (entries.empty() || entry < entries.data() || entry >= entries.data() + entries.size())
      return -1;
    return static_cast<int>(entry - entries.data());
  }
  // A folder copied for recovery keeps the entries as read apart from the
  // ones it shows; this one does not.
  bool HasRealEntries() const { return false; }
  DirEntry* RealEntry(int index) { return Entry(index); }

  // The short NAME.EXT of an entry, and its long name (the short one when it
  // has none) when longName is not null; buffers of 13 and 256 bytes.
  void MakeFileName(char* shortName, char* longName, int index) const;
  // The folder's path, a backslash and the entry's short name.
  void MakePathName(char* out, int index) const;

  // Filling, for the directory reader.
  DirEntry* AddEntry();
  void LongName(int index, char const* name);

 private:
  FileVolume* volume;
  std::string path;
  std::vector<DirEntry> entries;
  std::vector<std::string> longNames;
};
