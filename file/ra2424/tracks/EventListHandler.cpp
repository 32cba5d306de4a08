// The edit-list formats: per format the object that reads a track file into a track.
#include "file/ra2424/tracks/EventListHandler.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/volumes/VolumeManager.h"

// Indexed by format number, so the order is fixed: the entry at 7 has to match kOpenTLFormat.
const char* const cEDLFormatStr[kNumEDLFormats] = {
    "WaveFrame", "OMF", "ProTools", "Fairlight", "Deva", "Akai", "SonicSoln", "OpenTL", "Other"};
// Runs parallel to cEDLFormatStr. AppendFormatInfo also uses the last entry, index 8, for format
// numbers outside the table.
const char* const cFormatStr[kNumEDLFormats] = {"WF", "OM", "PT", "FL", "DV",
                                                "AK", "SS", "TL", "OT"};

namespace {
// Gives null for a missing manager, a null name or an unknown volume alike, so callers test only
// the result.
Volume* VolumeOf(const char* name) {
  return gVolumeManager && name ? gVolumeManager->FindVolume(name) : nullptr;
}
mxProject* ProjectOf(TrackQueryInfo* record) {
  return gVolumeManager && record ? gVolumeManager->FindProject(record->GetProjectId()) : nullptr;
}

// Saved without asking, so that the project file exists before its tracks.
void EnsureProjectOnDisk(mxProject* project) {
  // A project already on disk is left alone, so repeated calls cost nothing. SetDirty(true) has no
  // effect while the project is still loading.
  if (!project || project->OnDisk() || !gVolumeManager) return;
  project->SetDirty(true);
  gVolumeManager->UpdateProject(project, false);
}
}  // namespace

// ---- writers ----------------------------------------------------------------------

bool EventListWriter::CanWrite(TrackObj*, Volume*, unsigned char&) {
  // Unlike the other methods of the base writer, which quietly do nothing, this one tells the user
  // why the export is refused.
  MrError::GlobalPointer()->Raise(kMrError2, "Format not Implemented yet");
  return false;
}

// Appends without looking for an earlier "Show" pair. PrepareTrackFileForWrite calls it only when
// the record's attribute list is empty.
void ImplementedEventListWriter::FillTrackAttributes(TrackQueryInfo* record, mxProject* project) {
  if (!record || !project) return;
  record->GetAttributeList()->PutTail(new NameValuePair("Show", project->GetDisplayName()));
}

// The padding keeps text order equal to number order for ids below 100: "Track 02" sorts before
// "Track 10", where "Track 2" would sort after it. Data set "A" on volume "V" with id "7" gives A,
// 0x03, V, 0x03, "Track 07".
void ImplementedEventListWriter::UpdateTrackAttributes(Volume*, TrackQueryInfo* record) {
  if (!record) return;
  std::string id = record->GetTrackId();
  // At most one zero is added, so an empty id becomes "0" and not "00".
  if (id.size() < 2) id = "0" + id;
  std::string const sort = std::string(record->GetDataSetName()) + '\x03' +
                           record->GetVolumeName() + '\x03' + "Track " + id;
  record->SetSortString(sort.c_str());
}

unsigned long ImplementedEventListWriter::ExportTracks(mxProject* project, TrackObjList* tracks) {
  if (!tracks) return 0;
  for (TrackObj* t = tracks->Head(); t; t = tracks->GetNext(t)) {
    TrackQueryInfo* copy = t->GetTrackDescrCopy();
    WriteEventInfo(copy, t);
    // The same copy that went through WriteEventInfo is handed back, so the track keeps whatever
    // the writing changed in its description.
    t->SetTrackDescr(copy);
    if (project) project->IncNumTracks();
  }
  // The loop visits the whole list, so its size is the number written. ExportTracksToProj uses the
  // result as the limit of its second pass.
  return static_cast<unsigned long>(tracks->Size());
}

// Consults only the first record of the list and deletes that record's data set. An empty list, or
// a first record lying on another volume, leaves the volume untouched.
void ImplementedEventListWriter::FinalProjDelete(TrackQueryList* list, Volume* volume) {
  TrackQueryInfo* first = list ? list->Head() : nullptr;
  if (!first || !volume || std::strcmp(first->GetVolumeName(), volume->GetVolumeName()) != 0)
    return;
  char* name = const_cast<char*>(first->GetDataSetName());
  if (volume->DataSetExists(name)) volume->DeleteDataSet(name);
}

// Makes sure the record's data set exists and that a new track has its attributes stored. A track
// is new when its data set is missing or its record has no attributes. False also comes back when
// the volume is unknown or the data set cannot be made, so it does not prove that the file is
// there.
bool ImplementedEventListWriter::PrepareTrackFileForWrite(TrackQueryInfo* record) {
  Volume* v = record ? VolumeOf(record->GetVolumeName()) : nullptr;
  if (!v) return false;
  char* name = const_cast<char*>(record->GetDataSetName());
  // Both tests are taken before the steps below create the data set and fill the attribute list,
  // because those steps would change the answers.
  bool const exists = v->DataSetExists(name) != 0;
  bool const noAttributes = record->GetAttributeList()->Size() == 0;
  bool const isNew = !exists || noAttributes;
  if (!exists) {
    auto* ds = new mxDataSet(name, const_cast<char*>(record->GetVolumeName()), 1, 1);
    // The object serves only to create the data set. A null handle means that failed, and it has
    // to be read before the object is deleted.
    bool const made = ds->GetDataSetHandle() != nullptr;
    delete ds;
    if (!made) return false;
  }
  mxProject* project = ProjectOf(record);
  if (project) {
    // The project's format overrides the one in the record, so a caller that holds a format's lock
    // must not read the format from the record again to release it.
    record->SetEDLFormat(project->GetEDLFormat());
    UpdateProjectInfo(record, project);
    EnsureProjectOnDisk(project);
  }
  if (noAttributes) FillTrackAttributes(record, project);
  // Stored only for a new track; the attributes of an existing one stay as they are on the volume.
  if (isNew) StoreTrackAttributes(v, name, record->GetAttributeList());
  return isNew;
}

// Walks a private copy of the edit list, which is deleted on the way out, and stops at the first
// sound file that is too large. A track without an edit list fits.
bool ImplementedEventListWriter::CanWrite(TrackObj* track, Volume* volume, unsigned char&) {
  if (!track || !volume) return false;
  SoundEventList* list = track->GetEditListCopy();
  bool fits = true;
  for (SoundEvent* e = list ? list->HeadEvent() : nullptr; e && fits; e = e->GetNextEvent()) {
    if (e->IsSilence()) continue;
    SoundData* sound = e->GetEventSoundData();
    mxDataSet* ds = sound ? sound->GetSoundData() : nullptr;
    // A file of exactly MaxFileLength still fits. Silent events and events without a data set are
    // passed over.
    if (ds && ds->GetDataSetSize() > volume->MaxFileLength()) fits = false;
  }
  delete list;
  if (!fits)
    MrError::GlobalPointer()->Raise(kMrError2, "Track(s) contains file to large for dest volume");
  return fits;
}

// With one file per track, deleting the entry means deleting the data set. False for an unknown
// volume or a failed delete keeps DeleteTrackFile from dropping the track from its index and
// count.
bool TrackBasedImplementedWriter::DeleteTrackEntry(TrackQueryInfo* record, unsigned char) {
  Volume* v = record ? VolumeOf(record->GetVolumeName()) : nullptr;
  return v && v->DeleteDataSet(const_cast<char*>(record->GetDataSetName())) != 0;
}

// ---- handler ----------------------------------------------------------------------

EventListHandler::EventListHandler() {
  for (int f = 0; f < kNumEDLFormats; ++f) {
    Format& fmt = mFormats[f];
    if (f == kOpenTLFormat) {
      fmt.mReader = new TimeLineEventListReader;
      // Writer and exporter are one object here, which the destructor has to allow for.
      fmt.mWriter = fmt.mExporter = new TLEventListWriter;
      // The reader's own scans take the same lock.
      fmt.mLock = TimeLineEventListReader::GetResource();
    } else {
      // The other formats get the do-nothing base objects, so the getters return null only for a
      // number outside the table. Their lock stays null, which makes ObtainResource and
      // ReleaseResource no-ops.
      fmt.mReader = new EventListReader;
      fmt.mWriter = new EventListWriter;
      fmt.mExporter = new EventListWriter;
    }
  }
}

EventListHandler::~EventListHandler() {
  for (Format& fmt : mFormats) {
    delete fmt.mReader;
    // The comparison keeps the shared OpenTL object from being deleted twice. mLock is left alone
    // because it was fetched from TimeLineEventListReader and not created here.
    if (fmt.mExporter != fmt.mWriter) delete fmt.mExporter;
    delete fmt.mWriter;
  }
}

EventListReader* EventListHandler::GetEvListReader(EDLFormat format) {
  Format* f = Of(format);
  return f ? f->mReader : nullptr;
}

EventListWriter* EventListHandler::GetEvListWriter(EDLFormat format) {
  Format* f = Of(format);
  return f ? f->mWriter : nullptr;
}

EventListWriter* EventListHandler::GetEvListExporter(EDLFormat format) {
  Format* f = Of(format);
  return f ? f->mExporter : nullptr;
}

// Waits without a time limit. Each call needs a ReleaseResource with the same format, on every
// path out of the caller.
void EventListHandler::ObtainResource(EDLFormat format) {
  if (Format* f = Of(format); f && f->mLock) f->mLock->obtain(TL_WAIT_FOREVER);
}

void EventListHandler::ReleaseResource(EDLFormat format) {
  if (Format* f = Of(format); f && f->mLock) f->mLock->release();
}

SoundEventList* EventListHandler::CreateNewEventList(EDLFormat format) {
  EventListReader* r = GetEvListReader(format);
  return r ? r->CreateNewEventList() : nullptr;
}

// The base writer's HasWriter answers false, so formats without a real writer are never
// auto-saved.
bool EventListHandler::IsAutoSaved(EDLFormat format) {
  EventListWriter* w = GetEvListWriter(format);
  return w && w->HasWriter();
}

// Reads under the format's lock and returns a new track, or null when the format is out of range
// or the reader yields none.
TrackObj* EventListHandler::InstallEventInfo(TrackQueryInfo* record, unsigned char) {
  EventListReader* reader = record ? GetEvListReader(record->GetEDLFormat()) : nullptr;
  if (!reader) return nullptr;
  mxProject* project = ProjectOf(record);
  ObtainResource(record->GetEDLFormat());
  // The project's information is refreshed before the track is read, within the same hold of the
  // lock.
  if (project) project->UpdateInfo();
  TrackObj* track = reader->ReadEventInfo(record);
  ReleaseResource(record->GetEDLFormat());
  // The track gets its own copy, so the caller's record remains the caller's.
  if (track) track->SetTrackDescr(new TrackQueryInfo(*record));
  return track;
}

// Writes the track under the format's lock, then registers it if it is new. For a track that
// already existed only the file is written, since the index and the project's count include it
// already.
void EventListHandler::StoreEventInfo(TrackQueryInfo* record, TrackObj* track) {
  EventListWriter* writer = record ? GetEvListWriter(record->GetEDLFormat()) : nullptr;
  if (!writer) return;
  // Kept in a local because PrepareTrackFileForWrite can replace the record's format with the
  // project's. The lock released must be the one obtained.
  EDLFormat const format = record->GetEDLFormat();
  ObtainResource(format);
  bool const isNew = writer->PrepareTrackFileForWrite(record);
  writer->WriteEventInfo(record, track);
  ReleaseResource(format);
  if (!isNew) return;
  // The sort string is built first, so the record already carries it when it enters the index.
  writer->UpdateTrackAttributes(VolumeOf(record->GetVolumeName()), record);
  TrackQueryManager::AddTrackQueryInfo(record);
  if (mxProject* project = ProjectOf(record)) project->IncNumTracks();
}

void EventListHandler::DeleteTrackFile(TrackQueryInfo* record, unsigned char flag) {
  EventListWriter* writer = record ? GetEvListWriter(record->GetEDLFormat()) : nullptr;
  if (!writer) return;
  ObtainResource(record->GetEDLFormat());
  bool const deleted = writer->DeleteTrackEntry(record, flag);
  ReleaseResource(record->GetEDLFormat());
  // The index entry and the track count change only after the writer reports success. The base
  // writer always reports it, so for formats without a real writer just the index and count
  // change.
  if (!deleted) return;
  TrackQueryManager::RemoveTrackQueryInfo(record);
  if (mxProject* project = ProjectOf(record)) project->DecNumTracks();
}

// Works in two passes: the exporter writes all tracks under one hold of the lock, then each
// written track gets its attributes and sort string and is added to the index. If three of three
// tracks are written the result is null; if the exporter writes none, it is the head of the list.
TrackObj* EventListHandler::ExportTracksToProj(mxProject* project, TrackObjList* tracks) {
  EventListWriter* exporter = project ? GetEvListExporter(project->GetEDLFormat()) : nullptr;
  if (!exporter || !tracks) return nullptr;
  EDLFormat const format = project->GetEDLFormat();
  EnsureProjectOnDisk(project);
  ObtainResource(format);
  unsigned long const written = exporter->ExportTracks(project, tracks);
  ReleaseResource(format);
  TrackObj* t = tracks->Head();
  for (unsigned long i = 0; i < written && t; ++i, t = tracks->GetNext(t)) {
    TrackQueryInfo* copy = t->GetTrackDescrCopy();
    if (!copy) continue;
    Volume* v = VolumeOf(copy->GetVolumeName());
    // The lock is taken per track and released before AddTrackQueryInfo, as in StoreEventInfo, so
    // the index is never updated while this call holds it.
    ObtainResource(format);
    exporter->UpdateProjectInfo(copy, project);
    exporter->FillTrackAttributes(copy, project);
    exporter->StoreTrackAttributes(v, copy->GetDataSetName(), copy->GetAttributeList());
    exporter->UpdateTrackAttributes(v, copy);
    ReleaseResource(format);
    t->SetTrackDescr(copy);
    TrackQueryManager::AddTrackQueryInfo(copy);
  }
  return t;
}

// An IDE volume with adapter 0, address 1 and partition 2, of Mac type with project folder 57 and
// format 7, appends " [IDE 0-1-2:57,TL]".
void EventListHandler::AppendFormatInfo(TrackQueryInfo* info, std::string& text) {
  Volume* v = info ? VolumeOf(info->GetVolumeName()) : nullptr;
  // Stays empty when the volume or its device handle is missing, which leaves " [,TL]" for an
  // OpenTL record.
  char device[64] = "";
  if (DeviceHandle* h = v ? v->GetDeviceHandle() : nullptr) {
    if (h->GetBusType() == kBusIDE)
      std::snprintf(device, sizeof device, "IDE %u-%u-%u", h->GetAdapter(), h->GetAddress(),
                    h->GetPartition());
    else if (h->GetBusType() == kBusOther)
      std::snprintf(device, sizeof device, "NET");
    else
      std::snprintf(device, sizeof device, "%u", h->GetAddress());
  }
  text += " [";
  text += device;
  // The folder number comes from the project's first file spec and not from the track's record;
  // without a project or spec it is 0.
  if (v && v->GetVolumeType() == kMacVolume) {
    mxProject* p = ProjectOf(info);
    FileSpec* spec = p ? p->GetFirstFileSpec() : nullptr;
    uint32_t folder = 0;
    char name[MACVolume::kDataSetNameSize];
    if (spec) MACVolume::ConvertStrToDirParms(&folder, name, spec->GetDataSetName());
    text += ":" + std::to_string(static_cast<int>(folder));
  }
  // A null record counts as OpenTL, while a number outside the table is shown as "OT".
  int const format = info ? info->GetEDLFormat() : kOpenTLFormat;
  text += ",";
  text += format >= 0 && format < kNumEDLFormats ? cFormatStr[format] : cFormatStr[8];
  text += "]";
}
