// Comparing names and keywords of the C locale without regard to case (a
// server's reply words, settings keys, file-system type labels): only the
// letters A-Z fold, so the answer never depends on the host's locale.
#pragma once

#include <cstddef>

namespace platform {

// Less than, equal to or greater than zero, as a is below, equal to or
// above b once both are folded to lower case.
int CompareFolded(char const* a, char const* b);
// The same over the first count characters at the most.
int CompareFolded(char const* a, char const* b, size_t count);

}  // namespace platform
