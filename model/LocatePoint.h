// A named position of a song: a user's numbered locate point (IDs 1 to 108)
// or one of the transport's reserved marks (IDs -1 to -9: in, out, sync
// reference and the others). The position is biased in memory and filed
// without bias.
#pragma once

#include <cstdint>

#include "SampleNumber.h"

class FileStream;

// Fills the whole field of the given size with blanks, copies at most size
// - 1 characters of the text and ends it there; the blanks behind stay.
void M_NameCopy(char* field, char const* text, int size);

class LocatePoint {
 public:
  static constexpr int kNameSize = 10;
  // The binary record of files of version 289 and newer, and of older ones.
  static constexpr int kImageSize = 40;
  static constexpr int kOldImageSize = 36;

  LocatePoint(SampleNumber position, int id, char const* name);
  ~LocatePoint() = default;
  LocatePoint(LocatePoint const&) = default;
  LocatePoint& operator=(LocatePoint const&) = default;

  SampleNumber SongOffset() const { return songOffset; }
  void SongOffset(SampleNumber position) { songOffset = position; }
  int ID() const { return id; }
  void ID(int value) { id = value; }
  char const* Name() const { return name; }
  void Name(char const* text) { M_NameCopy(name, text, kNameSize); }

  // A position outside the time line (biased, 0 to BeyondEndOfTime) is
  // refused by the readers with status 5; the point is left as it was.
  static bool IsOnTimeLine(SampleNumber biased);

  // Record "LocatePoint".
  int Export(FileStream* stream) const;
  int Import(FileStream* stream);
  // The 40-byte image, or the 36-byte one of 32-bit files.
  int Write(FileStream* stream) const;
  int Read(FileStream* stream);

 private:
  SampleNumber songOffset;  // biased
  int32_t id;
  char name[kNameSize];
  uint32_t unused[4];
};
