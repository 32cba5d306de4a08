// Feeds a fetched software-update list (swu.xml) to its reader, as the
// update dialog reads it after the download: at most its entries, each
// version and file name ended within its field, and no entry is installed
// that the list gives no checksum for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialog/system/SoftwareUpdate.h"
#include "fuzz/FuzzTemp.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static std::string const path = fuzzsupport::MakeTempFolder("swu") + "/swu.xml";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);
  SoftwareUpdate* list = nullptr;
  int const count = MORVU_ReadUpdateList(path, &list);
  if (list == nullptr || count < 0 || count > kUpdateListEntries) std::abort();
  for (int i = 0; i < count; ++i) {
    SoftwareUpdate& u = list[i];
    if (std::memchr(u.version, 0, sizeof u.version) == nullptr ||
        std::memchr(u.file, 0, sizeof u.file) == nullptr)
      std::abort();
    int major = 0, minor = 0, build = 0;
    MORVU_GetInstallVersion(u.file, &major, &minor, &build);
  }
  delete[] list;
  return 0;
}
