// Optical drives: write protection of the medium and burn rates.
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "file/scsi/ScsiText.h"

namespace {

// A structure read, issued again when the first fails.
template <class Command>
int Twice(unsigned int id, Command& command) {
  int const status = SCSI::Do(id, &command);
  return status == 0 ? 0 : SCSI::Do(id, &command);
}

}  // namespace

int SCSI::DiscStatus(unsigned int id) {
  if (id >= kMaxIds || Device(id) == nullptr) return -1;
  unsigned char info[34] = {};
  SCSICommand10 command;
  unsigned char* cdb = command.CDB();
  cdb[0] = 0x51;
  cdb[8] = sizeof info;
  command.DataBuffer(info);
  command.ReadCount(sizeof info);
  if (Do(id, &command) != 0) return -1;
  return info[2] & 0x03;
}

int SCSI::IsTapeWriteProtected(unsigned int id) {
  if (id >= kMaxIds) return 0;
  SCSIDevice* device = Device(id);
  if (device != nullptr && !device->OnBus()) return device->IsWriteProtected() ? 1 : 0;
  char vendor[9] = {}, product[17] = {};
  unsigned type = 0;
  if (GetDeviceType(id, &type, vendor, product, nullptr, nullptr, nullptr) != 0) return 0;
  if (Contains(vendor, "HITACHI") && Contains(product, "DVD-RAM")) {
    ReadDVDStructureSCSI command(0xC0);
    int const status = Do(id, &command);
    if (status != 0) Printf("Can't get disk structure [%s]\n", ErrorText(status));
    return status == 0 ? command.IsWriteProtected() : 0;
  }
  bool const hlds = Contains(vendor, "HL-DT-ST") && Contains(product, "DVD-RAM");
  bool const matshita = Contains(vendor, "MATSHITA") && Contains(product, "SW-");
  if (hlds || matshita) {
    ReadDVDStructureSCSI command(0x09);
    int const status = Twice(id, command);
    if (status == 0) {
      if (matshita && command.WasOutOfCartridge())
        Printf("DVD disk was previously removed from cartridge");
      return command.IsWriteProtected();
    }
    Printf("Can't get DVD structure [%s]\n", ErrorText(status));
    if (matshita && Contains(product, "SW-55")) {
      ReadBDStructureSCSI bd(0xC0);
      int const bdStatus = Twice(id, bd);
      if (bdStatus != 0) Printf("Can't get BD structure [%s]\n", ErrorText(bdStatus));
      return bdStatus == 0 ? bd.IsWriteProtected() : 0;
    }
    return 0;
  }
  ModeSenseSCSI sense;
  if (Do(id, &sense) != 0) return 0;
  return SenseHeader(sense.Header()).IsWriteProtected() ? 1 : 0;
}

int SCSI::GetDVDBurnRate(unsigned int id, int* rate) {
  if (rate != nullptr) *rate = 0;
  if (id >= kMaxIds) return ERR_NO_SCSI_DEVICE;
  GetPerformanceSCSI command(3, 1);
  int const status = Twice(id, command);
  if (status != 0) {
    Printf("Can't get drive performance settings [%s]\n", ErrorText(status));
    return status;
  }
  if (MORVU_ioDebugFlag) command.DumpData();
  if (rate != nullptr) *rate = static_cast<int>(command.GetWriteSpeed(0));
  return 0;
}

int SCSI::SetDVDBurnRate(unsigned int id, unsigned int rate) {
  if (id >= kMaxIds) return 0;
  unsigned long endLBA = 0, readSpeed = 0, writeSpeed = 0;
  GetPerformanceSCSI performance(3, 1);
  int status = Twice(id, performance);
  if (status != 0) {
    Printf("Can't get drive performance settings [%s]\n", ErrorText(status));
  } else {
    endLBA = performance.GetEndLBA(0);
    readSpeed = performance.GetReadSpeed(0);
    writeSpeed = performance.GetWriteSpeed(0);
    if (MORVU_ioDebugFlag) performance.DumpData();
    Printf("GetPerformanceData: writeSpeed %lx", writeSpeed);
    if (rate != 0 && rate < writeSpeed) {
      Printf("reduce write speed to %x", rate);
      writeSpeed = rate;
    }
  }
  SetStreamingSCSI streaming(endLBA, readSpeed, writeSpeed);
  streaming.ReadTime(1000);
  streaming.WriteTime(1000);
  status = Twice(id, streaming);
  if (status != 0)
    Printf("Can't set burn rate [%s]\n", ErrorText(status));
  else if (MORVU_ioDebugFlag)
    streaming.DumpData();
  return status;
}

int SCSI::SetCDBurnRate(unsigned int id, unsigned int rate) {
  if (id >= kMaxIds) return 0;
  SetCDSpeedSCSI command(0, static_cast<unsigned short>(rate), static_cast<unsigned short>(rate));
  int const status = Twice(id, command);
  if (status != 0) Printf("Can't get drive performance settings [%s]\n", ErrorText(status));
  return status;
}
