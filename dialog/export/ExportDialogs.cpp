// Export and import screens; the template screens are in TemplateDialogs.h.
#include "dialog/export/ExportDialogs.h"
#include "dialog/export/TemplateDialogs.h"

#include <cstdio>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/records/CStorageDeviceData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/Grafix.h"
#include "iface/MIDIControl.h"
#include "iface/MorvuLink.h"
#include "iface/SonyTransport.h"
#include "model/DataSet.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "dialog/export/ExportPickers.h"
#include "dialog/export/ExportServerLogins.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Does nothing when there is no archiver task, so callers need not check for one.
void WaveFormat(int format) {
  if (ArchiverTask* task = Task()) task->WaveFormat(format);
}

// Keeps the mode in the preferences and passes it on as parameter 44 when the link exists. It does
// not call DirtyState; that is left to the callers.
void SendBackupMode(int mode) {
  P()->BackupMode(mode);
  if (theMorvuLink != nullptr)
    theMorvuLink->SetParameter(44, static_cast<unsigned long>(mode), 0, nullptr);
}

// The folder step of a device whose cursor is known.
int FolderStep(Dialog* step, MoDirExplorer* cursor, int device) {
  // Tries to return to the folder used before. If that works the folder screen is skipped and the
  // wizard goes on to the range; if not, the user browses for a folder, or picks a device again
  // when InitCheck fails as well.
  bool restored = cursor->InitRestore(theFileSystem->Volume(device)) == 0;
  if (restored) {
    char* name = nullptr;
    cursor->GetSelectionName(name);
    // A restored selection counts only if it is a directory whose name does not contain DSET. A
    // folder called "DSET01", for example, sends the user to the browser instead.
    if (!cursor->IsDirectory() || (name != nullptr && std::strstr(name, "DSET") != nullptr))
      restored = false;
  }
  if (restored) return Export_RangeStep(step);
  if (cursor->InitCheck() != 0) {
    Push(new ExportToDialog(step->PopLevels() + 1));
    return step->Continue();
  }
  // False only for an audio volume while the expert flag is off.
  bool const allowAudio = !(theFileSystem->IsAudioVolume(device) && MORVU_expertFlag == 0);
  BlinkOpBlock busy(step, "    READING     ");
  Push(new ExportExploreDirDialog(cursor, step->PopLevels() + 1, true, allowAudio));
  return step->Continue();
}

// The CD-audio export that a server or SCSI disk cannot take unconverted.
bool NeedsLocalConversion(Dialog const* step) {
  // True means the message is already pushed and the caller must only return Continue(). A
  // CD-audio export passes when the song already has format 0 at 44100; the same song at 48000 is
  // stopped here.
  if (P()->ExportType() != 2) return false;
  if (CurrentSong()->AudioFormat() == 0 && CurrentSong()->SampleRate() == 44100) return false;
  theDialogManager->PushDialog(
      new MessageDialog(theFileSystem->HasArchiveVolume() ? "  EXPORT TO D:  " : "  EXPORT TO C:  ",
                        "THEN COPY FILES", 0));
  (void)step;
  return true;
}

// The tracks step that the range and fill lead to.
int TracksStep(Dialog* step) {
  // Each step hands the next one its own pop count plus one, so a screen at 2 opens the next at 3.
  int const pop = step->PopLevels() + 1;
  // The station flag is tested first, so on a station the project screen comes up whatever the
  // export type is.
  if (MORVU_stationFlag != 0)
    Push(new ExportSelectedDialog(pop));
  else if (P()->ExportType() != 0)
    Push(new ExportStereoTracksDialog(pop));
  else
    Push(new ExportTracksDialog(1, pop, 0, 0));
  return step->Continue();
}

// Export types 1 and 2 use linear mode 1 without asking. For the others a preference of 2 means
// ask the user, and any other value goes to the archiver as the mode itself.
int FillStep(Dialog* step) {
  if (P()->ExportType() == 1 || P()->ExportType() == 2) {
    theArchiver->LinearMode(1);
  } else {
    int const fill = P()->ExportFillSilenceFormat();
    if (fill == 2) {
      Push(new ExportLinearDialog(step->PopLevels() + 1));
      return step->Continue();
    }
    theArchiver->LinearMode(fill);
  }
  return TracksStep(step);
}

// False (and the refusal shown) when a mark of the range is missing.
bool MarksDefined(Dialog const* step) {
  // IN is tested first, so when both marks are missing only IN is reported. The message is already
  // up when this returns false.
  if (theController->MarkIn().IsInvalid()) {
    step->Message("IN NOT DEFINED", nullptr, 1);
    return false;
  }
  if (theController->MarkOut().IsInvalid()) {
    step->Message("OUT NOT DEFINED", nullptr, 1);
    return false;
  }
  return true;
}

}  // namespace

char* ExportCancelText(char const* label, char* out, int size) {
  size_t const n = std::strlen(label);
  // The word is shortened so that label, blank and word fill the 16 columns of a row: 6+1+9, 7+1+8
  // and 8+1+7. "EXPORT:" has 7 characters and gives "EXPORT: CANCEL'D". A label above 8 runs past
  // 16 and is cut only by the size of the buffer.
  char const* word = n <= 6 ? "CANCELLED" : n == 7 ? "CANCEL'D" : "CANCL'D";
  std::snprintf(out, static_cast<size_t>(size), "%s %s", label, word);
  return out;
}

int Export_RangeStep(Dialog* step) {
  // A preference of 4 means ask the user. Other values are passed on as the archiver's own range
  // code, and 1, the marked range, first needs both marks.
  int const range = P()->ExportRange();
  if (range == 4) {
    Push(new ExportRangeDialog(step->PopLevels() + 1));
    return step->Continue();
  }
  if (range == 1 && !MarksDefined(step)) return step->Continue();
  theArchiver->TimeRange(range);
  return FillStep(step);
}

// Reuses the stored device when it can, so that the device screen is skipped. Drive selection
// turned off, a missing device or index, or no file system leads to ExportToDialog instead.
int Export_DestinationStep(Dialog* step) {
  int const pop = step->PopLevels() + 1;
  int const device = P()->ArchiveDevice();
  int const index = P()->BeOSDevice();
  if (theController->DriveSelectMode() == 0 || device == -1 || index == -1 ||
      theFileSystem == nullptr) {
    Push(new ExportToDialog(pop));
    return step->Continue();
  }
  if (FileSystem::IsHostConnectedDVD(device)) {
    // A running DVD task is refused before the disc is looked at. A disc that is not DVD-RAM needs
    // the device screen, while DVD-RAM is written directly, hence write mode 0.
    if (DVD_status > 0) {
      step->ShowDVDStatus();
      return step->Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
    }
    if (!theFileSystem->IsDVD_RAM(device)) {
      Push(new ExportToDialog(pop));
      return step->Continue();
    }
    theController->ArchiveWriteMode(0);
  }
  theArchiver->ResetDevice();
  theArchiver->BeOSDevice(index);
  theArchiver->Device(device);
  if (FileSystem::IsFloppy(device)) {
    MoDirExplorer* cursor = theFileSystem->BootExplr(index);
    if (cursor == nullptr) return step->Message(" NO DISK FOUND  ", nullptr, 1);
    // On a floppy the old folder is not restored: the cursor is cleared and the user browses from
    // the start, without passing through FolderStep.
    cursor->InitClear();
    Push(new ExportExploreDirDialog(cursor, pop, true, true));
    return step->Continue();
  }
  MoDirExplorer* cursor = nullptr;
  if (FileSystem::IsNetworkDrive(device)) {
    int result = 0;
    // On false the helper has set result to what this step must return, so it is passed on
    // unchanged.
    if (!NetworkDriveMounted<ServerExportUserNameDialog>(step, &result)) return result;
    cursor = theFileSystem->NetExplr(0);
  } else if (FileSystem::IsSCSI(device)) {
    cursor = theFileSystem->SCSIExplr(device);
  } else if (index > 0) {
    cursor = theFileSystem->BootExplr(index);
  }
  // Also reached with index 0 on a device that is neither network nor SCSI, as no cursor is
  // fetched for it. The user then picks a device rather than getting an error.
  if (cursor == nullptr) {
    Push(new ExportToDialog(pop));
    return step->Continue();
  }
  return FolderStep(step, cursor, device);
}

// ---- ExportMenuDialog -------------------------------------------------------------------

void ExportMenuDialog::Initialize() {
  // Clears what an earlier run left in the controller. Later steps branch on these values: write
  // modes 2 and 3 lead to staging, and format 5 makes ExportDialog keep a selection of several
  // projects.
  theController->ArchiveFormat(0);
  theController->ArchiveWriteMode(0);
  theController->ArchiveDirName("");
  theController->ArchiveFileName("");
  SelectionDialog::Initialize();
  NoDisks(this);
}

char* ExportMenuDialog::FormatString() {
  static char text[] = "EXPORT:\n  &MONO  &STEREO";
  return text;
}

// Type 2, CD audio, shows as STEREO because this menu has only two entries.
int ExportMenuDialog::InitialValue() { return P()->ExportType() == 0 ? 0 : 1; }

int ExportMenuDialog::Accept() {
  // This replaces a stored type 2 with 1, so CD audio has to be chosen again on the format screen.
  // It must be stored before that screen opens, which reads the type to pick its text.
  P()->ExportType(Value());
  theController->DirtyState(4);
  // Stereo always asks for the format. Mono asks only when the preference is 2; otherwise the
  // preference is used as the format directly.
  if (Value() == 1 || P()->ExportFileFormat() == 2) {
    Push(new ExportFormatDialog(PopLevels() + 1));
    return Continue();
  }
  WaveFormat(P()->ExportFileFormat());
  return Export_DestinationStep(this);
}

// ---- ExportFormatDialog -----------------------------------------------------------------

char* ExportFormatDialog::FormatString() {
  static char stereo[] = "FILE FORMAT:\n&WAV &BWAV &CDAudio";
  static char mono[] = "FILE FORMAT:\n   &WAV   &BWAV";
  // Both texts keep WAV at 0 and BWAV at 1, so Accept can use the value as the wave format; only
  // CDAudio, at 2, needs its own branch.
  int const type = P()->ExportType();
  return type == 1 || type == 2 ? stereo : mono;
}

int ExportFormatDialog::InitialValue() {
  int const type = P()->ExportType();
  return type == 1 || type == 2 ? 2 : 1;
}

int ExportFormatDialog::Accept() {
  if (Value() == 2) {
    long const rate = CurrentSong()->SampleRate();
    // Rates below 44100 are refused before any setting is changed. 44100 goes straight to the
    // destination, and a higher rate such as 48000 asks for the conversion quality first.
    if (rate <= 44099) return Message("BAD SAMPLE RATE", nullptr, 1);
    WaveFormat(0);
    P()->ExportType(2);
    theController->DirtyState(4);
    if (rate > 44100) {
      Push(new ExportReformatQualityDialog(PopLevels() + 1));
      return Continue();
    }
  } else {
    WaveFormat(Value());
    // Type 2 can remain from an earlier choice of CDAudio. It goes back to plain stereo here, or
    // the later steps would still ask for or announce a conversion.
    if (P()->ExportType() == 2) {
      P()->ExportType(1);
      theController->DirtyState(4);
    }
  }
  return Export_DestinationStep(this);
}

// ---- ReformatQualityDialog --------------------------------------------------------------

char* ReformatQualityDialog::FormatString() {
  static char text[] = "REFORMAT QUALITY\n  &Q1   &Q2   &Q3";
  return text;
}

int ReformatQualityDialog::InitialValue() { return P()->ResampleAudioQualityFormat(); }

int ReformatQualityDialog::Accept() {
  P()->RateConvertMode(Value());
  theController->DirtyState(4);
  // The following screen comes from the function given to the constructor, so this dialog serves
  // more than one wizard.
  Push(next(PopLevels() + 1));
  return Continue();
}

// After the quality choice the device screen is opened directly, so a stored device is not reused
// on this path as it is in Export_DestinationStep.
ExportReformatQualityDialog::ExportReformatQualityDialog(int popLevels)
    : ReformatQualityDialog(MakeDialog<ExportToDialog, int>, popLevels) {}

// ---- ExportToDialog ---------------------------------------------------------------------

int ExportToDialog::Accept() {
  // The base class handles the device choice; a negative result keeps this screen up. The device
  // and index are then read back from the preferences.
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  int const device = P()->ArchiveDevice();
  int const index = P()->BeOSDevice();
  MoDirExplorer* cursor = nullptr;
  if (FileSystem::IsNetworkDrive(device)) {
    // Tested before the drive is mounted, so that nobody has to log in for an export that cannot
    // go there.
    if (NeedsLocalConversion(this)) return Continue();
    int result = 0;
    if (!NetworkDriveMounted<ServerExportUserNameDialog>(this, &result)) return result;
    cursor = theFileSystem->NetExplr(0);
  } else if (FileSystem::IsSCSI(device)) {
    if (!theFileSystem->ValidExportMedia(device))
      return Message("CAN'T EXPORT TO", "THIS DISK FORMAT", 1);
    if (NeedsLocalConversion(this)) return Continue();
    cursor = theFileSystem->SCSIExplr(device);
  } else if (index > 0) {
    cursor = theFileSystem->BootExplr(index);
  }
  if (cursor == nullptr) return Message(" NO DISK FOUND  ", nullptr, 1);
  int const writeMode = theController->ArchiveWriteMode();
  // Modes 2 and 3 are staged on the system disk, so there is no folder to browse for.
  if (writeMode != 2 && writeMode != 3) {
    bool const allowAudio = !(theFileSystem->IsAudioVolume(device) && MORVU_expertFlag == 0);
    BlinkOpBlock busy(this, "    READING     ");
    Push(new ExportExploreDirDialog(cursor, PopLevels() + 1, true, allowAudio));
    return Continue();
  }
  int gate = 0;
  // When this returns false, gate holds the result to hand back and the staging folder has not
  // been touched.
  if (!filemanager::CancelTaskFor(this, 1, &gate)) return gate;
  // The files are staged in the system disk's "Temp" folder and burnt.
  char letter[8] = {};
  char root[256] = {};
  char system[256] = {};
  if (theFileSystem->GetSystemPath(letter, root, system, "Temp") == 0) {
    char path[600];
    std::snprintf(path, sizeof path, "%s/%s", system, "Temp");
    MoDirExplorer* stage = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID());
    if (stage != nullptr &&
        stage->InitExplorer(path, path, theFileSystem->GetSystemDeviceBeID(), nullptr, 1) == 0) {
      std::snprintf(path, sizeof path, "%s:%s/%s/%s", letter, system, "Temp", "Disk Images");
      // Images from an earlier run are removed first, so they do not end up among the files of
      // this one.
      if (theFileSystem->IsFile(path, 0)) theFileSystem->RemoveDir(path, 1, false);
      stage->CreateDirectory("Disk Images", 2);
      // The new folder is opened before the next one is created, so the order of these calls
      // decides where "MORVU Files" goes.
      stage->OpenCurrentDirectory();
      stage->CreateDirectory("MORVU Files", 2);
    }
  }
  return Export_RangeStep(this);
}

// ---- range and fill ---------------------------------------------------------------------

char* ExportRangeDialog::FormatString() {
  static char text[] = "TIME RANGE:\n&ALL  &MARK IN/OUT";
  return text;
}

int ExportRangeDialog::Accept() {
  // The screen's values are not the archiver's codes: ALL is 0 here and 3 there, while MARK IN/OUT
  // is 1 in both.
  if (Value() == 0) {
    theArchiver->TimeRange(3);
  } else {
    if (!MarksDefined(this)) return Continue();
    theArchiver->TimeRange(1);
  }
  return FillStep(this);
}

void ExportLinearDialog::AddFields() {
  value = AddChoice(
      "FILL SILENCE:", "&NO&FRONT+GAPS+BACK&GAPS+BACK FILL&FRONT FILL+GAPS&FILL GAPS ONLY", 4);
}

int ExportLinearDialog::Accept() {
  // Indexed by the order of the choices in AddFields, so the two must change together. The third
  // choice, GAPS+BACK FILL, has index 2 and gives mode 5; an index outside the table gives 0.
  static constexpr int kModes[] = {0, 1, 5, 4, 3};
  int const i = value->Value();
  theArchiver->LinearMode(i >= 0 && i < 5 ? kModes[i] : 0);
  return TracksStep(this);
}

// ---- track and name steps ---------------------------------------------------------------

ExportTracksDialog::ExportTracksDialog(int getData, int popLevels, unsigned cancel1,
                                       unsigned cancel2)
    : TrackSelectDialog(getData,
                        theController != nullptr ? theController->LocalValidTracks() : LogMask(), 1,
                        popLevels, cancel1, cancel2) {}

char* ExportTracksDialog::FormatString() {
  static char text[] = "EXPORT:   TRACKS\n&ALL    &TRACK ARM";
  return text;
}

void ExportTracksDialog::Initialize() {
  TrackSelectDialog::Initialize();
  LogMask source = Edit_Edit->FromTracksLogical();
  // A selection of fewer than all tracks is brought back: the screen starts on TRACK ARM and the
  // controller gets the same mask.
  if (source != All()) {
    SetValue(1);
    Refresh();
    theController->SetEditMask(&source, 0);
  }
}

int ExportTracksDialog::Accept() {
  // Copied before the base class accepts, so the mask that was tested is the one remembered and
  // archived.
  LogMask mask = theController->EditMask();
  if (mask.IsZero()) {
    Push(new MessageTimeoutDialog("   NO TRACKS  ", "   SELECTED  ", 0, 20));
    theDialogManager->ProcessDialog();
    return Continue();
  }
  TrackSelectDialog::Accept();
  // Remembered here so that Initialize finds the selection the next time the screen opens.
  Edit_Edit->FromTracksLogical(mask);
  Edit_SetData();
  theArchiver->ArchiveTracks(mask);
  SendBackupMode(0);
  theController->DirtyState(6);
  Push(new ExportNameDialog(PopLevels() + 1));
  return Continue();
}

void ExportStereoTracksDialog::AddFields() {
  int const tracks = theController->NumLogicalTracks(0);
  AddField(new StaticField(0, 0, 0, "EXPORT:   TRACKS"));
  AddField(new StaticField(3, 0, 1, "LEFT:xx RIGHT:xx"));
  // The fields count tracks from 1 and use 0 for none, while the preferences count from 0; hence
  // the +1 here and the -1 in Accept.
  left = new TrackSelectField(1, 5, 1, 2, tracks, P()->ExportLeft() + 1, 1, 1);
  right = new TrackSelectField(2, 14, 1, 2, tracks, P()->ExportRight() + 1, 1, 1);
  AddField(left);
  AddField(right);
}

void ExportStereoTracksDialog::Initialize() {
  FieldDialog::Initialize();
  UpdateMask(4, 0);
  if (theDisplay != nullptr)
    for (int t = 0; t < BaseChannelMask::kTracks; t++) {
      // Only the left track's lamps are lit, and writing all the others turns off any left on by
      // an earlier screen.
      int const on = t == P()->ExportLeft() ? 1 : 0;
      theDisplay->Led()->ButtonLight(static_cast<unsigned>(t + 1), on);
      theDisplay->Led()->ButtonLight(static_cast<unsigned>(t + 332), on);
    }
}

void ExportStereoTracksDialog::StereoFileName(char const* project, char* out, int size) {
  char text[40];
  std::snprintf(text, sizeof text, "%.16s", project != nullptr ? project : "");
  // Outer blanks go before the remaining ones become underscores, or padding would turn into
  // underscores too. "MY SONG" gives "MY_SONG-stereo.wav"; a null or blank name gives
  // "untitled-stereo.wav".
  FileSystem::StripBlanks(text, static_cast<int>(std::strlen(text)));
  FileSystem::ReplaceInvalidChars(text, static_cast<int>(std::strlen(text)), '_');
  FileSystem::ReplaceBlanks(text, static_cast<int>(std::strlen(text)), '_');
  std::snprintf(out, static_cast<size_t>(size), "%s-stereo.wav", text[0] != 0 ? text : "untitled");
}

int ExportStereoTracksDialog::Accept() {
  long l = left->Value();
  long r = right->Value();
  if (l == 0 && r == 0) {
    Push(new MessageTimeoutDialog("   NO TRACKS  ", "   SELECTED  ", 0, 20));
    theDialogManager->ProcessDialog();
    return Continue();
  }
  // A single chosen track serves both sides: left 3 with right 0 becomes 3 and 3, stored as 2 and
  // 2, and the mask then holds just one track.
  if (l == 0) l = r;
  if (r == 0) r = l;
  P()->ExportLeft(static_cast<int>(l - 1));
  P()->ExportRight(static_cast<int>(r - 1));
  Archiver::LogMask mask;
  mask.SetTrack(static_cast<int>(l - 1));
  mask.SetTrack(static_cast<int>(r - 1));
  theArchiver->ArchiveTracks(mask);
  theController->DirtyState(4);
  StereoFileName(CurrentSong()->Name(), name, static_cast<int>(sizeof name));
  // In this mode the made-up name is used as it stands, and the finalize screen follows instead of
  // the name screen.
  if (theController->ArchiveWriteMode() == 3) {
    theController->ArchiveFileName(name);
    SendBackupMode(0);
    theController->DirtyState(4);
    Push(MAINDIAL_NewScreen(MainScreen::kFinalizeOption,
                            {.popLevels = PopLevels() + 1, .key = 488}));
    return Continue();
  }
  // The name screen keeps this pointer and reads it on accepting, so the text is held in the
  // dialog and not in a local of Accept.
  Push(new NameExportFileDialog(name, static_cast<int>(sizeof name), PopLevels() + 1));
  return Continue();
}

void ExportNameDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "EXPORT NAME:      "));
  std::snprintf(project, sizeof project, "%.16s", CurrentSong()->Name());
  text = new ProjectNameField(1, 0, 1, 16, project);
  AddField(text);
}

int ExportNameDialog::Accept() {
  char name[20];
  std::snprintf(name, sizeof name, "%.16s", text->Text());
  FileSystem::StripBlanks(name, static_cast<int>(std::strlen(name)));
  // A name left empty after stripping is replaced, so the archiver does not get a blank one.
  theController->ArchiveFileName(name[0] != 0 ? name : "UNTITLED");
  Push(new ExportDialog("EXPORT:", PopLevels() + 1));
  return Continue();
}

// ---- the station's steps ------------------------------------------------------------------

void ExportSelectedDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SELECT PROJ:xxx"));
  number = new DefinedProjectIDField(1, 12, 0, 3);
  number->FuncPtr(static_cast<FieldCallback>(&ExportSelectedDialog::ShowName));
  AddField(number);
}

void ExportSelectedDialog::Initialize() {
  FieldDialog::Initialize();
  ProjectArray* projects = theController->System()->Projects();
  // Old selections are cleared in the system's projects and in the task's working data set, as
  // each holds its own flags.
  if (projects != nullptr) projects->ResetSelected();
  if (ArchiverTask* task = Task())
    if (::DataSet* set = task->WorkingDataSet()) set->Projects()->ResetSelected();
  ShowName(static_cast<int>(number->Value()));
}

void ExportSelectedDialog::Refresh() {
  FieldDialog::Refresh();
  // The name is written straight to the display and belongs to no field, so it has to be written
  // again after the fields are redrawn.
  ShowName(static_cast<int>(number->Value()));
}

void ExportSelectedDialog::ShowName(int n) {
  if (theDisplay == nullptr) return;
  ProjectArray* projects = theController->System()->Projects();
  // Numbers outside 1 to 999 are not looked up and show as UNUSED.
  Project const* p = projects != nullptr && n >= 1 && n <= 999 ? projects->GetProject(n) : nullptr;
  char const* name = "UNUSED";
  if (p != nullptr && p->IsDefined()) {
    name = "UNTITLED";
    // A defined project whose name is empty or all blanks stays UNTITLED; the first other
    // character is enough to show the real name.
    for (char const* c = p->Name(); c != nullptr && *c != 0; c++)
      if (*c != ' ') {
        name = p->Name();
        break;
      }
  }
  char line[24];
  // Padded to 16 columns so that a short name covers all of a longer one shown before it.
  std::snprintf(line, sizeof line, "%-16.16s", name);
  theDisplay->Lcd()->WriteString(0, 1, line, 1);
}

int ExportSelectedDialog::Accept() {
  // ExportDialog reads the current project to decide what to mark, so the choice takes effect by
  // becoming the current project.
  P()->CurProject(static_cast<int>(number->Value()));
  theController->DirtyState(4);
  if (theQD6 != nullptr)
    theArchiver->ArchiveTracks(
        theController->Physical2LogicalMask(theQD6->InstalledStorageTracksMask()));
  int const device = theArchiver->Device();
  // Only SCSI disks are checked here. An unsuitable one leads to the screen that offers to format,
  // which sets backup mode 1 instead of 0.
  if (!FileSystem::IsSCSI(device) || theFileSystem->ValidExportMedia(device)) {
    SendBackupMode(0);
    Push(new ExportNameDialog(PopLevels() + 1));
  } else {
    Push(new ExportInvalidMediaDialog(PopLevels() + 1));
  }
  return Continue();
}

char* ExportInvalidMediaDialog::FormatString() {
  static char text[] = "INCORRECT MEDIA:\n&CANCEL &FORMAT";
  return text;
}

int ExportInvalidMediaDialog::Accept() {
  if (Value() == 0) return Cancel();
  SendBackupMode(1);
  theController->DirtyState(4);
  Push(new ExportNameDialog(PopLevels() + 1));
  return Continue();
}

// ---- export file name -------------------------------------------------------------------

bool NameExportFileDialog::OverwriteAllowed() {
  ::Prefs* prefs = theController->Prefs();
  if (prefs == nullptr || theFileSystem == nullptr) return true;
  int const device = prefs->ArchiveDevice();
  MoDirExplorer* explorer = filemanager::ChosenDriveCursor(true);
  // Without a folder to look in there is nothing to overwrite.
  if (explorer == nullptr) return true;
  char* folder = nullptr;
  char* selected = nullptr;
  if (explorer->GetCurrentDirPath(folder) != 0) folder = nullptr;
  if (explorer->GetSelectionName(selected) != 0) selected = nullptr;
  // Builds letter, folder, selected entry and file name in turn. Letter D, folder "/MUSIC",
  // selection "MIX" and name "A.wav" give "D:/MUSIC/MIX/A.wav". A selection of "." is the folder
  // itself and is left out, as are parts that could not be read.
  std::string path = std::string(1, FileSystem::VolumeToLetter(device)) + ":";
  path += folder != nullptr ? folder : "";
  if (selected != nullptr && selected[0] != 0 && std::strcmp(selected, ".") != 0)
    path += std::string("/") + selected;
  path += std::string("/") + buffer;
  if (!theFileSystem->IsFile(path.c_str(), 0)) return true;
  Printf("File %s already exists", path.c_str());
  if (Confirm("OVERWRITE FILE?", 0, "NO", "YES") != 1) return false;
  // The old file goes now, before the export has begun, so cancelling on a later screen does not
  // bring it back.
  theFileSystem->RemoveFile(path.c_str());
  return true;
}

NameExportFileDialog::NameExportFileDialog(char* buffer, int length, int popLevels)
    : LongNameDialog(const_cast<char*>("FILE NAME:"), buffer, length, &nameAccepted, popLevels, 0,
                     0),
      buffer(buffer) {}

int NameExportFileDialog::Accept() {
  // The base class reports through nameAccepted, whose address it got in the constructor; 0 keeps
  // this screen open.
  LongNameDialog::Accept();
  if (nameAccepted == 0) return Continue();
  // Only a direct write, mode 0, can meet an existing file in the chosen folder, so the other
  // modes skip the question.
  if (theController->ArchiveWriteMode() == 0 && !OverwriteAllowed()) return Continue();
  theController->ArchiveFileName(buffer);
  if (::Prefs* prefs = theController->Prefs()) prefs->BackupMode(0);
  if (theMorvuLink != nullptr) theMorvuLink->SetParameter(44, 0, 0, nullptr);
  theController->DirtyState(4);
  MAINDIAL_PushScreen(MainScreen::kExportProgress,
                      {.popLevels = PopLevels() + 1, .title = "EXPORT:"});
  return Continue();
}

// ---- ExportDialog -----------------------------------------------------------------------

ExportDialog::ExportDialog(char const* text, int popLevels) : TapeDialog(text, popLevels) {
  std::snprintf(label, sizeof label, "%s", text != nullptr ? text : "");
  // Taken for the life of the dialog and paired with ReleaseTrackLock in the destructor, which
  // covers every way out of Initialize.
  if (theGrafix != nullptr) theGrafix->UpdateTracksSem()->Wait(0, 0);
}

ExportDialog::~ExportDialog() {
  ReleaseTrackLock();
  // In mode 2 ExportToDialog moved this cursor into the staging folder; clearing it keeps the next
  // browse from starting there.
  if (theController != nullptr && theController->ArchiveWriteMode() == 2 &&
      theFileSystem != nullptr)
    if (MoDirExplorer* c = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID()))
      c->InitClear();
}

void ExportDialog::CancelExport() {
  BlinkOpBlock busy(this, "   CANCELLING   ");
  theController->RefreshWaves();
  theArchiver->Reset();
  char line[24];
  // The message comes last, after the waves are refreshed and the archiver is reset.
  Message(ExportCancelText(Label(), line, sizeof line), nullptr, 1);
}

void ExportDialog::Initialize() {
  TapeDialog::Initialize();
  if (NoDisks(this)) return;
  if (DeviceMissing()) return;
  // A fresh count for this run; the wizard's fields stay.
  theArchiver->Reset();
  Template_LoadForExport();
  {
    BlinkOpBlock busy(this);
    // The transport is stopped, solo turned off and the state saved before marking, so the marks
    // are made from settled data.
    theController->Stop();
    theController->TrackSolo(0, -1);
    theController->SaveState(0);
  }
  ArchiverTask* task = Task();
  // Format 5 keeps the projects already selected. Any other format exports the current project
  // alone, so every flag is cleared before that one is set.
  bool const format5 = theController->ArchiveFormat() == 5;
  ProjectArray* projects = theController->System()->Projects();
  if (format5) {
    int n = 0;
    for (int p = 1; p <= 999; p++)
      if (projects->GetProject(p)->SelectedFlag() != 0) n++;
    Printf("Backup %d projects in %d dataset(s)", n, theArchiver->Grouping() != 0 ? n : 1);
  } else {
    int const current = P()->CurProject();
    theArchiver->ProjectNumber(current);
    for (int p = 1; p <= 999; p++) projects->GetProject(p)->SelectedFlag(0);
    projects->GetProject(current)->SelectedFlag(1);
  }
  {
    BlinkOpBlock busy(this, " MARKING FILES  ");
    MarkProjects(&busy, false, true, format5, true);
    if (task != nullptr && task->WorkingDataSet() != nullptr)
      task->WorkingDataSet()->BackupTime(RTXTime::GetDOSDateTime(nullptr));
  }
  unsigned long long count = task != nullptr ? task->TotalBlockCount() : 0;
  // Scales the marked blocks to the size after conversion. 3000 blocks of 24-bit audio at 48000
  // become 2000 at 16 bits, then 1837 at 44100. The 64-bit count leaves room for the
  // multiplication, and the test for a positive rate avoids dividing by zero.
  if (P()->ExportType() == 2) {
    if (CurrentSong()->AudioFormat() == 2) count = count * 16 / 24;
    if (CurrentSong()->SampleRate() != 44100 && CurrentSong()->SampleRate() > 0)
      count = count * 44100 / static_cast<unsigned long long>(CurrentSong()->SampleRate());
  }
  blocks = static_cast<unsigned long>(count);
  Printf("Total: %08x blocks marked", static_cast<unsigned>(blocks));
  if (theQD6 != nullptr) theQD6->ClearMarks();
  // With nothing marked the run ends here and the archiver is reset, as it would be after a
  // cancel.
  if (blocks == 0) {
    Printf("Nothing to export");
    theController->RefreshWaves();
    theArchiver->Reset();
    Message("NO AUDIO SELECTD", nullptr, 1);
    return;
  }
  // Blocks are 512 bytes. The count is widened before multiplying, so sizes above 4 GB do not
  // wrap.
  long long const bytes = static_cast<long long>(blocks) * 512;
  char size[24];
  char line0[40];
  // Staged files need space on the system disk before they are burnt, so a lack of room cancels
  // the run before the export starts.
  if (theController->ArchiveWriteMode() == 2 && !StagingRoom(bytes)) {
    CancelExport();
    return;
  }
  // 1 shows the size, 2 the time, and any other value skips the question.
  int const ask = P()->ShowBackupSize();
  if (ask == 1 || ask == 2) {
    if (ask == 1) {
      FileSystem::SizeString(size, bytes);
      std::snprintf(line0, sizeof line0, " %s REQUIRED", size);
    } else {
      int const rate = task != nullptr ? task->DeviceXferRate() : 1024;
      // Two blocks make a kilobyte and the rate is taken as kilobytes a second. 1228800 blocks at
      // 1024 are 600 seconds, so 10 minutes. The result is rounded down, but shown as at least 1.
      long long minutes = rate > 0 ? static_cast<long long>(blocks / 2) / rate / 60 : 0;
      if (minutes == 0) minutes = 1;
      std::snprintf(line0, sizeof line0, minutes == 1 ? "%lld MINUTE" : "%lld MINUTES", minutes);
    }
    if (Confirm(line0, "PROCEED?", 1, "NO", "YES") == 0) {
      CancelExport();
      return;
    }
  }
  BlinkOpBlock busy(this);
  // The same test as in NeedsLocalConversion: a song already in format 0 at 44100 is not
  // converted, so no notice is shown.
  if (P()->ExportType() == 2 &&
      (CurrentSong()->AudioFormat() != 0 || CurrentSong()->SampleRate() != 44100) &&
      theDisplay != nullptr)
    theDisplay->Lcd()->WriteString(0, 1, "  REFORMATTING  ", 1);
  // The disk is locked and remote control over MIDI and the Sony link is switched off before
  // Export, so neither can interfere once it runs.
  if (FileSystem::IsSCSI(theArchiver->Device())) theFileSystem->Lock(theArchiver->Device());
  MIDI_EnableMMC(0);
  SonyTransceiverEnable(0);
  // A nonzero result is only logged; the dialog stays up either way.
  if (theArchiver->Export() != 0) Printf("Export: NOT IDLE!");
}
