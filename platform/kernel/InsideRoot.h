// Looking up a host path that must not lead out of a root folder (a web
// root, say) once its links are followed.
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform {

// Opens the entry at path (a host path below root) with its status: a
// descriptor (for reading, or for its path only when it cannot be read) when
// it is there and inside the root; -EXDEV when it or one of its links leads
// out; else minus the errno of the look-up (-ENOENT or -ENOTDIR for nothing
// there). The caller closes the descriptor.
int OpenInsideRoot(const std::string& root, const std::string& path, struct stat* st);

}  // namespace platform
