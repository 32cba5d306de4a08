// The one-cluster Broadcast-WAV header in front of every native audio file
// of the AUDIO folder, and its fields read back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/BwavHeaderInfo.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/audio/UniqueID.h"
#include "file/filelib/audio/LittleEndian.h"

namespace {

// A header needs its fixed fields, which end at byte 910, plus a data chunk heading in the last 8
// bytes of the cluster. Volumes with smaller clusters get no header, and the methods that write
// one or wait for one test this limit first.
constexpr unsigned long kMinHeaderCluster = 1024;

// Any kind other than 1 or 2 falls to " -n".
char const* KindSuffix(int kind) { return kind == 1 ? " -x" : kind == 2 ? " -f" : " -n"; }

// The originator with its kind suffix, zero padded to 32 bytes.
void Originator(unsigned char* at, int kind) {
  char text[64] = {};
  char const* own = theFileSystem != nullptr ? theFileSystem->WavOriginator() : "";
  std::snprintf(text, sizeof text, "%s%s", own, KindSuffix(kind));
  std::memset(at, 0, 32);
  // A text of 32 bytes or more fills the field with no terminator, so readers must bound it by
  // width, as DumpBWAVHeader does.
  std::memcpy(at, text, std::min<size_t>(std::strlen(text), 32));
}

// Touches just the time-dependent bytes: 349 to 354 inside the originator reference, then date and
// time at 364 and 374. The 17 bytes before and the 9 id bytes after the reference's time part
// stay, so a rewrite of an existing header keeps its id. The copies leave out the terminators
// because the fields lie directly against each other.
void Stamp(unsigned char* header) {
  tm now = {};
  RTXTime::GetCurrentTime(&now);
  char text[40];
  // The reference's time part, then the origination date and time.
  std::snprintf(text, sizeof text, "%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
  std::memcpy(header + 332 + 17, text, 6);
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday);
  std::memcpy(header + 364, text, 10);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  std::memcpy(header + 374, text, 8);
}

}  // namespace

// The buffer must arrive zeroed: bytes 392 to 901 and the filler's contents are not written here.
// Audio is mono PCM and starts in the cluster after this one, so every size below is worked out
// from the cluster size c and the audio byte count d.
void Directory::BuildBWAVHeader(unsigned char* h, unsigned long c, BwavHeaderInfo const* info,
                                bool whole, unsigned long long timeReference) {
  unsigned long const d = info->dataLength;
  int const bytes = info->bytesPerSample;
  std::memcpy(h + 0, "RIFF", 4);
  // A RIFF size leaves out its own 8-byte heading. With c = 32768 and d = 1000000 the field holds
  // 1032760, that is, header cluster and audio together less 8.
  little_endian::Put32(h + 4, c + d - 8);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  little_endian::Put32(h + 16, 16);
  little_endian::Put16(h + 20, 1);
  little_endian::Put16(h + 22, 1);
  little_endian::Put32(h + 24, static_cast<unsigned long>(info->sampleRate));
  // With one channel a sample frame is one sample: 48000 Hz at 3 bytes gives 144000 bytes per
  // second, block align 3 and 24 bits.
  little_endian::Put32(
      h + 28, static_cast<unsigned long>(info->sampleRate) * static_cast<unsigned long>(bytes));
  little_endian::Put16(h + 32, static_cast<unsigned>(bytes));
  little_endian::Put16(h + 34, static_cast<unsigned>(8 * bytes));
  std::memcpy(h + 36, "bext", 4);
  little_endian::Put32(h + 40, 858);
  std::memcpy(h + 44, info->description, 256);
  Originator(h + 300, info->originatorMode);
  char reference[33] = {};
  // Padded with blanks or cut to exactly 17 characters, so that the time at offset 17 and the id
  // at offset 23 of the reference keep their places.
  std::snprintf(reference, sizeof reference, "%-17.17s",
                theFileSystem != nullptr ? theFileSystem->WavOriginatorRef() : "");
  std::memcpy(h + 332, reference, 17);
  char id[64] = {};
  GetUniqueID(id, sizeof id);
  std::memcpy(h + 332 + 23, id, 9);
  Stamp(h);
  // Without the whole flag the record's own 32-bit reference fills the low half and the high half
  // is 0; the timeReference argument is then ignored.
  little_endian::Put32(h + 382, whole ? static_cast<unsigned long>(timeReference & 0xFFFFFFFFu)
                                      : info->timeReference);
  little_endian::Put32(h + 386, whole ? static_cast<unsigned long>(timeReference >> 32) : 0);
  little_endian::Put16(h + 390, 1);
  std::memcpy(h + 902, "DUMM", 4);
  // The filler chunk stretches the header so that the audio begins exactly on the next cluster.
  // For c = 32768 its length is 31850, and 910 + 31850 = 32760 leaves the 8 bytes of the data
  // chunk's heading.
  little_endian::Put32(h + 906, c - 918);
  unsigned long const at = 910 + (c - 918);
  if (at != c - 8) Printf("Serious problem with wave header size write at %lu\n", at);
  std::memcpy(h + c - 8, "data", 4);
  little_endian::Put32(h + c - 4, d);
}

int Directory::InsertWaveHeader(BwavHeaderInfo* info) {
  // The record was made when the file closed; a trim since (of the clusters
  // no region uses) shortened the file, and the data chunk must not claim
  // more than it holds.
  DirEntry const* work = info != nullptr ? Entry(static_cast<int>(info->fileNumber)) : nullptr;
  // A file deleted meanwhile, or a volume whose clusters hold no header,
  // has nothing to wait for.
  if (work == nullptr || work->IsEmpty() || work->IsLongFilename() ||
      BytesPerClusterOfVolume() < kMinHeaderCluster)
    return 0;
  // Changes the caller's record too: a record of 500000 bytes for a file since trimmed to 400000
  // now says 400000.
  if (info->dataLength > work->Size()) info->dataLength = static_cast<uint32_t>(work->Size());
  // WriteBWAVHeader answers a cluster number with 0 for failure, which is turned round here into a
  // status with 0 for success.
  return WriteBWAVHeader(info, 0) != 0 ? 0 : ERR_FILE_WRITE;
}

bool Directory::HeaderWaitsForAudio(BwavHeaderInfo const* info) {
  DirEntry* work = info != nullptr ? Entry(static_cast<int>(info->fileNumber)) : nullptr;
  if (work == nullptr || work->IsEmpty() || work->IsLongFilename() || FirstCluster(work) != 0 ||
      BytesPerClusterOfVolume() < kMinHeaderCluster)
    return false;
  DirEntry* twin = Twin(work);
  // A header counts as present under the same test GetBWAVHeaderCluster uses: the twin has
  // extension WAV and a first cluster. A file without a twin counts as having none.
  return twin == nullptr || std::memcmp(twin->Ext(), "WAV", 3) != 0 || FirstCluster(twin) == 0;
}

unsigned long Directory::WriteBWAVHeader(BwavHeaderInfo* info, int useRecordCluster) {
  // FixDirAndFatForWaveHdr takes this semaphore again while it is held here, so it has to allow
  // nesting on one thread.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (info == nullptr || volume == nullptr) return 0;
  unsigned long const c = BytesPerClusterOfVolume();
  unsigned long const bps = BytesPerSector();
  if (c < kMinHeaderCluster || bps == 0) return 0;
  std::unique_ptr<unsigned char[]> header(new (std::nothrow) unsigned char[c]());
  if (header == nullptr) return 0;
  BuildBWAVHeader(header.get(), c, info, false, 0);
  int isNew = 0;
  unsigned long const cluster =
      useRecordCluster ? info->cluster : GetBWAVHeaderCluster(info->fileNumber, &isNew);
  ::FAT* fat = Table();
  if (cluster == 0 || fat == nullptr || !fat->IsValidCluster(cluster)) return 0;
  // Three sectors are enough, since everything between the first two and the last is filler. With
  // 32768-byte clusters and 512-byte sectors these are sectors 0, 1 and 63; the filler on disk
  // keeps whatever it held.
  int status = volume->WriteSectors(header.get(), cluster, 0, 2);
  if (status == 0) status = volume->WriteSectors(header.get() + c - bps, cluster, c / bps - 1, 1);
  // A header the disk refused (no room) is not there: no entry leads to it.
  if (status != 0) return 0;
  if (isNew && !useRecordCluster) FixDirAndFatForWaveHdr(cluster, info->fileNumber);
  return cluster;
}

// Crash-recovery header records of files whose headers are now on the
// disk, or that are gone, are no longer kept.
void Directory::ForgetSavedHeaders() {
  for (auto it = unsavedHeaders.begin(); it != unsavedHeaders.end();) {
    DirEntry* work = Entry(static_cast<int>(it->first));
    DirEntry* twin = work != nullptr ? Twin(work) : nullptr;
    // Clusters too small for a header count as gone, because such a record would otherwise wait
    // for a header that is not going to be written.
    bool const gone = work == nullptr || work->IsEmpty() || work->IsLongFilename() ||
                      BytesPerClusterOfVolume() < kMinHeaderCluster;
    bool const saved = twin != nullptr && !twin->IsEmpty() &&
                       std::memcmp(twin->Ext(), "WAV", 3) == 0 && FirstCluster(twin) != 0;
    // erase answers the following element, which keeps the iterator valid while records are
    // dropped during the walk.
    it = gone || saved ? unsavedHeaders.erase(it) : std::next(it);
  }
}

unsigned long Directory::GetBWAVHeaderCluster(unsigned long index, int* isNew) {
  if (isNew != nullptr) *isNew = 0;
  DirEntry* work = Entry(static_cast<int>(index));
  if (work == nullptr) return 0;
  DirEntry* twin = Twin(work);
  // An existing header is found before the working entry is tested for being empty, so its cluster
  // is answered even then. isNew stays 0, which tells the caller that the chain is already linked.
  if (twin != nullptr && std::memcmp(twin->Ext(), "WAV", 3) == 0 && FirstCluster(twin) != 0)
    return FirstCluster(twin);
  if (work->IsEmpty()) return 0;
  ::FAT* fat = Table();
  if (fat == nullptr) return 0;
  // The cluster is merely looked up and is still free in the table, so the caller must link it
  // before anything else asks for a free one; holding the semaphore throughout is what
  // WriteBWAVHeader does for this.
  unsigned long const cluster = fat->GetNextFreeCluster(false);
  // Claimed in the table only once the header is on disk.
  if (cluster != 0 && isNew != nullptr) *isNew = 1;
  return cluster;
}

int Directory::FixDirAndFatForWaveHdr(unsigned long headerCluster, unsigned long index) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirEntry* work = Entry(static_cast<int>(index));
  DirEntry* twin = Twin(work);
  ::FAT* fat = Table();
  if (work == nullptr || twin == nullptr || fat == nullptr) return 0;
  // The twin starts as a byte copy of the 32-byte working entry. If the file has no audio yet it
  // stays that way: no header cluster is linked, and HeaderWaitsForAudio still sees a file without
  // a header.
  std::memcpy(static_cast<void*>(twin), work, 32);
  unsigned long const first = FirstCluster(work);
  if (first != 0) {
    // Puts the header in front of the audio for the disk entry alone. With audio starting at 200
    // and the header at 350, the twin starts at 350, which leads on to 200, while the working
    // entry still starts at 200. The header is the chain's head, so its back link gets the table's
    // LastValue.
    fat->SetPrevCluster(headerCluster, fat->LastValue());
    FirstCluster(twin, headerCluster);
    fat->SetNextCluster(headerCluster, first);
    fat->SetPrevCluster(first, headerCluster);
    twin->Ext("WAV");
    // The disk entry counts the header cluster: 1000000 bytes of audio become 1032768 with
    // 32768-byte clusters.
    twin->Size(work->Size() + BytesPerClusterOfVolume());
  }
  // Marking the working entry covers its twin as well, since both tables use the same index.
  SetDirty(work);
  return 0;
}

// The whole header cluster of a file, read for a rewrite in place.
int Directory::ReadHeaderCluster(unsigned long cluster, std::unique_ptr<unsigned char[]>* out,
                                 unsigned long* size) {
  ::FAT* fat = Table();
  unsigned long const c = BytesPerClusterOfVolume();
  if (volume == nullptr || fat == nullptr || !fat->IsValidCluster(cluster) || c < kMinHeaderCluster)
    return ERR_INVALID_CLUSTER;
  out->reset(new (std::nothrow) unsigned char[c]());
  if (*out == nullptr) return ERR_NO_MEMORY;
  *size = c;
  // Read whole because the callers write the whole cluster back; the fields they don't change must
  // survive.
  return volume->ReadCluster(out->get(), cluster);
}

int Directory::BWAVHeaderNewInfo(unsigned long cluster, unsigned long dataBytes,
                                 unsigned long long timeReference, char* description, int kind) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  unsigned long c = 0;
  std::unique_ptr<unsigned char[]> h;
  // The size c is set only on success, so nothing may be worked out from it before this status is
  // tested.
  int const status = ReadHeaderCluster(cluster, &h, &c);
  if (status != 0) return status;
  little_endian::Put32(h.get() + 4, c + dataBytes - 8);
  little_endian::Put32(h.get() + 382, static_cast<unsigned long>(timeReference & 0xFFFFFFFFu));
  little_endian::Put32(h.get() + 386, static_cast<unsigned long>(timeReference >> 32));
  // Up to its terminator when shorter than the field, the rest cleared.
  if (description != nullptr) {
    // A null description leaves the old one in place. One that fills the field is stored without a
    // terminator.
    size_t const n = strnlen(description, BwavHeaderInfo::kDescriptionSize);
    std::memcpy(h.get() + 44, description, n);
    std::memset(h.get() + 44 + n, 0, BwavHeaderInfo::kDescriptionSize - n);
  }
  little_endian::Put32(h.get() + c - 4, dataBytes);
  // Date and time become those of this rewrite, not of the recording.
  Stamp(h.get());
  Originator(h.get() + 300, kind);
  return volume->WriteCluster(h.get(), cluster);
}

int Directory::BWAVHeaderNewSize(unsigned long cluster, unsigned long dataBytes, bool cutOnly) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  unsigned long c = 0;
  std::unique_ptr<unsigned char[]> h;
  int const status = ReadHeaderCluster(cluster, &h, &c);
  if (status != 0) return status;
  // A cluster that doesn't begin with RIFF may hold audio, so it is refused instead of having
  // sizes written into it.
  if (std::memcmp(h.get(), "RIFF", 4) != 0) return ERR_INVALID_CLUSTER;
  // When only cutting, a header that says 500000 is left alone for 600000 bytes of data but
  // rewritten for 400000.
  if (cutOnly && little_endian::Get32(h.get() + c - 4) <= dataBytes) return 0;
  little_endian::Put32(h.get() + 4, c + dataBytes - 8);
  little_endian::Put32(h.get() + c - 4, dataBytes);
  return volume->WriteCluster(h.get(), cluster);
}

int Directory::WaveFollowsWorkingSize(DirEntry* work) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirEntry* twin = work != nullptr ? Twin(work) : nullptr;
  if (twin == nullptr || twin->IsEmpty() || twin->IsLongFilename() ||
      std::memcmp(twin->Ext(), "WAV", 3) != 0 || FirstCluster(twin) == 0)
    return 0;
  // The entry's size includes the header cluster, while the header's data size below is the audio
  // alone. The entry is changed and marked first, so it keeps the new size even if the header's
  // rewrite fails; the answer is the status of that rewrite.
  twin->Size(work->Size() + BytesPerClusterOfVolume());
  SetDirty(work);
  return BWAVHeaderNewSize(FirstCluster(twin), work->Size(), false);
}

unsigned long Directory::GetBWAVHeaderDataBytes(unsigned long cluster) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  unsigned long c = 0;
  std::unique_ptr<unsigned char[]> h;
  // An answer of 0 can therefore mean a failed read, no header, or a header that gives no data.
  if (ReadHeaderCluster(cluster, &h, &c) != 0 || std::memcmp(h.get(), "RIFF", 4) != 0) return 0;
  return little_endian::Get32(h.get() + c - 4);
}

int Directory::ReadHeaderSectors(unsigned long cluster, unsigned char* out) {
  std::memset(out, 0, 1024);
  ::FAT* fat = Table();
  // Two sectors cover the fields only when they make up 1024 bytes, so other sector sizes are
  // refused and the field readers then answer 0 or an empty text.
  if (volume == nullptr || fat == nullptr || !fat->IsValidCluster(cluster) ||
      BytesPerSector() != 512)
    return ERR_INVALID_CLUSTER;
  return volume->ReadSectors(out, cluster, 0, 2);
}

// The number the format reads from the header's `width`-byte field at `at`; 0
// when unreadable or absent.
int Directory::HeaderNumber(unsigned long cluster, int at, int width, char const* format) {
  unsigned char h[1024];
  if (ReadHeaderSectors(cluster, h) != 0) return 0;
  // Eight zeroed bytes leave room for a terminator after a field of at most 7 bytes; a wider one
  // would need a larger buffer.
  char text[8] = {};
  std::memcpy(text, h + at, static_cast<size_t>(width));
  int n = 0;
  // With "PROJ%d" the field "PROJ012" gives 12. A stored 0 can't be told from a missing number.
  return std::sscanf(text, format, &n) == 1 ? n : 0;
}

// The header's `width`-byte text field at `at` into out (empty when
// unreadable).
void Directory::HeaderText(unsigned long cluster, int at, int width, char* out) {
  if (out == nullptr) return;
  unsigned char h[1024];
  out[0] = 0;
  if (ReadHeaderSectors(cluster, h) != 0) return;
  std::memcpy(out, h + at, static_cast<size_t>(width));
  // out must hold width + 1 bytes: 11 for the date, 9 for the time.
  out[width] = 0;
}

int Directory::GetBWAVHeaderProjectNumber(unsigned long cluster) {
  return HeaderNumber(cluster, 44, 7, "PROJ%d");
}

int Directory::GetBWAVHeaderTrackNumber(unsigned long cluster) {
  // Byte 69 is offset 25 of the description, so the number is lost if a new description is laid
  // out differently.
  return HeaderNumber(cluster, 69, 6, "TRK%d");
}

void Directory::GetBWAVHeaderDate(unsigned long cluster, char* out) {
  HeaderText(cluster, 364, 10, out);
}

void Directory::GetBWAVHeaderTime(unsigned long cluster, char* out) {
  HeaderText(cluster, 374, 8, out);
}

long long Directory::GetBWAVHeaderStartSample(unsigned long cluster) {
  unsigned char h[1024];
  if (ReadHeaderSectors(cluster, h) != 0) return 0;
  // The high half is widened before the shift, as unsigned long may have just 32 bits. High 1 and
  // low 0 give 4294967296.
  return static_cast<long long>(
      little_endian::Get32(h + 382) |
      (static_cast<unsigned long long>(little_endian::Get32(h + 386)) << 32));
}

// Reads up to byte 391, so the first sector of a header is enough; the filler and data chunks are
// not shown.
void Directory::DumpBWAVHeader(unsigned char* h) {
  if (h == nullptr) return;
  Printf("\nBWAV HEADER\n");
  Printf("RIFF\n");
  Printf("%-20s = %08lxH\n", "FileLength", little_endian::Get32(h + 4));
  Printf("WAVE\n");
  Printf("fmt \n");
  Printf("%-20s = %08lxH\n", "fmtLength", little_endian::Get32(h + 16));
  unsigned const format = little_endian::Get16(h + 20);
  Printf("%-20s = %xH %s\n", "FormatCode", format,
         format == 1    ? "(PCM)"
         : format == 80 ? "(MPEG-1 Audio)"
                        : "(unknown)");
  Printf("%-20s = %d\n", "Channels", static_cast<int>(little_endian::Get16(h + 22)));
  Printf("%-20s = %ld\n", "SampleRate", static_cast<long>(little_endian::Get32(h + 24)));
  Printf("%-20s = %ld\n", "BytesPerSecond", static_cast<long>(little_endian::Get32(h + 28)));
  Printf("%-20s = %04xH\n", "BlockAlign", little_endian::Get16(h + 32));
  Printf("%-20s = %d\n", "BitsPerSample", static_cast<int>(little_endian::Get16(h + 34)));
  Printf("bext\n");
  Printf("%-20s = %08lxH\n", "bextLength", little_endian::Get32(h + 40));
  char text[257];
  // The precision bounds the read, since a full field has no terminator; the later fields reuse
  // this buffer with their own widths plus one.
  std::snprintf(text, sizeof text, "%.256s", reinterpret_cast<char*>(h + 44));
  Printf("%-20s = %s\n", "Description", text);
  std::snprintf(text, 33, "%.32s", reinterpret_cast<char*>(h + 300));
  Printf("%-20s = %s\n", "Originator", text);
  std::snprintf(text, 33, "%.32s", reinterpret_cast<char*>(h + 332));
  Printf("%-20s = %s\n", "OriginatorRef", text);
  std::snprintf(text, 11, "%.10s", reinterpret_cast<char*>(h + 364));
  Printf("%-20s = %s\n", "Date", text);
  std::snprintf(text, 9, "%.8s", reinterpret_cast<char*>(h + 374));
  Printf("%-20s = %s\n", "Time", text);
  Printf("%-20s = %09llxH\n", "StartSample",
         static_cast<unsigned long long>(little_endian::Get32(h + 382)) |
             (static_cast<unsigned long long>(little_endian::Get32(h + 386)) << 32));
  Printf("%-20s = %d\n", "Version", static_cast<int>(little_endian::Get16(h + 390)));
}
