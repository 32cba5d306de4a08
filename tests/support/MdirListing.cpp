/*
 * Cuts the listing into lines, keeps what follows the last slash, strips trailing carriage returns
 * and blanks, and collects the names in a set, so empty lines drop out and repeated names count
 * once.
 */
#include "tests/support/MdirListing.h"

namespace testsupport {

std::set<std::string> MdirNames(std::string const& listing) {
  std::set<std::string> names;
  size_t at = 0;
  while (at < listing.size()) {
    size_t const end = listing.find('\n', at);
    std::string line = listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? listing.size() : end + 1;
    size_t const slash = line.rfind('/');
    if (slash != std::string::npos) line = line.substr(slash + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) names.insert(line);
  }
  return names;
}

}  // namespace testsupport
