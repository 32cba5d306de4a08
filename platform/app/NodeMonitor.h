// Application-kit facade: watching a folder's entries (inotify). The target
// gets B_NODE_MONITOR messages with the int32 "opcode":
//   B_ENTRY_CREATED  "device", "directory", "node", "name"
//   B_ENTRY_REMOVED  "device", "directory", "node", "name"
//   B_ENTRY_MOVED    "device", "from directory", "to directory", "node", "name"
// (int32 device, int64 folders and node). A move out of the folder names
// "to directory" 0 (the new folder is not known here) and the node it had; a
// file made by writing is announced once its writer has closed it, so the
// receiver never sees it half written.
#pragma once

#include "platform/app/Messenger.h"

enum : uint32 { B_NODE_MONITOR = B_FOUR_CHAR("NDMN") };
enum { B_ENTRY_CREATED = 1, B_ENTRY_REMOVED = 2, B_ENTRY_MOVED = 3 };
enum { B_WATCH_DIRECTORY = 0x0002 };

// The folder is named by its system path, which the host's watch needs.
// B_ENTRY_NOT_FOUND when it is no folder, B_BUSY when that target watches
// it already.
status_t watch_directory(const char* path, const BMessenger& target);
// Ends every watch of the target.
status_t stop_watching_directory(const BMessenger& target);
