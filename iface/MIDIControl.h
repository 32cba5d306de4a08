// What the controller and the dialogs ask of the MIDI input: the switch of
// MIDI Machine Control. The MIDI receiver installs it when it is made; until
// then MMC is off and switching it does nothing.
#pragma once

void MIDI_EnableMMC(int on);
int MIDI_MMCEnabled();
void MIDI_InstallMMCSwitch(void (*enable)(int), int (*enabled)());
