// Whole audio files onto a track or into the clipboard, and auditioning the
// clipboard from the song's start.
#include <algorithm>
#include <cstdio>
#include <new>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SMPTE.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "control/inc/EditGrid.h"
#include "control/inc/Fade.h"
#include "control/inc/PunchIn.h"
#include "control/inc/XfadeTimes.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/FileSystem.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/Clipboard.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

constexpr int kImportTracks = 24;
constexpr int kStatusSectorSize = 22;
constexpr int kStatusBadTrackRange = 62;

// Where listening began, for the re-cue when it ends; and the clipboard
// lists that listening moved onto the song's time line, so that exactly
// those go back.
SampleNumber M_listenPosition(0);
RegionList* M_listened[BaseChannelMask::kTracks] = {};
long long M_listenShift = 0, M_listenLead = 0;
bool M_listening = false;

}  // namespace

int Controller::DoImportEntry(DirEntry* entry, int track, SampleNumber* at, int normalise) {
  RTXSemaphoreBlock const lock(SongSem());
  return ImportFileEntry(entry, track, at, normalise);
}

int Controller::ImportFileEntry(DirEntry* entry, int t, SampleNumber* at, int normalise) {
  char name[13] = {};
  if (entry != nullptr) entry->MakeFilename(name);
  long long const n = entry != nullptr ? editgrid::EditBoundary(
                                             FileSystem::Bytes2Samples(entry->Size()).Sample(), 0)
                                       : 0;
  if (n <= 0) {
    Printf("can't import zero length file %s", name);
    return kStatusSectorSize;
  }
  if (t < 0 || t >= kImportTracks) {
    Printf("can't import %s to track %d", name, t + 1);
    return kStatusBadTrackRange;
  }
  Fade::InitMunge();
  unsigned long id = 0;
  if (std::sscanf(name, " %lx ", &id) != 1) id = 0;
  Region* region = at != nullptr ? new (std::nothrow)
                                       Region(*at, FileID(id), SampleNumber(0), SampleNumber(n))
                                 : nullptr;
  if (region == nullptr) {
    Printf("Import: NULL REGION!");
  } else {
    SMPTE const tc(SmpteRate(), static_cast<unsigned long>(SampleRate()),
                   region->StartSample().Unbias(), 0);
    Printf(MORVU_mungeDebug,
           "TRACK %02xH: %02d:%02d:%02d:%02d.%02d Adding Region(S%09llx,F%08x,O%09llx,L%09llx)", t,
           tc.GetHours(), tc.GetMinutes(), tc.GetSeconds(), tc.GetFrames(), tc.GetSubFrames(),
           U(region->StartSample()), static_cast<unsigned>(region->File().ID()),
           U(region->FileOffset()), U(region->Length()));
    Clipboard* const clip = theSystem->Clip();
    if (thePrefs != nullptr && thePrefs->ImportDestination() == 1) {
      RegionList* list = clip->List(t);
      if (list == nullptr) list = new (std::nothrow) RegionList(10);
      if (list == nullptr) {
        delete region;
        Printf("NULL IMPORT REGION LIST!");
      } else {
        long long const before = list->Length().Sample() + n;
        list->MungeRegion(t, region, 1, false);
        if (normalise != 0) {
          list->MoveRegionsBackward(SampleNumber(list->StartSample().Sample() - kZero));
          list->MoveRegionsForward(SampleNumber(M_XfadeTime2Count(9999, SampleRate())));
        }
        // The clipboard covers every region of the list, also when the file
        // lands apart from what the list held.
        long long const length = std::max(before, list->Length().Sample());
        if (clip->Length().Sample() < length) clip->Length(SampleNumber(length));
        EditCheck(list->Integrity(1, 0, 1, nullptr) != 0, "list->Integrity( TRUE )", __LINE__);
        clip->List(t, list);
        clip->HasExtraXfadeData(0);
      }
    } else if (RegionList* const list = theSong->RegionList(t)) {
      // Where the region rules hold (on the board), a file that ends inside
      // a cluster, onto silence, takes the rest of that cluster (zeros) as
      // a take does and is laid as it is where that keeps the rules: a
      // render would copy it into a fade file whose end is the render's,
      // no longer where the file's audio ends, and the file's header keeps
      // that length for the export.
      bool laidWhole = false;
      if (RegionList::IsRealEngine()) {
        bool const grew = PunchIn::RoundOut(region, list, false, true);
        RegionList laid(10);
        laidWhole = laid.AddTail(region, 0) != nullptr && PunchIn::KeepsRules(list, &laid);
        if (laidWhole) {
          if (grew) PunchIn::CoverFile(region);
          list->MergeRegions(&laid);
        } else {
          laid.RemoveAll();
          region->Length(SampleNumber(n));
        }
      }
      if (!laidWhole) list->MungeRegion(t, region, 1, true);
      EditCheck(list->Integrity(1, 0, 1, nullptr) != 0, "trackList->Integrity( TRUE )", __LINE__);
    } else {
      delete region;
      Printf("NULL IMPORT REGION LIST!");
    }
  }
  if ((theSong->FileFlattenMungeRatio() & 0xFF) <= 99)
    if (RegionList* const list = theSong->RegionList(t)) list->ContainsEdits(1);
  Fade::PerformMunge();
  DoDirtyState(2);
  DoDirtyState(1);
  if (theQD6 != nullptr) theQD6->UpdateVolumes();
  return 0;
}

int Controller::DoListen(int on) {
  RTXSemaphoreBlock const lock(SongSem());
  WavesFromClip(on);
  Clipboard* const clip = theSystem->Clip();
  int const perLogical = std::max(1, PhysicalTracksPerLogicalTrack(0));
  long long const c = M_XfadeTime2Count(9999, clip->SourceSampleRate() / perLogical);
  SampleNumber r = theSong->StartTime();
  if (theAudio != nullptr) r = theAudio->CueBoundary(r, 1);
  long long const shift = r.Sample() - kZero;
  ControllerLink& link = ControllerLink::Get();
  bool const slave = link.IsSlave() && link.IsBroadcastMode();

  if (on != 0) {
    if (!slave) DoStop();
    // Listening again keeps the place the first listen left.
    if (!M_listening) M_listenPosition = curSample;
    M_listening = true;
    if (theQD6 != nullptr) theQD6->ForceDirection(1);
    direction = 1;
    for (int t = 0; t < BaseChannelMask::kTracks; t++) {
      RegionList* const list = clip->List(t);
      if (theQD6 != nullptr) theQD6->SetRegionList(t, list);
      // Listening twice moves nothing twice.
      if (list == nullptr || M_listened[t] == list) continue;
      if (theQD6 == nullptr || theQD6->RegionList(t) != list) continue;
      list->MoveRegionsForward(SampleNumber(shift));
      list->MoveRegionsBackward(SampleNumber(c));
      M_listened[t] = list;
      M_listenShift = shift;
      M_listenLead = c;
    }
    if (slave) {
      if (theGrafix != nullptr) theGrafix->ChangeTracks(ValidTracks());
      return 0;
    }
    link.SetParameter(23, 1, 0, nullptr);
    DoGotoSample(&r, 0);
    if (theGrafix != nullptr) theGrafix->ChangeTracks(ValidTracks());
    SampleNumber pauseAt(r.Sample() + clip->Length().Sample());
    DoPauseQD6(&pauseAt, 0);
    return DoPlay(1, 0xFFFFFFFFul);
  }

  if (!slave) {
    DoStop();
    link.SetParameter(23, 0, 0, nullptr);
  }
  M_listening = false;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    RegionList* const list = M_listened[t];
    M_listened[t] = nullptr;
    // A clipboard replaced meanwhile has nothing of listening in it.
    if (list == nullptr || list != clip->List(t)) continue;
    list->MoveRegionsBackward(SampleNumber(M_listenShift));
    list->MoveRegionsForward(SampleNumber(M_listenLead));
  }
  SampleNumber const start = theSong->StartTime();
  theSong->StartTime(M_listenPosition);
  ReCue();
  theSong->StartTime(start);
  return 0;
}
