// Storage facade: the platform's well-known folders.
//
//   which                          system path
//   B_BEOS_DIRECTORY               /boot/beos
//   B_BEOS_SYSTEM_DIRECTORY        /boot/beos/system
//   B_BEOS_ADDONS_DIRECTORY        /boot/beos/system/add-ons
//   B_BEOS_BIN_DIRECTORY           /boot/beos/bin
//   B_COMMON_DIRECTORY             /boot/home/config
//   B_COMMON_ADDONS_DIRECTORY      /boot/home/config/add-ons
//   B_COMMON_SETTINGS_DIRECTORY    /boot/home/config/settings
//   B_USER_DIRECTORY               /boot/home
//   B_USER_CONFIG_DIRECTORY        /boot/home/config
//   B_USER_ADDONS_DIRECTORY        /boot/home/config/add-ons
//   B_USER_SETTINGS_DIRECTORY      /boot/home/config/settings
//
// The machine has one user, so the common folders are the user's, as on the
// original single-user platform: a settings file is found the same whether a
// program asks for the common or the user settings folder.
#pragma once

#include "platform/storage/StorageDefs.h"

class BPath;
class BVolume;

typedef enum {
  B_BEOS_DIRECTORY = 1000,
  B_BEOS_SYSTEM_DIRECTORY = 1001,
  B_BEOS_ADDONS_DIRECTORY = 1002,
  B_BEOS_BIN_DIRECTORY = 1005,

  B_COMMON_DIRECTORY = 2000,
  B_COMMON_ADDONS_DIRECTORY = 2002,
  B_COMMON_SETTINGS_DIRECTORY = 2010,

  B_USER_DIRECTORY = 3000,
  B_USER_CONFIG_DIRECTORY = 3001,
  B_USER_ADDONS_DIRECTORY = 3002,
  B_USER_SETTINGS_DIRECTORY = 3006,
} directory_which;

// With createIt the folder is made with every missing parent (mode 0755);
// without, the path is given whether or not the folder exists. An unknown
// constant is B_BAD_VALUE. Only the boot volume has these folders, so the
// volume is not looked at.
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
                        BVolume* volume = nullptr);
// The C form: the system path into the caller's buffer (B_NAME_TOO_LONG when
// it does not fit, terminator included). Only the boot volume has these
// folders, so the device is not looked at.
status_t find_directory(directory_which which, dev_t volume, bool createIt, char* returnedPath,
                        int32 pathLength);
