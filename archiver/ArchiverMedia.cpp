// Before an archive operation writes or reads: the save volume's working
// folders, the archive folder of a disk-like medium, the check of the
// medium for the operation, the room on it, and unloading and ejecting.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "archiver/ArchiverTask.h"
#include "archiver/ArchiverSettings.h"
#include "control/inc/Controller.h"
#include "Drivers/storage/Storage.h"
#include "engine/QD6.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/records/ExplorerWalk.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "archiver/ArchiverShared.h"

namespace {

using namespace archiver;

}  // namespace

// A null path is stored as an empty string, and snprintf cuts a longer path to the size of
// archiveFolderPath, so the field is a terminated string whatever comes in.
void ArchiverTask::ArchiveFolderPath(char const* path) {
  std::snprintf(archiveFolderPath, sizeof archiveFolderPath, "%s", path != nullptr ? path : "");
}

// ---- working folders -------------------------------------------------------------------

void ArchiverTask::InitDirs() {
  if (theQD6 != nullptr && theQD6->SaveVolume() != nullptr) {
    FileVolume* volume = theQD6->SaveVolume();
    // With two or more cards the device number picks the save volume: device 5 with cardCount 2
    // gives volume 1. If that volume is null, the volume QD6 reports as its save volume is kept.
    if (cardCount >= 2 && !NoDevice())
      if (FileVolume* card = theQD6->Volume(Archiver::Device() % cardCount)) volume = card;
    SaveVolume(volume);
  }
  FileVolume* const save = SaveVolume();
  // The folder pointers are cleared before the mount test, so the early return below can't leave
  // pointers that belong to an earlier save volume.
  dummyEntry = nullptr;
  backupDir = projectDir = catalogDir = nullptr;
  if (save == nullptr || !save->IsMounted()) {
    Printf("AAAAAA! NO SAVE VOLUME!");
    return;
  }
  // FormatAndBackup and FormatAndExport later hand this cluster size to FormatTape, so a new
  // medium is formatted with the size of the save volume.
  bytesPerCluster = save->BytesPerCluster();
  samplesPerCluster = save->SamplesPerCluster();
  Printf("***Archiver using cluster size %xH bytes (%xH samples)",
         static_cast<unsigned>(bytesPerCluster), static_cast<unsigned>(samplesPerCluster));
  int const id = save->VolumeID();
  if (theQD6 != nullptr) {
    projectDir = theQD6->ProjectDir(id);
    catalogDir = theQD6->RestoreDir(id);
    backupDir = theQD6->BackupDir(id);
  }
  if (catalogDir == nullptr) Printf("AAAAAA! NO CATALOG DIR!");
  if (backupDir == nullptr) {
    Printf("AAAAAA! NO BACKUP DIR!");
  } else {
    // DUMMY is looked up only when the backup folder exists. Without that folder dummyEntry stays
    // null and the combined check below reports it as well.
    dummyEntry = save->FindFile("\\BACKUP\\DUMMY", 0);
    if (dummyEntry == nullptr) Printf("AAAAAA! NO DUMMY ENTRY!");
  }
  if (projectDir == nullptr || backupDir == nullptr || catalogDir == nullptr ||
      dummyEntry == nullptr)
    AssertFailedLine("projectDir && backupDir && catalogDir && dummyEntry", "archiver/archmedia",
                     __LINE__, 0);
}

// Copies the place selected in an explorer into archiveFolderPath and archiveFolderName. Which
// explorer is asked depends on the device: network, SCSI, or host drive, tested in that order. It
// does nothing unless diskBackupFlag is set.
void ArchiverTask::SetArchiveDir() {
  if (diskBackupFlag == 0) return;
  int const id = Archiver::Device();
  MoDirExplorer* explorer = nullptr;
  if (theFileSystem != nullptr) {
    if (FileSystem::IsNetworkDrive(id)) {
      explorer = theFileSystem->NetExplr(0);
      if (explorer == nullptr) Printf("Can't find server");
    } else if (FileSystem::IsSCSI(id)) {
      explorer = theFileSystem->SCSIExplr(id);
      if (explorer == nullptr) Printf("Can't find SCSI device %X", static_cast<unsigned>(id));
    } else if (BeOSDevice() < 1) {
      Printf("Can't find explorer");
    } else {
      explorer = theFileSystem->BootExplr(BeOSDevice());
      if (explorer == nullptr)
        Printf("Can't find BeOS device %x", static_cast<unsigned>(BeOSDevice()));
    }
  }
  // No field has been changed up to here, so when no explorer is found the earlier folder path,
  // name, explorer and directory stay in force.
  if (explorer == nullptr) return;
  // Read as one step: another task may move the explorer meanwhile.
  RTXSemaphoreBlock walk(explorerwalk::WalkLock(explorer));
  char* path = nullptr;
  // Host drives are written through platform paths, which start at the
  // root, not at the cursor's mount folder.
  bool const host = !FileSystem::IsSCSI(id) && !FileSystem::IsNetworkDrive(id);
  int const got =
      host ? explorer->GetCurrentDirPath(path) : explorer->GetCurrentRelativeDirPath(path);
  if (got == 0 && path != nullptr)
    ArchiveFolderPath(path);
  else
    ArchiveFolderPath("");
  char* name = nullptr;
  explorer->GetSelectionName(name);
  // A selection of "." is stored as an empty name, the same as no selection. CheckSize relies on
  // this: an empty archiveFolderName is its sign that the root directory is selected, where
  // spilling to another medium is allowed.
  std::snprintf(archiveFolderName, sizeof archiveFolderName, "%s",
                name != nullptr && std::strcmp(name, ".") != 0 ? name : "");
  archiveExplorer = explorer;
  // A medium on our bus is also pointed at the folder: an HFS volume opens
  // bare names in its current folder, any other keeps the folder's
  // directory.
  archiveDirectory = nullptr;
  // archiveDirectory is already null at this point, so a host or network drive, or a volume that
  // isn't mounted, goes on without a directory from an earlier medium.
  if (!FileSystem::IsSCSI(id) || archiveVolume == nullptr || !archiveVolume->IsMounted()) return;
  if (FileSystem::VolFileSysType(id) == 2) {
    archiveVolume->ChangeDir(archiveFolderPath);
    return;
  }
  DirMatch match;
  if (archiveVolume->InitFindFirst(&match, Format("%s/*.*", archiveFolderPath).c_str(), 0) == 0)
    archiveDirectory = match.Dir();
  archiveVolume->DeInitFindFirst(&match);
}

// ---- the medium's format on a disk -----------------------------------------------------

int ArchiverTask::DiskFormat() {
  // Sorts the medium by the first test that fits: host drive, UDF, blank or unmountable, HFS, a
  // !TAPE marker file, an AUDIO entry, then FAT32. The order matters, because one disk can pass
  // several of these tests.
  int const id = Archiver::Device();
  if (!FileSystem::IsSCSI(id)) {
    // Only backup and export refuse a host-connected DVD here. The other modes go on and treat it
    // as a host disk.
    if ((Mode() == kBackup || Mode() == kExport) && FileSystem::IsHostConnectedDVD(id)) {
      Printf("Unwritable disk detected");
      return kUnknownFormat;
    }
    tapeNumber = 0;
    Printf("OS disk detected");
    return kHostDisk;
  }
  // UDF is recognised from the file system type alone, before any attempt to mount the volume.
  if (FileSystem::VolFileSysType(id) == 4) {
    Printf("UDF disk detected");
    return kUDFDisk;
  }
  if (archiveVolume == nullptr && theFileSystem != nullptr)
    archiveVolume = theFileSystem->Volume(id);
  if (archiveVolume == nullptr) {
    Printf("[%s] Can't mount disk", ErrorText(ERR_NO_VOLUME));
    return kUnknownFormat;
  }
  // The write-verify setting is kept and put back around Mount, so it has the same value
  // afterwards whatever mounting does to it.
  int const verify = FILESCSI_writeVerifyFlag;
  int const status = archiveVolume->IsMounted() ? 0 : archiveVolume->Mount(0);
  FILESCSI_writeVerifyFlag = verify;
  // This status isn't treated as a plain mount failure. Without a volume name the disk counts as
  // blank, which CheckMediumForWriting offers to format with no overwrite prompt; with a name it
  // counts as an unknown format.
  if (status == ERR_INVALID_PARTITION) {
    char name[64] = {};
    if (FileSystem::IsHostConnectedDVD(id)) FileSystem::GetHostConnectedDVDVolName(name);
    if (name[0] == 0) {
      Printf("[%s] BLANK DISK ASSUMED", ErrorText(status));
      return kBlank;
    }
    Printf("Unknown format '%s' disk detected", name);
    return kUnknownFormat;
  }
  if (status != 0 || !archiveVolume->IsMounted()) {
    Printf("[%s] Can't mount disk", ErrorText(status != 0 ? status : ERR_NO_VOLUME));
    return kUnknownFormat;
  }
  if (FileSystem::VolFileSysType(id) == 2) {
    Printf("Mac HFS disk detected");
    return kHFSDisk;
  }
  DirMatch match;
  bool found = false;
  char shortName[16] = {};
  if (archiveVolume->InitFindFirst(&match, "\\!TAPE.*", 0) == 0) {
    if (match.FindFirst(0) != nullptr) {
      match.GetFileName(shortName, nullptr);
      found = true;
    }
    archiveVolume->DeInitFindFirst(&match);
  }
  if (found) {
    // The number comes from the marker's extension: "!TAPE.007" gives tapeNumber 7. If the
    // extension doesn't start with a number, tapeNumber stays -1 and the disk goes on to the tests
    // below.
    tapeNumber = -1;
    setBackupTime = 0;
    int number = 0;
    if (std::sscanf(shortName, "!TAPE.%d", &number) == 1) {
      tapeNumber = number;
      Printf("BACKUP disk #%03d detected [ID=%08xH]", tapeNumber,
             static_cast<unsigned>(setBackupTime));
      return kArchiveMedium;
    }
  }
  // Tested after the marker file, so a disk that holds both a numbered !TAPE file and AUDIO is an
  // archive medium, not an audio disk.
  if (archiveVolume->IsFile("\\AUDIO", 0)) {
    Printf("AUDIO disk detected");
    return kAudioDisk;
  }
  int const kind = FileSystem::VolFileSysType(id);
  if (kind == 0 || kind == 1) {
    Printf("FAT32 disk detected");
    return kFAT32Disk;
  }
  // The alignment test only chooses the wording; both cases return kUnknownFormat.
  Printf(archiveVolume->IsRFSAligned() ? "UNKNOWN (not an archive) DISK FORMAT"
                                       : "UNKNOWN (wrong cluster size?) DISK FORMAT");
  return kUnknownFormat;
}

// ---- the check of the medium -----------------------------------------------------------

void ArchiverTask::CheckTape() {
  // A medium that can't be locked isn't examined at all. Eject(2) releases it and, on a removable
  // SCSI device, waits for the next one.
  if (LockTape() != 0) {
    Eject(2);
    return;
  }
  int const id = Archiver::Device();
  int const m = Mode();
  // Only the writing modes insist on rewritable media; restore, import, delete and recover go past
  // this test. An empty drive is tested first so that it gets its own message rather than the one
  // for a wrong media type.
  if (FileSystem::IsSCSI(id) && (m == kBackup || m == kExport) &&
      FileSystem::IsHostConnectedDVD(id) && theFileSystem != nullptr) {
    if (theFileSystem->IsEmpty(id)) {
      Eject(2);
      Message(" DRIVE IS EMPTY\n INSERT DVD-RAM");
      return;
    }
    if (!theFileSystem->IsDVD_RAM(id) && !theFileSystem->IsBD_RE(id)) {
      Eject(2);
      Message("WRONG MEDIA TYPE\n INSERT DVD-RAM");
      return;
    }
  }
  if (tapeType == kTravan) {
    tapeBlocksTotal = 7800000;
    if (travanFlag != 0)
      Printf("CheapBack: CartridgeCount=%08xH", static_cast<unsigned>(tapeBlocksTotal));
  }
  // The mode branches below decide by mediaFormat and ArchiveFormat, so GetFormat has to run
  // before any of them.
  State(kChecking);
  GetFormat();
  int const backupMode = BackupMode();
  int const format = ArchiveFormat();
  bool const layoutFormat = format >= 3 && format <= 6;
  switch (m) {
    case kBackup:
    case kExport: return CheckMediumForWriting(id, backupMode, format, layoutFormat);
    case kRestore: return CheckMediumForRestore(id);
    // Import goes straight to confirmation, with no test of the format or catalogue here.
    case kImport: State(kConfirming); return;
    case kDelete:
    case kRecover: return CheckMediumForDiscard(m);
    default: return;
  }
}

// Backup and export: a medium to write on, or one to format first.
void ArchiverTask::CheckMediumForWriting(int id, int backupMode, int format, bool layoutFormat) {
  // Three pairs are used: (1, 0) formats a blank medium without an overwrite prompt, (1, 1)
  // formats one that may hold data and asks first, and (0, 0) writes to the medium as it is.
  auto confirm = [&](int formatFirst, int prompt) {
    formatFirstFlag = formatFirst;
    overwritePrompt = prompt;
    State(kConfirming);
  };
  // The catalogue is emptied before reading and again after a failed read, so sets from another
  // medium or from half a catalogue never remain in it.
  auto readOrClear = [&]() {
    catalog.Reset();
    int const status = ReadCatalog();
    if (status != 0) catalog.Reset();
    return status;
  };
  if (FileSystem::IsSCSI(id)) {
    if (mediaFormat == kBlank) return confirm(1, 0);
    bool reformat = false;
    // A format outside these four isn't rejected: it sets reformat, which ends in a prompt to
    // overwrite the medium.
    if (mediaFormat != kArchiveMedium && mediaFormat != kAudioDisk && mediaFormat != kHFSDisk &&
        mediaFormat != kFAT32Disk) {
      Printf("Backing up/exporting to format %x not supported", static_cast<unsigned>(mediaFormat));
      reformat = true;
    }
    if (!reformat && diskBackupFlag != 0 && layoutFormat) {
      if (mediaFormat == kHFSDisk) {
        Printf("Backing up to HFS on our bus not supported");
        reformat = true;
      } else if (archiveVolume != nullptr && SaveVolume() != nullptr &&
                 archiveVolume->BytesPerCluster() != SaveVolume()->BytesPerCluster()) {
        unsigned long const a = archiveVolume->BytesPerCluster(),
                            s = SaveVolume()->BytesPerCluster();
        // Format 3 needs equal cluster sizes. The other layout formats accept a medium whose
        // cluster divides the save volume's: 32K under 64K passes, since 65536 % 32768 is 0, while
        // 64K under 32K leaves 32768 and means reformatting. Testing a for 0 first avoids a
        // division by zero.
        if (format == 3) {
          Printf("backup disk cluster size %dK differs from audio disk cluster size %dK",
                 static_cast<int>(a / 1024), static_cast<int>(s / 1024));
          reformat = true;
        } else if (a == 0 || s % a != 0) {
          Printf("archive disk cluster size %dK differs from audio disk cluster size %dK",
                 static_cast<int>(a / 1024), static_cast<int>(s / 1024));
          reformat = true;
        }
      }
    }
    if (reformat) return confirm(1, 1);
    SetArchiveDir();
    if (WriteMode() == 0 && layoutFormat && (tapeChangeCount > 0 || backupMode == 0)) {
      catalog.Reset();
      int const status = ReadCatalog();
      // On a follow-up medium this status means the disk or tape already belongs to the running
      // backup. With tapeChangeCount 2, finding number 1 means the medium just used was put back,
      // and number 0 an earlier one. Either is refused, because formatting it would destroy part
      // of this backup.
      if (status == ERR_DUPLICATE_FILENAME && tapeChangeCount > 0) {
        char const* kind = diskBackupFlag != 0 ? "DISK" : "TAPE";
        if (tapeNumber == tapeChangeCount - 1) {
          Printf("Rejecting same %s #%03d", kind, tapeNumber);
          Message("CAN'T OVERWRITE\nTHE SAME TAPE!");
        } else {
          Printf("Rejecting earlier %s #%03d", kind, tapeNumber);
          Message("CAN'T OVERWRITE\nEARLIER TAPE!");
        }
        Eject(2);
        catalog.Reset();
        return;
      }
      if (status != 0) {
        catalog.Reset();
        return;
      }
    }
    // Each medium after the first is formatted, even when the backup began by adding to an
    // existing catalogue. The catalogue is emptied because its sets are about to be overwritten.
    if (backupMode == 1 || tapeChangeCount > 0) {
      catalog.Reset();
      return confirm(1, 1);
    }
    // Adding to the medium: the new set takes the next free number and nothing is formatted.
    dataSetNumber = nextSetNumber;
    return confirm(0, 0);
  }
  // A drive off the bus must have been sorted as kHostDisk. DiskFormat gives kUnknownFormat for a
  // host-connected DVD in the writing modes, so that case is aborted here.
  if (mediaFormat != kHostDisk) {
    Printf("invalid format %d detectod on OS drive %X:", mediaFormat, static_cast<unsigned>(id));
    DoAbort();
    Message("INVALID DISK FMT");
    return;
  }
  if (WriteMode() == 0 && layoutFormat) {
    if (readOrClear() != 0) return;
    dataSetNumber = nextSetNumber;
  }
  // A host disk is never offered for formatting, whatever the backup mode is.
  return confirm(0, 0);
}

// Restore: a medium whose catalogue holds the sets, on a disk of the right
// cluster size.
void ArchiverTask::CheckMediumForRestore(int id) {
  // A medium refused for the operation: said so, ejected, the next awaited.
  auto reject = [&](char const* why, char const* message) {
    Printf("%s", why);
    if (message != nullptr) Message("%s", TranslateText(message));
    Eject(2);
  };
  if (FileSystem::IsSCSI(id) && diskBackupFlag != 0) {
    if (mediaFormat == kHFSDisk || mediaFormat == kUDFDisk) {
      return reject("Restoring from HFS or UDF on our bus not supported",
                    " CAN'T RESTORE\n INVALID FORMAT");
    }
    if (mediaFormat == kBlank) {
      return reject("Can't restore from blank disk", " CAN'T RESTORE\nFROM BLANK DISK");
    }
    if (archiveVolume != nullptr && SaveVolume() != nullptr &&
        archiveVolume->BytesPerCluster() != SaveVolume()->BytesPerCluster()) {
      unsigned long const a = archiveVolume->BytesPerCluster(), s = SaveVolume()->BytesPerCluster();
      bool reject = false;
      // A native BWAV save volume accepts a medium whose cluster size divides its own, as when
      // writing. For any other save volume each difference in size is a refusal, and the size of
      // 98304 bytes only selects a different message.
      if (SaveVolume()->IsNativeBWAV()) {
        if (a == 0 || s % a != 0) {
          Printf("archive disk cluster size %dK differs from audio disk cluster size %dK",
                 static_cast<int>(a / 1024), static_cast<int>(s / 1024));
          Message(" CAN'T RESTORE:\nNON BWAV AUDIO");
          reject = true;
        }
      } else {
        Printf("backup disk cluster size %dK differs from audio disk cluster size %dK",
               static_cast<int>(a / 1024), static_cast<int>(s / 1024));
        if (a == 98304)
          Message(" CAN'T RESTORE:\n  BWAV AUDIO");
        else
          Message(" CAN'T RESTORE\n FROM %dK DISK", static_cast<int>(a / 1024));
        reject = true;
      }
      // Within this block reject is the local flag, not the lambda above. The messages have
      // already been given, so only the ejecting is left.
      if (reject) {
        Eject(2);
        return;
      }
    }
  }
  switch (mediaFormat) {
    case kBlank: return reject("Rejecting blank media", " TAPE IS BLANK");
    case kOldTape:
      // wantedTape is -1 until a particular follow-up medium is awaited. An old-format tape is
      // therefore accepted only as the first medium, never in the middle of a restore.
      if (wantedTape != -1) return reject("Rejecting OLD format restore", nullptr);
      catalog.Reset();
      ReadOldCatalog();
      return;
    case kUDFDisk: return reject("Rejecting UDF format restore", "INVALID TAPE FMT");
    case kArchiveMedium:
    case kHostDisk:
    case kAudioDisk:
    case kHFSDisk:
    case kFAT32Disk: break;
    default: return reject("Rejecting unknown format restore", "INVALID TAPE FMT");
  }
  catalog.Reset();
  if (rescueFlag != 0) {
    backupTime = setBackupTime;
    if (!FillRescueCatalog()) {
      Printf("Can't create hack data set");
      Eject(0);
      return;
    }
  } else {
    int const status = ReadCatalog();
    // A catalogue that reads without error but holds no sets is treated like one that can't be
    // read.
    if (status != 0 || catalog.SetCount() == 0) {
      catalog.Reset();
      Unload(1);
      ErrorCode(ERR_END_OF_FILE);
      Message("NO BACKUPS FOUND");
      State(kConfirming);
      return;
    }
    if (wantedTape != -1 && tapeNumber != wantedTape) {
      char const* kind = diskBackupFlag != 0 ? "DISK" : "TAPE";
      Printf("Expecting %s #%03d, but found #%03d", kind, wantedTape, tapeNumber);
      // With the expert flag set, a wrong number is only printed and the restore goes on with this
      // medium.
      if (MORVU_expertFlag == 0) {
        catalog.Reset();
        Eject(2);
        return;
      }
    }
    // restoreSelection 0 means the whole medium is to be restored, so the room is measured for all
    // of its sets before anything is written.
    if (restoreSelection == 0 && !RoomForEverySet()) {
      Printf("Not enough space");
      catalog.Reset();
      Unload(1);
      Message("NOT ENOUGH SPACE");
      return;
    }
  }
  // The first medium goes to confirmation. A follow-up medium continues the running restore
  // without asking again.
  if (wantedTape == -1) {
    State(kConfirming);
    return;
  }
  if (rescueFlag != 0) {
    // The number of a rescue medium was never compared, so it is simply taken to be the one
    // awaited.
    tapeNumber = wantedTape;
    setBackupTime = backupTime;
    DoSet();
    return;
  }
  Printf("Detected %s #%03d", diskBackupFlag != 0 ? "DISK" : "TAPE", tapeNumber);
  if (ProjectNumber() == 0)
    State(kSet);
  else
    DoSet();
  return;
}

// Discard and salvage: a medium with a catalogue.
void ArchiverTask::CheckMediumForDiscard(int m) {
  // A medium refused for the operation: said so, ejected, the next awaited.
  auto reject = [&](char const* why, char const* message) {
    Printf("%s", why);
    if (message != nullptr) Message("%s", TranslateText(message));
    Eject(2);
  };
  switch (mediaFormat) {
    case kBlank: return reject("Rejecting blank media", " TAPE IS BLANK");
    case kArchiveMedium:
    case kHostDisk:
    case kHFSDisk:
    case kFAT32Disk: {
      backupTime = setBackupTime;
      catalog.Reset();
      int const status = ReadCatalog();
      // An empty catalogue ends recovery here with a message, while delete unloads the medium and
      // still goes on to confirmation.
      if (status != 0 || catalog.SetCount() == 0) {
        catalog.Reset();
        ErrorCode(ERR_END_OF_FILE);
        if (m == kDelete) {
          Unload(1);
          Message("NO BACKUPS FOUND");
        } else {
          Message("NONE TO RECOVER");
          return;
        }
      }
      State(kConfirming);
      return;
    }
    case kUDFDisk: return reject("UDF disk is not valid", "INVALID TAPE FMT");
    // An audio disk is refused here, although CheckMediumForRestore accepts one.
    case kAudioDisk: return reject("Audio disk is not valid", "AUDIO DISK FOUND");
    default: return reject("Rejecting unknown format disk", "INVALID TAPE FMT");
  }
}

// Builds a catalogue without reading the medium. Each slot gets a selected set with tracks 1 to
// 24, and every project in it is given time 1 so that none looks unused. Returns false if memory
// runs out or AddSet refuses a set; CheckMediumForRestore then ejects the medium.
bool ArchiverTask::FillRescueCatalog() {
  for (int i = 0; i < TapeCatalog::kMaxSets; i++) {
    auto* set = new (std::nothrow)::DataSet;
    if (set == nullptr) return false;
    set->Name("RECOVERY SET");
    set->SelectedFlag(1);
    set->StartTape(tapeNumber);
    set->TapeNumber(static_cast<unsigned long>(tapeNumber));
    set->BackupTime(1);
    set->BlockCount(1);
    set->BackupFormat(3);
    set->TapeStatus(1);
    set->FirstTrack(1);
    set->LastTrack(24);
    // Only the first set carries the given start block; the others start at 0.
    set->StartBlock(i == 0 ? restoreStartBlock : 0);
    for (int n = 1; n <= ProjectArray::kLastProject; n++)
      if (Project* p = set->Projects()->GetProject(n)) p->Time(1);
    if (catalog.AddSet(set, i, nullptr) < 0) return false;
  }
  return true;
}

// Selects every set for the length of one IsSpaceAvailable call, then puts the flags back by
// index. The number and order of the sets must therefore stay the same between the two loops.
bool ArchiverTask::RoomForEverySet() {
  // Everything on the medium is to come back, whatever the catalogue read
  // selected: the room is counted for every set, the selection kept.
  std::vector<int> kept;
  for (int i = 0; i < catalog.SetCount(); i++) {
    ::DataSet* set = catalog.DataSet(i);
    kept.push_back(set->SelectedFlag());
    if (set->SelectedFlag() == 0) set->SelectedFlag(1);
  }
  bool const room = IsSpaceAvailable(nullptr, nullptr, nullptr);
  for (int i = 0; i < catalog.SetCount(); i++)
    catalog.DataSet(i)->SelectedFlag(kept[static_cast<size_t>(i)]);
  return room;
}

// ---- starting a backup --------------------------------------------------------------

bool ArchiverTask::MediumRefused() {
  // A result of true means that the medium has already been ejected and the message given, so
  // callers only have to return.
  int const id = Archiver::Device();
  if (FileSystem::IsHostConnectedDVD(id) && theFileSystem != nullptr) {
    if (theFileSystem->IsEmpty(id)) {
      Eject(2);
      Message(" DRIVE IS EMPTY\n INSERT DVD-RAM");
      return true;
    }
    if (!theFileSystem->IsDVD_RAM(id) && !theFileSystem->IsBD_RE(id)) {
      Eject(2);
      Message("WRONG MEDIA TYPE\n INSERT DVD-RAM");
      return true;
    }
  }
  if (FileSystem::IsSCSI(id) && SCSI::IsTapeWriteProtected(static_cast<unsigned>(id)) != 0) {
    Eject(2);
    Printf("Write Protected");
    Message("WRITE PROTECTED");
    return true;
  }
  return false;
}

void ArchiverTask::FormatAndBackup() {
  if (MediumRefused() || Stopping()) return;
  // Media are numbered from 0 by the count of changes. The backup time is taken only with the
  // first medium, so the later ones are created with the same ID.
  tapeNumber = tapeChangeCount;
  if (tapeChangeCount == 0) {
    backupTime = static_cast<uint32_t>(dataSet->BackupTime());
    setBackupTime = backupTime;
    dataSetNumber = 0;
  }
  Printf("Creating %s #%03d [ID=%08xH]", diskBackupFlag != 0 ? "DISK" : "TAPE", tapeNumber,
         static_cast<unsigned>(backupTime));
  int const format = FolderFormat();
  int const status =
      FormatTape(static_cast<int>(bytesPerCluster), format == 4 ? kFAT32Disk : kArchiveMedium);
  if (status != 0) {
    Eject(2);
    return;
  }
  // A dataEnd of 0 marks a fresh medium: for folder format 3 on the bus, StartBackup then writes a
  // start header instead of searching for the end of the data.
  dataEnd = 0;
  catalogStart = 0;
  continuedFlag = 0;
  emptyMedium = true;
  StartBackup();
}

// Brings the medium to the point where set files can be written: refusal tests, catalogue limit,
// partition, end of data, then room. Both new and continued media pass through here, so after
// FormatAndBackup the refusal tests run a second time.
void ArchiverTask::StartBackup() {
  if (MediumRefused()) return;
  // The limit is the highest number of sets allowed: in folder format 3, a catalogue that already
  // holds 99 sets takes no more, while one with 98 takes one more.
  int const limit = FolderFormat() == 3 ? 99 : 999;
  if (catalog.SetCount() >= limit) {
    Eject(2);
    Message("  TAPE IS FULL");
    Printf("Catalog already contains %d datasets", catalog.SetCount());
    return;
  }
  if (!Stopping() && SelectPartition(0, 0) != 0) {
    Eject(2);
    return;
  }
  if (Stopping()) return;
  State(kBackingUpFiles);
  if (FileSystem::IsSCSI(Archiver::Device()) && FolderFormat() == 3) {
    int status = 0;
    // With data present, the real end is looked up and replaces the stored value. On a fresh
    // medium the header and end mark are written first and dataEnd is set to 4.
    if (dataEnd != 0) {
      Status("FINDINGDATAEND");
      unsigned long end = 0;
      status = SpaceEOD(&end);
      dataEnd = static_cast<uint32_t>(end);
    } else {
      status = WriteStartHeader();
      if (status == 0) status = MarkEOD();
      dataEnd = 4;
    }
    if (status != 0 || Stopping()) {
      Eject(0);
      return;
    }
  }
  // The set files written besides the audio count as done but were never
  // marked: past the marked total nothing is left, not a wrapped count.
  unsigned long const total = totalBlockCount > blocksDone ? totalBlockCount - blocksDone : 0;
  reporter.Reset();
  reporter.TotalBlocks(total);
  Printf("Total: %08x blocks marked vs %08x available", static_cast<unsigned>(total),
         static_cast<unsigned>(TapeBlocksLeft()));
  // Only a disk is measured against the remaining blocks. A tape is turned away on continuedFlag
  // alone, as its last set already ran on to another tape.
  if (diskBackupFlag != 0) {
    if (CheckSize(total) != 0) return;
  } else if (continuedFlag != 0) {
    Eject(2);
    Message("TAPE IS ALREADY\nFULL. HIT A KEY");
    return;
  }
  tapePosition = dataEnd;
  if (ArchiveFormat() == 6) UseFileNameTemplate();
}

void ArchiverTask::UseFileNameTemplate() {
  Prefs* const prefs = ThePrefs();
  if (prefs == nullptr) return;
  if (prefs->FileNameOption() == 1) {
    char const* const name = prefs->FileNameTemplate();
    // Without the controller's task nobody would answer its command.
    int const status = theController->ID() >= 0 ? theController->LoadFileNameTemplate(name)
                                                : theController->DoLoadFileNameTemplate(name);
    if (status != 0) {
      Printf("Can't load File Name Template %s rc %d [%s]", name, status, ErrorText(status));
      // A template that can't be loaded switches the preference back to 0. The test below is
      // separate rather than an else, so it sees the change and prints the format used instead.
      prefs->FileNameOption(0);
    } else {
      Printf("Use File Name Template %s", name);
    }
  }
  if (prefs->FileNameOption() == 0) Printf("Use File Name Format %d", prefs->FileNameFormat());
}

// ---- starting an export ----------------------------------------------------------------

void ArchiverTask::FormatAndExport() {
  if (MediumRefused() || Stopping()) return;
  int const format = ArchiveFormat();
  tapeNumber = tapeChangeCount;
  if (tapeChangeCount == 0) {
    // Formats 5 and 6 take their time from the data set, as FormatAndBackup does. Other exports
    // take the current clock time and don't touch dataSet here.
    setBackupTime = format == 5 || format == 6
                        ? static_cast<uint32_t>(dataSet->BackupTime())
                        : static_cast<uint32_t>(RTXTime::GetDOSDateTime(nullptr));
    backupTime = setBackupTime;
    dataSetNumber = 0;
  }
  Printf("Creating DISK #%03d [ID=%08xH]", tapeNumber, static_cast<unsigned>(backupTime));
  if (FormatTape(static_cast<int>(bytesPerCluster), kFAT32Disk) != 0) {
    Eject(2);
    return;
  }
  dataEnd = 0;
  catalogStart = 0;
  continuedFlag = 0;
  StartExport();
}

// Checks write protection and room, then settles file naming. Formats 5 and 6 are measured by
// CheckSize, like a backup; other exports use the estimate made here, because conversion can
// change the size of the audio.
void ArchiverTask::StartExport() {
  int const id = Archiver::Device();
  if (FileSystem::IsSCSI(id) && SCSI::IsTapeWriteProtected(static_cast<unsigned>(id)) != 0) {
    Eject(2);
    Printf("Write Protected");
    Message("WRITE PROTECTED");
    return;
  }
  unsigned long blocks = totalBlockCount > blocksDone ? totalBlockCount - blocksDone : 0;
  Printf("Total: %08x blocks marked vs %08x available", static_cast<unsigned>(blocks),
         static_cast<unsigned>(TapeBlocksLeft()));
  reporter.Reset();
  // The reporter gets the count before the conversions below, so its total is in source blocks
  // rather than in the blocks that will be written.
  reporter.TotalBlocks(blocks);
  int const format = ArchiveFormat();
  bool const backup = format == 5 || format == 6;
  if (!backup) {
    Prefs const* const prefs = ThePrefs();
    ::Song const* const song = theController != nullptr ? theController->Song() : nullptr;
    if (prefs != nullptr && prefs->ExportType() == 2 && song != nullptr) {
      // An audio-CD file is 16-bit at 44.1 kHz whatever the song is.
      if (song->AudioFormat() == 2) {
        // Going from 24 to 16 bits leaves two thirds: 2400 blocks become 1600. The ULL constant
        // makes the product 64 bits wide, so it can't overflow before the division.
        blocks = static_cast<unsigned long>(blocks * 16ULL / 24);
        Printf("Adjust blocks marked to %08x based on the target bit resolution",
               static_cast<unsigned>(blocks));
      }
      if (long const rate = song->SampleRate(); rate > 0 && rate != 44100) {
        // Works on the count already reduced for bit depth: 1600 blocks at 48000 Hz become 1600 *
        // 44100 / 48000 = 1470. The test for rate > 0 keeps the division valid.
        blocks = static_cast<unsigned long>(blocks * 44100ULL / static_cast<unsigned long>(rate));
        Printf("Adjust blocks marked to %08x based on the target sample rate",
               static_cast<unsigned>(blocks));
      }
    }
    if (!(FileSystem::IsNetworkDrive(id) && NetworkTransfer())) {
      // A reserve of 2048 blocks is added to the need. With 10000 blocks to write and 11000 left
      // the shortfall is 1048, so the export is refused and 1048 * 512 = 536576 bytes are
      // reported. Signed arithmetic lets ample room come out negative.
      long long const shortfall =
          static_cast<long long>(blocks) - static_cast<long long>(TapeBlocksLeft()) + 2048;
      if (shortfall > 0) {
        char size[32] = {};
        FileSystem::SizeString(size, shortfall * 512);
        ErrorCode(ERR_DISK_FULL);
        Message("NOT ENOUGH SPACE");
        Message("%s XTRA REQ'D", size);
        Printf("Not enough space: %s", size);
        return;
      }
    }
  } else if (CheckSize(blocks) != 0) {
    return;
  }
  UseFileNameTemplate();
  char const* const what = backup ? "BACKUP" : "EXPORT";
  if (WaveFormat() == 0)
    Printf(" %s in WAV format", what);
  else if (WaveFormat() == 1)
    Printf(" %s in BWF format", what);
  else
    Printf(" %s in unknown format", what);
}

// ---- unloading and ejecting ------------------------------------------------------------

int ArchiverTask::Unload(int immediate) {
  int const id = Archiver::Device();
  if (!FileSystem::IsSCSI(id)) return 0;
  // A volume that QD6 has mounted for audio is left alone, and the nonzero answer is returned as
  // the result.
  if (theQD6 != nullptr)
    if (int const mounted = theQD6->IsMountedAudioVolume(id)) return mounted;
  if (diskBackupFlag != 0 && archiveVolume != nullptr && archiveVolume->IsMounted()) {
    // Pending changes are written before unmounting, and the medium is unlocked only after that.
    // archiveDirectory is cleared because it points into the volume that has just been unmounted.
    archiveVolume->Update(0);
    archiveVolume->Unmount(1);
    archiveDirectory = nullptr;
  }
  return UnlockTape(0, immediate);
}

// Releases the medium and, for how other than 0 or 1, waits for the next one. If the drive isn't
// on the bus, holds a mounted audio volume, or can't be emptied when a change is wanted, the
// operation is aborted instead.
void ArchiverTask::Eject(int how) {
  int const id = Archiver::Device();
  char text[64] = {};
  if (FileSystem::IsSCSI(id) && (theQD6 == nullptr || theQD6->IsMountedAudioVolume(id) == 0)) {
    if (diskBackupFlag != 0 && archiveVolume != nullptr && archiveVolume->IsMounted()) {
      // The eject flag is set before Unmount so that it is already in place when the volume is
      // taken down.
      archiveVolume->EjectFlag(1);
      archiveVolume->Update(0);
      archiveVolume->Unmount(1);
      archiveDirectory = nullptr;
    }
    UnlockTape(1, how == 0 ? 1 : 0);
    if (how == 0 || how == 1) return;
    SCSIDevice* device = SCSI::Device(static_cast<unsigned>(id));
    if (device != nullptr && device->RemovableFlag() != 0) {
      WaitForTape();
      // The error code is cleared once the wait is over, so a code set before Eject(2) doesn't
      // survive it. A caller that wants one kept has to set it afterwards.
      ErrorCode(0);
      return;
    }
    std::snprintf(text, sizeof text,
                  "can't eject non-removable drive %X:", static_cast<unsigned>(id));
  } else {
    // This branch is reached whatever how is, so even Eject(0) on a host drive ends in DoAbort.
    std::snprintf(text, sizeof text, "can't eject non-SCSI drive %X:", static_cast<unsigned>(id));
  }
  Printf(MORVU_ioDebugFlag, "%s", text);
  DoAbort();
}

// Returns 0 when writing may go on, or kWaitingForMedia after telling the user why not. The
// shortfall includes a reserve of 2048 blocks, so a medium with exactly the blocks needed is still
// too small.
int ArchiverTask::CheckSize(unsigned long blocks) {
  long long const shortfall =
      static_cast<long long>(blocks) - static_cast<long long>(TapeBlocksLeft()) + 2048;
  int const id = Archiver::Device();
  SCSIDevice* device = FileSystem::IsSCSI(id) ? SCSI::Device(static_cast<unsigned>(id)) : nullptr;
  // A drive counts as DVD if it is host-connected, or if it is a bus device of type 5 that isn't a
  // hard disk presenting itself as one. Only such drives get the media tests.
  bool const dvd =
      FileSystem::IsHostConnectedDVD(id) ||
      (device != nullptr && device->DeviceType() == 5 && !device->IsHDMasqueradingAsDVD());
  if (dvd && theFileSystem != nullptr) {
    if (theFileSystem->IsEmpty(id)) {
      Eject(2);
      Message(" DRIVE IS EMPTY\n INSERT DVD-RAM");
      return kWaitingForMedia;
    }
    if (!theFileSystem->IsDVD_RAM(id) && !theFileSystem->IsBD_RE(id)) {
      Printf("invalid DVD media on %X", static_cast<unsigned>(id));
      ErrorCode(ERR_FORMAT);
      Message("WRONG MEDIA TYPE\n INSERT DVD-RAM");
      return kWaitingForMedia;
    }
  }
  // For a network transfer the shortfall is ignored, but the DVD tests above have already been
  // made.
  if (FileSystem::IsNetworkDrive(id) && NetworkTransfer()) return 0;
  if (shortfall <= 0) return 0;
  char size[32] = {};
  FileSystem::SizeString(size, shortfall * 512);
  // Too little room is acceptable when the backup can continue on another medium, and that is
  // allowed only from the root directory. With a folder selected the same shortfall is an error,
  // and the message tells the user to select the root.
  bool const spills = FileSystem::IsHostConnectedDVD(id) || deviceType == 5 || deviceType == 7;
  if (spills && archiveFolderName[0] == 0) return 0;
  ErrorCode(ERR_DISK_FULL);
  Message("NOT ENOUGH SPACE");
  Message("%s XTRA REQ'D", size);
  Printf("Not enough space: %s", size);
  if (spills) {
    Printf("Spill-over allowed from <root directory> only");
    Message("TO SPILL, SELECT\n<root directory>");
  }
  return kWaitingForMedia;
}
