// Random identifiers for the originator references of Broadcast-WAV headers.
#pragma once

// Writes a 30-digit random text into buffer (the rest of its size bytes
// zero) and returns 0; -1, the buffer untouched, for a null buffer or a
// size below 32. Each call continues the generator from "rng_savestate" in
// the current folder and stores its state there again, so identifiers do
// not repeat when the clock does; a state that cannot be stored is printed
// and otherwise ignored.
int GetUniqueID(char* buffer, int size);
