// Tape operations: status, loading and locking, positioning, file marks and
// fixed-block transfers.
#include <algorithm>
#include <cstring>

#include "ErrorCodes.h"
#include "Drivers/storage/Storage.h"
#include "RTXDebug.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/ScsiText.h"

namespace {

// Transfers and relative moves are issued once: a retry after a tape mark
// or the end of the data would transfer or move past it a second time.
int TapeTransfer(unsigned int id, SCSICommand* command) {
  if (!SCSI::IsInitialized()) return ERR_NO_VOLUME;
  int const status = SCSI::DoOnce(id, command);
  if (status != ERR_SCSI_CHECK_CONDITION) return status;
  if (command->IsFilemark()) return ERR_END_OF_FILE;
  if (command->SenseCode() == 0x00 && command->SenseQualifier() == 0x05) return ERR_END_OF_FILE;
  if (command->SenseCode() == 0x27 && command->SenseQualifier() == 0x00) return ERR_WRITE_PROTECTED;
  return status;
}

}  // namespace

int SCSI::TapeStatus(unsigned int id) {
  TestUnitReadySCSI command;
  int const status = Do(id, &command);
  if (status == 0) return 2;
  if (status == ERR_SCSI_BUSY) return 3;
  int result = 4;
  if (status == ERR_SCSI_CHECK_CONDITION && command.SenseKey() == 2) {
    if (command.SenseCode() == 0x04 && command.SenseQualifier() == 0x01)
      result = 1;
    else if (command.SenseCode() == 0x3A && command.SenseQualifier() == 0x00)
      result = 0;
    else if (command.SenseCode() == 0x04 && command.SenseQualifier() == 0x00)
      result = 3;
  }
  if (result == 4)
    Printf(FILESYS_DebugFlag,
           "TapeStatus(): UNKNOWN rc=[%s] KEY=%02xH ASC=%02xH ASQ=%02xH INFO=%08lxH\n",
           ErrorText(status), command.SenseKey(), command.SenseCode(), command.SenseQualifier(),
           command.SenseInfo());
  return result;
}

int SCSI::LockTape(unsigned int id, int immediate) {
  int result = WaitForDevice(id, 60 * 1000000LL, 0, 0);
  if (result == 0) result = ResetDevice(id, nullptr, nullptr);
  LoadTapeSCSI load(1, immediate);
  int const loaded = Do(id, &load);
  PreventRemovalSCSI prevent(1);
  int const prevented = Do(id, &prevent);
  if (result == 0) result = loaded;
  if (result == 0) result = prevented;
  if (result != 0) return result;
  if (theStorage != nullptr) theStorage->SetSectorSize(static_cast<unsigned char>(id), 512, 0);
  Printf(FILESYS_DebugFlag, "SCSI ID=%02xH: sectorSize = %xH\n", id, 512);
  if (SCSIDevice* device = Device(id)) device->Locked(true);
  return 0;
}

int SCSI::UnlockTape(unsigned int id, int immediate, int unload) {
  PreventRemovalSCSI allow(0);
  int status = Do(id, &allow);
  if (status != 0) return status;
  if (unload) {
    LoadTapeSCSI command(0, immediate);
    status = Do(id, &command);
  } else {
    status = RewindTape(id, immediate);
  }
  if (status == 0)
    if (SCSIDevice* device = Device(id)) device->Locked(false);
  return status;
}

int SCSI::RewindTape(unsigned int id, int immediate) {
  unsigned char partition = 0;
  unsigned long block = 0;
  int const status = GetTapePosition(id, &partition, &block);
  if (status != 0) return status;
  RewindSCSI rewind(immediate);
  rewind.Timeout(static_cast<int>(std::min<unsigned long>(600 + block / 30000, 1800)));
  return Do(id, &rewind);
}

int SCSI::GetTapePosition(unsigned int id, unsigned char* partition, unsigned long* block) {
  ReadPositionSCSI command;
  int const status = Do(id, &command);
  if (status != 0) return status;
  if (partition != nullptr) *partition = command.Partition();
  if (block != nullptr) *block = command.Position();
  return 0;
}

int SCSI::LocateTape(unsigned int id, unsigned long block, int changePartition,
                     unsigned char partition, int immediate) {
  if (changePartition) {
    LocateSCSI toPartition(0, 1, partition, 0);
    int const status = Do(id, &toPartition);
    if (status != 0) return status;
  }
  LocateSCSI locate(block, 0, 0, immediate);
  int status = Do(id, &locate);
  if (status != ERR_END_OF_FILE) return status;
  // End of data: still a success when the tape stands where it was sent.
  unsigned char at = 0;
  unsigned long position = 0;
  int const read = GetTapePosition(id, &at, &position);
  if (read != 0) return read;
  if (position == block && (!changePartition || at == partition)) status = 0;
  return status;
}

int SCSI::SkipBlocks(unsigned int id, int count) {
  SpaceSCSI command(count, SpaceSCSI::kBlocks);
  return TapeTransfer(id, &command);
}

int SCSI::SkipFilemark(unsigned int id, int count) {
  SpaceSCSI command(count, SpaceSCSI::kFilemarks);
  return TapeTransfer(id, &command);
}

int SCSI::WriteFilemark(unsigned int id, int count) {
  if (count < 0) return ERR_SCSI;
  WriteFilemarksSCSI command(static_cast<unsigned long>(count));
  return TapeTransfer(id, &command);
}

int SCSI::ReadTapeBlocks(unsigned int id, void* buffer, unsigned long blocks) {
  // One command carries at most 0x7FFFF bytes.
  if (buffer == nullptr || blocks == 0 || blocks * 512 >= SCSICommand::kWriteBit)
    return ERR_FILE_READ;
  ReadTapeSCSI command(buffer, blocks);
  return TapeTransfer(id, &command);
}

int SCSI::WriteTapeBlocks(unsigned int id, void const* buffer, unsigned long blocks) {
  if (buffer == nullptr || blocks == 0 || blocks * 512 >= SCSICommand::kWriteBit)
    return ERR_FILE_WRITE;
  WriteTapeSCSI command(buffer, blocks);
  return TapeTransfer(id, &command);
}

int SCSI::GetTapeKBytesLeft(unsigned int id, long* kilobytes, int partition) {
  long left = -1;
  int result = ERR_UNKNOWN;
  SCSIDevice* device = Device(id);
  if (device != nullptr) {
    char const* vendor = device->Vendor();
    char const* product = device->Product();
    if (Contains(vendor, "EXABYTE") &&
        (Contains(product, "EXB-8505") || Contains(product, "EXB-8900") ||
         Contains(product, "Mammoth2"))) {
      RequestSenseSCSI command;
      result = Do(id, &command);
      if (result == 0)
        left = command.TapeKBytesLeft();
      else
        Printf("Can't get tape blocks remaining [%s]\n", ErrorText(result));
    } else if (!(Contains(vendor, "CONNER") && Contains(product, "CTT8000"))) {
      LogSenseSCSI pages(0x00, 64);
      result = Do(id, &pages);
      if (result == 0) {
        result = ERR_UNKNOWN;
        unsigned const listed = std::min<unsigned>(pages.PageLength(), 60);
        for (unsigned i = 0; i < listed; ++i) {
          if (pages.PageData()[i] != 0x31) continue;
          LogSenseSCSI capacity(0x31, 36);
          result = Do(id, &capacity);
          if (result == 0)
            left = static_cast<long>(capacity.Parameter(static_cast<unsigned>(partition) + 1));
          break;
        }
      }
    }
  }
  if (kilobytes != nullptr) *kilobytes = left;
  return result;
}

int SCSI::IsTapePartitionable(unsigned int id) {
  MediumPartitionPage page;
  return page.Read(id) == 0 && page.MaxPartitions() != 0 && page.Recognition() == 3 ? 1 : 0;
}

int SCSI::IsTapePartitioned(unsigned int id) {
  MediumPartitionPage page;
  return page.Read(id) == 0 ? page.DefinedPartitions() : 0;
}

int SCSI::CreateTapePartition(unsigned int id, int kilobytes) {
  MediumPartitionPage page;
  int const status = page.Read(id);
  if (status != 0) return status;
  page.FormatMode(0x20);
  page.SizeUnits(0x10);
  page.PartitionSize(static_cast<unsigned short>((std::max(kilobytes, 0) + 1023) / 1024));
  page.DefinedPartitions(1);
  page.Timeout(600);
  if (page.Header() != nullptr && page.HeaderLength() >= 12) {
    SenseHeader header(page.Header());
    header.BlockLength(512);
    header.Density(0);
    header.BufferedMode(0x10);
  }
  return page.Write(id, 0);
}

int SCSI::GetTapePartitionSize(unsigned int id, int* kilobytes) {
  MediumPartitionPage page;
  int const status = page.Read(id);
  int size = 0;
  if (status == 0) {
    int const value = page.PartitionSize();
    if (page.SizeUnits() == 0x00)
      size = value >> 10;
    else if (page.SizeUnits() == 0x08)
      size = value;
    else
      size = value * 1024;
  }
  if (kilobytes != nullptr) *kilobytes = size;
  return status;
}
