// The waveform overview files as projects see them: counted into a backup
// data set, rebuilt for the current project, and reloaded into the display
// after the song changed. All of it matters only while the display shows
// waveforms.
#include <cstdio>

#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "MorvuSwitches.h"
#include "file/filelib/records/CWaveClusterData.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "engine/WaveFormCache.h"
#include "model/Clipboard.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"

namespace {

// A file's sector count plus one, as every file counted into a data set
// adds; 0 when the file is not there.
unsigned long DataSetBlocks(FileVolume* volume, char const* path) {
  DirEntry const* e = volume->FindFile(path, 0);
  return e != nullptr ? e->SectorCount() + 1 : 0;
}

}  // namespace

int Controller::DoAddWaveforms(DataSet* dataSet) {
  if (MORVU_grafixWaveFlag == 0 || dataSet == nullptr) return 0;
  RTXSemaphoreBlock const lock(SongSem());
  for (int v = 0; v < QD6WaveStore::kVolumes; v++) {
    FileVolume* const volume = theQD6->Volume(v);
    if (volume == nullptr) continue;
    int const group = theQD6->Volume2Group(v);
    int const disk = theQD6->Volume2Disk(v);
    CDList<CWaveClusterData> clusters;
    theQD6->MakeBackupClusterList(clusters, group, disk);
    theQD6->BackupWaveClusterData(clusters, group, disk);
    clusters.empty();

    char path[40];
    std::snprintf(path, sizeof path, "\\BACKUP\\PWAVE%1x%1x.BIN", group & 0xF, disk & 0xF);
    unsigned long const map = DataSetBlocks(volume, path);
    if (map == 0) {
      Printf("No audio selected for volume %d", v);
      continue;
    }
    dataSet->AddGroupCount(group, map);
    Printf("Waveform map file %d:%s %08x blocks", v, path, static_cast<unsigned>(map));
    std::snprintf(path, sizeof path, "\\WAVEFORM\\WAVE%1x%1x.RAW", group & 0xF, disk & 0xF);
    unsigned long const raw = DataSetBlocks(volume, path);
    if (raw == 0) {
      Printf("No %s waveform file in volume %d", path, v);
      continue;
    }
    dataSet->AddGroupCount(group, raw);
    Printf("Waveform raw file %d:%s %08x blocks", v, path, static_cast<unsigned>(raw));
  }
  return 0;
}

int Controller::DoRebuildWaves(LongOpBlock* longOp) {
  // Outside the program-wide error texts: the rebuild dialog says it.
  constexpr int kCacheInactive = 77;
  if (!waveFormCache.Active()) return kCacheInactive;
  RTXSemaphoreBlock const lock(SongSem());
  DoStop();
  DoSaveState(0);
  theQD6->ClearMarks();
  MarkAll(theSong, thePrefs->CurProject(), nullptr);
  // The engine's own errors are its to log; the display keeps what it has.
  theQD6->MakeWaves(longOp, 0);
  ReCue();
  return 0;
}

void Controller::RefreshWaveforms() {
  if (MORVU_grafixWaveFlag == 0) return;
  theQD6->ResetWaveClusterLists();
  theQD6->GetWaveData();
  Clipboard const* clip = theSystem->Clip();
  if (clip != nullptr && theQD6->AudioFormat() == clip->SourceAudioFormat())
    theQD6->GetClipBoardWaveData();
  waveFormCache.NoiseFloorThreshold(theSong->WaveNoiseFloor() & 0xFF);
  if (MORVU_debugWinOnlyFlag != 0 || theGrafix == nullptr) return;
  theGrafix->CurTopTrack(0);
  theGrafix->VertZoom(theGrafix->DefaultVertZoom(), 1);
}

int Controller::DoRefreshWaves() {
  RTXSemaphoreBlock const lock(SongSem());
  RefreshWaveforms();
  for (int t = 0; t < BaseChannelMask::kTracks; t++) changedTracksMask.SetTrack(t);
  // From where the transport stands, not from the song start.
  DownloadChanges(CurSample());
  return 0;
}
