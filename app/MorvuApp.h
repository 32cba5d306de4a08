// The application shell's program-wide globals that the runtime's start-up
// fills: the serial ports it opens and the remote-port mode that picks them.
#pragma once

#include <cstdint>

class RTXCommPort;
class RTXSimpleCommPort;

// Remote-port mode from the settings file: 0 (and any value but 1 and 2) the
// remote bus on simple port 0, 1 on simple port 1, 2 both buses (port 1 the
// first, port 0 the second). 0 until the settings are read.
extern int32_t MORVU_remoteCommPort;

// The remote-bus ports (the second only in remote-port mode 2); null until
// the start-up.
extern RTXSimpleCommPort* remotePort;
extern RTXSimpleCommPort* remotePort2;
// The machine link (port 4), MIDI (port 6) and Sony 9-pin (port 7).
extern RTXCommPort* morvuLinkPort;
extern RTXCommPort* midiPort;
extern RTXCommPort* sonyPort;

// Registers the application's hooks with the runtime (its start-up and
// shut-down, the sync card's UART classes, the engine's assertion count)
// and the HFS engine with the volume manager;
// before RTXSystem::Init.
void MorvuApp_RegisterHooks();
