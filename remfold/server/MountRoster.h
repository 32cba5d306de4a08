// One mount per server host and user: the pairs mounted now, guarded by the
// process-wide lock. Comparison is exact.
#pragma once

bool RegisterREMFOLD(const char* host, const char* user);
void UnregisterREMFOLD(const char* host, const char* user);
