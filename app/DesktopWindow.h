// The desktop window "MORVU 24": the LCD copy, the status strip and the
// scrolling debug list, with the computer keyboard as a KP-4 remote. With
// no display the headless console stands in for it.
//
// MorvuDesktop_Start (app/DesktopStart.h) opens the window when a display
// is there, the headless console otherwise (or when no window can be
// opened); MorvuDesktop_Stop closes it again (the views leave the debug
// device first, the terminal is given back as it was); MorvuDesktop_Show
// restores or minimises the window, and a call before the start decides
// how it opens.
#pragma once

#include "app/DesktopStart.h"

// Whether the start chose the headless console.
bool MorvuDesktop_IsHeadless();
