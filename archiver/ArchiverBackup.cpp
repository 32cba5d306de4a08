// The backup writer: the files of one data set onto the archive medium. On a
// tape each file is a tar entry (header block, then the data in whole
// 512-byte blocks); on a disk-like medium each is a file in the set's
// folder. The archive attribute of an audio file is the memory of what is
// still to write: it is cleared once the file is on the medium, so a set
// that continues on the next medium takes only the files not yet written.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXTime.h"
#include "archiver/ArchiverSettings.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirEntryAccess.h"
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
#include "model/System.h"
#include "archiver/ArchiverShared.h"

namespace {

using namespace archiver;

// Writes one data set to the archive medium and moves on to the next. StartDataSetBackup leads: it
// checks folder and room, then runs BackupMetaData, BackupAudio and, if switched on,
// BackupWaveforms, and finally enters the set in the catalogue. Audio and overview files go
// through BackupFile, staged text files through BackupStagedFile; both check the room left and
// then branch to tape or disk. kWaitingForMedia is no error: it travels up through the loops until
// StartDataSetBackup asks for another medium. The callers of BackupFile fill the shared tarHeader
// first, because it takes the name from there.
constexpr char kProjectInfo[] = "Project Info Files";
constexpr char kDiskInfo[] = "Disk Info File";
// A Travan tape keeps this much room free behind every audio file.
constexpr unsigned long kTravanReserve = 40960;

// Directory fields have a fixed width and need not end in a zero byte; strnlen keeps the read
// within length.
bool Contains(char const* text, int length, char const* what) {
  std::string const s(text, strnlen(text, static_cast<size_t>(length)));
  return s.find(what) != std::string::npos;
}

bool IsAudioExt(DirEntry const* e) {
  return Contains(e->Ext(), 3, "SND") || Contains(e->Ext(), 3, "WAV") ||
         Contains(e->Ext(), 3, "snd") || Contains(e->Ext(), 3, "wav");
}

// Without the controller's task (a machine still starting) nobody would
// answer its commands: the notes are then made here.
bool ControllerRuns() { return theController != nullptr && theController->ID() >= 0; }

}  // namespace

// ---- where the set's files go on a disk-like medium ------------------------------------

std::string ArchiverTask::SetFolderPath(char const* sub) const {
  // Builds the path as letter, holder, set folder and optional subfolder. With no archive folder
  // name, set 7 goes into "DSET07". Format 3 has no subfolders, so sub is ignored there; a null or
  // empty sub gives the set's own folder.
  if (archiveVolume == nullptr && theFileSystem == nullptr) return std::string();
  int const id = archiveVolume != nullptr ? archiveVolume->VolumeID() : Archiver::Device();
  char const letter = FileSystem::VolumeToLetter(id);
  std::string folder = ArchiveDirName();
  if (folder.empty()) folder = Format("DSET%02d", dataSetNumber);
  std::string path = Format("%c:%s/%s", letter, setHolder.c_str(), folder.c_str());
  if (sub != nullptr && sub[0] != 0 && FolderFormat() != 3) path += std::string("/") + sub;
  return path;
}

int ArchiverTask::MakeFolder(std::string const& path) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  // A path that is already there counts as success, so steps of one set, or a continued set, can
  // ask for the same folder again.
  if (theFileSystem->IsFile(path.c_str(), 0)) return 0;
  return theFileSystem->CreateDir(path.c_str(), DirMatch::kSubdir, true);
}

// ---- the core writer -----------------------------------------------------------------

int ArchiverTask::BackupFile(Directory* dir, DirEntry* entry, ProgressReporter* reporter,
                             int reserve) {
  // tarHeader must already describe this entry. On kWaitingForMedia nothing has been written or
  // counted, so the caller can offer the same entry again on the next medium.
  if (dir == nullptr || entry == nullptr) return ERR_FILE_NOT_FOUND;
  char fileName[16] = {};
  entry->MakeFilename(fileName);
  long long offset = 0;
  long long count = static_cast<long long>(entry->Size());
  bool const audio = IsAudioExt(entry);
  if (audio && BackupMap() != nullptr) {
    // The first eight characters of an audio file's name are its number in hexadecimal: "0000001A"
    // is looked up as 26. A hit in the map narrows the copy to that byte range; a miss leaves the
    // whole file.
    unsigned long const id = std::strtoul(std::string(entry->Name(), 8).c_str(), nullptr, 16);
    long long o = 0, l = 0;
    if (BackupMap()->Lookup(id, &o, &l) != 0) {
      offset = o;
      count = l;
    }
  }
  // Nothing to copy is a success without an entry on the medium; BackupAudio then clears the
  // archive attribute of such a file as well.
  if (count <= 0) return 0;
  std::string name = static_cast<char const*>(tarHeader.Name());
  unsigned long header = 0;
  // On a volume with real entries a WAV file starts with one cluster of header. It is counted on
  // top of the audio bytes, and the working ".snd" name becomes ".wav" on the medium.
  if (dir->HasRealEntries() &&
      (Contains(entry->Ext(), 3, "WAV") || Contains(entry->Ext(), 3, "wav"))) {
    header = dir->Volume() != nullptr ? dir->Volume()->BytesPerCluster() : 0;
    if (size_t const at = name.find(".snd"); at != std::string::npos) name.replace(at, 4, ".wav");
    tarHeader.Name(name.c_str());
  }
  long long const total = count + static_cast<long long>(header);
  // Rounds up to whole blocks and adds one for the tar header: 1000 bytes give (1000 + 511) / 512
  // = 2, plus 1 makes 3.
  unsigned long blocks = static_cast<unsigned long>((total + 511) / 512) + 1;
  unsigned long needed = blocks;
  // The reserve goes into needed but not into blocks, so it can refuse a file without being
  // counted as written. 40960 blocks of 512 bytes are 20 MB.
  if (reserve != 0 && travanFlag != 0) needed += kTravanReserve;
  unsigned long const left = TapeBlocksLeft();
  // Two more blocks must be free beyond the file itself: a file of 3 blocks needs 5 left.
  if (needed + 2 > left) {
    char const* const kind = diskBackupFlag != 0 ? "DISK" : "TAPE";
    if (emptyMedium) {
      // The next medium would be as empty as this one: asking for it
      // would go on without end.
      Printf("%s [%08xH blocks] won't fit on an empty %s of %08xH blocks.", name.c_str(),
             static_cast<unsigned>(needed + 2), kind, static_cast<unsigned>(left));
      Message("%s", TranslateText("FILE TOO LARGE\n FOR ONE TAPE"));
      ErrorCode(ERR_DISK_FULL);
      return ERR_DISK_FULL;
    }
    Printf("%s [%08xH blocks] won't fit in %08xH blocks left.", name.c_str(),
           static_cast<unsigned>(needed + 2), static_cast<unsigned>(left));
    return kWaitingForMedia;
  }
  // Cleared before the write: from here on a file that does not fit leads to a change of medium,
  // not to the "too large" error.
  emptyMedium = false;
  int status = 0;
  if (IsTape()) {
    // The reserve is room kept, not blocks written: the position counts
    // what is on the tape, so the next set's start block is found again.
    tapePosition += static_cast<uint32_t>(blocks);
    if (reporter == nullptr)
      Printf("BACKUP %s [%09llxH]", name.c_str(), static_cast<unsigned long long>(total));
    tarHeader.Size(static_cast<unsigned long>(total));
    // The tar checksum covers the header's bytes, so it has to be computed after the name and the
    // size are final.
    tarHeader.CheckSum(tarHeader.ComputeCheckSum());
    status =
        SCSI::WriteTapeBlocks(static_cast<unsigned>(Archiver::Device()), tarHeader.Buffer(), 1);
    // The data follows its header block directly. The length passed is the total with the WAV
    // header, and the last argument says whether there is one.
    if (status == 0)
      status = dir->BackupEntry(Archiver::Device(), entry, offset, total, 1, reporter,
                                header != 0 ? 1 : 0);
  } else {
    status = CopyToMedium(dir, entry, name.c_str(), offset, count, header, reporter);
  }
  if (status != 0) {
    Printf("Can't backup %s [%s]", name.c_str(), ErrorText(status));
    // A cancel by the user still returns as an error status but puts no failure message on the
    // display.
    if (status != ERR_USER_CANCELLED) Message("CANT BACKUP FILE\n%.16s", name.c_str());
    CheckSense(status);
    ErrorCode(status);
    return status;
  }
  // Counted after success only, unlike tapePosition, which was moved on before the write.
  blocksDone += static_cast<uint32_t>(blocks);
  return 0;
}

int ArchiverTask::CopyToMedium(Directory* dir, DirEntry* entry, char const* name, long long offset,
                               long long count, unsigned long header, ProgressReporter* reporter) {
  // Opens the source, prepares the WAV header, opens the target, then writes header and data.
  // Every return after the source is open has to close it, and once the target is open all paths
  // run through the common close at the end.
  FileVolume* const source = dir->Volume();
  if (source == nullptr || theFileSystem == nullptr) return ERR_NO_VOLUME;
  char fileName[16] = {};
  entry->MakeFilename(fileName);
  std::string const sourcePath = std::string(dir->AnAudioDir() ? "\\AUDIO\\" : "") + fileName;
  // copyFolder is set by BackupWaveforms while it runs; otherwise files land in the audio folder.
  std::string const folder = SetFolderPath(copyFolder != nullptr ? copyFolder : kAudioFiles);
  // Read through the entry itself: on a broadcast-wave disk it is the
  // on-disk ".WAV" entry with its header cluster, which no lookup by name
  // finds (the folder's names are the ".SND" working entries).
  DirEntryAccess access(dir, entry);
  std::unique_ptr<FileBuffer> const opened(FileBuffer::NewBuffer(&access, 0, false));
  FileBuffer* const src = opened.get();
  int status = src != nullptr ? src->Open(false) : ERR_FILE_OPEN;
  if (status != 0) {
    Printf("%s open error %d [%s]", sourcePath.c_str(), status, ErrorText(status));
    return status;
  }
  unsigned long const cluster = source->BytesPerCluster();
  // Copies a cluster at a time, or 64 KB when the volume reports no cluster size, so the buffer is
  // never empty.
  std::vector<unsigned char> buffer(cluster != 0 ? cluster : 65536);
  std::vector<unsigned char> head;
  if (header != 0) {
    head.assign(header, 0);
    int read = 0;
    status = src->Read(head.data(), static_cast<int>(header), &read);
    if (status != 0 || read != static_cast<int>(header)) {
      if (status == 0) status = ERR_FILE_READ;
      Printf("read error %d [%s]", status, ErrorText(status));
      src->Close();
      return status;
    }
    // Writes the low 32 bits in little-endian order, as WAV size fields need them.
    auto put32 = [](unsigned char* p, unsigned long v) {
      for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
    };
    // The sizes are rewritten because a mapped range can be shorter than the file. The RIFF size
    // at byte 4 leaves out the first 8 bytes, and the data size is the last field of the header
    // cluster. With a header of 32768 and 100000 audio bytes they become 132760 and 100000.
    put32(head.data() + 4, static_cast<unsigned long>(count + static_cast<long long>(header) - 8));
    put32(head.data() + header - 4, static_cast<unsigned long>(count));
    // Offsets in the map count audio bytes; in the opened file the audio starts behind the header
    // cluster.
    offset += static_cast<long long>(header);
  }
  std::string const path = folder + "/" + name;
  Printf("COPY %s [%09llx]", name, static_cast<unsigned long long>(count));
  FileBuffer* dst = nullptr;
  bool const ftp = FtpMedium();
  if (ftp) {
    std::string const remote = FTPFileBuffer::RemotePath(path.c_str());
    // An empty remote path or a failed allocation both leave dst null, which becomes
    // ERR_FILE_OPEN.
    dst = remote.empty() ? nullptr : new (std::nothrow) FTPFileBuffer(ZString(remote.c_str()), 1);
    status = dst != nullptr ? dst->Open(true) : ERR_FILE_OPEN;
  } else {
    Printf("Write to %s", path.c_str());
    status = theFileSystem->FileOpen(&dst, path.c_str(), 1);
  }
  if (status != 0 || dst == nullptr) {
    // A null dst may be deleted, and a status of 0 without a buffer must not pass as success, so
    // it is turned into an open error.
    delete dst;
    status = status != 0 ? status : ERR_FILE_OPEN;
    Printf("%s open error %d [%s]", path.c_str(), status, ErrorText(status));
    src->Close();
    return status;
  }
  if (!head.empty()) {
    int written = 0;
    status = dst->Write(head.data(), static_cast<int>(head.size()), &written);
    if (status != 0 || written != static_cast<int>(head.size())) {
      if (status == 0) status = ERR_FILE_WRITE;
      Printf("%s write error %d [%s]", path.c_str(), status, ErrorText(status));
    }
  }
  // After a failed header write the data is skipped, but control still reaches the closes below.
  if (status == 0) {
    status = Directory::CopyEntry(dst, src, offset, count, buffer.data(),
                                  static_cast<int>(buffer.size()), reporter);
    // A source that cannot be read to the end leaves what was read.
    if (status == ERR_FILE_READ) status = 0;
  }
  if (ftp) {
    // The upload check gets the expected size, header included, along with both the copy's and the
    // close's status. An FTP buffer was made here, so it is deleted here.
    int const closed = dst->Close();
    status =
        CheckUploadSize(dst, static_cast<unsigned long long>(count) + head.size(), status, closed);
    delete dst;
  } else {
    int const closed = theFileSystem->FileClose(dst);
    // After a clean FileClose dst is not touched again; it is deleted here only when the close
    // fails. An earlier copy error takes precedence over the close error.
    if (closed != 0) delete dst;
    if (status == 0) status = closed;
  }
  src->Close();
  return status;
}

// A file of the save volume (data-set and project files) as one entry.
int ArchiverTask::BackupStagedFile(char const* sourcePath, char const* name, char const* folder,
                                   unsigned long mtime) {
  // The staged file is read into memory as a whole, so its size is known before the room check and
  // before a tar header is written.
  std::string bytes;
  int status = ReadFile(SaveVolume(), sourcePath, &bytes);
  if (status != 0) {
    Printf("Can't find %s", sourcePath);
    Message("CAN'T FIND FILE\n%.16s", name);
    CheckSense(ERR_FILE_NOT_FOUND);
    ErrorCode(ERR_FILE_NOT_FOUND);
    return ERR_FILE_NOT_FOUND;
  }
  // The entry carries the file's own modification time.
  if (DirEntry const* e = SaveVolume()->FindFile(sourcePath, 0)) {
    // A local header serves just to convert the entry's time. The shared tarHeader is left alone,
    // and the mtime passed in stands only if the entry is not found.
    TarHeader stamp;
    stamp.Update(e, 0);
    mtime = stamp.Mtime();
  }
  // 600 bytes take 2 data blocks and 1 header block, so 5 must be left with the two kept free. The
  // same count is used on a disk.
  unsigned long const blocks = (bytes.size() + 511) / 512 + 1;
  unsigned long const left = TapeBlocksLeft();
  if (blocks + 2 > left) {
    Printf("%s [%08xH blocks] won't fit in %08xH blocks left.", name,
           static_cast<unsigned>(blocks + 2), static_cast<unsigned>(left));
    return kWaitingForMedia;
  }
  if (IsTape()) {
    Printf("BACKUP %s [%09llxH]", name, static_cast<unsigned long long>(bytes.size()));
    // On a tape the entry carries the bare name; folder is used on disk-like media only.
    status = WriteTarEntry(name, bytes.data(), bytes.size(), mtime);
  } else {
    Printf("COPY %s [%09llx]", name, static_cast<unsigned long long>(bytes.size()));
    status = WriteMediumFile((std::string(folder) + "/" + name).c_str(), bytes);
  }
  if (status != 0) {
    Printf("Can't backup %s [%s]", name, ErrorText(status));
    if (status != ERR_USER_CANCELLED) Message("CANT BACKUP FILE\n%.16s", name);
    CheckSense(status);
    ErrorCode(status);
    return status;
  }
  // Both kinds of medium count in tape blocks with the header block, as BackupFile does.
  blocksDone += static_cast<uint32_t>(blocks);
  return 0;
}

// ---- the set's files -------------------------------------------------------------------

int ArchiverTask::BackupDataSetFile(char const* suffix) {
  // For set 7 and suffix ".TMP" this gives "DSET07.TXT" on a tape, "DSET07.TMP" in format 3 and
  // "DSET.TMP" elsewhere, where the folder already tells the sets apart.
  std::string const name = IsTape()              ? Format("DSET%02d.TXT", dataSetNumber)
                           : FolderFormat() == 3 ? Format("DSET%02d%s", dataSetNumber, suffix)
                                                 : Format("DSET%s", suffix);
  if (SaveVolume() == nullptr || SaveVolume()->FindFile("\\BACKUP\\DSET.TXT", 0) == nullptr) {
    Printf("Can't find DATASET file!");
    Message("CAN'T FIND FILE\n%.16s", name.c_str());
    CheckSense(ERR_FILE_NOT_FOUND);
    ErrorCode(ERR_FILE_NOT_FOUND);
    return ERR_FILE_NOT_FOUND;
  }
  return BackupStagedFile("\\BACKUP\\DSET.TXT", name.c_str(), SetFolderPath(kSystemFiles).c_str(),
                          static_cast<unsigned long>(std::time(nullptr)));
}

int ArchiverTask::BackupProject(int format, int project, char const* suffix) {
  Project const* entry = dataSet->Projects()->GetProject(project);
  // Source and target are both named by the old index when there is one: project 3 with old index
  // 12 reads and writes PROJ12.
  int const old = entry != nullptr && entry->OldIndex() > 0 ? entry->OldIndex() : project;
  std::string const source = Format("\\BACKUP\\PROJ%02d%s", old, suffix);
  std::string name = Format("PROJ%02d.TXT", old);
  // Formats 4 to 6 put the project's name into the file name, cut to 63 characters and with
  // invalid characters replaced: "PROJ012-Demo.TXT". A name that ends up empty becomes "UNTITLED".
  if (!IsTape() && format >= 4 && format <= 6) {
    char clean[64] = {};
    std::snprintf(clean, sizeof clean, "%s", entry != nullptr ? entry->Name() : "");
    FileSystem::StripBlanks(clean, static_cast<int>(std::strlen(clean)));
    FileSystem::ReplaceInvalidChars(clean, static_cast<int>(std::strlen(clean)), '_');
    name = Format("PROJ%03d-%s%s", old, clean[0] != 0 ? clean : "UNTITLED", ".TXT");
  }
  return BackupStagedFile(source.c_str(), name.c_str(), SetFolderPath(kSystemFiles).c_str(),
                          static_cast<unsigned long>(std::time(nullptr)));
}

int ArchiverTask::BackupFlatMap() {
  char const* const source = "\\BACKUP\\MAP.TXT";
  if (SaveVolume() == nullptr || SaveVolume()->FindFile(source, 0) == nullptr) {
    // The catalogue update says so to the user.
    Printf("Can't find %s", source);
    // Returns without a message or an ErrorCode, unlike the other missing staged files.
    return ERR_FILE_NOT_FOUND;
  }
  return BackupStagedFile(source, "MAP.TXT", SetFolderPath(kSystemFiles).c_str(),
                          static_cast<unsigned long>(std::time(nullptr)));
}

namespace {

std::string FolderFile(char const* folder, char const* name) {
  char path[1024];
  std::snprintf(path, sizeof path, "%s\\%s", folder, name);
  return path;
}

}  // namespace

int ArchiverTask::LoadFlatMap(FileVolume* volume, char const* folder, char const* name) {
  // The map is made on first use and kept. It is reset before the import, so a file that cannot be
  // opened leaves an empty map, not the entries of the last one.
  if (flatMap == nullptr) flatMap = new (std::nothrow) FlatMap;
  if (flatMap == nullptr) return ERR_NO_MEMORY;
  flatMap->Reset();
  TextFileStream stream(volume, FolderFile(folder, name).c_str(), 1, 0);
  int status = stream.Open();
  if (status == 0) status = flatMap->Import(&stream);
  // Running into the end of the file is how a complete import finishes, so it is no error here.
  if (status == ERR_END_OF_FILE) status = 0;
  int const closed = stream.Close();
  return status != 0 ? status : closed;
}

int ArchiverTask::SaveFlatMap(FileVolume* volume, char const* folder, char const* name) {
  if (flatMap == nullptr) return ERR_NO_MEMORY;
  TextFileStream stream(volume, FolderFile(folder, name).c_str(), 1, 1);
  int status = stream.Open();
  if (status == 0) status = flatMap->Export(&stream);
  int const closed = stream.Close();
  // The close can fail after a good export, so its status counts too; an earlier error is returned
  // first.
  return status != 0 ? status : closed;
}

bool ArchiverTask::BroadcastBackup() { return ArchiveFormat() == 5 || ArchiveFormat() == 6; }

int ArchiverTask::BackupProjNotes(int project) {
  // The notes are made from the staged copy in \BACKUP, found by the old index, so the project
  // files must be staged before this runs.
  Project const* entry = dataSet->Projects()->GetProject(project);
  int const old = entry != nullptr && entry->OldIndex() > 0 ? entry->OldIndex() : project;
  std::string const source = Format("\\BACKUP\\PROJ%02d.TXT", old);
  ::Song song(SampleNumber(0), 0, "");
  int const status = SaveVolume() == nullptr
                         ? ERR_NO_VOLUME
                         : M_LoadSong(&song, SaveVolume(), source.c_str(), ::Song::kFileTracks, 0);
  if (status != 0) {
    Printf("Can't load %s for its notes [%s]", source.c_str(), ErrorText(status));
    return status;
  }
  // No controller means no notes, which is not an error for the set.
  if (theController == nullptr) return 0;
  char name[Controller::kNotesNameSize] = {};
  theController->ProjNotesName(name, project, &song);
  std::string const path = SetFolderPath(kProjectInfo) + "/" + name + ".TXT";
  theController->ProjNotesFormat(0);
  // The document's own failure is logged where it is made: the set goes on.
  if (ControllerRuns())
    theController->MakeProjNotesDoc(path.c_str(), project, &song, FtpMedium());
  else
    theController->DoMakeProjNotesDoc(path.c_str(), project, &song, FtpMedium());
  return 0;
}

int ArchiverTask::BackupDiskNotes() {
  // Without a controller or a save volume there is nothing to describe, and the set goes on.
  if (theController == nullptr || SaveVolume() == nullptr) return 0;
  theController->DefaultDiskNotesFileName(SaveVolume()->VolumeID());
  std::string const path =
      SetFolderPath(kDiskInfo) + "/" + theController->DiskNotesFileName() + ".TXT";
  theController->DiskNotesFormat(0);
  if (ControllerRuns())
    theController->MakeDiskNotesDoc(path.c_str(), FtpMedium());
  else
    theController->DoMakeDiskNotesDoc(path.c_str(), FtpMedium());
  return 0;
}

int ArchiverTask::BackupWaveforms(int format) {
  if (theQD6 == nullptr) return ERR_NO_VOLUME;
  // On a disk-like medium the files go beside the set's project files.
  copyFolder = kSystemFiles;
  // Puts copyFolder back to null on every way out of this method. Otherwise audio files copied
  // later would land in the system files folder.
  struct Folder {
    char const*& at;
    ~Folder() { at = nullptr; }
  } const reset{copyFolder};
  (void)format;
  int status = 0;
  for (int v = 0; v <= 9 && status == 0 && !Stopping(); v++) {
    // With several cards each one takes its own share of the volumes: for cardCount 2 and device 5
    // the volumes 1, 3, 5, 7 and 9 pass.
    if (cardCount >= 2 && v % cardCount != Archiver::Device() % cardCount) continue;
    FileVolume* const volume = theQD6->Volume(v);
    if (volume == nullptr) continue;
    unsigned const group = static_cast<unsigned>(theQD6->Volume2Group(v)) & 0xF;
    unsigned const disk = static_cast<unsigned>(theQD6->Volume2Disk(v)) & 0xF;
    struct Kind {
      char const* form;
      char const* what;
    };
    // The cluster map comes before the overview it describes; group 1, disk 2 gives PWAVE12.BIN,
    // then WAVE12.RAW. A failed search ends the whole loop with its status, while a search without
    // an entry skips just the rest of this volume.
    for (Kind const kind :
         {Kind{"\\BACKUP\\PWAVE%1x%1x.BIN", "PWAVE"}, Kind{"\\WAVEFORM\\WAVE%1x%1x.RAW", "WAVE"}}) {
      char path[40];
      std::snprintf(path, sizeof path, kind.form, group, disk);
      DirMatch match;
      int const searched = volume->InitFindFirst(&match, path, 0);
      if (searched != 0) {
        Printf("No %s file %s for volume %d", kind.what, path, v);
        status = searched;
        break;
      }
      DirEntry* const entry = match.FindFirst(0);
      Directory* const dir = match.Dir();
      if (entry == nullptr || dir == nullptr) {
        volume->DeInitFindFirst(&match);
        Printf("No %s file entry %s for volume %d", kind.what, path, v);
        // Without its cluster map a volume's overview is of no use.
        break;
      }
      // BackupFile takes the entry's name from tarHeader, so this must come first.
      tarHeader.Update(entry, 0);
      status = BackupFile(dir, entry, &reporter, 1);
      // The search is released after the copy, since entry and dir come from it, and before the
      // status is looked at, so that an error does not leave it open.
      volume->DeInitFindFirst(&match);
      if (status != 0) break;
    }
  }
  if (status != 0 && status != ERR_USER_CANCELLED && status != kWaitingForMedia) {
    Printf("Backup Waveforms Err %d [%s]", status, ErrorText(status));
    Message("CANT BACKUP FILE");
    ErrorCode(status);
  }
  return status;
}

// Prepares the folders and notes on a disk-like medium, fills in and stages the data set, then
// writes it and its project files. Project 0 means notes for all defined projects; any other
// number limits the notes to that one.
int ArchiverTask::BackupMetaData(int format, int project) {
  int status = 0;
  if (!IsTape() && format != 3) {
    status = MakeFolder(SetFolderPath(nullptr));
    if (status == 0) status = MakeFolder(SetFolderPath(kSystemFiles));
    if (status != 0) {
      ErrorCode(status);
      Message("CANT BACKUP FILE");
      return status;
    }
  }
  // The notes documents, made in place on a disk-like medium (on the FTP
  // server over the network volume's connection).
  if (!IsTape()) {
    // Of every defined project, or of the one asked.
    if (format != 3) status = MakeFolder(SetFolderPath(kProjectInfo));
    // A single project runs the loop once; 0 runs it from 1 to 999. The result of BackupProjNotes
    // is not used, so a project whose notes fail does not stop the set.
    for (int j = project != 0 ? project : 1;
         status == 0 && j <= (project != 0 ? project : 999) && !Stopping(); j++) {
      Project const* p = dataSet->Projects()->GetProject(j);
      if (p != nullptr && p->IsDefined()) BackupProjNotes(j);
    }
    // Format 9 ends with the project notes: no disk notes, data set or project files are written.
    if (status == 0 && format == 9) return 0;
    if (status == 0 && format != 3) status = MakeFolder(SetFolderPath(kDiskInfo));
    if (status == 0) status = BackupDiskNotes();
    if (status != 0) {
      ErrorCode(status);
      Message("CANT BACKUP FILE");
      return status;
    }
  }
  // On a continued set only the tape number changes. The start tape and block stay those of the
  // first medium, where the set begins.
  if (dataSet->TapeStatus() == 1) {
    // The set goes on from the previous medium.
    dataSet->TapeNumber(static_cast<unsigned long>(tapeChangeCount));
    tapeNumber = tapeChangeCount;
    dataSet->TapeStatus(0);
  } else {
    dataSet->StartTape(tapeNumber);
    dataSet->StartBlock(tapePosition);
    dataSet->TapeNumber(static_cast<unsigned long>(tapeNumber));
    dataSet->TapeStatus(0);
    dataSet->BackupFormat(static_cast<unsigned long>(format));
    dataSet->BackupTime(backupTime);
    int first = 1;
    // firstTrack counts from 0 and the data set from 1: a value of 24 gives first track 25, and
    // with 24 tracks the last is 48.
    if (theController != nullptr && theController->MorvuLinkFlag() != 0 &&
        Archiver::Names().firstTrack != nullptr)
      first = Archiver::Names().firstTrack() + 1;
    int const tracks = theController != nullptr ? theController->NumLogicalTracks(0) : 24;
    dataSet->FirstTrack(static_cast<unsigned long>(first));
    dataSet->LastTrack(static_cast<unsigned long>(first + tracks - 1));
    dataSet->Config()->Reset(24, 0);
    // The set names the cluster size of the disks it came from: a restore
    // and a project template are checked against it.
    if (SaveVolume() != nullptr) dataSet->Config()->ClusterSize(SaveVolume()->BytesPerCluster());
    // Staged a first time just to learn its size, which is part of the block count that the file
    // itself carries.
    status = StageDataSet(dataSet, "\\BACKUP\\DSET.TXT");
    if (status != 0) {
      Printf("Can't create data set %s [%s]", "\\BACKUP\\DSET.TXT", ErrorText(status));
      Message("CANT CREATE FILE\n%.16s", "\\BACKUP\\DSET.TXT");
      ErrorCode(status);
      Eject(0);
      return status;
    }
    DirEntry const* staged = SaveVolume()->FindFile("\\BACKUP\\DSET.TXT", 0);
    if (staged == nullptr) {
      Printf("Can't find DATASET to size it!");
      Message("CAN'T FIND FILE\n%.16s", "DSET.TXT");
      ErrorCode(ERR_FILE_NOT_FOUND);
      Eject(0);
      return ERR_FILE_NOT_FOUND;
    }
    // The file's sectors plus one header block are added to the set; the second staging below then
    // writes the final count.
    dataSet->BlockCount(dataSet->BlockCount() + staged->SectorCount() + 1);
  }
  status = StageDataSet(dataSet, "\\BACKUP\\DSET.TXT");
  if (status != 0) {
    ErrorCode(status);
    Eject(0);
    return status;
  }
  // On a disk-like medium the set is written as ".TMP" while it is incomplete; StartDataSetBackup
  // passes the same suffix to the catalogue update at the end.
  status = BackupDataSetFile(IsTape() ? ".TXT" : ".TMP");
  for (int j = 1; status == 0 && j <= 999 && !Stopping(); j++) {
    Project const* p = dataSet->Projects()->GetProject(j);
    if (p != nullptr && p->IsDefined()) status = BackupProject(format, j, ".TXT");
  }
  if (status != 0 && status != ERR_USER_CANCELLED && status != kWaitingForMedia) {
    Message("CANT BACKUP FILE");
    ErrorCode(status);
  }
  return status;
}

// Walks the audio folders and writes each file whose archive attribute is set, clearing it one
// file at a time. After a stop or a full medium the next call therefore carries on with the first
// file not yet written.
int ArchiverTask::BackupAudio() {
  if (theQD6 == nullptr) return ERR_NO_VOLUME;
  int const format = FolderFormat();
  if (!IsTape()) {
    int const status = MakeFolder(SetFolderPath(kAudioFiles));
    if (status != 0) {
      ErrorCode(status);
      Message("CANT BACKUP FILE");
      return status;
    }
  }
  (void)format;
  int status = 0;
  for (int v = 0; v <= 9 && status == 0 && !Stopping(); v++) {
    // The same split by card as for the waveforms, so a volume's audio and its overview go to the
    // same device.
    if (cardCount >= 2 && v % cardCount != Archiver::Device() % cardCount) continue;
    Directory* dir = theQD6->AudioDir(v);
    if (dir == nullptr) continue;
    bool dirty = false;
    for (int i = 0; i < dir->EntryCount() && status == 0 && !Stopping(); i++) {
      DirEntry* e = dir->Entry(i);
      if (e == nullptr || e->IsEmpty() || e->IsLongFilename() || e->IsSubdir() || !e->IsArchive())
        continue;
      if (e->Name()[0] == '.') continue;
      // On a broadcast-wave volume the real entry is what gets copied, but the archive attribute
      // is read and cleared on the working entry e.
      DirEntry* written = e;
      if (dir->HasRealEntries())
        if (DirEntry* real = dir->RealEntry(i)) written = real;
      tarHeader.Update(written, 1);
      status = BackupFile(dir, written, &reporter, 1);
      // Leaves before the attribute is cleared, so a file that failed or did not fit stays marked
      // for the next medium.
      if (status != 0) break;
      e->Attributes(static_cast<unsigned char>(e->Attributes() & ~DirEntry::kArchive));
      dir->SetDirty(e);
      dirty = true;
    }
    // Runs after a break as well: the files written before it must be recorded on disk, or they
    // would be written again.
    if (dirty && dir->Volume() != nullptr) dir->Volume()->Update(0);
  }
  if (status != 0 && status != kWaitingForMedia && status != ERR_USER_CANCELLED && !IsAborting()) {
    Message("CANT BACKUP FILE");
    ErrorCode(status);
  }
  return status;
}

// ---- one data set ----------------------------------------------------------------------

bool ArchiverTask::ProjectsSelected() const {
  // The controller's project list is asked first; the data set's own selection counts only when
  // nothing is selected there or there is no controller.
  if (theController != nullptr && theController->System() != nullptr &&
      theController->System()->Projects()->SelectedCount() > 0)
    return true;
  return dataSet->Projects()->SelectedCount() > 0;
}

// The data set that follows a finished one: its name, time and format;
// none (the medium ejected) when there is no memory for it.
::DataSet* ArchiverTask::FollowingDataSet(::DataSet const* done) {
  auto* next = new (std::nothrow)::DataSet;
  if (next == nullptr) {
    Printf("No catalog DATASET memory");
    ErrorCode(ERR_NO_MEMORY);
    Eject(0);
    return nullptr;
  }
  next->Name(done->Name());
  next->BackupTime(done->BackupTime());
  next->BackupFormat(static_cast<unsigned long>(done->BackupFormat()));
  return next;
}

void ArchiverTask::StartDataSetBackup() {
  // The medium's walks start from its root again afterwards.
  struct Root {
    // Null on a tape, where there is no folder walk to reset. The destructor covers all the early
    // returns below.
    FileVolume* volume;
    ~Root() {
      if (volume != nullptr) volume->InitFindFirst("\\*.*", 0);
    }
  } const root{IsTape() ? nullptr : archiveVolume};
  int const format = FolderFormat();
  State(kBackingUpFiles);
  if (IsTape()) {
    if (theController != nullptr)
      theController->ArchiveDirName(Format("DSET%02d", dataSetNumber).c_str());
  } else {
    // In the folder the user chose, as the explorer has it again after the
    // set before.
    SetArchiveDir();
    TakeSetHolder();
    std::string const folder = SetFolderPath(nullptr);
    // An existing folder is refused as a duplicate unless the set is continued from another
    // medium, when it may be there already.
    if (theFileSystem != nullptr && theFileSystem->IsFile(folder.c_str(), 0) &&
        dataSet->TapeStatus() != 1) {
      Message("FOUND DUPLICATE");
      ErrorCode(ERR_DUPLICATE_FILENAME);
      Eject(2);
      return;
    }
    int const status = MakeFolder(folder);
    if (status != 0) {
      Message("CAN'T CREATE DIR");
      ErrorCode(status);
      Eject(2);
      return;
    }
  }
  if (Stopping()) return;
  // 2047 blocks are just under 1 MB. With so little left no new set is begun, and another medium
  // is asked for instead.
  if (TapeBlocksLeft() <= 2047) {
    Message("  TAPE IS FULL  ");
    GetNextTape();
    return;
  }
  // Format 3 stops at 99, where the two digits of its DSET names end; the others go on to 999. The
  // set that would get the limit itself is not started.
  if (dataSetNumber >= (format == 3 ? 99 : 999)) {
    Printf("DataSet number overflow");
    GetNextTape();
    dataSetNumber = 0;
    return;
  }
  setBackupTime = static_cast<uint32_t>(RTXTime::GetDOSDateTime(nullptr));
  // Each step runs only if the one before it succeeded and no stop was asked for, so the first
  // status other than 0 is the one judged below.
  int status = BackupMetaData(format, 0);
  if (status == 0 && !Stopping()) status = BackupAudio();
  if (status == 0 && !Stopping() && MORVU_grafixWaveFlag != 0) {
    // The save volume's cluster map of the overviews, as the set's audio
    // files stand now.
    if (theQD6 != nullptr && SaveVolume() != nullptr) {
      int const id = SaveVolume()->VolumeID();
      int const group = theQD6->Volume2Group(id);
      int const disk = theQD6->Volume2Disk(id);
      theQD6->MakeBackupClusterList(waveClusterList, group, disk);
      theQD6->BackupWaveClusterData(waveClusterList, group, disk);
      waveClusterList.empty();
    }
    status = BackupWaveforms(format);
  }
  if (status == 0 && !Stopping() && IsTape()) status = MarkEOD();
  // The medium is full but the set is not finished. The error code is cleared and the next medium
  // requested; the archive attributes still set tell BackupAudio where to go on.
  if (status == kWaitingForMedia) {
    // A Travan tape gets a continuation footer and a fresh end mark, provided more than 4 blocks
    // are left for them.
    if (IsTape() && travanFlag != 0 && TapeBlocksLeft() > 4) {
      WriteContFooter(tapePosition);
      MarkEOD();
    }
    ErrorCode(0);
    GetNextTape();
    return;
  }
  if (status != 0 || IsAborting()) {
    if (!IsTape()) UpdateCatalog(dataSet, ".TMP", 3);
    // An error already set by a deeper step is kept, as it says more than the status here; an
    // abort without a status is recorded as a cancel.
    if (ErrorCode() == 0) ErrorCode(status != 0 ? status : ERR_USER_CANCELLED);
    return;
  }
  // If the state was changed while files were being written, the set is not entered in the
  // catalogue and its number is not used up.
  if (State() != kBackingUpFiles) return;
  std::string const folder = IsTape() ? Format("DSET%02d", dataSetNumber) : ArchiveDirName();
  // A tape's catalogue is written from the sets it holds: the set written
  // whole must say so there, not that it is still being written.
  if (IsTape())
    dataSet->TapeStatus(2);
  else
    UpdateCatalog(dataSet, ".TMP", 2);
  ::DataSet* const done = dataSet;
  ::DataSet* const next = FollowingDataSet(done);
  // The successor is made before the finished set is handed over. Without memory, dataSet still
  // points to the finished one and the catalogue is not changed.
  if (next == nullptr) return;
  dataSet = next;
  catalog.AddSet(done, dataSetNumber, folder.c_str());
  dataSetNumber++;
  // The projects are copied into the new set and the mode is switched, so the next pass exports
  // them as waves. The selection is cleared only in the new set; the system's project list is not
  // touched on this path.
  if (ArchiveFormat() == 6) {
    // The Broadcast-WAV half of a combined backup follows as an export of
    // the same projects, into a set of its own.
    for (int j = 1; j <= 999; j++)
      if (Project const* p = done->Projects()->GetProject(j); p != nullptr && p->IsDefined())
        *next->Projects()->GetProject(j) = *p;
    next->Projects()->ResetSelected();
    Mode(kExport);
    WaveFormat(1);
    IncludeUndoLevels(0);
    if (theController != nullptr) ArchiveTracks(theController->ValidTracks());
    if (theController != nullptr) theController->ArchiveDirName("");
  } else if (theController != nullptr && theController->System() != nullptr) {
    ProjectArray* projects = theController->System()->Projects();
    // With grouping 1 each project gets a set of its own, so just the one written is deselected
    // and the others stay for later sets. Otherwise the set held them all and the whole selection
    // is cleared.
    if (Grouping() == 1) {
      if (Project* p = projects->GetProject(ProjectNumber())) p->SelectedFlag(0);
    } else {
      projects->ResetSelected();
    }
    theController->ArchiveDirName("");
  }
  // Waits one second before the state changes.
  Sleep(RTXTask::kTicksPerSecond);
  State(BackgroundModeFlag() != 0 ? kIdle : kSet);
}
