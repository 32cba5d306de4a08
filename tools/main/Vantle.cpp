// Vantle: prints the application version of a file as three numbers.
#include <cstdio>
#include <string>

#include "platform/storage/AppFileInfo.h"
#include "tools/VantlePath.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("\nUsage:\t%s:\t<pathname>\n\n", argv[0]);
    return 2;
  }
  std::string const path = Tools_PathArgument(argv[1]);
  BFile file(path.c_str(), B_READ_ONLY);
  BAppFileInfo info(&file);
  version_info version{};
  if (info.GetVersionInfo(&version, B_APP_VERSION_KIND) != B_OK) {
    std::printf("-1\n");
    return 1;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u\n", unsigned(version.major), unsigned(version.middle),
                unsigned(version.minor));
  std::printf("%s", text);
  return 0;
}
