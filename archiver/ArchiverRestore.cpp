// The restore: data sets back from the archive medium onto the audio disks.
// The data-set file and the selected projects' files go into \RESTORE of
// the save volume (project management merges them from there); every audio
// file a selected project uses goes onto an audio volume of a group that
// serves its tracks, under a new identifier recorded in the restore map.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "archiver/ArchiverSettings.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/TextFileStream.h"
#include "file/scsi/SCSI.h"
#include "model/DataSet.h"
#include "model/FileMap.h"
#include "model/Project.h"
#include "model/Song.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "archiver/ArchiverShared.h"

namespace {

using namespace archiver;

// Where the network drive's server is mounted.
constexpr char kNetMount[] = "/boot/mnt";

bool HasAny(std::string const& name, std::initializer_list<char const*> parts) {
  for (char const* p : parts)
    if (name.find(p) != std::string::npos) return true;
  return false;
}

bool StartsWith(std::string const& name, char const* prefix) {
  return name.compare(0, std::strlen(prefix), prefix) == 0;
}

// A track the engine serves.
bool ValidTrack(int track) {
  // The fixed limit holds even if the engine reports more tracks than 48.
  return theQD6 != nullptr && track >= 0 && track < theQD6->NumTracks() && track <= 47;
}

// Drive colons and both kinds of slash separate, since paths here come from the host, the server
// and the audio disks. A path that ends in a separator gives an empty name.
std::string Leaf(std::string const& path) {
  size_t const at = path.find_last_of("/\\:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// A volume's overview files: "PWAVExy.BIN" (its clusters' places) and
// "WAVExy.RAW" (the overview blocks).
bool IsWaveform(std::string const& name) {
  return StartsWith(name, "WAVE") || StartsWith(name, "PWAVE");
}

// Already brought into \RESTORE by this set.
bool Restored(FileVolume* volume, std::string const& name) {
  return volume != nullptr && volume->FindFile(("\\RESTORE\\" + name).c_str(), 0) != nullptr;
}

// "PROJ07.TXT" -> "PROJ07.TMP"; unchanged without ".TXT".
std::string Staged(std::string name) {
  // Both suffixes have four characters, so the rest of the name keeps its place. Only the first
  // ".TXT" is replaced.
  if (size_t const at = name.find(".TXT"); at != std::string::npos) name.replace(at, 4, ".TMP");
  return name;
}

}  // namespace

// Without a restore map set from elsewhere, the task's own is installed and used from then on, so
// the duplicate test and the entries added in RestoreAudioFile() work on the same map.
FileMap* ArchiverTask::TheRestoreMap() {
  if (RestoreMap() == nullptr) RestoreMap(&ownRestoreMap);
  return RestoreMap();
}

// ---- the start and the set step --------------------------------------------------------

void ArchiverTask::RestoreSelectedSets() {
  // An old tape holds a single set and is restored completely here; RestoreNextSet() returns false
  // for it. For other media this method only prepares totals, tape number and backup time from the
  // first selected set, and asks for the right tape if another one is loaded.
  if (mediaFormat == kOldTape) {
    Printf("Restoring old format audio");
    RestoreOldAudio();
    return;
  }
  reporter.Reset();
  unsigned long const blocks = catalog.SelectedBlockCount();
  // Blocks already done are taken off only when they are fewer than the total, as the unsigned
  // difference would wrap.
  reporter.TotalBlocks(blocks > blocksDone ? blocks - blocksDone : 0);
  ::DataSet* first = nullptr;
  for (int i = 0; i < catalog.SetCount() && first == nullptr; i++)
    if (catalog.DataSet(i)->SelectedFlag() != 0) {
      first = catalog.DataSet(i);
      if (theController != nullptr) theController->ArchiveDirName(catalog.SetDirName(i));
    }
  if (first == nullptr) return;
  if (first->TapeNumber() != -1) tapeNumber = first->TapeNumber();
  backupTime = static_cast<uint32_t>(first->BackupTime());
  // A rescue takes whatever tape is there, and a set without a known start tape cannot ask for
  // one, so neither waits.
  if (catalog.SetCount() > 0 && FileSystem::IsSCSI(Archiver::Device()) &&
      first->StartTape() != tapeNumber && rescueFlag == 0 && first->StartTape() != -1) {
    Printf("Waiting for set start #%03d [ID=%08xH]", first->StartTape(),
           static_cast<unsigned>(backupTime));
    Eject(1);
    wantedTape = first->StartTape();
    WaitForTape();
    return;
  }
  Printf("Restoring %d sets ...", catalog.SelectedCount());
}

// One set is restored per call, and true means that one was tried, not that it succeeded. The loop
// moves on because FinishSet() clears the set's flag; a set that waits for its next tape keeps a
// flag and is found again.
bool ArchiverTask::RestoreNextSet() {
  if (mediaFormat == kOldTape) return false;
  for (int i = 0; i < catalog.SetCount() && !Stopping(); i++) {
    ::DataSet* set = catalog.DataSet(i);
    if (set->SelectedFlag() == 0) continue;
    dataSetNumber = i;
    if (set->TapeNumber() != -1 && tapeNumber == -1) tapeNumber = set->TapeNumber();
    backupTime = static_cast<uint32_t>(set->BackupTime());
    if (theController != nullptr) theController->ArchiveDirName(catalog.SetDirName(i));
    RestoreSet();
    return true;
  }
  return false;
}

// A set either starts here or carries on from an earlier tape, and the tape number decides which.
// Starting clears the flags, both maps and \RESTORE; carrying on must leave them, since they hold
// what the earlier tapes brought back.
int ArchiverTask::RestoreSet() {
  if (dataSetNumber < 0) return ERR_FILE_NOT_FOUND;
  ::DataSet* const set = catalog.DataSet(dataSetNumber);
  if (set == nullptr) return ERR_FILE_NOT_FOUND;
  std::string shown = set->Name();
  if (set->Projects()->DefinedProjects() == 1)
    if (Project const* p = set->Projects()->GetProject(set->Projects()->FirstDefinedProject()))
      shown = p->Name();
  // Unless restoreSelection is 2, every defined project of the set is marked. With 2, the marks
  // already on the projects decide.
  if (restoreSelection != 2)
    for (int j = 1; j <= 999; j++)
      if (Project* p = set->Projects()->GetProject(j); p != nullptr && p->IsDefined())
        p->SelectedFlag(1);
  // A rescue treats the loaded tape as the set's start, which makes the test below true. Flags 3
  // and 4 mean that the set is already under way, and resetting its start would wipe the files and
  // maps gathered so far.
  if (rescueFlag != 0 && set->SelectedFlag() != 3 && set->SelectedFlag() != 4)
    set->StartTape(tapeNumber);
  // This position stands only when the set carries on from another tape; a start replaces it with
  // the set's own start block, or with the current position if that block is 0.
  unsigned long position = 4;
  if (tapeNumber == -1 || set->StartTape() == -1 || set->StartTape() == tapeNumber) {
    if (set->StartTape() != -1) tapeNumber = set->StartTape();
    ProjectNumber(0);
    WaveformFlag(0);
    RestoredDataFlag(0);
    RestoredPartialFlag(0);
    restoreErrorFlag = 0;
    // Both maps must be empty for a new set: a leftover entry would make RestoreAudioFile() skip a
    // file as already restored, or take one that no project of this set uses.
    TheRestoreMap()->Reset();
    trackMap.Reset();
    Printf("Erasing old restore files");
    if (SaveVolume() != nullptr) SaveVolume()->RemoveFile("\\RESTORE\\*.*");
    position = set->StartBlock() != 0 ? set->StartBlock() : tapePosition;
  }
  Printf("Restoring %d:set %d %s '%s' at TAPE=%03d LBA=%06xH COUNT=%08xH",
         SaveVolume() != nullptr ? SaveVolume()->VolumeID() : -1, dataSetNumber,
         catalog.SetDirName(dataSetNumber), shown.c_str(), tapeNumber,
         static_cast<unsigned>(position), static_cast<unsigned>(set->BlockCount()));
  int status = SelectPartition(0, position);
  if (status != 0) return status;
  tapePosition = static_cast<uint32_t>(position);
  continuationStatus = static_cast<uint32_t>(set->TapeStatus());
  State(kRestoringFiles);
  return IsTape() ? RestoreSetFromTape(set) : RestoreSetFromFolder(set);
}

// A file of the set that cannot be restored: said so, and the medium let go.
int ArchiverTask::RestoreFailed(int s, char const* name) {
  ErrorCode(s);
  CheckSense(s);
  Printf("Can't restore %s [%s] %04xH", name, ErrorText(s), static_cast<unsigned>(s));
  // A cancel by the user is no failure to report on the display, so the medium is unloaded without
  // a message.
  if (s == ERR_USER_CANCELLED) {
    Unload(1);
  } else {
    Message("CANT RESTOR FILE\n%.16s", name);
    Eject(0);
  }
  return s;
}

// The set's files from its folder on a disk: the system files first, then
// the audio.
int ArchiverTask::RestoreSetFromFolder(::DataSet* set) {
  // The folder is walked twice, and the order matters: the first pass stages project files and
  // fills the track map, the second asks that map which audio to take. With backup format 3 both
  // passes go through the same folder, each leaving the other's files alone.
  auto fail = [&](int s, char const* name) { return RestoreFailed(s, name); };
  int status = 0;
  if (archiveVolume == nullptr || theFileSystem == nullptr) return fail(ERR_NO_VOLUME, "");
  char const letter = FileSystem::VolumeToLetter(archiveVolume->VolumeID());
  // The sets lie in the chosen folder, as the catalogue was read from it.
  bool const inFolder = archiveFolderName[0] != 0 && std::strcmp(archiveFolderName, ".") != 0;
  std::string const holder = inFolder ? Format("%s/%s", archiveFolderPath, archiveFolderName)
                                      : std::string(archiveFolderPath);
  std::string const base = Format("%s/%s", holder.c_str(), catalog.SetDirName(dataSetNumber));
  std::string const system = set->BackupFormat() != 3 ? base + "/" + kSystemFiles : base;
  std::string const audio = set->BackupFormat() != 3 ? base + "/" + kAudioFiles : base;
  // The folder's files by their names, each through `handle`.
  auto walk = [&](std::string const& folder, bool audioPass) {
    std::vector<std::pair<std::string, unsigned long>> names;
    int const device = Archiver::Device();
    if (!FileSystem::IsSCSI(device)) {
      // A host folder is read through the platform: its paths start at
      // the root, as the backup wrote them. The network drive's are the
      // server's, listed in its mount folder.
      std::string const listed =
          FileSystem::IsNetworkDrive(device)
              ? kNetMount +
                    FTPFileBuffer::RemotePath((std::string(1, letter) + ":" + folder).c_str())
              : folder;
      BDirectory dir(listed.c_str());
      // A missing audio folder is accepted, since a set may have no audio; a missing system folder
      // gives -1. The other results of the walk are 0 for done or stopped, -2 for a failure
      // already reported, and the waiting and end-of-data codes as they are.
      if (dir.InitCheck() != B_OK) return audioPass ? 0 : -1;
      BEntry entry;
      while (dir.GetNextEntry(&entry) == B_OK) {
        char leaf[B_FILE_NAME_LENGTH] = {};
        off_t size = 0;
        if (!entry.IsFile() || entry.GetName(leaf) != B_OK || entry.GetSize(&size) != B_OK)
          continue;
        names.emplace_back(leaf, static_cast<unsigned long>(size));
      }
      // The host lists entries in no fixed order. Sorted, a DSET file comes before the PROJ files,
      // so the check for the right medium is made before projects are copied.
      std::sort(names.begin(), names.end());
    } else {
      DirMatch m;
      std::string pattern = folder + "/*.*";
      for (char& c : pattern)
        if (c == '/') c = '\\';
      if (archiveVolume->InitFindFirst(&m, pattern.c_str(), 0) != 0) return audioPass ? 0 : -1;
      for (DirEntry* e = m.FindFirst(0); e != nullptr; e = m.FindNext(0)) {
        // Entries that only carry parts of a long name are passed over; GetFileName() gives the
        // whole name along with the file's real entry.
        if (e->IsSubdir() || e->IsEmpty() || e->IsLongFilename()) continue;
        char shortName[16] = {};
        char longName[DirMatch::kLongNameSize + 1] = {};
        m.GetFileName(shortName, longName);
        names.emplace_back(longName[0] != 0 ? longName : shortName, e->Size());
      }
    }
    for (auto const& [name, size] : names) {
      if (Stopping()) break;
      // The path begins with the volume's letter and a colon. RestoreAudioFile() cuts off exactly
      // these two characters where it needs the bare path.
      std::string const path = Format("%c:%s/%s", letter, folder.c_str(), name.c_str());
      int s = 0;
      if (audioPass) {
        if (!HasAny(name, {".SND", ".snd", ".WAV", ".wav"})) continue;
        s = RestoreAudioFile(set, path.c_str(), size, 1, FtpMedium());
      } else if (StartsWith(name, "!CONT")) {
        // The marker has no content to restore. It only notes that the set goes on elsewhere,
        // which is acted on after the audio pass, so this medium's files are finished first.
        continuationStatus = 1;
        continue;
      } else {
        s = RestoreFile(path.c_str(), FtpMedium());
      }
      if (s != 0) {
        if (s == kWaitingForMedia) return s;
        if (s == ERR_END_OF_FILE) {
          Printf("Unexpected EOD");
          return s;
        }
        // RestoreFailed() has stored the code, reported it and let the medium go; -2 tells the
        // caller to return that stored code and not to report it again.
        fail(s, name.c_str());
        return -2;
      }
    }
    return 0;
  };
  status = walk(system, false);
  if (status == -1) {
    Printf("Can't find dir %s", base.c_str());
    Message("CANT FIND DIR\n%.16s", catalog.SetDirName(dataSetNumber));
    ErrorCode(ERR_DIR_NOT_FOUND);
    Eject(2);
    return ERR_DIR_NOT_FOUND;
  }
  if (status == 0 && !Stopping()) status = walk(audio, true);
  // Neither of these two cases may reach FinishSet(), which would clear the set's selection: a set
  // that is waiting has to be found again by RestoreNextSet().
  if (status == -2) return ErrorCode();
  if (status == kWaitingForMedia) return status;
  if (status == 0 && !Stopping()) {
    if (continuationStatus == 1) return RestoreFromNextTape(set);
    Printf("-- END OF ARCHIVE --");
    if (rescueFlag != 0 && RestoredPartialFlag() == 0) StopRequest(1);
    // The partial flag was raised by the first audio file. It drops only when the end is reached
    // without an error, so a set with damaged files stays marked as incomplete.
    if (restoreErrorFlag == 0) RestoredPartialFlag(0);
  }
  return FinishSet(set, status);
}

// The set's files from the tape, a tar header at a time.
int ArchiverTask::RestoreSetFromTape(::DataSet* set) {
  auto fail = [&](int s, char const* name) { return RestoreFailed(s, name); };
  int status = 0;
  int blanks = 0;
  bool skipping = false;
  unsigned long previous = 0;
  unsigned const id = static_cast<unsigned>(Archiver::Device());
  while (!Stopping() && status == 0) {
    int const read = tarHeader.Read(Archiver::Device());
    if (read == ERR_END_OF_FILE) {
      // Data that end without an end mark normally mean that the set continues on another tape. A
      // rescue that has no audio file half done has nothing to continue and stops here.
      if (rescueFlag == 0 || RestoredPartialFlag() != 0) return RestoreFromNextTape(set);
      StopRequest(1);
      Printf("End of Data");
      break;
    }
    if (read != 0) {
      Printf("Can't read tar header [%s] %04xH", ErrorText(read), static_cast<unsigned>(read));
      Message("CAN'T READ TAPE");
      ErrorCode(read);
      CheckSense(read);
      Eject(0);
      return read;
    }
    tapePosition++;
    if (tarHeader.IsBlank()) {
      // Two blank blocks in a row end a tar archive; a single one is passed over. During a search
      // blanks do not count, because they may be silence inside audio data.
      if (!skipping && ++blanks >= 2) {
        Printf("-- END OF ARCHIVE --");
        if (restoreErrorFlag == 0) RestoredPartialFlag(0);
        break;
      }
      continue;
    }
    blanks = 0;
    if (!tarHeader.IsValid()) {
      // One particular kind of damage is put right in place: a stored checksum exactly 4 too high.
      // The size loses a cluster and gains a block, so with 65536-byte clusters 00030000 becomes
      // 00020200 hex. The checksum is then computed anew for the changed size.
      if (tarHeader.CheckSum() == tarHeader.ComputeCheckSum() + 4) {
        unsigned long const was = tarHeader.Size();
        unsigned long const now = was - bytesPerCluster + 512;
        Printf("Damaged tar header: Adjusting %s size from %08xH to %08xH bytes\n",
               static_cast<char const*>(tarHeader.Name()), static_cast<unsigned>(was),
               static_cast<unsigned>(now));
        tarHeader.Size(now);
        tarHeader.CheckSum(tarHeader.ComputeCheckSum());
      } else {
        if (skipping) continue;
        Printf("Skipping invalid tar header...");
        skipping = true;
        Status("SKIP XTRA DATA");
        // An invalid header may mean that the last file's size was too large and its skip ran past
        // good headers. The tape goes back by that file's blocks, to just behind its header, and
        // the search starts there. Zeroing the count keeps this from being done twice for the same
        // file.
        if (previous != 0) {
          Printf("Rewinding back by %08xH blocks...", static_cast<unsigned>(previous));
          SkipBlocks(nullptr, -static_cast<int>(previous));
          if (ErrorCode() != 0) return ErrorCode();
          Printf("Searching block by block for a valid tar header...");
          previous = 0;
        }
        continue;
      }
    }
    std::string const name = static_cast<char const*>(tarHeader.Name());
    // E5 hex as the first character is the mark FAT directories use for a deleted file. Its size
    // is not relied on: the search mode runs over its data until a valid header turns up.
    if (name.empty() || static_cast<unsigned char>(name[0]) == 0xE5) {
      Printf("Skipping deleted file header [%s] ...", name.c_str());
      skipping = true;
      Status("SKIP XTRA FILE");
      continue;
    }
    skipping = false;
    // The count is noted before the file is restored, so that a bad header after it can still be
    // traced back to this file's start.
    previous = tarHeader.BlockCount();
    status = RestoreTapeFile();
    // Waiting for the next tape leaves without FinishSet(), so the set keeps its flag and its
    // maps.
    if (status == kWaitingForMedia) return status;
    if (status == ERR_END_OF_FILE) {
      Printf("Unexpected EOD");
      break;
    }
    if (status != 0) return fail(status, name.c_str());
  }
  (void)id;
  return FinishSet(set, status);
}

// The end of the set.
int ArchiverTask::FinishSet(::DataSet* set, int status) {
  // Clearing the flag is what lets RestoreNextSet() go on to the following set, and it happens
  // after errors too, so a failing set is not tried again and again.
  set->SelectedFlag(0);
  Sleep(RTXTask::kTicksPerSecond);
  // During an abort the state and the error are left to whoever asked for it.
  if (!IsAborting()) {
    if (status != 0) {
      Printf("Restore Stopping with error code %04xH[%s]%s", static_cast<unsigned>(status),
             ErrorText(status), Stopping() ? " STOPPING!" : "");
      ErrorCode(status);
      CheckSense(status);
      Eject(0);
    } else {
      State(kSet);
    }
  }
  return status;
}

int ArchiverTask::RestoreFromNextTape(::DataSet* set) {
  // 1 becomes 3 and 2 becomes 4, which keeps the two kinds of selection apart while marking the
  // set as under way. A set already at 3 or 4 stays so over any number of further tapes.
  if (set->SelectedFlag() == 1) set->SelectedFlag(3);
  if (set->SelectedFlag() == 2) set->SelectedFlag(4);
  GetNextTape();
  return kWaitingForMedia;
}

// ---- one entry of a tape --------------------------------------------------------------

int ArchiverTask::RestoreToFolder(char const* name, unsigned long size) {
  // Tape data come in whole blocks: for 1300 bytes, three blocks or 1536 bytes are read, and the
  // buffer is then cut back to 1300. An empty file reads nothing but is still created.
  std::string bytes(((size + 511) / 512) * 512, '\0');
  int status = 0;
  if (!bytes.empty())
    status = SCSI::ReadTapeBlocks(static_cast<unsigned>(Archiver::Device()), bytes.data(),
                                  bytes.size() / 512);
  if (status != 0) return status;
  tapePosition += static_cast<uint32_t>(bytes.size() / 512);
  bytes.resize(size);
  RestoredDataFlag(1);
  return WriteFile(SaveVolume(), (std::string("\\RESTORE\\") + name).c_str(), bytes);
}

// The project must already be in \RESTORE. Importing it and listing its files adds their numbers
// to the track map, and RestoreAudioFile() skips audio that is missing there, so projects have to
// come before their audio.
int ArchiverTask::ListProjectFiles(char const* file) {
  Song song(SampleNumber(0), 0, "");
  TextFileStream stream(SaveVolume(), (std::string("\\RESTORE\\") + file).c_str(), Song::kVersion,
                        0);
  int status = stream.Open();
  if (status == 0) status = song.Import(&stream, 24, 0, -1, 99);
  // The import normally stops at the end of the text. An error on closing counts only if nothing
  // failed before it.
  if (status == ERR_END_OF_FILE) status = 0;
  int const closed = stream.Close();
  if (status == 0) status = closed;
  if (status != 0) {
    Printf("Can't read proj %s [%s]", file, ErrorText(status));
    Message("CAN'T READ PROJ\n%.16s", file);
    return status;
  }
  song.ListFiles(&trackMap);
  return 0;
}

// The name decides what becomes of the entry. Every path that succeeds has to leave the tape
// behind the entry's last block, so whatever is not wanted is skipped and not merely ignored.
int ArchiverTask::RestoreTapeFile() {
  ::DataSet* const set = catalog.DataSet(dataSetNumber);
  std::string const name = static_cast<char const*>(tarHeader.Name());
  unsigned long const size = tarHeader.Size();
  int const blocks = static_cast<int>((size + 511) / 512);
  // With a linear map and the whole set chosen, every audio file is taken and its group comes from
  // the set's configuration. Project files then need not be listed, and the track map stays out of
  // the decision.
  bool const linearWhole =
      set->Config()->LinearMapFlag() != 0 && restoreSelection != 2 && set->SelectedFlag() != 4;
  if (StartsWith(name, "DSET")) {
    RestoredPartialFlag(0);
    if (rescueFlag == 0) {
      SkipBlocks(name.c_str(), blocks);
      return ErrorCode();
    }
    // A rescue found a set's own file: it takes the stand-in's place. What
    // does not read leaves the stand-in as it was.
    int const restored = RestoredDataFlag();
    int const status = RestoreToFolder(name.c_str(), size);
    RestoredDataFlag(restored);
    if (status != 0) return status;
    std::string const path = "\\RESTORE\\" + name;
    ::DataSet* found = nullptr;
    // The file is first loaded into a data set of its own as a trial. Only when that works is the
    // real set reset and filled, since ResetAll() cannot be undone.
    int imported = LoadStagedDataSet(path.c_str(), &found);
    delete found;
    if (imported == 0) {
      TextFileStream stream(SaveVolume(), path.c_str(), ::DataSet::kFileVersion, 0);
      set->ResetAll();
      imported = stream.Open();
      if (imported == 0) imported = set->Import(&stream, true);
      int const closed = stream.Close();
      if (imported == 0) imported = closed;
    }
    if (imported != 0) {
      Printf("Can't import %s!", ("RESTORE\\" + name).c_str());
      Message("CANT IMPORT FILE\n%.16s", name.c_str());
    }
    Printf("Found %s:'%s' at TAPE=%03d LBA=%06xH COUNT=%08xH", name.c_str(), set->Name(),
           set->StartTape(), static_cast<unsigned>(set->StartBlock()),
           static_cast<unsigned>(set->BlockCount()));
    // The projects just imported were not there when RestoreSet() marked the selection, so they
    // are marked now; otherwise the PROJ entries that follow would be skipped.
    set->SelectedFlag(1);
    for (int j = 1; j <= ProjectArray::kLastProject; j++)
      if (Project* p = set->Projects()->GetProject(j); p != nullptr && p->IsDefined())
        p->SelectedFlag(1);
    return 0;
  }
  if (StartsWith(name, "PROJ")) {
    if (name.find(".TXT") == std::string::npos) Printf("MISSING .TXT extension!");
    int n = 0;
    // The number is read as decimal, so PROJ07.TXT gives 7.
    std::sscanf(name.c_str(), "PROJ%d", &n);
    Project const* p = set->Projects()->GetProject(n);
    // A project with the number handled last is not staged a second time, except in a rescue.
    // Projects that are not marked are skipped, and then their audio is missing from the track map
    // too.
    if ((n != ProjectNumber() || rescueFlag != 0) && p != nullptr && p->SelectedFlag() != 0) {
      ProjectNumber(n);
      std::string const staged = Staged(name);
      int status = RestoreToFolder(staged.c_str(), size);
      if (status == 0 && !linearWhole) status = ListProjectFiles(staged.c_str());
      return status;
    }
    SkipBlocks(name.c_str(), blocks);
    return ErrorCode();
  }
  if (HasAny(name, {".snd", ".wav"})) return RestoreAudioFile(set, name.c_str(), size, 1, false);
  if (StartsWith(name, "!CONT")) return RestoreFromNextTape(set);
  if (IsWaveform(name) && MORVU_grafixWaveFlag != 0) {
    if (StartsWith(name, "PWAVE")) WaveformFlag(1);
    // An overview file that this set has already staged falls through to the skip below, as its
    // blocks still have to be passed.
    if (!Restored(SaveVolume(), name)) return RestoreToFolder(name.c_str(), size);
  }
  SkipBlocks(name.c_str(), blocks);
  return ErrorCode();
}

// ---- one file of a disk-like medium ----------------------------------------------------

int ArchiverTask::RestoreFile(char const* path, bool ftp) {
  ::DataSet* const set = catalog.DataSet(dataSetNumber);
  std::string const name = Leaf(path);
  bool const linearWhole =
      set->Config()->LinearMapFlag() != 0 && restoreSelection != 2 && set->SelectedFlag() != 4;
  // The whole file is held in memory and written only after it was read without error, so a failed
  // read leaves no partial file in \RESTORE.
  auto copy = [&](std::string const& as) {
    std::string bytes;
    int status = 0;
    if (ftp) {
      // Over the network volume's own connection, as the set was written.
      std::string const remote = FTPFileBuffer::RemotePath(path);
      FTPFileBuffer download(ZString(remote.c_str()), 0);
      status = remote.empty() ? ERR_FILE_OPEN : download.Open(false);
      if (status == 0) status = ReadAll(&download, &bytes);
      int const closed = download.Close();
      if (status == 0) status = closed;
    } else {
      status = ReadMediumFile(path, &bytes);
    }
    if (status == 0) status = WriteFile(SaveVolume(), ("\\RESTORE\\" + as).c_str(), bytes);
    return status;
  };
  if (StartsWith(name, "PROJ")) {
    // A name without the suffix is logged and passed over; returning 0 lets the walk go on to the
    // next file.
    if (name.find(".TXT") == std::string::npos) {
      Printf("MISSING PROJxx.TXT file?");
      return 0;
    }
    int n = 0;
    std::sscanf(name.c_str(), "PROJ%d", &n);
    // The number is noted before the selection is looked at, so it follows the walk even over
    // projects that are not wanted.
    ProjectNumber(n);
    Project const* p = set->Projects()->GetProject(n);
    if (p == nullptr || p->SelectedFlag() == 0) return 0;
    RestoredDataFlag(1);
    // The staged file is named by the project's number alone.
    std::string const staged = Format("PROJ%02d.TMP", n);
    Printf("COPY %s%s", "\\RESTORE\\", staged.c_str());
    int status = copy(staged);
    if (status == 0 && !linearWhole) status = ListProjectFiles(staged.c_str());
    return status;
  }
  if (IsWaveform(name) && MORVU_grafixWaveFlag != 0) {
    if (StartsWith(name, "PWAVE")) WaveformFlag(1);
    if (Restored(SaveVolume(), name)) {
      Printf("Skipping %s", name.c_str());
      return 0;
    }
    RestoredDataFlag(1);
    return copy(name);
  }
  if (StartsWith(name, "DSET")) {
    // An older copy is removed first, so a failed download cannot leave the previous medium's data
    // set to be loaded in its place.
    if (SaveVolume() != nullptr) SaveVolume()->RemoveFile(("\\RESTORE\\" + name).c_str());
    int status = copy(name);
    ::DataSet* read = nullptr;
    if (status == 0) status = LoadStagedDataSet(("\\RESTORE\\" + name).c_str(), &read);
    if (status != 0) {
      Printf("Can't load %s rc %d [%s]", name.c_str(), status, ErrorText(status));
      Message("CAN'T LOAD FILE\n%.16s", name.c_str());
    } else {
      // Without a wanted number, the set's start tape becomes the wanted one. A value of -1 in the
      // file means unknown and leaves the task's numbers alone.
      if (wantedTape == -1) wantedTape = read->StartTape();
      if (read->TapeNumber() != -1) tapeNumber = read->TapeNumber();
      if (read->TapeStatus() != -1) continuationStatus = static_cast<uint32_t>(read->TapeStatus());
      delete read;
    }
    // A data set that does not load, or one from another medium, sends the user for the right one
    // and leaves the set waiting. Expert and rescue modes carry on regardless. The numbers shown
    // are one higher than those stored.
    if (status != 0 || (wantedTape != -1 && tapeNumber != wantedTape)) {
      Printf("Expecting #%03d, but found #%03d", wantedTape + 1, tapeNumber + 1);
      if (MORVU_expertFlag == 0 && rescueFlag == 0) {
        Eject(2);
        return kWaitingForMedia;
      }
    }
    return 0;
  }
  // Audio is left for the second pass. This matters for format 3, where the system pass meets the
  // audio files in the same folder.
  if (HasAny(name, {".SND", ".snd", ".WAV", ".wav"})) return 0;
  // Map files have to be staged in this pass, because RestoreAudioFile() reads MAP.TXT from
  // \RESTORE to find the numbers of an export's files.
  if (name.find("MAP") != std::string::npos) {
    RestoredDataFlag(1);
    return copy(name);
  }
  Printf("Skipping %s", name.c_str());
  return 0;
}

// ---- one audio file --------------------------------------------------------------------

int ArchiverTask::RestoreAudioFile(::DataSet* set, char const* path, unsigned long size, int padded,
                                   bool ftp) {
  std::string const name = Leaf(path);
  unsigned long const blocks = (size + 511) / 512;
  // Files that are skipped later count as done too, since the expected total covers the whole
  // selection and the work left is measured against it.
  blocksDone += static_cast<uint32_t>(blocks);
  FileMap* const map = TheRestoreMap();
  unsigned long old = 0;
  if (set->BackupFormat() == 5) {
    // An export's files are named for the user: the set's flat map gives
    // each its number in the set's projects.
    if (LoadFlatMap(SaveVolume(), "\\RESTORE", "MAP.TXT") == 0)
      old = static_cast<unsigned long>(flatMap->LookupFileID(name.c_str()));
    if (old == 0) {
      unsigned long taken = 0;
      // Numbers are tried from 2 upwards until one is free in the restore map: with 2 and 3 taken,
      // the file gets 4.
      for (old = 2; map->Lookup(old, &taken) != 0; old++) {
      }
      Printf("Restore:  can't map file ID:  assigning new id %08x", static_cast<unsigned>(old));
    }
  } else {
    // The conversion stops at the dot, so 0100002A.SND gives the number 0100002A hex.
    old = std::strtoul(name.c_str(), nullptr, 16);
  }
  bool const linearWhole =
      set->Config()->LinearMapFlag() != 0 && restoreSelection != 2 && set->SelectedFlag() != 4;
  TrackMap::PhysMask tracks;
  bool const wanted = trackMap.Lookup(old, &tracks) != 0 || linearWhole;
  // Only a tape has to be moved past the data of an unwanted file; on a disk the next file is
  // opened by name.
  auto skip = [&]() {
    if (IsTape()) SkipBlocks(name.c_str(), static_cast<int>(blocks));
    return IsTape() ? ErrorCode() : 0;
  };
  if (!wanted) return skip();
  unsigned long already = 0;
  // Several projects, or several tapes of one set, may bring the same file. The first copy counts,
  // and its new number serves for all.
  if (map->Lookup(old, &already) != 0) {
    Printf("Skipping file %s, already restored as %08x.SND", name.c_str(),
           static_cast<unsigned>(already));
    return skip();
  }
  // Bits 24 to 27 of the number hold the group: 0300001A was in group 3.
  int const oldGroup = static_cast<int>((old >> 24) & 0x0F);
  int group = -1;
  if (linearWhole) {
    group = set->Config()->NewGroup(oldGroup);
  } else if (theQD6 != nullptr) {
    // The first group that serves at least one of the tracks using this file wins, provided its
    // own track is one the engine has. Without such a group the file is skipped and not treated as
    // an error.
    for (int g = 0; g < 8 && group < 0; g++)
      if (!(theQD6->GroupMask(g) & tracks).IsZero() && ValidTrack(theQD6->Group2Track(g)))
        group = g;
  }
  if (theQD6 == nullptr || group < 0 || !ValidTrack(theQD6->Group2Track(group))) {
    Printf("Skipping %s [NO VOLUME] ...", name.c_str());
    return skip();
  }
  if (group != oldGroup) Printf("Group Remap %s: Old=%02x New=%02x", name.c_str(), oldGroup, group);
  FileID fresh;
  AudioFile* file = theQD6->GetNewFile(&fresh, theQD6->Group2Track(group), size, 0, 0);
  int status = 0;
  if (file == nullptr) {
    // No volume of the group has room for the whole file.
    status = ERR_DISK_FULL;
  } else {
    // Both flags go up before the copy begins, so a restore broken off in the middle is seen as
    // partial.
    RestoredDataFlag(1);
    RestoredPartialFlag(1);
    if (IsTape()) {
      status = file->Dir()->RestoreAudioEntry(Archiver::Device(), file->Entry(), size, padded,
                                              &reporter);
      // The position moves on by the file's full block count whatever the status.
      tapePosition += static_cast<uint32_t>(blocks);
    } else if (FileSystem::IsNetworkDrive(Archiver::Device())) {
      // From the server's file: over FTP, else through the mount folder.
      std::string const remote = FTPFileBuffer::RemotePath(path);
      // The copy buffer is one cluster, or 65536 bytes as long as no cluster size is known.
      std::vector<unsigned char> buffer(bytesPerCluster != 0 ? bytesPerCluster : 65536);
      Printf("COPY %s [%08x]", name.c_str(), static_cast<unsigned>(size));
      status =
          file->Dir()->CopyAudioEntry(file->Entry(), (kNetMount + remote).c_str(), buffer.data(),
                                      static_cast<int>(buffer.size()), ftp, &reporter);
    } else if (!FileSystem::IsSCSI(Archiver::Device())) {
      // A host folder's file by its path from the root, as the walk listed
      // it: the host drive's volume has no directory of its own to find it in.
      std::vector<unsigned char> buffer(bytesPerCluster != 0 ? bytesPerCluster : 65536);
      Printf("COPY %s [%08x]", name.c_str(), static_cast<unsigned>(size));
      // The letter and colon in front are dropped, which leaves the path from the host's root.
      status = file->Dir()->CopyAudioEntry(file->Entry(), std::string(path).substr(2).c_str(),
                                           buffer.data(), static_cast<int>(buffer.size()), false,
                                           &reporter);
    } else {
      DirMatch m;
      std::string pattern = std::string(path).substr(2);
      for (char& c : pattern)
        if (c == '/') c = '\\';
      DirEntry* source = nullptr;
      if (archiveVolume != nullptr && archiveVolume->InitFindFirst(&m, pattern.c_str(), 0) == 0)
        source = m.FindFirst(0);
      Printf("COPY %s [%08x]", name.c_str(), static_cast<unsigned>(size));
      status = source == nullptr
                   ? ERR_FILE_NOT_FOUND
                   : file->Dir()->CopyAudioEntry(file->Entry(), m.Dir(), source, &reporter);
    }
    if (status == ERR_DISK_FULL) {
      // What the full disk took of the file goes again: the disk keeps
      // only whole files.
      file->Dir()->RemoveEntry(file->Entry(), 1);
    } else {
      // The pair is recorded for any outcome but a full disk, so a file that was only partly
      // readable keeps its entry and its new number, and a second copy of it is skipped.
      map->Add(old, fresh.ID());
    }
    // The volume is reached through the file's directory, so it has to be updated before the file
    // object is deleted.
    if (FileVolume* v = file->Dir()->Volume()) v->Update(0);
    delete file;
  }
  if (status == 0) return 0;
  Printf("Can't restore %s [%s]", name.c_str(), ErrorText(status));
  restoreErrorFlag = 1;
  // These two end the set, because further files would meet the same end or the same full disk.
  if (status == ERR_END_OF_FILE || status == ERR_DISK_FULL) {
    Message(status == ERR_DISK_FULL ? "DISKS ARE FULL!" : "END OF TAPE HIT!");
    CheckSense(status);
    ErrorCode(status);
    return status;
  }
  // A cancel is passed up without a message of its own; RestoreFailed() handles it.
  if (status == ERR_USER_CANCELLED) return status;
  Message("CAN'T READ FILE\n%.16s", name.c_str());
  // Any other error lets the set go on. It is not forgotten: restoreErrorFlag keeps the partial
  // flag up when the end of the archive is reached.
  return 0;
}
