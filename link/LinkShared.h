// What the link task's sources share: the error codes of a slave's answer,
// whether the link is on, the mode byte of broadcast mode and a few helpers
// of the task's own files; and what the master's sending and a slave's
// carrying out of the link commands share: the track masks, the parameters
// that carry more than their value, and the controller's song, settings and
// edit data. Internal to the link library.
#pragma once

#include "ChannelMask.h"
#include "Controller.h"

class MorvuLinkPacket;
class NPEData;
class Prefs;
class Song;

constexpr int kErrTimeout = 38;
constexpr int kErrDuplicate = 39;
constexpr int kErrVersions = 40;
constexpr int kErrNotActive = 41;
constexpr int kErrUnknownCommand = 42;
constexpr int kErrCommandFailed = 43;
constexpr int kErrNoSlaves = 44;

inline bool LinkOn() { return theController != nullptr && theController->MorvuLinkFlag() != 0; }

namespace link_commands {

// The slave number that addresses every slave.
constexpr int kAllSlaves = 0xFF;

using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;
using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

// A 48-channel mask from its two 24-bit fields.
PhysMask GetMask(MorvuLinkPacket& p);
// Whether a mask holds any of the first unit's tracks (1 to 24).
bool FirstTracks(PhysMask const& m);

// Parameters whose value is a position, and those that carry an extra byte.
inline bool SampleParameter(int param) { return param == 21 || param == 22 || param == 26; }
inline bool ExtraParameter(int param) {
  return param == 18 || param == 19 || param == 26 || param == 28;
}

// The controller's song, settings and edit data; null without a controller.
Song* CurrentSong();
Prefs* CurrentPrefs();
NPEData* EditData();

}  // namespace link_commands

// What the link task's files share.
namespace link_task {

// The mode byte that puts the slaves in broadcast mode; any other is the
// number of the unit soloed.
constexpr int kBroadcastMode = 0xFF;

// A random number from low to high, both included.
int Random(int low, int high);
// The controller's settings; null without a controller.
Prefs* LinkPrefs();
// The unit number this recorder asks for.
int WantedID();
// The audio hardware that moves a 192 kHz track as one physical track.
bool InterleaveOneAt192k();

}  // namespace link_task
