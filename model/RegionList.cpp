// The content of one track: its regions in time order, never overlapping.
#include "model/RegionList.h"

#include "model/FileMap.h"

#include <atomic>
#include <new>

#include "CPlex.h"
#include "Drivers/audio/Audio.h"
#include "ErrorCodes.h"
#include "engine/QD6.h"
#include "RTXDebug.h"
#include "file/filelib/records/FileStream.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Region.h"
#include "model/SampleText.h"

// A percentage: MinSamplesPerCluster() takes this share of a full cluster.
// AbsMinSamplesPerCluster() uses its own fixed 85, so changing this value does not move the limit
// that Rules() enforces.
int32_t RegionList::clusterFillRatio = 85;

namespace {

using Position = RegionList::Position;

// Reports a broken condition and returns, so a caller that cannot go on with a bad value has to
// test it again for itself, as Named() does for its callers.
void Check(bool ok, char const* what, int line) {
  if (!ok) AssertFailedLine(what, __FILE__, line, 0);
}

// False, and said, where a call names no node.
bool Named(Position pos, int line) {
  Check(pos != nullptr, "pNode != NULL", line);
  return pos != nullptr;
}

// The node at pos; pos moves on to its neighbour.
Position Step(Position& pos, bool forward) {
  // pos has already left the node when the caller gets it, so a caller walking with GetNext() or
  // GetPrev() can remove the node just visited and still go on.
  Position const node = pos;
  pos = forward ? node->pNext : node->pPrev;
  return node;
}

// Without an audio object x comes back unchanged, and then every comparison against a boundary in
// Rules() holds by itself.
long long EditBoundary(long long x) {
  return theAudio != nullptr ? theAudio->EditBoundary(SampleNumber(x), 0).Sample() : x;
}

long FileSystemSpc() {
  return static_cast<long>(
      FileSystem::SamplesPerCluster(static_cast<unsigned>(FileSystem::ByteRatio())));
}

// For traces only: where unsigned long is narrower than a pointer, the upper bits are lost.
unsigned long Addr(void const* p) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

// ---- nodes -----------------------------------------------------------------------------

RegionList::RegionList(int size) : blockSize(size > 0 ? size : 1) {
  Check(size > 0, "nBlockSize > 0", __LINE__);
}

// A shallow copy: both lists then point at the same Region objects, so destroying the regions
// through one leaves the other with dangling pointers. Type 0 keeps a failed node allocation from
// deleting a region that the other list still holds. Duplicate() is the deep copy.
RegionList::RegionList(RegionList const& other)
    : blockSize(other.blockSize), mask(other.mask), debugFlag(other.debugFlag) {
  for (CNode* n = other.m_pNodeHead; n != nullptr; n = n->pNext) AddTail(n->data, 0);
}

RegionList& RegionList::operator=(RegionList const& other) {
  if (this == &other) return *this;
  // RemoveAll() also clears mask, so the settings have to be copied after it. The old regions are
  // let go without being deleted, and blockSize stays as it was.
  RemoveAll();
  mask = other.mask;
  debugFlag = other.debugFlag;
  for (CNode* n = other.m_pNodeHead; n != nullptr; n = n->pNext) AddTail(n->data, 0);
  return *this;
}

// Frees the nodes but not the regions. An owner that wants the regions gone too calls DestroyAll()
// first.
RegionList::~RegionList() { RemoveAll(); }

// Takes a node from the free chain, making a new block when the chain is empty; null means no
// memory. The node knows its neighbours, but they do not know it until Link() calls Join() on both
// sides. It is already counted at that point.
RegionList::CNode* RegionList::NewNode(CNode* prev, CNode* next) {
  if (m_pNodeFree == nullptr) {
    CPlex* block = CPlex::Create(m_pBlocks, static_cast<unsigned>(blockSize), sizeof(CNode));
    if (block == nullptr) return nullptr;
    // Chained free, first node first.
    CNode* nodes = static_cast<CNode*>(block->data());
    // Pushed from the last to the first: with a block of 3, nodes 2, 1 and 0 go on in turn, so
    // node 0 is handed out first.
    for (int i = blockSize - 1; i >= 0; i--) {
      nodes[i].pNext = m_pNodeFree;
      m_pNodeFree = &nodes[i];
    }
  }
  CNode* node = m_pNodeFree;
  m_pNodeFree = node->pNext;
  node->pPrev = prev;
  node->pNext = next;
  node->data = nullptr;
  count++;
  Check(count > 0, "m_nCount > 0", __LINE__);
  return node;
}

// The node's memory stays in its block until RemoveAll(). pNext now runs along the free chain, so
// a loop that removes nodes must read the neighbour beforehand, and the node must already be out
// of the list.
void RegionList::FreeNode(CNode* node) {
  node->pNext = m_pNodeFree;
  m_pNodeFree = node;
  count--;
  Check(count >= 0, "m_nCount >= 0", __LINE__);
}

// The one place where a region enters a new node. delType settles who owns the region if no node
// can be made: with 1 it is deleted here and the caller must not touch it again, otherwise it
// stays with the caller. Null is returned in both cases.
Position RegionList::Link(CNode* prev, CNode* next, Region* region, int delType) {
  CNode* node = NewNode(prev, next);
  if (node == nullptr) {
    if (delType == 1) delete region;
    return nullptr;
  }
  node->data = region;
  Join(prev, node);
  Join(node, next);
  return node;
}

// Makes two nodes neighbours, where null stands for the outside of the list. Join(nullptr, n)
// makes n the head and Join(n, nullptr) makes it the tail; removing the last remaining node ends
// in Join(nullptr, nullptr), which clears both ends.
void RegionList::Join(CNode* prev, CNode* next) {
  if (prev != nullptr)
    prev->pNext = next;
  else
    m_pNodeHead = next;
  if (next != nullptr)
    next->pPrev = prev;
  else
    m_pNodeTail = prev;
}

// ---- container --------------------------------------------------------------------------

Region*& RegionList::GetNext(Position& pos) {
  // The result refers to the node's own slot, so assigning to it swaps the region in the list. pos
  // must name a node, as there is no slot to return for null.
  Check(pos != nullptr, "pNode != NULL", __LINE__);
  return Step(pos, true)->data;
}

Region* RegionList::GetNext(Position& pos) const {
  // Unlike the reference version, this one answers null for a null pos and leaves pos alone.
  return Named(pos, __LINE__) ? Step(pos, true)->data : nullptr;
}

Region*& RegionList::GetPrev(Position& pos) {
  Check(pos != nullptr, "pNode != NULL", __LINE__);
  return Step(pos, false)->data;
}

Region* RegionList::GetPrev(Position& pos) const {
  return Named(pos, __LINE__) ? Step(pos, false)->data : nullptr;
}

Region* RegionList::GetAt(Position pos) const { return Named(pos, __LINE__) ? pos->data : nullptr; }

// The old pointer is overwritten, not deleted. Callers fetch it first, as AddRawRegion() does
// before it passes the replaced region to GiveAway().
void RegionList::SetAt(Position pos, Region* region) {
  if (Named(pos, __LINE__)) pos->data = region;
}

Region* RegionList::GetAt(int index) const {
  // A negative index is sorted out here so that it quietly gives null, where FindIndex() would
  // report it.
  Position pos = index >= 0 ? FindIndex(index) : nullptr;
  return pos != nullptr ? pos->data : nullptr;
}

Region* RegionList::GetHead() const {
  Check(m_pNodeHead != nullptr, "m_pNodeHead != NULL", __LINE__);
  return m_pNodeHead != nullptr ? m_pNodeHead->data : nullptr;
}

Region* RegionList::GetTail() const {
  Check(m_pNodeTail != nullptr, "m_pNodeTail != NULL", __LINE__);
  return m_pNodeTail != nullptr ? m_pNodeTail->data : nullptr;
}

// Walks from the head, so the cost grows with n. An index at or past count gives null without a
// report.
Position RegionList::FindIndex(int n) const {
  Check(n >= 0, "nIndex >= 0", __LINE__);
  if (n < 0 || n >= count) return nullptr;
  CNode* node = m_pNodeHead;
  while (n-- > 0) node = node->pNext;
  return node;
}

// Compares pointers, not contents. The search starts behind after, so passing the last result back
// in finds the next node with the same region.
Position RegionList::Find(Region const* region, Position after) const {
  for (CNode* n = after != nullptr ? after->pNext : m_pNodeHead; n != nullptr; n = n->pNext)
    if (n->data == region) return n;
  return nullptr;
}

Position RegionList::AddHead(Region* region, int delType) {
  return Link(nullptr, m_pNodeHead, region, delType);
}

Position RegionList::AddTail(Region* region, int delType) {
  return Link(m_pNodeTail, nullptr, region, delType);
}

// A null pos means the head here and the tail in InsertAfter().
Position RegionList::InsertBefore(Position pos, Region* region, int delType) {
  if (pos == nullptr) return AddHead(region, delType);
  return Link(pos->pPrev, pos, region, delType);
}

Position RegionList::InsertAfter(Position pos, Region* region, int delType) {
  if (pos == nullptr) return AddTail(region, delType);
  return Link(pos, pos->pNext, region, delType);
}

void RegionList::AddHead(RegionList* other, int delType) {
  Check(other != nullptr, "pNewList != NULL", __LINE__);
  if (other == nullptr) return;
  // Runs from the tail so that the order survives: for A, B it puts B at the head and then A
  // before it. The other list keeps its nodes, so both lists point at the same regions afterwards.
  for (CNode* n = other->m_pNodeTail; n != nullptr; n = n->pPrev) AddHead(n->data, delType);
}

void RegionList::AddTail(RegionList* other, int delType) {
  Check(other != nullptr, "pNewList != NULL", __LINE__);
  if (other == nullptr) return;
  for (CNode* n = other->m_pNodeHead; n != nullptr; n = n->pNext) AddTail(n->data, delType);
}

// Each moved region goes next to the one moved before it, so the other's
// order holds even at a null position (the head or the tail).
void RegionList::InsertBefore(Position pos, RegionList* other, int delType) {
  MoveIn(pos, other, delType, true);
}

void RegionList::InsertAfter(Position pos, RegionList* other, int delType) {
  MoveIn(pos, other, delType, false);
}

// Empties other into this list. Inserting A, B before P takes B first, giving B, P, then puts A
// before B, giving A, B, P. If a node cannot be made, pos stays where it is and the next region is
// tried there. A list moved into itself is refused, as it would never become empty.
void RegionList::MoveIn(Position pos, RegionList* other, int delType, bool before) {
  if (other == nullptr || other == this) return;
  while (!other->IsEmpty()) {
    Position const at = before ? InsertBefore(pos, other->RemoveTail(), delType)
                               : InsertAfter(pos, other->RemoveHead(), delType);
    if (at != nullptr) pos = at;
  }
}

Region* RegionList::RemoveHead() {
  Check(m_pNodeHead != nullptr, "!IsEmpty()", __LINE__);
  return Unlink(m_pNodeHead);
}

Region* RegionList::RemoveTail() {
  Check(m_pNodeTail != nullptr, "!IsEmpty()", __LINE__);
  return Unlink(m_pNodeTail);
}

// The region is read before RemoveAt() puts its node on the free chain. It then belongs to the
// caller; an empty list gives null.
Region* RegionList::Unlink(CNode* end) {
  if (end == nullptr) return nullptr;
  Region* r = end->data;
  RemoveAt(end);
  return r;
}

// Removes the node and leaves the region alive. Join() has to come first because FreeNode()
// overwrites pNext.
void RegionList::RemoveAt(Position pos) {
  Check(pos != nullptr, "pNode != NULL", __LINE__);
  if (pos == nullptr) return;
  Join(pos->pPrev, pos->pNext);
  FreeNode(pos);
}

// Drops all nodes at once by freeing their blocks. The free chain is cleared too, since its nodes
// live in the same blocks. Regions are not deleted, and mask goes back to 0.
void RegionList::RemoveAll() {
  m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
  count = 0;
  if (m_pBlocks != nullptr) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
  mask = 0;
}

void RegionList::DestroyAt(Position pos) {
  if (!Named(pos, __LINE__)) return;
  delete pos->data;
  RemoveAt(pos);
}

// The regions are deleted while the nodes that lead to them still exist. No other list may still
// use these regions.
void RegionList::DestroyAll() {
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext) delete n->data;
  RemoveAll();
}

void RegionList::DestroyDuplicateRecoveryRegion(Region const* region) {
  if (region == nullptr) return;
  // The ID is taken up front because region may itself be in this list, in which case the loop
  // deletes it.
  unsigned long const id = region->File().ID();
  for (CNode* n = m_pNodeHead; n != nullptr;) {
    CNode* next = n->pNext;
    if (n->data != nullptr && n->data->File().ID() == id) {
      Printf("FileIDs %d %d", static_cast<int>(n->data->File().ID()), static_cast<int>(id));
      DestroyAt(n);
    }
    n = next;
  }
}

// A deep copy with its own regions, so edits to it leave this list alone. The caller owns it and
// needs DestroyAll() before deleting it. A region that cannot be copied is left out; null means
// that not even the list could be made.
RegionList* RegionList::Duplicate() const {
  RegionList* copy = new (std::nothrow) RegionList(10);
  if (copy == nullptr) {
    Printf("NULL REGIONLIST!");
    return nullptr;
  }
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext) {
    Region* twin = new (std::nothrow) Region(*n->data);
    if (twin != nullptr) copy->AddTail(twin, 1);
  }
  return copy;
}

// ---- overlap-resolving insertion ----------------------------------------------------------

void RegionList::GiveAway(Region* region, RegionList* removed, int delType) {
  if (removed != nullptr)
    removed->AddTail(region, delType);
  else
    delete region;
}

Region* RegionList::Copy(Region const* region, char const* failure) {
  Region* copy = new (std::nothrow) Region(*region);
  if (copy == nullptr) Printf("%s", failure);
  return copy;
}

// Hands the covered part of a region to removed as a trimmed copy. The cuts are sample counts off
// either end: for a region 100..199 under a new one at 130..149 they are 30 and 50, which leaves
// 130..149. It copies the region as it stands, so callers run it before they trim the original.
void RegionList::KeepCut(Region const* region, RegionList* removed, int d, char const* failure,
                         char const* what, long long startCut, long long endCut) {
  if (removed == nullptr) return;
  Region* piece = Copy(region, failure);
  if (piece == nullptr) return;
  if (startCut != 0) {
    piece->ShrinkStart(SampleNumber(startCut));
    Check(piece->Length().Sample() != 0, what, __LINE__);
  }
  if (endCut != 0) {
    piece->ShrinkEnd(SampleNumber(endCut));
    Check(piece->Length().Sample() != 0, what, __LINE__);
  }
  removed->AddTail(piece, d);
}

// Lays r over the list: where they overlap, r wins and the old material is trimmed, split or taken
// out. Spans include both ends, so a region 100..199 has length 100. The list must be in order
// without overlaps on entry. Covered material goes to removed, or is lost if that is null. The
// head walk finds the first region r touches; if r reaches past it, TailWalk() deals with the
// rest. With d as 1, r is deleted if no node can be made for it.
int RegionList::AddRawRegion(Region* r, RegionList* removed, int d) {
  long long const rs = r->StartSample().Sample();
  long long const re = r->EndSample().Sample();
  // r is gone when no node could be made for it with delType 1; the traces
  // below then leave it out.
  auto placed = [&r, d](Position at) {
    if (at == nullptr && d == 1) r = nullptr;
    return at;
  };
  // All ways out pass through here, so the order of the list is checked after each kind of
  // insertion.
  auto done = [this](int result) {
    if (!Integrity(0, 0, 1, nullptr)) AssertFailedLine("Integrity()", __FILE__, __LINE__, 0);
    return result;
  };
  // Has to come first, as the next two tests read the head and the tail.
  if (IsEmpty()) {
    Dump(r, "AddEmpty", nullptr);
    AddHead(r, d);
    return done(0);
  }
  // Strictly before: a region ending at 99 fits in front of one starting at 100, as touching is
  // not overlapping.
  if (re < m_pNodeHead->data->StartSample().Sample()) {
    Dump(r, "AddHead", m_pNodeHead->data);
    AddHead(r, d);
    return done(0);
  }
  if (rs > m_pNodeTail->data->EndSample().Sample()) {
    Dump(r, "AddTail", m_pNodeTail->data);
    AddTail(r, d);
    return done(0);
  }

  CNode* rNode = nullptr;  // where the tail walk starts after
  // A region that ends before r starts matches none of the cases and is passed over. So at the
  // first match everything earlier is already clear of r.
  for (CNode* node = m_pNodeHead; node != nullptr && rNode == nullptr; node = node->pNext) {
    Region* p = node->data;
    long long const ps = p->StartSample().Sample();
    long long const pe = p->EndSample().Sample();
    // The same span: r takes over p's node, so nothing has to be allocated.
    if (rs == ps && r->Length().Sample() == p->Length().Sample()) {
      Dump(r, "CompletelyReplace", p);
      SetAt(node, r);
      GiveAway(p, removed, d);
      return done(0);
    }
    // r ends before p and the earlier regions ended before r, so it fits whole into the gap
    // between them.
    if (re < ps) {
      Dump(r, "CompletelyBefore", p);
      InsertBefore(node, r, d);
      return done(0);
    }
    // r covers the end of p exactly. With p 100..199 and r 150..199, removed gets 150..199 and p
    // loses 50 samples, leaving 100..149.
    if (re == pe && rs > ps) {
      placed(InsertAfter(node, r, d));
      KeepCut(p, removed, d, "NULL REGION", "lastHalf->Length()", rs - ps, 0);
      p->ShrinkEnd(r->Length());
      Check(p->Length().Sample() != 0, "region->Length()", __LINE__);
      Dump(p, "ExactLastHalf", r);
      return done(0);
    }
    // p lies wholly under r and both end together, so no later region can be reached and no tail
    // walk is needed.
    if (re == pe && rs < ps) {
      Dump(r, "EclipseBefore", p);
      SetAt(node, r);
      GiveAway(p, removed, d);
      return done(0);
    }
    // r lies strictly inside p, which is split around it. With p 100..199 and r 130..149, p loses
    // 199 - 130 + 1 = 70 samples at its end and becomes 100..129, while the copy loses 149 - 100 +
    // 1 = 50 at its start and becomes 150..199. The copy must be made while p is still whole, and
    // before anything changes, so that a failure can return -1 with the list untouched.
    if (re < pe && rs > ps) {
      Region* lastHalf = Copy(p, "NULL REGION!");
      if (lastHalf == nullptr) {
        // Nothing changes; r is not laid down.
        if (d == 1) delete r;
        return done(-1);
      }
      // Both go directly after p, so the one inserted last stands nearer: the order becomes p, r,
      // lastHalf.
      InsertAfter(node, lastHalf, d);
      placed(InsertAfter(node, r, d));
      KeepCut(p, removed, d, "NULL REGION", "midWay->Length()", rs - ps, pe - re);
      p->ShrinkEnd(SampleNumber(pe - rs + 1));
      Check(p->Length().Sample() != 0, "region->Length()", __LINE__);
      lastHalf->ShrinkStart(SampleNumber(re - ps + 1));
      Check(lastHalf->Length().Sample() != 0, "lastHalf->Length()", __LINE__);
      Dump(p, "TwoSplit (more)", r);
      Dump(lastHalf, "LastHalf", r);
      return done(0);
    }
    // r covers the start of p but not its end. With p 100..199 and r 80..119, removed gets
    // 100..119 and p loses 119 - 100 + 1 = 20 samples, leaving 120..199.
    if (re < pe && rs <= ps) {
      placed(InsertBefore(node, r, d));
      KeepCut(p, removed, d, "NULL REGION!", "firstHalf->Length()", 0, pe - re);
      Check(p->Length().Sample() != 0, "region->Length()", __LINE__);
      p->ShrinkStart(SampleNumber(re - ps + 1));
      Check(p->Length().Sample() != 0, "region->Length()", __LINE__);
      Dump(r, "FirstHalf", p);
      return done(0);
    }
    if (re > pe && rs <= ps) {
      // Checked before the change because from here until the tail walk is through, r may overlap
      // the regions after it.
      if (!Integrity(0, 0, 1, nullptr)) AssertFailedLine("Integrity()", __FILE__, __LINE__, 0);
      Dump(r, "EclipseBeyond (more)", p);
      SetAt(node, r);
      GiveAway(p, removed, d);
      rNode = node;
    } else if (re > pe && rs <= pe) {
      if (!Integrity(0, 0, 1, nullptr)) AssertFailedLine("Integrity()", __FILE__, __LINE__, 0);
      // Without a node for r the walk still goes on past p.
      CNode* const at = placed(InsertAfter(node, r, d));
      rNode = at != nullptr ? at : node;
      KeepCut(p, removed, d, "NULL REGION", "lastHalf->Length()", rs - ps, 0);
      p->ShrinkEnd(SampleNumber(pe - rs + 1));
      Check(p->Length().Sample() != 0, "region->Length()", __LINE__);
      Dump(p, "ExtendBeyond (more)", r);
    }
  }
  if (rNode == nullptr) return done(0);

  TailWalk(rNode, r, re, removed, d);
  return done(0);
}

// The tail walk of AddRawRegion: the regions after r's node that r (ending
// at re) reaches are given away or trimmed.
void RegionList::TailWalk(CNode* after, Region* r, long long re, RegionList* removed, int d) {
  for (CNode* node = after->pNext; node != nullptr;) {
    CNode* next = node->pNext;
    Region* q = node->data;
    long long const qs = q->StartSample().Sample();
    long long const qe = q->EndSample().Sample();
    // q lies wholly under r. Its node goes first, since GiveAway() may delete q, and the walk goes
    // on from the neighbour saved above.
    if (re >= qe) {
      Dump(r, "CompletelyEclipse (more)", q);
      RemoveAt(node);
      GiveAway(q, removed, d);
      node = next;
      continue;
    }
    // r ends inside q. With q 200..399 and re at 299, removed gets 200..299 and q keeps 300..399.
    // Regions behind q start later still, so the walk stops here.
    if (qs <= re) {
      Dump(r, "EndMidway", q);
      KeepCut(q, removed, d, "NULL REGION!", "firstHalf->Length()", 0, qe - re);
      q->ShrinkStart(SampleNumber(re - qs + 1));
      Check(q->Length().Sample() != 0, "region->Length()", __LINE__);
    } else {
      Dump(r, "EndBefore", q);
    }
    break;
  }
}

// ---- checks -------------------------------------------------------------------------------

long RegionList::MaxSamplesPerCluster() { return FileSystemSpc(); }

// The wanted fill of a cluster, moved to an edit boundary. For 32768 samples per cluster and a
// ratio of 85, the product 2785280 gives 27852 before the boundary is applied; the division drops
// the remainder.
long RegionList::MinSamplesPerCluster() {
  int32_t const product = static_cast<int32_t>(FileSystemSpc() * clusterFillRatio);
  return static_cast<long>(EditBoundary(product / 100));
}

// Uses a fixed 85 per cent, so the limit behind the cluster rules does not follow
// clusterFillRatio.
long RegionList::AbsMinSamplesPerCluster() {
  int32_t const product = static_cast<int32_t>(FileSystemSpc() * 85);
  return static_cast<long>(EditBoundary(product / 100));
}

// Tests one region and its gap to the next, and returns how many rules are broken. Two rules hold
// without clusterRules: the length is above zero and the region ends before the next one starts.
// absMin matters only with clusterRules, so callers pass 0 otherwise.
int RegionList::Rules(Region const* region, Region const* next, int clusterRules, long long absMin,
                      bool assertEach) const {
  int broken = 0;
  auto rule = [&](bool ok, char const* text) {
    if (ok) return;
    broken++;
    if (assertEach) AssertFailedLine(text, __FILE__, __LINE__, 0);
  };
  long long const start = region->StartSample().Sample();
  long long const end = region->EndSample().Sample();
  rule(region->Length().Sample() > 0, "region->Length()");
  // An empty region has already failed above; its end is not a sample it holds, so the cluster
  // sums are skipped.
  if (clusterRules && region->Length().Sample() > 0) {
    long long const startSampleBoundary =
        region->Offset2Sample(SampleNumber(EditBoundary(region->Sample2Offset(start).Sample())))
            .Sample();
    rule(start == startSampleBoundary, "region->StartSample() == startSampleBoundary");
    rule(start == EditBoundary(start), "region->StartSample() == regionStartBoundary");
    rule(region->FileOffset().Sample() == EditBoundary(region->FileOffset().Sample()),
         "region->FileOffset() == regionOffsetBoundary");
    rule(region->Length().Sample() == EditBoundary(region->Length().Sample()),
         "region->Length() == regionLengthBoundary");
    long long const firstLength = region->ClusterSamples(start);
    rule(firstLength == EditBoundary(firstLength), "firstLength == firstLengthBoundary");
    rule(firstLength >= absMin, "firstLength >= absMinSamplesPerCluster");
    // When start and end share a cluster, the test on the first length has already covered it.
    if (region->ClusterOffset(start) != region->ClusterOffset(end)) {
      long long const lastLength = region->ClusterSamples(region->AudibleClusterStart(end));
      rule(lastLength == EditBoundary(lastLength), "lastLength == lastLengthBoundary");
      rule(lastLength >= absMin, "lastLength >= absMinSamplesPerCluster");
    }
  }
  if (next != nullptr) {
    // Regions may touch: an end at 199 with the next start at 200 is in order, and the distance is
    // then 0 if the cluster end is 199 too.
    rule(end < next->StartSample().Sample(), "region->EndSample() < nextRegion->StartSample()");
    // Only the cluster rules need the gap.
    long long const distance =
        clusterRules ? next->StartSample().Sample() - 1 - region->AudibleClusterEnd(end).Sample()
                     : 0;
    if (clusterRules && distance != 0) {
      long long const spc = region->SamplesPerCluster();
      // A gap must be whole clusters or leave a remainder of at least absMin. With 1000 samples
      // per cluster and absMin 850, gaps of 2000 and 2900 pass, while 2500 leaves 500 and fails. A
      // cluster size of zero would break the division, so the whole distance is then taken as the
      // remainder.
      long long const rest = spc > 0 ? distance % spc : distance;
      rule(rest == 0 || rest >= absMin,
           "( ( distance % region->SamplesPerCluster() ) == 0 ) || ( ( distance % "
           "region->SamplesPerCluster() ) >= absMinSamplesPerCluster )");
      rule(distance == EditBoundary(distance), "distance == distanceBoundary");
    }
  }
  return broken;
}

// Returns 1 when all regions keep the rules. With onlyWhenChecking set and MORVU_checkListFlag
// off, it answers 1 without looking and leaves badCount unset, so that 1 is no proof of a good
// list. KeepsRules() tests regardless of the flag.
int RegionList::Integrity(int clusterRules, int listing, int onlyWhenChecking,
                          int* badCount) const {
  if (onlyWhenChecking && !MORVU_checkListFlag) return 1;
  int bad = 0;
  long long const absMin = clusterRules ? AbsMinSamplesPerCluster() : 0;
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext) {
    Region const* region = n->data;
    Region const* next = n->pNext != nullptr ? n->pNext->data : nullptr;
    // Asserts are held back for the listing pass; otherwise the first broken region would be
    // reported twice.
    bool const broken =
        Rules(region, next, clusterRules, absMin, listing != 0 && onlyWhenChecking != 0) != 0;
    if (broken) {
      bad++;
      // The quiet pass stops at the first broken region and starts over as a listing, which prints
      // the whole list and fills badCount. The nested call has listing set, so it cannot recurse
      // again.
      if (!listing) {
        Integrity(clusterRules, 1, onlyWhenChecking, badCount);
        return 0;
      }
    }
    if (listing)
      RTXDebug::Printf("RLIST(%08lx): F%08lx:S%09llx:O%09llx:E%09llx:L%09llx%s", Addr(this),
                       region->File().ID(), U(region->StartSample()), U(region->FileOffset()),
                       U(region->EndSample()), U(region->Length()), broken ? " BAD!" : "");
  }
  if (badCount != nullptr) *badCount = bad;
  return bad == 0 ? 1 : 0;
}

// The silent test: no trace, no assert, and it stops at the first broken region.
bool RegionList::KeepsRules(int clusterRules) const {
  long long const absMin = clusterRules ? AbsMinSamplesPerCluster() : 0;
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext)
    if (Rules(n->data, n->pNext != nullptr ? n->pNext->data : nullptr, clusterRules, absMin,
              false) != 0)
      return false;
  return true;
}

void RegionList::Dump(Region const* r, char const* label, Region const* other) const {
  if (!MORVU_mungeDebug || (!debugFlag && RTXDebug::TraceLevel() <= 1)) return;
  // r can be null when AddRawRegion() lost it for lack of a node; the other region is then traced
  // alone.
  if (r == nullptr) r = other, other = nullptr;
  if (r == nullptr) return;
  if (other == nullptr) {
    RTXDebug::Printf("(%06lx) F%08lx:S%09llx:O%09llx:E%09llx:L%09llx %s", Addr(this),
                     r->File().ID(), U(r->StartSample()), U(r->FileOffset()), U(r->EndSample()),
                     U(r->Length()), label);
    return;
  }
  RTXDebug::Printf(
      "(%06lx) F%08lx:S%09llx:O%09llx:E%09llx:L%09llx %s F%08lx:S%09llx:O%09llx:E%09llx:L%09llx",
      Addr(this), r->File().ID(), U(r->StartSample()), U(r->FileOffset()), U(r->EndSample()),
      U(r->Length()), label, other->File().ID(), U(other->StartSample()), U(other->FileOffset()),
      U(other->EndSample()), U(other->Length()));
}

// ---- time queries and play iteration ---------------------------------------------------------

namespace {

// The end of the list: nothing more, for sixteen clusters.
int AtEnd(Region** region, SampleNumber* remaining, Position* pos) {
  *region = nullptr;
  *pos = nullptr;
  *remaining = SampleNumber(16LL * FileSystemSpc());
  return 0;
}

// One step of play at node n: the region holding s, or the silence between s
// and n; false when n lies wholly behind s in the direction of play.
template <class Node, class Pos>
bool FwdAt(Node* n, SampleNumber s, Region** region, SampleNumber* remaining, Pos* pos) {
  Region* p = n->data;
  // The count includes s itself: in a region 100..199, s at 150 leaves 50 samples, 150 to 199. pos
  // moves to the neighbour, as this region is used up by the step.
  if (p->ContainsSample(s)) {
    *region = p;
    *remaining = SampleNumber(p->EndSample().Sample() - s.Sample() + 1);
    *pos = n->pNext;
    return true;
  }
  // Silence up to the region: with s at 80 and a start at 100 there are 20 samples, 80 to 99. pos
  // stays at n, which is still to be played.
  if (p->StartSample().Sample() > s.Sample()) {
    *region = nullptr;
    *remaining = SampleNumber(p->StartSample().Sample() - s.Sample());
    *pos = n;
    return true;
  }
  return false;
}

// The mirror of FwdAt(). In a region 100..199, s at 150 leaves 51 samples, 150 down to 100. With s
// at 220 behind that region there are 21 samples of silence, 220 down to 200, and pos stays at n.
template <class Node, class Pos>
bool BwdAt(Node* n, SampleNumber s, Region** region, SampleNumber* remaining, Pos* pos) {
  Region* p = n->data;
  if (p->ContainsSample(s)) {
    *region = p;
    *remaining = SampleNumber(s.Sample() - p->StartSample().Sample() + 1);
    *pos = n->pPrev;
    return true;
  }
  if (p->EndSample().Sample() < s.Sample()) {
    *region = nullptr;
    *remaining = SampleNumber(s.Sample() - p->EndSample().Sample());
    *pos = n;
    return true;
  }
  return false;
}

}  // namespace

// Ends one step of play: past the last region when nothing was found; traced.
int RegionList::EndStep(char const* kind, bool found, SampleNumber s, Region** region,
                        SampleNumber* remaining, Position* pos) const {
  // Silence and the end both give a null region; the return value tells them apart, 1 for silence
  // and 0 for the end.
  if (!found) AtEnd(region, remaining, pos);
  if (RTXDebug::TraceLevel() < 1) return found ? 1 : 0;
  Region const* r = *region;
  if (r != nullptr)
    RTXDebug::Trace(1,
                    "%s(%06lx): SS=%09llx RM=%09llx PS=%08lx RP=%08lx[F%08lx,S%09llx,E%09llx,"
                    "L%09llx]",
                    kind, Addr(this), U(s), U(*remaining), Addr(*pos), Addr(r), r->File().ID(),
                    U(r->StartSample()), U(r->EndSample()), U(r->Length()));
  else
    RTXDebug::Trace(1, "%s(%06lx): SS=%09llx RM=%09llx PS=%08lx%s", kind, Addr(this), U(s),
                    U(*remaining), Addr(*pos), found ? " SILENCE" : " END");
  return found ? 1 : 0;
}

// Starts play at any s by searching from the head. The later steps go through FwdRegion() with the
// pos returned here, which saves the search.
int RegionList::InitFwdRegion(SampleNumber s, Region** region, SampleNumber* remaining,
                              Position* pos) const {
  bool found = false;
  for (CNode* n = m_pNodeHead; !found && n != nullptr; n = n->pNext)
    found = FwdAt(n, s, region, remaining, pos);
  return EndStep("InitFwd", found, s, region, remaining, pos);
}

// Looks at the one node from and does not search on. The caller passes the pos of the step before
// and moves s on by the remaining samples; if s lies past that node, or from is null, the answer
// is the end.
int RegionList::FwdRegion(SampleNumber s, Position from, Region** region, SampleNumber* remaining,
                          Position* pos) const {
  bool const found = from != nullptr && FwdAt(from, s, region, remaining, pos);
  return EndStep("Fwd", found, s, region, remaining, pos);
}

// Searches from the tail, so it meets the latest region at or before s first.
int RegionList::InitBwdRegion(SampleNumber s, Region** region, SampleNumber* remaining,
                              Position* pos) const {
  bool found = false;
  for (CNode* n = m_pNodeTail; !found && n != nullptr; n = n->pPrev)
    found = BwdAt(n, s, region, remaining, pos);
  return EndStep("InitBwd", found, s, region, remaining, pos);
}

// Like FwdRegion(), this looks at one node, with s moving down by the remaining samples between
// steps.
int RegionList::BwdRegion(SampleNumber s, Position from, Region** region, SampleNumber* remaining,
                          Position* pos) const {
  bool const found = from != nullptr && BwdAt(from, s, region, remaining, pos);
  return EndStep("Bwd", found, s, region, remaining, pos);
}

Region* RegionList::FindRegion(SampleNumber s) const {
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext) {
    if (n->data->ContainsSample(s)) return n->data;
    // Relies on time order: a region that ends after s without holding it starts after s, and so
    // do all behind it.
    if (n->data->EndSample().Sample() > s.Sample()) return nullptr;
  }
  return nullptr;
}

// An empty list gives 0, which is also a possible real start, so callers that must know the
// difference test IsEmpty() first.
SampleNumber RegionList::StartSample() const {
  return m_pNodeHead != nullptr ? m_pNodeHead->data->StartSample() : SampleNumber(0);
}

SampleNumber RegionList::EndSample() const {
  return m_pNodeTail != nullptr ? m_pNodeTail->data->EndSample() : SampleNumber(0);
}

// The span from first to last sample, gaps included: regions 100..199 and 300..399 give 300, not
// 200.
SampleNumber RegionList::Length() const {
  if (m_pNodeHead == nullptr) return SampleNumber(0);
  return SampleNumber(EndSample().Sample() - StartSample().Sample() + 1);
}

// ---- range edits -------------------------------------------------------------------

namespace {

// Shared by all lists and not owned: whoever sets it must keep it alive as long as range edits can
// run.
FadeRenderer const* M_fadeRenderer = nullptr;

SampleNumber Sn(long long v) { return SampleNumber(v); }

}  // namespace

void RegionList::SetFadeRenderer(FadeRenderer const* renderer) { M_fadeRenderer = renderer; }

// True only when both callbacks are set, which is why MungeRegions() can call munge without
// testing it again.
bool RegionList::IsRealEngine() {
  return M_fadeRenderer != nullptr && M_fadeRenderer->isReal != nullptr &&
         M_fadeRenderer->munge != nullptr && M_fadeRenderer->isReal();
}

void RegionList::MoveRegionsForward(SampleNumber n) {
  Shift(n.Sample());
  Check(Integrity(0, 0, 1, nullptr) != 0, "Integrity()", __LINE__);
}

void RegionList::MoveRegionsBackward(SampleNumber n) {
  Shift(-n.Sample());
  Check(Integrity(0, 0, 1, nullptr) != 0, "Integrity()", __LINE__);
}

// Cuts from..to, both ends included, out of the list. Regions at the edges are trimmed: taking
// 130..149 from a region 100..199 leaves 100..129 and 150..199. The cut material goes to removed,
// or is deleted if that is null. A span that runs backwards does nothing.
void RegionList::RemoveRegions(SampleNumber from, SampleNumber to, RegionList* removed) {
  if (from.Sample() > to.Sample()) return;
  // A marker laid over the span takes everything there away; unlinking it
  // leaves the gap.
  Region marker(from, FileID(0xFFFFFFFFul), Sn(0), Sn(to.Sample() - from.Sample() + 1));
  Check(marker.Length().Sample() != 0, "dummyRegion.Length()", __LINE__);
  // The marker lives on the stack, so it goes in with type 0, which keeps the list from deleting
  // it.
  AddRawRegion(&marker, removed, 0);
  Position const pos = Find(&marker);
  Check(pos != nullptr, "pos", __LINE__);
  // Must happen before returning, or the list would keep a pointer to a marker that no longer
  // exists.
  if (pos != nullptr) RemoveAt(pos);
  Check(Integrity(0, 0, 1, nullptr) != 0, "Integrity()", __LINE__);
  if (removed != nullptr)
    Check(removed->Integrity(0, 0, 1, nullptr) != 0, "delList->Integrity()", __LINE__);
}

// Centres one fade window on each end of the span. For 1000..5000 with both lengths 100, the
// windows are 950..1049 and 4951..5050. A length of 0 gives windows that end one before they
// start, 1000..999 and 5001..5000, which is why callers compare end with start before using them.
void RegionList::CalcExtremes(SampleNumber from, SampleNumber to, unsigned long inLength,
                              unsigned long outLength, SampleNumber* inStart, SampleNumber* inEnd,
                              SampleNumber* outStart, SampleNumber* outEnd) const {
  Check(from.Sample() < to.Sample(), "startSample < endSample", __LINE__);
  // Widened to signed numbers before the sums: with a length of 0, out / 2 - 1 has to come out as
  // -1 and not wrap round.
  long long const in = static_cast<uint32_t>(inLength);
  long long const out = static_cast<uint32_t>(outLength);
  long long const is = from.Sample() - in / 2;
  // An empty window at the very start of time stays at 0.
  long long const ie = is + in - 1 < 0 ? 0 : is + in - 1;
  long long const os = to.Sample() - (out / 2 - 1);
  *inStart = Sn(is);
  *inEnd = Sn(ie);
  *outStart = Sn(os);
  *outEnd = Sn(os + out - 1);
}

// Takes the material between from and to into a new list, which the caller then owns along with
// its regions. Null means that no list could be made, and the track is then unchanged.
RegionList* RegionList::ExtractRegions(int track, SampleNumber from, SampleNumber to,
                                       unsigned long fade, int crossTrack, int crossEnds) {
  SampleNumber inStart, inEnd, outStart, outEnd;
  CalcExtremes(from, to, fade, fade, &inStart, &inEnd, &outStart, &outEnd);
  bool const real = IsRealEngine();
  // With a real engine and a fade, the clip reaches out to the outer edges of both windows, so it
  // carries material for the fades: 1000..5000 with a fade of 100 becomes 950..5050.
  bool const wide = real && static_cast<uint32_t>(fade) > 0;
  SampleNumber const first = wide ? inStart : from;
  SampleNumber const last = wide ? outEnd : to;
  RegionList* const result = new (std::nothrow) RegionList(10);
  if (result == nullptr) {
    Printf("NULL PLAY LIST!");
    return nullptr;
  }
  // The plain way cuts the regions straight out of this track and into the clip, leaving a
  // hard-edged gap.
  if (!(real && crossTrack)) {
    RemoveRegions(first, last, result);
  } else if (RegionList* const twin = Duplicate(); twin == nullptr) {
    Printf("NULL PLAY LIST!");
  } else {
    // The clip gets copies; the track keeps silence crossfaded in place.
    twin->RemoveRegions(first, last, result);
    // What is left of the twin is destroyed, since an empty new list is what makes MungeRegions()
    // put silence into the span.
    twin->DestroyAll();
    MungeRegions(track, twin, from, to, fade, fade, 0, false);
    delete twin;
  }
  if (real && crossEnds) {
    // Both ends come off the clip before either is rendered back in, so the first rendering cannot
    // change which region is the tail. A clip of one region has a head and no tail.
    Region* const head = result->RemoveHead();
    Region* const tail = result->IsEmpty() ? nullptr : result->RemoveTail();
    if (head != nullptr) result->MungeRegion(track, head, 1, false);
    if (tail != nullptr) result->MungeRegion(track, tail, 1, false);
  }
  return result;
}

// Replaces from..to in this track with newList, crossfading both ends when the engine is real. The
// order is: clear the middle, render the start, render the end, trim newList to what lies between
// the windows, then merge it. The result is the renderer's status, 0 when all went well; after a
// failure newList can still hold regions, and the caller has to dispose of them.
int RegionList::MungeRegions(int track, RegionList* newList, SampleNumber from, SampleNumber to,
                             unsigned long inLength, unsigned long outLength, int aligned,
                             bool markFiles) {
  uint32_t const inLen = static_cast<uint32_t>(inLength);
  // An outLength of 0xFFFFFFFF means the same as the fade in. It is resolved before
  // CalcExtremes(), which would take it as a real length.
  uint32_t const outLen =
      static_cast<uint32_t>(outLength) == 0xFFFFFFFFu ? inLen : static_cast<uint32_t>(outLength);
  SampleNumber inStart, inEnd, outStart, outEnd;
  CalcExtremes(from, to, inLen, outLen, &inStart, &inEnd, &outStart, &outEnd);
  bool const real = IsRealEngine();
  int status = 0;
  // Without the engine the regions are simply laid over the track. from and to play no part, so
  // old material in the gaps of newList stays.
  if (!real) {
    while (!newList->IsEmpty()) {
      Region* const region = newList->RemoveHead();
      Check(region->Length().Sample() != 0, "region->Length()", __LINE__);
      AddRawRegion(region, nullptr, 1);
    }
  } else {
    Check(Integrity(1, 0, 1, nullptr) != 0, "Integrity( TRUE )", __LINE__);
    Printf(MORVU_mungeDebug,
           "MungeRegions: TR%02x S%09llx[%09llx,%09llx] E%09llx[%09llx,%09llx] FI%08x FO%08x",
           track, U(from), U(inStart), U(inEnd), U(to), U(outStart), U(outEnd), inLen, outLen);
    Check(from.Sample() <= to.Sample(), "startSample <= endSample", __LINE__);
    Check(to.Sample() - from.Sample() >= (static_cast<long long>(inLen) + outLen) / 2,
          "endSample - startSample >= ( ( fadeInTime + fadeOutTime ) / 2 )", __LINE__);
    // Old material between the windows goes, while that inside them stays for the crossfade. With
    // windows 950..1049 and 4951..5050 this clears 1050..4950; with no fade in it starts at from,
    // and with no fade at all it is the whole span. Aligned edits clear the middle only after the
    // renders.
    if (!aligned) {
      if (inLen != 0) {
        if (outStart.Sample() > inEnd.Sample() + 1)
          RemoveRegions(Sn(inEnd.Sample() + 1), Sn(outStart.Sample() - 1), nullptr);
      } else if (outLen != 0) {
        if (outStart.Sample() > from.Sample())
          RemoveRegions(from, Sn(outStart.Sample() - 1), nullptr);
      } else {
        RemoveRegions(from, to, nullptr);
      }
    }
    // munge can set this; a value other than 0, like a failed status, skips the end render, the
    // trimming and the merge below.
    int switched = 0;
    // An aligned end without a crossfade (a seamless end) is a cut the lists
    // make by themselves. Rendered at the start, the join holds nothing: the
    // render begins a cluster early and copies the track's material there.
    // Rendered at the end, it would cost the new list its last cluster: the
    // render takes that whole cluster, and the track's material, still
    // under the new list, has no ramp of no length to keep it silent there,
    // so it would be summed with the new material.
    if (!aligned || inLen != 0)
      status =
          M_fadeRenderer->munge(track, this, newList, this, inStart, inEnd, inLen, &inStart, &inEnd,
                                markFiles, &switched, outStart, outEnd, outLen, aligned);
    // munge gets the addresses of inStart and inEnd, so these are the bounds as it left them.
    // newList gives up the window here; otherwise the merge would lay its material over what the
    // track holds there.
    if (inEnd.Sample() > inStart.Sample()) newList->RemoveRegions(inStart, inEnd, nullptr);
    if (status == 0 && switched == 0) {
      if (!aligned || outLen != 0) {
        status = M_fadeRenderer->munge(
            track, this, this, newList, outStart, outEnd, outLen, &outStart, &outEnd, markFiles,
            nullptr, SampleNumber::Invalid(), SampleNumber::Invalid(), 0xFFFFFFFFul, aligned);
      }
      // The same for the end window, again with the bounds as munge left them.
      if (outEnd.Sample() > outStart.Sample()) newList->RemoveRegions(outStart, outEnd, nullptr);
      if (aligned) {
        // An empty start window ends before it starts, and the gap then begins at inStart itself.
        // An aligned edit of 1000..5000 without fades clears 1000 to 5000, as outStart is 5001.
        SampleNumber const gapFrom =
            inEnd.Sample() < inStart.Sample() ? inStart : Sn(inEnd.Sample() + 1);
        RemoveRegions(gapFrom, Sn(outStart.Sample() - 1), nullptr);
      }
      if (!newList->IsEmpty()) {
        // Whatever newList still has outside the windows must not reach the track. Material before
        // inStart goes first, then anything from outStart on. Emptiness is tested again in
        // between, since the first cut may have taken the last region and EndSample() would then
        // give 0.
        if (newList->StartSample().Sample() < inStart.Sample()) {
          Printf(MORVU_mungeDebug, "Remove leading NEWLIST ST=%09llx EN=%09llx",
                 U(newList->StartSample()), U(Sn(inStart.Sample() - 1)));
          newList->RemoveRegions(Sn(0x2000000), Sn(inStart.Sample() - 1), nullptr);
        }
        if (!newList->IsEmpty() && newList->EndSample().Sample() >= outStart.Sample()) {
          SampleNumber const endOfTime =
              theAudio != nullptr ? theAudio->EditBoundary(SampleNumber::BeyondEndOfTime(), 0)
                                  : SampleNumber::BeyondEndOfTime();
          Printf(MORVU_mungeDebug, "Remove trailing NEWLIST ST=%09llx EN=%09llx", U(outStart),
                 U(endOfTime));
          newList->RemoveRegions(outStart, endOfTime, nullptr);
        }
      }
      // Trimming may have left nothing, and then the track already has its final content.
      if (!newList->IsEmpty()) {
        Check(inEnd.Sample() <= newList->StartSample().Sample(), "inEnd <= newList->StartSample()",
              __LINE__);
        Check(outStart.Sample() > newList->EndSample().Sample(), "outStart > newList->EndSample()",
              __LINE__);
        Check(newList->Integrity(1, 0, 1, nullptr) != 0, "newList->Integrity( TRUE )", __LINE__);
        MergeRegions(newList);
      }
    }
  }
  Check(Integrity(real ? 1 : 0, 0, 1, nullptr) != 0, "Integrity( mungeFlag )", __LINE__);
  return status;
}

// For ends that already lie on usable cuts: an end with a fade length of 0 is not rendered at all,
// where MungeRegions() without the aligned flag would render it.
int RegionList::MungeAlignedRegions(int track, RegionList* newList, SampleNumber from,
                                    SampleNumber to, unsigned long inLength,
                                    unsigned long outLength) {
  return MungeRegions(track, newList, from, to, inLength, outLength, 1, false);
}

// Puts one region into the track over its own span, with no fade at either end: the out length
// 0xFFFFFFFF resolves to the in length of 0. The region is given up to this call, so callers must
// not use it afterwards.
int RegionList::MungeRegion(int track, Region* region, int delType, bool markFiles) {
  RegionList* const temp = new (std::nothrow) RegionList(10);
  if (temp == nullptr) {
    Printf("NULL TEMP LIST");
    if (delType == 1) delete region;
    return ERR_NO_MEMORY;
  }
  int status = ERR_NO_MEMORY;  // the region could not even be listed
  if (temp->AddTail(region, delType) != nullptr) {
    status = MungeRegions(track, temp, region->StartSample(), region->EndSample(), 0, 0xFFFFFFFFul,
                          0, markFiles);
    // Deleting temp frees just its nodes, so regions left over from a failed edit have to be
    // destroyed here.
    if (status != 0) temp->DestroyAll();
  }
  Check(temp->IsEmpty(), "tempList->IsEmpty()", __LINE__);
  delete temp;
  return status;
}

// Moves all regions of other into this list and leaves other empty. They win over what is already
// here, and the covered parts are deleted, as no removed list is passed.
void RegionList::MergeRegions(RegionList* other) {
  while (!other->IsEmpty()) {
    Region* const region = other->RemoveHead();
    Check(region->Length().Sample() != 0, "region->Length()", __LINE__);
    AddRawRegion(region, nullptr, 1);
  }
  Check(Integrity(0, 0, 1, nullptr) != 0, "Integrity()", __LINE__);
  Check(other->Integrity(0, 0, 1, nullptr) != 0, "mergeList->Integrity()", __LINE__);
}
