// The one path mapper between the paths the recorder uses and host paths.
//
// The recorder sees the name space of its original platform: the boot volume
// at "/boot", devices under "/dev", every other volume mounted at "/<name>".
// On the host all of it lives inside the machine root:
//
//   system path              host path
//   "/boot", "/boot/..."     Root(), Root() + "/..."
//   "/dev", "/dev/..."       unchanged (devices go to the device registry)
//   "/"                      VolumesDir()          (Root() + "/volumes")
//   "/<Name>/..."            VolumesDir() + "/<Name>/..."   ("/Archive", "/disk")
//   relative paths           unchanged (relative to the working directory)
//
// So a host volume is a folder of the machine root's "volumes" folder (a real
// folder, or a link to a mounted file system that the volume table puts
// there). Map normalises "." and ".." and repeated "/" first, so a mapped
// absolute path never leaves the machine root (except "/dev"); the real host
// "/boot" and "/etc" are never reached.
//
// The machine root is $MORVU_BOOT, re-read on every call (default
// "~/.local/share/morvu24/boot"); SetRoot overrides it, for tests and for
// programs given the root on their command line.
//
// Map is for paths of the system itself. A path that comes from outside (a
// peer, a file, a user) goes through Resolve against the root it must stay in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/kernel/Errors.h"

namespace platform {

class HostPaths {
 public:
  // The machine root: absolute, lexically normal, without a trailing "/".
  static std::string Root();
  // The folder that holds the volumes other than the boot volume.
  static std::string VolumesDir();
  // Overrides $MORVU_BOOT for this process; an empty path restores it.
  static void SetRoot(std::string_view root);

  // A system path to the host path (see the table above). Empty stays empty.
  static std::string Map(std::string_view path);
  // A host path back to the system path; nothing when it lies outside the
  // name space (neither under the machine root nor under "/dev"). A host
  // path under VolumesDir() comes back as "/<Name>/...".
  static std::optional<std::string> Unmap(std::string_view hostPath);

  // Lexical normalisation: repeated "/" and "." dropped, ".." taken back,
  // trailing "/" dropped ("/" stays "/"). For an absolute path ".." at the top
  // stays at "/"; a relative path keeps leading ".." components. Empty stays
  // empty.
  static std::string Normalize(std::string_view path);
  // Whether the path has no empty, "." or ".." part and no "/" at its end,
  // so that Normalize gives it back unchanged; false for an empty path.
  static bool IsNormal(std::string_view path);

  // Joins an untrusted relative path to root. The relative path is
  // normalised; the result is root followed by it (root itself for an empty
  // or "." path). Refused, leaving *result untouched:
  //   B_BAD_VALUE          root empty, or either text holds a NUL byte;
  //   B_PERMISSION_DENIED  the path is absolute, or any ".." climbs above
  //                        root at any point (even when it comes back in).
  // The check is lexical: links inside root are the owner's business.
  static status_t Resolve(std::string_view root, std::string_view untrustedRelative,
                          std::string* result);
};

}  // namespace platform
