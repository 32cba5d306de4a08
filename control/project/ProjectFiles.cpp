// The record files on one volume: their names, the write-then-rename save
// and the readers that take the binary form before the text form.
#include "control/inc/ProjectFiles.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/filelib/host/BeDirectory.h"
#include "file/filelib/records/BinaryFileStream.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/TextFileStream.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"

// Names, saves and loads the system, project, prefs, song and data set records of one volume. The
// M_Set...Fnames functions fill one shared set of path buffers, and the save and load functions
// take their paths as arguments. System, project and prefs saves write a ".TMP" file through
// WriteStream, then remove both old forms and rename it in ReplaceWith; a song save writes
// straight onto its path. System, project and prefs loads go through ReadEither, where a zero
// status can also mean that no file was there, so a caller has to look at the loaded flag too.
// Each filling overwrites the one before, so paths must be used or copied before the next.
char* M_TmpPath = nullptr;
char* M_TxtPath = nullptr;
char* M_BinPath = nullptr;
char* M_TxtBackupPath = nullptr;
char* M_TmpRestorePath = nullptr;
char* M_TxtRestorePath = nullptr;
char* M_RecoveryTmpPath = nullptr;
char* M_RecoveryTxtPath = nullptr;
char* M_RecoveryBinPath = nullptr;

// Called after each save step when set. For "written" the second argument is the temporary path,
// for the later steps it is the final target. "renamed" is reported before the rename status is
// looked at, so it comes after a failed rename too.
void (*M_SaveStepHook)(char const* step, char const* target) = nullptr;

namespace {

// Set once the nine pointers aim into M_pathBlock, so that a later M_InitFnames does not blank
// names already filled in.
bool M_InitFnamesFlag = false;
// One block for all buffers, kept for the program's life.
char M_pathBlock[9][kPathSize];

// Every buffer passed here must hold kPathSize bytes; a longer result is cut, still with its
// ending zero.
void Fill(char* buffer, char const* format, int number) {
  std::snprintf(buffer, kPathSize, format, number);
}

void Step(char const* step, char const* target) {
  if (M_SaveStepHook != nullptr) M_SaveStepHook(step, target);
}

// Knows the backslash only: "\PROJECTS\PROJ07.TXT" gives "PROJ07.TXT", and a path without a
// backslash gives null. M_SavePrefs therefore finds its leaf itself, since its folder may use
// forward slashes.
char const* LeafName(char const* path) {
  char const* slash = std::strrchr(path, '\\');
  return slash != nullptr ? slash + 1 : nullptr;
}

// Steps 4 to 6 of a save whose ".TMP" file is whole: the other form and the
// old target go, the ".TMP" file takes the target's leaf name.
int ReplaceWith(FileVolume* volume, char const* target, char const* other, char const* tmp,
                char const* leaf) {
  // ReadEither tries BIN before TXT, so after a text save an old BIN left in place would be loaded
  // instead of the new TXT. The removal status is not looked at, as often there is no file of the
  // other form.
  volume->RemoveFile(other);
  Step("other removed", target);
  volume->RemoveFile(target);
  Step("target removed", target);
  // RenameFile gets the whole path of the old name but only the leaf of the new one. The target
  // was removed just before so that its name is free to take.
  int const status = volume->RenameFile(tmp, leaf);
  Step("renamed", target);
  if (status != 0)
    Printf("Can't rename %s -> %s [%s]", tmp, leaf, ErrorText(status));
  else
    Printf(FILESYS_DebugFlag, "Saved %c:%s", volume->DriveLetter(), target);
  return status;
}

// The form just written decides the roles: with text set, the TXT path is the target and the BIN
// path is the other form, and without it the reverse.
int ReplaceTarget(FileVolume* volume, int text, char const* tmp, char const* txt, char const* bin) {
  char const* target = text != 0 ? txt : bin;
  char const* leaf = LeafName(target);
  if (leaf == nullptr) return 0;
  return ReplaceWith(volume, target, text != 0 ? bin : txt, tmp, leaf);
}

// A text or binary stream on the path (mode 1 to write, 0 to read); null,
// with the caller's message for the form, without memory.
FileStream* NewStream(FileVolume* volume, int text, char const* path, unsigned long version,
                      int mode, char const* nullText, char const* nullBinary) {
  // The caller owns the stream and must delete it. The nothrow form makes lack of memory a null
  // result instead of an exception, and the cast on one branch gives both branches the common base
  // type.
  FileStream* const stream =
      text != 0
          ? static_cast<FileStream*>(new (std::nothrow) TextFileStream(volume, path, version, mode))
          : new (std::nothrow) BinaryFileStream(volume, path, version, mode);
  if (stream == nullptr) Printf("%s", text != 0 ? nullText : nullBinary);
  return stream;
}

// Writes one record through a fresh stream onto tmp; the write status wins
// over the close status. Null stream: 3 with the caller's message.
template <class Body>
int WriteStream(FileVolume* volume, int text, char const* tmp, unsigned long version,
                char const* nullText, char const* nullBinary, Body body) {
  // Mode 1 opens for writing. Without a stream nothing has been written to tmp, so this return
  // skips the removal below.
  FileStream* const stream = NewStream(volume, text, tmp, version, 1, nullText, nullBinary);
  if (stream == nullptr) return ERR_NO_MEMORY;
  int status = stream->Open();
  if (status == 0) {
    // Close runs whether or not the body succeeded, but its status counts only when the body gave
    // 0. A body result of ERR_DISK_FULL is thus kept even if closing fails with another code.
    status = body(stream);
    int const closed = stream->Close();
    if (status == 0) status = closed;
  }
  delete stream;
  // The new file is on the disk before anything old is removed.
  if (status == 0) status = volume->Update(1);
  if (status == 0) {
    Step("written", tmp);
  } else {
    // What was written is not whole: it goes, the last good file stays.
    Printf("Can't save %c:%s [%s]", volume->DriveLetter(), tmp, ErrorText(status));
    // Also reached when Open or the flush failed. The results of this removal and the flush after
    // it are dropped, so the caller gets the first error.
    volume->RemoveFile(tmp);
    volume->Update(1);
  }
  return status;
}

// Reads the BIN file when present, else the TXT file, through body(stream,
// text). 27 from a text file counts as read. With wholeOnly, a file that
// ends before its records do is not taken (the records would load with
// defaults for what is missing).
template <class Body>
int ReadEither(FileVolume* volume, char const* txt, char const* bin, unsigned long version,
               int* loaded, char const* nullText, char const* nullBinary, bool wholeOnly,
               Body body) {
  // Stays 0 when neither file exists, so "nothing there" and "loaded" differ only in *loaded.
  int status = 0;
  char const* last = nullptr;
  if (volume == nullptr) return 0;
  // Pass 0 is BIN and pass 1 is TXT. A BIN that is present but fails leaves status nonzero and
  // ends the loop, so the TXT is then not tried. The caller must have set *loaded to 0, or no pass
  // runs at all.
  for (int text = 0; text <= 1 && status == 0 && *loaded == 0; text++) {
    char const* path = text != 0 ? txt : bin;
    // A null path or an absent file is passed over without an error, and last stays as it was, so
    // nothing is logged for it.
    if (path == nullptr || !volume->IsFile(path, 0)) continue;
    last = path;
    FileStream* const stream = NewStream(volume, text, path, version, 0, nullText, nullBinary);
    if (stream == nullptr) {
      status = ERR_NO_MEMORY;
      break;
    }
    status = stream->Open();
    if (status == 0) {
      status = body(stream, text != 0);
      // Noted before the next line turns a text file's end into success; otherwise the wholeOnly
      // test could no longer see it.
      bool ended = status == ERR_END_OF_FILE;
      if (text != 0 && ended) status = 0;
      // The cast holds because NewStream makes a BinaryFileStream whenever text is 0. A binary
      // body can return 0 although the file ran out, so the stream itself is asked.
      if (text == 0 && static_cast<BinaryFileStream*>(stream)->EndReached()) ended = true;
      // With wholeOnly, a text import that returned ERR_END_OF_FILE was set to 0 above and gets
      // the code back here. Without it the same file counts as loaded.
      if (wholeOnly && ended && status == 0) {
        Printf("%c:%s ends early", volume->DriveLetter(), path);
        status = ERR_END_OF_FILE;
      }
      int const closed = stream->Close();
      if (status == 0) status = closed;
    }
    delete stream;
    if (status == 0) {
      *loaded = 1;
      Printf("Loaded %c:%s", volume->DriveLetter(), path);
    }
  }
  // Logs only when a file was found and failed; last names the form that was tried.
  if (*loaded == 0 && status != 0 && last != nullptr)
    Printf("Can't load %c:%s [%s]", volume->DriveLetter(), last, ErrorText(status));
  return status;
}

// A record file read through a text stream by import (the file's end is no
// failure), the close's status after it; a failure is logged.
template <class Import>
int LoadText(FileVolume* volume, char const* path, unsigned long version, Import import) {
  // Unlike NewStream, lack of memory is returned here without a message.
  auto* stream = new (std::nothrow) TextFileStream(volume, path, version, 0);
  if (stream == nullptr) return ERR_NO_MEMORY;
  int status = stream->Open();
  if (status == 0) {
    status = import(stream);
    // Cleared before the close status is merged in, so that a failing close is still reported
    // after a normal end of file.
    if (status == ERR_END_OF_FILE) status = 0;
    int const closed = stream->Close();
    if (status == 0) status = closed;
  }
  delete stream;
  if (status != 0) Printf("Can't load file %s [%s]", path, ErrorText(status));
  return status;
}

}  // namespace

void M_InitFnames() {
  if (M_InitFnamesFlag) return;
  // The order here fixes which row of M_pathBlock each pointer gets. The table, the block's first
  // dimension and the loop count must stay equal when a path is added.
  char** const buffers[] = {&M_TmpPath,         &M_TxtPath,         &M_BinPath,
                            &M_TxtBackupPath,   &M_TmpRestorePath,  &M_TxtRestorePath,
                            &M_RecoveryTmpPath, &M_RecoveryTxtPath, &M_RecoveryBinPath};
  for (int i = 0; i < 9; i++) {
    *buffers[i] = M_pathBlock[i];
    M_pathBlock[i][0] = 0;
  }
  M_InitFnamesFlag = true;
}

// Sets all nine paths. The number is padded to at least two digits, not cut to two: 7 gives PROJ07
// and 123 gives PROJ123.
void M_SetProjectFnames(int project) {
  M_InitFnames();
  Fill(M_TmpPath, "\\PROJECTS\\PROJ%02d.TMP", project);
  Fill(M_TxtPath, "\\PROJECTS\\PROJ%02d.TXT", project);
  Fill(M_BinPath, "\\PROJECTS\\PROJ%02d.BIN", project);
  Fill(M_TxtBackupPath, "\\BACKUP\\PROJ%02d.TXT", project);
  Fill(M_TmpRestorePath, "\\RESTORE\\PROJ%02d.TMP", project);
  Fill(M_TxtRestorePath, "\\RESTORE\\PROJ%02d.TXT", project);
  Fill(M_RecoveryTmpPath, "\\RECOVERY\\PROJ%02d.TMP", project);
  Fill(M_RecoveryTxtPath, "\\RECOVERY\\PROJ%02d.TXT", project);
  Fill(M_RecoveryBinPath, "\\RECOVERY\\PROJ%02d.BIN", project);
}

// Sets six of the nine paths; the backup and restore ones keep whatever the last project left in
// them.
void M_SetSystemFnames() {
  M_InitFnames();
  std::snprintf(M_TmpPath, kPathSize, "\\PROJECTS\\SYSTEM.TMP");
  std::snprintf(M_TxtPath, kPathSize, "\\PROJECTS\\SYSTEM.TXT");
  std::snprintf(M_BinPath, kPathSize, "\\PROJECTS\\SYSTEM.BIN");
  std::snprintf(M_RecoveryTmpPath, kPathSize, "\\RECOVERY\\SYSTEM.TMP");
  std::snprintf(M_RecoveryTxtPath, kPathSize, "\\RECOVERY\\SYSTEM.TXT");
  std::snprintf(M_RecoveryBinPath, kPathSize, "\\RECOVERY\\SYSTEM.BIN");
}

// Bare leaf names without a folder, which M_PrefsPaths completes. The other six buffers are not
// touched.
void M_SetPrefsFnames() {
  M_InitFnames();
  std::snprintf(M_TmpPath, kPathSize, "PREFS.TMP");
  std::snprintf(M_TxtPath, kPathSize, "PREFS.TXT");
  std::snprintf(M_BinPath, kPathSize, "PREFS.BIN");
}

// Each output must hold kPathSize bytes and must not be one of the shared M_ buffers, since those
// are read while the outputs are written.
void M_PrefsPaths(FileVolume* volume, char* tmp, char* txt, char* bin) {
  M_SetPrefsFnames();
  BeDirectory* app = volume != nullptr ? volume->AppDir() : nullptr;
  // Folder and leaf are joined with nothing between them, so the folder text has to end in its own
  // separator. Without a volume or an application folder the root is used, giving "\PREFS.TXT".
  char const* folder = app != nullptr ? static_cast<char const*>(app->GetDirectory()) : "\\";
  std::snprintf(tmp, kPathSize, "%s%s", folder, M_TmpPath);
  std::snprintf(txt, kPathSize, "%s%s", folder, M_TxtPath);
  std::snprintf(bin, kPathSize, "%s%s", folder, M_BinPath);
}

// Fills the same three buffers as M_SetPrefsFnames, so the prefs names are gone after this call.
void M_SetMacrosFnames() {
  M_InitFnames();
  std::snprintf(M_TmpPath, kPathSize, "MACROS.TMP");
  std::snprintf(M_TxtPath, kPathSize, "MACROS.TXT");
  std::snprintf(M_BinPath, kPathSize, "MACROS.BIN");
}

int M_SaveSystem(System const* system, FileVolume* volume, int text, char const* tmp,
                 char const* txt, char const* bin) {
  // A missing system gives the same ERR_NO_VOLUME as a missing volume.
  if (volume == nullptr || system == nullptr) return ERR_NO_VOLUME;
  char nullText[96], nullBinary[96];
  std::snprintf(nullText, sizeof nullText, "Controller::SaveSystem() on Volume %c: NULL FILE!",
                volume->DriveLetter());
  std::snprintf(nullBinary, sizeof nullBinary,
                "Controller::SaveSystem() on Volume %c: NULL BINARY FILE!", volume->DriveLetter());
  int const status = WriteStream(
      volume, text, tmp, kSystemFileVersion, nullText, nullBinary, [&](FileStream* stream) {
        return text != 0 ? system->Export(stream) : system->Write(stream);
      });
  // WriteStream has already logged the error and removed tmp; the old files have not been touched
  // at this point.
  if (status != 0) return status;
  return ReplaceTarget(volume, text, tmp, txt, bin);
}

int M_SaveProject(int project, Song const* song, FileVolume* volume, int format, char const* tmp,
                  char const* txt, char const* bin, int trackCount, int firstTrack) {
  if (volume == nullptr || song == nullptr) return ERR_NO_VOLUME;
  unsigned long version = kProjectFileVersion;
  // The kProjectFormat24 bit overrides the caller's track range: 24 tracks from track 0 under the
  // older version number. M_LoadProject recognises a text file of that version and reads it back
  // with the same fixed range.
  if (format != 0 && (format & kProjectFormat24) != 0) {
    version = kProjectFileVersion24;
    trackCount = 24;
    firstTrack = 0;
  }
  char nullText[96], nullBinary[96];
  std::snprintf(nullText, sizeof nullText, "Controller::SaveProject(%d) on Volume %c: NULL FILE!",
                project, volume->DriveLetter());
  std::snprintf(nullBinary, sizeof nullBinary,
                "Controller::SaveProject(%d) on Volume %c: NULL BINARY FILE!", project,
                volume->DriveLetter());
  // Any nonzero format means text; the single bits only choose the variant.
  int const text = format != 0 ? 1 : 0;
  int const status =
      WriteStream(volume, text, tmp, version, nullText, nullBinary, [&](FileStream* stream) {
        return text != 0 ? song->Export(stream, trackCount, firstTrack, 1, 99)
                         : song->Write(stream, trackCount, firstTrack);
      });
  if (status != 0) return status;
  return ReplaceTarget(volume, text, tmp, txt, bin);
}

int M_SavePrefs(Prefs const* prefs, FileVolume* volume, int text, char const* tmp, char const* txt,
                char const* bin) {
  if (volume == nullptr || prefs == nullptr) return ERR_NO_VOLUME;
  int const status = WriteStream(
      volume, text, tmp, kPrefsFileVersion, "Controller::SavePrefs(): NULL FILE!",
      "Controller::SavePrefs(): NULL BINARY FILE!",
      [&](FileStream* stream) { return text != 0 ? prefs->Export(stream) : prefs->Write(stream); });
  if (status != 0) return status;
  // The names are whole paths here; the rename takes the leaf after the
  // folder, which may be written with either separator.
  char const* target = text != 0 ? txt : bin;
  // Starts at the whole target so that a name without any separator is used as it stands.
  // Otherwise it ends just after the last separator of either kind: "/a\b/PREFS.BIN" gives
  // "PREFS.BIN".
  char const* leaf = target;
  for (char const* p = target; *p != 0; p++)
    if (*p == '\\' || *p == '/') leaf = p + 1;
  return ReplaceWith(volume, target, text != 0 ? bin : txt, tmp, leaf);
}

// Writes text directly onto path, with no temporary file, rename or volume flush. After a failure
// nothing is removed here, so whatever reached path stays for the caller to deal with.
int M_SaveSong(Song* song, FileVolume* volume, char const* path, int trackCount, int firstTrack,
               int withLists, int undoLimit) {
  if (volume == nullptr || song == nullptr) return ERR_NO_VOLUME;
  auto* stream = new (std::nothrow) TextFileStream(volume, path, kProjectFileVersion, 1);
  if (stream == nullptr) return ERR_NO_MEMORY;
  int status = stream->Open();
  if (status == 0) {
    status = song->Export(stream, trackCount, firstTrack, withLists, undoLimit);
    int const closed = stream->Close();
    if (status == 0) status = closed;
  }
  delete stream;
  if (status != 0) Printf("Can't create file %s [%s]", path, ErrorText(status));
  return status;
}

int M_LoadSong(Song* song, FileVolume* volume, char const* path, int trackCount, int firstTrack) {
  if (volume == nullptr || song == nullptr) return ERR_NO_VOLUME;
  // The -1 stands where M_LoadProject passes its group argument.
  return LoadText(volume, path, kProjectFileVersion, [&](TextFileStream* stream) {
    return song->Import(stream, trackCount, firstTrack, -1, 99);
  });
}

// A failed import is only logged and returned; what the set holds by then is not undone here.
int M_LoadDSet(DataSet* set, FileVolume* volume, char const* path, bool flag) {
  if (volume == nullptr || set == nullptr) return ERR_NO_VOLUME;
  return LoadText(volume, path, kDataSetFileVersion,
                  [&](TextFileStream* stream) { return set->Import(stream, flag); });
}

int M_LoadSystem(System* system, FileVolume* volume, char const* txt, char const* bin, int* loaded,
                 int* convertMask, bool wholeOnly) {
  *loaded = 0;
  Printf("***M_LoadSystem: Vol = %p, mounted = %d", static_cast<void*>(volume),
         volume != nullptr && volume->IsMounted() ? 1 : 0);
  // Copied out of the stream because ReadEither deletes the stream before the check below. It
  // stays 0 after a binary load, so only a text file can set convertMask: version 275 adds bits 0
  // and 2 to the mask and keeps the others, version 276 adds nothing.
  unsigned long textVersion = 0;
  int const status = ReadEither(
      volume, txt, bin, kSystemFileVersion, loaded, "Controller::LoadSystem(): NULL FILE!",
      "Controller::LoadSystem(): NULL BINARY FILE!", wholeOnly, [&](FileStream* stream, bool text) {
        if (text) {
          textVersion = stream->FileVersion();
          return system->Import(stream);
        }
        int const read = system->Read(stream);
        // The version only picks the log line, and the status goes back unchanged. The tests run
        // in rising order, so the last one covers 292 to 295; a higher version logs nothing.
        if (read == ERR_WRONG_OP_SYSTEM) {
          unsigned long const v = stream->FileVersion();
          if (v <= 288)
            Printf("WRONG OP SYS: Not a MORVU 24 System (try MORVU II 2.06 or earlier)");
          else if (v == 289)
            Printf("WRONG OP SYS: MORVU 24 v3.0x or MORVU II v2.07+");
          else if (v == 290 || v == 291)
            Printf("WRONG OP SYS: MORVU 24 v3.1x/2x");
          else if (v <= 295)
            Printf("WRONG OP SYS: MORVU 24 v3.3x");
        }
        return read;
      });
  // An old text file's project list needs converting.
  if (status == 0 && *loaded != 0 && textVersion != 0 && textVersion <= 275 &&
      convertMask != nullptr)
    *convertMask |= 0x05;
  return status;
}

int M_LoadPrefs(Prefs* prefs, FileVolume* volume, char const* txt, char const* bin, int* loaded) {
  *loaded = 0;
  // A null volume gives 0 with *loaded at 0, just as when no prefs file exists.
  return ReadEither(
      volume, txt, bin, kPrefsFileVersion, loaded, "Controller::LoadPrefs(): NULL FILE!",
      // Whole only: a file cut short would be taken with none of its values.
      "Controller::LoadPrefs(): NULL BINARY FILE!", true, [&](FileStream* stream, bool text) {
        return text ? prefs->Import(stream) : prefs->Read(stream);
      });
}

int M_LoadProject(Song* song, int project, FileVolume* volume, char const* txt, char const* bin,
                  int trackCount, int firstTrack, int group, int* loadedAny, int* loadedHere,
                  int* replaceSong, int* mode, long* otherRate, bool wholeOnly) {
  *loadedHere = 0;
  // Unlike the system and prefs loads, a null volume is an error here, with *loadedHere already
  // cleared.
  if (volume == nullptr) return ERR_NO_VOLUME;
  char nullText[64], nullBinary[64];
  std::snprintf(nullText, sizeof nullText, "Controller::LoadProject(%d): NULL FILE!", project);
  std::snprintf(nullBinary, sizeof nullBinary, "Controller::LoadProject(%d): NULL BINARY FILE!",
                project);
  // Either straight into the song or apart and then joined.
  auto readInto = [&](FileStream* stream, bool text) {
    // An old text file holds the whole project, so it is read into the song over the full 24
    // tracks, whatever range, group or replaceSong the caller gave. Clearing replaceSong makes a
    // later part join this song instead of overwriting it.
    if (text && stream->FileVersion() <= kProjectFileVersion24) {
      Printf("Loading non-distributed project");
      *mode = 1;
      *replaceSong = 0;
      return song->Import(stream, 24, 0, -1, 99);
    }
    // The first part read replaces the song, and later calls with the same flag join theirs to it.
    // The flag is cleared before the read, so a read that fails uses it up as well.
    if (*replaceSong != 0) {
      *replaceSong = 0;
      return text ? song->Import(stream, trackCount, firstTrack, group, 99)
                  : song->Read(stream, trackCount, firstTrack, group);
    }
    // Later parts are read into a song of their own, so that one that fails to read never touches
    // the song already in hand.
    Song* part = new (std::nothrow) Song(SampleNumber(0), 0, nullptr);
    if (part == nullptr) {
      Printf("ASSERT: newSong");
      return static_cast<int>(ERR_NO_MEMORY);
    }
    int status = text ? part->Import(stream, trackCount, firstTrack, group, 99)
                      : part->Read(stream, trackCount, firstTrack, group);
    // ReadEither forgives a text file's end only after this function returns, which is too late:
    // without this line such a part would be read but never consolidated.
    if (text && status == ERR_END_OF_FILE) status = 0;
    if (status == 0) {
      status = song->Consolidate(part, trackCount, firstTrack);
      // A differing sample rate is not a load failure: the rate goes to the caller through
      // otherRate and the file counts as loaded. It must be fetched before part is deleted.
      if (status == ERR_SAMPLE_RATE_MISMATCH) {
        if (otherRate != nullptr) *otherRate = static_cast<long>(part->SampleRate());
        status = 0;
      }
    }
    delete part;
    return status;
  };
  int const status = ReadEither(
      volume, txt, bin, kProjectFileVersion, loadedHere, nullText, nullBinary, wholeOnly,
      [&](FileStream* stream, bool text) {
        int const read = readInto(stream, text);
        // Only binary files get a version hint. Versions 282 to 287 and those above 291 log
        // nothing, and the error is returned in every case.
        if (read == ERR_WRONG_OP_SYSTEM && !text) {
          unsigned long const v = stream->FileVersion();
          if (v <= 279)
            Printf("WRONG OP SYS: Not a MORVU 24 Project (try MORVU II 2.06 or earlier)");
          else if (v == 280)
            Printf("WRONG OP SYS: MORVU 24 v3.0x or MORVU II v2.07+");
          else if (v == 281)
            Printf("WRONG OP SYS: MORVU 24 v3.1x/2x");
          else if (v >= 288 && v <= 291)
            Printf("WRONG OP SYS: MORVU 24 v3.3x");
        }
        return read;
      });
  // loadedAny is raised here and never cleared, so it can gather the result of several calls,
  // while loadedHere tells of this call alone.
  if (*loadedHere != 0) *loadedAny = 1;
  return status;
}

// Has the form qsort expects and puts larger entries first: sizes 500 and 200 give -1, so 500
// leads. Sizes are compared rather than subtracted, as a difference might not fit an int. Equal
// sizes are ordered by the 11 name bytes, the 8 plus 3 of a FAT short name, which need no ending
// zero.
int M_CompareEntry(void const* a, void const* b) {
  auto const* x = static_cast<DirEntry const*>(a);
  auto const* y = static_cast<DirEntry const*>(b);
  if (x->Size() != y->Size()) return x->Size() > y->Size() ? -1 : 1;
  return std::memcmp(x->Name(), y->Name(), 11);
}
