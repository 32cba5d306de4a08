// Firmware containers for the simulated DSP board. The real images do not
// exist here, so each container holds a short program whose first word tells
// the simulated board which program it is; the recorder's own loaders read
// and check the containers exactly as they would the real ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::t31 {

// First program word of each DSP program.
enum class DspProgram : uint32_t {
  Configuration = 0x3C0F16,
  Standard = 0x3A0031,
  Plus = 0x3A0032,
};

// First program word of each Kelchip image.
enum class KelchipProgram : uint16_t {
  Standard = 0x4B30,   // hardware version 0
  Standard2 = 0x4B32,  // non-zero hardware version
  StandardAltAdat = 0x4BA2,
  Plus = 0x4F30,
  PlusAltAdat = 0x4FA2,
};

// Magic, program length N, N little-endian words.
std::vector<uint8_t> DspImage(DspProgram program, uint32_t words = 64);
// Length word(s) then the program words, 16-bit little-endian. A short
// length takes one word and needs a second word of 0xFFF2 or 0xFFFF behind
// it; the long form is two words.
std::vector<uint8_t> KelchipImage(KelchipProgram program, uint32_t words = 32,
                                  bool shortLength = true);

// Writes every image the recorder loads into `folder` ("t31cfg.bin",
// "t31.bin", "velmp.bin", "kelchip.bin", "kelchip2.bin", "kelchipa2.bin",
// "orvane.bin", "orvan2.bin"); false when a file cannot be written.
// With `keepExisting` an image already there stays as it is.
bool WriteFirmwareImages(std::string const& folder, bool keepExisting = false);

}  // namespace sim::t31
