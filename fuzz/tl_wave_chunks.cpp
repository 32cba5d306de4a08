// The track library's RIFF/WAVE chunk walker on arbitrary bytes: the input
// is a sound file in a memory data set; every chunk reader runs from where
// the walk leaves it, then the WAV sound reads its header from the file as
// it does for a file found on a foreign disk. A crash, a leak or a read
// outside the data is a finding.
#include <cstdint>
#include <cstring>

#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/WaveReader.h"
#include "fuzz/MemoryVolume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VolumeManager* const manager = fuzzsupport::NewMemoryVolumeManager();
  (void)manager;
  mxDataSet* ds = fuzzsupport::InputDataSet(data, size);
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
