// What the network link's sources share. Internal to the netlink library.
#pragma once

#include "Drivers/audio/Audio.h"

// A queue call that does not wait.
constexpr int kNoWait = -1;

// The longest project or track name a command carries.
constexpr int kMaxNameChars = 16;

// The audio board's count of a kind of channel (none without a board).
inline int Channels(int (Audio::*count)()) {
  return theAudio != nullptr ? (theAudio->*count)() : 0;
}
