// The undo ring of the current song and the reclaim of audio that nothing
// refers to any more. A level holds the operation, the position the edit
// began at, the edit record and, for clipboard edits, the clipboard as they
// were, and each track list the edit changed as it was before; undo and redo
// exchange the song's data with the level's copies, so the same exchange
// serves both ways.
//
// The controller owns the song and the transport: it implements EditHost
// and forwards its undo, redo and reclaim operations here.
#pragma once

#include <map>
#include <mutex>
#include <set>

#include "SampleNumber.h"

class FileMap;
class LongOpBlock;
class RegionList;
class Song;
class System;

class EditHost {
 public:
  virtual ~EditHost() = default;
  virtual ::Song* CurrentSong() = 0;
  // The system record: the edit record and the clipboard.
  virtual ::System* SystemRecord() = 0;
  virtual SampleNumber CurSample() = 0;
  virtual int CurProject() = 0;
  // Stops the transport without taking it from a 9-pin controller.
  virtual void StopForUndo() = 0;
  virtual void DoSetEditFlag(int flag) = 0;
  virtual void ChangeTrack(int track) = 0;
  virtual void DownloadChanges(SampleNumber position) = 0;
  virtual void DoDirtyState(unsigned bits) = 0;
  virtual int DoXfadeTime(int edit, int play, int punch, int donePunch) = 0;
  // For promoting another project's clipboard files to shared ones.
  virtual void DoSaveState(int flag) = 0;
  virtual int LoadProject(int project, int show, FileMap* map, int a, int b) = 0;
  virtual void NewTempSong() = 0;
  // For the edit commands: the transport stopped at once, the per-channel
  // rate, and how many channels make a logical track.
  virtual void DoStop() {}
  virtual int SampleRate() { return 48000; }
  virtual int PhysicalTracksPerLogicalTrack() { return 1; }
  // A progress line on the long operation's block (null: none).
  virtual void Progress(LongOpBlock* block, char const* text) { (void)block, (void)text; }
};

class EditUndo {
 public:
  explicit EditUndo(EditHost* host) : host(host) {}

  // Opens the level of a new edit: undone levels and the oldest go.
  int InitUndo(int code);
  // The track's list as it is now, once per level.
  void SaveUndo(int track);
  void SwapUndo(int level, int track);
  int DoUndoEdit();
  int DoRedoEdit();
  // Only the edit record, with its crossfade times applied again.
  int DoUndoNPE();
  int DoResetUndo(int keep);
  // Clears every undone level and all but the keep most recent ones.
  int ResetUndo(::Song* song, int keep);

  // Reclaim, with the preference "AUTO RECLAIM" on: the files only the
  // level refers to, the files of one list, and the files of the map that
  // nothing refers to (the map is emptied in any case).
  void SmartUndo(::Song* song, int level);
  void SmartUndo(::Song* song, int level, RegionList const* list);
  void SmartDelete(char const* what, FileMap* files);
  // Shortens audio files whose last clusters nothing uses any more. A take
  // recorded since the project was last saved keeps its length until then:
  // after a crash the recovery brings it back whole, as it was recorded,
  // while the crossfades that took over its end were only in the song.
  void SmartReclaim();
  void TakeRecorded(unsigned long id);
  // The project on the disk is the song as now: what waited for the save
  // (files only the saved project still played) goes. Loading a project
  // starts the same record afresh.
  void ProjectSaved();
  void ProjectLoaded();
  EditHost* Host() const { return host; }
  // Another project's clipboard becomes shared before it is used here.
  void OwnClipboard();

 private:
  int Exchange(bool redo);
  bool ReclaimOn() const;
  bool InUse(::Song* song, unsigned long id, int level) const;
  std::map<unsigned long, long long> Uses(::Song* song) const;
  // A file the project on the disk plays waits for the next save before it
  // is deleted: a crash before then goes back to that project.
  bool KeptForSavedProject(unsigned long id);

  EditHost* host;
  std::mutex unsavedLock;  // the save may run on another task
  std::set<unsigned long> unsavedTakes;
  std::map<unsigned long, long long> savedUse;  // the saved project's files and clusters
  std::set<unsigned long> deferred;             // deletions waiting for a save
};
