// The OpenTL writer: TLEDLWriter builds the text of track files.
#include "file/ra2424/tracks/TLEDLWriter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/MacEventList.h"
#include "file/ra2424/OsTime.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/tracks/SoundDocument.h"
#include "file/ra2424/tracks/TLFormat.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/VirtualTracks.h"
#include "file/ra2424/volumes/VolumeManager.h"

namespace {

// Bytes per sample and sound kind of the live file types (4 to 11: even
// 16-bit, odd 24-bit; SDII, WAV, raw, big-endian raw); the table's filler
// rows are Sound Designer II of one or three bytes.
unsigned long FileTypeBytes(FileTypeEnum t) {
  // Within the live range the low bit decides: type 7 gives 3 bytes, type 8 gives 2.
  if (t >= 4 && t <= 11) return (t & 1) ? 3 : 2;
  return (t & 1) ? 3 : 1;
}

SoundDataType FileTypeKind(FileTypeEnum t) {
  switch (t) {
    case 6:
    case 7: return 3;
    case 8:
    case 9: return 1;
    case 10:
    case 11: return 2;
    default: return 6;
  }
}

}  // namespace

// ---- buffer ---------------------------------------------------------------------

void TLEDLWriter::AllocateBuff(unsigned long n) {
  // Any earlier text is freed first, so one writer can build several texts in turn. At least one
  // byte is requested, so a null result can only mean that memory ran out.
  DeAllocateBuff();
  mText = static_cast<char*>(std::malloc(n ? n : 1));
  mSize = mText ? n : 0;
  mUsed = 0;
}

void TLEDLWriter::ReAllocateBuff(unsigned long n) {
  char* fresh = static_cast<char*>(std::malloc(n ? n : 1));
  // The old block is released only once the new one exists. On failure text and size stay as they
  // were, which WriteEDLBytes detects by repeating its size check.
  if (!fresh) return;
  if (mText) std::memcpy(fresh, mText, mUsed < n ? mUsed : n);
  std::free(mText);
  mText = fresh;
  mSize = n;
  if (mUsed > n) mUsed = n;
}

void TLEDLWriter::DeAllocateBuff() {
  std::free(mText);
  mText = nullptr;
  mUsed = mSize = 0;
}

void TLEDLWriter::WriteEDLBytes(const char* text) { WriteEDLBytes(text, std::strlen(text)); }

void TLEDLWriter::WriteEDLBytes(const char* text, unsigned long n) {
  // Room for kGrowth more bytes is added to what is needed now, so a run of short writes does not
  // reallocate each time.
  if (mUsed + n > mSize) ReAllocateBuff(mUsed + n + kGrowth);
  if (mUsed + n > mSize) return;  // no memory: the text stays short
  std::memcpy(mText + mUsed, text, n);
  mUsed += n;
}

char* TLEDLWriter::TakeText(unsigned long& length) {
  // The buffer passes to the caller, who releases it with std::free. No terminating zero is
  // written, so `length` is the only way to know where the text ends.
  char* out = mText;
  length = mUsed;
  mText = nullptr;
  mUsed = mSize = 0;
  return out;
}

// ---- values ---------------------------------------------------------------------

void TLEDLWriter::PrintGain(char* buffer, float value) {
  // The exact decimal expansion of the float, cut after nine digits.
  char exact[256];
  // The smallest float step, 2 to the power -149, needs 149 decimals, so 160 show any finite float
  // exactly. The largest has 39 digits before the point, which still fits in 256 characters.
  std::snprintf(exact, sizeof exact, "%.160f", static_cast<double>(value));
  char* point = std::strchr(exact, '.');
  // Infinity and NaN print without a point and are copied unchanged.
  if (!point) {
    std::strcpy(buffer, exact);
    return;
  }
  // The point is at index 0 and the nine kept digits at 1 to 9. This cuts and does not round:
  // 0.1f, exactly 0.10000000149..., becomes 0.100000001.
  point[10] = '\0';
  std::strcpy(buffer, exact);
}

char* TLEDLWriter::ConvertString(const char* text) {
  if (!text) return nullptr;
  std::string out;
  for (const char* p = text; *p; ++p) {
    // Quotes and backslashes get a backslash in front, so a quote inside a name does not end the
    // quoted value: a"b becomes a\"b. The result comes from strdup and must be released with
    // std::free.
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return strdup(out.c_str());
}

void TLEDLWriter::SampleIndexPrint(long long value, char* buffer) {
  // Only positions of 0 and above are written; a negative one keeps its
  // sign so that it reads back as itself.
  std::snprintf(buffer, 24, "%lld", value);
}

void TLEDLWriter::Key(int word) { WriteEDLBytes(cTLWords[word]); }

void TLEDLWriter::Open(int word) {
  // Nothing records the nesting here, so each Open needs its own Close on every path through the
  // caller.
  Key(word);
  WriteEDLBytes("{");
}

void TLEDLWriter::IntValue(int word, unsigned long value) {
  char b[32];
  // Prints an unsigned int, 32 bits on the usual platforms; sample positions go through Int64Value
  // instead.
  std::snprintf(b, sizeof b, "(%u)", static_cast<unsigned>(value));
  Key(word);
  WriteEDLBytes(b);
}

void TLEDLWriter::SignedValue(int word, long value) {
  char b[32];
  std::snprintf(b, sizeof b, "(%d)", static_cast<int>(value));
  Key(word);
  WriteEDLBytes(b);
}

void TLEDLWriter::Int64Value(int word, long long value) {
  char b[32];
  SampleIndexPrint(value, b);
  Key(word);
  WriteEDLBytes("(");
  WriteEDLBytes(b);
  WriteEDLBytes(")");
}

void TLEDLWriter::RealValue(int word, float value) {
  char b[256];
  PrintGain(b, value);
  Key(word);
  WriteEDLBytes("(");
  WriteEDLBytes(b);
  WriteEDLBytes(")");
}

void TLEDLWriter::TextValue(int word, const char* text) {
  // A null text is written as an empty quoted string, so the key still appears. Callers that want
  // the field left out test for null first.
  char* quoted = ConvertString(text ? text : "");
  Key(word);
  WriteEDLBytes("(\"");
  WriteEDLBytes(quoted);
  WriteEDLBytes("\")");
  std::free(quoted);
}

int TLEDLWriter::GetSoundTypeFromString(const char* text) {
  // The position in the name table is the type itself. A null or unknown name gives 6, the same
  // kind FileTypeKind falls back to.
  for (int i = 0; text && i < cNumSoundTypeNames; ++i)
    if (std::strcmp(cSoundTypeNames[i], text) == 0) return i;
  return 6;
}

// ---- blocks ---------------------------------------------------------------------

void TLEDLWriter::WriteFileInfo(VolumeType type, const char* volumeName, const char* dataSetName,
                                const char* indent, const char* separator, const char* lineEnd) {
  WriteEDLBytes(indent);
  Open(cTL_FileRef);
  // Only a word the reader takes: it refuses the whole file over any other,
  // and it finds a sound by the names alone.
  const char* word = TLVolumeTypeWord(type);
  VolumeType taken = kNativeVolume;
  // The word is run through the text lookup to see whether it is known; the type put into `taken`
  // is not used further.
  if (!TLVolumeTypeFromText(word, taken)) word = TLVolumeTypeWord(kNativeVolume);
  TextValue(cTL_VolumeType, word);
  WriteEDLBytes(separator);
  if (volumeName) TextValue(cTL_VolumeName, volumeName);
  WriteEDLBytes(separator);
  if (dataSetName) TextValue(cTL_DataSetName, dataSetName);
  Close();
  WriteEDLBytes(lineEnd);
}

void TLEDLWriter::WriteEvent(UserSoundEvent* e, long long editPoint, unsigned char withSelection) {
  Open(cTL_Event);
  if (e->SE_GetName()) TextValue(cTL_EditName, e->SE_GetName());
  // The position comes from the caller because WriteEDL works it out by adding up the lengths of
  // the events before this one.
  Int64Value(cTL_EditPoint, editPoint);
  Int64Value(cTL_EditLength, e->GetNumSamples());
  IntValue(cTL_RampUpLength, e->GetRampUp());
  IntValue(cTL_RampUpOffset, e->GetRUTrapOffset());
  IntValue(cTL_RampUpShape, static_cast<unsigned long>(e->GetRampUpShape()));
  IntValue(cTL_RampDownLength, e->GetRampDown());
  IntValue(cTL_RampDownOffset, e->GetRDTrapOffset());
  IntValue(cTL_RampDownShape, static_cast<unsigned long>(e->GetRampDownShape()));
  RealValue(cTL_InitialGain, e->GetInitGain());
  RealValue(cTL_FinalGain, e->GetFinalGain());
  IntValue(cTL_EventMuted, e->IsMuted() ? 1 : 0);
  Int64Value(cTL_DataSetOffset, e->GetEventOffset());
  SoundData* sound = e->GetEventSoundData();
  // Selection state and sound length appear only on request. WriteTrackFile passes 0, so the track
  // files it stores carry neither.
  if (withSelection) {
    SignedValue(cTL_EventSelected, e->GetSelected());
    IntValue(cTL_SoundDataLength, static_cast<unsigned long>(sound->GetSoundDataLength()));
  }
  TextValue(cTL_SoundDataType, TLSoundTypeWord(sound->GetSoundDataFormat()));
  // The reader refuses an empty reference block, so one is written only
  // with a volume to name: the mounted one, or the name the data set kept
  // of a volume since gone.
  mxDataSet* ds = sound->GetSoundData();
  Volume* v = ds ? ds->GetVolume() : nullptr;
  const char* volumeName =
      v && v->GetVolumeName() ? v->GetVolumeName() : (ds ? ds->GetVolumeName() : nullptr);
  if (ds && ds->GetDataSetName() && volumeName) {
    Open(cTL_EventFILEref);
    // With the volume gone there is no type to ask for, so the native one is written beside the
    // remembered name.
    WriteFileInfo(v ? v->GetVolumeType() : kNativeVolume, volumeName, ds->GetDataSetName());
    Close();
  }
  Close();
}

void TLEDLWriter::WriteGainList(GainList* list) {
  Open(cTL_GainList);
  for (GainEvent* p = list->FirstGainEvent(); p; p = list->GetNextGainEvent(p)) {
    Open(cTL_GainEvent);
    Int64Value(cTL_GainPoint, p->GetGainTime());
    // Written as the linear factor the file format holds.
    RealValue(cTL_GainLevel, GainList::SliderToGain(p->GetGainVal()));
    Close();
  }
  Close();
}

void TLEDLWriter::WriteMuteList(MuteList* list) {
  Open(cTL_MuteList);
  for (MuteEvent* p = list->FirstMuteEvent(); p; p = list->GetNextMuteEvent(p)) {
    Open(cTL_MuteEvent);
    Int64Value(cTL_MutePoint, p->GetMuteTime());
    IntValue(cTL_MuteLevel, p->GetMuteOn());
    Close();
  }
  Close();
}

void TLEDLWriter::WriteTrackInfo(TL_TrackInfo* info) {
  Open(cTL_TrackFile);
  if (info->GetTrackName()) TextValue(cTL_TrackName, info->GetTrackName());
  IntValue(cTL_TrackIndex, info->GetTrackNum());
  IntValue(cTL_TrackOrigIndex, info->GetTrackOrigNum());
  if (TL_FileRef* ref = info->GetFileRef()) {
    Open(cTL_TrackFILEref);
    WriteFileInfo(ref->GetVolumeType(), ref->GetVolumeName(), ref->GetDataSetName());
    Close();
  }
  Close();
}

void TLEDLWriter::InternalWriteVirtualTrackTable(VirtualTracksTable* table, unsigned char all) {
  Open(cTL_VTrackTable);
  uint16_t const start = table->GetStartTrackIndex();
  IntValue(cTL_VTrackStartInd, start);
  IntValue(cTL_NumVTrack, table->GetNumVirtualTracks());
  // Without `all` only groups below the start index are visited, and of those only groups with
  // more than one entry are written. With a start index of 8, groups 0 to 7 are looked at. With
  // `all`, the limit is 24 groups and even an empty one gets its block.
  unsigned const limit = all ? 24u : start;
  for (unsigned g = 0; g < limit; ++g) {
    VirtualTrackGroup* group = table->GetTrackGroupCopy(static_cast<uint16_t>(g));
    // A missing group ends the whole walk, not just this step. Each group obtained is a copy and
    // is deleted at the end of its round.
    if (!group) break;
    if (all || group->GetNumEntries() > 1) {
      Open(cTL_VGroupTable);
      IntValue(cTL_VGroupNum, g);
      IntValue(cTL_VCollapsedView, group->GetCollapsedView());
      for (vTrackNode* n = group->GetFirstEntry(); n; n = static_cast<vTrackNode*>(n->GetNext()))
        IntValue(cTL_TrackIndex, n->GetTrackNum());
      Close();
    }
    delete group;
  }
  Close();
}

void TLEDLWriter::InternalWriteUserGroupsTable(UserGroupsTable* table) {
  Open(cTL_UserGroupsTable);
  // A null table gives a block with no groups in it. WriteProjectFile tests for null beforehand
  // and leaves the block out, while WriteUserGroupsTable relies on this check.
  for (UserGroup* g = table ? table->Head() : nullptr; g; g = table->GetNext(g)) {
    Open(cTL_UserGroup);
    IntValue(cTL_UserGroupNum, g->GetGroupNum());
    TextValue(cTL_UserGroupName, g->GetGroupName());
    for (UserTrack* t = g->Head(); t; t = g->GetNext(t)) IntValue(cTL_TrackIndex, t->mTrack);
    Close();
  }
  Close();
}

// ---- whole texts ------------------------------------------------------------------

char* TLEDLWriter::WriteEDL(TrackObj* track, unsigned long& length, unsigned char withSelection) {
  AllocateBuff(kInitialSize);
  // The text is built from a copy of the edit list, which is deleted before the text is handed
  // over.
  SoundEventList* list = track->GetEditListCopy();
  if (track->GetTrackName()) TextValue(cTL_TrackName, track->GetTrackName());
  Int64Value(cTL_StartTime, list->GetStartTime());
  IntValue(cTL_TrackLocked, track->IsLocked() ? 1 : 0);
  Open(cTL_EditList);
  // Silence is not written; it shows only as a gap between edit points. With a start time of 1000,
  // a sound of 500 samples, a silence of 200 and another sound, the two events are written at 1000
  // and 1700.
  long long at = list->GetStartTime();
  for (SoundEvent* e = list->HeadEvent(); e; e = e->GetNextEvent()) {
    if (!e->IsSilence())
      if (auto* user = dynamic_cast<UserSoundEvent*>(e)) WriteEvent(user, at, withSelection);
    // This must run for silent events too, or every later sound would move earlier by the length
    // of the silence.
    at += e->GetNumSamples();
  }
  Close();
  // Gain and mute lists exist only on the extended list type; a plain list gives a text without
  // those blocks.
  if (auto* plus = dynamic_cast<SoundEventListPlus*>(list)) {
    if (plus->GetGainList()) WriteGainList(plus->GetGainList());
    if (plus->GetMuteList()) WriteMuteList(plus->GetMuteList());
  }
  // The mark ends the text: whatever a longer, older text left behind it does not belong to the
  // track.
  WriteEDLBytes("#");
  delete list;
  return TakeText(length);
}

char* TLEDLWriter::WriteProjectFile(mxProject* project, TL_TrackList* list, unsigned long& length) {
  AllocateBuff(kInitialSize);
  TextValue(cTL_ProjectName, project->GetDisplayName());
  IntValue(cTL_SampleRate, static_cast<unsigned long>(project->GetSampleRate()));
  IntValue(cTL_FrameRate, static_cast<unsigned long>(project->GetFrameRate()));
  // Sample size and sound type both derive from this one file type: type 9 gives 3 bytes and kind
  // 1, type 10 gives 2 bytes and kind 2.
  FileTypeEnum const rec = project->GetRecFileType();
  IntValue(cTL_SampleSize, FileTypeBytes(rec));
  TextValue(cTL_SoundDataType, TLSoundTypeWord(FileTypeKind(rec)));
  IntValue(cTL_PunchSequence, project->GetCurrPunchSeq());
  IntValue(cTL_TrackSequence, project->GetCurrTrackSeq());
  // State 2 is expressed by leaving the field out; any other state is written as its number.
  if (project->GetTapeModeState() != 2)
    IntValue(cTL_TapeModeState, static_cast<unsigned long>(project->GetTapeModeState()));
  InternalWriteVirtualTrackTable(project->GetVirtualTracksTable(), 0);
  if (project->GetUserGroupsTable()) InternalWriteUserGroupsTable(project->GetUserGroupsTable());
  // A track list needs one entry to read: without any the reader would
  // refuse the file and lose the project's settings with it.
  if (list && list->Head()) {
    Open(cTL_TrackList);
    for (TL_TrackInfo* t = list->Head(); t; t = list->GetNext(t)) WriteTrackInfo(t);
    Close();
  }
  bool markers = false;
  // The scan stops at the first marker that is set, and the marker block is opened only if there
  // is one.
  for (unsigned long i = 0; i < mxProject::kNumMarkers && !markers; ++i)
    markers = project->GetMarkerPoint(i) != 0;
  if (markers) {
    Open(cTL_MarkerList);
    for (unsigned long i = 0; i < mxProject::kNumMarkers; ++i) {
      // A marker at 0 counts as unset. The written number is the marker's own index, so if only
      // markers 2 and 5 are set they keep the numbers 2 and 5.
      if (project->GetMarkerPoint(i) == 0) continue;
      Open(cTL_Marker);
      IntValue(cTL_MarkerNumber, i);
      Int64Value(cTL_MarkerPoint, project->GetMarkerPoint(i));
      if (project->GetMarkerName(i)) TextValue(cTL_MarkerName, project->GetMarkerName(i));
      Close();
    }
    Close();
  }
  WriteEDLBytes("#");
  return TakeText(length);
}

char* TLEDLWriter::WriteVirtualTrackTable(mxProject* project, unsigned long& length,
                                          unsigned char all) {
  AllocateBuff(kInitialSize);
  // The bare table is returned without the closing "#" that WriteEDL and WriteProjectFile add.
  InternalWriteVirtualTrackTable(project->GetVirtualTracksTable(), all);
  return TakeText(length);
}

char* TLEDLWriter::WriteUserGroupsTable(mxProject* project, unsigned long& length) {
  AllocateBuff(kInitialSize);
  InternalWriteUserGroupsTable(project->GetUserGroupsTable());
  return TakeText(length);
}

char* TLEDLWriter::WriteSoundFileList(SoundFileList* list, unsigned long& length) {
  AllocateBuff(kInitialSize);
  Open(cTL_SoundList);
  TwHashTableIterator it(list);
  for (; it.Current(); it.Advance()) {
    auto* info = static_cast<SoundFileInfo*>(it.Current());
    Open(cTL_SoundInfo);
    TextValue(cTL_SoundName, info->GetSoundId());
    Int64Value(cTL_SoundSize, info->GetSize());
    Int64Value(cTL_SoundDate, OsTime::StampToUnix(const_cast<char*>(info->GetTimeStamp())));
    // The type from the name's extension, in any case.
    std::string ext;
    // Only what follows the last dot counts: "take.1.wav" gives WAV. A name without a dot leaves
    // the extension empty and is listed as SDII.
    if (const char* dot = std::strrchr(info->GetDataSetName(), '.'))
      for (const char* p = dot + 1; *p; ++p)
        ext += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    const char* type = "SDII";
    if (ext == "WAV" || ext == "BWF")
      type = "WAV";
    else if (ext == "AIF" || ext == "AIFF")
      type = "AIFF";
    TextValue(cTL_SoundDataType, type);
    Volume* v = gVolumeManager ? gVolumeManager->FindVolume(info->GetVolumeName()) : nullptr;
    // A volume that is not found is listed as native, so the entry still gets a complete
    // reference.
    WriteFileInfo(v ? v->GetVolumeType() : kNativeVolume, info->GetVolumeName(),
                  info->GetDataSetName());
    Close();
  }
  Close();
  return TakeText(length);
}

char* TLEDLWriter::WriteFileList(Volume* volume, FileList* list, unsigned long& length) {
  AllocateBuff(kInitialSize);
  Open(cTL_FileList);
  for (DataSetInfo* d = list->Head(); d; d = list->GetNext(d)) {
    Open(cTL_FileInfo);
    char name[1024];
    // Starting with an empty string keeps the field valid even if the call leaves the buffer
    // alone. The reference written further down holds the data set name as the list gives it.
    name[0] = '\0';
    volume->GetJustFileName(d->GetDataSetName(), name);
    TextValue(cTL_FileName, name);
    Int64Value(cTL_FileSize, d->GetSize());
    Int64Value(cTL_FileDate, OsTime::StampToUnix(const_cast<char*>(d->GetTimeStamp())));
    WriteFileInfo(volume->GetVolumeType(), volume->GetVolumeName(), d->GetDataSetName());
    Close();
  }
  Close();
  return TakeText(length);
}

// ---- into data sets ---------------------------------------------------------------

bool TLEventListWriter::WriteDataSet(const char* volumeName, const char* dataSetName,
                                     const char* text, unsigned long length) {
  if (!gVolumeManager || !volumeName || !dataSetName || !text) return false;
  Volume* v = gVolumeManager->FindVolume(volumeName);
  if (!v) return false;
  char* ds = const_cast<char*>(dataSetName);
  char* vn = const_cast<char*>(volumeName);
  // The last argument is 1 only when the data set does not exist yet.
  mxDataSet* set = v->DataSetExists(ds) ? new mxDataSet(ds, vn, 1, 0) : new mxDataSet(ds, vn, 1, 1);
  // The handle is tested before the write, and a write that stores fewer bytes than asked counts
  // as failed.
  bool const written = set->GetDataSetHandle() &&
                       set->vDataSetWrite(0, 1, length, const_cast<char*>(text), false) == length;
  // A shorter text leaves no old text behind its "#".
  if (set->GetDataSetSize() > static_cast<long long>(length)) set->vDataSetTruncate(length);
  set->vDataSetCommitWrites();
  delete set;
  return written;
}

bool TLEventListWriter::WriteTLProjectFile(mxProject* project, TL_TrackList* list) {
  // The project's first file spec names the data set to write; a null project or one without a
  // spec fails here, before any text is built.
  FileSpec* spec = project ? project->GetFirstFileSpec() : nullptr;
  if (!spec) return false;
  TLEDLWriter w;
  unsigned long length = 0;
  char* text = w.WriteProjectFile(project, list, length);
  bool const written = WriteDataSet(spec->GetVolumeName(), spec->GetDataSetName(), text, length);
  std::free(text);
  // On failure the dirty flag stays as it was, so a project with unsaved changes is tried again by
  // the next sWriteEventInfo.
  if (!written) return false;
  spec->SetOnDisk(1);
  project->SetDirty(0);
  return true;
}

bool TLEventListWriter::UpdateTLProject(mxProject* project) {
  char name[256];
  int rate = 0, frames = 0, tape = 0;
  FileTypeEnum type = 0;
  unsigned long tracks = 0, punches = 0;
  // The track list is read and written straight back, so the file picks up the settings now held
  // by `project`. The other values are only there because the call needs somewhere to put them.
  TL_TrackList* list = TimeLineEventListReader::sGetTrackValidList(project, name, rate, frames,
                                                                   type, tape, tracks, punches);
  bool const written = WriteTLProjectFile(project, list);
  delete list;
  return written;
}

void TLEventListWriter::WriteTrackFile(TrackQueryInfo* record, TrackObj* track) {
  if (!record || !track) return;
  TLEDLWriter w;
  unsigned long length = 0;
  // The writer hands over its buffer, so the text is freed here whether or not it was stored.
  char* text = w.WriteEDL(track, length, 0);
  WriteDataSet(record->GetVolumeName(), record->GetDataSetName(), text, length);
  std::free(text);
}

unsigned short TLEventListWriter::TrackIndex(TrackQueryInfo* record) {
  // Ids are text counted from 1, indexes are counted from 0: "12" gives 11. An id whose low 16
  // bits are 0, such as "0" or text without a number, gives 0 instead of wrapping to 65535.
  unsigned long const id = std::strtoul(record->GetTrackId(), nullptr, 10);
  return (id & 0xFFFF) == 0 ? 0 : static_cast<unsigned short>(id - 1);
}

namespace {
// Where the track manager has the track loaded, 255 when nowhere.
unsigned short LoadedTrackIndex(TrackQueryInfo* record) {
  // The call also reports the machine, which is not needed here.
  unsigned long machine = 0;
  return TrackManager::GetLoadedTrackIndexAndDoc(record, machine);
}

// Moves an entry to another number; the browse tree drops the record it
// had under its old id and lists it under the new one.
void Renumber(TL_TrackList* list, TL_TrackInfo* entry, uint16_t number, TrackQueryInfo* record) {
  Volume* volume = gVolumeManager ? gVolumeManager->FindVolume(record->GetVolumeName()) : nullptr;
  mxProject* project =
      gVolumeManager ? gVolumeManager->FindProject(record->GetProjectId()) : nullptr;
  TL_FileRef* ref = entry->GetFileRef();
  char file[1024] = "";
  // The entry's own file is preferred if it exists on the volume. Otherwise the project generates
  // a path from the track name, and without a project the path stays empty.
  if (ref && ref->GetDataSetName() && volume &&
      volume->DataSetExists(const_cast<char*>(ref->GetDataSetName())))
    std::snprintf(file, sizeof file, "%s", ref->GetDataSetName());
  else if (project)
    project->GenTrackFilePath(entry->GetTrackName() ? entry->GetTrackName() : "", file);
  const char* name = entry->GetTrackName() ? entry->GetTrackName() : "";
  // Remove only unlinks the entry, which is used further and put back below. Do not call this
  // function from inside a walk over the same list.
  list->Remove(entry);
  {
    // The old id is built from the number the entry still has, so this block must come before
    // SetTrackNum. An entry numbered 4 is known under the id "5".
    TrackQueryInfo old(std::to_string(entry->GetTrackNum() + 1u).c_str(), name,
                       record->GetProjectId(), record->GetVolumeName(), file, nullptr,
                       record->GetEDLFormat(), nullptr, 255, 255);
    TLEventListWriter::sUpdateTrackAttributes(volume, &old);
    TrackQueryManager::RemoveTrackQueryInfo(&old);
  }
  entry->SetTrackNum(number);
  list->Put(entry);
  // Unlike the old record, this one gets an attribute list. The original index, attributes and
  // sort string are all set before the record is added under its new number.
  TrackQueryInfo moved(std::to_string(number + 1u).c_str(), name, record->GetProjectId(),
                       record->GetVolumeName(), file, new AttributeList, record->GetEDLFormat(),
                       nullptr, 255, 255);
  moved.SetOrigTrackIndex(entry->GetTrackOrigNum());
  TLEventListWriter().FillTrackAttributes(&moved, project);
  TLEventListWriter::sUpdateTrackAttributes(volume, &moved);
  TrackQueryManager::AddTrackQueryInfo(&moved, number);
}
}  // namespace

// Returns the list's entry for a track, reusing the one with the same name or adding a new one.
// `changed` tells the caller that the project file has to be written again. The list keeps the
// entry, so the pointer must be used before the list is deleted.
TL_TrackInfo* TLEventListWriter::DetermineTargetTrack(TL_TrackList* list, TrackQueryInfo* record,
                                                      const char* trackName, unsigned short index,
                                                      unsigned char& changed) {
  unsigned short target = index;
  bool move = false;
  unsigned short const loaded = LoadedTrackIndex(record);
  // The place where the track is loaded wins over the requested index; 255 means it is not loaded.
  if (loaded != 255 && loaded != target) {
    target = loaded;
    move = true;
  }
  TL_TrackInfo* named = nullptr;
  TL_TrackInfo* occupant = nullptr;
  for (TL_TrackInfo* e = list->Head(); e; e = list->GetNext(e)) {
    // The first match is kept in both searches, and one entry can be both the namesake and the
    // occupant.
    if (!named && trackName && e->GetTrackName() && std::strcmp(e->GetTrackName(), trackName) == 0)
      named = e;
    if (!occupant && e->GetTrackNum() == target) occupant = e;
  }
  // A new name aimed at a taken number within the 164 slots gets that number, and the occupant has
  // to give way. Above 163 the occupant stays and the new entry is parked instead.
  if (!named && occupant && target <= 163) move = true;
  // Finds the lowest free number from 8192 up, well clear of the slot numbers. The list is walked
  // again after each step because its order is not relied on: with 8192 and 8193 taken, the result
  // is 8194.
  uint16_t park = 8192;
  if (occupant) {
    for (bool taken = true; taken;) {
      taken = false;
      for (TL_TrackInfo* e = list->Head(); e && !taken; e = list->GetNext(e))
        if (e->GetTrackNum() == park) taken = true;
      if (taken) ++park;
    }
    // The occupant leaves first, so the number is free when the named entry moves onto it below.
    // If both are the same entry, it is not parked.
    if (move && occupant != named) Renumber(list, occupant, park, record);
  }
  if (move && named) Renumber(list, named, target, record);
  // A reused entry that stays where it is leaves the project file as it was.
  changed = !named || move;
  if (named) return named;
  auto* entry = new TL_TrackInfo;
  auto* ref = new TL_FileRef;
  Volume* v = gVolumeManager ? gVolumeManager->FindVolume(record->GetVolumeName()) : nullptr;
  ref->SetVolumeType(v ? v->GetVolumeType() : kNativeVolume);
  ref->SetVolumeName(record->GetVolumeName());
  ref->SetDataSetName(record->GetDataSetName());
  entry->SetFileRef(ref);
  // With target 5 taken, the occupant has gone to 8192 and the new entry gets 5. With target 200
  // taken and no move, the new entry itself gets 8192.
  entry->SetTrackNum(occupant && !move ? park : target);
  entry->SetTrackOrigNum(record->GetOrigTrackIndex());
  entry->SetTrackName(trackName);
  list->Put(entry);
  return entry;
}

void TLEventListWriter::sWriteEventInfo(TrackQueryInfo* record, TrackObj* track) {
  if (!record || !track || !gVolumeManager) return;
  mxProject* project = gVolumeManager->FindProject(record->GetProjectId());
  if (project) {
    char name[256];
    int rate = 0, frames = 0, tape = 0;
    FileTypeEnum type = 0;
    unsigned long tracks = 0, punches = 0;
    TL_TrackList* list = TimeLineEventListReader::sGetTrackValidList(project, name, rate, frames,
                                                                     type, tape, tracks, punches);
    unsigned char changed = 0;
    TL_TrackInfo* entry =
        DetermineTargetTrack(list, record, track->GetTrackName(), TrackIndex(record), changed);
    // The entry may have ended up on another number than the record asked for, so the record takes
    // its id from the entry: number 5 gives "6".
    record->SetTrackId(std::to_string(entry->GetTrackNum() + 1u).c_str());
    // The project file is rewritten only if the entry is new or moved, or the project has unsaved
    // changes.
    if (changed || project->IsDirty()) WriteTLProjectFile(project, list);
    delete list;
  }
  // This runs even when no project is found; the record then keeps the id it came with.
  WriteTrackFile(record, track);
}

unsigned char TLEventListWriter::sDeleteTrackEntry(TrackQueryInfo* record,
                                                   unsigned char keepEntry) {
  if (!record || !gVolumeManager) return 0;
  unsigned char deleted = 0;
  if (Volume* v = gVolumeManager->FindVolume(record->GetVolumeName()))
    deleted = v->DeleteDataSet(const_cast<char*>(record->GetDataSetName()));
  mxProject* project = gVolumeManager->FindProject(record->GetProjectId());
  // With `keepEntry` set only the data set is deleted, and the project file goes on listing the
  // track.
  if (keepEntry || !project) return deleted;
  char name[256];
  int rate = 0, frames = 0, tape = 0;
  FileTypeEnum type = 0;
  unsigned long tracks = 0, punches = 0;
  TL_TrackList* list = TimeLineEventListReader::sGetTrackValidList(project, name, rate, frames,
                                                                   type, tape, tracks, punches);
  unsigned short const index = TrackIndex(record);
  bool removed = false;
  for (TL_TrackInfo* e = list->Head(); e; e = list->GetNext(e))
    if (e->GetTrackNum() == index) {
      list->Remove(e);
      delete e;
      removed = true;
      // The walk has to stop here, because its next step would read the entry just deleted.
      break;
    }
  // Without a matching entry the project file is left alone.
  if (removed) WriteTLProjectFile(project, list);
  delete list;
  // Success means that either the data set or the list entry was removed; one of the two is
  // enough.
  return deleted || removed;
}

void TLEventListWriter::sUpdateTrackAttributes(Volume* volume, TrackQueryInfo* record) {
  if (!volume || !record) return;
  // The volume type decides who fills in the record's sort string; for any type other than these
  // two the record is left unchanged.
  if (volume->GetVolumeType() == kNativeVolume) {
    if (auto* native = dynamic_cast<NativeVolume*>(volume)) native->FillSortString(record);
  } else if (volume->GetVolumeType() == kMacVolume) {
    MacEventListReader::MacFillSortString(record);
  }
}

void TLEventListWriter::FinalProjDelete(TrackQueryList* list, Volume* volume) {
  TrackQueryInfo* first = list ? list->Head() : nullptr;
  if (!first || !volume || !gVolumeManager) return;
  // Only the first record is consulted, so its project id stands for the whole list. An id the
  // volume manager does not know ends the call before anything is deleted.
  if (!gVolumeManager->FindProject(first->GetProjectId())) return;
  volume->DeleteProject(7, const_cast<char*>(first->GetProjectId()));
}
