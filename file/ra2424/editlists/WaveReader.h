// The RIFF/WAVE chunk walker over a data set. Every read continues at the
// data set's cursor; each search starts again from the file's start. Sizes
// above the limits below are taken as damage, never as lengths to allocate.
#pragma once

#include <cstdint>

class mxDataSet;

struct tFmtChunkStruct {
  uint32_t chunkSize = 0;
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t bytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extensionSize = 0;
  // The extensible form only.
  uint16_t validBits = 0;
  uint32_t channelMask = 0;
  uint16_t subFormatShorts[4] = {0, 0, 0, 0};
  uint32_t subFormatLongs[2] = {0, 0};
};

struct tBextChunkStruct {
  uint32_t chunkSize = 0;
  char description[256] = {};
  char originator[32] = {};
  char originatorReference[32] = {};
  char originationDate[10] = {};
  char originationTime[8] = {};
  uint32_t timeReferenceLow = 0;
  uint32_t timeReferenceHigh = 0;
  uint16_t version = 0;
  unsigned char umidAndReserved[254] = {};
  char codingHistory[256] = {};
};

struct tFactChunkStruct {
  uint32_t chunkSize = 0;
  uint32_t sampleCount = 0;
};

struct tMextChunkStruct {
  uint32_t chunkSize = 0;
  uint16_t soundInformation = 0;
  uint16_t frameSize = 0;
  uint16_t ancillaryDataLength = 0;
  uint16_t ancillaryDataDef = 0;
  uint32_t reserved = 0;
};

class WaveReader {
 public:
  enum : uint32_t {
    kMaxChunk = 163835,  // larger "fmt ", "bext", "fact" and MPEG chunks are refused
    kMaxSkip = 163834,   // a larger size skips nothing
    kStackSkip = 2048,   // bodies up to this are dropped through the stack
    kBextFixed = 602,    // "bext" without its coding history
  };

  static unsigned long GetWaveData(mxDataSet* dataSet, unsigned long count, void* buffer);
  // 12 after "RIFF" and "WAVE", else 0.
  static long long ReadWaveHeader(mxDataSet* dataSet);
  // The position of the chunk's size field, or 0. "data" ends the walk.
  static long long FindChunkInfo(mxDataSet* dataSet, const char* id);
  static void SkipChunk(mxDataSet* dataSet);
  // 0 refused, 18 plain, 40 extensible.
  static unsigned long ReadFmtChunk(mxDataSet* dataSet, tFmtChunkStruct* fmt);
  // 0 refused, 606 without coding history, else size + 4.
  static unsigned long ReadBextChunk(mxDataSet* dataSet, tBextChunkStruct* bext);
  static unsigned long ReadFactChunk(mxDataSet* dataSet, tFactChunkStruct* fact);
  static unsigned long ReadMextChunk(mxDataSet* dataSet, tMextChunkStruct* mext);
  // Position of the first sample byte (size set to the chunk's size), or 0.
  static long long PositionToData(mxDataSet* dataSet, uint32_t* size);
};
