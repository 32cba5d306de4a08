// Names of the folders and files the archiver and the flattening of tracks
// write: cleaned project and track names, track ranges, versions of a
// folder, and the preset file-name formats. They live with the controller,
// the lowest layer both callers stand on, which installs them as the
// archiver interface's name builders; what they read of projects, songs and
// preferences comes through the source the controller installs beside them.
#include "control/inc/ArchiverNames.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "RTXDebug.h"
#include "control/ControlShared.h"
#include "iface/Archiver.h"

namespace {

// What the controller installed for the names.
Archiver::NameSource const& Answers() { return Archiver::Names(); }

bool IsInvalid(char c) { return c != 0 && std::strchr("\"*/:<>?\\|", c) != nullptr; }

// Cut to width, trailing blanks removed, invalid characters (and blanks
// when asked) replaced by "_", trailing "_" dropped.
std::string Clean(char const* text, size_t width, bool blanks) {
  std::string s = text != nullptr ? std::string(text).substr(0, width) : std::string();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (char& c : s)
    if (IsInvalid(c) || (blanks && c == ' ')) c = '_';
  while (!s.empty() && s.back() == '_') s.pop_back();
  return s;
}

void Put(char* name, std::string const& text) {
  std::snprintf(name, Archiver::kNameBytes, "%s", text.c_str());
}

char const* ProjectName(int project) {
  return Answers().projectName != nullptr ? Answers().projectName(project) : "";
}

int FirstTrack() { return Answers().firstTrack != nullptr ? Answers().firstTrack() : 0; }

// The stamp of a start, with or without units, by the song's display mode.
std::string Stamp(Song* song, SampleNumber start, bool units) {
  int f[5] = {};
  int const mode = Answers().stampFields != nullptr ? Answers().stampFields(song, start, f) : 0;
  if (mode == 1)
    return units ? Format("%02dw%03db%02db%02dc", f[4], f[2], f[1], f[0])
                 : Format("%02d%03d%02d%02d", f[4], f[2], f[1], f[0]);
  if (mode == 2)
    return units ? Format("%02dw%04df%02df%02ds", f[4], f[2], f[1], f[0])
                 : Format("%02d%04d%02d%02d", f[4], f[2], f[1], f[0]);
  return units ? Format("%02dh%02dm%02ds%02df%02d", f[4], f[3], f[2], f[1], f[0])
               : Format("%02d%02d%02d%02d%02d", f[4], f[3], f[2], f[1], f[0]);
}

void StampText(char* out, Song* song, SampleNumber start, bool units) {
  if (out != nullptr) Put(out, Stamp(song, start, units));
}

void CleanText(char* out, char const* text, int width) {
  if (out != nullptr) Put(out, Clean(text, width > 0 ? static_cast<size_t>(width) : 0, false));
}

int DeviseDirName(Archiver& archiver, char* name, int project, Song* song, int kind) {
  if (name == nullptr) return 0;
  if (kind == 8) {
    std::string base = Clean(ProjectName(project), 22, true);
    if (base.empty()) base = "UNTITLED";
    Put(name, Format("P%03d_%s", project, base.c_str()));
    return 0;
  }
  if (kind == 3) {
    // Data-set folders: the number steps on by one more at every clash.
    int n = ((archiver.DataSetNumber() % 100) + 100) % 100;
    std::string candidate = Format("DSET%02d", n);
    for (int tries = 1; tries <= 99 && archiver.FolderExists(kind, candidate.c_str()); tries++) {
      n = (n + tries) % 100;
      candidate = Format("DSET%02d", n);
    }
    archiver.DataSetNumber(n);
    Put(name, candidate);
    return 0;
  }
  archiver.RefreshArchiveFolder();
  char const* archive =
      Answers().archiveFileName != nullptr ? Answers().archiveFileName() : nullptr;
  std::string base =
      Clean(archive != nullptr && archive[0] != 0 ? archive : ProjectName(project), 16, false);
  if (base.empty()) base = "UNTITLED";
  std::string plain;
  if (kind == 0) {
    plain = base + "_EXPORT";
  } else {
    int const first = FirstTrack() + 1;
    int const tracks = Answers().logicalTracks != nullptr ? Answers().logicalTracks(song) : 24;
    int const last = first + tracks - 1;
    char const* const word = kind == 7 ? "FLAT" : kind == 4 ? "MORVU" : "BWAV";
    plain = Format("%s%s%02d-%02d%s%s", base.c_str(), first <= 99 ? "_" : "", first, last,
                   last <= 99 ? "_" : "", word);
  }
  auto version = [&](int v) { return v == 1 ? plain : Format("%s%02d", plain.c_str(), v); };
  auto exists = [&](int v) { return archiver.FolderExists(kind, version(v).c_str()); };
  int existing = 0, highest = 0;
  for (int v = 1; v <= 99; v++) {
    if (!exists(v)) continue;
    existing++;
    highest = v;
  }
  if (existing >= 99) {
    Printf("99 versions of %s already on file!", plain.c_str());
    archiver.TooManyVersions();
    Put(name, plain);
    return 25;
  }
  for (int k = 1; k <= 99; k++) {
    int const v = (highest + k) % 100;
    if (v == 0 || exists(v)) continue;
    Put(name, version(v));
    return 0;
  }
  Put(name, plain);
  return 0;
}

int DeviseFileName(Archiver&, char* name, int project, Song* song, int track, SampleNumber start,
                   int index, bool archiveName) {
  if (name == nullptr) return 0;
  char const* archive = Answers().archiveFileName != nullptr ? Answers().archiveFileName() : "";
  if (archiveName) {
    std::string const a = archive != nullptr ? archive : "";
    if (index == 0)
      Put(name, a);
    else
      Put(name, Format("%s%1d%s", a.substr(0, a.size() > 4 ? a.size() - 4 : 0).c_str(), index + 1,
                       ".WAV"));
    return 0;
  }
  if (Answers().fileNameOption != nullptr && Answers().fileNameOption() == 1 &&
      Answers().templateName != nullptr &&
      Answers().templateName(name, project, song, track, start, index) != 0)
    return 0;
  int const display = track + FirstTrack();
  std::string trackName =
      Answers().trackName != nullptr && Answers().trackName(song, track) != nullptr
          ? Answers().trackName(song, track)
          : "";
  // A name that begins with its own track number drops it.
  std::string const upper = Format("T%02d-", display + 1), lower = Format("t%02d-", display + 1);
  if (trackName.compare(0, 4, upper) == 0 || trackName.compare(0, 4, lower) == 0)
    trackName.erase(0, 4);
  else if (trackName.compare(0, 3, upper.substr(0, 3)) == 0 ||
           trackName.compare(0, 3, lower.substr(0, 3)) == 0)
    trackName.erase(0, 3);
  trackName = Clean(trackName.c_str(), trackName.size(), false);
  std::string projectName = Clean(ProjectName(project), 64, false);
  if (projectName.empty()) projectName = "UNTITLED";
  std::string const prefix = Format("T%02d-", display + 1);
  auto stamped = [&](std::string const& n) {
    if (n.empty()) return prefix + Stamp(song, start, true) + ".WAV";
    if (n.size() <= 8) return prefix + n + "-" + Stamp(song, start, true) + ".WAV";
    return prefix + n.substr(0, 12) + "-" + Stamp(song, start, false) + ".WAV";
  };
  std::string const region = Format("%04d", index + 1);
  int const format = Answers().fileNameFormat != nullptr ? Answers().fileNameFormat() : 0;
  switch (format) {
    case 0: Put(name, prefix + region + ".WAV"); break;
    case 2: Put(name, stamped(projectName)); break;
    case 3:
      Put(name, trackName.empty() ? prefix + region + ".WAV"
                                  : prefix + region + "-" + trackName + ".WAV");
      break;
    case 4: Put(name, prefix + region + "-" + projectName + ".WAV"); break;
    case 5: Put(name, projectName + "-" + prefix + region + ".WAV"); break;
    default: Put(name, stamped(trackName)); break;
  }
  return 0;
}

}  // namespace

void InstallArchiverNameBuilders(bool on) {
  Archiver::NameBuilders builders;
  if (on) {
    builders.stampText = &StampText;
    builders.cleanText = &CleanText;
    builders.dirName = &DeviseDirName;
    builders.fileName = &DeviseFileName;
  }
  Archiver::Builders(builders);
}
