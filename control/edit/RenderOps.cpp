// The render operation queue: one process-wide table of destination
// clusters, used only from the controller task (edits and project repair),
// so it takes no lock.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "Drivers/audio/Audio.h"
#include "EditGrid.h"
#include "Fade.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/ControlShared.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/FileMap.h"
#include "model/RegionList.h"

// Edits queue render operations here by destination cluster, and the engine writes them in
// batches. MungeIn and MungeOut turn fade positions and lengths into gain paths relative to the
// chunk, then get a source block from M_FindBlock, which finds or creates the destination's
// operation through M_FindMunge. BulkMunge passes the front of the table to theQD6 and moves the
// rest down. It runs on a flush, when the table is full, or when a source is itself a destination
// still waiting to be written. A destination holds one place in the queue, and a pointer into the
// table is good only until the next BulkMunge.
int32_t MORVU_bulkDebugFlag = 0;

namespace {

using editgrid::EditBoundary;
using editgrid::Spc;

// Allocated once by InitMunge and then kept. Only the first M_MungeCount entries are live; slots
// above that may still hold old operations.
MungeOp* M_Munges = nullptr;
unsigned M_MungeCount = 0;
FileMap* M_newFilesMap = nullptr;  // kept for the life of the program

#define FADE_CHECK(e) FadeCheck((e), #e, __LINE__)

// Gains and steps are 32-bit words; their products wrap as the board's do.
int32_t Times(int32_t step, long long distance) {
  // The unsigned casts make overflow defined, and a negative step still comes out right: -2 times
  // 3 gives -6 modulo 2^32.
  return static_cast<int32_t>(static_cast<uint32_t>(step) * static_cast<uint32_t>(distance));
}

// Checks that the chunk stays inside one source cluster. The first fade's two ends are tested for
// validity only, not for their position.
void CheckChunk(SampleNumber fadeSize, SampleNumber clusterStart, SampleNumber chunkStart,
                SampleNumber firstStart, SampleNumber firstEnd, SampleNumber chunkEnd) {
  long long const spc = static_cast<long long>(Spc());
  FADE_CHECK(!fadeSize.IsInvalid() && !clusterStart.IsInvalid() && !chunkStart.IsInvalid());
  FADE_CHECK(!firstStart.IsInvalid() && !firstEnd.IsInvalid() && !chunkEnd.IsInvalid());
  FADE_CHECK(clusterStart.Sample() <= chunkStart.Sample() &&
             chunkStart.Sample() < clusterStart.Sample() + spc);
  // chunkEnd is the last sample of the chunk, not one past it. With 0x8000 samples per cluster and
  // a cluster at 0x10000, the highest value accepted is 0x17FFF.
  FADE_CHECK(clusterStart.Sample() <= chunkEnd.Sample() &&
             chunkEnd.Sample() < clusterStart.Sample() + spc);
}

bool EngineIsReal() { return theQD6 != nullptr && theQD6->IsReal() != 0; }

// The model's range edits render their joins here.
FadeRenderer const M_Renderer{&EngineIsReal, &Fade::Munge};

}  // namespace

// Repeated calls keep the table but drop whatever is queued without rendering it, so flush first
// if the operations matter. The find methods also call this when there is no table yet, which
// resets the new files map too.
void Fade::InitMunge() {
  RegionList::SetFadeRenderer(&M_Renderer);
  if (M_Munges == nullptr) M_Munges = new (std::nothrow) MungeOp[kMaxMunges];
  M_MungeCount = 0;
  ResetNewFiles();
}

// Null until InitMunge or ResetNewFiles has run, and also if the allocation failed. RecordStream's
// map of the same name is a separate object and is created on demand.
FileMap* Fade::NewFilesMap() { return M_newFilesMap; }

void Fade::ResetNewFiles() {
  if (M_newFilesMap == nullptr) M_newFilesMap = new (std::nothrow) FileMap(0);
  // The map is emptied in place, so a pointer obtained earlier from NewFilesMap stays usable.
  if (M_newFilesMap != nullptr) M_newFilesMap->Reset();
}

void Fade::PerformMunge() { FlushMunge(); }

void Fade::FlushMunge() { BulkMunge(M_MungeCount); }

int Fade::QueuedCount() { return static_cast<int>(M_MungeCount); }

// The pointer names a slot, not an operation: after a flush the same slot can hold another one.
MungeOp const* Fade::Queued(int index) {
  if (index < 0 || static_cast<unsigned>(index) >= M_MungeCount) return nullptr;
  return &M_Munges[index];
}

void Fade::LogQueue(unsigned count) {
  auto logical = [](ClusterID id) {
    return theQD6 != nullptr ? theQD6->Logical(id).ID() : id.ID();
  };
  auto entry = [&](char const* tag, Playlist const& p, char* out, std::size_t size) {
    // A silent entry leaves an empty string, so it adds nothing to the log line.
    out[0] = 0;
    if (!p.IsSilent())
      std::snprintf(out, size, " %s[%08lx[%08lx],%06lx,%06lx]", tag, p.Cluster().ID(),
                    logical(p.Cluster()), p.InSample(), p.OutSample());
  };
  for (unsigned i = 0; i < count; i++) {
    MungeOp const& op = M_Munges[i];
    char prev[64];
    entry("DP", op.destPrev, prev, sizeof prev);
    Printf("M[%02x] D[%08lx[%08lx],%06x,%06x]%s COUNT=%02x", i, op.dest.Cluster().ID(),
           logical(op.dest.Cluster()), static_cast<unsigned>(op.dest.InSample()),
           static_cast<unsigned>(op.dest.OutSample()), prev, op.blockCount);
    for (int b = 0; b < op.blockCount && b < MungeOp::MAX_SRC_CLUSTERS; b++) {
      ::Munge const& m = op.blocks[b];
      char sp[64], sn[64];
      entry("SP", m.srcPrev, sp, sizeof sp);
      entry("SN", m.srcNext, sn, sizeof sn);
      // ChunkBlock stores the offset negated, so it is negated again here and cut to 20 bits:
      // -0x200 is logged as O=-00200.
      Printf(
          "   %x: S[%08lx[%08lx],%06x,%06x] O=-%05x I[%05lx,%06lx,%06lx] O[%05lx,%06lx,%06lx]%s%s",
          b, m.src.Cluster().ID(), logical(m.src.Cluster()),
          static_cast<unsigned>(m.src.InSample()), static_cast<unsigned>(m.src.OutSample()),
          static_cast<unsigned>(-m.offset) & 0xFFFFFu,
          static_cast<unsigned long>(static_cast<uint32_t>(m.fadeIn.start)),
          static_cast<unsigned long>(static_cast<uint32_t>(m.fadeIn.gain)),
          static_cast<unsigned long>(static_cast<uint32_t>(m.fadeIn.step)),
          static_cast<unsigned long>(static_cast<uint32_t>(m.fadeOut.start)),
          static_cast<unsigned long>(static_cast<uint32_t>(m.fadeOut.gain)),
          static_cast<unsigned long>(static_cast<uint32_t>(m.fadeOut.step)), sp, sn);
    }
  }
}

void Fade::BulkMunge(unsigned count) {
  if (M_MungeCount == 0 || M_Munges == nullptr) return;
  FADE_CHECK(count <= M_MungeCount);
  // Without this clamp the unsigned difference M_MungeCount - count would wrap and the move below
  // would run far past the table.
  if (count > M_MungeCount) count = M_MungeCount;
  Printf("Bulk munging %04x of %04x clusters ...", count, M_MungeCount);
  if (MORVU_mungeDebug || MORVU_bulkDebugFlag) LogQueue(count);
  // Without an engine nothing is rendered, but the operations still leave the queue.
  if (theQD6 != nullptr) {
    int const status =
        theQD6->MungeClusters(M_Munges, static_cast<int>(count), static_cast<int>(Spc()));
    if (status != 0) Printf("ComputeMungeBlock( COUNT=%d ) = %04xH", count, status);
  }
  // Dropped whatever the status: no caller can act on a failed render.
  std::memmove(static_cast<void*>(M_Munges), static_cast<void const*>(M_Munges + count),
               (M_MungeCount - count) * sizeof(MungeOp));
  // With five queued and a count of 4, entry 4 now lies at index 0 and the count becomes 1.
  M_MungeCount -= count;
  Printf("Bulk munging complete.");
}

MungeOp* Fade::M_FindMunge(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize) {
  FADE_CHECK(dest.ID() != 0);
  if (M_Munges == nullptr) InitMunge();
  if (M_Munges == nullptr) return nullptr;
  for (unsigned i = 0; i < M_MungeCount; i++) {
    MungeOp& op = M_Munges[i];
    // When the operation exists already, this call's destPrev and fadeSize are ignored; those
    // given first stay.
    if (op.dest.Cluster().ID() == dest.ID()) return &op;
    for (int b = 0; b < op.blockCount && b < MungeOp::MAX_SRC_CLUSTERS; b++)
      FADE_CHECK(op.blocks[b].src.Cluster().ID() != dest.ID());
  }
  // A full table is rendered whole, so the new operation takes index 0 and pointers to earlier
  // operations no longer apply.
  if (M_MungeCount == static_cast<unsigned>(kMaxMunges)) BulkMunge(M_MungeCount);
  MungeOp& op = M_Munges[M_MungeCount++];
  // The slot may still hold an operation rendered earlier, so it is reset before it is filled.
  op = MungeOp();
  op.dest = Playlist(dest, 0, static_cast<unsigned long>(EditBoundary(fadeSize.Sample(), 1)));
  if (destPrev != nullptr) op.destPrev = *destPrev;
  std::memset(static_cast<void*>(op.blocks), 0, sizeof op.blocks);
  return &op;
}

::Munge* Fade::M_FindBlock(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize,
                           ClusterID src, Playlist const* srcPrev, SampleNumber srcIn,
                           SampleNumber srcEnd) {
  FADE_CHECK(dest.ID() != 0);
  if (M_Munges == nullptr) InitMunge();
  if (M_Munges == nullptr) return nullptr;
  for (unsigned i = 0; i < M_MungeCount; i++) {
    MungeOp const& op = M_Munges[i];
    // The search ends at dest's own operation; only operations queued ahead of it are tested as
    // pending sources.
    if (op.dest.Cluster().ID() == dest.ID()) break;
    for (int b = 0; b < op.blockCount && b < MungeOp::MAX_SRC_CLUSTERS; b++)
      FADE_CHECK(op.blocks[b].src.Cluster().ID() != dest.ID());
    if (op.dest.Cluster().ID() == src.ID() && op.blockCount > 0) {
      // The source is still to be written: render it before it is read,
      // keeping back the operation being built.
      bool const keepLast = M_Munges[M_MungeCount - 1].dest.Cluster().ID() == dest.ID();
      BulkMunge(keepLast ? M_MungeCount - 1 : M_MungeCount);
      // The flush has shifted the table, so the search starts afresh. It cannot flush for this
      // source again: the source's operation lay before the one kept back and is gone.
      return M_FindBlock(dest, destPrev, fadeSize, src, srcPrev, srcIn, srcEnd);
    }
  }
  MungeOp* const op = M_FindMunge(dest, destPrev, fadeSize);
  if (op == nullptr) return nullptr;
  ::Munge* block;
  if (op->blockCount < MungeOp::MAX_SRC_CLUSTERS) {
    block = &op->blocks[op->blockCount++];
  } else {
    AssertFailedLine("munge->blockCount < MungeOp::MAX_SRC_CLUSTERS", kFadeSource, __LINE__, 0);
    block = &op->blocks[MungeOp::MAX_SRC_CLUSTERS - 1];
  }
  *block = ::Munge();
  // srcEnd is inclusive while the entry's out sample is one past the end, hence the 1: samples
  // 0x100 to 0x1FF give 0x200 to EditBoundary.
  block->src = Playlist(src, static_cast<unsigned long>(srcIn.Sample()),
                        static_cast<unsigned long>(EditBoundary(srcEnd.Sample() + 1, 1)));
  if (srcPrev != nullptr) block->srcPrev = *srcPrev;
  return block;
}

namespace {

// The chunk's block of dest's operation: src read over the chunk, written
// at the offset into dest; null when none can be had.
::Munge* ChunkBlock(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize, ClusterID src,
                    Playlist const* srcPrev, unsigned long destOffset, SampleNumber clusterStart,
                    SampleNumber chunkStart, SampleNumber chunkEnd) {
  // Block positions count from the start of the source cluster: a chunk at 0x10200 in a cluster at
  // 0x10000 is read from 0x200.
  long long const cs = clusterStart.Sample();
  ::Munge* const block = Fade::M_FindBlock(dest, destPrev, fadeSize, src, srcPrev,
                                           SampleNumber(chunkStart.Sample() - cs),
                                           SampleNumber(chunkEnd.Sample() - cs));
  if (block != nullptr) block->offset = -static_cast<int32_t>(destOffset);
  return block;
}

}  // namespace

void Fade::MungeIn(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize, ClusterID src,
                   Playlist const* srcPrev, unsigned long destOffset, SampleNumber clusterStart,
                   SampleNumber chunkStart, SampleNumber inStart, SampleNumber inEnd,
                   unsigned long inTime, SampleNumber chunkEnd, SampleNumber outStart,
                   SampleNumber outEnd, unsigned long outTime) {
  uint32_t const inFade = static_cast<uint32_t>(inTime);
  uint32_t const outFade = static_cast<uint32_t>(outTime);
  // A fade length of zero would divide by zero, so the step becomes the full gain instead.
  int32_t const inStep = inFade != 0 ? static_cast<int32_t>(kUnity / inFade) : kUnity;
  CheckChunk(fadeSize, clusterStart, chunkStart, inStart, inEnd, chunkEnd);
  long long const start = chunkStart.Sample();
  ::Munge* const block = ChunkBlock(dest, destPrev, fadeSize, src, srcPrev, destOffset,
                                    clusterStart, chunkStart, chunkEnd);
  if (block == nullptr) return;
  // A fade that ended before the chunk leaves the block's fadeIn as constructed.
  if (inEnd.Sample() >= start) {
    if (inStart.Sample() < start) {
      FADE_CHECK(inFade != 0);
      // The fade is already running, so the gain starts where it has got to: 64 samples into a 256
      // sample fade, that is 64 steps, about a quarter of kUnity.
      block->fadeIn = FadePoint{0, Times(inStep, start - inStart.Sample()), inStep};
    } else if (inFade != 0) {
      // The fade begins at or inside the chunk, so its start is the distance from the chunk's
      // first sample and its gain starts at zero.
      block->fadeIn = FadePoint{static_cast<int32_t>(inStart.Sample() - start), 0, inStep};
    }
  }
  // An invalid outStart means there is no fade out, which is how MungeOut calls this method for
  // its fade back in.
  if (!outStart.IsInvalid() && outStart.Sample() <= chunkEnd.Sample() && outFade != 0)
    block->fadeOut = FadePoint{static_cast<int32_t>(outStart.Sample() - start), kUnity,
                               -static_cast<int32_t>(kUnity / outFade)};
  (void)outEnd;
}

void Fade::MungeOut(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize, ClusterID src,
                    Playlist const* srcPrev, unsigned long destOffset, SampleNumber clusterStart,
                    SampleNumber chunkStart, SampleNumber outStart, SampleNumber outEnd,
                    unsigned long outTime, SampleNumber chunkEnd, SampleNumber inStart,
                    SampleNumber inEnd, unsigned long inTime) {
  uint32_t const outFade = static_cast<uint32_t>(outTime);
  int32_t const outStep = outFade != 0 ? -static_cast<int32_t>(kUnity / outFade) : -kUnity;
  CheckChunk(fadeSize, clusterStart, chunkStart, outStart, outEnd, chunkEnd);
  long long const start = chunkStart.Sample();
  ::Munge* const block = ChunkBlock(dest, destPrev, fadeSize, src, srcPrev, destOffset,
                                    clusterStart, chunkStart, chunkEnd);
  if (block == nullptr) return;
  if (outStart.Sample() < start) {
    FADE_CHECK(outFade != 0);
    // The mirror of the fade in: 64 samples into a 256 sample fade out, the gain starts about a
    // quarter below kUnity and goes on falling.
    block->fadeOut = FadePoint{
        0,
        static_cast<int32_t>(static_cast<uint32_t>(kUnity) +
                             static_cast<uint32_t>(Times(outStep, start - outStart.Sample()))),
        outStep};
  } else if (outFade != 0) {
    block->fadeOut = FadePoint{static_cast<int32_t>(outStart.Sample() - start), kUnity, outStep};
  }
  // One block has one gain path: fading back in takes a block of its own.
  if (!inStart.IsInvalid() && inStart.Sample() <= chunkEnd.Sample())
    MungeIn(dest, destPrev, fadeSize, src, srcPrev, destOffset, clusterStart, chunkStart, inStart,
            inEnd, inTime, chunkEnd, SampleNumber::Invalid(), SampleNumber::Invalid(), 0xFFFFFFFFu);
}

// An operation without source blocks stands for silence. If dest is queued already, its operation
// and blocks stay as they are.
void Fade::MungeSilence(ClusterID dest, Playlist const* destPrev, SampleNumber fadeSize) {
  M_FindMunge(dest, destPrev, fadeSize);
}

// The result is in units of 1024 bytes. Four fades at two clusters each, with 32768 bytes per
// cluster, need 256.
int Fade::MungeSpaceRequired(int fadeCount, FileVolume const* volume, SampleNumber samples) {
  FADE_CHECK(volume != nullptr);
  if (volume == nullptr) return 0;
  int32_t n = RegionList::MaxClustersCreated();
  long long const spc = static_cast<long long>(volume->SamplesPerCluster());
  if (samples.Sample() != 0) {
    n /= 3;
    // A given length longer than n whole clusters needs no space at all. If MaxClustersCreated
    // gives 6, n is 2 here, and a length of three clusters returns 0.
    if (spc > 0 && samples.Sample() / spc > n) fadeCount = 0;
  }
  int32_t const bytes = static_cast<int32_t>(volume->BytesPerCluster());
  return static_cast<int32_t>(static_cast<uint32_t>(fadeCount) * static_cast<uint32_t>(n) *
                              static_cast<uint32_t>(bytes)) /
         1024;
}
