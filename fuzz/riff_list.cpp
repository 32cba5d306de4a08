// Walks one file of arbitrary bytes as the network link walks a WAV file for
// its LIST chunk: the walk ends on every input, never reads past the file,
// and a captured LIST holds exactly the length it reports and fits the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTemp.h"
#include "netlink/NetworkLinkRiff.h"
#include "platform/storage/File.h"
#include "platform/storage/HostPaths.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static std::string const root = [] {
    std::string const folder = fuzzsupport::MakeTempFolder("riff");
    setenv("MORVU_BOOT", folder.c_str(), 1);
    platform::HostPaths::SetRoot("");
    return folder;
  }();
  std::string const host = root + "/input.wav";
  FILE* out = std::fopen(host.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);

  std::string const path = RiffSafePath("/boot/input.wav");
  if (path.empty()) std::abort();
  BFile file(path.c_str(), B_READ_ONLY);
  if (file.InitCheck() != B_OK) std::abort();
  RiffListWalk walk;
  int const code = walk.Walk(&file, static_cast<long long>(size));
  if (code != 0 && code != RiffListWalk::kRangeDone && code != 87 && code != 30) std::abort();
  if (static_cast<size_t>(walk.ListLength()) != walk.List().size()) std::abort();
  if (walk.List().size() > size) std::abort();
  if (file.Position() < 0) std::abort();
  return 0;
}
