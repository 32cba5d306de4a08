/*
 * Keeps the entries and long names of a folder in two vectors that grow together, so one index
 * serves both, and builds file and path names from them.
 */
#include "file/filelib/Directory.h"

#include <cstdio>
#include <cstring>

DirEntry* Directory::AddEntry() {
  entries.emplace_back();
  std::memset(static_cast<void*>(&entries.back()), 0, sizeof(DirEntry));
  longNames.emplace_back();
  // The pointer holds only until the next AddEntry, which may move the vector's storage.
  return &entries.back();
}

void Directory::LongName(int index, char const* name) {
  if (index < 0 || index >= EntryCount()) return;
  longNames[static_cast<size_t>(index)] = name != nullptr ? name : "";
}

void Directory::MakeFileName(char* shortName, char* longName, int index) const {
  char name[13] = {};
  if (index >= 0 && index < EntryCount()) entries[static_cast<size_t>(index)].MakeFilename(name);
  if (shortName != nullptr) std::snprintf(shortName, 13, "%s", name);
  if (longName != nullptr) {
    // The conditional yields a temporary string, which the const reference keeps alive until
    // snprintf has used it.
    std::string const& own =
        index >= 0 && index < EntryCount() ? longNames[static_cast<size_t>(index)] : std::string();
    std::snprintf(longName, 256, "%s", own.empty() ? name : own.c_str());
  }
}

void Directory::MakePathName(char* out, int index) const {
  char name[13] = {};
  MakeFileName(name, nullptr, index);
  std::snprintf(out, 256, "%s\\%s", path.c_str(), name);
}
