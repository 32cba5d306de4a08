// Vantle: prints the application version of a file as three numbers.
#include <cstdio>
#include <string>

#include "platform/kernel/ProgramOptions.h"
#include "platform/storage/AppFileInfo.h"
#include "tools/VantlePath.h"

namespace {

// Turns one path argument into a printed version: the shared option check may end the run first,
// then the path is mapped to a host file and its version record is read.
constexpr char const* kUsage =
    "Usage: Vantle PATH\n"
    "       Vantle --help\n"
    "\n"
    "Prints the version record of the program at PATH as MAJOR.MIDDLE.MINOR\n"
    "(status 0), or -1 when it has none (status 1). A PATH beginning /boot is\n"
    "the machine's (below $MORVU_BOOT); any other names the host's file.\n"
    "\n"
    "  --help   prints this text\n";

}  // namespace

int main(int argc, char** argv) {
  int const usage = platform::CheckProgramOptions(argc, argv, "Vantle", kUsage);
  if (usage >= 0) return usage;
  if (argc < 2) {
    std::printf("\nUsage:\t%s:\t<pathname>\n\n", argv[0]);
    return platform::kExitUsage;
  }
  std::string const path = Tools_PathArgument(argv[1]);
  BFile file(path.c_str(), B_READ_ONLY);
  BAppFileInfo info(&file);
  version_info version{};
  // No separate check of the open is made: a missing file, a folder and a file without a record
  // end alike here.
  if (info.GetVersionInfo(&version, B_APP_VERSION_KIND) != B_OK) {
    std::printf("-1\n");
    return 1;
  }
  // Three numbers of at most 10 digits, two dots, the newline and the terminator need 34 bytes.
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u\n", unsigned(version.major), unsigned(version.middle),
                unsigned(version.minor));
  std::printf("%s", text);
  return 0;
}
