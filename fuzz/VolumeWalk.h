// The folder walk of the FAT fuzz targets: every folder listed (names,
// paths, the debug line of each entry), every file read and every folder
// counted, within a budget of opens so that a wide tree cannot make one
// input take minutes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"

namespace fuzzsupport {

namespace walk {
inline int budget = 0;

inline void Walk(Fat32Volume* v, std::string const& folder, int depth) {
  if (depth > 6 || budget <= 0) return;
  Directory* dir = v->LoadDir((folder + "\\*").c_str());
  if (dir == nullptr) return;
  std::vector<std::string> files, folders;
  for (int i = 0; i < dir->EntryCount() && i < 4096; ++i) {
    DirEntry* e = dir->Entry(i);
    if (e == nullptr || e->IsEmpty() || e->IsLongFilename() || e->IsVolume()) continue;
    char shortName[13], longName[256];
    dir->MakeFileName(shortName, longName, i);
    char path[256];
    dir->MakePathName(path, i);
    e->Dump(dir);
    if (std::strcmp(shortName, ".") == 0 || std::strcmp(shortName, "..") == 0) continue;
    (e->IsSubdir() ? folders : files).push_back(folder + "\\" + longName);
  }
  dir->DecLockCount();
  for (std::string const& f : files) {
    if (--budget <= 0) return;
    FileBuffer* buffer = nullptr;
    if (v->FileOpen(&buffer, f.c_str(), 0, true, false) != 0) continue;
    char chunk[4096];
    for (int n = 0; n < 256; ++n) {
      int got = 0;
      if (buffer->Read(chunk, sizeof chunk, &got) != 0 || got <= 0) break;
    }
    if (v->FileClose(buffer) != 0) delete buffer;
  }
  for (std::string const& f : folders) {
    if (--budget <= 0) return;
    int entries = 0, damaged = 0;
    long long bytes = 0;
    v->CountEntries(f.c_str(), &entries, &damaged, &bytes, 0);
    Walk(v, f, depth + 1);
  }
}

}  // namespace walk

inline void Walk(Fat32Volume* v, int opens) {
  walk::budget = opens;
  walk::Walk(v, "", 0);
}

}  // namespace fuzzsupport
