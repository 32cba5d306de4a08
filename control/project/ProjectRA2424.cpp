// Building a native project from the tracks of an RA2424 project, which the
// track library has converted into one Broadcast-WAV file per track in a
// folder of the save volume. The files become native audio files by moving
// their directory entries into AUDIO: no audio is copied.
#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"

namespace {

// Both the table of taken tracks and the wrap-around of the track search use this size; T25 and
// above are not read as track numbers.
constexpr int kTracks = 24;
constexpr int kTrackNameChars = 16;

// What the import needs of a converted file's header.
struct ImportHeader {
  // The defaults matter: a file without a "bext" chunk keeps startSample 0. After a failed check
  // the fields may be partly filled, so they are to be used on status 0 alone.
  int sampleRate = 0;
  int bitsPerSample = 0;
  long long startSample = 0;  // the Broadcast-WAV time reference, unbiased
};

// The bytes are put together one by one, so neither alignment nor the processor's byte order
// matters: 44 AC 00 00 gives 44100. The top byte is widened before the shift, because a value of
// 0x80 or more would not fit an int.
unsigned long Le32(unsigned char const* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
}
unsigned Le16(unsigned char const* p) { return p[0] | (p[1] << 8); }

// A read can succeed and still deliver fewer bytes at the end of the file, so the count is checked
// along with the status.
bool ReadAll(FileBuffer* f, void* data, int length) {
  int got = 0;
  return f->Read(data, length, &got) == 0 && got == length;
}

// Walks the RIFF chunks of a WAV or Broadcast-WAV file up to its "data"
// chunk and checks the PCM format, with the import's status codes.
int ReadChunks(FileBuffer* f, ImportHeader* out) {
  unsigned char riff[12];
  if (!ReadAll(f, riff, 12)) return ERR_FILE_READ;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    Printf("no RIFF header");
    return ERR_NOT_WAVE_FILE;
  }
  unsigned long const riffLength = Le32(riff + 4);
  unsigned long at = 12;
  bool fmt = false;
  // The limit of 99 chunks ends the walk through a damaged file made of endless small chunks.
  for (int n = 0; n < 99; n++) {
    unsigned char head[8];
    // Each pass seeks to an absolute position, so it does not matter how much of the previous
    // chunk's body was read.
    if (f->Seek(at) < 0 || !ReadAll(f, head, 8)) return ERR_FILE_READ;
    unsigned long const length = Le32(head + 4);
    if (std::memcmp(head, "data", 4) == 0) {
      // Reaching "data" ends the walk, so the format must have been found by then; a "bext" chunk
      // placed after the audio is not seen either.
      if (!fmt) {
        Printf("no fmt header");
        return ERR_NOT_WAVE_FILE;
      }
      if (length == 0) {
        Printf("no data");
        return ERR_END_OF_FILE;
      }
      return 0;
    }
    // A zero length, or one beyond the whole RIFF length, means the position is no longer on a
    // real chunk header. The "data" chunk has returned before this test.
    if (length == 0 || length > riffLength) {
      Printf("%.4s chunk of length %lx is invalid", reinterpret_cast<char const*>(head), length);
      return ERR_FORMAT;
    }
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (length < 16) return ERR_BAD_HEADER_LEN;
      unsigned char b[16];
      if (!ReadAll(f, b, 16)) return ERR_FILE_READ;
      if (Le16(b) != 1) {
        Printf("Expecting PCM audio (code 1), found code %u", Le16(b));
        return ERR_NOT_PCM_AUDIO;
      }
      unsigned const channels = Le16(b + 2);
      if (channels == 0 || channels > 6) return ERR_EXCESS_CHANNELS;
      out->sampleRate = static_cast<int>(Le32(b + 4));
      out->bitsPerSample = static_cast<int>(Le16(b + 14));
      if (out->bitsPerSample <= 7) return ERR_BAD_BIT_DEPTH;
      if (out->sampleRate <= 2666) return ERR_BAD_SAMPLE_RATE;
      fmt = true;
    } else if (std::memcmp(head, "bext", 4) == 0) {
      // The time reference lies 338 bytes into the chunk and is 8 bytes long, so 346 bytes is the
      // least that can hold it.
      if (length <= 345) return ERR_BAD_HEADER_LEN;
      unsigned char t[8];
      if (f->Seek(at + 8 + 338) < 0 || !ReadAll(f, t, 8)) return ERR_FILE_READ;
      // The low word comes first. The high word is widened to 64 bits before its shift, so a high
      // word of 1 and a low word of 0 give 4294967296.
      out->startSample =
          static_cast<long long>(Le32(t) | (static_cast<uint64_t>(Le32(t + 4)) << 32));
    }
    // Chunks start on even positions: a body of 5 bytes moves the position by 8 + 5 + 1 = 14.
    at += 8 + length + (length & 1);
  }
  Printf("no data header");
  return ERR_NO_AUDIO_DATA;
}

int CheckFile(FileVolume* volume, std::string const& path, ImportHeader* out) {
  FileBuffer* f = nullptr;
  int status = volume->FileOpen(&f, path.c_str(), 0, true, false);
  if (status != 0 || f == nullptr) {
    Printf("Can't open file: %s Err %d [%s]", path.c_str(), status, ErrorText(status));
    // An open that reports success but hands back no buffer still has to count as an error, or the
    // caller would go on with an empty header.
    return status != 0 ? status : ERR_FILE_OPEN;
  }
  status = ReadChunks(f, out);
  // The buffer is deleted here when the close fails; after a successful close it must not be
  // touched again.
  if (volume->FileClose(f) != 0) delete f;
  return status;
}

// The folder's files, one at a time, with their names.
struct FolderSearch {
  // Start has to succeed before First, which uses the volume without a test, and First has to come
  // before Next. entry and match describe the current file and change with the next step.
  FileVolume* volume = nullptr;
  std::string folder;
  DirMatch match;
  DirEntry* entry = nullptr;
  char shortName[16] = {};
  char longName[256] = {};

  int Start(char const* path) {
    char const* rest = nullptr;
    volume = theFileSystem != nullptr ? theFileSystem->GetVolume(path, &rest, false) : nullptr;
    if (volume == nullptr) {
      Printf("No volume for %s", path);
      return ERR_NO_VOLUME;
    }
    // rest points to the part of the path behind the volume, and is copied because the search
    // outlives this call.
    folder = rest;
    return 0;
  }
  bool First() {
    if (volume->InitFindFirst(&match, (folder + "/*.*").c_str(), 0) != 0) return false;
    return Take(match.FindFirst(0));
  }
  bool Next() { return Take(match.FindNext(0)); }
  // Entries that are not normal files are passed over. The short name stands in when there is no
  // long one, so Path has a name to work with.
  bool Take(DirEntry* e) {
    while (e != nullptr && !e->IsNormal()) e = match.FindNext(0);
    entry = e;
    if (e == nullptr) return false;
    match.GetFileName(shortName, longName);
    if (longName[0] == 0) std::snprintf(longName, sizeof longName, "%s", shortName);
    return true;
  }
  std::string Path() const { return folder + "/" + longName; }
};

}  // namespace

int Controller::DoMakeRA2424Project(char const* path, char const* name, LongOpBlock* longOp) {
  RTXSemaphoreBlock const lock(SongSem());
  theQD6->UpdateVolumes();
  FolderSearch search;
  if (int const status = search.Start(path); status != 0) return status;

  int const n = theSystem->Projects()->NextFreeProject(-1);
  if (n == 0) return ERR_PROJECT_COUNT_MISMATCH;  // 11: no project number is free
  LongOpText(longOp, "  MAKE PROJECT  ");
  // The save comes before the number changes, so that the song still in memory goes under its own
  // project.
  DoSaveState(0);
  thePrefs->CurProject(n);
  LoadProject(n, 1, nullptr, 0, 0);
  RecallProjectSettings();

  Project* const entry = theSystem->Projects()->GetProject(n);
  // If the highest version in use for this name is 2, the new project gets 3. A result of 1 means
  // the name is new, and it is then used without a suffix.
  int const version = theSystem->Projects()->MaxGroupVersion(name) + 1;
  if (version > 1) {
    // The suffix stands after the base name: the name is blank-padded to it
    // so that the suffix is part of the shown name.
    char padded[Project::kNameSize];
    // Width and precision are the same, so a short name is padded and a long one is cut to the
    // base length; a null name becomes blanks.
    std::snprintf(padded, sizeof padded, "%-*.*s", Project::kBaseNameLength,
                  Project::kBaseNameLength, name != nullptr ? name : "");
    entry->Name(padded);
    entry->Version(version);
  } else {
    entry->Name(name);
  }
  theSong->Name(entry->Name());
  Printf("Making project %02d '%s'", n, entry->Name());

  if (search.First()) {
    ImportHeader header;
    int const status = CheckFile(search.volume, search.Path(), &header);
    if (status != 0) {
      Printf("Error %d: %s", status, ErrorText(status));
      return status;
    }
    // The first file sets the rate and format for the whole project; the others are not compared
    // with it. An empty folder leaves the song's settings as loaded.
    theSong->SampleRate(header.sampleRate);
    // 16-bit audio selects format 0, and other depths, 24 for example, select format 2.
    theSong->AudioFormat(header.bitsPerSample == 16 ? 0 : 2);
  }
  // The engine's file parameters are set after the song's format, because they are derived from
  // it.
  theQD6->SetFileParameters(0, 0);
  RecallProjectSettings();
  if (theGrafix != nullptr) theGrafix->ChangeNames();
  DoDirtyState(0x03);
  DoSaveState(0);
  return 0;
}

int Controller::DoInjectRA2424AudioFiles(char const* path, LongOpBlock* longOp) {
  RTXSemaphoreBlock const lock(SongSem());
  FolderSearch search;
  if (int const status = search.Start(path); status != 0) return status;
  // File sizes become samples in the song's audio format.
  theQD6->SetFileParameters(0, 0);
  // One flag per track keeps two files of this run off the same track. running starts at -1 so
  // that a first file without a number lands on track 1.
  bool taken[kTracks] = {};
  int running = -1;
  int status = 0;
  int const volumeID = search.volume->VolumeID();

  for (bool found = search.First(); found && status == 0; found = search.Next()) {
    std::string const longName = search.longName;
    std::string fileName = longName;
    if (size_t const dot = fileName.rfind('.'); dot != std::string::npos) fileName.resize(dot);
    int number = 0;
    std::string trackName;
    // Only T01 to T24 name a track; other names follow the previous file.
    if (std::sscanf(fileName.c_str(), "T%02d", &number) == 1 && number >= 1 && number <= kTracks) {
      // "T03 Bass.wav" loses its extension and gives number 3, name "Bass" and running 2. A plain
      // "T03" gives an empty name.
      trackName = fileName.size() > 4 ? fileName.substr(4) : "";
      running = number - 1;
    } else {
      trackName = fileName;
      // After T03, a file called "Vox.wav" is aimed at track 4 and keeps its whole name as the
      // track name.
      running++;
    }
    trackName.resize(std::min<size_t>(trackName.size(), kTrackNameChars));

    ImportHeader header;
    status = CheckFile(search.volume, search.Path(), &header);
    // The header is checked before the file is moved, so a file that cannot be used stays in its
    // folder and ends the import.
    if (status != 0) break;
    SampleNumber start = SampleNumber(header.startSample).Bias();

    FileID id;
    // made is a new, empty audio file whose directory entry receives the source's entry. The
    // object belongs to this loop and is deleted on each way out, after the last use of target.
    AudioFile* const made = theQD6->GetNewVolumeFile(volumeID, &id, 0, 0, 0, 0, SampleNumber(0));
    Directory* const audioDir = made != nullptr ? made->Dir() : nullptr;
    DirEntry* const target = made != nullptr ? made->Entry() : nullptr;
    status = target != nullptr ? audioDir->MoveAudioEntry(target, search.match.Dir(), search.entry)
                               : ERR_NO_MEMORY;
    if (status != 0) {
      Printf("Import error moving %s to AUDIO/%08lx.SND [%s]", longName.c_str(), id.ID(),
             ErrorText(status));
      delete made;
      break;
    }
    Printf("Moved %s to  AUDIO/%08lx.SND", longName.c_str(), id.ID());
    char native[16];
    std::snprintf(native, sizeof native, "%08lx.SND", id.ID());
    audioDir->NameEntry(target, native);
    // On a volume without header twins the moved entry keeps the source's
    // extension: it must read as an audio file.
    if (std::strncmp(target->Ext(), "SND", 3) != 0) {
      target->Ext("SND");
      audioDir->SetDirty(target);
    }

    int track = -1;
    // The search starts at the wanted track and wraps round: with running at 24 the first try is
    // track 1, and a taken track passes the file on to the next free one.
    for (int k = 0; k < kTracks && track < 0; k++) {
      int const t = ((running + k) % kTracks + kTracks) % kTracks;
      if (!taken[t]) track = t;
    }
    if (track < 0) {
      Printf("Track %d is taken:  skipping %s AKA %s", running + 1, native, longName.c_str());
      delete made;
      // With all 24 tracks taken the file has already moved to AUDIO but gets no region. status is
      // still 0, so the loop goes on to the next file.
      continue;
    }
    running = track;
    taken[track] = true;
    Printf("Track %d is %s AKA %s", track + 1, native, longName.c_str());
    theSong->TrackName(track, trackName.c_str());
    status = ImportFileEntry(target, track, &start, 0);
    delete made;
  }
  // This and the save below also run after an error, because files moved before it are already on
  // tracks of the song.
  search.volume->Update(1);

  DoDirtyState(0x01);
  DoSaveState(0);
  if (MORVU_grafixWaveFlag != 0) {
    // Old marks are cleared first, so that the marks MakeWaves finds are those of this song's
    // files.
    theQD6->ClearMarks();
    MarkAll(theSong, thePrefs->CurProject(), nullptr);
    theQD6->MakeWaves(longOp, 1);
    RefreshWaveforms();
  }
  // The engine plays the new regions whether or not waveforms are shown.
  ReCue();
  return status;
}
