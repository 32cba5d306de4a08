// The older tape format: its header and directories, the one-set catalogue
// built from a tape of that kind, and its restore.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXTime.h"
#include "archiver/ArchiverSettings.h"
#include "archiver/ArchiverTask.h"
#include "archiver/OldTape.h"
#include "engine/QD6.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/TextFileStream.h"
#include "file/scsi/SCSI.h"
#include "model/DataSet.h"
#include "model/Project.h"
#include "model/System.h"

using namespace archiver;

// ---- the header ------------------------------------------------------------------------

OldTapeHeader::OldTapeHeader() {
  std::memset(bytes, 0, sizeof bytes);
  PutWord(0, kNewVersion);
  // The name field starts as blanks, not zeros, because Name(text) copies only the characters it
  // is given and leaves the rest of the field as it stands. Byte 24 ends the name.
  std::memset(bytes + 8, ' ', kNameLength);
  bytes[24] = 0;
  std::memset(bytes + 25, ' ', 3);
  // The stamp is stored low byte first, in the order Word() reads, so DateTime() gets the same
  // value back from word 7, bytes 28 to 31.
  unsigned long const now = RTXTime::GetDOSDateTime(nullptr);
  bytes[28] = static_cast<unsigned char>(now);
  bytes[29] = static_cast<unsigned char>(now >> 8);
  bytes[30] = static_cast<unsigned char>(now >> 16);
  bytes[31] = static_cast<unsigned char>(now >> 24);
}

// Words are put together byte by byte, low byte first, so the result depends on neither the host's
// byte order nor alignment: bytes 02 01 00 00 give 258. There is no range check; i must lie within
// 0 to 127 for a 512-byte header.
unsigned long OldTapeHeader::Word(int i) const {
  unsigned char const* p = bytes + 4 * i;
  return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
         (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

void OldTapeHeader::PutWord(int i, unsigned long v) {
  for (int k = 0; k < 4; k++) bytes[4 * i + k] = static_cast<unsigned char>(v >> (8 * k));
}

// At most kNameLength characters are taken, and a null text copies nothing. A shorter name does
// not clear what a longer one left behind it, so set the name once on a fresh header. The checksum
// is stale afterwards until ComputeChecksum() runs.
void OldTapeHeader::Name(char const* text) {
  size_t const n = text != nullptr ? strnlen(text, kNameLength) : 0;
  std::memcpy(bytes + 8, text, n);
  bytes[24] = 0;
}

// The result points into the header's own buffer: the next call overwrites it and it dies with the
// header. Blanks that pad the name on the tape are still in it.
char const* OldTapeHeader::Name() const {
  std::memcpy(name, bytes + 8, kNameLength);
  name[kNameLength] = 0;
  return name;
}

// Word 127 becomes the negative of the sum of words 0 to 126, so that all 128 words add up to zero
// modulo 2^32. If the first 127 add up to 5, the last is FFFFFFFB hex. It has to run after the
// last change and before Backup(), which writes the bytes as they are.
void OldTapeHeader::ComputeChecksum() {
  uint32_t sum = 0;
  for (int i = 0; i < 127; i++) sum += static_cast<uint32_t>(Word(i));
  PutWord(127, static_cast<uint32_t>(0u - sum));
}

bool OldTapeHeader::IsValid() const {
  // The sum must be exactly 32 bits wide, since the test relies on the carry out of bit 31 being
  // dropped; unsigned long may be wider.
  uint32_t sum = 0;
  for (int i = 0; i < 128; i++) sum += static_cast<uint32_t>(Word(i));
  return sum == 0;
}

unsigned long OldTapeHeader::DateTime() const {
  // Time in bytes 28-29, date in 30-31.
  return Word(7);
}

int OldTapeHeader::Backup(int device) const {
  return SCSI::WriteTapeBlocks(static_cast<unsigned>(device), bytes, 1);
}

int OldTapeHeader::Restore(int device) {
  return SCSI::ReadTapeBlocks(static_cast<unsigned>(device), bytes, 1);
}

// ---- a directory -----------------------------------------------------------------------

void OldTapeDirectory::Reset() {
  entries.clear();
  count = 0;
}

// An index outside the current count gives null. The pointer goes stale when Read() or Reset()
// refills the vector, and Compress() may move another entry into its place.
DirEntry const* OldTapeDirectory::Entry(int i) const {
  return i >= 0 && i < count ? &entries[static_cast<size_t>(i)] : nullptr;
}

// A file's size is rounded up to whole clusters of 64 tape blocks. With 32768-byte clusters, 40000
// bytes take two, so 128 blocks; an empty file or a null entry takes none.
unsigned long OldTapeDirectory::BlockCount(DirEntry const* entry) {
  return entry != nullptr ? (entry->Size() + kGroupBytes - 1) / kGroupBytes * 64 : 0;
}

// The offset counts from the first file's data, not from the directory, and adds up the entries
// before i. It holds after Compress() because the entries dropped there are not counted either.
unsigned long OldTapeDirectory::BlockOffset(int i) const {
  unsigned long blocks = 0;
  for (int k = 0; k < i && k < count; k++) blocks += BlockCount(Entry(k));
  return blocks;
}

// The group is the low half of the top byte of the first sound file's hexadecimal name: 0300001A
// gives 3. The name is copied out as exactly 8 characters because the field in the entry need not
// end in a zero. Without a sound file the answer is 0, the same as for group 0.
int OldTapeDirectory::GroupID() const {
  for (int i = 0; i < count; i++) {
    DirEntry const* e = Entry(i);
    if (std::strncmp(e->Ext(), "SND", 3) == 0)
      return static_cast<int>((std::strtoul(std::string(e->Name(), 8).c_str(), nullptr, 16) >> 24) &
                              0x0F);
  }
  return 0;
}

// Live files slide down over the rest in their old order, which must be kept: the data follow on
// the tape in that order, and RestoreOldAudio() pairs them by position alone. The directory's
// entry for itself goes too, as it is a subdirectory. The vector keeps its length; the freed tail
// is zeroed and only count shrinks.
void OldTapeDirectory::Compress() {
  int kept = 0;
  for (int i = 0; i < count; i++) {
    DirEntry const& e = entries[static_cast<size_t>(i)];
    if (e.IsEmpty() || e.IsSubdir() || e.Size() == 0 || !e.IsValid()) continue;
    entries[static_cast<size_t>(kept++)] = e;
  }
  for (int i = kept; i < count; i++) std::memset(entries[static_cast<size_t>(i)].Bytes(), 0, 32);
  count = kept;
}

// A directory is read in groups of 64 blocks. The first one holds the directory's own entry, whose
// size tells how many more groups follow, so it has to be read and checked before the rest. On
// success the tape stands at the first file's data. On failure the object is left empty.
int OldTapeDirectory::Read(int device) {
  Reset();
  int status = 0;
  try {
    entries.assign(kGroupEntries, DirEntry());
  } catch (std::bad_alloc const&) {
    return ERR_NO_MEMORY;
  }
  count = kGroupEntries;
  unsigned const id = static_cast<unsigned>(device);
  std::string first(kGroupBytes, '\0');
  status = SCSI::ReadTapeBlocks(id, first.data(), 64);
  if (status == 0) {
    for (int i = 0; i < kGroupEntries; i++)
      std::memcpy(entries[static_cast<size_t>(i)].Bytes(), first.data() + 32 * i, 32);
    DirEntry const& self = entries[0];
    unsigned long const size = self.Size();
    // The first entry must describe the directory itself, with a size of whole groups, or the
    // block read is no directory. The loop below relies on this when it divides the size into
    // groups and entries.
    if (self.IsEmpty() || !self.IsSubdir() || size == 0 || size % kGroupBytes != 0) {
      status = ERR_DIR_NOT_FOUND;
    } else if (size > kGroupBytes) {
      try {
        entries.resize(size / 32);
      } catch (std::bad_alloc const&) {
        Reset();
        status = ERR_NO_MEMORY;
      }
      count = static_cast<int>(size / 32);
      std::string group(kGroupBytes, '\0');
      // Counting starts at 1 because group 0 is already in place. With 1024 entries to a group, a
      // 65536-byte directory has 2048 entries and this reads one more group into entries 1024 to
      // 2047.
      for (unsigned long g = 1; status == 0 && g < size / kGroupBytes; g++) {
        status = SCSI::ReadTapeBlocks(id, group.data(), 64);
        for (int i = 0; status == 0 && i < kGroupEntries; i++)
          std::memcpy(entries[g * kGroupEntries + static_cast<size_t>(i)].Bytes(),
                      group.data() + 32 * i, 32);
      }
    }
  }
  if (status != 0) {
    // The end of the tape is how a caller learns that there are no more directories, so it is
    // returned without a log line.
    if (status != ERR_END_OF_FILE) Printf("OldTapeDir::Read() [%s]", ErrorText(status));
    Reset();
    return status;
  }
  Compress();
  return 0;
}

// ---- the archiver's side -----------------------------------------------------------------

bool ArchiverTask::IsOldTapeBlock(unsigned char const* block) {
  // The block must hold at least 512 bytes. They are copied into a header of its own so that the
  // checksum and the fields can be read there.
  OldTapeHeader header;
  std::memcpy(header.Buffer(), block, 512);
  if (!header.IsValid()) return false;
  // What the header says is kept in the task, because ReadOldCatalog() and RestoreOldAudio() work
  // from these fields after the local header is gone. They are filled even for the alpha format,
  // which is then refused below.
  oldHeaderVersion = header.Version();
  oldHeaderName = header.Name();
  oldHeaderDateTime = header.DateTime();
  oldHeaderBlocks = header.BlockCount();
  if (header.IsAlpha()) {
    Printf("AMAZINGLY OLD FORMAT TAPE v%03xH [ClusterCount %08xH]",
           static_cast<unsigned>(header.Version()), static_cast<unsigned>(header.ClusterCount()));
    return false;
  }
  Printf("OLD FORMAT TAPE v%03xH [ClusterCount %08xH]", static_cast<unsigned>(header.Version()),
         static_cast<unsigned>(header.ClusterCount()));
  return true;
}

int ArchiverTask::ReadOldCatalog() {
  FileVolume* const save = SaveVolume();
  if (save != nullptr) save->RemoveFile("\\RESTORE\\*.*");
  dataEnd = 0;
  catalogStart = 0;
  // Versions above 255 carry a directory with the system's text files ahead of the audio, and the
  // project list comes from its SYSTEM.TXT. For lower versions nothing is read here and project 1
  // of a new System stands in for the list.
  bool const bareBones = oldHeaderVersion > 255;
  if (bareBones) {
    Directory* restore = nullptr;
    DirMatch m;
    if (save != nullptr && save->InitFindFirst(&m, "\\RESTORE\\*.*", 0) == 0) restore = m.Dir();
    int const status =
        restore != nullptr ? restore->Restore(Archiver::Device(), nullptr) : ERR_DIR_NOT_FOUND;
    if (status != 0) {
      ErrorCode(status);
      Message("CANT RESTORE OLD\nFORMAT TAPE");
      CheckSense(status);
      Eject(0);
      return status;
    }
  }
  // The set belongs to this method until catalog.AddSet() receives it, so each error return before
  // that deletes it. The System is only a source to copy from and goes by itself.
  auto* set = new (std::nothrow)::DataSet;
  if (set == nullptr) {
    Printf("No catalog DATASET memory");
    ErrorCode(ERR_NO_MEMORY);
    Eject(0);
    return ERR_NO_MEMORY;
  }
  std::unique_ptr<System> system(new (std::nothrow) System);
  if (system == nullptr) {
    delete set;
    Printf("No catalog SYSTEM memory");
    Message("OUT OF MEMORY");
    ErrorCode(ERR_NO_MEMORY);
    Eject(0);
    return ERR_NO_MEMORY;
  }
  if (bareBones) {
    TextFileStream stream(save, "\\RESTORE\\SYSTEM.TXT", System::kVersion, 0);
    int status = stream.Open();
    if (status == 0) status = system->Import(&stream);
    // Running into the end of the text is the normal way for the import to finish. The stream is
    // closed whatever happened, and its own error counts only if nothing failed earlier.
    if (status == ERR_END_OF_FILE) status = 0;
    int const closed = stream.Close();
    if (status == 0) status = closed;
    if (status != 0) {
      delete set;
      Printf("Error reading SYSTEM [%s]", ErrorText(status));
      Message("CAN'T READ FILE\n%.16s", "SYSTEM.TXT");
      ErrorCode(status);
      CheckSense(status);
      Eject(0);
      return status;
    }
  } else {
    system->Projects()->GetProject(1)->Timestamp();
  }
  set->StartTape(0);
  set->StartBlock(0);
  set->BackupTime(oldHeaderDateTime);
  set->BlockCount(oldHeaderBlocks);
  set->Name(oldHeaderName.c_str());
  // Defined projects are packed into slots from 1 upwards, and each keeps its former number
  // through OldIndex. Projects 3 and 7 become 1 and 2, and RestoreOldAudio() later uses NewIndex()
  // to rename their files to match.
  int slot = 1;
  for (int j = 1; j <= 999; j++) {
    Project const* p = system->Projects()->GetProject(j);
    if (p == nullptr || !p->IsDefined()) continue;
    Project* copy = set->Projects()->GetProject(slot++);
    if (copy == nullptr) break;
    *copy = *p;
    copy->OldIndex(j);
  }
  catalog.AddSet(set, -1, "");
  // The free space is tested only when restoreSelection is 0. If it falls short, the set is
  // already in the catalogue and stays there.
  if (restoreSelection != 0 || IsSpaceAvailable(oldHeaderBlocks)) {
    State(kConfirming);
    return 0;
  }
  Printf("Not enough space");
  Message("NOT ENOUGH SPACE");
  Eject(0);
  return ERR_DISK_FULL;
}

bool ArchiverTask::IsSpaceAvailable(unsigned long blocks) const {
  FileVolume* const save = SaveVolume();
  if (save == nullptr) return false;
  // Free bytes are cut down to whole 512-byte blocks, so a part of a block at the end does not
  // count as room. The comparison is signed.
  return save->FreeBytes() / 512 >= static_cast<long long>(blocks);
}

// Each of the eight groups is checked against the catalogue's selected blocks. The group number
// and the shortfall describe the first group that lacks room, while absentGroups collects a bit
// for every group without a volume. Any of the three pointers may be null.
bool ArchiverTask::IsSpaceAvailable(int* group, unsigned long* missingBlocks,
                                    unsigned long* absentGroups) const {
  bool room = true;
  if (group != nullptr) *group = -1;
  if (missingBlocks != nullptr) *missingBlocks = 0;
  if (absentGroups != nullptr) *absentGroups = 0;
  for (int g = 0; g < 8; g++) {
    unsigned long const wanted = catalog.SelectedGroupCount(g);
    if (wanted == 0) continue;
    FileVolume* volume = nullptr;
    if (theQD6 != nullptr) {
      int const disk = theQD6->GroupFirstVolume(g);
      volume = disk >= 0 ? theQD6->Volume(disk) : nullptr;
    }
    // Without an engine of groups the save volume takes everything.
    if (volume == nullptr && (theQD6 == nullptr || g == 0)) volume = SaveVolume();
    long long const free = volume != nullptr ? volume->FreeBytes() / 512 : 0;
    if (volume != nullptr && free >= static_cast<long long>(wanted)) continue;
    if (room) {
      if (group != nullptr) *group = g;
      // A group that wants 1000 blocks on a volume with 400 free is reported as 600 short.
      if (missingBlocks != nullptr)
        *missingBlocks = wanted - static_cast<unsigned long>(free > 0 ? free : 0);
    }
    room = false;
    if (volume == nullptr && absentGroups != nullptr) *absentGroups |= 1ul << g;
  }
  return room;
}

int ArchiverTask::RestoreOldAudio() {
  ::DataSet* const set = catalog.DataSet(0);
  if (set == nullptr) return ERR_FILE_NOT_FOUND;
  dataSetNumber = 0;
  Printf("Restoring OLD '%s' COUNT=%08xH", set->Name(), static_cast<unsigned>(set->BlockCount()));
  TheRestoreMap()->Reset();
  trackMap.Reset();
  reporter.Reset();
  // The counters are unsigned, so the difference is taken only when it is positive; otherwise it
  // would wrap to a huge total.
  reporter.TotalBlocks(set->BlockCount() > blocksDone ? set->BlockCount() - blocksDone : 0);
  State(kRestoringFiles);
  unsigned const id = static_cast<unsigned>(Archiver::Device());
  bool const beta = oldHeaderVersion == 1;
  OldTapeDirectory directory;
  int status = 0;
  // One pass takes one directory and the files behind it. The end of the tape at a directory's
  // place ends the restore normally, whereas the same status inside a file is an error.
  for (int d = 0; !Stopping() && status == 0; d++) {
    status = directory.Read(Archiver::Device());
    if (status == ERR_END_OF_FILE) {
      status = 0;
      break;
    }
    if (status != 0) {
      Message("ERR READING TAPE\nDIRECTORY");
      ErrorCode(status);
      CheckSense(status);
      Eject(0);
      return status;
    }
    for (int i = 0; i < directory.EntryCount() && status == 0 && !Stopping(); i++) {
      DirEntry const* e = directory.Entry(i);
      unsigned char partition = 0;
      unsigned long before = 0;
      // The place is noted before the file is touched, so that the end of its clusters can be
      // worked out afterwards, however much of it gets read.
      SCSI::GetTapePosition(id, &partition, &before);
      char name[16] = {};
      e->MakeFilename(name);
      std::string file = name;
      if (file.find(".SND") != std::string::npos) {
        unsigned long ident = std::strtoul(file.c_str(), nullptr, 16);
        // On version 1 tapes the group comes from the directory's place on the tape, not from the
        // file name. In the third directory, d is 2 and 0100002A becomes 0200002a.
        if (beta) {
          ident = (ident & ~0x0F000000UL) | (static_cast<unsigned long>(d & 0x0F) << 24);
          file = Format("%08lx.SND", ident);
        }
        status = RestoreAudioFile(set, file.c_str(), e->Size(), 0, false);
      } else {
        std::string stored = file == "PLAYLIST.TXT" ? "PROJ01.TXT" : file;
        // Whole clusters are read and the buffer is then cut to the file's size, so the padding
        // never reaches the disk.
        std::string bytes(OldTapeDirectory::BlockCount(e) * 512, '\0');
        status = SCSI::ReadTapeBlocks(id, bytes.data(), bytes.size() / 512);
        if (status == 0) {
          bytes.resize(e->Size());
          status = WriteFile(SaveVolume(), ("\\RESTORE\\" + stored).c_str(), bytes);
          if (status == 0) RestoredDataFlag(1);
          // The project's files are the ones the restore brings back.
          if (status == 0 && file == "PLAYLIST.TXT" && set->Config()->LinearMapFlag() == 0)
            status = ListProjectFiles(stored.c_str());
        }
        if (status != 0) {
          Printf("Can't restore %s to RESTORE\\%s [%s]", file.c_str(), stored.c_str(),
                 ErrorText(status));
          Message("ERR RESTORE FILE\n%.16s", file.c_str());
          CheckSense(status);
          ErrorCode(status);
          Eject(0);
          return status;
        }
      }
      // Every file takes whole 32768-byte clusters on the tape, whatever
      // the restore read of it.
      unsigned long after = 0;
      if (status == 0 && SCSI::GetTapePosition(id, &partition, &after) == 0) {
        // A 40000-byte sound file fills 128 blocks, but 79 hold its data, so 49 are left to skip.
        // A file that was not wanted was passed over by its data blocks and needs the same step.
        // Without it the next file would be read from the padding.
        long const rest =
            static_cast<long>(before + OldTapeDirectory::BlockCount(e)) - static_cast<long>(after);
        if (rest != 0) status = SCSI::SkipBlocks(id, static_cast<int>(rest));
      }
    }
  }
  if (status != 0) return status;
  // The project files are numbered for the set.
  FileVolume* const save = SaveVolume();
  // Targets end in .TMP while the loop looks for .TXT, so a renumbered file is never taken for a
  // source and cannot overwrite a project still waiting: 2 can become 1 while 1 becomes 2.
  for (int n = 1; save != nullptr && n <= 999; n++) {
    std::string const path = Format("\\RESTORE\\PROJ%02d.TXT", n);
    if (save->FindFile(path.c_str(), 0) == nullptr) continue;
    int const m = set->NewIndex(n);
    if (m == 0) {
      Printf("RestoreOld:: Unknown proj=%02d [NOT IN SET]", n);
      continue;
    }
    std::string const to = Format("\\RESTORE\\PROJ%02d.TMP", m);
    Printf("RestoreOld:: \\RESTORE\\PROJ%02d.TXT -> \\RESTORE\\PROJ%02d.TMP", n, m);
    std::string bytes;
    // The source goes only after the copy has been both read and written; after an error the .TXT
    // stays.
    if (ReadFile(save, path.c_str(), &bytes) == 0 && WriteFile(save, to.c_str(), bytes) == 0)
      save->RemoveFile(path.c_str());
  }
  set->SelectedFlag(0);
  if (!IsAborting()) State(kSet);
  return 0;
}
