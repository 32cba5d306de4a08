// libFuzzer target: a program file's version record, read from any bytes
// (a damaged or foreign file must give no version, never a crash).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/storage/AppFileInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string const path = "fuzz-app-file-info-" + std::to_string(getpid());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  BFile file(path.c_str(), B_READ_ONLY);
  BAppFileInfo info(&file);
  version_info version;
  info.GetVersionInfo(&version, B_APP_VERSION_KIND);
  std::remove(path.c_str());
  return 0;
}
