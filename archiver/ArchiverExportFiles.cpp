// The file layer of the export: the export folder, every file's name and
// size, the RIFF/WAVE header (with the Broadcast-WAV bext chunk, and the
// one-cluster filler of a Broadcast-WAV backup) written once before the
// audio with the final length in it, and the close. A file is written under
// a working name and takes its own name only once it holds every byte its
// header declares, so a medium that fills or a cancel never leaves a short
// file under an export name.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXException.h"
#include "RTXTime.h"
#include "archiver/ArchiverSettings.h"
#include "archiver/ArchiverTask.h"
#include "archiver/ArchiverSoundIO.h"
#include "archiver/PitchShift.h"
#include "control/inc/Controller.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/UniqueID.h"
#include "file/filelib/host/BeDirEntry.h"
#include "file/filelib/host/BeDirectory.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "platform/kernel/Files.h"
#include "platform/storage/Directory.h"
#include "platform/storage/SystemPaths.h"
#include "archiver/ArchiverShared.h"

namespace {

using namespace archiver;

// Size of the bext data without its 8-byte chunk head. The header offsets rest on it: 36 + 8 + 858
// = 902, where the next chunk begins.
constexpr int kBextSize = 858;

// Stores the value low byte first, as RIFF wants it whatever the processor's own order: 0x1234
// becomes 34 12. Higher bits are dropped, and the caller must leave two bytes of room.
void Put16(unsigned char* at, unsigned v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}
// An unsigned long may be wider than 32 bits; only its low four bytes are stored.
void Put32(unsigned char* at, unsigned long v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A devised name names a file of its folder and nothing outside it: a
// typed archive name or a template's fixed text may hold anything.
bool SafeName(char const* name) {
  // The null and empty tests must stay first, since strpbrk and strcmp need a real string. The
  // colon is refused too because Lettered builds drive paths with one.
  return name != nullptr && name[0] != 0 && std::strpbrk(name, "/\\:") == nullptr &&
         std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Samples of one physical track that fit the bytes: whole frames only.
long long Positions(long long bytes, int frameBytes) {
  // The division rounds down: 1000 bytes of 6-byte frames give 166. A frame size of zero gives 0
  // instead of a division by zero.
  return frameBytes > 0 ? bytes / frameBytes : 0;
}

}  // namespace

// ---- the medium --------------------------------------------------------------------------

std::string ArchiverTask::ArchivePath(char const* name) const {
  // An empty or "." sub-folder adds nothing to the path, and a null or empty name yields the
  // folder itself. With path "/a", sub-folder "b" and name "c" the result is "/a/b/c".
  std::string path = archiveFolderPath;
  if (archiveFolderName[0] != 0 && std::strcmp(archiveFolderName, ".") != 0)
    path += std::string("/") + archiveFolderName;
  if (name != nullptr && name[0] != 0) path += std::string("/") + name;
  return path;
}

namespace {

// The Medium methods below split devices three ways: SCSI goes to archiveVolume, a network drive
// to theFileSystem with a lettered path, and whatever is left to the host's own file calls.
bool HostDevice(int id) { return !FileSystem::IsSCSI(id) && !FileSystem::IsNetworkDrive(id); }

std::string Lettered(int id, std::string const& path) {
  return std::string(1, FileSystem::VolumeToLetter(id)) + ":" + path;
}

}  // namespace

// True for a file or a folder: the volume and the file system are asked twice, once per kind. A
// missing volume also answers false, so a false result does not prove that the medium can be
// written.
bool ArchiverTask::MediumExists(std::string const& path) {
  int const id = Archiver::Device();
  if (FileSystem::IsSCSI(id))
    return archiveVolume != nullptr && (archiveVolume->IsFile(path.c_str(), 0) ||
                                        archiveVolume->IsFile(path.c_str(), DirMatch::kSubdir));
  if (!HostDevice(id))
    return theFileSystem != nullptr &&
           (theFileSystem->IsFile(Lettered(id, path).c_str(), 0) ||
            theFileSystem->IsFile(Lettered(id, path).c_str(), DirMatch::kSubdir));
  ZString const z(path.c_str());
  return BeDirEntry::FileExists(z) || BeDirectory::DirectoryExists(z);
}

// Returns 0 or an error code. On a host folder every failure of create_directory becomes
// ERR_FILE_WRITE, so the exact reason is not passed on.
int ArchiverTask::MediumMakeDir(std::string const& path) {
  int const id = Archiver::Device();
  if (FileSystem::IsSCSI(id))
    return archiveVolume != nullptr
               ? archiveVolume->CreateDir(path.c_str(), DirMatch::kSubdir, true)
               : ERR_NO_VOLUME;
  if (!HostDevice(id))
    return theFileSystem != nullptr
               ? theFileSystem->CreateDir(Lettered(id, path).c_str(), DirMatch::kSubdir, true)
               : ERR_NO_VOLUME;
  return create_directory(path.c_str(), 0755) == B_OK ? 0 : ERR_FILE_WRITE;
}

int ArchiverTask::MediumRemove(std::string const& path) {
  int const id = Archiver::Device();
  // A file the FTP connection wrote is one the mount's listing may not
  // know yet: it goes over the same connection.
  if (FtpMedium()) return RemoveRemoteFile(path.c_str(), false);
  if (FileSystem::IsSCSI(id))
    return archiveVolume != nullptr ? archiveVolume->RemoveFile(path.c_str()) : ERR_NO_VOLUME;
  if (!HostDevice(id))
    return theFileSystem != nullptr ? theFileSystem->RemoveFile(Lettered(id, path).c_str())
                                    : ERR_NO_VOLUME;
  // The host calls report failure by throwing; it is turned into a code here because callers such
  // as CloseArchiveFile work with return codes alone.
  try {
    BeDirEntry::Remove(ZString(path.c_str()));
  } catch (RTXException const&) {
    return ERR_FILE_NOT_FOUND;
  }
  return 0;
}

// The path is the full old path while the name is bare, so the file stays in its folder. The
// folder argument must therefore be the one the path lies in; it serves to find the earlier file
// and to build the FTP target.
int ArchiverTask::MediumRename(std::string const& path, std::string const& folder,
                               char const* name) {
  // An earlier file of the name is replaced, as a file opened for writing
  // under it would be.
  std::string const target = folder + "/" + name;
  // Over the FTP connection that wrote it, as the removal.
  if (FtpMedium()) return ReplaceRemoteFile(path.c_str(), target.c_str());
  if (MediumExists(target)) MediumRemove(target);
  int const id = Archiver::Device();
  if (FileSystem::IsSCSI(id))
    return archiveVolume != nullptr ? archiveVolume->RenameFile(path.c_str(), name) : ERR_NO_VOLUME;
  if (!HostDevice(id))
    return theFileSystem != nullptr ? theFileSystem->RenameFile(Lettered(id, path).c_str(), name)
                                    : ERR_NO_VOLUME;
  try {
    BeDirEntry::Rename(ZString(path.c_str()), ZString(name));
  } catch (RTXException const&) {
    return ERR_FILE_WRITE;
  }
  return 0;
}

// A host folder without a volume of the file system: its file system's room.
unsigned long ArchiverTask::HostBlocksLeft() const {
  // Counts in blocks of 512 bytes, rounded down: 1,000,000 bytes free give 1953 blocks. With no
  // archive path set, the room of /boot is measured.
  std::string const host =
      platform::SystemPaths::ToHost(archiveFolderPath[0] != 0 ? archiveFolderPath : "/boot");
  int64_t const bytes = platform::files::FreeBytes(host);
  // A negative answer means the room could not be read; it counts as a full medium.
  if (bytes < 0) return 0;
  unsigned long long const free = static_cast<unsigned long long>(bytes) / 512;
  // The cap comes before the cast, so a very large disk cannot wrap around in a narrower unsigned
  // long.
  return free > kUnknownBlocksLeft ? kUnknownBlocksLeft : static_cast<unsigned long>(free);
}

bool ArchiverTask::FolderExists(int kind, char const* name) {
  if (kind == 7 || kind == 8) return Archiver::FolderExists(kind, name);
  return MediumExists(ArchivePath(name));
}

void ArchiverTask::TooManyVersions() {
  Message("MAX 99 VERSIONS\n   PER FOLDER   ");
  ErrorCode(ERR_TOO_MANY_FILES);
}

// ---- the folder --------------------------------------------------------------------------

int ArchiverTask::CreateArchiveDir(int kind) {
  SetArchiveDir();
  TakeSetHolder();
  int status = 0;
  // Modes 2 and 3 first need the staging folder itself. Mode 3 stops there and exports straight
  // into it; mode 2 goes on and makes the named folder inside it.
  int const mode = WriteMode();
  if (mode == 2 || mode == 3) {
    std::string const staging = ArchivePath(nullptr);
    if (!MediumExists(staging)) status = MediumMakeDir(staging);
    if (mode == 3) {
      exportFolder = staging;
      return status;
    }
  }
  char name[kNameBytes + 8] = {};
  // A name already set wins over a devised one. A devised name is handed to the controller.
  if (ArchiveDirName()[0] != 0) {
    std::snprintf(name, sizeof name, "%s", ArchiveDirName());
  } else {
    status = DeviseDirName(name, ProjectNumber(), exportSong, kind);
    if (status != 0) return status;
    if (theController != nullptr) theController->ArchiveDirName(name);
  }
  // The disc image is made of the chosen sub-folder when there is one: the
  // new folder lies inside it.
  bool const inSubFolder = archiveFolderName[0] != 0 && std::strcmp(archiveFolderName, ".") != 0;
  if (theController != nullptr) theController->ImageName(inSubFolder ? archiveFolderName : name);
  std::string const full = ArchivePath(name);
  // An existing folder is never reused: the call fails with ERR_DUPLICATE_FILENAME and
  // exportFolder keeps its earlier value. It is set only once the new folder has been made.
  if (MediumExists(full)) {
    status = ERR_DUPLICATE_FILENAME;
  } else {
    if (archiveExplorer != nullptr) archiveExplorer->OpenCurrentDirectory();
    status = MediumMakeDir(full);
    if (status == 0) {
      if (archiveExplorer != nullptr) archiveExplorer->SelectDirectory(name, 2);
      exportFolder = full;
    }
  }
  Printf("Create Archive Dir %s rc %d [%s]", name, status, ErrorText(status));
  return status;
}

// ---- sizes -------------------------------------------------------------------------------

int ArchiverTask::DetermineFileSize(int track, long long* unconverted, uint32_t* dataLength,
                                    int targetBits, int targetRate) {
  // Bytes that one song position takes for one channel. A position stands for interleave samples,
  // so 3-byte samples with an interleave of 2 make 6 bytes; the channels are multiplied in further
  // down.
  long long const unit = static_cast<long long>(bytesPerSample) * interleave;
  long long length = 0;
  // These two types take the whole time range without looking at regions. The maximum with 0
  // covers a position already past the end.
  if (ExportType() == 1 || ExportType() == 2) {
    SampleNumber const from = currentPosition.IsInvalid() ? exportStart : currentPosition;
    length = std::max(0LL, exportEnd.Sample() - from.Sample()) * unit;
  } else {
    RegionList const* list =
        exportSong != nullptr ? exportSong->RegionList(track * interleave) : nullptr;
    long long const start = currentPosition.Sample();
    // p is the song position up to which audio has been counted. It only moves forward, so the
    // overlap of two regions counts once and regions that end before it are skipped.
    long long p = start;
    bool const marks = TimeRange() == kMarkRange;
    int const linear = LinearMode();
    long long const trackEnd = TrackEnd(list);
    for (RegionList::Position at = list != nullptr ? list->GetHeadPosition() : nullptr;
         at != nullptr;) {
      Region const* r = list->GetNext(at);
      long long const rs = r->StartSample().Sample();
      long long re = std::min(rs + r->Length().Sample(), trackEnd);
      if (re <= p) continue;
      // With linear mode 0 a gap ends the file; in the other modes the gap counts as part of it,
      // because the length below is measured from p and not from the region's start. Regions at
      // 0-100 and 150-200 give 100 positions in mode 0 and 200 otherwise.
      if (rs > p && linear == 0) break;
      if (marks) {
        if (p >= markOut.Sample()) break;
        // Modes 1 and 5 go on even when the region starts after the mark: its end is then cut back
        // to the mark, which counts the stretch from p up to the mark.
        if (rs >= markOut.Sample() && linear != 1 && linear != 5) break;
        re = std::min(re, markOut.Sample());
      }
      length += (re - p) * unit;
      p = re;
    }
    // Modes 1 and 5 run to the end of the range, past the last region. The test p > start keeps a
    // track with nothing left to export from becoming a file of padding.
    if ((linear == 1 || linear == 5) && p > start) {
      long long const to = marks ? markOut.Sample() : exportEnd.Sample();
      if (p < to) length += (to - p) * unit;
    }
  }
  // The caller gets the source size before conversion and before any cut to the medium's room.
  // CreateArchiveFile compares the two sizes to tell an empty range from a full medium.
  length *= channels;
  *unconverted = length;
  int const bits = bytesPerSample * 8;
  long const rate = exportSong != nullptr ? exportSong->SampleRate() : targetRate;
  // Each step multiplies before it divides, in 64 bits, to keep precision. One mono second of 24
  // bits at 48000 Hz is 144000 bytes: 96000 at 16 bits, then 88200 at 44100 Hz.
  if (targetBits != bits && bits > 0) {
    length = length * targetBits / bits;
    Printf(MORVU_ioDebugFlag, "Adjust expDataLength to %09llx based on the target bit resolution",
           static_cast<unsigned long long>(length));
  }
  if (targetRate != rate && rate > 0) {
    length = length * targetRate / rate;
    Printf("Adjust expDataLength to %09llx based on the target sample rate",
           static_cast<unsigned long long>(length));
  }
  // Holds back 2048 blocks, or 1 MiB, of the medium. The cast to a signed type lets a nearly full
  // medium go negative and be clamped to 0: 10000 blocks left allow 4,071,424 bytes, 1000 blocks
  // allow none.
  long long limit = (static_cast<long long>(TapeBlocksLeft()) - 2048) * 512;
  limit = std::clamp<long long>(limit, 0, kFileLimit);
  // Rounds down to whole clusters: with clusters of 32768 bytes, 4,071,424 becomes 4,063,232.
  if (bytesPerCluster > 0) limit -= limit % static_cast<long long>(bytesPerCluster);
  int const frame = channels * (targetBits / 8);
  if (length > limit) {
    // Whole frames up to the limit; the file ends where they end, and the
    // header says exactly that much.
    long long const frames = Positions(limit, frame);
    // Turns target frames back into song positions: 44100 frames at 44100 Hz from a 48000 Hz song
    // with an interleave of 1 are 48000 positions.
    long long const positions =
        rate > 0 && targetRate > 0 ? frames * rate / targetRate / std::max(1, interleave) : 0;
    // Without reformatting, the file must end on a whole position: 1001 frames with an interleave
    // of 2 make 500 positions, so 1000 frames are declared. A reformatted file keeps all the
    // frames that fit.
    long long const shortened = reformatFlag != 0 ? frames * frame : positions * interleave * frame;
    Printf("DetermineFileSize: reduce %09llx to %09llx", static_cast<unsigned long long>(length),
           static_cast<unsigned long long>(shortened));
    // The song position where this file has to stop, matching the shortened length.
    fileEndLimit = SampleNumber(currentPosition.Sample() + positions);
    length = shortened;
  }
  // The conversions above can leave part of a frame. It is cut off so that the declared length
  // holds whole frames: with 4-byte frames 88203 becomes 88200.
  length -= frame > 0 ? length % frame : 0;
  *dataLength = static_cast<uint32_t>(length);
  return 0;
}

// ---- opening -----------------------------------------------------------------------------

int ArchiverTask::OpenExportBuffer(std::string const& path, bool longName) {
  // Ownership depends on the branch: a file opened by archiveVolume goes back through its
  // FileClose, while a buffer created here is closed and deleted by CloseArchiveFile. exportVolume
  // records which case applies.
  int const id = Archiver::Device();
  int status = 0;
  exportVolume = nullptr;
  if (FileSystem::IsSCSI(id)) {
    if (archiveVolume == nullptr) return ERR_NO_VOLUME;
    // An HFS disk is given the last part of the path alone. A path without a slash stays whole,
    // since npos + 1 is 0.
    std::string const bare = path.substr(path.find_last_of('/') + 1);
    status = archiveVolume->FileOpen(
        &exportFile, mediaFormat == kHFSDisk ? bare.c_str() : path.c_str(), 1, longName, false);
    Printf("Write to %s rc %d", path.c_str(), status);
    if (status == 0) exportVolume = archiveVolume;
    // A success code without a file object still counts as a failure, because the header is
    // written through exportFile right after.
    return status != 0 ? status : exportFile == nullptr ? ERR_FILE_NOT_FOUND : 0;
  }
  if (FileSystem::IsNetworkDrive(id) && NetworkTransfer()) {
    std::string const remote = FTPFileBuffer::RemotePath(path.c_str());
    exportFile =
        remote.empty() ? nullptr : new (std::nothrow) FTPFileBuffer(ZString(remote.c_str()), 1);
  } else {
    Printf("Write to %s", path.c_str());
    // The file is written a cluster at a time: gathered, the host takes
    // it in fewer, larger writes; Close reports a failure of the last ones.
    auto* host = new (std::nothrow) BeOSFileBuffer(ZString(path.c_str()), 2);
    if (host != nullptr) host->GatherWrites();
    exportFile = host;
  }
  // Catches a failed allocation as well as a path that has no remote equivalent.
  if (exportFile == nullptr) return ERR_FILE_NOT_FOUND;
  status = exportFile->Open(true);
  // The pointer is cleared so that a later CloseArchiveFile finds nothing to close and returns at
  // once.
  if (status != 0) {
    delete exportFile;
    exportFile = nullptr;
  }
  return status;
}

// Devises the name, works out the final length, opens the working file and writes the header. The
// order matters: the header cannot be written without the length, and the length depends on the
// target format and reformatFlag.
int ArchiverTask::CreateArchiveFile(int track, int rightTrack) {
  (void)rightTrack;
  reformatFlag = 0;
  int const id = Archiver::Device();
  if ((FileSystem::IsHostConnectedDVD(id) || deviceType == 5 || deviceType == 7) &&
      TapeBlocksLeft() <= 4095)
    return kWaitingForMedia;
  char name[kNameBytes] = {};
  DeviseFileName(name, ProjectNumber(), exportSong, track, currentPosition, chunkIndex,
                 channels == 2);
  std::string const path = exportFolder + "/" + name;
  // Checked before anything is recorded or opened; up to here the path serves only for the log.
  if (!SafeName(name)) {
    Printf("Can't open file: %s Err %d [%s]", path.c_str(), ERR_FILE_OPEN,
           ErrorText(ERR_FILE_OPEN));
    Message("CAN'T OPEN FILE");
    return ERR_FILE_OPEN;
  }
  if (BroadcastBackup() && flatMap != nullptr) {
    // The file's number in the backup song: its entry in the flat map.
    int const added = flatMap->AddFile(name, 0);
    if (added != 0) return added;
    flatMapFileID = static_cast<uint32_t>(flatMap->GetLastFileID());
    waveClusterIndex = 0;
  }
  int targetBits = bytesPerSample * 8;
  int targetRate = exportSong != nullptr ? static_cast<int>(exportSong->SampleRate()) : 48000;
  // Type 2 is always written as 16 bits at 44100 Hz. A 24-bit 48000 Hz song sets reformatFlag, a
  // song already in that format leaves it 0. It must be set before DetermineFileSize, which reads
  // it when it shortens a file.
  if (ExportType() == 2) {
    reformatFlag = targetBits != 16 || targetRate != 44100 ? 1 : 0;
    targetBits = 16;
    targetRate = 44100;
  }
  long long unconverted = 0;
  uint32_t length = 0;
  DetermineFileSize(track, &unconverted, &length, targetBits, targetRate);
  if (length == 0 && unconverted > 0) {
    // No room for a frame: a file of nothing would be made again and again.
    Printf("Export: no room on the medium for %s", name);
    return ERR_DISK_FULL;
  }
  unsampledDataLength = unconverted;
  declaredDataLength = length;
  // Holds the final length for now, because WriteWAVHeader takes both the RIFF and the data size
  // from it. It goes back to 0 after the header and then counts the audio written.
  dataByteCount = length;
  totalBlockCount += length / 512;
  if (WriteMode() == 3 && theFileSystem != nullptr) {
    // The audio CD's track joins the burn list, alone.
    CDList<CFileManagementData>* burn = theFileSystem->FileBurnList();
    theFileSystem->DelEntry(burn, "", 1);
    std::string const entry = Format(
        "%c:%s", FileSystem::VolumeToLetter(theFileSystem->GetSystemDeviceID()), path.c_str());
    // The entry carries the final name, under which the file exists only after CloseArchiveFile
    // has renamed it.
    theFileSystem->AddEntry(burn, entry.c_str(), 1, 35, 0, 1, 0, 0);
  }
  exportPartial = exportFolder + "/" + PartialFileName();
  // Clears away a working file left by an earlier export.
  if (MediumExists(exportPartial)) MediumRemove(exportPartial);
  int const format = ThePrefs() != nullptr ? ThePrefs()->FileNameFormat() : 0;
  int status = OpenExportBuffer(exportPartial, format != 0);
  if (status != 0) {
    Printf("Can't open file: %s Err %d [%s]", path.c_str(), status, ErrorText(status));
    Message("CAN'T OPEN FILE");
    return status;
  }
  // Kept for CloseArchiveFile, which renames the working file to it.
  lastFileName = name;
  Printf("Export track %d to %s: %x bytes", track + 1, name, static_cast<unsigned>(length));
  status = WriteWAVHeader(track, currentPosition, targetBits, targetRate);
  // The backup song's region starts here when the file is closed.
  fileStartPosition = currentPosition;
  dataByteCount = 0;
  return status;
}

// ---- the header --------------------------------------------------------------------------

int ArchiverTask::WriteWAVHeader(int track, SampleNumber start, int targetBits, int targetRate) {
  bool const bext = WaveFormat() == 1;
  // The filler layout needs 918 bytes: 902 up to the filler, its 8-byte head and the 8-byte data
  // head. A cluster of 1024 bytes has room for them.
  bool const filler = bext && BroadcastBackup() && bytesPerCluster >= 1024;
  // A plain header is 12 bytes of RIFF, 24 of fmt and 8 of data head, 44 in all; bext adds 866 for
  // 910. With the filler the header takes exactly one cluster, so the audio starts on a cluster
  // boundary.
  unsigned long const size = filler ? bytesPerCluster : bext ? 910 : 44;
  // Zero-filled, so short texts come out padded and fields not set below read as 0.
  std::vector<unsigned char> h(size, 0);
  unsigned const align = static_cast<unsigned>(targetBits / 8) * channels;
  // The RIFF size is the file without its first 8 bytes. For 88200 audio bytes it is 88236, with
  // bext 89102, and with the filler of a 1024-byte cluster 89216, which is 1024 + 88200 - 8.
  unsigned long riff = dataByteCount + 36;
  if (bext) riff += 866;
  if (filler) riff += bytesPerCluster - 910;
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], riff);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  Put32(&h[16], 16);
  // Format 1 is plain PCM, whose fmt data is 16 bytes long.
  Put16(&h[20], 1);
  Put16(&h[22], channels);
  Put32(&h[24], static_cast<unsigned long>(targetRate));
  // Bytes per second: stereo at 16 bits and 44100 Hz has an align of 4 and gives 176400.
  Put32(&h[28], static_cast<unsigned long>(align) * static_cast<unsigned long>(targetRate));
  Put16(&h[32], align);
  Put16(&h[34], static_cast<unsigned>(targetBits));
  unsigned long at = 36;
  if (bext) {
    std::memcpy(&h[36], "bext", 4);
    Put32(&h[40], kBextSize);
    char description[257] = {};
    if (theController != nullptr)
      theController->BuildBWAVHeaderDescription(description, sizeof description, ProjectNumber(),
                                                track, start);
    // The field is 256 bytes and needs no terminator; the buffer's extra byte holds it, so a text
    // of full length fits.
    std::memcpy(&h[44], description, 256);
    std::memset(originator, 0, sizeof originator);
    char text[64] = {};
    std::snprintf(text, sizeof text, "%s -x",
                  theFileSystem != nullptr ? theFileSystem->WavOriginator() : "");
    std::memcpy(originator, text, std::min<size_t>(std::strlen(text), sizeof originator));
    std::memcpy(&h[300], originator, 32);
    tm now = {};
    // The clock is read once for the reference, the date and the time, so the three agree even
    // when a second or the day turns over.
    RTXTime::GetCurrentTime(&now);
    std::memset(originatorReference, 0, sizeof originatorReference);
    char const* prefix = theFileSystem != nullptr ? theFileSystem->WavOriginatorRef() : "";
    // The 32 bytes are fixed columns: up to 17 of prefix, 6 of time such as 140509, and 9 of the
    // unique ID.
    std::memcpy(originatorReference, prefix, std::min<size_t>(std::strlen(prefix), 17));
    std::snprintf(text, sizeof text, "%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
    std::memcpy(originatorReference + 17, text, 6);
    char unique[64] = {};
    GetUniqueID(unique, sizeof unique);
    std::memcpy(originatorReference + 23, unique, 9);
    std::memcpy(&h[332], originatorReference, 32);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday);
    std::snprintf(originationDate, sizeof originationDate, "%.10s", text);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    std::snprintf(originationTime, sizeof originationTime, "%.8s", text);
    std::memcpy(&h[364], originationDate, 10);
    std::memcpy(&h[374], originationTime, 8);
    // The time reference counts samples of the file, so the position is multiplied by the
    // interleave; a negative start becomes 0. It is stored as two 32-bit halves, low first:
    // 5,000,000,000 is written as 705,032,704 and 1.
    unsigned long long const reference =
        static_cast<unsigned long long>(std::max(0LL, start.Unbias().Sample())) *
        static_cast<unsigned long long>(std::max(1, interleave));
    Put32(&h[382], static_cast<unsigned long>(reference & 0xFFFFFFFFu));
    Put32(&h[386], static_cast<unsigned long>(reference >> 32));
    Put16(&h[390], 1);
    at = 902;
    if (filler) {
      // Fills the space up to the data head, which takes the last 8 bytes of the cluster. With
      // 1024 bytes the filler holds 106, the data head sits at 1016 and the audio starts at 1024.
      std::memcpy(&h[902], "DUMM", 4);
      Put32(&h[906], bytesPerCluster - 918);
      at = bytesPerCluster - 8;
    }
  }
  std::memcpy(&h[at], "data", 4);
  Put32(&h[at + 4], dataByteCount);
  int written = 0;
  int const status = exportFile->Write(h.data(), static_cast<int>(h.size()), &written);
  // A short write without an error code is a failure too: the audio after it would not start where
  // the header says.
  if (status != 0 || written != static_cast<int>(h.size())) {
    Printf("file write %d of %d error %d [%s]", written, static_cast<int>(h.size()), status,
           ErrorText(status));
    return status != 0 ? status : ERR_FILE_WRITE;
  }
  return 0;
}

// ---- writing and closing -----------------------------------------------------------------

int ArchiverTask::WriteExport(void const* data, unsigned long length) {
  if (exportFile == nullptr) return ERR_FILE_NOT_FOUND;
  // Never past what the header declares.
  unsigned long const room = declaredDataLength - dataByteCount;
  // Surplus bytes are dropped without an error. With 88200 declared and 88000 written, a call with
  // 512 bytes writes 200 and logs 312. As the count never passes the declared length through this
  // clipping, the subtraction cannot wrap.
  if (length > room) {
    Printf("Export: %lx bytes beyond the declared length not written", length - room);
    length = room;
  }
  if (length == 0) return 0;
  int written = 0;
  int status = exportFile->Write(data, static_cast<int>(length), &written);
  // Bytes that did reach the file are counted even when the call fails, so the comparison in
  // CloseArchiveFile sees the true amount.
  dataByteCount += static_cast<uint32_t>(written > 0 ? written : 0);
  if (status == 0 && static_cast<unsigned long>(written) != length) status = ERR_FILE_WRITE;
  if (status != 0)
    Printf("file write %d of %d error %d [%s]", written, static_cast<int>(length), status,
           ErrorText(status));
  return status;
}

// Runs on the closed working file, before it gets its export name.
int ArchiverTask::PitchCorrect(std::string const& path) {
  // Only a file the host opens in place can be corrected; anywhere else the
  // export would hand out audio at the wrong pitch, so it fails instead.
  if (!HostDevice(Archiver::Device())) {
    Printf("Export: pitch correction needs a host folder");
    return ERR_FILE_WRITE;
  }
  int const converter =
      archiver::ConverterType(ThePrefs() != nullptr ? ThePrefs()->RateConvertMode() : 0);
  int const status =
      archiver::PitchShiftWaveFile(platform::SystemPaths::ToHost(path), PitchChange(), converter);
  if (status != 0)
    Printf("Export: pitch correction of %s rc %d [%s]", lastFileName.c_str(), status,
           ErrorText(status));
  return status;
}

// Closes the file and decides its fate: a complete one is pitch-corrected if asked and renamed,
// any other is removed. With no open file it returns 0, so a second call does no harm.
int ArchiverTask::CloseArchiveFile() {
  if (exportFile == nullptr) return 0;
  int status = 0;
  bool const complete = dataByteCount == declaredDataLength;
  if (exportVolume != nullptr) {
    status = exportVolume->FileClose(exportFile);
    // The object is deleted here only if the volume failed to close it.
    if (status != 0) delete exportFile;
  } else {
    status = exportFile->Close();
    // The size is asked for after the close and before the buffer is deleted. A size of -1 counts
    // as unknown, not as short, and an aborted export skips the test.
    if (FileSystem::IsNetworkDrive(Archiver::Device()) && NetworkTransfer() && !IsAborting()) {
      long long const size = exportFile->FileSize();
      if (size != -1 && size < static_cast<long long>(dataByteCount)) {
        Printf("destination file incomplete:  %09llx of %09llx written",
               static_cast<unsigned long long>(size),
               static_cast<unsigned long long>(dataByteCount));
        if (status == 0) status = ERR_FILE_WRITE;
        char text[40];
        std::snprintf(text, sizeof text, "%.33s", ErrorText(status));
        for (char* c = text; *c != 0; c++) *c = static_cast<char>(std::toupper(*c));
        Message("FILE NOT SAVED  \n%s", text);
        Printf("FILE NOT SAVED  %s", text);
      }
    }
    delete exportFile;
  }
  exportFile = nullptr;
  exportVolume = nullptr;
  // A cancel, a full medium and a failed close all end here. An incomplete file without an error
  // of its own still returns ERR_FILE_WRITE, so the caller cannot take it for a kept one.
  if (!complete || status != 0) {
    Printf("Export: %s holds %x of %x bytes, not kept", lastFileName.c_str(),
           static_cast<unsigned>(dataByteCount), static_cast<unsigned>(declaredDataLength));
    MediumRemove(exportPartial);
    if (status == 0) status = ERR_FILE_WRITE;
  } else {
    // The correction comes before the rename, so a file whose correction fails never appears under
    // the export name.
    if (PitchChange() != 0) status = PitchCorrect(exportPartial);
    if (status == 0) status = MediumRename(exportPartial, exportFolder, lastFileName.c_str());
    if (status != 0)
      Printf("Export: can't name %s rc %d [%s]", lastFileName.c_str(), status, ErrorText(status));
  }
  // Only a file that has its final name enters the backup song.
  if (status == 0 && BroadcastBackup() && backupSong != nullptr) {
    // The backup song's region of the file kept: all of its audio, from
    // where the file began.
    RegionList* list = backupSong->RegionList(currentTrack);
    if (list == nullptr) {
      list = new (std::nothrow) RegionList(10);
      if (list != nullptr) backupSong->RegionList(currentTrack, list);
    }
    // The region's length is the distance from the file's start to currentPosition, so the file
    // must be closed before currentPosition moves on to the next one.
    auto* region = list == nullptr
                       ? nullptr
                       : new (std::nothrow) Region(
                             fileStartPosition, FileID(flatMapFileID), SampleNumber(0),
                             SampleNumber(currentPosition.Sample() - fileStartPosition.Sample()));
    if (region == nullptr)
      status = ERR_NO_MEMORY;
    else
      list->AddTail(region, 1);
  }
  dataByteCount = 0;
  return status;
}
