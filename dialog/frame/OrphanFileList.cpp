// The recovery scan: audio files that a dialog takes for orphans, listed
// with what their Broadcast-WAV headers say about them.
#include <cstring>
#include <memory>
#include <new>

#include "CDList.h"
#include "RTXDebug.h"
#include "dialog/frame/Dialog.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/COrphanFileData.h"
#include "file/filelib/records/FileSystem.h"

namespace {

// Scans the audio directories of up to ten volumes and rebuilds the file system's orphan list. A
// file is listed when its entry passes IsAudioFileEntry, IsOrphanFile accepts it, and its header
// gives a project and a track number. The first non-zero status from AddOrphanFileEntry ends both
// loops and is returned.
constexpr int kAudioVolumes = 10;

bool IsAudioFileEntry(DirEntry const* e) {
  // In a FAT directory a first name byte of 0 marks an unused entry and 0xE5 a deleted one. The
  // cast is needed because a signed char would not compare equal to 0xE5.
  return e != nullptr && !e->IsLongFilename() && e->Name()[0] != 0 &&
         static_cast<unsigned char>(e->Name()[0]) != 0xE5 && std::strncmp(e->Ext(), "SND", 3) == 0;
}

}  // namespace

int Dialog::BuildOrphanFileList(int* project) {
  if (theFileSystem == nullptr || theQD6 == nullptr) return 0;
  theFileSystem->ClearOrphanFileEntries();
  int status = 0;
  for (int v = 0; v < kAudioVolumes && status == 0; v++) {
    Directory* const dir = theQD6->AudioDir(v);
    if (dir == nullptr || dir->Volume() == nullptr) continue;
    if (!dir->HasRealEntries()) {
      RTXDebug::Printf("SCSI ID %X: no BWAV headers", static_cast<unsigned>(v));
      continue;
    }
    for (int i = 0; i < dir->EntryCount() && status == 0; i++) {
      DirEntry* const e = dir->Entry(i);
      if (!IsAudioFileEntry(e) || IsOrphanFile(e) == 0) continue;
      char name[13] = {};
      std::memcpy(name, e->Name(), 8);
      AudioFile file(dir->Volume(), dir, e);
      unsigned long const header = file.BWAVHeaderCluster();
      int const number = header != 0 ? dir->GetBWAVHeaderProjectNumber(header) : 0;
      int const track = header != 0 ? dir->GetBWAVHeaderTrackNumber(header) : 0;
      if (number == 0) {
        RTXDebug::Printf("don't recover %s (no project number)", name);
        continue;
      }
      if (track == 0) {
        RTXDebug::Printf("don't recover %s (no track number)", name);
        continue;
      }
      // A project of 0 on entry means whichever comes first: the first file listed writes its
      // number back, and later files must match it. With files of projects 7, 9 and 7, the 9 is
      // passed over. A null pointer takes every project.
      if (project != nullptr && *project != 0 && number != *project) {
        RTXDebug::Printf("don't recover %s (from project %d not %d)", name, number, *project);
        continue;
      }
      auto* date = new (std::nothrow) char[11]();
      auto* time = new (std::nothrow) char[9]();
      if (date != nullptr) dir->GetBWAVHeaderDate(header, date);
      if (time != nullptr) dir->GetBWAVHeaderTime(header, time);
      SampleNumber const start(dir->GetBWAVHeaderStartSample(header));
      RTXDebug::Printf("Recover [%s] for proj %d track %d %s %s at %09llx", name, number, track,
                       date != nullptr ? date : "", time != nullptr ? time : "",
                       static_cast<unsigned long long>(start.Sample()));
      // The header counts tracks from 1, with 0 for none; the list counts from 0. Date and time
      // are null here if their allocation failed.
      status = theFileSystem->AddOrphanFileEntry(number, track - 1, date, time, start, e);
      if (project != nullptr) *project = number;
    }
  }
  RTXDebug::Printf("%d orphan files marked", theFileSystem->OrphanFileList()->numberOfItems());
  return status;
}
