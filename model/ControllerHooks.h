// What the data model asks of the controller, which stands above it: the
// controller registers these hooks when it is made and clears them when it
// goes. Without them the records act as if no controller were there.
#pragma once

#include "ChannelMask.h"

class Prefs;

struct ControllerHooks {
  // The controller's preferences.
  Prefs* (*prefs)() = nullptr;
  // Starts the project number's scroll on the lamps for count rounds.
  void (*scrollProjectLED)(int count) = nullptr;
  // The installed storage tracks (with the link slaves'), physical.
  ChannelMaskTemplate<PhysicalChannelMaskType> (*validTracks)() = nullptr;
  // Between the project's logical tracks and the hardware's channels.
  ChannelMaskTemplate<PhysicalChannelMaskType> (*logical2Physical)(
      ChannelMaskTemplate<LogicalChannelMaskType> mask) = nullptr;
  ChannelMaskTemplate<LogicalChannelMaskType> (*physical2Logical)(
      ChannelMaskTemplate<PhysicalChannelMaskType> mask) = nullptr;
  // The project number at or after n that the linked machines agree is free.
  int (*nextLinkedProject)(int n) = nullptr;
};

// Null clears them.
void SetControllerHooks(ControllerHooks const* hooks);

// The preferences through the hook; null without one.
Prefs* ControllerPrefs();
// Nothing without a hook.
void ControllerScrollProjectLED(int count);
// Without a hook every track is valid and a logical track is one channel.
ChannelMaskTemplate<PhysicalChannelMaskType> ControllerValidTracks();
ChannelMaskTemplate<PhysicalChannelMaskType> ControllerLogical2Physical(
    ChannelMaskTemplate<LogicalChannelMaskType> mask);
ChannelMaskTemplate<LogicalChannelMaskType> ControllerPhysical2Logical(
    ChannelMaskTemplate<PhysicalChannelMaskType> mask);
// n itself without a hook: a lone unit has nobody to agree with.
int ControllerNextLinkedProject(int n);
