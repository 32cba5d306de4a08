// The audio files of a volume's \AUDIO folder by identifier, as the engine
// with disks finds them: the short entry named by the identifier in hex with
// the ".SND" extension.
#pragma once

#include <cstdio>
#include <cstring>

#include "FileID.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileVolume.h"

namespace testsupport {

// The \AUDIO folder as a find lists it; null when the volume has none.
inline Directory* AudioFolder(FileVolume* volume) {
  DirMatch m;
  if (volume == nullptr || volume->InitFindFirst(&m, "\\AUDIO\\*.*", 0) != 0) return nullptr;
  m.FindFirst(0);
  return m.Dir();
}

// By the name in the folder's entries, as renames leave it; null when no
// entry has it.
inline AudioFile* AudioFileByID(FileVolume* volume, Directory* dir, FileID id) {
  char name[12];
  std::snprintf(name, sizeof name, "%08lX", id.ID());
  for (int i = 0; dir != nullptr && i < dir->EntryCount(); i++) {
    DirEntry* e = dir->Entry(i);
    if (e != nullptr && !e->IsLongFilename() && std::strncmp(e->Name(), name, 8) == 0 &&
        std::strncmp(e->Ext(), "SND", 3) == 0)
      return new AudioFile(volume, dir, e);
  }
  return nullptr;
}

// Clears the archive mark of every short entry of the folder, as the disks
// keep it.
inline void ClearArchiveMarks(Directory* dir) {
  for (int i = 0; dir != nullptr && i < dir->EntryCount(); i++)
    if (DirEntry* e = dir->Entry(i); e != nullptr && !e->IsLongFilename()) {
      e->Attributes(static_cast<unsigned char>(e->Attributes() & ~0x20));
      dir->SetDirty(e);
    }
}

}  // namespace testsupport
