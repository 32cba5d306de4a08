// The system's paths on the host, in the terms the system needs: where its
// boot volume and its other volumes live, and a system path as the host path
// of a file that a host call or a program run through the command runner
// opens. The mapping itself (and its table) is the storage layer's own.
//
// ToHost is for paths of the system itself. A path that comes from outside
// (a peer, a file, a user) goes through Resolve against the root it must
// stay in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/kernel/Errors.h"

namespace platform::SystemPaths {

// The host folder of "/boot" (the machine root): absolute, without a
// trailing "/".
std::string BootFolder();
// The host folder holding the volumes other than the boot volume.
std::string VolumesFolder();

// A system path ("/boot/...", "/<Volume>/...", "/dev/...") as a host path;
// relative paths stay as they are, empty stays empty.
std::string ToHost(std::string_view systemPath);
// A host path back to the system path; nothing when it lies outside the
// system's name space.
std::optional<std::string> FromHost(std::string_view hostPath);

// Lexical normalisation: repeated "/" and "." dropped, ".." taken back.
std::string Normalize(std::string_view path);
// An untrusted relative path joined to root; B_BAD_VALUE or
// B_PERMISSION_DENIED (absolute, or climbing above root) leave *result
// untouched.
status_t Resolve(std::string_view root, std::string_view untrustedRelative, std::string* result);

}  // namespace platform::SystemPaths
