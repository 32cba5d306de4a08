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

// What LookInsideRoot answers for an entry this thread found lately.
constexpr int kEntryKnown = -0x10000;

// OpenInsideRoot for a caller that needs the entry's status more than a
// descriptor: an entry this thread found there within the last second is
// taken again, without a descriptor (kEntryKnown), while the entry itself,
// seen without following it, still has the same device, node, mode and
// change time (a file replaced, renamed, linked, or turned into a link is
// looked up afresh). Otherwise as OpenInsideRoot.
int LookInsideRoot(const std::string& root, const std::string& path, struct stat* st);

}  // namespace platform
