// One archive data set: a named selection of projects with their place on the archive medium.
#include "model/DataSet.h"

#include <cstdio>
#include <cstring>

#include "file/filelib/records/FileStream.h"

// Keeps the description of one backup and files it in a text or a binary form. Both forms go
// through PutFields and GetFields for the plain fields, then hand the stream to the track
// configuration and last to the project list, so writer and reader must keep the same order. Block
// counts build up through AddGroupCount, which raises a group's count and the total together. The
// constructor only has to set the name, because the other plain fields have initialisers in the
// class.
DataSet::DataSet() { Name(""); }

DataSet::~DataSet() = default;

// The values repeat the member initialisers in the class, so a changed default has to be changed
// in both places. The group counts are cleared by ResetAll.
void DataSet::Reset() {
  ResetAll();
  startTape = 0;
  startBlock = 0;
  blockCount = 0;
  backupTime = 0;
  selectedFlag = 0;
  backupFormat = 3;
  tapeNumber = -1;
  tapeStatus = 0;
  firstTrack = 1;
  lastTrack = 24;
  Name("");
}

// The total and the group counts are cleared together because IsOldFormat compares them: clearing
// only the groups would make the record look like an old one. The start position, times and name
// stay.
void DataSet::ResetAll() {
  projects.ResetAll();
  blockCount = 0;
  for (uint32_t& c : groupCount) c = 0;
}

// The blanks go in first, so text must not point into this record's own name. For "AB" the array
// holds A, B, a zero and then 29 blanks; null gives an empty name.
void DataSet::Name(char const* text) {
  std::memset(name, ' ', sizeof name);
  size_t const n = text != nullptr ? strnlen(text, kNameSize - 1) : 0;
  if (n > 0) std::memcpy(name, text, n);
  name[n] = 0;
}

// Adding 10 to group 0 and 5 to group 3 gives a total of 15. The total equals the sum of the
// groups only as long as nobody sets it through BlockCount. Both are kept in 32 bits.
void DataSet::AddGroupCount(int group, unsigned long count) {
  if (group < 0 || group >= kGroups) return;
  groupCount[group] += static_cast<uint32_t>(count);
  blockCount += static_cast<uint32_t>(count);
}

unsigned long DataSet::GroupCount(int group) const {
  return group >= 0 && group < kGroups ? groupCount[group] : 0;
}

// A result of 0 can mean a match in the first entry or no match; a caller that must tell them
// apart has to check that entry's old index.
int DataSet::NewIndex(int oldIndex) const {
  for (int n = 0; n < ProjectArray::kSlots; n++) {
    if (projects.GetProject(n)->OldIndex() == oldIndex) return n;
  }
  return 0;
}

// A total of 500 with eight zero group counts answers true; an empty set answers false, since it
// has no blocks to judge by.
bool DataSet::IsOldFormat() const {
  if (blockCount == 0) return false;
  for (uint32_t c : groupCount) {
    if (c != 0) return false;
  }
  return true;
}

// The key texts and their order are the file format, and GetFields has to mirror both. The
// selected flag is not filed.
int DataSet::PutFields(FileStream* stream) const {
  int status;
  if ((status = stream->WriteHeader("DataSet")) != 0) return status;
  if ((status = stream->Write(name, "Name")) != 0) return status;
  if ((status = stream->Write(static_cast<int>(startTape), "StartTape")) != 0) return status;
  if ((status = stream->Write(static_cast<unsigned int>(startBlock), "StartBlock")) != 0)
    return status;
  if ((status = stream->Write(static_cast<unsigned int>(blockCount), "BlockCount")) != 0)
    return status;
  if ((status = stream->Write(static_cast<unsigned int>(backupTime), "BackupTime")) != 0)
    return status;
  if ((status = stream->Write(static_cast<int>(backupFormat), "BackupFormat")) != 0) return status;
  if ((status = stream->Write(static_cast<int>(tapeNumber), "TapeNumber")) != 0) return status;
  if ((status = stream->Write(static_cast<int>(tapeStatus), "TapeStatus")) != 0) return status;
  if ((status = stream->Write(static_cast<int>(firstTrack), "FirstTrack")) != 0) return status;
  if ((status = stream->Write(static_cast<int>(lastTrack), "LastTrack")) != 0) return status;
  // The longest key, "GroupCount7", takes 12 bytes with its terminator.
  char key[16];
  for (int g = 0; g < kGroups; g++) {
    std::snprintf(key, sizeof key, "GroupCount%d", g);
    if ((status = stream->Write(static_cast<unsigned int>(groupCount[g]), key)) != 0) return status;
  }
  return 0;
}

int DataSet::GetFields(FileStream* stream) {
  int status;
  if ((status = stream->ReadHeader("DataSet")) != 0) return status;
  // The name is read into a local and then passed through Name, so the blank padding is restored
  // and a failed read leaves the old name alone.
  char text[kNameSize];
  if ((status = stream->Read(text, kNameSize, "Name", "")) != 0) return status;
  Name(text);

  // Each value lands only once read, so a failure keeps what follows.
  struct Signed {
    int32_t* field;
    char const* key;
    int fallback;
  };
  struct Unsigned {
    uint32_t* field;
    char const* key;
  };
  auto readSigned = [stream](Signed const& f) {
    int v = 0;
    int const s = stream->Read(&v, f.key, f.fallback);
    if (s == 0) *f.field = v;
    return s;
  };
  auto readUnsigned = [stream](Unsigned const& f) {
    unsigned int v = 0;
    int const s = stream->Read(&v, f.key, 0u);
    if (s == 0) *f.field = v;
    return s;
  };
  if ((status = readSigned({&startTape, "StartTape", 0})) != 0) return status;
  if ((status = readUnsigned({&startBlock, "StartBlock"})) != 0) return status;
  if ((status = readUnsigned({&blockCount, "BlockCount"})) != 0) return status;
  if ((status = readUnsigned({&backupTime, "BackupTime"})) != 0) return status;
  if ((status = readSigned({&backupFormat, "BackupFormat", 3})) != 0) return status;
  if ((status = readSigned({&tapeNumber, "TapeNumber", -1})) != 0) return status;
  // The fallbacks from here on differ from a new record's values: a missing status reads as -1
  // instead of 0, and missing track limits read as 0 instead of 1 and 24.
  if ((status = readSigned({&tapeStatus, "TapeStatus", -1})) != 0) return status;
  if ((status = readSigned({&firstTrack, "FirstTrack", 0})) != 0) return status;
  if ((status = readSigned({&lastTrack, "LastTrack", 0})) != 0) return status;
  char key[16];
  for (int g = 0; g < kGroups; g++) {
    std::snprintf(key, sizeof key, "GroupCount%d", g);
    if ((status = readUnsigned({&groupCount[g], key})) != 0) return status;
  }
  return 0;
}

int DataSet::Export(FileStream* stream) const {
  int status;
  if ((status = PutFields(stream)) != 0) return status;
  if ((status = trackConfiguration.Export(stream)) != 0) return status;
  return projects.Export(stream);
}

int DataSet::Import(FileStream* stream, bool readProjects) {
  // The selection is not part of the record, so it is dropped before reading starts and stays
  // dropped even when the read fails.
  selectedFlag = 0;
  int status;
  if ((status = GetFields(stream)) != 0) return status;
  if ((status = trackConfiguration.Import(stream)) != 0) return status;
  if (!readProjects) return 0;
  return projects.Import(stream, 0);
}

int DataSet::Write(FileStream* stream) const {
  int status;
  if ((status = PutFields(stream)) != 0) return status;
  if ((status = trackConfiguration.Write(stream)) != 0) return status;
  return projects.Write(stream);
}

int DataSet::Read(FileStream* stream) {
  selectedFlag = 0;
  int status;
  if ((status = GetFields(stream)) != 0) return status;
  if ((status = trackConfiguration.Read(stream)) != 0) return status;
  return projects.Read(stream, 0);
}
