// The archive device: choosing and identifying it, recognising the medium,
// and the medium operations of the archive flows (waiting for a medium,
// loading, unloading, rewinding, formatting and partitioning, locating,
// marking and finding the end of data, skipping, the room left).
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "archiver/ArchiverTask.h"
#include "archiver/ArchiverSettings.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "iface/DVDStatus.h"
#include "model/Prefs.h"

namespace {

using namespace archiver;

bool Contains(char const* text, char const* part) { return std::strstr(text, part) != nullptr; }

// Identify matches vendor and product as substrings, and both must be found. A match makes the
// device a tape, and tapeType later steers how TapeBlocksLeft measures the room left.
struct TapeRow {
  char const* vendor;
  char const* product;
  int tapeType;
  bool cleaning;
  bool travan;
  int rate;         // with compression (or the only rate)
  // EXB-8505 gets 950 when FILESCSI_tapeCompressionFlag is 0 and 1230 otherwise, while Mammoth2,
  // with 0 here, gets 3480 either way.
  int rateWithout;  // without compression; 0: the same
};

// Rows 1 to 4 only for an "EXABYTE" vendor; the first match wins.
constexpr TapeRow kTapes[] = {
    {"EXABYTE", "EXB-85058SQ", 1, true, false, 650, 512},
    {"EXABYTE", "EXB-8505", 1, true, false, 1230, 950},
    {"EXABYTE", "EXB-8900", 1, true, false, 3380, 2870},
    {"EXABYTE", "Mammoth2", 1, true, false, 3480, 0},
    {"ECRIX", "VXA", 3, false, false, 1280, 0},
    {"SEAGATE", "AIT", 0, false, false, 2910, 0},
    {"SONY", "SDX", 4, false, false, 3276, 0},
    {"CONNER", "CTT8000-S", 2, false, true, 1024, 0},
};

// Unlike a tape row, a match here changes nothing but deviceXferRate; a disk that matches no row
// keeps the default of 1024.
struct DiskRow {
  char const* vendor;
  char const* product;
  int rateVerify;  // with write verification (or the only rate)
  int rate;        // without; 0: the same
};

constexpr DiskRow kDisks[] = {
    {"HITACHI", "GF-1050", 800, 0},     {"HITACHI", "GF-2050", 1230, 2460},
    {"MATSHITA", "LF-D100", 600, 1230}, {"MATSHITA", "LF-D200", 1230, 2460},
    {"MATSHITA", "SW-", 1280, 1640},    {"SONY", "BW-F", 2460, 3480},
    {"Iomega", "RRD", 3584, 0},
};

}  // namespace

// True while the engine holds the volume, either as its save volume or as a mounted audio volume.
// Without an engine nothing is held.
bool ArchiverTask::EngineVolume(int id) {
  if (theQD6 == nullptr) return false;
  FileVolume* save = theQD6->SaveVolume();
  return (save != nullptr && save->VolumeID() == id) || theQD6->IsMountedAudioVolume(id) != 0;
}

void ArchiverTask::Device(int id) {
  // Tested before the new id is handed to Archiver::Device, so the flag tells whether there was no
  // device until now.
  if (NoDevice()) deviceChangedFlag = 1;
  if (DVD_status < 0) {
    Printf("DVD is busy with status %d", static_cast<int>(DVD_status));
    // A single fixed pause, not a loop: the selection goes on afterwards whatever DVD_status is by
    // then.
    RTXTask::Sleep(1455);
  }
  Archiver::Device(id);
  DoReset();
}

// Starts from the defaults of a disk at rate 1024. Only a match in kTapes clears diskBackupFlag,
// and most methods below branch on that flag, so this must run before them.
void ArchiverTask::Identify() {
  deviceChangedFlag = 0;
  diskBackupFlag = 1;
  deviceXferRate = 1024;
  int const id = Archiver::Device();
  if (!FileSystem::IsSCSI(id)) {
    deviceType = 0;
    // The room left is the host or network volume's.
    archiveVolume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
    SetArchiveDir();
    deviceXferRate = FileSystem::IsNetworkDrive(id) ? 1230 : 3584;
    return;
  }
  // Zeroed first, so a string the query leaves untouched is copied to its member as an empty one.
  char v[20] = {}, p[20] = {}, r[20] = {}, s[20] = {};
  unsigned type = 0;
  // A device that cannot be queried keeps the defaults set above, and its vendor, product,
  // revision and serial members are not touched.
  if (SCSI::GetDeviceType(static_cast<unsigned>(id), &type, v, p, r, s, nullptr) != 0) return;
  deviceType = type;
  std::snprintf(vendor, sizeof vendor, "%s", v);
  std::snprintf(product, sizeof product, "%s", p);
  std::snprintf(revision, sizeof revision, "%s", r);
  std::snprintf(serial, sizeof serial, "%s", s);
  bool matched = false;
  for (size_t i = 0; i < sizeof kTapes / sizeof kTapes[0]; i++) {
    TapeRow const& row = kTapes[i];
    // Tied to the order of kTapes: a new EXABYTE row has to go among the first ones, and this
    // bound has to grow with it.
    bool const exabyteRow = i < 4;
    // An EXABYTE vendor is matched against its own rows only.
    if (!exabyteRow && Contains(vendor, "EXABYTE")) break;
    if (!Contains(vendor, row.vendor) || !Contains(product, row.product)) continue;
    tapeType = row.tapeType;
    diskBackupFlag = 0;
    cleaningCheckFlag = row.cleaning ? 1 : 0;
    travanFlag = row.travan ? 1 : 0;
    deviceXferRate =
        row.rateWithout != 0 && FILESCSI_tapeCompressionFlag == 0 ? row.rateWithout : row.rate;
    matched = true;
    break;
  }
  if (!matched && Contains(vendor, "EXABYTE")) {
    // Another EXABYTE product sets nothing.
  } else if (!matched && (deviceType == 0 || deviceType == 5 || deviceType == 7)) {
    // A volume the engine records on is never rebuilt under it.
    if (!EngineVolume(id) && theFileSystem != nullptr) theFileSystem->ResetVolume(id);
    // Looked up after the reset, so the pointer is the one the file system holds from now on.
    archiveVolume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
    if (archiveVolume != nullptr) {
      // Mounted before GetFormat, which takes its DiskFormat branch here because diskBackupFlag is
      // still 1.
      archiveVolume->Mount(0);
      GetFormat();
      if (theFileSystem != nullptr)
        if (MoDirExplorer* explorer = theFileSystem->SCSIExplr(id))
          explorer->InitRestore(archiveVolume);
      SetArchiveDir();
    }
    for (DiskRow const& row : kDisks) {
      if (!Contains(vendor, row.vendor)) continue;
      // An LF-D200 gets 2460 when FILESCSI_writeVerifyFlag is 0 and 1230 otherwise; an RRD has 0
      // as its second rate and gets 3584 in both cases.
      if (Contains(product, row.product))
        deviceXferRate = row.rate != 0 && FILESCSI_writeVerifyFlag == 0 ? row.rate : row.rateVerify;
      if (Contains(product, row.product)) break;
    }
  }
  // Reached with the flag at 0 only after a tape row matched. The engine's save volume is passed
  // along, or null without an engine.
  if (diskBackupFlag == 0 && theFileSystem != nullptr)
    theFileSystem->ResetDevice(id, theQD6 != nullptr ? theQD6->SaveVolume() : nullptr);
  if (cleaningCheckFlag != 0) {
    RequestSenseSCSI sense;
    // Takes bit 3 of sense byte 21: 0x08 gives 1, 0xF7 gives 0. If the request fails,
    // needsCleaningFlag keeps its earlier value.
    if (SCSI::Do(static_cast<unsigned>(id), &sense) == 0)
      needsCleaningFlag = (sense.SenseBuffer()[21] >> 3) & 1;
  }
}

// ---- the medium's format --------------------------------------------------------------

int ArchiverTask::GetFormat() {
  // Set before any test; each return below stores its answer in mediaFormat as well, so the member
  // and the result agree.
  mediaFormat = kUnknownFormat;
  if (diskBackupFlag != 0) return mediaFormat = DiskFormat();
  int const id = Archiver::Device();
  // Reads one block from where the tape stands. Nothing here rewinds, so the tape has to be at its
  // start header already.
  int const status = SCSI::ReadTapeBlocks(static_cast<unsigned>(id), tarHeader.Buffer(), 1);
  // Any read error counts as a blank tape, not just an empty medium. The error goes to the log
  // only and no ErrorCode is set.
  if (status != 0) {
    Printf("[%s] BLANK TAPE ASSUMED", ErrorText(status));
    return mediaFormat = kBlank;
  }
  // Works on the raw block and comes before the tar checks, so an old tape is recognised whether
  // or not its block is a valid tar header.
  if (IsOldTapeBlock(tarHeader.Buffer())) return mediaFormat = kOldTape;
  if (!tarHeader.IsValid() || tarHeader.IsBlank()) {
    Printf("UNKNOWN TAPE FORMAT");
    return mediaFormat = kUnknownFormat;
  }
  ZString const name = tarHeader.Name();
  int number = 0;
  char rest = 0;
  // The trailing %c makes sure the number ends the name: "!TAPE.012" converts one item and gives
  // 12, while "!TAPE.012a" converts two and is refused.
  if (std::strncmp(name, "!TAPE.", 6) == 0 && std::sscanf(name + 6, "%d%c", &number, &rest) == 1) {
    tapeNumber = number;
    // The header's modification time doubles as the identity of the backup set, which is why the
    // log prints it as the ID.
    setBackupTime = static_cast<uint32_t>(tarHeader.Mtime());
    Printf("TAPE #%03d DETECTED [ID=%08xH]", tapeNumber, static_cast<unsigned>(setBackupTime));
    return mediaFormat = kArchiveMedium;
  }
  Printf("UNKNOWN TAR TAPE [first file is %s]", static_cast<char const*>(name));
  return mediaFormat = kUnknownFormat;
}

// ---- waiting for a medium and the next one ---------------------------------------------

void ArchiverTask::WaitForTape() {
  State(kWaitingForTape);
  int const id = Archiver::Device();
  if (FileSystem::IsSCSI(id)) {
    // -1 means no particular tape is wanted. Tape numbers count from 0 and are shown from 1, so
    // wantedTape 2 asks for tape 3.
    if (wantedTape != -1)
      Status("INSERT TAPE %d", wantedTape + 1);
    else if (Mode() == kBackup) {
      // GetNextTape makes this count positive when a backup runs on to another tape. At 0 the
      // backup is just starting, so the catalog is emptied instead.
      if (tapeChangeCount > 0)
        Status("INSERT NEWTAPE");
      else
        catalog.Reset();
    }
    return;
  }
  // Only a SCSI device can be waited for; on any other the task aborts.
  Printf("Error: waiting for non-SCSI drive %X:", static_cast<unsigned>(id));
  DoAbort();
}

void ArchiverTask::GetNextTape() {
  Printf("Archive %s #%03d is full", diskBackupFlag != 0 ? "DISK" : "TAPE", tapeNumber);
  // A host disk has no next medium to insert, so a full one ends the job with an error in every
  // mode.
  if (mediaFormat == kHostDisk) {
    Message("  DISK IS FULL  ");
    ErrorCode(ERR_DISK_FULL);
    return;
  }
  switch (Mode()) {
    case kBackup:
    case kExport: {
      // The catalog is written while the full medium is still loaded, so this must come before any
      // Eject.
      int const status = UpdateCatalog(dataSet, ".TMP", 1);
      if (status != 0 || IsAborting()) {
        // An abort can arrive with status 0; the medium is then ejected too, but no error is
        // reported.
        if (status != 0) {
          Printf("Update Catalog failed");
          ErrorCode(status);
        }
        Eject(0);
        return;
      }
      Message("TAPE %d IS FULL!", tapeNumber + 1);
      // Counting from 0, tape 0 is announced as full under the number 1, and the next becomes 1.
      // The copy in tapeChangeCount is then above 0, which makes WaitForTape ask for a new tape.
      tapeNumber++;
      tapeChangeCount = tapeNumber;
      // Emptied only once UpdateCatalog has succeeded, since the entries of the full medium would
      // otherwise be lost.
      catalog.Reset();
      Eject(2);
      return;
    }
    case kRestore:
      Eject(1);
      // WaitForTape adds one more for display: after tape 0 the wanted number is 1 and the prompt
      // says tape 2.
      wantedTape = tapeNumber + 1;
      WaitForTape();
      return;
    default: return;
  }
}

// ---- loading and unloading ------------------------------------------------------------

int ArchiverTask::LockTape() {
  State(kLoadingTape);
  // A disk needs no lock here, but the state above is still set for it.
  if (diskBackupFlag != 0) return 0;
  int const status = SCSI::LockTape(static_cast<unsigned>(Archiver::Device()), 0);
  // The tape calls below share this failure pattern: log the text, show a short message, let
  // CheckSense look at the status, record it with ErrorCode and return it.
  if (status != 0) {
    Printf("Can't lock tape [%s]", ErrorText(status));
    Message("CAN'T LOAD TAPE");
    CheckSense(status);
    ErrorCode(status);
  }
  return status;
}

// For a tape the unlock is always sent and eject is passed down with it. For a disk nothing is
// sent unless an eject is asked for and the device is removable; otherwise the result is 0.
int ArchiverTask::UnlockTape(int eject, int immediate) {
  State(kUnloadingTape);
  unsigned const id = static_cast<unsigned>(Archiver::Device());
  int status = 0;
  if (diskBackupFlag != 0) {
    SCSIDevice* device = SCSI::Device(id);
    if (eject != 0 && device != nullptr && device->RemovableFlag() != 0) {
      StartUnitSCSI stop(0, 1, immediate);
      status = SCSI::Do(id, &stop);
    }
  } else {
    status = SCSI::UnlockTape(id, immediate, eject);
  }
  if (status != 0) {
    Printf("Can't unlock tape [%s]", ErrorText(status));
    Message("CANT UNLOAD TAPE");
    CheckSense(status);
    ErrorCode(status);
  }
  return status;
}

int ArchiverTask::RewindTape() {
  State(kRewindingTape);
  int const status = SCSI::RewindTape(static_cast<unsigned>(Archiver::Device()), 0);
  if (status != 0) {
    Printf("Can't rewind tape [%s]", ErrorText(status));
    Message("CANT REWIND TAPE");
    CheckSense(status);
    ErrorCode(status);
  } else {
    // Reset only on success; after a failed rewind the last known position is kept.
    tapePosition = 0;
  }
  return status;
}

// Sets no state of its own and leaves tapePosition alone; FormatTape rewinds and sets the state
// before calling it.
int ArchiverTask::EraseTape() {
  EraseTapeSCSI erase(0, 1);
  int const status = SCSI::Do(static_cast<unsigned>(Archiver::Device()), &erase);
  if (status != 0) {
    Printf("Can't erase tape [%s]", ErrorText(status));
    Message("CANT ERASE TAPE");
    CheckSense(status);
    ErrorCode(status);
  }
  return status;
}

// ---- formatting -----------------------------------------------------------------------

int ArchiverTask::FormatTape(int clusterBytes, int format) {
  // Takes one of three ways: the engine initialises a disk, a Travan tape is rewound and erased,
  // and any other tape is partitioned and given an empty archive. clusterBytes matters for disks
  // only.
  int const id = Archiver::Device();
  if (diskBackupFlag != 0) {
    // Unmounted before the engine rewrites the disk, because the mounted volume describes the old
    // contents.
    if (archiveVolume != nullptr && archiveVolume->IsMounted()) archiveVolume->Unmount(1);
    State(kInitializing);
    // Stands as the result when there is no engine to do the work.
    int status = ERR_NO_VOLUME;
    if (theQD6 != nullptr)
      status = format == kFAT32Disk ? theQD6->InitDisk(id, clusterBytes, 1, 32, 0, 0)
                                    : theQD6->InitArchiveDisk(id, tapeNumber, clusterBytes);
    if (status != 0) {
      if (format == kFAT32Disk) {
        Printf("Can't initialize Fat32 data disk [%s]", ErrorText(status));
        Message("CAN'T INIT DISK");
      } else {
        Printf("Can't initialize archive disk [%s]", ErrorText(status));
        Message("CANT FORMAT DISK");
      }
      ErrorCode(ERR_NO_VOLUME);
      // Whatever the engine returned, the caller sees this one code; the original error is found
      // only in the log.
      return ERR_NO_VOLUME;
    }
    Printf(format == kFAT32Disk ? "FAT32 data volume initialized" : "Archive volume initialized");
    mediaFormat = format;
    // Fetched and mounted again, since the disk now carries a new file system.
    archiveVolume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
    if (archiveVolume != nullptr) archiveVolume->Mount(0);
    if (FileSystem::IsSCSI(id) && theFileSystem != nullptr)
      if (MoDirExplorer* explorer = theFileSystem->SCSIExplr(id)) {
        // The explorer drops what it had before it is set up with the new volume.
        explorer->InitClear();
        explorer->InitRestore(archiveVolume);
      }
    SetArchiveDir();
    // A FAT32 data disk is finished at this point; an archive disk still needs its start header.
    return format == kFAT32Disk ? 0 : WriteStartHeader();
  }
  if (travanFlag != 0) {
    int status = RewindTape();
    if (status == 0) {
      State(kFormatting);
      status = EraseTape();
    }
    mediaFormat = format;
    return status;
  }
  unsigned const uid = static_cast<unsigned>(id);
  // A tape that is already partitioned skips the creation and has its catalog partition written
  // anew.
  if (SCSI::IsTapePartitioned(uid) == 0) {
    if (SCSI::IsTapePartitionable(uid) == 0) {
      Printf("No tape partition support!");
      Message("UNSUPPORTED TAPE\nDRIVE. HIT A KEY");
      ErrorCode(ERR_NO_VOLUME);
      return ERR_NO_VOLUME;
    }
    int status = RewindTape();
    if (status != 0) return status;
    State(kFormatting);
    status = SCSI::CreateTapePartition(uid, 20480);
    if (status != 0) {
      Printf("Can't create partition [%s]", ErrorText(status));
      Message("CANT FORMAT TAPE");
      CheckSense(status);
      ErrorCode(status);
      return status;
    }
  }
  // From here partition 1 gets its contents in order: start header, end-of-data blocks, end
  // footer. SelectPartition has already recorded its own error, so a failure only adds a message.
  int status = SelectPartition(1, 0);
  if (status != 0) {
    Printf("Can't select partition [%s]", ErrorText(status));
    Message("CANT FORMAT TAPE");
    return status;
  }
  mediaFormat = format;
  status = WriteStartHeader();
  if (status != 0) {
    Printf("Can't backup [%s]", ErrorText(status));
    Message("CANT BACKUP");
    return status;
  }
  status = MarkEOD();
  if (status != 0) {
    Printf("Can't mark eod [%s]", ErrorText(status));
    Message("CANT BACKUP");
    return status;
  }
  return WriteEndFooter(0);
}

// ---- positioning ----------------------------------------------------------------------

int ArchiverTask::SelectPartition(int partition, unsigned long block) {
  State(kChangingPartitions);
  Status(partition == 1      ? "FINDINGCATALOG"
         : Mode() != kBackup ? "FINDINGDATASET"
                             : "FINDINGDATAEND");
  // A disk has no partitions to change: the status line is shown, and tapePosition stays as it is.
  if (diskBackupFlag != 0) return 0;
  unsigned const id = static_cast<unsigned>(Archiver::Device());
  int status = 0;
  if (travanFlag == 0) {
    unsigned char atPartition = 0;
    unsigned long atBlock = 0;
    int const read = SCSI::GetTapePosition(id, &atPartition, &atBlock);
    if (read != 0) {
      Printf("Can't get current position [%s]", ErrorText(read));
      atPartition = 0;
      atBlock = 0;
    }
    // No locate is sent when the tape already stands at the target. If the position could not be
    // read, the locate is sent regardless, because the zeros put in above are only placeholders.
    if (atPartition != partition || atBlock != block || read != 0) {
      status = SCSI::LocateTape(id, block, atPartition != partition ? 1 : 0,
                                static_cast<unsigned char>(partition), 0);
      if (status != 0) {
        Printf("Can't locate to LBA=%08x PART=%x [%s]", static_cast<unsigned>(block),
               static_cast<unsigned>(partition), ErrorText(status));
        Message("CAN'T LOCATE P=%x\nLBA=%08xH", static_cast<unsigned>(partition),
                static_cast<unsigned>(block));
        CheckSense(status);
        ErrorCode(status);
      }
    }
  } else if (block != 0) {
    // On a Travan drive the partition argument is not used for positioning; only the block number
    // counts.
    status = SCSI::LocateTape(id, block, 0, 0, 0);
    if (status != 0) {
      Printf("Can't locate to LBA=%08x [%s]", static_cast<unsigned>(block), ErrorText(status));
      Message("CAN'T LOCATE TO\nLBA=%08xH", static_cast<unsigned>(block));
      CheckSense(status);
      ErrorCode(status);
    }
  }
  // Moves only on success, so a failed locate leaves the previous value.
  if (status == 0) tapePosition = static_cast<uint32_t>(block);
  return status;
}

// Writes two zeroed blocks, the usual end of a tar archive, at the current tape position. For a
// disk it does nothing and reports success.
int ArchiverTask::MarkEOD() {
  if (diskBackupFlag != 0) return 0;
  std::memset(eodBuffer, 0, sizeof eodBuffer);
  int const status = SCSI::WriteTapeBlocks(static_cast<unsigned>(Archiver::Device()), eodBuffer, 2);
  if (status != 0) {
    Printf("Can't write EOD [%s]", ErrorText(status));
    Message("CAN'T MARK TAPE");
    CheckSense(status);
    ErrorCode(status);
    return status;
  }
  // Must match the number of blocks written above.
  tapePosition += 2;
  return 0;
}

int ArchiverTask::SpaceEOD(unsigned long* block) {
  if (diskBackupFlag != 0) {
    // A disk is not searched; the answer is fixed. The block pointer may be null in both branches.
    if (block != nullptr) *block = 4;
    return 0;
  }
  unsigned const id = static_cast<unsigned>(Archiver::Device());
  SpaceSCSI space(1, SpaceSCSI::kEndOfData);
  int status = SCSI::Do(id, &space);
  unsigned long at = 0;
  // The drive is asked where it stopped, since the space command itself returns no block number.
  // This is done only if the spacing succeeded.
  if (status == 0) status = SCSI::GetTapePosition(id, nullptr, &at);
  if (status != 0) {
    Printf("Can't space to EOD [%s]", ErrorText(status));
    Message("CAN'T FIND DATA\nEND. HIT A KEY");
    CheckSense(status);
    ErrorCode(status);
    return status;
  }
  tapePosition = static_cast<uint32_t>(at);
  if (block != nullptr) *block = at;
  return 0;
}

void ArchiverTask::SkipBlocks(char const* name, int blocks) {
  // A null name is reported as RECOVER.CAT on failure, and the skip is then not announced in the
  // log.
  char const* const shown = name != nullptr ? name : "RECOVER.CAT";
  if (name != nullptr) Printf("Skipping %s [%08xH] ...", name, static_cast<unsigned>(blocks * 512));
  int const status = SCSI::SkipBlocks(static_cast<unsigned>(Archiver::Device()), blocks);
  if (status != 0) {
    Printf("Can't skip %s [%s] %04xH", shown, ErrorText(status), static_cast<unsigned>(status));
    // A skip the user cancelled shows no message, but is otherwise handled like any failure,
    // including the eject.
    if (status != ERR_USER_CANCELLED) Message("CAN'T SKIP FILE\n%.16s", shown);
    ErrorCode(status);
    CheckSense(status);
    Eject(0);
    return;
  }
  // Signed arithmetic, so a negative count moves back: position 100 with -2 blocks gives 98.
  tapePosition = static_cast<uint32_t>(static_cast<long>(tapePosition) + blocks);
  // Skipped blocks leave the total only when something remains: 1000 less 100 gives 900, but a
  // total of 100 with 100 skipped stays 100.
  if (blocks > 0 && reporter.TotalBlocks() > static_cast<unsigned long>(blocks))
    reporter.TotalBlocks(reporter.TotalBlocks() - static_cast<unsigned long>(blocks));
}

// The result counts 512-byte blocks. Each kind of device reports its room differently, so every
// branch converts to that unit or falls back to an estimate.
unsigned long ArchiverTask::TapeBlocksLeft() {
  int const id = Archiver::Device();
  if (diskBackupFlag != 0) {
    if (FileSystem::IsNetworkDrive(id) && NetworkTransfer()) return kUnknownBlocksLeft;
    if (archiveVolume == nullptr) return FileSystem::IsSCSI(id) ? 0 : HostBlocksLeft();
    long long const free = archiveVolume->FreeBytes();
    // A host volume that cannot say: the file system of its folder.
    if (free < 0 && !FileSystem::IsSCSI(id)) return HostBlocksLeft();
    // 1048576 free bytes give 2048 blocks; a zero or negative answer gives 0.
    return free > 0 ? static_cast<unsigned long>(free / 512) : 0;
  }
  unsigned const uid = static_cast<unsigned>(id);
  if (tapeType == kExabyte || tapeType == kVXA) {
    RequestSenseSCSI sense;
    int const status = SCSI::Do(uid, &sense);
    if (status != 0) {
      Printf("Can't get tape blocks remaining [%s]", ErrorText(status));
      return 0;
    }
    long const left = sense.TapeKBytesLeft();
    // Kilobytes to blocks: 1000 KB are 2000 blocks.
    if (tapeType == kExabyte) return static_cast<unsigned long>(left) * 2;
    // Holds back a reserve of 500 units and counts 32 blocks for each one above it: 600 gives
    // 3200, and 500 or less gives 0.
    return left > 499 ? static_cast<unsigned long>(left - 500) * 32 : 0;
  }
  unsigned char partition = 0;
  unsigned long block = 0;
  int status = SCSI::GetTapePosition(uid, &partition, &block);
  if (status != 0) {
    Printf("Can't get current position [%s]", ErrorText(status));
  } else if (partition == 1) {
    RequestSenseSCSI sense;
    status = SCSI::Do(uid, &sense);
    // In partition 1 the figure comes from the sense data in kilobytes, hence two blocks for each.
    if (status == 0) return static_cast<unsigned long>(sense.TapeKBytesLeft()) * 2;
    Printf("Can't get tape blocks remaining [%s]", ErrorText(status));
  } else {
    // The drives asked here answer from their capacity log page, which
    // counts megabytes.
    long megabytes = -1;
    status = SCSI::GetTapeKBytesLeft(uid, &megabytes, 0);
    // 2048 blocks make a megabyte, so 100 becomes 204800. An answer still at -1 means the drive
    // gave no figure.
    if (status == 0 && megabytes != -1) return static_cast<unsigned long>(megabytes) * 2048;
    // Second choice: the known total less the current block. A total of 0 means unknown, and one
    // not above the position is not used, as the unsigned difference would wrap.
    if (tapeBlocksTotal != 0 && tapeBlocksTotal > block) return tapeBlocksTotal - block;
    Printf("TapeBlocksLeft(): Total#=%08xH curLBA=%08xH", static_cast<unsigned>(tapeBlocksTotal),
           static_cast<unsigned>(block));
  }
  // Reached when a position or sense request failed or no figure could be used; the caller gets
  // the constant for an unknown amount rather than 0, which would read as a full tape.
  Printf("TapeBlocksLeft(): JUST A WILD GUESS!");
  return kUnknownBlocksLeft;
}

int ArchiverTask::FolderFormat() const {
  int const format = ArchiveFormat();
  // A tape has the one layout, framed by its start header: the folder forms
  // are the disks'.
  if (IsTape() && format >= 3 && format <= 6) return 3;
  // On a disk 6 is folded into 4 while 3, 4 and 5 pass unchanged. Values outside 3 to 6 are
  // returned as they are for tape and disk alike.
  return format == 6 ? 4 : format;
}
