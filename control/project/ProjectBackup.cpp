// Preparing projects for a backup set: the playlist files written into
// \BACKUP (or \RESTORE for a settings-only set) and counted into the data
// set, the audio the backup carries marked and merged into the archiver's
// offset map, the blocks the flat (linear) form of a project takes, and a
// project's backup copy cut to the backed-up range.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "iface/Archiver.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/TextFileStream.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/DataSet.h"
#include "model/LocatePoint.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "model/Prefs.h"

extern int32_t MORVU_ioDebugFlag;

namespace {

// A record file holds at most 24 tracks.
int FileTracks() {
  int const tracks = theQD6->NumTracks() > 24 ? BaseChannelMask::kTracks : 24;
  return std::min(tracks, Song::kFileTracks);
}

bool CountedFormat(int format) { return format >= 3 && format <= 6; }

// The playlist file just written, counted into a group of the data set
// (its sectors and one more) and, when asked, given the archive attribute.
void CountPlaylist(FileVolume* volume, char const* path, DataSet* set, int group, bool count,
                   bool archive) {
  DirEntry const* entry = volume != nullptr ? volume->FindFile(path, 0) : nullptr;
  if (entry == nullptr) {
    Printf("No playlist file %s!", path);
    return;
  }
  if (!count) return;
  if (set != nullptr) set->AddGroupCount(group, entry->SectorCount() + 1);
  if (archive) volume->AttribFile(path, DirEntry::kArchive, 1);
}

SampleNumber PointOr(Song* song, int id, SampleNumber otherwise) {
  LocatePoint const* p = song->Point(id);
  return p != nullptr ? p->SongOffset() : otherwise;
}

// A copy that ends before its last record is refused (27): writing back
// what it held would put a song of defaults in its place.
int ReadWholeSong(Song* song, FileVolume* volume, char const* path) {
  if (volume == nullptr) return ERR_NO_VOLUME;
  TextFileStream stream(volume, path, kProjectFileVersion, 0);
  int status = stream.Open();
  if (status == 0) {
    status = song->Import(&stream, Song::kFileTracks, 0, -1, 99);
    int const closed = stream.Close();
    if (status == 0) status = closed;
  }
  if (status != 0) Printf("Can't load file %s [%s]", path, ErrorText(status));
  return status;
}

int BytesPerSample(int format) { return format == 0 ? 2 : format == 2 ? 3 : 0; }

}  // namespace

int Controller::DoMarkProject(int n, DataSet* set) {
  bool withAudio = true;
  int undoLevels = theArchiver != nullptr ? theArchiver->IncludeUndoLevels() : 0;
  int const timeRange = theArchiver != nullptr ? theArchiver->TimeRange() : Archiver::kAll;
  if (timeRange == Archiver::kSettingsOnly) {
    withAudio = false;
    undoLevels = 0;
  }
  RTXSemaphoreBlock const lock(SongSem());
  DoStop();
  DoSaveState(0);
  Printf(" MARK PROJ %03d  ", n);
  // A project that is not on the disk is reported and written empty.
  if (LoadProject(n, 0, nullptr, 1, 0) == ERR_NO_MEMORY) return ERR_NO_MEMORY;
  ::Song* const song = theTempSong;
  char path[kPathSize];
  std::snprintf(path, sizeof path, "\\BACKUP\\PROJ%02d.TXT", n);
  bool const counted = CountedFormat(archiveFormat);

  if (!theQD6->IsMultiProcessor()) {
    FileVolume* const volume = theQD6->SaveVolume();
    M_SaveSong(song, volume, path, FileTracks(), 0, withAudio ? 1 : 0, undoLevels);
    CountPlaylist(volume, path, set, 0, counted, true);
    if (withAudio && theArchiver != nullptr && theArchiver->BackupMap() != nullptr) {
      SampleNumber from = SampleNumber::ZeroBias();
      SampleNumber to = SampleNumber::BeyondEndOfTime();
      if (timeRange == Archiver::kMarkRange) {
        from = PointOr(song, -1, from);
        to = PointOr(song, -2, to);
      }
      song->MapMerge(theArchiver->BackupMap(), from, to);
    }
  } else {
    // Each group's disk carries its own tracks, with everything they hold.
    for (int g = 0; g < kGroupSystems; g++) {
      int const first = theQD6->GroupFirstVolume(g);
      if (first < 0) continue;
      FileVolume* const volume = theQD6->Volume(first);
      if (M_SaveSong(song, volume, path, theQD6->TracksPerDisk(), g * theQD6->TracksPerDisk(), 1,
                     99) != 0) {
        Printf("No playlist file %s!", path);
        break;
      }
      CountPlaylist(volume, path, set, g, counted, true);
    }
  }
  if (withAudio) MarkAll(song, n, nullptr);

  if (set != nullptr) {
    Project* const entry = set->Projects()->GetProject(n);
    *entry = *theSystem->Projects()->GetProject(n);
    entry->OldIndex(n);
  }
  NewTempSong();
  theQD6->SetFileParameters(0, 0);
  return 0;
}

int Controller::DoSetProject(int n, DataSet* set) {
  RTXSemaphoreBlock const lock(SongSem());
  DoStop();
  DoSaveState(0);
  Printf(" SET PROJ %03d  ", n);
  // A project that is not on the disk is reported and written empty.
  if (LoadProject(n, 0, nullptr, 1, 0) == ERR_NO_MEMORY) return ERR_NO_MEMORY;
  char path[kPathSize];
  std::snprintf(path, sizeof path, "\\RESTORE\\PROJ%02d.TMP", 1);
  FileVolume* const volume = theQD6->SaveVolume();
  M_SaveSong(theTempSong, volume, path, FileTracks(), 0, 0, 0);
  CountPlaylist(volume, path, set, 0, true, false);
  if (set != nullptr) {
    Project* const entry = set->Projects()->GetProject(1);
    *entry = *theSystem->Projects()->GetProject(n);
    entry->OldIndex(n);
  }
  NewTempSong();
  theQD6->SetFileParameters(0, 0);
  return 0;
}

long long Controller::FlatBackupBytes(::Song* song, SampleNumber current) const {
  // Without an archiver no track is archived.
  if (theArchiver == nullptr) return 0;
  Archiver const& a = *theArchiver;
  int const mode = a.LinearMode();
  int const timeRange = a.TimeRange();
  bool const fillFront = mode == 4 || mode == 1;
  bool const fillBack = mode == 5 || mode == 1;
  long long const bps = BytesPerSample(song->AudioFormat());
  long long const markIn = PointOr(song, -1, SampleNumber::ZeroBias()).Sample();
  long long const markOut = PointOr(song, -2, SampleNumber::BeyondEndOfTime()).Sample();
  int const p = PhysicalTracksPerLogicalTrack(0);
  LogMask const tracks = a.ArchiveTracks();

  std::vector<::RegionList const*> lists;
  long long start = SampleNumber::BeyondEndOfTime().Sample();
  long long end = 0;
  for (int i = 0; i < BaseChannelMask::kTracks; i++) {
    if (tracks.Track(i) == 0) continue;
    ::RegionList const* list = song->RegionList(i * p);
    if (list == nullptr || list->IsEmpty()) continue;
    lists.push_back(list);
    start = std::min(start, list->StartSample().Sample());
    end = std::max(end, list->StartSample().Sample() + list->Length().Sample());
  }
  start = std::max(start, SampleNumber::ZeroBias().Sample());
  if (timeRange == Archiver::kFromPosition) start = current.Sample();
  if (timeRange == Archiver::kMarkRange) {
    start = fillFront ? markIn : std::max(start, markIn);
    end = fillBack ? markOut : std::min(end, markOut);
  }
  if (end <= start) return 0;
  if (thePrefs->ExportType() == 1 || thePrefs->ExportType() == 2) return (end - start) * bps;

  long long bytes = 0;
  for (::RegionList const* list : lists) {
    long long position = list->StartSample().Sample();
    if (fillFront || position < start) position = start;
    for (::RegionList::Position at = list->GetHeadPosition(); at != nullptr;) {
      Region const* r = list->GetNext(at);
      long long const rStart = r->StartSample().Sample();
      long long const rEnd = rStart + r->Length().Sample();
      if (rEnd <= position) continue;
      if (mode == 0 && rStart > position) position = rStart;
      long long counted = rEnd;
      if (timeRange == Archiver::kMarkRange) {
        if (position >= markOut) break;
        if (rStart >= markOut && !fillBack) break;
        counted = std::min(counted, markOut);
      }
      if (counted > position) bytes += (counted - position) * bps;
      position = rEnd;
    }
    if (fillBack) {
      long long const tail = timeRange == Archiver::kMarkRange ? markOut : end;
      if (position > start && position < tail) bytes += (tail - position) * bps;
    }
  }
  return bytes;
}

int Controller::DoAddFlatFiles(int n, DataSet* set, bool waveforms) {
  RTXSemaphoreBlock const lock(SongSem());
  DoStop();
  DoSaveState(0);
  Printf(" SIZE PROJ %03d  ", n);
  int const load = LoadProject(n, 0, nullptr, 1, 0);
  if (load == ERR_NO_MEMORY) return 0;
  ::Song* const song = theTempSong;
  if (song->Point(-1) == nullptr)
    Printf(MORVU_ioDebugFlag, "Proj %d:  no MARK IN - use 00:00:00", n);
  if (song->Point(-2) == nullptr)
    Printf(MORVU_ioDebugFlag, "Proj %d:  no MARK OUT - use 23:59:59", n);
  long long const bytes = FlatBackupBytes(song, curSample);
  NewTempSong();
  theQD6->SetFileParameters(0, 0);

  unsigned long blocks = static_cast<unsigned long>((bytes + 511) / 512) *
                         static_cast<unsigned long>(PhysicalTracksPerLogicalTrack(0));
  if (thePrefs->ExportType() == 1 || thePrefs->ExportType() == 2) blocks *= 2;
  if (waveforms) {
    for (int v = 0; v < 10; v++) {
      FileVolume* const volume = theQD6->Volume(v);
      if (volume == nullptr) continue;
      char path[kPathSize];
      std::snprintf(path, sizeof path, "\\WAVEFORM\\WAVE%1x%1x.RAW",
                    static_cast<unsigned>(theQD6->Volume2Group(v)) & 0xF,
                    static_cast<unsigned>(theQD6->Volume2Disk(v)) & 0xF);
      DirEntry const* entry = volume->FindFile(path, 0);
      if (entry == nullptr) {
        Printf("No %s waveform file", path);
        continue;
      }
      blocks += entry->SectorCount() + 1;
      Printf("Waveform raw file %s %08lx blocks", path, entry->SectorCount() + 1);
    }
  }
  if (set != nullptr) set->AddGroupCount(0, blocks);
  return load;
}

// The copy is written beside the old one and put in its place only when
// it was written whole, so that a failed write leaves the old copy.
int Controller::AdjustProject(int n) {
  ::Song song(SampleNumber(0), 0, "");
  FileVolume* const volume = theQD6->SaveVolume();
  char path[kPathSize];
  char fresh[kPathSize];
  std::snprintf(path, sizeof path, "%s\\%s%02d%s", "\\BACKUP", "PROJ", n, ".TXT");
  std::snprintf(fresh, sizeof fresh, "%s\\%s%02d%s", "\\BACKUP", "PROJ", n, ".TMP");
  int status = ReadWholeSong(&song, volume, path);
  SampleNumber from = SampleNumber::ZeroBias();
  SampleNumber to = SampleNumber::BeyondEndOfTime();
  if (theArchiver != nullptr && theArchiver->TimeRange() == Archiver::kMarkRange) {
    from = PointOr(&song, -1, from);
    to = PointOr(&song, -2, to);
  }
  if (status == 0 && theArchiver != nullptr && theArchiver->BackupMap() != nullptr)
    status = song.AdjustFileOffset(theArchiver->BackupMap(), from, to);
  if (status == 0) {
    status = M_SaveSong(&song, volume, fresh, Song::kFileTracks, 0, 1, 99);
    if (status != 0 && volume->IsFile(fresh, 0)) volume->RemoveFile(fresh);
  }
  if (status == 0) {
    volume->RemoveFile(path);
    status = volume->RenameFile(fresh, path + std::string(path).rfind('\\') + 1);
    if (status != 0) Printf("Can't rename %s -> %s [%s]", fresh, path, ErrorText(status));
  }
  theQD6->SetFileParameters(0, 0);
  return status;
}
