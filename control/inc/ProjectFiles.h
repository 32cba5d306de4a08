// The machine's record files: SYSTEM and PROJnn under \PROJECTS on every
// audio volume (with copies under \RECOVERY), PREFS and MACROS in the system
// volume's application folder. A record is replaced by writing its ".TMP"
// file whole, then removing the other form and the old file and renaming the
// ".TMP" file onto the target, so that a stop at any point leaves the old or
// the new file (or, between the removals and the rename, the recovery copy)
// readable. Everything here runs on the controller task.
#pragma once

class DataSet;
class DirEntry;
class FileVolume;
class Song;
class System;

// Record-stream versions written.
constexpr unsigned long kSystemFileVersion = 295;
constexpr unsigned long kProjectFileVersion = 291;
constexpr unsigned long kProjectFileVersion24 = 276;  // format bit 0x2000
constexpr unsigned long kPrefsFileVersion = 293;
constexpr unsigned long kDataSetFileVersion = 258;
// Format word of SaveProject: text with this bit is the 24-track form.
constexpr int kProjectFormat24 = 0x2000;

constexpr int kPathSize = 256;

// The shared path buffers; a fill leaves the buffers it does not name alone.
extern char* M_TmpPath;
extern char* M_TxtPath;
extern char* M_BinPath;
extern char* M_TxtBackupPath;
extern char* M_TmpRestorePath;
extern char* M_TxtRestorePath;
extern char* M_RecoveryTmpPath;
extern char* M_RecoveryTxtPath;
extern char* M_RecoveryBinPath;

void M_InitFnames();
void M_SetProjectFnames(int project);
void M_SetSystemFnames();
void M_SetPrefsFnames();
void M_SetMacrosFnames();
// The preference files' whole paths on the system volume (kPathSize each):
// the application folder's path, or the volume's root, and the names of
// M_SetPrefsFnames.
void M_PrefsPaths(FileVolume* volume, char* tmp, char* txt, char* bin);

// The write-then-rename save of one record file on one volume. A failure
// before the rename leaves the old file and the ".TMP" file.
int M_SaveSystem(System const* system, FileVolume* volume, int text, char const* tmp,
                 char const* txt, char const* bin);
int M_SaveProject(int project, Song const* song, FileVolume* volume, int format, char const* tmp,
                  char const* txt, char const* bin, int trackCount, int firstTrack);
// Preferences: the same protocol without a recovery copy; the path names
// are complete.
int M_SavePrefs(class Prefs const* prefs, FileVolume* volume, int text, char const* tmp,
                char const* txt, char const* bin);

// One text song straight to a path, and back.
int M_SaveSong(Song* song, FileVolume* volume, char const* path, int trackCount, int firstTrack,
               int withLists, int undoLimit);
int M_LoadSong(Song* song, FileVolume* volume, char const* path, int trackCount, int firstTrack);
int M_LoadDSet(DataSet* set, FileVolume* volume, char const* path, bool flag);

// Reads the BIN file when it exists, else the TXT file; loaded is set when a
// file was read. convertMask (may be null) gets 0x05 for an old text file.
// With wholeOnly a file that ends before its records is refused with 27, so
// that a copy that is whole can be tried first.
int M_LoadSystem(System* system, FileVolume* volume, char const* txt, char const* bin, int* loaded,
                 int* convertMask, bool wholeOnly = false);
int M_LoadPrefs(class Prefs* prefs, FileVolume* volume, char const* txt, char const* bin,
                int* loaded);
// One volume's project file into the song (replaceSong set: read straight
// into it, else read apart and consolidated). mode becomes 1 for a 24-track
// text project; otherRate gets the rate of a disk that differs.
int M_LoadProject(Song* song, int project, FileVolume* volume, char const* txt, char const* bin,
                  int trackCount, int firstTrack, int group, int* loadedAny, int* loadedHere,
                  int* replaceSong, int* mode, long* otherRate, bool wholeOnly = false);

// The order in which audio recovery lists directory entries (qsort form):
// the larger file first, equal sizes by name and extension.
int M_CompareEntry(void const* a, void const* b);

// Called between the steps of a save with the step's name ("written",
// "other removed", "target removed", "renamed") and the target; null for
// none. A test stops a save here.
extern void (*M_SaveStepHook)(char const* step, char const* target);
