// Kernel facade (add-ons): loadable images over dlopen. Paths are system
// paths (HostPaths.h). An image's symbols stay its own (RTLD_LOCAL); an
// add-on reaches its host only through what it is handed.
#pragma once

#include "platform/kernel/OS.h"

enum { B_SYMBOL_TYPE_DATA = 1, B_SYMBOL_TYPE_TEXT = 2, B_SYMBOL_TYPE_ANY = 5 };

// The image id (> 0), or B_ENTRY_NOT_FOUND (no such file) or
// B_NOT_AN_EXECUTABLE (the loader refused it; the reason in
// load_add_on_error).
image_id load_add_on(const char* path);
// B_BAD_IMAGE_ID for an id that is not loaded.
status_t unload_add_on(image_id image);
// B_MISSING_SYMBOL when the image has no such symbol.
status_t get_image_symbol(image_id image, const char* name, int32 type, void** location);
// The loader's text for the last failed load_add_on on this thread.
const char* load_add_on_error();
