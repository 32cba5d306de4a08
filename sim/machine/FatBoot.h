// What the boot sectors of the machine's FAT images share: little-endian
// fields, and the first fields and the closing mark every FAT kind has.
#pragma once

#include <cstdint>
#include <cstring>

namespace sim {

inline void PutLittle16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLittle32(uint8_t* p, uint32_t v) {
  PutLittle16(p, v & 0xFFFF);
  PutLittle16(p + 2, v >> 16);
}

// A short jump of `jump` bytes over the parameters, the maker's name, the sector
// size, sectors a cluster, reserved sectors and two tables; and the boot
// mark in the sector's last two bytes (the sector is 512 bytes).
inline void PutFatBootStart(uint8_t* boot, uint8_t jump, uint32_t sectorBytes, uint32_t perCluster,
                            uint32_t reserved) {
  boot[0] = 0xEB;
  boot[1] = jump;
  boot[2] = 0x90;
  std::memcpy(boot + 3, "MORVU24 ", 8);
  PutLittle16(boot + 11, sectorBytes);
  boot[13] = static_cast<uint8_t>(perCluster);
  PutLittle16(boot + 14, reserved);
  boot[16] = 2;
  boot[510] = 0x55;
  boot[511] = 0xAA;
}

}  // namespace sim
