// The audio disks a fresh machine brings: images nothing was ever written
// to. Before the start-up mount (once the track library's scan has seen
// them), each of them that holds no volume is initialised as the disk
// initialisation chain would with its first choices (a native Broadcast-WAV
// audio volume, 32 KB clusters, three to a metacluster, waveform files), so
// a new machine starts ready to record. A disk that holds anything is never
// written here.
#pragma once

#include <vector>

class Controller;

// The SCSI ids the simulated machine found blank; before the application runs.
void MorvuApp_FirstUseDisks(std::vector<unsigned> ids);

// Logs, once the log is up, what the first start does with each blank disk.
void MorvuApp_AnnounceFirstUseDisks();

// On the controller task: initialises the blank disks that hold no volume.
// How many were initialised.
int MorvuApp_InitialiseFirstUseDisks(Controller* controller);
