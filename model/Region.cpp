// One piece of a track: a run of consecutive samples of one audio file.
#include "model/Region.h"

#include <cstring>

#include "CPlex.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/records/FileStream.h"
#include "file/filelib/records/FileSystem.h"

// Hands out Region objects from linked blocks of fixed-size slots and does the sample, cluster and
// record arithmetic on them. The pool's new and delete share headNode, curNode, searchIndex and
// nodeCount, and work on them while holding allocSem. A slot filled with 0xFF is free: new looks
// for that pattern, the constructor overwrites it and delete puts it back. The cluster methods use
// sizes that File(id) fetches, so the constructors, Import and Read go through it. The start is
// biased in memory and unbiased in records, so writing and reading convert it.
int32_t MORVU_regionFlag = 0;

std::atomic<int32_t> Region::globalCount{0};
std::atomic<RTXSemaphore*> Region::allocSem{nullptr};
int32_t Region::regionsPerBlock = 1;
CPlex* Region::headNode = nullptr;
// The block where new and delete begin their search; null when the pool has no blocks.
CPlex* Region::curNode = nullptr;
// Slot index inside curNode where the next search starts. It has no meaning for another block, so
// it is set again when curNode changes.
int32_t Region::searchIndex = 0;
int32_t Region::nodeCount = 0;

namespace {

constexpr int32_t kRegionsPerBlock = 682;

unsigned char* Slots(CPlex* block) { return static_cast<unsigned char*>(block->data()); }

}  // namespace

// ---- the pool ------------------------------------------------------------------

void Region::Init() {
  if (allocSem.load(std::memory_order_acquire) != nullptr) return;
  // Two tasks may make the first region at once: one semaphore wins.
  auto* sem = new RTXSemaphore("RegionSem");
  // The exchange needs a variable for the expected value, and stores the winner's pointer there
  // when it fails.
  RTXSemaphore* none = nullptr;
  if (allocSem.compare_exchange_strong(none, sem, std::memory_order_acq_rel)) {
    RTXSemaphoreBlock hold(sem);
    regionsPerBlock = kRegionsPerBlock;
  } else {
    delete sem;
  }
}

// The pointer is swapped to null before the delete, so a second Quit deletes null and does
// nothing. The blocks and their counters stay as they are.
void Region::Quit() { delete allocSem.exchange(nullptr, std::memory_order_acq_rel); }

int Region::NodeCount() {
  RTXSemaphoreBlock hold(allocSem.load(std::memory_order_acquire));
  return nodeCount;
}

// Looks only at the numbers, the file and the audio file pointer; the fields after the pointer
// have no say.
bool Region::SlotFree(unsigned char const* slot) {
  // The pointer field tells a free slot from a live region whose numbers
  // happen to be all ones: a live region never holds an all-ones pointer.
  static constexpr std::size_t kNumbers = offsetof(Region, file) + sizeof(FileID);
  for (std::size_t i = 0; i < kNumbers; i++)
    if (slot[i] != 0xFF) return false;
  for (std::size_t i = 0; i < sizeof(::AudioFile*); i++)
    if (slot[offsetof(Region, audioFile) + i] != 0xFF) return false;
  return true;
}

// Gives the object the free pattern but leaves the block's nCur alone, so this does not replace
// delete for a pooled region.
void Region::MakeInvalid() { std::memset(static_cast<void*>(this), 0xFF, sizeof(Region)); }

bool Region::IsInvalid() const { return SlotFree(reinterpret_cast<unsigned char const*>(this)); }

void* Region::operator new(std::size_t size) noexcept {
  // The pool needs its lock before the first region, whoever makes it.
  if (allocSem.load(std::memory_order_acquire) == nullptr) Init();
  RTXSemaphoreBlock hold(allocSem.load(std::memory_order_acquire));
  // Slots are exactly sizeof(Region) wide, so a derived class with more fields would not fit in
  // one.
  if (size != sizeof(Region)) AssertFailedLine("size == sizeof( Region )", __FILE__, __LINE__, 0);
  bool room = false;
  if (headNode != nullptr) {
    if (curNode == nullptr) {
      AssertFailedLine("curNode", __FILE__, __LINE__, 0);
      curNode = headNode;
    }
    // Starts at curNode and wraps from the last block to headNode; nodeCount ends the walk after
    // one full round.
    for (int n = 0; n < nodeCount; n++) {
      if (curNode->nCur < curNode->nMax) {
        room = true;
        break;
      }
      searchIndex = 0;
      curNode = curNode->pNext != nullptr ? curNode->pNext : headNode;
    }
  }
  if (!room) {
    CPlex* block = CPlex::Create(headNode, static_cast<unsigned>(regionsPerBlock), sizeof(Region));
    if (block == nullptr) {
      Printf("CAN'T CPlex::Create() NEW REGION NODE!");
      // As this operator is noexcept, a null result makes the new expression yield null without
      // running the constructor.
      return nullptr;
    }
    curNode = block;
    // Fresh memory would look occupied to SlotFree, so every slot gets the free pattern before the
    // first search.
    std::memset(Slots(block), 0xFF, static_cast<std::size_t>(block->nMax) * sizeof(Region));
    searchIndex = 0;
    // Must match the length of the list, because it limits the block walks in both new and delete.
    nodeCount++;
    Printf(MORVU_regionFlag, "New: Alloc curNode=%06lxH (%03x regions)",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)), block->nMax);
  }
  int32_t const slots = static_cast<int32_t>(curNode->nMax);
  for (int32_t n = 0; n < slots; n++) {
    // Wraps inside the block: with 682 slots and searchIndex 680, the slots tried are 680, 681, 0,
    // 1 and so on.
    int32_t const i = (searchIndex + n) % slots;
    unsigned char* slot = Slots(curNode) + static_cast<std::size_t>(i) * sizeof(Region);
    if (!SlotFree(slot)) continue;
    curNode->nCur++;
    searchIndex = (i + 1) % slots;
    Printf(MORVU_regionFlag, "New: r=%06lxH nC=%xH cN=%06lxH[C%03x,M%03x,S%03x] hN=%06lxH",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(slot)), nodeCount,
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(curNode)), curNode->nCur,
           curNode->nMax, searchIndex,
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(headNode)));
    return slot;
  }
  // Reached only when nCur promised room but no slot carries the free pattern, so count and
  // contents disagree.
  Printf("CAN'T FIND UNUSED REGION!");
  AssertFailedLine("NULL", __FILE__, __LINE__, 0);
  return nullptr;
}

void* Region::operator new(std::size_t size, std::nothrow_t const&) noexcept {
  return Region::operator new(size);
}

void Region::operator delete(void* p, std::nothrow_t const&) noexcept {
  Region::operator delete(p);
}

void Region::operator delete(void* p) noexcept {
  if (p == nullptr) return;
  RTXSemaphoreBlock hold(allocSem.load(std::memory_order_acquire));
  unsigned char* const slot = static_cast<unsigned char*>(p);
  CPlex* block = curNode;
  bool found = false;
  // Finds the owning block by address range, starting at curNode and wrapping to headNode; a slot
  // does not record which block it belongs to.
  for (int n = 0; block != nullptr && n < nodeCount; n++) {
    unsigned char* const first = Slots(block);
    if (slot >= first && slot < first + static_cast<std::size_t>(block->nMax) * sizeof(Region)) {
      found = true;
      break;
    }
    block = block->pNext != nullptr ? block->pNext : headNode;
  }
  if (!found) {
    AssertFailedLine("curNode && count", __FILE__, __LINE__, 0);
    // An address outside the pool's blocks is left untouched, and no counter changes.
    return;
  }
  curNode = block;
  block->nCur--;
  // The destructor has already run; this pattern is what lets new find the slot again.
  std::memset(slot, 0xFF, sizeof(Region));
  // Points the next search at the slot just freed: the third slot of the block gives index 2.
  searchIndex =
      static_cast<int32_t>(static_cast<std::size_t>(slot - Slots(block)) / sizeof(Region));
  Printf(MORVU_regionFlag, "Del: r=%06lxH nC=%xH cN=%06lxH[C%03x,M%03x,S%03x] hN=%06lxH",
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(slot)), nodeCount,
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)), block->nCur, block->nMax,
         searchIndex, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(headNode)));
  if (block->nCur != 0) return;

  // The block's last region: the block goes back to the system.
  nodeCount--;
  if (headNode == block) {
    headNode = block->pNext;
    Printf(MORVU_regionFlag, "Del: curNode=%06lxH (new headNode=%06lxH)",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)),
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(headNode)));
  } else {
    // The list is linked one way only, so the predecessor has to be found from the head.
    CPlex* prev = headNode;
    while (prev != nullptr && prev->pNext != block) prev = prev->pNext;
    if (prev == nullptr) {
      AssertFailedLine("foundFlag", __FILE__, __LINE__, 0);
    } else {
      prev->pNext = block->pNext;
      Printf(MORVU_regionFlag, "Del: curNode=%06lxH (%06lxH->%06lxH)",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(prev)),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block->pNext)));
    }
  }
  // FreeDataChain frees the block and everything linked after it, so the block must be cut off
  // first or the rest of the pool would go too.
  block->pNext = nullptr;
  block->FreeDataChain();
  searchIndex = 0;
  // The old curNode is gone. The first block with room takes over; if all are full it stays at the
  // head, and with no blocks left it is null.
  curNode = headNode;
  for (CPlex* b = headNode; b != nullptr; b = b->pNext) {
    if (b->nCur < b->nMax) {
      curNode = b;
      break;
    }
  }
  if (curNode != nullptr)
    Printf(MORVU_regionFlag, "Del: new curNode=%06lxH[C%03x,M%03x,S%03x]",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(curNode)), curNode->nCur,
           curNode->nMax, searchIndex);
}

// ---- the region ------------------------------------------------------------------

Region::Region() : startSample(0), fileOffset(0), length(0), file(0) {
  // Counts regions on the stack as well as pooled ones.
  globalCount++;
  File(FileID(0));
  Printf(MORVU_regionFlag > 1, "Region( %p ): Default", static_cast<void*>(this));
}

Region::Region(SampleNumber start, FileID id, SampleNumber offset, SampleNumber n)
    : startSample(start), fileOffset(offset), length(n), file(0) {
  globalCount++;
  File(id);
  Printf(MORVU_regionFlag > 1, "Region( %p ): Normal (and file = %08lx)", static_cast<void*>(this),
         id.ID());
}

// The mark is copied, but the temporary track and fade start at 0.
Region::Region(Region const& other)
    : startSample(other.startSample),
      fileOffset(other.fileOffset),
      length(other.length),
      file(0),
      mark(other.mark) {
  globalCount++;
  File(other.file);
  Printf(MORVU_regionFlag > 1, "Region( %p ): Copy", static_cast<void*>(this));
}

// The target keeps its own temporary track and fade; the file is bound again, so the cluster sizes
// are fetched anew rather than copied.
Region& Region::operator=(Region const& other) {
  if (this == &other) return *this;
  startSample = other.startSample;
  fileOffset = other.fileOffset;
  length = other.length;
  mark = other.mark;
  File(other.file);
  return *this;
}

Region::~Region() {
  globalCount--;
  Printf(MORVU_regionFlag > 1, "Region( %p ): Dest", static_cast<void*>(this));
}

void Region::File(FileID const& id) {
  // Read passes this object's own file field as id, so id may refer to the member assigned here.
  file = id;
  // The open audio file objects are not part of this build yet; the sizes
  // then come from the file system, as for a file the engine does not know.
  audioFile = nullptr;
  bytesPerCluster = static_cast<uint32_t>(FileSystem::BytesPerCluster());
  samplesPerCluster = static_cast<int32_t>(
      FileSystem::SamplesPerCluster(static_cast<unsigned>(FileSystem::ByteRatio())));
}

void Region::Dump() const {
  Printf("StartSample %09llx, FileID %08lx, Offset %09llx, Length %09llx",
         static_cast<unsigned long long>(startSample.Unbias().Sample()), file.ID(),
         static_cast<unsigned long long>(fileOffset.Sample()),
         static_cast<unsigned long long>(length.Sample()));
}

// Start and file offset move together, so each remaining sample keeps its place. With start 1000,
// offset 50 and length 200, dropping 30 gives 1030, 80 and 170; the end stays 1199.
void Region::ShrinkStart(SampleNumber n) {
  startSample += n.Sample();
  fileOffset += n.Sample();
  length -= n.Sample();
}

// ---- cluster arithmetic ------------------------------------------------------------

long long Region::Spc() const { return samplesPerCluster > 0 ? samplesPerCluster : 1LL << 40; }

// With start 1000 and file offset 50, song sample 1010 is sample 60 of the file.
SampleNumber Region::Sample2Offset(SampleNumber s) const {
  return SampleNumber(s.Sample() - startSample.Sample() + fileOffset.Sample());
}

SampleNumber Region::Offset2Sample(SampleNumber o) const {
  return SampleNumber(o.Sample() - fileOffset.Sample() + startSample.Sample());
}

long long Region::ClusterOffset(SampleNumber s) const { return Sample2Offset(s).Sample() / Spc(); }

long long Region::StartClusterOffset() const { return fileOffset.Sample() / Spc(); }

// Counts the clusters touched, partial ones included. With 32 samples per cluster, offset 50 and
// length 200 use file samples 50 to 249, clusters 1 to 7, so the answer is 7.
long long Region::ClusterCount() const {
  long long const spc = Spc();
  return (fileOffset.Sample() + length.Sample() - 1) / spc - fileOffset.Sample() / spc + 1;
}

// May lie before the region: with start 1000, offset 50 and 32 samples per cluster, sample 1010 is
// in cluster 1, which begins at file sample 32, song sample 982.
SampleNumber Region::ClusterStart(SampleNumber s) const {
  return Offset2Sample(SampleNumber(ClusterOffset(s) * Spc()));
}

SampleNumber Region::ClusterEnd(SampleNumber s) const {
  return Offset2Sample(SampleNumber(ClusterOffset(s) * Spc() + Spc() - 1));
}

// Keeps the cluster's start inside the region: the 982 of that example becomes 1000.
SampleNumber Region::AudibleClusterStart(SampleNumber s) const {
  return ClusterStart(s).Max(startSample);
}

SampleNumber Region::AudibleClusterEnd(SampleNumber s) const {
  return ClusterEnd(s).Min(EndSample());
}

// Samples from s, itself included, to the end of its cluster or of the region, whichever comes
// first. At file sample 60 with clusters of 32, 32 - 28 leaves 4.
long long Region::ClusterSamples(SampleNumber s) const {
  long long const toCluster = Spc() - Sample2Offset(s).Sample() % Spc();
  long long const toEnd = EndSample().Sample() - s.Sample() + 1;
  return toCluster < toEnd ? toCluster : toEnd;
}

// ---- records -------------------------------------------------------------------------

int Region::Export(FileStream* stream) const {
  SampleNumber const start = startSample.Unbias();
  int status = stream->WriteHeader("Region");
  if (status == 0) status = stream->Write(&start, "StartSample");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(file.ID()), "FileID");
  if (status == 0) status = stream->Write(&fileOffset, "FileOffset");
  if (status == 0) status = stream->Write(&length, "RegionLength");
  return status;
}

// Fields read before a failure keep their new values, and the temporary track and fade are cleared
// either way.
int Region::Import(FileStream* stream) {
  int status = stream->ReadHeader("Region");
  if (status == 0) {
    SampleNumber start = 0;
    status = stream->Read(&start, "StartSample", SampleNumber(0), 0);
    if (status == 0) startSample = start.Bias();
  }
  if (status == 0) {
    unsigned int id = 0;
    status = stream->Read(&id, "FileID", 0u);
    // Goes through File so that the cluster sizes are fetched for the imported file.
    if (status == 0) File(FileID(id));
  }
  if (status == 0) status = stream->Read(&fileOffset, "FileOffset", SampleNumber(0), 0);
  if (status == 0) status = stream->Read(&length, "RegionLength", SampleNumber(0), 0);
  Reset();
  return status;
}

namespace {

// Lowest byte first: 0x1234 in 4 bytes becomes 34 12 00 00.
void PutLE(unsigned char* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLE(unsigned char const* at, int bytes) {
  uint64_t v = 0;
  // The byte is widened before the shift, because shifts reach 56 bits and would overflow an int.
  for (int i = 0; i < bytes; i++) v |= static_cast<uint64_t>(at[i]) << (8 * i);
  return v;
}

}  // namespace

int Region::Write(FileStream* stream) const {
  unsigned char image[44] = {};
  // A negative start survives as its 64-bit two's complement pattern, which Read casts back to
  // signed.
  PutLE(image + 12, static_cast<uint64_t>(startSample.Unbias().Sample()), 8);
  PutLE(image + 20, file.ID(), 4);
  PutLE(image + 24, static_cast<uint64_t>(fileOffset.Sample()), 8);
  PutLE(image + 32, static_cast<uint64_t>(length.Sample()), 8);
  return stream->Write(image, 44);
}

int Region::Read(FileStream* stream, int version) {
  // Checked before the stream is touched, so a refused version consumes no bytes.
  if (version != 256 && version != 257) {
    Reset();
    return 2;
  }
  unsigned char image[44] = {};
  bool const wide = stream->Sample64Flag() != 0;
  int const status = stream->Read(image, wide ? 44 : 32);
  if (status == 0) {
    long long start = 0;
    if (wide) {
      start = static_cast<long long>(GetLE(image + 12, 8));
      file = FileID(static_cast<unsigned long>(GetLE(image + 20, 4)));
      fileOffset = static_cast<long long>(GetLE(image + 24, 8));
      length = static_cast<long long>(GetLE(image + 32, 8));
    } else {
      // The older form: one word each; only the start may be negative.
      uint32_t const word = static_cast<uint32_t>(GetLE(image + 12, 4));
      start = SampleNumberFromWord(word).Sample();
      if (start < 0)
        Printf("***Converting negative 32-bit sample %08lx to 64-bit sample %09llx",
               static_cast<unsigned long>(word), static_cast<unsigned long long>(start));
      file = FileID(static_cast<unsigned long>(GetLE(image + 16, 4)));
      // Offset and length are taken as unsigned words, so values from 0x80000000 up stay positive.
      fileOffset = static_cast<long long>(GetLE(image + 20, 4));
      length = static_cast<long long>(GetLE(image + 24, 4));
    }
    startSample = SampleNumber(start).Bias();
    // The assignments above set only the identifier; this call fetches the cluster sizes for it.
    File(file);
  }
  Reset();
  return status;
}
