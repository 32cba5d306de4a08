// The host's own descriptor and file calls in one include, for the platform
// layer's own code; everything above it uses the facade
// platform/kernel/Files.h (cmake/CheckHostIncludes.cmake refuses this
// bundle elsewhere).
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
