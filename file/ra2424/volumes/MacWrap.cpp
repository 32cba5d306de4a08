// All Mac disk work of the track library.
#include "file/ra2424/volumes/MacWrap.h"

#include <cstring>
#include <new>
#include <vector>

#include "file/hfs/HPlus.h"
#include "file/hfs/HfsPlusFormat.h"
#include "file/scsi/ScsiManager.h"

namespace {
constexpr unsigned long kMacEpochOffset = 2082815999UL;

hpfile* File(void* handle) { return static_cast<hpfile*>(handle); }

// The mask keeps low within 32 bits even where unsigned long is 64 bits wide. A size of 5368709120
// bytes (0x140000000) gives low 1073741824 and high 1.
void Split(unsigned long long v, unsigned long& low, unsigned long& high) {
  low = static_cast<unsigned long>(v & 0xFFFFFFFFull);
  high = static_cast<unsigned long>(v >> 32);
}

// These three kinds are the ones DetectMacVol gives an engine to. Any other kind leaves the
// partition unbound, and its calls answer kNoEngine, zero, null or false.
bool HPlusKind(unsigned long kind) {
  return kind == kVolHPlus || kind == kVolHPlusWrapped || kind == kVolHPlusPartition;
}

// Whether a name fits the 255 units of an on-disk HFS+ name: an accented
// Mac OS Roman letter is stored as two (base letter, combining mark). The
// engine cuts a longer name, so two long names could become one file.
bool FitsOnDisk(const char* name, size_t n) {
  // Units are counted, not bytes: 127 accented letters make 254 units and fit, while 128 make 256
  // and are refused, though both are well under 255 characters.
  size_t units = 0;
  // The length comes from n rather than from a terminator, so ValidPath can measure one part in
  // the middle of a longer path. The loop stops as soon as the limit is passed, which bounds the
  // work on a very long name.
  for (size_t i = 0; i < n && units <= cMaxNameLength; ++i) {
    // ConvertToUnicode is given a terminated string, so each character is wrapped in a one-letter
    // string of its own.
    char const one[2] = {name[i], 0};
    units += ConvertToUnicode(one).length;
  }
  return units <= cMaxNameLength;
}

// A leaf name as a Mac file or folder may carry it.
bool ValidLeafName(const char* name) {
  if (!name) return false;
  size_t const n = std::strlen(name);
  // A colon separates the parts of a path, so a name holding one would not be a single leaf. The
  // empty name is refused too.
  return n > 0 && std::strchr(name, ':') == nullptr && FitsOnDisk(name, n);
}

// A colon-separated path whose every part fits; a path that makes a file
// or folder also needs a last part.
bool ValidPath(const char* path, bool makes) {
  // Empty parts in front or in the middle pass, since zero characters always fit: "a::b" is
  // checked as "a", "" and "b". Only the part after the last colon is tested for being empty, so
  // "a:" passes for opening and fails when makes is true.
  if (!path) return false;
  const char* part = path;
  for (;;) {
    const char* end = std::strchr(part, ':');
    size_t const n = end ? static_cast<size_t>(end - part) : std::strlen(part);
    if (!FitsOnDisk(part, n)) return false;
    if (!end) return !makes || n > 0;
    part = end + 1;
  }
}

// A transfer with no engine to take it: nothing was moved.
int NoEngineMoved(unsigned long* done) {
  // The count is cleared so that a caller who looks only at it does not take an old value for
  // bytes moved.
  if (done) *done = 0;
  return MacWrap::kNoEngine;
}
}  // namespace

// Zero is kept as zero instead of being shifted, so an unset date stays unset. Other results are
// cut to 32 bits: 1 becomes 2082816000, and inputs above 2212151296 wrap round.
unsigned long unix_to_mac_time(unsigned long t) {
  return t == 0 ? 0 : static_cast<uint32_t>(t + kMacEpochOffset);
}

// Zero again passes unchanged. A Mac time below the offset has no non-negative counterpart and
// wraps in 32 bits: 1000 becomes 2212152297, not a negative number.
unsigned long mac_to_unix_time(unsigned long t) {
  return t == 0 ? 0 : static_cast<uint32_t>(t - kMacEpochOffset);
}

// ---- HPlus ---------------------------------------------------------------------

HPlus::HPlus() { InitHPlus(); }

HPlus::~HPlus() {
  DeleteOpenCatRecTable();
  DeleteReadBuffer();
}

// Needs no engine object, which is how MacWrap can look at a disk before it has created one. A
// caller's null error is replaced by a local, so detection always has somewhere to write.
unsigned long HPlus::GetVolType(uchar adapter, uchar device, int* error) {
  int local = 0;
  return DetectVolType(adapter, device, error ? error : &local);
}

// The format type is ignored here; MacWrap::MacFormat has already turned away everything but
// kHFSPlus. Any failure is reported as the one code cScsiWriteError, whatever step it came from.
bool HPlus::MacFormat(uchar adapter, uchar device, int* error, FormatType) {
  TLHfsPlusFormat::HfsPlusFormat format(1);
  bool const ok = format.InitializeDisk(adapter, device);
  if (error) *error = ok ? 0 : cScsiWriteError;
  return ok;
}

int HPlus::CommitWrite(void* handle) { return CommitWrites(File(handle)); }

unsigned long HPlus::GetBlockSize(uchar adapter, uchar device, uchar partition) {
  HMNT_RECORD* m = MountRecord(adapter, device, partition);
  return m ? 8 * m->vh.blockSize : 0;
}

unsigned long HPlus::GetClumpSize(uchar adapter, uchar device, uchar partition) {
  HMNT_RECORD* m = MountRecord(adapter, device, partition);
  return m ? m->vh.dataClumpSize : 0;
}

unsigned long HPlus::GetCreationDate(void* handle) {
  hpfile* f = File(handle);
  // An hpfile can exist without a file record, so both are checked. The date is handed out as
  // stored, with no call to mac_to_unix_time.
  return f && f->file ? f->file->createDate : 0;
}

void HPlus::GetFileSize(void* handle, unsigned long& low, unsigned long& high) {
  hpfile* f = File(handle);
  Split(f && f->file ? f->Fork().LogicalSize() : 0, low, high);
}

int HPlus::GetFolderId(uchar adapter, uchar device, uchar partition, unsigned long parent,
                       const char* name, unsigned long* folder) {
  return getFolderId(MountRecord(adapter, device, partition), parent, name, folder);
}

int HPlus::GetFolderName(uchar adapter, uchar device, uchar partition, unsigned long folder,
                         char* name, int size) {
  return getFolderName(MountRecord(adapter, device, partition), folder, name, size);
}

// The unnamed number is not used by this engine: the path alone decides the answer, even though
// MacWrap passes the caller's value along.
int HPlus::GetFolderParentId(uchar adapter, uchar device, uchar partition, unsigned long,
                             const char* path, unsigned long* parent) {
  return getFolderParentId(MountRecord(adapter, device, partition), path, parent);
}

unsigned long HPlus::GetLastBlock(uchar adapter, uchar device) {
  return G_SCSI ? static_cast<unsigned long>(G_SCSI->GetLastBlock(adapter, device)) : 0;
}

int HPlus::GetPartitions(uchar adapter, uchar device, int* error) {
  int local = 0;
  return GetPartInfo(adapter, device, error ? error : &local);
}

void HPlus::GetPhysicalSize(void* handle, unsigned long& low, unsigned long& high) {
  hpfile* f = File(handle);
  // The leading :: is needed to reach the free function; inside the class the plain name finds
  // this method, which takes other arguments.
  Split(f ? ::GetPhysicalSize(f) : 0, low, high);
}

unsigned long HPlus::GetVolumeCreationDate(uchar adapter, uchar device, uchar partition) {
  HMNT_RECORD* m = MountRecord(adapter, device, partition);
  return m ? m->vh.createDate : 0;
}

void HPlus::GetVolumeFreeSpace(uchar adapter, uchar device, uchar partition, unsigned long& low,
                               unsigned long& high) {
  HMNT_RECORD* m = MountRecord(adapter, device, partition);
  // The cast comes before the multiplication so that the product is formed in 64 bits. With
  // 2000000 free blocks of 4096 bytes it is 8192000000, which Split returns as high 1 and low
  // 3897032704; a 32-bit product would lose the high part.
  Split(m ? static_cast<unsigned long long>(m->vh.freeBlocks) * m->vh.blockSize : 0, low, high);
}

void HPlus::GetVolumeSize(uchar adapter, uchar device, uchar partition, unsigned long& low,
                          unsigned long& high) {
  HMNT_RECORD* m = MountRecord(adapter, device, partition);
  Split(m ? static_cast<unsigned long long>(m->vh.totalBlocks) * m->vh.blockSize : 0, low, high);
}

char* HPlus::GetVolumeName(uchar adapter, uchar device, uchar partition) {
  int status = 0;
  return reinterpret_cast<char*>(getVolName(MountRecord(adapter, device, partition), &status));
}

int HPlus::MacGetFinderInfo(void* handle, unsigned char* info) {
  return GetFinderInfo(File(handle), info, nullptr);
}

int HPlus::MacSetFinderInfo(void* handle, unsigned char* info) {
  return SetFinderInfo(File(handle), info);
}

bool HPlus::MountPartition(uchar adapter, uchar device, uchar partition) {
  int status = 0;
  return MountPart(adapter, device, partition, &status) != 0;
}

// A null handle counts as already closed and answers 0. Otherwise the hpfile is deleted whatever
// CloseFile answers, so the handle must not be used or closed again after a failure.
int HPlus::MacClose(void* handle) {
  hpfile* f = File(handle);
  if (!f) return 0;
  int const status = CloseFile(f);
  delete f;
  return status;
}

// The hpfile lives only for this call: a file that was created is closed again at once. The caller
// gets a status and no handle, and has to call MacOpen to use the file. The path form passes 0 as
// the parent.
int HPlus::MacCreateFile(uchar adapter, uchar device, uchar partition, const char* path) {
  auto* f = new (std::nothrow) hpfile();
  if (!f) return cOutOfMemory;
  int const status = CreateFile(MountRecord(adapter, device, partition), path, 0, 3, f);
  if (status == 0) CloseFile(f);
  delete f;
  return status;
}

int HPlus::MacCreateFile(uchar adapter, uchar device, uchar partition, unsigned long parent,
                         const char* name) {
  auto* f = new (std::nothrow) hpfile();
  if (!f) return cOutOfMemory;
  int const status = CreateFile(MountRecord(adapter, device, partition), name, parent, 3, f);
  if (status == 0) CloseFile(f);
  delete f;
  return status;
}

// The id starts at 0 and is returned whatever the status, so the status in error is what tells
// success from failure.
unsigned long HPlus::MacCreateFolder(uchar adapter, uchar device, uchar partition, const char* path,
                                     int* error) {
  unsigned long id = 0;
  int const status = CreateFolder(MountRecord(adapter, device, partition), 0, path, &id);
  if (error) *error = status;
  return id;
}

unsigned long HPlus::MacCreateFolder(uchar adapter, uchar device, uchar partition,
                                     unsigned long parent, const char* name, int* error) {
  unsigned long id = 0;
  int const status = CreateFolder(MountRecord(adapter, device, partition), parent, name, &id);
  if (error) *error = status;
  return id;
}

int HPlus::MacDeleteFile(uchar adapter, uchar device, uchar partition, const char* path) {
  return DeleteFile(MountRecord(adapter, device, partition), path, 0);
}

int HPlus::MacDeleteFile(uchar adapter, uchar device, uchar partition, unsigned long parent,
                         const char* name) {
  return DeleteFile(MountRecord(adapter, device, partition), name, parent);
}

// Both folder numbers are passed as 0, leaving the path as the only thing that names the folder.
int HPlus::MacDeleteFolder(uchar adapter, uchar device, uchar partition, const char* path) {
  return DeleteFolder(MountRecord(adapter, device, partition), 0, 0, path);
}

int HPlus::MacDeleteFolder(uchar adapter, uchar device, uchar partition, unsigned long parent,
                           unsigned long folder, const char* name) {
  return DeleteFolder(MountRecord(adapter, device, partition), parent, folder, name);
}

MacFileList* HPlus::MacFind(uchar adapter, uchar device, uchar partition, const char* pattern,
                            int* error) {
  HMNT_RECORD* m = MountRecord(adapter, device, partition);
  std::vector<MacFileFound> found;
  // The record is tested before the address of its catalog is taken, and an unmounted volume is
  // refused with cInvalidValue instead of being searched.
  int const status = m && m->mounted ? macFind(m, &m->catalog, pattern, &found, 0) : cInvalidValue;
  if (error) *error = status;
  if (status != 0) return nullptr;
  // The list is allocated only after the search succeeded, so an error never leaves a half-filled
  // one behind. A search that succeeds without a match returns an empty list, whereas null means
  // failure. The new list passes to the caller.
  auto* list = new (std::nothrow) MacFileList;
  if (!list) {
    if (error) *error = cOutOfMemory;
    return nullptr;
  }
  for (const MacFileFound& f : found)
    AddListEntry(list, f.name, static_cast<uint32_t>(f.parent), f.type);
  return list;
}

void* HPlus::MacOpen(uchar adapter, uchar device, uchar partition, int mode, const char* path,
                     int fork, int* error) {
  // A path is opened under parent 1, while the path forms of create and delete pass 0.
  return MacOpen(adapter, device, partition, mode, 1, path, fork, error);
}

void* HPlus::MacOpen(uchar adapter, uchar device, uchar partition, int mode, unsigned long parent,
                     const char* name, int fork, int* error) {
  auto* f = new (std::nothrow) hpfile();
  if (!f) {
    if (error) *error = cOutOfMemory;
    return nullptr;
  }
  // Any non-zero fork value is reduced to 1 before it reaches OpenFile. On success the hpfile
  // itself becomes the handle and stays allocated until MacClose; on failure it is deleted here.
  int const status = OpenFile(MountRecord(adapter, device, partition), name, mode, parent,
                              static_cast<unsigned char>(fork != 0), f);
  if (error) *error = status;
  if (status != 0) {
    delete f;
    return nullptr;
  }
  return f;
}

int HPlus::MacReadCapacity(uchar adapter, uchar device, unsigned long* capacity) {
  return G_SCSI ? G_SCSI->ReadCapacity(adapter, device, capacity) : cScsiReadError;
}

int HPlus::MacRead(void* handle, unsigned long count, void* buffer, unsigned long* done) {
  int const status = ReadFile(File(handle), count, static_cast<unsigned char*>(buffer), done);
  // After an error the count is forced to 0, even if part of the data had moved. Callers can rely
  // on a non-zero count only coming with status 0.
  if (status != 0 && done) *done = 0;
  return status;
}

int HPlus::MacSeek(void* handle, unsigned long low, unsigned long high, int origin) {
  return Seek(File(handle), low, high, origin);
}

int HPlus::MacTruncateFile(void* handle, unsigned long low, unsigned long high) {
  return TruncateFile(File(handle), low, high);
}

int HPlus::MacWrite(void* handle, unsigned long count, void* buffer, unsigned long* done) {
  int const status =
      WriteFile(File(handle), count, static_cast<unsigned char const*>(buffer), done);
  if (status != 0 && done) *done = 0;
  return status;
}

int HPlus::ReadSector(uchar adapter, uchar device, unsigned long first, unsigned long count,
                      unsigned char* buffer, unsigned long* done) {
  return G_SCSI ? G_SCSI->Read(adapter, device, first, count, buffer, done) : cScsiReadError;
}

void HPlus::SetCreationDate(void* handle, unsigned long date) {
  hpfile* f = File(handle);
  // Only the file record in memory is changed; this method writes nothing to the disk. The date is
  // taken as it comes, with no conversion from Unix time.
  if (f && f->file) f->file->createDate = static_cast<uint32_t>(date);
}

bool HPlus::UnMountPartition(uchar adapter, uchar device, uchar partition) {
  HMNT_RECORD* m = MountRecord(adapter, device, partition);
  if (!m) return false;
  // The volume's hash table is dropped while its mount record is still filled in, then the volume
  // is unmounted, and the record is reset last. Resetting it earlier would take away what the
  // first two steps work on.
  DeleteHashTable(m);
  bool const ok = UnMountPart(m) != 0;
  // MountRecord counts partitions from 1 and InitMountrec from 0, so partition 1 is reset as 0.
  // The reset happens even when the unmount failed; ok was saved before it and is still what the
  // caller gets.
  InitMountrec(adapter, device, static_cast<unsigned short>(partition - 1));
  // The open-record table and directory cache serve every mounted volume:
  // they start afresh only when none is left mounted.
  bool anyMounted = false;
  // The scan runs after the record above was reset, so it asks about the volumes that remain. It
  // covers every device id and partition of this adapter, with ids from 0 and partitions from 1.
  for (int d = 0; d < kMountIds; ++d)
    for (int p = 1; p <= kMountParts; ++p)
      if (HMNT_RECORD* r = MountRecord(adapter, static_cast<unsigned char>(d), p); r && r->mounted)
        anyMounted = true;
  if (!anyMounted) {
    InitOpenCatRecTable();
    InitDirectoryCache();
  }
  return ok;
}

int HPlus::WriteSector(uchar adapter, uchar device, unsigned long first, unsigned long count,
                       unsigned char* buffer, unsigned long* done) {
  return G_SCSI ? G_SCSI->Write(adapter, device, first, count, buffer, done) : cScsiReadError;
}

// ---- MacWrap -------------------------------------------------------------------

MacWrap::MacWrap() {}

// One delete is enough: every bound table entry points to this same engine and merely borrows it.
MacWrap::~MacWrap() { delete mHPlus; }

bool MacWrap::IsExtendedFormat(uchar adapter, uchar device, int* error) {
  return HPlusKind(HPlus::GetVolType(adapter, device, error));
}

// A single HPlus engine is created on first need and then shared by all devices and partitions.
// Detection runs again on each call, and null means the disk does not hold a kind this engine
// handles.
MacFSBase* MacWrap::DetectMacVol(uchar adapter, uchar device, int* error) {
  if (!HPlusKind(HPlus::GetVolType(adapter, device, error))) return nullptr;
  if (!mHPlus) mHPlus = new HPlus;
  return mHPlus;
}

// Maps an address to its table slot, or to null when it is out of range. Only adapter 0 exists
// here, and partitions count from 1: device 2, partition 1 is slot 2 * kPartitions. Partition 0
// has to be refused, since for device 0 it would index slot -1.
MacFSBase** MacWrap::Entry(uchar adapter, uchar device, uchar partition) {
  if (adapter != 0 || device >= kDevices || partition < 1 || partition > kPartitions)
    return nullptr;
  return &mTable[device * kPartitions + (partition - 1)];
}

// Only looks up a binding and never touches the disk. Most calls go through here, so they fail
// until Bind has filled the slot, which happens in GetPartitions (for partition 1),
// GetPartitionInfo and MountPartition.
MacFSBase* MacWrap::Bound(uchar adapter, uchar device, uchar partition) {
  MacFSBase** e = Entry(adapter, device, partition);
  return e ? *e : nullptr;
}

MacFSBase* MacWrap::BoundEngine(uchar adapter, uchar device, uchar partition) {
  return Bound(adapter, device, partition);
}

// Detects on first use and remembers the engine. When the slot is already bound, neither the disk
// nor *error is touched, so a caller should clear error beforehand. A failed detection leaves the
// slot null, and the next call tries again.
MacFSBase* MacWrap::Bind(uchar adapter, uchar device, uchar partition, int* error) {
  MacFSBase** e = Entry(adapter, device, partition);
  if (!e) {
    if (error) *error = cInvalidValue;
    return nullptr;
  }
  if (!*e) *e = DetectMacVol(adapter, device, error);
  return *e;
}

// Finds the engine from the address kept in the handle, looked up afresh on each call rather than
// stored as a pointer. A handle therefore stops working once its slot is cleared, as MacFormat
// does for partition 1.
MacFSBase* MacWrap::Of(void* handle) {
  if (!handle) return nullptr;
  auto* h = static_cast<FileHandle*>(handle);
  MacWrap* self = ExistingPointer();
  return self ? self->Bound(h->adapter, h->device, h->partition) : nullptr;
}

// Callers hold a FileHandle, while the engine expects the handle it returned itself (an hpfile for
// HPlus). Each call must unwrap it here, because File() casts without checking.
void* MacWrap::Engine(void* handle) {
  return handle ? static_cast<FileHandle*>(handle)->engineHandle : nullptr;
}

bool MacWrap::MacFormat(uchar adapter, uchar device, int* error, FormatType type) {
  if (type != kHFSPlus) return false;
  // The address is checked before anything is written. The engine is then made directly, without
  // detection, because a disk about to be formatted need not hold an HFS+ volume yet.
  MacFSBase** e = Entry(adapter, device, 1);
  if (!e) return false;
  if (!mHPlus) mHPlus = new HPlus;
  if (!mHPlus->MacFormat(adapter, device, error, type)) return false;
  *e = nullptr;  // the next GetPartitions looks at the new layout
  return true;
}

// Declares e in the calling method and returns fail from that method when nothing is bound. It
// relies on parameters named adapter, device and partition, and expands to two statements, so it
// cannot stand as the body of an if without braces.
#define MW_ENGINE(e, fail)                          \
  MacFSBase* e = Bound(adapter, device, partition); \
  if (!e) return fail

int MacWrap::CommitWrite(void* handle) {
  MacFSBase* e = Of(handle);
  return e ? e->CommitWrite(Engine(handle)) : kNoEngine;
}

unsigned long MacWrap::GetBlockSize(uchar adapter, uchar device, uchar partition) {
  MW_ENGINE(e, 0);
  return e->GetBlockSize(adapter, device, partition);
}

unsigned long MacWrap::GetClumpSize(uchar adapter, uchar device, uchar partition) {
  MW_ENGINE(e, 0);
  return e->GetClumpSize(adapter, device, partition);
}

unsigned long MacWrap::GetCreationDate(void* handle) {
  MacFSBase* e = Of(handle);
  return e ? e->GetCreationDate(Engine(handle)) : 0;
}

void MacWrap::GetFileSize(void* handle, unsigned long& low, unsigned long& high) {
  // The results are cleared first, so without an engine the caller reads 0 rather than whatever
  // was in the variables.
  low = high = 0;
  if (MacFSBase* e = Of(handle)) e->GetFileSize(Engine(handle), low, high);
}

int MacWrap::GetFolderId(uchar adapter, uchar device, uchar partition, unsigned long parent,
                         const char* name, unsigned long* folder) {
  MW_ENGINE(e, kNoEngine);
  return e->GetFolderId(adapter, device, partition, parent, name, folder);
}

int MacWrap::GetFolderName(uchar adapter, uchar device, uchar partition, unsigned long folder,
                           char* name, int size) {
  MW_ENGINE(e, kNoEngine);
  return e->GetFolderName(adapter, device, partition, folder, name, size);
}

int MacWrap::GetFolderParentId(uchar adapter, uchar device, uchar partition, unsigned long n,
                               const char* path, unsigned long* parent) {
  MW_ENGINE(e, kNoEngine);
  return e->GetFolderParentId(adapter, device, partition, n, path, parent);
}

int MacWrap::GetPartitions(uchar adapter, uchar device, int* error) {
  // This is the usual first call for a device: it binds partition 1, which the whole-device calls
  // below depend on. Zero comes back both for a failed detection and for an engine that finds no
  // partitions.
  MacFSBase* e = Bind(adapter, device, 1, error);
  return e ? e->GetPartitions(adapter, device, error) : 0;
}

int MacWrap::GetPartitionInfo(uchar adapter, uchar device, uchar partition) {
  int error = 0;
  MacFSBase* e = Bind(adapter, device, partition, &error);
  return e ? e->GetPartitionInfo(adapter, device, partition) : 0;
}

void MacWrap::GetPhysicalSize(void* handle, unsigned long& low, unsigned long& high) {
  low = high = 0;
  if (MacFSBase* e = Of(handle)) e->GetPhysicalSize(Engine(handle), low, high);
}

unsigned long MacWrap::GetVolumeCreationDate(uchar adapter, uchar device, uchar partition) {
  MW_ENGINE(e, 0);
  return e->GetVolumeCreationDate(adapter, device, partition);
}

void MacWrap::GetVolumeFreeSpace(uchar adapter, uchar device, uchar partition, unsigned long& low,
                                 unsigned long& high) {
  low = high = 0;
  if (MacFSBase* e = Bound(adapter, device, partition))
    e->GetVolumeFreeSpace(adapter, device, partition, low, high);
}

void MacWrap::GetVolumeSize(uchar adapter, uchar device, uchar partition, unsigned long& low,
                            unsigned long& high) {
  low = high = 0;
  if (MacFSBase* e = Bound(adapter, device, partition))
    e->GetVolumeSize(adapter, device, partition, low, high);
}

char* MacWrap::GetVolumeName(uchar adapter, uchar device, uchar partition) {
  MW_ENGINE(e, nullptr);
  return e->GetVolumeName(adapter, device, partition);
}

int MacWrap::MacGetFinderInfo(void* handle, unsigned char* info) {
  MacFSBase* e = Of(handle);
  return e ? e->MacGetFinderInfo(Engine(handle), info) : kNoEngine;
}

int MacWrap::MacSetFinderInfo(void* handle, unsigned char* info) {
  MacFSBase* e = Of(handle);
  return e ? e->MacSetFinderInfo(Engine(handle), info) : kNoEngine;
}

bool MacWrap::MountPartition(uchar adapter, uchar device, uchar partition) {
  int error = 0;
  // Binds the partition itself, so it also works when GetPartitionInfo was not called for it. The
  // detection error stays local, and the caller sees only false.
  MacFSBase* e = Bind(adapter, device, partition, &error);
  return e ? e->MountPartition(adapter, device, partition) : false;
}

// A null handle answers kNoEngine here, unlike the engine's own MacClose, which answers 0. The
// delete comes last because Of and Engine both read the handle; it happens whatever the status, so
// a handle is spent after one call.
int MacWrap::MacClose(void* handle) {
  if (!handle) return kNoEngine;
  MacFSBase* e = Of(handle);
  int const status = e ? e->MacClose(Engine(handle)) : kNoEngine;
  delete static_cast<FileHandle*>(handle);
  return status;
}

int MacWrap::MacCreateFile(uchar adapter, uchar device, uchar partition, const char* path) {
  MW_ENGINE(e, kNoEngine);
  // The name is checked before the engine sees it, because the engine would shorten a long name
  // and could hit another file. A missing engine is reported ahead of a bad name.
  if (!ValidPath(path, true)) return kBadMacName;
  return e->MacCreateFile(adapter, device, partition, path);
}

int MacWrap::MacCreateFile(uchar adapter, uchar device, uchar partition, unsigned long parent,
                           const char* name) {
  MW_ENGINE(e, kNoEngine);
  // With a parent number the name must be a single leaf, so a colon is refused here although the
  // path form accepts it.
  if (!ValidLeafName(name)) return kBadMacName;
  return e->MacCreateFile(adapter, device, partition, parent, name);
}

unsigned long MacWrap::MacCreateFolder(uchar adapter, uchar device, uchar partition,
                                       const char* path, int* error) {
  // The lookup is written out instead of using MW_ENGINE because the reason has to go out through
  // error, while the return value is just folder id 0.
  MacFSBase* e = Bound(adapter, device, partition);
  if (!e) {
    if (error) *error = kNoEngine;
    return 0;
  }
  if (!ValidPath(path, true)) {
    if (error) *error = kBadMacName;
    return 0;
  }
  return e->MacCreateFolder(adapter, device, partition, path, error);
}

unsigned long MacWrap::MacCreateFolder(uchar adapter, uchar device, uchar partition,
                                       unsigned long parent, const char* name, int* error) {
  MacFSBase* e = Bound(adapter, device, partition);
  int const refused = !e ? kNoEngine : !ValidLeafName(name) ? kBadMacName : 0;
  if (refused) {
    if (error) *error = refused;
    return 0;
  }
  return e->MacCreateFolder(adapter, device, partition, parent, name, error);
}

int MacWrap::MacDeleteFile(uchar adapter, uchar device, uchar partition, const char* path) {
  MW_ENGINE(e, kNoEngine);
  return e->MacDeleteFile(adapter, device, partition, path);
}

int MacWrap::MacDeleteFile(uchar adapter, uchar device, uchar partition, unsigned long parent,
                           const char* name) {
  MW_ENGINE(e, kNoEngine);
  return e->MacDeleteFile(adapter, device, partition, parent, name);
}

int MacWrap::MacDeleteFolder(uchar adapter, uchar device, uchar partition, const char* path) {
  MW_ENGINE(e, kNoEngine);
  return e->MacDeleteFolder(adapter, device, partition, path);
}

int MacWrap::MacDeleteFolder(uchar adapter, uchar device, uchar partition, unsigned long parent,
                             unsigned long folder, const char* name) {
  MW_ENGINE(e, kNoEngine);
  return e->MacDeleteFolder(adapter, device, partition, parent, folder, name);
}

MacFileList* MacWrap::MacFind(uchar adapter, uchar device, uchar partition, const char* pattern,
                              int* error) {
  MacFSBase* e = Bound(adapter, device, partition);
  if (!e) {
    if (error) *error = kNoEngine;
    return nullptr;
  }
  return e->MacFind(adapter, device, partition, pattern, error);
}

// Both MacOpen forms share these steps and differ only in the engine call, which arrives as open.
// The caller has already judged the name and passes the answer as fits.
template <class OpenFn>
void* MacWrap::Open(uchar adapter, uchar device, uchar partition, bool fits, int* error,
                    OpenFn open) {
  MacFSBase* e = Bound(adapter, device, partition);
  if (!e) {
    if (error) *error = kNoEngine;
    return nullptr;
  }
  if (!fits) {
    if (error) *error = kBadMacName;
    return nullptr;
  }
  // The wrapper is allocated before the engine opens anything, so running out of memory cannot
  // leave an open engine file that no handle refers to.
  auto* h = new (std::nothrow) FileHandle{adapter, device, partition, nullptr};
  if (!h) {
    if (error) *error = 1;
    return nullptr;
  }
  h->engineHandle = open(e);
  if (!h->engineHandle) {
    delete h;  // the engine has set the error
    return nullptr;
  }
  return h;
}

void* MacWrap::MacOpen(uchar adapter, uchar device, uchar partition, int mode, const char* path,
                       int fork, int* error) {
  // A name that cannot be stored names no file, and is never made.
  return Open(adapter, device, partition, ValidPath(path, false), error, [&](MacFSBase* e) {
    // The arguments are captured by reference, which holds because Open runs this before MacOpen
    // returns and keeps no copy of it.
    return e->MacOpen(adapter, device, partition, mode, path, fork, error);
  });
}

void* MacWrap::MacOpen(uchar adapter, uchar device, uchar partition, int mode, unsigned long parent,
                       const char* name, int fork, int* error) {
  // The name is checked as a path, not as a leaf, so "a:b" below a parent is passed on here while
  // MacCreateFile with a parent refuses it. An empty name also reaches the engine.
  return Open(adapter, device, partition, ValidPath(name, false), error, [&](MacFSBase* e) {
    return e->MacOpen(adapter, device, partition, mode, parent, name, fork, error);
  });
}

int MacWrap::MacReadCapacity(uchar adapter, uchar device, unsigned long* capacity) {
  // The call names no partition, so the binding of partition 1 stands for the whole device.
  // Without it the answer is kNoEngine, even if another partition is bound.
  MacFSBase* e = Bound(adapter, device, 1);
  return e ? e->MacReadCapacity(adapter, device, capacity) : kNoEngine;
}

int MacWrap::MacRead(void* handle, unsigned long count, void* buffer, unsigned long* done) {
  MacFSBase* e = Of(handle);
  // Clears done when there is no engine, matching HPlus::MacRead, which clears it on error.
  return e ? e->MacRead(Engine(handle), count, buffer, done) : NoEngineMoved(done);
}

int MacWrap::MacSeek(void* handle, unsigned long low, unsigned long high, int origin) {
  MacFSBase* e = Of(handle);
  return e ? e->MacSeek(Engine(handle), low, high, origin) : kNoEngine;
}

int MacWrap::MacTruncateFile(void* handle, unsigned long low, unsigned long high) {
  MacFSBase* e = Of(handle);
  return e ? e->MacTruncateFile(Engine(handle), low, high) : kNoEngine;
}

int MacWrap::MacWrite(void* handle, unsigned long count, void* buffer, unsigned long* done) {
  MacFSBase* e = Of(handle);
  return e ? e->MacWrite(Engine(handle), count, buffer, done) : NoEngineMoved(done);
}

int MacWrap::ReadSector(uchar adapter, uchar device, unsigned long first, unsigned long count,
                        unsigned char* buffer, unsigned long* done) {
  // This also goes through partition 1's binding, but first is passed on unchanged, with no
  // partition offset added here. Without an engine done is not written, so the status has to be
  // looked at first.
  MacFSBase* e = Bound(adapter, device, 1);
  return e ? e->ReadSector(adapter, device, first, count, buffer, done) : kNoEngine;
}

void MacWrap::SetCreationDate(void* handle, unsigned long date) {
  if (MacFSBase* e = Of(handle)) e->SetCreationDate(Engine(handle), date);
}

bool MacWrap::UnMountPartition(uchar adapter, uchar device, uchar partition) {
  MW_ENGINE(e, false);
  // The slot keeps its engine after the unmount, so a later MountPartition uses it again without a
  // new detection.
  return e->UnMountPartition(adapter, device, partition);
}

int MacWrap::WriteSector(uchar adapter, uchar device, unsigned long first, unsigned long count,
                         unsigned char* buffer, unsigned long* done) {
  MacFSBase* e = Bound(adapter, device, 1);
  return e ? e->WriteSector(adapter, device, first, count, buffer, done) : kNoEngine;
}
