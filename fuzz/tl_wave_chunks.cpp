// The track library's RIFF/WAVE chunk walker on arbitrary bytes: the input
// is a sound file in a memory data set; every chunk reader runs from where
// the walk leaves it, then the WAV sound reads its header from the file as
// it does for a file found on a foreign disk. A crash, a leak or a read
// outside the data is a finding.
#include <cstdint>
#include <cstring>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/editlists/WaveReader.h"

namespace {
VolumeManager* Manager() {
  static VolumeManager* m = [] {
    auto* v = new VolumeManager(5000);
    v->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
    gVolumeManager = v;
    return v;
  }();
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Manager();
  auto* ds = new mxDataSet(kMemoryVolume, 1, size ? size : 1);
  if (size) ds->vDataSetWrite(0, 1, size, const_cast<uint8_t*>(data), false);
  tFmtChunkStruct fmt;
  tBextChunkStruct bext;
  tFactChunkStruct fact;
  tMextChunkStruct mext;
  if (WaveReader::FindChunkInfo(ds, "fmt ")) WaveReader::ReadFmtChunk(ds, &fmt);
  if (WaveReader::FindChunkInfo(ds, "bext")) WaveReader::ReadBextChunk(ds, &bext);
  if (WaveReader::FindChunkInfo(ds, "fact")) WaveReader::ReadFactChunk(ds, &fact);
  if (WaveReader::FindChunkInfo(ds, "mext")) WaveReader::ReadMextChunk(ds, &mext);
  uint32_t dataSize = 0;
  WaveReader::PositionToData(ds, &dataSize);

  // The sound holds the data set from here and releases it when deleted.
  auto* sound = new WAVSoundData(ds, kSoundWAV);
  sound->ReadHeader();
  unsigned char samples[64];
  long long const n = sound->GetSoundDataLength();
  unsigned long const count = n < 8 ? static_cast<unsigned long>(n) : 8;
  if (sound->GetSampleSize() * count <= sizeof samples) sound->ReadSamples(0, 0, count, samples);
  delete sound;
  return 0;
}
