// Project repair: every region list of a project (the tracks, each undo
// level and its clipboard, and the system clipboard) checked against the
// disk, and, when asked, mended, with the errors counted per track.
#include <cstdio>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "SampleNumber.h"
#include "control/inc/Controller.h"
#include "control/inc/EditGrid.h"
#include "control/inc/Fade.h"
#include "control/inc/ProjectErrors.h"
#include "engine/QD6.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/AudioFile.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"

// Loads a project and walks the region lists of its tracks and undo levels, then those of the
// system clipboard, handing each to RepairRegionList, which drops or shortens regions whose time
// or audio is bad and rebuilds a list that breaks the list rules. Both passes add to one
// ProjectErrors table, where a row is a kind of error and a column a track, with row kTotal and
// column 0 holding the sums. With fix zero the lists are counted and logged but left as they are.
// A failing status ends the walk, and lists mended before it stay mended.
void ProjectErrors::Reset() {
  for (auto& array : counts)
    for (int32_t& n : array) n = 0;
}

// Tracks count from 0 and column 0 is the sum, so 2 errors on track 3 go to column 4 and column 0,
// both in their own row and in kTotal. kTotal itself is refused as a kind, which keeps it equal to
// the sum of the other rows. Values out of range are dropped silently.
void ProjectErrors::AddErrors(int track, int array, int n) {
  if (track < 0 || track + 1 >= kSlots || array <= kTotal || array >= kArrays) return;
  counts[array][track + 1] += n;
  counts[kTotal][track + 1] += n;
  counts[array][0] += n;
  counts[kTotal][0] += n;
}

namespace {

// kBias is the zero of the time line, so a region may start up to a quarter of kBias before zero
// and still count as valid.
constexpr long long kLowestTime = SampleNumber::kBias / 4 * 3;  // 0x3000000
// The limit itself is refused: 59 seconds left stops a rebuild, 60 lets it run.
constexpr int kLeastRebuildSeconds = 59;

// Whether the engine records the track: the engine with disks by its
// storage tracks, any other by the disk group that holds the track.
bool IsValidTrack(int track) {
  if (auto* disks = dynamic_cast<RealQD6B*>(theQD6)) return disks->StorageTracksMask().Track(track);
  return track >= 0 && track < theQD6->NumTracks() &&
         theQD6->GroupFirstVolume(theQD6->Track2Group(track)) >= 0;
}

// The least recording time left on any track, in seconds.
long LeastTrackSeconds() {
  if (auto* disks = dynamic_cast<RealQD6B*>(theQD6))
    return static_cast<long>(disks->LeastTrackSeconds());
  ChannelMaskTemplate<PhysicalChannelMaskType> all;
  for (int t = 0; t < theQD6->NumTracks(); t++) all.SetTrack(t);
  return theQD6->LeastRecSeconds(all);
}

// For log text only: a time before zero turns into a huge unsigned value, so -1 prints as sixteen
// f digits.
unsigned long long Unbiased(SampleNumber s) {
  return static_cast<unsigned long long>(s.Unbias().Sample());
}

// "TRACK %2d: " or "TRACK %2d: UNDO LEVEL %2d: " before each region message.
void Prefix(char* out, size_t size, int track, int level) {
  if (level == 0)
    std::snprintf(out, size, "TRACK %2d: ", track + 1);
  else
    std::snprintf(out, size, "TRACK %2d: UNDO LEVEL %2d: ", track + 1, level);
}

void LogRegion(char const* prefix, char const* what, Region const* r) {
  Printf("%s%s [S%09llx,F%08x,L%09llx]", prefix, what, Unbiased(r->StartSample()),
         static_cast<unsigned>(r->File().ID()),
         static_cast<unsigned long long>(r->Length().Sample()));
}

// Both limits are themselves valid times.
bool BadTime(SampleNumber s) {
  return s.Sample() < kLowestTime || s.Sample() > SampleNumber::BeyondEndOfTime().Sample();
}

}  // namespace

// Returns -1 for a null list, which DoRepairProject does not take as a failure, 0 when the list
// was gone through, or an error code. Level 0 is the track's own list or the system clipboard's,
// and level n + 1 stands for undo level n.
int Controller::RepairRegionList(int fix, int project, ProjectErrors* errors, LongOpBlock* progress,
                                 int track, int level, ::RegionList* list) {
  if (list == nullptr) return -1;
  bool const valid = IsValidTrack(track);
  if (!valid && !list->IsEmpty()) {
    // The whole list counts as one disk error, however many regions it holds.
    errors->AddDiskErrors(track, 1);
    if (fix == 0) return 0;
    Printf("TRACK %d: Removing ALL %d regions!", track + 1, list->GetCount());
    list->DestroyAll();
  }
  char prefix[48];
  Prefix(prefix, sizeof prefix, track, level);

  int lengthErrors = 0;
  int fileErrors = 0;
  for (::RegionList::Position p = list->GetHeadPosition(); p != nullptr;) {
    ::RegionList::Position const here = p;
    // GetNext moves p on before anything is removed, so taking out the region at here does not
    // pull the position from under the loop.
    Region* const r = list->GetNext(p);
    bool remove = false;
    if (r->Length().Sample() == 0) {
      LogRegion(prefix, "ZERO LENGTH!", r);
      lengthErrors++;
      remove = true;
    } else if (BadTime(r->StartSample()) || BadTime(r->EndSample())) {
      LogRegion(prefix, "INVALID REGION TIME!", r);
      lengthErrors++;
      remove = true;
    } else {
      // The AudioFile belongs to this loop and is deleted below for each region; a null one counts
      // as not found.
      AudioFile* const f = theQD6->GetFile(r->File());
      unsigned long const first = f != nullptr ? f->FirstAudioCluster() : 0;
      if (first == 0) {
        LogRegion(prefix, "FILE NOT FOUND!", r);
        fileErrors++;
        remove = true;
      } else {
        // A cluster size of zero would divide by zero, so it becomes 1.
        long long const spc = r->SamplesPerCluster() > 0 ? r->SamplesPerCluster() : 1;
        long long const firstIndex = r->Sample2Offset(r->StartSample()).Sample() / spc;
        // A chain can be followed only from the file's first cluster, so the clusters ahead of the
        // region are walked too. With firstIndex 3 and 5 clusters in the region, i runs from 0 to
        // 7.
        long long const walk = r->ClusterCount() + firstIndex;
        unsigned long cluster = first;
        unsigned long before = first;
        for (long long i = 0; i < walk; i++) {
          // The number is tested before NextCluster uses it, so a broken link shows up on the next
          // round, with before still holding the last good cluster for the log.
          if (f->IsValidCluster(cluster) == 0) {
            Printf("%sBAD CLUSTER! [S%09llx,F%08x,L%09llx,O%09llx] CL=%08lxH C#=%08llxH I#=%08lxH",
                   prefix, Unbiased(r->StartSample()), static_cast<unsigned>(r->File().ID()),
                   static_cast<unsigned long long>(r->Length().Sample()),
                   static_cast<unsigned long long>(r->FileOffset().Sample()), cluster,
                   static_cast<unsigned long long>(i), before);
            fileErrors++;
            if (fix != 0) {
              if (i > firstIndex) {
                r->Length(SampleNumber(spc * (i - firstIndex)));
                LogRegion(prefix, "TRUNCATING Region", r);
              } else {
                // The chain breaks at or before the cluster where the region starts, so none of
                // its audio can be reached.
                remove = true;
              }
            }
            // Nothing beyond a bad cluster can be followed, so a region adds at most one file
            // error.
            break;
          }
          before = cluster;
          cluster = f->NextCluster(cluster, 1);
        }
      }
      delete f;
    }
    if (remove && fix != 0) {
      // RemoveAt only unlinks the region; it is freed separately.
      list->RemoveAt(here);
      delete r;
    }
  }
  errors->AddLengthErrors(track, lengthErrors);
  errors->AddFileErrors(track, fileErrors);

  // On a track the engine does not record, the list is empty by now, so there are no crossfades to
  // check.
  if (!valid) return 0;
  int const real = ::RegionList::IsRealEngine() ? 1 : 0;
  int xfadeErrors = 0;
  // Zero means the list breaks its rules; the number of faults comes back through xfadeErrors.
  int const intact = list->Integrity(real, 0, 0, &xfadeErrors);
  int status = 0;
  if (intact == 0 && fix != 0) {
    if (LeastTrackSeconds() <= kLeastRebuildSeconds) return ERR_DISK_FULL;
    ::RegionList* const copy = list->Duplicate();
    if (copy == nullptr) return ERR_NO_MEMORY;
    // From here the copy holds the regions to fall back on. The list is refilled with new Region
    // objects, so either set can be destroyed without touching the other.
    list->RemoveAll();
    int const total = copy->GetCount();
    int done = 0;
    int fixed = 0;
    for (::RegionList::Position p = copy->GetHeadPosition(); p != nullptr && status == 0;) {
      Region const* const source = copy->GetNext(p);
      // The percentage counts regions already finished: with 8 regions, the third shows 25%.
      char text[64];
      std::snprintf(text, sizeof text, " P%02d T%02d-%02d %02d%% ", project, track + 1, level,
                    total > 0 ? done * 100 / total : 0);
      LongOpText(progress, text);
      done++;
      auto* region = new (std::nothrow) Region(*source);
      if (region == nullptr) {
        status = ERR_NO_MEMORY;
        break;
      }
      // Each region is first tried unchanged, so those that already fit keep their exact times.
      list->AddTail(region, 1);
      if (list->Integrity(real, 0, 0, nullptr) != 0) continue;
      // The region is taken off before its values change, then laid in again by MungeRegion with
      // its start, offset and length on edit boundaries.
      list->RemoveTail();
      region->StartSample(SampleNumber(editgrid::EditBoundary(region->StartSample().Sample(), 0)));
      region->FileOffset(SampleNumber(editgrid::EditBoundary(region->FileOffset().Sample(), 0)));
      region->Length(SampleNumber(editgrid::EditBoundary(region->Length().Sample(), 0)));
      status = list->MungeRegion(track, region, 1, true);
      if (status == 0) {
        fixed++;
        if (list->Integrity(real, 0, 0, nullptr) == 0)
          Printf("ASSERT: trackList->Integrity( theQD6->IsReal(), FALSE, FALSE )");
      }
    }
    // On failure the half-built list is thrown away and the old regions move back from head to
    // tail, which keeps their order. Clearing fixed skips the fade work below.
    if (status != 0) {
      list->DestroyAll();
      while (!copy->IsEmpty()) list->AddTail(copy->RemoveHead(), 1);
      fixed = 0;
    } else {
      copy->DestroyAll();
    }
    delete copy;
    if (fixed != 0) {
      Printf("Repair: Fixing %d regions in track %d level %d", fixed, track + 1, level);
      Fade::PerformMunge();
      SmartDelete("Repair", Fade::NewFilesMap());
    }
  }
  errors->AddXfadeErrors(track, xfadeErrors);
  return status;
}

int Controller::DoRepairProject(int fix, int project, ProjectErrors* errors,
                                LongOpBlock* progress) {
  if (errors == nullptr) return ERR_NO_MEMORY;
  RTXSemaphoreBlock const lock(SongSem());
  // A repair loads the project as the current song, while a check loads it into theTempSong and
  // leaves the current song alone.
  int status = LoadProject(project, fix != 0 ? 1 : 0, nullptr, 1, 0);
  if (status != 0) {
    Printf("Repair Project: %03d error %d [%s]", project, status, ErrorText(status));
    return status;
  }
  ::Song* const song = fix != 0 ? theSong : theTempSong;
  if (fix != 0) {
    RecallProjectSettings();
    DoStop();
    // Must come before the first list, since RepairRegionList calls Fade::PerformMunge after a
    // rebuild.
    Fade::InitMunge();
  }
  // The table is not cleared here and may arrive with counts in it, so this project's own share is
  // found by difference.
  int const before = errors->TotalErrors(0);
  for (int t = 0; t < BaseChannelMask::kTracks && status == 0; t++) {
    status = RepairRegionList(fix, project, errors, progress, t, 0, song->RegionList(t));
    if (status == -1) status = 0;  // a track without a list
    for (int level = 0; level < ::Song::kUndoLevels && status == 0; level++) {
      if (::RegionList* l = song->UndoList(level, t))
        status = RepairRegionList(fix, project, errors, progress, t, level + 1, l);
      // An undo level has a clipboard to look at only if its operation was a clipboard one; its
      // errors are logged under the same level number.
      if (status == 0 && IsClipboardOperation(song->UndoOperation(level)) != 0)
        if (Clipboard* clip = song->UndoClip(level))
          if (::RegionList* l = clip->List(t))
            status = RepairRegionList(fix, project, errors, progress, t, level + 1, l);
    }
    theQD6->UpdateDiskFull(1);
  }
  int const projectErrors = errors->TotalErrors(0) - before;
  if (status != 0) {
    Printf("Repair Project: %03d error %d [%s]", project, status, ErrorText(status));
  } else if (errors->TotalErrors(0) != 0) {
    Printf("Project %03d has %04xH errors: L:%04xH F:%04xH X:%04xH D:%04xH", project,
           errors->TotalErrors(0), errors->LengthErrors(0), errors->FileErrors(0),
           errors->XfadeErrors(0), errors->DiskErrors(0));
    if (Project* entry = theSystem->Projects()->GetProject(project))
      entry->ErrorCount(errors->TotalErrors(0));
  } else {
    Printf("Project %03d is fine.", project);
  }

  int clipErrors = 0;
  Clipboard* const clip = theSystem->Clip();
  // A clipboard recorded in another audio format than the engine's is skipped, as is an empty one.
  if (status == 0 && clip != nullptr && clip->Length().Sample() != 0 &&
      clip->SourceAudioFormat() == theQD6->AudioFormat()) {
    int const ahead = errors->TotalErrors(0);
    for (int t = 0; t < BaseChannelMask::kTracks && status == 0; t++)
      if (::RegionList* l = clip->List(t))
        status = RepairRegionList(fix, 0, errors, progress, t, 0, l);
    clipErrors = errors->TotalErrors(0) - ahead;
    if (status != 0)
      Printf("Repair clipboard: error %d [%s]", status, ErrorText(status));
    else if (clipErrors == 0)
      Printf("System clipboard is fine.");
    else
      Printf("System clipboard has %04xH errors", clipErrors);
  }

  if (fix != 0) {
    Fade::PerformMunge();
    ReCue();
    if (errors->TotalErrors(0) != 0) {
      Printf("Fixed %04xH errors: L:%04xH F:%04xH X:%04xH D:%04xH", errors->TotalErrors(0),
             errors->LengthErrors(0), errors->FileErrors(0), errors->XfadeErrors(0),
             errors->DiskErrors(0));
      // Song and clipboard have separate dirty bits, so errors found in just one of them leave the
      // other unmarked.
      if (projectErrors != 0) DoDirtyState(0x01);
      if (clipErrors != 0) DoDirtyState(0x02);
    }
  }
  // After a check the temporary song still holds the project that was looked at, so it is
  // replaced.
  NewTempSong();
  theQD6->SetFileParameters(0, 0);
  return status;
}
