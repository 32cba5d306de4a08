// SCSI and ATAPI device access as the file-system services use it: sector transfers by bus id.
#include "file/scsi/SCSI.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ClusterID.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "Drivers/storage/Storage.h"
#include "file/scsi/ScsiText.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

// The file-system services define these switches where they are linked; a
// program with SCSI alone gets these.
__attribute__((weak)) int32_t FILESYS_DebugFlag = 0;
__attribute__((weak)) int32_t MORVU_ioDebugFlag = 0;
// These switches shape what GetDeviceType negotiates with each drive. With the values here only
// synchronous transfer is asked for, at period 25; setting the ultra switch lowers the period to
// 12, and the wide switch adds a width negotiation before it.
int MORVU_scsiSync = 1;
int MORVU_scsiWide = 0;
int MORVU_scsiUltra = 0;
int MORVU_tagsFlag = 1;
int FILESCSI_writeVerifyFlag = 1;
int FILESCSI_tapeCompressionFlag = 1;
int FILESCSI_stupidJazFlag = 0;
int FILESCSI_defectsFlag = 0;
int FILESCSI_driveTooLargeFlag = 0;

namespace {

// The table owns its objects: InstallDevice deletes what it replaces and Quit deletes the rest. A
// null slot means no device object, and the functions below then send their commands over the bus
// all the same.
SCSIDevice* M_Devices[SCSI::kMaxIds] = {};
// While this is false, Do, the sector and cluster transfers and the drive queries return
// ERR_NO_VOLUME before they touch a semaphore, which matters because the semaphores exist only
// between Init and Quit.
bool M_Initialized = false;
RTXSemaphore* M_SCSISem = nullptr;
RTXSemaphore* M_SCSISem1 = nullptr;
// The counts are of attempts, not of callers' requests: a long read counts once for each chunk,
// and a command issued again counts twice. Quit prints them but does not reset them, so they run
// on through a later Init.
SCSI::Counters M_Count = {};
SCSI::FileSystemHooks M_FileSystem;

// The storage engine's cluster geometry of each drive.
struct ClusterGeometry {
  // Zero bytes or a zero sector size means that no layout was given, and the cluster functions
  // refuse such a disk. Cluster c starts at first + c * (bytes / sectorSize): with 32768-byte
  // clusters, 512-byte sectors and first = 100, cluster 3 starts at sector 100 + 3 * 64 = 292.
  unsigned long bytes = 0;
  unsigned long sectorSize = 0;
  unsigned long first = 0;
};
ClusterGeometry M_Clusters[SCSI::kMaxIds];
// One last-sense record serves all drives, so a later failure on another id overwrites it. The id
// is kept as a bit mask, not as a number, because a tape stream can involve two devices at once.
unsigned char M_SenseID = 0;
unsigned char M_SenseKey = 0;
unsigned char M_SenseCode = 0;
unsigned char M_SenseQualifier = 0;
unsigned long M_SenseLBA = 0;

}  // namespace

// ---- command execution ------------------------------------------------------------

namespace {

// With one card every id shares the first semaphore. With two, even ids take the first and odd ids
// the second, so drives on different cards do not wait for each other. The -1 that Scan passes
// through ResetTransfers leaves a remainder of -1 there and takes the second.
RTXSemaphore* SemOf(int id) {
  int const card = cardCount >= 2 ? id % cardCount : 0;
  return card == 0 ? M_SCSISem : M_SCSISem1;
}

// Id 3 gives 0x08. The mask is one byte wide, so an id above 7 leaves it 0.
unsigned char IdBits(unsigned int id) { return static_cast<unsigned char>((1u << id) & 0xFF); }

// A drive that reports a changed medium has not carried out the command:
// it is issued once more instead of being taken as done.
constexpr int kReissue = -1;

// Sorts a check condition by its sense data into three results: 0 when the command did its work
// after all, kReissue when it has to be sent again, or the status unchanged. Other statuses pass
// straight through without the sense being read. The buffer must hold 32 bytes, since all of them
// are copied.
int M_FilterError(int status, int id, unsigned char const* senseBytes) {
  if (status != ERR_SCSI_CHECK_CONDITION) return status;
  unsigned char sense[32];
  std::memcpy(sense, senseBytes, sizeof sense);
  int const key = sense[2] & 0x0F, code = sense[12], qualifier = sense[13];
  // A reset report stays a failure here, since the command was not carried out; Do then sends it a
  // second time. A report with code 29 and qualifier 02 gets the same result, only without the log
  // line.
  if (key == 6 && (code == 0x00 || (code == 0x29 && qualifier != 0x02))) {
    Printf("Power-on-reset %x-%x detected for ID=%02xH\n", code, qualifier, id);
    return status;
  }
  // Key 1 is a recovered error: the drive delivered the data after correcting it, so the caller
  // gets success. The address in the log comes from sense bytes 3 to 6, highest first: 00 01 02 03
  // is block 00010203.
  if (key == 1 && (code == 0x17 || code == 0x18)) {
    unsigned long const lba = (static_cast<unsigned long>(sense[3]) << 24) | (sense[4] << 16) |
                              (sense[5] << 8) | sense[6];
    Printf("Ignoring recovered error ID=%02x K=%02x C=%02x Q=%02x LBA=%08lx\n", id, key, code,
           qualifier, lba);
    return 0;
  }
  if (key == 6 && code == 0x28) {
    Printf("Ignoring new media detection on ID=%02x\n", id);
    return kReissue;
  }
  if (key == 0x0B && code == 0x44)
    Printf("Aborted Command %x-%x detected for ID=%02xH: Switched between SATA & PATA\n", code,
           qualifier, id);
  return status;
}

}  // namespace

int SCSI::Init() {
  if (M_SCSISem == nullptr) M_SCSISem = new RTXSemaphore("SCSISem");
  if (M_SCSISem1 == nullptr) M_SCSISem1 = new RTXSemaphore("SCSISem1");
  // Commands are accepted from here on; the engine's hardware start clears
  // the flag when the storage card did not come up.
  M_Initialized = true;
  // This has to follow the flag, because Scan returns at once while M_Initialized is false and the
  // commands it sends would be refused as well.
  if (theStorage != nullptr) Scan();
  return 0;
}

// No transfer may be running when this is called, since it deletes the semaphores that transfers
// hold. They are set to null so that a later Init makes new ones; Init keeps those it finds.
void SCSI::Quit() {
  for (auto& device : M_Devices) {
    delete device;
    device = nullptr;
  }
  for (auto& geometry : M_Clusters) geometry = ClusterGeometry();
  M_Initialized = false;
  delete M_SCSISem;
  M_SCSISem = nullptr;
  delete M_SCSISem1;
  M_SCSISem1 = nullptr;
  Counters const& c = M_Count;
  Printf(FILESYS_DebugFlag, "Read : #=%06x OK=%06x ERR=%06x\n", c.readIssue, c.readDone,
         c.readError);
  Printf(FILESYS_DebugFlag, "Write: #=%06x OK=%06x ERR=%06x\n", c.writeIssue, c.writeDone,
         c.writeError);
  Printf(FILESYS_DebugFlag, "Do   : #=%06x OK=%06x ERR=%06x\n", c.doIssue, c.doDone, c.doError);
  Printf(FILESYS_DebugFlag, "Total: #=%06x OK=%06x ERR=%06x\n",
         c.readIssue + c.writeIssue + c.doIssue, c.readDone + c.writeDone + c.doDone,
         c.readError + c.writeError + c.doError);
}

bool SCSI::IsInitialized() { return M_Initialized; }
// Opens or closes the gate alone: devices, semaphores, cluster layouts and counts stay as they
// are, so closing it is not a replacement for Quit.
void SCSI::InitFlag(int flag) { M_Initialized = flag != 0; }
SCSI::Counters SCSI::GetCounters() { return M_Count; }

RTXSemaphore* SCSI::CardSem(int id) { return SemOf(id); }

// An id out of range gives null just as an empty slot does, so callers need no range check of
// their own before asking.
SCSIDevice* SCSI::Device(unsigned int id) { return id < kMaxIds ? M_Devices[id] : nullptr; }

// Takes ownership in every case, even for an id out of range, where the object is deleted at once.
// A null device empties the slot. The object must not be the one already installed, because that
// one is deleted first. The cluster layout is cleared too, so SetDriveParameters is needed again
// unless the caller puts the layout back, as Scan does.
void SCSI::InstallDevice(unsigned int id, SCSIDevice* device) {
  if (id >= kMaxIds) {
    delete device;
    return;
  }
  delete M_Devices[id];
  M_Devices[id] = device;
  M_Clusters[id] = ClusterGeometry();
}

// Sends a command once, or twice when the first answer is a changed medium, and reduces the
// outcome to a few statuses: 0, check condition, busy and no device pass through, and everything
// else becomes ERR_SCSI. A check condition is also written to the last-sense record.
int SCSI::DoOnce(unsigned int id, SCSICommand* command) {
  if (command == nullptr) return ERR_SCSI;
  int status = theStorage == nullptr ? ERR_NO_SCSI_DEVICE : 0;
  if (FILESYS_DebugFlag) {
    Printf("SCSI[%d]: ", id);
    command->DumpCmd();
    if (command->IsWrite()) command->DumpData();
  }
  bool const issue = status == 0;
  for (int attempt = 0; issue && attempt < 2; ++attempt) {
    {
      // The card is held for one issue only and released before the result is judged, so another
      // thread's command can run between the two attempts.
      RTXSemaphoreBlock lock(SemOf(static_cast<int>(id)));
      ++M_Count.doIssue;
      status =
          theStorage->DoSCSI(static_cast<unsigned char>(id), command->CDB(), command->DataCount(),
                             command->DataBuffer(), command->SenseBuffer(), command->Timeout(), 0);
      if (status != 0) {
        ++M_Count.doError;
        unsigned char const opcode = command->Opcode();
        // Some failures are normal answers to probing and would only fill the log: an INQUIRY
        // (0x12) to an id with nobody there and a TEST UNIT READY (0x00) to a busy device. Check
        // conditions are left to M_FilterError and the sense record.
        if (status != ERR_SCSI_CHECK_CONDITION &&
            !(status == ERR_NO_SCSI_DEVICE && opcode == 0x12) &&
            !(status == ERR_SCSI_BUSY && opcode == 0x00))
          Printf("%X:SCSI Card ERROR::%s\n", id, ErrorText(status));
      } else {
        ++M_Count.doDone;
      }
    }
    status = M_FilterError(status, static_cast<int>(id), command->SenseBuffer());
    // Only kReissue goes round again. If the second attempt gives it too, the next line has
    // already turned it into a check condition when the loop ends, so the internal -1 never
    // reaches a caller.
    if (status != kReissue) break;
    status = ERR_SCSI_CHECK_CONDITION;  // a second change report stays a failure
  }
  if (FILESYS_DebugFlag && status == 0 && !command->IsWrite() && command->ReadCount() != 0)
    command->DumpData();
  if (status == ERR_SCSI_CHECK_CONDITION) {
    LastSense(IdBits(id), command->SenseBuffer());
    if (FILESYS_DebugFlag) Dump("REQUEST SENSE", command->SenseBuffer(), 32);
  } else if (status == ERR_SCSI_BUSY) {
    Printf(FILESYS_DebugFlag, "SCSI[%d]: Device busy\n", id);
  } else if (status == ERR_NO_SCSI_DEVICE) {
    Printf(FILESYS_DebugFlag, "SCSI[%d]: No device found\n", id);
  } else if (status != 0) {
    Printf(FILESYS_DebugFlag, "SCSI[%d]: ERR=%04xH\n", id, status);
    status = ERR_SCSI;
  } else {
    Printf(FILESYS_DebugFlag, "SCSI[%d]: OK\n", id);
  }
  Printf(FILESYS_DebugFlag, "\n");
  return status;
}

// Repeats a command after a check condition, because a drive reports a reset or similar event once
// and then accepts the same command. End of data (00/05) and write protection (27/00) would only
// fail again, so they get their own error codes at once. As DoOnce may itself send twice, a
// command can go out up to four times.
int SCSI::Do(unsigned int id, SCSICommand* command) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  int const status = DoOnce(id, command);
  if (status != ERR_SCSI_CHECK_CONDITION) return status;
  if (command->SenseCode() == 0x00 && command->SenseQualifier() == 0x05) return ERR_END_OF_FILE;
  if (command->SenseCode() == 0x27 && command->SenseQualifier() == 0x00) return ERR_WRITE_PROTECTED;
  return DoOnce(id, command);
}

// Builds the extended message for a synchronous (type 1) or wide (type 3) agreement and sends it
// through DoSCSI with no data. Period 25 with offset 15 goes out as 01 03 01 19 0F. Any other type
// returns a check condition without sending anything, and no sense is recorded for it.
int SCSI::DoNegotiate(unsigned int id, int type, unsigned char period, unsigned char offset,
                      unsigned char width) {
  if (theStorage == nullptr) return ERR_NO_SCSI_DEVICE;
  Printf(FILESYS_DebugFlag,
         "SCSI[%d]: Negotiate %02x  SyncPeriod = %02x, SyncOffset = %02x, "
         "Width = %02x\n",
         id, type, period, offset, width);
  // The message goes where a command block goes, and the drivers read a
  // command block's length from it (up to 12 bytes): the rest stays zero.
  unsigned char message[12] = {};
  if (type == 1) {
    unsigned char const m[5] = {0x01, 0x03, 0x01, period, offset};
    std::memcpy(message, m, sizeof m);
  } else if (type == 3) {
    unsigned char const m[4] = {0x01, 0x02, 0x03, width};
    std::memcpy(message, m, sizeof m);
  } else {
    return ERR_SCSI_CHECK_CONDITION;
  }
  unsigned char scratch[8] = {}, sense[32] = {};
  int status = 0;
  {
    RTXSemaphoreBlock lock(SemOf(static_cast<int>(id)));
    ++M_Count.doIssue;
    // A busy device is tried up to 30 times with a one-second pause after each. The semaphore
    // stays held all the while, so the other ids of the same card wait too.
    for (int attempt = 0; attempt < 30; ++attempt) {
      status =
          theStorage->DoSCSI(static_cast<unsigned char>(id), message, 0, scratch, sense, 60, type);
      if (status != ERR_SCSI_BUSY) break;
      Printf("SCSI device %d is busy", id);
      snooze(1000000);
    }
  }
  if (status == ERR_SCSI_CHECK_CONDITION) {
    if ((sense[2] & 0x0F) == 6 && (sense[12] == 0x00 || sense[12] == 0x29))
      Printf("%sReset %x-%x detected for ID=%02xH\n",
             sense[13] == 1 ? "Power-on " : (sense[13] == 2 ? "SCSI Bus " : ""), sense[12],
             sense[13], id);
    // A check condition counts as success here: the pending report, often of a reset, was
    // delivered in answer to the message and is only logged. It does not reach the last-sense
    // record either.
    status = 0;
  } else if (status != 0 && status != ERR_NO_SCSI_DEVICE) {
    Printf("%X:SCSI Card ERROR::%s\n", id, ErrorText(status));
  }
  if (status != 0) {
    ++M_Count.doError;
    Printf(FILESYS_DebugFlag, "SCSI[%d]: ERR=%04xH\n\n", id, status);
    return ERR_SCSI;
  }
  ++M_Count.doDone;
  Printf(FILESYS_DebugFlag, "SCSI[%d]: OK\n\n", id);
  return 0;
}

int SCSI::ResetTransfers(int id) {
  if (theStorage == nullptr) return ERR_NO_SCSI_DEVICE;
  Printf(FILESYS_DebugFlag, "SCSI[%d]: ResetTranfers\n", id);
  int status = 0;
  {
    RTXSemaphoreBlock lock(SemOf(id));
    status = theStorage->ResetSCSITransfers(id);
  }
  // Scan passes -1, naming no single drive, and a no-device answer to that is not worth a card
  // error in the log. The result is still ERR_SCSI, which Scan ignores.
  if (status != 0 && !(id == -1 && status == ERR_NO_SCSI_DEVICE))
    Printf("%X:SCSI Card ERROR::%s\n", id, ErrorText(status));
  if (status != 0) {
    Printf(FILESYS_DebugFlag, "SCSI[%d]: ERR=%04xH\n\n", id, status);
    return ERR_SCSI;
  }
  Printf(FILESYS_DebugFlag, "SCSI[%d]: OK\n\n", id);
  return 0;
}

// ---- the last-sense record ----------------------------------------------------------

unsigned char SCSI::LastSenseID() { return M_SenseID; }
unsigned char SCSI::LastSenseKey() { return M_SenseKey; }
unsigned char SCSI::LastSenseCode() { return M_SenseCode; }
unsigned char SCSI::LastSenseQualifier() { return M_SenseQualifier; }
unsigned long SCSI::LastSenseLBA() { return M_SenseLBA; }
void SCSI::LastSenseID(unsigned char bits) { M_SenseID = bits; }
void SCSI::LastSenseKey(unsigned char key) { M_SenseKey = key; }
void SCSI::LastSenseCode(unsigned char code) { M_SenseCode = code; }
void SCSI::LastSenseQualifier(unsigned char qualifier) { M_SenseQualifier = qualifier; }

// Sets only the key and the code; the id bits, qualifier and block address keep their values from
// the previous record.
void SCSI::LastSense(unsigned char key, unsigned char code) {
  M_SenseKey = key;
  M_SenseCode = code;
}

// Reads fixed-format sense data: the key is the low half of byte 2, code and qualifier are bytes
// 12 and 13, and the block address is bytes 3 to 6, highest first. The buffer must therefore hold
// at least 14 bytes.
void SCSI::LastSense(unsigned char idBits, unsigned char const* sense) {
  M_SenseID = idBits;
  M_SenseKey = sense[2] & 0x0F;
  M_SenseCode = sense[12];
  M_SenseQualifier = sense[13];
  M_SenseLBA =
      (static_cast<unsigned long>(sense[3]) << 24) | (sense[4] << 16) | (sense[5] << 8) | sense[6];
}

// ---- identification and readiness ---------------------------------------------------------

namespace {

// The target needs n + 1 bytes for the closing zero, so GetDeviceType's callers provide 9 for the
// vendor, 17 for the product and 5 for the revision. Padding blanks are kept. A null target means
// that the caller does not want the field.
void CopyField(char* to, char const* from, int n) {
  if (to == nullptr) return;
  std::memcpy(to, from, static_cast<size_t>(n));
  to[n] = 0;
}

}  // namespace

// Identifies a drive and sets up its transfers, in that order: back to plain transfers, INQUIRY,
// then the faster agreements the drive says it supports. Each output pointer may be null; serial
// needs 17 bytes. The result is that of the last step, so a failed negotiation at the end returns
// an error although the outputs are already filled.
int SCSI::GetDeviceType(unsigned int id, unsigned* type, char* vendor, char* product,
                        char* revision, char* serial, int* tags) {
  ResetTransfers(static_cast<int>(id));
  int wide = 0;
  if (MORVU_scsiWide) wide = DoNegotiate(id, 3, 0, 0, 0);
  // An offset of 0 asks for asynchronous transfer, so the INQUIRY below does not depend on an
  // agreement left from earlier. It is skipped when the width request before it failed.
  if (MORVU_scsiSync && wide == 0) DoNegotiate(id, 1, 25, 0, 0);
  InquirySCSI inquiry;
  int status = Do(id, &inquiry);
  if (status != 0) return status;
  unsigned const t = static_cast<unsigned>(inquiry.DeviceType());
  if (type != nullptr) *type = t;
  CopyField(vendor, inquiry.VendorID(), 8);
  CopyField(product, inquiry.ProductID(), 16);
  CopyField(revision, inquiry.ProductRev(), 4);
  // Byte 7 of the INQUIRY data carries the abilities: 0x10 synchronous, 0x20 wide, 0x02 tagged
  // commands. A disk with 0x32 has all three. Wide is accepted only for type 0, a disk.
  unsigned char const flags = inquiry.PageBytes()[7];
  bool const sync = (flags & 0x10) != 0;
  bool const wideSupport = t == 0 && (flags & 0x20) != 0;
  int const tagSupport = (flags & 0x02) != 0 ? 1 : 0;
  if (tags != nullptr) *tags = tagSupport;
  char serialText[17] = {};
  if (serial != nullptr) serial[0] = 0;
  if (serial != nullptr && (t == 0 || t == 1)) {
    // Page 0x00 lists the pages the drive has, so the serial number page 0x80 is requested only
    // where it exists. A drive without these pages leaves the serial empty, and that is no failure
    // of the call.
    InquirySCSI pages(1, 0x00);
    if (Do(id, &pages) == 0) {
      for (int i = 0; i < pages.PageLen() && i < 188; ++i) {
        if (pages.SupportedPage(i) != 0x80) continue;
        InquirySCSI unit(1, 0x80);
        if (Do(id, &unit) == 0) {
          // At most 16 characters are taken into a 17-byte buffer of zeros, so the text is closed
          // whatever length the drive reports.
          int const n = std::min<int>(unit.PageLen(), 16);
          std::memcpy(serialText, unit.SerialData(), static_cast<size_t>(n));
          std::memcpy(serial, serialText, sizeof serialText);
        }
        break;
      }
    }
  }
  Printf(FILESYS_DebugFlag, "SCSI ID=%02xH: TYPE=%02xH V[%8.8s] P[%16.16s] R[%4.4s] S[%16.16s]%s\n",
         id, t, inquiry.VendorID(), inquiry.ProductID(), inquiry.ProductRev(), serialText,
         t == 0 && !tagSupport ? " (no tagged commands)" : "");
  // Width comes before synchronous transfer because on parallel SCSI a new width agreement cancels
  // the synchronous one. If it fails, the synchronous step is left out and its error is returned.
  if (MORVU_scsiWide && wideSupport) status = DoNegotiate(id, 3, 0, 0, 1);
  if (status == 0 && MORVU_scsiSync && sync)
    status = DoNegotiate(id, 1, MORVU_scsiUltra ? 12 : 25, 15, 0);
  return status;
}

void SCSI::SetFileSystemHooks(FileSystemHooks const& hooks) { M_FileSystem = hooks; }
SCSI::FileSystemHooks const& SCSI::GetFileSystemHooks() { return M_FileSystem; }

// Answers 1 for INQUIRY types 0 (disk), 5 (CD or DVD) and 7 (optical memory). A device object that
// is not on the bus answers for itself with no command sent. A drive that fails to identify itself
// counts as no drive, and without the hook the optical check is skipped.
int SCSI::IsDrive(unsigned int id) {
  // The optical drive's id is a disk only with a rewritable disc format.
  if (id == 8 && M_FileSystem.isRewritableOptical != nullptr &&
      !M_FileSystem.isRewritableOptical(8))
    return 0;
  SCSIDevice* device = Device(id);
  if (device != nullptr && !device->OnBus()) return device->IsDisk() ? 1 : 0;
  unsigned type = 0;
  if (GetDeviceType(id, &type, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) return 0;
  return type == 0 || type == 5 || type == 7 ? 1 : 0;
}

// This is no passive query: each call goes through GetDeviceType and so resets the id's transfers
// and negotiates them again.
int SCSI::IsTape(unsigned int id) {
  unsigned type = 0;
  return GetDeviceType(id, &type, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 && type == 1
             ? 1
             : 0;
}

int SCSI::TestDevice(unsigned int id) {
  SendDiagnosticSCSI command;
  int const status = Do(id, &command);
  Printf("SCSI TEST[%d]: KEY=%02xH CODE=%02xH QUAL=%02xH INFO=%08lxH\n", id, command.SenseKey(),
         command.SenseCode(), command.SenseQualifier(), command.SenseInfo());
  return status;
}

// Polls a drive until it is ready, cannot become ready by waiting, or the time is up. ERR_FORMAT
// means a format is in progress, ERR_WAITING_FOR_MEDIA an empty drive; other failures return the
// last status. The third argument is not used. The time-out is in microseconds and is a lower
// limit on patience, since the first tries are made even with 0.
int SCSI::WaitForDevice(unsigned int id, long long timeoutMicroseconds, int, int startUnit) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device != nullptr && !device->OnBus()) {
    // A device object that answers for itself.
    bigtime_t const deadline = system_time() + timeoutMicroseconds;
    for (int tries = 0;; ++tries) {
      int const status = device->TestUnitReady();
      if (status == 0 || status == ERR_FORMAT) return status;
      // At least three tries are made, 100 ms apart, before the deadline counts, so a zero
      // time-out still gives the object tries 0, 1 and 2.
      if (tries >= 2 && system_time() >= deadline) return status;
      snooze(100000);
    }
  }
  bigtime_t const start = system_time();
  int status = 0;
  unsigned char code = 0, qualifier = 0, key = 0;
  for (int attempt = 0;; ++attempt) {
    if (attempt >= 3 && system_time() - start >= timeoutMicroseconds) break;
    // A simulated drive answers at once: without a pause the loop would spin
    // (and a virtual clock would never reach the time-out).
    if (attempt >= 3) snooze(10000);
    TestUnitReadySCSI command;
    status = Do(id, &command);
    code = status == ERR_SCSI_CHECK_CONDITION ? command.SenseCode() : 0;
    qualifier = status == ERR_SCSI_CHECK_CONDITION ? command.SenseQualifier() : 0;
    key = status == ERR_SCSI_CHECK_CONDITION ? static_cast<unsigned char>(command.SenseKey()) : 0;
    if (status == ERR_SCSI_CHECK_CONDITION)
      Printf("***SCSI::WaitForDevice( %d ) = Check Condition (K=%xH C=%02xH Q=%02xH)", id, key,
             code, qualifier);
    else if (status != 0 && status != ERR_NO_SCSI_DEVICE)
      Printf("***SCSI::WaitForDevice( %d ) = %d", id, status);
    // The first two answers end the loop only if they are good, since a reset or medium change may
    // still be waiting to be reported. From the third on, a missing device, a missing medium (3A),
    // a format in progress (04/04) or a drive that needs a start command (04/02) ends it, because
    // more polling would not change these.
    if (attempt < 2) {
      if (status == 0) break;
      continue;
    }
    if (status == 0 || status == ERR_NO_SCSI_DEVICE) break;
    if (status == ERR_SCSI_CHECK_CONDITION &&
        (code == 0x3A || (code == 0x04 && (qualifier == 0x04 || qualifier == 0x02))))
      break;
  }
  if (status == ERR_SCSI_CHECK_CONDITION && code == 0x04) {
    if (qualifier == 0x04) return ERR_FORMAT;
    // Any code 04 other than a running format comes here, including a drive still becoming ready
    // when the time ran out.
    if (startUnit) {
      Printf("Drive %x not ready (sense code %02x %02x %02x): Trying to StartUnit", id, key, code,
             qualifier);
      StartUnitSCSI start(1);
      int const started = Do(id, &start);
      if (started != 0) return started;
      // The wait after the start is five seconds with startUnit off, so a drive that never comes
      // ready gets one start command and the recursion ends there.
      return WaitForDevice(id, 5000000, 0, 0);
    }
  }
  if (status == ERR_SCSI_CHECK_CONDITION && code == 0x3A) {
    Printf("Drive %x is empty", id);
    return ERR_WAITING_FOR_MEDIA;
  }
  if (status != 0 && status != ERR_NO_SCSI_DEVICE)
    Printf("Drive %x not ready (sense code %02x %02x %02x)", id, key, code, qualifier);
  return status;
}

int SCSI::GetDriveSize(unsigned int id, unsigned long* blocks, unsigned long* blockLength) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  unsigned long b = 0, l = 0;
  int status = 0;
  if (device != nullptr && !device->OnBus()) {
    status = device->ReadCapacity(&b, &l);
  } else {
    ReadCapacitySCSI command;
    status = Do(id, &command);
    // READ CAPACITY gives the address of the last block, not a count: a last block of 3FFF means
    // 4000 blocks, both hexadecimal. The device object's number above is used as it comes. On
    // failure the caller's variables are not written.
    b = command.BlockCount() + 1;
    l = command.BlockLength();
  }
  if (status != 0) return status;
  Printf(FILESYS_DebugFlag, "SCSI ID=%02xH: COUNT=%08lxH SIZE=%08lxH\n", id, b, l);
  if (blocks != nullptr) *blocks = b;
  if (blockLength != nullptr) *blockLength = l;
  return 0;
}

// Tells the storage driver a disk's sector and cluster sizes and keeps them for the cluster
// functions, which refuse a disk until this has been called. The driver takes the cluster in
// sectors: 65536 bytes of 512-byte sectors go to it as 128. With a sector size of 0 the driver is
// skipped, and the stored layout then counts as none.
int SCSI::SetDriveParameters(unsigned int id, unsigned long bytesPerCluster,
                             unsigned long sectorSize, unsigned long firstClusterSector,
                             int tagsSupported, int multiplier) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  if (id >= kMaxIds) return ERR_NO_SCSI_DEVICE;
  SCSIDevice* device = Device(id);
  if (device == nullptr && theStorage == nullptr) return ERR_NO_SCSI_DEVICE;
  if (theStorage != nullptr && (device == nullptr || device->OnBus()) && sectorSize != 0) {
    int status = theStorage->SetSectorSize(static_cast<unsigned char>(id),
                                           static_cast<unsigned short>(sectorSize), tagsSupported);
    if (status == 0)
      status =
          theStorage->SetClusterSize(static_cast<unsigned char>(id), bytesPerCluster / sectorSize,
                                     firstClusterSector, multiplier);
    Printf(
        "SCSI ID=%02xH: sectorSize = %lxH, clusterSize = %lxH (x%d), firstClusterLBA = %lxH, "
        "%stagged commands\n",
        id, sectorSize, bytesPerCluster / sectorSize, multiplier, firstClusterSector,
        tagsSupported ? "" : "NO ");
    if (status != 0) return status;
  }
  // Stored only once the driver has accepted the sizes, so a refusal leaves the previous layout in
  // place.
  M_Clusters[id] = {bytesPerCluster, sectorSize, firstClusterSector};
  return 0;
}

// ---- sector transfers -----------------------------------------------------------------

namespace {

constexpr int kDefaultTimeout = 45;

// One chunk of a transfer: through the device object that a test installed,
// else through the storage driver.
int Chunk(unsigned int id, bool write, unsigned long lba, int n, unsigned short sectorSize,
          unsigned char* bytes, unsigned char* sense) {
  // The caller holds the card's semaphore. A device object is given no sense buffer, so after its
  // failures the sense bytes are still what the caller put there.
  SCSIDevice* device = SCSI::Device(id);
  if (device != nullptr && !device->OnBus())
    return write ? device->WriteBlocks(lba, sectorSize, n, bytes)
                 : device->ReadBlocks(lba, sectorSize, n, bytes);
  if (theStorage == nullptr) return ERR_NO_SCSI_DEVICE;
  return write ? theStorage->WriteSectors(static_cast<unsigned char>(id), lba,
                                          static_cast<unsigned short>(n), bytes, sense, sectorSize,
                                          kDefaultTimeout)
               : theStorage->ReadSectors(static_cast<unsigned char>(id), lba,
                                         static_cast<unsigned short>(n), bytes, sense, sectorSize,
                                         kDefaultTimeout);
}

// Moves a run of sectors in chunks under one hold of the card. Whatever goes wrong with the device
// or the arguments, the caller sees just ERR_FILE_READ or ERR_FILE_WRITE; after a check condition
// the cause is in the last-sense record. Chunks before the failing one have already been moved.
int Transfer(unsigned int id, bool write, unsigned char* bytes, unsigned long lba,
             unsigned short sectorSize, int count) {
  int const failed = write ? ERR_FILE_WRITE : ERR_FILE_READ;
  if (!M_Initialized) return ERR_NO_VOLUME;
  if (id >= SCSI::kMaxIds || sectorSize == 0 || count < 0 || (count > 0 && bytes == nullptr))
    return failed;
  // A transfer must not run past the 32-bit block addresses of the bus.
  if (static_cast<unsigned long long>(lba) + static_cast<unsigned long long>(count) >
      0x100000000ULL)
    return failed;
  // The lower bound of 1 covers a sector larger than the transfer limit: the quotient would be 0
  // and the loop below would never advance.
  int const perChunk = std::max<int>(1, static_cast<int>(SCSI::kMaxTransferBytes / sectorSize));
  unsigned& issued = write ? M_Count.writeIssue : M_Count.readIssue;
  unsigned& done = write ? M_Count.writeDone : M_Count.readDone;
  unsigned& errors = write ? M_Count.writeError : M_Count.readError;
  RTXSemaphoreBlock lock(SemOf(static_cast<int>(id)));
  while (count > 0) {
    // If perChunk is 128, a count of 300 goes out as 128, 128 and 44.
    int const n = std::min(count, perChunk);
    Printf(FILESYS_DebugFlag,
           write ? "SCSI WRITE[%d,%08lxH,%04xH]\n" : "SCSI READ[%d,%08lxH,%04xH]\n", id, lba, n);
    unsigned char sense[32] = {};
    ++issued;
    int status = Chunk(id, write, lba, n, sectorSize, bytes, sense);
    // A changed medium means that this chunk was not moved, so the same chunk is sent once more.
    // When that works, the counts show two issued, one error and one done.
    if (status != 0 && M_FilterError(status, static_cast<int>(id), sense) == kReissue) {
      ++errors;
      ++issued;
      status = Chunk(id, write, lba, n, sectorSize, bytes, sense);
    }
    if (status != 0) {
      ++errors;
      // A recovered error turns into 0 here: the data is good, so the loop goes on to the next
      // chunk, although this one was counted as an error and not as done. A second medium change
      // becomes an ordinary check condition.
      status = M_FilterError(status, static_cast<int>(id), sense);
      if (status == kReissue) status = ERR_SCSI_CHECK_CONDITION;
      if (status == ERR_SCSI_CHECK_CONDITION)
        SCSI::LastSense(IdBits(id), sense);
      else if (status != 0)
        Printf(write ? "SCSI Card WRITE ERROR: %s\n" : "SCSI Card READ ERROR: %s\n",
               ErrorText(status));
      if (status != 0) {
        Printf(FILESYS_DebugFlag,
               write ? "SCSI WRITE[%d,%08lxH]: ERR=%04xH\n" : "SCSI READ[%d,%08lxH]: ERR=%04xH\n",
               id, lba, status);
        return failed;
      }
    } else {
      ++done;
    }
    lba += static_cast<unsigned long>(n);
    bytes += static_cast<size_t>(n) * sectorSize;
    count -= n;
  }
  return 0;
}

}  // namespace

int SCSI::ReadSectors(unsigned int id, void* buffer, unsigned long first, unsigned short sectorSize,
                      int count) {
  return Transfer(id, false, static_cast<unsigned char*>(buffer), first, sectorSize, count);
}

int SCSI::WriteSectors(unsigned int id, void const* buffer, unsigned long first,
                       unsigned short sectorSize, int count) {
  // The buffer is only ever sent.
  return Transfer(id, true, static_cast<unsigned char*>(const_cast<void*>(buffer)), first,
                  sectorSize, count);
}

void SCSI::Dump(char const* title, unsigned char const* data, int length) {
  if (data == nullptr || length <= 0) return;
  char const* name = title != nullptr ? title : "";
  bool inZeroRun = false;
  for (int offset = 0; offset < length; offset += 8) {
    int const n = std::min(8, length - offset);
    bool const last = offset + 8 >= length;
    bool zero = true;
    for (int i = 0; i < n; ++i) zero = zero && data[offset + i] == 0;
    if (zero && offset > 0 && !last) {
      if (!inZeroRun) Printf("%s: %04x: 00 ... \n", name, offset);
      inZeroRun = true;
      continue;
    }
    inZeroRun = false;
    // Eight bytes take 24 characters, the dash after the fourth takes two and the closing zero
    // one, 27 in all.
    char hex[8 * 3 + 3] = {}, text[9] = {};
    int pos = 0;
    for (int i = 0; i < n; ++i) {
      unsigned char const c = data[offset + i];
      pos += std::snprintf(hex + pos, sizeof hex - static_cast<size_t>(pos), "%02x ", c);
      if (i == 3) pos += std::snprintf(hex + pos, sizeof hex - static_cast<size_t>(pos), "- ");
      text[i] = c >= 0x80 || (c < 0x20 && c != ' ') || c == 0x7F ? '.' : static_cast<char>(c);
    }
    Printf("%s: %04x: %s %s\n", name, offset, hex, text);
  }
}

// Copies clusters one by one through memory and stops at the first failure, leaving the earlier
// ones copied. The layout of the first target's disk places all targets, so they must share that
// layout.
int SCSI::CopyClusters(ClusterID const* from, ClusterID const* to, int count) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  if (count <= 0) return 0;
  if (from == nullptr || to == nullptr) return ERR_SCSI;
  unsigned const geometryOf = static_cast<unsigned>(to[0].DiskID());
  if (geometryOf >= kMaxIds) return ERR_NO_SCSI_DEVICE;
  ClusterGeometry const g = M_Clusters[geometryOf];
  if (g.bytes == 0 || g.sectorSize == 0 || g.bytes % g.sectorSize != 0) return ERR_SCSI;
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(g.bytes);
  } catch (std::bad_alloc const&) {
    return ERR_NO_MEMORY;
  }
  unsigned short const sectorSize = static_cast<unsigned short>(g.sectorSize);
  int const sectors = static_cast<int>(g.bytes / g.sectorSize);
  for (int i = 0; i < count; ++i) {
    // A source drive with its own geometry is read in its own sectors (a
    // drive of another sector size would otherwise be read at the wrong
    // place); clusters of another size cannot be copied one for one.
    unsigned const sourceId = static_cast<unsigned>(from[i].DiskID());
    ClusterGeometry s = sourceId < kMaxIds ? M_Clusters[sourceId] : ClusterGeometry{};
    // A source disk without a layout of its own is read as if it had the target's.
    if (s.bytes == 0) s = g;
    if (s.bytes != g.bytes || s.sectorSize == 0 || s.bytes % s.sectorSize != 0) return ERR_SCSI;
    int const sourceSectors = static_cast<int>(s.bytes / s.sectorSize);
    // Both positions are in the sectors of their own disk. With 65536-byte clusters, cluster 10
    // and first = 0, a source of 2048-byte sectors is read at 10 * 32 = 320 and a target of
    // 512-byte sectors is written at 10 * 128 = 1280.
    unsigned long const source = s.first + from[i].RawCluster() * sourceSectors;
    unsigned long const dest = g.first + to[i].RawCluster() * sectors;
    int status = ReadSectors(sourceId, buffer.data(), source,
                             static_cast<unsigned short>(s.sectorSize), sourceSectors);
    if (status == 0)
      status = WriteSectors(static_cast<unsigned>(to[i].DiskID()), buffer.data(), dest, sectorSize,
                            sectors);
    if (status != 0) return status;
  }
  return 0;
}

// ---- medium locking -----------------------------------------------------------------------

int SCSI::LockDisk(unsigned int id, int* removable, int wait) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device != nullptr && !device->OnBus()) {
    int const status = device->PreventRemoval(true);
    // Here removable tells whether the object accepted the lock; on the bus path below it is the
    // drive's INQUIRY flag, set even if the lock then fails.
    if (removable != nullptr) *removable = status == 0 ? 1 : 0;
    return status;
  }
  InquirySCSI inquiry;
  int status = Do(id, &inquiry);
  if (status != 0) return status;
  if (removable != nullptr) *removable = inquiry.RemovableFlag() ? 1 : 0;
  // A fixed disk has nothing to lock, so this is success without a command. The caller can pass
  // the reported 0 to UnlockDisk, which then sends nothing either.
  if (!inquiry.RemovableFlag()) return 0;
  PreventRemovalSCSI prevent(1);
  status = Do(id, &prevent);
  if (status != 0) return status;
  if (device != nullptr) device->Locked(true);
  // The result is ignored: the medium is locked by now, and a drive that is slow to come ready
  // must not make the lock look failed.
  if (wait) WaitForDevice(id, 250000, 0, 0);
  return 0;
}

// Takes the removable value that LockDisk reported; -1 asks the drive instead, at the cost of an
// INQUIRY. The device is marked unlocked only after it has accepted the command, so its flag stays
// true to the drive.
int SCSI::UnlockDisk(unsigned int id, int removable) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  SCSIDevice* device = Device(id);
  if (device != nullptr && !device->OnBus()) return device->PreventRemoval(false);
  if (removable == -1) {
    InquirySCSI inquiry;
    int const status = Do(id, &inquiry);
    if (status != 0) return status;
    removable = inquiry.RemovableFlag() ? 1 : 0;
  }
  if (!removable) return 0;
  PreventRemovalSCSI allow(0);
  int const status = Do(id, &allow);
  if (status == 0 && device != nullptr) device->Locked(false);
  return status;
}

// ---- bus scan -----------------------------------------------------------------------------

void SCSI::Scan() {
  if (!M_Initialized) return;
  if (theStorage != nullptr) theStorage->ResetSCSIBus();
  // The targets' recovery from the reset; a bus that is ready when the
  // reset returns has nothing to wait for.
  if (theStorage == nullptr || !theStorage->BusSettlesAtOnce()) snooze(500000);
  ResetTransfers(-1);
  for (unsigned id = 0; id < kMaxIds; ++id) Scan(id);
}

// Looks for a target at one id and replaces the slot with what it finds. The table owns the
// returned object, and the next scan of the id deletes it, so callers must not keep the pointer
// across a rescan.
SCSIDevice* SCSI::Scan(unsigned int id) {
  if (id >= kMaxIds) return nullptr;
  bool const disabled = M_FileSystem.isDiskIDEnabled != nullptr &&
                        !M_FileSystem.isDiskIDEnabled(static_cast<int>(id));
  // Id 7 is by convention the host adapter's own address and is never probed. Without the hook all
  // other ids count as enabled.
  SCSIDevice* found = id == 7 || disabled ? nullptr : SCSIDevice::ScanDevice(id);
  // An id without a target keeps what a test installed there.
  if (found == nullptr && M_Devices[id] != nullptr && !M_Devices[id]->OnBus()) return M_Devices[id];
  // A disk found again keeps the cluster layout its mounted volume set:
  // without it the tape streams of its clusters fail after any rescan
  // (the archive device choosers rescan the bus).
  ClusterGeometry const kept = M_Clusters[id];
  // This call clears the id's cluster layout, which is why the copy is taken before it and put
  // back after it. If no target answers, the layout stays cleared.
  InstallDevice(id, found);
  if (found != nullptr) M_Clusters[id] = kept;
  return found;
}

// ---- cluster zeroing, tape streaming, RAID ----------------------------------------

namespace {

// Where a cluster lies on its disk, from the geometry SetDriveParameters
// gave that disk; false when none was given.
bool ClusterSectors(ClusterID const& cluster, unsigned long* lba, int* sectors,
                    unsigned short* sectorSize) {
  unsigned const disk = static_cast<unsigned>(cluster.DiskID());
  if (disk >= SCSI::kMaxIds) return false;
  ClusterGeometry const& g = M_Clusters[disk];
  // A cluster must be a whole number of sectors, or the division below would lose its tail. On
  // false the outputs are not set.
  if (g.bytes == 0 || g.sectorSize == 0 || g.bytes % g.sectorSize != 0) return false;
  *sectors = static_cast<int>(g.bytes / g.sectorSize);
  *lba = g.first + cluster.RawCluster() * static_cast<unsigned long>(*sectors);
  *sectorSize = static_cast<unsigned short>(g.sectorSize);
  return true;
}

// A whole cluster moved in chunks the bus can carry; the first failing
// chunk's status and sense.
int ClusterTransfer(unsigned int id, bool write, unsigned char* bytes, unsigned long lba,
                    unsigned short sectorSize, int count, unsigned char* sense) {
  int const perChunk = std::max<int>(1, static_cast<int>(SCSI::kMaxTransferBytes / sectorSize));
  RTXSemaphoreBlock lock(SemOf(static_cast<int>(id)));
  while (count > 0) {
    int const n = std::min(count, perChunk);
    (write ? M_Count.writeIssue : M_Count.readIssue)++;
    int status = Chunk(id, write, lba, n, sectorSize, bytes, sense);
    if (status != 0) status = M_FilterError(status, static_cast<int>(id), sense);
    // Unlike Transfer, this does not send the chunk again after a medium change: clusters on a
    // different disk would be the wrong ones. The caller gets the check condition with the sense
    // bytes still in its buffer.
    if (status == kReissue) status = ERR_SCSI_CHECK_CONDITION;
    if (status != 0) {
      (write ? M_Count.writeError : M_Count.readError)++;
      return status;
    }
    (write ? M_Count.writeDone : M_Count.readDone)++;
    lba += static_cast<unsigned long>(n);
    bytes += static_cast<size_t>(n) * sectorSize;
    count -= n;
  }
  return 0;
}

// A failed cluster operation as the callers see it: a check condition with
// its sense recorded, anything else a write error.
int ClusterFailure(char const* what, int status, unsigned char const* sense) {
  Printf("SCSI::%s() = %04xH\n", what, status);
  Printf("SCSI Card ERROR: %s\n", ErrorText(status));
  if (status == ERR_SCSI_CHECK_CONDITION) {
    // All bits are set because the failure is passed here without the id of its disk.
    SCSI::LastSense(255, sense);
    return ERR_SCSI_CHECK_CONDITION;
  }
  return ERR_FILE_WRITE;
}

}  // namespace

// Writes zeros over each cluster in turn and stops at the first failure, with the clusters before
// it already zeroed.
int SCSI::ZeroClusters(ClusterID const* clusters, int count) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  if (count <= 0) return 0;
  if (clusters == nullptr) return ERR_SCSI;
  for (int i = 0; FILESYS_DebugFlag && i < count; ++i)
    Printf("ZERO %02x: %08lx\n", i, clusters[i].RawCluster());
  std::vector<unsigned char> zero;
  unsigned char sense[32] = {};
  // The driver's requests name at most MaxClusters clusters each.
  for (int start = 0; start < count; start += Storage::MaxClusters()) {
    int const end = std::min(count, start + Storage::MaxClusters());
    for (int i = start; i < end; ++i) {
      unsigned long lba = 0;
      int sectors = 0;
      unsigned short sectorSize = 0;
      // A cluster on a disk without a layout ends here, and ClusterFailure turns the ERR_SCSI into
      // ERR_FILE_WRITE for the caller.
      if (!ClusterSectors(clusters[i], &lba, &sectors, &sectorSize))
        return ClusterFailure("ZeroClusters", ERR_SCSI, sense);
      try {
        // The buffer is sized again for each cluster, since the list may name disks of different
        // layouts.
        zero.assign(static_cast<size_t>(sectors) * sectorSize, 0);
      } catch (std::bad_alloc const&) {
        return ERR_NO_MEMORY;
      }
      int const status = ClusterTransfer(static_cast<unsigned>(clusters[i].DiskID()), true,
                                         zero.data(), lba, sectorSize, sectors, sense);
      if (status != 0) {
        M_FilterError(status, 255, sense);
        return ClusterFailure("ZeroClusters", status, sense);
      }
    }
  }
  return 0;
}

namespace {

// Clusters between their disks and the tape at the tape's position, one
// tape write or read of a cluster's 512-byte blocks each. count: clusters,
// or with bit 15 the sectors of the first cluster.
int StreamClusters(bool backup, unsigned int tapeId, ClusterID const* clusters, int count,
                   int* done, unsigned char* sense, unsigned* failedDisk) {
  int n = count & 0x7FFF;
  int firstSectors = -1;
  // A count of 0x8005 means the first 5 sectors of one cluster, while 0x0005 means five whole
  // clusters. Bit 15 being taken, one call can name at most 32767 clusters.
  if (count & 0x8000) firstSectors = n, n = 1;
  *done = 0;
  if (n > 0 && clusters == nullptr) return ERR_SCSI;
  if (theStorage == nullptr) return ERR_NO_SCSI_DEVICE;
  std::vector<unsigned char> buffer;
  for (int i = 0; i < n; ++i) {
    unsigned long lba = 0;
    int sectors = 0;
    unsigned short sectorSize = 0;
    if (!ClusterSectors(clusters[i], &lba, &sectors, &sectorSize)) return ERR_SCSI;
    if (firstSectors >= 0) sectors = std::min(sectors, firstSectors);
    // The size is worked out in bytes because disk sectors and tape blocks may differ: 32 sectors
    // of 2048 bytes are 65536 bytes, or 128 tape blocks.
    unsigned long const bytes = static_cast<unsigned long>(sectors) * sectorSize;
    // The tape counts 512-byte blocks; one command carries below 512 KB.
    if (bytes % 512 != 0 || bytes >= SCSICommand::kWriteBit) return ERR_SCSI;
    try {
      buffer.resize(bytes);
    } catch (std::bad_alloc const&) {
      return ERR_NO_MEMORY;
    }
    // Noted before any command is sent, so that the sense record can name this disk beside the
    // tape when either of them fails.
    unsigned const disk = static_cast<unsigned>(clusters[i].DiskID());
    *failedDisk = disk;
    int status = 0;
    if (backup) {
      // The disk is read first, so a failed read puts nothing on the tape. The restore below runs
      // the other way and writes to the disk only after a tape read with status 0.
      status = ClusterTransfer(disk, false, buffer.data(), lba, sectorSize, sectors, sense);
      if (status == 0) {
        WriteTapeSCSI command(buffer.data(), bytes / 512);
        status = theStorage->DoSCSI(static_cast<unsigned char>(tapeId), command.CDB(),
                                    command.DataCount(), command.DataBuffer(), sense, 120, 0);
      }
    } else {
      ReadTapeSCSI command(buffer.data(), bytes / 512);
      status = theStorage->DoSCSI(static_cast<unsigned char>(tapeId), command.CDB(),
                                  command.DataCount(), command.DataBuffer(), sense, 120, 0);
      if (status == 0)
        status = ClusterTransfer(disk, true, buffer.data(), lba, sectorSize, sectors, sense);
    }
    if (status != 0) return status;
    // Counts clusters that were moved completely, so after a failure it is also the index of the
    // one that failed.
    ++*done;
  }
  return 0;
}

// Runs a tape stream and judges how it ended. In a backup each check condition is a failure. In a
// restore, running into the end of the recorded data or a file mark is a normal end and returns 0;
// other check conditions are passed on, and all other errors become ERR_SCSI.
int TapeClusters(bool backup, unsigned int id, ClusterID const* clusters, int count, int* doneOut) {
  char const* const name = backup ? "BACKUP" : "RESTORE";
  if (FILESYS_DebugFlag && clusters != nullptr) {
    if (count & 0x8000)
      Printf("%s 00: %08lx [%02x sectors]\n", name, clusters[0].RawCluster(), count & 0x7FFF);
    else
      for (int i = 0; i < count; ++i) Printf("%s %02x: %08lx\n", name, i, clusters[i].RawCluster());
  }
  unsigned char sense[32] = {};
  int done = 0;
  // kMaxIds stands for no disk reached yet, in which case only the tape's bit goes into the
  // record.
  unsigned disk = SCSI::kMaxIds;
  int status = StreamClusters(backup, id, clusters, count, &done, sense, &disk);
  M_FilterError(status, 255, sense);
  if (status == ERR_SCSI_CHECK_CONDITION) {
    unsigned char bits = IdBits(id);
    // With the tape at id 4 and the disk at id 1 the mask is 0x10 | 0x02 = 0x12; the sense data
    // alone does not tell which of the two reported it.
    if (disk < SCSI::kMaxIds) bits = static_cast<unsigned char>(bits | IdBits(disk));
    SCSI::LastSense(bits, sense);
    unsigned char const key = sense[2] & 0x0F;
    unsigned long const info = (static_cast<unsigned long>(sense[3]) << 24) | (sense[4] << 16) |
                               (sense[5] << 8) | sense[6];
    if (backup) {
      Printf("SCSI::BackupClusters(): UNKNOWN SENSE KEY=%02x ASC=%02x ASCQ=%02x INFO=%08lx!\n", key,
             sense[12], sense[13], info);
      SCSI::Dump("BACKUP REQ SENSE", sense, 32);
    } else if (key == 8) {
      Printf("SCSI::RestoreClusters(): END-OF-DATA!\n");
      // Key 8, blank check, means that the tape holds nothing further.
      status = 0;
    } else if (key != 0) {
      Printf("SCSI::RestoreClusters(): UNKNOWN SENSE KEY=%02x ASC=%02x ASCQ=%02x INFO=%08lx!\n",
             key, sense[12], sense[13], info);
      SCSI::Dump("RESTORE REQ SENSE", sense, 32);
    } else if (sense[2] & 0x80) {
      status = 0;  // a file mark ends the restore
    } else if (sense[2] & 0x40) {
      // End of tape, and the wrong block length below, are only logged: the check condition stays
      // the result.
      Printf("SCSI::RestoreClusters(): END-OF-TAPE!\n");
    } else if (sense[2] & 0x20) {
      Printf("SCSI::RestoreClusters(): BAD-LENGTH!\n");
    }
  } else if (status != 0) {
    Printf(backup ? "BackupClusters() = %04xH\n" : "RestoreClusters() = %04xH\n", status);
    Printf("%X:SCSI Card ERROR::%s\n", id, ErrorText(status));
    status = ERR_SCSI;
  }
  // Reported on failure as well. A restore can return 0 with fewer clusters than asked for, so the
  // caller has to compare this number with its count.
  if (doneOut != nullptr) *doneOut = done;
  return status;
}

}  // namespace

int SCSI::BackupClusters(unsigned int id, ClusterID const* clusters, int count, int* done) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  return TapeClusters(true, id, clusters, count, done);
}

int SCSI::RestoreClusters(unsigned int id, ClusterID const* clusters, int count, int* done) {
  if (!M_Initialized) return ERR_NO_VOLUME;
  return TapeClusters(false, id, clusters, count, done);
}

// Logs the controller's pages and then sends the command code that belongs to the mode. The out
// value is only ever set to 0.
int SCSI::ConfigureRAID(unsigned int id, int mode, int* out) {
  if (out != nullptr) *out = 0;
  int status = 0;
  // The controller's vendor pages, logged for the record.
  for (int code = 250; code <= 254; ++code) {
    // Mode page codes have six bits, so 250 (0xFA) is asked for as page 0x3A and 254 as 0x3E. The
    // first three pages are read with 40 bytes, the last two with 16.
    SensePage page(static_cast<unsigned char>(code & 0x3F), code <= 252 ? 40 : 16);
    status = page.Read(id);
    if (status == 0) Dump("RAID", page.Data(), page.PageSize());
  }
  // The status is that of the last page, code 254; unless it could be read, no command is sent.
  if (status != 0) return status;
  unsigned char code = 0;
  switch (mode) {
    case 0: code = 0xF5; break;
    case 1: code = 0xF3; break;
    case 2: code = 0xF4; break;
    case 4: code = 0xF2; break;
    // A mode not listed, 3 among them, sends nothing and returns 0, as the status is known to be 0
    // here.
    default: return status;
  }
  CopyRaidSCSI copy(code);
  return Do(id, &copy);
}
