// The import chain's screens: the source drive, the files, their tracks and formats.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CDList.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/ExplorerWalk.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "iface/MIDIControl.h"
#include "iface/SonyTransport.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "dialog/export/ExportPickers.h"
#include "dialog/export/ExportServerLogins.h"
#include "dialog/frame/Shorthands.h"

namespace {

// A message that returns to the step that showed it.
bool ValidStorageTrack(int track) {
  // The range is tested before the mask is read, so a track number below zero or at kTracks and
  // above never reaches Track(). With no engine object, no track is valid.
  return theQD6 != nullptr && track >= 0 && track < BaseChannelMask::kTracks &&
         theQD6->InstalledStorageTracksMask().Track(track);
}

// Rates in Hz, in rising order. The position in this table is the key shared with kRateTexts,
// Import_RateIndex() and the sample rate step, so a rate and its text must be added at the same
// place in both tables.
constexpr long kRates[] = {32000, 44056, 44100,  47952,  48000,  64000,  88112, 88200,
                           95904, 96000, 128000, 176224, 176400, 191808, 192000};
// Each text is padded to seven characters, the width of the longest entry such as 176.224, so all
// choices in the rate field take the same space.
constexpr char const* kRateTexts[] = {"32     ", "44.056 ", "44.1   ", "47.952 ", "48     ",
                                      "64     ", "88.112 ", "88.2   ", "95.904 ", "96     ",
                                      "128    ", "176.224", "176.400", "191.808", "192    "};
// Must equal the length of both tables, since the loops and bounds checks below run by this number
// and not by the arrays.
constexpr int kRateCount = 15;

// The value 1 is the position of CLIP in the text of ImportToDialog, whose Accept() stores it. Any
// other value counts as an import to the project.
bool Clip() { return P()->ImportDestination() == 1; }
// Audio format 2 means 24 bits and every other code means 16, the same rule that
// ImportAudioFormatDialog::Accept() applies to its own choice.
int ProjectBits() { return CurrentSong()->AudioFormat() == 2 ? 24 : 16; }

// The FTP server's files cannot be converted where they lie.
bool FtpRefusal(Dialog const*) {
  // A true result means the message is already on screen and the caller must stay on its step.
  // Both conditions are needed: a network drive with the protocol flag at 0 may go on to
  // reformatting.
  if (!FileSystem::IsNetworkDrive(P()->ArchiveDevice()) || P()->NetworkTransferProtocolFlag() == 0)
    return false;
  Printf("Import: can't reformat via FTP");
  theDialogManager->PushDialog(
      new MessageDialog(theFileSystem->HasArchiveVolume() ? "COPY FILES TO D:" : "COPY FILES TO C:",
                        "  THEN IMPORT  ", 0));
  return true;
}

// A clip must have the song's sample rate, because it lies beside audio that plays at that rate;
// an import to the project passes. True means the refusal is already shown, so callers return at
// once without setting a target.
bool ClipRateRefused(long rate) {
  if (!Clip() || rate == CurrentSong()->SampleRate()) return false;
  char a[40];
  char b[40];
  // Three digits are reserved so that the line stays at 16 characters: 96000 gives "CAN'T IMPORT
  // 96K" and 192000 gives "CAN'T IMPORT192K". The division drops fractions, so 44100 shows as 44.
  std::snprintf(a, sizeof a, "CAN'T IMPORT%3ldK", rate / 1000);
  std::snprintf(b, sizeof b, "FILE TO%3ldK CLIP", CurrentSong()->SampleRate() / 1000);
  theDialogManager->PushDialog(new MessageDialog(a, b, 0));
  return true;
}

// The bit depth counterpart of ClipRateRefused(), with the same meaning of the result: true when a
// message has been pushed and the step must not continue.
bool ClipBitsRefused(int bits) {
  if (!Clip() || bits == ProjectBits()) return false;
  char a[40];
  char b[40];
  std::snprintf(a, sizeof a, "CAN'T IMPORT %2db", bits);
  std::snprintf(b, sizeof b, "FILE TO %2db CLIP", ProjectBits());
  theDialogManager->PushDialog(new MessageDialog(a, b, 0));
  return true;
}

// Leaves a step while the multi-disc drive changes discs.
bool DiscChanging(MoDirExplorer* cursor) {
  return DVD_status < 0 && cursor != nullptr && FileSystem::IsHostConnectedDVD(cursor->DeviceID());
}

}  // namespace

MoDirExplorer* Import_Cursor() { return filemanager::ChosenDriveCursor(); }

// ---- ImportFromDialog -------------------------------------------------------------------

ImportFromDialog::~ImportFromDialog() {
  // The flag is set by Accept() when detection succeeded. The volumes stay mounted while later
  // steps lie on top of this one and are given up only when it closes.
  if (mountedRA2424) DismountRA2424();
}

void ImportFromDialog::Initialize() {
  ArchiveDeviceDialog::Initialize();
  // Without mounted disks that is said instead of an empty drive list: a
  // second closing message over the chooser's would close only that one and
  // leave the chooser up.
  bool const mounted = theQD6 != nullptr && theQD6->MountedFlag() != 0;
  // A current dialog other than this one means that something was already pushed on top during the
  // base call; it is taken off before NoDisks() puts up its own message.
  if (!mounted && theDialogManager->CurDialog() != this) theDialogManager->PopDialogs(1);
  NoDisks(this);
}

int ImportFromDialog::Accept() {
  if (ArchiveDeviceDialog::Accept() < 0) return Continue();
  // Each step hands the next one its own pop level plus one, so the number grows with the depth of
  // the chain and the last step can close all of it. A new step in between must keep this up.
  int const pop = PopLevels() + 1;
  int const device = P()->ArchiveDevice();
  int const index = P()->BeOSDevice();
  if (FileSystem::IsNetworkDrive(device)) {
    int result = 0;
    // On false the helper has filled result with the value this step has to return, and no
    // explorer may be opened yet.
    if (!NetworkDriveMounted<ServerImportUserNameDialog>(this, &result)) return result;
    BlinkOpBlock busy(this, "    READING     ");
    Push(new ImportExploreDirDialog(theFileSystem->NetExplr(0), pop));
    return Continue();
  }
  if (FileSystem::IsSCSI(device)) {
    BlinkOpBlock busy(this, "    READING     ");
    unsigned long blocks = 0;
    unsigned short sector = 0;
    SCSI::CheckDrive(static_cast<unsigned>(device), &blocks, &sector);
    // Emptied before detection because the item count below decides the next step. Entries left
    // from a drive chosen earlier would lead to the project list for a disk that has none.
    theFileSystem->ClearRA2424ProjectEntries();
    char label[64] = {};
    int const type = theFileSystem->GetFileSystemType(device, label);
    if (type == 2 || type == 3) {
      // An earlier detection is undone before the next, so that the flag stands for a single
      // mount.
      if (mountedRA2424) DismountRA2424();
      Printf("Detect RA2424 volumes");
      mountedRA2424 = Import_DetectRA2424(device);
    }
    if (theFileSystem->RA2424ProjectList()->numberOfItems() > 0)
      Push(new SelectRA2424ProjectDialog(pop));
    else
      Push(new ImportExploreDirDialog(theFileSystem->SCSIExplr(device), pop));
    return Continue();
  }
  // Neither network nor SCSI, so the source must be a host disk, and those are numbered from 1
  // here; zero or less means none was chosen.
  if (index <= 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  BlinkOpBlock busy(this, "    READING     ");
  // A host folder holding RA2424 projects offers them first, as a Mac disk does.
  theFileSystem->ClearRA2424ProjectEntries();
  if (mountedRA2424) DismountRA2424();
  Printf("Detect RA2424 volumes");
  // The device number -1 goes with the host disk index in the second argument; the SCSI branch
  // passes a device and no index.
  mountedRA2424 = Import_DetectRA2424(-1, index);
  if (theFileSystem->RA2424ProjectList()->numberOfItems() > 0)
    Push(new SelectRA2424ProjectDialog(pop));
  else
    Push(new ImportExploreDirDialog(theFileSystem->BootExplr(index), pop));
  return Continue();
}

void ImportFromDialog::DismountRA2424() {
  Import_DismountRA2424();
  mountedRA2424 = false;
}

// ---- ImportToDialog ---------------------------------------------------------------------

ImportToDialog::~ImportToDialog() {
  // Closing this step puts the destination back to 2, which Clip() does not take for a clip.
  // Otherwise the rate and bit limits of a clip would still hold in the next import. As in
  // Accept(), the change is followed by DirtyState(4).
  if (theController == nullptr) return;
  P()->ImportDestination(2);
  theController->DirtyState(4);
}

void ImportToDialog::Initialize() {
  SelectionDialog::Initialize();
  cursor = Import_Cursor();
}

int ImportToDialog::Tick() {
  // Goes back a step when there is one to return to and otherwise cancels, since the cursor points
  // into a disc that is being swapped.
  if (DiscChanging(cursor)) return PrevDialog() != nullptr ? Previous() : Cancel();
  return SelectionDialog::Tick();
}

char* ImportToDialog::FormatString() {
  // The order of the choices fixes their values: PROJECT is 0 and CLIP is 1, which Clip() relies
  // on. The buffer is static because the caller gets a plain pointer to it.
  static char text[] = "IMPORT TO:\n &PROJECT  &CLIP";
  return text;
}

int ImportToDialog::Accept() {
  // Stored before the next step is pushed, because the later steps read the destination through
  // Clip() and are not told it directly.
  P()->ImportDestination(Value());
  theController->DirtyState(4);
  Push(new ImportChoiceDialog(PopLevels() + 1));
  return Continue();
}

// ---- ImportChoiceDialog -----------------------------------------------------------------

void ImportChoiceDialog::AddFields() {
  // SELECTED FILES is value 0 and ALL FILES is value 1; Accept() branches on these positions.
  value = AddChoice("IMPORT FILES:   ", "&SELECTED FILES&ALL FILES", 0);
}

void ImportChoiceDialog::Initialize() {
  FieldDialog::Initialize();
  cursor = Import_Cursor();
  value->SetValue(1);
}

int ImportChoiceDialog::Tick() {
  if (DiscChanging(cursor)) return PrevDialog() != nullptr ? Previous() : Cancel();
  return FieldDialog::Tick();
}

// Reads a one-based track number at the start of the name and returns it zero-based, or -1 when
// nothing matches. With "T%02d", "T05 Bass.wav" gives 4; "t05 Bass.wav" fails at first and matches
// once the format is in lower case. At most two digits are read, so "T123" gives 11, and "T00"
// gives -1 like a miss.
int Import_ParsePrefix(char const* name, char const* format) {
  char f[12];
  std::snprintf(f, sizeof f, "%s", format);
  int n = 0;
  if (std::sscanf(name, f, &n) != 1) {
    for (char* c = f; *c != 0; c++)
      *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (std::sscanf(name, f, &n) != 1) return -1;
  }
  return n - 1;
}

// Tries the format at each position of the name, in the given and in lower case, and takes the
// first hit. With "-T%02d", "Song-T07.wav" matches at its fifth character and gives 6. A number of
// zero does not count as a hit, so the search goes on behind it.
int Import_ParseAnywhere(char const* name, char const* format) {
  char upper[12];
  char lower[12];
  std::snprintf(upper, sizeof upper, "%s", format);
  std::snprintf(lower, sizeof lower, "%s", format);
  for (char* c = lower; *c != 0; c++)
    *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  for (char const* at = name; *at != 0; at++) {
    int n = 0;
    if ((std::sscanf(at, upper, &n) == 1 || std::sscanf(at, lower, &n) == 1) && n != 0)
      return n - 1;
  }
  return -1;
}

// Opens the chosen folder, then either goes to the file list for picking by hand or puts all files
// into the archiver's task by their track numbers. Only when every file found a place does the
// format choice follow.
int ImportChoiceDialog::Accept() {
  if (cursor == nullptr) return Message("CAN'T FIND DRIVE", "IMPORT CANCELLED", 1);
  ArchiverTask* task = Task();
  if (task == nullptr) return Message("CAN'T FIND DRIVE", "IMPORT CANCELLED", 1);
  char empty[1] = "";
  task->DelFile(empty, 1);
  // Entering the folder and walking its files are one step; the archiver
  // checks and marks the files afterwards, outside the walk's lock: a mark
  // waits for the controller's task, which may be waiting for the lock.
  std::vector<std::string> files;
  {
    RTXSemaphoreBlock walk(explorerwalk::WalkLock(cursor));
    if (cursor->OpenCurrentDirectory() == 0) cursor->SelectFirstFile(1);
    // The names are copied into strings while the lock is held, so the passes below no longer
    // depend on the cursor or its place in the folder.
    if (value->Value() != 0) files = explorerwalk::Names(cursor, 1);
  }
  if (value->Value() == 0) {
    Push(new ImportFileStatusDialog(cursor, PopLevels() + 1, 0));
    return Continue();
  }
  int noTrack = 0;
  {
    BlinkOpBlock busy(this, "    READING     ");
    // With the link flag set, numbers in file names count from the first track of this machine. If
    // FirstTrack() is 24, a file "T25.wav" parses to 24 and lands on local track 0, while
    // "T03.wav" becomes negative and is skipped in this pass.
    int const first = theController->MorvuLinkFlag() != 0 ? ControllerLink::Get().FirstTrack() : 0;
    // The order of the passes settles who gets a track. Names that start with a number go first,
    // names with one further inside second, and the rest last. If unnumbered files came earlier,
    // they could occupy a track that another file asks for by name.
    for (int pass = 1; pass <= 3; pass++) {
      for (std::string const& file : files) {
        char name[256];
        std::snprintf(name, sizeof name, "%s", file.c_str());
        int listed = 0;
        // A file placed in an earlier pass is left alone. One that was refused is tried again, so
        // a file whose numbered track was occupied may still get another in the third pass.
        if (pass > 1 && task->LookupFile(name, &listed, nullptr) != nullptr) continue;
        int track = -1;
        if (pass < 3) {
          track =
              pass == 1 ? Import_ParsePrefix(name, "T%02d") : Import_ParseAnywhere(name, "-T%02d");
          track -= first;
          // Not an error: the file keeps its chance in a later pass. In the third pass the track
          // stays -1, which leaves the choice to AddFile().
          if (track < 0 || !ValidStorageTrack(track)) continue;
        }
        int const rc = task->AddFile(name, &track, 0, 0, 0);
        // Only the last pass counts, because a track taken in the first two is not yet final.
        // Files refused for other reasons, such as a bad format, are left out without a count.
        if (pass == 3 && rc == ERR_TRACK_TAKEN) noTrack++;
      }
    }
  }
  if (task->CountFiles(-1) == 0) {
    Printf("Import: NO VALID FILES");
    Modal(" NO VALID FILES ", "PRESS ANY BUTTON");
    // Moves the choice to SELECTED FILES, so that the next accept leads to picking by hand and
    // does not repeat the same result.
    value->SetValue(0);
    return Continue();
  }
  if (noTrack > 0) {
    Printf("Import: TOO MANY FILES - CAN'T IMPORT ALL");
    Modal(" TOO MANY FILES ", "CAN'T IMPORT ALL");
    value->SetValue(0);
    return Continue();
  }
  Push(new ImportFileStatusDialog(cursor, PopLevels() + 1, 1));
  return Continue();
}

// ---- ImportDialog -----------------------------------------------------------------------

ImportDialog::ImportDialog(char const* label, int popLevels) : TapeDialog(label, popLevels) {
  // The wait happens at construction, before Initialize() touches any track, and the destructor
  // calls ReleaseTrackLock(), so each way out of the dialog passes through it.
  if (theGrafix != nullptr) theGrafix->UpdateTracksSem()->Wait(0, 0);
}

ImportDialog::~ImportDialog() { ReleaseTrackLock(); }

// Shared ending for refusals that come after Initialize() has reset the archiver and stopped the
// controller. The earlier checks there change nothing yet and only show their message.
void ImportDialog::CancelImport() {
  BlinkOpBlock busy(this, "   CANCELLING   ");
  theController->RefreshWaves();
  theArchiver->Reset();
  Message("IMPORT CANCELLED", nullptr, 1);
}

// Does all the work of the step: checks, preparation, size and space, questions, then the start.
// Every refusal returns before Import() is called, and the targets for rate and bits must already
// be set by the steps before.
void ImportDialog::Initialize() {
  TapeDialog::Initialize();
  if (NoDisks(this)) return;
  if (theFileSystem != nullptr && theFileSystem->MirrorActive() != 0) {
    Message("  CAN'T IMPORT  ", "  IN DUAL DISK  ", 1);
    return;
  }
  if (DeviceMissing()) return;
  ArchiverTask* task = Task();
  {
    BlinkOpBlock busy(this);
    theArchiver->Reset();
    // The transport is stopped, the solo dropped and both masks set to a default one before the
    // state is saved, so nothing left over from earlier editing goes into the import.
    theController->Stop();
    theController->TrackSolo(0, -1);
    Archiver::LogMask none;
    theController->SetEditMask(&none, 0);
    theArchiver->ArchiveTracks(none);
    theController->DirtyState(2);
    theController->SaveState(0);
  }
  total = 0;
  int usable = 0;
  bool used = false;
  bool beyond = false;
  for (int k = 0; task != nullptr && k < ArchiverTask::kImportTracks; k++) {
    CDList<CImportFileData>* list = task->ImportFileList(k);
    CDListIterator<CImportFileData> it;
    it = *list;
    CImportFileData* head = it.node();
    if (head == nullptr) continue;
    // A higher target rate can need several physical tracks for one logical track. With 24
    // physical tracks and 2 per logical track, 12 remain usable, so lists 0 to 11 pass and list 12
    // sets beyond. A result of zero or less is treated as 1 to avoid a division by zero.
    int const per = theController->PhysicalTracksPerLogicalTrack(head->TargetSampleRate());
    usable = theController->NumPhysicalTracks() / (per > 0 ? per : 1);
    if (k >= usable) {
      beyond = true;
      continue;
    }
    used = true;
    for (CImportFileData* e = head; e != nullptr; e = ++it ? it.node() : nullptr) {
      // An entry is counted only in the list of its start track, so one that appears under several
      // tracks adds its bytes once.
      if (e->StartTrack() != k) continue;
      // The length is scaled to what will be written, not what is read. 10,000,000 bytes going
      // from 16 to 24 bits become 15,000,000, and from 48000 to 96000 Hz then 30,000,000.
      // Multiplying before dividing keeps the fraction, and a source value of zero skips the
      // scaling.
      long long bytes = e->DataLength();
      if (e->TargetBitsPerSample() != e->BitsPerSample() && e->BitsPerSample() > 0)
        bytes = bytes * e->TargetBitsPerSample() / e->BitsPerSample();
      if (e->TargetSampleRate() != e->SampleRate() && e->SampleRate() > 0)
        bytes = bytes * e->TargetSampleRate() / e->SampleRate();
      total += bytes;
    }
  }
  char line0[40];
  if (!used) {
    std::snprintf(line0, sizeof line0, "IMPORT TO 1 - %d", usable);
    Modal(line0, "PRESS ANY BUTTON");
    CancelImport();
    return;
  }
  if (beyond) {
    std::snprintf(line0, sizeof line0, " %d TRACKS ONLY", usable);
    if (Confirm(line0, "PROCEED?", 1, "NO", "YES") == 0) {
      CancelImport();
      return;
    }
  }
  char size[24];
  // Setting 1 asks with the size, setting 2 with the time; with any other value the import goes on
  // without this question.
  int const ask = P()->ShowBackupSize();
  if (ask == 1 || ask == 2) {
    if (ask == 1) {
      FileSystem::SizeString(size, total);
      std::snprintf(line0, sizeof line0, " %s REQUIRED", size);
    } else {
      int const rate =
          task != nullptr && task->DeviceXferRate() > 0 ? task->DeviceXferRate() : 1024;
      // The rate is used as kilobytes per second. 1 GB is 1,048,576 KB, which at the default of
      // 1024 takes 1024 seconds and shows as 17 minutes. Anything under a minute is shown as 1.
      long long minutes = total / 1024 / rate / 60;
      if (minutes == 0) minutes = 1;
      std::snprintf(line0, sizeof line0, minutes == 1 ? "%lld MINUTE" : "%lld MINUTES", minutes);
    }
    if (Confirm(line0, "PROCEED?", 1, "NO", "YES") == 0) {
      CancelImport();
      return;
    }
  }
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  // The reserve is kept in kilobytes and is widened before the multiplication, so that it can't
  // overflow an int. Without a save volume the free space counts as 0, so any import with data is
  // refused. The message gives the shortfall, not the full size.
  long long const room =
      (save != nullptr ? save->FreeBytes() : 0) -
      static_cast<long long>(theQD6 != nullptr ? theQD6->ReservedDiskSpace() : 0) * 1024;
  if (room < total) {
    FileSystem::SizeString(size, total - room);
    Printf("AUDIO DRIVE FULL %s", size);
    char line1[40];
    std::snprintf(line1, sizeof line1, "%s XTRA REQ'D", size);
    Modal("AUDIO DRIVE FULL", line1);
    CancelImport();
    return;
  }
  if (Clip()) {
    if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(0, 0, "IMPORT TO CLIP: ", 1);
    theController->PreEdit(10);
  } else if (theDisplay != nullptr) {
    theDisplay->Lcd()->WriteString(0, 0, "IMPORT TO PROJ: ", 1);
  }
  BlinkOpBlock busy(this);
  // The archiver returns the cursor to its saved place before it reads the
  // files: the folder that holds them.
  if (MoDirExplorer* cursor = Import_Cursor()) cursor->InitSave();
  // From here the order matters: the source drive is locked and the MIDI and Sony remote control
  // switched off before the import starts, so that no outside transport command comes in while
  // tracks are written.
  if (FileSystem::IsSCSI(theArchiver->Device())) theFileSystem->Lock(theArchiver->Device());
  MIDI_EnableMMC(0);
  SonyTransceiverEnable(0);
  if (theArchiver->Import() != 0) Printf("Import: NOT IDLE!");
}

// ---- rates ------------------------------------------------------------------------------

int Import_RateIndex(long rate) {
  // Only an exact match counts: 44100 gives 2, but 44099 gives -1, which callers take as a rate
  // that can't be imported unchanged.
  for (int i = 0; i < kRateCount; i++)
    if (kRates[i] == rate) return i;
  return -1;
}

// Zero stands for an index outside the table and is not a rate in it, so callers can test for it.
long Import_Rate(int index) { return index >= 0 && index < kRateCount ? kRates[index] : 0; }

char const* Import_RateText(int index) {
  return index >= 0 && index < kRateCount ? kRateTexts[index] : "UNKNOWN";
}

void Import_PcmText(char* out, int size, long rate, int bits) {
  // 44056 and 44100 would both shorten to 44, so these two are shown in hundreds as 440 and 441.
  // All others are cut to whole kHz: 96000 with 24 bits gives "PCM 96/24".
  long const shown = rate == 44056 || rate == 44100 ? rate / 100 : rate / 1000;
  std::snprintf(out, static_cast<size_t>(size), "PCM%3ld/%2d", shown, bits);
}

// ---- ImportFileStatusDialog -------------------------------------------------------------

ImportFileStatusDialog::ImportFileStatusDialog(MoDirExplorer* cursor, int popLevels, int allFiles)
    : FieldDialog(popLevels, 0, 0),
      cursor(cursor),
      allFiles(allFiles),
      cursorStatus(cursor != nullptr ? cursor->InitCheck() : -1) {
  // With no cursor the status is -1, so a status of 0 implies a cursor. Initialize(),
  // ButtonPress() and Wheel() count on that when they use the cursor after testing the status
  // alone.
  char* selected = nullptr;
  if (cursor != nullptr && cursor->GetSelectionName(selected) == 0 && selected != nullptr)
    std::snprintf(name, sizeof name, "%s", selected);
}

ImportFileStatusDialog::~ImportFileStatusDialog() {
  // Steps back out of the folder that ImportChoiceDialog::Accept() entered. The place is saved
  // only when that worked.
  if (cursor != nullptr && cursor->OpenParentDirectory() == 0) cursor->InitSave();
  if (ArchiverTask* task = Task()) {
    char empty[1] = "";
    task->DelFile(empty, 1);
  }
}

void ImportFileStatusDialog::AddFields() {
  format = new StaticField(0, 0, 0, "          ");
  AddField(format);
  AddField(new StaticField(1, 10, 0, "TRK:"));
  trackNumber = new StaticField(2, 14, 0, "  ");
  AddField(trackNumber);
  path = new ScrollingStaticField(3, 0, 1, 16, "", 0);
  AddField(path);
}

void ImportFileStatusDialog::Initialize() {
  FieldDialog::Initialize();
  CursorOff();
  if (cursorStatus != 0) {
    Printf("ImportFileStatusDialog dir err %d", cursorStatus);
    if (cursor != nullptr) cursor->DebugDump(0);
  } else {
    cursor->SelectFirstFile(1);
    UpdateSelectionName(-1);
  }
  theController->SetEditFlag(1);
  ShowTrack();
  // With all files chosen, the format step is laid on top at once. This list stays underneath, and
  // VIEW in the multiple format step comes back to it.
  if (allFiles != 0) NextStep();
}

int ImportFileStatusDialog::NextStep() {
  ArchiverTask* task = Task();
  int const rate = task->GetFileSampleRate();
  int const bits = task->GetFileBitsPerSample();
  // A -1 from either call means the listed files share no common value, so the user is told of
  // multiple formats. The task must exist here; Accept() tests it before calling.
  if (rate != -1 && bits != -1)
    Push(new ImportDetectFormatDialog(rate, bits, PopLevels() + 1));
  else
    Push(new ImportMultipleFormatDialog(PopLevels() + 1));
  return Continue();
}

// Refreshes name from the cursor, and with it everything shown. This name is also the key for
// looking up, adding and deleting in the task, so it must be refreshed after each move of the
// cursor.
void ImportFileStatusDialog::UpdateSelectionName(int shift) {
  if (cursor == nullptr) return;
  char* selected = nullptr;
  cursor->GetSelectionName(selected);
  std::snprintf(name, sizeof name, "%s", selected != nullptr ? selected : "");
  if (FileSystem::IsSCSI(cursor->DeviceID()))
    if (CFileManagementData* entry = cursor->GetCurrentFileListEntry()) {
      char const* source = entry->SrcPath();
      // On SCSI drives the last part of the source path replaces the listed name, so "A/B/T01.wav"
      // becomes "T01.wav". A path without a slash is taken whole.
      char const* slash = source != nullptr ? std::strrchr(source, '/') : nullptr;
      if (source != nullptr)
        std::snprintf(name, sizeof name, "%s", slash != nullptr ? slash + 1 : source);
    }
  char* folder = nullptr;
  if (cursor->GetCurrentRelativeDirPath(folder) != 0) folder = nullptr;
  ArchiverTask* task = Task();
  CImportFileData info;
  int const rc =
      task != nullptr && name[0] != 0 ? task->CheckFile(name, &info, 0, 0, 0, false) : -1;
  char text[24];
  // A bad rate or bit depth still shows the format, since the header was read and only its values
  // are out of range. Any other error leaves nothing useful to show.
  if (rc != 0 && rc != ERR_BAD_SAMPLE_RATE && rc != ERR_BAD_BIT_DEPTH)
    std::snprintf(text, sizeof text, "???FORMAT ");
  else
    Import_PcmText(text, sizeof text, info.SampleRate(), info.BitsPerSample());
  format->Label(text);
  std::string line = folder != nullptr ? folder : "";
  if (!line.empty()) line += "/";
  int const start = static_cast<int>(line.size());
  line += name;
  // A shift of -1 scrolls past the folder to the file name: with "Takes/T01.wav" the view starts
  // at 6. Other values keep the current scroll position, so moving through files does not jump.
  path->Label(line.c_str(), shift == -1 ? start : path->ShiftX());
  format->Show();
  path->Show();
  ShowTrack();
}

bool ImportFileStatusDialog::Listed(int* track) {
  ArchiverTask* task = Task();
  int t = -1;
  bool const in = task != nullptr && name[0] != 0 && task->LookupFile(name, &t, nullptr) != nullptr;
  // The caller's track is written even when the file is not listed, and is then -1 unless the
  // lookup changed it.
  if (track != nullptr) *track = t;
  return in;
}

void ImportFileStatusDialog::ShowTrack() {
  int track = -1;
  char text[16];
  if (Listed(&track))
    std::snprintf(text, sizeof text, "%02d", track + 1);
  else
    std::snprintf(text, sizeof text, "  ");
  trackNumber->Label(text);
  trackNumber->Show();
}

// Returns 0 when the file may be added. A missing task or empty name fails without a message,
// while a failed check shows one, so callers need not report it again.
int ImportFileStatusDialog::OKtoAdd() {
  ArchiverTask* task = Task();
  if (task == nullptr || name[0] == 0) return ERR_FILE_NOT_FOUND;
  CImportFileData info;
  int const rc = task->CheckFile(name, &info, 0, 0, 0, false);
  if (rc != 0) {
    Printf("Import: can't select %s : %s", name, ErrorText(rc));
    Modal("WAV HEADER ERROR", "CANT IMPORT FILE");
  }
  return rc;
}

int ImportFileStatusDialog::AddOn(int track) {
  if (OKtoAdd() != 0) return 1;
  // AddFile() takes the track by pointer, so it works on a copy. A track of -1 asks it to choose
  // one.
  int t = track;
  int const rc = Task()->AddFile(name, &t, 0, 0, 0);
  if (rc != 0) {
    Printf("Import: can't select %s : %s: CAN'T ADD FILE", name, ErrorText(rc));
    Printf("ErrorCode = %04xH [%s]", static_cast<unsigned>(rc), ErrorText(rc));
    Modal("FILE IMPORT ERR", " CAN'T ADD FILE");
    return rc;
  }
  ShowTrack();
  return 0;
}

void ImportFileStatusDialog::Remove() {
  if (Task() != nullptr && name[0] != 0) Task()->DelFile(name, 0);
  ShowTrack();
}

int ImportFileStatusDialog::ButtonPress(unsigned code) {
  // When the folder could not be entered there is nothing to move through, so any key leaves the
  // dialog. This also keeps a null cursor away from the cases below.
  if (cursorStatus != 0) return Cancel();
  switch (code) {
    case Buttons::UP:
      if (cursor->SelectPrevFile(1) != 0) Modal("TOP OF DIRECTORY", "PRESS ANY BUTTON");
      UpdateSelectionName(0);
      return FieldDialog::ButtonPress(code);
    case Buttons::DOWN:
      if (cursor->SelectNextFile(1, false) != 0) Modal("END OF DIRECTORY", "PRESS ANY BUTTON");
      UpdateSelectionName(0);
      return FieldDialog::ButtonPress(code);
    case 86:  // MARK IN
    case Buttons::PLUS:
      if (!Listed()) AddOn(-1);
      break;
    case 87:  // MARK OUT
    case Buttons::MINUS: Remove(); break;
    case Buttons::SPACE:
      if (Listed())
        Remove();
      else
        AddOn(-1);
      break;
    default:
      if (Buttons::IsTrack(code)) {
        // Track keys count from 1 and tracks from 0, so code 5 means track 4. Pressing the track
        // the file already has removes it; another track moves it there.
        int const wanted = static_cast<int>(code) - 1;
        int track = -1;
        if (Listed(&track) && track == wanted) {
          // The check comes before the removal, so a file that fails it is not taken off its
          // present track.
          Remove();
        } else if (OKtoAdd() == 0) {
          if (Listed()) Remove();
          int t = wanted;
          int const rc = Task()->AddFile(name, &t, 0, 0, 0);
          if (rc != 0) {
            Printf("ErrorCode = %04xH [%s]", static_cast<unsigned>(rc), ErrorText(rc));
            Modal("FILE IMPORT ERR", " CAN'T ADD FILE");
          }
          ShowTrack();
        }
        return Continue();
      }
      break;
  }
  // A key with a character jumps to the next file that begins with it.
  int const c = Buttons::ToAscii(code);
  // ENTER and CANCEL are kept out, so that they reach the base class without moving the selection
  // first.
  if (c != 0 && code != Buttons::ENTER && code != Buttons::CANCEL) {
    cursor->SelectNextFile(static_cast<char>(c), 1);
    UpdateSelectionName(-1);
  }
  return FieldDialog::ButtonPress(code);
}

int ImportFileStatusDialog::Wheel(int movement, unsigned counter) {
  if (cursorStatus != 0 || movement == 0) return FieldDialog::Wheel(movement, counter);
  // Turning up goes to the previous file, as UP does, but the ends of the folder are passed over
  // without a message.
  if (movement > 0)
    cursor->SelectPrevFile(1);
  else
    cursor->SelectNextFile(1, false);
  UpdateSelectionName(0);
  return Continue();
}

int ImportFileStatusDialog::Accept() {
  char* folder = nullptr;
  if (cursor == nullptr || cursor->GetCurrentRelativeDirPath(folder) != 0) folder = nullptr;
  Printf("ImportFileStatusDialog::Accept()  Selected:%s   CurrentRelativeDir:%s\n", name,
         folder != nullptr ? folder : "");
  ArchiverTask* task = Task();
  if (task == nullptr) return Continue();
  // With nothing marked, accepting takes the file on display. The second count then tells whether
  // that worked.
  if (task->CountFiles(-1) == 0 && cursorStatus == 0) AddOn(-1);
  if (task->CountFiles(-1) == 0) {
    Modal(" NO VALID FILES ", "PRESS ANY BUTTON");
    return Continue();
  }
  return NextStep();
}

// ---- format steps -----------------------------------------------------------------------

ImportDetectFormatDialog::ImportDetectFormatDialog(long rate, int bits, int popLevels)
    : SelectionDialog(popLevels, 0, 0), rate(rate), bits(bits) {
  char pcm[40];
  Import_PcmText(pcm, sizeof pcm, rate, bits);
  // REFORMAT is value 0 and ACCEPT is value 1. The PCM text has nine characters at most for listed
  // rates, which with " FORMAT" fills 16.
  std::snprintf(text, sizeof text, "%s FORMAT\n&REFORMAT  &ACCEPT", pcm);
}

int ImportDetectFormatDialog::Accept() {
  if (Value() == 0) {
    if (FtpRefusal(this)) return Continue();
    Push(new ImportSampleRateDialog(rate, PopLevels() + 1));
    return Continue();
  }
  char const* cant = Clip() ? "CANT CREATE CLIP" : "CANT CREATE PROJ";
  char line[40];
  if (Import_RateIndex(rate) < 0) {
    Printf("Import can't select %3.3f KHz file(s)", static_cast<double>(rate) / 1000);
    std::snprintf(line, sizeof line, "  AT %-3.3f KHz", static_cast<double>(rate) / 1000);
    Modal(cant, line);
    return Continue();
  }
  if (ClipRateRefused(rate)) return Continue();
  // Target and source are now the same, so ImportDialog counts the plain data length. If the bit
  // check below refuses, the rate just set does no harm: each way to ImportDialog sets it again.
  Task()->SetTargetSampleRate(static_cast<int>(rate));
  if (bits != 16 && bits != 24) {
    Printf("Import: can't select %d bit file(s)", bits);
    std::snprintf(line, sizeof line, "IN %d BIT FORMAT", bits);
    Modal(cant, line);
    return Continue();
  }
  if (ClipBitsRefused(bits)) return Continue();
  Task()->SetTargetBitsPerSample(bits);
  Push(new ImportDialog("IMPORT:", PopLevels() + 1));
  return Continue();
}

char* ImportMultipleFormatDialog::FormatString() {
  static char text[] = "MULTIPLE FORMATS\n&REFORMAT    &VIEW";
  return text;
}

int ImportMultipleFormatDialog::Accept() {
  if (Value() == 1) return Previous();
  if (FtpRefusal(this)) return Continue();
  // The rate -1 says there is no common source rate, and the next step then offers the whole
  // table.
  Push(new ImportSampleRateDialog(-1, PopLevels() + 1));
  return Continue();
}

void ImportSampleRateDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SAMPLE RATE:"));
  AddField(new StaticField(2, 0, 1, "          KHz"));
  options.clear();
  count = 0;
  int chosen = 0;
  int projectIndex = Import_RateIndex(CurrentSong()->SampleRate());
  // Position 4 is 48000, the preselection when the song's rate is not in the table.
  if (projectIndex < 0) projectIndex = 4;
  for (int i = 0; i < kRateCount; i++) {
    long const a = kRates[i];
    // Offers only rates within a factor of 12 of the source, up or down. For 8000 the limit is
    // 96000, so 32000 to 96000 are listed and 128000 and above are left out.
    bool const near = rate == -1 || (a < rate ? 12 * a >= rate : 12 * rate >= a);
    if (!near) continue;
    if (i == projectIndex) chosen = count;
    // The field counts only the offered rates, so each position is mapped back to its place in
    // kRates. Accept() needs this map whenever some rates were skipped.
    indexes[count++] = i;
    options += "&";
    options += kRateTexts[i];
  }
  value = new ValueField(1, 2, 1, 7, options.c_str(), chosen, 1);
  AddField(value);
}

int ImportSampleRateDialog::Accept() {
  int const i = value->Value();
  long const chosen = i >= 0 && i < count ? kRates[indexes[i]] : CurrentSong()->SampleRate();
  if (ClipRateRefused(chosen)) return Continue();
  Task()->SetTargetSampleRate(static_cast<int>(chosen));
  Push(new ImportAudioFormatDialog(PopLevels() + 1));
  return Continue();
}

int ImportAudioFormatDialog::AudioFormat() const { return CurrentSong()->AudioFormat(); }

// Only remembers the choice. The song's own format stays as it is, since this step sets the format
// of the imported files.
void ImportAudioFormatDialog::AudioFormat(int code) { chosen = code; }

int ImportAudioFormatDialog::Accept() {
  // The base hands the choice over through AudioFormat(int) and pops;
  // this step goes on instead.
  AudioFormatDialog::Accept();
  int const bits = chosen == 2 ? 24 : 16;
  if (ClipBitsRefused(bits)) return Continue();
  // Set before the quality step, because ImportDialog starts the import as soon as it is
  // initialized and asks for no target itself.
  Task()->SetTargetBitsPerSample(bits);
  Push(new ImportReformatQualityDialog(PopLevels() + 1));
  return Continue();
}

// The lambda captures nothing and builds the final step from the pop level it is given, so the
// shared quality dialog can lead into the import without knowing of it.
ImportReformatQualityDialog::ImportReformatQualityDialog(int popLevels)
    : ReformatQualityDialog([](int pop) -> Dialog* { return new ImportDialog("IMPORT:", pop); },
                            popLevels) {}
