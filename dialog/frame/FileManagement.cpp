// The file manager's common ground.
#include "dialog/frame/FileManagement.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "CDList.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "archiver/ArchiverTask.h"
#include "archiver/BackgroundReporter.h"
#include "archiver/ImportFileData.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "engine/QD6.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "platform/kernel/Errors.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace filemanager {

// Two places count as mounted audio: the engine's save volume with this id, or the engine's own
// answer. Negative ids are turned away first, so the -1 that DriveID gives without an explorer
// never matches.
bool IsMountedAudioVolume(int id) {
  if (theQD6 == nullptr || id < 0) return false;
  FileVolume* save = theQD6->SaveVolume();
  return (save != nullptr && save->VolumeID() == id) || theQD6->IsMountedAudioVolume(id) != 0;
}

// Answers 0 without a task manager, the code that OperationName prints as NONE.
int RunningOp() {
  return theBackgroundTaskManager != nullptr ? theBackgroundTaskManager->Operation() : 0;
}

// Zip (37) is not in this list; FollowedTaskKey adds it for screens that pass zipToo.
bool Cancellable(int op) {
  return op == 25 || op == 26 || op == 28 || op == 30 || op == 31 || op == 33 || op == 34 ||
         op == 36;
}

bool TaskLCDOn() { return theGrafix != nullptr && theGrafix->BackgroundTaskLCDOnFlag() != 0; }

// out needs room for at least the five bytes of the placeholder, which stays in it when there is
// no task manager. Callers here pass 16 bytes.
void TaskOpName(char* out) {
  std::strcpy(out, "????");
  if (theBackgroundTaskManager != nullptr) theBackgroundTaskManager->OpCode(out);
}

// The archive device is tried as a network drive, then as SCSI; the platform id counts only when
// the device is neither. Null means that no drive is chosen or its explorer is missing, and
// logMissing affects the log line alone, not the result.
MoDirExplorer* ChosenDriveCursor(bool logMissing) {
  if (theController == nullptr || theController->Prefs() == nullptr || theFileSystem == nullptr)
    return nullptr;
  int const device = theController->Prefs()->ArchiveDevice();
  int const platformId = theController->Prefs()->BeOSDevice();
  MoDirExplorer* cursor = nullptr;
  if (FileSystem::IsNetworkDrive(device)) {
    cursor = theFileSystem->NetExplr(0);
    if (cursor == nullptr && logMissing) RTXDebug::Printf("Can't find server");
  } else if (FileSystem::IsSCSI(device)) {
    cursor = theFileSystem->SCSIExplr(device);
    if (cursor == nullptr && logMissing) RTXDebug::Printf("Can't find SCSI device %x", device);
  } else if (platformId > 0) {
    cursor = theFileSystem->BootExplr(platformId);
    if (cursor == nullptr && logMissing) RTXDebug::Printf("Can't find BeOS device %x", platformId);
  }
  return cursor;
}

// True lets the step go on: no task is shown on the display, or the user agreed to cancel it. On
// false, *result holds what the step has to return; on true it is left untouched, so the caller
// must not read it.
bool CancelTaskFor(Dialog const* step, int messagePop, int* result) {
  if (!TaskLCDOn() || theBackgroundTaskManager == nullptr) return true;
  if (!Cancellable(theBackgroundTaskManager->Operation())) {
    *result = step->Message(" TASK RUNNING!  ", "   TRY LATER    ", messagePop);
    return false;
  }
  char name[16];
  TaskOpName(name);
  char line[32];
  std::snprintf(line, sizeof line, "%s IN PROGRESS", name);
  // Answer 1 is YES. With any other answer the task runs on and the step stays open.
  if (step->Confirm(line, "CANCEL?", 1, "NO", "YES") != 1) {
    *result = step->Continue();
    return false;
  }
  // The cancel is a request left in the shared status. Nothing here waits for the task to stop, so
  // code after this call cannot count on its having ended.
  BackgroundTaskManager::Status(BackgroundTaskManager::kCancelRequest);
  std::snprintf(line, sizeof line, " %s CANCELLED ", name);
  theDialogManager->PushDialog(new MessageDialog(line, "PRESS ANY BUTTON", 0));
  theDialogManager->ProcessDialog();
  return true;
}

// Builds the target folder twice: *folder with the drive letter, *bare without it. With letter H,
// relative path "/SONGS" and selection "TAKE1", *folder becomes "H:/SONGS/TAKE1". On a null return
// *host has been set, but both strings are as the caller left them. The controller and its
// preferences must exist.
MoDirExplorer* ChosenArchiveFolder(std::string* folder, std::string* bare, bool* host) {
  Prefs* prefs = theController->Prefs();
  int const device = prefs->ArchiveDevice();
  *host = !FileSystem::IsNetworkDrive(device) && !FileSystem::IsSCSI(device);
  MoDirExplorer* cursor = ChosenDriveCursor(true);
  if (cursor == nullptr) return nullptr;
  char* relative = nullptr;
  char* platformPath = nullptr;
  char* selected = nullptr;
  // A relative path that cannot be read counts as empty, so the folder falls back to the letter
  // and colon alone.
  if (cursor->GetCurrentRelativeDirPath(relative) != 0) relative = nullptr;
  // Host drives are written by the converter through platform paths,
  // which start at the root, not at the cursor's mount folder.
  if (!*host || cursor->GetCurrentDirPath(platformPath) != 0) platformPath = relative;
  cursor->GetSelectionName(selected);
  *folder = std::string(1, FileSystem::VolumeToLetter(device)) + ":" +
            (relative != nullptr ? relative : "");
  *bare = platformPath != nullptr ? platformPath : "";
  // An empty selection or "." adds nothing: the folder the cursor is in is then itself the target.
  if (selected != nullptr && selected[0] != 0 && std::strcmp(selected, ".") != 0) {
    *folder += std::string("/") + selected;
    *bare += std::string("/") + selected;
  }
  return cursor;
}

void StageDiscFolder(std::string* folder, std::string* bare, char const* stem, int attributes) {
  theFileSystem->RemoveFile((*folder + "/*.IMG").c_str());
  // Built before *folder changes, as the removal and creation below need the full path of the
  // subfolder.
  std::string const own = *folder + "/" + stem;
  if (theFileSystem->IsFile(own.c_str(), 0)) theFileSystem->RemoveDir(own.c_str(), 1, false);
  theFileSystem->CreateDir(own.c_str(), attributes, true);
  *folder = own;
  *bare += std::string("/") + stem;
}

// The image name is set before the event is queued, so it is in place whenever the burn starts.
// Clearing the write mode afterwards keeps FollowTask, which looks for mode 2, from queuing a
// second burn when this one completes.
void QueueDiscBurn(char const* stem, bool settle) {
  RTXSystem::SyncCommand();
  if (settle) RTXTask::Sleep(146);  // half a second
  theController->ImageName(stem);
  if (theBackgroundTaskManager != nullptr)
    theBackgroundTaskManager->QueueEvent(MorvuEvent(BackgroundTaskManager::kMakeAndBurnImage), 0);
  theController->ArchiveWriteMode(0);
}

// Null, empty, "." and "/" all mean that no real entry is selected. RestorePlace uses this to
// choose a line above the entries, and the file picker to show NO FILE FOUND.
bool IsTopName(char const* name) {
  return name == nullptr || name[0] == 0 || std::strcmp(name, ".") == 0 ||
         std::strcmp(name, "/") == 0;
}

}  // namespace filemanager

namespace {}  // namespace

// ---- the file-manager base ----------------------------------------------------------------

FileManagementDialog::FileManagementDialog(MoDirExplorer* explorer, int popLevels)
    : FieldDialog(popLevels, 0, 0), explorer(explorer) {}

// text must hold 10 bytes: both forms fill nine characters and the NUL. A count of 42 gives "   42
// FLS", and 120000 is capped to "99999 FLS" so that the width holds. A negative count stands for
// an unknown one.
void FileManagementDialog::CountString(char* text, int count) {
  if (count < 0)
    std::snprintf(text, 10, "    ? FLS");
  else
    std::snprintf(text, 10, "%5d FLS", count > 99999 ? 99999 : count);
}

// Names the operation passed in, where TaskOpName asks the manager about its own. ShowCopyLine
// chooses its layout by the length of this name, so a new name longer than four letters loses the
// drive letters there.
char const* FileManagementDialog::OperationName(int operation) {
  switch (operation) {
    case 0: return "NONE";
    case 25: return "COPY";
    case 26: return "MOVE";
    case 33: return "EXPORT";
    case 34: return "IMPORT";
    case 36: return "SAVE";
    case 37: return "ZIP";
    default: return "????";
  }
}

// Runs the message in a nested event loop, so the caller's next statement waits until it has been
// dismissed. A null line1 gets the usual prompt; without a dialog manager the message is dropped.
void FileManagementDialog::Tell(char const* line0, char const* line1) const {
  if (theDialogManager == nullptr) return;
  theDialogManager->PushDialog(
      new MessageDialog(line0, line1 != nullptr ? line1 : "PRESS ANY BUTTON", 0));
  theDialogManager->ProcessDialog();
}

// Unlike Tell, line1 is handed on as it is, with no default for null.
void FileManagementDialog::TellFor(char const* line0, char const* line1, int ticks) const {
  if (theDialogManager == nullptr) return;
  theDialogManager->PushDialog(new MessageTimeoutDialog(line0, line1, 0, ticks));
  theDialogManager->ProcessDialog();
}

// Collects the selection into read, selName and fullPath. On a SCSI drive, or on every drive with
// anyDrive, a list entry that has a source path overrides the path put together from the folder
// and name. read.longName then points into the caller's shown buffer, which must live as long as
// read is used.
FileManagementDialog::SelectionRead FileManagementDialog::ReadSelection(char*& selName,
                                                                        char* fullPath, size_t size,
                                                                        char* shown,
                                                                        bool anyDrive) {
  SelectionRead read;
  explorer->GetSelectionName(selName);
  explorer->GetSelectionLongName(read.longName);
  explorer->GetCurrentDirPath(read.dirPath);
  // The relative path shares the current path's buffer: the full path first.
  std::snprintf(fullPath, size, "%s:%s/%s", explorer->DeviceName(),
                read.dirPath != nullptr ? read.dirPath : "",
                read.longName != nullptr ? read.longName : "");
  char* relative = nullptr;
  read.hasFolder = explorer->GetCurrentRelativeDirPath(relative) == 0 && relative != nullptr;
  // Keeps the text itself in read.folder, since the explorer's buffer is reused by its path calls.
  if (relative != nullptr) read.folder = relative;
  read.entry = explorer->GetCurrentFileListEntry();
  if ((anyDrive || FileSystem::IsSCSI(DriveID())) && read.entry != nullptr &&
      read.entry->SrcPath() != nullptr) {
    std::snprintf(fullPath, size, "%s", read.entry->SrcPath());
    read.entry->GetValidEntry(shown, nullptr);
    read.longName = shown;
  }
  return read;
}

// True tells AddFields to stop, as the two rows now hold the failure text. The screen's own fields
// are then not created, which is why later code tests their pointers.
bool FileManagementDialog::AddMountFailure(int error) {
  if (error == 0) return false;
  AddField(new StaticField(0, 0, 0, "CANT MOUNT DRIVE"));
  AddField(new StaticField(1, 0, 1, "PRESS ANY BUTTON"));
  return true;
}

// A drive that holds mounted audio stays locked. The id check also covers a screen without an
// explorer, where DriveID is -1.
void FileManagementDialog::UnlockDrive() {
  int const id = DriveID();
  if (theFileSystem != nullptr && id >= 0 && !filemanager::IsMountedAudioVolume(id))
    theFileSystem->UnLock(id);
}

void FileManagementDialog::TellFreeSpace() {
  char drive[8];
  DrivePath(drive, sizeof drive);
  long long const free = theFileSystem->FreeBytes(drive);
  // A negative figure means that the free space is not known, so nothing is shown. The space
  // checks of the copy methods read it the same way.
  if (free < 0) return;
  char text[16];
  FileSystem::SizeString(text, free);
  char line[32];
  std::snprintf(line, sizeof line, " %s AVAILABLE", text);
  Tell(line, "PRESS ANY BUTTON");
}

// Puts count and size on one line, such as "   12 FLS/" followed by the size text. Confirm's
// answer is returned unchanged, and 1 is the one to go ahead on.
int FileManagementDialog::ConfirmCountSize(int count, long long size, int first) {
  char files[16];
  char bytes[16];
  CountString(files, count);
  FileSystem::SizeString(bytes, size);
  char question[40];
  std::snprintf(question, sizeof question, "%s/%s", files, bytes);
  return Confirm(question, "PROCEED?", first, "NO", "YES");
}

// Does not test whether the operation can be cancelled; the caller has to do that first, as
// FollowedTaskKey does. True means that the request has been posted and the user told.
bool FileManagementDialog::AskToCancelTask() {
  char name[16];
  filemanager::TaskOpName(name);
  char line[32];
  std::snprintf(line, sizeof line, "%s IN PROGRESS", name);
  if (Confirm(line, "CANCEL?", 1, "NO", "YES") != 1) return false;
  BackgroundTaskManager::Status(BackgroundTaskManager::kCancelRequest);
  std::snprintf(line, sizeof line, " %s CANCELLED ", name);
  Tell(line, "PRESS ANY BUTTON");
  return true;
}

bool FileManagementDialog::ReadSoundFormat(char* path, int* rate, int* bits) {
  CImportFileData info;
  // Starts as a failure, so an archiver that is missing or of another type is reported like a file
  // that cannot be read. *rate and *bits are written only on success.
  int checked = -1;
  {
    BlinkOpBlock busy(this, "    READING     ");
    if (auto* task = dynamic_cast<ArchiverTask*>(theArchiver))
      checked = task->CheckFile(path, &info, 0, 0, 0, false);
  }
  if (checked != 0) return false;
  *rate = info.SampleRate();
  *bits = info.BitsPerSample();
  return true;
}

// Finds the first entry of this kind that starts with the letter, in either case. The first entry
// is compared here, and SelectNextFile searches on only when it does not match: for 's', a first
// entry "Strings" is taken at once. When nothing matches, the root is selected.
bool FileManagementDialog::LetterFromRoot(char letter, int kind, bool openRoot) {
  if (openRoot)
    explorer->OpenRootDirectory();
  else
    explorer->OpenCurrentDirectory();
  bool found = false;
  if (explorer->SelectFirstFile(kind) == 0) {
    char* name = nullptr;
    explorer->GetSelectionName(name);
    // The casts matter for names with bytes above 127: toupper is undefined for negative values
    // other than EOF.
    found = name != nullptr && std::toupper(static_cast<unsigned char>(name[0])) ==
                                   std::toupper(static_cast<unsigned char>(letter));
    if (!found) found = explorer->SelectNextFile(letter, kind) == 0;
  }
  if (!found) explorer->SelectRootDirectory();
  return found;
}

// The lines run from the new-folder line at the top, through the root line, to the entries. The
// root line exists only in the mount folder; in deeper folders the new-folder line is directly
// above the first entry. *place changes only when kPlaceChanged is returned.
FileManagementDialog::Step FileManagementDialog::StepUp(int* place, int kind, bool allowRoot,
                                                        bool allowNewFolder, bool tell) {
  if (*place == kOnEntry) {
    if (explorer->SelectPrevFile(kind) == 0) return kMovedInFolder;
    bool const top = explorer->IsMountDir();
    if (allowRoot && top) {
      *place = kOnRoot;
      explorer->SelectRootDirectory();
      return kPlaceChanged;
    }
    // With allowRoot set, the mount folder has already returned above, so this test comes down to
    // !top. In the mount folder the new-folder line is reached by way of the root line or not at
    // all.
    if (allowNewFolder && (allowRoot || !top)) {
      *place = kOnNewFolder;
      return kPlaceChanged;
    }
  } else if (*place == kOnRoot && allowNewFolder) {
    *place = kOnNewFolder;
    return kPlaceChanged;
  }
  if (tell) Tell("TOP OF DIRECTORY", "PRESS ANY BUTTON");
  return kAtEnd;
}

// The reverse of StepUp, through the same order of lines. kAtEnd leaves *place as it was, so a
// failed step can be tried again from the same line.
FileManagementDialog::Step FileManagementDialog::StepDown(int* place, int kind, bool allowRoot,
                                                          bool tell, bool busyLine) {
  Step step = kPlaceChanged;
  if (*place == kOnEntry) {
    if (explorer->SelectNextFile(kind, false) == 0) return kMovedInFolder;
    step = kAtEnd;
  } else if (*place == kOnNewFolder) {
    // In the mount folder the root line comes next; elsewhere, or without allowRoot, the step goes
    // straight to the first entry.
    if (allowRoot && explorer->IsMountDir()) {
      *place = kOnRoot;
      explorer->SelectRootDirectory();
    } else if (explorer->SelectFirstFile(kind) == 0) {
      *place = kOnEntry;
    } else {
      step = kAtEnd;
    }
  } else {
    // The entries below the root line are inside the root folder, so it has to be opened before
    // one can be selected. Both branches do the same, one of them with a busy line.
    if (busyLine) {
      BlinkOpBlock busy(this, "    READING     ");
      explorer->OpenRootDirectory();
    } else {
      explorer->OpenRootDirectory();
    }
    if (explorer->SelectFirstFile(kind) == 0) {
      *place = kOnEntry;
    } else {
      // An empty root gives no entry to move to. Selecting the root again makes the explorer agree
      // with *place, which is still kOnRoot.
      explorer->SelectRootDirectory();
      step = kAtEnd;
    }
  }
  // A folder that could not be read is not shown as one that ended.
  if (step == kAtEnd && tell) {
    if (explorer->ReadFailed())
      Tell(" CAN'T OPEN DIR ", nullptr);
    else
      Tell("END OF DIRECTORY", "PRESS ANY BUTTON");
  }
  return step;
}

// True means a move to another entry of the same folder. A change of line and an end both give
// false, so the caller has to compare *place to tell them apart. With tell off, turning past an
// end shows no message.
bool FileManagementDialog::WheelStep(int* place, bool up, int kind, bool allowRoot,
                                     bool allowNewFolder, bool busyLine) {
  Step const step = up ? StepUp(place, kind, allowRoot, allowNewFolder, false)
                       : StepDown(place, kind, allowRoot, false, busyLine);
  return step == kMovedInFolder;
}

int FileManagementDialog::RestorePlace(FileVolume* volume, int kind, bool allowRoot) {
  char* name = nullptr;
  // The selection is read only after a successful restore. If the restore fails, or it gives no
  // name, the first entry of the kind is taken.
  if (explorer->InitRestore(volume) != 0 || explorer->GetSelectionName(name) != 0 ||
      name == nullptr || name[0] == 0)
    explorer->SelectFirstFile(kind);
  // Read again because the fallback may have moved the selection. A top name at this point means
  // that there is no entry to stand on, so the place is the root line or, without one, the
  // new-folder line.
  explorer->GetSelectionName(name);
  if (!filemanager::IsTopName(name)) return kOnEntry;
  if (!allowRoot) return kOnNewFolder;
  explorer->SelectRootDirectory();
  return kOnRoot;
}

// Enters the folder, tries to select one folder and one file in it, and goes back up. Both answers
// are false when it cannot be opened; that path returns early because there is no folder to leave
// again.
void FileManagementDialog::LookInside(bool root, bool* folders, bool* files) {
  int const opened = root ? explorer->OpenRootDirectory() : explorer->OpenCurrentDirectory();
  *folders = false;
  *files = false;
  if (opened != 0) return;
  *folders = explorer->SelectFirstFile(MoDirExplorer::kFolderKind) == 0;
  *files = explorer->SelectFirstFile(MoDirExplorer::kFileKind) == 0;
  // Goes back to the enclosing folder; when no parent can be opened, the root is selected instead.
  if (explorer->OpenParentDirectory() != 0) explorer->SelectRootDirectory();
}

// Gives -1 without an explorer, a value that UnlockDrive and IsMountedAudioVolume both turn away.
int FileManagementDialog::DriveID() const {
  return explorer != nullptr ? explorer->DeviceID() : -1;
}

// Keeps the first character of the device name: "HD" gives "H:". Without an explorer the result is
// ":" alone.
void FileManagementDialog::DrivePath(char* out, int size) const {
  char const* name = explorer != nullptr ? explorer->DeviceName() : "";
  std::snprintf(out, static_cast<size_t>(size), "%.1s:", name);
}

void FileManagementDialog::ShowCopyLine(char const* name) const {
  char line[40];
  // Both layouts are made for a row of 16 characters: "COPY FILES: A->B" just fits, and so does
  // "EXPORT FILES:   ", where a longer name leaves no room for the letters. The letters come from
  // the volumes that the copy methods stored, with '?' for a missing one.
  if (std::strlen(name) > 4) {
    std::snprintf(line, sizeof line, "%s FILES:   ", name);
  } else {
    char const from =
        sourceVolume != nullptr ? FileSystem::VolumeToLetter(sourceVolume->VolumeID()) : '?';
    char const to = destinationVolume != nullptr
                        ? FileSystem::VolumeToLetter(destinationVolume->VolumeID())
                        : '?';
    std::snprintf(line, sizeof line, "%s FILES: %c->%c", name, from, to);
  }
  WriteRow(0, line);
  // Row 1 is blanked for TaskProgress, which writes its working line there.
  WriteRow(1, "");
}

// Takes the file system's copy list through volume lookup, overwrite question, space check,
// removal of old files and queuing. The order matters: old files are deleted only once no refusal
// is left. Returning 0 means that the work was handed over, not that the files are copied;
// FollowTask or FollowFilesTask reports the end. A negative size is an unknown one and skips the
// space check.
int FileManagementDialog::CopyToWritableDisk(int operation, int count, long long size, int status) {
  FileSystem* const fs = theFileSystem;
  char const* name = OperationName(operation);
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  CDList<CFileManagementData>* const deletes = fs->FileDeleteList();
  sourceVolume = fs->GetEntrySrcVolume(copies);
  destinationVolume = fs->GetEntryDestVolume(copies);
  if (sourceVolume == nullptr || destinationVolume == nullptr) {
    Tell("CANT FIND VOLUME", "PRESS ANY BUTTON");
    return ERR_NO_VOLUME;
  }
  bool existing = false;
  // For a zip, existing stays false, so there is neither an overwrite question nor a deletion.
  if (operation != BackgroundTaskManager::kZip) {
    BlinkOpBlock busy(this, "    CHECKING    ");
    existing = fs->EntryCheck(*copies, *deletes) != 0;
  }
  if (existing) {
    // The overwrite frees what the old files take.
    long long const freed = fs->GetEntryTotalSize(deletes, BackgroundTaskManager::kDelete);
    // With 100 to copy, 30 freed and 60 available, 70 is compared with 60 and the message asks for
    // 10 more. If the old files are larger than the new, size drops below zero and the space test
    // lets it through, which is right because the copy then needs no extra room.
    if (size >= 0 && freed > 0) size -= freed;
    if (Confirm(count == 1 ? "OVERWRITE FILE?" : "OVERWRITE FILES?", 1, "NO", "YES") != 1)
      return ERR_USER_CANCELLED;
  }
  char drive[8];
  DrivePath(drive, sizeof drive);
  // The destination's own drive: the explorer shows where the copy goes,
  // except in an import, whose explorer stands on the source.
  long long const free = operation == BackgroundTaskManager::kImport
                             ? destinationVolume->FreeBytes()
                             : fs->FreeBytes(drive);
  if (size >= 0 && free >= 0 && size > free) {
    char text[16];
    FileSystem::SizeString(text, size - free);
    Printf("Can't copy files: %s more space required", text);
    char line[32];
    std::snprintf(line, sizeof line, "%s XTRA REQ'D", text);
    Tell("NOT ENOUGH SPACE", line);
    return ERR_DISK_FULL;
  }
  if (existing) {
    BlinkOpBlock busy(this, "  OVERWRITING   ");
    // The successor is fetched before the entry is unlinked and deleted, as e cannot be used after
    // that. Entries without a source path are just dropped, and the list ends up empty.
    for (CFileManagementData* e = deletes->peekHead(); e != nullptr;) {
      CFileManagementData* const next = deletes->next(e);
      if (e->SrcPath() != nullptr) {
        if (e->IsDirectory() != 0)
          fs->RemoveDir(e->SrcPath(), 1, false);
        else
          fs->RemoveFile(e->SrcPath());
      }
      deletes->remove(e);
      delete e;
      e = next;
    }
  }
  // Watched before it is queued, so that an early end is still seen.
  BackgroundTaskManager::Status(status);
  if (theBackgroundTaskManager != nullptr)
    theBackgroundTaskManager->QueueEvent(
        MorvuEvent(static_cast<uint32_t>(operation), 0, 0, 0, nullptr), 0);
  ShowCopyLine(name);
  return 0;
}

// Stages the files for a disc instead of writing to it: they are copied to Temp/Disk
// Images/imageName on the system drive, and the burn follows when FollowTask sees the copy
// complete. The disc's capacity, a copy into itself and the staging space are checked before the
// copy is queued.
int FileManagementDialog::CopyToBurnableDisk(int operation, int count, long long size,
                                             char const* imageName) {
  (void)count;
  FileSystem* const fs = theFileSystem;
  char const* name = OperationName(operation);
  char drive[8];
  DrivePath(drive, sizeof drive);
  long long const capacity = fs->FreeBytes(drive);
  // A nonzero expert flag skips this check of the disc's capacity alone; the check of the staging
  // space further down still applies.
  if (size >= 0 && capacity >= 0 && size > capacity && MORVU_expertFlag == 0) {
    char need[16];
    char room[16];
    FileSystem::SizeString(need, size);
    FileSystem::SizeString(room, capacity);
    char line0[32];
    char line1[32];
    std::snprintf(line0, sizeof line0, "CAN'T %s %s", name, need);
    std::snprintf(line1, sizeof line1, " TO %s DISK", room);
    Printf("%s%s", line0, line1);
    Tell(line0, line1);
    return ERR_DISK_FULL;
  }
  CDList<CFileManagementData>* const copies = fs->FileCopyList();
  sourceVolume = fs->GetEntrySrcVolume(copies);
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  char system[FileSystem::kPathSize] = {};
  fs->GetSystemPath(letter, root, system, "Temp");
  char path[3 * FileSystem::kPathSize];
  std::snprintf(path, sizeof path, "%s:%s/%s", letter, system, "Temp");
  // The destination is the volume that holds the staging folder, not the disc, so the letter that
  // ShowCopyLine prints after the arrow is that of the system drive.
  destinationVolume = fs->GetVolume(path, nullptr, true);
  if (sourceVolume == nullptr || destinationVolume == nullptr) {
    Tell("CANT FIND VOLUME", "PRESS ANY BUTTON");
    return ERR_NO_VOLUME;
  }
  // If Temp itself is in the copy list for this operation, the staging folder would lie within its
  // own source, so the copy is refused.
  if (CFileManagementData* e = fs->GetEntry(copies, path);
      e != nullptr && e->Operation() == operation) {
    Printf("Can't make image of 'System Files/Temp' folder within itself!");
    Tell(" RECURSIVE COPY ", "PRESS ANY BUTTON");
    return ERR_DUPLICATE_FILENAME;
  }
  char images[4 * FileSystem::kPathSize];
  std::snprintf(images, sizeof images, "%s/%s", path, "Disk Images");
  // Every image starts from an empty folder.
  if (fs->IsFile(images, 0x10)) fs->RemoveDir(images, 1, false);
  long long const free = fs->FreeBytes(images);
  // Asks for twice the size, for the staged files and for an image made of them. For 700 with 1000
  // free, the need is 1400 and the message asks for 400 more.
  if (size >= 0 && free >= 0 && 2 * size > free) {
    char need[16];
    FileSystem::SizeString(need, 2 * size - free);
    char volumeName[8] = {};
    // Cut to seven characters, so that " X:", the name and " FULL" take at most 15.
    std::snprintf(volumeName, sizeof volumeName, "%.7s",
                  fs->GetSystemDeviceVolName() != nullptr ? fs->GetSystemDeviceVolName() : "");
    char const systemLetter = FileSystem::VolumeToLetter(fs->GetSystemDeviceID());
    char line0[32];
    char line1[32];
    std::snprintf(line0, sizeof line0, " %c:%s FULL", systemLetter, volumeName);
    std::snprintf(line1, sizeof line1, "%s XTRA REQ'D", need);
    Printf("%c:%s FULL %s", systemLetter, volumeName, line1);
    Tell(line0, line1);
    return ERR_DISK_FULL;
  }
  fs->CreateDir(images, 0, true);
  char staged[5 * FileSystem::kPathSize];
  std::snprintf(staged, sizeof staged, "%s/%s", images, imageName != nullptr ? imageName : "");
  char folder[FileSystem::kPathSize];
  std::snprintf(folder, sizeof folder, "%.250s", staged);
  // The entries have to carry their new destination before the event is queued below.
  fs->SetEntryDestPath(copies, folder);
  fs->CreateDir(staged, 0, true);
  BackgroundTaskManager::Status(BackgroundTaskManager::kWatched);
  if (theBackgroundTaskManager != nullptr)
    theBackgroundTaskManager->QueueEvent(
        MorvuEvent(static_cast<uint32_t>(operation), 0, 0, 0, nullptr), 0);
  // Write mode 2 is what makes FollowTask go on to the burn. Without it, the end of the copy would
  // be reported as COMPLETE and no disc would be written. The image name is kept for that second
  // stage.
  if (theController != nullptr) {
    theController->ArchiveWriteMode(2);
    theController->ImageName(imageName);
  }
  ShowCopyLine(name);
  return 0;
}

// Looks for a data set in up to three places: where the cursor stands, in the single folder inside
// the selected one (for levels above 1), and in the parent. On a hit the cursor climbs levels
// folders from the place of the hit; otherwise it is put back and the result is false.
bool FileManagementDialog::BackOutOfBackups(int levels) {
  if (explorer == nullptr) return false;
  // Saves the starting place, which the InitRestore at the end returns to when no data set is
  // found.
  explorer->InitSave();
  auto isDataSet = [this] {
    char nameText[MoDirExplorer::kTextSize] = {};
    char extensionText[MoDirExplorer::kTextSize] = {};
    char* name = nameText;
    char* extension = extensionText;
    return explorer->GetDataSetFileName(name, extension) == 0;
  };
  // Saving again after the climb makes the new folder the one that a later restore returns to,
  // rather than the place inside the backup.
  auto up = [this](int n) {
    for (int i = 0; i < n; i++) explorer->OpenParentDirectory();
    explorer->InitSave();
    Printf("backed out of backup directory");
    return true;
  };
  if (isDataSet()) return up(levels);
  if (levels > 1) {
    if (explorer->OpenCurrentDirectory() == 0) {
      // Passes only when there is exactly one subfolder: a first folder is found and a next one is
      // not. With two or more, the contents are not taken for a backup.
      if (explorer->SelectFirstFile(MoDirExplorer::kFolderKind) == 0 &&
          explorer->SelectNextFile(MoDirExplorer::kFolderKind, false) != 0 && isDataSet())
        return up(levels);
      // Undoes the look inside, so that the last test starts from the original folder.
      explorer->OpenParentDirectory();
    }
  }
  // The cursor has already gone up one folder here, so with levels 1 a hit leaves it two folders
  // above the start.
  if (explorer->OpenParentDirectory() == 0 && isDataSet()) return up(levels);
  explorer->InitRestore(explorer->Volume());
  return false;
}

// ---- following a queued task ----------------------------------------------------------------

bool FileManagementDialog::FollowedTaskKey(unsigned code, bool zipToo, int* result) {
  // False leaves the key to the screen. True means that the running task used it up and that
  // *result is what to return.
  if (!filemanager::TaskLCDOn()) return false;
  int const status = BackgroundTaskManager::Status();
  // A failed task no longer holds the keys: the display flag and the status are cleared and the
  // key goes on to the screen.
  if (status == BackgroundTaskManager::kFailed) {
    if (theGrafix != nullptr) theGrafix->BackgroundTaskLCDOnFlag(0);
    BackgroundTaskManager::Status(0);
    return false;
  }
  if (status != BackgroundTaskManager::kWatched) return false;
  *result = Continue();
  // While the task is watched, keys other than CANCEL do nothing. CANCEL does nothing either when
  // the operation cannot be cancelled.
  if (code != Buttons::CANCEL || theBackgroundTaskManager == nullptr) return true;
  int const op = theBackgroundTaskManager->Operation();
  bool const cancellable = filemanager::Cancellable(op) || (zipToo && op == 37);
  if (!cancellable) return true;
  if (AskToCancelTask()) {
    *result = Cancel();
    return true;
  }
  // The user chose to let the task run, so the copy line is written again in place of the
  // question.
  char name[16];
  filemanager::TaskOpName(name);
  ShowCopyLine(name);
  return true;
}

// line0 and line1 must each hold 24 bytes. line1 starts as the usual prompt, and cases with more
// to say replace it. multiFile selects the wording for a whole list of files.
void FileManagementDialog::TaskErrorLines(int error, bool multiFile, char* line0, char* line1) {
  char name[16];
  filemanager::TaskOpName(name);
  std::snprintf(line1, 24, "PRESS ANY BUTTON");
  switch (error) {
    case ERR_SCSI_CHECK_CONDITION:
      std::snprintf(line0, 24, "SCSI ERROR ID=%02x", SCSI::LastSenseID());
      std::snprintf(line1, 24, "K=%01xH C=%02xH Q=%02xH", SCSI::LastSenseKey(),
                    SCSI::LastSenseCode(), SCSI::LastSenseQualifier());
      break;
    case ERR_NO_VOLUME:
      std::snprintf(line0, 24, multiFile ? "CANT FIND VOLUME" : " DISK NOT FOUND");
      break;
    case ERR_DIR_NOT_FOUND:
      // Cutting the name to six letters keeps the row at 16 characters, as in "CANT EXPORT FILE".
      std::snprintf(line0, 24, "CANT %.6s FILE", name);
      std::snprintf(line1, 24, "FOLDER NOT FOUND");
      break;
    case ERR_USER_CANCELLED:
      if (multiFile) {
        // The ending shrinks as the name grows, to keep within 16 characters: six letters with
        // CANCELLED, seven with CANCEL'D and eight with CANCL'D each come to exactly 16.
        size_t const n = std::strlen(name);
        std::snprintf(line0, 24,
                      n <= 6   ? "%s CANCELLED"
                      : n == 7 ? "%s CANCEL'D"
                               : "%s CANCL'D",
                      name);
      } else {
        std::snprintf(line0, 24, "CANT %.6s FILE", name);
      }
      break;
    case ERR_DISK_FULL:
      std::snprintf(line0, 24, multiFile ? "NOT ENOUGH SPACE" : "  DISK IS FULL  ");
      break;
    case ERR_DUPLICATE_FILENAME:
      std::snprintf(line0, 24, "CANT %.6s FILE", name);
      std::snprintf(line1, 24, " DUPLICATE NAME ");
      break;
    default: std::snprintf(line0, 24, "CANT %.6s FILE", name); break;
  }
}

// Uses the single-file wording. The display flag is cleared after the message, so the task still
// counts as shown while the user reads it.
void FileManagementDialog::TellTaskFailed(int error) {
  char name[16];
  filemanager::TaskOpName(name);
  char line0[24];
  char line1[24];
  TaskErrorLines(error, false, line0, line1);
  Printf("%s FAILED: %s %s", name, line0, line1);
  Tell(line0, line1);
  if (theGrafix != nullptr) theGrafix->BackgroundTaskLCDOnFlag(0);
}

// Polled while a queued task runs. False means keep polling, with the progress row redrawn if the
// task is still watched; true means that the screen should return *result.
bool FileManagementDialog::FollowTask(int* blinkState, int* blinkCount, bool browser, int* result) {
  // A negative DVD status for a host-connected drive ends the screen at once: back to the previous
  // dialog if there is one, otherwise cancelled.
  if (DVD_status < 0 && FileSystem::IsHostConnectedDVD(DriveID())) {
    *result = PrevDialog() != nullptr ? Previous() : Cancel();
    return true;
  }
  int const status = BackgroundTaskManager::Status();
  if (filemanager::TaskLCDOn() && status == BackgroundTaskManager::kWatched) {
    TaskProgress(blinkState, blinkCount, browser);
    return false;
  }
  if (status != BackgroundTaskManager::kCompleted || theBackgroundTaskManager == nullptr)
    return false;
  // The error is read before it is cleared. Resetting the status makes sure that this completion
  // is handled once and not again at the next poll.
  int const error = theBackgroundTaskManager->Error();
  BackgroundTaskManager::Status(0);
  theBackgroundTaskManager->Error(0);
  char name[16];
  filemanager::TaskOpName(name);
  if (error != 0) {
    TellTaskFailed(error);
    *result = Complete();
    return true;
  }
  // Mode 2 was set by CopyToBurnableDisk. It is put back to 0 once the burn is queued, so that the
  // end of the burn reaches the COMPLETE message instead of starting another.
  if (theController != nullptr && theController->ArchiveWriteMode() == 2) {
    // A copy staged for a blank disc: the image is made and burnt next.
    theBackgroundTaskManager->QueueEvent(
        MorvuEvent(BackgroundTaskManager::kMakeAndBurnImage, 0, 0, 0, nullptr), 0);
    theController->ArchiveWriteMode(0);
    if (!browser)
      if (MoDirExplorer* boot = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID()))
        boot->InitClear();
    *result = Complete();
    return true;
  }
  if (theGrafix != nullptr) theGrafix->BackgroundTaskLCDOnFlag(0);
  char line[32];
  std::snprintf(line, sizeof line, " %s COMPLETE ", name);
  Printf("%s", line);
  *result = Message(line, "PRESS ANY BUTTON", browser ? 1 : 0);
  return true;
}

// The variant of FollowTask for a list of files: it words errors for several files, turns the
// cursor off while the task runs and has no burn stage after the copy.
bool FileManagementDialog::FollowFilesTask(int* blinkState, int* blinkCount, int* result) {
  if (DVD_status < 0 && FileSystem::IsHostConnectedDVD(DriveID())) {
    *result = PrevDialog() != nullptr ? Previous() : Cancel();
    return true;
  }
  int const status = BackgroundTaskManager::Status();
  if (filemanager::TaskLCDOn() && status == BackgroundTaskManager::kWatched) {
    CursorOff();
    TaskProgress(blinkState, blinkCount, true);
    return false;
  }
  if (status != BackgroundTaskManager::kCompleted || theBackgroundTaskManager == nullptr)
    return false;
  int const error = theBackgroundTaskManager->Error();
  char name[16];
  filemanager::TaskOpName(name);
  BackgroundTaskManager::Status(0);
  theBackgroundTaskManager->Error(0);
  // Cleared before either message, so the task no longer counts as shown while the user reads the
  // outcome.
  if (theGrafix != nullptr) theGrafix->BackgroundTaskLCDOnFlag(0);
  if (error != 0) {
    char line0[24];
    char line1[24];
    TaskErrorLines(error, true, line0, line1);
    Printf("%s failed: %s %s", name, line0, line1);
    Tell(line0, line1);
    *result = Complete();
    return true;
  }
  char line[32];
  std::snprintf(line, sizeof line, "%s COMPLETE", name);
  Printf("%s", line);
  *result = Message(line, "PRESS ANY BUTTON", 1);
  return true;
}

void FileManagementDialog::TaskProgress(int* blinkState, int* blinkCount, bool plusWhenSet) {
  // Redraws on one call in six: a drawing call sets the count to 5, and the next five only count
  // it down to 0.
  if (*blinkCount > 0) {
    (*blinkCount)--;
    return;
  }
  *blinkCount = 5;
  char mark;
  // The caller keeps *blinkState between calls, as 0 or 1. From 0 a '+' is shown and 1 is left
  // behind; from 1 a blank is shown and 0 is left.
  if (plusWhenSet) {
    *blinkState ^= 1;
    mark = *blinkState != 0 ? '+' : ' ';
  } else {
    mark = *blinkState == 0 ? '+' : ' ';
    *blinkState ^= 1;
  }
  char line[40];
  std::snprintf(line, sizeof line, "%c   WORKING    %c", mark, mark);
  int const op = theBackgroundTaskManager != nullptr ? theBackgroundTaskManager->Operation() : 0;
  if (op == 9) WriteRow(0, "  MAKING IMAGE  ");
  if (op == 10) WriteRow(0, " BURNING CD/DVD ");
  if ((op == 25 || op == 26 || op == 28 || op == 36) && theBackgroundTaskManager != nullptr &&
      theBackgroundTaskManager->Reporter() != nullptr) {
    BackgroundReporter* r = theBackgroundTaskManager->Reporter();
    // Shows the file being worked on, hence the + 1: 4 done of 12 reads "    5 OF 12   " between
    // the marks. Once all are done the plain WORKING line stays, so the number never passes the
    // total.
    if (r->TotalProcessedFiles() < r->TotalFiles())
      std::snprintf(line, sizeof line, "%c%5d OF %-5d%c", mark, r->TotalProcessedFiles() + 1,
                    r->TotalFiles(), mark);
  }
  WriteRow(1, line);
}

// ---- the single-file picker ----------------------------------------------------------------

SelectFileDialog::SelectFileDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                   int popLevels)
    : FileManagementDialog(explorer, popLevels), fileList(list) {
  // Without an explorer dirErr is -1, which the rest of the class treats like a failed mount. A
  // dirErr of 0 therefore also means that explorer is not null.
  dirErr = explorer != nullptr ? explorer->InitCheck() : -1;
  if (explorer != nullptr) {
    explorer->GetSelectionName(selName);
    explorer->GetSelectionLongName(longName);
    explorer->GetCurrentDirPath(dirPath);
  }
}

void SelectFileDialog::AddFields() {
  if (AddMountFailure(dirErr)) return;
  nameField = AddNameRow("SELECT FILE:");
}

// The shift of -1 makes the first display start at the file name; later updates pass on the
// field's current shift.
void SelectFileDialog::Initialize() {
  FileManagementDialog::Initialize();
  CursorOff();
  if (dirErr == 0) explorer->InitSave();
  UpdateSelectionName(-1);
}

// Redraws with the field's present shift, so a name the user has scrolled stays where it was.
void SelectFileDialog::Refresh() {
  FileManagementDialog::Refresh();
  UpdateSelectionName(nameField != nullptr ? nameField->ShiftX() : -1);
}

// Shows folder and name as one scrolling text. For folder "SONGS/LIVE" and file "TAKE1.WAV" the
// prefix is 11, so a shift of -1 starts the row at "TAKE1.WAV" and the folder can be reached by
// scrolling left.
void SelectFileDialog::UpdateSelectionName(int shift) {
  if (dirErr != 0 || explorer == nullptr || nameField == nullptr) return;
  SelectionRead const read = ReadSelection(selName, fullPath, sizeof fullPath, shownName, true);
  longName = read.longName;
  dirPath = read.dirPath;
  if (selName == nullptr || !read.hasFolder) return;
  char const* relative = read.folder.c_str();
  char line[1024];
  std::snprintf(line, sizeof line, "%s%s", relative, relative[0] != 0 ? "/" : "");
  // Measured on the text already cut to the buffer, so at least one byte is left for the name and
  // its NUL.
  int const prefix = static_cast<int>(std::strlen(line));
  std::snprintf(line + prefix, sizeof line - static_cast<size_t>(prefix), "%s",
                filemanager::IsTopName(selName) ? "NO FILE FOUND"
                                                : (longName != nullptr ? longName : selName));
  nameField->Label(line, shift == -1 ? prefix : shift);
  nameField->ShowUTF8();
}

int SelectFileDialog::ButtonPress(unsigned code) {
  int const shift = nameField != nullptr ? nameField->ShiftX() : -1;
  // LEFT and RIGHT go to the base class without the label being set again first.
  if (code != Buttons::LEFT && code != Buttons::RIGHT) UpdateSelectionName(shift);
  // After a failed mount every key closes the screen, as its prompt says.
  if (dirErr != 0) return Cancel();
  if (Buttons::IsAlphaNum(code)) {
    // A letter or digit moves on to the next matching entry, or leaves the selection alone if
    // there is none. The key ends here, while UP and DOWN are also passed to the base class.
    if (explorer->SelectNextFile(static_cast<char>(Buttons::ToAscii(code)),
                                 MoDirExplorer::kAnyKind) == 0)
      UpdateSelectionName(shift);
    return Continue();
  }
  if (code == Buttons::UP) {
    if (explorer->SelectPrevFile(MoDirExplorer::kAnyKind) == 0) UpdateSelectionName(shift);
  } else if (code == Buttons::DOWN) {
    if (explorer->SelectNextFile(MoDirExplorer::kAnyKind, false) == 0) UpdateSelectionName(shift);
  }
  return FieldDialog::ButtonPress(code);
}

// One event moves one entry, however large the movement: 3 goes to the previous entry, just as 1
// does. The label is rewritten only if the selection moved.
int SelectFileDialog::Wheel(int movement, unsigned counter) {
  if (dirErr == 0 && explorer != nullptr && movement != 0) {
    int const shift = nameField != nullptr ? nameField->ShiftX() : -1;
    int const moved = movement > 0 ? explorer->SelectPrevFile(MoDirExplorer::kAnyKind)
                                   : explorer->SelectNextFile(MoDirExplorer::kAnyKind, false);
    if (moved == 0) UpdateSelectionName(shift);
  }
  return FieldDialog::Wheel(movement, counter);
}

// ---- the folder name -------------------------------------------------------------------------

namespace {
// A writable array with static lifetime, because LongNameDialog takes its title as char* and a
// string literal does not convert to that.
char newFolderPrompt[] = "NEW FOLDER:";
}

CreateDirDialog::CreateDirDialog(MoDirExplorer* explorer, char* name, int size, int selectType,
                                 int* created, int popLevels)
    : LongNameDialog(newFolderPrompt, name, size, created, popLevels, 0, 0),
      explorer(explorer),
      selectType(selectType) {}

// On ENTER the folder is created first, and only then does the base class get the key and accept
// the name. Each refusal returns Continue, so the user can correct the text and try again.
int CreateDirDialog::ButtonPress(unsigned code) {
  if (code != Buttons::ENTER) return LongNameDialog::ButtonPress(code);
  // Stays empty if field 1 is not a scrolling text field, which is then refused as a blank name.
  // Longer text is cut to 255 characters.
  char text[256] = {};
  if (auto* field = dynamic_cast<ScrollingTextField*>(Field(1)))
    std::snprintf(text, sizeof text, "%s", field->Text());
  FileSystem::StripBlanks(text, static_cast<int>(std::strlen(text)));
  auto tell = [](char const* line0, char const* line1) {
    theDialogManager->PushDialog(new MessageDialog(line0, line1, 0));
    theDialogManager->ProcessDialog();
  };
  if (text[0] == 0) {
    Printf("Can't create blank folder");
    tell("  FOLDER NAME   ", " CAN'T BE BLANK ");
    return Continue();
  }
  // Stops at the first forbidden character and names it in the message.
  for (char const* c = text; *c != 0; c++) {
    if (!FileSystem::IsValidChar(*c)) {
      Printf("Can't use '%c' in folder name", *c);
      char line[24];
      std::snprintf(line, sizeof line, "CANT CONTAIN '%c'", *c);
      tell("  FOLDER NAME   ", line);
      return Continue();
    }
  }
  // The starting value makes a missing explorer end in the general error message below.
  int status = B_BAD_VALUE;
  if (explorer != nullptr) {
    BlinkOpBlock busy(this, "    CREATING    ");
    status = explorer->CreateDirectory(text, selectType);
  }
  // A duplicate gets its own message, since another name may well succeed.
  if (status == B_FILE_EXISTS) {
    Printf("Folder [%s] already on file", text);
    tell(" ERROR CREATING ", "DUPLICATE FOLDER");
    return Continue();
  }
  if (status != 0) {
    Printf("Error %x creating folder: %s", static_cast<unsigned>(status), text);
    tell(" ERROR CREATING ", "   NEW FOLDER   ");
    return Continue();
  }
  return LongNameDialog::ButtonPress(code);
}
