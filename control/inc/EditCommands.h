// The edit commands of the controller task and the track algorithms they
// run: each command sends the edit on to linked recorders, estimates the
// disk space per disk group and refuses when a group lacks it, opens an undo
// level, changes the track lists, renders the crossfades queued meanwhile
// and reclaims the audio nothing uses any more.
//
// Results: 0 done, -1 no disk space, 1 a paste with an empty clipboard.
// The object keeps no state of its own: the song, the records and the undo
// ring belong to the host.
#pragma once

#include "ChannelMask.h"
#include "SampleNumber.h"

class EditHost;
class EditUndo;
class RegionList;

class LongOpBlock;

class EditCommands {
 public:
  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;

  EditCommands(EditHost* host, EditUndo* undo) : host(host), undo(undo) {}

  int DoNPECopy();
  int DoNPECut();
  int DoNPEPaste();
  int DoNPEMove();
  int DoNPEErase();
  int DoNPEInsert();
  int DoNPELoop(LongOpBlock* progress = nullptr);
  int DoNPESlideStart();
  int DoNPESlide();
  int DoNPEReverse();
  int DoNPEGainChange();

  int DoPreEdit(int code);
  int PostEdit();

  // The track algorithms, one physical track each.
  void NPECopy(int track);
  void NPECut(int track);
  void NPEPaste(int src, int dst, int type, int first);
  void NPEMove(int src, int dst, int type, RegionList* source, int fromClip, int first,
               int clipTrack);
  void NPEErase(int track);
  void NPEInsert(int track);
  void NPELoop(int track, LongOpBlock* progress);
  void NPESlide(int track);
  void NPEReverse(int track);
  void NPEGainChange(int track);

  // The n-th track (from 0) of the mask; -1 (and an assertion) when it has
  // fewer.
  static int NPEGetTrack(PhysMask mask, int n);
  // Kilobytes that copying the list's audio to the other track's disk group
  // needs; 0 within one group.
  static unsigned long M_BounceKbytes(int from, int to, RegionList const* list);

 private:
  // The shared frame of the one-range commands: setUp runs once before the
  // tracks, perTrack the track's algorithm. fades: renders per track for
  // the estimate; samples: the length the estimate is given.
  template <class SetUp, class PerTrack>
  int RangeEdit(int code, int fades, SampleNumber samples, bool skipEmptyGroups, bool marksEdits,
                SetUp setUp, PerTrack perTrack);
  bool NothingToEdit() const;
  void MarkEdits(int track);
  void M_EraseTrack(int track, RegionList* list, SampleNumber start, SampleNumber end,
                    unsigned long fade);
  void M_MoveTrack(int src, RegionList* from, int dst, RegionList* to, SampleNumber fs,
                   SampleNumber fe, SampleNumber ts, unsigned long fade, int cut);
  void M_InsertTrackForward(int track, RegionList* list, SampleNumber fs, SampleNumber delta,
                            unsigned long fade);
  void M_InsertTrackBackward(int track, RegionList* list, SampleNumber fs, SampleNumber delta,
                             unsigned long fade);
  long long Offset() const;
  void MirrorMove(int s, int d, int type, int fromClip, int first, int clipTrack, long long o);

  EditHost* host;
  EditUndo* undo;
};
