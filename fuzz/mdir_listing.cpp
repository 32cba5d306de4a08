// An "mdir -b" listing as mtools prints it, read by the parser the tests
// check disk images with: every name is a piece of the listing, whole (no
// path, no line end, no trailing blank), and the names listed again one a
// line read back as the same names.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "tests/support/MdirListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string const listing(reinterpret_cast<const char*>(data), size);
  std::set<std::string> const names = testsupport::MdirNames(listing);
  std::string again;
  for (std::string const& name : names) {
    if (name.empty() || name.find_first_of("/\n") != std::string::npos) abort();
    if (name.back() == ' ' || name.back() == '\r') abort();
    if (listing.find(name) == std::string::npos) abort();
    again += "::/" + name + "\r\n";
  }
  if (testsupport::MdirNames(again) != names) abort();
  return 0;
}
