// Flattening a project's tracks into files: the clusters of each track's
// regions are chained into one file per run of abutting regions (one per
// track when gaps are filled, with zeroed silence clusters in the gaps and
// in front), the region list becomes one region per file, and every file is
// published a second time under a long name in the project's flatten folder
// on the same volume, sharing the audio file's chain. No audio is copied.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "iface/Archiver.h"
#include "control/inc/Controller.h"
#include "control/inc/ArchiverNames.h"
#include "control/inc/ControllerLink.h"
#include "control/inc/FlattenCluster.h"
#include "engine/QD6.h"
#include "engine/QD6Waves.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "iface/MorvuLinkBlock.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

constexpr char kUser[] = "\\USER";
constexpr char kAudioFiles[] = "Audio Files";
constexpr char kInfoFiles[] = "Project Info Files";
constexpr unsigned long kFlatLimit = 0x7FFE8000UL;

// "%X:\USER/name" and below it.
std::string UserPath(int volume, char const* name) {
  return Format("%X:%s/%s", static_cast<unsigned>(volume), kUser, name);
}

std::unique_ptr<AudioFile> FileOf(Region const* r) {
  return std::unique_ptr<AudioFile>(theQD6 != nullptr && r != nullptr ? theQD6->GetFile(r->File())
                                                                      : nullptr);
}

// The region's first cluster: its file's first audio cluster advanced by
// its start-cluster offset.
unsigned long FirstClusterOf(AudioFile* f, Region const* r) {
  if (f == nullptr) return 0;
  return f->NextCluster(f->FirstAudioCluster(),
                        static_cast<unsigned long>(r->StartClusterOffset()));
}

long long Spc(Region const* r) { return r->SamplesPerCluster() > 0 ? r->SamplesPerCluster() : 1; }

// Where the region plays its file's first sample: the time reference of a
// header whose data begins with that sample (a take that began inside its
// first cluster is preceded by the silence there).
SampleNumber FileStart(Region const* r) {
  return SampleNumber(r->StartSample().Sample() - r->FileOffset().Sample());
}

long long End(Region const* r) { return r->StartSample().Sample() + r->Length().Sample(); }

// The earliest region of the song's 48 lists (the first found on ties).
Region* Earliest(::Song* song) {
  Region* earliest = nullptr;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    ::RegionList* l = song->RegionList(t);
    if (l == nullptr || l->IsEmpty()) continue;
    Region* const head = l->GetHead();
    if (earliest == nullptr || head->StartSample().Sample() < earliest->StartSample().Sample())
      earliest = head;
  }
  return earliest;
}

// Takes n free audio clusters of the file's volume, each held at once with
// an end-of-chain link so that no later request hands it out again; their
// numbers go to out. False when the volume ran out.
bool TakeClusters(AudioFile* f, long long n, std::vector<unsigned long>* out,
                  std::vector<ClusterID>* ids) {
  for (long long i = 0; i < n; i++) {
    unsigned long unit = 0;
    ClusterID const id = f->GetRawAudioCluster(&unit);
    if (unit == 0) {
      Printf("Flatten: no free cluster for silence");
      return false;
    }
    f->FAT()->SetNextCluster(unit, f->FAT()->LastValue());
    out->push_back(unit);
    ids->push_back(id);
  }
  return true;
}

// The panel lines of a refusal.
int Refuse(char* line1, char* line2, int* blocking, char const* a, char const* b, int block) {
  if (line1 != nullptr) std::snprintf(line1, 17, "%s", a);
  if (line2 != nullptr) std::snprintf(line2, 17, "%s", b);
  if (blocking != nullptr) *blocking = block;
  return 0;
}

// ---- what the engine and the archiver read of the controller ----

char const* ProjectNameOf(int project) {
  Project const* p = theController != nullptr && theController->System() != nullptr
                         ? theController->System()->Projects()->GetProject(project)
                         : nullptr;
  return p != nullptr ? p->Name() : "";
}

char const* TrackNameOf(::Song* song, int track) {
  if (song == nullptr && theController != nullptr) song = theController->Song();
  return song != nullptr ? song->TrackName(track) : "";
}

int StampFields(::Song* song, SampleNumber start, int* fields) {
  if (theController == nullptr) return 0;
  if (song == nullptr) song = theController->Song();
  int const mode = song != nullptr ? song->DisplayMode() : 0;
  SampleCounter* const counter = theController->Counter(mode);
  if (counter != nullptr) counter->SetSample(start.Unbias(), fields, 0);
  return mode;
}

int FirstTrackOfUnit() {
  return theController != nullptr && theController->MorvuLinkFlag() != 0
             ? ControllerLink::Get().FirstTrack()
             : 0;
}

int LogicalTracksOf(::Song*) {
  return theController != nullptr ? theController->NumLogicalTracks(0) : 24;
}

char const* ArchiveName() {
  return theController != nullptr ? theController->ArchiveFileName() : "";
}

int NameOption() { return theController != nullptr ? theController->Prefs()->FileNameOption() : 0; }
int NameFormat() { return theController != nullptr ? theController->Prefs()->FileNameFormat() : 0; }

// Flatten folders lie in \USER of the archiver's device.
bool FolderExists(int, char const* name) {
  if (theFileSystem == nullptr || theArchiver == nullptr || theArchiver->DeviceID() < 0)
    return false;
  return theFileSystem->IsFile(UserPath(theArchiver->DeviceID(), name).c_str(), 0);
}

// One component of the file-name template in use, by its type.
std::string TemplatePart(CComponentData const* c, int project, ::Song* song, int track,
                         SampleNumber start, int index, bool extension) {
  int const length = c->ComponentLength();
  int const shown = track + FirstTrackOfUnit();
  char piece[Archiver::kNameBytes] = {};
  auto cut = [&](char const* text) {
    Archiver::CleanText(piece, text, length);
    return std::string(piece);
  };
  switch (c->ComponentType()) {
    case 0: return Format("%04d", index + 1);
    case 1:
    case 2: Archiver::StampText(piece, song, start, c->ComponentType() == 1); return piece;
    case 3: return Format("%02d", shown + 1);
    case 4: return Format("T%02d", shown + 1);
    case 5: return cut(song != nullptr ? song->TrackNotes(track) : "");
    case 6: return cut(TrackNameOf(song, track));
    case 7: return cut(song != nullptr ? song->ProjNotes(0) : "");
    case 8: {
      std::string const name = cut(ProjectNameOf(project));
      return name.empty() ? std::string("UNTITLED").substr(0, static_cast<size_t>(length)) : name;
    }
    case 9: return c->ComponentText() != nullptr ? c->ComponentText() : "";
    default:
      Printf(extension ? "ignoring unknown file name extension type %d"
                       : "ignoring unknown file name component type %d",
             c->ComponentType());
  }
  return "";
}

// A name holds at most 31 characters: each part takes no more than its
// component's length, and a name still longer loses the end of its base
// before the extension.
int TemplateName(char* name, int project, ::Song* song, int track, SampleNumber start, int index) {
  constexpr size_t kLongest = 31;
  FileNameTemplate* const t = theArchiver != nullptr ? theArchiver->CustomFileName() : nullptr;
  if (t == nullptr || t->ComponentCount() == 0) return 0;
  if (song == nullptr && theController != nullptr) song = theController->Song();
  auto part = [&](CComponentData const* c, bool isExtension) {
    std::string text = TemplatePart(c, project, song, track, start, index, isExtension);
    if (c->ComponentLength() > 0 && text.size() > static_cast<size_t>(c->ComponentLength()))
      text.resize(static_cast<size_t>(c->ComponentLength()));
    return text;
  };
  std::string out;
  // A separator only between pieces already there: an empty first piece
  // (no notes, say) leaves no leading separator.
  for (CComponentData* c = t->ComponentList().peekHead(); c != nullptr;
       c = t->ComponentList().next(c)) {
    if (!out.empty()) out += t->FieldSeparator();
    out += part(c, false);
  }
  // An extension that comes out empty adds no lone "." at the end: hosts
  // and FAT media strip or refuse a trailing dot.
  std::string extension;
  if (CComponentData const* e = t->Extension(); e != nullptr && e->ComponentLength() != 0)
    extension = part(e, true);
  if (extension.size() + 1 >= kLongest) extension.resize(kLongest / 2);
  size_t const room = extension.empty() ? kLongest : kLongest - extension.size() - 1;
  if (out.size() > room) out.resize(room);
  if (!extension.empty()) out += "." + extension;
  std::snprintf(name, Archiver::kNameBytes, "%s", out.c_str());
  return 1;
}

}  // namespace

void Controller::InstallFlattenHooks(bool on) {
  Archiver::NameSource names;
  if (on) {
    names.projectName = &ProjectNameOf;
    names.trackName = &TrackNameOf;
    names.stampFields = &StampFields;
    names.firstTrack = &FirstTrackOfUnit;
    names.logicalTracks = &LogicalTracksOf;
    names.archiveFileName = &ArchiveName;
    names.fileNameOption = &NameOption;
    names.fileNameFormat = &NameFormat;
    names.folderExists = &FolderExists;
    names.templateName = &TemplateName;
  }
  Archiver::Names(names);
  InstallArchiverNameBuilders(on);
}

int Controller::CanFlattenProject(int project, char* line1, char* line2, int* blocking) {
  char const* const cant = " CAN'T FLATTEN  ";
  int ok = 1;
  if (blocking != nullptr) *blocking = 0;
  if (project != 0) {
    RTXSemaphoreBlock const lock(SongSem());
    if (LoadProject(project, 0, nullptr, 1, 0) != 0) {
      ok = Refuse(line1, line2, blocking, cant, "CAN'T LOAD PROJ ", 0);
    } else if (theTempSong->IsEmpty() && morvuLinkFlag == 0) {
      ok = Refuse(line1, line2, blocking, cant, "    NO AUDIO    ", 0);
    } else if (theTempSong->SampleRate() > 48000 && theAudio != nullptr &&
               theAudio->InterleaveFactor(192000) != 1) {
      ok = Refuse(line1, line2, blocking, "FLATTEN >48K REQ", "VELMORETTA PLUS ", 1);
    } else if (theTempSong->ContainsEdits() != 0 &&
               (theTempSong->FileFlattenMungeRatio() & 0xFF) <= 99) {
      // Edited lists hold clusters filled below what a flattened file needs.
      ok = Refuse(line1, line2, blocking, cant, " CONTAINS EDITS ", 1);
    } else if (theTempSong->ContainsSharedFiles() != 0) {
      ok = Refuse(line1, line2, blocking, cant, "  SHARED AUDIO  ", 1);
    }
  } else {
    FileVolume* const single = theQD6 != nullptr && thePrefs->SingleDiskConfigID() >= 0
                                   ? theQD6->Volume(thePrefs->SingleDiskConfigID())
                                   : nullptr;
    if (theQD6 == nullptr || theQD6->MountedFlag() == 0)
      ok = Refuse(line1, line2, blocking, cant, "DISK NOT MOUNTED", 0);
    else if (DiskConfig() != 4 || thePrefs->SingleDiskConfigID() < 0)
      ok = Refuse(line1, line2, blocking, cant, " SPANNED DISKS  ", 1);
    else if (theFileSystem != nullptr && theFileSystem->MirrorActive() != 0)
      ok = Refuse(line1, line2, blocking, cant, "  IN DUAL DISK  ", 1);
    else if (single == nullptr || !single->IsNativeBWAV())
      ok = Refuse(line1, line2, blocking, cant, " NON BWAV DISK  ", 1);
  }
  ControllerLink& link = ControllerLink::Get();
  link.CanSlavesFlatten(project, flattenFillFront, flattenFillGaps);
  {
    MorvuLinkBlock const block;
    link.WaitForSlaves(2, 1);
  }
  if (link.SlaveCannotFlattenFlag() != 0) {
    link.SlaveCannotFlattenFlag(0);
    ok = Refuse(line1, line2, blocking, cant, "   ON SLAVES    ", 1);
  }
  return ok;
}

int Controller::DoFlattenProjectFiles(int project, LongOpBlock* progress, int arg) {
  Printf("Flattening files for project %d...", project);
  ControllerLink& link = ControllerLink::Get();
  link.FlattenProjectFiles(project, flattenFillFront, flattenFillGaps, arg);
  MorvuLinkBlock const block;
  RTXSemaphoreBlock const lock(SongSem());
  DoStop();

  bool const current = project == thePrefs->CurProject();
  int status = LoadProject(project, current ? 1 : 0, nullptr, 1, 0);
  ::Song* const song = current ? theSong : theTempSong;
  if (current) {
    RecallProjectSettings();
    ReCue();
  }
  auto finish = [&](int result) {
    link.WaitForSlaves(60, 1);
    NewTempSong();
    return result;
  };
  // A project that did not load is never saved under its number: the song
  // in hand holds nothing of it.
  if (status != 0) {
    Printf("Flatten: can't load project %d rc %d", project, status);
    return finish(status);
  }
  ResetUndo(song, 0);
  SaveProject(project, current ? 1 : 0, 0);
  theQD6->ClearMarks();
  if (song->IsEmpty()) return finish(status);

  MarkAll(song, project, nullptr);
  Region* const earliest = Earliest(song);
  int fillOffset = 0;
  if (flattenFillFront != 0 && earliest != nullptr)
    fillOffset = theQD6->GetFirstRegionFillOffset(earliest);
  std::unique_ptr<AudioFile> first = FileOf(earliest);
  FileVolume* const volume = first != nullptr ? first->Volume() : nullptr;
  if (volume == nullptr) return finish(ERR_NO_VOLUME);
  int const volumeId = volume->VolumeID();
  first.reset();
  // Audio clusters of several table units would lose their inner links
  // when re-chained unit by unit: such a volume is refused untouched.
  if (volume->AudioMegaCount() > 1) {
    Printf("Flatten: volume %d keeps audio in clusters of %d units, not flattened", volumeId,
           volume->AudioMegaCount());
    return finish(ERR_FORMAT);
  }
  // The silence must fit before any chain is changed: a flatten that ran out
  // half way would leave later audio moved.
  long long silence = 0;
  for (int t = 0; t < 24; t++)
    silence += FileFlattenAddClusters(
        song, song->RegionList(t), t,
        earliest != nullptr ? earliest->StartSample() : SampleNumber(0), fillOffset);
  long long const room = volume->FreeBytes();
  if (silence * static_cast<long long>(earliest->BytesPerCluster()) > room) {
    Printf("Flatten: %lld silence clusters need more than the %lld bytes free", silence, room);
    return finish(ERR_DISK_FULL);
  }
  // The names are the archiver's; a unit without one lends its own for the
  // flatten's length.
  Archiver lent;
  if (theArchiver != nullptr) {
    theArchiver->ResetDevice();
    theArchiver->BeOSDevice(0);
    theArchiver->Device(volumeId);
  }

  if (thePrefs->FileNameOption() == 1) {
    int const s = DoLoadFileNameTemplate(thePrefs->FileNameTemplate());
    if (s != 0) {
      Printf("Can't load File Name Template %s rc %d [%s]", thePrefs->FileNameTemplate(), s,
             ErrorText(s));
      thePrefs->FileNameOption(0);
    } else {
      Printf("Use File Name Template %s", thePrefs->FileNameTemplate());
    }
  }
  if (thePrefs->FileNameOption() == 0)
    Printf("Use File Name Format %d", thePrefs->FileNameFormat());

  // The old folder goes first.
  char old[Archiver::kNameBytes + 8] = {};
  FlatArray* const flats = theSystem->Flats();
  char const* const flat = flats != nullptr ? flats->FlatName(project) : nullptr;
  if (flat != nullptr && flat[0] != 0)
    std::snprintf(old, sizeof old, "%s", flat);
  else if (theArchiver != nullptr)
    theArchiver->DeviseDirName(old, project, nullptr, 8);
  if (old[0] != 0 && theFileSystem->IsFile(UserPath(volumeId, old).c_str(), 0))
    DeleteFlattenFolderFiles(project, UserPath(volumeId, old).c_str(), true);

  char folder[Archiver::kNameBytes + 8] = {};
  if (theArchiver != nullptr) theArchiver->DeviseDirName(folder, project, song, 7);
  if (flats != nullptr) flats->FlatName(project, folder);
  DoDirtyState(2);
  std::string const folderPath = UserPath(volumeId, folder);
  if (!theFileSystem->IsFile(Format("%X:%s", static_cast<unsigned>(volumeId), kUser).c_str(), 0))
    theFileSystem->CreateDir(Format("%X:%s", static_cast<unsigned>(volumeId), kUser).c_str(), 0x10,
                             true);
  theFileSystem->CreateDir(folderPath.c_str(), 0x11, true);
  std::string const audioPath = folderPath + "/" + kAudioFiles;
  if (theFileSystem->IsFile(audioPath.c_str(), 0x20))
    theFileSystem->AttribFile(audioPath.c_str(), 0x11, 1);
  else
    theFileSystem->CreateDir(audioPath.c_str(), 0x11, true);
  DirMatch match;
  Directory* audioFiles = nullptr;
  if (theFileSystem->InitFindFirst(&match, (audioPath + "/*.*").c_str(), 0) == 0) {
    match.FindFirst(0);
    audioFiles = match.Dir();
  }

  for (int t = 0; t < 24; t++) {
    int const perLogical = std::max(1, PhysicalTracksPerLogicalTrack(0));
    if (progress != nullptr)
      LongOpText(progress, Format(" PROJ%3d TRK %2d ", project, t / perLogical + 1).c_str());
    if (::RegionList* const list = song->RegionList(t))
      FileFlatten(song, list, project, t, audioFiles,
                  earliest != nullptr ? earliest->StartSample() : SampleNumber(0), fillOffset);
  }
  if (audioFiles != nullptr) volume->Update(1);

  SaveProject(project, current ? 1 : 0, 0);
  std::string const infoPath = folderPath + "/" + kInfoFiles;
  status = theFileSystem->CreateDir(infoPath.c_str(), 0x11, true);
  char notes[kNotesNameSize] = {};
  ProjNotesName(notes, project, song);
  std::string const notesPath = Format("%x:%s/%s/%s/%s%s", static_cast<unsigned>(volumeId), kUser,
                                       folder, kInfoFiles, notes, ".TXT");
  int const notesFormat = projNotesFormat;
  projNotesFormat = 0;
  DoMakeProjNotesDoc(notesPath.c_str(), project, song, false);
  projNotesFormat = notesFormat;

  theQD6->ClearMarks();
  saveFlattenedProjFlag = 0;
  DoDirtyState(2);
  DoSaveState(0);
  theQD6->UpdateVolumes();
  return finish(status);
}

namespace {

// A region whose file is missing leaves the track as it is: its chain
// could not be followed, and the runs around it would lose their audio.
bool FilesFound(::RegionList* list, int track) {
  for (::RegionList::Position p = list->GetHeadPosition(); p != nullptr;) {
    Region const* const r = list->GetNext(p);
    if (FileOf(r) == nullptr) {
      Printf("Flatten: file %08lx of track %d not found, track not flattened", r->File().ID(),
             track + 1);
      return false;
    }
  }
  return true;
}

// Finishing a run or a track: the records chained into base's file.
unsigned long ChainRecords(std::vector<FlattenCluster> const& records, AudioFile* baseFile,
                           bool flattened) {
  if (records.empty() || baseFile == nullptr) return 0;
  if (flattened)
    baseFile->FlattenCluster(records.front().cluster);
  else
    baseFile->FirstAudioCluster(records.front().cluster);
  for (FlattenCluster const& r : records) baseFile->ChainClusters(r.cluster, r.next);
  return static_cast<unsigned long>(records.size());
}

void WriteFlatHeader(Region* base, AudioFile* baseFile, unsigned long n, int track, int project) {
  long long const spc = Spc(base);
  base->Length(SampleNumber(static_cast<long long>(n) * spc));
  baseFile->Size(n * base->BytesPerCluster());
  theQD6->UpdateFileInfo(baseFile, n * base->BytesPerCluster(), 0, FileStart(base), track, project,
                         2, 1);
}

// base's old chain goes (what it keeps is in the records); the regions
// merged into it leave the list, and their files go with their chains.
void FinishRun(::RegionList* list, Region* base, AudioFile* baseFile,
               std::vector<FlattenCluster>* records, int track, int project) {
  baseFile->Dir()->FreeClusterChain(baseFile->Entry());
  unsigned long const baseNum = base->File().FileNum();
  for (::RegionList::Position p = list->GetHeadPosition(); p != nullptr;) {
    ::RegionList::Position const at = p;
    Region* const r = list->GetNext(p);
    if (r == base || !r->IsMarked()) continue;
    FileID const id = r->File();
    list->DestroyAt(at);
    if (id.FileNum() == baseNum) continue;
    std::unique_ptr<AudioFile> f(theQD6->GetFile(id));
    if (f != nullptr && f->Entry() != nullptr) f->Dir()->RemoveEntry(f->Entry(), 1);
  }
  WriteFlatHeader(base, baseFile, ChainRecords(*records, baseFile, false), track, project);
  records->clear();
}

// The silence in front of the first region, from the earliest start.
void FillFront(Region* base, AudioFile* baseFile, Region const* cur, SampleNumber earliest,
               unsigned long firstCluster, std::vector<FlattenCluster>* records) {
  long long const spc = Spc(cur);
  long long const n = (cur->StartSample().Sample() - earliest.Sample()) / spc;
  std::vector<unsigned long> units;
  std::vector<ClusterID> ids;
  TakeClusters(baseFile, n, &units, &ids);
  // The earliest start; when the volume ran short of clusters, as far
  // before the region as the silence taken reaches, so that the audio
  // stays where it was.
  base->StartSample(
      static_cast<long long>(units.size()) == n
          ? earliest
          : SampleNumber(cur->StartSample().Sample() - static_cast<long long>(units.size()) * spc));
  for (size_t i = 0; i < units.size(); i++)
    records->emplace_back(0, units[i], i + 1 < units.size() ? units[i + 1] : firstCluster, 1);
  if (!ids.empty()) SCSI::ZeroClusters(ids.data(), static_cast<int>(ids.size()));
}

// The whole track is one file in the first region's: its old chain goes
// (what it keeps is in the records), and every later region goes with its
// file; the engine keeps the wave entries of the flattened chain.
void FlattenWholeTrack(::RegionList* list, Region* base, AudioFile* baseFile,
                       std::vector<FlattenCluster>* records, bool frontFilled, int track,
                       int project, int fillOffset) {
  baseFile->Dir()->FreeClusterChain(baseFile->Entry());
  unsigned long const baseNum = base->File().FileNum();
  for (::RegionList::Position p = list->GetHeadPosition(); p != nullptr;) {
    ::RegionList::Position const at = p;
    Region* const r = list->GetNext(p);
    if (r == base) continue;
    FileID const id = r->File();
    list->DestroyAt(at);
    if (id.FileNum() == baseNum) {
      Printf("Never never!!! delete first file ID %1d", static_cast<int>(id.FileNum()));
      continue;
    }
    Printf("Deleting fileID %1d", static_cast<int>(id.FileNum()));
    std::unique_ptr<AudioFile> f(theQD6->GetFile(id));
    if (f != nullptr && f->Entry() != nullptr) f->Dir()->RemoveEntry(f->Entry(), 1);
  }
  if (FileVolume* v = baseFile->Volume()) v->LockFreeClusters(1);
  WriteFlatHeader(base, baseFile, ChainRecords(*records, baseFile, true), track, project);
  records->front().kind = frontFilled ? 2 : 4;
  records->back().kind = 3;
  std::vector<FlattenCluster> sorted = *records;
  std::sort(sorted.begin(), sorted.end(), [](FlattenCluster const& a, FlattenCluster const& b) {
    return flattenClusterCmp(&a, &b) < 0;
  });
  std::vector<WaveFlattenBlock> blocks;
  for (FlattenCluster const& r : sorted) blocks.push_back({r.file, r.cluster, r.kind});
  theQD6->SaveFlattenedWaveEntries(blocks.data(), static_cast<int>(blocks.size()),
                                   baseFile->Volume(), fillOffset);
  records->clear();
}

}  // namespace

void Controller::FileFlatten(::Song* song, ::RegionList* list, int project, int track,
                             Directory* audioFiles, SampleNumber earliest, int fillOffset) {
  if (list == nullptr || list->IsEmpty()) return;
  if (!FilesFound(list, track)) return;
  bool const gaps = flattenFillGaps != 0;
  bool front = gaps && flattenFillFront != 0;
  bool frontFilled = false;
  bool joined = false;
  std::vector<FlattenCluster> records;
  Region* base = nullptr;
  std::unique_ptr<AudioFile> baseFile;
  unsigned long last = 0;

  for (::RegionList::Position p = list->GetHeadPosition(); p != nullptr;) {
    Region* const cur = list->GetNext(p);
    Region* const next = p != nullptr ? list->GetAt(p) : nullptr;
    if (joined) {
      cur->Mark();
    } else {
      base = cur;
      baseFile = FileOf(base);
      if (baseFile == nullptr) {
        Printf("Flatten: no file %08lx for track %d", base->File().ID(), track + 1);
        base = nullptr;
        continue;
      }
    }
    long long const spc = Spc(cur);
    long long gap = 0;
    joined = true;
    if (next == nullptr) {
      joined = false;
    } else if (next->StartSample().Sample() > End(cur)) {
      joined = false;
      gap = (next->StartSample().Sample() - End(cur)) / spc;
    }
    std::unique_ptr<AudioFile> curFile = FileOf(cur);
    if (curFile == nullptr) continue;
    unsigned long const firstCluster = FirstClusterOf(curFile.get(), cur);
    std::unique_ptr<AudioFile> nextFile = next != nullptr ? FileOf(next) : nullptr;
    unsigned long const nextFirst = next != nullptr ? FirstClusterOf(nextFile.get(), next) : 0;

    if (front && !frontFilled) {
      frontFilled = true;
      FillFront(base, baseFile.get(), cur, earliest, firstCluster, &records);
      front = false;
    }

    long long const count = cur->ClusterCount();
    unsigned long c = firstCluster;
    std::vector<unsigned long> gapUnits;
    std::vector<ClusterID> gapIds;
    for (long long j = 0; j < count && c != 0; j++) {
      unsigned long s = 0;
      if (j + 1 < count) {
        s = curFile->NextCluster(c, 1);
      } else if (next != nullptr && (joined || (gaps && gap == 0))) {
        // A gap shorter than a cluster takes no silence.
        s = nextFirst;
      } else if (next != nullptr && gaps && TakeClusters(baseFile.get(), 1, &gapUnits, &gapIds)) {
        s = gapUnits.front();
      } else if (next != nullptr && gaps) {
        // No cluster left for the silence: the chain goes straight on.
        s = nextFirst;
      } else {
        s = baseFile->FAT()->LastValue();
      }
      int kind = (j == 0 || j + 1 == count) ? 1 : 0;
      if (kind == 0 && gaps &&
          theQD6->CheckClusterForFFs(cur, track, 0, static_cast<unsigned long>(j)) != 0)
        kind = 1;
      records.emplace_back(cur->File().ID(), c, s, kind);
      last = c;
      c = j + 1 < count ? s : 0;
    }
    if (gaps && !gapUnits.empty()) {
      if (gap > 1) TakeClusters(baseFile.get(), gap - 1, &gapUnits, &gapIds);
      for (size_t i = 0; i < gapUnits.size(); i++)
        records.emplace_back(0, gapUnits[i], i + 1 < gapUnits.size() ? gapUnits[i + 1] : nextFirst,
                             1);
      SCSI::ZeroClusters(gapIds.data(), static_cast<int>(gapIds.size()));
    }
    if (!gaps && !joined && base != nullptr)
      FinishRun(list, base, baseFile.get(), &records, track, project);
  }
  (void)last;

  if (gaps && base != nullptr && !records.empty()) {
    base = list->GetHead();
    baseFile = FileOf(base);
    if (baseFile == nullptr) return;
    FlattenWholeTrack(list, base, baseFile.get(), &records, frontFilled, track, project,
                      fillOffset);
  }
  FileVolume* const v = baseFile != nullptr ? baseFile->Volume() : nullptr;
  baseFile.reset();
  SplitLongFlattenFiles(song, list, project, track, audioFiles);
  if (base != nullptr && v != nullptr) v->LockFreeClusters(0);
}

void Controller::SplitLongFlattenFiles(::Song* song, ::RegionList* list, int project, int track,
                                       Directory* audioFiles) {
  int index = -1;
  long long split = 1;
  std::vector<Region*> regions;
  for (::RegionList::Position p = list->GetHeadPosition(); p != nullptr;)
    regions.push_back(list->GetNext(p));
  for (Region* r : regions) {
    unsigned long const bytes = r->BytesPerCluster() != 0 ? r->BytesPerCluster() : 1;
    long long const spc = Spc(r);
    long long const limit = static_cast<long long>(kFlatLimit / bytes) - 1;
    long long const clusters = r->ClusterCount();
    SampleNumber start = r->StartSample();
    std::unique_ptr<AudioFile> f = FileOf(r);
    if (f == nullptr) continue;
    unsigned long const h = f->BWAVHeaderCluster();
    if (limit > 0 && clusters > limit) {
      split = clusters / limit + (clusters % limit != 0 ? 1 : 0);
      Printf("Count %d Number of split files %d", static_cast<int>(clusters),
             static_cast<int>(split));
    }
    if (split < 2) {
      CreateFlattenedLFNEntry(song, project, track, r, h, static_cast<unsigned long>(clusters),
                              ++index, audioFiles);
      continue;
    }
    FAT* const fat = f->FAT();
    unsigned long c = f->FirstAudioCluster();
    bool firstPiece = true;
    while (c != 0 && fat->IsValidCluster(c)) {
      unsigned long const head = c;
      long long k = 1;
      unsigned long following = f->NextCluster(c, 1);
      while (k < limit && following != 0 && fat->IsValidCluster(following)) {
        c = following;
        following = f->NextCluster(c, 1);
        k++;
      }
      fat->SetNextCluster(c, 0x0FFFFFFF);
      unsigned long const pieceBytes = static_cast<unsigned long>(k) * bytes;
      if (firstPiece) {
        r->Length(SampleNumber(k * spc));
        f->Size(pieceBytes);
        theQD6->UpdateFileInfo(f.get(), pieceBytes, 0, FileStart(r), track, project, 2, 1);
        CreateFlattenedLFNEntry(song, project, track, r, h, static_cast<unsigned long>(k), ++index,
                                audioFiles);
        firstPiece = false;
      } else {
        FileID id;
        std::unique_ptr<AudioFile> piece(
            theQD6->GetNewVolumeFile(f->Volume()->VolumeID(), &id, track, pieceBytes, 0, 0, start));
        if (piece == nullptr) {
          // Without a new file the rest stays chained to the one before.
          Printf("Flatten: can't make a file for the split of track %d", track + 1);
          fat->SetNextCluster(c, following);
          break;
        }
        auto* region = new Region(start, id, SampleNumber(0), SampleNumber(k * spc));
        list->AddRawRegion(region, nullptr, 1);
        if (list->Integrity(1, 0, 0, nullptr) == 0)
          AssertFailedLine("list->Integrity( TRUE )", __FILE__, __LINE__, 0);
        piece->Size(pieceBytes);
        piece->NewFlattenClusterChain(head);
        theQD6->UpdateFileInfo(piece.get(), pieceBytes, 0, start, track, project, 2, 1);
        CreateFlattenedLFNEntry(song, project, track, region, piece->BWAVHeaderCluster(),
                                static_cast<unsigned long>(k), ++index, audioFiles);
      }
      start = SampleNumber(start.Sample() + k * spc);
      c = following;
      if (following == 0 || !fat->IsValidCluster(following)) break;
    }
  }
}

DirEntry* Controller::CreateFlattenedLFNEntry(::Song* song, int project, int track, Region* region,
                                              unsigned long headerCluster, unsigned long clusters,
                                              int index, Directory* audioFiles) {
  char name[Archiver::kNameBytes] = {};
  if (theArchiver != nullptr)
    theArchiver->DeviseFileName(name, project, song, track, region->StartSample(), index, false);
  // Long names of flattened files are kept to 31 characters.
  name[31] = 0;
  if (audioFiles == nullptr) return nullptr;
  // Without a header cluster (a volume that is not native Broadcast-WAV)
  // there is no wave file to share: an entry of its own would either have
  // no chain or be freed with the audio file's when the folder goes.
  if (headerCluster == 0) {
    Printf("Flatten: %s has no header cluster, not listed", name);
    return nullptr;
  }
  DirEntry* const e = audioFiles->CreateLFNEntry(name, ".WAV", 0, true);
  if (e == nullptr) return nullptr;
  // One header cluster and the audio clusters, which on volumes of audio
  // mega clusters are larger than the volume's own.
  FileVolume* const v = audioFiles->Volume();
  unsigned long const header = v != nullptr ? v->BytesPerCluster() : 0;
  unsigned long const audio = v != nullptr ? v->BytesPerAudioCluster() : 0;
  e->Size(header + audio * clusters);
  e->Attrib(1);
  audioFiles->FirstCluster(e, headerCluster);
  audioFiles->SetDirty(e);
  return e;
}

int Controller::DeleteFlattenFolderFiles(int project, char const* folder, bool removeFolder) {
  if (folder == nullptr || theFileSystem == nullptr) return ERR_DIR_NOT_FOUND;
  Printf("DeleteFlattenFolderFiles [%s] for proj %d", folder, project);
  std::string const audio = std::string(folder) + "/" + kAudioFiles;
  std::string const dir = theFileSystem->IsFile(audio.c_str(), 0x20) ? audio : std::string(folder);
  FileVolume* const save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  Directory* const audioDir = save != nullptr ? theQD6->AudioDir(save->VolumeID()) : nullptr;
  int status = 0;
  auto empty = [&](std::string const& path, bool shared) {
    DirMatch m;
    if (theFileSystem->InitFindFirst(&m, (path + "/*.*").c_str(), 0) != 0) return;
    m.FindFirst(0);
    if (m.Dir() == nullptr) return;
    Directory* const d = m.Dir();
    for (int i = 2; i < d->EntryCount(); i++) {
      DirEntry* const e = d->Entry(i);
      if (e == nullptr || e->IsLongFilename() || e->Name()[0] == 0 ||
          static_cast<unsigned char>(e->Name()[0]) == 0xE5 || (e->Attributes() & 0x10) != 0)
        continue;
      e->Attributes(0);
      bool const crossLinked = shared && audioDir != nullptr &&
                               audioDir->IsClusterCrossLinked(d->FirstCluster(e), nullptr);
      status = d->RemoveEntry(e, crossLinked ? 0 : 1);
    }
    if (d->Volume() != nullptr) d->Volume()->Update(1);
  };
  empty(dir, true);
  if (!removeFolder) return status;
  theFileSystem->AttribFile(audio.c_str(), 0, 0);
  status = theFileSystem->RemoveDir(audio.c_str(), 0, false);
  if (status == 0) {
    std::string const info = std::string(folder) + "/" + kInfoFiles;
    empty(info, false);
    theFileSystem->AttribFile(info.c_str(), 0, 0);
    theFileSystem->RemoveDir(info.c_str(), 0, false);
  }
  theFileSystem->AttribFile(folder, 0, 0);
  status = theFileSystem->RemoveDir(folder, 0, false);
  if (FlatArray* const flats = theSystem->Flats()) flats->FlatName(project, "");
  DoDirtyState(2);
  return status;
}

int Controller::DeleteStaleFlattenFolder(int project) {
  FileVolume* const save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  if (save == nullptr || theFileSystem == nullptr) return 0;
  char name[Archiver::kNameBytes + 8] = {};
  FlatArray* const flats = theSystem->Flats();
  char const* const flat = flats != nullptr ? flats->FlatName(project) : nullptr;
  if (flat != nullptr && flat[0] != 0) {
    std::snprintf(name, sizeof name, "%s", flat);
  } else {
    Archiver lent;  // when the unit has none
    theArchiver->DeviseDirName(name, project, nullptr, 8);
  }
  std::string const path = UserPath(save->VolumeID(), name);
  if (!theFileSystem->IsFile(path.c_str(), 0)) return 0;
  return DeleteFlattenFolderFiles(project, path.c_str(), true);
}
