// The host's own descriptor and file calls, for the code that still drives
// descriptors itself (the FTP library's whole-file transfers, remfold's
// programs, the track library's standard volume); everything else uses the
// facade platform/kernel/Files.h. cmake/CheckHostIncludes.cmake names the
// files that may include it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#include <utime.h>
