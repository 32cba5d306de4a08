// Firmware containers for the simulated DSP board.
#include "sim/t31/Firmware.h"

#include "sim/spc/SyncCard.h"

#include <filesystem>

namespace sim::t31 {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::vector<uint8_t> DspImage(DspProgram program, uint32_t words) {
  if (words == 0) words = 1;
  std::vector<uint8_t> out;
  Put32(out, 0x00030000);
  Put32(out, words);
  Put32(out, static_cast<uint32_t>(program));
  // The rest: no-ops of the DSP (0x000000), then a jump to the program's start.
  for (uint32_t i = 1; i + 1 < words; ++i) Put32(out, 0);
  if (words > 1) Put32(out, 0x0C0000);
  return out;
}

std::vector<uint8_t> KelchipImage(KelchipProgram program, uint32_t words, bool shortLength) {
  if (words < 2) words = 2;
  std::vector<uint8_t> out;
  if (shortLength) {
    // The second word of a short-length image must read 0xFFF2.
    Put16(out, static_cast<uint16_t>(words));
    Put16(out, 0xFFF2);
    Put16(out, static_cast<uint16_t>(program));
    for (uint32_t i = 2; i < words; ++i) Put16(out, static_cast<uint16_t>(i));
  } else {
    Put16(out, static_cast<uint16_t>(words));
    Put16(out, static_cast<uint16_t>(words >> 16));
    Put16(out, static_cast<uint16_t>(program));
    for (uint32_t i = 1; i < words; ++i) Put16(out, static_cast<uint16_t>(i));
  }
  return out;
}

bool WriteFirmwareImages(std::string const& folder, bool keepExisting) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string const d = folder + "/";
  auto Write = [keepExisting](std::string const& path, std::vector<uint8_t> const& data) {
    // Whole or not at all, so a killed program leaves no short image behind.
    return (keepExisting && std::filesystem::exists(path)) || spc::WriteFile(path, data);
  };
  return Write(d + "t31cfg.bin", DspImage(DspProgram::Configuration)) &&
         Write(d + "t31.bin", DspImage(DspProgram::Standard, 256)) &&
         Write(d + "velmp.bin", DspImage(DspProgram::Plus, 256)) &&
         Write(d + "kelchip.bin", KelchipImage(KelchipProgram::Standard)) &&
         Write(d + "kelchip2.bin", KelchipImage(KelchipProgram::Standard2)) &&
         Write(d + "kelchipa2.bin", KelchipImage(KelchipProgram::StandardAltAdat, 40, false)) &&
         Write(d + "orvane.bin", KelchipImage(KelchipProgram::Plus)) &&
         Write(d + "orvan2.bin", KelchipImage(KelchipProgram::PlusAltAdat, 40, false));
}

}  // namespace sim::t31
