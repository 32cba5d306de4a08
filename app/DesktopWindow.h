// The desktop window "MORVU 24": the LCD copy, the status strip and the
// scrolling debug list, with the computer keyboard as a KP-4 remote. With
// no display the headless console stands in for it.
#pragma once

// The debug log off standard output from now on (it has its file; with
// MORVU_LOG=stderr it goes to standard error): the terminal is the headless
// console's picture. The window's list takes the log while it is open.
void MorvuDesktop_KeepLogOffTheTerminal();
// Opens the desktop window when a display is there, the headless console
// otherwise (or when no window can be opened). Call once, when the display
// model and the dialog manager exist; true when either runs.
bool MorvuDesktop_Start();
// Closes what Start opened: the window's views leave the debug device
// first; the terminal is given back as it was. Safe to call twice.
void MorvuDesktop_Stop();
// Restores (show) or minimises the window; a call before the start
// decides how the window opens. Nothing headless.
void MorvuDesktop_Show(bool show);
// Whether Start chose the headless console.
bool MorvuDesktop_IsHeadless();
class ScreenSource;
// Shows the full-screen display in a window of its own while the desktop
// window is open (null: no more); false headless or with no window.
bool MorvuDesktop_ShowScreen(ScreenSource* source);
