// The host play-list path: the host itself moves clusters between the disks
// and the board's track buffers. The engine's play lists and free clusters
// are kept in double-buffered copies, each track buffer becomes one read or
// write request, and the thread "StorageSCSIThread" carries the requests out
// on the storage devices. Only the queue exists unless `hadi` is set.
#include <cstring>

#include "Drivers/storage/Storage.h"
#include "Drivers/storage/StorageDevice.h"
#include "RTXDebug.h"
#include "RTXQueue.h"
#include "platform/kernel/OS.h"

namespace {

// Track buffer flags (low byte), and the reverse read in the second byte.
constexpr uint16_t kSilent = 0x01;
// Set by Cue, and by ReadRequest when the entry names a cluster; a silent entry clears it again.
constexpr uint16_t kRequested = 0x02;
// While this is set, ReadRequest queues no read for the buffer but still steps on to the next
// play-list entry.
constexpr uint16_t kHold = 0x08;
// Marks a buffer that is counted in silentRequests; ReadRequest clears it and lowers the count
// when the buffer's entry is silent.
constexpr uint16_t kCountedSilent = 0x10;
constexpr uint16_t kReadQueued = 0x40;
constexpr uint16_t kTop = 0x80;
constexpr uint16_t kReverseRead = 0x100;

// Message words: 0 carries a held report of the written cluster (our own
// use of the spare word), 1 the direction, 2 track and buffer, 3 the cluster.
constexpr uint32_t kRead = 0, kWrite = 1, kQuit = 2;
constexpr int kTimeoutSeconds = 45;
constexpr int kNoWait = -1;
// The low 23 bits of an in or out sample are the position, and the fade flag is tested apart with
// Playlist::kFade. As an out sample the full value 0x7FFFFF also marks a punch-out.
constexpr unsigned long kOffsetMask = 0x7FFFFF;

// Track and buffer share word 2 with the track in the low half: track 3 with buffer 2 gives
// 0x00020003. ThreadLoop takes them apart the same way, so both places must change together.
RTXMessage Message(uint32_t direction, int track, int buffer, ClusterID cluster,
                   uint32_t report = 0) {
  RTXMessage m{};
  m.word[0] = report;
  m.word[1] = direction;
  m.word[2] = static_cast<uint32_t>(track & 0xFFFF) | static_cast<uint32_t>(buffer & 0xFFFF) << 16;
  m.word[3] = static_cast<uint32_t>(cluster.ID());
  return m;
}

}  // namespace

// Can be called again: an existing queue and a running thread are kept. After a failed spawn the
// id is back at -1, so a later call tries once more.
int Storage::InitializeThread() {
  if (queue == nullptr) queue = new RTXQueue("SCSIClusterQueue", 512);
  if (hadi && thread < 0) {
    quit = false;
    // A spawned thread stays suspended until it is resumed, so the id is stored before ThreadLoop
    // begins to run.
    thread = spawn_thread(&Storage::ThreadEntry, "StorageSCSIThread", 20, this);
    if (thread >= 0)
      resume_thread(thread);
    else
      thread = -1;
  }
  return 0;
}

void Storage::ShutdownThread() {
  if (thread >= 0) {
    // A message wakes the thread, which sees the flag and ends; the queue
    // goes only after that, so the thread never waits on a deleted queue.
    quit = true;
    RTXQueue::SendMessage(queue, Message(kQuit, 0, 0, ClusterID()), kNoWait);
    status_t exitValue = 0;
    // Returns once ThreadLoop has ended, after the transfer it may be in the middle of. Requests
    // still queued by then are not carried out.
    wait_for_thread(thread, &exitValue);
    thread = -1;
  }
  delete queue;
  queue = nullptr;
}

int32_t Storage::ThreadEntry(void* data) {
  static_cast<Storage*>(data)->ThreadLoop();
  return 0;
}

void Storage::ThreadLoop() {
  Printf("StorageSCSI: Starting StorageSCSIThread\n");
  while (!quit) {
    RTXMessage m{};
    if (RTXQueue::ReceiveMessage(queue, m, 0) != 0) continue;
    // Tested again after the wait, so a request received once quit is set is left undone.
    if (quit) break;
    int const track = static_cast<int>(m.word[2] & 0xFFFF);
    int const buffer = static_cast<int>(m.word[2] >> 16);
    // A negative number packed into a half word comes back large, for example -1 as 65535, so the
    // upper bound catches it too.
    if (track >= kTracks || buffer >= kBuffers) continue;
    ClusterID cluster(m.word[3]);
    if (m.word[1] == kWrite) {
      int const status = WriteCluster(track, buffer, &cluster);
      // A recorded cluster is announced only once it is on the disk.
      if (m.word[0] != 0) {
        if (status == 0)
          Report(track, trackState[track].reports[buffer]);
        else
          BoardCallbacks::Error(static_cast<unsigned char>(status));
      }
    } else if (m.word[1] == kRead) {
      ReadCluster(track, buffer, &cluster);
    }
  }
}

// The entry is passed by value, so the callback gets the address of a copy that lives only for
// this call, not of the one in trackState.
void Storage::Report(int track, Playlist entry) {
  BoardCallbacks::Recorded(static_cast<unsigned char>(track), &entry);
}

int Storage::MorePlaylists(unsigned char track, Playlist const* entries, int first) {
  if (hadi && track < kTracks && entries != nullptr) {
    BufferState& state = bufferState[kDisks + track];
    // New entries go into the half that is not being read, so ReadRequest can go on through the
    // other one.
    int half = state.half ^ 1;
    if (first) {
      // Parks the index on the last entry of half 1, just before entry 0 of half 0, which is the
      // half filled below.
      state = {1, Playlist::NumPlaylists() - 1};
      half = 0;
    }
    for (int i = 0; i < Playlist::NumPlaylists(); ++i) {
      lists[track][half][i] = entries[i];
      if (track == 0) Printf("***Set Playlist Entry (T%d B%d i%d)", track, half, i);
    }
    if (first) {
      // A step of 2 makes the first ReadRequest pass over entry 0: with n entries the index goes
      // from n - 1 to n + 1, which wraps to entry 1 of half 0. This matches Cue, whose first
      // request is for buffer 1.
      trackState[track].step = 2;
      trackState[track].flags[0] &= static_cast<uint16_t>(~kRequested);
    }
  }
  // Device 0 gets the list whether or not the host keeps a copy, and its answer is the result.
  return devices[0]->MorePlaylists(track, entries, first);
}

int Storage::MoreClusters(unsigned char disk, ClusterID const* ids, int first) {
  if (hadi && disk < kDisks && ids != nullptr) {
    BufferState& state = bufferState[disk];
    int half = state.half ^ 1;
    if (first) {
      // TakeFreeCluster steps before it takes, so after this its first cluster is entry 0 of half
      // 0.
      state = {1, ClusterID::NumFreeClusters() - 1};
      half = 0;
    }
    for (int i = 0; i < ClusterID::NumFreeClusters(); ++i) freeClusters[disk][half][i] = ids[i];
  }
  return devices[0]->MoreClusters(disk, ids, first);
}

int Storage::Cue(unsigned char track, unsigned char listIndex, unsigned long offset) {
  if (hadi && track < kTracks && listIndex < kBuffers) {
    TrackState& t = trackState[track];
    // Buffer 0 is not requested here. kFirst makes ReadRequest fill the named buffer and not the
    // one two further on.
    for (int buffer = 1; buffer < kBuffers; ++buffer) {
      t.flags[buffer] |= kRequested;
      ReadRequest(track, buffer, kFirst);
    }
    t.entry = listIndex;
    // Has to follow the loop, because ReadRequest loads the inFlight entries. An in sample of
    // 0x1000 with an offset of 0x200 gives the position 0x1200.
    t.position = offset + (t.inFlight[listIndex].InSample() & kOffsetMask);
  }
  return devices[0]->Cue(track, listIndex, offset);
}

// Loads the next play-list entry into a buffer and queues a read if the entry names a cluster.
// Returns 12 for a track or buffer out of range, or the queue's status when the send fails.
int Storage::ReadRequest(int track, int buffer, unsigned char flags) {
  if (track < 0 || track >= kTracks || buffer < 0 || buffer >= kBuffers) return 12;
  TrackState& t = trackState[track];
  bool const first = (flags & kFirst) != 0;
  bool const reverse = (flags & kReverse) != 0;
  // Two ahead forward, two behind in reverse: the same buffer of four.
  if (!first) buffer = (buffer + 2) % kBuffers;
  int const oldStep = t.step;
  int const newStep = reverse && !first ? -1 : 1;
  BufferState const old = bufferState[kDisks + track];
  int const n = Playlist::NumPlaylists();
  // The step saved by the previous call moves the index now; the step for this call's direction is
  // saved for the next one.
  int index = old.index + oldStep;
  int half = old.half;
  // Stepping off either end carries on in the other half: a step of -1 from entry 0 arrives at
  // entry n - 1 there.
  if (index < 0) {
    index += n;
    half ^= 1;
  } else if (index >= n) {
    index -= n;
    half ^= 1;
  }
  t.inFlight[buffer] = lists[track][half][index];
  ClusterID const cluster = t.inFlight[buffer].Cluster();
  uint16_t& f = t.flags[buffer];
  if (track == 0)
    Printf("ReadRequest: inc = %d, dir = %d, buf = %d, ptr = %d, cluster = %08lx, status = %08lx\n",
           oldStep, reverse ? 1 : 0, half, index, cluster.ID(), static_cast<unsigned long>(f));
  int status = 0;
  if (cluster.ID() != 0) {
    if ((f & kHold) == 0) {
      status = RTXQueue::SendMessage(queue, Message(kRead, track, buffer, cluster), kNoWait);
      if (track == 0)
        Printf("ReadRequest audio cluster (T%d O%d C%08lx)\n", track, buffer, cluster.ID());
      // Leaves before the new index and step are stored, so the next call comes to the same entry
      // again.
      if (status != 0) return status;
      ++pending;
      f |= kReadQueued;
      if (reverse) f |= kReverseRead;
    }
    f = static_cast<uint16_t>((f | kRequested) & ~kSilent);
  } else {
    if (track == 0) Printf("ReadRequest silent cluster");
    f = static_cast<uint16_t>((f & ~(kRequested | kReadQueued | kTop)) | kSilent);
    if (f & kCountedSilent) {
      f &= static_cast<uint16_t>(~kCountedSilent);
      --silentRequests;
    }
  }
  // Stored before MoreLists is called, so that a MorePlaylists call made in answer fills the half
  // just left.
  bufferState[kDisks + track] = {half, index};
  t.step = newStep;
  if (half != old.half) {
    if (track == 0) Printf("ReadRequest More Lists requested (track %d)\n", track);
    BoardCallbacks::MoreLists(static_cast<unsigned char>(track), reverse ? 0 : 1);
  }
  return status;
}

int Storage::RequestMoreAudio() {
  Printf("***T31 Requests More Audio\n");
  int status = 0;
  for (int track = 0; track < kTracks; ++track) {
    TrackState& t = trackState[track];
    int const old = t.entry;
    unsigned long position = t.position + 0x10000;
    unsigned long const out = t.inFlight[old].OutSample() & kOffsetMask;
    if (position >= out) {
      t.entry = (old + 1) % kBuffers;
      // The overshoot carries into the next entry: position 0x20000 against an out sample of
      // 0x18000 leaves 0x8000, and with an in sample of 0x100 the new position is 0x8100.
      position = (t.inFlight[t.entry].InSample() & kOffsetMask) + (position - out);
    }
    t.position = position;
    if (t.entry != old) status = ReadRequest(track, old, kNoFlags);
  }
  return status;
}

// Steps first, then takes, and leaves the index on the slot it took so that WriteRequest can clear
// it. An empty slot shows as cluster ID 0, not in the return value.
int Storage::TakeFreeCluster(int disk, ClusterID* cluster) {
  BufferState& state = bufferState[disk];
  int index = state.index + 1;
  if (index >= ClusterID::NumFreeClusters()) {
    index = 0;
    state.half ^= 1;
  }
  state.index = index;
  *cluster = freeClusters[disk][state.half][index];
  return 0;
}

int Storage::WriteRequest(int track, int buffer, unsigned char flags, unsigned long,
                          unsigned long word) {
  if (track < 0 || track >= kTracks || buffer < 0 || buffer >= kBuffers) return 12;
  TrackState& t = trackState[track];
  // Start words and punch-outs are reported at once and return before a cluster is taken. The
  // word's top byte and low 24 bits become the entry's two samples: 0x02000100 gives 2 and 0x100.
  if (flags & kStartWord) {
    t.lastStart = word;
    Report(track, Playlist(ClusterID(), word >> 24, word & 0xFFFFFF));
    return 0;
  }
  if (flags & kPunchOut) {
    --punchOuts;
    Playlist entry(ClusterID(), 0, kOffsetMask);
    entry.OutFade((word & Playlist::kFade) != 0);
    entry.PunchOut(1);
    Report(track, entry);
    return 0;
  }
  int const disk = groups[track] & (kDisks - 1);
  BufferState const old = bufferState[disk];
  // A cluster stays with its buffer until its write is queued, so a call that only reports and a
  // later one that writes use the same cluster.
  if (t.clusters[buffer].ID() == 0) TakeFreeCluster(disk, &t.clusters[buffer]);
  ClusterID const cluster = t.clusters[buffer];
  if (cluster.ID() == 0) {
    // Undoes the step, so an empty slot is not passed over and the next call looks at it again.
    bufferState[disk] = old;
    Printf("Storage: Invalid cluster ID (0) in free cluster list");
    return 1;
  }
  BufferState const& listState = bufferState[kDisks + track];
  if (listState.index == 2) lists[track][listState.half][0].Cluster(cluster);
  if (flags & kReport) {
    Playlist const& inFlight = t.inFlight[buffer];
    Playlist entry(cluster, inFlight.InSample() & kOffsetMask, inFlight.OutSample() & kOffsetMask);
    entry.InFade((inFlight.InSample() & Playlist::kFade) != 0);
    entry.OutFade((inFlight.OutSample() & Playlist::kFade) != 0);
    if ((inFlight.OutSample() & kOffsetMask) == kOffsetMask) entry.PunchOut(1);
    // Held until the cluster is written: reported by the thread once the
    // write succeeded, never before.
    t.reports[buffer] = entry;
    t.reportHeld[buffer] = true;
  }
  int status = 0;
  if (flags & kWriteCluster) {
    status = RTXQueue::SendMessage(
        queue, Message(kWrite, track, buffer, cluster, t.reportHeld[buffer] ? 1 : 0), kNoWait);
    // After a failed send the buffer keeps its cluster and held report for another call.
    if (status != 0) return status;
    t.clusters[buffer] = ClusterID();
    t.reportHeld[buffer] = false;
    BufferState const& now = bufferState[disk];
    ClusterID& slot = freeClusters[disk][now.half][now.index];
    // Clears the slot only if it still holds this cluster, since another track on the disk may
    // have moved the index on. If the index comes round before a refill, the zero ID is refused
    // and the cluster is not given out twice.
    if (slot.ID() == cluster.ID()) slot = ClusterID();
    ++pending;
  }
  if (bufferState[disk].half != old.half) {
    Printf("WriteRequest More Clusters requested\n");
    BoardCallbacks::MoreClusters(static_cast<unsigned char>(disk));
  }
  return status;
}

int Storage::ReadCluster(int track, int buffer, ClusterID* cluster) {
  Printf("StorageSCSI: ReadCluster %08x to track %d, offset %d\n",
         static_cast<unsigned>(cluster->ID()), track, buffer);
  auto const disk = static_cast<unsigned char>(cluster->DiskID());
  unsigned char* data = hostBuffers[track][buffer];
  int const status = data == nullptr ? 3
                                     : devices[disk]->ReadCluster(disk, cluster->RawCluster(), data,
                                                                  sense, kTimeoutSeconds);
  // Lowered on failure as well, because pending was raised once for each queued request.
  --pending;
  return status;
}

int Storage::WriteCluster(int track, int buffer, ClusterID* cluster) {
  Printf("StorageSCSI: WriteCluster %08x to track %d, offset %d\n",
         static_cast<unsigned>(cluster->ID()), track, buffer);
  auto const disk = static_cast<unsigned char>(cluster->DiskID());
  unsigned char const* data = hostBuffers[track][buffer];
  int const status = data == nullptr ? 3
                                     : devices[disk]->WriteCluster(disk, cluster->RawCluster(),
                                                                   data, sense, kTimeoutSeconds);
  // Lowered before ThreadLoop reports the cluster, so pending no longer counts this write when
  // Recorded is called.
  --pending;
  return status;
}
