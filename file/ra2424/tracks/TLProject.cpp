// The project kinds that know a folder layout on a kind of volume.
#include "file/ra2424/tracks/TLProject.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/ra2424/tracks/FileType.h"
#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/StringCopies.h"

namespace {

// Decides where a project's sound and track files go and picks names for them that are still free.
// Mac projects address a file by folder id and name, and look the ids up once on the volume; the
// other kinds build paths below the folder of the project file. Name generators look up the volume
// by name and probe it until a candidate is not taken. Nothing is reserved by this, so a name
// stays free only until someone creates the data set. The OpenTL kinds also carry locked track and
// punch counters, which a copy takes over.
Volume* Find(const char* name) {
  return gVolumeManager && name ? gVolumeManager->FindVolume(name) : nullptr;
}

// A volume that was not found counts as having no data sets, so the generators then return their
// first candidate unprobed.
bool Exists(Volume* v, const std::string& name) {
  return v && v->DataSetExists(const_cast<char*>(name.c_str()));
}

// What follows the last "/", "\" or ":"; the whole text without one.
const char* LeafName(const char* source) {
  const char* leaf = source ? source : "";
  for (const char* p = leaf; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') leaf = p + 1;
  return leaf;
}

// Counts the terminating zero, so a generated path has at most 259 characters.
constexpr size_t kMaxPath = 260;
}  // namespace

// ---- Mac project ------------------------------------------------------------------

MacAudioFolderInfo::MacAudioFolderInfo(const char* volumeName, uint32_t folderId)
    : mFolderId(folderId), mVolumeName(CopyOrNull(volumeName)) {}

MacAudioFolderInfo::~MacAudioFolderInfo() { std::free(mVolumeName); }

MacProject::MacProject(const char* projectId, const char* name, FileSpec* spec,
                       uint32_t audioFolderId)
    : mxProject(projectId, name, spec) {
  // Without a spec the folder list stays empty, and GetAudioParentId returns 0 until
  // AddAudioFolder is called.
  if (spec) mAudioFolders.PutTail(new MacAudioFolderInfo(spec->GetVolumeName(), audioFolderId));
  mxProject::SetRecFileType(FileType::TranslateRecFileType(GetRecFileType(), kMacVolume), false);
  mUpdated = 0;
}

// A volume already listed keeps its old folder id; the new one is dropped. Names compare
// case-sensitively.
void MacProject::AddAudioFolder(const char* volumeName, uint32_t folderId) {
  for (MacAudioFolderInfo* f = mAudioFolders.Head(); f; f = mAudioFolders.GetNext(f))
    if (f->GetVolumeName() && volumeName && std::strcmp(f->GetVolumeName(), volumeName) == 0)
      return;
  mAudioFolders.PutTail(new MacAudioFolderInfo(volumeName, folderId));
}

uint32_t MacProject::GetAudioParentId() {
  MacAudioFolderInfo* f = mAudioFolders.Head();
  return f ? f->GetFolderId() : 0;
}

char* MacProject::GenerateFileName(const char* volumeName, const char* name, uint32_t folderId) {
  Volume* v = Find(volumeName);
  if (!name || !*name) {
    if (!v) return nullptr;
    char* unique = v->GenerateUniqueDataSetName();
    // The volume's text is released with delete[], while callers of this method use free(), hence
    // the copy.
    char* out = CopyOrNull(unique);
    delete[] unique;
    return out;
  }
  std::string base(name, std::min<size_t>(std::strlen(name), 31));
  // The colon separates folder id and name in a data-set name, so it cannot stay inside the name.
  for (char& c : base)
    if (c == ':') c = '_';
  char dataSet[MACVolume::kDataSetNameSize];
  MACVolume::ConvertDirParmsToStr(folderId, base.c_str(), dataSet);
  if (!Exists(v, dataSet)) return strdup(dataSet);
  char letter = 'A';
  // The added blank is only a place for the letter, which overwrites it: a taken "Kick" becomes
  // "KickA". A name of 31 characters has no room and loses its last character instead.
  if (base.size() <= 30) base += ' ';
  base.back() = letter;
  MACVolume::ConvertDirParmsToStr(folderId, base.c_str(), dataSet);
  while (Exists(v, dataSet)) {
    if (letter == 'Z') {
      // After "Z" a shorter name grows by one place: "KickZ" is followed by "KickZA". Only at 31
      // characters do the lower-case letters come into play, so reaching "z" means that the name
      // can neither grow nor change further.
      if (base.size() <= 30) {
        base += ' ';
        letter = 'A';
      } else {
        letter = 'a';
      }
    } else if (letter == 'z') {
      // Every letter is taken in the last place of a full-length name.
      return nullptr;
    } else {
      ++letter;
    }
    base.back() = letter;
    MACVolume::ConvertDirParmsToStr(folderId, base.c_str(), dataSet);
  }
  return strdup(dataSet);
}

char* MacProject::GenerateUniqueSoundFileName(const char* volumeName, const char* name,
                                              const char*) {
  uint32_t folder = 0;
  for (MacAudioFolderInfo* f = mAudioFolders.Head(); f; f = mAudioFolders.GetNext(f)) {
    // Set before the comparison, so when no entry matches the volume, the folder of the last entry
    // is used, or 0 for an empty list.
    folder = f->GetFolderId();
    if (f->GetVolumeName() && volumeName && std::strcmp(f->GetVolumeName(), volumeName) == 0) break;
  }
  return GenerateFileName(volumeName, name, folder);
}

// Both arguments are ignored: the result is a copy of the project file's own data-set name, or an
// empty text without a spec.
char* MacProject::GenerateUniqueEDLFileName(const char*, const char*) {
  FileSpec* spec = GetFirstFileSpec();
  return CopyOrNull(spec ? spec->GetDataSetName() : "");
}

// Keeps the name and swaps the folder id: with audio folder 40, "17:Kick" becomes "40:Kick".
void MacProject::GenAudioFilePath(const char* source, char* destination) {
  uint32_t folder = 0;
  char name[MACVolume::kDataSetNameSize] = "";
  MACVolume::ConvertStrToDirParms(&folder, name, source);
  MACVolume::ConvertDirParmsToStr(GetAudioParentId(), name, destination);
}

// Searches the folder that holds the project file. If the volume is not a Mac volume or no folder
// name matches, the id given earlier stays in force.
void MacProject::LookUpAudioFolder() {
  FileSpec* spec = GetFirstFileSpec();
  if (!spec) return;
  uint32_t folder = 0;
  char name[MACVolume::kDataSetNameSize] = "";
  MACVolume::ConvertStrToDirParms(&folder, name, spec->GetDataSetName());
  Volume* v = Find(spec->GetVolumeName());
  auto* mac = v && v->GetVolumeType() == kMacVolume ? dynamic_cast<MACVolume*>(v) : nullptr;
  if (!mac) return;
  uint32_t id = 0;
  // The names are tried in this order and the first hit ends the search, so id belongs to that
  // folder.
  if (mac->GetFolderId(folder, "Audio Files", id) || mac->GetFolderId(folder, "Audio FIles", id) ||
      mac->GetFolderId(folder, "Media Files", id)) {
    // Only the head entry is changed; the constructor makes it for the project file's volume when
    // it gets a spec.
    if (MacAudioFolderInfo* first = mAudioFolders.Head()) first->SetFolderId(id);
  }
}

void MacProject::UpdateInfo() {
  if (mUpdated) return;
  LookUpAudioFolder();
  // Set even when nothing was found, so the lookup is not repeated. Calling SetUpdated beforehand
  // keeps the ids as they are.
  mUpdated = 1;
}

SoundFileList* MacProject::GetProjectSoundFileList(const char* volumeName) {
  MacAudioFolderInfo* entry = nullptr;
  for (MacAudioFolderInfo* f = mAudioFolders.Head(); f && !entry; f = mAudioFolders.GetNext(f))
    if (f->GetVolumeName() && volumeName && std::strcmp(f->GetVolumeName(), volumeName) == 0)
      entry = f;
  Volume* v = Find(volumeName);
  auto* mac = v && v->GetVolumeType() == kMacVolume ? dynamic_cast<MACVolume*>(v) : nullptr;
  if (entry && mac) return mac->GetSoundFileListInParentDir(entry->GetFolderId());
  // An unlisted volume or one of another kind gives a new empty list, not null.
  return new SoundFileList(0);
}

// ---- sequence numbers -------------------------------------------------------------

unsigned long TLProject::NextTrackSeq() {
  CMutexHold hold(mLock);
  // Increment and read happen under one lock, so two threads cannot draw the same number. A new
  // project starts at 0 and hands out 1 first.
  return ++mTrackSeq;
}

unsigned long TLProject::NextPunchSeq() {
  CMutexHold hold(mLock);
  return ++mPunchSeq;
}

// Gives the last number drawn or stored, not the next one.
unsigned long TLProject::CurrTrackSeq() {
  CMutexHold hold(mLock);
  return mTrackSeq;
}

unsigned long TLProject::CurrPunchSeq() {
  CMutexHold hold(mLock);
  return mPunchSeq;
}

void TLProject::StoreTrackSeq(unsigned long n) {
  CMutexHold hold(mLock);
  // The stored number counts as used: after storing 12, the next one drawn is 13.
  mTrackSeq = n;
}

void TLProject::StorePunchSeq(unsigned long n) {
  CMutexHold hold(mLock);
  mPunchSeq = n;
}

// ---- OpenTL on a Mac volume ---------------------------------------------------------

TLOnMacProject::TLOnMacProject(const char* projectId, const char* name, FileSpec* spec,
                               uint32_t audioFolderId, uint32_t trackFolderId)
    : MacProject(projectId, name, spec, audioFolderId), mTrackFolderId(trackFolderId) {
  SetIsRecordable(true);
}

// Same search for a free name as for sounds, but in the track folder, whatever the volume.
char* TLOnMacProject::GenerateUniqueEDLFileName(const char* volumeName, const char* name) {
  return GenerateFileName(volumeName, name, mTrackFolderId);
}

void TLOnMacProject::GenTrackFilePath(const char* source, char* destination) {
  uint32_t folder = 0;
  char name[MACVolume::kDataSetNameSize] = "";
  MACVolume::ConvertStrToDirParms(&folder, name, source);
  MACVolume::ConvertDirParmsToStr(mTrackFolderId, name, destination);
}

void TLOnMacProject::UpdateInfo() {
  if (mUpdated) return;
  LookUpAudioFolder();
  FileSpec* spec = GetFirstFileSpec();
  Volume* v = spec ? Find(spec->GetVolumeName()) : nullptr;
  // The spec is not null inside this branch, because the volume can only be found through it.
  if (auto* mac = v && v->GetVolumeType() == kMacVolume ? dynamic_cast<MACVolume*>(v) : nullptr) {
    uint32_t folder = 0;
    char name[MACVolume::kDataSetNameSize] = "";
    MACVolume::ConvertStrToDirParms(&folder, name, spec->GetDataSetName());
    uint32_t id = 0;
    // The id goes through a local so that a failed lookup leaves the track folder unchanged.
    if (mac->GetFolderId(folder, "Track Files", id)) mTrackFolderId = id;
  }
  mUpdated = 1;
}

mxProject* TLOnMacProject::MakeCopy() {
  // The null spec keeps the constructor from adding a folder entry; it is added below, under the
  // volume name of this project's file.
  auto* copy = new TLOnMacProject(GetProjectId(), GetDisplayName(), nullptr, GetAudioParentId(),
                                  mTrackFolderId);
  CopyAttributesTo(copy);
  if (FileSpec* spec = GetFirstFileSpec())
    copy->AddAudioFolder(spec->GetVolumeName(), GetAudioParentId());
  // The copy's counters start at 0; without these two calls it would hand out numbers this project
  // has already used.
  copy->SetCurrPunchSeq(GetCurrPunchSeq());
  copy->SetCurrTrackSeq(GetCurrTrackSeq());
  return copy;
}

// ---- OpenTL on host and DOS volumes ---------------------------------------------------

TLOnStdVolProject::TLOnStdVolProject(const char* projectId, const char* name, FileSpec* spec)
    : TLOnStdVolProject(projectId, name, spec, '/', kNativeVolume) {}

TLOnStdVolProject::TLOnStdVolProject(const char* projectId, const char* name, FileSpec* spec,
                                     char separator, VolumeType volumeType)
    : mxProject(projectId, name, spec), mSeparator(separator) {
  if (spec) {
    std::string const path = spec->GetDataSetName() ? spec->GetDataSetName() : "";
    // With "/" as separator, "/vol/Song/Song.tl" gives the folder "/vol/Song". A name without a
    // separator gives an empty folder.
    size_t const cut = path.find_last_of(separator);
    mFolder = strdup(cut == std::string::npos ? "" : path.substr(0, cut).c_str());
  }
  SetIsRecordable(true);
  mxProject::SetRecFileType(FileType::TranslateRecFileType(GetRecFileType(), volumeType), false);
}

TLOnStdVolProject::~TLOnStdVolProject() { std::free(mFolder); }

char* TLOnStdVolProject::GenerateFileName(const char* subFolder, const char* name,
                                          const char* extension) {
  FileSpec* spec = GetFirstFileSpec();
  Volume* v = spec ? Find(spec->GetVolumeName()) : nullptr;
  std::string const folder = mFolder ? mFolder : "";
  std::string const head =
      folder + mSeparator + (subFolder ? subFolder : "") + mSeparator + (name ? name : "");
  std::string const ext = extension ? extension : "";
  std::string suffix;
  // The first round has no suffix, and the number goes before the extension: "Kick.wav",
  // "Kick_2.wav", "Kick_3.wav". The length is checked before each probe, so an overlong path ends
  // the search with null.
  for (int counter = 2;; ++counter) {
    std::string const path = head + suffix + ext;
    if (path.size() + 1 > kMaxPath) return nullptr;
    if (!Exists(v, path)) return strdup(path.c_str());
    suffix = "_" + std::to_string(counter);
  }
}

char* TLOnStdVolProject::GenerateUniqueSoundFileName(const char*, const char* name, const char*) {
  std::string base = name ? name : "";
  if (base.size() >= 4) {
    std::string ext = base.substr(base.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The extension is added again below, so without this cut "Kick.WAV" would become
    // "Kick.WAV.wav", and a number would land between the two.
    if (ext == ".wav") base.resize(base.size() - 4);
  }
  return GenerateFileName("Audio Files", base.c_str(), ".wav");
}

char* TLOnStdVolProject::GenerateUniqueEDLFileName(const char*, const char* name) {
  return GenerateFileName("Track Files", name, nullptr);
}

void TLOnStdVolProject::GenNewFilePath(const char* source, const char* subFolder,
                                       char* destination) {
  if (!destination) return;
  std::string const out =
      std::string(mFolder ? mFolder : "") + mSeparator + subFolder + mSeparator + LeafName(source);
  // The destination must hold at least 272 bytes; a longer path is cut there and still
  // zero-terminated.
  std::snprintf(destination, kMaxPath + 12, "%s", out.c_str());
}

void TLOnStdVolProject::GenAudioFilePath(const char* source, char* destination) {
  GenNewFilePath(source, "Audio Files", destination);
}

void TLOnStdVolProject::GenTrackFilePath(const char* source, char* destination) {
  GenNewFilePath(source, "Track Files", destination);
}

SoundFileList* TLOnStdVolProject::GetProjectSoundFileList(const char* volumeName) {
  Volume* v = Find(volumeName);
  if (!v) return new SoundFileList(0);
  std::string path = std::string(mFolder ? mFolder : "") + mSeparator + "Audio Files";
  return v->GetSoundFileListInRootDir(path.data());
}

// Makes the empty project that MakeCopy fills. An override must return a TLOnStdVolProject or a
// class derived from it, since MakeCopy casts without a check.
mxProject* TLOnStdVolProject::NewOfKind() {
  return new TLOnStdVolProject(GetProjectId(), GetDisplayName(), nullptr);
}

mxProject* TLOnStdVolProject::MakeCopy() {
  mxProject* copy = NewOfKind();
  CopyAttributesTo(copy);
  auto* same = static_cast<TLOnStdVolProject*>(copy);
  // The copy was built without a spec and so has no folder yet; its path methods need this one.
  if (mFolder) {
    std::free(same->mFolder);
    same->mFolder = strdup(mFolder);
  }
  copy->SetCurrPunchSeq(GetCurrPunchSeq());
  copy->SetCurrTrackSeq(GetCurrTrackSeq());
  return copy;
}

TLOnDOSProject::TLOnDOSProject(const char* projectId, const char* name, FileSpec* spec)
    : TLOnStdVolProject(projectId, name, spec, '\\', kFat32Volume) {}

mxProject* TLOnDOSProject::NewOfKind() {
  return new TLOnDOSProject(GetProjectId(), GetDisplayName(), nullptr);
}

char* TLOnDOSProject::GenerateFileName(const char* subFolder, const char* name,
                                       const char* extension) {
  FileSpec* spec = GetFirstFileSpec();
  Volume* v = spec ? Find(spec->GetVolumeName()) : nullptr;
  std::string const head = std::string(mFolder ? mFolder : "") + '\\' +
                           (subFolder ? subFolder : "") + '\\' + (name ? name : "");
  std::string const ext = extension ? extension : "";
  std::string path = head + ext;
  // The letter runs one ahead of the path being probed, so "Kick Z.wav" is still tested before the
  // search gives up with null. A taken "Kick.wav" is followed by "Kick A.wav", then "Kick B.wav".
  for (char letter = 'A'; Exists(v, path); ++letter) {
    // Past "Z" no further name is tried.
    if (letter > 'Z') return nullptr;
    path = head + ' ' + letter + ext;
  }
  return path.size() + 1 > kMaxPath ? nullptr : strdup(path.c_str());
}

char* TLOnDOSProject::GenerateUniqueSoundFileName(const char*, const char* name, const char*) {
  return GenerateFileName("Audio Files", name, ".wav");
}

char* TLOnDOSProject::GenerateUniqueEDLFileName(const char*, const char* name) {
  // The extension travels as part of the name here, so a letter for a taken name follows it:
  // "Bass.trk A".
  std::string const withExt = std::string(name ? name : "") + ".trk";
  return GenerateFileName("Track Files", withExt.c_str(), nullptr);
}
