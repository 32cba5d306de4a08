// The host of a recording pass's merge: one song, the system record, and the
// punch bookkeeping the merge reads (abort flag, changed tracks, the files
// the record streams made).
#pragma once

#include "EditUndo.h"
#include "PunchIn.h"
#include "RecordStream.h"
#include "model/Song.h"
#include "model/System.h"

namespace rstest {

class PassHost : public EditHost, public PunchHost {
 public:
  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;

  ::Song* CurrentSong() override { return &song; }
  ::System* SystemRecord() override { return &system; }
  SampleNumber CurSample() override { return SampleNumber::ZeroBias(); }
  int CurProject() override { return 1; }
  void StopForUndo() override {}
  void DoSetEditFlag(int) override {}
  void ChangeTrack(int track) override { changed.SetTrack(track); }
  void DownloadChanges(SampleNumber) override {}
  void DoDirtyState(unsigned) override {}
  int DoXfadeTime(int, int, int, int) override { return 0; }
  void DoSaveState(int) override {}
  int LoadProject(int, int, FileMap*, int, int) override { return 0; }
  void NewTempSong() override {}
  int AbortRecordFlag() override { return abort; }
  void AbortRecordFlag(int flag) override { abort = flag; }
  PhysMask ChangedTracks() override { return changed; }
  void ShowTracks(PhysMask) override {}
  FileMap* RecordedFiles() override { return RecordStream::NewFilesMap(); }

  ::Song song{SampleNumber(0), 0, "TAKE"};
  ::System system;
  int abort = 0;
  PhysMask changed;
};

}  // namespace rstest
