// Portable disks and their conversion back. A portable disk keeps in its
// AUDIO folders only the audio of projects 1 to 99 (the rest is set aside
// as ".~ND" files); converting brings set-aside files, old file names,
// project files and project entries back to the current form.
#include <cstdio>

#include "iface/MorvuLinkBlock.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectErrors.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "control/inc/SongLock.h"
#include "model/Clipboard.h"
#include "model/FileMap.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

constexpr int kPortableProjects = 99;
constexpr int kConvertNeeded = 0x01;
constexpr int kMarkShared = 0x04;

bool Defined(System* system, int n) {
  Project const* entry = system->Projects()->GetProject(n);
  return entry != nullptr && entry->IsDefined();
}

}  // namespace

int Controller::DoMakePortable(LongOpBlock* longOp) {
  FileVolume* const volume =
      theFileSystem != nullptr ? theFileSystem->Volume(thePrefs->SingleDiskConfigID()) : nullptr;
  if (volume == nullptr || volume->IsNativeBWAV()) return 0;
  if (theSystem->Projects()->LastDefinedProject() <= kPortableProjects) return 0;

  Printf("Making portable ...");
  DoStop();
  RTXSemaphoreBlock const lock(SongSem());
  theQD6->ClearMarks();
  int status = 0;
  for (int n = 1; n <= kPortableProjects && status == 0; n++) {
    if (!Defined(theSystem, n)) continue;
    if (longOp != nullptr) {
      char text[24];
      std::snprintf(text, sizeof text, " MARK PROJ %03d  ", n);
      LongOpText(longOp, text);
    }
    status = LoadProject(n, 0, nullptr, 1, 0);
    if (status == ERR_FILE_NOT_FOUND) {
      status = 0;
      continue;
    }
    if (status == 0) status = MarkAll(theTempSong, n, nullptr);
    if (status != 0)
      Printf("Make portable: project %03d error %d [%s]", n, status, ErrorText(status));
  }
  NewTempSong();
  theQD6->SetFileParameters(0, 0);
  // Setting aside after a failed marking would hide audio that a project
  // of 1 to 99 still uses: the disk then stays as it is.
  if (status == 0) {
    if (longOp != nullptr) LongOpText(longOp, " MAKE PORTABLE  ");
    status = theQD6->MakePortable();
  }
  theQD6->ClearMarks();
  theQD6->UpdateVolumes();
  return status;
}

int Controller::DoConvertAll(LongOpBlock* longOp) {
  RTXSemaphoreBlock const lock(SongSem());
  MorvuLinkBlock const block;
  int const mask = convertMask;
  convertMask = 0;
  if ((mask & kConvertNeeded) == 0) {
    Printf("No system conversion required.");
    return 0;
  }

  LongOpText(longOp, " CONVERTING SYS ");
  int status = 0;
  {
    FileMap map(0);
    status = theQD6->ConvertAll(&map);
    if (status == 0 && map.Count() != 0) status = ReMap(longOp, &map);
  }
  if (status == 0 && (mask & kMarkShared) != 0) status = MarkSharedFiles(longOp);
  if (status == 0) CheckProjectList();

  int const current = thePrefs->CurProject();
  bool songReplaced = false;
  for (int n = 1; n <= kProjects && status == 0; n++) {
    if (!Defined(theSystem, n)) continue;
    char text[24];
    std::snprintf(text, sizeof text, " CONVERT PRJ%03d ", n);
    LongOpText(longOp, text);
    LoadProject(n, 0, nullptr, 1, 0);
    SaveProject(n, 0, 0);
    ProjectErrors errors;
    if (DoRepairProject(0, n, &errors, longOp) != 0 || errors.TotalErrors(0) == 0) continue;
    Clipboard* const clip = theSystem->Clip();
    if (clip != nullptr && clip->Length().Sample() != 0) {
      clip->Reset(SampleNumber(0));
      DoDirtyState(0x02);
    }
    status = DoRepairProject(1, n, &errors, longOp);
    songReplaced = songReplaced || n != current;
    SaveProject(n, 1, 0);
    dirtyMask &= ~0x01u;
  }
  NewTempSong();
  // A repair loads its project into the current song; the current project
  // comes back into it, so that a later save cannot write one project's
  // song under another's number.
  if (songReplaced && Defined(theSystem, current)) {
    LoadProject(current, 1, nullptr, 0, 0);
    RecallProjectSettings();
    ReCue();
  }
  if (status != 0) Printf("Convert all: error %d [%s]", status, ErrorText(status));
  DoDirtyState(0x02);
  DoSaveState(0);
  return status;
}
