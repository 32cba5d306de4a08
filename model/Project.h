// The project list of the machine: one small entry per project number 1 to
// 999 (entry 0 exists and is never used), kept in the system record and in
// every archive data set; and the flat-name array, the name under which each
// project's tracks were last flattened into plain audio files.
//
// Fixed-width names follow one rule: the field is filled with blanks, at most
// width - 1 characters are copied and the text ends right after them; a field
// whose first width - 1 characters are then all blanks is made empty.
#pragma once

#include <cstdint>

class FileStream;
class Prefs;

class Project {
 public:
  static constexpr int kNameSize = 17;
  static constexpr int kReelSize = 9;
  static constexpr int kBaseNameLength = 13;  // the name before the version suffix
  static constexpr int kBinarySize = 68;

  Project();

  unsigned long Time() const { return time; }
  void Time(unsigned long t) { time = static_cast<uint32_t>(t); }
  char const* Name() const { return name; }
  char const* Reel() const { return reelName; }
  char const* ReelVersion() const { return versionName; }
  int LockedFlag() const { return lockedFlag; }
  int SelectedFlag() const { return selectedFlag; }
  void SelectedFlag(int flag) { selectedFlag = flag; }
  int OldIndex() const { return oldIndex; }
  void OldIndex(int index) { oldIndex = index; }
  int ErrorCount() const { return errorCount; }
  void ErrorCount(int count) { errorCount = count; }
  void AddErrorCount(int count) { errorCount += count; }

  // The slot is in use (its time stamp is not 0) / has a name.
  bool IsDefined() const { return time != 0; }
  bool IsNamed() const { return name[0] != 0; }

  void Name(char const* text);
  void Reel(char const* text);
  void ReelVersion(char const* text);
  void BaseName(char const* text) { Name(text); }
  // Reel and version name only when given (not null).
  void Name(char const* text, char const* reel, char const* version);

  // The suffix in bytes 13 to 15 of the name: three blanks for version 1,
  // "V-" and a digit for 2 to 9, "V" and two digits for 10 to 99; byte 16
  // ends it. Other versions have no suffix and change nothing.
  void Version(int version);
  // 1 unless byte 13 is "V" followed (after blanks and "-") by a number.
  int Version() const;

  // Bytes 0 to 12 of the name (up to its end) and a terminator: base holds
  // at least 14 bytes.
  void GetBaseName(char* base) const;
  // The first 13 characters of both names agree; an empty name matches a
  // text of 13 blanks and the other way round.
  bool IsBaseName(char const* text) const;

  // The current DOS date and time.
  void Timestamp();
  // Time 0, no names, no errors; the flags stay.
  void Reset();
  void MarkUnknown();
  void MarkEmpty();

  int Export(FileStream* stream) const;
  // Keys missing from the record take their defaults; the selection and the
  // old index are not part of the text form and stay as they are.
  int Import(FileStream* stream);
  int Write(FileStream* stream) const;
  int Read(FileStream* stream);

 private:
  // A text field of a foreign file kept inside its field.
  void TerminateTexts();
  int WriteCounts(FileStream* stream, int status) const;
  int ReadCounts(FileStream* stream);

  uint32_t time;  // DOS date (high 16 bits) and time; 0: free slot
  char name[kNameSize];
  char reelName[kReelSize];
  char versionName[kReelSize];
  uint8_t filler;
  int32_t lockedFlag;
  int32_t selectedFlag;
  int32_t oldIndex;
  int32_t errorCount;
  int32_t unused1;
  int32_t unused2;
  int32_t unused3;
};

static_assert(sizeof(Project) == Project::kBinarySize);

class ProjectArray {
 public:
  static constexpr int kSlots = 1000;  // numbers 1 to 999; 0 is never used
  static constexpr int kLastProject = 999;

  ProjectArray();

  // The caller keeps the number from 0 to 999; any other number answers
  // entry 0, which nothing uses.
  Project* GetProject(int number);
  Project const* GetProject(int number) const;

  void ResetSelected();
  void ResetIndex();
  void ResetAll();

  int SelectedCount() const;
  int DefinedProjects() const;
  // 1 when none is defined.
  int FirstDefinedProject() const;
  int LastDefinedProject() const;
  // 0 when all are defined.
  int LastFreeProject() const;
  // The first free number from start upwards (wrapping after 999), agreed
  // with the linked machines; 0 when none is free. A negative start begins
  // at 1, or, with the preference "NewProjectNumber" set, at the current
  // project, which then ends the search too.
  int NextFreeProject(int start) const;
  // The same with the preferences given (null: "NewProjectNumber" off).
  int NextFreeProject(int start, Prefs const* prefs) const;

  int GroupCount(char const* base) const;
  int MaxGroupVersion(char const* base) const;

  char const* DefaultName() const { return defaultName; }
  void DefaultName(char const* text);

  // The sort order: named entries first by name (one base name in version
  // order), then unnamed defined ones, older first, then free entries.
  static int CompareProjects(Project const* a, Project const* b);
  static int CompareTimestamps(Project const* a, Project const* b);
  static int _CompareProjects(void const* a, void const* b);

  // Sorts entries 1 to 999 and numbers the versions of each base name from 1.
  void Renumber();
  // Copies every entry that is free here and defined there; with a drive of
  // 0 or more the copy is renamed "<letter>:<base name>".
  void Merge(ProjectArray const* other, int drive);
  void Dump(char const* prefix) const;

  // Entries 1 to 999.
  int Export(FileStream* stream) const;
  int Write(FileStream* stream) const;
  // Entries from 1 while below count (count not positive: 1000). A file that
  // ends early is no error: the entries not reached keep their contents.
  int Import(FileStream* stream, int count);
  int Read(FileStream* stream, int count);

 private:
  int ReadEntries(FileStream* stream, int count, bool text);

  Project projects[kSlots];
  char defaultName[Project::kNameSize];
  uint8_t reserved[3];
};

class FlatArray {
 public:
  static constexpr int kSlots = 1000;
  static constexpr int kEntrySize = 32;

  // Every entry empty.
  FlatArray();

  // At most 30 characters; the text keeps its own trailing blanks and is
  // followed by zero bytes only. A number outside 0 to 999 changes nothing.
  void FlatName(int number, char const* text);
  // Entry 0's text for a number outside 0 to 999.
  char const* FlatName(int number) const;

  int Export(FileStream* stream) const;
  int Import(FileStream* stream);
  int Write(FileStream* stream) const;
  int Read(FileStream* stream);

 private:
  int WriteNames(FileStream* stream) const;
  int ReadNames(FileStream* stream);

  char names[kSlots][kEntrySize];
};
