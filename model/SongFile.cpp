// The song on a record stream: record "Song", the three counter records,
// the locate points, 24 region lists, the undo section and the notes, the
// same fields in the same order in the text and the binary form.
#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "model/RegionList.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileStream.h"
#include "model/Song.h"

namespace {

// Formats into the caller's buffer and returns it, so a key can be built inside a Read or Write
// call; it holds until the next call on that buffer. The callers' 32 characters suffice even for a
// damaged entry number: "TrackNotesTrackLen-2147483648" is 29 characters plus its terminator.
char const* Key(char* buffer, size_t size, char const* format, int n) {
  std::snprintf(buffer, size, format, n);
  return buffer;
}

// The note texts of an area: the number of entries with text, and the
// "TotalLen" value that leads them (0 when none has text).
void NoteTotals(char const (*notes)[Song::kNoteSize], int entries, int* used, int* total) {
  *used = 0;
  *total = 0;
  // Each entry with text adds its length plus 9. Texts of 5 and 10 characters give 14 + 19, and
  // the closing 4 makes the total 37, with 2 entries used.
  for (int n = 0; n < entries; n++) {
    // strnlen stops at the end of the slot, so an entry without a terminator cannot run on into
    // the next one.
    int const length = static_cast<int>(strnlen(notes[n], Song::kNoteSize));
    if (length == 0) continue;
    ++*used;
    *total += length + 1 + 8;
  }
  // Added only when there is text, so the total is 0 exactly when no entry is used. Both
  // WriteNoteArea and ReadNotes decide by that 0 whether a count follows.
  if (*used > 0) *total += 4;
}

// The keys of a notes area: its totals, then each entry's number, and the
// formats (of the entry's number) of its length and text.
struct NoteKeys {
  char const* total;
  char const* used;
  char const* number;
  char const* length;
  char const* text;
};

// A notes area: its totals, then the entries with text (none when no entry
// has text).
int WriteNoteArea(FileStream* stream, char const (*notes)[Song::kNoteSize], int entries,
                  NoteKeys const& keys) {
  char key[32];
  int used = 0;
  int total = 0;
  NoteTotals(notes, entries, &used, &total);
  // The total is filed even when it is 0, because the reader needs it to know that the area ends
  // there.
  int status = stream->Write(total, keys.total);
  if (status == 0 && total != 0) {
    status = stream->Write(used, keys.used);
    for (int n = 0; status == 0 && n < entries; n++) {
      int const length = static_cast<int>(strnlen(notes[n], Song::kNoteSize));
      if (length == 0) continue;
      // Entries are numbered from 1 in the file, as ReadNumberedNotes takes 0 to mean that no
      // length or text follows. The text at index 0 is filed under number 1, with keys ending in
      // 01.
      status = stream->Write(n + 1, keys.number);
      if (status == 0) status = stream->Write(length, Key(key, sizeof key, keys.length, n + 1));
      if (status == 0) status = stream->Write(notes[n], Key(key, sizeof key, keys.text, n + 1));
    }
  }
  return status;
}

// The numbered notes of an area after its count: per entry its number (a key
// that repeats, indexed in the text form), its length and its text. A number
// outside 1 to size is read into scratch and dropped.
int ReadNumberedNotes(FileStream* stream, bool text, int entries, char (*notes)[Song::kNoteSize],
                      int size, char const* numberKey, char const* lengthKey, char const* noteKey) {
  char key[32];
  int status = 0;
  // Clears the whole area first, since the file names just the entries with text; without this,
  // older notes would stay between the ones read.
  std::memset(notes, 0, sizeof notes[0] * static_cast<size_t>(size));
  for (int k = 0; status == 0 && k < entries; k++) {
    unsigned long n = 0;
    int length = 0;
    status = stream->Read(&n, numberKey, 0UL, text ? k : 0);
    if (status != 0 || n == 0) continue;
    // Narrowing through 32 bits turns a number such as 0xFFFFFFFF into -1, which then fails the
    // range test below instead of indexing far outside the notes.
    int const entry = static_cast<int>(static_cast<int32_t>(n));
    status = stream->Read(&length, Key(key, sizeof key, lengthKey, entry), 0);
    if (status != 0 || length == 0) continue;
    char scratch[Song::kNoteSize];
    // A text with a number out of range is still read, into scratch, so that the stream stands at
    // the next entry afterwards.
    char* into = entry >= 1 && entry <= size ? notes[entry - 1] : scratch;
    // The filed length excludes the terminator, so one is added: 10 gives a width of 11. A
    // negative length, or one of kNoteSize or more, is held to kNoteSize, the size of both the
    // slot and scratch.
    int const width = length < 0 || length >= Song::kNoteSize ? Song::kNoteSize : length + 1;
    status = stream->Read(into, width, Key(key, sizeof key, noteKey, entry), "", 0);
  }
  return status;
}

}  // namespace

// ---- writing -----------------------------------------------------------------------

int Song::Export(FileStream* stream, int count, int first, int tracks, int most) const {
  // With tracks at 0 the track names are still written, but slips go out as 0 and the region lists
  // as blank ones. The limit in most is handed on to ExportUndo.
  return WriteSong(stream, count, first, tracks, most, true);
}

// The binary form takes no choices: slips and region lists of the range are included, and the undo
// levels go through WriteUndo, which is given no limit.
int Song::Write(FileStream* stream, int count, int first) const {
  return WriteSong(stream, count, first, 1, kUndoLevels, false);
}

// Writes the record for both forms. The status is carried from step to step, so after a failure
// the remaining fields are skipped and the first error is returned. Any field added, moved or
// changed in type here needs the same change in ReadSong and its helpers.
int Song::WriteSong(FileStream* stream, int count, int first, int tracks, int most,
                    bool text) const {
  // Tested before anything reaches the stream; the loops below index tracks as first + i and rely
  // on this test alone.
  if (!IsFileRange(count, first)) return ERR_BAD_TRACK_RANGE;
  char key[32];
  // The file holds the unbiased start time; ReadSongFields applies Bias to it again after reading.
  SampleNumber const start = startTime.Unbias();
  int status = stream->WriteHeader("Song");
  if (status == 0) status = stream->Write(name, "SongName");
  if (status == 0) status = stream->Write(reel, "ReelName");
  if (status == 0) status = stream->Write(version, "VersionName");
  if (status == 0) status = stream->Write(&start, "StartTime");
  if (status == 0) status = stream->Write(&syncOffset, "SyncOffset");
  // The order of this table is the order in the file, and the table in ReadSongFields has to list
  // the same keys in the same order.
  struct {
    int32_t value;
    char const* key;
  } const settings[] = {
      {syncSignFlag, "SyncSignFlag"},
      {sampleRate, "SampleRate"},
      {slaveSync, "SlaveSync"},
      {posSource, "PosSource"},
      {smpteRate, "SMPTERate"},
      {videoRef, "VideoRef"},
      {smpteLockSpeed, "SMPTELockSpeed"},
      {freewheelFrames, "FreewheelFrames"},
      {variSpeedFlag, "VariSpeedFlag"},
      {variSpeedFactor, "VariSpeedFactor"},
      {preRollFlag, "PreRollFlag"},
      {preRoll, "PreRoll"},
      {postRoll, "PostRoll"},
      {biphaseRate, "BiphaseRate"},
      {biphaseBus, "BiphaseBus"},
      {audioFormat, "AudioFormat"},
      {displayMode, "DisplayMode"},
      {startMarkOffset, "StartMarkOffset"},
      {endCount, "EndCount"},
      {undoFormat, "UndoFormat"},
  };
  for (auto const& s : settings)
    if (status == 0) status = stream->Write(static_cast<int>(s.value), s.key);
  // The casts to unsigned char choose the Write overload and so the type in the stream;
  // ReadSongFields reads these two as unsigned char in both forms.
  if (status == 0) status = stream->Write(static_cast<unsigned char>(waveFormFlag), "WaveFormFlag");
  if (status == 0)
    status = stream->Write(static_cast<unsigned char>(waveNoiseFloor), "WaveNoiseFloor");
  // The zoom settings are filed as 0.
  for (char const* zoom : {"VertZoomLevel", "VertZoomTopTrack"}) {
    if (status != 0) break;
    // The type differs by form, an int in text and an unsigned char in binary, and ReadSongFields
    // makes the same distinction.
    status = text ? stream->Write(0, zoom) : stream->Write(static_cast<unsigned char>(0), zoom);
  }
  if (status == 0)
    status = stream->Write(static_cast<unsigned int>(damselModeUsed), "DamselModeUsed");
  // The routing and flatten fields are written without a version test, while ReadSong expects them
  // in binary files only from versions 290 and 289 on. The version a stream carries therefore has
  // to match this layout.
  for (int n = 0; status == 0 && n < kRoutes; n++)
    status = stream->Write(static_cast<int>(inputRouting[n]),
                           Key(key, sizeof key, "InputRouting%02d", n));
  for (int n = 0; status == 0 && n < kRoutes; n++)
    status = stream->Write(static_cast<int>(outputRouting[n]),
                           Key(key, sizeof key, "OutputRouting%02d", n));
  if (status == 0) status = stream->Write(static_cast<int>(digitalInLeft), "DigitalInLeft");
  if (status == 0) status = stream->Write(static_cast<int>(digitalInRight), "DigitalInRight");
  if (status == 0) status = stream->Write(static_cast<int>(digitalOutLeft), "DigitalOutLeft");
  if (status == 0) status = stream->Write(static_cast<int>(digitalOutRight), "DigitalOutRight");
  if (status == 0)
    status = stream->Write(static_cast<int>(digitalInAllTracksFlag), "DigitalInAllTracksFlag");
  if (status == 0) status = stream->Write(&digitalInTracksPref, "DigitalInTracksPref");
  if (status == 0) status = stream->Write(static_cast<int>(eightBusMode), "EightBusMode");
  if (status == 0)
    status =
        stream->Write(static_cast<unsigned int>(fileFlattenMungeRatio), "FileFlattenMungeRatio");
  if (status == 0)
    status = stream->Write(static_cast<unsigned int>(theatreModeAction), "TheatreModeAction");
  if (status == 0) {
    if (text) {
      // The text form carries the first four bytes of unused as one number, copied with memcpy
      // because the bytes need not be aligned for a uint32_t. The binary form files all
      // kUnusedSize bytes without a key.
      uint32_t word;
      std::memcpy(&word, unused, sizeof word);
      status = stream->Write(static_cast<unsigned int>(word), "Unused");
    } else {
      status = stream->Write(unused, kUnusedSize);
    }
  }
  // The file has kFileTracks names whatever the count is. With count 8 and first 8, entries 0 to 7
  // hold tracks 8 to 15 and the rest are empty, so entry numbers are relative to first.
  for (int i = 0; status == 0 && i < kFileTracks; i++)
    status = stream->Write(i < count ? trackName[first + i] : "",
                           Key(key, sizeof key, "TrackName%02d", i));
  for (int i = 0; status == 0 && i < kFileTracks; i++) {
    int const slip = i < count && tracks ? slipSample[first + i] : 0;
    status = stream->Write(slip, Key(key, sizeof key, "SlipBuffer%02d", i));
  }
  // Only the count goes here; the points themselves follow the counter records, so the reader has
  // to keep the number until then.
  if (status == 0) status = stream->Write(static_cast<int>(numPoints), "PointCount");
  // A size of 0 tells the reader that no block follows to be skipped. TempoMapSize further down
  // works the same way, and neither field exists in the text form.
  if (status == 0 && !text) status = stream->Write(0, "InfoRecSize");

  if (status == 0 && text) status = stream->WriteHeader("SMPTECounter");
  if (status == 0) status = stream->WriteHeader("MTMCounter");
  if (status == 0)
    status = stream->Write(static_cast<int>(beatsPerTenMinutes), "BeatsPerTenMinutes");
  if (status == 0) status = stream->Write(static_cast<int>(beatsPerBar), "BeatsPerBar");
  if (status == 0) status = stream->Write(static_cast<int>(beatsPerWholeNote), "BeatsPerWholeNote");
  if (status == 0) status = stream->Write(static_cast<int>(unused1), "Unused1");
  if (status == 0) status = stream->Write(static_cast<int>(unused2), "Unused2");
  if (status == 0) status = stream->Write(static_cast<int>(unused3), "Unused3");
  if (status == 0) status = stream->Write(static_cast<int>(unused4), "Unused4");
  if (status == 0 && !text) status = stream->Write(0, "TempoMapSize");
  if (status == 0 && text) status = stream->WriteHeader("FilmCounter");

  for (int i = 0; status == 0 && i < numPoints; i++)
    status = text ? points[i]->Export(stream) : points[i]->Write(stream);

  for (int i = 0; status == 0 && i < kFileTracks; i++) {
    ::RegionList const* list = i < count && tracks ? regionLists[first + i] : nullptr;
    // A track outside the range, one without a list, or any track when tracks is 0 gets a blank
    // list instead, because the reader goes through all kFileTracks lists.
    if (list != nullptr) {
      status = text ? list->Export(stream) : list->Write(stream);
      continue;
    }
    ::RegionList* blank = new (std::nothrow)::RegionList(10);
    if (blank == nullptr) return ERR_NO_MEMORY;
    status = text ? blank->Export(stream) : blank->Write(stream);
    delete blank;
  }
  // An error up to this point ends the write, whereas the undo section below has its status
  // discarded and the notes are written after it regardless.
  if (status != 0) return status;

  // A level that cannot be filed costs the undo, not the project.
  if (undoFormat != 0)
    (void)(text ? ExportUndo(stream, count, first, most) : WriteUndo(stream, count, first));
  return WriteNotes(stream);
}

// Files the project notes before the track notes under one header, the order in which ReadNotes
// takes them. An area without text still leaves its total of 0.
int Song::WriteNotes(FileStream* stream) const {
  int status = stream->WriteHeader("ProjAndTrackNotes");
  if (status == 0)
    status = WriteNoteArea(stream, projNotes, kProjNoteLines,
                           {"ProjNotesTotalLen", "ProjNotesLines", "ProjNotesLineNumber",
                            "ProjNotesLineLen%02d", "ProjNotesLine%02d"});
  if (status == 0)
    status = WriteNoteArea(stream, trackNotes, kTrackNoteEntries,
                           {"TrackNotesTotalLen", "TrackNotesTracks", "TrackNotesTrackNumber",
                            "TrackNotesTrackLen%02d", "TrackNotes%02d"});
  return status;
}

// ---- reading -----------------------------------------------------------------------

int Song::Import(FileStream* stream, int count, int first, int group, int most) {
  // The status goes back as it is, so unlike in Read a text that ends early is reported as an
  // error.
  return ReadSong(stream, count, first, group, most, true);
}

// The version is tested before any field is read, so a file outside kOldestVersion to kVersion
// leaves the song as it was.
int Song::Read(FileStream* stream, int count, int first, int group) {
  unsigned long const fileVersion = stream->FileVersion();
  if (fileVersion < kOldestVersion || fileVersion > kVersion) return ERR_WRONG_OP_SYSTEM;
  int status = ReadSong(stream, count, first, group, kUndoLevels, false);
  // A file that ends early loads with what it held.
  if (status == ERR_END_OF_FILE) status = 0;
  return status;
}

// The song's names, times, sync and display settings.
int Song::ReadSongFields(FileStream* stream, bool text) {
  // One buffer serves all three texts, so kReelSize and kVersionSize must not be larger than
  // kNameSize.
  char field[kNameSize];

  int status = stream->ReadHeader("Song");
  if (status == 0) status = stream->Read(field, kNameSize, "SongName", "", 0);
  if (status == 0) Name(field);
  if (status == 0) status = stream->Read(field, kReelSize, "ReelName", "", 0);
  if (status == 0) Reel(field);
  if (status == 0) status = stream->Read(field, kVersionSize, "VersionName", "", 0);
  if (status == 0) Version(field);
  // Read into a local first, so that startTime changes only after a successful read and is biased
  // once.
  SampleNumber start = 0;
  if (status == 0) status = stream->Read(&start, "StartTime", SampleNumber(0), 0);
  if (status == 0) startTime = start.Bias();
  if (status == 0) status = stream->Read(&syncOffset, "SyncOffset", SampleNumber(0), 0);
  // Pairs each field with the default handed to Read. The keys must stay in the order of the table
  // in WriteSong.
  struct {
    int32_t* field;
    char const* key;
    int32_t fallback;
  } const settings[] = {
      {&syncSignFlag, "SyncSignFlag", 0},
      {&sampleRate, "SampleRate", defaultSampleRate},
      {&slaveSync, "SlaveSync", 1},
      {&posSource, "PosSource", 0},
      {&smpteRate, "SMPTERate", defaultSmpteRate},
      {&videoRef, "VideoRef", defaultVideoRate},
      {&smpteLockSpeed, "SMPTELockSpeed", 1},
      {&freewheelFrames, "FreewheelFrames", 0},
      {&variSpeedFlag, "VariSpeedFlag", 0},
      {&variSpeedFactor, "VariSpeedFactor", 0},
      {&preRollFlag, "PreRollFlag", 0},
      {&preRoll, "PreRoll", 2},
      {&postRoll, "PostRoll", 2},
      {&biphaseRate, "BiphaseRate", 2},
      {&biphaseBus, "BiphaseBus", 0},
      {&audioFormat, "AudioFormat", 0},
      {&displayMode, "DisplayMode", 0},
      {&startMarkOffset, "StartMarkOffset", defaultFFOAOffset},
      {&endCount, "EndCount", 0},
      {&undoFormat, "UndoFormat", 0},
  };
  for (auto const& s : settings)
    if (status == 0) status = stream->Read(s.field, s.key, static_cast<int>(s.fallback));
  if (status == 0) {
    // Older files gave the start mark in minutes.
    if (startMarkOffset == 12) startMarkOffset = 0xC0000;
    // The number moves up by 16 bits: 15 becomes 15 * 65536 = 983040, or 0xF0000, just as 12
    // becomes 786432. Other values are kept as read.
    if (startMarkOffset == 15) startMarkOffset = 0xF0000;
  }
  if (status == 0)
    status = stream->Read(&waveFormFlag, "WaveFormFlag", static_cast<unsigned char>(0), 0);
  if (status == 0)
    status = stream->Read(&waveNoiseFloor, "WaveNoiseFloor", static_cast<unsigned char>(0), 0);
  for (uint8_t* zoom : {&vertZoomLevel, &vertZoomTopTrack}) {
    if (status != 0) break;
    char const* const zoomKey = zoom == &vertZoomLevel ? "VertZoomLevel" : "VertZoomTopTrack";
    if (text) {
      // The text form holds an int, which goes through a local because the field is one byte wide.
      // The cast keeps the low 8 bits, so 300 would become 44.
      int value = 0;
      status = stream->Read(&value, zoomKey, 0);
      if (status == 0) *zoom = static_cast<uint8_t>(value);
    } else {
      status = stream->Read(zoom, zoomKey, static_cast<unsigned char>(0), 0);
    }
  }
  if (status == 0) status = stream->Read(&damselModeUsed, "DamselModeUsed", 0u);
  return status;
}

// The routing of inputs and outputs, and the digital input's tracks.
int Song::ReadRoutingFields(FileStream* stream) {
  char key[32];
  int status = 0;
  for (int n = 0; status == 0 && n < kRoutes; n++)
    status = stream->Read(&inputRouting[n], Key(key, sizeof key, "InputRouting%02d", n), 0);
  for (int n = 0; status == 0 && n < kRoutes; n++)
    status = stream->Read(&outputRouting[n], Key(key, sizeof key, "OutputRouting%02d", n), 0);
  if (status == 0) status = stream->Read(&digitalInLeft, "DigitalInLeft", 0);
  if (status == 0) status = stream->Read(&digitalInRight, "DigitalInRight", 1);
  if (status == 0) status = stream->Read(&digitalOutLeft, "DigitalOutLeft", 0);
  if (status == 0) status = stream->Read(&digitalOutRight, "DigitalOutRight", 1);
  if (status == 0) status = stream->Read(&digitalInAllTracksFlag, "DigitalInAllTracksFlag", 0);
  // The mask is read as a BaseChannelMask, with an invalid one as the default, and then rebuilt in
  // the field's own type from its two words. After a failed read digitalInTracksPref keeps its
  // value.
  BaseChannelMask mask = digitalInTracksPref;
  BaseChannelMask invalid;
  invalid.MakeInvalid();
  if (status == 0) status = stream->Read(&mask, "DigitalInTracksPref", invalid, 0);
  if (status == 0)
    digitalInTracksPref = ChannelMaskTemplate<LogicalChannelMaskType>(mask.Mask(0), mask.Mask(1));
  if (status == 0) status = stream->Read(&eightBusMode, "EightBusMode", 0);
  return status;
}

// The flatten ratio, the locate action and the unused word.
int Song::ReadFlattenFields(FileStream* stream, bool text) {
  int status = stream->Read(&fileFlattenMungeRatio, "FileFlattenMungeRatio", 85u);
  // In a binary file a ratio other than 85 or 100 falls back to 85, so 90 becomes 85. The text
  // form keeps the number it gives.
  if (status == 0 && !text && fileFlattenMungeRatio != 85 && fileFlattenMungeRatio != 100)
    fileFlattenMungeRatio = 85;
  if (status == 0) status = stream->Read(&theatreModeAction, "TheatreModeAction", 0u);
  if (status == 0) {
    if (text) {
      unsigned int word = 0;
      status = stream->Read(&word, "Unused", 0u);
      if (status == 0) std::memcpy(unused, &word, sizeof word);
    } else {
      status = stream->Read(unused, kUnusedSize);
    }
  }
  return status;
}

// The track names and slips of the file's tracks; those of count tracks
// from first are kept.
int Song::ReadTrackFields(FileStream* stream, int count, int first, bool text) {
  char key[32];
  int status = 0;
  for (int i = 0; status == 0 && i < kFileTracks; i++) {
    // The text form stops after count tracks. The binary form reads all kFileTracks names, and the
    // slips below likewise, because the fields after them start only there.
    if (text && i >= count) break;
    char trackText[kTrackNameSize];
    status =
        stream->Read(trackText, kTrackNameSize, Key(key, sizeof key, "TrackName%02d", i), "", 0);
    if (status == 0 && i < count) TrackName(first + i, trackText);
  }
  for (int i = 0; status == 0 && i < kFileTracks; i++) {
    if (text && i >= count) break;
    int slip = 0;
    status = stream->Read(&slip, Key(key, sizeof key, "SlipBuffer%02d", i), 0);
    if (status == 0 && i < count) slipSample[first + i] = slip;
  }
  return status;
}

// The counters' sections: the MIDI tempo map's beats and bars (a binary
// file's map itself is skipped).
int Song::ReadCounters(FileStream* stream, bool text) {
  int status = text ? stream->ReadHeader("SMPTECounter") : 0;
  if (status == 0) status = stream->ReadHeader("MTMCounter");
  // The default of 1200 beats in ten minutes is 120 a minute, and the two below give 4/4.
  if (status == 0) status = stream->Read(&beatsPerTenMinutes, "BeatsPerTenMinutes", 1200);
  if (status == 0) status = stream->Read(&beatsPerBar, "BeatsPerBar", 4);
  if (status == 0) status = stream->Read(&beatsPerWholeNote, "BeatsPerWholeNote", 4);
  if (status == 0) status = stream->Read(&unused1, "Unused1", 0);
  if (status == 0) status = stream->Read(&unused2, "Unused2", 0);
  if (status == 0) status = stream->Read(&unused3, "Unused3", 0);
  if (status == 0) status = stream->Read(&unused4, "Unused4", 0);
  if (status == 0 && !text) {
    unsigned int tempoSize = 0;
    status = stream->Read(&tempoSize, "TempoMapSize", 0u);
    // Steps over the map's bytes so that the next read starts at the locate points. WriteSong
    // files a size of 0, so this applies to files that carry a map.
    if (status == 0 && tempoSize != 0) status = stream->SkipRead(tempoSize, "TempoMap");
  }
  if (status == 0 && text) status = stream->ReadHeader("FilmCounter");
  return status;
}

// The locate points, sorted.
int Song::ReadPoints(FileStream* stream, int pointCount, bool text) {
  int status = 0;
  for (int i = 0; status == 0 && i < pointCount; i++) {
    // The song owns a point once AddPoint has taken it; until then it belongs to this loop. The
    // caller has already limited pointCount to kMaxPoints.
    LocatePoint* point = new (std::nothrow) LocatePoint(SampleNumber(0), 0, "");
    if (point == nullptr) {
      status = ERR_NO_MEMORY;
      break;
    }
    status = text ? point->Import(stream) : point->Read(stream);
    // Comparing the count before and after shows whether the point was taken. After a failed read
    // AddPoint is not called, the count is unchanged, and the point is deleted too.
    int const held = numPoints;
    if (status == 0) AddPoint(point);
    // A point the song did not take (a damaged one, or one beyond 108).
    if (numPoints == held) delete point;
  }
  if (status == 0) SortPoints();
  return status;
}

// The region lists of the file's tracks: those of count tracks from first
// are kept, the others read past.
int Song::ReadRegionLists(FileStream* stream, int count, int first, int group, int listFormat,
                          bool text) {
  int status = 0;
  for (int i = 0; status == 0 && i < kFileTracks; i++) {
    if (i < count) {
      ::RegionList*& list = regionLists[first + i];
      // A list the track already has is read into again; a new one is made only where there is
      // none, and it then stays with the song.
      if (list == nullptr) list = new (std::nothrow)::RegionList(10);
      if (list == nullptr) {
        Printf("NO REGIONLIST!");
        status = ERR_NO_MEMORY;
        break;
      }
      status = text ? list->Import(stream, group) : list->Read(stream, listFormat, group);
    } else {
      ::RegionList* scratch = new (std::nothrow)::RegionList(10);
      if (scratch == nullptr) {
        status = ERR_NO_MEMORY;
        break;
      }
      status = text ? scratch->Import(stream, group) : scratch->Read(stream, listFormat, group);
      // The list has been read into, so it is emptied before it is deleted. The blank list in
      // WriteSong never receives regions and is deleted directly.
      scratch->DestroyAll();
      delete scratch;
    }
  }
  return status;
}

// Reads both forms in the order WriteSong files them, with the version deciding which parts a
// binary file has. Fields are stored as they arrive, so after an error the song holds a mix of new
// and earlier values.
int Song::ReadSong(FileStream* stream, int count, int first, int group, int most, bool text) {
  if (!IsFileRange(count, first)) return ERR_BAD_TRACK_RANGE;
  unsigned long const fileVersion = stream->FileVersion();
  // A text has both parts whatever its version. A binary file of version 290 has both, 289 has the
  // flatten fields alone, and 288 has neither.
  bool const routing = text || fileVersion >= 290;
  bool const flatten = text || fileVersion >= 289;
  if (!text) {
    // Must be set before ReadSongFields, which reads the first sample numbers, StartTime and
    // SyncOffset. Versions up to 288 hold them in 32 bits.
    stream->Sample64Flag(fileVersion > 288 ? 1 : 0);
    if (fileVersion <= 288) Printf(SONG_DebugFlag, "Song: Reading 32-bit SampleNumbers");
  }
  int status = ReadSongFields(stream, text);
  if (status == 0 && routing) status = ReadRoutingFields(stream);
  if (status == 0 && flatten) status = ReadFlattenFields(stream, text);
  if (status == 0) status = ReadTrackFields(stream, count, first, text);
  int pointCount = 0;
  if (status == 0) status = stream->Read(&pointCount, "PointCount", 0);
  if (status == 0 && !text) {
    unsigned int infoSize = 0;
    status = stream->Read(&infoSize, "InfoRecSize", 0u);
    if (status == 0 && infoSize != 0) status = stream->SkipRead(infoSize, "InfoRec");
  }
  // Leaving here keeps the undo state untouched and undoFormat as read; errors further down pass
  // through the undo reset instead.
  if (status != 0) return status;
  // A song never holds more than 108 points: a larger count is damage.
  if (pointCount < 0 || pointCount > kMaxPoints) {
    Printf("Song: %d locate points: data corrupted", pointCount);
    return ERR_DATA_CORRUPTED;
  }
  if (status == 0) status = ReadCounters(stream, text);
  if (status == 0) status = ReadPoints(stream, pointCount, text);
  // Comes after ReadSongFields, which supplies audioFormat, and is left out when there is no
  // theQD6.
  if (status == 0 && theQD6 != nullptr) theQD6->SetFileParameters(1, audioFormat);
  // Binary files from version 291 on use list format 257, older ones and texts 256. ReadUndo gets
  // the same value as the track lists.
  int const listFormat = !text && fileVersion >= 291 ? 257 : 256;
  if (status == 0) status = ReadRegionLists(stream, count, first, group, listFormat, text);
  // undoFormat still has the value from the file here. The other branch, which resets the undo,
  // also runs when an earlier step failed.
  if (status == 0 && undoFormat > 255) {
    int const undoStatus = text ? ImportUndo(stream, count, first, group, most)
                                : ReadUndo(stream, listFormat, count, first, group, kUndoLevels);
    // The undo levels are expendable, except that a damaged count leaves
    // nothing after it that could be trusted.
    if (undoStatus == ERR_DATA_CORRUPTED) status = undoStatus;
  } else {
    undoLevel = 0;
    undoDimension = defaultUndoDimension;
    Printf("%d undo levels allocated", static_cast<int>(undoDimension));
  }
  // Set only after the test above has used the filed value. The next WriteSong then files 256 and,
  // as that is not 0, an undo section; on reading, 256 is above 255 and the section is read again.
  undoFormat = 256;
  if (status == 0) status = ReadNotes(stream, text);
  return status;
}

// Reads the two areas in turn. A total of 0 means that no count or text follows, and the notes the
// song already holds in that area are then left as they are.
int Song::ReadNotes(FileStream* stream, bool text) {
  int status = stream->ReadHeader("ProjAndTrackNotes");

  int total = 0;
  int entries = 0;
  if (status == 0) status = stream->Read(&total, "ProjNotesTotalLen", 0);
  if (status == 0 && total != 0) status = stream->Read(&entries, "ProjNotesLines", 0);
  if (status != 0) return status;
  // A total without a line count marks the older form. WriteNoteArea cannot produce it, because a
  // total other than 0 comes with at least one used entry.
  if (total != 0 && entries == 0) {
    // The older form: one text over the whole note area. It is laid out
    // again as lines of 255 characters so that each line stays a text.
    static constexpr int kArea = kProjNoteLines * (kNoteSize - 1);
    char* area = new (std::nothrow) char[kArea + 1];
    if (area == nullptr) return ERR_NO_MEMORY;
    // The text is 4 shorter than the total, so 104 gives 100. The result is kept between 1 and
    // kArea + 1, the size of the buffer: a total of 3 gives -1 and is raised to 1.
    int size = total - 4;
    if (size > kArea + 1) size = kArea + 1;
    if (size < 1) size = 1;
    status = stream->Read(area, size, "ProjNotes", "", 0);
    if (status == 0) {
      size_t const length = strnlen(area, kArea);
      std::memset(projNotes, 0, sizeof projNotes);
      for (size_t at = 0, line = 0; at < length; at += kNoteSize - 1, line++) {
        size_t const n =
            length - at < static_cast<size_t>(kNoteSize - 1) ? length - at : kNoteSize - 1;
        // Copies at most kNoteSize - 1 characters, so the last byte of each line stays 0 from the
        // memset and ends the text.
        std::memcpy(projNotes[line], area + at, n);
      }
    }
    // Reached after a failed read as well, so the buffer is released either way; the status is
    // tested further down.
    delete[] area;
  } else if (total != 0) {
    // A count outside the area ends the read as damage, because the position of everything after
    // it depends on that count.
    if (entries < 0 || entries > kProjNoteLines) {
      Printf("Song: %d note lines: data corrupted", entries);
      return ERR_DATA_CORRUPTED;
    }
    status = ReadNumberedNotes(stream, text, entries, projNotes, kProjNoteLines,
                               "ProjNotesLineNumber", "ProjNotesLineLen%02d", "ProjNotesLine%02d");
  }
  if (status != 0) return status;

  total = 0;
  entries = 0;
  status = stream->Read(&total, "TrackNotesTotalLen", 0);
  if (status == 0 && total != 0) status = stream->Read(&entries, "TrackNotesTracks", 0);
  // Track notes have no older form, so a count of 0 simply means there is nothing to read and
  // gives back a status of 0.
  if (status != 0 || total == 0 || entries == 0) return status;
  if (entries < 0 || entries > kTrackNoteEntries) {
    Printf("Song: %d track notes: data corrupted", entries);
    return ERR_DATA_CORRUPTED;
  }
  return ReadNumberedNotes(stream, text, entries, trackNotes, kTrackNoteEntries,
                           "TrackNotesTrackNumber", "TrackNotesTrackLen%02d", "TrackNotes%02d");
}
