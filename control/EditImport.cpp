// Import: one whole audio file of the audio volume placed as one region on
// a track of the song or into the clipboard's list of that track.
#include <cstdio>
#include <new>

#include "Drivers/Audio.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "control/inc/Fade.h"
#include "control/inc/XfadeTimes.h"
#include "engine/QD6.h"
#include "file/filelib/DirEntry.h"
#include "file/filelib/FileSystem.h"
#include "graphics/Grafix.h"
#include "model/Clipboard.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"

namespace {

constexpr int kBadTrackRange = 62;
constexpr int kZeroLength = 22;
constexpr int kToClipboard = 1;

}  // namespace

// Holds the song semaphore for the whole import, because ImportFileEntry changes the song's lists
// and takes no lock itself.
int Controller::DoImportEntry(DirEntry* entry, int track, SampleNumber* at, int normalise) {
  RTXSemaphoreBlock const lock(theGrafix != nullptr ? theGrafix->SongSem() : nullptr);
  return ImportFileEntry(entry, track, at, normalise);
}

// Only the checks on the arguments and the length give an error code. A region or list that can't
// be allocated is just printed and the result is still 0, so 0 does not prove that a region was
// placed.
int Controller::ImportFileEntry(DirEntry* entry, int track, SampleNumber* at, int normalise) {
  if (entry == nullptr || at == nullptr) return kZeroLength;
  char name[16];
  entry->MakeFilename(name);
  SampleNumber length = FileSystem::Bytes2Samples(entry->Size());
  if (theAudio != nullptr) length = theAudio->EditBoundary(length, 0);
  if (length.Sample() == 0) {
    Printf("can't import zero length file %s", name);
    return kZeroLength;
  }
  // Tracks count from 0 here but from 1 in the message: track 24 is refused and printed as 25.
  if (track < 0 || track > 23) {
    Printf("can't import %s to track %d", name, track + 1);
    return kBadTrackRange;
  }
  Fade::InitMunge();
  unsigned long id = 0;
  // The file's ID is its name read as hexadecimal, up to eight digits: "0000001F" gives 31.
  std::sscanf(entry->Name(), " %8lx ", &id);
  auto* region = new (std::nothrow) Region(*at, FileID(id), SampleNumber(0), length);
  if (region == nullptr) {
    Printf("Import: NULL REGION!");
  } else if (thePrefs->ImportDestination() == kToClipboard) {
    Clipboard* const clip = theSystem->Clip();
    ::RegionList* list = clip->List(track);
    if (list == nullptr) list = new (std::nothrow)::RegionList(10);
    if (list == nullptr) {
      delete region;
      Printf("NULL IMPORT REGION LIST!");
    } else {
      long long const need = list->Length().Sample() + length.Sample();
      // The clipboard only grows: a list of 48000 plus a file of 24000 needs 72000, and a
      // clipboard of 96000 keeps its length.
      if (clip->Length().Sample() < need) clip->Length(SampleNumber(need));
      list->MungeRegion(track, region, 1, false);
      // Back by the list's own start, then forward by a fixed crossfade time at the song's rate,
      // so the lead-in does not depend on the import position.
      if (normalise != 0) {
        list->MoveRegionsBackward(list->StartSample().Unbias());
        list->MoveRegionsForward(
            SampleNumber(M_XfadeTime2Count(9999, static_cast<int>(theSong->SampleRate()))));
      }
      if (list->Integrity(1, 0, 1, nullptr) == 0) Printf("list->Integrity( TRUE )");
      clip->List(track, list);
      clip->HasExtraXfadeData(0);
    }
  } else {
    // A track without a list gets one, so that the import is not lost.
    if (theSong->RegionList(track) == nullptr)
      theSong->RegionList(track, new (std::nothrow)::RegionList(10));
    if (::RegionList* list = theSong->RegionList(track)) {
      list->MungeRegion(track, region, 1, true);
      if (list->Integrity(1, 0, 1, nullptr) == 0) Printf("trackList->Integrity( TRUE )");
    } else {
      delete region;
      Printf("NULL IMPORT REGION LIST!");
    }
  }
  // Only the low byte counts: 0x0163 gives 99 and marks the list, 0x0164 gives 100 and does not.
  if ((theSong->FileFlattenMungeRatio() & 0xFF) <= 99)
    if (::RegionList* list = theSong->RegionList(track)) list->ContainsEdits(1);
  // Failed allocations come through here too, so InitMunge above is matched on every path that
  // reaches it.
  Fade::PerformMunge();
  DoDirtyState(0x02 | 0x01);
  theQD6->UpdateVolumes();
  return 0;
}
