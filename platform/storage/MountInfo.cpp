// The mounts of this process's mount namespace, as /proc/self/mountinfo lists them.
#include "platform/storage/MountInfo.h"

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/kernel/TextFields.h"

namespace platform {
namespace {

// "\040" and its kin in /proc/self/mountinfo.
std::string Unescape(const std::string& text) {
  // Lists the process's mounts from the kernel's text table and detaches a mount by its directory.
  // Reading splits each line into fields and decodes the escaped ones here; lines that lack the
  // expected fields are skipped.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      int value = 0;
      size_t j = i + 1;
      for (; j < text.size() && j < i + 4 && text[j] >= '0' && text[j] <= '7'; ++j)
        value = value * 8 + (text[j] - '0');
      // Only three octal digits count as an escape: "\040" gives 4 * 8 + 0 = 32, a space.
      // Otherwise the backslash is copied as it stands.
      if (j == i + 4) {
        out += static_cast<char>(value);
        i = j - 1;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

void DetachMount(std::string const& directory) {
  // A direct unmount needs privilege; when it fails, the fusermount3 helper is tried.
  if (::umount2(directory.c_str(), MNT_DETACH) == 0) return;
  pid_t const child = ::fork();
  if (child == 0) {
    ::execlp("fusermount3", "fusermount3", "-u", "-z", directory.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Waiting reaps the child. Its exit status is dropped, so the caller does not learn whether the
  // helper succeeded.
  if (child > 0) ::waitpid(child, nullptr, 0);
}

std::vector<MountEntry> ReadMountInfo() {
  std::vector<MountEntry> mounts;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> const fields = SplitFields(line, ' ');
    // A varying number of optional fields precedes the "-", so type and source are found by
    // counting from it.
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || dash == fields.end() || std::distance(dash, fields.end()) < 3)
      continue;
    MountEntry entry;
    entry.device = fields[2];
    entry.root = Unescape(fields[3]);
    entry.mountPoint = Unescape(fields[4]);
    entry.readOnly =
        fields[5].rfind("ro", 0) == 0 && (fields[5].size() == 2 || fields[5][2] == ',');
    entry.fsType = *(dash + 1);
    entry.source = Unescape(*(dash + 2));
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

}  // namespace platform
