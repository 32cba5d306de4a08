// The input server's filter stage for our own windows: the filter add-ons
// of the input server's folders are loaded once, and every mouse and key
// event of a window passes through them, in load order, before the window
// handles it. Folders: "/boot/beos/system/add-ons/input_server/filters"
// and "/boot/home/config/add-ons/input_server/filters".
#pragma once

#include "platform/input/InputServerFilter.h"

namespace platform::input {

// Loads the folders' add-ons the first time; the filters loaded.
int32 LoadFilters();
// One add-on (a system path): B_OK, or why it did not load (no
// instantiate_input_filter, or its filter's InitCheck failed).
status_t AddFilter(const char* path);
int32 CountFilters();
// Runs the event through every filter; false when one of them skipped it.
bool FilterEvent(BMessage* message);
// Deletes the filters and unloads their add-ons.
void UnloadFilters();

}  // namespace platform::input
