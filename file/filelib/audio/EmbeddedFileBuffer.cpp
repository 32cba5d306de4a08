// The audio volume's file buffer: one cluster in memory, moved to and from
// the disk through the volume's FAT and cluster transfers.
#include <algorithm>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "file/filelib/audio/EmbeddedFileAccess.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"

// First and last magnitude of each level (level 2 to 253 end at
// 32768 * 10^(-3(255-n)/255), rounded).
MinMaxWave const M_MorvuWaveLoHi[256] = {
    {0, 3},         {4, 32},        {33, 34},       {35, 36},       {37, 37},       {38, 38},
    {39, 39},       {40, 40},       {41, 41},       {42, 42},       {43, 43},       {44, 44},
    {45, 45},       {46, 47},       {48, 48},       {49, 49},       {50, 51},       {52, 52},
    {53, 53},       {54, 55},       {56, 56},       {57, 58},       {59, 59},       {60, 61},
    {62, 63},       {64, 65},       {66, 66},       {67, 68},       {69, 70},       {71, 72},
    {73, 74},       {75, 76},       {77, 78},       {79, 80},       {81, 82},       {83, 85},
    {86, 87},       {88, 89},       {90, 92},       {93, 94},       {95, 97},       {98, 99},
    {100, 102},     {103, 105},     {106, 108},     {109, 111},     {112, 114},     {115, 117},
    {118, 120},     {121, 124},     {125, 127},     {128, 130},     {131, 134},     {135, 138},
    {139, 141},     {142, 145},     {146, 149},     {150, 153},     {154, 158},     {159, 162},
    {163, 166},     {167, 171},     {172, 176},     {177, 181},     {182, 186},     {187, 191},
    {192, 196},     {197, 201},     {202, 207},     {208, 212},     {213, 218},     {219, 224},
    {225, 230},     {231, 237},     {238, 243},     {244, 250},     {251, 257},     {258, 264},
    {265, 271},     {272, 279},     {280, 286},     {287, 294},     {295, 302},     {303, 310},
    {311, 319},     {320, 328},     {329, 337},     {338, 346},     {347, 355},     {356, 365},
    {366, 375},     {376, 386},     {387, 396},     {397, 407},     {408, 418},     {419, 430},
    {431, 441},     {442, 454},     {455, 466},     {467, 479},     {480, 492},     {493, 505},
    {506, 519},     {520, 534},     {535, 548},     {549, 563},     {564, 579},     {580, 595},
    {596, 611},     {612, 628},     {629, 645},     {646, 663},     {664, 681},     {682, 700},
    {701, 719},     {720, 739},     {740, 759},     {760, 780},     {781, 801},     {802, 823},
    {824, 846},     {847, 869},     {870, 893},     {894, 917},     {918, 942},     {943, 968},
    {969, 995},     {996, 1022},    {1023, 1050},   {1051, 1079},   {1080, 1109},   {1110, 1139},
    {1140, 1171},   {1172, 1203},   {1204, 1236},   {1237, 1270},   {1271, 1305},   {1306, 1340},
    {1341, 1377},   {1378, 1415},   {1416, 1454},   {1455, 1494},   {1495, 1535},   {1536, 1577},
    {1578, 1620},   {1621, 1665},   {1666, 1710},   {1711, 1757},   {1758, 1806},   {1807, 1855},
    {1856, 1906},   {1907, 1958},   {1959, 2012},   {2013, 2068},   {2069, 2124},   {2125, 2183},
    {2184, 2243},   {2244, 2304},   {2305, 2367},   {2368, 2432},   {2433, 2499},   {2500, 2568},
    {2569, 2638},   {2639, 2711},   {2712, 2785},   {2786, 2862},   {2863, 2940},   {2941, 3021},
    {3022, 3104},   {3105, 3189},   {3190, 3277},   {3278, 3367},   {3368, 3459},   {3460, 3554},
    {3555, 3652},   {3653, 3752},   {3753, 3855},   {3856, 3961},   {3962, 4070},   {4071, 4182},
    {4183, 4296},   {4297, 4414},   {4415, 4536},   {4537, 4660},   {4661, 4788},   {4789, 4919},
    {4920, 5055},   {5056, 5193},   {5194, 5336},   {5337, 5483},   {5484, 5633},   {5634, 5788},
    {5789, 5947},   {5948, 6110},   {6111, 6278},   {6279, 6450},   {6451, 6627},   {6628, 6809},
    {6810, 6996},   {6997, 7188},   {7189, 7386},   {7387, 7588},   {7589, 7797},   {7798, 8011},
    {8012, 8231},   {8232, 8457},   {8458, 8689},   {8690, 8928},   {8929, 9173},   {9174, 9425},
    {9426, 9684},   {9685, 9950},   {9951, 10223},  {10224, 10503}, {10504, 10792}, {10793, 11088},
    {11089, 11393}, {11394, 11706}, {11707, 12027}, {12028, 12357}, {12358, 12697}, {12698, 13045},
    {13046, 13403}, {13404, 13771}, {13772, 14150}, {14151, 14538}, {14539, 14937}, {14938, 15348},
    {15349, 15769}, {15770, 16202}, {16203, 16647}, {16648, 17104}, {17105, 17574}, {17575, 18056},
    {18057, 18552}, {18553, 19061}, {19062, 19585}, {19586, 20123}, {20124, 20675}, {20676, 21243},
    {21244, 21826}, {21827, 22426}, {22427, 23041}, {23042, 23674}, {23675, 24324}, {24325, 24992},
    {24993, 25678}, {25679, 26383}, {26384, 27108}, {27109, 27852}, {27853, 28617}, {28618, 29403},
    {29404, 30210}, {30211, 31040}, {31041, 32767}, {32768, 32768},
};

namespace {

// Samples of the caller's buffer that the second waveform form looks at.
constexpr unsigned long kCallerSampleBytes = 98304;
// Level bytes a waveform holds for the largest cluster.
constexpr int kMaxLevelBytes = 128;

}  // namespace

// A null file gives a cluster size of 0, which Open turns into ERR_NO_VOLUME. The cluster buffer
// itself is allocated in Open, not here.
EmbeddedFileBuffer::EmbeddedFileBuffer(EmbeddedFileAccess* f, int m)
    : FileBuffer(m), file(f), bytesPerCluster(f != nullptr ? f->BytesPerCluster() : 0) {
  // Indexed by magnitudes up to 32768, so 32769 bytes are needed. If the allocation fails the
  // buffer can still read and write; the WaveDownsample forms test for null and report it.
  levelTable = new (std::nothrow) unsigned char[kLevelTableSize];
  if (levelTable != nullptr) {
    // Row by row upwards, so a magnitude two rows share takes the higher level.
    for (int level = 0; level < 256; ++level)
      for (int v = M_MorvuWaveLoHi[level].min; v <= M_MorvuWaveLoHi[level].max; ++v)
        levelTable[v] = static_cast<unsigned char>(level);
  }
}

// This body releases memory only. Unwritten data and the directory's lock count are dealt with in
// Close, so Close has to come first.
EmbeddedFileBuffer::~EmbeddedFileBuffer() {
  delete[] buffer;
  delete[] levelTable;
}

// The common test that ends a walk along the chain: neither "none" nor the end mark may be used as
// a cluster to read, free or step from.
bool EmbeddedFileBuffer::Valid(unsigned long cluster) const {
  return cluster != 0 && !file->IsLast(cluster);
}

// The cluster holding the file's bytes of an index, 0 when the chain ends
// before it; found from the buffered cluster when that lies on the way.
unsigned long EmbeddedFileBuffer::ClusterAt(unsigned long index) const {
  unsigned long const current = Index();
  if (bufferCluster != 0 && index == current) return bufferCluster;
  unsigned long c;
  // FAT links lead forward only. With the buffer at index 5, index 7 is two steps on, while index
  // 3 has to be reached from the first cluster.
  if (bufferCluster != 0 && index > current) {
    c = file->NextCluster(bufferCluster, index - current);
  } else {
    c = file->FirstCluster();
    if (!Valid(c)) return 0;
    if (index > 0) c = file->NextCluster(c, index);
  }
  return Valid(c) ? c : 0;
}

// Walks the whole chain, so its cost grows with the file; WriteOut calls it only when the buffer
// has no cluster yet.
unsigned long EmbeddedFileBuffer::ChainLength() const {
  unsigned long n = 0;
  for (unsigned long c = file->FirstCluster(); Valid(c); c = file->NextCluster(c)) ++n;
  return n;
}

// Gives the file at least count clusters.
int EmbeddedFileBuffer::EnsureClusters(unsigned long count) {
  unsigned long const have = ChainLength();
  if (have >= count) return 0;
  // Asks for the missing clusters alone. For an empty file the first cluster is 0, and ExtendChain
  // then starts the chain and sets the entry's first cluster.
  return file->ExtendChain(file->FirstCluster(), count - have);
}

// Cuts the chain back to its first `count` clusters.
void EmbeddedFileBuffer::KeepClusters(unsigned long count) {
  unsigned long const first = file->FirstCluster();
  if (!Valid(first)) return;
  // With nothing to keep, the entry must also lose its first cluster, or it would point at freed
  // space.
  if (count == 0) {
    file->FreeChain(first);
    file->FirstCluster(0);
    return;
  }
  // The steps count from the first cluster, so keeping 3 clusters means going 2 steps.
  unsigned long const keep = count > 1 ? file->NextCluster(first, count - 1) : first;
  if (!Valid(keep)) return;
  // The link must be read before the end mark replaces it below, since it is the only way to the
  // rest of the chain. If the chain already ends here there is nothing to cut.
  unsigned long const next = file->NextCluster(keep);
  if (!Valid(next)) return;
  file->FreeChain(next);
  file->SetNextCluster(keep, file->LastValue());
}

// Writes the buffered bytes to their cluster, giving the file the clusters
// up to it first, and raises the entry's size to the end of the data. What
// the disk refuses is not the file's: the clusters given for it go back and
// the size stays what the disk holds, so the entry never claims data (or
// clusters) that the disk lacks.
int EmbeddedFileBuffer::WriteOut(unsigned long* cluster) {
  // With nothing to write, *cluster is left untouched, so a caller that wants the number must
  // preset it.
  if (!dirty) return 0;
  unsigned long const size = file->Size();
  // A buffer without a cluster lies past the end of the chain. The old length is noted before the
  // chain grows, as it is the length to go back to on failure.
  bool const grown = bufferCluster == 0;
  unsigned long const had = grown ? ChainLength() : 0;
  if (grown) {
    // The index counts from 0, so a buffer at index 2 needs 3 clusters. A failed extension may
    // have added some of them, hence the cut back.
    int rc = EnsureClusters(Index() + 1);
    if (rc != 0) {
      KeepClusters(had);
      return rc;
    }
    bufferCluster = ClusterAt(Index());
    if (bufferCluster == 0) return ERR_INVALID_CLUSTER;
  }
  // The size is raised but not lowered here: rewriting the middle of a file gives an end below the
  // size and leaves it alone. With the buffer at offset 8192 and 100 valid bytes, the end is 8292.
  unsigned long const end = fileOffset + validBytes;
  if (end > size) file->Size(end);
  file->SetDirty();
  int rc = file->WriteCluster(buffer, bufferCluster);
  // The dirty flag stays set on failure, so the data is still in memory and a later flush tries
  // again.
  if (rc != 0) {
    if (grown) {
      KeepClusters(had);
      bufferCluster = 0;
    }
    file->Size(size);
    return rc;
  }
  dirty = false;
  if (cluster != nullptr) *cluster = bufferCluster;
  return 0;
}

// From a full buffer to the next cluster of the chain (read in when the
// file has one there, else an empty buffer).
int EmbeddedFileBuffer::MoveOn() {
  // Overwrites the buffer, so what it holds must be on disk or unchanged. FlushData writes first;
  // Read calls this directly only when the file is not open for writing.
  unsigned long const index = Index() + 1;
  if (bufferCluster == 0) {
    // The buffer had no cluster of its own: look the next one up.
    fileOffset = index * bytesPerCluster;
    bufferOffset = 0;
    return LoadIndex(index);
  }
  // One link from the buffered cluster is enough, which spares a walk from the start of the chain
  // for each cluster of a sequential read.
  unsigned long const next = file->NextCluster(bufferCluster);
  fileOffset = index * bytesPerCluster;
  bufferOffset = 0;
  // The end of the chain is no error, as a writer goes on from here. The cluster number 0 tells
  // WriteOut to extend the chain later, and the loaded flag keeps Write from looking the place up
  // again.
  if (!Valid(next)) {
    bufferCluster = 0;
    std::memset(buffer, 0, bytesPerCluster);
    validBytes = 0;
    loaded = true;
    return 0;
  }
  int rc = file->ReadCluster(buffer, next);
  // The position has already moved on. Clearing the loaded flag makes the next Read or Write load
  // this index again instead of using a half-read buffer.
  if (rc != 0) {
    bufferCluster = 0;
    loaded = false;
    return rc;
  }
  bufferCluster = next;
  unsigned long const size = file->Size();
  // Limits the valid bytes to the file's end: with clusters of 4096 bytes and a size of 10000, the
  // buffer at offset 8192 has 1808.
  validBytes = size > fileOffset ? std::min(bytesPerCluster, size - fileOffset) : 0;
  loaded = true;
  return 0;
}

// Reads the cluster of an index into the buffer (an empty buffer when the
// file has none there yet).
int EmbeddedFileBuffer::LoadIndex(unsigned long index) {
  // ClusterAt measures from the buffer's present index, so the lookup must come before fileOffset
  // changes. Unwritten data is overwritten and bufferOffset is not set here; both are the caller's
  // business.
  unsigned long const c = ClusterAt(index);
  fileOffset = index * bytesPerCluster;
  if (c != 0) {
    int rc = file->ReadCluster(buffer, c);
    if (rc != 0) {
      bufferCluster = 0;
      loaded = false;
      return rc;
    }
  } else {
    // WriteOut sends the whole cluster to disk, so bytes that are not filled later must not be
    // left over from the cluster before.
    std::memset(buffer, 0, bytesPerCluster);
  }
  bufferCluster = c;
  unsigned long const size = file->Size();
  validBytes = size > fileOffset ? std::min(bytesPerCluster, size - fileOffset) : 0;
  loaded = true;
  return 0;
}

// Writes the buffer and, if the position stands at its end, goes on to the next cluster. *cluster
// receives the cluster just written, not the one moved to.
int EmbeddedFileBuffer::FlushData(unsigned long* cluster) {
  if (buffer == nullptr) return 0;
  int rc = WriteOut(cluster);
  if (rc != 0) return rc;
  if (bufferOffset == bytesPerCluster) return MoveOn();
  return 0;
}

int EmbeddedFileBuffer::Open(bool) {
  // Tested first because the cluster size is a divisor and the buffer's size everywhere below.
  if (file == nullptr || bytesPerCluster == 0) return ERR_NO_VOLUME;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  fileOffset = 0;
  bufferOffset = 0;
  validBytes = 0;
  bufferCluster = 0;
  loaded = false;
  dirty = false;
  if (buffer == nullptr) {
    buffer = new (std::nothrow) unsigned char[bytesPerCluster];
    if (buffer == nullptr) return ERR_NO_MEMORY;
  }
  std::memset(buffer, 0, bytesPerCluster);
  // From here on, each failing return has to lower the count again.
  file->IncLockCount();
  // A writer gets the first cluster at once, so that writing a few bytes keeps the others around
  // them. A reader loads nothing until its first Read.
  if (Writing()) {
    if (file->IsReadOnly()) {
      file->DecLockCount();  // not open: the directory must not stay locked
      return ERR_WRITE_PROTECTED;
    }
    file->DateTime(RTXTime::GetDOSDateTime(nullptr));
    int rc = LoadIndex(0);
    if (rc != 0) {
      file->DecLockCount();
      return rc;
    }
    file->SetDirty();
  }
  opened = true;
  return 0;
}

// After a failed write the file stays open and the directory locked, so Close can be called again.
// With truncateFlag set the file is cut at the current position; otherwise the buffer is just
// flushed.
int EmbeddedFileBuffer::Close() {
  if (!opened) return 0;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  int rc = 0;
  if (Writing()) rc = truncateFlag ? Truncate() : FlushData(nullptr);
  if (rc == 0) {
    file->DecLockCount();
    opened = false;
  }
  return rc;
}

// Reaching the end of the file is not an error: the status is 0 and *got falls short of length. On
// a disk error *got still tells how many bytes were delivered before it.
int EmbeddedFileBuffer::Read(void* data, int length, int* got) {
  int count = 0;
  if (got != nullptr) *got = 0;
  if (!opened) return ERR_FILE_READ;
  unsigned char* out = static_cast<unsigned char*>(data);
  while (count < length) {
    if (!loaded) {
      // A position on the very end of the file may have no cluster, so this test comes before a
      // lookup that would fail.
      if (fileOffset >= file->Size()) break;
      int rc = LoadIndex(Index());
      if (rc != 0) {
        if (got != nullptr) *got = count;
        return rc;
      }
      if (bufferCluster == 0) {  // the chain ends before the size does
        if (got != nullptr) *got = count;
        return ERR_INVALID_CLUSTER;
      }
    }
    if (bufferOffset < validBytes) {
      unsigned long n = std::min<unsigned long>(length - count, validBytes - bufferOffset);
      std::memcpy(out + count, buffer + bufferOffset, n);
      bufferOffset += n;
      count += static_cast<int>(n);
      continue;
    }
    // The buffer is used up: the end of the file, or on to the next cluster.
    if (bufferOffset < bytesPerCluster || fileOffset + bytesPerCluster >= file->Size()) break;
    // An open-for-writing buffer may hold changes, so it goes through FlushData, which writes them
    // and then moves on because the buffer is used up.
    int rc = Writing() ? FlushData(nullptr) : MoveOn();
    if (rc != 0) {
      if (got != nullptr) *got = count;
      return rc;
    }
  }
  if (got != nullptr) *got = count;
  return 0;
}

// Copies into the buffer and writes a cluster out when more data follows a full one. With clusters
// of 4096 bytes and the position at 4000, 200 bytes go in as 96, a flush, then 104.
int EmbeddedFileBuffer::Write(void const* data, int length, int* written) {
  int count = 0;
  if (written != nullptr) *written = 0;
  if (!opened) return ERR_FILE_WRITE;
  if (!Writing()) return ERR_WRITE_PROTECTED;
  unsigned char const* in = static_cast<unsigned char const*>(data);
  while (count < length) {
    // Tested before the copy, so a write that ends exactly on a cluster boundary stays in memory
    // until the next Write, flush, seek to another cluster or Close.
    if (bufferOffset == bytesPerCluster) {
      int rc = FlushData(nullptr);
      if (rc != 0) {
        if (written != nullptr) *written = count;
        return rc;
      }
    }
    if (!loaded) {
      int rc = LoadIndex(Index());
      if (rc != 0) {
        if (written != nullptr) *written = count;
        return rc;
      }
    }
    unsigned long n = std::min<unsigned long>(length - count, bytesPerCluster - bufferOffset);
    std::memcpy(buffer + bufferOffset, in + count, n);
    bufferOffset += n;
    count += static_cast<int>(n);
    dirty = true;
    // Raised only, so overwriting the start of a cluster does not cut off the valid bytes behind
    // it.
    if (bufferOffset > validBytes) validBytes = bufferOffset;
  }
  if (written != nullptr) *written = count;
  return 0;
}

// Returns 0 or a status, not the new position. A reader is held at the file's end; a writer may go
// past it, and the file grows to that position at once.
long EmbeddedFileBuffer::Seek(unsigned long position) {
  if (!opened) return ERR_FILE_READ;
  if (position == CurPos()) return 0;
  unsigned long const size = file->Size();
  if (!Writing()) {
    if (position > size) position = size;
    unsigned long const index = position / bytesPerCluster;
    if (!loaded || index != Index()) {
      if (ClusterAt(index) == 0) {
        // At the end of a file that fills its last cluster: nothing to load.
        if (position != size) return ERR_INVALID_CLUSTER;
        // With clusters of 4096 bytes and a size of 8192, position 8192 is index 2, which has no
        // cluster. The buffer is left unloaded at that offset, and Read then stops at once.
        fileOffset = index * bytesPerCluster;
        bufferCluster = 0;
        loaded = false;
        bufferOffset = 0;
        return 0;
      }
      int rc = LoadIndex(index);
      if (rc != 0) return rc;
    }
    bufferOffset = position - fileOffset;
    return 0;
  }

  unsigned long const index = position / bytesPerCluster;
  if (!loaded || index != Index()) {
    // LoadIndex reuses the buffer, so its changes must reach the disk first.
    int rc = WriteOut(nullptr);
    if (rc != 0) return rc;
    rc = LoadIndex(index);
    if (rc != 0) return rc;
  }
  if (position > size) {
    // Beyond the end: the file gets the clusters for every byte up to the
    // position, and that size.
    unsigned long const needed = (position + bytesPerCluster - 1) / bytesPerCluster;
    // The chain grows before the size does, so a full disk leaves the size alone. The count is
    // rounded up: with clusters of 4096 bytes, position 8192 needs 2 and 8193 needs 3.
    int rc = EnsureClusters(needed);
    if (rc != 0) return rc;
    // On an exact boundary the position's own index still gets no cluster, and the buffer stays
    // without one until something is written there.
    if (bufferCluster == 0) {
      bufferCluster = ClusterAt(index);
      // A cluster just given to the file: its zeros go out with it.
      if (bufferCluster != 0) dirty = true;
    }
    file->Size(position);
    file->SetDirty();
    unsigned long const inBuffer = std::min(bytesPerCluster, position - fileOffset);
    if (inBuffer > validBytes) validBytes = inBuffer;
  }
  bufferOffset = position - fileOffset;
  return 0;
}

int EmbeddedFileBuffer::SeekToBeginning() { return static_cast<int>(Seek(0)); }

// Just after the last byte, where the next write appends.
int EmbeddedFileBuffer::SeekToEnd() {
  if (!opened) return ERR_FILE_READ;
  return static_cast<int>(Seek(file->Size()));
}

// Cuts the file at the current position; a position at or past the end changes nothing.
int EmbeddedFileBuffer::Truncate() {
  if (!opened || !Writing()) return 0;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  unsigned long const position = CurPos();
  // Buffered bytes may not be in the entry's size yet. Writing them first makes the comparison
  // with the size below a true one.
  int rc = WriteOut(nullptr);
  if (rc != 0) return rc;
  if (position >= file->Size()) return 0;
  if (position == 0) {
    unsigned long const first = file->FirstCluster();
    if (Valid(first)) {
      rc = file->FreeChain(first);
      if (rc != 0) return rc;
    }
    file->FirstCluster(0);
    bufferCluster = 0;
  } else {
    // Finds the cluster of the last byte kept, not of the position. With clusters of 4096 bytes,
    // position 8192 keeps indexes 0 and 1, although the buffer itself may stand at index 2.
    unsigned long const keepIndex = (position - 1) / bytesPerCluster;
    unsigned long const keep = ClusterAt(keepIndex);
    if (keep != 0) {
      // The link is read before the end mark goes over it, as in KeepClusters.
      unsigned long const next = file->NextCluster(keep);
      if (Valid(next)) {
        rc = file->FreeChain(next);
        if (rc != 0) return rc;
      }
      file->SetNextCluster(keep, file->LastValue());
    }
    if (Index() > keepIndex) bufferCluster = 0;  // freed with the rest
  }
  file->Size(position);
  file->SetDirty();
  // Without this trim, the next WriteOut would take the old end of the buffer and raise the size
  // again.
  if (fileOffset + validBytes > position)
    validBytes = position > fileOffset ? position - fileOffset : 0;
  return 0;
}

// Line output is refused for this kind of buffer.
int EmbeddedFileBuffer::WriteLine(void const*) const { return ERR_FILE_WRITE; }

// The entry's size. Bytes that so far exist only in the buffer are not counted until WriteOut
// raises it.
long long EmbeddedFileBuffer::FileSize() { return file != nullptr ? file->Size() : 0; }

// Accepts a size and changes nothing; Seek and Truncate are what change a file's length here.
int EmbeddedFileBuffer::FileSize(long long) { return 0; }

int EmbeddedFileBuffer::ForceWrite(unsigned long* cluster) {
  if (!opened || !Writing()) return 0;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  return FlushData(cluster);
}

// The import path: each call puts one block into a fresh cluster linked after the last, without
// the dirty flag or FlushData. The offset advances by length while each block takes a whole
// cluster, so blocks before the last should fill their cluster.
int EmbeddedFileBuffer::WriteBuffer(void const* data, int length, int* written) {
  if (written != nullptr) *written = 0;
  if (!opened) return ERR_FILE_WRITE;
  if (!Writing()) return ERR_WRITE_PROTECTED;
  if (length < 0 || static_cast<unsigned long>(length) > bytesPerCluster) return ERR_FILE_WRITE;
  std::memcpy(buffer, data, static_cast<size_t>(length));
  // The whole cluster is written, so the space after a short block is cleared.
  if (static_cast<unsigned long>(length) < bytesPerCluster)
    std::memset(buffer + length, 0, bytesPerCluster - length);
  // bufferCluster is the tail of the import chain: 0 starts the chain, and the new cluster
  // replaces it so that the next call links behind it.
  unsigned long const c = file->GrowImportChain(bufferCluster);
  if (!Valid(c)) return ERR_DISK_FULL;
  bufferCluster = c;
  file->Size(fileOffset + length);
  file->SetDirty();
  int rc = file->WriteCluster(buffer, c);
  if (rc != 0) return rc;
  fileOffset += length;
  bufferOffset = 0;
  validBytes = 0;
  dirty = false;
  loaded = false;
  if (written != nullptr) *written = length;
  return 0;
}

// Gives one level for each 512 samples, taken from the loudest of them. A cluster of 65536 bytes
// allows 64 levels; in 24-bit sound a group takes 1536 bytes, so the data can run out sooner and
// the loop stops there. The caller must leave room for one level more than the groups.
int EmbeddedFileBuffer::Downsample(int bits, unsigned char* levels, unsigned char const* samples,
                                   unsigned long available, int threshold) const {
  int const bytesPerSample = bits == 16 ? 2 : 3;
  int const count = static_cast<int>(bytesPerCluster / 1024);
  int produced = 0;
  for (int i = 0; i < count; ++i) {
    unsigned long const start = 512UL * i * bytesPerSample;
    if (start >= available) break;
    unsigned long const end = std::min(available, start + 512UL * bytesPerSample);
    int largest = 0;
    for (unsigned long p = start; p + bytesPerSample <= end; p += bytesPerSample) {
      // Of a 24-bit sample the lowest byte is skipped, and the upper two are used like a 16-bit
      // sample.
      unsigned char const* s = samples + p + (bytesPerSample == 3 ? 1 : 0);
      int v = static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8)));
      // Worked out as int because 16 bits cannot hold the positive of -32768. The bytes 00 80 give
      // -32768 and so magnitude 32768, the table's last entry.
      int magnitude = v < 0 ? -v : v;
      if (magnitude > largest) largest = magnitude;
    }
    // A peak equal to the threshold still counts as silence.
    int level = largest > threshold ? levelTable[largest] : 0;
    // Level 255 comes from magnitude 32768 alone; it is lowered so that 254 is the highest level
    // handed out.
    if (level == 255) level = 254;
    levels[i] = static_cast<unsigned char>(level);
    ++produced;
  }
  // Repeats the last level once behind the data, unless all 128 places are in use.
  if (produced > 0 && produced < kMaxLevelBytes) levels[produced] = levels[produced - 1];
  return 0;
}

// Takes the samples from the buffer as it stands when buffered is set or cluster is 0, else from
// the given cluster. *clusterOut is set in the buffered case only.
int EmbeddedFileBuffer::WaveDownsample(int bits, unsigned char* levels, unsigned long cluster,
                                       int threshold, int buffered, unsigned long* clusterOut) {
  if (levelTable == nullptr) return ERR_NO_MEMORY;
  if (buffer == nullptr) return ERR_FILE_READ;
  if (buffered) {
    if (clusterOut != nullptr) *clusterOut = bufferCluster;
  } else if (cluster != 0) {
    RTXSemaphoreBlock lock(FileSystem::SyncSem());
    int rc = WriteOut(nullptr);  // the buffer is about to be reused
    if (rc != 0) return rc;
    rc = file->ReadCluster(buffer, cluster);
    if (rc != 0) return rc;
    // The buffer no longer holds the file's own cluster.
    loaded = false;
    bufferCluster = 0;
  }
  int const bytesPerSample = bits == 16 ? 2 : 3;
  unsigned long available = file->SamplesPerCluster() * bytesPerSample;
  // Samples per cluster times 3 can exceed the cluster, and reading must stop at the buffer's end.
  if (available > bytesPerCluster) available = bytesPerCluster;
  return Downsample(bits, levels, buffer, available, threshold);
}

// Works on the caller's samples and leaves the file buffer alone. They must cover every 512-sample
// group of a cluster, up to 98304 bytes, which is 64 groups of 24-bit sound.
int EmbeddedFileBuffer::WaveDownsample(int bits, unsigned char* levels, unsigned long,
                                       int threshold, unsigned char* samples) {
  if (levelTable == nullptr) return ERR_NO_MEMORY;
  return Downsample(bits, levels, samples, kCallerSampleBytes, threshold);
}
