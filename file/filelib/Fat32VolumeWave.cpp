// The waveform overview file of an audio volume ("\WAVEFORM\WAVExy.RAW"),
// and copies of single files off the volume.
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "file/filelib/DirEntry.h"
#include "file/filelib/DirMatch.h"
#include "file/filelib/Fat32Volume.h"

namespace {

constexpr char kWaveFolder[] = "\\WAVEFORM";
constexpr char kWavePattern[] = "\\WAVEFORM\\WAVE*.RAW";

}  // namespace

int Fat32Volume::RawWaveDataFileName(char* name) {
  if (IsHostDrive()) return FileVolume::RawWaveDataFileName(name);
  DirMatch m;
  int const status = InitFindFirst(&m, kWavePattern, 0);
  if (status != 0) return status;
  DirEntry* e = m.FindFirst(0);
  if (e != nullptr && name != nullptr) {
    char file[13] = {};
    e->MakeFilename(file);
    std::snprintf(name, sizeof kWaveFolder + 1 + sizeof file, "%s\\%s", kWaveFolder, file);
  }
  return 0;
}
