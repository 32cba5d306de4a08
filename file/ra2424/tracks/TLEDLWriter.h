// The OpenTL writer: TLEDLWriter builds the text of track files, project
// files and the listing blocks in memory, with no whitespace at all;
// TLEventListWriter writes those texts into the data sets of a project.
#pragma once

#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/editlists/SoundEvent.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class TrackObj;
class TL_TrackInfo;
class TL_TrackList;
class VirtualTracksTable;
class UserGroupsTable;
class Volume;

class TLEDLWriter {
 public:
  enum : unsigned long { kInitialSize = 102400, kGrowth = 51200 };
  TLEDLWriter() {}
  TLEDLWriter(const TLEDLWriter&) = delete;
  TLEDLWriter& operator=(const TLEDLWriter&) = delete;
  virtual ~TLEDLWriter() { DeAllocateBuff(); }

  // Each returns a new text (free with free(), not zero-terminated) and its
  // length.
  char* WriteEDL(TrackObj* track, unsigned long& length, unsigned char withSelection);
  char* WriteProjectFile(mxProject* project, TL_TrackList* list, unsigned long& length);
  char* WriteVirtualTrackTable(mxProject* project, unsigned long& length, unsigned char all);
  char* WriteUserGroupsTable(mxProject* project, unsigned long& length);
  char* WriteSoundFileList(SoundFileList* list, unsigned long& length);
  char* WriteFileList(Volume* volume, FileList* list, unsigned long& length);

  void WriteEvent(UserSoundEvent* event, long long editPoint, unsigned char withSelection);
  void WriteGainList(GainList* list);
  void WriteMuteList(MuteList* list);
  void WriteTrackInfo(TL_TrackInfo* info);
  void InternalWriteVirtualTrackTable(VirtualTracksTable* table, unsigned char all);
  void InternalWriteUserGroupsTable(UserGroupsTable* table);
  void WriteFileInfo(VolumeType type, const char* volumeName, const char* dataSetName,
                     const char* indent = "", const char* separator = "", const char* lineEnd = "");
  static int GetSoundTypeFromString(const char* text);

  void AllocateBuff(unsigned long n);
  void ReAllocateBuff(unsigned long n);
  void DeAllocateBuff();
  void WriteEDLBytes(const char* text);
  void WriteEDLBytes(const char* text, unsigned long n);

  // A real: sign, integer part, point and nine digits cut off (not rounded).
  static void PrintGain(char* buffer, float value);
  // A new copy (free with free()) with a backslash before every double
  // quote and backslash; null for null.
  static char* ConvertString(const char* text);
  static void SampleIndexPrint(long long value, char* buffer);

 private:
  void Key(int word);
  void Open(int word);  // keyword and "{"
  void Close() { WriteEDLBytes("}"); }
  void IntValue(int word, unsigned long value);
  void SignedValue(int word, long value);
  void Int64Value(int word, long long value);
  void RealValue(int word, float value);
  void TextValue(int word, const char* text);
  // Hands the text to the caller.
  char* TakeText(unsigned long& length);

  char* mText = nullptr;
  unsigned long mUsed = 0;
  unsigned long mSize = 0;
};

class TLEventListWriter : public TrackBasedImplementedWriter {
 public:
  // The handler's entries: the static forms below do the work.
  void WriteEventInfo(TrackQueryInfo* record, TrackObj* track) override {
    sWriteEventInfo(record, track);
  }
  bool DeleteTrackEntry(TrackQueryInfo* record, unsigned char keepEntry) override {
    return sDeleteTrackEntry(record, keepEntry) != 0;
  }
  void UpdateTrackAttributes(Volume* volume, TrackQueryInfo* record) override {
    sUpdateTrackAttributes(volume, record);
  }
  // The project file goes with the last track of the list.
  void FinalProjDelete(TrackQueryList* list, Volume* volume) override;

  // Writes a text into a data set (created when missing) at position 0 and
  // cuts the data set to the text's length; false when the text did not go
  // down whole.
  static bool WriteDataSet(const char* volumeName, const char* dataSetName, const char* text,
                           unsigned long length);
  // The project file into the project's first file spec, which is then on
  // disk; the project becomes clean. A file that could not be written
  // leaves both as they were (false), so the changes are saved again later.
  static bool WriteTLProjectFile(mxProject* project, TL_TrackList* list);
  // The project file again, with the track list read back from it.
  static bool UpdateTLProject(mxProject* project);
  // The track's file into the record's data set on the record's volume.
  static void WriteTrackFile(TrackQueryInfo* record, TrackObj* track);

  // Stores a track: its slot in the project's track list (the record's id
  // follows it), the project file when that changed, then the track file.
  static void sWriteEventInfo(TrackQueryInfo* record, TrackObj* track);
  // The entry the track occupies after the call; a track displaced from a
  // slot parks at 8192 and up.
  static TL_TrackInfo* DetermineTargetTrack(TL_TrackList* list, TrackQueryInfo* record,
                                            const char* trackName, unsigned short index,
                                            unsigned char& changed);
  // Deletes the track's file and, unless kept, its entry; true when either went.
  static unsigned char sDeleteTrackEntry(TrackQueryInfo* record, unsigned char keepEntry);
  // The record's sort string again: host volumes and Mac volumes each make
  // their own.
  static void sUpdateTrackAttributes(Volume* volume, TrackQueryInfo* record);
  // The 0-based slot of a record's 1-based track id.
  static unsigned short TrackIndex(TrackQueryInfo* record);
};
