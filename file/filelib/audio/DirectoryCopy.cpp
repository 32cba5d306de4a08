// Moving a file's data into a new entry of this directory: from another
// directory of any FAT volume, from a host or network file, and whole
// folder trees. Between cluster-aligned audio volumes the clusters go
// through the storage engine's cluster copy without passing through memory;
// everything else goes through file buffers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ClusterID.h"
#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTime.h"
#include "ZString.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirEntryAccess.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/EmbeddedFileAccess.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/ProgressReporter.h"
#include "file/filelib/audio/VolumeWaveClusterData.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "file/filelib/audio/LittleEndian.h"

namespace {

// Phase codes passed to Report in place of a block count. They are negative and differ from the
// tape codes further down, so one reporter can tell the start and end of a copy, a backup and a
// restore apart.
constexpr int kCopyStarts = -2;
constexpr int kCopyEnds = -1;

// A buffer that owns the access it is made on.
class EntryBuffer {
 public:
  // Mode is 0 for reading and 1 for writing throughout this code. NewBuffer may yield no buffer,
  // so callers test get() before they open it.
  EntryBuffer(Directory* d, DirEntry* e, int mode)
      : access(d, e), buffer(FileBuffer::NewBuffer(&access, mode, false)) {}
  FileBuffer* get() const { return buffer.get(); }

 private:
  // The order of these two members matters: the buffer is made on the address of access, so access
  // must be constructed before it and destroyed after it.
  DirEntryAccess access;
  std::unique_ptr<FileBuffer> buffer;
};

// The audio volume's storage-engine view: both ends must lay their clusters
// on whole allocation units from sector 0, of the same size, for the engine
// copy to hit the clusters the tables name.
bool ClusterCopyFits(FileVolume const* a, FileVolume const* b) {
  // One failing volume is enough to refuse: a null volume, one without a boot sector or a table,
  // one that is not on SCSI, or one without the aligned flag sends the caller to the buffered path
  // or to an error.
  for (FileVolume const* v : {a, b}) {
    ::BootSector const* boot = v != nullptr ? v->BootSector() : nullptr;
    if (boot == nullptr || v->FAT() == nullptr || !FileSystem::IsSCSI(v->VolumeID()) ||
        !boot->RFSAlignedFlag())
      return false;
    // The allocation unit in sectors. With 64 sectors per cluster and 4 meta clusters the unit is
    // 256, so data starting at sector 512 fits and data starting at 544 does not. A meta cluster
    // count of 0 is taken as 1.
    unsigned long const unit = static_cast<unsigned long>(boot->SectorsPerCluster()) *
                               std::max(1u, static_cast<unsigned>(boot->MetaClusters()));
    if (unit == 0 || boot->FirstDataSector() % unit != 0) return false;
  }
  // Source and destination clusters are paired one to one by the copy, which works only while both
  // hold the same number of bytes.
  return a->BytesPerCluster() == b->BytesPerCluster();
}

// A wave header sent with a byte range: its sizes are cut to the range,
// never raised, so a whole file keeps its header as it stands and the
// padding of its last unit after the take's end stays outside the data.
void CutWaveHeader(unsigned char* header, unsigned long clusterBytes, long long count) {
  // The header fills exactly one cluster: the RIFF size is at byte 4 and the data size in the
  // cluster's last four bytes. For a 32768-byte cluster and a count of 100000, the limits are
  // 99992 and 67232. Counts too small for either part give 0 instead of wrapping round.
  unsigned long const riff = static_cast<unsigned long>(count > 8 ? count - 8 : 0);
  unsigned long const data = static_cast<unsigned long>(
      count > static_cast<long long>(clusterBytes) ? count - static_cast<long long>(clusterBytes)
                                                   : 0);
  little_endian::Put32(header + 4, std::min(little_endian::Get32(header + 4), riff));
  little_endian::Put32(header + clusterBytes - 4,
                       std::min(little_endian::Get32(header + clusterBytes - 4), data));
}

// A copy of the destination entry whose size is the byte count, for the
// reporter's start and end.
int ReportPhase(ProgressReporter* reporter, DirEntry const* entry, long long bytes, int phase) {
  // Without a reporter the phase counts as accepted. Otherwise the reporter's own result is
  // returned, and callers treat any nonzero value as a request to stop.
  if (reporter == nullptr) return 0;
  // The size is changed on a local copy, so the entry in the folder keeps its real size while the
  // reporter sees the byte count of this transfer.
  DirEntry shown;
  std::memcpy(static_cast<void*>(&shown), entry, sizeof shown);
  shown.Size(static_cast<unsigned long>(bytes));
  return reporter->Report(&shown, phase);
}

// Names are padded with blanks to eight characters, so the comparison covers all eight. CopyDir
// relies on this test to avoid descending into the folder itself or back into its parent.
bool IsDotEntry(DirEntry const* e) {
  return std::memcmp(e->Name(), ".       ", 8) == 0 || std::memcmp(e->Name(), "..      ", 8) == 0;
}

// Moves from along the chain to the cluster that holds the range's first
// byte and returns how many clusters the range covers (none for no bytes).
unsigned long StartOfRange(::FAT* fat, unsigned long& from, long long offset, long long count,
                           unsigned long clusterBytes) {
  // An empty range leaves the chain position alone and asks for no clusters, which also keeps
  // offset + count - 1 from falling before the range.
  if (count <= 0) return 0;
  long long const c = static_cast<long long>(clusterBytes);
  // A chain that ends during the skip leaves an invalid cluster in from, while the full count is
  // still returned. Callers therefore test the cluster as well as the count in their loops.
  for (long long skip = offset / c; skip > 0; --skip) {
    if (!fat->IsValidCluster(from)) break;
    from = fat->NextCluster(from);
  }
  // Last cluster index minus first, plus one. With 32768-byte clusters, offset 40000 and count
  // 50000, the bytes run from 40000 to 89999, so clusters 1 to 2 are needed and the result is 2.
  // Whole clusters are meant: the part before the offset in the first one is not cut off.
  return static_cast<unsigned long>((offset + count - 1) / c - offset / c + 1);
}

}  // namespace

// ---- one entry ----------------------------------------------------------------------------------

int Directory::CopyEntry(Directory const* src, DirEntry const* srcEntry,
                         ProgressReporter* reporter) {
  if (src == nullptr || srcEntry == nullptr) return ERR_FILE_NOT_FOUND;
  // The entry's name fields have fixed widths of 8 and 3 and no terminator, so they are copied
  // into zeroed buffers one character longer.
  char name[9] = {};
  char ext[4] = {};
  std::memcpy(name, srcEntry->Name(), 8);
  std::memcpy(ext, srcEntry->Ext(), 3);
  DirEntry* dst = CreateEntry(name, ext, 0, 0);
  if (dst == nullptr) return ERR_TOO_MANY_FILES;
  return CopyEntry(dst, src, srcEntry, reporter);
}

int Directory::CopyEntry(DirEntry* dst, Directory const* src, DirEntry const* srcEntry,
                         ProgressReporter* reporter) {
  if (dst == nullptr || src == nullptr || srcEntry == nullptr) return ERR_FILE_NOT_FOUND;
  // The cluster form is taken whenever both volumes allow it, here for the whole file, without
  // recording wave data and without special treatment of a header.
  if (ClusterCopyFits(src->Volume(), volume))
    return CopyEntry(dst, src, srcEntry, 0, static_cast<long long>(srcEntry->Size()), reporter, 0,
                     0);

  int status = ReportPhase(reporter, dst, srcEntry->Size(), kCopyStarts);
  if (status != 0) return status;
  // One destination cluster per read and write, but never less than a 512-byte block.
  unsigned long const bufferBytes = std::max(512UL, volume->BytesPerCluster());
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bufferBytes]);
  if (buffer == nullptr) return ERR_NO_MEMORY;
  // The const is cast away because the access class takes plain pointers. The source is opened in
  // mode 0, for reading.
  EntryBuffer in(const_cast<Directory*>(src), const_cast<DirEntry*>(srcEntry), 0);
  EntryBuffer out(this, dst, 1);
  char shown[13] = {};
  srcEntry->MakeFilename(shown);
  // The source is opened first, so a missing source is noticed before the destination is opened.
  for (FileBuffer* b : {in.get(), out.get()}) {
    int const opened = b != nullptr ? b->Open(false) : ERR_FILE_OPEN;
    if (opened != 0) {
      Printf("%s open error %d [%s]\n", shown, opened, ErrorText(opened));
      // Reached with b being the destination only after the source was opened, so the source has
      // to be closed again. When the source itself failed, there is nothing to close.
      if (b != in.get() && in.get() != nullptr) in.get()->Close();
      return opened;
    }
  }
  status = CopyEntry(out.get(), in.get(), 0, static_cast<long long>(srcEntry->Size()), buffer.get(),
                     static_cast<int>(bufferBytes), reporter);
  // Both ends are closed even when the copy failed. The copy's own error is kept first, then the
  // destination's close error, since that one can mean lost data, and the source's last.
  int const closedIn = in.get()->Close();
  int const closedOut = out.get()->Close();
  if (status == 0) status = closedOut != 0 ? closedOut : closedIn;
  // Attributes, date and size are taken over only once the data has arrived and both buffers are
  // closed.
  if (status == 0) {
    dst->Attrib(srcEntry->Attrib());
    dst->DateTime(srcEntry->DateTime());
    dst->Size(srcEntry->Size());
    SetDirty(dst);
  }
  // The end phase is reported after a failed copy too, so a reporter that saw the start also sees
  // the end. Its result counts only if the copy succeeded.
  int const ended = ReportPhase(reporter, dst, srcEntry->Size(), kCopyEnds);
  return status != 0 ? status : ended;
}

int Directory::CopyEntry(FileBuffer* dst, FileBuffer* src, long long offset, long long count,
                         unsigned char* buffer, int bufferBytes, ProgressReporter* reporter) {
  // Held until the function returns, by whichever path. CopyDir takes the same semaphore and then
  // calls functions that take it again, so this code depends on one thread being able to enter it
  // repeatedly.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (dst == nullptr || src == nullptr || buffer == nullptr || bufferBytes <= 0)
    return ERR_NO_MEMORY;
  // Both buffers must already be open; opening and closing them is left to the caller. At offset 0
  // the source is read from where it stands.
  if (offset != 0) src->Seek(static_cast<unsigned long>(offset));
  int64_t stepStart = RTXSystem::Time();
  unsigned long stepBytes = 0;
  while (count > 0) {
    int const want = static_cast<int>(std::min<long long>(count, bufferBytes));
    int got = 0;
    int status = src->Read(buffer, want, &got);
    // The caller promised count bytes, so a read that yields nothing before they are used up is an
    // error even if the status is 0. A short read is accepted, and the loop asks for the rest.
    if (status != 0 || got <= 0) {
      if (status == 0) status = ERR_FILE_READ;
      Printf("read error %d [%s]\n", status, ErrorText(status));
      return status;
    }
    count = std::max(0LL, count - got);
    int written = 0;
    status = dst->Write(buffer, got, &written);
    if (status != 0 || written <= 0) {
      if (status == 0) status = ERR_FILE_WRITE;
      Printf("write error %d [%s]\n", status, ErrorText(status));
      return status;
    }
    stepBytes += static_cast<unsigned long>(written);
    int64_t const now = RTXSystem::Time();
    // Progress is counted in 512-byte blocks and sent only when the clock has moved, so the
    // reporter never gets a zero elapsed time. Bytes pile up until then.
    if (reporter != nullptr && stepBytes >= 512 && now > stepStart) {
      status = reporter->Report(stepBytes / 512, now - stepStart);
      if (status != 0) return status;
      // The part of a block not yet reported is carried to the next step: of 1300 bytes, two
      // blocks are reported and 276 bytes remain.
      stepBytes %= 512;
      stepStart = now;
    }
  }
  return 0;
}

int Directory::CopyEntry(DirEntry* dst, char const* path, unsigned char* buffer, int bufferBytes,
                         bool ftp, ProgressReporter* reporter) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (dst == nullptr || path == nullptr || buffer == nullptr || bufferBytes <= 0)
    return ERR_NO_MEMORY;
  std::unique_ptr<FileBuffer> in;
  if (ftp) {
    // A path that gives no remote name leaves the buffer null, which ends below as ERR_FILE_OPEN,
    // the same as a failed allocation.
    std::string const remote = FTPFileBuffer::RemotePath(path);
    if (!remote.empty()) in.reset(new (std::nothrow) FTPFileBuffer(ZString(remote.c_str()), 0));
  } else
    in.reset(new (std::nothrow) BeOSFileBuffer(ZString(path), 0));
  EntryBuffer out(this, dst, 1);
  int status = in != nullptr ? in->Open(false) : ERR_FILE_OPEN;
  if (status != 0) {
    Printf("%s open error %d [%s]\n", path, status, ErrorText(status));
    return status;
  }
  status = out.get() != nullptr ? out.get()->Open(false) : ERR_FILE_OPEN;
  if (status != 0) {
    char shown[13] = {};
    dst->MakeFilename(shown);
    Printf("%s open error %d [%s]\n", shown, status, ErrorText(status));
    // The input was opened successfully just before, so it has to be closed when the destination
    // cannot be opened.
    in->Close();
    return status;
  }
  // The length of the incoming file is not known here, so the start is reported with size 0. A
  // nonzero result skips the loop but still passes through the closes and the end report.
  status = ReportPhase(reporter, dst, 0, kCopyStarts);
  int64_t stepStart = RTXSystem::Time();
  while (status == 0) {
    int got = 0;
    status = in->Read(buffer, bufferBytes, &got);
    if (status != 0) {
      Printf("read error %d [%s]\n", status, ErrorText(status));
      break;
    }
    // No bytes with a status of 0 is the normal end of the file, unlike in the counted copy, where
    // it is an error.
    if (got <= 0) break;
    int written = 0;
    status = out.get()->Write(buffer, got, &written);
    if (status != 0 || written <= 0) {
      if (status == 0) status = ERR_FILE_WRITE;
      Printf("write error %d [%s]\n", status, ErrorText(status));
      break;
    }
    int64_t const now = RTXSystem::Time();
    // When nothing is reported, stepStart stays as it is, so the next report covers the longer
    // time. A nonzero result from the reporter becomes the status and ends the loop.
    if (reporter != nullptr && written >= 512 && now > stepStart) {
      status = reporter->Report(static_cast<unsigned long>(written) / 512, now - stepStart);
      stepStart = now;
    }
  }
  in->Close();
  int const closed = out.get()->Close();
  if (status == 0) status = closed;
  // The size now comes from the entry itself, because no byte count was given at the start.
  int const ended = ReportPhase(reporter, dst, dst->Size(), kCopyEnds);
  return status != 0 ? status : ended;
}

int Directory::CopyEntry(DirEntry* dst, Directory const* src, DirEntry const* srcEntry,
                         long long offset, long long count, ProgressReporter* reporter,
                         int makeWave, int withHeader) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (dst == nullptr || src == nullptr || srcEntry == nullptr) return ERR_FILE_NOT_FOUND;
  ::FAT* fat = Table();
  ::FAT* srcFat = src->Volume() != nullptr ? src->Volume()->FAT() : nullptr;
  if (fat == nullptr || srcFat == nullptr) return ERR_NO_VOLUME;
  // Tested here as well because CopyDir calls this form directly. Plain cluster numbers of volumes
  // that do not match would name the wrong places on disk.
  if (!ClusterCopyFits(src->Volume(), volume)) return ERR_INVALID_CLUSTER;
  if (offset < 0 || count < 0) return B_BAD_VALUE;
  unsigned long const c = volume->BytesPerCluster();
  int status = ReportPhase(reporter, dst, count, kCopyStarts);
  if (status != 0) return status;
  int64_t const started = RTXSystem::Time();

  // Marked before the old chain is released, so the entry is already noted as changed on every
  // early return below.
  SetDirty(dst);
  // The old clusters are given back while the entry still names them. Only then is the first
  // cluster cleared, so that the new chain starts from nothing.
  FreeClusterChain(dst);
  FirstCluster(dst, 0);
  dst->Size(static_cast<unsigned long>(count));
  unsigned long const destSize = static_cast<unsigned long>(count);
  unsigned long const blocksPerCluster = c / 512;
  unsigned long done = 0;

  unsigned long from = src->FirstCluster(srcEntry);
  unsigned long last = 0;
  // The header cluster is the one cluster that passes through memory, because its size fields may
  // have to be lowered to the range. If it does not begin with RIFF, nothing is consumed and the
  // cluster is copied like the others.
  if (withHeader && srcFat->IsValidCluster(from) && count > 0) {
    std::unique_ptr<unsigned char[]> header(new (std::nothrow) unsigned char[c]);
    if (header == nullptr) return ERR_NO_MEMORY;
    status = src->Volume()->ReadCluster(header.get(), from);
    if (status != 0) return status;
    if (std::memcmp(header.get(), "RIFF", 4) == 0) {
      // A previous cluster of 0 starts the chain, and later calls append to last. A result of 0
      // means that no cluster was free.
      last = fat->GrowChain(dst, 0);
      if (last == 0) return ERR_DISK_FULL;
      CutWaveHeader(header.get(), c, count);
      status = volume->WriteCluster(header.get(), last);
      if (status != 0) return status;
      // The header has used up one cluster of the count, and from now stands on the first audio
      // cluster. The offset is therefore measured from the audio, not from the start of the file.
      count = std::max(0LL, count - static_cast<long long>(c));
      from = srcFat->NextCluster(from);
      done += c;
      if (reporter != nullptr) {
        status = reporter->Report(destSize, dst, static_cast<unsigned int>(blocksPerCluster),
                                  static_cast<unsigned int>(done), RTXSystem::Time() - started);
        if (status != 0) return status;
      }
    }
  }

  // Along the source chain to the range's first cluster.
  unsigned long todo = StartOfRange(srcFat, from, offset, count, c);
  // The pairs are collected and handed to the engine in one call, so the batch is as large as the
  // storage layer accepts.
  int const batch = Storage::MaxClusters();
  std::unique_ptr<ClusterID[]> sources(new (std::nothrow) ClusterID[batch]);
  std::unique_ptr<ClusterID[]> destinations(new (std::nothrow) ClusterID[batch]);
  if (sources == nullptr || destinations == nullptr) return ERR_NO_MEMORY;
  while (todo > 0 && srcFat->IsValidCluster(from)) {
    int n = 0;
    int64_t const stepStart = RTXSystem::Time();
    for (; n < batch && todo > 0 && srcFat->IsValidCluster(from); ++n, --todo) {
      last = fat->GrowChain(dst, last);
      if (last == 0) return ERR_DISK_FULL;
      // The engine needs its own cluster IDs, not table indexes, so both ends are translated
      // through their own tables.
      sources[n] = srcFat->RawRFSCluster(from);
      destinations[n] = fat->RawRFSCluster(last);
      // Keeps the source and destination cluster numbers together in the file system's wave data,
      // one record for each cluster copied. The header cluster handled above is not recorded.
      if (makeWave && theFileSystem != nullptr)
        theFileSystem->AddToVolumeWaveData(new (std::nothrow) VolumeWaveClusterData(
            static_cast<uint32_t>(from), static_cast<uint32_t>(last)));
      from = srcFat->NextCluster(from);
    }
    status = SCSI::CopyClusters(sources.get(), destinations.get(), n);
    if (status != 0) return status;
    // Counts whole clusters, so at the end it can exceed the file size: 40000 bytes in 32768-byte
    // clusters give 65536.
    done += static_cast<unsigned long>(n) * c;
    if (reporter != nullptr) {
      status = reporter->Report(destSize, dst, static_cast<unsigned int>(n * blocksPerCluster),
                                static_cast<unsigned int>(done), RTXSystem::Time() - stepStart);
      if (status != 0) return status;
    }
  }
  if (todo > 0) {
    // The source chain ended inside the range: a size past the new chain
    // would make a file that reads beyond its own clusters.
    unsigned long const held = static_cast<unsigned long>(done);
    // A count of 100000 needs four 32768-byte clusters; if the chain gives two, the size drops to
    // 65536. The comparison keeps the size from being raised: a 10000-byte range that straddles
    // two clusters may get one, and 32768 must not replace 10000.
    if (held < dst->Size()) {
      char shown[13] = {};
      dst->MakeFilename(shown);
      Printf("CopyEntry: %s holds %lu of %lu bytes\n", shown, held, destSize);
      dst->Size(held);
    }
  }
  dst->Attrib(srcEntry->Attrib());
  dst->DateTime(srcEntry->DateTime());
  SetDirty(dst);
  return ReportPhase(reporter, dst, dst->Size(), kCopyEnds);
}

// ---- audio forms --------------------------------------------------------------------------------

int Directory::FinishAudioEntry(DirEntry* dst) {
  // The two entries of a pair describe one chain: the twin is the whole WAV file, and dst is the
  // SND view that starts after the header cluster. An entry without a twin needs no finishing, so
  // 0 is returned.
  DirEntry* twin = Twin(dst);
  ::FAT* fat = Table();
  if (twin == nullptr || fat == nullptr) return 0;
  unsigned long const c = volume->BytesPerCluster();
  dst->Ext("SND");
  twin->Ext("WAV");
  // The header takes one cluster off the size: a twin of 100000 bytes with 32768-byte clusters
  // leaves 67232. A twin shorter than a cluster has no audio, and the subtraction is avoided.
  dst->Size(twin->Size() >= c ? twin->Size() - c : 0);
  unsigned long const audio = fat->FirstAudioCluster(twin);
  // When the chain holds nothing after the header, the table gives an end mark. That is stored as
  // 0, the value for a file with no clusters.
  FirstRealCluster(dst, fat->IsLast(audio) ? 0 : audio);
  SetDirty(dst);
  SetDirty(twin);
  return 0;
}

int Directory::CopyAudioEntry(DirEntry* dst, Directory const* src, DirEntry const* srcEntry,
                              ProgressReporter* reporter) {
  // The data goes into the twin, because only the twin stands for the file with its header. The
  // SND entry is derived afterwards, and only if the copy succeeded.
  DirEntry* twin = Twin(dst);
  if (twin == nullptr) return CopyEntry(dst, src, srcEntry, reporter);
  int const status = CopyEntry(twin, src, srcEntry, reporter);
  if (status != 0) return status;
  return FinishAudioEntry(dst);
}

int Directory::CopyAudioEntry(DirEntry* dst, char const* path, unsigned char* buffer,
                              int bufferBytes, bool ftp, ProgressReporter* reporter) {
  // Same order as for a copy from a folder: fill the twin first, then derive the SND entry from
  // its size and chain.
  DirEntry* twin = Twin(dst);
  if (twin == nullptr) return CopyEntry(dst, path, buffer, bufferBytes, ftp, reporter);
  int const status = CopyEntry(twin, path, buffer, bufferBytes, ftp, reporter);
  if (status != 0) return status;
  return FinishAudioEntry(dst);
}

// ---- a tree -------------------------------------------------------------------------------------

int Directory::CopyDir(Directory* dst, ProgressReporter* reporter, int makeWave) {
  // This directory is the source and dst the destination. The function calls itself for
  // subfolders, so the semaphore is entered once more at each level.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (dst == nullptr || dst->volume == nullptr || volume == nullptr) return ERR_DIR_NOT_FOUND;
  ::FAT* fat = Table();
  ::FAT* dstFat = dst->Table();
  if (fat == nullptr || dstFat == nullptr) return ERR_NO_VOLUME;
  // The destination is enlarged to the source's number of units before any entry is made. A fixed
  // root is left at the size it has.
  if (!dst->IsFixedRoot() && dst->Units() < Units()) {
    int const grown = dst->Grow(Units());
    if (grown != 0) return grown;
  }
  bool const intoAudio = dst->AnAudioDir();
  bool const fromNative = volume->IsNativeBWAV();
  for (int i = 0; i < EntryCount(); ++i) {
    DirEntry* e = Entry(i);
    // An entry marked as last ends the folder; whatever lies in the slots behind it is not looked
    // at.
    if (e == nullptr || e->IsLastEntry()) break;
    if (e->IsEmpty()) {
      // The audio folder keeps file n at index n: the gap is kept.
      DirEntry* d = intoAudio ? dst->Entry(i) : nullptr;
      // Only a slot that is still empty is marked, so an entry already made in the destination is
      // not wiped out. Its twin is marked with it, to keep the pair in step.
      if (d != nullptr && d->IsEmpty()) {
        d->MakeEmpty();
        if (DirEntry* twin = dst->Twin(d)) twin->MakeEmpty();
        dst->SetDirty(d);
      }
      continue;
    }
    // Long-name slots are not copied one by one: MakeFileName gathers the long name for the entry
    // at index i, and CreateLFNEntry builds new slots from it.
    if (e->IsLongFilename() || e->IsVolume()) continue;
    char shortName[13] = {};
    char longName[256] = {};
    MakeFileName(shortName, longName, i);
    unsigned long const first = FirstCluster(e);
    // A file or folder with a damaged chain is left out and the copy goes on, so one bad entry
    // does not stop the tree. A first cluster of 0 is an empty file and passes.
    if (first != 0 && !fat->IsValidMetaClusterChain(first)) {
      Printf("Skipping %s\n", longName);
      continue;
    }
    bool const hasLongName = std::strcmp(shortName, longName) != 0;
    std::string const leaf = longName;
    size_t const dot = leaf.rfind('.');
    // A dot in first place does not start an extension: ".setup" gives an empty one, and "a.b.wav"
    // gives "wav".
    std::string const ext = dot == std::string::npos || dot == 0 ? "" : leaf.substr(dot + 1);
    int status = 0;
    if (e->IsSubdir()) {
      if (IsDotEntry(e)) continue;
      DirEntry* d = dst->CreateLFNEntry(longName, ext.c_str(), DirEntry::kSubdir, false);
      if (d == nullptr) return ERR_TOO_MANY_FILES;
      // Without a long name the 11 bytes of name and extension are taken over as they are, so the
      // copy keeps exactly the source's short name instead of a newly formed one.
      if (!hasLongName) std::memcpy(d->Bytes(), e->Bytes(), 11);
      d->Attrib(e->Attrib());
      d->DateTime(e->DateTime());
      d->Size(0);
      // The new folder gets its first unit at once, so that "." has one.
      status = dstFat->ExtendChain(d, 0, 1);
      if (status != 0) return status;
      dst->SetDirty(d);
      // The folder object for the subfolder must be read before it can be walked. The
      // destination's counterpart is not read but initialized, since it is new.
      Directory source(volume, e, this, 0);
      status = source.Read();
      if (status != 0) return status;
      Directory made(dst->volume, d, dst, 0);
      bool const audio = std::memcmp(e->Name(), "AUDIO   ", 8) == 0;
      // True when this folder is itself named USER, so the folder being made lies directly beneath
      // it. The root is ruled out first because the test needs a real entry to look at.
      bool const user =
          Entry() != nullptr && !RootDirFlag() && std::memcmp(Entry()->Name(), "USER    ", 8) == 0;
      status = made.Initialize(audio, user);
      if (status != 0) return status;
      Printf("Copying directory: %s\n", longName);
      status = source.CopyDir(&made, reporter, makeWave);
      // The new folder is written even if copying into it failed, so what was already made there
      // reaches the disk. The first error is the one returned.
      int const written = made.Write();
      if (status == 0) status = written;
      if (status != 0) return status;
      continue;
    }
    // Wave records are wanted only for files that go into an audio folder, whatever the caller
    // asked for.
    int const wave = intoAudio ? makeWave : 0;
    // Between two audio folders with real entries, the SND entry stands for the pair. A new pair
    // is created and the twin is copied with its header, which brings the audio along in the same
    // chain; copying the SND entry as well would duplicate it.
    if (intoAudio && fromNative && dst->HasRealEntries() && HasRealEntries() &&
        std::memcmp(e->Ext(), "SND", 3) == 0) {
      char name[9] = {};
      std::memcpy(name, e->Name(), 8);
      DirEntry* d = dst->CreateEntry(name, "WAV", e->Attrib(), 1);
      if (d == nullptr) return ERR_TOO_MANY_FILES;
      DirEntry* srcTwin = Twin(e);
      DirEntry* twin = dst->Twin(d);
      Printf("Copying %s\n", longName);
      if (srcTwin == nullptr || twin == nullptr) return ERR_FILE_NOT_FOUND;
      // Calls the cluster form directly, with no buffered fallback: volumes that do not fit return
      // ERR_INVALID_CLUSTER.
      status = dst->CopyEntry(twin, this, srcTwin, 0, static_cast<long long>(srcTwin->Size()),
                              reporter, wave, 1);
      if (status == 0) status = dst->FinishAudioEntry(d);
      if (status != 0) return status;
      continue;
    }
    DirEntry* d = dst->CreateLFNEntry(longName, ext.c_str(), e->Attrib(), false);
    if (d == nullptr) return ERR_TOO_MANY_FILES;
    if (!hasLongName) std::memcpy(d->Bytes(), e->Bytes(), 11);
    // Set before the data is copied, because a file mapped onto shared audio below skips the copy
    // and needs these fields already in place.
    d->Attrib(e->Attrib());
    d->DateTime(e->DateTime());
    d->Size(e->Size());
    dst->SetDirty(d);
    // A false result means only that no shared audio was found, and the file is then copied in the
    // ordinary way.
    if (dst->AUserSubDir() && fromNative && MapSharedAudio(dst, d, e)) continue;
    Printf("Copying %s\n", longName);
    // The choice is made here rather than left to the shorter overload, because that one passes 0
    // for the wave records.
    status =
        ClusterCopyFits(volume, dst->volume)
            ? dst->CopyEntry(d, this, e, 0, static_cast<long long>(e->Size()), reporter, wave, 0)
            : dst->CopyEntry(d, this, e, reporter);
    if (status != 0) return status;
  }
  return 0;
}

// A file of a user folder that shares its first cluster with an audio file
// is pointed at the copy of that audio file instead of being copied again.
bool Directory::MapSharedAudio(Directory* dst, DirEntry* d, DirEntry const* e) {
  FileVolume* src = volume;
  FileVolume* to = dst->volume;
  ::FAT* fat = Table();
  unsigned long const first = FirstCluster(e);
  // A file with no clusters has nothing to share. Returning false lets the caller copy it
  // normally.
  if (fat == nullptr || first == 0 || src == nullptr || to == nullptr) return false;
  char pattern[32];
  std::snprintf(pattern, sizeof pattern, "%X:/AUDIO/*.*", static_cast<unsigned>(src->VolumeID()));
  DirMatch match;
  if (src->InitFindFirst(&match, pattern + 2, DirMatch::kNormal) != 0) return false;
  // Each audio entry is compared until one shares the first cluster. This is a plain search
  // through the folder for every file that is tried.
  for (DirEntry* a = match.FindFirst(0); a != nullptr; a = match.FindNext(0)) {
    if (a->IsEmpty() || a->IsLongFilename() || match.Dir() == nullptr) continue;
    // Cross-linked: the file starts on the audio file's header or audio.
    DirEntry* aTwin = match.Dir()->Twin(a);
    // The pair gives two possible starting points: the SND entry's first audio cluster and the
    // twin's header cluster. A match with either one is enough.
    if (match.Dir()->FirstCluster(a) != first &&
        (aTwin == nullptr || match.Dir()->FirstCluster(aTwin) != first))
      continue;
    char name[9] = {};
    std::memcpy(name, a->Name(), 8);
    // The blank padding must go before the name is put into a path: "TAKE1   " becomes
    // "/AUDIO/TAKE1.SND".
    FileSystem::StripBlanks(name, 8);
    char path[48];
    std::snprintf(path, sizeof path, "/AUDIO/%s.SND", name);
    DirMatch there;
    if (to->InitFindFirst(&there, path, DirMatch::kNormal) != 0) break;
    DirEntry* copied = there.FindFirst(0);
    DirEntry* twin =
        copied != nullptr && there.Dir() != nullptr ? there.Dir()->Twin(copied) : nullptr;
    to->DeInitFindFirst(&there);
    // The audio file has no copy in the destination, so there is nothing to point at. This works
    // only when the audio folder was copied before the user folder; otherwise the file gets its
    // own clusters.
    if (twin == nullptr) break;
    // The entry takes the first cluster of the copied pair's twin. No cluster is allocated or
    // copied, so the file and the audio file share one chain.
    dst->FirstCluster(d, dst->FirstCluster(twin));
    dst->SetDirty(d);
    char shown[13] = {};
    d->MakeFilename(shown);
    Printf("Mapping %s\n", shown);
    src->DeInitFindFirst(&match);
    return true;
  }
  src->DeInitFindFirst(&match);
  return false;
}

// ---- tape ---------------------------------------------------------------------------------------

namespace {

// Upper limit of clusters in one tape command, and the size of the arrays on the stack in both
// directions.
constexpr int kTapeBatch = 8;
constexpr int kBackupStarts = -6;
constexpr int kBackupEnds = -5;
constexpr int kRestoreStarts = -4;
constexpr int kRestoreEnds = -3;
// Added to a count of one: the count is the cluster's 512-byte blocks.
constexpr int kBlockCount = 0x8000;

}  // namespace

int Directory::BackupEntry(int tape, DirEntry const* e, long long offset, long long count,
                           int exactBlocks, ProgressReporter* reporter, int withHeader) const {
  if (e == nullptr) return ERR_FILE_NOT_FOUND;
  ::FAT* fat = Table();
  if (fat == nullptr) return ERR_NO_VOLUME;
  unsigned long const c = volume->BytesPerCluster();
  unsigned const tapeId = static_cast<unsigned>(tape);
  // No lock is taken here; Backup already holds it when it calls this function.
  int status = ReportPhase(reporter, e, count, kBackupStarts);
  if (status != 0) return status;
  unsigned long from = FirstCluster(e);
  unsigned long done = 0;
  // As in the cluster copy, the header goes through memory to have its sizes cut, and is written
  // to tape as plain 512-byte blocks. A first cluster without RIFF is left for the batches below.
  if (withHeader && fat->IsValidCluster(from) && count > 0) {
    std::unique_ptr<unsigned char[]> header(new (std::nothrow) unsigned char[c]);
    if (header == nullptr) return ERR_NO_MEMORY;
    status = volume->ReadCluster(header.get(), from);
    if (status != 0) return status;
    if (std::memcmp(header.get(), "RIFF", 4) == 0) {
      CutWaveHeader(header.get(), c, count);
      status = SCSI::WriteTapeBlocks(tapeId, header.get(), c / 512);
      if (status != 0) return status;
      count = std::max(0LL, count - static_cast<long long>(c));
      from = fat->NextCluster(from);
      done += c;
    }
  }
  // Both count and from have moved past the header if one was written, so the offset is measured
  // from the audio that follows it.
  unsigned long todo = StartOfRange(fat, from, offset, count, c);
  // The bytes of the range's last cluster, when it ends inside it.
  unsigned long const tail =
      static_cast<unsigned long>((offset + count) % static_cast<long long>(c));
  ClusterID batch[kTapeBatch];
  while (todo > 0 && fat->IsValidCluster(from)) {
    int n = 0;
    bool alone = false;
    int64_t const stepStart = RTXSystem::Time();
    for (; n < kTapeBatch && todo > 0 && fat->IsValidCluster(from); ++n, --todo) {
      if (exactBlocks && todo == 1 && tail != 0) {
        // The last, short cluster goes by itself.
        if (n > 0) break;
        alone = true;
      }
      batch[n] = fat->RawRFSCluster(from);
      from = fat->NextCluster(from);
    }
    // A short cluster is requested in blocks, rounded up: a tail of 5000 bytes is 10 blocks, so
    // 0x800A is asked for. Otherwise the number is a plain count of clusters.
    int const asked = alone ? kBlockCount + static_cast<int>((tail + 511) / 512) : n;
    int written = 0;
    status = SCSI::BackupClusters(tapeId, batch, asked, &written);
    // The result is compared in clusters even when the request was in blocks, so a short cluster
    // must come back as 1.
    if (status != 0 || written != n) {
      if (status == 0) status = ERR_FILE_WRITE;
      Printf("BACKUP = %04xH[%s] COUNT=%02xH WRITE=%02xH REMAINING=%08xH\n", status,
             ErrorText(status), asked, written, static_cast<unsigned>(todo));
      return status;
    }
    done += alone ? tail : static_cast<unsigned long>(n) * c;
    if (reporter != nullptr) {
      unsigned long const blocks = alone ? (tail + 511) / 512 : n * (c / 512);
      status = reporter->Report(static_cast<unsigned long>(e->Size()), e,
                                static_cast<unsigned int>(blocks), static_cast<unsigned int>(done),
                                RTXSystem::Time() - stepStart);
      if (status != 0) return status;
    }
  }
  return ReportPhase(reporter, e, count, kBackupEnds);
}

int Directory::RestoreEntry(int tape, DirEntry* dst, unsigned long bytes, int exactBlocks,
                            ProgressReporter* reporter) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (dst == nullptr) return ERR_FILE_NOT_FOUND;
  ::FAT* fat = Table();
  ::BootSector* boot = volume != nullptr ? volume->BootSector() : nullptr;
  if (fat == nullptr || boot == nullptr) return ERR_NO_VOLUME;
  unsigned long const c = volume->BytesPerCluster();
  unsigned const tapeId = static_cast<unsigned>(tape);
  int status = ReportPhase(reporter, dst, bytes, kRestoreStarts);
  if (status != 0) return status;
  // The old contents go first, and the entry then describes an empty file. From here on, size and
  // chain grow together as clusters arrive.
  FreeClusterChain(dst);
  dst->Size(0);
  FirstCluster(dst, 0);

  // Rounded up to whole clusters: 100000 bytes in 32768-byte clusters need 4.
  unsigned long todo = (bytes + c - 1) / c;
  unsigned long const sectorsPerUnit = c / boot->BytesPerSector();
  // Blocks used in the last cluster. 100000 bytes are 196 blocks, and with 64 blocks to a cluster
  // 4 remain. A result of 0 means that the last cluster is full and needs no request of its own.
  unsigned long const tailSectors = sectorsPerUnit != 0 ? ((bytes + 511) / 512) % (c / 512) : 0;
  unsigned long last = 0;
  unsigned long done = 0;
  ClusterID batch[kTapeBatch];
  // Table numbers of the clusters in batch. They are needed after the tape command, to link those
  // that were filled and free the rest.
  unsigned long taken[kTapeBatch];
  while (todo > 0) {
    int n = 0;
    bool alone = false;
    for (; n < kTapeBatch && todo > 0; ++n, --todo) {
      if (exactBlocks && todo == 1 && tailSectors != 0) {
        if (n > 0) break;
        alone = true;
      }
      unsigned long const free = fat->GetNextFreeCluster(false);
      if (free == 0) {
        // Only this batch is given back. Clusters of earlier batches are already linked to the
        // entry and belong to it.
        for (int k = 0; k < n; ++k) fat->FreeCluster(taken[k]);
        return ERR_DISK_FULL;
      }
      // The cluster is marked as reserved at once, since it is linked only after the tape has
      // filled it. Until then this mark is what keeps it from looking free to the next search.
      fat->SetNextCluster(free, fat->RFSReservedValue());
      taken[n] = free;
      batch[n] = fat->RawRFSCluster(free);
    }
    int const asked = alone ? kBlockCount + static_cast<int>(tailSectors) : n;
    int got = 0;
    int64_t const stepStart = RTXSystem::Time();
    status = SCSI::RestoreClusters(tapeId, batch, asked, &got);
    // The count indexes taken below, so it is held between 0 and the number of clusters requested.
    got = std::clamp(got, 0, n);
    // Only filled clusters join the chain, linked in both directions. Each one is closed with the
    // end mark, so the chain is complete after every pass, even if the next command fails.
    for (int k = 0; k < got; ++k) {
      unsigned long const cluster = taken[k];
      if (last != 0) {
        fat->SetNextCluster(last, cluster);
        fat->SetPrevCluster(cluster, last);
      } else {
        FirstCluster(dst, cluster);
        fat->SetPrevCluster(cluster, fat->LastValue());
      }
      fat->SetNextCluster(cluster, fat->LastValue());
      last = cluster;
      // Grows by whole clusters to match the chain. The exact byte size is set only after
      // everything has arrived.
      dst->Size(dst->Size() + c);
    }
    // Reserved clusters that received no data belong to no file and go back to the table.
    for (int k = got; k < n; ++k) fat->FreeCluster(taken[k]);
    done += static_cast<unsigned long>(got) * c;
    if (status != 0) {
      SetDirty(dst);
      return status;
    }
    if (reporter != nullptr) {
      status = reporter->Report(bytes, dst, static_cast<unsigned int>(got * (c / 512)),
                                static_cast<unsigned int>(done), RTXSystem::Time() - stepStart);
      if (status != 0) {
        SetDirty(dst);
        return status;
      }
    }
    // Fewer clusters than asked with a status of 0 means that the tape file ended early. This is
    // not returned as an error: the entry keeps what was read, with a size in whole clusters.
    if (got < n) {
      Printf("RESTORE [EOF] COUNT=%02xH READ=%02xH EXPECTED=%08xH WHAT GIVES?\n", asked, got,
             static_cast<unsigned>(todo + static_cast<unsigned long>(n)));
      SetDirty(dst);
      return ReportPhase(reporter, dst, dst->Size(), kRestoreEnds);
    }
  }
  // Trims the size from whole clusters to the real length, for example from 131072 to 100000.
  dst->Size(bytes);
  SetDirty(dst);
  return ReportPhase(reporter, dst, bytes, kRestoreEnds);
}

int Directory::RestoreAudioEntry(int tape, DirEntry* dst, unsigned long bytes, int exactBlocks,
                                 ProgressReporter* reporter) {
  // The tape holds the file with its header, so it is restored into the twin and the SND entry is
  // derived from that. After an error the SND entry is left as it was.
  DirEntry* twin = Twin(dst);
  if (twin == nullptr) return RestoreEntry(tape, dst, bytes, exactBlocks, reporter);
  int const status = RestoreEntry(tape, twin, bytes, exactBlocks, reporter);
  if (status != 0) return status;
  return FinishAudioEntry(dst);
}

// ---- a whole folder on tape, the older format
// ----------------------------------------------------- The folder's own clusters go first as the
// file ".", its size for the time of the backup the folder's bytes; then every file in folder
// order.

int Directory::Backup(int tape, ProgressReporter* reporter) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  ::FAT* fat = Table();
  DirEntry* dot = Entry(0);
  // The folder's own data is reached through its "." entry, which must be the first one. A folder
  // without it cannot be saved in this format.
  if (fat == nullptr || dot == nullptr || !dot->IsSubdir() ||
      std::memcmp(dot->Name(), ".       ", 8) != 0)
    return ERR_DIR_NOT_FOUND;
  unsigned long const bytes = fat->ChainCount(FirstCluster()) * volume->BytesPerCluster();
  // The size in "." is what Restore later reads to learn how long the folder image is. The volume
  // is updated before the backup because the clusters go to tape from the disk, not from memory.
  dot->Size(bytes);
  SetDirty(dot);
  int status = volume->Update(1);
  if (status == 0) status = BackupEntry(tape, dot, 0, bytes, 0, reporter, 0);
  // The temporary size is taken out again whether or not the backup worked, and a second update
  // brings the disk back in line.
  dot->Size(0);
  SetDirty(dot);
  int const updated = volume->Update(1);
  if (status == 0) status = updated;
  DirMatch match(this, "*.*", 0, false);
  for (DirEntry* e = match.FindFirst(0); e != nullptr && status == 0; e = match.FindNext(0)) {
    if (e->IsSubdir() || e->IsVolume() || !e->IsValid()) continue;
    // Files go out in whole clusters, without exact blocks or header treatment, which is how
    // Restore asks for them.
    status = BackupEntry(tape, e, 0, e->Size(), 0, reporter, 0);
  }
  return status;
}

int Directory::Restore(int tape, ProgressReporter* reporter) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  ::FAT* fat = Table();
  if (fat == nullptr) return ERR_NO_VOLUME;
  unsigned const tapeId = static_cast<unsigned>(tape);
  unsigned long const c = volume->BytesPerCluster();
  // Files of the folder are removed first to make room for those on the tape. Subfolders stay,
  // since this format does not carry them.
  for (int i = 0; i < EntryCount(); ++i) {
    DirEntry* e = Entry(i);
    if (e == nullptr || e->IsLastEntry()) break;
    if (e->IsEmpty() || e->IsLongFilename() || e->IsSubdir() || e->IsVolume()) continue;
    RemoveEntry(e, 1);
  }
  ReadPositionSCSI position;
  int status = SCSI::Do(tapeId, &position);
  if (status != 0) return status;
  // Nothing more on the tape is taken as an empty folder, not as an error. The removals above
  // still have to be written.
  if (position.IsEOP()) {
    Printf("EOT! Empty directory restored\n");
    return volume->Update(1);
  }
  DirEntry* cat = CreateEntry("DIR", "CAT", 0, 0);
  if (cat == nullptr) return ERR_DISK_FULL;
  // The image is read twice. This first pass takes one cluster into a temporary entry, just to
  // find the image's full length in its "." entry.
  status = RestoreEntry(tape, cat, c, 0, reporter);
  if (status != 0) {
    RemoveEntry(cat, 1);
    return status;
  }
  std::unique_ptr<unsigned char[]> cluster(new (std::nothrow) unsigned char[c]);
  if (cluster == nullptr) return ERR_NO_MEMORY;
  if (cat->Size() == 0 || !fat->IsValidCluster(FirstCluster(cat))) {
    Printf("EOD! Empty directory restored\n");
    RemoveEntry(cat, 1);
    return volume->Update(1);
  }
  status = volume->ReadCluster(cluster.get(), FirstCluster(cat));
  if (status != 0) return status;
  DirEntry own;
  std::memcpy(static_cast<void*>(&own), cluster.get(), sizeof own);
  // The image must begin with a folder entry that carries a size, as Backup leaves it. Anything
  // else is not a folder in this format.
  if (own.IsEmpty() || !own.IsSubdir() || own.Size() == 0) {
    RemoveEntry(cat, 1);
    return ERR_DIR_NOT_FOUND;
  }
  unsigned long const image = own.Size();
  RemoveEntry(cat, 1);
  // Moves the tape back over the one cluster already read, so that the second pass starts at the
  // beginning of the image: 32768 bytes are 64 blocks, hence -64.
  status = SCSI::SkipBlocks(tapeId, -static_cast<int>(c / 512));
  if (status != 0) return status;
  cat = CreateEntry("DIR", "CAT", 0, 0);
  if (cat == nullptr) return ERR_DISK_FULL;
  status = RestoreEntry(tape, cat, image, 0, reporter);
  // The entries of the image, a cluster at a time; the files follow them
  // on the tape in the same order.
  for (unsigned long at = 0, from = FirstCluster(cat); status == 0 && at < cat->Size();
       at += c, from = fat->NextCluster(from)) {
    if (!fat->IsValidCluster(from)) break;
    status = volume->ReadCluster(cluster.get(), from);
    // Entries are 32 bytes, so a 32768-byte cluster holds 1024. Both the cluster's end and the
    // image's length stop the loop.
    for (unsigned long off = 0; status == 0 && off + 32 <= c && at + off < image; off += 32) {
      DirEntry saved;
      std::memcpy(static_cast<void*>(&saved), cluster.get() + off, sizeof saved);
      if (saved.IsEmpty() || saved.IsLongFilename() || saved.IsSubdir()) continue;
      char name[9] = {};
      char ext[4] = {};
      std::memcpy(name, saved.Name(), 8);
      std::memcpy(ext, saved.Ext(), 3);
      DirEntry* e = CreateEntry(name, ext, saved.Attrib(), 0);
      if (e == nullptr) {
        status = ERR_DISK_FULL;
        break;
      }
      // Takes the 11 bytes of name and extension exactly as saved, over whatever CreateEntry made
      // of them.
      std::memcpy(e->Bytes(), saved.Bytes(), 11);
      e->DateTime(saved.DateTime());
      status = RestoreEntry(tape, e, saved.Size(), 0, reporter);
      // An entry that is not valid after its restore is removed again instead of being left in the
      // folder.
      if (!e->IsValid()) RemoveEntry(e, 1);
    }
  }
  // The temporary entry and its clusters are needed until the last file is restored, because the
  // loop reads the saved entries from them. It is removed after a failure too.
  RemoveEntry(cat, 1);
  int const updated = volume->Update(1);
  return status != 0 ? status : updated;
}

// ---- the network transfers, a cluster a call ----------------------------------------------------

namespace {

// One call moves one cluster, and the open buffer lives in held between calls. The pointer is to
// void because EntryBuffer is known only in this file; a shared pointer still destroys the object
// by its real type.
int NetTransfer(std::shared_ptr<void>* held, unsigned char* cluster, Directory* dir, DirEntry* e,
                int chunk, int lastChunk, bool write) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (cluster == nullptr || dir == nullptr || e == nullptr || dir->Volume() == nullptr)
    return ERR_FILE_NOT_FOUND;
  // Chunk 0 opens the file and replaces whatever buffer was held before, so a transfer has to
  // begin with it.
  if (chunk == 0) {
    auto buffer = std::make_shared<EntryBuffer>(dir, e, write ? 1 : 0);
    int const opened = buffer->get() != nullptr ? buffer->get()->Open(false) : ERR_FILE_OPEN;
    if (opened != 0) {
      Printf("Could not open the file\n");
      held->reset();
      return opened;
    }
    Printf("Opened the file\n");
    *held = buffer;
  }
  auto* buffer = static_cast<EntryBuffer*>(held->get());
  // A later chunk with no open buffer is refused. This is what happens when chunk 0 was never sent
  // or the transfer has already ended with an error.
  if (buffer == nullptr) return ERR_FILE_OPEN;
  int const bytes = static_cast<int>(dir->Volume()->BytesPerCluster());
  int moved = 0;
  int status = write ? buffer->get()->Write(cluster, bytes, &moved)
                     : buffer->get()->Read(cluster, bytes, &moved);
  // The last chunk and any error both close the file and drop the buffer, so a failed transfer
  // must start again from chunk 0. For a file of one cluster, chunk and lastChunk are both 0, and
  // one call opens, moves and closes.
  if (chunk == lastChunk || status != 0) {
    int const closed = buffer->get()->Close();
    if (status == 0) status = closed;
    held->reset();
    Printf("Closed the file\n");
    if (write) {
      e->Attrib(0);
      e->DateTime(RTXTime::GetDOSDateTime(nullptr));
      dir->SetDirty(e);
    }
  }
  return status;
}

}  // namespace

int Directory::NetReadEntry(unsigned char* cluster, Directory* dir, DirEntry* e, int chunk,
                            int lastChunk) {
  // Reading and writing keep their buffer in the same netTransfer, so starting one while the other
  // is still running takes its place.
  return NetTransfer(&netTransfer, cluster, dir, e, chunk, lastChunk, false);
}

int Directory::NetWriteEntry(unsigned char* cluster, Directory* dir, DirEntry* e, int chunk,
                             int lastChunk) {
  return NetTransfer(&netTransfer, cluster, dir, e, chunk, lastChunk, true);
}
