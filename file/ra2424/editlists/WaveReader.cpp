// The RIFF/WAVE chunk walker over a data set.
#include "file/ra2424/editlists/WaveReader.h"

#include <cstdlib>
#include <cstring>

#include "file/ra2424/volumes/DataSet.h"

namespace {

// Finds chunks in a RIFF/WAVE file and reads them field by field through the data set's single
// cursor. FindChunkInfo rewinds, checks the header and walks until the identifier matches, leaving
// the cursor on the size field; the chunk readers expect it there, so call them straight after a
// successful find. Integers are put together byte by byte from little-endian order, whatever the
// host's order is. A short read here leaves the output unchanged, which lets callers preset a
// default.
bool Read16(mxDataSet* ds, uint16_t* out) {
  unsigned char b[2];
  if (WaveReader::GetWaveData(ds, 2, b) != 1) return false;
  *out = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool Read32(mxDataSet* ds, uint32_t* out) {
  unsigned char b[4];
  if (WaveReader::GetWaveData(ds, 4, b) != 1) return false;
  *out = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

// Reads and drops n bytes; false when a heap block could not be had.
bool Drop(mxDataSet* ds, uint32_t n) {
  if (n == 0) return true;
  if (n <= WaveReader::kStackSkip) {
    unsigned char buffer[WaveReader::kStackSkip];
    // The result is ignored, so true does not mean that n bytes were there. FindChunkInfo notices
    // the end of the data afterwards.
    WaveReader::GetWaveData(ds, n, buffer);
    return true;
  }
  void* block = std::malloc(n);
  if (!block) return false;
  WaveReader::GetWaveData(ds, n, block);
  std::free(block);
  return true;
}

}  // namespace

// The bytes are asked for as one item at the cursor, so callers compare the result with 1 and not
// with the byte count.
unsigned long WaveReader::GetWaveData(mxDataSet* dataSet, unsigned long count, void* buffer) {
  return dataSet->vDataSetRead(-1, count, 1, buffer);
}

long long WaveReader::ReadWaveHeader(mxDataSet* dataSet) {
  char b[8];
  dataSet->vDataSetRead(0, 0, 0, b);  // cursor to the start
  // The four size bytes after "RIFF" are read but not checked.
  if (GetWaveData(dataSet, 8, b) != 1 || std::memcmp(b, "RIFF", 4) != 0) return 0;
  if (GetWaveData(dataSet, 4, b) != 1 || std::memcmp(b, "WAVE", 4) != 0) return 0;
  return 12;
}

long long WaveReader::FindChunkInfo(mxDataSet* dataSet, const char* id) {
  if (!ReadWaveHeader(dataSet)) return 0;
  for (;;) {
    char chunk[4];
    if (GetWaveData(dataSet, 4, chunk) != 1) return 0;
    // Tested before the "data" stop below, so that a search for "data" itself succeeds.
    if (std::memcmp(chunk, id, 4) == 0) return dataSet->vGetDataSetPosition();
    if (std::memcmp(chunk, "data", 4) == 0) return 0;
    // Taken after the identifier: an empty chunk still advances by its four size bytes and is not
    // mistaken for the end.
    long long const before = dataSet->vGetDataSetPosition();
    SkipChunk(dataSet);
    // A walk that stops moving has run out of bytes.
    if (dataSet->vGetDataSetPosition() == before) return 0;
  }
}

void WaveReader::SkipChunk(mxDataSet* dataSet) {
  uint32_t size = 0;
  if (!Read32(dataSet, &size)) return;
  if (size > kMaxSkip) return;
  if (!Drop(dataSet, size) || (size & 1) == 0) return;
  // RIFF pads an odd body to an even length; writers that leave the pad out
  // exist too, and no chunk identifier begins with a zero byte.
  long long const at = dataSet->vGetDataSetPosition();
  unsigned char pad = 1;
  // A nonzero byte already belongs to the next identifier, so the cursor goes back to it. A body
  // of 5 thus takes 6 bytes with its pad and 5 without.
  if (GetWaveData(dataSet, 1, &pad) == 1 && pad != 0) dataSet->vDataSetRead(at, 0, 0, &pad);
}

unsigned long WaveReader::ReadFmtChunk(mxDataSet* dataSet, tFmtChunkStruct* fmt) {
  if (!Read32(dataSet, &fmt->chunkSize)) return 0;
  if (fmt->chunkSize < 16 || fmt->chunkSize > kMaxChunk) return 0;
  if (!Read16(dataSet, &fmt->formatTag)) return 0;
  if (fmt->formatTag == 1 && fmt->chunkSize != 16) return 0;
  if (!Read16(dataSet, &fmt->channels) || !Read32(dataSet, &fmt->sampleRate) ||
      !Read32(dataSet, &fmt->bytesPerSecond) || !Read16(dataSet, &fmt->blockAlign) ||
      !Read16(dataSet, &fmt->bitsPerSample))
    return 0;
  // Read in every case: for a 16-byte chunk these are the bytes after it.
  fmt->extensionSize = 0;
  // A failed read leaves the 0 set above, and the format counts as plain.
  Read16(dataSet, &fmt->extensionSize);
  // 22 is what the fields below add up to: 2 + 4 + 4 * 2 + 2 * 4. The results count the body
  // without its size field: 16 + 2 = 18, and 18 + 22 = 40.
  if (fmt->extensionSize != 22) return 18;
  Read16(dataSet, &fmt->validBits);
  Read32(dataSet, &fmt->channelMask);
  for (uint16_t& s : fmt->subFormatShorts) Read16(dataSet, &s);
  for (uint32_t& l : fmt->subFormatLongs) Read32(dataSet, &l);
  return 40;
}

unsigned long WaveReader::ReadBextChunk(mxDataSet* dataSet, tBextChunkStruct* bext) {
  if (!Read32(dataSet, &bext->chunkSize)) return 0;
  uint32_t const size = bext->chunkSize;
  if (size < kBextFixed || size > kMaxChunk) return 0;
  // The text fields are raw bytes and may be filled to the last one, so read them by length and
  // not as zero-terminated strings.
  GetWaveData(dataSet, sizeof bext->description, bext->description);
  GetWaveData(dataSet, sizeof bext->originator, bext->originator);
  GetWaveData(dataSet, sizeof bext->originatorReference, bext->originatorReference);
  GetWaveData(dataSet, sizeof bext->originationDate, bext->originationDate);
  GetWaveData(dataSet, sizeof bext->originationTime, bext->originationTime);
  Read32(dataSet, &bext->timeReferenceLow);
  Read32(dataSet, &bext->timeReferenceHigh);
  Read16(dataSet, &bext->version);
  GetWaveData(dataSet, sizeof bext->umidAndReserved, bext->umidAndReserved);
  std::memset(bext->codingHistory, 0, sizeof bext->codingHistory);
  if (size <= kBextFixed) return 606;
  // Only what fits the field is kept; the rest of a long history is dropped.
  uint32_t const history = size - kBextFixed;
  // A size of 1000 leaves 398 bytes of history: 256 are kept, 142 dropped, and the result is 1004
  // with the size field.
  uint32_t const kept = history < sizeof bext->codingHistory ? history : sizeof bext->codingHistory;
  GetWaveData(dataSet, kept, bext->codingHistory);
  Drop(dataSet, history - kept);
  return size + 4;
}

unsigned long WaveReader::ReadFactChunk(mxDataSet* dataSet, tFactChunkStruct* fact) {
  if (!Read32(dataSet, &fact->chunkSize)) return 0;
  if (fact->chunkSize > kMaxChunk) return 0;
  Read32(dataSet, &fact->sampleCount);
  // The sample count is the first 4 bytes of the body. A size of 12 leaves 8 to drop and returns
  // 16, size field included.
  uint32_t const rest = fact->chunkSize > 4 ? fact->chunkSize - 4 : 0;
  if (!Drop(dataSet, rest)) return 0;
  return 8 + rest;
}

unsigned long WaveReader::ReadMextChunk(mxDataSet* dataSet, tMextChunkStruct* mext) {
  if (!Read32(dataSet, &mext->chunkSize)) return 0;
  if (mext->chunkSize < 12 || mext->chunkSize > kMaxChunk) return 0;
  Read16(dataSet, &mext->soundInformation);
  Read16(dataSet, &mext->frameSize);
  Read16(dataSet, &mext->ancillaryDataLength);
  Read16(dataSet, &mext->ancillaryDataDef);
  Read32(dataSet, &mext->reserved);
  // Four 2-byte fields and one of 4, without the size field. Extra bytes of a larger chunk stay
  // unread, so start the next search with FindChunkInfo.
  return 12;
}

long long WaveReader::PositionToData(mxDataSet* dataSet, uint32_t* size) {
  *size = 0;
  if (!FindChunkInfo(dataSet, "data")) return 0;
  // This size is not held to kMaxChunk, since nothing is allocated or skipped by it here. The
  // cursor ends on the first sample byte.
  if (!Read32(dataSet, size)) return 0;
  return dataSet->vGetDataSetPosition();
}
