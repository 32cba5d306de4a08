// The single door to device files: the recorder's boards, its clock driver
// and its optical drives are opened, read, written and controlled through it.
// Results are the platform's: negative on failure.
#pragma once

#include <cstdint>

class RTXDriver {
 public:
  // Mode 0 read-only, 1 write-only, 2 read-write (anything else read-only).
  // The first '#' in the path becomes the unit's digit.
  static int Open(char const* path, int mode = 0, int unit = 0);
  static int Close(int fd);
  static long Read(int fd, void* buffer, unsigned long size);
  static long Write(int fd, void const* buffer, unsigned long size);
  static long ReadPos(int fd, long long position, void* buffer, unsigned long size);
  static long WritePos(int fd, long long position, void const* buffer, unsigned long size);
  static int Control(int fd, unsigned long request, void* argument, int size);

  // Whether the device follows each call at once, so a settling time given
  // to its hardware after a call has nothing left to wait for.
  static bool SettlesAtOnce(int fd);
  // A settling time of `micros` after a call to the device: waited out in
  // full for hardware, ended at once where the device has settled already.
  static void Settle(int fd, long long micros);

  // Whether the path opens as a folder.
  static bool PathExists(char const* path);
  // "%s/0/raw" of the first non-empty folder under /dev/disk/ide/atapi; 1 when found.
  static int LocateAtapiDriver(char* out);
  // 1 when the raw optical drive reports a writing capability (MODE SENSE of
  // the capabilities page through the SCSI pass-through request, SG_IO).
  static int CDDeviceWritable(int fd);

  static constexpr int kMaxPath = 83;
};
