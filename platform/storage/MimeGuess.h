// Storage facade: the type a file's name gives, where the file carries no
// type of its own (Linux files have no type attribute unless one was set):
// the host's table of extensions (/etc/mime.types).
#pragma once

#include "platform/storage/StorageDefs.h"

// The type for the leaf's extension (compared without regard to case) into
// type (B_MIME_TYPE_LENGTH bytes); B_ENTRY_NOT_FOUND when none is known.
status_t guess_mime_type(const char* leaf, char* type);
