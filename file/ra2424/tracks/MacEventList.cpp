// Helpers for RA2424 projects on Mac volumes: the four-level sort string of a track.
#include "file/ra2424/tracks/MacEventList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/volumes/VolumeManager.h"

namespace {
// minLength must be at least the length of ext, or the pointer would start before the name. The
// callers pass one more, so a bare ".wav" is refused and "a.wav" accepted.
bool EndsWith(const char* name, size_t minLength, const char* ext) {
  size_t const n = std::strlen(name), e = std::strlen(ext);
  return n >= minLength && std::strcmp(name + n - e, ext) == 0;
}
}  // namespace

// Only all-lower and all-upper extensions match; "a.Aiff" does not.
bool IsAIFF(const char* name) {
  if (!name) return false;
  return EndsWith(name, 6, ".aiff") || EndsWith(name, 6, ".AIFF") || EndsWith(name, 5, ".AIF") ||
         EndsWith(name, 5, ".aif");
}

bool IsWAV(const char* name) {
  if (!name) return false;
  for (const char* ext : {".BWF", ".bwf", ".WAV", ".wav"})
    if (EndsWith(name, 5, ext)) return true;
  return false;
}

// Joins four levels with 0x03: project name with its format suffix, folder number, volume with
// folder, and track. Folder 57 on volume "V" with id "7" ends in 57, 0x03, "V:57", 0x03, "A 07".
// Without a project the sort string is left as it was.
void MacEventListReader::MacFillSortString(TrackQueryInfo* info) {
  if (!info || !gVolumeManager) return;
  mxProject* project = gVolumeManager->FindProject(info->GetProjectId());
  if (!project) return;
  FileSpec* spec = project->GetFirstFileSpec();
  std::string name = project->GetDisplayName() ? project->GetDisplayName() : "";
  std::string const volume = spec && spec->GetVolumeName() ? spec->GetVolumeName() : "";
  uint32_t d = 0;
  char part[MACVolume::kDataSetNameSize];
  // When the data set name can be split, its name part replaces the display name.
  if (spec && MACVolume::ConvertStrToDirParms(&d, part, spec->GetDataSetName())) name = part;
  EventListHandler::AppendFormatInfo(info, name);
  std::string id = info->GetTrackId();
  while (id.size() < 2) id.insert(0, "0");
  long long const n = std::strtoll(id.c_str(), nullptr, 10);
  char token[64];
  // The letter puts ids above 164 behind all others, ordered by original track index first: id 165
  // with index 3 gives "Z 03-165".
  if (n <= 164)
    std::snprintf(token, sizeof token, "A %s", id.c_str());
  else
    std::snprintf(token, sizeof token, "Z %02d-%s", info->GetOrigTrackIndex(), id.c_str());
  std::string const sep(1, '\x03');
  int const folder = static_cast<int>(d);
  info->SetSortString((name + sep + std::to_string(folder) + sep + volume + ":" +
                       std::to_string(folder) + sep + token)
                          .c_str());
}

// The folder ids keep their old values; they count only while the matching found flag is set.
void MacEventListReader::ResetDirInfo() {
  mAudioFolderFound = mFadeFolderFound = mFoldersLookedUp = 0;
  mMacVolume = nullptr;
}

// Has to run before FindSoundData for each new project. It discards the previous project's folder
// lookups and sets the folder and volume in which the next ones are made.
void MacEventListReader::ExtractAndSetEDLParentDir(TrackQueryInfo* info) {
  ResetDirInfo();
  if (!info) return;
  char name[MACVolume::kDataSetNameSize];
  MACVolume::ConvertStrToDirParms(&mProjectFolderId, name, info->GetDataSetName());
  Volume* v = gVolumeManager ? gVolumeManager->FindVolume(info->GetVolumeName()) : nullptr;
  // Stays null for a volume of another type, which turns off the folder search in FindSoundData.
  if (v && v->GetVolumeType() == kMacVolume) mMacVolume = dynamic_cast<MACVolume*>(v);
}

// Tries the named volume, then the other Mac volumes, and last the project's own fade or audio
// folder. The first hit wins, and null means that none of them has the file.
SoundData* MacEventListReader::FindSoundData(const char* volumeName, const char* fileName,
                                             unsigned char fade) {
  SoundDataType const kind = IsAIFF(fileName) ? 2 : IsWAV(fileName) ? 3 : 6;
  SoundData* s = SoundDataCreator::ExistingSoundData(volumeName, fileName, kind);
  if (!s && gVolumeManager) {
    VolumeList* macs = gVolumeManager->GetVolTable(kMacVolume);
    for (Volume* v = macs->GetFirstVolume(); v && !s; v = macs->GetNextVolume(v))
      if (!volumeName || std::strcmp(v->GetVolumeName(), volumeName) != 0)
        s = SoundDataCreator::ExistingSoundData(v->GetVolumeName(), fileName, kind);
  }
  if (s || !mMacVolume || !fileName) return s;
  const char* colon = std::strchr(fileName, ':');
  // Drops a leading folder part, so "12:kick.wav" becomes "kick.wav" and can be joined to another
  // folder id.
  const char* name = colon ? colon + 1 : fileName;
  if (!mFoldersLookedUp) {
    // Set before the search, so a failed lookup is remembered too and is not repeated for every
    // sound until ResetDirInfo.
    mFoldersLookedUp = 1;
    // The spellings are tried in order and the first folder found is used.
    for (const char* audio : {"Audio Files", "Audio FIles", "Media Files"})
      if (mMacVolume->GetFolderId(mProjectFolderId, audio, mAudioFolderId)) {
        mAudioFolderFound = 1;
        break;
      }
    mFadeFolderFound = mMacVolume->GetFolderId(mProjectFolderId, "Fade Files", mFadeFolderId);
  }
  char path[MACVolume::kDataSetNameSize];
  // A fade is looked for in the audio folder when the project has no fade folder.
  if (fade && mFadeFolderFound)
    MACVolume::ConvertDirParmsToStr(mFadeFolderId, name, path);
  else if (mAudioFolderFound)
    MACVolume::ConvertDirParmsToStr(mAudioFolderId, name, path);
  else
    return nullptr;
  return SoundDataCreator::ExistingSoundData(mMacVolume->GetVolumeName(), path, kind);
}

bool MacEventListWriter::CanWrite(TrackObj* track, Volume* volume, unsigned char& ask) {
  if (!track || !volume) return false;
  // Every sound file must fit the volume's largest file.
  bool fits = true;
  SoundEventList* copy = track->GetEditListCopy();
  for (SoundEvent* e = copy->HeadEvent(); e && fits; e = e->GetNextEvent()) {
    if (e->IsSilence()) continue;
    mxDataSet* ds = e->GetEventSoundData() ? e->GetEventSoundData()->GetSoundData() : nullptr;
    if (ds && ds->GetDataSetSize() > volume->MaxFileLength()) fits = false;
  }
  delete copy;
  if (!fits) {
    MrError::GlobalPointer()->Raise(kMrError2, "Track(s) contains file to large for dest volume");
    return false;
  }
  if (track->CanCrossFadeToDisk()) return true;
  // Once the flag is cleared, further tracks with such crossfades are accepted without a question.
  if (!ask) return true;
  bool const yes = MrError::GlobalPointer()->YesNo("OK To conform xfades?");
  // Cleared whatever the answer, so tracks that share the flag raise the question once.
  ask = 0;
  if (!yes) {
    MrError::GlobalPointer()->Raise(kMrError2, "EDL not exportable,try TapeMode convert first");
    return false;
  }
  return true;
}
