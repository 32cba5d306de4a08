// The OpenTL reader: project files into track lists (track entries with their file references.
#include "file/ra2424/tracks/TimeLineEventListReader.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/FileType.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/StringCopies.h"

namespace {

// A gap between two events longer than this is no recorder's timeline
// (centuries of samples); filling it would build billions of silences.
constexpr long long kMaxGap = 1LL << 48;
}  // namespace

// ---- track list entries ------------------------------------------------------------

TL_FileRef::~TL_FileRef() {
  // The names are released with free, so whatever stores them must allocate with the malloc
  // family.
  std::free(mDataSetName);
  std::free(mVolumeName);
}

void TL_FileRef::SetVolumeName(const char* name) { Replace(mVolumeName, name); }
void TL_FileRef::SetDataSetName(const char* name) { Replace(mDataSetName, name); }

TL_TrackInfo::~TL_TrackInfo() {
  std::free(mName);
  delete mFileRef;
}

void TL_TrackInfo::SetTrackName(const char* name) { Replace(mName, name); }

// Takes ownership of the reference, which the destructor deletes. It may be null when the track's
// block named no file.
void TL_TrackInfo::SetFileRef(TL_FileRef* ref) { ReplaceOwned(mFileRef, ref); }

TL_TrackList::~TL_TrackList() {
  Truncate();
  delete mVTable;
  delete mUGTable;
}

void TL_TrackList::Put(TL_TrackInfo* info) {
  TwRankedList<TL_TrackInfo>::Put(info);
  // Only a table that is already installed hears of the track; tracks put in before the table came
  // are not reported to it.
  if (mVTable) mVTable->CheckAvailForTrackUsed(info->GetTrackNum());
}

void TL_TrackList::SetVTable(VirtualTracksTable* table) { ReplaceOwned(mVTable, table); }

void TL_TrackList::SetUserGroupsTable(UserGroupsTable* table) { ReplaceOwned(mUGTable, table); }

// The name is null for a marker that had none in the text.
void TL_TrackList::AddMarker(unsigned long number, long long position, const char* name) {
  mMarkers.PutTail(new ProjectMarker(number, position, name));
}

// ---- reader ---------------------------------------------------------------------------

TimeLineEventListReader::~TimeLineEventListReader() {
  DeleteLists();
  delete mTrackList;
  std::free(mProjectName);
}

// One reader serves all callers and keeps its parse state in members, so its users must take
// turns; sGetTrackValidList does so through GetResource.
TimeLineEventListReader* TimeLineEventListReader::GetReader() {
  static TimeLineEventListReader reader;
  return &reader;
}

CMutex* TimeLineEventListReader::GetResource() {
  static CMutex resource(const_cast<char*>("OpenTL"));
  return &resource;
}

// Nulls each pointer after the delete, so it can run again on several exit paths, and a list
// handed over earlier is spared once its member is null.
void TimeLineEventListReader::DeleteLists() {
  delete mEventList;
  mEventList = nullptr;
  delete mGainList;
  mGainList = nullptr;
  delete mMuteList;
  mMuteList = nullptr;
}

// Made on first need, so project items read through ParseBytes find a list even without a call of
// InitTrackInfo.
TL_TrackList* TimeLineEventListReader::TrackList() {
  if (!mTrackList) mTrackList = new TL_TrackList;
  return mTrackList;
}

// The caller owns the result. Clearing the member keeps the next InitTrackInfo or the destructor
// from deleting it.
TL_TrackList* TimeLineEventListReader::TakeTrackList() {
  TL_TrackList* l = mTrackList;
  mTrackList = nullptr;
  return l;
}

void TimeLineEventListReader::InitTrackInfo() {
  delete mTrackList;
  mTrackList = nullptr;
  DeleteLists();
  std::free(mProjectName);
  mProjectName = nullptr;
  mTrackList = new TL_TrackList;
  // These values stand in for items that the project file leaves out, and for those of a file that
  // failed to parse.
  mSampleRate = 4;
  mFrameRate = 0;
  mSampleSize = 2;
  mRecordType = 6;
  mTapeModeState = 2;
  mTrackLocked = 0;
}

void TimeLineEventListReader::SetProjectName(const char* name) { Replace(mProjectName, name); }

// The low four bits hold the rate code; 14 and 15 are refused, as is a code with bit 6 or 7 set.
// Bits 4 and 5 are accepted and dropped: 36 (0x24) stores 4, while 68 (0x44) throws.
void TimeLineEventListReader::SetSampleRate(long code) {
  if ((code & 0x0F) > 13) throw TLConstTextError("Bad OpenTL Sample Rate");
  if (code & 0xC0) throw TLConstTextError("Bad OpenTL Sample Rate Multiplier");
  mSampleRate = static_cast<int>(code & 0x0F);
}

void TimeLineEventListReader::SetFrameRate(long code) {
  // The unsigned cast turns a negative code into a huge one, so this single test refuses -1 as
  // well as 8.
  if (static_cast<unsigned long>(code) > 7) throw TLConstTextError("Bad OpenTL Frame Rate");
  mFrameRate = static_cast<int>(code);
}

void TimeLineEventListReader::SetSampleSize(unsigned long size) {
  if (size > 3) throw TLConstTextError("Unsupported Sample Size");
  mSampleSize = size;
}

void TimeLineEventListReader::SetStartTime(long long t) {
  // Without an event list, as when a project file is read, the time is ignored.
  if (mEventList) mEventList->SetStartTime(t);
}

void TimeLineEventListReader::SetVirtualTrackTable(VirtualTracksTable* table) {
  TrackList()->SetVTable(table);
}

void TimeLineEventListReader::SetUserGroupsTable(UserGroupsTable* table) {
  TrackList()->SetUserGroupsTable(table);
}

void TimeLineEventListReader::AddTrackInfo(TL_TrackInfo* info) { TrackList()->Put(info); }

void TimeLineEventListReader::AddMarkerInfo(unsigned long number, long long position,
                                            const char* name) {
  TrackList()->AddMarker(number, position, name);
}

// Takes ownership of the event and puts it at an absolute position in a list that is extended at
// its end. With an end time of 1000, an edit point of 1500 appends 500 of silence and then the
// event, 1000 appends the event directly, and 900 throws.
void TimeLineEventListReader::AddClip(long long editPoint, UserSoundEvent* event) {
  if (!mEventList) {
    delete event;
    return;
  }
  long long const end = mEventList->GetEndTime();
  if (editPoint < end || editPoint - end > kMaxGap) {
    // No list holds the event yet, so it is freed here before the throw.
    delete event;
    std::string text = "Improper EditList";
    if (mTrackInfo) {
      text += " on Track ";
      text += mTrackInfo->GetTrackId();
    }
    throw TLTextError(text);
  }
  if (editPoint > end) mEventList->AppendSilence(editPoint - end);
  mEventList->Append(event);
}

void TimeLineEventListReader::AddGainPt(long long position, float level) {
  // ParseTL_EDL makes the list; without it the points are dropped.
  if (mGainList) mGainList->AddGainVal(position, level);
}

void TimeLineEventListReader::AddMutePt(long long position, unsigned char on) {
  if (mMuteList) mMuteList->AddMuteVal(position, on);
}

// Tries three places and takes the first hit: the names as given, the project's audio folder, and
// the volume of the input file. Null means that none had it, and EndEvent then reports the missing
// file.
SoundData* TimeLineEventListReader::FindSoundData(const char* volumeName, const char* dataSetName,
                                                  SoundDataType type) {
  SoundData* s = SoundDataCreator::ExistingSoundData(volumeName, dataSetName, type);
  // The other places are searched by name, so a null name stops here.
  if (s || !dataSetName) return s;
  // Within the project's audio files, on the project's own volume.
  if (mTrackInfo && gVolumeManager) {
    mxProject* project = gVolumeManager->FindProject(mTrackInfo->GetProjectId());
    FileSpec* spec = project ? project->GetFirstFileSpec() : nullptr;
    // The same file name in the project's audio folder (on a Mac disk the
    // folder found by its id); the plain project copies the name whole.
    if (spec && spec->GetVolumeName() && std::strlen(dataSetName) < 1024) {
      // GenAudioFilePath is given no size. A name of at most 1023 bytes leaves 273 of the 1296
      // bytes for the folder part and the terminator.
      char path[1024 + 272] = "";
      project->GenAudioFilePath(dataSetName, path);
      s = SoundDataCreator::ExistingSoundData(spec->GetVolumeName(), path, type);
      if (s) return s;
    }
  }
  // Beside the track file.
  if (mInput && mInput->GetVolumeName())
    s = SoundDataCreator::ExistingSoundData(mInput->GetVolumeName(), dataSetName, type);
  return s;
}

// A data set that is not open returns 0 without an exception, as a good parse does, so callers go
// on with the lists and defaults they set up beforehand.
int TimeLineEventListReader::ParseEDL(mxDataSet* dataSet) {
  mInput = dataSet;
  if (!dataSet || !dataSet->GetDataSetHandle()) return 0;
  return TL_EDLparse(this);
}

int TimeLineEventListReader::ParseBytes(const unsigned char* bytes, unsigned long size,
                                        unsigned char loadEditList) {
  mLoadEDL = loadEditList;
  // With no input file, FindSoundData skips its last place. Exceptions from the parse go on to the
  // caller.
  mInput = nullptr;
  return TL_EDLparseBytes(this, bytes, size);
}

// The lists must exist before the parse, since AddClip, AddGainPt and AddMutePt drop what they get
// without them. If the parse throws, they stay in the members for the caller's DeleteLists.
void TimeLineEventListReader::ParseTL_EDL(mxDataSet* dataSet) {
  DeleteLists();
  mEventList = CreateNewEventList();
  mGainList = new GainList;
  mMuteList = new MuteList;
  mLoadEDL = 1;
  ParseEDL(dataSet);
  // Gain and mute lists can be installed in this kind of event list alone. Each is handed over if
  // it has entries and deleted otherwise; its member is cleared either way.
  auto* plus = dynamic_cast<SoundEventListPlus*>(mEventList);
  if (plus && mGainList->Size() > 0)
    plus->SetGainList(mGainList);
  else
    delete mGainList;
  mGainList = nullptr;
  if (plus && mMuteList->Size() > 0)
    plus->SetMuteList(mMuteList);
  else
    delete mMuteList;
  mMuteList = nullptr;
}

// Returns a new track for the caller to own, also after a failure: a refused track file is
// reported and gives a track with just its name. A missing data set gives an empty edit list
// without a report.
TrackObj* TimeLineEventListReader::TimeLineReadEventInfo(TrackQueryInfo* info) {
  // Read during the parse by FindSoundData and by the error text of AddClip.
  mTrackInfo = info;
  TrackObj* track = nullptr;
  mxDataSet* ds = nullptr;
  mTrackLocked = 0;
  try {
    Volume* v =
        gVolumeManager && info ? gVolumeManager->FindVolume(info->GetVolumeName()) : nullptr;
    char* dsName = info ? const_cast<char*>(info->GetDataSetName()) : nullptr;
    if (v && v->DataSetExists(dsName)) {
      ds = new mxDataSet(dsName, const_cast<char*>(info->GetVolumeName()), 0, 0);
      ParseTL_EDL(ds);
    } else {
      DeleteLists();
      mEventList = CreateNewEventList();
    }
    if (mEventList) {
      track = new TrackObj;
      track->SetTrackName(info ? info->GetTrackName() : nullptr);
      track->SetLocked(mTrackLocked);
      SoundEventList* list = mEventList;
      // The track takes the list in the next step; left in the member, it would be deleted by
      // DeleteLists below.
      mEventList = nullptr;
      track->InstallNewEditList(list, 0);
      track->SetSlipOffset(0);
    } else {
      MrError::GlobalPointer()->Raise(kMrError3, "No Track Loaded");
    }
  } catch (const TLTextError& e) {
    MrError::GlobalPointer()->Raise(kMrError2, e.what());
    delete track;
    track = nullptr;
    DeleteLists();
    delete mTrackList;
    mTrackList = nullptr;
  }
  DeleteLists();
  mTrackInfo = nullptr;
  delete mTrackList;
  mTrackList = nullptr;
  // The data set has to live until here, because mInput points to it throughout the parse.
  delete ds;
  mInput = nullptr;
  if (!track) {
    track = new TrackObj;
    track->SetTrackName(info ? info->GetTrackName() : nullptr);
  }
  return track;
}

// The caller owns the returned list. The outputs are filled from the reader's members after the
// parse, whether it succeeded or not.
TL_TrackList* TimeLineEventListReader::GetTrackValidList(const char* dataSetName,
                                                         const char* volumeName, char* projectName,
                                                         int& sampleRate, int& frameRate,
                                                         FileTypeEnum& fileType, int& tapeMode,
                                                         unsigned long& trackSequence,
                                                         unsigned long& punchSequence) {
  // Closes the data set and clears mInput on every way out, including an exception that the catch
  // below does not take.
  struct Close {
    mxDataSet* ds;
    TimeLineEventListReader* r;
    ~Close() {
      r->mInput = nullptr;
      delete ds;
    }
  } close{new mxDataSet(const_cast<char*>(dataSetName), const_cast<char*>(volumeName), 0, 0), this};
  // Keeps EndEvent from looking up sounds and adding clips if the data set turns out to hold a
  // track file.
  mLoadEDL = 0;
  InitTrackInfo();
  try {
    ParseEDL(close.ds);
  } catch (const TLTextError&) {
    // Throws away what was read before the error, so a broken file yields an empty track list
    // instead of a partial one.
    InitTrackInfo();
  }
  mInput = nullptr;
  if (mProjectName) {
    // The caller's buffer holds 256 bytes; a longer name is cut.
    if (projectName) {
      std::strncpy(projectName, mProjectName, 255);
      projectName[255] = '\0';
    }
    std::free(mProjectName);
    mProjectName = nullptr;
  }
  sampleRate = mSampleRate;
  frameRate = mFrameRate;
  fileType = FileType(mRecordType, mSampleSize, 7).GetFileType();
  tapeMode = mTapeModeState;
  trackSequence = mTrackSeq;
  punchSequence = mPunchSeq;
  TL_TrackList* list = TakeTrackList();
  DeleteLists();
  return list;
}

// The caller owns the result; null means that no track was read. The project's settings are
// written only after that test, so a missing or broken file leaves them alone, but the markers are
// installed before it, even when there are none.
TL_TrackList* TimeLineEventListReader::sReadProjectTracks(mxProject* project) {
  char title[261] = "";
  // Starts from the project's own values, because sGetTrackValidList leaves its arguments
  // untouched when there is no file on disk.
  int rate = project->GetSampleRate(), frame = project->GetFrameRate();
  FileTypeEnum type = project->GetRecFileType();
  int tape = project->GetTapeModeState();
  unsigned long trackSeq = project->GetCurrTrackSeq(), punchSeq = project->GetCurrPunchSeq();
  std::unique_ptr<TL_TrackList> tracks(
      sGetTrackValidList(project, title, rate, frame, type, tape, trackSeq, punchSeq));
  if (!tracks) return nullptr;
  project->InstallMarkerList(&tracks->GetMarkers());
  if (tracks->Size() == 0) return nullptr;
  if (title[0]) project->SetDisplayName(title);
  project->SetSampleRate(rate, false);
  project->SetFrameRate(frame, false);
  project->SetRecFileType(type, false);
  project->SetCurrTrackSeq(trackSeq);
  project->SetCurrPunchSeq(punchSeq);
  project->SetTapeModeState(tape);
  // The tables leave the list here, so that its destructor does not delete what the project now
  // holds.
  project->InstallNewVirtualTracks(tracks->GetAndResetVTable());
  project->InstallNewUserGroups(tracks->GetAndResetUserGroupsTable());
  return tracks.release();
}

TL_TrackList* TimeLineEventListReader::sGetTrackValidList(mxProject* project, char* projectName,
                                                          int& sampleRate, int& frameRate,
                                                          FileTypeEnum& fileType, int& tapeMode,
                                                          unsigned long& trackSequence,
                                                          unsigned long& punchSequence) {
  FileSpec* spec = project ? project->GetFirstFileSpec() : nullptr;
  if (!spec || !spec->OnDisk()) return new TL_TrackList;
  // Held until the list has been returned, so the shared reader works on one project at a time.
  CMutexHold hold(GetResource());
  return GetReader()->GetTrackValidList(spec->GetDataSetName(), spec->GetVolumeName(), projectName,
                                        sampleRate, frameRate, fileType, tapeMode, trackSequence,
                                        punchSequence);
}
