// The song's lock, taken around every change to the song or its projects;
// none while no display holds the song (a controller on its own in a test).
// One definition for the project and edit files.
#pragma once

#include "RTXSemaphore.h"
#include "iface/Grafix.h"

inline RTXSemaphore* SongSem() { return theGrafix != nullptr ? theGrafix->SongSem() : nullptr; }
