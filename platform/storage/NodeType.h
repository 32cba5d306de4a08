// The MIME type of a node already open, without opening it again.
#pragma once

#include "platform/kernel/OS.h"

// The type BNodeInfo::GetType gives (a buffer of B_MIME_TYPE_LENGTH bytes),
// of the node open at fd: a descriptor opened for reading, or for its path
// only, with that host path; read by the path alone when fd is negative.
// B_ENTRY_NOT_FOUND when it has none.
status_t get_node_type(int fd, const char* hostPath, char* type);
