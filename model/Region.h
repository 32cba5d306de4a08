// One piece of a track: a run of consecutive samples of one audio file,
// placed at a position on the song's time line (held biased). A track is an
// ordered list of regions; a gap between two regions plays as silence.
//
// So far the region's numbers and its record forms, which every song, undo
// and clipboard file holds; binding the open audio file and the pooled
// allocation come with the edit engine.
#pragma once

#include <cstdint>

#include "FileID.h"
#include "SampleNumber.h"

class FileStream;

class Region {
 public:
  Region();
  // start is already biased.
  Region(SampleNumber start, FileID file, SampleNumber offset, SampleNumber length);
  Region(Region const& other);
  Region& operator=(Region const& other);
  ~Region();

  SampleNumber StartSample() const { return startSample; }
  void StartSample(SampleNumber start) { startSample = start; }
  // start + length - 1: a region covers both ends.
  SampleNumber EndSample() const {
    return SampleNumber(startSample.Sample() + length.Sample() - 1);
  }
  SampleNumber FileOffset() const { return fileOffset; }
  void FileOffset(SampleNumber offset) { fileOffset = offset; }
  SampleNumber Length() const { return length; }
  void Length(SampleNumber n) { length = n; }
  FileID File() const { return file; }
  // The identifier in place (the audio file is not bound again).
  FileID& File() { return file; }
  void File(FileID const& id) { file = id; }

  // Text record "Region": "StartSample" (unbiased), "FileID", "FileOffset",
  // "RegionLength".
  int Export(FileStream* stream) const;
  int Import(FileStream* stream);
  // Binary record: 44 bytes (12 reserved, start unbiased, file, offset,
  // length, 4 reserved); streams of 32-bit samples hold the older 32 bytes.
  // Record versions 256 and 257 read the same way.
  int Write(FileStream* stream) const;
  int Read(FileStream* stream, int version);

  static int GlobalCount() { return globalCount; }

 private:
  SampleNumber startSample;  // biased
  SampleNumber fileOffset;
  SampleNumber length;
  FileID file;

  static int32_t globalCount;  // live regions
};
