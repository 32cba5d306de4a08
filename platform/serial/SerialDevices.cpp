// Which serial devices the machine has.
#include "platform/serial/SerialDevices.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::serial {

namespace {

// Turns the MORVU_SERIAL_PORTS setting into a list of device paths, and converts between paths and
// short names. SerialDevicePaths splits the setting at colons, puts the ports AddHostPorts finds
// in sysfs in place of "auto", and drops repeats. The console check applies to "auto" alone; a
// console named outright is listed. The setting is read anew on each call.
bool IsConsole(std::string const& leaf) {
  std::ifstream in("/sys/class/tty/console/active");
  std::string word;
  while (in >> word)
    if (word == leaf) return true;
  return false;
}

// ttyS ports whose UART the kernel found (type 0 means no hardware behind it).
void AddHostPorts(std::vector<std::string>& out) {
  namespace fs = std::filesystem;
  // The port number is the sort key, so ttyS2 comes before ttyS10, which plain text order would
  // reverse.
  std::vector<std::pair<int, std::string>> found;
  std::error_code ec;
  // With the error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (auto const& entry : fs::directory_iterator("/sys/class/tty", ec)) {
    std::string leaf = entry.path().filename().string();
    if (leaf.rfind("ttyS", 0) != 0 || leaf.size() == 4) continue;
    if (leaf.find_first_not_of("0123456789", 4) != std::string::npos) continue;
    std::ifstream type(entry.path() / "type");
    int t = 0;
    if (!(type >> t) || t == 0) continue;
    if (IsConsole(leaf)) continue;
    found.emplace_back(std::atoi(leaf.c_str() + 4), "/dev/" + leaf);
  }
  std::sort(found.begin(), found.end());
  for (auto& f : found) out.push_back(f.second);
}

}  // namespace

std::vector<std::string> SerialDevicePaths() {
  std::vector<std::string> out;
  char const* env = std::getenv("MORVU_SERIAL_PORTS");
  if (env == nullptr) return out;
  std::stringstream list(env);
  std::string item;
  while (std::getline(list, item, ':')) {
    if (item.empty()) continue;
    if (item == "auto")
      AddHostPorts(out);
    else
      out.push_back(item);
  }
  // One device, one number.
  std::vector<std::string> unique;
  // The first mention decides the position: "/dev/ttyS1:auto" on a host with ports 0 and 1 gives
  // ttyS1, then ttyS0.
  for (auto& p : out)
    if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
  return unique;
}

std::string SerialDeviceName(std::string const& path) {
  // A path outside /dev/ stays whole, so SerialDevicePath can turn the name back into the same
  // path.
  return path.rfind("/dev/", 0) == 0 ? path.substr(5) : path;
}

std::string SerialDevicePath(std::string const& name) {
  return !name.empty() && name[0] == '/' ? name : "/dev/" + name;
}

std::string OwnPseudoTerminalPath(char const* ptsName) {
  if (ptsName == nullptr || ptsName[0] != '/') return ptsName != nullptr ? ptsName : "";
  return "/proc/" + std::to_string(::getpid()) + "/root" + ptsName;
}

}  // namespace platform::serial
