// What an edit cut or copied: one region list per physical track, eight
// groups of 48 further lists, the length of the material and where it came
// from. The clipboard owns every list it points to; the group lists are
// never filed.
#pragma once

#include <cstdint>

#include "ChannelMask.h"
#include "FileID.h"
#include "SampleNumber.h"

class ClusterMap;
class FileMap;
class FileStream;
class OffsetMap;
class RegionList;
class TrackMap;

class Clipboard {
 public:
  static constexpr int kTracks = BaseChannelMask::kTracks;
  static constexpr int kGroups = 8;

  Clipboard();
  ~Clipboard();
  Clipboard(Clipboard const&) = delete;
  Clipboard& operator=(Clipboard const&) = delete;

  // Deletes every list; the length becomes the argument, the source is
  // forgotten. The extra-crossfade flag and the reserved words stay.
  void Reset(SampleNumber length);
  void ResetGroups();

  // Tracks that have a list.
  ChannelMaskTemplate<PhysicalChannelMaskType> TrackMask() const;
  int IsOwnedBy(int project) const { return sourceProjNum == project ? 1 : 0; }

  // The setters store the pointer and delete nothing. A track or group
  // outside the clipboard answers null and stores nothing.
  RegionList* List(int track) const;
  void List(int track, RegionList* list);
  RegionList* GroupList(int group, int track) const;
  void GroupList(int group, int track, RegionList* list);
  SampleNumber Length() const { return length; }
  void Length(SampleNumber n) { length = n; }
  SampleNumber RefDelta() const { return refDelta; }
  void RefDelta(SampleNumber delta) { refDelta = delta; }
  int SourceProjNum() const { return sourceProjNum; }
  void SourceProjNum(int project) { sourceProjNum = project; }
  int SourceSampleRate() const { return sourceSampleRate; }
  void SourceSampleRate(int rate) { sourceSampleRate = rate; }
  int SourceAudioFormat() const { return sourceAudioFormat; }
  void SourceAudioFormat(int format) { sourceAudioFormat = format; }
  int HasExtraXfadeData() const { return hasExtraXfadeData; }
  void HasExtraXfadeData(int flag) { hasExtraXfadeData = flag; }

  // Undo of clipboard edits: exchange with, copy into, or take over from
  // the other clipboard (lists, length, reference and source; not the
  // extra-crossfade flag nor the reserved words).
  void SwapUndo(Clipboard* other);
  void SaveUndo(Clipboard* other) const;
  void GetUndo(Clipboard* other);

  // File-map walkers: the track lists, then each group's, in track order.
  int Map(FileMap* map, int count, int first);
  int AdjustFileOffset(OffsetMap* map, SampleNumber from, SampleNumber to);
  int MarkRegions(ClusterMap* map) const;
  void ShareAllFiles(FileMap* map);
  void MapMerge(OffsetMap* map, SampleNumber from, SampleNumber to) const;
  void ListFiles(TrackMap* map) const;
  int IsFileUsed(FileID const& file) const;

  // Record "ClipState" with the lists of tracks first to first+count-1;
  // reading puts them on the same range of this clipboard. group is passed
  // to the list readers (negative: none), format is the binary list format.
  int Export(FileStream* stream, int count, int first) const;
  int Import(FileStream* stream, int count, int first, int group);
  int Write(FileStream* stream, int count, int first) const;
  int Read(FileStream* stream, int format, int count, int first, int group);

 private:
  int WriteState(FileStream* stream, int count, int first, bool text) const;
  int ReadState(FileStream* stream, int format, int count, int first, int group, bool text);

  int32_t sourceProjNum;
  int32_t sourceSampleRate;
  int32_t sourceAudioFormat;
  int32_t hasExtraXfadeData;
  int32_t unused1;
  int32_t unused2;
  RegionList* list[kTracks];
  SampleNumber length;    // not biased
  SampleNumber refDelta;  // not biased
  RegionList* groupList[kGroups][kTracks];
};
