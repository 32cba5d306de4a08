// The settings the program reads at start-up, before any screen: written by
// the screens of several families that change one of them.
#pragma once

#include <cstdint>

// Writes one key of "Morvu24_prefs"; a new or unreadable file first gets
// the keys a new file starts with.
void MORVU_StoreStartupSetting(char const* key, int32_t value);
