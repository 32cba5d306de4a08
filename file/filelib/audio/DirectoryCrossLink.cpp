// Whether an entry of the folder shares a chain that starts at a cluster:
// the flatten folders' long-name entries share the audio files' chains.
#include <cstring>

#include "RTXSemaphore.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

bool Directory::IsClusterCrossLinked(unsigned long cluster, char* nameOut) {
  if (volume == nullptr || !volume->IsNativeBWAV()) return false;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  bool const disk = HasRealEntries();
  int const count = EntryCount();
  for (int i = 2; i < count; i++) {
    DirEntry* const e = disk ? RealEntry(i) : Entry(i);
    if (e == nullptr || e->IsLongFilename()) continue;
    unsigned char const* const name = e->Bytes();
    bool printable = true;
    for (int k = 0; k < 8 && printable; k++) printable = name[k] >= 0x20 && name[k] < 0x7F;
    if (!printable || FirstCluster(e) != cluster) continue;
    if (nameOut != nullptr) {
      std::memcpy(nameOut, name, 8);
      nameOut[8] = 0;
    }
    return true;
  }
  return false;
}
