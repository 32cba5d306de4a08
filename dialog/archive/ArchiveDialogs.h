// Archive, disc-burning and explorer screens: the headers of the family,
// included below.
#pragma once

#include "dialog/frame/DialogMenuEntry.h"

class CFileManagementData;
template <class T>
class CDList;

// ---- backup and restore ---------------------------------------------------------

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/archive/BackupDialogs.h"
#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/frame/TapeDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/FileDialogs.h"

class MoDirExplorer;

// The burn target, the audio-CD and the ISO image chains.
#include "dialog/archive/BurnDialogs.h"
// The file manager: the folder pickers and the file browser.
#include "dialog/archive/BrowseDialogs.h"
#include "dialog/archive/BackupPickers.h"
