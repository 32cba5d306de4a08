// The catalogue of a disk-like medium: a folder per data set under the
// archive folder, each with its data-set file.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "archiver/ArchiverTask.h"
#include "archiver/ArchiverSettings.h"
#include "control/inc/Controller.h"
#include "Drivers/storage/Storage.h"
#include "engine/QD6.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/records/ExplorerWalk.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "archiver/ArchiverShared.h"

namespace {

using namespace archiver;

}  // namespace

// A folder named "DSET" and a number holds "DSETnn" with the first of the
// suffixes there; any other holds "DSET" in its system files.
bool ArchiverTask::NetworkDataSetFile(std::string const& folderPath, char const* entry, char* name,
                                      char* suffix, bool* numbered) {
  static char const* const kSuffixes[] = {".TXT", ".TMP", ".BYE"};
  int number = 0;
  if (std::sscanf(entry, "DSET%d", &number) == 1) {
    for (char const* s : kSuffixes)
      if (theFileSystem->IsFile(Format("%s/DSET%02d%s", folderPath.c_str(), number, s).c_str(),
                                0)) {
        std::sprintf(name, "DSET%02d", number);
        std::strcpy(suffix, s);
        *numbered = true;
        return true;
      }
  }
  for (char const* s : kSuffixes)
    if (theFileSystem->IsFile(Format("%s/%s/DSET%s", folderPath.c_str(), kSystemFiles, s).c_str(),
                              0)) {
      std::strcpy(name, "DSET");
      std::strcpy(suffix, s);
      *numbered = false;
      return true;
    }
  return false;
}

int ArchiverTask::ReadDiskCatalog() {
  FileVolume* const save = SaveVolume();
  if (save != nullptr) save->RemoveFile("\\RESTORE\\*.*");
  Status("READINGCATALOG");
  if (FileSystem::IsSCSI(Archiver::Device()) && theFileSystem != nullptr)
    if (MoDirExplorer* scsi = theFileSystem->SCSIExplr(Archiver::Device()))
      scsi->InitRestore(archiveVolume);
  SetArchiveDir();
  MoDirExplorer* const explorer = archiveExplorer;
  if (explorer == nullptr || theFileSystem == nullptr || archiveVolume == nullptr) return 0;
  char const letter = FileSystem::VolumeToLetter(archiveVolume->VolumeID());
  // An archive in the medium's root is walked from there, not from the
  // folder the volume last listed.
  if (archiveFolderPath[0] == 0 && archiveFolderName[0] == 0)
    explorer->OpenRootDirectory();
  else
    explorer->OpenCurrentDirectory();
  struct Found {
    std::string local, folder;
  };
  std::vector<Found> list;
  int i = 0;
  int highest = -1;
  for (int more = explorer->SelectFirstFile(2); more == 0 && i <= 998 && !Stopping();
       more = explorer->SelectNextFile(2, false)) {
    char* entry = nullptr;
    explorer->GetSelectionName(entry);
    if (entry == nullptr || std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
    std::string const folderPath =
        archiveFolderName[0] == 0 || std::strcmp(archiveFolderName, ".") == 0
            ? Format("%c:%s/%s", letter, archiveFolderPath, entry)
            : Format("%c:%s/%s/%s", letter, archiveFolderPath, archiveFolderName, entry);
    // The explorer writes the name and suffix into our buffers.
    // A set folder left unfinished (its medium or server went away in the
    // middle) keeps its number: the next set gets a new one, never its
    // folder.
    highest = std::max(highest, SetNumberOf(entry));
    char nameBuffer[MoDirExplorer::kTextSize] = {};
    char suffixBuffer[16] = {};
    char* name = nameBuffer;
    char* suffix = suffixBuffer;
    bool numbered = false;
    if (FileSystem::IsNetworkDrive(Archiver::Device())) {
      // The network drive's explorer has no drive of its own to look the
      // data-set file up on: it is found through the drive's paths.
      if (!NetworkDataSetFile(folderPath, entry, name, suffix, &numbered)) continue;
    } else {
      if (explorer->GetDataSetFileName(name, suffix) != 0) continue;
      numbered = explorer->IsDSET();
    }
    int const index = i++;
    std::string const entryName = entry;
    // Only a set of the old layout holds its numbered data-set file itself;
    // a set folder named "DSETnn" may as well hold it in its system files.
    std::string const file =
        numbered ? Format("%s/%s%s", folderPath.c_str(), name, suffix)
                 : Format("%s/%s/%s%s", folderPath.c_str(), kSystemFiles, name, suffix);
    bool const writing = Mode() == kBackup || Mode() == kExport;
    if (std::strcmp(suffix, ".BYE") == 0 && writing) {
      Printf("Deleting contents of %s", folderPath.c_str());
      theFileSystem->RemoveDir(folderPath.c_str(), 1, false);
      Printf("%d blocks free", static_cast<int>(TapeBlocksLeft()));
      continue;
    }
    bool const txt = std::strcmp(suffix, ".TXT") == 0;
    bool const wanted = Mode() == kRecover ? !txt : txt;
    if (!wanted && MORVU_expertFlag == 0) continue;
    std::string const local = Format("DSET%03d%s", index, suffix);
    std::string bytes;
    int status = ReadMediumFile(file.c_str(), &bytes);
    if (status == 0) status = WriteFile(save, ("\\RESTORE\\" + local).c_str(), bytes);
    if (status != 0) {
      Printf("Can't read catalog");
      Message("CANT GET CATALOG");
      ErrorCode(status);
      explorer->InitRestore(archiveVolume);
      Eject(0);
      return status;
    }
    list.push_back({local, entryName});
  }
  explorer->InitRestore(archiveVolume);

  for (auto const& f : list) {
    std::string const path = "\\RESTORE\\" + f.local;
    int const j = SetNumberOf(f.local.c_str());
    highest = std::max(highest, std::max(j, SetNumberOf(std::strstr(f.folder.c_str(), "DSET"))));
    ::DataSet* set = LoadStagedOrSay(path);
    if (set == nullptr) continue;
    Printf("Adding %s to catalog", f.folder.c_str());
    if (set->TapeStatus() == -1) {
      int const status = StatusOfSuffix(f.local);
      set->TapeStatus(static_cast<unsigned long>(status >= 0 ? status : 3));
    }
    bool const ours = f.folder == ArchiveDirName();
    if (ours && set->TapeNumber() != -1) tapeNumber = set->TapeNumber();
    bool const duplicate =
        ours && (Mode() == kBackup || Mode() == kExport) && set->BackupTime() == backupTime;
    if (ours && Mode() == kRestore && (MORVU_expertFlag != 0 || set->BackupTime() == backupTime))
      set->SelectedFlag(1);
    catalog.AddSet(set, j, f.folder.c_str());
    if (duplicate) return ERR_DUPLICATE_FILENAME;
  }
  nextSetNumber = std::max(highest + 1, catalog.SetCount());
  if (catalog.SetCount() > 0) {
    ::DataSet const* last = catalog.DataSet(catalog.SetCount() - 1);
    dataEnd = static_cast<uint32_t>(last->StartBlock() + last->BlockCount() + 2);
  }
  unsigned long end = 0;
  SpaceEOD(&end);
  catalogStart = static_cast<uint32_t>(end);
  return 0;
}

int ArchiverTask::UpdateDiskCatalog(::DataSet* set, char const* tmpSuffix, int setStatus) {
  Status("WRITINGCATALOG");
  if (theFileSystem == nullptr || archiveVolume == nullptr) return ERR_NO_VOLUME;
  int const id = Archiver::Device();
  int const format = FolderFormat();
  char const letter = FileSystem::VolumeToLetter(archiveVolume->VolumeID());
  // The set's folder, as the backup named it (a legacy set's is "DSETnn").
  std::string folder = ArchiveDirName();
  if (folder.empty()) folder = Format("DSET%02d", dataSetNumber);
  std::string const folderPath = Format("%c:%s/%s", letter, setHolder.c_str(), folder.c_str());
  int status = 0;
  if (!theFileSystem->IsFile(folderPath.c_str(), 0))
    status = theFileSystem->CreateDir(folderPath.c_str(), DirMatch::kSubdir, true);
  if (status == 0 && FileSystem::IsSCSI(id) && format == 3) {
    // The footers are empty files in the set's folder.
    char const* footer = setStatus == 1 && !IsAborting() ? ContFooter() : EndFooter();
    status = WriteMediumFile(Format("%s/%s.%03d", folderPath.c_str(), footer, tapeNumber).c_str(),
                             std::string());
    if (status != 0) {
      Eject(0);
      return status;
    }
  }
  SetArchiveDir();
  if (set == nullptr) return status;
  set->TapeStatus(static_cast<unsigned long>(setStatus));
  if (status == 0) status = StageDataSet(set, "\\BACKUP\\DSET.TXT");
  if (status == 0 && format != 3 &&
      !theFileSystem->IsFile((folderPath + "/" + kSystemFiles).c_str(), 0))
    status = theFileSystem->CreateDir((folderPath + "/" + kSystemFiles).c_str(), DirMatch::kSubdir,
                                      true);
  std::string const base = format == 3 ? Format("%s/DSET%02d", folderPath.c_str(), dataSetNumber)
                                       : Format("%s/%s/DSET", folderPath.c_str(), kSystemFiles);
  // On the FTP server everything goes over the one connection the files
  // are written by, so each step sees what the one before it left.
  bool const ftp = FtpMedium();
  std::string const temporary = base + (tmpSuffix != nullptr ? tmpSuffix : ".TMP");
  if (ftp)
    RemoveRemoteFile(temporary.c_str());
  else
    theFileSystem->RemoveFile(temporary.c_str());
  std::string const target = base + (setStatus == 3 ? ".BYE" : ".TXT");
  if (status == 0) {
    // Written beside the old file first: a transfer that fails leaves the
    // set's good file as it was.
    std::string bytes;
    std::string const fresh = base + ".NEW";
    status = ReadFile(SaveVolume(), "\\BACKUP\\DSET.TXT", &bytes);
    if (status == 0) status = WriteMediumFile(fresh.c_str(), bytes);
    if (status == 0 && ftp) {
      status = ReplaceRemoteFile(fresh.c_str(), target.c_str());
    } else if (status == 0) {
      if (theFileSystem->IsFile(target.c_str(), 0))
        status = theFileSystem->RemoveFile(target.c_str());
      std::string const leaf = target.substr(target.rfind('/') + 1);
      if (status == 0) status = theFileSystem->RenameFile(fresh.c_str(), leaf.c_str());
    }
    if (status != 0) {
      if (ftp)
        RemoveRemoteFile(fresh.c_str());
      else
        theFileSystem->RemoveFile(fresh.c_str());
      Printf("Can't update DSET file %s", target.c_str());
    }
  }
  if (status == 0 && Mode() == kExport && BroadcastBackup()) {
    // A Broadcast-WAV backup: its map of the files, and the project as the
    // backup song holds it in place of the native project file (a true
    // export has neither).
    status = BackupFlatMap();
    if (status != 0) {
      Printf("Can't find MAP file");
      Message("CAN'T FIND FILE\nMAP.TXT");
      CheckSense(status);
      ErrorCode(status);
    }
    std::string const pattern = Format("PROJ*%d*.TXT", ProjectNumber());
    if (status == 0) {
      std::string const matching =
          Format("%s/%s/%s", folderPath.c_str(), kSystemFiles, pattern.c_str());
      if (ftp)
        RemoveRemoteFile(matching.c_str(), true);
      else
        theFileSystem->RemoveFile(matching.c_str());
      status = BackupProject(format, ProjectNumber(), ".TMP");
      if (status != 0) {
        Printf("Can't backup flat PROJ file");
        Message("CAN'T FIND FILE\n%s", pattern.c_str());
        CheckSense(status);
        ErrorCode(status);
      }
    }
  }
  // What the medium holds now is on it.
  if (status == 0) status = archiveVolume->Update(0);
  if (archiveExplorer != nullptr) archiveExplorer->InitRestore(archiveVolume);
  if (status != 0) {
    Printf("Can't update catalog");
    if (IsFTPError(status)) {
      ErrorCode(status);
      FileNotSaved(status);
    } else {
      ErrorCode(ERR_FILE_NOT_FOUND);
      Message("CANT UPDATE FILE");
    }
    Eject(0);
  }
  return status;
}
