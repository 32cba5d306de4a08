// The host of edits on one song: the song and the system record it is
// given, and a count of what the edits asked of the controller.
#pragma once

#include "EditUndo.h"
#include "model/Song.h"
#include "model/System.h"

class SongEditHost : public EditHost {
 public:
  ::Song* CurrentSong() override { return song; }
  ::System* SystemRecord() override { return system; }
  SampleNumber CurSample() override { return SampleNumber::ZeroBias(); }
  int CurProject() override { return project; }
  void StopForUndo() override {}
  void DoSetEditFlag(int flag) override { editFlag = flag; }
  void ChangeTrack(int) override {}
  void DownloadChanges(SampleNumber) override { downloads++; }
  void DoDirtyState(unsigned bits) override { dirty |= bits; }
  int DoXfadeTime(int, int, int, int) override { return 0; }
  void DoSaveState(int) override {}
  int LoadProject(int, int, FileMap*, int, int) override { return 0; }
  void NewTempSong() override {}
  void DoStop() override { stops++; }

  ::Song* song = nullptr;
  ::System* system = nullptr;
  int project = 1;
  int editFlag = 0, downloads = 0, stops = 0;
  unsigned dirty = 0;
};
