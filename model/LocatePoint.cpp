// A named position of a song: a user's numbered locate point (IDs 1 to 108).
#include "model/LocatePoint.h"

#include <cstring>

#include "ErrorCodes.h"
#include "file/filelib/records/FileStream.h"
#include "model/RecordWords.h"

// Fills fixed-size name fields and carries a locate point to and from a stream in two forms, keyed
// fields (Export, Import) and a binary image (Write, Read). Positions are biased in memory and
// unbiased in the stream, so the writers unbias and the readers bias again. Both readers collect
// everything in locals and check the position before they assign, so a failed read leaves the
// point as it was.
void M_NameCopy(char* field, char const* text, int size) {
  if (field == nullptr || size <= 0) return;
  std::memset(field, ' ', static_cast<size_t>(size));
  int n = 0;
  if (text != nullptr)
    while (n < size - 1 && text[n] != '\0') {
      field[n] = text[n];
      n++;
    }
  // The terminator goes directly behind the text and the blanks stay after it: "AB" in a field of
  // 10 becomes A, B, 0 and seven blanks. Text that is too long is cut to size - 1 characters, and
  // a null text gives an empty name.
  field[n] = '\0';
}

namespace {

using model_words::GetWord;
using model_words::PutWord;

}  // namespace

LocatePoint::LocatePoint(SampleNumber position, int pointID, char const* text)
    : songOffset(position), id(pointID), name{}, unused{} {
  Name(text);
}

// Expects a position that is already biased. Both ends count as valid, zero as well as
// BeyondEndOfTime itself.
bool LocatePoint::IsOnTimeLine(SampleNumber biased) {
  return biased.Sample() >= 0 && biased.Sample() <= SampleNumber::BeyondEndOfTime().Sample();
}

int LocatePoint::Export(FileStream* stream) const {
  SampleNumber const offset = songOffset.Unbias();
  // The first failing call sets status, which skips the remaining writes and is returned.
  int status = stream->WriteHeader("LocatePoint");
  if (status == 0) status = stream->Write(name, "PointName");
  if (status == 0) status = stream->Write(static_cast<int>(id), "PointID");
  if (status == 0) status = stream->Write(&offset, "SongOffset");
  static char const* const keys[4] = {"Unused1", "Unused2", "Unused3", "Unused4"};
  for (int i = 0; status == 0 && i < 4; i++)
    status = stream->Write(static_cast<unsigned int>(unused[i]), keys[i]);
  return status;
}

int LocatePoint::Import(FileStream* stream) {
  char text[kNameSize];
  int pointID = 0;
  SampleNumber offset = 0;
  unsigned int words[4] = {};
  int status = stream->ReadHeader("LocatePoint");
  if (status == 0) status = stream->Read(text, kNameSize, "PointName", "", 0);
  if (status == 0) status = stream->Read(&pointID, "PointID", 0);
  if (status == 0) status = stream->Read(&offset, "SongOffset", SampleNumber(0), 0);
  static char const* const keys[4] = {"Unused1", "Unused2", "Unused3", "Unused4"};
  for (int i = 0; status == 0 && i < 4; i++) status = stream->Read(&words[i], keys[i], 0u);
  if (status != 0) return status;
  // Has to come before the assignments below, which would otherwise leave a corrupt position in
  // the point.
  if (!IsOnTimeLine(offset.Bias())) return ERR_DATA_CORRUPTED;
  Name(text);
  id = pointID;
  songOffset = offset.Bias();
  for (int i = 0; i < 4; i++) unused[i] = words[i];
  return 0;
}

int LocatePoint::Write(FileStream* stream) const {
  unsigned char image[kImageSize] = {};
  uint64_t const offset = static_cast<uint64_t>(songOffset.Unbias().Sample());
  // The 64-bit position is filed low word first: 0x100000002 gives the words 2 and 1. Read joins
  // them in the same order.
  PutWord(image, static_cast<uint32_t>(offset));
  PutWord(image + 4, static_cast<uint32_t>(offset >> 32));
  PutWord(image + 8, static_cast<uint32_t>(id));
  std::memcpy(image + 12, name, kNameSize);
  // bytes 22 and 23 stay 0
  for (int i = 0; i < 4; i++) PutWord(image + 24 + 4 * i, unused[i]);
  return stream->Write(image, kImageSize);
}

int LocatePoint::Read(FileStream* stream) {
  SampleNumber offset = 0;
  uint32_t pointID = 0;
  char text[kNameSize];
  uint32_t words[4] = {};
  int status;
  // From version 289 on the point is one image; older streams hold the same fields one by one, in
  // the same order.
  if (stream->FileVersion() >= 289) {
    unsigned char image[kImageSize];
    status = stream->Read(image, kImageSize);
    if (status != 0) return status;
    offset = SampleNumberFromWords(GetWord(image), GetWord(image + 4));
    pointID = GetWord(image + 8);
    std::memcpy(text, image + 12, kNameSize);
    for (int i = 0; i < 4; i++) words[i] = GetWord(image + 24 + 4 * i);
  } else {
    unsigned int id32 = 0;
    unsigned char padding[2];
    status = stream->Read(&offset, "SongOffset", SampleNumber(0), 0);
    if (status == 0) status = stream->Read(&id32, "PointID", 0u);
    if (status == 0) status = stream->Read(text, kNameSize);
    // These are the two bytes between name and unused words. Their content is ignored, but they
    // have to be consumed so that the next read starts at the first unused word.
    if (status == 0) status = stream->Read(padding, 2);
    static char const* const keys[4] = {"Unused1", "Unused2", "Unused3", "Unused4"};
    for (int i = 0; status == 0 && i < 4; i++) {
      unsigned int w = 0;
      status = stream->Read(&w, keys[i], 0u);
      words[i] = w;
    }
    if (status != 0) return status;
    pointID = id32;
  }
  if (!IsOnTimeLine(offset.Bias())) return ERR_DATA_CORRUPTED;
  songOffset = offset.Bias();
  // Write files the ID as an unsigned word; the cast back restores a negative one.
  id = static_cast<int32_t>(pointID);
  // The image is kept as filed, blanks behind the name included; a name
  // without its terminator is cut to the field.
  std::memcpy(name, text, kNameSize);
  if (std::memchr(name, '\0', kNameSize) == nullptr) name[kNameSize - 1] = '\0';
  for (int i = 0; i < 4; i++) unused[i] = words[i];
  return 0;
}
