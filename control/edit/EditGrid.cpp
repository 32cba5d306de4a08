// The audio device's edit grid and the file system's cluster size.
#include "EditGrid.h"

#include <cstddef>
#include <vector>

#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileVolume.h"

namespace editgrid {

// Counts the zero samples at the end of the first `samples` samples of a file, looking no further
// back than the start of the cluster that holds the last of them. The count goes through
// EditBoundary before it is returned. A missing file or volume, an invalid cluster chain or a
// failed read gives 0, the same as no silence.
long long TrailingSilence(AudioFile* audio, long long samples) {
  FileVolume* const volume = audio != nullptr ? audio->Volume() : nullptr;
  if (volume == nullptr || volume->SamplesPerCluster() == 0 || samples <= 0) return 0;
  long long const spc = static_cast<long long>(volume->SamplesPerCluster());
  unsigned long const units = static_cast<unsigned long>((samples + spc - 1) / spc);
  unsigned long const first = audio->FirstAudioCluster();
  unsigned long const last = first != 0 ? audio->NextCluster(first, units - 1) : 0;
  if (last == 0 || audio->IsValidCluster(last) == 0) return 0;
  std::vector<unsigned char> bytes(volume->BytesPerCluster());
  if (volume->ReadCluster(bytes.data(), last) != 0) return 0;
  // Samples that lie in the last cluster: 1000 samples at 400 per cluster make 3 units, so 1000 -
  // 800 = 200.
  long long const inLast = samples - static_cast<long long>(units - 1) * spc;
  long long const width = static_cast<long long>(FileSystem::Samples2Bytes(SampleNumber(1)));
  if (width <= 0 || inLast * width > static_cast<long long>(bytes.size())) return 0;
  long long silent = 0;
  while (silent < inLast) {
    size_t const at = static_cast<size_t>((inLast - silent - 1) * width);
    bool zero = true;
    for (long long b = 0; b < width; ++b) zero = zero && bytes[at + static_cast<size_t>(b)] == 0;
    if (!zero) break;
    ++silent;
  }
  return EditBoundary(silent, 0);
}

}  // namespace editgrid
