// Project recovery: the stray files of a project (audio files whose headers
// name it but that none of its regions use) imported into a new project,
// on their tracks at their recorded positions.
#include <cstdio>

#include "CDList.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/SongLock.h"
#include "control/inc/Controller.h"
#include "control/inc/EditGrid.h"
#include "engine/QD6.h"
#include "file/filelib/records/COrphanFileData.h"
#include "file/filelib/records/FileSystem.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

int Controller::DoRecoverProject(int project, LongOpBlock* op, int merge) {
  (void)op;
  RTXSemaphoreBlock const lock(SongSem());
  Printf(merge != 0 ? "Merge recovered audio with proj %d"
                    : "Don't merge recovered audio with proj %d",
         project);
  CDList<COrphanFileData>* const strays =
      theFileSystem != nullptr ? theFileSystem->OrphanFileList() : nullptr;
  if (strays == nullptr || strays->numberOfItems() == 0) return 0;

  int status = 0;
  int const made = theSystem->Projects()->NextFreeProject(-1);
  if (made <= 0) {
    Printf("can't get new proj");
    status = ERR_DISK_FULL;
  } else if (merge != 0) {
    if (DoCopyProject(project, made, true) != 0) {
      Printf("can't copy proj");
      status = ERR_PROJECT_LOAD;
    }
  } else if (LoadProject(made, 1, nullptr, 0, 0) != 0) {
    Printf("can't create proj");
    status = ERR_PROJECT_LOAD;
  }
  if (status == 0) {
    if (merge != 0) status = LoadProject(made, 1, nullptr, 1, 0);
    RecallProjectSettings();
    thePrefs->CurProject(made);
    DoDirtyState(1 | 4);
    char name[Project::kNameSize];
    std::snprintf(name, sizeof name, "PROJ%03dRECOVERED", project);
    DoNameProject(made, name, nullptr, nullptr);
    Printf("Recovering audio to PROJ%02d '%s'", made, name);
    thePrefs->ImportDestination(0);
    // One file that does not import keeps none of the others out.
    int first = 0;
    for (COrphanFileData* f = strays->peekHead(); f != nullptr; f = strays->next(f)) {
      // The stray's start is its header's time reference, counted from the
      // time line's zero.
      SampleNumber at(SampleNumber::kBias + editgrid::EditBoundary(f->Sample().Sample(), 0));
      int const s = ImportFileEntry(f->Entry(), f->Track(), &at, 0);
      if (first == 0) first = s;
    }
    status = first;
    DoDirtyState(1);
    DoSaveState(0);
    int const reload = LoadProject(made, 1, nullptr, 1, 0);
    if (status == 0) status = reload;
    RecallProjectSettings();
    ReCue();
  }
  NewTempSong();
  theQD6->ClearMarks();
  theFileSystem->ClearOrphanFileEntries();
  theQD6->UpdateVolumes();
  return status;
}
