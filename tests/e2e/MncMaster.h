// The tests' MNC master: netlink/tests/mnc_master.py, a separate process
// that speaks only the MNCP wire format over UDP, on a loopback address of
// its own. Requests go one a line to its standard input, answers come one a
// line back.
#pragma once

#include <map>
#include <sstream>
#include <string>

#include "tests/support/LinePeer.h"

namespace e2e {

class MncMaster : public LinePeer {
 public:
  explicit MncMaster(std::string const& address)
      : LinePeer("netlink/tests/mnc_master.py", {"--bind", address}, 60000) {}
};

// "key=value key=value" as a map; empty for "none".
inline std::map<std::string, std::string> Fields(std::string const& answer) {
  std::map<std::string, std::string> out;
  std::istringstream in(answer);
  std::string word;
  while (in >> word) {
    size_t const eq = word.find('=');
    if (eq != std::string::npos) out[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return out;
}

inline long Field(std::string const& answer, std::string const& key) {
  auto const f = Fields(answer);
  auto const it = f.find(key);
  return it == f.end() ? -1 : std::stol(it->second);
}

}  // namespace e2e
