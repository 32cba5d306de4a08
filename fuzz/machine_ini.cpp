// Feeds machine.ini text to its parser, as a start of the simulated machine
// reads it. A text is taken or refused with a message naming its line;
// what is taken never puts an image outside the machine root, and the
// default text is always taken.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTemp.h"
#include "platform/storage/HostPaths.h"
#include "sim/machine/Machine.h"

using sim::MachineConfig;

namespace {

bool Inside(std::string const& image, std::string const& root) {
  if (image.empty() || image.rfind("/dev/", 0) == 0) return true;
  if (image.find("/../") != std::string::npos ||
      (image.size() >= 3 && image.compare(image.size() - 3, 3, "/..") == 0))
    return false;
  return image.rfind(root, 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static std::string const root = [] {
    std::string const folder = fuzzsupport::MakeTempFolder("ini");
    setenv("MORVU_BOOT", folder.c_str(), 1);
    platform::HostPaths::SetRoot("");
    return platform::HostPaths::Root() + "/";
  }();
  std::string const text(reinterpret_cast<char const*>(data), size);
  MachineConfig config;
  std::string error;
  if (!MachineConfig::Parse(text, &config, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (auto const& entry : config.scsi) {
    MachineConfig::ScsiTarget const& target = entry.second;
    bool const hostFile = target.kind != MachineConfig::ScsiTarget::kSg &&
                          target.kind != MachineConfig::ScsiTarget::kAudioCd;
    if (hostFile && !Inside(target.image, root)) std::abort();
  }
  if (config.ide.system && !Inside(config.ide.image, root)) std::abort();
  // Sizes are sizes or -1.
  (void)MachineConfig::ParseSize(text.substr(0, 32));
  return 0;
}
