#include "model/Region.h"

#include "RTXDebug.h"
#include "file/filelib/FileStream.h"

int32_t Region::globalCount = 0;

Region::Region() : startSample(0), fileOffset(0), length(0), file(0) { globalCount++; }

Region::Region(SampleNumber start, FileID id, SampleNumber offset, SampleNumber n)
    : startSample(start), fileOffset(offset), length(n), file(id) {
  globalCount++;
}

Region::Region(Region const& other)
    : startSample(other.startSample),
      fileOffset(other.fileOffset),
      length(other.length),
      file(other.file) {
  globalCount++;
}

Region& Region::operator=(Region const& other) = default;

Region::~Region() { globalCount--; }

int Region::Export(FileStream* stream) const {
  SampleNumber const start = startSample.Unbias();
  int status = stream->WriteHeader("Region");
  if (status == 0) status = stream->Write(&start, "StartSample");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(file.ID()), "FileID");
  if (status == 0) status = stream->Write(&fileOffset, "FileOffset");
  if (status == 0) status = stream->Write(&length, "RegionLength");
  return status;
}

int Region::Import(FileStream* stream) {
  SampleNumber start = 0;
  SampleNumber offset = 0;
  SampleNumber n = 0;
  unsigned int id = 0;
  int status = stream->ReadHeader("Region");
  if (status == 0) status = stream->Read(&start, "StartSample", SampleNumber(0), 0);
  if (status == 0) status = stream->Read(&id, "FileID", 0u);
  if (status == 0) status = stream->Read(&offset, "FileOffset", SampleNumber(0), 0);
  if (status == 0) status = stream->Read(&n, "RegionLength", SampleNumber(0), 0);
  if (status != 0) return status;
  startSample = start.Bias();
  file = FileID(id);
  fileOffset = offset;
  length = n;
  return 0;
}

int Region::Write(FileStream* stream) const {
  unsigned char const reserved[12] = {};
  SampleNumber const start = startSample.Unbias();
  int status = stream->Write(reserved, 12);
  if (status == 0) status = stream->Write(&start, "StartSample");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(file.ID()), "FileID");
  if (status == 0) status = stream->Write(&fileOffset, "FileOffset");
  if (status == 0) status = stream->Write(&length, "RegionLength");
  if (status == 0) status = stream->Write(reserved, 4);
  return status;
}

int Region::Read(FileStream* stream, int) {
  unsigned char reserved[12];
  SampleNumber start = 0;
  SampleNumber offset = 0;
  SampleNumber n = 0;
  unsigned int id = 0;
  int status = stream->Read(reserved, 12);
  if (stream->Sample64Flag()) {
    if (status == 0) status = stream->Read(&start, "StartSample", SampleNumber(0), 0);
    if (status == 0) status = stream->Read(&id, "FileID", 0u);
    if (status == 0) status = stream->Read(&offset, "FileOffset", SampleNumber(0), 0);
    if (status == 0) status = stream->Read(&n, "RegionLength", SampleNumber(0), 0);
  } else {
    // The older form: one word each; only the start may be negative.
    unsigned int words[4] = {};
    static char const* const keys[4] = {"StartSample", "FileID", "FileOffset", "RegionLength"};
    for (int i = 0; status == 0 && i < 4; i++) status = stream->Read(&words[i], keys[i], 0u);
    if (status == 0) {
      start = SampleNumberFromWord(words[0]);
      if (start.Sample() < 0)
        Printf("***Converting negative 32-bit sample %08lx to 64-bit sample %09llx",
               static_cast<unsigned long>(words[0]),
               static_cast<unsigned long long>(start.Sample()));
      id = words[1];
      offset = static_cast<long long>(words[2]);
      n = static_cast<long long>(words[3]);
    }
  }
  if (status == 0) status = stream->Read(reserved, 4);
  if (status != 0) return status;
  startSample = start.Bias();
  file = FileID(id);
  fileOffset = offset;
  length = n;
  return 0;
}
