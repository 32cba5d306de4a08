// The catalogue of the medium in the archive drive.
#include "dialog/frame/StatusDialogs.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXTime.h"
#include "archiver/ArchiverTask.h"
#include "archiver/TapeCatalog.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "model/DataSet.h"
#include "model/Project.h"
#include "model/TrackConfig.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Screens that browse the backup sets on the archive medium, mark what an archive run shall work
// on, and answer the question the run is waiting with. The marks live in the catalogue's own sets
// and projects, not in the screens. Changing a field calls back into a method that repaints the
// rows from the catalogue; the marking keys change a flag and refresh. Accept settles the marks,
// asks what must be asked and hands one answer to the archiver, while Cancel aborts the run.
constexpr unsigned long kBwavCluster = 0x18000;

void WriteChar(int column, int row, char c) {
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteChar(column, row, c, 1);
}

TapeCatalog* Catalog(ArchiverTask* archiver) {
  return archiver != nullptr ? archiver->Catalog() : nullptr;
}

int SetCount(ArchiverTask* archiver) {
  TapeCatalog* c = Catalog(archiver);
  return c != nullptr ? c->SetCount() : 0;
}

char const* ProjectName(Project const* p) {
  // A null entry and an undefined project look the same to the user; a defined one without a name
  // is "UNTITLED".
  if (p == nullptr || !p->IsDefined()) return "UNUSED";
  return p->IsNamed() ? p->Name() : "UNTITLED";
}

int Defined(::DataSet const* set) {
  return set != nullptr ? set->Projects()->DefinedProjects() : 0;
}

// A set keeps its projects under the numbers they had on the machine, so
// the numbers run from its first defined project to its last.
int FirstOf(::DataSet const* set) {
  return set != nullptr ? set->Projects()->FirstDefinedProject() : 1;
}
int LastOf(::DataSet const* set) {
  return set != nullptr ? set->Projects()->LastDefinedProject() : 1;
}
// The next (step 1) or previous (-1) defined project of the set; 0 none.
int StepProject(::DataSet const* set, int n, int step) {
  // The search starts beside n, so n itself is not returned. With projects 3 and 7, from 3 a step
  // of 1 gives 7 and a step of -1 gives 0. A null set ends the loop at once.
  for (int m = n + step; set != nullptr && m >= 1 && m <= 999; m += step)
    if (Project const* p = set->Projects()->GetProject(m); p != nullptr && p->IsDefined()) return m;
  return 0;
}

// The screen's answer to the run's question, handed over under the busy
// block; or the run stopped.
void Answer(Dialog* screen, ArchiverTask* archiver, int answer) {
  // Unlike Abort, this needs an archiver. The Accept methods have one by the time they call it,
  // since they return early without a catalogue.
  BlinkOpBlock busy(screen);
  archiver->Confirm(answer);
}
void Abort(Dialog* screen, ArchiverTask* archiver) {
  BlinkOpBlock busy(screen);
  if (archiver != nullptr) archiver->Abort();
}

// The marking keys on a project or a data set (both keep their mark as a
// selected flag); a mark is set only where allowed, when given, agrees.
template <class Entry>
bool MarkKey(unsigned code, Entry* entry, std::function<bool()> const& allowed) {
  // An empty function must not be called (it would throw), so no condition means that marking is
  // allowed.
  auto const mayMark = [&] { return !allowed || allowed(); };
  switch (code) {
    case Buttons::PLAY_FP:
    case kMarkLocKey:
    case Buttons::SPACE:
      // True means that the key was a marking key, not that a mark changed: it is also returned
      // without an entry or when the mark is refused. Taking a mark off does not ask allowed.
      if (entry == nullptr) return true;
      if (entry->SelectedFlag() != 0)
        entry->SelectedFlag(0);
      else if (mayMark())
        entry->SelectedFlag(1);
      return true;
    case kMarkInKey:
    case Buttons::PLUS:
      if (entry != nullptr && mayMark()) entry->SelectedFlag(1);
      return true;
    case kMarkOutKey:
    case Buttons::MINUS:
      if (entry != nullptr) entry->SelectedFlag(0);
      return true;
    default: return false;
  }
}

}  // namespace

bool ProjectMarkKey(unsigned code, Project* project, std::function<bool()> const& allowed) {
  return MarkKey(code, project, allowed);
}

char const* M_ClusterRefusal(::DataSet const* set, ArchiverTask const* archiver) {
  // Null means no objection. That is also the answer when there is nothing to compare, and in
  // expert mode, which skips the check.
  if (set == nullptr || archiver == nullptr || MORVU_expertFlag != 0) return nullptr;
  // Only BWAV against non-BWAV counts: a set with 64K clusters is refused on an archive at 96K
  // (0x18000 bytes), but two different sizes that are both not 96K pass.
  bool const setBwav = set->Config()->ClusterSize() == kBwavCluster;
  bool const archiveBwav = archiver->BytesPerCluster() == kBwavCluster;
  if (!setBwav && archiveBwav) return "NON BWAV AUDIO";
  if (setBwav && !archiveBwav) return "BWAV AUDIO";
  return nullptr;
}

bool AudioDriveFull(int group, unsigned long missing, unsigned long absent, char* line, int size) {
  // False means that a full drive is not the trouble: no group was named, or the group named is
  // itself marked in absent. The line is then left unwritten.
  if (group < 0 || (absent & (1ul << group)) != 0) return false;
  char text[16];
  // Widened before the multiplication, because the bytes can exceed 32 bits: 8388608 blocks are
  // already 4 GB.
  FileSystem::SizeString(text, static_cast<long long>(missing) * 512);
  std::snprintf(line, static_cast<size_t>(size), "%s XTRA REQ'D", text);
  Printf("%s %s", "AUDIO DRIVE FULL", line);
  return true;
}

int M_ArchiveSpaceAnswer(Dialog const* dialog, ArchiverTask* archiver) {
  int group = -1;
  unsigned long missing = 0, absent = 0;
  // The results are 1 to go ahead, -1 when the shortage has been told and the caller should stay
  // on its screen, or else the user's answer to the question below.
  if (archiver == nullptr || archiver->IsSpaceAvailable(&group, &missing, &absent)) return 1;
  if (char full[40]; AudioDriveFull(group, missing, absent, full, sizeof full)) {
    dialog->Message("AUDIO DRIVE FULL", full, 0);
    return -1;
  }
  // Counts a drive's worth of tracks for each group with something selected, and again where the
  // group has a volume. At 24 tracks per disk, with groups 0 and 1 selected and only 0 present,
  // the question is "RESTORE 24 OF 48".
  int all = 0, available = 0;
  int const perDisk = theQD6 != nullptr ? theQD6->TracksPerDisk() : 24;
  for (int g = 0; g < 8; g++) {
    if (archiver->Catalog()->SelectedGroupCount(g) == 0) continue;
    all += perDisk;
    if (theQD6 != nullptr && theQD6->GroupFirstVolume(g) >= 0) available += perDisk;
  }
  char line[40];
  std::snprintf(line, sizeof line, "RESTORE %d OF %d", available, all);
  return dialog->Confirm(line, "TRACKS? ", 1, "NO", "YES");
}

// ---- CatalogStatusDialog ------------------------------------------------------------

int CatalogStatusDialog::Cancel() {
  // The run is stopped before the screen closes, so it is not left waiting for an answer.
  Abort(this, archiver);
  return FieldDialog::Cancel();
}

::DataSet* CatalogStatusDialog::Shown() const {
  // The field counts sets from 1, the catalogue from 0.
  TapeCatalog* c = Catalog(archiver);
  return c != nullptr && setField != nullptr ? c->DataSet(static_cast<int>(setField->Value()) - 1)
                                             : nullptr;
}

// ---- DataSetStatusDialog ------------------------------------------------------------

void DataSetStatusDialog::AddFields() {
  // The letters only hold the places: the set number is drawn over nn, and SetDataSetID writes the
  // count over mm.
  AddField(new StaticField(0, 0, 0, " SET nn/mm"));
  int const count = SetCount(archiver);
  // An empty or missing catalogue still gets the range 1 to 1; SetDataSetID then finds no set and
  // paints nothing.
  setField = new NumericField(1, 5, 0, 2, 1, 1, count > 0 ? count : 1, 2, 0);
  setField->FuncPtr(static_cast<FieldCallback>(&DataSetStatusDialog::SetDataSetID));
  AddField(setField);
  // The order of these entries is tied to the mode constants that SetDataSetID switches on, and
  // the seven minute entries must stay last and together, since their group is found by
  // subtracting kFirstGroup.
  modeField = new ValueField(2, 11, 0, 4,
                             "&NAME&DATE&PROJ&TRKS&SIZE&DISK&STAT&TYPE&AMIN&BMIN&CMIN&DMIN&EMIN&"
                             "FMIN&GMIN",
                             0, 1);
  modeField->FuncPtr(static_cast<FieldCallback>(&DataSetStatusDialog::SetMode));
  AddField(modeField);
}

void DataSetStatusDialog::Initialize() {
  FieldDialog::Initialize();
  SetDataSetID(setField != nullptr ? static_cast<int>(setField->Value()) : 1);
}

void DataSetStatusDialog::Refresh() {
  FieldDialog::Refresh();
  SetDataSetID(setField != nullptr ? static_cast<int>(setField->Value()) : 1);
}

int DataSetStatusDialog::LastMode() const {
  // With disk configuration 4 the minutes per group are left out and TYPE is the last page.
  return theController != nullptr && theController->DiskConfig() == 4 ? kType : kFirstGroup + 6;
}

void DataSetStatusDialog::ShowSize(char* text, unsigned long blocks) {
  char size[16];
  FileSystem::SizeString(size, static_cast<long long>(blocks) * 512);
  // Track-minutes: seconds of audio in the kilobytes at the current rate.
  int const rate = theController != nullptr ? theController->SampleRate() : 48000;
  int const ratio = FileSystem::ByteRatio() > 0 ? FileSystem::ByteRatio() : 2;
  // Two blocks make a kilobyte. At a rate of 48000 and a ratio of 2, 1125000 blocks are 576000000
  // bytes, or 6000 seconds, shown as 100 TKMIN. The 64-bit arithmetic keeps the byte count from
  // overflowing, and a rate of 0 gives 0 instead of a division by zero.
  unsigned long long const seconds =
      rate > 0 ? (static_cast<unsigned long long>(blocks / 2) * 1024) /
                     (static_cast<unsigned long long>(rate) * static_cast<unsigned>(ratio))
               : 0;
  char whole[48];
  std::snprintf(whole, sizeof whole, "%s%5d TKMIN", size, static_cast<int>(seconds / 60));
  // Cut to the width of the display; text must have room for 17 characters.
  std::memcpy(text, whole, 16);
  text[16] = 0;
}

// Both the set field's callback and the painter that Refresh uses. It draws the two rows directly,
// over the fields, and leaves the display alone when there is no set n.
void DataSetStatusDialog::SetDataSetID(int n) {
  TapeCatalog* c = Catalog(archiver);
  ::DataSet* set = c != nullptr ? c->DataSet(n - 1) : nullptr;
  if (set == nullptr || modeField == nullptr) return;
  int mode = modeField->Value();
  // Limits only what is painted; SetMode is what moves the field itself back.
  if (mode > LastMode()) mode = LastMode();
  int const defined = Defined(set);
  WriteAt(0, 0, defined == 1 ? "PROJ " : " SET ");
  if (setField != nullptr) setField->Show();
  char count[8];
  std::snprintf(count, sizeof count, "/%02d", c->SetCount());
  WriteAt(7, 0, count);
  WriteChar(10, 0, set->SelectedFlag() != 0 ? '+' : ' ');
  modeField->Show();
  // The last page is marked 'v', the others '^'.
  WriteChar(15, 0, mode == LastMode() ? 'v' : '^');

  char line[40] = {};
  switch (mode) {
    case kName: {
      char const* name = set->Name();
      // A format 3 set holding a single project goes by that project's name instead of its own.
      if (set->BackupFormat() == 3 && defined == 1)
        name = ProjectName(set->Projects()->GetProject(set->Projects()->FirstDefinedProject()));
      std::snprintf(line, sizeof line, "%-16s", name);
      break;
    }
    case kDate:
      // A time of 0 shows as a blank row, not as a date.
      if (set->BackupTime() == 0) {
        std::snprintf(line, sizeof line, "%16s", "");
      } else {
        tm t{};
        RTXTime::DOS2Time(set->BackupTime(), &t);
        char date[19];
        // This makes 17 characters, as in "09-Jan-05 03:07PM", so the cut to the row below drops
        // the M and leaves A or P.
        std::strftime(date, sizeof date, "%y-%b-%d %I:%M%p", &t);
        std::snprintf(line, sizeof line, "%-16s", date);
      }
      break;
    case kProj:
      if (defined == 1)
        std::snprintf(line, sizeof line, "1 PROJECT       ");
      else
        std::snprintf(line, sizeof line, "%02d PROJECTS     ", defined);
      break;
    case kTrks:
      if (set->FirstTrack() == 0 || set->LastTrack() == 0)
        std::snprintf(line, sizeof line, "UNKNOWN         ");
      else
        std::snprintf(line, sizeof line, "TRACKS %02d-%02d    ", set->FirstTrack(),
                      set->LastTrack());
      break;
    case kSize: ShowSize(line, set->BlockCount()); break;
    case kDisk:
      std::snprintf(line, sizeof line, "%-16s", "");
      std::snprintf(line, sizeof line, "%luK CLUSTERS", set->Config()->ClusterSize() / 1024);
      break;
    case kStat: {
      // The disk's place in its backup, from 1: tape 5 of a backup begun on tape 3 is disk 3. With
      // status 2 the same number also serves as the total.
      int const k = set->TapeNumber() - set->StartTape() + 1;
      switch (set->TapeStatus()) {
        case 0: std::snprintf(line, sizeof line, "PARTIAL BACKUP  "); break;
        case 1: std::snprintf(line, sizeof line, "DISK%2d OF BACKUP", k); break;
        case 2:
          if (set->TapeNumber() == set->StartTape())
            std::snprintf(line, sizeof line, "COMPLETE BACKUP ");
          else if (set->TapeNumber() == -1)
            std::snprintf(line, sizeof line, "BACKUP          ");
          else
            std::snprintf(line, sizeof line, "DISK%2d of%2d     ", k, k);
          break;
        case 3: std::snprintf(line, sizeof line, "DELETED BACKUP  "); break;
        default: std::snprintf(line, sizeof line, "BACKUP          "); break;
      }
      break;
    }
    case kType:
      std::snprintf(line, sizeof line, "%s",
                    set->BackupFormat() == 3   ? "DSET            "
                    : set->BackupFormat() == 4 ? "MORVU(WITH UNDO)"
                                               : "BWAV(NO UNDO)   ");
      break;
    // The minute pages: the first of them is group 0.
    default: ShowSize(line, set->GroupCount(mode - kFirstGroup)); break;
  }
  char row[17];
  // Padded as well as cut, so a short line wipes what the previous page left behind.
  std::snprintf(row, sizeof row, "%-16.16s", line);
  WriteAt(0, 1, row);
  ShowCursor();
}

void DataSetStatusDialog::SetMode(int mode) {
  // The pages past TYPE do not exist in this configuration, so the field is put back before the
  // repaint.
  if (theController != nullptr && theController->DiskConfig() == 4 && mode > kType && modeField)
    modeField->Value(kType);
  Refresh();
}

bool DataSetStatusDialog::ClusterCheck(::DataSet const* set) const {
  char const* refusal = M_ClusterRefusal(set, archiver);
  if (refusal == nullptr) return true;
  Printf("CAN'T RESTORE: %s", refusal);
  Message("CAN'T RESTORE:", refusal, 0);
  // Runs the message here, so that it has been dealt with before the caller goes on to repaint.
  if (theDialogManager != nullptr) theDialogManager->ProcessDialog();
  return false;
}

int DataSetStatusDialog::ButtonPress(unsigned code) {
  ::DataSet* set = Shown();
  // The marking keys are tried first, so the fields do not see them. The cluster check, with its
  // message, runs only when a mark is about to be set.
  if (MarkKey(code, set, [&] { return ClusterCheck(set); })) {
    Refresh();
    return Continue();
  }
  switch (code) {
    case Buttons::MENUPREV:
    case Buttons::CANCEL: return Cancel();
    default: return FieldDialog::ButtonPress(code);
  }
}

int DataSetStatusDialog::Accept() {
  TapeCatalog* c = Catalog(archiver);
  ::DataSet* set = Shown();
  if (c == nullptr || set == nullptr) return Continue();
  // Only with the cursor on the page field does PROJ open the list of projects; from the set
  // number, ENTER goes on with the run.
  if (modeField != nullptr && modeField->Value() == kProj && CurField() == modeField) {
    if (theDialogManager != nullptr) theDialogManager->PushDialog(new DataSetProjectDialog(set, 0));
    return Continue();
  }
  // With nothing marked, the set on show is taken, under the same cluster rule as a mark made by
  // key.
  if (c->SelectedCount() == 0) {
    if (!ClusterCheck(set)) return Continue();
    set->SelectedFlag(1);
  }
  int answer = 1;
  if (archiver->Mode() == Archiver::kDelete) {
    // The second question comes only after a YES to the first. Any other outcome becomes 0, which
    // still goes to the archiver below and closes the screen.
    answer = Confirm("DELETE SELECTED", "BACKUPS?", 0, "NO", "YES") == 1 &&
                     Confirm("CANNOT BE UNDONE", "PROCEED?", 0, "NO", "YES") == 1
                 ? 1
                 : 0;
  } else if (archiver->Mode() == Archiver::kRestore) {
    int group = -1;
    unsigned long missing = 0, absent = 0;
    if (!archiver->IsSpaceAvailable(&group, &missing, &absent)) {
      // A selection in the old format that does not fit offers to erase the disks first. NO to
      // that leads to a second question, and only NO there makes the answer 0.
      if (c->IsOldFormatSelected()) {
        if (Confirm("OLD TAPE! ERASE", "DISKS 1ST?", 0, "NO", "YES") == 1) {
          BlinkOpBlock busy(this, " ERASING DISKS  ");
          if (theController != nullptr) theController->EraseAll();
        } else if (Confirm("CONTINUE RESTOR?", 0, "NO", "YES") == 0) {
          answer = 0;
        }
      } else {
        answer = M_ArchiveSpaceAnswer(this, archiver);
        // The shortage has been told already; the screen stays and the run is left unanswered, so
        // the marks can be changed.
        if (answer < 0) return Continue();
      }
    }
  }
  Answer(this, archiver, answer);
  return FieldDialog::Accept();
}

// ---- DataSetProjectDialog ---------------------------------------------------------------

DataSetProjectDialog::DataSetProjectDialog(::DataSet* dataSet, int popLevels)
    : FieldDialog(popLevels, 0, 0), dataSet(dataSet) {}

void DataSetProjectDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "PROJECT:xx"));
  projectField = new NumericField(1, 8, 0, 2, 1, 1, LastOf(dataSet), 2, 0);
  projectField->FuncPtr(static_cast<FieldCallback>(&DataSetProjectDialog::SetProjectID));
  AddField(projectField);
}

void DataSetProjectDialog::Initialize() {
  FieldDialog::Initialize();
  int const first = dataSet != nullptr ? dataSet->Projects()->FirstDefinedProject() : 1;
  // A set without a defined project starts at 1. Numbers between the defined ones can still be
  // chosen and show as "UNUSED".
  if (projectField != nullptr) projectField->Value(first > 0 ? first : 1);
  SetProjectID(projectField != nullptr ? static_cast<int>(projectField->Value()) : 1);
}

void DataSetProjectDialog::SetProjectID(int n) {
  Project const* p = dataSet != nullptr ? dataSet->Projects()->GetProject(n) : nullptr;
  char row[17];
  std::snprintf(row, sizeof row, "%-16.16s", ProjectName(p));
  WriteAt(0, 1, row);
  ShowCursor();
}

// ---- ProjectStatusDialog ---------------------------------------------------------------

void ProjectStatusDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "PROJ:xxx SET:yy "));
  // The 1000 is provisional: SetDataSetID lowers it to the last project of the set on show.
  projectField = new NumericField(2, 5, 0, 3, 1, 1, 1000, 2, 0);
  projectField->FuncPtr(static_cast<FieldCallback>(&ProjectStatusDialog::SetProjectID));
  AddField(projectField);
  int const count = SetCount(archiver);
  setField = new NumericField(1, 13, 0, 2, 1, 1, count > 0 ? count : 1, 2, 0);
  setField->FuncPtr(static_cast<FieldCallback>(&ProjectStatusDialog::SetDataSetID));
  AddField(setField);
}

void ProjectStatusDialog::Initialize() {
  FieldDialog::Initialize();
  if (::DataSet* set = Shown()) {
    // Clears the project marks of the set on show; those of other sets stay until Accept reads
    // them.
    set->Projects()->ResetSelected();
    projectField->Value(FirstOf(set));
  }
  // The set comes first because it sets the project field's maximum. Both write the second row, so
  // the project's name is the one that remains.
  SetDataSetID(static_cast<int>(setField->Value()));
  SetProjectID(static_cast<int>(projectField->Value()));
  SetField(2);
  CursorOn();
  ShowCursor();
}

void ProjectStatusDialog::Refresh() {
  FieldDialog::Refresh();
  if (setField == nullptr || projectField == nullptr) return;
  SetDataSetID(static_cast<int>(setField->Value()));
  SetProjectID(static_cast<int>(projectField->Value()));
}

void ProjectStatusDialog::SetDataSetID(int n) {
  TapeCatalog* c = Catalog(archiver);
  ::DataSet* set = c != nullptr ? c->DataSet(n - 1) : nullptr;
  if (set == nullptr) return;
  if (projectField != nullptr) projectField->Maximum(LastOf(set));
  char row[17];
  std::snprintf(row, sizeof row, "%-16.16s", set->Name());
  WriteAt(0, 1, row);
  ShowCursor();
}

void ProjectStatusDialog::SetProjectID(int n) {
  ::DataSet* set = Shown();
  Project const* p = set != nullptr ? set->Projects()->GetProject(n) : nullptr;
  char row[17];
  std::snprintf(row, sizeof row, "%-16.16s", ProjectName(p));
  WriteAt(0, 1, row);
  WriteChar(15, 0, p != nullptr && p->SelectedFlag() != 0 ? '+' : ' ');
  ShowCursor();
}

void ProjectStatusDialog::ShowFocused() {
  // The second row is shared: it names the set while the cursor is on the set number, and
  // otherwise the project.
  if (CurField() == setField && setField != nullptr)
    SetDataSetID(static_cast<int>(setField->Value()));
  else if (projectField != nullptr)
    SetProjectID(static_cast<int>(projectField->Value()));
}

int ProjectStatusDialog::Wheel(int movement, unsigned counter) {
  Refresh();
  int const result = FieldDialog::Wheel(movement, counter);
  // Refresh ended with the project's name and the wheel may have changed the value, so the row is
  // painted again for the field in use.
  ShowFocused();
  return result;
}

int ProjectStatusDialog::ButtonPress(unsigned code) {
  ::DataSet* set = Shown();
  int const n = projectField != nullptr ? static_cast<int>(projectField->Value()) : 1;
  Project* p = set != nullptr ? set->Projects()->GetProject(n) : nullptr;
  TapeCatalog* c = Catalog(archiver);
  int const sets = c != nullptr ? c->SetCount() : 0;
  int const setNumber = setField != nullptr ? static_cast<int>(setField->Value()) : 1;
  if (ProjectMarkKey(code, p)) {
    Refresh();
    return Continue();
  }
  switch (code) {
    case Buttons::REWIND_FP:
    case Buttons::FASTFWD_FP:
    case Buttons::LEFT:
    case Buttons::RIGHT: {
      int const result = FieldDialog::ButtonPress(code);
      ShowFocused();
      return result;
    }
    case Buttons::UP: {
      // UP goes through the projects of the set and, past the last, to the first project of the
      // next set. On the set field it goes straight to the next set. The field's number, counted
      // from 1, is also the next set's index: from set 2, DataSet(2) is set 3.
      int const next = StepProject(set, n, 1);
      if (CurField() != setField && next != 0) {
        projectField->Value(next);
      } else if (setNumber < sets) {
        setField->Value(setNumber + 1);
        projectField->Value(FirstOf(c->DataSet(setNumber)));
      }
      Refresh();
      return Continue();
    }
    case Buttons::DOWN: {
      // The mirror of UP: from set 3, DataSet(1) is set 2. Coming from a project it lands on that
      // set's last project, so the walk continues backwards; from the set field it lands on the
      // first.
      int const previous = StepProject(set, n, -1);
      if (CurField() != setField && previous != 0) {
        projectField->Value(previous);
      } else if (setNumber > 1) {
        ::DataSet* before = c->DataSet(setNumber - 2);
        setField->Value(setNumber - 1);
        projectField->Value(CurField() == setField ? FirstOf(before) : LastOf(before));
      }
      Refresh();
      return Continue();
    }
    case Buttons::MENUPREV:
    case Buttons::CANCEL: return Cancel();
    default: return FieldDialog::ButtonPress(code);
  }
}

int ProjectStatusDialog::Accept() {
  TapeCatalog* c = Catalog(archiver);
  if (c == nullptr) return Continue();
  bool partial = false;
  for (int i = 0; i < c->SetCount(); i++) {
    ::DataSet* set = c->DataSet(i);
    // The set's flag is worked out afresh from its projects, whatever it held: -1 is nothing seen
    // yet, 0 none marked, 1 all marked, 2 some. With project 3 marked and 7 not, it goes -1, 1, 2;
    // the other way round -1, 0, 2.
    set->SelectedFlag(-1);
    for (int n = 1; n <= 999; n++) {
      Project const* p = set->Projects()->GetProject(n);
      if (p == nullptr || !p->IsDefined()) continue;
      int const flag = set->SelectedFlag();
      if (p->SelectedFlag() != 0)
        set->SelectedFlag(flag == -1 ? 1 : flag == 0 ? 2 : flag);
      else
        set->SelectedFlag(flag == 1 || flag == 2 ? 2 : flag == -1 ? 0 : flag);
    }
    // A set without defined projects is still at -1 and must not count as selected.
    if (set->SelectedFlag() == -1) set->SelectedFlag(0);
    if (set->SelectedFlag() == 2) partial = true;
  }
  // With nothing marked, the project on show is taken. In a set of one project that is the whole
  // set, flag 1; otherwise it is a part, flag 2.
  if (c->SelectedCount() == 0) {
    ::DataSet* set = Shown();
    if (set == nullptr) return Continue();
    int const n = static_cast<int>(projectField->Value());
    if (Project* p = set->Projects()->GetProject(n)) p->SelectedFlag(1);
    set->SelectedFlag(Defined(set) == 1 ? 1 : 2);
    partial = set->SelectedFlag() == 2;
  }
  int answer;
  // For part of a set the space check is skipped and the user decides. NO does not keep the screen
  // open: the answer goes to the archiver all the same.
  if (partial) {
    answer = Confirm("SIZE IS UNKNOWN!", "CONTINUE?", 1, "NO", "YES");
  } else {
    answer = M_ArchiveSpaceAnswer(this, archiver);
    if (answer < 0) return Continue();
  }
  Answer(this, archiver, answer);
  return FieldDialog::Accept();
}
