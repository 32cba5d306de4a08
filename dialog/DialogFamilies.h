// The one place that knows every family of screens: registers each
// family's screens and menu entries with the dialog framework. Called at
// start-up before the dialog manager builds its first main dialog; calling
// it again changes nothing.
#pragma once

void DIALOG_RegisterFamilies();
