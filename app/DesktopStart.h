// Where the start-up hands over to the desktop: the window "MORVU 24" with
// its copy of the LCD, or, without a display, the console that prints the
// LCD copy and reads keys from standard input. Started once the display
// model and the dialog manager exist, stopped before the tasks are.
#pragma once

class MorvuApp;

void MorvuDesktop_Start(MorvuApp* app);
void MorvuDesktop_Stop();
// Minimised (false) or restored (true); the cursor follows.
void MorvuDesktop_Show(bool show);
