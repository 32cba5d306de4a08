// Storage facade: limits, open modes and node kinds shared by the file,
// entry, path and folder classes.
#pragma once

#include <stdio.h>      // SEEK_SET, SEEK_CUR, SEEK_END
#include <sys/types.h>  // off_t, dev_t, ino_t, mode_t

#include "platform/kernel/OS.h"

#define B_FILE_NAME_LENGTH 256   // a leaf name, terminator included
#define B_PATH_NAME_LENGTH 1024  // a whole path as the system sees it, terminator included
#define B_ATTR_NAME_LENGTH (B_FILE_NAME_LENGTH - 1)
#define B_MIME_TYPE_LENGTH 256  // a MIME type, terminator included

// Open modes of BFile. The low two bits pick the access; the others combine.
// Values are ours; BFile translates them to the host's flags.
enum : uint32 {
  B_READ_ONLY = 0x0000,
  B_WRITE_ONLY = 0x0001,
  B_READ_WRITE = 0x0002,
  B_FAIL_IF_EXISTS = 0x0100,  // with B_CREATE_FILE: B_FILE_EXISTS when present
  B_CREATE_FILE = 0x0200,     // create when missing
  B_ERASE_FILE = 0x0400,      // truncate to 0 on open
  B_OPEN_AT_END = 0x0800,     // every Write appends (WriteAt is refused)
};
#define B_ACCESS_MODE_MASK 0x0003

// Node kinds (flags of BDirectory::Contains).
enum : int32 {
  B_FILE_NODE = 0x01,
  B_SYMLINK_NODE = 0x02,
  B_DIRECTORY_NODE = 0x04,
  B_ANY_NODE = 0x07,
};
