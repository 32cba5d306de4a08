// Registers the edit, locate and project screens and menu entries with the dialog
// framework; called once at start-up, before the first main dialog.
#pragma once

void EditDialogs_Register();
