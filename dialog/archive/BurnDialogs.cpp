// The disc-burning screens: the burn target and its last confirmation ("BURN TO:").
#include "dialog/archive/BurnDialogs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "CDList.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "archiver/ArchiverTask.h"
#include "archiver/ImportFileData.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/CStorageDeviceData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "iface/Archiver.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "iface/MorvuEvent.h"
#include "iface/MorvuLink.h"
#include "model/Prefs.h"
#include "rembus/Display.h"
#include "dialog/archive/ArchiveServerLogins.h"
#include "dialog/archive/MediumChoice.h"
#include "dialog/frame/Shorthands.h"

namespace {

// A finalize question opened with this caller code goes on to the export progress screen; with a
// different code it queues the audio burn itself.
constexpr unsigned kExportButton = 488;
constexpr int kBackupModeParameter = 44;

using Manager = BackgroundTaskManager;

FileSystem* Fs() { return theFileSystem; }
// Needs theFileSystem to exist: unlike Fs(), it can't be used to find out whether there is one.
CDList<CFileManagementData>* BurnList() { return theFileSystem->FileBurnList(); }
// Looked up again on each call, so no burner ID is cached in these helpers.
int BurnerScsiID() { return FileSystem::UseSCSI(FileSystem::UseHostConnectedDVD()); }

// A message run to its end before the handler goes on.
void Modal(Dialog* message) {
  // The message is handed over in either case. Without a manager it is deleted here, so a caller
  // can pass a new dialog and forget it.
  if (theDialogManager == nullptr) {
    delete message;
    return;
  }
  theDialogManager->PushDialog(message);
  theDialogManager->ProcessDialog();
}

// Without a task manager the event is dropped silently and the caller still closes its screen. The
// second value goes into the event as it stands: 1 for finalizing, 0 for the two burns.
void Queue(uint32_t code, uint32_t second) {
  if (theBackgroundTaskManager != nullptr)
    theBackgroundTaskManager->QueueEvent(MorvuEvent(code, second, 0, 0, nullptr), 0);
}

// The backup mode back to 0, for this unit and its link slaves.
void ResetBackupMode() {
  // Without a controller the link slaves aren't told either, so units never differ because of a
  // half-done reset.
  if (theController == nullptr) return;
  if (::Prefs* prefs = theController->Prefs()) prefs->BackupMode(0);
  if (theMorvuLink != nullptr) theMorvuLink->SetParameter(kBackupModeParameter, 0, 0, nullptr);
  theController->DirtyState(4);
}

// "%s:%s/%s" of the explorer's device, folder and the name; false when it
// does not fit the size.
bool ListPath(MoDirExplorer* explorer, char const* name, char* out, size_t size) {
  // A folder that can't be read counts as empty, and so does a null name; neither makes the result
  // false. Device "C", folder "Projects" and name "A.WAV" give "C:Projects/A.WAV". The burn list
  // is searched by this exact string, so adding, finding and removing a file must all build it
  // here.
  char* folder = nullptr;
  if (explorer->GetCurrentDirPath(folder) != 0) folder = nullptr;
  int const n = std::snprintf(out, size, "%s:%s/%s", explorer->DeviceName(),
                              folder != nullptr ? folder : "", name != nullptr ? name : "");
  // snprintf returns the length the text needed, without its end mark. With a size of 256, 255
  // fits and 256 has already lost its last character.
  return n >= 0 && static_cast<size_t>(n) < size;
}

// The four checks of a WAV file for the CD; the two lines of a refusal.
bool CheckForCD(char* name, char* line0, char* line1, size_t size) {
  ArchiverTask* task = Task();
  CImportFileData info;
  // A missing task or an empty name counts as a file not found, and so ends in the header refusal
  // below.
  int const rc = task != nullptr && name != nullptr && name[0] != 0
                     ? task->CheckFile(name, &info, 44100, 16, 0, false)
                     : ERR_FILE_NOT_FOUND;
  // A wrong rate or depth is let through here on purpose: the tests on info below refuse it with
  // the file's own figure, which tells the user more than a header error.
  if (rc != 0 && rc != ERR_BAD_SAMPLE_RATE && rc != ERR_BAD_BIT_DEPTH) {
    std::snprintf(line0, size, "WAV HEADER ERROR");
    std::snprintf(line1, size, "CAN'T BURN FILE");
    Printf("WAV HEADER ERROR: CAN'T BURN FILE");
    Printf("ErrorCode = %04xH [%s]", static_cast<unsigned>(rc), ErrorText(rc));
    return false;
  }
  // The width of 6 keeps the line at 16 columns: 48000 gives "CANT BURN  48000". The rate is
  // tested before the depth, so a file wrong in both is refused for its rate.
  if (info.SampleRate() != 44100) {
    std::snprintf(line0, size, "CANT BURN %6d", info.SampleRate());
    std::snprintf(line1, size, "FILE TO 44.1 CD");
    Printf("%sFILE TO 44.1 CD", line0);
    return false;
  }
  if (info.BitsPerSample() != 16) {
    std::snprintf(line0, size, "CANT BURN %2d BIT", info.BitsPerSample());
    std::snprintf(line1, size, "FILE TO %2dBIT CD", 16);
    Printf("%s%s", line0, line1);
    return false;
  }
  return true;
}

// Null stands both for no explorer and for no selection. The name is the explorer's pointer, not
// copied here, so it is fetched again after each move of the selection.
char* SelectionOf(MoDirExplorer* explorer) {
  char* name = nullptr;
  if (explorer == nullptr || explorer->GetSelectionName(name) != 0) return nullptr;
  return name;
}

}  // namespace

// The size covers the folder alone: letter must have room for 8 bytes. On false the outputs may be
// partly written, because the letter is stored before the folder is found too long.
bool BurnImageFolder(char* letter, char* folder, int size) {
  if (Fs() == nullptr) return false;
  char drive[8] = {}, root[256] = {}, system[512] = {};
  if (Fs()->GetSystemPath(drive, root, system, burn::kImageFolder) != 0) return false;
  std::snprintf(letter, 8, "%s", drive);
  int const n =
      std::snprintf(folder, static_cast<size_t>(size), "%s/%s", system, burn::kImageFolder);
  return n >= 0 && n < size;
}

// Returns the room in bytes, or -1 when the command fails or the drive doesn't flag the answer as
// valid. A caller must keep -1 apart from 0, which is a full disc.
long long BurnDiscRoom() {
  SCSICommand10 command;
  unsigned char const cdb[10] = {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 36, 0};
  std::memcpy(command.CDB(), cdb, sizeof cdb);
  unsigned char info[36] = {};
  command.DataBuffer(info);
  command.ReadCount(sizeof info);
  if (SCSI::Do(static_cast<unsigned>(BurnerScsiID()), &command) != 0 || (info[7] & 0x01) == 0)
    return -1;
  // The block count is stored with its highest byte first. Each byte is widened before its shift,
  // so a high top byte can't run into the sign bit of an int.
  unsigned long const blocks = static_cast<unsigned long>(info[16]) << 24 |
                               static_cast<unsigned long>(info[17]) << 16 |
                               static_cast<unsigned long>(info[18]) << 8 | info[19];
  // Widened before multiplying, since a DVD's size doesn't fit 32 bits: 2295040 blocks of 2048
  // bytes make 4700241920.
  return static_cast<long long>(blocks) * 2048;
}

// ---- burn target ------------------------------------------------------------------------

BurnToDialog::BurnToDialog(int popLevels)
    : ArchiveDeviceDialog(popLevels, 3, false, false, false, false, true, true, false, "BURN TO:") {
}

BurnToDialog::~BurnToDialog() = default;

void BurnToDialog::Initialize() {
  ArchiveDeviceDialog::Initialize();
  // The message ends the set-up here, so this method doesn't go on to look for the burner in the
  // drive list.
  if (SCSI::Device(static_cast<unsigned>(BurnerScsiID())) == nullptr) {
    Message("NO CD/DVD BURNER", "PRESS ANY BUTTON", 1);
    return;
  }
  Refresh();
}

void BurnToDialog::Refresh() {
  ArchiveDeviceDialog::Refresh();
  // Comes after the base's refresh, so the burner's line replaces whatever the base left on row 1.
  AdjustValue();
}

// Finds the first host-connected DVD in the drive list, shows it and keeps its volume ID for
// Accept. When there is none, the "no device" line is shown and burnerID keeps the value it had.
void BurnToDialog::AdjustValue() {
  char line[40] = "B:DVD no device ";
  CDList<CStorageDeviceData>* list = Fs() != nullptr ? Fs()->DeviceList() : nullptr;
  // Counts every entry, skipped ones too, because the device field takes a position in the whole
  // list.
  int index = 0;
  for (CStorageDeviceData* e = list != nullptr ? list->peekHead() : nullptr; e != nullptr;
       e = list->next(e), index++) {
    if (!FileSystem::IsHostConnectedDVD(e->VolumeID())) continue;
    std::snprintf(line, sizeof line, "%s:%-14s", e->Letter() != nullptr ? e->Letter() : "",
                  e->Name() != nullptr ? e->Name() : "");
    // The format pads a short name to 14 but doesn't cut a long one. Letter, colon and 14
    // characters fill the 16 columns, and this cuts off the rest.
    line[16] = 0;
    burnerID = e->VolumeID();
    if (DeviceField() != nullptr) DeviceField()->Value(index);
    break;
  }
  WriteAt(0, 1, line);
}

// The burner is the one possible target, so keys that would change the drive are swallowed. ENTER
// gets through only while DVD_status is 0; otherwise it does nothing and the screen stays.
int BurnToDialog::ButtonPress(unsigned code) {
  if (code == Buttons::MENUPREV || code == Buttons::CANCEL)
    return ArchiveDeviceDialog::ButtonPress(code);
  if (code == Buttons::ENTER && DVD_status == 0) return ArchiveDeviceDialog::ButtonPress(code);
  return Continue();
}

void BurnToDialog::InsertDisc(char const* line0, char const* line1) {
  if (theDialogManager == nullptr) return;
  // The order is push, eject, run. ProcessDialog returns only when the prompt is done, so an eject
  // after it would open the drive too late for the user to act on the text.
  theDialogManager->PushDialog(new MessageTimeoutDialog(line0, line1, 0, 20));
  StartUnitSCSI eject(0, 1, 0);
  SCSI::Do(static_cast<unsigned>(BurnerScsiID()), &eject);
  theDialogManager->ProcessDialog();
}

int BurnToDialog::Accept() {
  // Without the burner in the drive list there is no disc to ask about.
  if (burnerID < 0 || Fs() == nullptr) return Message("NO CD/DVD BURNER", "PRESS ANY BUTTON", 1);
  // The screen before this one sets the mode: 3 for audio tracks, 2 for an image file. Without a
  // controller it is 0, which passes the disc test for images and then does nothing.
  int const mode = theController != nullptr ? theController->ArchiveWriteMode() : 0;
  FileSystem* const fs = Fs();
  // Audio tracks can also go on a CD that is still open, since they are added to it; an image
  // needs a blank disc.
  bool usable;
  if (mode == 3)
    usable = fs->IsBlankCD_R(burnerID) || fs->IsBlankCD_RW(burnerID) || fs->IsOpenCD_DA(burnerID);
  else
    usable = fs->IsBlankDVD_R(burnerID) || fs->IsBlankDVD_RW(burnerID) ||
             fs->IsBlankCD_R(burnerID) || fs->IsBlankCD_RW(burnerID);
  // The screen stays up after the prompt, so ENTER with the new disc in place runs all these tests
  // again.
  if (!usable) {
    if (mode == 3)
      InsertDisc("INSERT NEW CD-R ", "      DISK      ");
    else
      InsertDisc("INSERT NEW DVD-R", "  OR CD-R DISK  ");
    return Continue();
  }
  if (mode == 3) {
    int const count = fs->GetEntryCount(BurnList(), burn::kBurnList);
    char size[24], line[40];
    FileSystem::SizeString(size, fs->GetEntryTotalSize(BurnList(), burn::kBurnList));
    std::snprintf(line, sizeof line, "%2d TRACKS %s", count, size);
    // The answers count from 0, so 1 is "YES". The burn isn't started yet: the finalize question
    // comes first and queues it.
    if (ConfirmCC(line, "BURN?", 1, "NO", "YES") == 1) {
      Push(new FinalizeOptionDialog(PopLevels() + 1, 0));
      return Continue();
    }
    return Message(" BURN CANCELLED ", "PRESS ANY BUTTON", 1);
  }
  if (mode == 2) {
    // The image is the first entry with an operation set. The image screen empties the list before
    // it adds its file, so there is just that one to find.
    CFileManagementData* image = nullptr;
    for (CFileManagementData* e = BurnList()->peekHead(); e != nullptr && image == nullptr;
         e = BurnList()->next(e))
      if (e->Operation() != 0) image = e;
    long long const bytes =
        image != nullptr && image->SrcPath() != nullptr ? fs->FileSize(image->SrcPath()) : -1;
    // A blank disc has no volume to ask: its room is the free blocks of
    // its next track, as the drive reports them.
    long long room = BurnDiscRoom();
    // Falls back to the volume's own figure when the drive gives no answer. If that is missing
    // too, room stays negative.
    if (room < 0)
      if (FileVolume* volume = fs->Volume(burnerID)) room = volume->FreeBytes();
    char size[24];
    if (bytes < 0) return Message(" NO FILE FOUND  ", "PRESS ANY BUTTON", 1);
    // An unknown room doesn't stop the burn; a known one that is too small does. A file of exactly
    // the free size is accepted.
    if (room >= 0 && bytes > room) {
      char line[40];
      OverLimitLine(bytes, room, line, sizeof line);
      return Message("DATA DOESN'T FIT", line, 1);
    }
    FileSystem::SizeString(size, bytes);
    char line[40];
    std::snprintf(line, sizeof line, "%s REQUIRED", size);
    if (ConfirmCC(line, "BURN?", 1, "NO", "YES") == 1) {
      Queue(Manager::kBurnImage, 0);
      return Complete();
    }
    return Message(" BURN CANCELLED ", "PRESS ANY BUTTON", 1);
  }
  // Write modes other than 2 and 3 have nothing to burn here, so the screen just stays.
  return Continue();
}

FinalizeCDDialog::FinalizeCDDialog(int popLevels) : BurnToDialog(popLevels) {}

FinalizeCDDialog::~FinalizeCDDialog() = default;

void FinalizeCDDialog::AddFields() {
  BurnToDialog::AddFields();
  // Added after the base's fields at the start of row 0: its 9 characters cover the 8 of "BURN
  // TO:".
  AddField(new StaticField(0, 0, 0, "FINALIZE:"));
}

int FinalizeCDDialog::Accept() {
  // The burner ID comes from the drive search inherited from the burn target. Just an audio CD
  // that is still open can be closed; for other discs the user is asked to change it, and the
  // screen stays for another try.
  if (burnerID >= 0 && Fs() != nullptr && Fs()->IsOpenCD_DA(burnerID)) {
    if (Confirm("FINALIZE CD?", 0, "NO", "YES") == 1) {
      Queue(Manager::kFinalizeCD, 1);
      return Complete();
    }
    return Message("   CANCELLED   ", "PRESS ANY BUTTON", 1);
  }
  InsertDisc("     INSERT     ", " OPEN CD-R DISK ");
  return Continue();
}

FinalizeOptionDialog::FinalizeOptionDialog(int popLevels, unsigned int callerButton)
    : SelectionDialog(popLevels, 0, 0), callerButton(callerButton) {}

FinalizeOptionDialog::~FinalizeOptionDialog() = default;

// The text lives in a member because the caller gets a pointer to it after this method has
// returned.
char* FinalizeOptionDialog::FormatString() {
  std::snprintf(format, sizeof format, "FINALIZE CD?\n     &NO &YES");
  return format;
}

int FinalizeOptionDialog::Accept() {
  // The position of the chosen answer is stored as it is, so NO and YES must keep their order in
  // the format string. It is stored before the burn is queued or the export starts, as both come
  // later than the question.
  if (theController != nullptr) theController->ArchiveFinalizeCD(Value());
  ResetBackupMode();
  if (callerButton == kExportButton) {
    Push(MAINDIAL_NewScreen(MainScreen::kExportProgress,
                            {.popLevels = PopLevels() + 1, .title = "EXPORT:"}));
    return Continue();
  }
  Queue(Manager::kBurnAudioCD, 0);
  return Complete();
}

// ---- the image files --------------------------------------------------------------------

SelectImgAndBurnDVDCDDialog::SelectImgAndBurnDVDCDDialog(CDList<CFileManagementData>& list,
                                                         MoDirExplorer* explorer, int popLevels)
    : SelectFileDialog(list, explorer, popLevels) {}

SelectImgAndBurnDVDCDDialog::~SelectImgAndBurnDVDCDDialog() = default;

void SelectImgAndBurnDVDCDDialog::AddFields() {
  // On a mount error nameField isn't created; Initialize leaves early in the same case and so
  // doesn't touch the name row.
  if (dirErr != 0) {
    AddField(new StaticField(0, 0, 0, "CANT MOUNT DRIVE"));
    AddField(new StaticField(1, 0, 1, "PRESS ANY BUTTON"));
    return;
  }
  nameField = AddNameRow(title);
}

void SelectImgAndBurnDVDCDDialog::Initialize() {
  SelectFileDialog::Initialize();
  // Without an explorer there is no folder to search: the mount screen stays.
  if (dirErr != 0 || explorer == nullptr) return;
  if (explorer->SelectFirstFile(MoDirExplorer::kAnyKind) != 0) {
    Message(" NO FILE FOUND  ", "PRESS ANY BUTTON", 1);
    return;
  }
  UpdateSelectionName(-1);
}

// Builds the path from the converted name and is shared by burning and deleting. False covers no
// explorer, a mount error, no selection and a path that doesn't fit; out may then hold a cut path
// and must not be used.
bool SelectImgAndBurnDVDCDDialog::SelectedPath(char const* who, char* out, size_t size) {
  if (explorer == nullptr || dirErr != 0) return false;
  char* name = nullptr;
  char* folder = nullptr;
  if (explorer->GetConvertedName(name) != 0) name = nullptr;
  if (explorer->GetCurrentDirPath(folder) != 0) folder = nullptr;
  Printf("%s::Accept()  Selected:%s   CurrentDir:%s\n", who, name != nullptr ? name : "",
         folder != nullptr ? folder : "");
  int const n = std::snprintf(out, size, "%s:%s/%s", explorer->DeviceName(),
                              folder != nullptr ? folder : "", name != nullptr ? name : "");
  return name != nullptr && n >= 0 && static_cast<size_t>(n) < size;
}

int SelectImgAndBurnDVDCDDialog::Accept() {
  char path[FileSystem::kPathSize];
  if (!SelectedPath("SelectImgAndBurnDVDCDDialog", path, sizeof path)) return Cancel();
  // A null path with the last argument 1 empties the list. Without this, the burn target could
  // pick up an entry from an earlier screen, since it takes the first one with an operation.
  Fs()->DelEntry(BurnList(), nullptr, 1);
  Fs()->AddEntry(BurnList(), path, 1, burn::kBurnList, 0, 0, 0, 0);
  // Mode 2 sends the burn target's Accept down its image branch, so it has to be set before the
  // user can press ENTER there.
  theController->ArchiveWriteMode(2);
  Push(new BurnToDialog(PopLevels() + 1));
  return Continue();
}

ImageFileDeleteDialog::ImageFileDeleteDialog(CDList<CFileManagementData>& list,
                                             MoDirExplorer* explorer, int popLevels)
    : SelectImgAndBurnDVDCDDialog(list, explorer, popLevels) {
  // Set in the constructor because the inherited AddFields builds the title row from it
  // afterwards.
  title = "DELETE DVD IMAGE";
}

ImageFileDeleteDialog::~ImageFileDeleteDialog() = default;

int ImageFileDeleteDialog::Accept() {
  char path[FileSystem::kPathSize];
  if (!SelectedPath("ImageFileDeleteDialog", path, sizeof path)) return Cancel();
  CursorOff();
  // Written before the removal starts, since RemoveFile doesn't return until it has an outcome to
  // report.
  WriteAt(0, 1, "   DELETING...  ");
  if (Fs()->RemoveFile(path) == 0) return Message(" IMAGE DELETED ", "PRESS ANY BUTTON", 1);
  Printf("There was an error deleting the file.");
  return Message("  NOT DELETED   ", "PRESS ANY BUTTON", 1);
}

// ---- the audio-CD chain -----------------------------------------------------------------

BurnFromDialog::BurnFromDialog(int popLevels)
    : ArchiveDeviceDialog(popLevels, 0, true, false, false, false, false, false, false,
                          "BURN FROM:") {}

BurnFromDialog::~BurnFromDialog() = default;

int BurnFromDialog::Accept() {
  return ChooseMedium<BurnExploreDirDialog, ServerBurnUserNameDialog>(this, [this](int device) {
    // Shows the busy text until the lambda returns, which covers both the drive check and the
    // making of the explorer.
    BlinkOpBlock busy(this, "    READING     ");
    unsigned long blocks = 0;
    unsigned short sector = 0;
    // The two figures are thrown away; the call is made for the check of the drive before its
    // explorer is used.
    SCSI::CheckDrive(static_cast<unsigned>(device), &blocks, &sector);
    Push(new BurnExploreDirDialog(Fs()->SCSIExplr(device), PopLevels() + 1));
    return Continue();
  });
}

BurnSourceDirDialog::BurnSourceDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, false, true) {}

// True means the folder can be used and leaves *result alone. On false, *result is what the caller
// has to return at once, with any message already up.
bool BurnSourceDirDialog::FolderChosen(char const* who, bool relative, int* result) {
  if (ExploreDirDialog::Accept() < 0) {
    *result = Continue();
    return false;
  }
  if (explorer == nullptr || dirErr != 0) {
    *result = Message(" NO DISK FOUND  ", nullptr, 1);
    return false;
  }
  LogAccept(explorer, who, relative);
  return true;
}

int BurnExploreDirDialog::Accept() {
  int result = 0;
  if (!FolderChosen("BurnExploreDirDialog", true, &result)) return result;
  // When this is false the browser stays where it is, and the choice of files isn't offered.
  if (!HoldsFiles()) return Continue();
  Push(new BurnChoiceDialog(PopLevels() + 1));
  return Continue();
}

BurnChoiceDialog::BurnChoiceDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}

BurnChoiceDialog::~BurnChoiceDialog() = default;

void BurnChoiceDialog::AddFields() {
  // The order of the two answers is fixed by Accept: 0 opens the marking screen, 1 takes the whole
  // folder.
  choiceField = AddChoice("BURN FILES:", "&SELECTED FILES&ALL FILES", 0);
}

void BurnChoiceDialog::Initialize() {
  FieldDialog::Initialize();
  // Starts from an empty list, because the burn target counts and measures what is on it, whoever
  // put it there.
  if (Fs() != nullptr) Fs()->DelEntry(BurnList(), nullptr, 1);
  if (choiceField != nullptr) choiceField->SetValue(InitialValue());
}

// Checks selName, so that must be set first. The two refusal lines are dropped: when a whole
// folder is taken, unsuitable files are left out without a message and show up just in the log.
bool BurnChoiceDialog::OKtoAdd() {
  char line0[40], line1[40];
  return CheckForCD(selName, line0, line1, sizeof line0);
}

namespace {

// The chosen files on the burn list go on to the burn target.
int ToBurnTarget(Dialog* step) {
  // Mode 3 makes the burn target take its audio branch. What it will burn is the list itself, so
  // both ways of choosing files meet here.
  theController->ArchiveWriteMode(3);
  int const count = Fs()->GetEntryCount(BurnList(), burn::kBurnList);
  if (count > 0) {
    Printf("%d files selected to burn", count);
    Push(new BurnToDialog(step->PopLevels() + 1));
    return step->Continue();
  }
  return step->Message("NOTHING SELECTED", "PRESS ANY BUTTON", 1);
}

}  // namespace

int BurnChoiceDialog::Accept() {
  ::Prefs* prefs = theController->Prefs();
  int const device = prefs->ArchiveDevice();
  int const index = prefs->BeOSDevice();
  MoDirExplorer* explorer = nullptr;
  {
    // The inner block ends the busy text before the next screen is pushed; explorer is declared
    // outside it because it is needed afterwards.
    BlinkOpBlock busy(this, "    WORKING     ");
    if (theArchiver != nullptr) {
      theArchiver->ResetDevice();
      theArchiver->BeOSDevice(index);
      theArchiver->Device(device);
    }
    explorer = filemanager::ChosenDriveCursor();
  }
  int const choice = choiceField != nullptr ? choiceField->Value() : -1;
  if (choice == 0) {
    Push(new BurnFileStatusDialog(explorer, PopLevels() + 1));
    return Continue();
  }
  // Without a choice field the value is -1, which also ends here.
  if (choice != 1) return Continue();
  if (explorer != nullptr && explorer->OpenCurrentDirectory() == 0 &&
      explorer->SelectFirstFile(MoDirExplorer::kFileKind) == 0) {
    int track = 1;
    // A continue in this loop jumps to the test at its end, so a skipped file still moves the
    // selection on. It doesn't use up a track number: if the second of three files is refused, the
    // third becomes track 2.
    do {
      selName = SelectionOf(explorer);
      char* longName = nullptr;
      if (explorer->GetSelectionLongName(longName) != 0) longName = selName;
      char path[FileSystem::kPathSize];
      if (!ListPath(explorer, longName, path, sizeof path)) {
        Printf("Path too long: %s", longName != nullptr ? longName : "");
        continue;
      }
      if (!OKtoAdd()) continue;
      Fs()->AddEntry(BurnList(), path, 1, burn::kBurnList, 0, 0, track, 0);
      long long const total = Fs()->GetEntryTotalSize(BurnList(), burn::kBurnList);
      // The file is added first because the total is measured on the list, then taken off again if
      // it broke a limit. The loop stops at that file, even if a smaller one further on would fit,
      // and the files before it stay for the burn.
      if (track > burn::kMaxTracks || total > burn::kMaxBytes) {
        Fs()->DelEntry(BurnList(), path, 0);
        break;
      }
      track++;
    } while (explorer->SelectNextFile(MoDirExplorer::kFileKind, false) == 0);
  }
  return ToBurnTarget(this);
}

BurnFileStatusDialog::BurnFileStatusDialog(MoDirExplorer* explorer, int popLevels)
    : FieldDialog(popLevels, 0, 0), explorer(explorer) {
  // No explorer counts as an error, so a dirErr of 0 also means that explorer can be used.
  dirErr = explorer != nullptr ? explorer->InitCheck() : -1;
  selName = SelectionOf(explorer);
}

BurnFileStatusDialog::~BurnFileStatusDialog() = default;

void BurnFileStatusDialog::AddFields() { nameField = AddNameRow("SELECT FILES:"); }

void BurnFileStatusDialog::Initialize() {
  FieldDialog::Initialize();
  CursorOff();
  if (dirErr != 0) {
    Message("CANT MOUNT DRIVE", "PRESS ANY BUTTON", 1);
    if (explorer != nullptr) explorer->DebugDump(0);
    return;
  }
  Fs()->DelEntry(BurnList(), nullptr, 1);
  if (explorer != nullptr) {
    // The folder is opened before its first file is selected, and the name row is drawn from that
    // selection.
    explorer->OpenCurrentDirectory();
    explorer->SelectFirstFile(MoDirExplorer::kFileKind);
    UpdateSelectionName(-1);
  }
}

// Must run after each change of selection: besides drawing, it sets selName and fullPath, which
// checking, adding and removing work on. A shift of -1 scrolls the row to the file name; another
// value keeps the user's own scrolling.
void BurnFileStatusDialog::UpdateSelectionName(int shift) {
  if (explorer == nullptr || nameField == nullptr) return;
  selName = SelectionOf(explorer);
  char* longName = nullptr;
  if (explorer->GetSelectionLongName(longName) != 0) longName = selName;
  char* relative = nullptr;
  if (explorer->GetCurrentRelativeDirPath(relative) != 0) relative = nullptr;
  // A path that doesn't fit becomes empty, and with an empty path Add and Remove do nothing.
  if (!ListPath(explorer, longName, fullPath, sizeof fullPath)) fullPath[0] = 0;
  CFileManagementData* entry = fullPath[0] != 0 ? Fs()->GetEntry(BurnList(), fullPath) : nullptr;
  if (selName != nullptr && relative != nullptr) {
    std::string line = relative;
    if (!line.empty()) line += "/";
    // Relative folder "DRUMS" and file "KICK.WAV" give "DRUMS/KICK.WAV" with a folder part of 6,
    // so the row opens at the K.
    int const folderPart = static_cast<int>(line.size());
    line += selName;
    nameField->Label(line.c_str(), shift == -1 ? folderPart : shift);
    nameField->Show();
  }
  // The three blanks wipe the marker of the file shown before. Track 5 gives "T05", which ends in
  // the last of the 16 columns.
  char marker[16] = "   ";
  if (entry != nullptr && entry->Sequence() > 0)
    std::snprintf(marker, sizeof marker, "T%02d", entry->Sequence());
  WriteAt(13, 0, marker);
}

bool BurnFileStatusDialog::OKtoAdd() {
  char line0[40], line1[40];
  if (CheckForCD(selName, line0, line1, sizeof line0)) return true;
  // Run to its end here, so the user has seen the reason before the caller goes on with the same
  // key.
  Modal(new MessageDialog(line0, line1, 0));
  return false;
}

// Reports by how much the list is too big but takes nothing off it. Accept measures the list again
// and comes back here for as long as it is over.
int BurnFileStatusDialog::OverLimit(long long total) {
  char over[24], line[40];
  FileSystem::SizeString(over, total - burn::kMaxBytes);
  Printf("Can't add file: %s over limit", over);
  std::snprintf(line, sizeof line, "%s OVER LIMIT", over);
  return Message("NOT ENOUGH SPACE", line, 1);
}

void BurnFileStatusDialog::Add() {
  // A file already in the list keeps its track.
  if (fullPath[0] == 0 || Fs()->GetEntry(BurnList(), fullPath) != nullptr) return;
  // At the limit the key has no effect, and the count stays equal to the number of the last track.
  if (addedCount >= burn::kMaxTracks) return;
  addedCount++;
  Fs()->AddEntry(BurnList(), fullPath, 1, burn::kBurnList, 0, 0, addedCount, 0);
}

void BurnFileStatusDialog::Remove() {
  CFileManagementData* entry = fullPath[0] != 0 ? Fs()->GetEntry(BurnList(), fullPath) : nullptr;
  if (entry == nullptr) return;
  // The later tracks move up one, so the numbers stay 1 to n.
  int const removed = entry->Sequence();
  // The track number was read before this call, because the entry can't be used once it is
  // deleted.
  Fs()->DelEntry(BurnList(), fullPath, 0);
  for (CFileManagementData* e = BurnList()->peekHead(); e != nullptr; e = BurnList()->next(e))
    if (e->Sequence() > removed) e->Sequence(e->Sequence() - 1);
  // With tracks 1 to 4 and track 2 removed, 3 and 4 become 2 and 3, and the count drops to 3. The
  // next file added then gets 4, with no gap and no number used twice.
  addedCount--;
}

int BurnFileStatusDialog::ButtonPress(unsigned code) {
  // After a failed mount the error message is all there is to see, so any key leaves the screen.
  if (dirErr != 0) {
    Printf("Unexpected dirErr %d", dirErr);
    return Cancel();
  }
  if (explorer == nullptr) return FieldDialog::ButtonPress(code);
  // Taken before the selection moves, so a long row keeps its scroll position from file to file. A
  // jump by letter resets it instead.
  int const shift = nameField != nullptr ? nameField->ShiftX() : 0;
  if (Buttons::IsAlphaNum(code)) {
    char const key = static_cast<char>(std::toupper(Buttons::ToAscii(code)));
    explorer->SelectNextFile(key, MoDirExplorer::kFileKind);
    UpdateSelectionName(-1);
    return Continue();
  }
  if (code == Buttons::UP || code == Buttons::DOWN) {
    bool const up = code == Buttons::UP;
    int const moved = up ? explorer->SelectPrevFile(MoDirExplorer::kFileKind)
                         : explorer->SelectNextFile(MoDirExplorer::kFileKind, false);
    // At either end of the folder the message runs to its end first, and then the row is drawn
    // again.
    if (moved != 0)
      Modal(new MessageDialog(up ? "TOP OF DIRECTORY" : "END OF DIRECTORY", "PRESS ANY BUTTON", 0));
    UpdateSelectionName(shift);
  } else if (code == kMarkInKey || code == Buttons::PLUS) {
    // The file is added before the total is measured, since the sum is taken over the list. The
    // redraw in between puts up the new track number even when the limit message follows.
    if (OKtoAdd()) {
      Add();
      UpdateSelectionName(shift);
      long long const total = Fs()->GetEntryTotalSize(BurnList(), burn::kBurnList);
      if (total > burn::kMaxBytes) return OverLimit(total);
    }
  } else if (code == kMarkOutKey || code == Buttons::MINUS) {
    Remove();
    UpdateSelectionName(shift);
  }
  return FieldDialog::ButtonPress(code);
}

// Moves like UP and DOWN, with a positive movement going back, but stops silently at the ends so
// that a fast turn doesn't raise a message.
int BurnFileStatusDialog::Wheel(int movement, unsigned counter) {
  if (explorer != nullptr && dirErr == 0 && movement != 0) {
    int const shift = nameField != nullptr ? nameField->ShiftX() : 0;
    if (movement > 0)
      explorer->SelectPrevFile(MoDirExplorer::kFileKind);
    else
      explorer->SelectNextFile(MoDirExplorer::kFileKind, false);
    UpdateSelectionName(shift);
  }
  return FieldDialog::Wheel(movement, counter);
}

int BurnFileStatusDialog::Accept() {
  if (explorer != nullptr) LogAccept(explorer, "BurnFileStatusDialog", true);
  // With nothing marked, ENTER takes the file on show as the single track. If that file is
  // refused, the list stays empty and the next step says that nothing was selected.
  if (Fs()->GetEntryCount(BurnList(), burn::kBurnList) == 0 && OKtoAdd()) {
    Add();
  }
  long long const total = Fs()->GetEntryTotalSize(BurnList(), burn::kBurnList);
  if (total > burn::kMaxBytes) return OverLimit(total);
  return ToBurnTarget(this);
}

// ---- the ISO image chain ----------------------------------------------------------------

namespace {

// What a failed image task says: its first line may name the task's
// operation.
struct TaskEnd {
  int error;
  char const* lines[2];
};
// The first lines are used as formats with the operation's name. Error 34 during "COPY" gives
// "CANT COPY FILE" over " DUPLICATE NAME "; a line without %s ignores the name. A plain percent
// sign in a new row would have to be doubled.
constexpr TaskEnd kTaskEnds[] = {
    {16, {" DISK NOT FOUND", "PRESS ANY BUTTON"}},
    {24, {"CANT %s FILE", "FOLDER NOT FOUND"}},
    {33, {"  DISK IS FULL  ", "PRESS ANY BUTTON"}},
    {34, {"CANT %s FILE", " DUPLICATE NAME "}},
};

void ImageTaskErrorLines(int error, char const* op, char* line0, char* line1, size_t size) {
  // Handled apart from the table because its lines are built from the last sense values, not from
  // fixed text.
  if (error == 14) {
    std::snprintf(line0, size, "SCSI ERROR ID=%02x", SCSI::LastSenseID());
    std::snprintf(line1, size, "K=%01xH C=%02xH Q=%02xH", SCSI::LastSenseKey(),
                  SCSI::LastSenseCode(), SCSI::LastSenseQualifier());
    return;
  }
  // The starting value serves every code the table doesn't list; a matching row replaces it whole.
  TaskEnd end{error, {"CANT %s FILE", "PRESS ANY BUTTON"}};
  for (TaskEnd const& e : kTaskEnds)
    if (e.error == error) end = e;
  std::snprintf(line0, size, end.lines[0], op);
  std::snprintf(line1, size, "%s", end.lines[1]);
}

// Another background task still shows: true when the chain must stop (the
// closing message is up); a failed one is cleared.
bool TaskStillRunning(Dialog const* dialog) {
  if (theGrafix == nullptr || theGrafix->BackgroundTaskLCDOnFlag() == 0) return false;
  // Every status but a failure blocks the new task while the flag is on. A failure is cleared,
  // flag and status both, so that an old error can't hold up the next start.
  if (Manager::Status() != Manager::kFailed) {
    dialog->Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
    return true;
  }
  theGrafix->BackgroundTaskLCDOnFlag(0);
  Manager::Status(0);
  return false;
}

}  // namespace

MakeImageDialog::MakeImageDialog(int popLevels)
    : ArchiveDeviceDialog(popLevels, 0, true, false, false, false, true, false, false,
                          "MAKE FROM:") {}

MakeImageDialog::~MakeImageDialog() = default;

int MakeImageDialog::Accept() {
  int const n = DeviceField() != nullptr ? DeviceField()->Value() : -1;
  int const id = LookupDeviceID(n);
  int const beos = LookupBeOSdeviceID(n);
  // The base's result isn't used: this screen goes by the IDs read above and picks the next screen
  // itself.
  ArchiveDeviceDialog::Accept();
  if (FileSystem::IsNetworkDrive(id)) {
    int result = 0;
    // When this is false, result already holds what to return, so the folder picker isn't opened.
    if (!NetworkDriveMounted<ServerMakeImageUserNameDialog>(this, &result)) return result;
    return PushPicker<MakeImageExploreDirDialog>(this, Fs()->NetExplr(0));
  }
  // Drives with an ID below 1 have no explorer to open here and are refused with a message that
  // leaves this screen up.
  if (beos >= 1) return PushPicker<MakeImageExploreDirDialog>(this, Fs()->BootExplr(beos));
  Push(new MessageDialog("  CAN'T SELECT", "FROM THIS DRIVE", 0));
  return Continue();
}

int MakeImageExploreDirDialog::Accept() {
  int result = 0;
  if (!FolderChosen("MakeImageExploreDirDialog", false, &result)) return result;
  char* folder = nullptr;
  if (explorer->GetCurrentDirPath(folder) != 0) folder = nullptr;
  char* name = SelectionOf(explorer);
  // ".", no selection or the root choice means the folder itself, and its path ends in a slash. On
  // device "C" in "Projects", "." gives "C:Projects/" while "Song1" gives "C:Projects/Song1".
  bool const whole = name == nullptr || std::strcmp(name, ".") == 0 || mode == kRoot;
  // The folder as the image program reaches it: with its drive.
  int const n = whole
                    ? std::snprintf(sourcePath, sizeof sourcePath, "%s:%s/", explorer->DeviceName(),
                                    folder != nullptr ? folder : "")
                    : std::snprintf(sourcePath, sizeof sourcePath, "%s:%s/%s",
                                    explorer->DeviceName(), folder != nullptr ? folder : "", name);
  char letter[8] = {}, images[256] = {};
  if (n < 0 || static_cast<size_t>(n) >= 256 || !BurnImageFolder(letter, images, sizeof images))
    return Message(" PATH TOO LONG  ", "PRESS ANY BUTTON", 1);
  if (TaskStillRunning(this)) return Continue();
  if (theBackgroundTaskManager == nullptr) return Message("CANT  IMG FILE", "PRESS ANY BUTTON", 1);
  std::string const out = std::string(letter) + ":" + images;
  theBackgroundTaskManager->GetISOImageSize(sourcePath, out.c_str(), "test");
  // Set once the task has been started. Accept returns straight away, and Tick follows the task
  // from here on.
  sizing = true;
  return Continue();
}

int MakeImageExploreDirDialog::Tick() {
  // The manager's status is shared by all tasks, so it counts only while this screen waits for its
  // own size check; otherwise it is taken as 0.
  int const status = sizing ? Manager::Status() : 0;
  if (status == Manager::kWatched) {
    // Redraws on every fifth tick, with the plus signs on and off by turns.
    if (--blinkCount <= 0) {
      blinkCount = 5;
      char const frame = blinkState == 0 ? '+' : ' ';
      blinkState ^= 1;
      char line[20];
      std::snprintf(line, sizeof line, "%cCHECKING SIZE %c", frame, frame);
      WriteAt(0, 1, line);
    }
    return ExploreDirDialog::Tick();
  }
  if (status == Manager::kFailed) {
    // Cleared first, so that a later tick can't handle the same end a second time. The completed
    // branch does the same.
    sizing = false;
    // Error and operation name are read before the manager is reset below, which would wipe the
    // error the message needs.
    int const error = theBackgroundTaskManager->Error();
    char op[16] = {};
    theBackgroundTaskManager->OpCode(op);
    Manager::Status(0);
    theBackgroundTaskManager->Error(0);
    theBackgroundTaskManager->Operation(0);
    char line0[40], line1[40];
    ImageTaskErrorLines(error, op, line0, line1, sizeof line0);
    Printf("%s failed: %s %s", op, line0, line1);
    Modal(new MessageDialog(line0, line1, 0));
    return Complete();
  }
  if (status == Manager::kCompleted) {
    sizing = false;
    Manager::Status(0);
    theBackgroundTaskManager->Error(0);
    theBackgroundTaskManager->Operation(0);
    long long mb = theBackgroundTaskManager->BackgroundTaskTotalMB();
    // A result of 0 MB is raised to 1, so the question doesn't ask for no space at all.
    if (mb == 0) mb = 1;
    char size[24], line[40];
    FileSystem::SizeString(size, mb * 1048576LL);
    std::snprintf(line, sizeof line, "%s REQUIRED", size);
    if (Confirm(line, "PROCEED?", 1, "NO", "YES") != 1) return Cancel();
    char drive[8];
    std::snprintf(drive, sizeof drive,
                  "%c:", FileSystem::VolumeToLetter(Fs()->GetSystemDeviceID()));
    long long const free = Fs()->FreeBytes(drive);
    // Asks for 10 MB more than the image itself. For 700 MB the need is 710 MB, or 744488960
    // bytes; with exactly 700 MB free, the shortfall shown is 10 MB although the user was told
    // 700.
    long long const need = (mb + 10) * 1048576LL;
    if (free < need) {
      char shortfall[24];
      FileSystem::SizeString(shortfall, need - free);
      std::snprintf(line, sizeof line, "%s XTRA REQ'D", shortfall);
      return Message("NOT ENOUGH SPACE", line, 1);
    }
    std::snprintf(imageName, sizeof imageName, "UNTITLED");
    Push(new NameImageFileMKISOFS(sourcePath, imageName, 13, PopLevels() + 1));
    return Continue();
  }
  return ExploreDirDialog::Tick();
}

// The second and third parameters aren't used: the name field starts empty, and an empty name
// becomes "UNTITLED" in Accept.
NameImageFileMKISOFS::NameImageFileMKISOFS(char* source, char*, int, int popLevels)
    : FieldDialog(popLevels, kNameProject, 0) {
  std::snprintf(sourcePath, sizeof sourcePath, "%s", source != nullptr ? source : "");
}

NameImageFileMKISOFS::~NameImageFileMKISOFS() = default;

void NameImageFileMKISOFS::AddFields() {
  AddField(new StaticField(0, 0, 0, "NAME IMAGE FILE:"));
  nameField = new ProjectNameField(1, 0, 1, 12, "");
  AddField(nameField);
  // Follows the 12 columns of the name field, so name and extension fill the 16 of the row.
  AddField(new StaticField(2, 12, 1, ".IMG"));
}

int NameImageFileMKISOFS::Accept() {
  char name[16] = {};
  // The limit of 13 is the field's 12 characters and the end mark.
  std::snprintf(name, 13, "%s", nameField != nullptr ? nameField->Text() : "");
  FileSystem::StripBlanks(name, static_cast<int>(std::strlen(name)));
  for (int i = 0; name[i] != 0; i++) {
    char const c = name[i];
    // "&" is refused on top of what IsValidChar rejects; in this program's format strings it marks
    // the start of a choice.
    if (FileSystem::IsValidChar(c) && c != '&') continue;
    Printf("can't use '%c' in file name", c);
    Printf("Can't use '%c' in file name %s", c, name);
    char line[24];
    std::snprintf(line, sizeof line, "CANT CONTAIN '%c'", c);
    Message("IMAGE FILE NAME", line, 0);
    // Puts the cursor on the character that was refused and keeps the screen open, so the user can
    // correct it there.
    if (nameField != nullptr) nameField->CursorX(i);
    SetCursor(i, 1);
    return Continue();
  }
  // Comes after the character test, so a name of nothing but blanks ends up here too.
  if (name[0] == 0) std::snprintf(name, sizeof name, "UNTITLED");
  char letter[8] = {};
  if (!BurnImageFolder(letter, imageFolder, sizeof imageFolder))
    return Message("CANT  IMG FILE", "PRESS ANY BUTTON", 1);
  char image[512];
  std::snprintf(image, sizeof image, "%s:%s/%s.IMG", letter, imageFolder, name);
  // Any answer but YES goes back to the name screen, where another name can be typed.
  if (Fs()->IsFile(image, 0)) {
    if (Confirm("OVERWRITE FILE?", 0, "NO", "YES") != 1) {
      Printf("File [%s] already exists", image);
      return Continue();
    }
  }
  // Asked as late as this because another task may have started while the user was naming the
  // image or answering.
  if (TaskStillRunning(this)) return Continue();
  std::string const folder = std::string(letter) + ":" + imageFolder;
  // The name goes without its extension and the folder with its drive letter. The message after it
  // doesn't wait for the image, which is made in the background.
  theBackgroundTaskManager->MakeISOImage(sourcePath, folder.c_str(), name);
  return Message("  MAKING IMAGE  ", "PRESS ANY BUTTON", 1);
}
