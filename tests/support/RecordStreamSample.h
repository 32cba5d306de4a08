// A record with every field type the streams carry, written and read the way
// the recorder's record classes do it: the same call sequence on either
// kind of stream. The corrupt-input tests and the fuzz targets read files
// through Load.
#pragma once

#include <cstring>

#include "file/filelib/records/FileStream.h"

namespace recordmem {

struct SampleRecord {
  unsigned long long big = 0;
  unsigned long word = 0;
  unsigned short half = 0;
  unsigned char byte = 0;
  int count = 0;
  char name[32] = {};
  BaseChannelMask tracks;
  SampleNumber start;
  SampleNumber end;
  unsigned long repeated[3] = {};
  unsigned char raw[6] = {};

  static SampleRecord Example() {
    SampleRecord r;
    r.big = 0x0123456789ABCDEFULL;
    r.word = 0xCAFEF00DUL;
    r.half = 0x1234;
    r.byte = 0x56;
    r.count = -7;
    std::strcpy(r.name, "Take 3");
    r.tracks = BaseChannelMask(0x800001, 0x000101);
    r.start = SampleNumber(0x12345);
    r.end = SampleNumber(0x123456789ALL);
    r.repeated[0] = 1;
    r.repeated[1] = 2;
    r.repeated[2] = 3;
    for (int i = 0; i < 6; i++) r.raw[i] = static_cast<unsigned char>(0xA0 + i);
    return r;
  }

  // The first failure, as a record class passes it up.
  int Save(FileStream& s) const {
    int st = s.WriteHeader("Sample");
    if (st == 0) st = s.Write(big, "Big");
    if (st == 0) st = s.Write(word, "Word");
    if (st == 0) st = s.Write(half, "Half");
    if (st == 0) st = s.Write(byte, "Byte");
    if (st == 0) st = s.Write(count, "Count");
    if (st == 0) st = s.Write(static_cast<char const*>(name), "Name");
    if (st == 0) st = s.Write(&tracks, "Tracks");
    if (st == 0) st = s.Write(&start, "Start");
    if (st == 0) st = s.Write(&end, "End");
    for (int i = 0; st == 0 && i < 3; i++) st = s.Write(repeated[i], "Rep");
    if (st == 0) st = s.Write(raw, static_cast<int>(sizeof raw));
    if (st == 0) st = s.WriteHeader("Tail");
    if (st == 0) st = s.Write(0x99, "Last");
    return st;
  }

  // sample64: the 64-bit sample flag a reader sets from the file version.
  int Load(FileStream& s, int sample64 = 1) {
    s.Sample64Flag(sample64);
    int st = s.ReadHeader("Sample");
    if (st == 0) st = s.Read(&big, "Big", 1ULL);
    if (st == 0) st = s.Read(&word, "Word", 2UL);
    if (st == 0) st = s.Read(&half, "Half", static_cast<unsigned short>(3));
    if (st == 0) st = s.Read(&byte, "Byte", static_cast<unsigned char>(4));
    if (st == 0) st = s.Read(&count, "Count", 5);
    if (st == 0) st = s.Read(name, static_cast<int>(sizeof name), "Name", "none");
    if (st == 0) st = s.Read(&tracks, "Tracks", BaseChannelMask(6, 7));
    if (st == 0) st = s.Read(&start, "Start", SampleNumber(8));
    if (st == 0) st = s.Read(&end, "End", SampleNumber(9));
    for (int i = 0; st == 0 && i < 3; i++) st = s.Read(&repeated[i], "Rep", 10UL, i);
    if (st == 0) st = s.Read(raw, static_cast<int>(sizeof raw));
    int last = 0;
    if (st == 0) st = s.ReadHeader("Tail");
    if (st == 0) st = s.Read(&last, "Last", 11);
    return st;
  }

  bool operator==(SampleRecord const& o) const {
    return big == o.big && word == o.word && half == o.half && byte == o.byte && count == o.count &&
           std::strcmp(name, o.name) == 0 && tracks.Mask(0) == o.tracks.Mask(0) &&
           tracks.Mask(1) == o.tracks.Mask(1) && start.Sample() == o.start.Sample() &&
           end.Sample() == o.end.Sample() &&
           std::memcmp(repeated, o.repeated, sizeof repeated) == 0;
  }
};

}  // namespace recordmem
