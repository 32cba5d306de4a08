// The waveform overview store of the engine sees regions, region lists and
// restored-file maps through its hooks; this fills them from the model.
#pragma once

void InstallRegionWaveHooks();
