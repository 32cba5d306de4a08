// The ten-byte read and write command blocks both SCSI paths (the host bus
// and the one through the DSP board) build for sector transfers.
#pragma once

namespace sector_command {

inline void Build(unsigned char (&cdb)[10], unsigned char opcode, unsigned long lba,
                  unsigned short count) {
  cdb[0] = opcode;
  cdb[1] = 0;
  cdb[2] = static_cast<unsigned char>(lba >> 24);
  cdb[3] = static_cast<unsigned char>(lba >> 16);
  cdb[4] = static_cast<unsigned char>(lba >> 8);
  cdb[5] = static_cast<unsigned char>(lba);
  cdb[6] = 0;
  cdb[7] = static_cast<unsigned char>(count >> 8);
  cdb[8] = static_cast<unsigned char>(count);
  cdb[9] = 0;
}

}  // namespace sector_command
