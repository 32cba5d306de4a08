// The listing mtools' mdir prints, read back (apart from DiskImage.h so the
// fuzz target builds it alone).
#pragma once

#include <set>
#include <string>

namespace testsupport {

// The names of an "mdir -b" listing of one folder, each without its path
// and trailing blanks.
std::set<std::string> MdirNames(std::string const& listing);

}  // namespace testsupport
