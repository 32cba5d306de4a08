// The plain-text documents written for the user: one per project (its
// settings, general notes, track notes and locate points) and one per audio
// disk (the drive, its use, the project list and the files), and the notes
// themselves as the network link edits them.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "engine/QD6.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "model/System.h"
#include "platform/kernel/Errors.h"
#include "control/ControlShared.h"

// Writes the project and disk documents and changes the notes held in songs. ReadSettings gathers
// the settings once for both the document and the network header. A document is opened by
// OpenNotes and written through NotesFile, which keeps the first failure until Close reports it.
// The disk document walks the volume with ListFolder, while FileRanges folds numbered audio files
// into runs. A changed note goes through SetNote, which works on the current song or on another
// project loaded into the temporary song.
extern int32_t MORVU_majorVer;
extern int32_t MORVU_minorVer;
extern int32_t MORVU_buildVer;
// The build type belongs to the application shell; until it provides it
// the build reads as a development build.
__attribute__((weak)) int32_t MORVU_buildType = 0;

namespace {

// VersionLine leaves out the build number only for this build type.
constexpr int kReleaseBuild = 5;
constexpr char const* kUserFolder = "\\USER";
constexpr char const* kInfoFolder = "Project Info Files";
constexpr char const* kDiskInfoFolder = "Disk Info File";
constexpr char const* kWebAddress = "www.rarudidedu.com";

// The result has to fit 63 characters; the longest format used here needs about 20.
std::string DateText(tm const& t, char const* format) {
  char text[64] = {};
  std::strftime(text, sizeof text, format, &t);
  return text;
}

std::string Today(char const* format = "%b-%d-%Y") {
  tm now{};
  RTXTime::GetCurrentTime(&now);
  return DateText(now, format);
}

// The entry's time is in packed DOS form. The entry must not be null, which the callers check
// first.
std::string ProjectDate(Project const* entry) {
  tm t{};
  RTXTime::DOS2Time(entry->Time(), &t);
  return DateText(t, "%b-%d-%Y");
}

// Null gives an empty string. Only blanks are cut, not tabs or other white space.
std::string TrimRight(char const* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The match is exact and the text is in kHz: 44056 gives "44.056", while 44101 gives "unknown".
// The texts are static, so Settings can keep the bare pointer.
char const* RateName(long rate) {
  struct Name {
    long rate;
    char const* text;
  };
  static Name const kNames[] = {
      {32000, "32"},       {44056, "44.056"},   {44100, "44.1"},   {47952, "47.952"},
      {48000, "48"},       {64000, "64"},       {88112, "88.112"}, {88200, "88.2"},
      {95904, "95.904"},   {96000, "96"},       {128000, "128"},   {176224, "176.224"},
      {176400, "176.400"}, {191808, "191.808"}, {192000, "192"},
  };
  for (Name const& n : kNames)
    if (n.rate == rate) return n.text;
  return "unknown";
}

// The song's code is the index into the table, so the order of the names must not change: 3 is
// "29.97 Drop", and 7 or a negative code is "unknown".
char const* SmpteRateName(int code) {
  static char const* const kNames[] = {"24",      "25", "29.97", "29.97 Drop",
                                       "30 Drop", "30", "23.976"};
  return code >= 0 && code < 7 ? kNames[code] : "unknown";
}

// The project's settings as both the document and the network header show
// them.
struct Settings {
  std::string name;
  std::string start;
  std::string date;
  int bits = 16;
  char const* rate = "unknown";
  char const* smpte = "unknown";
  std::string offset;
  std::string variSpeed;
};

// Trailing blanks and NULs cut, "UNTITLED" for nothing left.
std::string ProjectName(Project const* entry) {
  char name[Project::kNameSize + 1] = {};
  std::snprintf(name, sizeof name, "%s", entry->Name());
  std::string s = TrimRight(name);
  return s.empty() ? "UNTITLED" : s;
}

// Without a counter the text is empty, and the document's line then shows its heading alone.
std::string Position(SampleCounter* counter, SampleNumber sample) {
  if (counter == nullptr) return "";
  char text[SampleCounter::kTextSize] = {};
  counter->Format(text, sample, 1, 0);
  return text;
}

// Name and date come from the project's entry, everything else from the song, so the caller must
// pass the song that belongs to n, and not null. An undefined entry reads as "UNUSED" with a blank
// date, but the song's values are still filled in.
Settings ReadSettings(Controller const* c, int n, Song* song) {
  Settings s;
  Project const* entry = c->System()->Projects()->GetProject(n);
  bool const defined = entry != nullptr && entry->IsDefined();
  s.name = !defined ? "UNUSED" : ProjectName(entry);
  // The counter in use is preferred, with counter 0 to fall back on.
  SampleCounter* const counter = c->Counter() != nullptr ? c->Counter() : c->Counter(0);
  s.start = Position(counter, song->StartTime().Unbias());
  s.date = defined ? ProjectDate(entry) : "       ";
  // Format 2 is 24 bits; every other value is shown as 16.
  s.bits = song->AudioFormat() == 2 ? 24 : 16;
  s.rate = RateName(song->SampleRate());
  s.smpte = SmpteRateName(song->SmpteRate());
  s.offset = Position(counter, song->SyncOffset());
  // The factor is in hundredths of a percent: 150 is shown as 1.50%, and 0 as normal speed.
  s.variSpeed = song->VariSpeedFactor() == 0
                    ? std::string("Vari-Speed: Normal")
                    : Format("Vari-Speed: %.2f%%", song->VariSpeedFactor() / 100.0);
  return s;
}

// One document being written: the first failing write ends the writing
// and is the result.
class NotesFile {
 public:
  NotesFile(FileVolume* volume, FileBuffer* buffer) : volume(volume), buffer(buffer) {}
  // Loops test this to stop early; a Line after a failure does nothing, so single calls need no
  // test.
  bool Ok() const { return status == 0; }
  void Line(std::string const& text) {
    if (status != 0) return;
    std::string const line = text + "\n";
    int written = 0;
    status = buffer->Write(line.data(), static_cast<int>(line.size()), &written);
    // A write that reports success but stores fewer bytes than asked, as a full disk may cause,
    // counts as a failure.
    if (status == 0 && written != static_cast<int>(line.size())) status = ERR_FILE_WRITE;
  }
  // There is no destructor to do this, so every path after a successful OpenNotes must end here,
  // once. The file is closed even after a failed write, and the write's error takes precedence
  // over the close's.
  int Close() {
    int const closed = volume->FileClose(buffer);
    // A buffer whose close failed is still ours.
    if (closed != 0) delete buffer;
    buffer = nullptr;
    return status != 0 ? status : closed;
  }

 private:
  FileVolume* volume;
  FileBuffer* buffer;
  int status = 0;
};

// Opens the document's file for writing; logs and answers the status.
int OpenNotes(char const* path, bool viaNetwork, FileVolume** volume, FileBuffer** buffer,
              bool logNoVolume) {
  char const* rest = nullptr;
  *volume = theFileSystem != nullptr && path != nullptr
                ? theFileSystem->GetVolume(path, &rest, true)
                : nullptr;
  // A null path has already led to a null volume; the empty string is only there for the log line.
  if (path == nullptr) path = "";
  if (*volume == nullptr) {
    if (logNoVolume)
      Printf("Can't open notes file: %s Err %d [%s]", path, ERR_NO_VOLUME,
             ErrorText(ERR_NO_VOLUME));
    return ERR_NO_VOLUME;
  }
  // Network mode is used only when the caller asks for it and the volume really is a network
  // drive.
  bool const network = viaNetwork && FileSystem::IsNetworkDrive((*volume)->VolumeID());
  *buffer = nullptr;
  int const status = (*volume)->FileOpen(buffer, rest, 1, true, network);
  if (status != 0 || *buffer == nullptr) {
    // An open that reports success without giving a buffer is turned into an error, so that 0
    // guarantees the caller a usable buffer.
    int const code = status != 0 ? status : ERR_FILE_OPEN;
    Printf("Can't open notes file: %X:%s Err %d [%s]", static_cast<unsigned>((*volume)->VolumeID()),
           rest, code, ErrorText(code));
    return code;
  }
  return 0;
}

std::string VersionLine() {
  // The version stamp keeps no development number: it reads as 0.
  int const development = 0;
  // A release build whose build number is 0 shows major and minor only. Otherwise the build number
  // and a 'd' follow, then three blanks, since development is 0.
  if (MORVU_buildType == kReleaseBuild && MORVU_buildVer == 0 && development == 0)
    return Format("Software Version: %2d.%02d", static_cast<int>(MORVU_majorVer),
                  static_cast<int>(MORVU_minorVer));
  std::string const dev = development != 0 ? Format("/%02d", development) : "   ";
  return Format("Software Version: %d.%02d.%02d%c%s", static_cast<int>(MORVU_majorVer),
                static_cast<int>(MORVU_minorVer), static_cast<int>(MORVU_buildVer), 'd',
                dev.c_str());
}

// "000,001,234,567"
std::string SampleGroups(long long sample) {
  // Negative positions are shown as 0. The top group wraps at 1000, so 1,234,567,890,123 comes out
  // as 234,567,890,123.
  unsigned long long const v = sample < 0 ? 0 : static_cast<unsigned long long>(sample);
  return Format("%03d,%03d,%03d,%03d", static_cast<int>(v / 1000000000ULL % 1000),
                static_cast<int>(v / 1000000ULL % 1000), static_cast<int>(v / 1000ULL % 1000),
                static_cast<int>(v % 1000));
}

// The disk document's run of consecutive audio files.
class FileRanges {
 public:
  // The run is held back until it ends, so Close must come before any other line is written to the
  // document, and once more after the last file.
  explicit FileRanges(NotesFile* file) : file(file) {}
  void Audio(unsigned long number, std::string const& ext) {
    // A run grows only by the next number with the same extension. Files 1e, 1f and 20 of one
    // extension become the single line "0000001e - 00000020"; a gap, a repeated number or another
    // extension starts a new run.
    if (open && number == last + 1 && ext == extension) {
      last = number;
      return;
    }
    Close();
    open = true;
    first = last = number;
    extension = ext;
  }
  // Calling this with no run open does nothing, so callers need not know whether one is pending.
  void Close() {
    if (!open) return;
    open = false;
    if (first == last)
      file->Line(Format("     %08lx%s", first, extension.c_str()));
    else
      file->Line(Format("     %08lx - %08lx%s", first, last, extension.c_str()));
  }

 private:
  NotesFile* file;
  bool open = false;
  unsigned long first = 0;
  unsigned long last = 0;
  std::string extension;
};

// A name whose part before the full stop is all hexadecimal digits.
bool HexName(std::string const& name, unsigned long* number, std::string* ext) {
  // Without a full stop, find gives npos, the whole name is the base and the extension stays
  // empty.
  size_t const dot = name.find('.');
  std::string const base = name.substr(0, dot);
  // Eight hexadecimal digits are the most that fit a 32-bit unsigned long, so the conversion below
  // cannot overflow.
  if (base.empty() || base.size() > 8) return false;
  for (char ch : base)
    if (std::isxdigit(static_cast<unsigned char>(ch)) == 0) return false;
  *number = std::strtoul(base.c_str(), nullptr, 16);
  *ext = dot == std::string::npos ? "" : name.substr(dot);
  // Number and extension are set only on this path; after false they are as the caller left them.
  return true;
}

// Every folder and file below the folder, in directory order, folders
// before their contents.
void ListFolder(FileVolume* volume, std::string const& folder, NotesFile* file,
                FileRanges* ranges) {
  DirMatch match;
  // An empty folder stands for the root, giving "\*.*"; for "/AUDIO" the pattern is "/AUDIO\*.*".
  std::string const pattern = (folder.empty() ? std::string("\\") : folder + "\\") + "*.*";
  // A folder that cannot be searched is passed over without an error; its own line is already in
  // the document.
  if (volume->InitFindFirst(&match, pattern.c_str(), 0) != 0) return;
  // The names are collected first, so this folder's search has run to its end before a subfolder's
  // begins. The two vectors run in step, with one entry each per name.
  std::vector<std::string> entries;
  std::vector<bool> folders;
  for (DirEntry* e = match.FindFirst(0); e != nullptr; e = match.FindNext(0)) {
    // On FAT disks the parts of a long name take directory entries of their own, and attribute
    // 0x08 marks the volume label; neither is a file to list.
    if (e->IsLongFilename() || (e->Attributes() & 0x08) != 0) continue;
    char shortName[16] = {};
    char longName[260] = {};
    match.GetFileName(shortName, longName);
    // These two lead back to the folder itself and its parent, and following them would recurse
    // without end.
    if (std::strcmp(longName, ".") == 0 || std::strcmp(longName, "..") == 0) continue;
    entries.emplace_back(longName[0] != 0 ? longName : shortName);
    folders.push_back(e->IsSubdir());
  }
  // Runs are formed only directly in the root's AUDIO folder. The comparison is case-sensitive,
  // and a hexadecimal name elsewhere is listed in full.
  bool const audio = folder == "/AUDIO";
  for (size_t i = 0; i < entries.size() && file->Ok(); i++) {
    std::string const path = folder + "/" + entries[i];
    unsigned long number = 0;
    std::string ext;
    if (folders[i]) {
      // The pending run is written before the folder's line, or its files would appear below a
      // folder they are not in.
      ranges->Close();
      file->Line(path + "/");
      ListFolder(volume, path, file, ranges);
    } else if (audio && HexName(entries[i], &number, &ext)) {
      ranges->Audio(number, ext);
    } else {
      ranges->Close();
      file->Line(path);
    }
  }
}

}  // namespace

// Builds a document name from project name, track range and number: SONG as project 7 with tracks
// 1 to 24 gives SONG_01-24_P007. The text must have room for kNotesNameSize characters.
void Controller::ProjNotesName(char* text, int n, ::Song* song) const {
  Project const* entry = theSystem->Projects()->GetProject(n);
  char name[Project::kNameSize + 1] = {};
  if (entry != nullptr) std::snprintf(name, sizeof name, "%s", entry->Name());
  // Only the first 16 characters go into the name.
  name[16] = 0;
  std::string base = TrimRight(name);
  FileSystem::ReplaceInvalidChars(base.data(), static_cast<int>(base.size()), '_');
  // Cuts the string at the first zero byte, should the replacement have left one inside its
  // length.
  base = base.c_str();
  if (base.empty()) base = "UNTITLED";
  // The link's first track counts from 0, the name from 1.
  int const first = morvuLinkFlag != 0 ? ControllerLink::Get().FirstTrack() + 1 : 1;
  long const rate = song != nullptr ? song->SampleRate() : 48000;
  // The number of tracks depends on the sample rate, and 48000 is assumed when there is no song.
  int const last = first + NumLogicalTracks(static_cast<int>(rate)) - 1;
  // From 100 on the underscore gives way to the third digit, so "_99" and "100" take the same
  // room.
  std::snprintf(text, kNotesNameSize, "%s%s%02d-%02d%sP%03d", base.c_str(), first < 100 ? "_" : "",
                first, last, last < 100 ? "_" : "", n);
}

// Packs the texts one after another into area, each with its closing zero, and answers how many
// there are. The reader needs that count, as nothing marks the end. The song must not be null
// here, unlike in DoMakeProjNotesDoc.
int Controller::GetProjNotesHeader(int n, ::Song* song, char* area, int size) const {
  RTXSemaphoreBlock const lock(FileSystem::SyncSem());
  Settings const s = ReadSettings(this, n, song);
  std::string const texts[] = {
      "Recording Map",
      "Date Created: " + Today(),
      Format("Project Number: %3d", n),
      Format("Project Name (Song Title): %-16s", s.name.c_str()),
      "Start Time: " + s.start,
      "Last Recording/Edit Date: " + s.date,
      Format("Bit Depth: %d", s.bits),
      Format("Sample Rate: %s Khz", s.rate),
      Format("SMPTE Rate: %s", s.smpte),
      "SMPTE Offset: " + s.offset,
      s.variSpeed,
  };
  int at = 0;
  int count = 0;
  for (std::string const& t : texts) {
    int const need = static_cast<int>(t.size()) + 1;
    // Stops at the first text that does not fit, so none is cut and the order holds. With 20
    // bytes, "Recording Map" takes 14 and the date line no longer fits, so the answer is 1.
    if (at + need > size) break;
    std::memcpy(area + at, t.c_str(), static_cast<size_t>(need));
    at += need;
    count++;
  }
  return count;
}

int Controller::DoMakeProjNotesDoc(char const* path, int n, ::Song* song, bool viaNetwork) {
  RTXSemaphoreBlock const lock(FileSystem::SyncSem());
  // Null stands for the current song, so n should then be the current project, as the name and
  // date are taken from entry n.
  if (song == nullptr) song = theSong;
  FileVolume* volume = nullptr;
  FileBuffer* buffer = nullptr;
  int status = OpenNotes(path, viaNetwork, &volume, &buffer, true);
  if (status != 0) return status;
  NotesFile file(volume, buffer);
  Settings const s = ReadSettings(this, n, song);
  file.Line("Project Notes");
  file.Line("Date Created: " + Today());
  file.Line("Vi Rarudidedu");
  file.Line(kWebAddress);
  file.Line(VersionLine());
  file.Line("");
  file.Line(Format("Project Number: %3d", n));
  file.Line(Format("Project Name (Song Title): %-16s", s.name.c_str()));
  file.Line("Start Time: " + s.start);
  file.Line("Last Recording/Edit Date: " + s.date);
  file.Line(Format("Bit Depth: %d", s.bits));
  file.Line(Format("Sample Rate: %s kHz", s.rate));
  file.Line(Format("SMPTE Rate: %s fps", s.smpte));
  file.Line("SMPTE Offset: " + s.offset);
  file.Line(s.variSpeed);
  // The tempo is shown only in display mode 1. It is stored as beats per ten minutes: 1200 is
  // written as 120.0 BPM.
  if (song->DisplayMode() == 1)
    file.Line(Format("MIDI Tempo: %.1f BPM   %d / %d", song->BeatsPerTenMinutes() / 10.0,
                     song->BeatsPerBar(), song->BeatsPerWholeNote()));

  file.Line("");
  file.Line("General Project Notes");
  file.Line("---------------------");
  int lastNote = -1;
  for (int i = 0; i < ::Song::kProjNoteLines; i++)
    if (song->ProjNotes(i)[0] != 0) lastNote = i;
  for (int i = 0; i <= lastNote; i++) file.Line(song->ProjNotes(i));

  file.Line("");
  file.Line(" #  Track Name        Notes");
  file.Line("--  ----------        -----");
  LogMask const tracks = ValidAudioTracks();
  int const linkFirst = morvuLinkFlag != 0 ? ControllerLink::Get().FirstTrack() : 0;
  for (int t = 0; t < BaseChannelMask::kTracks && file.Ok(); t++) {
    if (tracks.Track(t) == 0) continue;
    // Track numbers are shown from 1, moved up by the link: with a first track of 24, track 0
    // appears as 25.
    file.Line(Format("%2d  %-16s  %s", t + 1 + linkFirst, song->TrackName(t), song->TrackNotes(t)));
  }

  file.Line("");
  file.Line(" #  Locate Name    SMPTE Time     Sample Number");
  file.Line("--  -----------  --------------  ---------------");
  SampleCounter* const counter = Counter() != nullptr ? Counter() : Counter(0);
  for (int i = 0; i < song->NumPoints() && file.Ok(); i++) {
    LocatePoint const* p = song->SortedPoint(i);
    if (p == nullptr) continue;
    // Reserved points get their name from the song's fixed names instead of the point, and two
    // blanks in place of a number to keep the columns aligned.
    bool const reserved = ::Song::IsReservedName(p->ID()) != 0;
    std::string const id = reserved ? std::string("  ") : Format("%02d", p->ID());
    std::string const name = TrimRight(reserved ? ::Song::ReservedName(p->ID()) : p->Name());
    SampleNumber const at = p->SongOffset().Unbias();
    file.Line(Format("%s  %-11s  %s  %s", id.c_str(), name.c_str(), Position(counter, at).c_str(),
                     SampleGroups(at.Sample()).c_str()));
  }
  status = file.Close();
  Printf("MakeProjNotesDoc %s rc %d", path, status);
  return status;
}

int Controller::DoMakeDiskNotesDoc(char const* path, bool viaNetwork) {
  RTXSemaphoreBlock const lock(FileSystem::SyncSem());
  FileVolume* const save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  // The volume is looked up before anything is opened, and these cases return without a log line.
  if (save == nullptr || theFileSystem == nullptr || path == nullptr ||
      theFileSystem->GetVolume(path, nullptr, false) == nullptr)
    return ERR_NO_VOLUME;
  FileVolume* volume = nullptr;
  FileBuffer* buffer = nullptr;
  int status = OpenNotes(path, viaNetwork, &volume, &buffer, false);
  if (status != 0) return status;
  NotesFile file(volume, buffer);
  unsigned const id = static_cast<unsigned>(save->VolumeID());
  file.Line(Format("SCSI ID %X:   Disk Map Created: %s", id, Today("%b-%d-%Y %H:%M:%S").c_str()));
  file.Line("");
  std::string label;
  // If no device answers for this id, the drive's line is left out and the label below is empty;
  // the rest of the document is still written.
  if (SCSIDevice const* device = SCSI::Device(id)) {
    file.Line(Format("%s %s Rev %s   Serial # %s", device->Vendor(), device->Product(),
                     device->Revision(), device->Serial()));
    // Padded or cut to exactly 11 characters.
    label = Format("%-11.11s", device->VolumeLabel());
  }
  std::string const drive = Format("%c:", FileSystem::VolumeToLetter(static_cast<int>(id)));
  long long const capacity = theFileSystem->Capacity(drive.c_str());
  long long const freeBytes = theFileSystem->FreeBytes(drive.c_str());
  char capacityText[32] = {};
  char usedText[32] = {};
  char freeText[32] = {};
  FileSystem::SizeString(capacityText, capacity);
  FileSystem::SizeString(usedText, capacity - freeBytes);
  FileSystem::SizeString(freeText, freeBytes);
  file.Line(Format("%s (%dK clusters) %s capacity - %s used = %s available", label.c_str(),
                   static_cast<int>(save->BytesPerCluster() / 1024), capacityText, usedText,
                   freeText));

  file.Line("");
  file.Line("Projects");
  file.Line("--------");
  file.Line("  #  Name              Last Recording/Edit Date");
  file.Line("---  ----------------  ------------------------");
  for (int n = 1; n <= kProjects && file.Ok(); n++) {
    Project const* entry = theSystem->Projects()->GetProject(n);
    if (entry == nullptr || !entry->IsDefined()) continue;
    file.Line(Format("%3d  %-16s  %s", n, ProjectName(entry).c_str(), ProjectDate(entry).c_str()));
  }

  file.Line("");
  file.Line("Files");
  file.Line("-----");
  FileRanges ranges(&file);
  ListFolder(save, "", &file, &ranges);
  // No further line follows to end the last run, so it is written out here.
  ranges.Close();
  status = file.Close();
  Printf("MakeDiskNotesDoc %s rc %d", path, status);
  return status;
}

int Controller::DoMakeAllProjNotesDocs(LongOpBlock* longOp) {
  DoStop();
  // Held over the whole loop, because each project passes through the shared theTempSong, which
  // another load would replace.
  RTXSemaphoreBlock const lock(SongSem());
  Printf("Saving Project Notes...");
  FileVolume* const save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  if (save == nullptr || theFileSystem == nullptr) return ERR_NO_VOLUME;
  char const letter = FileSystem::VolumeToLetter(save->VolumeID());
  std::string const folder = Format("%c:%s/%s", letter, kUserFolder, kInfoFolder);
  // The folder holds only what this writes: it is made afresh.
  if (theFileSystem->IsFile(folder.c_str(), 0)) theFileSystem->RemoveDir(folder.c_str(), 1, false);
  // If the folder cannot be made the loop does not start, and this status is the result.
  int status = theFileSystem->CreateDir(folder.c_str(), 16, true);
  for (int n = 1; n <= kProjects && status == 0; n++) {
    Project const* entry = theSystem->Projects()->GetProject(n);
    if (entry == nullptr || !entry->IsDefined()) continue;
    char text[24];
    std::snprintf(text, sizeof text, " SAVE NOTES %03d ", n);
    LongOpText(longOp, text);
    // The first project that cannot be loaded or written ends the loop, and later ones get no
    // document.
    int const load = LoadProject(n, 0, nullptr, 0, 0);
    if (load != 0) {
      Printf("Can't load project %d Err %d [%s]", n, load, ErrorText(load));
      status = load;
      break;
    }
    char base[kNotesNameSize] = {};
    // Needs the loaded song, since its sample rate decides the track range in the name.
    ProjNotesName(base, n, theTempSong);
    ProjNotesFileName(base);
    std::string const path = folder + "/" + base + ".TXT";
    if (theFileSystem->IsFile(path.c_str(), 0)) theFileSystem->RemoveFile(path.c_str());
    ProjNotesFormat(0);
    status = DoMakeProjNotesDoc(path.c_str(), n, theTempSong, false);
    NewTempSong();
  }
  // Reached after a failure in the loop as well, so the file parameters are reset in either case.
  theQD6->SetFileParameters(0, 0);
  theQD6->UpdateVolumes();
  return status;
}

::Song* Controller::NotesSong(int n) {
  // SetNote already holds this semaphore when it calls here, so it must allow the same thread to
  // take it again. The pointer to the temporary song is good only until the next load, so a caller
  // has to keep its own hold while using it.
  RTXSemaphoreBlock const lock(SongSem());
  if (n == thePrefs->CurProject()) return theSong;
  return LoadProject(n, 0, nullptr, 1, 0) == 0 ? theTempSong : nullptr;
}

namespace {

// A note of another project is saved with it at once: the temporary song
// that holds it is replaced by the next load.
int SetNote(Controller* c, int n, void (::Song::*note)(int, char const*), int index,
            char const* text) {
  // Held from the choice of the song to the save, so that no other load can replace the temporary
  // song in between.
  RTXSemaphoreBlock const lock(SongSem());
  ::Song* const song = c->NotesSong(n);
  if (song == nullptr) return ERR_PROJECT_LOAD;
  (song->*note)(index, text != nullptr ? text : "");
  // The current song is only marked as changed and is written with the next save of the state.
  if (song == c->Song()) return c->DoDirtyState(0x01);
  return c->SaveProject(n, 0, 0);
}

}  // namespace

// A null text clears the line, as SetNote passes on an empty string. The setter overload is picked
// by SetNote's parameter type.
int Controller::DoProjNote(int n, int line, char const* text) {
  if (line < 0 || line >= ::Song::kProjNoteLines) return B_BAD_VALUE;
  return SetNote(this, n, &::Song::ProjNotes, line, text);
}

// The track counts from 0 and without the link's offset, unlike the number printed in the
// document.
int Controller::DoTrackNote(int n, int track, char const* text) {
  if (track < 0 || track >= BaseChannelMask::kTracks) return B_BAD_VALUE;
  return SetNote(this, n, &::Song::TrackNotes, track, text);
}

// ---- the disk document's name and its copies ----------------------------------------------

void Controller::DefaultDiskNotesFileName(int volumeId) {
  // These stand in when the id is negative or no device answers, giving the name DEVICE_XXX.
  char vendor[32] = "DEVICE";
  char serial[32] = "XXX";
  if (SCSIDevice const* device =
          volumeId >= 0 ? SCSI::Device(static_cast<unsigned>(volumeId)) : nullptr) {
    std::snprintf(vendor, sizeof vendor, "%s", device->Vendor());
    std::snprintf(serial, sizeof serial, "%s", device->Serial());
  }
  FileSystem::StripBlanks(vendor, static_cast<int>(std::strlen(vendor)));
  FileSystem::StripBlanks(serial, static_cast<int>(std::strlen(serial)));
  // The two sizes include a closing zero each, which leaves just enough room for the underscore
  // and one zero.
  char full[sizeof vendor + sizeof serial] = {};
  std::snprintf(full, sizeof full, "%s_%s", vendor, serial);
  char name[28] = {};
  // At most 27 characters are kept, so with long names the end of the serial number is lost.
  std::snprintf(name, sizeof name, "%.27s", full);
  DiskNotesFileName(name);
}

void Controller::DiskNotesHostPath(char* path, int size, char const* extension) const {
  // An empty path is the only sign of failure; callers test the first character before using it.
  path[0] = 0;
  if (theFileSystem == nullptr) return;
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char systemPath[2 * FileSystem::kPathSize] = {};
  if (theFileSystem->GetSystemPath(letter, root, systemPath, kDiskInfoFolder) != 0) return;
  std::snprintf(path, static_cast<size_t>(size), "%s:%s/%s/%s%s", letter, systemPath,
                kDiskInfoFolder, diskNotesFileName, extension);
}

// Gives the folder on the audio disk itself, where DiskNotesHostPath gives the place beside the
// system files.
void Controller::DiskNotesDiskFolder(char* path, int size, int volumeId) const {
  std::snprintf(path, static_cast<size_t>(size), "%c:%s/%s", FileSystem::VolumeToLetter(volumeId),
                kUserFolder, kDiskInfoFolder);
}
