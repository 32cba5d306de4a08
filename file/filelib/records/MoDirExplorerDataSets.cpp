// Data sets in the explorer: the archiver's backup folders ("DSET<n>" with
// the record file DSET<nn>.TXT, .TMP while a backup is partial, .BYE once it
// was deleted) and the project-template folders.
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"

namespace {

constexpr char const* kDataSetPrefix = "DSET";
constexpr char const* kSystemFilesFolder = "MORVU System Files";
constexpr char const* kExtensions[] = {".TXT", ".TMP", ".BYE"};
constexpr int kHeaderSize = 128;
constexpr int kProjectNameLength = 16;

// Only the start of the name is parsed: "DSET7" and "DSET07" both give 7, and text after the
// digits is ignored. Callers that need a real data set must also find its record file, as IsDSET
// does.
bool DataSetNumber(char const* name, int* number) {
  return std::sscanf(name, "DSET%d", number) == 1;
}

// "PROJ*.TXT", case counting, as the volumes match it.
bool IsProjectFileName(char const* name) {
  // The shortest name accepted is "PROJ.TXT", 8 characters. The length test also keeps the suffix
  // pointer inside the string.
  size_t const length = std::strlen(name);
  return length >= 8 && std::strncmp(name, "PROJ", 4) == 0 &&
         std::strcmp(name + length - 4, ".TXT") == 0;
}

// Appends as much of the text as the description buffer holds.
void Append(char* description, char const* text) {
  // The buffer must already hold terminated text. With 255 characters in it there is no room left
  // and the call does nothing; otherwise the text is cut to fit.
  size_t const length = std::strlen(description);
  if (length + 1 >= static_cast<size_t>(MoDirExplorer::kTextSize)) return;
  std::snprintf(description + length, MoDirExplorer::kTextSize - length, "%s", text);
}

}  // namespace

// Builds a path with a drive letter, such as "C:/folder/file", and asks the file system which
// volume holds it. On success the explorer keeps that volume after the call, and the callers below
// use it without a null test, so they must return on any other status.
int MoDirExplorer::UseVolumeOf(char letter, char const* path) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  char drive[4 * kTextSize];
  std::snprintf(drive, sizeof drive, "%c:%s", letter, path);
  FileVolume* const holder = theFileSystem->GetVolume(drive, nullptr, true);
  if (holder == nullptr) return ERR_NO_VOLUME;
  volume = holder;
  return 0;
}

// The folder's name may carry its number unpadded, but the record file has at least two digits:
// "DSET7" is a data set when "DSET7/DSET07.TXT", or the same name with .TMP or .BYE, exists.
bool MoDirExplorer::IsDSET() {
  int number = 0;
  if (!DataSetNumber(selectionName, &number)) return false;
  if (volume == nullptr) return false;
  for (char const* extension : kExtensions) {
    char path[4 * kTextSize];
    std::snprintf(path, sizeof path, "%s/%s/%s%02d%s", currentPath, selectionName, kDataSetPrefix,
                  number, extension);
    if (volume->IsFile(path, 1)) return true;
  }
  return false;
}

// Tries the three extensions in order and leaves in the caller's buffers the first one whose file
// exists. After ERR_FILE_NOT_FOUND from the search they hold the last attempt, so the result
// counts only with status 0.
int MoDirExplorer::GetDataSetFileName(char*& name, char*& extension) {
  if (name == nullptr || extension == nullptr) return ERR_FILE_NOT_FOUND;
  if (deviceID == -1) {
    Printf("GetDataSetFileName for unknown device\n");
    return ERR_FILE_NOT_FOUND;
  }
  char const letter = FileSystem::VolumeToLetter(deviceID);
  char* current = nullptr;
  if (GetCurrentDirPath(current) != 0) return ERR_FILE_NOT_FOUND;
  bool const isDataSet = IsDSET();
  int number = 0;
  if (isDataSet) {
    DataSetNumber(selectionName, &number);
    // The number takes at most 11 characters with its sign, so prefix, number and terminator need
    // at most 4 + 11 + 1 = 16 bytes.
    std::sprintf(name, "%s%02d", kDataSetPrefix, number);
  } else {
    std::strcpy(name, kDataSetPrefix);
  }
  char path[4 * kTextSize];
  auto makePath = [&](char const* ext) {
    std::strcpy(extension, ext);
    if (isDataSet)
      std::snprintf(path, sizeof path, "%s/%s/%s%s", current, selectionName, name, extension);
    else
      std::snprintf(path, sizeof path, "%s/%s/%s/%s%s", current, selectionName, kSystemFilesFolder,
                    name, extension);
  };
  // The volume is looked up by path, so one has to be built before the search starts. The first
  // extension serves for that.
  makePath(kExtensions[0]);
  if (int const rc = UseVolumeOf(letter, path); rc != 0) return rc;
  for (char const* ext : kExtensions) {
    makePath(ext);
    if (volume->IsFile(path, 1)) return 0;
  }
  return ERR_FILE_NOT_FOUND;
}

// The two settings names are accepted by name alone. Any other selection is entered, its first
// subfolder is selected, and the answer depends on whether GetDataSetFileName finds a record file
// there.
bool MoDirExplorer::IsProjectTemplate() {
  if (std::strcmp(selectionName, "DEFAULT SETTINGS") == 0 ||
      std::strcmp(selectionName, "CURRENT SETTINGS") == 0)
    return true;
  // With traverse off VolumeWalk is false, so the select calls below don't go through the volume's
  // own selection operations.
  traverse = false;
  InitSave();
  // Only a folder can be entered; a file selected would leave the explorer
  // where it is and the way back would climb above the starting folder.
  if (!IsDirectory() || OpenCurrentDirectory() != 0) {
    Printf("Can't open template folder\n");
    return false;
  }
  bool found = false;
  if (SelectFirstFile(kFolderKind) != 0) {
    Printf("No template backup found\n");
  } else {
    char nameBuffer[kTextSize];
    char extensionBuffer[kTextSize];
    char* name = nameBuffer;
    char* extension = extensionBuffer;
    found = GetDataSetFileName(name, extension) == 0;
    if (!found) Printf("No template data set found\n");
  }
  // Undoes the successful OpenCurrentDirectory above, whether or not a data set was found. It must
  // run only after the folder was really entered.
  OpenParentDirectory();
  return found;
}

// Writes the full path of the first matching project file. It doesn't check that the match is the
// only one; GetDataSetDesc counts the matches first. For ids 0 to 9 the volume must be set.
int MoDirExplorer::FindSingleProject(char const* folder, char* path, int size) {
  char name[kTextSize] = {};
  if (IsVolumeID()) {
    // The volume's own match over the data-set folder.
    char pattern[4 * kTextSize];
    std::snprintf(pattern, sizeof pattern, "%s/PROJ*.TXT", folder);
    DirMatch match;
    if (volume->InitFindFirst(&match, pattern, 0) != 0) return ERR_FILE_NOT_FOUND;
    bool const got = volume->BeFindNext(&match, name);
    // A search that was started is ended before the result is looked at, so both outcomes release
    // it.
    volume->DeInitFindFirst(&match);
    if (!got) return ERR_FILE_NOT_FOUND;
    name[kTextSize - 1] = 0;
  } else {
    BDirectory dir(folder);
    if (dir.InitCheck() != B_OK) return ERR_FILE_NOT_FOUND;
    BEntry entry;
    bool got = false;
    while (!got && dir.GetNextEntry(&entry) == B_OK) {
      char leaf[B_FILE_NAME_LENGTH];
      if (entry.GetName(leaf) == B_OK && IsProjectFileName(leaf)) {
        std::snprintf(name, sizeof name, "%s", leaf);
        got = true;
      }
    }
    if (!got) return ERR_FILE_NOT_FOUND;
  }
  int const written = std::snprintf(path, static_cast<size_t>(size), "%s/%s", folder, name);
  // snprintf returns the length the full text needs, so a value of size or more means the path was
  // cut and must not be opened.
  return written < size ? 0 : ERR_FILE_NOT_FOUND;
}

// Builds the text in steps: the selection's name first, then ":" and a state or project name.
// "DSET3" can become "DSET3:<partial backup>" or "DSET3:MySong". With no device id the bare name
// is the answer, with status 0.
int MoDirExplorer::GetDataSetDesc(char*& description) {
  if (description == nullptr) return ERR_FILE_NOT_FOUND;
  std::snprintf(description, kTextSize, "%s", selectionName);
  if (deviceID == -1) return 0;
  char const letter = FileSystem::VolumeToLetter(deviceID);
  char* current = nullptr;
  if (GetCurrentDirPath(current) != 0) return ERR_FILE_NOT_FOUND;
  int number = 0;
  if (!DataSetNumber(selectionName, &number)) return ERR_FILE_NOT_FOUND;

  char record[4 * kTextSize];
  auto recordPath = [&](char const* extension) {
    std::snprintf(record, sizeof record, "%s/%s/%s%02d%s", current, selectionName, kDataSetPrefix,
                  number, extension);
  };
  recordPath(kExtensions[0]);
  if (int const rc = UseVolumeOf(letter, record); rc != 0) return rc;

  // The state follows from which record exists: .TXT is a complete set and is read further, .TMP a
  // partial one, .BYE a deleted one. The order matters, since a .TXT hides the other two.
  if (!volume->IsFile(record, 1)) {
    recordPath(".TMP");
    if (volume->IsFile(record, 1)) {
      Append(description, ":<partial backup>");
      return 0;
    }
    recordPath(".BYE");
    if (volume->IsFile(record, 0)) {
      Append(description, ":<deleted backup>");
      return 0;
    }
    return ERR_FILE_NOT_FOUND;
  }

  // One project file names the set; with none or several the record does.
  char folder[3 * kTextSize];
  std::snprintf(folder, sizeof folder, "%s/%s", current, selectionName);
  char pattern[4 * kTextSize];
  std::snprintf(pattern, sizeof pattern, "%s/PROJ*.TXT", folder);
  int matches = 0;
  // A count that fails is treated as no match, so the record file is opened instead.
  if (volume->CountMatches(pattern, &matches) != 0) matches = 0;
  char project[4 * kTextSize];
  char const* open = record;
  if (matches == 1 && FindSingleProject(folder, project, sizeof project) == 0) open = project;

  FileBuffer* file = nullptr;
  int status = volume->FileOpen(&file, open, 0, false, false);
  if (status != 0 || file == nullptr) return ERR_FILE_OPEN;
  Append(description, ":");
  // Marks where the project name starts, just after the ":". For "DSET3:" that is 6.
  size_t const nameAt = std::strlen(description);
  char header[kHeaderSize + 1] = {};
  int got = 0;
  status = file->Read(header, kHeaderSize, &got);
  // A file shorter than the 128 bytes is not searched, and the text then ends at the ":".
  if (status == 0 && got == kHeaderSize) {
    char const* const end = header + kHeaderSize;
    char const* found = nullptr;
    // The bound keeps the five compared bytes inside the header: the last start tested is byte
    // 123.
    for (char const* at = header; at + 5 <= end; ++at)
      if (std::memcmp(at, "Name=", 5) == 0) {
        found = at + 5;
        break;
      }
    if (found != nullptr) {
      char projectName[kProjectNameLength + 1] = {};
      int n = 0;
      // The name ends at 16 characters, the end of the header, a zero byte or a line end,
      // whichever comes first.
      while (n < kProjectNameLength && found + n < end && found[n] != 0 && found[n] != '\r' &&
             found[n] != '\n') {
        projectName[n] = found[n];
        ++n;
      }
      Append(description, projectName);
      FileSystem::StripBlanks(description, static_cast<int>(std::strlen(description)));
      // Nothing is left behind the ":" when the name was empty or only blanks, so a placeholder is
      // shown.
      if (std::strlen(description) <= nameAt) {
        description[nameAt] = 0;  // the ":" stays
        Append(description, "UNTITLED");
      }
    }
  }
  // The buffer is deleted here only when FileClose answers non-zero. The close result isn't
  // reported; the caller gets the status of the read.
  if (volume->FileClose(file) != 0) delete file;
  return status;
}
