// The edit-list formats: per format the object that reads a track file into
// a track, the one that writes it back and the one that exports tracks into
// another project, with the lock that serialises a format's use. Only
// OpenTL (7) reads and writes; the other eight formats do nothing.
#pragma once

#include <string>

#include "file/ra2424/Global.h"
#include "file/ra2424/OsMutex.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class TrackObj;
class Volume;
class EventListReader;
class SoundEventList;

enum { kNumEDLFormats = 9, kOpenTLFormat = 7 };
extern const char* const cEDLFormatStr[kNumEDLFormats];
extern const char* const cFormatStr[kNumEDLFormats];

typedef TwFIFOList<TrackObj> TrackObjList;

class EventListWriter {
 public:
  virtual void UpdateProjectInfo(TrackQueryInfo*, mxProject*) {}
  virtual void FillTrackAttributes(TrackQueryInfo*, mxProject*) {}
  virtual void UpdateTrackAttributes(Volume*, TrackQueryInfo*) {}
  virtual void StoreTrackAttributes(Volume*, const char*, AttributeList*) {}
  virtual ~EventListWriter() {}
  virtual void WriteEventInfo(TrackQueryInfo*, TrackObj*) {}
  // The number of tracks written.
  virtual unsigned long ExportTracks(mxProject*, TrackObjList*) { return 0; }
  virtual bool DeleteTrackEntry(TrackQueryInfo*, unsigned char) { return true; }
  virtual void FinalProjDelete(TrackQueryList*, Volume*) {}
  // Whether the track is new.
  virtual bool PrepareTrackFileForWrite(TrackQueryInfo*) { return false; }
  // Whether the track's sound files fit the volume.
  virtual bool CanWrite(TrackObj* track, Volume* volume, unsigned char& flag);
  virtual bool HasWriter() { return false; }
};

// What real writers share.
class ImplementedEventListWriter : public EventListWriter {
 public:
  // Appends ("Show", the project's display name).
  void FillTrackAttributes(TrackQueryInfo* record, mxProject* project) override;
  // data set, 0x03, volume, 0x03, "Track %s" of the id padded to 2.
  void UpdateTrackAttributes(Volume* volume, TrackQueryInfo* record) override;
  unsigned long ExportTracks(mxProject* project, TrackObjList* tracks) override;
  void FinalProjDelete(TrackQueryList* list, Volume* volume) override;
  bool PrepareTrackFileForWrite(TrackQueryInfo* record) override;
  bool CanWrite(TrackObj* track, Volume* volume, unsigned char& flag) override;
  bool HasWriter() override { return true; }
};

// One file per track.
class TrackBasedImplementedWriter : public ImplementedEventListWriter {
 public:
  bool DeleteTrackEntry(TrackQueryInfo* record, unsigned char flag) override;
};

class EventListHandler : public Global<EventListHandler> {
 public:
  EventListHandler();
  EventListHandler(const EventListHandler&) = delete;
  EventListHandler& operator=(const EventListHandler&) = delete;
  ~EventListHandler() override;

  EventListReader* GetEvListReader(EDLFormat format);
  EventListWriter* GetEvListWriter(EDLFormat format);
  EventListWriter* GetEvListExporter(EDLFormat format);
  void ObtainResource(EDLFormat format);
  void ReleaseResource(EDLFormat format);
  // A new empty edit list of the format (null for an unknown format).
  SoundEventList* CreateNewEventList(EDLFormat format);
  bool IsAutoSaved(EDLFormat format);
  // A new track read from the record's track file, or null.
  TrackObj* InstallEventInfo(TrackQueryInfo* record, unsigned char spare);
  void StoreEventInfo(TrackQueryInfo* record, TrackObj* track);
  void DeleteTrackFile(TrackQueryInfo* record, unsigned char flag);
  // The track after the last one handled, or null.
  TrackObj* ExportTracksToProj(mxProject* project, TrackObjList* tracks);

  // Appends " [device:folder,XX]" (the folder only on Mac volumes) or
  // " [device,XX]" of the record's volume and format.
  static void AppendFormatInfo(TrackQueryInfo* info, std::string& text);
  static void AppendFormatAndDevInfo(TrackQueryInfo* info, std::string& text) {
    AppendFormatInfo(info, text);
  }

 private:
  struct Format {
    EventListReader* mReader = nullptr;
    EventListWriter* mWriter = nullptr;
    EventListWriter* mExporter = nullptr;
    CMutex* mLock = nullptr;
  };
  Format* Of(EDLFormat format) {
    return format >= 0 && format < kNumEDLFormats ? &mFormats[format] : nullptr;
  }
  Format mFormats[kNumEDLFormats];
};
