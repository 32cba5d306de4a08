// Playback set-up (tracks, play lists, free clusters, groups, channels) and
// the edit render commands: the board, not the host, mixes every crossfade.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "RTXDebug.h"
#include "T31.h"

namespace {

constexpr int kMaxCacheClusters = 32;
// Three header words and 32 records of 13 words, the longest kind: 3 + 32 * 13 = 419. It has to
// change together with kMaxCacheClusters or the record layout.
constexpr int kMungeWords = 419;

}  // namespace

// ---- playback set-up ------------------------------------------------------------------

int T31::MorePlaylists(unsigned char track, Playlist const* lists, int reverse) {
  // The third word holds the track on its board, with 0x80 added for reverse play. Each list then
  // takes four words: cluster low and high, in sample, out sample.
  uint32_t cmd[3 + 4 * Playlist::NumPlaylists()] = {
      3 + 4 * Playlist::NumPlaylists(), kMorePlaylists,
      static_cast<uint32_t>((reverse ? 0x80 : 0) | (track % kTracksPerBoard))};
  for (int i = 0; i < Playlist::NumPlaylists(); ++i) {
    cmd[3 + 4 * i] = static_cast<uint32_t>(ClusterIDLo(lists[i].Cluster()));
    cmd[4 + 4 * i] = static_cast<uint32_t>(ClusterIDHi(lists[i].Cluster()));
    cmd[5 + 4 * i] = Lo24(lists[i].InSample());
    cmd[6 + 4 * i] = Lo24(lists[i].OutSample());
  }
  uint32_t result = 0;
  return SendCommand(cmd, &result, track / kTracksPerBoard, kTimeout);
}

// Reads NumFreeClusters() entries from `clusters`, whatever the caller has filled, and sends them
// to every board. The group shares its word with the 0x80 flag and so has to stay below 0x80.
// Returns 3 when memory runs out.
int T31::MoreClusters(unsigned char group, ClusterID const* clusters, int flag) {
  int const n = ClusterID::NumFreeClusters();
  auto* cmd = static_cast<uint32_t*>(std::malloc((3 + 2 * n) * sizeof(uint32_t)));
  if (cmd == nullptr) return 3;
  cmd[0] = static_cast<uint32_t>(3 + 2 * n);
  cmd[1] = kMoreClusters;
  cmd[2] = static_cast<uint32_t>((flag ? 0x80 : 0) | group);
  for (int i = 0; i < n; ++i) {
    cmd[3 + 2 * i] = static_cast<uint32_t>(ClusterIDLo(clusters[i]));
    cmd[4 + 2 * i] = static_cast<uint32_t>(ClusterIDHi(clusters[i]));
  }
  uint32_t result = 0;
  int const status = SendCommand(cmd, &result, -1, kTimeout);
  std::free(cmd);
  return status;
}

// Group 255 means no group. It resets every track to -1 regardless of the mask, and
// AssignChannels() then skips those tracks. For another group only the tracks in the mask change,
// and former members outside it keep their group.
int T31::GroupTracks(unsigned char group, T31Mask tracks, int ungroupAll) {
  if (ungroupAll) group = 255;
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    if (group == 255)
      trackGroups[t] = -1;
    else if (tracks.Track(t))
      trackGroups[t] = group;
  }
  uint32_t cmd[4] = {4, kGroupTracks, group, 0};
  return SendPerBoard(cmd, 3, tracks, nullptr);
}

bool T31::CanDoSeamlessPunch(int group, int limit) const {
  // Counts are kept for groups 0 to 7 only; a higher group never punches seamlessly.
  if (group < 0 || group > 7) return false;
  // Entry 8 is the total over all groups, so a punch must fit both the group's limit and the limit
  // of the whole system.
  return seamlessCounts[group] < limit && seamlessCounts[8] < boardCount * BaseChannelMask::kTracks;
}

// Compares the wanted play and record tracks with the current ones and sends each board a list of
// the changes. The host's own state (playTracks, recordTracks, seamlessCounts, seamlessFlags) is
// updated in the same pass, and later calls build on it.
int T31::AssignChannels(T31Mask play, T31Mask record, int n, int limit, int) {
  T31Mask& P = playTracks;
  T31Mask& R = recordTracks;
  // The four change sets are taken before the loop, because P and R refer to the members and
  // change as it runs. With tracks 0 and 1 playing and 1 and 2 wanted, track 2 starts and track 0
  // stops.
  T31Mask const startPlay = play & ~P, startRecord = record & ~R;
  T31Mask const stopPlay = ~play & P, stopRecord = ~record & R;
  int status = 0;
  // A track can add a spare, itself and its stop: three entries.
  uint32_t list[2 + 3 * kTracksPerBoard + 1];
  // Words 0 and 1 are left free for the length and the opcode, which are filled in when the list
  // is sent.
  int words = 2;
  auto append = [&](uint32_t entry) { list[words++] = entry; };
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    // Changes to a track without a group are ignored, and its play and record state stays as it
    // was.
    int const g = trackGroups[t];
    if (g != -1) {
      bool const inRange = g >= 0 && g <= 7;
      if (startPlay.Track(t) || startRecord.Track(t)) {
        // The masks are updated before the search below, so the track itself can turn up there as
        // one that plays and records.
        if (startPlay.Track(t)) P.SetTrack(t);
        if (startRecord.Track(t)) R.SetTrack(t);
        bool spare = false;
        // A seamless start counts once in its group and once in the total, and needs only the
        // plain track entry.
        if (CanDoSeamlessPunch(g, limit)) {
          ++seamlessCounts[g];
          ++seamlessCounts[8];
          append(static_cast<uint32_t>(t % kTracksPerBoard));
        } else {
          T31Mask const both = P & R;
          // Without room for a seamless punch, the group's own range is searched from the top for
          // a track that both plays and records and is not yet flagged. Group 1 with n = 8 covers
          // tracks 15 down to 8. The first hit ends the search; if it is another track, that one
          // is sent with 0x40 added and flagged, so it will not be picked again.
          for (int c = (g + 1) * n - 1; c >= g * n && c >= 0; --c) {
            if (c < BaseChannelMask::kTracks && both.Track(c) && seamlessFlags[c] == 0) {
              if (c != t) {
                append(static_cast<uint32_t>(c % kTracksPerBoard + 0x40));
                seamlessFlags[c] = 1;
                spare = true;
              }
              break;
            }
          }
          // No other track could give way, so a track that both plays and records takes the 0x40
          // entry and the flag itself.
          if (!spare && P.Track(t) && R.Track(t)) {
            append(static_cast<uint32_t>(t % kTracksPerBoard + 0x40));
            seamlessFlags[t] = 1;
          } else {
            append(static_cast<uint32_t>(t % kTracksPerBoard));
            seamlessFlags[t] = 0;
          }
        }
      }
      // Not an else: a track can start playing and stop recording in the same call, and then gets
      // entries from both parts.
      if (stopPlay.Track(t) || stopRecord.Track(t)) {
        if (stopPlay.Track(t)) P.ClearTrack(t);
        if (stopRecord.Track(t)) R.ClearTrack(t);
        if (seamlessFlags[t] == 0 && inRange) {
          // Ending play and record together takes two off the counts. The floor of zero keeps them
          // from going negative, which would let CanDoSeamlessPunch() admit too many.
          int const less = (stopPlay.Track(t) && stopRecord.Track(t)) ? 2 : 1;
          seamlessCounts[g] = std::max(0, seamlessCounts[g] - less);
          seamlessCounts[8] = std::max(0, seamlessCounts[8] - less);
        }
        // When only recording ends, track 5 is sent as plain 5 and goes on playing. Once it no
        // longer plays it is sent as 0xC5.
        append(static_cast<uint32_t>(t % kTracksPerBoard + (P.Track(t) ? 0 : 0xC0)));
        seamlessFlags[t] = 0;
      }
    }
    // The last track of each board closes that board's list. A board without changes still gets
    // its command, with just the end mark in it.
    if ((t + 1) % kTracksPerBoard == 0) {
      int const board = t / kTracksPerBoard;
      // The loop covers all possible tracks, so lists for boards that are not fitted are dropped
      // here.
      if (board < boardCount) {
        append(0xFFFFFF);
        list[0] = static_cast<uint32_t>(words);
        list[1] = kAssignChannels;
        uint32_t result = 0;
        // After a failure no further lists are sent, but the loop runs on and keeps updating the
        // track state.
        if (status == 0) status = SendCommand(list, &result, board, kTimeout);
      }
      words = 2;
    }
  }
  return status;
}

// ---- edit render commands -----------------------------------------------------------------

namespace {

// The clusters one munge-block command references, in the order the board
// fetches them; the board addresses them by index.
class OverlapClusterCache {
 public:
  // Allocates without throwing, so a failure shows in IsValid() and must be checked before the
  // first Add(). The object owns the array and is handed on by reference; a copy would delete the
  // array twice.
  OverlapClusterCache() : clusters(new (std::nothrow) ClusterID[kMaxCacheClusters]) {}
  ~OverlapClusterCache() { delete[] clusters; }
  bool IsValid() const { return clusters != nullptr; }
  void Reset() { count = 0; }
  int Count() const { return count; }
  // Adds without looking for duplicates, because each record in the command has an index of its
  // own even when two name the same cluster. When full it stores nothing and returns the last
  // index; the budget in ComputeMungeBlock() is there to keep that from happening.
  int Add(ClusterID c) {
    if (count >= kMaxCacheClusters) return count - 1;
    clusters[count] = c;
    return count++;
  }
  // Searches from `start` so that a caller can prefer the records of its own operation, since a
  // cluster may be in the cache more than once.
  int Find(ClusterID c, int start) const {
    for (int i = start < 0 ? 0 : start; i < count; ++i)
      if (clusters[i].ID() == c.ID()) return i;
    return -1;
  }
  void Dump() const {
    Printf("Dumping cache of %02xH clusters [%02xH max] ...\n", count, kMaxCacheClusters);
    for (int i = 0; i < count; i += 8) {
      char line[128];
      int len = std::snprintf(line, sizeof line, "%02x:", i);
      for (int j = i; j < count && j < i + 8; ++j)
        len += std::snprintf(line + len, sizeof line - len, " %08lx", clusters[j].ID());
      Printf("%s\n", line);
    }
  }

  // Overlap clusters an operation adds beyond its destination and sources.
  int ExtraCount(MungeOp const& op, unsigned long S, int O) const {
    // Must predict the additions of EmitDest(), EmitSource() and EmitSpill(), because it runs
    // before any record of the operation is added. The result goes into both the command's budget
    // and the record count the board reads.
    int extra = 0;
    ClusterID const dest = op.dest.Cluster();
    if (!op.destPrev.IsSilent() && Find(op.destPrev.Cluster(), 0) < 0) {
      ++extra;
      Printf(T31_overlapDebugFlag, "ExtraCount( dest=%08lx ): Count=%x: PrevDC=%08lx\n", dest.ID(),
             extra, op.destPrev.Cluster().ID());
    }
    for (int b = 0; b < op.blockCount && b < MungeOp::MAX_SRC_CLUSTERS; ++b) {
      Munge const& m = op.blocks[b];
      // A previous cluster needs a record of its own only if nothing before it brings one: not the
      // cache, not the destination's previous cluster, and none of the clusters of the earlier
      // blocks.
      if (!m.srcPrev.IsSilent() && Find(m.srcPrev.Cluster(), 0) < 0 &&
          m.srcPrev.Cluster().ID() != op.destPrev.Cluster().ID()) {
        bool earlier = false;
        for (int e = 0; e < b; ++e) {
          Munge const& x = op.blocks[e];
          unsigned long const id = m.srcPrev.Cluster().ID();
          if (id == x.src.Cluster().ID() || id == x.srcPrev.Cluster().ID() ||
              id == x.srcNext.Cluster().ID())
            earlier = true;
        }
        if (!earlier) {
          ++extra;
          Printf(T31_overlapDebugFlag, "ExtraCount( dest=%08lx ): Count=%x: Prev%02x=%08lx\n",
                 dest.ID(), extra, b, m.srcPrev.Cluster().ID());
        }
      }
      // Counted without a search, since EmitSpill() adds a record for each spill even if the
      // cluster is already there.
      if (!m.srcNext.IsSilent() && Spills(op, m, S, O)) {
        ++extra;
        Printf(T31_overlapDebugFlag, "ExtraCount( dest=%08lx ): Count=%x: Next%02x=%08lx\n",
               dest.ID(), extra, b, m.srcNext.Cluster().ID());
      }
    }
    return extra;
  }

  // A block spills when its last sample lies beyond the source cluster and still lands inside the
  // destination. With S = 1000, samples 200 to 1099 and offset 0, the last one lands at 899, so a
  // destination that ends at 1000 needs the next cluster too. A negative offset moves the landing
  // point later.
  static bool Spills(MungeOp const& op, Munge const& m, unsigned long S, int O) {
    uint32_t const in = static_cast<uint32_t>((m.src.InSample() & 0x7FFFFF) + O);
    uint32_t const last = static_cast<uint32_t>((m.src.OutSample() & 0x7FFFFF) + O - 1);
    uint32_t const reach = last - in - static_cast<uint32_t>(m.offset);
    return last >= S && reach < (op.dest.OutSample() & 0x7FFFFF);
  }

 private:
  ClusterID* clusters;
  int count = 0;
};

// Emits words into the command, never past its end.
struct Emitter {
  uint32_t* buffer;
  int words;
  void Put(uint32_t w) {
    // Words are cut to 24 bits, which turns a link of -1 into 0xFFFFFF. The count goes on past the
    // end of the buffer, and the sender limits the length.
    if (words < kMungeWords) buffer[words] = w & 0xFFFFFF;
    ++words;
  }
  void Cluster(ClusterID c) {
    Put(static_cast<uint32_t>(T31::ClusterIDLo(c)));
    Put(static_cast<uint32_t>(T31::ClusterIDHi(c)));
  }
  // A record that renders nothing of its cluster: an overlap's (0xFFFFFE,
  // -2) or a silent destination's ignored source's (0xFFFFFF).
  void Empty(ClusterID c, uint32_t mark, uint32_t last) {
    Cluster(c);
    Put(mark);
    Put(last);
    // The zeros bring the record to 13 words, the same length as one from Source().
    for (int i = 0; i < 9; ++i) Put(0);
  }
  // A source record: its cluster, the cache index of the cluster it
  // follows, its last sample, where it starts in the source and in the
  // destination, its fade in (length, gain, step), unity part and fade out.
  void Source(ClusterID c, uint32_t link, uint32_t last, uint32_t from, uint32_t to, uint32_t nIn,
              uint32_t gainIn, uint32_t stepIn, uint32_t nUnity, uint32_t nOut, uint32_t gainOut,
              uint32_t stepOut) {
    Cluster(c);
    Put(link);
    Put(last);
    Put(from);
    Put(to);
    Put(nIn);
    Put(gainIn);
    Put(stepIn);
    Put(nUnity);
    Put(nOut);
    Put(gainOut);
    Put(stepOut);
  }
  void Dump(char const* label, int start, int count, int index) {
    if (!T31_overlapDebugFlag) return;
    char line[160];
    int len = std::snprintf(line, sizeof line, "%02x:", index);
    for (int i = start; i < start + count && i < kMungeWords; ++i)
      len += std::snprintf(line + len, sizeof line - len, " %06lx",
                           static_cast<unsigned long>(buffer[i] & 0xFFFFFF));
    Printf("%s %s\n", line, label);
  }
};

uint32_t Min3(uint32_t a, uint32_t b, uint32_t c) { return std::min(a, std::min(b, c)); }

// What the records of a command share: a cluster's samples, the sources'
// offset, and the last sample a destination and a source reach.
struct MungeShape {
  uint32_t S;
  int O;
  uint32_t destLast;
  uint32_t srcLast;
};

// The two records of a silent destination: its own and an ignored source's.
void EmitSilentDest(Emitter& e, OverlapClusterCache& cache, ClusterID dest, MungeShape const& g) {
  uint32_t const destLast = g.destLast;
  uint32_t const srcLast = g.srcLast;
  // The cluster is added twice on purpose: each of the two records takes an index, which is why a
  // silent destination costs 2 in the budget.
  int const di = cache.Add(dest);
  int const at = e.words;
  e.Cluster(dest);
  e.Put(1);
  e.Put(0xFFFFFF);
  e.Put(destLast);
  e.Dump("Silent dest", at, 5, di);
  int const si = cache.Add(dest);
  int const at2 = e.words;
  e.Empty(dest, 0xFFFFFF, srcLast);
  e.Dump("Silent ignored-source", at2, 13, si);
}

// A destination's record and, when its previous cluster is new to the
// cache, that cluster's overlap record. The destination's cache index.
int EmitDest(Emitter& e, OverlapClusterCache& cache, MungeOp const& op, int blocks, int extra,
             MungeShape const& g) {
  uint32_t* const buffer = e.buffer;
  uint32_t const destLast = g.destLast;
  ClusterID const dest = op.dest.Cluster();
  int const base = cache.Add(dest);
  int const destAt = e.words;
  e.Cluster(dest);
  // Tells the board how many records after this one belong to the destination: its blocks and the
  // extra overlap clusters.
  e.Put(static_cast<uint32_t>(blocks + extra));
  // The link to the previous cluster is filled in later, once its index is known. It stays
  // 0xFFFFFF when that cluster is silent.
  int const prevSlot = e.words;
  e.Put(0xFFFFFF);
  e.Put(destLast);
  bool newOverlap = false;
  if (!op.destPrev.IsSilent()) {
    int idx = cache.Find(op.destPrev.Cluster(), 0);
    if (idx < 0) {
      idx = cache.Add(op.destPrev.Cluster());
      newOverlap = true;
    }
    buffer[prevSlot] = static_cast<uint32_t>(idx) & 0xFFFFFF;
  }
  e.Dump(newOverlap ? "Dest (new overlap)" : "Dest", destAt, 5, base);
  // The overlap record follows directly after the destination's, because its cluster was added to
  // the cache right after it and records have to keep the cache's order.
  if (newOverlap) {
    int const at = e.words;
    e.Empty(op.destPrev.Cluster(), 0xFFFFFE, destLast);
    e.Dump("Dest Overlap", at, 13, cache.Count() - 1);
  }
  return base;
}

// Where a source block's fade in, unity part and fade out fall, in the
// source and in the destination.
struct BlockSpans {
  uint32_t in, last;
  uint32_t srcPos, dstPos;
  bool hasIn, hasOut;
  // Source positions, with both ends inside the fade. An end stays 0 when there is no such fade,
  // so hasIn and hasOut have to be checked first.
  uint32_t fiStart, fiEnd, foStart, foEnd;
  uint32_t nIn, nUnity, nOut;
  uint32_t dpos;  // where the block's part in its own cluster ends
};

// Walks through the block in order (fade in, unity, fade out) and cuts each part at the end of the
// source block, of its cluster and of the destination. `pos` and `dpos` move together through
// source and destination.
BlockSpans SourceSpans(Munge const& m, uint32_t destEnd, MungeShape const& g) {
  uint32_t const S = g.S;
  int const O = g.O;
  uint32_t const in = static_cast<uint32_t>((m.src.InSample() & 0x7FFFFF) + O);
  uint32_t const last = static_cast<uint32_t>((m.src.OutSample() & 0x7FFFFF) + O - 1);
  // One past the last usable sample in this cluster, whereas `last` is the last sample itself and
  // may lie in the next cluster.
  uint32_t const end = std::min(last + 1, S);
  uint32_t srcPos = in, dstPos = 0;
  if (m.offset > 0) {
    Printf("%s(%d): POSITIVE SOURCE OFFSET=%04lx NOT SUPPORTED!\n", "Drivers/t31lib/t31play", 941,
           static_cast<unsigned long>(m.offset));
    srcPos += static_cast<uint32_t>(m.offset);
  } else if (m.offset < 0) {
    // A negative offset starts the block later in the destination: -300 puts its first sample at
    // 300.
    dstPos = static_cast<uint32_t>(-m.offset);
  }
  bool const hasIn = m.fadeIn.start != -1;
  bool const hasOut = m.fadeOut.start != -1;
  uint32_t const fiStart = hasIn ? in + static_cast<uint32_t>(m.fadeIn.start) : 0xFFFFFFFF;
  // Without a fade the start lies so far away that it never wins the Min3() that limits the unity
  // part.
  uint32_t const foStart = hasOut ? in + static_cast<uint32_t>(m.fadeOut.start) : 0x7FFFFFFF;
  uint32_t nIn = 0, nUnity = 0, nOut = 0, fiEnd = 0, foEnd = 0;
  uint32_t pos = srcPos, dpos = dstPos;
  if (hasIn) {
    uint32_t const step = m.fadeIn.step > 0 ? static_cast<uint32_t>(m.fadeIn.step) : 1;
    // Samples until the gain reaches full scale, 0x7FFFFF. From 0 with a step of 0x8000 that is
    // 255 + 1 = 256. A step of zero or less counts as 1, which also rules out a division by zero.
    uint32_t const ramp = (0x7FFFFF - static_cast<uint32_t>(m.fadeIn.gain)) / step + 1;
    fiEnd = fiStart + ramp - 1;
    // Nothing is heard before the fade in begins, so source and destination both skip ahead to it.
    if (srcPos < fiStart) {
      dstPos += fiStart - srcPos;
      srcPos = fiStart;
    }
    nIn = Min3(end - srcPos, destEnd - dstPos, ramp);
    // A fade that begins beyond this cluster leaves nothing to render here. The differences above
    // are unsigned and would have wrapped, so the length is set back to 0.
    if (srcPos < S) {
      pos = srcPos + nIn;
      dpos = dstPos + nIn;
    } else {
      nIn = 0;
      pos = srcPos;
      dpos = dstPos;
    }
    // Brings `dpos` back to the place that belongs to source sample S, from which EmitSpill() goes
    // on. With S = 1000, a block from 900 and a fade in at 1200, `dpos` goes from 300 back to 100.
    if (pos > S) {
      dpos -= pos - S;
      pos = S;
    }
  } else {
    pos = srcPos;
    dpos = dstPos;
  }
  if (pos < S) {
    nUnity = Min3(foStart - pos, end - pos, destEnd - dpos);
    pos += nUnity;
    dpos += nUnity;
  } else {
    dpos -= pos - S;
    pos = S;
  }
  if (hasOut) {
    uint32_t const step = m.fadeOut.step < 0 ? static_cast<uint32_t>(-m.fadeOut.step) : 1;
    // The samples until the gain has run down: 0x7FFFFF with a step of -0x8000 gives 256.
    uint32_t const ramp = static_cast<uint32_t>(m.fadeOut.gain) / step + 1;
    foEnd = foStart + ramp - 1;
    nOut = Min3(end - pos, destEnd - dpos, ramp);
    // Compared as signed numbers, so a fade that began before sample 0 and wrapped around still
    // counts as lying in this cluster.
    if (static_cast<int32_t>(foStart) < static_cast<int32_t>(S)) {
      pos += nOut;
      dpos += nOut;
    } else {
      nOut = 0;
    }
    if (pos > S) {
      dpos -= pos - S;
      pos = S;
    }
  }
  return {in,    last,    srcPos, dstPos, hasIn,  hasOut, fiStart,
          fiEnd, foStart, foEnd,  nIn,    nUnity, nOut,   dpos};
}

// A source block's record and, when its previous cluster is new to the
// cache, that cluster's overlap record. The source's cache index.
int EmitSource(Emitter& e, OverlapClusterCache& cache, Munge const& m, BlockSpans const& s,
               int base, MungeShape const& g) {
  uint32_t const srcLast = g.srcLast;
  uint32_t const srcPos = s.srcPos, dstPos = s.dstPos;
  uint32_t const nIn = s.nIn, nUnity = s.nUnity, nOut = s.nOut;
  int const srcIndex = cache.Add(m.src.Cluster());
  int link = -1;
  bool prevNew = false;
  if (!m.srcPrev.IsSilent()) {
    // The operation's own records, from `base` on, are tried first and then the rest of the
    // command. Only when both searches fail does the cluster get a new entry and an overlap
    // record. A silent previous cluster leaves the link at -1.
    link = cache.Find(m.srcPrev.Cluster(), base);
    if (link < 0) link = cache.Find(m.srcPrev.Cluster(), 0);
    if (link < 0) {
      link = cache.Add(m.srcPrev.Cluster());
      prevNew = true;
    }
  }
  int const at = e.words;
  e.Source(m.src.Cluster(), static_cast<uint32_t>(link), srcLast, srcPos, dstPos, nIn,
           static_cast<uint32_t>(m.fadeIn.gain), static_cast<uint32_t>(m.fadeIn.step), nUnity, nOut,
           static_cast<uint32_t>(m.fadeOut.gain), static_cast<uint32_t>(m.fadeOut.step));
  e.Dump(prevNew ? "Src (new overlap)" : "", at, 13, srcIndex);
  // Comes after the source's own record because the source was added to the cache first.
  if (prevNew) {
    int const at2 = e.words;
    e.Empty(m.srcPrev.Cluster(), 0xFFFFFE, srcLast);
    e.Dump("Src Overlap", at2, 13, link);
  }
  return srcIndex;
}

// The record of the part of a source block that spills into the source's
// next cluster.
void EmitSpill(Emitter& e, OverlapClusterCache& cache, Munge const& m, BlockSpans const& s,
               int srcIndex, uint32_t destEnd, MungeShape const& g) {
  uint32_t const S = g.S;
  uint32_t const srcLast = g.srcLast;
  uint32_t const in = s.in, last = s.last, dpos = s.dpos;
  bool const hasIn = s.hasIn, hasOut = s.hasOut;
  uint32_t const fiStart = s.fiStart, fiEnd = s.fiEnd, foStart = s.foStart, foEnd = s.foEnd;
  // Signed 64-bit values let fade positions on either side of the cluster's end be compared and
  // subtracted without wrapping.
  int64_t const sS = S;
  int64_t const unityFirst = hasIn ? static_cast<int64_t>(fiEnd) + 1 : in;
  int64_t const unityLast = hasOut ? static_cast<int64_t>(foStart) - 1 : last;
  // The number of samples beyond the cluster: a last sample of 1099 with S = 1000 leaves 100.
  uint32_t const end2 = last - (S - 1);
  // The destination goes on where the first part ended. `q` is where the sound starts in the next
  // cluster and `p` how far it has been used.
  uint32_t dp = dpos, p = 0, q = 0, dstStart = dp;
  int64_t gIn = m.fadeIn.gain, gOut = m.fadeOut.gain;
  uint32_t cIn = 0, cUnity = 0, cOut = 0;
  if (hasIn && sS <= static_cast<int64_t>(fiEnd)) {
    int64_t const fs = fiStart;
    // The fade in begins only in the next cluster, so the gap before it is skipped in both source
    // and destination.
    if (fs > sS) {
      dp += static_cast<uint32_t>(fs - sS);
      q += static_cast<uint32_t>(fs - sS);
    }
    // The fade is already under way at the cluster's end, so the gain takes up where it stands:
    // begun at 900 from 0 with a step of 0x100, it has reached 0x6400 at sample 1000. The ramp
    // below is then only the rest of it.
    if (fs < sS) gIn += (sS - fs) * m.fadeIn.step;
    int64_t const step = m.fadeIn.step > 0 ? m.fadeIn.step : 1;
    uint32_t const ramp = static_cast<uint32_t>((0x7FFFFF - gIn) / step + 1);
    cIn = Min3(destEnd - dp, end2 - q, ramp);
    dstStart = dp;
    p = q + cIn;
    dp += cIn;
  }
  if (unityFirst <= unityLast && sS <= unityLast) {
    cUnity = static_cast<uint32_t>(unityLast - sS + 1);
    p += cUnity;
    dp += cUnity;
  }
  if (hasOut && sS <= static_cast<int64_t>(foEnd)) {
    int64_t const step = m.fadeOut.step < 0 ? -static_cast<int64_t>(m.fadeOut.step) : 1;
    // The same for a fade out in progress: the gain is lowered by the samples that already passed
    // in the first cluster.
    if (static_cast<int64_t>(foStart) < sS) gOut -= (sS - foStart) * step;
    uint32_t const ramp = static_cast<uint32_t>(gOut / step + 1);
    cOut = Min3(destEnd - dp, end2 - p, ramp);
    p += cOut;
    dp += cOut;
  }
  int const ni = cache.Add(m.srcNext.Cluster());
  int const at3 = e.words;
  // The link is the index of the block's own source record, since this cluster follows that one.
  e.Source(m.srcNext.Cluster(), static_cast<uint32_t>(srcIndex), srcLast, q, dstStart, cIn,
           static_cast<uint32_t>(gIn), static_cast<uint32_t>(m.fadeIn.step), cUnity, cOut,
           static_cast<uint32_t>(gOut), static_cast<uint32_t>(m.fadeOut.step));
  e.Dump("Src Delay Next", at3, 13, ni);
}

// The command and the cache it fills, in the overlap debug log.
void DumpCommand(uint32_t const* buffer, OverlapClusterCache const& cache) {
  cache.Dump();
  Printf("Dumping %02xH command ...\n", static_cast<unsigned>(T31::kMungeBlock));
  for (int i = 0; i < static_cast<int>(buffer[0]); i += 8) {
    char line[128];
    int len = std::snprintf(line, sizeof line, "%02x:", i);
    for (int j = i; j < static_cast<int>(buffer[0]) && j < i + 8; ++j)
      len += std::snprintf(line + len, sizeof line - len, " %06lx",
                           static_cast<unsigned long>(buffer[j]));
    Printf("%s\n", line);
  }
}

}  // namespace

// Packs as many operations as fit into one command, sends it and starts the next, until all are
// sent or one command fails. Operations keep their order, as links can only point to records
// within the same command.
int T31::ComputeMungeBlock(MungeOp const* ops, unsigned short count,
                           unsigned long samplesPerCluster, int grid, int offset) {
  auto* buffer = static_cast<uint32_t*>(std::malloc(kMungeWords * sizeof(uint32_t)));
  OverlapClusterCache cache;
  if (buffer == nullptr || !cache.IsValid()) {
    std::free(buffer);
    return 3;
  }
  uint32_t const S = static_cast<uint32_t>(samplesPerCluster);
  int const O = offset;
  uint32_t const destLast = static_cast<uint32_t>(S - grid);
  // The nominal grid is first turned into a whole number of steps per cluster: S = 32768 and grid
  // 1024 give 32 steps and a last sample of 31744. A grid that is not positive or exceeds the
  // cluster leaves S, which avoids dividing by zero.
  uint32_t const srcLast = (grid > 0 && S / grid > 0) ? S - S / (S / grid) : S;
  MungeShape const g{S, O, destLast, srcLast};
  int status = 0;
  int next = 0;
  while (next < count && status == 0) {
    // The first three words are the header, filled in once the record count is known.
    Emitter e{buffer, 3};
    cache.Reset();
    int opsInCommand = 0;
    int budget = 0;
    long disk = -1;
    while (next < count) {
      MungeOp const& op = ops[next];
      long const opDisk = static_cast<long>(op.dest.Cluster().DiskID());
      // The destination's disk picks the board for the whole command, so another disk starts a new
      // one.
      if (disk != -1 && opDisk != disk) break;
      int const blocks = std::min<int>(op.blockCount, MungeOp::MAX_SRC_CLUSTERS);
      int const extra = blocks == 0 ? 0 : cache.ExtraCount(op, S, O);
      // Counts cache entries: a silent destination takes 2, and two blocks with one extra cluster
      // take 1 + 2 + 1 = 4.
      int const cost = blocks == 0 ? 2 : 1 + blocks + extra;
      // The first operation is accepted whatever it costs; otherwise an expensive one would keep
      // the outer loop from ever moving on.
      if (opsInCommand > 0 && budget + cost > kMaxCacheClusters) break;
      budget += cost;
      disk = opDisk;
      ++opsInCommand;
      ++next;

      ClusterID const dest = op.dest.Cluster();
      uint32_t const destEnd = static_cast<uint32_t>(op.dest.OutSample() & 0x7FFFFF);
      if (blocks == 0) {
        EmitSilentDest(e, cache, dest, g);
        continue;
      }

      int const base = EmitDest(e, cache, op, blocks, extra, g);
      for (int b = 0; b < blocks; ++b) {
        Munge const& m = op.blocks[b];
        bool const spills = OverlapClusterCache::Spills(op, m, S, O);
        BlockSpans const spans = SourceSpans(m, destEnd, g);
        int const srcIndex = EmitSource(e, cache, m, spans, base, g);
        if (!spills) continue;
        // A silent next cluster gets no record. ExtraCount() leaves it out in the same way, so the
        // two must change together.
        if (m.srcNext.IsSilent()) {
          Printf(T31_overlapDebugFlag, "Block %d of dest %08lx spills into a silent cluster\n", b,
                 dest.ID());
          continue;
        }
        EmitSpill(e, cache, m, spans, srcIndex, destEnd, g);
      }
    }
    // The emitter counts words even when it no longer stores them, so the length is limited to
    // what the buffer holds.
    buffer[0] = static_cast<uint32_t>(std::min(e.words, kMungeWords));
    buffer[1] = kMungeBlock;
    buffer[2] = static_cast<uint32_t>(opsInCommand);
    if (T31_overlapDebugFlag) DumpCommand(buffer, cache);
    int const board = boardCount == 2 ? static_cast<int>(disk % boardCount) : 0;
    uint32_t result = 0;
    status = SendCommand(buffer, &result, board, kTimeout);
  }
  std::free(buffer);
  return status;
}

// The words after the opcode, then source and destination cluster of each of n pairs, to
// every board.
int T31::SendClusterPairs(uint32_t opcode, std::initializer_list<uint32_t> parameters,
                          Playlist const* sources, ClusterID const* destinations, unsigned long n) {
  // Length, opcode and parameters come first, then four words per pair. The board learns the
  // number of pairs only from the parameters, so callers have to include it there. Returns 3 when
  // memory runs out.
  size_t const head = 2 + parameters.size();
  auto* cmd = static_cast<uint32_t*>(std::malloc((head + 4 * n) * sizeof(uint32_t)));
  if (cmd == nullptr) return 3;
  cmd[0] = static_cast<uint32_t>(head + 4 * n);
  cmd[1] = opcode;
  std::copy(parameters.begin(), parameters.end(), cmd + 2);
  for (unsigned long i = 0; i < n; ++i) {
    uint32_t* const pair = cmd + head + 4 * i;
    // Only the cluster of each source play list is sent; its in and out samples play no part here.
    pair[0] = static_cast<uint32_t>(ClusterIDLo(sources[i].Cluster()));
    pair[1] = static_cast<uint32_t>(ClusterIDHi(sources[i].Cluster()));
    pair[2] = static_cast<uint32_t>(ClusterIDLo(destinations[i]));
    pair[3] = static_cast<uint32_t>(ClusterIDHi(destinations[i]));
  }
  uint32_t result = 0;
  int const status = SendCommand(cmd, &result, -1, kTimeout);
  std::free(cmd);
  return status;
}

int T31::ReverseAudio(Playlist const* sources, ClusterID const* destinations, int n,
                      unsigned long samplesPerCluster) {
  // A negative count would become a huge one in the unsigned cast below. With 0 the command is
  // still sent, without pairs.
  if (n < 0) n = 0;
  return SendClusterPairs(kReverse, {static_cast<uint32_t>(n), Lo24(samplesPerCluster)}, sources,
                          destinations, static_cast<unsigned long>(n));
}

int T31::GainChange(Playlist const* sources, ClusterID const* destinations,
                    unsigned long gainFraction, unsigned long gainMultiplier,
                    unsigned long fadeFraction, unsigned long fadeFractionEx, unsigned long n,
                    unsigned long samplesPerCluster) {
  Printf("Loaded %d sections for gain change.", static_cast<int>(n));
  return SendClusterPairs(kGainChange,
                          {Lo24(gainFraction), Lo24(gainMultiplier), Lo24(fadeFraction),
                           Lo24(fadeFractionEx), static_cast<uint32_t>(n), Lo24(samplesPerCluster)},
                          sources, destinations, n);
}
