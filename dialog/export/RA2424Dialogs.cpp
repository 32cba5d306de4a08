// The choice of an RA2424 (OpenTL) project on a drive, for the import.
#include <cstdio>
#include <cstring>
#include <string>

#include "CDList.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXTask.h"
#include "control/inc/Controller.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "engine/QD6.h"
#include "file/filelib/records/CRA2424ProjectData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/volumes/Volume.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"

namespace {

// The edit-list format of a project as its name; the track library has no
// table of names yet, so the format reads as its number.
std::string FormatName(int index) { return std::to_string(index); }

// Does nothing without a display. Every text passed here is sixteen characters wide, padded with
// blanks where needed, so a new line fully covers the one it replaces.
void Write(int row, char const* text) {
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(0, row, text, 1);
}

// "%X:TEMP/TL Projects" of the save volume.
std::string StagingFolder() {
  // The volume ID is written as one or more hex digits: ID 10 gives "A:TEMP/TL Projects". Without
  // a save volume the ID falls back to 0, so the result is still a well-formed path.
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  char path[64];
  std::snprintf(path, sizeof path, "%X:TEMP/TL Projects", save != nullptr ? save->VolumeID() : 0);
  return path;
}

// Runs twice in an import: in Accept before the task is queued, and in Tick once the audio is in
// the new project.
void RemoveStaging() {
  std::string const folder = StagingFolder();
  if (theFileSystem != nullptr && theFileSystem->IsFile(folder.c_str(), 0))
    theFileSystem->RemoveDir(folder.c_str(), 1, false);
}

}  // namespace

// Drops the projects without tracks. They are deleted as well as unlinked, so pass only a list
// whose entries may be destroyed; Import_DetectRA2424 hands in what GetProjectListCopy gave it.
void FilterProjectList(TwFIFOList<mxProject>* list) {
  for (mxProject* p = list->Head(); p != nullptr;) {
    // Taken before the entry can be removed, since p may no longer be used after the delete.
    mxProject* const next = list->GetNext(p);
    if (p->GetNumTracks() == 0) {
      list->Remove(p);
      delete p;
    }
    p = next;
  }
}

namespace {
// Whether a project has a file on the source chosen (any source when none is).
bool OnSource(mxProject* p, int scsiId, int hostDevice) {
  // Two negative numbers mean no source was chosen. The test comes before the loop, so then even a
  // project without files passes.
  if (scsiId < 0 && hostDevice < 0) return true;
  for (FileSpec* s = p->GetFirstFileSpec(); s != nullptr; s = p->GetNextFileSpec(s)) {
    ::Volume* v = gVolumeManager->FindVolume(s->GetVolumeName());
    // An unknown volume and a volume without a device both end as a null handle. Past the check
    // below, v is therefore known to be set.
    DeviceHandle* h = v != nullptr ? v->GetDeviceHandle() : nullptr;
    if (h == nullptr) continue;
    // One matching file is enough. The bus type is compared too, because the same address number
    // can occur on another kind of bus.
    if (scsiId >= 0 && h->GetBusType() == kBusSCSI && h->GetAddress() == scsiId) return true;
    // A host device also has to hold a native volume. Its number is compared as one byte, so 258
    // would match address 2.
    if (hostDevice >= 0 && v->GetVolumeType() == kNativeVolume && h->GetBusType() == kBusOther &&
        h->GetAddress() == static_cast<unsigned char>(hostDevice))
      return true;
  }
  return false;
}
}  // namespace

// Fills the file system's list of project entries that SelectRA2424ProjectDialog shows. False
// means only that a manager is absent; a search that finds nothing still returns true, and the
// dialog then shows its "CANT MOUNT DRIVE" text because the list is empty.
bool Import_DetectRA2424(int scsiId, int hostDevice) {
  if (gVolumeManager == nullptr || theFileSystem == nullptr) {
    Printf("No RA2424 projects Found");
    return false;
  }
  // The order matters: volumes are detected first, the query list is rebuilt from them, and only
  // then is the project list fetched.
  gVolumeManager->DetectVolumes();
  // The projects and their tracks are found as the browse tree is rebuilt.
  TrackQueryManager::SetDirty();
  TrackQueryManager::UpdateQueryList();
  gVolumeManager->InitProjectManagerOnOwnVolume();
  TwFIFOList<mxProject>* projects = gVolumeManager->GetProjectListCopy();
  FilterProjectList(projects);
  int n = 0;
  for (mxProject* p = projects->Head(); p != nullptr; p = projects->GetNext(p)) {
    // Skipped projects do not raise n, so the printed rows are numbered 0, 1, 2 without gaps and n
    // == 0 below means that nothing matched.
    if (!OnSource(p, scsiId, hostDevice)) continue;
    std::string const format = FormatName(p->GetEDLFormat());
    Printf("| %5d | %-30s | %-9s |", n, p->GetDisplayName() != nullptr ? p->GetDisplayName() : "",
           format.c_str());
    // One address is added for each file, repeats included: three files on address 2 print as
    // "2,2,2". Files whose volume or device can't be found are left out.
    std::string ids;
    for (FileSpec* s = p->GetFirstFileSpec(); s != nullptr; s = p->GetNextFileSpec(s)) {
      ::Volume* v = gVolumeManager->FindVolume(s->GetVolumeName());
      if (v == nullptr || v->GetDeviceHandle() == nullptr) continue;
      if (!ids.empty()) ids += ",";
      // The mask keeps the low byte, so the address prints as a number from 0 to 255.
      ids += std::to_string(v->GetDeviceHandle()->GetAddress() & 0xFF);
    }
    Printf("%10s |\n", ids.c_str());
    theFileSystem->AddRA2424ProjectEntry(p->GetDisplayName(), p->GetProjectId(), format.c_str());
    n++;
  }
  if (n == 0) Printf("No RA2424 projects Found");
  delete projects;
  return true;
}

// Releases the volumes only. The project entries stay in the file system until the dialog's
// destructor clears them.
void Import_DismountRA2424() {
  if (gVolumeManager == nullptr) return;
  gVolumeManager->Terminate();
  gVolumeManager->DismountSCSIVolumes();
}

// ---- SelectRA2424ProjectDialog ----------------------------------------------------------

SelectRA2424ProjectDialog::~SelectRA2424ProjectDialog() {
  // current points into this list, so the entries have to live as long as the dialog and are
  // cleared only here.
  if (theFileSystem != nullptr) theFileSystem->ClearRA2424ProjectEntries();
}

// Initialize and ShowName use field without testing it, so this must have run before them.
void SelectRA2424ProjectDialog::AddFields() { field = AddNameRow("SELECT PROJECT:"); }

void SelectRA2424ProjectDialog::Initialize() {
  FieldDialog::Initialize();
  CursorOff();
  // With the countdown at 0 the first Tick of a running import draws the progress line at once,
  // and blink turns to 1 there, so that line carries the '+' marks.
  blink = 0;
  countdown = 0;
  CDList<CRA2424ProjectData>* list =
      theFileSystem != nullptr ? theFileSystem->RA2424ProjectList() : nullptr;
  if (list != nullptr && list->numberOfItems() > 0) {
    CDListIterator<CRA2424ProjectData> it;
    it = *list;
    current = it.node();
    field->SetShift(0);
    ShowName(false);
  } else {
    // A null current stands for "nothing to choose" in the whole dialog: ButtonPress and Accept
    // then cancel, Wheel does nothing, and Refresh repeats the two lines.
    current = nullptr;
    Write(0, "CANT MOUNT DRIVE");
    Write(1, "PRESS ANY BUTTON");
  }
}

void SelectRA2424ProjectDialog::ShowName(bool keepShift) {
  if (current == nullptr) return;
  // Read before the label is set and put back after it, so the scroll position does not depend on
  // what Label does with it.
  int const shift = keepShift ? field->ShiftX() : 0;
  field->Label(current->ProjectName(), 0);
  field->SetShift(shift);
  field->ShowUTF8();
}

// The two message lines are written straight to the display and are not fields, so the base class
// can't redraw them.
void SelectRA2424ProjectDialog::Refresh() {
  FieldDialog::Refresh();
  if (current != nullptr) {
    ShowName(true);
  } else {
    Write(0, "CANT MOUNT DRIVE");
    Write(1, "PRESS ANY BUTTON");
  }
}

// True from Accept until the task changes the status. Meanwhile keys and wheel are swallowed and
// Tick draws the progress; the first Tick that finds the status changed handles the end.
bool SelectRA2424ProjectDialog::Running() const {
  return theGrafix != nullptr && theGrafix->BackgroundTaskLCDOnFlag() != 0 &&
         BackgroundTaskManager::Status() == BackgroundTaskManager::kWatched;
}

int SelectRA2424ProjectDialog::ButtonPress(unsigned code) {
  if (Running()) return Continue();
  if (current == nullptr) return Cancel();
  // theFileSystem needs no test here: current is set only when Initialize found the list through
  // it.
  CDList<CRA2424ProjectData>* list = theFileSystem->RA2424ProjectList();
  if (code == Buttons::UP || code == Buttons::DOWN) {
    CDListIterator<CRA2424ProjectData> it;
    it = *list;
    while (it.node() != nullptr && it.node() != current) ++it;
    // At an end of the list the step gives null, and the selection stays where it was.
    CRA2424ProjectData* next = code == Buttons::UP ? --it : ++it;
    if (next != nullptr) {
      current = next;
      // ShowName(true) below keeps this 0, so a newly chosen name shows from its beginning.
      field->SetShift(0);
    }
  }
  if (code == Buttons::LEFT || code == Buttons::RIGHT) {
    // The name is no field with focus: the keys scroll it here.
    if (code == Buttons::LEFT)
      field->ShiftLeft();
    else
      field->ShiftRight();
    field->ShowUTF8();
    return Continue();
  }
  ShowName(true);
  return FieldDialog::ButtonPress(code);
}

// Only the sign of the movement counts: a movement of 5 goes one project up, the same as 1.
int SelectRA2424ProjectDialog::Wheel(int movement, unsigned counter) {
  if (Running() || current == nullptr || movement == 0) return Continue();
  (void)counter;
  return ButtonPress(movement > 0 ? Buttons::UP : Buttons::DOWN);
}

// Only starts the conversion and returns Continue, so the dialog stays open; Tick then follows the
// task and builds the project when it is done.
int SelectRA2424ProjectDialog::Accept() {
  if (current == nullptr) return Cancel();
  Printf("SelectRA2424ProjectDialog::Accept()  Selected:%s", current->ProjectName());
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  if (save == nullptr || !save->IsNativeBWAV()) {
    theDialogManager->PushDialog(new MessageDialog("CAN'T IMPORT:", "NON BWAV DISK", 0));
    return Continue();
  }
  // The event queued below carries only zeros and names no project, so the choice is marked on the
  // entry first.
  current->Select();
  int gate = 0;
  // When the running task is not given up, gate holds the value this dialog has to return.
  if (!filemanager::CancelTaskFor(this, 1, &gate)) return gate;
  // Clears what an earlier import left behind, so that the folder Tick looks for can only come
  // from this run.
  RemoveStaging();
  if (theBackgroundTaskManager == nullptr) return Message("IMPORT FAILED   ", nullptr, 1);
  // Watched before it is queued: the task may end the job before this
  // line runs, and its end must not be overwritten.
  BackgroundTaskManager::Status(BackgroundTaskManager::kWatched);
  theBackgroundTaskManager->QueueEvent(MorvuEvent(BackgroundTaskManager::kConvert, 0, 0, 0), 0);
  Write(0, "IMPORTING AUDIO ");
  Write(1, "                ");
  return Continue();
}

int SelectRA2424ProjectDialog::Tick() {
  // Running() reads the status again. If the task ends between the two reads, this copy still says
  // kWatched, neither branch below applies, and the next tick handles the end.
  int const status = BackgroundTaskManager::Status();
  if (Running()) {
    // Five ticks between two changes: the line changes every sixth.
    if (countdown > 0) {
      countdown--;
    } else {
      countdown = 5;
      blink = !blink;
      char line[40];
      char const mark = blink ? '+' : ' ';
      // 42 percent gives "+ 42% COMPLETE +" or the same with blanks at both ends, sixteen
      // characters either way.
      std::snprintf(line, sizeof line, "%c%3d%% COMPLETE %c", mark,
                    theGrafix->BackgroundTaskPercent(), mark);
      Write(1, line);
    }
    return FieldDialog::Tick();
  }
  if (theBackgroundTaskManager == nullptr) return FieldDialog::Tick();
  if (status == BackgroundTaskManager::kFailed) {
    // Read before the reset below wipes it. The status goes back to 0 so that the next tick does
    // not report the same failure again.
    int const error = theBackgroundTaskManager->Error();
    BackgroundTaskManager::Status(0);
    theBackgroundTaskManager->Error(0);
    theBackgroundTaskManager->Operation(0);
    char const* line = "CANT IMPORT FILE";
    switch (error) {
      case ERR_WRITE_PROTECTED: line = "WRITE PROTECTED "; break;
      case ERR_DISK_FULL:
        line = "NOT ENOUGH SPACE";
        Printf("%09llx space available vs %09llx required",
               static_cast<unsigned long long>(TM_spaceAvailable),
               static_cast<unsigned long long>(TM_spaceRequired));
        break;
      case ERR_NOT_AUDIO_VOLUME: line = "NON AUDIO VOLUME"; break;
      case ERR_NOT_PCM_AUDIO: line = " INVALID FORMAT "; break;
      case ERR_BAD_TRACK_RANGE: line = " TRACK TOO LONG "; break;
      default: break;
    }
    theDialogManager->PushDialog(new MessageDialog(line, "PRESS ANY BUTTON", 0));
    theDialogManager->ProcessDialog();
    Printf("Tape mode convert failed: %s %s", line, "PRESS ANY BUTTON");
    return Message("IMPORT FAILED   ", nullptr, 1);
  }
  if (status == BackgroundTaskManager::kCompleted) {
    BackgroundTaskManager::Status(0);
    theBackgroundTaskManager->Error(0);
    theBackgroundTaskManager->Operation(0);
    if (theGrafix != nullptr) theGrafix->BackgroundTaskLCDOnFlag(0);
    // The task's last file is closed by then.
    RTXTask::Sleep(582);
    char const* project = current != nullptr ? current->ProjectName() : "";
    // Keeps what follows the last slash: "Jobs/Take 1.tl" becomes "Take 1.tl".
    if (char const* slash = std::strrchr(project, '/')) project = slash + 1;
    // The track library names the new project as the source without its
    // ".tl", so that is the folder to look in.
    char base[256];
    // A copy, because StripExtensions edits the text in place and the name belongs to the entry.
    std::snprintf(base, sizeof base, "%s", project);
    ProjectManager::StripExtensions(base);
    char name[300];
    std::snprintf(name, sizeof name, "%s_TAPE", base);
    // "Take 1" gives "Take 1_TAPE". Names are cut at 28 characters, so a base of 25 keeps only
    // "_TA" of the suffix. The cut name serves both as the folder to look in and as the name of
    // the new project.
    name[28] = 0;
    std::string const audio = StagingFolder() + "/" + name + "/Audio Files";
    if (!theFileSystem->IsFile(audio.c_str(), 0)) {
      Printf("Import error: %s not found", audio.c_str());
      return Message("IMPORT FAILED ", nullptr, 1);
    }
    {
      // The inner block ends the busy display before the staging folder is removed and the final
      // message shown.
      BlinkOpBlock busy(this);
      int rc = theController->MakeRA2424Project(audio.c_str(), name, &busy);
      if (rc != 0) {
        Printf("Import error: Make project rc %d %s", rc, ErrorText(rc));
        return Message("IMPORT FAILED ", nullptr, 1);
      }
      rc = theController->InjectRA2424AudioFiles(audio.c_str(), &busy);
      if (rc != 0) {
        Printf("Import error: Inject audio files rc %d %s", rc, ErrorText(rc));
        return Message("IMPORT FAILED ", nullptr, 1);
      }
      // Both calls below get the address of this one variable, so GotoSample works with whatever
      // StartTime leaves in it.
      SampleNumber start = theController->Song()->SongStart();
      if (theController->Prefs()->ImportProjectStartTime() != 0) {
        theController->StartTime(&start);
        theController->DirtyState(1);
      }
      theController->GotoSample(&start, 0);
    }
    // Reached only when project and audio are both in place. The error returns above skip it, and
    // the next Accept clears the folder.
    RemoveStaging();
    Printf("Import complete");
    return Message("IMPORT COMPLETE ", nullptr, 1);
  }
  return FieldDialog::Tick();
}
