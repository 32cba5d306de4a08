// Flattening: the silence a flatten of a project would add, from the gaps
// between regions and, when the front is filled too, from the earliest
// region of the project to each track's first; and the description that
// every Broadcast-WAV header of a track's file carries.
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "engine/QD6.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/SampleCounter.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"

namespace {

// Exactly n characters: cut, or padded with blanks.
void Fixed(char* out, char const* text, size_t n) {
  size_t const length = text != nullptr ? strnlen(text, n) : 0;
  std::memcpy(out, text, length);
  std::memset(out + length, ' ', n - length);
  out[n] = 0;
}

}  // namespace

int Controller::FileFlattenAddClusters(::Song* song, ::RegionList* list, int track,
                                       SampleNumber earliest, int fillOffset) {
  (void)song, (void)track, (void)fillOffset;
  if (list == nullptr || flattenFillGaps == 0) return 0;
  bool const front = flattenFillFront != 0;
  int clusters = 0;
  bool first = true;
  for (::RegionList::Position p = list->GetHeadPosition(); p != nullptr;) {
    Region const* const r = list->GetNext(p);
    long long const spc = r->SamplesPerCluster() > 0 ? r->SamplesPerCluster() : 1;
    if (first && front && r->StartSample().Sample() > earliest.Sample())
      clusters += static_cast<int>((r->StartSample().Sample() - earliest.Sample()) / spc);
    first = false;
    if (p == nullptr) break;
    Region const* const n = list->GetAt(p);
    long long const end = r->StartSample().Sample() + r->Length().Sample();
    if (n->StartSample().Sample() > end)
      clusters += static_cast<int>((n->StartSample().Sample() - end) / spc);
  }
  return clusters;
}

int Controller::DoFlattenFilesRequiredSpace(int project, long long* bytes) {
  RTXSemaphoreBlock const lock(SongSem());
  DoStop();
  DoSaveState(0);
  int const status = LoadProject(project, 0, nullptr, 1, 0);
  ::Song* const song = theTempSong;
  theQD6->ClearMarks();
  MarkAll(song, project, nullptr);

  Region const* earliest = nullptr;
  unsigned long clusterBytes = 0;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    ::RegionList const* l = song->RegionList(t);
    if (l == nullptr || l->IsEmpty()) continue;
    Region const* const head = l->GetHead();
    if (earliest == nullptr || head->StartSample().Sample() < earliest->StartSample().Sample())
      earliest = head;
    clusterBytes = head->BytesPerCluster();
  }
  // The engine's own fill offset of the earliest region is not asked here:
  // the count does not use it.
  SampleNumber const from = earliest != nullptr ? earliest->StartSample() : SampleNumber(0);
  long long clusters = 0;
  for (int t = 0; t < 24; t++)
    clusters += FileFlattenAddClusters(song, song->RegionList(t), t, from, 0);
  if (bytes != nullptr) *bytes = clusters * static_cast<long long>(clusterBytes);
  return status;
}

void Controller::BuildBWAVHeaderDescription(char* text, int size, int project, int track,
                                            SampleNumber start) {
  if (text == nullptr || size <= 0) return;
  RTXSemaphoreBlock const lock(SongSem());
  ::Project* const entry = theSystem != nullptr && theSystem->Projects() != nullptr
                               ? theSystem->Projects()->GetProject(project)
                               : nullptr;
  char const* name = entry != nullptr ? entry->Name() : "";
  if (name == nullptr || name[0] == 0) name = "UNTITLED";
  char projectName[17], trackName[17];
  Fixed(projectName, name, 16);
  Fixed(trackName, theSong != nullptr ? theSong->TrackName(track) : "", 16);
  char counter[SampleCounter::kTextSize] = {};
  if (smpteCounter != nullptr)
    smpteCounter->Format(counter, start.Sample() != 0 ? start.Unbias() : SampleNumber(0), 0, 0);
  char notes[179] = {};
  if (theSong != nullptr) std::snprintf(notes, sizeof notes, "%s", theSong->TrackNotes(track));
  // Machine-linked, tracks count on from the first track of this unit.
  int const shown = track + 1 + (morvuLinkFlag != 0 ? ControllerLink::Get().FirstTrack() : 0);
  std::snprintf(text, static_cast<size_t>(size), "PROJ%03d %s TRK%03d %s %s Notes: %s", project,
                projectName, shown, trackName, counter, notes);
}
