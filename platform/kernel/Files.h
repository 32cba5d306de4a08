// The host's descriptor and file calls the system makes on files and folders
// of the machine root: open, fcntl, read, write, close, stat, flock, folder
// listing, file-system statistics and descriptor waits. Device paths that a
// simulator may serve go through platform/devfs/Drivers.h instead.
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
