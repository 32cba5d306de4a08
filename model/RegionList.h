// The content of one track: its regions in time order, never overlapping,
// silence wherever no region lies. A list holds region pointers without
// owning the regions: removing a node or destroying the list leaves them
// alone; only the operations named Destroy..., the pieces AddRawRegion
// overwrites (without a second list) and the readers delete regions.
//
// Nodes come from blocks the list allocates itself, block size nodes at a
// time; blocks are kept until the list is emptied with RemoveAll.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FileID.h"
#include "MorvuSwitches.h"
#include "SampleNumber.h"

class ClusterMap;
class FileMap;
class FileStream;
class OffsetMap;
class Region;
class TrackMap;
struct CPlex;

class RegionList;

// The crossfade renderer of the edit engine, which stands above the model
// and registers itself. Without one (or while isReal answers false, as on
// the simulated engine) no crossfade is rendered and spans are cut hard.
struct FadeRenderer {
  bool (*isReal)() = nullptr;
  // Renders one join: addList receives the fade regions, inList fades in,
  // outList fades out; the switch range (invalid: none) turns the roles
  // round. The first and last samples covered go to startOut and endOut.
  int (*munge)(int track, RegionList* addList, RegionList const* inList, RegionList const* outList,
               SampleNumber fadeStart, SampleNumber fadeEnd, unsigned long fadeTime,
               SampleNumber* startOut, SampleNumber* endOut, bool markFiles, int* switchedOut,
               SampleNumber switchStart, SampleNumber switchEnd, unsigned long switchTime,
               int aligned) = nullptr;
};

class RegionList {
 public:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    Region* data;
  };
  // A node of this list; null is before the first or after the last.
  using Position = CNode*;

  // blockSize: nodes allocated at a time (at least 1).
  explicit RegionList(int blockSize);
  // Shares the other's regions (pointers only).
  RegionList(RegionList const& other);
  RegionList& operator=(RegionList const& other);
  ~RegionList();

  bool IsEmpty() const { return count == 0; }
  int GetCount() const { return count; }
  Position GetHeadPosition() const { return m_pNodeHead; }
  Position GetTailPosition() const { return m_pNodeTail; }
  // The region at pos; pos moves on.
  Region*& GetNext(Position& pos);
  Region* GetNext(Position& pos) const;
  Region*& GetPrev(Position& pos);
  Region* GetPrev(Position& pos) const;
  Region* GetAt(Position pos) const;
  void SetAt(Position pos, Region* region);
  // The n-th region, null past the end.
  Region* GetAt(int index) const;
  // The first / last region; null (and an assertion) when empty.
  Region* GetHead() const;
  Region* GetTail() const;
  Position FindIndex(int n) const;
  Position Find(Region const* region, Position after = nullptr) const;

  // delType 1: the region is deleted when no node can be made for it;
  // 0: the caller keeps it. The new node, null when none could be made.
  Position AddHead(Region* region, int delType);
  Position AddTail(Region* region, int delType);
  Position InsertBefore(Position pos, Region* region, int delType);
  Position InsertAfter(Position pos, Region* region, int delType);
  // The other list's pointers, in order; the other list is unchanged.
  void AddHead(RegionList* other, int delType);
  void AddTail(RegionList* other, int delType);
  // Moves the other list's regions here; the other list is left empty.
  void InsertBefore(Position pos, RegionList* other, int delType);
  void InsertAfter(Position pos, RegionList* other, int delType);

  Region* RemoveHead();
  Region* RemoveTail();
  void RemoveAt(Position pos);
  // Forgets the regions without deleting them; frees the node blocks and
  // clears the mask.
  void RemoveAll();
  void DestroyAt(Position pos);
  // Deletes every region, then RemoveAll.
  void DestroyAll();
  void DestroyDuplicateRecoveryRegion(Region const* region);
  // A new list (block size 10) with a copy of every region; null without
  // memory ("NULL REGIONLIST!").
  RegionList* Duplicate() const;

  // Lays region onto the track over whatever it covers; the covered pieces
  // go, in time order, to removed, or are deleted when removed is null.
  int AddRawRegion(Region* region, RegionList* removed, int delType);
  // 1 when the list obeys every rule (order, no overlap, no empty region
  // and, with clusterRules, the cluster and edit-grid sizes).
  int Integrity(int clusterRules, int listing, int onlyWhenChecking, int* badCount) const;
  // The same rules, asked quietly: whether every region keeps them.
  bool KeepsRules(int clusterRules) const;
  void Dump(Region const* region, char const* label, Region const* other) const;

  // The smallest and largest piece of one cluster a list may hold.
  static long MaxSamplesPerCluster();
  static long MinSamplesPerCluster();
  static long AbsMinSamplesPerCluster();
  static void ClusterFillRatio(int percent) { clusterFillRatio = percent; }
  static int ClusterFillRatio() { return clusterFillRatio; }
  static int MaxClustersCreated() { return 16; }

  // Play iteration at a biased sample s: the region playing there (null for
  // silence and at the end), the samples for which that holds in the
  // direction of travel, and where the next step starts. 1 while audio or
  // silence lies ahead, 0 at the end.
  int InitFwdRegion(SampleNumber s, Region** region, SampleNumber* remaining, Position* pos) const;
  int FwdRegion(SampleNumber s, Position from, Region** region, SampleNumber* remaining,
                Position* pos) const;
  int InitBwdRegion(SampleNumber s, Region** region, SampleNumber* remaining, Position* pos) const;
  int BwdRegion(SampleNumber s, Position from, Region** region, SampleNumber* remaining,
                Position* pos) const;
  Region* FindRegion(SampleNumber s) const;
  // The first start, last end and the span between; 0 when empty.
  SampleNumber StartSample() const;
  SampleNumber EndSample() const;
  SampleNumber Length() const;

  // Bit 0 of the list's mask: the track holds edits.
  int ContainsEdits() const { return (mask & 1u) != 0 ? 1 : 0; }
  void ContainsEdits(int edits) { mask = edits != 0 ? (mask | 1u) : (mask & ~1u); }
  int ContainsSharedFiles() const;
  int IsFileUsed(FileID const& file) const;
  void DebugFlag(int flag) { debugFlag = flag; }
  int DebugFlag() const { return debugFlag; }
  // Every region's file identifier gets the group, in place.
  void ForceAllGroups(int group);
  // Every region moves by the delta (negative: earlier).
  void MoveRegions(SampleNumber delta);
  void MoveRegionsForward(SampleNumber n);
  void MoveRegionsBackward(SampleNumber n);

  // ---- range edits; spans are biased samples, both ends included ----
  // Null clears it; not owned.
  static void SetFadeRenderer(FadeRenderer const* renderer);
  // Whether the engine needs rendered crossfades (a renderer that says so).
  static bool IsRealEngine();
  // [from, to] leaves the list (straddling regions are trimmed or split);
  // the pieces go to removed in time order, or are deleted.
  void RemoveRegions(SampleNumber from, SampleNumber to, RegionList* removed);
  // The crossfade windows around [from, to]: the in-crossfade centred on
  // from, the out-crossfade ending half its length after to.
  void CalcExtremes(SampleNumber from, SampleNumber to, unsigned long inLength,
                    unsigned long outLength, SampleNumber* inStart, SampleNumber* inEnd,
                    SampleNumber* outStart, SampleNumber* outEnd) const;
  // A new list of what [from, to] held (copies, with crossTrack, while the
  // track keeps crossfaded silence there); null without memory.
  RegionList* ExtractRegions(int track, SampleNumber from, SampleNumber to, unsigned long fade,
                             int crossTrack, int crossEnds);
  // Lays newList onto [from, to] with crossfades; newList ends empty unless
  // a render fails or performs the switch. outLength 0xFFFFFFFF: the in
  // length. The status of the last render, 0 for none.
  int MungeRegions(int track, RegionList* newList, SampleNumber from, SampleNumber to,
                   unsigned long inLength, unsigned long outLength, int aligned, bool markFiles);
  int MungeAlignedRegions(int track, RegionList* newList, SampleNumber from, SampleNumber to,
                          unsigned long inLength, unsigned long outLength);
  // One region laid on through the same path, both crossfades 0.
  int MungeRegion(int track, Region* region, int delType, bool markFiles);
  // other's regions laid onto this list; other ends empty.
  void MergeRegions(RegionList* other);
  // Gives every region a copy of its audio on the disk group of the
  // destination track (the first argument is not used).
  void BounceRegions(int source, int dest);
  // The regions' clusters summed; their disk space in kilobytes.
  long long ClusterCount() const;
  unsigned long DiskSpace() const;

  // Per-list work of the file maps.
  int Map(FileMap* map);
  int AdjustFileOffset(OffsetMap* map, SampleNumber from, SampleNumber to);
  // Marks in the map the clusters of every region; the first non-zero
  // status, every region marked all the same.
  int MarkRegions(ClusterMap* map) const;
  // The cluster maps stand above the model and register their marking of
  // one region; null clears it.
  using ClusterMarker = int (*)(ClusterMap* map, Region const* region);
  static void SetClusterMarker(ClusterMarker marker);
  void ShareAllFiles(FileMap* map);
  void MapMerge(OffsetMap* map, SampleNumber from, SampleNumber to) const;
  void ListFiles(TrackMap* map, int track) const;

  // Record "RegionList": "RegionListMask", "RegionCount", then each region.
  // Reading empties the list first; group >= 0 is forced on every region
  // read. Binary lists of version 256 carry no mask. The count is bounded
  // by what the record holds: a negative count, a region missing from the
  // record (no file and no length), a negative length or a region
  // overlapping the one before ends the reading with status 3, and the list
  // keeps what was read before.
  int Export(FileStream* stream) const;
  int Write(FileStream* stream) const;
  int Import(FileStream* stream, int group);
  int Read(FileStream* stream, int version, int group);

 private:
  CNode* NewNode(CNode* prev, CNode* next);
  void FreeNode(CNode* node);
  // Links a new node for region between prev and next; null when none.
  Position Link(CNode* prev, CNode* next, Region* region, int delType);
  // Makes next follow prev; a null end moves the head or the tail.
  void Join(CNode* prev, CNode* next);
  // Takes a node out and returns its region; null for no node.
  Region* Unlink(CNode* end);
  // Moves the regions of other in at pos, in their order.
  void MoveIn(Position pos, RegionList* other, int delType, bool before);
  // Gives away a covered region: to removed, or deleted.
  static void GiveAway(Region* region, RegionList* removed, int delType);
  void TailWalk(CNode* after, Region* r, long long re, RegionList* removed, int d);
  static Region* Copy(Region const* region, char const* failure);
  // Gives removed a copy of region less startCut samples at its start and
  // endCut at its end (what an overlap covered); what checks its length.
  static void KeepCut(Region const* region, RegionList* removed, int d, char const* failure,
                      char const* what, long long startCut, long long endCut);
  void Shift(long long delta);
  int ReadRegions(FileStream* stream, bool text, int version, int group);
  int Rules(Region const* region, Region const* next, int clusterRules, long long absMin,
            bool assertEach) const;
  int EndStep(char const* kind, bool found, SampleNumber s, Region** region,
              SampleNumber* remaining, Position* pos) const;

  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  int32_t count = 0;
  CNode* m_pNodeFree = nullptr;
  CPlex* m_pBlocks = nullptr;
  int32_t blockSize;
  uint32_t mask = 0;
  int32_t debugFlag = 0;

  static int32_t clusterFillRatio;
};
