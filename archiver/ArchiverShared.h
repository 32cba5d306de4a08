// What more than one part of the archiver and its background jobs share:
// tick counts, the display's drawing lock, the system files a backup
// carries, the volumes a list job locks. Internal to the archiver library.
#pragma once

#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"

// Ticks.
constexpr int kSecond = RTXTask::kTicksPerSecond;
constexpr int kHalfSecond = RTXTask::kTicksPerSecond / 2 + 1;
constexpr int kFiveSeconds = 5 * kSecond;
constexpr int kSleepTicks = RTXTask::kTicksPerSecond;

static inline RTXSemaphore* DrawSem() {
  return theGrafix != nullptr ? theGrafix->DrawSem() : nullptr;
}

// The folders of a backup, and the counts and statuses its steps share.
constexpr char kSystemFiles[] = "MORVU System Files";
constexpr char kAudioFiles[] = "Audio Files";
constexpr int kSubTracks = 4;
constexpr int kTaskIncomplete = 42;
constexpr int kPressAnyButton = 43;

// The volumes of a list job's list, each locked against the other jobs from
// the job's start until UnLock: the source, and the destination of a job
// that writes one.
struct ListJobVolumes {
  ListJobVolumes(FileSystem* files, CDList<CFileManagementData>* list, bool writes)
      : fs(files),
        source(files->GetEntrySrcVolume(list)),
        destination(writes ? files->GetEntryDestVolume(list) : nullptr) {
    for (FileVolume* v : {source, destination})
      if (v != nullptr) fs->Lock(v->VolumeID());
  }
  void UnLock() const {
    for (FileVolume* v : {source, destination})
      if (v != nullptr) fs->UnLock(v->VolumeID());
  }

  FileSystem* const fs;
  FileVolume* const source;
  FileVolume* const destination;
};
