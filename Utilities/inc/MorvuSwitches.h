// Program-wide switches that the data model reads. Each is 0 at start; the
// run-time options toggle the first two, nothing sets the third.
#pragma once

#include <atomic>
#include <cstdint>

#include "ChannelMask.h"

// Extra logging of allocations.
extern int32_t MORVU_superDebugFlag;
// New songs record waveform overviews.
extern int32_t MORVU_grafixWaveFlag;
// The numbered debug switches ("/DEBUGn").
extern int MORVU_debugFlag[16];
// Remote-port mode from the settings file: 0 (and any value but 1 and 2) the
// remote bus on simple port 0, 1 on simple port 1, 2 both buses (port 1 the
// first, port 0 the second). 0 until the settings are read.
extern int32_t MORVU_remoteCommPort;
// Graphics resolution from the settings file: 1 is 1024 x 768, else 800 x 600.
extern int32_t MORVU_grafixResolution;
// Adding or removing a locate point renumbers the user points.
extern int32_t MORVU_autoRenumberLocatesFlag;
// Expert mode (the "/EXPERT" run-time option).
extern int32_t MORVU_expertFlag;
// The controller's debug status also forces a sync reset.
extern int32_t MORVU_syncResetFlag;
// The stress test runs.
extern int32_t MORVU_stressFlag;
// Error statistics are shown on the LCD.
extern int32_t MORVU_errorFlag;
// The station layout (no disks of its own is normal).
extern int32_t MORVU_stationFlag;
// The KP-4II key and lamp layout; set until the remote has been detected
// ("/KP4MANLY" toggles it).
extern int32_t MORVU_kp4ManlyFlag;
// Crash recovery copies of the audio volume are kept while rolling.
extern int32_t MORVU_useCFTFlag;
// The unit identifier setting ("MORVU" without one) and the crash-recovery
// folder named after it ("CFT_<unit>").
constexpr int kUnitIdentifierSize = 64;
extern char MORVU_unitIdentifier[kUnitIdentifierSize];
extern char MORVU_cftFolder[256];
// Free memory in kilobytes below which recording does not start; 0 none.
extern int32_t MORVU_lowMemLimit;
// Set at start: the region lists' consistency checks run.
extern int32_t MORVU_checkListFlag;
// The edit trace of lists (with a list's debug flag or trace level > 1).
extern int32_t MORVU_mungeDebug;
// Physical tracks whose play and record streams log their lines (the debug
// keys toggle them).
extern ChannelMaskTemplate<PhysicalChannelMaskType> MORVU_playDebug;
extern ChannelMaskTemplate<PhysicalChannelMaskType> MORVU_recordDebug;
// Cluster debug output: bit g logs every batch group g's cluster stream
// sends; the debug keys toggle a bit a track (modulo 32).
extern uint32_t MORVU_clusterDebug;
// The jog controller: samples per wheel count, proportional and
// differential gains per gear (percent), gear switch hysteresis and speed,
// counts after rest before the coarse gear, allowed lag (percent of a
// second) and the jump made past it (ticks of a second).
extern int32_t MORVU_jogSamplesPerTick;
extern int32_t MORVU_jogA[4];
extern int32_t MORVU_jogB[4];
extern int32_t MORVU_jogDeadband;
extern int32_t MORVU_jogRangeSwitch;
extern int32_t MORVU_jogGearTicks;
extern int32_t MORVU_jogSlipError;
extern int32_t MORVU_jogSlipLimit;
// Ticks between wheel steps passed to a linked system.
extern int32_t MORVU_mvlinkJogTick;
// Controller ticks a second assumed by the wind and save arithmetic.
extern int32_t MORVU_timerFreq;
// Edits are allowed (set when the audio format changes).
extern int32_t MORVU_allowEditsFlag;
// Set from the front panel, used by the next mount of the audio disks: the
// project to load instead of the current one (0 none), and waveform
// building switched off.
extern int32_t MORVU_forceStartupProject;
extern int32_t MORVU_grafixWaveDisableFlag;
// Audio volumes are mounted read-only.
extern int32_t MORVU_readOnlyFlag;
// Tracks a stress test records on each disk.
extern int32_t MORVU_stressTracks;
// Extra channels per disk; -1 none.
extern int32_t MORVU_seemlessTracks;
// The program runs without the graphics display.
extern int32_t MORVU_debugWinOnlyFlag;
// 1 on the first run after an installation (use counter 0): the start-up
// check shows the release notes.
extern int32_t MORVU_showNewVerReadMe;
// Logs the sync jog's mode changes.
extern int32_t SYNC_lumaDebugFlag;
// The remote bus: "/RBUS" reports line errors (taken when a receiver is
// built), "/RBAUD" asks for a rate change on the next silent bus, "/JOGW"
// the number of packets the wheel speed is averaged over.
extern int32_t MORVU_rbusFlag;
extern std::atomic<int32_t> MORVU_remoteBaudRate;
extern int32_t MORVU_jogWheelFilter;

// Diagnostics and tuning values that only the run-time options set: their
// readers are the subsystems the option's help line names.
extern int32_t MORVU_cftDebug;
extern int32_t MORVU_grafixPerfFlag;
extern int32_t MORVU_jogSyncFactor;
extern int32_t MORVU_showListFlag;
extern int32_t MORVU_machineLinkFlag;
extern int32_t MORVU_mousePortNum;
extern int32_t MORVU_networkDebugFlag;
extern int32_t MORVU_pauseDebugFlag;
extern int32_t MORVU_showProjsFlag;
extern int32_t MORVU_linkCommDebugFlag;
extern int32_t MORVU_mvlinkJogDelay;
extern int32_t MORVU_mvlinkPollFreq;
extern int32_t MORVU_w48JogDelay;
extern int32_t MORVU_MNCDebugFlag;
extern int32_t MORVU_MNCDebug2Flag;
extern int32_t MORVU_MNCDebug3Flag;
extern int32_t MORVU_MNCDebug4Flag;
extern int32_t MORVU_sonyDampFlag;
extern int32_t MORVU_sonyDebugLevel;
extern int32_t MORVU_syncRecoverTicks;
extern int32_t MORVU_stressSize;
extern int32_t MORVU_48Flag;
extern int32_t MORVU_VFlag;  // the V model: its own skin and splash
extern int32_t MORVU_96kHz;
extern int32_t MORVU_laserFlag;
// The play streams put the silence before the first region (and after the
// last) on the first region's cluster grid; nothing sets it.
extern int32_t JR37_ztmFlag;

// One run-time option ("/RBUS", "/RBAUD19200", ...), letter case ignored;
// the changed switch is logged. Unknown text is ignored, and so is an
// option whose switch lives in a subsystem that has not bound it.
void MORVU_ParseOption(char const* option);
// Whether a row of the option table takes the text (as MORVU_ParseOption
// would match it), bound or not; nothing changes.
bool MORVU_IsOption(char const* text);
// Switches held above this library are bound to their option by the layer
// that sees them (the front panel); after, when given, runs once the switch
// has changed. A null argument keeps what the row has.
void MORVU_BindOption(char const* option, int32_t* target, void (*after)());
// Each blank-separated word of the environment variable (at most 200
// characters) as an option.
void MORVU_ParseEnv(char const* name);
// The program's arguments after its name: each one that begins with "/"
// goes to MORVU_ParseOption.
void MORVU_ParseArguments(int argc, char const* const* argv);
