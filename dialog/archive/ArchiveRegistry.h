// Registers the archive screens and menu entries with the dialog
// framework; called once at start-up, before the first main dialog.
#pragma once

void ArchiveDialogs_Register();
