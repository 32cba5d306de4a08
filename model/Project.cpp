// The project list of the machine.
#include "model/Project.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXTime.h"
#include "model/ControllerHooks.h"
#include "file/filelib/records/FileStream.h"
#include "model/Prefs.h"

namespace {

// The name-copy rule of the records' fixed-width names.
void NameCopy(char* field, int width, char const* text) {
  // The whole field is blanked first, so whatever follows the terminator is blanks. At most width
  // - 1 characters are copied, and a null text counts as empty. Because the field is wiped before
  // the copy, text must not point into it.
  std::memset(field, ' ', static_cast<size_t>(width));
  size_t const n = text != nullptr ? strnlen(text, static_cast<size_t>(width - 1)) : 0;
  if (n > 0) std::memcpy(field, text, n);
  field[n] = 0;
  // Only a text that fills all width - 1 places with blanks gets past this loop and turns the
  // field into zeros. An empty text returns at i = 0, since the terminator is not a blank, and
  // three blanks return at i = 3.
  for (int i = 0; i < width - 1; i++)
    if (field[i] != ' ') return;
  std::memset(field, 0, static_cast<size_t>(width));
}

bool AllBlanks(char const* text, int count) {
  for (int i = 0; i < count; i++)
    if (text[i] != ' ') return false;
  return true;
}

// Cuts the last character only when the field holds no terminator at all; a shorter text stays as
// it is.
void Terminate(char* field, int width) {
  if (std::memchr(field, 0, static_cast<size_t>(width)) == nullptr) field[width - 1] = 0;
}

char const* SkipSpace(char const* text) {
  while (*text != 0 && std::isspace(static_cast<unsigned char>(*text))) text++;
  return text;
}

}  // namespace

// ---- Project ------------------------------------------------------------------

Project::Project() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void Project::Name(char const* text) { NameCopy(name, kNameSize, text); }
void Project::Reel(char const* text) { NameCopy(reelName, kReelSize, text); }
void Project::ReelVersion(char const* text) { NameCopy(versionName, kReelSize, text); }

// A null reel or version leaves that field as it was, while a null text empties the name.
void Project::Name(char const* text, char const* reel, char const* version) {
  Name(text);
  if (reel != nullptr) Reel(reel);
  if (version != nullptr) ReelVersion(version);
}

// The version lives in three characters at a fixed offset behind the base name: 1 gives three
// blanks, 3 gives "V-3", 12 gives "V12". A number outside 1 to 99 leaves the name unchanged.
void Project::Version(int version) {
  char suffix[4];
  if (version == 1) {
    std::memcpy(suffix, "   ", 3);
  } else if (version >= 2 && version <= 9) {
    std::snprintf(suffix, sizeof suffix, "V-%d", version);
  } else if (version >= 10 && version <= 99) {
    std::snprintf(suffix, sizeof suffix, "V%02d", version);
  } else {
    return;  // no room for it
  }
  std::memcpy(name + kBaseNameLength, suffix, 3);
  name[kBaseNameLength + 3] = 0;
}

// Reads back what Version(int) stores: "V-3" gives 3 and "V12" gives 12. A name without a 'V' at
// that offset, or with no digit after it, counts as version 1, so an unsuffixed project is the
// first of its group.
int Project::Version() const {
  if (name[kBaseNameLength] != 'V') return 1;
  int at = kBaseNameLength + 1;
  while (at < kNameSize && (name[at] == ' ' || name[at] == '-')) at++;
  if (at >= kNameSize || !std::isdigit(static_cast<unsigned char>(name[at]))) return 1;
  int version = 0;
  while (at < kNameSize && std::isdigit(static_cast<unsigned char>(name[at])))
    version = version * 10 + (name[at++] - '0');
  return version;
}

// base needs room for kBaseNameLength + 1 characters. Copying stops at the terminator and the rest
// is zeroed, so the version suffix never gets in.
void Project::GetBaseName(char* base) const {
  int n = 0;
  for (; n < kBaseNameLength && name[n] != 0; n++) base[n] = name[n];
  for (; n < kBaseNameLength; n++) base[n] = 0;
  base[kBaseNameLength] = 0;
}

// Compares the base part only, so all versions of one name match. An empty name and one whose base
// part is entirely blanks also count as equal, in either direction; a null text is taken as empty.
bool Project::IsBaseName(char const* text) const {
  if (text == nullptr) text = "";
  if (std::strncmp(name, text, kBaseNameLength) == 0) return true;
  if (name[0] == 0 && strnlen(text, kBaseNameLength) == kBaseNameLength &&
      AllBlanks(text, kBaseNameLength))
    return true;
  if (text[0] == 0 && strnlen(name, kBaseNameLength) == kBaseNameLength &&
      AllBlanks(name, kBaseNameLength))
    return true;
  return false;
}

void Project::Timestamp() { time = static_cast<uint32_t>(RTXTime::GetDOSDateTime(nullptr)); }

// The locked and selected flags, the old index and the unused words are not touched here.
void Project::Reset() {
  time = 0;
  std::memset(name, 0, sizeof name);
  std::memset(reelName, 0, sizeof reelName);
  std::memset(versionName, 0, sizeof versionName);
  errorCount = 0;
}

void Project::MarkUnknown() {
  Name("UNKNOWN");
  Timestamp();
}

void Project::MarkEmpty() {
  char text[kNameSize];
  // The old name is padded or cut to 11 characters so that the mark always starts in the same
  // column: "SONG" becomes "SONG", seven blanks, then "EMPTY".
  std::snprintf(text, sizeof text, "%-11.11sEMPTY", name);
  Name(text);
  Timestamp();
}

void Project::TerminateTexts() {
  Terminate(name, kNameSize);
  Terminate(reelName, kReelSize);
  Terminate(versionName, kReelSize);
}

// Both records end with the error count and the three unused words.
int Project::WriteCounts(FileStream* stream, int status) const {
  // Takes over the caller's status, so an earlier failure skips these writes and comes back
  // unchanged.
  if (status == 0) status = stream->Write(errorCount, "ErrorCount");
  if (status == 0) status = stream->Write(unused1, "Unused1");
  if (status == 0) status = stream->Write(unused2, "Unused2");
  if (status == 0) status = stream->Write(unused3, "Unused3");
  return status;
}

int Project::ReadCounts(FileStream* stream) {
  int status = stream->Read(&errorCount, "ErrorCount", 0);
  if (status == 0) status = stream->Read(&unused1, "Unused1", 0);
  if (status == 0) status = stream->Read(&unused2, "Unused2", 0);
  if (status == 0) status = stream->Read(&unused3, "Unused3", 0);
  return status;
}

// The text form holds neither the selected flag nor the old index. Import reads the fields in this
// same order, so the two must change together.
int Project::Export(FileStream* stream) const {
  int status = stream->WriteHeader("Project");
  if (status == 0) status = stream->Write(name, "Name");
  if (status == 0) status = stream->Write(reelName, "ReelName");
  if (status == 0) status = stream->Write(versionName, "VersionName");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(time), "Time");
  if (status == 0) status = stream->Write(lockedFlag, "LockedFlag");
  return WriteCounts(stream, status);
}

int Project::Import(FileStream* stream) {
  // Into a copy: an entry that fails half-way keeps what it held.
  Project entry = *this;
  unsigned int t = 0;
  int status = stream->ReadHeader("Project");
  if (status == 0) {
    // The copy still holds the old name; zeroing it keeps old characters from surviving behind a
    // shorter new one.
    std::memset(entry.name, 0, sizeof entry.name);
    status = stream->Read(entry.name, kNameSize, "Name", "", 0);
  }
  if (status == 0) {
    std::memset(entry.reelName, 0, sizeof entry.reelName);
    status = stream->Read(entry.reelName, kReelSize, "ReelName", "", 0);
  }
  if (status == 0) {
    std::memset(entry.versionName, 0, sizeof entry.versionName);
    status = stream->Read(entry.versionName, kReelSize, "VersionName", "", 0);
  }
  if (status == 0) status = stream->Read(&t, "Time", 0u);
  if (status == 0) status = stream->Read(&entry.lockedFlag, "LockedFlag", 0);
  if (status == 0) status = entry.ReadCounts(stream);
  if (status != 0) return status;
  // Reached only when each read succeeded. The selected flag and the old index are not in this
  // form, so they keep the values the entry had before.
  entry.time = t;
  entry.TerminateTexts();
  *this = entry;
  return 0;
}

// The binary form puts the time first, stores the names at full width without keys, and adds one
// zero byte before the flags. Read depends on exactly this order and these widths.
int Project::Write(FileStream* stream) const {
  uint8_t const zero = 0;
  int status = stream->WriteHeader("Project");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(time), "Time");
  if (status == 0) status = stream->Write(name, kNameSize);
  if (status == 0) status = stream->Write(reelName, kReelSize);
  if (status == 0) status = stream->Write(versionName, kReelSize);
  if (status == 0) status = stream->Write(&zero, 1);
  if (status == 0) status = stream->Write(lockedFlag, "LockedFlag");
  if (status == 0) status = stream->Write(selectedFlag, "SelectedFlag");
  if (status == 0) status = stream->Write(oldIndex, "OldIndex");
  return WriteCounts(stream, status);
}

int Project::Read(FileStream* stream) {
  Project entry = *this;
  unsigned int t = 0;
  uint8_t filling = 0;
  int status = stream->ReadHeader("Project");
  if (status == 0) status = stream->Read(&t, "Time", 0u);
  if (status == 0) status = stream->Read(entry.name, kNameSize);
  if (status == 0) status = stream->Read(entry.reelName, kReelSize);
  if (status == 0) status = stream->Read(entry.versionName, kReelSize);
  // Consumes the padding byte that Write puts out, to stay in step with the stream; its value is
  // dropped.
  if (status == 0) status = stream->Read(&filling, 1);
  if (status == 0) status = stream->Read(&entry.lockedFlag, "LockedFlag", 0);
  if (status == 0) status = stream->Read(&entry.selectedFlag, "SelectedFlag", 0);
  if (status == 0) status = stream->Read(&entry.oldIndex, "OldIndex", 0);
  if (status == 0) status = entry.ReadCounts(stream);
  if (status != 0) return status;
  entry.time = t;
  entry.filler = 0;
  // The names come in as raw fixed-width bytes and may lack a terminator, which the string
  // functions used on them rely on.
  entry.TerminateTexts();
  *this = entry;
  return 0;
}

// ---- ProjectArray ---------------------------------------------------------------

ProjectArray::ProjectArray() {
  std::memset(defaultName, 0, sizeof defaultName);
  std::memset(reserved, 0, sizeof reserved);
}

// A number out of range yields slot 0 instead of null. The counts, searches and file loops here
// start at 1, so a change made through that fallback does not show up in them.
Project* ProjectArray::GetProject(int number) {
  return &projects[number >= 0 && number < kSlots ? number : 0];
}

Project const* ProjectArray::GetProject(int number) const {
  return &projects[number >= 0 && number < kSlots ? number : 0];
}

void ProjectArray::ResetSelected() {
  for (Project& p : projects) p.SelectedFlag(0);
}

void ProjectArray::ResetIndex() {
  for (Project& p : projects) p.OldIndex(0);
}

void ProjectArray::ResetAll() {
  for (Project& p : projects) p = Project();
  ResetSelected();
  ResetIndex();
}

// Counts selected slots whether or not they are defined.
int ProjectArray::SelectedCount() const {
  int count = 0;
  for (int n = 1; n <= kLastProject; n++)
    if (projects[n].SelectedFlag() != 0) count++;
  return count;
}

int ProjectArray::DefinedProjects() const {
  int count = 0;
  for (int n = 1; n <= kLastProject; n++)
    if (projects[n].IsDefined()) count++;
  return count;
}

// An empty list also gives 1, so the result alone does not prove that project 1 exists.
int ProjectArray::FirstDefinedProject() const {
  for (int n = 1; n <= kLastProject; n++)
    if (projects[n].IsDefined()) return n;
  return 1;
}

int ProjectArray::LastDefinedProject() const {
  for (int n = kLastProject; n >= 1; n--)
    if (projects[n].IsDefined()) return n;
  return 1;
}

// Returns 0 when no slot is free, unlike the searches for defined projects, which fall back to 1.
int ProjectArray::LastFreeProject() const {
  for (int n = kLastProject; n >= 1; n--)
    if (!projects[n].IsDefined()) return n;
  return 0;
}

int ProjectArray::NextFreeProject(int start) const {
  return NextFreeProject(start, ControllerPrefs());
}

int ProjectArray::NextFreeProject(int start, Prefs const* prefs) const {
  // With stop at kSlots the search runs from start to the last project and does not wrap. This
  // needs kSlots to be kLastProject + 1, as otherwise the stop would be stepped over.
  int stop = kSlots;
  int n = start;
  // A negative start asks for the automatic choice: from 1, or from the current project if the
  // preference is set. In the latter case the search goes round: with current project 5 it tries 5
  // to the last, then 1 to 4.
  if (start < 0) {
    n = 1;
    if (prefs != nullptr && prefs->NewProjectNumber() != 0) {
      n = prefs->CurProject();
      if (n < 1 || n > kLastProject) n = 1;
      stop = n;
    }
  } else if (n < 1 || n > kLastProject) {
    n = 1;  // there is no project 0 to hand out
  }
  for (;;) {
    if (!projects[n].IsDefined()) {
      // Linked units hold projects of their own: the number must be free on
      // every one, so the search goes on from the number they agree on.
      int const agreed = ControllerNextLinkedProject(n);
      // After the wrap, an agreed number at or past stop lies in the range already searched. With
      // stop 5, n = 2 and an agreed 6, nothing is left to try.
      if (agreed > kLastProject || (n < stop && agreed >= stop)) return 0;
      if (agreed > n) n = agreed;
      // The agreed number may be taken in this list, so it is tested again before it is handed
      // out.
      if (!projects[n].IsDefined()) return n;
    }
    int next = n + 1;
    // Stop is tested on both sides of the wrap: before it to catch kSlots, after it to catch a
    // stop of 1.
    if (next == stop) return 0;
    if (next > kLastProject) next = 1;
    if (next == stop) return 0;
    n = next;
  }
}

int ProjectArray::GroupCount(char const* base) const {
  int count = 0;
  for (int n = 1; n <= kLastProject; n++)
    if (projects[n].IsDefined() && projects[n].IsBaseName(base)) count++;
  return count;
}

// Gives 0 if no defined project has this base name; a lone project without a suffix gives 1.
int ProjectArray::MaxGroupVersion(char const* base) const {
  int version = 0;
  for (int n = 1; n <= kLastProject; n++) {
    Project const& p = projects[n];
    if (p.IsDefined() && p.IsBaseName(base) && p.Version() > version) version = p.Version();
  }
  return version;
}

void ProjectArray::DefaultName(char const* text) {
  NameCopy(defaultName, sizeof defaultName, text);
}

// Defined projects come before undefined ones, two undefined ones are equal, and otherwise the
// older stamp comes first.
int ProjectArray::CompareTimestamps(Project const* a, Project const* b) {
  bool const aDefined = a->IsDefined();
  bool const bDefined = b->IsDefined();
  if (!aDefined || !bDefined) return aDefined == bDefined ? 0 : (aDefined ? -1 : 1);
  if (a->Time() < b->Time()) return -1;
  if (a->Time() > b->Time()) return 1;
  return 0;
}

// Named projects come before unnamed ones, with leading blanks ignored. Differing names are
// ordered by base part and then by version as a number; identical or missing names fall back to
// the time stamps.
int ProjectArray::CompareProjects(Project const* a, Project const* b) {
  char const* na = SkipSpace(a->Name());
  char const* nb = SkipSpace(b->Name());
  if (*na != 0 && *nb == 0) return -1;
  if (*na == 0 && *nb != 0) return 1;
  if (*na != 0 && std::strcmp(na, nb) != 0) {
    int const byName = std::strncmp(na, nb, Project::kBaseNameLength);
    if (byName != 0) return byName;
    return a->Version() - b->Version();
  }
  return CompareTimestamps(a, b);
}

int ProjectArray::_CompareProjects(void const* a, void const* b) {
  return CompareProjects(static_cast<Project const*>(a), static_cast<Project const*>(b));
}

void ProjectArray::Renumber() {
  // Sorting brings the versions of one name together in rising order, which the loop below relies
  // on. It moves whole records, so a project's number can change and numbers held elsewhere may
  // then mean another project. Slot 0 stays out of it.
  std::qsort(&projects[1], kLastProject, sizeof(Project), _CompareProjects);
  int n = 1;
  while (n <= kLastProject) {
    Project const& p = projects[n];
    if (!p.IsDefined() || !p.IsNamed()) {
      n++;
      continue;
    }
    char base[Project::kBaseNameLength + 1];
    p.GetBaseName(base);
    int const count = GroupCount(base);
    // Closes gaps in a group: versions 1, 3 and 7 become 1, 2 and 3. A single project is touched
    // only if its version is above 1, so a lone "V-4" loses its suffix.
    if (count > 1 || MaxGroupVersion(base) > 1) {
      for (int i = 0; i < count && n + i <= kLastProject; i++) {
        Project& member = projects[n + i];
        if (member.Version() != i + 1) member.Version(i + 1);
      }
      // Skips the whole group just numbered; the fallback to 1 keeps the loop moving whatever the
      // count.
      n += count > 0 ? count : 1;
    } else {
      n++;
    }
  }
}

// Fills only slots that are undefined here, each from the same number in the other list, so
// existing projects win. A negative drive copies entries unchanged; otherwise the name gets a
// drive letter, drive 2 turning "SONG" into "C:SONG".
void ProjectArray::Merge(ProjectArray const* other, int drive) {
  if (other == nullptr) return;
  for (int n = 1; n <= kLastProject; n++) {
    Project const& theirs = other->projects[n];
    if (projects[n].IsDefined() || !theirs.IsDefined()) continue;
    Project& copy = projects[n];
    copy = theirs;
    if (drive < 0) continue;
    char base[Project::kBaseNameLength + 1];
    if (theirs.IsNamed()) {
      theirs.GetBaseName(base);
    } else {
      std::snprintf(base, sizeof base, "UNTITLED");
    }
    char text[Project::kNameSize + 8];
    std::snprintf(text, sizeof text, "%c:%s", 'A' + drive, base);
    copy.Name(text, theirs.Reel(), theirs.ReelVersion());
    // Must follow Name(), which rewrites the whole field; the base name taken above no longer
    // carries the suffix.
    if (theirs.Version() > 1) copy.Version(theirs.Version());
  }
}

void ProjectArray::Dump(char const* prefix) const {
  Printf("%sDumping %d defined projects", prefix != nullptr ? prefix : "", DefinedProjects());
  Printf("==========================");
  for (int n = 1; n <= kLastProject; n++) {
    Project const& p = projects[n];
    // An undefined slot is still listed if it has a name or is selected, so leftovers show up in
    // the dump.
    if (!p.IsDefined() && !p.IsNamed() && p.SelectedFlag() == 0) continue;
    Printf("PROJ %03d: '%-16s' TIME=%08lxH%s", n, p.Name(), p.Time(),
           p.SelectedFlag() != 0 ? " SELECTED" : "");
  }
}

// Writes every slot from 1 up, defined or not, so position in the stream gives the project number.
// No count is stored, and the first failure ends the loop.
int ProjectArray::Export(FileStream* stream) const {
  for (int n = 1; n <= kLastProject; n++) {
    int const status = projects[n].Export(stream);
    if (status != 0) return status;
  }
  return 0;
}

int ProjectArray::Write(FileStream* stream) const {
  for (int n = 1; n <= kLastProject; n++) {
    int const status = projects[n].Write(stream);
    if (status != 0) return status;
  }
  return 0;
}

int ProjectArray::Import(FileStream* stream, int count) { return ReadEntries(stream, count, true); }

int ProjectArray::Read(FileStream* stream, int count) { return ReadEntries(stream, count, false); }

// Shared by both forms; text selects Import over Read for each entry. The default name, selections
// and old indexes are cleared before anything is read, so they are gone even if the first entry
// fails.
int ProjectArray::ReadEntries(FileStream* stream, int count, bool text) {
  std::memset(defaultName, 0, sizeof defaultName);
  ResetSelected();
  ResetIndex();
  // count includes slot 0: a count of 100 reads projects 1 to 99. Zero, negative or too large a
  // count means the full list.
  int const limit = count > 0 && count < kSlots ? count : kSlots;
  unsigned long newest = 0;
  bool first = true;
  for (int n = 1; n < limit; n++) {
    int const status = text ? projects[n].Import(stream) : projects[n].Read(stream);
    // A short list is accepted: the entries read so far stay, later slots keep what they held, and
    // the result is success. Any other error is passed on, also with the earlier entries already
    // replaced.
    if (status == ERR_END_OF_FILE) {
      Printf(text ? "IMPORT PROJECTS: Only %d projects found!"
                  : "READ PROJECTS: Only %d projects found!",
             n - 1);
      return 0;
    }
    if (status != 0) return status;
    // The most recently stamped project names the list.
    if (first || projects[n].Time() > newest) {
      first = false;
      newest = projects[n].Time();
      std::memcpy(defaultName, projects[n].Name(), sizeof defaultName);
    }
  }
  return 0;
}

// ---- FlatArray ------------------------------------------------------------------

FlatArray::FlatArray() {
  std::memset(names, 0, sizeof names);
  // The zeroing above also covers the last byte of each entry, which FlatName() never writes.
  for (int n = 0; n < kSlots; n++) FlatName(n, "");
}

// A number out of range is ignored here, while the getter answers it with slot 0. A null text
// stores an empty name.
void FlatArray::FlatName(int number, char const* text) {
  if (number < 0 || number >= kSlots) return;
  char* field = names[number];
  int const width = kEntrySize - 1;
  std::memset(field, ' ', width);
  size_t const n = text != nullptr ? strnlen(text, width - 1) : 0;
  if (n > 0) std::memcpy(field, text, n);
  field[n] = 0;
  // Turns the blank fill behind the terminator into zeros and stops at the terminator, so blanks
  // that end the text itself are kept.
  for (int i = width - 1; i >= 0 && field[i] == ' '; i--) field[i] = 0;
}

char const* FlatArray::FlatName(int number) const {
  return names[number >= 0 && number < kSlots ? number : 0];
}

int FlatArray::WriteNames(FileStream* stream) const {
  int status = stream->WriteHeader("FlatArray");
  char key[20];
  for (int n = 1; status == 0 && n < kSlots; n++) {
    // The slot number is part of the key, so slot 7 is stored as "FlatName007"; ReadNames must
    // build the same keys.
    std::snprintf(key, sizeof key, "FlatName%03d", n);
    status = stream->Write(names[n], key);
  }
  return status;
}

int FlatArray::ReadNames(FileStream* stream) {
  int status = stream->ReadHeader("FlatArray");
  char key[20];
  for (int n = 1; status == 0 && n < kSlots; n++) {
    std::snprintf(key, sizeof key, "FlatName%03d", n);
    char text[kEntrySize] = {};
    status = stream->Read(text, kEntrySize, key, "", 0);
    // Copied only after a good read, so a failing entry keeps its old name while those before it
    // are already replaced. Here the end of the file gets no special treatment, unlike in the
    // project list.
    if (status == 0) std::memcpy(names[n], text, kEntrySize);
  }
  return status;
}

// Both pairs of calls share one keyed layout, so a change to WriteNames or ReadNames affects the
// text and the binary form alike.
int FlatArray::Export(FileStream* stream) const { return WriteNames(stream); }
int FlatArray::Import(FileStream* stream) { return ReadNames(stream); }
int FlatArray::Write(FileStream* stream) const { return WriteNames(stream); }
int FlatArray::Read(FileStream* stream) { return ReadNames(stream); }
