// The boot area of a FAT drive: the master boot record and the boot sector.
#include "file/filelib/audio/BootSector.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/audio/LittleEndian.h"
#include "platform/support/FoldedText.h"

namespace {

// Reads one sector per call into consecutive slots of out, which must have room for count *
// sectorSize bytes. The first failing sector ends the loop and its status is returned, so out may
// then be partly filled. A count of 0 returns 0 without reading.
int ReadSectorsOf(int id, unsigned long first, unsigned short sectorSize, unsigned count,
                  unsigned char* out) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  for (unsigned i = 0; i < count; ++i) {
    int const status = theFileSystem->ReadSector(id, out + static_cast<size_t>(i) * sectorSize,
                                                 first + i, 0, 0, 0, sectorSize);
    if (status != 0) return status;
  }
  return 0;
}

// ---- built-in boot code ----------------------------------------------------------------------
// Plain PC loaders: each prints a message through the BIOS and halts. The
// code starts at `at` and is loaded at 0x7C00.

constexpr char kNoSystem[] = "Non-system disk\r\n";

// Lays down 32 bytes of code and, right behind them, the text with its terminator, 50 bytes in all
// from `at`. The caller's buffer must have that much room.
void PutMessageLoader(unsigned char* image, int at) {
  // The run-time address of the text: load address, plus the loader's offset, plus the 32 code
  // bytes before it. For the loader at 62 this is 0x7C00 + 94 = 0x7C5E.
  unsigned const msg = 0x7C00u + static_cast<unsigned>(at) + 32u;
  unsigned char const code[] = {
      0xFA,  // cli
      0x31,
      0xC0,  // xor ax,ax
      0x8E,
      0xD8,  // mov ds,ax
      0x8E,
      0xD0,  // mov ss,ax
      0xBC,
      0x00,
      0x7C,  // mov sp,0x7C00
      0xFB,  // sti
      0xBE,
      static_cast<unsigned char>(msg),
      static_cast<unsigned char>(msg >> 8),  // mov si,msg
      0xFC,                                  // cld
      0xAC,                                  // next: lodsb
      0x84,
      0xC0,  // test al,al
      0x74,
      0x09,  // jz hang
      0xB4,
      0x0E,  // mov ah,0x0E
      0xBB,
      0x07,
      0x00,  // mov bx,7
      0xCD,
      0x10,  // int 0x10
      0xEB,
      0xF2,  // jmp next
      0xF4,  // hang: hlt
      0xEB,
      0xFD,  // jmp hang
  };
  // The message address above and the copy below both count on exactly 32 code bytes, so a changed
  // instruction must keep the length or change all three places.
  static_assert(sizeof code == 32);
  std::memcpy(image + at, code, sizeof code);
  // The terminator is copied too, because the print loop stops at the zero byte.
  std::memcpy(image + at + 32, kNoSystem, sizeof kNoSystem);
}

// The three loader images, zero-filled first so that the fields between jump and code start out
// empty. Create and the Partition constructor copy from them.
struct BootCode {
  unsigned char part[Partition::kCodeSize] = {};
  unsigned char boot16[512] = {};
  unsigned char boot32[1536] = {};

  BootCode() {
    PutMessageLoader(part, 0);

    // A short jump over the volume's fields: it lands at 2 + 0x3C = 62, where the loader is put.
    // That is also 3 + DataSize() of the 16-bit generation, so the three numbers must change
    // together.
    boot16[0] = 0xEB;
    boot16[1] = 0x3C;
    boot16[2] = 0x90;
    PutMessageLoader(boot16, 62);
    boot16[510] = 0x55;
    boot16[511] = 0xAA;

    // The same jump for the larger field area: 2 + 0x58 = 90, equal to 3 + DataSize() of the
    // 32-bit generation.
    boot32[0] = 0xEB;
    boot32[1] = 0x58;
    boot32[2] = 0x90;
    PutMessageLoader(boot32, 90);
    // Second sector: the free-space (file-system information) sector.
    unsigned char* fs = boot32 + 512;
    little_endian::Put32(fs + 0, 0x41615252);
    little_endian::Put32(fs + 484, 0x61417272);
    // All ones in both count fields is the FAT32 convention for "not known", so a new volume
    // claims no counts until UpdateFreeSpace writes them.
    little_endian::Put32(fs + 488, 0xFFFFFFFF);
    little_endian::Put32(fs + 492, 0xFFFFFFFF);
    little_endian::Put32(fs + 508, 0xAA550000);
    // Each 512-byte block ends in 55 AA. In the second block this repeats the top bytes of the end
    // signature, which little-endian order already put at 510 and 511.
    for (int s = 0; s < 3; ++s) {
      boot32[512 * s + 510] = 0x55;
      boot32[512 * s + 511] = 0xAA;
    }
  }
};

// The images are built on the first call and then shared read-only by later callers.
BootCode const& Code() {
  static BootCode const code;
  return code;
}

// The table versions by number: the name the boot sector shows, the most
// clusters the version addresses, and a table entry's size in half bytes.
struct FatVersionForm {
  char const* name;
  unsigned long long limit;
  // Counted in half bytes because a FAT12 entry takes one and a half bytes, which is 3 here.
  unsigned halfBytes;
};
// The position in the table is the version number used by FATVersion and SetFATVersion, so the
// order must not change.
constexpr FatVersionForm kFatVersions[] = {
    {"FAT12", 4078, 3}, {"FAT16", 65518, 4}, {"FAT20", 0xFFFEE, 5}, {"FAT32", 0xFFFFFEE, 8}};
constexpr int kFatVersionCount = static_cast<int>(sizeof kFatVersions / sizeof kFatVersions[0]);

// Looks at all three signatures and leaves the counts unchecked. The pointer must reach 512
// readable bytes.
bool IsFreeSpaceRecord(unsigned char const* s) {
  return little_endian::Get32(s) == 0x41615252 && little_endian::Get32(s + 484) == 0x61417272 &&
         little_endian::Get32(s + 508) == 0xAA550000;
}

}  // namespace

// ---- PartitionEntry ----------------------------------------------------------------------------

unsigned long PartitionEntry::BeginRelSect() const { return little_endian::Get32(e + 8); }
void PartitionEntry::BeginRelSect(unsigned long v) { little_endian::Put32(e + 8, v); }
unsigned long PartitionEntry::TotalSects() const { return little_endian::Get32(e + 12); }
void PartitionEntry::TotalSects(unsigned long v) { little_endian::Put32(e + 12, v); }

// An unused entry (type 0) is not valid by this test, so callers that accept empty slots must look
// at the type first.
bool PartitionEntry::IsValid() const {
  unsigned char const type = SysType();
  bool const fat = type == 1 || type == 4 || type == 6 || type == 11 || type == 12;
  return (BootFlag() == 0 || BootFlag() == 0x80) && fat;
}

// Leaves type 0, so a cleared entry no longer counts for GetValidEntry or Bias.
void PartitionEntry::Clear() { std::memset(e, 0, 16); }

// ---- Partition ---------------------------------------------------------------------------------

Partition::Partition(int id, unsigned short size)
    : volumeID(id),
      sectorSize(size < BootSector::kSize ? BootSector::kSize : size),
      data(sectorSize, 0) {
  // Only the code area is filled. The table stays zero, so a new partition sector has no valid
  // entry and a bias of 0.
  UpdateCode(Code().part);
}

// Takes kCodeSize bytes from code, which ends just before the OEM name at 435, the table type at
// 445 and the table at 446. Null changes nothing.
void Partition::UpdateCode(unsigned char const* code) {
  if (code != nullptr) std::memcpy(data.data(), code, kCodeSize);
}

// Replaces the whole buffer, built-in code included, before the table is checked. After
// ERR_INVALID_PARTITION the rejected bytes are therefore still in the buffer.
int Partition::Read() {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  int const status = theFileSystem->ReadSector(volumeID, data.data(), 0, 0, 0, 0, sectorSize);
  if (status != 0) return status;
  int active = 0, valid = 0;
  for (int n = 0; n < 4; ++n) {
    PartitionEntry entry = Table(n);
    unsigned char const type = entry.SysType();
    if (type != 0 && !entry.IsValid()) return ERR_INVALID_PARTITION;
    // Entries of type 0 skipped the validity test above, so their boot flag is checked here.
    if (entry.BootFlag() != 0 && entry.BootFlag() != 0x80) return ERR_INVALID_PARTITION;
    if (entry.BootFlag() == 0x80) ++active;
    if (entry.IsValid()) ++valid;
  }
  // No active entry is acceptable, but there must be exactly one FAT entry: a single type 12 entry
  // with flag 0 passes, two FAT entries fail.
  if (active > 1 || valid != 1) return ERR_INVALID_PARTITION;
  return 0;
}

int Partition::Write() const {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  return theFileSystem->WriteSector(volumeID, data.data(), 0, 0, 0, 0, sectorSize);
}

int Partition::GetValidEntry(int n) const {
  for (int i = 0; i < 4; ++i) {
    // The view type takes a writable pointer; the cast is for that alone, as the entry is just
    // read here.
    PartitionEntry entry(const_cast<unsigned char*>(data.data()) + kTableOffset + 16 * i);
    // n counts down at each valid entry passed. With valid entries in slots 0 and 2, n = 1 drops
    // to 0 at slot 0 and slot 2 is returned.
    if (entry.IsValid() && n-- == 0) return i;
  }
  return -1;
}

// A result of 0 can mean no valid entry as well as an entry starting at sector 0; FirstSector
// treats both alike.
unsigned long Partition::Bias() const {
  int const first = GetValidEntry(0);
  if (first < 0) return 0;
  return little_endian::Get32(data.data() + kTableOffset + 16 * first + 8);
}

void Partition::Bias(unsigned long sectors) {
  int const first = GetValidEntry(0);
  if (first >= 0) Table(first).BeginRelSect(sectors);
}

// The result points into the object and is overwritten by the next call.
char const* Partition::OEMName() const {
  oem[0] = 0;
  if (!IsExtTable()) return oem;
  std::memcpy(oem, data.data() + 435, 8);
  oem[8] = 0;
  return oem;
}

void Partition::OEMName(char const* name) {
  if (IsExtTable()) FileSystem::TextCopy(reinterpret_cast<char*>(data.data() + 435), name, 8);
}

// Low byte first, so 0xAA55 is stored as 55 AA, the form IsValidPartition reads back.
void Partition::BootID(unsigned short id) {
  data[510] = static_cast<unsigned char>(id);
  data[511] = static_cast<unsigned char>(id >> 8);
}

// ---- BootSector
// ----------------------------------------------------------------------------------

BootSector::BootSector(int id, unsigned short size, Partition* partition, int extendedAt)
    : part(partition),
      volumeID(id),
      sectorSize(size < kSize ? kSize : size),
      data(sectorSize, 0),
      extended(extendedAt) {}

// The object owns its partition sector from construction on, so code that built one must not
// delete the partition separately.
BootSector::~BootSector() { delete part; }

BootSector16::BootSector16(int id, unsigned short size, Partition* partition)
    : BootSector(id, size, partition, 36) {}

BootSector32::BootSector32(int id, unsigned short size, Partition* partition)
    : BootSector(id, size, partition, 64) {}

// The limits themselves belong to the smaller version: 20740 sectors give 0 and 20741 give 1,
// while 0x400000 still gives 1. Version 2 is not chosen here.
int BootSector::DesiredFATVersion(unsigned long totalSectors) {
  if (totalSectors > 0x400000) return 3;
  if (totalSectors > 20740) return 1;
  return 0;
}

// The caller owns the result. Of the volume's fields just the sector size, the reserved count and,
// for FAT32, the two special sector numbers are set; the rest of the geometry is still zero, so
// IsValid fails until it is filled in.
BootSector* BootSector::Create(int id, int fatVersion, unsigned short bytesPerSector) {
  auto* partition = new (std::nothrow) Partition(id, bytesPerSector);
  if (partition == nullptr) return nullptr;
  BootSector* boot = nullptr;
  if (fatVersion == 3)
    boot = new (std::nothrow) BootSector32(id, bytesPerSector, partition);
  else
    boot = new (std::nothrow) BootSector16(id, bytesPerSector, partition);
  if (boot == nullptr) {
    // No boot object has taken ownership yet, so the partition has to be released here.
    delete partition;
    return nullptr;
  }
  // Code sectors: the loader image, cut into sectors of the drive's size.
  unsigned char const* image = fatVersion == 3 ? Code().boot32 : Code().boot16;
  unsigned const imageSize = fatVersion == 3 ? 1536u : 512u;
  // Taken from the object rather than from the argument, because the constructor raises sizes
  // below 512.
  unsigned const ss = boot->sectorSize;
  // Rounded up: the 1536-byte image makes 3 sectors of 512 bytes, 2 of 1024, or 1 of 2048.
  unsigned const sectors = (imageSize + ss - 1) / ss;
  // The buffer starts with one sector, so it has to grow before the longer image is copied.
  boot->Grow(sectors);
  std::memcpy(boot->data.data(), image, imageSize);
  // Set after the copy, since the image carries zeros in these fields and would overwrite them.
  boot->BytesPerSector(static_cast<unsigned short>(ss));
  boot->ReservedSectors(sectors);
  if (fatVersion == 3) {
    unsigned freeSpace = 0xFFFF;
    // The record can be used only where it starts on a sector of its own. With 512-byte sectors it
    // is found at s = 1. With 1024, sector 1 holds the image's third block, and with 2048 there is
    // no second sector, so both keep 0xFFFF.
    for (unsigned s = 1; s < sectors; ++s) {
      if (static_cast<size_t>(s) * ss + 512 <= imageSize && IsFreeSpaceRecord(image + s * ss)) {
        freeSpace = s;
        break;
      }
    }
    boot->FreeSpaceSector(freeSpace);
    boot->BackupBootSector(0xFFFF);
  }
  return boot;
}

// On success the caller owns *out. The partition type picks the generation before the boot sector
// is read, because the two keep their fields at different offsets.
int BootSector::Read(int id, BootSector** out, unsigned short sectorSize) {
  if (out == nullptr) return ERR_NO_MEMORY;
  *out = nullptr;
  if (sectorSize < kSize) sectorSize = kSize;
  auto* partition = new (std::nothrow) Partition(id, sectorSize);
  if (partition == nullptr) return ERR_NO_MEMORY;
  bool fat32 = false;
  bool withPartition = true;
  if (!FileSystem::IsFloppy(id)) {
    int const status = partition->Read();
    if (status == 0) {
      int const entry = partition->GetValidEntry(0);
      if (entry < 0) {
        delete partition;
        return ERR_INVALID_PARTITION;
      }
      unsigned char const type = partition->Table(entry).SysType();
      fat32 = type == 11 || type == 12;
    } else if (theFileSystem != nullptr &&
               (theFileSystem->IsDVD_RAM(id) || theFileSystem->IsBD_RE(id))) {
      // Rewritable discs carry FAT32 without a partition sector.
      fat32 = true;
      withPartition = false;
      // The failed partition read left its bytes in the buffer. Something in them that looked like
      // a valid entry would give FirstSector a false bias.
      for (int n = 0; n < 4; ++n) partition->Table(n).Clear();
    } else {
      delete partition;
      return status;
    }
  }
  BootSector* boot =
      fat32 ? static_cast<BootSector*>(new (std::nothrow) BootSector32(id, sectorSize, partition))
            : new (std::nothrow) BootSector16(id, sectorSize, partition);
  if (boot == nullptr) {
    delete partition;
    return ERR_NO_MEMORY;
  }
  int status = boot->Read(withPartition);
  // With neither a usable partition table nor a readable boot sector at sector 0, the medium is
  // reported as having an invalid partition, whatever the second read returned.
  if (status != 0 && !withPartition) status = ERR_INVALID_PARTITION;
  if (status != 0) {
    // Releases the partition too, which belongs to the boot object by now.
    delete boot;
    return status;
  }
  *out = boot;
  return 0;
}

// Works in two steps, because the number of reserved sectors to read is known only once the first
// sector is in the buffer.
int BootSector::Read(bool withPartition) {
  unsigned long first = 0;
  if (withPartition) {
    if (FileSystem::IsFloppy(volumeID) || part->GetValidEntry(0) < 0) return ERR_INVALID_PARTITION;
    first = part->Bias();
  }
  int status = ReadSectorsOf(volumeID, first, sectorSize, 1, data.data());
  if (status != 0) return status;
  // Remembered for volumes without a partition entry, where FirstSector has no bias to go by.
  firstSector = first;
  // A mismatch is noted but does not return yet, so the log line and the OEM name below are still
  // handled. The reserved count is not tested after a mismatch.
  if (BytesPerSector() != sectorSize) {
    Printf("BootSector::Read(): BytesPerSector() = %04xH\n", BytesPerSector());
    status = ERR_SECTOR_SIZE;
  }
  // Logged without failing: the layout works with FATCount(), which is fixed at 2, and not with
  // this byte.
  if (TrueFATCount() != 2) Printf("BootSector::Read(): TrueFATCount() = %02xH\n", TrueFATCount());
  if (status == 0 && (ReservedSectors() == 0 || ReservedSectors() > 511)) {
    Printf("BootSector::Read(): ReservedSectors() = %04xH\n", ReservedSectors());
    status = ERR_SECTOR_SIZE;
  }
  char const* oem = OEMName();
  // Two digits after the prefix give the raw clusters per metacluster: '0' and '8' make 8, '1' and
  // '6' make 16. A character that is no digit adds 0. With another OEM name metaClusters keeps its
  // value.
  if (std::strncmp(oem, "ZOVIDO", 6) == 0) {
    int const count = (oem[6] >= '0' && oem[6] <= '9' ? (oem[6] - '0') * 10 : 0) +
                      (oem[7] >= '0' && oem[7] <= '9' ? oem[7] - '0' : 0);
    // No digits would map every cluster onto the first one.
    metaClusters = count > 0 ? static_cast<unsigned>(count) : 1;
  }
  if (status != 0) return status;
  // The rest of the reserved area (the free-space sector among it).
  unsigned const reserved = ReservedSectors();
  if (reserved > 1) {
    Grow(reserved);
    // Grow has no return value; an unchanged sector count is the sign that memory ran out.
    if (sectorCount < reserved) return ERR_NO_MEMORY;
    status = ReadSectorsOf(volumeID, first + 1, sectorSize, reserved - 1, data.data() + sectorSize);
  }
  return status;
}

bool BootSector::IsValid() const {
  // The 32-bit value spans bytes 508 to 511, so the two bytes before 55 AA must be zero as well.
  if (BootID() != 0xAA550000 || BytesPerSector() != sectorSize) return false;
  // SectorsPerFAT is virtual and reads the field of the object's own generation, so a sector held
  // in the wrong class is likely to fail here or in the derived check.
  if (TrueFATCount() == 0 || SectorsPerFAT() == 0 || ReservedSectors() == 0 || TotalSectors() == 0)
    return false;
  // Tables and root region that reach past the volume leave no data area.
  return TotalDataSectors() >= SectorsPerCluster();
}

bool BootSector16::IsValid() const {
  if (!BootSector::IsValid()) return false;
  if (RootDirSectors() == 0) {
    Printf("BootSector16 not valid! RootDirSectors=0\n");
    return false;
  }
  return true;
}

bool BootSector32::IsValid() const {
  if (!BootSector::IsValid()) return false;
  unsigned const fs = FreeSpaceSector();
  if (fs != 0xFFFF) {
    // Sector 0 is the boot sector itself. The number is held against the reserved count and also
    // against the buffered sectors, because the record is read from the buffer next.
    if (fs == 0 || fs >= ReservedSectors() || fs >= sectorCount) {
      Printf("BootSector32 not valid! FreeSpaceSector=%04xH >= ReservedSectors=%04xH\n", fs,
             ReservedSectors());
      return false;
    }
    unsigned char const* s = data.data() + static_cast<size_t>(fs) * sectorSize;
    if (!IsFreeSpaceRecord(s)) {
      if (FILESYS_DebugFlag)
        Printf(
            "FreeSpace invalid! sizeof( FreeSpace )=%03xH extBootSig=%08xH fsStartSig=%08xH "
            "fsEndSig=%08xH\n",
            512, static_cast<unsigned>(little_endian::Get32(s + 484)),
            static_cast<unsigned>(little_endian::Get32(s)),
            static_cast<unsigned>(little_endian::Get32(s + 508)));
      return false;
    }
  }
  // Only the number is checked, not the sector it points to: with 3 reserved sectors, 1 and 2 pass
  // and 6 fails.
  unsigned const backup = BackupBootSector();
  if (backup != 0xFFFF && (backup == 0 || backup >= ReservedSectors())) {
    Printf("BootSector32 not valid! BackupBootSector=%04xH >= ReservedSectors=%04xH\n", backup,
           ReservedSectors());
    return false;
  }
  return true;
}

// Clears bytes 3 to 61 in the 16-bit generation and 3 to 89 in the 32-bit one; jump and loader
// stay. Bytes per sector and the reserved count are lost too and must be set again before any
// geometry call.
void BootSector::Reset() {
  std::memset(data.data() + 3, 0, static_cast<size_t>(DataSize()));
  BootID(0xAA550000);
  // Lies inside the cleared range, so it has to come after the memset.
  ExtBootID(0x29);
}

// Keeps the low 16 bits; higher ones are dropped without notice.
void BootSector::Le16(int at, unsigned v) {
  data[at] = static_cast<unsigned char>(v);
  data[at + 1] = static_cast<unsigned char>(v >> 8);
}

unsigned long BootSector::Le32(int at) const { return little_endian::Get32(data.data() + at); }
void BootSector::Le32(int at, unsigned long v) { little_endian::Put32(data.data() + at, v); }

void BootSector::Text(int at, int width, char const* text) {
  FileSystem::TextCopy(reinterpret_cast<char*>(data.data() + at), text, width);
}

// out needs width + 1 bytes. Blanks and zeros are stripped from the end, so "FAT16   " comes back
// as "FAT16" and an all-blank field as an empty text.
char const* BootSector::Text(int at, int width, char* out) const {
  std::memcpy(out, data.data() + at, static_cast<size_t>(width));
  out[width] = 0;
  for (int i = width - 1; i >= 0 && (out[i] == ' ' || out[i] == 0); --i) out[i] = 0;
  return out;
}

// Unlike the other text fields this one keeps its trailing blanks. The buffer belongs to the
// object and is rewritten by each call.
char const* BootSector::OEMName() const {
  std::memcpy(oemName, data.data() + 3, 8);
  oemName[8] = 0;
  return oemName;
}

void BootSector::OEMName(char const* name) { Text(3, 8, name); }

char const* BootSector::VolumeLabel() const {
  textBuffer[0] = 0;
  return ExtBootID() == 0x29 ? Text(extended + 7, 11, textBuffer) : textBuffer;
}

// Bytes 17 and 18 hold a count of 32-byte entries. With 512-byte sectors 16 fit in one, so 512
// entries are 32 sectors; a partly used last sector is not counted.
unsigned long BootSector16::RootDirSectors() const {
  unsigned const perSector = BytesPerSector() / 32u;
  return perSector == 0 ? 0 : Le16(17) / perSector;
}

// The stored value depends on the sector size, so BytesPerSector must be set first.
void BootSector16::RootDirSectors(unsigned long sectors) {
  Le16(17, static_cast<unsigned>(sectors * (BytesPerSector() / 32u)));
}

// Rounds up to whole sectors: 100 entries at 16 per sector take 7 sectors, which reads back as 112
// entries. In the 32-bit generation the call below has no effect.
void BootSector::RootDirEntries(unsigned long entries) {
  unsigned long const perSector = BytesPerSector() / 32u;
  if (perSector == 0) return;
  RootDirSectors((entries + perSector - 1) / perSector);
}

// Without the extended signature the field is taken as 16 bits wide, and the two bytes after it
// are ignored.
unsigned long BootSector::HiddenSectors() const {
  return ExtBootID() == 0x29 ? Le32(28) : Le16(28);
}

unsigned long BootSector::TotalSectors() const {
  unsigned const old = OldTotalSectors();
  return old != 0 ? old : Le32(32);
}

void BootSector::TotalSectors(unsigned long sectors) {
  if (sectors < 0x10000) {
    Le16(19, static_cast<unsigned>(sectors));
    Le32(32, 0);
  } else {
    // The zero is what makes the getter turn to the 32-bit field.
    Le16(19, 0);
    Le32(32, sectors);
  }
}

int BootSector::FATVersion() const {
  char const* name = SystemName();
  // Starts at 1, so FAT12 is never compared: it shares the result 0 with names that match nothing.
  for (int v = 1; v < kFatVersionCount; ++v)
    if (platform::CompareFolded(name, kFatVersions[v].name, 5) == 0) return v;
  return 0;
}

unsigned long BootSector::FirstSector() const {
  unsigned long const bias = part != nullptr ? part->Bias() : 0;
  return bias != 0 ? bias : firstSector;
}

// Both ends are sector numbers on the drive, so HiddenSectors is expected to equal the volume's
// start. With 1000 sectors, 63 hidden and data from sector 104, 1063 - 104 = 959 remain. The
// 64-bit sum cannot wrap, and tables reaching past the end give 0 instead of a huge difference.
unsigned long BootSector::TotalDataSectors() const {
  unsigned long long const end = static_cast<unsigned long long>(TotalSectors()) + HiddenSectors();
  unsigned long long const first = FirstDataSector();
  return end > first ? static_cast<unsigned long>(end - first) : 0;
}

// Cluster numbers start at 2, and smaller ones would wrap below the data area. With data at sector
// 104, 4 sectors per cluster and 8 clusters per metacluster, number 3 maps to 104 + 8 * 1 * 4 =
// 136.
unsigned long BootSector::MapCluster(unsigned long cluster) const {
  return FirstDataSector() +
         static_cast<unsigned long>(metaClusters) * (cluster - 2) * SectorsPerCluster();
}

void BootSector::MapBIOSSector(unsigned long sector, unsigned short* cylinder, unsigned short* head,
                               unsigned short* sectorInTrack) const {
  unsigned long const perCylinder = SectorsPerCylinder();
  unsigned long const perTrack = SectorsPerTrack();
  // Without a track geometry the divisions below would be by zero, so the position becomes
  // cylinder 0, head 0, sector 1.
  if (perCylinder == 0 || perTrack == 0) {
    if (cylinder != nullptr) *cylinder = 0;
    if (head != nullptr) *head = 0;
    if (sectorInTrack != nullptr) *sectorInTrack = 1;
    return;
  }
  // With 63 sectors per track and 255 heads, a cylinder has 16065 sectors. Sector 16128 is then
  // cylinder 1 with rest 63, which is head 1 and sector 1, as sectors in a track count from 1.
  unsigned long const rest = sector % perCylinder;
  if (cylinder != nullptr) *cylinder = static_cast<unsigned short>(sector / perCylinder);
  if (head != nullptr) *head = static_cast<unsigned short>(rest / perTrack);
  if (sectorInTrack != nullptr) *sectorInTrack = static_cast<unsigned short>(rest % perTrack + 1);
}

unsigned BootSector::MapBIOSSectors(unsigned long sector, unsigned count, unsigned short* cylinder,
                                    unsigned short* head, unsigned short* sectorInTrack) const {
  // A local copy, because the run length needs the sector even when the caller passes null for it.
  unsigned short s = 1;
  MapBIOSSector(sector, cylinder, head, &s);
  if (sectorInTrack != nullptr) *sectorInTrack = s;
  unsigned long const perTrack = SectorsPerTrack();
  // From sector 60 of a 63-sector track 4 sectors are left, 60 to 63. A track length of 0 gives 1.
  unsigned long n = perTrack >= s ? perTrack - s + 1 : 1;
  if (n > count) n = count;
  if (n > 21) n = 21;
  return static_cast<unsigned>(n);
}

// Tests the sector number on the drive, not the offset within the volume. The division cannot be
// by zero, since a raw cluster size of 0 reads as 256.
bool BootSector::RFSAlignedFlag() const {
  return FileSystem::IsSCSI(volumeID) && FirstDataSector() % SectorsPerCluster() == 0;
}

char const* BootSector32::UnitSerialNumber() const {
  unitSerial[0] = 0;
  // The flag ends at byte 1504, so with 512-byte sectors all three must be buffered.
  if (data.size() < kUnitSerialAt + 32) return unitSerial;
  std::memcpy(unitSerial, data.data() + kUnitSerialAt, 32);
  unitSerial[32] = 0;
  return unitSerial;
}

int BootSector32::UnitSerialNumber(char const* text) {
  if (data.size() < kUnitSerialAt + 32) return ERR_INVALID_BOOT;
  // Cleared first so that a shorter text leaves nothing of the old one behind. A full 32
  // characters are stored without a terminator, which the getter adds in its own buffer.
  std::memset(data.data() + kUnitSerialAt, 0, 32);
  if (text != nullptr) std::memcpy(data.data() + kUnitSerialAt, text, strnlen(text, 32));
  Printf("CFT: Writing open flag %s", text != nullptr ? text : "");
  // Writes the whole boot area, not just the changed sector, and the partition sector as well if
  // there is a valid entry.
  return Write(part->GetValidEntry(0) < 0);
}

// Total sectors, sectors per cluster, reserved sectors, bytes per sector and the root region must
// be set beforehand, since the results are derived from them.
void BootSector::SetFATVersion(int version, int pad) {
  unsigned long const spc = SectorsPerCluster();
  unsigned long long const clusters = TotalSectors() / spc;
  OEMName("MORVU5.0");
  unsigned long long limit = 0;
  // An unknown version keeps these values: one sector per table and no clusters, which cuts the
  // volume down to its tables.
  unsigned long long fatBytes = 1;
  if (version >= 0 && version < kFatVersionCount) {
    FatVersionForm const& form = kFatVersions[version];
    SystemName(form.name);
    limit = form.limit;
    // FAT12 with 1000 clusters needs 1000 * 3 / 2 = 1500 bytes, which is 3 sectors of 512. The
    // cluster count is taken from the whole volume, tables included, so the table comes out
    // slightly larger than needed.
    fatBytes = clusters * form.halfBytes / 2;
  }
  unsigned long long const ss = BytesPerSector();
  SectorsPerFAT(static_cast<unsigned long>((fatBytes + ss - 1) / ss));
  // Done after the table size is set, because the start of the data area depends on it. With a
  // unit of 32 sectors and data at 104 the remainder is 8, so 24 reserved sectors are added and
  // data starts at 128.
  if (FileSystem::IsSCSI(volumeID) && pad) {
    unsigned long const unit = spc * metaClusters;
    unsigned long const r = FirstDataSector() % unit;
    if (r != 0) ReservedSectors(ReservedSectors() + static_cast<unsigned>(unit - r));
  }
  // In 64 bits, as the FAT32 cluster limit times a large cluster size exceeds 32. A volume smaller
  // than this keeps its size.
  unsigned long long const needed = static_cast<unsigned long long>(ReservedSectors()) +
                                    FATCount() * static_cast<unsigned long long>(SectorsPerFAT()) +
                                    RootDirSectors() + limit * spc;
  if (needed < TotalSectors()) TotalSectors(static_cast<unsigned long>(needed));
}

void BootSector::Grow(unsigned n) {
  if (n <= sectorCount) return;
  try {
    // May move the buffer, so pointers taken earlier from DataBytes or a bound free-space view
    // must be fetched again.
    data.resize(static_cast<size_t>(n) * sectorSize, 0);
    // Changed only once the resize has worked, so after a failure count and buffer still agree.
    sectorCount = n;
  } catch (std::bad_alloc const&) {
    Printf("BootSector::Grow( newSectorCount=%d ) NO MEMORY!", static_cast<int>(n));
  }
}

// The partition sector goes first; if that fails, the boot area is not written.
int BootSector::Write(int noPartition) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  unsigned long bias = 0;
  if (!noPartition && !FileSystem::IsFloppy(volumeID)) {
    int const status = part->Write();
    if (status != 0) return status;
    int const entry = part->GetValidEntry(0);
    if (entry < 0) return ERR_INVALID_PARTITION;
    bias = part->Table(entry).BeginRelSect();
  } else if (noPartition) {
    // Written at sector 0 without a table: the object must not place the
    // volume at the table's bias any more.
    for (int n = 0; n < 4; ++n) part->Table(n).Clear();
  }
  // Set before the write, which is handed this object, so that FirstSector already gives the new
  // place.
  firstSector = bias;
  return theFileSystem->WriteSectors(this, data.data(), bias, sectorCount);
}

// Places the sector relative to FirstSector, so the object must have been read or written before,
// or have a valid partition entry. The partition sector is not touched.
int BootSector::UpdateSector(unsigned n) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  if (n >= sectorCount) return ERR_INVALID_BOOT;
  return theFileSystem->WriteSectors(this, data.data() + static_cast<size_t>(n) * sectorSize,
                                     FirstSector() + n, 1);
}

// code is the new content of this one sector, not the whole image, and must hold a full sector of
// the drive's size.
void BootSector::UpdateCode(unsigned n, unsigned char const* code) {
  if (code == nullptr) return;
  if (n >= sectorCount) {
    Printf("BootSector::UpdateCode(): sectorNumber=%02xH >= sectorCount=%02xH\n", n, sectorCount);
    return;
  }
  unsigned char* sector = data.data() + static_cast<size_t>(n) * sectorSize;
  if (n == 0) {
    std::memcpy(sector, code, 3);
    // Byte 62 or 90, where the loader begins. Everything from there to the sector's end comes from
    // code, the signature included.
    size_t const from = 3 + static_cast<size_t>(DataSize());
    std::memcpy(sector + from, code + from, sectorSize - from);
    return;
  }
  if (n == FreeSpaceSector()) return;
  std::memcpy(sector, code, sectorSize);
}

int BootSector::UpdateFreeSpace(unsigned long freeClusters, unsigned long nextFree) {
  unsigned const sector = FreeSpaceSector();
  if (sector == 0xFFFF || sector == 0 || sector >= sectorCount) return 0;
  unsigned char* fs = data.data() + static_cast<size_t>(sector) * sectorSize;
  // In raw clusters. The few raw clusters behind the last whole unit belong
  // to no unit and stay free in the raw table, where other systems count
  // them too.
  unsigned long spare = 0;
  // The allocation table counts in metaclusters, the record in raw clusters. With 8 per unit and
  // 1005 raw numbers, 5 are left over, and 2 * 8 - 2 = 14 more arise because two unit numbers are
  // reserved but just two raw ones. So 100 free units are written as 800 + 19 = 819.
  if (metaClusters > 1) {
    unsigned long const raw = NumClusters();
    spare = raw - raw / metaClusters * metaClusters + (2 * metaClusters - 2);
  }
  little_endian::Put32(fs + 488, freeClusters * metaClusters + spare);
  little_endian::Put32(fs + 492, nextFree * metaClusters);
  return UpdateSector(sector);
}

// ---- free space --------------------------------------------------------------------------------

FreeSpace::FreeSpace(unsigned char* bytes) : s(bytes != nullptr ? bytes : own) {}

bool FreeSpace::IsValid() const { return IsFreeSpaceRecord(s); }

// Leaves both counts at 0, not at the "not known" value of the built-in sector, so they should be
// set afterwards.
void FreeSpace::Reset() {
  std::memset(s, 0, 512);
  little_endian::Put32(s, kStartSig);
  little_endian::Put32(s + 484, kExtSig);
  little_endian::Put32(s + 508, kEndSig);
}

unsigned long FreeSpace::FreeClusterCount() const { return little_endian::Get32(s + 488); }
void FreeSpace::FreeClusterCount(unsigned long count) { little_endian::Put32(s + 488, count); }
unsigned long FreeSpace::NextFreeCluster() const { return little_endian::Get32(s + 492); }
void FreeSpace::NextFreeCluster(unsigned long cluster) { little_endian::Put32(s + 492, cluster); }

namespace {
// The allocation table of the mounted volume of an id, if any.
FAT* MountedFAT(int id) {
  // Null without a file system, a volume or a table; the callers below turn that into a 0.
  FileVolume* volume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
  return volume != nullptr ? volume->FAT() : nullptr;
}
}  // namespace

unsigned long BootSector::FreeClusterCount() const {
  FAT* fat = MountedFAT(volumeID);
  return fat != nullptr ? fat->FreeClusterCount(true) : 0;
}

unsigned long BootSector::NextFreeCluster() const {
  FAT* fat = MountedFAT(volumeID);
  return fat != nullptr ? fat->NextFreeCluster() : 0;
}

::FreeSpace* BootSector::FreeSpace() { return &ownFreeSpace; }
::FreeSpace const* BootSector::FreeSpace() const { return &ownFreeSpace; }

::FreeSpace* BootSector32::FreeSpace() {
  // The cast to const picks the other overload; without it this method would call itself. Changes
  // made through the result land in the boot buffer and reach the drive when that sector is
  // written.
  return const_cast<::FreeSpace*>(static_cast<BootSector32 const*>(this)->FreeSpace());
}

::FreeSpace const* BootSector32::FreeSpace() const {
  // One view object is bound again at each call, so a pointer from an earlier call follows the
  // latest binding. Without a usable sector number the object's own record is returned, which is
  // not part of the buffer.
  unsigned const sector = FreeSpaceSector();
  if (!IsFreeSpaceDefined() || sector == 0 || sector >= sectorCount) return &ownFreeSpace;
  sectorView.Bind(const_cast<unsigned char*>(data.data()) +
                  static_cast<size_t>(sector) * sectorSize);
  return &sectorView;
}

int BootSector::UpdateFreeSpace() {
  FAT* fat = MountedFAT(volumeID);
  // Nothing is written when the volume is not mounted, and 0 is returned as for success.
  if (fat == nullptr) return 0;
  return UpdateFreeSpace(fat->FreeClusterCount(true), fat->NextFreeCluster());
}

// ---- dumps -------------------------------------------------------------------------------------

namespace {
void Line(char const* name, unsigned long value) { Printf("%-25s = %08lxH\n", name, value); }
}  // namespace

void PartitionEntry::Dump() const {
  Line("BootFlag", BootFlag());
  Line("BeginHead", BeginHead());
  Line("BeginCyl", BeginCyl());
  Line("BeginSect", BeginSect());
  Line("SysType", SysType());
  Line("EndHead", EndHead());
  Line("EndCyl", EndCyl());
  Line("EndSect", EndSect());
  Line("BeginRelSect", BeginRelSect());
  Line("TotalSects", TotalSects());
}

void Partition::Dump() {
  Printf("\nPARTITION\n");
  Line("VolumeID", static_cast<unsigned long>(volumeID));
  Line("TableType", TableType());
  Line("BootID", BootID());
  for (int n = 0; n < 4; ++n) {
    Printf("Entry %d\n", n);
    Table(n).Dump();
  }
}

void BootSector::Dump() const {
  Printf("\nBOOT SECTOR\n");
  Printf("%-25s = %s\n", "OEMName", OEMName());
  Line("BytesPerSector", BytesPerSector());
  Line("SectorsPerCluster", SectorsPerCluster());
  Line("ReservedSectors", ReservedSectors());
  Line("FATCount", TrueFATCount());
  Line("RootDirEntries", RootDirEntries());
  Line("OldTotalSectors", OldTotalSectors());
  Line("MediaDescriptor", MediaDescriptor());
  Line("SectorsPerFAT", SectorsPerFAT());
  Line("SectorsPerTrack", SectorsPerTrack());
  Line("HeadCount", HeadCount());
  Line("HiddenSectors", HiddenSectors());
  Line("TotalSectors", TotalSectors());
  Line("DriveNumber", DriveNumber());
  Line("ExtBootID", ExtBootID());
  Line("VolumeNumber", VolumeNumber());
  Printf("%-25s = %s\n", "VolumeLabel", VolumeLabel());
  Printf("%-25s = %s\n", "SystemName", SystemName());
  // In the 16-bit generation this and the next four lines show fixed values, such as FFFF for the
  // two sector numbers, and not bytes of the sector.
  Line("RootDirCluster", RootDirCluster());
  Line("FileSysVersion", FileSysVersion());
  Line("ExtendedFlags", ExtendedFlags());
  Line("FreeSpaceSector", FreeSpaceSector());
  Line("BackupBootSector", BackupBootSector());
  Line("BootID", BootID());
  Line("MetaClusters", MetaClusters());
  // From here on the values are computed, so wrong fields above show up as an implausible layout
  // below.
  Line("FirstFATSector", FirstFATSector());
  Line("FirstDirSector", FirstDirSector());
  Line("FirstDataSector", FirstDataSector());
  Line("NumClusters", NumClusters());
}
