// The catalogue on the medium: read into the archiver's TapeCatalog, found
// again on an unpartitioned tape whose last run ended without one, and
// written after a backup run (tape) or after each data set (disk-like
// media). On a tape every file is a tar entry; the data-set files pass
// through the save volume's \BACKUP and \RESTORE folders on their way.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "archiver/ArchiverTask.h"
#include "archiver/ArchiverSettings.h"
#include "control/inc/Controller.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/filelib/records/TextFileStream.h"
#include "file/ftp/FtpLibrary.h"
#include "file/scsi/SCSI.h"
#include "model/DataSet.h"

namespace {

using namespace archiver;

// Compares case-sensitively. Framing entries have a tape number after their base name, such as
// ".002" for tape 2, so they are recognised by the base alone.
bool BeginsWith(char const* text, char const* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// ---- files of the save volume ----------------------------------------------------------

int ArchiverTask::ReadAll(FileBuffer* buffer, std::string* bytes) {
  char chunk[4096];
  for (;;) {
    int got = 0;
    int const status = buffer->Read(chunk, sizeof chunk, &got);
    // Status 0 with no bytes is the normal end of the file and comes back as 0. On an error the
    // chunks read earlier stay in the string, so callers go by the status, not by the length.
    if (status != 0 || got <= 0) return status;
    bytes->append(chunk, static_cast<size_t>(got));
  }
}

// Shared by the volume, medium and FTP writers. An empty string makes no write call and succeeds,
// which leaves an empty file.
int ArchiverTask::WriteAll(FileBuffer* buffer, std::string const& bytes) {
  int written = 0;
  int status = 0;
  if (!bytes.empty())
    status = buffer->Write(bytes.data(), static_cast<int>(bytes.size()), &written);
  // A write may report success and still take fewer bytes than it was given. That is turned into a
  // disk-full error so that a truncated file does not count as written.
  if (status == 0 && written != static_cast<int>(bytes.size())) status = ERR_DISK_FULL;
  return status;
}

// Reads a whole file of a mounted volume into memory. The string is cleared before the first
// check, so nothing from an earlier call is left in it whatever the result.
int ArchiverTask::ReadFile(FileVolume* volume, char const* path, std::string* bytes) {
  bytes->clear();
  if (volume == nullptr || !volume->IsMounted()) return ERR_NO_VOLUME;
  FileBuffer* buffer = nullptr;
  int const status = volume->FileOpen(&buffer, path, 0, false, false);
  if (status != 0) return status;
  int const read = ReadAll(buffer, bytes);
  int const closed = volume->FileClose(buffer);
  // The buffer is deleted here just when closing failed; after a successful close it must not be
  // touched again. The other file helpers that open through a volume or the file system keep the
  // same rule.
  if (closed != 0) delete buffer;
  return read != 0 ? read : closed;
}

int ArchiverTask::WriteFile(FileVolume* volume, char const* path, std::string const& bytes) {
  if (volume == nullptr || !volume->IsMounted()) return ERR_NO_VOLUME;
  FileBuffer* buffer = nullptr;
  int const status = volume->FileOpen(&buffer, path, 1, false, false);
  if (status != 0) return status;
  int const written = WriteAll(buffer, bytes);
  int const closed = volume->FileClose(buffer);
  if (closed != 0) delete buffer;
  // The first thing that went wrong is reported: a write error hides a close error, but a failed
  // close alone still makes the write fail.
  return written != 0 ? written : closed;
}

int ArchiverTask::ReadMediumFile(char const* path, std::string* bytes) {
  bytes->clear();
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  FileBuffer* buffer = nullptr;
  int const status = theFileSystem->FileOpen(&buffer, path, 0);
  if (status != 0) return status;
  int const read = ReadAll(buffer, bytes);
  int const closed = theFileSystem->FileClose(buffer);
  if (closed != 0) delete buffer;
  return read != 0 ? read : closed;
}

int ArchiverTask::WriteMediumFile(char const* path, std::string const& bytes) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  // With an FTP server as the medium, a path on the network drive letter, in either case, is
  // uploaded directly, so that the size on the server can be compared afterwards. Other paths take
  // the ordinary file system route below.
  if (FtpMedium() && path != nullptr &&
      std::toupper(static_cast<unsigned char>(path[0])) ==
          FileSystem::VolumeToLetter(FileSystem::kNetworkID) &&
      path[1] == ':') {
    std::string const remote = FTPFileBuffer::RemotePath(path);
    if (remote.empty()) {
      Printf("%s open error %d [%s]", path, ERR_FILE_OPEN, ErrorText(ERR_FILE_OPEN));
      return ERR_FILE_OPEN;
    }
    FTPFileBuffer upload(ZString(remote.c_str()), 1);
    int status = upload.Open(true);
    if (status != 0) {
      upload.Close();
      Printf("%s open error %d [%s]", path, status, ErrorText(status));
      return status;
    }
    status = WriteAll(&upload, bytes);
    // Closed before the size is checked, and the results of both the write and the close are
    // handed on, because CheckUploadSize decides which of them is returned.
    int const closed = upload.Close();
    return CheckUploadSize(&upload, bytes.size(), status, closed);
  }
  FileBuffer* buffer = nullptr;
  int const status = theFileSystem->FileOpen(&buffer, path, 1);
  if (status != 0) return status;
  int const written = WriteAll(buffer, bytes);
  int const closed = theFileSystem->FileClose(buffer);
  if (closed != 0) delete buffer;
  return written != 0 ? written : closed;
}

// ---- the FTP server as the medium ------------------------------------------------------

bool ArchiverTask::FtpMedium() const {
  return NetworkTransfer() && FileSystem::IsNetworkDrive(Archiver::Device());
}

void ArchiverTask::FileNotSaved(int status) {
  // Room for 16 characters and the terminator; snprintf cuts longer error texts. The first line of
  // the message is padded to the same 16 characters.
  char text[17];
  std::snprintf(text, sizeof text, "%s", ErrorText(status));
  for (char* p = text; *p != 0; p++)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  Message("FILE NOT SAVED  \n%s", text);
  Printf("FILE NOT SAVED  %s", text);
}

// Turns the results of a finished upload into one status. A file that is shorter on the server
// than what was sent is an error even if both the write and the close reported success.
int ArchiverTask::CheckUploadSize(FileBuffer* upload, unsigned long long sent, int status,
                                  int closed) {
  if (upload != nullptr && !IsAborting()) {
    long long const size = upload->FileSize();
    // A size of -1 means that the length is not known, and then the plain results decide. A larger
    // file is accepted. During an abort the check is skipped, since a short file is expected then.
    if (size != -1 && static_cast<unsigned long long>(size) < sent) {
      Printf("destination file incomplete:  %09llx of %09llx written",
             static_cast<unsigned long long>(size), sent);
      // For a short file the close error comes first, then the write error, then a general write
      // error, so the result here is never 0. Without a short file the write status comes before
      // the close status.
      int const result = closed != 0 ? closed : status != 0 ? status : ERR_FILE_WRITE;
      FileNotSaved(result);
      return result;
    }
  }
  return status != 0 ? status : closed;
}

// With glob set, the path may hold wildcards and several files can go at once; without it the name
// is taken literally. Folders are not descended into in either case.
int ArchiverTask::RemoveRemoteFile(char const* path, bool glob) {
  std::string const remote = FTPFileBuffer::RemotePath(path);
  FtpConnectionRecord* const connection = FTPFileBuffer::NetworkConnection();
  if (remote.empty() || connection == nullptr) return ERR_FTP;
  return FTPFileBuffer::MapFtpError(
      FTPDelete(connection, remote.c_str(), kRecursiveNo, glob ? kGlobYes : kGlobNo));
}

// The fresh file takes the target's name. A server that will not rename
// onto an existing file has the old one removed first, and only while the
// fresh one is there to take its place.
int ArchiverTask::ReplaceRemoteFile(char const* fresh, char const* target) {
  std::string const from = FTPFileBuffer::RemotePath(fresh), to = FTPFileBuffer::RemotePath(target);
  FtpConnectionRecord* const connection = FTPFileBuffer::NetworkConnection();
  if (from.empty() || to.empty() || connection == nullptr) return ERR_FTP;
  int rc = FTPRename(connection, from.c_str(), to.c_str());
  long long size = -1;
  // Asking for the size of the fresh file proves that it exists. If the server gives no size, the
  // old file stays and the first rename error is returned.
  if (rc == kErrRenameFailed &&
      FTPFileSize(connection, from.c_str(), &size, kTypeBinary) == kNoErr && size >= 0 &&
      FTPDelete(connection, to.c_str(), kRecursiveNo, kGlobNo) == kNoErr)
    rc = FTPRename(connection, from.c_str(), to.c_str());
  return FTPFileBuffer::MapFtpError(rc);
}

// Exports a data set as a text file on the save volume, from where its bytes can be read back for
// the medium. The stream is closed even if opening or exporting failed, and the earlier error
// wins.
int ArchiverTask::StageDataSet(::DataSet const* set, char const* path) {
  if (set == nullptr) return ERR_FILE_NOT_FOUND;
  TextFileStream stream(SaveVolume(), path, ::DataSet::kFileVersion, 1);
  int status = stream.Open();
  if (status == 0) status = set->Export(&stream);
  int const closed = stream.Close();
  return status != 0 ? status : closed;
}

// The caller owns the set it gets in out. On any failure out stays null and the partly imported
// set is freed with the unique_ptr.
int ArchiverTask::LoadStagedDataSet(char const* path, ::DataSet** out) {
  *out = nullptr;
  auto set = std::make_unique<::DataSet>();
  TextFileStream stream(SaveVolume(), path, ::DataSet::kFileVersion, 0);
  int status = stream.Open();
  if (status == 0) status = set->Import(&stream, true);
  int const closed = stream.Close();
  if (status == 0) status = closed;
  // Ownership passes on after the close has succeeded too, so a close error also discards the set.
  if (status == 0) *out = set.release();
  return status;
}

::DataSet* ArchiverTask::LoadStagedOrSay(std::string const& path) {
  ::DataSet* set = nullptr;
  // A failure is shown and logged here and the caller just gets null, so one unreadable data set
  // need not end the reading of a catalogue.
  int const loaded = LoadStagedDataSet(path.c_str(), &set);
  if (loaded != 0) {
    Printf("Can't load %s rc %d [%s]", path.c_str(), loaded, ErrorText(loaded));
    Message("CAN'T LOAD FILE\n%.16s", path.c_str());
  }
  return set;
}

// ---- tar entries -----------------------------------------------------------------------

int ArchiverTask::WriteTarEntry(char const* name, void const* data, unsigned long size,
                                unsigned long mtime) {
  unsigned const id = static_cast<unsigned>(Archiver::Device());
  TarHeader header;
  if (header.Name(name) != 0 || header.Size(size) != 0 || header.Mtime(mtime) != 0)
    return ERR_FILE_WRITE;
  header.Mode(TarHeader::kMode);
  header.Uid(0);
  header.Gid(0);
  header.Typeflag(0);
  // The checksum is computed over the filled-in header, so it has to be set after all the other
  // fields.
  header.CheckSum(header.ComputeCheckSum());
  int status = SCSI::WriteTapeBlocks(id, header.Buffer(), 1);
  if (status != 0) return status;
  // Counts the header block. The position grows after a successful write, so after an error it
  // does not include the blocks of the failed command.
  tapePosition++;
  // The data in whole blocks, at most 128 of them a command.
  auto const* bytes = static_cast<unsigned char const*>(data);
  // Rounded up to whole blocks. 70000 bytes give 137 blocks: one command of 128 blocks, then one
  // of 9 that holds the last 4464 bytes and 144 zeros. With the header the position moves by 138.
  // Size 0 writes the header alone.
  unsigned long const blocks = (size + 511) / 512;
  std::vector<unsigned char> chunk;
  for (unsigned long done = 0; done < blocks;) {
    unsigned long const n = std::min<unsigned long>(blocks - done, 128);
    // Refilled with zeros for each command, so the padding after the last byte is zero and not
    // data from the previous chunk.
    chunk.assign(n * 512, 0);
    unsigned long const from = done * 512;
    unsigned long const take = std::min<unsigned long>(size - from, n * 512);
    std::memcpy(chunk.data(), bytes + from, take);
    status = SCSI::WriteTapeBlocks(id, chunk.data(), n);
    if (status != 0) return status;
    done += n;
    tapePosition += static_cast<uint32_t>(n);
  }
  return 0;
}

// Writes a start header or footer named after the base and the tape number, for example base.001.
// On tape the mtime field is also used to carry a block number in the footers; on a disk it is not
// used.
int ArchiverTask::WriteFramingEntry(char const* base, unsigned long mtime) {
  std::string const name = Format("%s.%03d", base, tapeNumber);
  char blanks[512];
  std::memset(blanks, ' ', sizeof blanks);
  if (diskBackupFlag != 0) {
    // On a disk the framing entries are empty files (the start header in
    // the root, the footers in the data set's folder).
    if (theFileSystem == nullptr || archiveVolume == nullptr) return ERR_NO_VOLUME;
    char const letter = FileSystem::VolumeToLetter(archiveVolume->VolumeID());
    std::string const path = std::strcmp(base, StartHeader()) == 0
                                 ? Format("%c:/%s", letter, name.c_str())
                                 : Format("%c:%s/%s", letter, archiveFolderPath, name.c_str());
    FileBuffer* buffer = nullptr;
    int const status = theFileSystem->FileOpen(&buffer, path.c_str(), 1);
    if (status != 0) return status;
    int const closed = theFileSystem->FileClose(buffer);
    if (closed != 0) delete buffer;
    return closed;
  }
  // One block of blanks follows the header, so a framing entry takes exactly two blocks.
  // FindTapeCatalog and RecoverTravanCatalog depend on that length.
  return WriteTarEntry(name.c_str(), blanks, sizeof blanks, mtime);
}

int ArchiverTask::WriteStartHeader() { return WriteFramingEntry(StartHeader(), backupTime); }
// The block goes into the time field of the tar header. FindTapeCatalog reads it back from there
// to learn where the catalogue starts.
int ArchiverTask::WriteEndFooter(unsigned long block) {
  return WriteFramingEntry(EndFooter(), block);
}
int ArchiverTask::WriteContFooter(unsigned long block) {
  return WriteFramingEntry(ContFooter(), block);
}

// The header lands in the member tarHeader, which the catalogue methods share:
// RecoverTravanCatalog leaves the footer it found there for FindTapeCatalog to use.
int ArchiverTask::ReadTarHeader() { return tarHeader.Read(Archiver::Device()); }

// ---- reading the catalogue -------------------------------------------------------------

int ArchiverTask::ReadCatalog() {
  // Cleared before either reader runs, so values from a previous medium do not survive when the
  // new one has no data sets or no continuation footer.
  continuedFlag = 0;
  dataEnd = 0;
  catalogStart = 0;
  return diskBackupFlag != 0 ? ReadDiskCatalog() : ReadTapeCatalog();
}

int ArchiverTask::ReadTapeCatalog() {
  unsigned const id = static_cast<unsigned>(Archiver::Device());
  auto fail = [&](int status, char const* message) {
    if (message != nullptr) Message("%s", message);
    ErrorCode(status);
    Eject(0);
    return status;
  };
  // FindTapeCatalog has already reported its errors and ejected the tape, so its status is passed
  // on as it is.
  if (int const found = FindTapeCatalog(id); found != 0) return found;

  FileVolume* const save = SaveVolume();
  // Empties the folder first, so that files left from another tape are not mistaken for entries of
  // this one.
  if (save != nullptr) save->RemoveFile("\\RESTORE\\*.*");
  // Each data-set file restored from the tape: its local name in \RESTORE
  // and its folder name.
  std::vector<std::pair<std::string, std::string>> list;
  int highest = -1;
  Status("READINGCATALOG");
  int blanks = 0;
  int status = 0;
  while (!Stopping()) {
    status = ReadTarHeader();
    // The end of the recorded data is the normal end of the catalogue, not an error. The status is
    // not returned; the data sets collected so far are loaded below.
    if (status == ERR_END_OF_FILE) break;
    if (status != 0) {
      Printf("Can't read tar header [%s] %04xH", ErrorText(status), static_cast<unsigned>(status));
      return fail(status, "CAN'T READ TAPE");
    }
    if (tarHeader.IsBlank()) {
      // A partitioned tape's catalogue has a pair of zero blocks after each
      // entry; on a Travan tape the pair ends the catalogue.
      if (++blanks >= 2) {
        if (travanFlag != 0) break;
        blanks = 0;
      }
      continue;
    }
    // Two zero blocks count as a pair only if they follow each other directly; any other header in
    // between starts the count again.
    blanks = 0;
    if (!tarHeader.IsValid()) {
      Printf("Skipping invalid tar header...");
      continue;
    }
    std::string name = static_cast<char const*>(tarHeader.Name());
    if (BeginsWith(name.c_str(), ContFooter())) continuedFlag = 1;
    // The entry's name in \RESTORE: its first 19 characters.
    std::string local = name.substr(0, 19);
    for (char& c : local) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (BeginsWith(name.c_str(), "DSET")) {
      bool const taken =
          std::any_of(list.begin(), list.end(), [&](auto const& e) { return e.first == local; });
      int const n = SetNumberOf(name.c_str());
      if (taken) {
        // Two entries may carry the same file name. After DSET00 and DSET01, a second DSET01.TXT
        // is stored as DSET02.TXT, while its folder name stays DSET01. Because highest covers the
        // numbers met so far, the new name is free, and it then rises to 2.
        std::string const renamed = Format("DSET%02d.TXT", highest + 1);
        Printf("Renaming %s as %s", local.c_str(), renamed.c_str());
        local = renamed;
      }
      list.emplace_back(local, Format("DSET%02d", n));
      highest = std::max(highest, std::max(n, SetNumberOf(local.c_str())));
    }
    // The entry's data, padded to whole blocks.
    unsigned long const size = tarHeader.Size();
    unsigned long const blocks = tarHeader.BlockCount();
    std::string data;
    data.reserve(blocks * 512);
    std::vector<unsigned char> chunk;
    // Reads in commands of up to 128 blocks, the same limit as in WriteTarEntry, and stops at the
    // first error.
    for (unsigned long done = 0; done < blocks && status == 0;) {
      unsigned long const n = std::min<unsigned long>(blocks - done, 128);
      chunk.assign(n * 512, 0);
      status = SCSI::ReadTapeBlocks(id, chunk.data(), n);
      if (status == 0) data.append(reinterpret_cast<char*>(chunk.data()), n * 512);
      done += n;
    }
    if (status == ERR_END_OF_FILE) {
      Printf("Unexpected EOD");
      break;
    }
    if (status == 0) {
      // Cuts off the padding: a 700-byte entry is read as 1024 bytes and stored as 700. The
      // minimum keeps resize from lengthening the data with zeros.
      data.resize(std::min<size_t>(data.size(), size));
      status = WriteFile(save, ("\\RESTORE\\" + local).c_str(), data);
    }
    if (status != 0) {
      Printf("Can't restore %s [%s] %04xH", name.c_str(), ErrorText(status),
             static_cast<unsigned>(status));
      Message("CANT RESTORE FILE\n%.16s", name.c_str());
      ErrorCode(status);
      CheckSense(status);
      Eject(0);
      return status;
    }
  }

  // The sets are loaded after the tape has been read to the end of the catalogue. A file that
  // cannot be loaded is reported and left out, and the others still go in.
  for (auto const& [local, folder] : list) {
    std::string const path = "\\RESTORE\\" + local;
    int const j = SetNumberOf(local.c_str());
    highest = std::max(highest, std::max(j, SetNumberOf(folder.c_str())));
    ::DataSet* set = LoadStagedOrSay(path);
    if (set == nullptr) continue;
    Printf("Adding %s to catalog", folder.c_str());
    // A status of -1 means the file did not state one, so it is taken from the suffix of the file
    // name.
    if (set->TapeStatus() == -1) set->TapeStatus(static_cast<unsigned long>(StatusOfSuffix(local)));
    bool const ours = folder == ArchiveDirName();
    // For the archive being worked on, the tape number recorded in its data set replaces the
    // current one.
    if (ours && set->TapeNumber() != -1) tapeNumber = set->TapeNumber();
    // Worked out before AddSet, since the set is not touched again once the catalogue has it.
    // Folder name and backup time must both match, and it matters just for backup and export.
    bool const duplicate =
        ours && (Mode() == kBackup || Mode() == kExport) && set->BackupTime() == backupTime;
    // In a restore the matching archive is selected in advance. In expert mode the folder name is
    // enough and the backup time may differ.
    if (ours && Mode() == kRestore && (MORVU_expertFlag != 0 || set->BackupTime() == backupTime))
      set->SelectedFlag(1);
    catalog.AddSet(set, j, folder.c_str());
    if (duplicate) return ERR_DUPLICATE_FILENAME;
  }
  // The next free number, past gaps as well: sets 0, 1 and 4 give 5, not 3. With no sets highest
  // is still -1 and the result is 0.
  nextSetNumber = std::max(highest + 1, catalog.SetCount());
  if (catalog.SetCount() > 0) {
    ::DataSet const* last = catalog.DataSet(catalog.SetCount() - 1);
    // Taken from the set added last: start block 100 with 50 blocks gives 152. Without any set it
    // stays 0.
    dataEnd = static_cast<uint32_t>(last->StartBlock() + last->BlockCount() + 2);
  }
  if (travanFlag == 0) {
    unsigned long end = 0;
    status = SpaceEOD(&end);
    if (status != 0) {
      Eject(0);
      return status;
    }
    catalogStart = static_cast<uint32_t>(end);
  }
  return 0;
}

// The tape positioned at its catalogue: on a Travan tape the end of the data
// says where it starts, on a partitioned tape it is the second partition.
int ArchiverTask::FindTapeCatalog(unsigned id) {
  auto fail = [&](int status, char const* message) {
    if (message != nullptr) Message("%s", message);
    ErrorCode(status);
    Eject(0);
    return status;
  };
  if (travanFlag != 0) {
    unsigned long end = 0;
    int status = SelectPartition(1, 0);
    if (status == 0) status = SpaceEOD(&end);
    // A Travan catalogue ends with a footer of two blocks and a pair of zero blocks, so the
    // footer's header lies four blocks before the end. With the end at 1000 that is block 996.
    // Very short tapes are read from block 0.
    if (status == 0) status = SelectPartition(0, end >= 4 ? end - 4 : 0);
    if (status != 0) return fail(status, nullptr);
    status = ReadTarHeader();
    if (status == ERR_END_OF_FILE) {
      Eject(0);
      return status;
    }
    if (status != 0) {
      Printf("Can't read tar header [%s] %04xH", ErrorText(status), static_cast<unsigned>(status));
      return fail(status, "CAN'T READ TAPE");
    }
    bool recovered = false;
    // No usable header at that place means the catalogue does not end as expected, so the last
    // complete footer is searched for backwards. RecoverTravanCatalog reports and ejects by
    // itself, hence the plain return.
    if (tarHeader.IsBlank() || !tarHeader.IsValid()) {
      status = RecoverTravanCatalog();
      if (status != 0) return status;
      recovered = true;
    }
    ZString name = tarHeader.Name();
    // A valid header of some other entry also starts the search, unless a search has just
    // delivered it; then there is no catalogue to be found.
    if (!BeginsWith(name, ContFooter()) && !BeginsWith(name, EndFooter())) {
      if (recovered) {
        Printf("Can't find end of catalog, even after recovery");
        return fail(ERR_FILE_NOT_FOUND, "NO CATALOG");
      }
      status = RecoverTravanCatalog();
      if (status != 0) return status;
      name = tarHeader.Name();
    }
    if (BeginsWith(name, ContFooter())) continuedFlag = 1;
    // The footer's time field holds the block where its catalogue begins, as UpdateTapeCatalog
    // passed it to the footer writers.
    status = SelectPartition(0, tarHeader.Mtime());
    if (status != 0) return fail(status, nullptr);
  } else {
    if (SCSI::IsTapePartitionable(id) == 0) {
      Printf("No tape partition support!");
      return fail(ERR_NO_VOLUME, "UNSUPPORTED TAPE\nDRIVE. HIT A KEY");
    }
    if (SCSI::IsTapePartitioned(id) != 0) {
      // The second partition holds nothing but the catalogue, so reading starts at its first block
      // and no footer is needed to find it.
      int const status = SelectPartition(1, 0);
      if (status != 0) {
        Eject(0);
        return status;
      }
    } else {
      Printf("No partition. Skipping catalog read...");
    }
  }
  return 0;
}

// Walks back block by block until it has met, in this order, two zero blocks, one data block and a
// valid header. That is the end of a catalogue seen from behind. The header found is left in
// tarHeader, whose name the caller examines.
int ArchiverTask::RecoverTravanCatalog() {
  unsigned const id = static_cast<unsigned>(Archiver::Device());
  Status("SEARCHING TAPE");
  Printf("Searching for catalog marker...");
  // The header the caller has just read counts as the first zero block if it was blank.
  int search = tarHeader.IsBlank() ? 1 : 0;
  while (search != 4) {
    // Reading a header moves the tape one block forward, so going back two makes a net step of one
    // block towards the start.
    SkipBlocks(nullptr, -2);
    if (ErrorCode() != 0) return ErrorCode();
    unsigned long block = 0;
    int status = SCSI::GetTapePosition(id, nullptr, &block);
    if (status != 0) {
      Printf("Can't get current position [%s]", ErrorText(status));
      Message("CAN'T GET LBA");
      CheckSense(status);
      ErrorCode(status);
      Eject(0);
      return status;
    }
    // The lower end of the search; without it the loop would run on to the start of the tape when
    // no footer exists.
    if (block <= 4) {
      Printf("Can't recover catalog");
      Message("NO CATALOG");
      ErrorCode(ERR_FILE_NOT_FOUND);
      Eject(0);
      return ERR_FILE_NOT_FOUND;
    }
    status = ReadTarHeader();
    if (status != 0) {
      Printf("Can't read tar header [%s] %04xH", ErrorText(status), static_cast<unsigned>(status));
      Message("CAN'T SEARCH TAPE");
      ErrorCode(status);
      Eject(0);
      return status;
    }
    bool const blank = tarHeader.IsBlank();
    // For a footer at block 500, blocks 503 and 502 are the zero blocks, 501 its blanks and 500
    // the header, which takes search through 1, 2, 3 and 4. A block that does not fit sets it back
    // to 0.
    switch (search) {
      case 0:
        if (blank) Printf("Blank 2 found at LBA=%08xH", static_cast<unsigned>(block));
        search = blank ? 1 : 0;
        break;
      case 1:
        if (blank) Printf("Blank 1 found at LBA=%08xH", static_cast<unsigned>(block));
        search = blank ? 2 : 0;
        break;
      case 2:
        // The content of this block is not checked; the header before it decides.
        Printf("Dummy data found at LBA=%08xH", static_cast<unsigned>(block));
        search = 3;
        break;
      default:
        if (!blank && tarHeader.IsValid()) {
          Printf("Valid tar header found at LBA=%08xH", static_cast<unsigned>(block));
          search = 4;
        } else {
          search = 0;
        }
        break;
    }
  }
  return 0;
}

// ---- writing the catalogue -------------------------------------------------------------

int ArchiverTask::UpdateCatalog(::DataSet* set, char const* tmpSuffix, int setStatus) {
  if (diskBackupFlag != 0) return UpdateDiskCatalog(set, tmpSuffix, setStatus);
  return UpdateTapeCatalog(set, setStatus);
}

int ArchiverTask::UpdateTapeCatalog(::DataSet* set, int setStatus) {
  unsigned const id = static_cast<unsigned>(Archiver::Device());
  bool const partitioned = SCSI::IsTapePartitioned(id) != 0;
  // Without a second partition there is no place for the catalogue, and this counts as success.
  if (travanFlag == 0 && !partitioned) {
    Printf("No partition. Skipping catalog update...");
    return 0;
  }
  auto fail = [&](int status) {
    ErrorCode(status);
    Eject(0);
    return status;
  };
  // A data-set file through the save volume's \BACKUP folder.
  auto backupSet = [&](::DataSet const* s, int number) {
    std::string const name = Format("DSET%02d.TXT", number);
    std::string const path = "\\BACKUP\\" + name;
    int status = StageDataSet(s, path.c_str());
    std::string bytes;
    // The exported file is read back whole because the tar header, which is written first, needs
    // its size. The staged copy is removed whether or not this worked.
    if (status == 0) status = ReadFile(SaveVolume(), path.c_str(), &bytes);
    if (SaveVolume() != nullptr) SaveVolume()->RemoveFile(path.c_str());
    if (status == 0)
      status = WriteTarEntry(name.c_str(), bytes.data(), bytes.size(),
                             static_cast<unsigned long>(std::time(nullptr)));
    return status;
  };
  int status = SelectPartition(1, 0);
  if (status != 0) return fail(status);
  if (travanFlag != 0) {
    unsigned long end = 0;
    // On a Travan tape the new catalogue is appended after the recorded data, and its start is
    // kept for the footer. On a partitioned tape it is written from the start of the second
    // partition.
    status = SpaceEOD(&end);
    if (status != 0) return fail(status);
    catalogStart = static_cast<uint32_t>(end);
  }
  Status("WRITINGCATALOG");
  status = WriteStartHeader();
  // On a partitioned tape each entry gets its own end mark. On a Travan tape the mark follows the
  // footer alone, because ReadTapeCatalog takes the first pair of zero blocks as the end.
  if (status == 0 && travanFlag == 0) status = MarkEOD();
  // Shifts the file numbers so that the older sets end just before the current one. With
  // dataSetNumber 5 and three sets the offset is 2, giving DSET02 to DSET04, and the current set
  // becomes DSET05. Travan numbering starts at 0.
  int const offset = dataSetNumber > catalog.SetCount() ? dataSetNumber - catalog.SetCount() : 0;
  for (int j = 0; status == 0 && j < catalog.SetCount(); j++) {
    status = backupSet(catalog.DataSet(j), travanFlag != 0 ? j : j + offset);
    if (status == 0 && travanFlag == 0) status = MarkEOD();
  }
  if (status != 0) return fail(status);
  // Set before the export below, so that the file written for this set carries the new status.
  if (set != nullptr) set->TapeStatus(static_cast<unsigned long>(setStatus));
  if (setStatus == 1 && !IsAborting()) {
    // A set whose start block is still 0 gets no file of its own; the continuation footer is
    // written all the same.
    if (set != nullptr && set->StartBlock() != 0) status = backupSet(set, dataSetNumber);
    if (status == 0) status = WriteContFooter(catalogStart);
    if (status == 0) status = MarkEOD();
  } else if (travanFlag != 0) {
    // The footer has to be the last entry before the end mark, since FindTapeCatalog looks for it
    // at a fixed distance from the end. A partitioned tape gets no end footer.
    status = WriteEndFooter(catalogStart);
    if (status == 0) status = MarkEOD();
  }
  return status != 0 ? fail(status) : 0;
}
