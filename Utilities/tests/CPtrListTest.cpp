/*
 * Tests a doubly linked list of pointers whose nodes come from pooled blocks, and CPlex, which
 * allocates and chains those blocks. A position is an opaque pointer to a node: insertions and
 * searches return it, and other calls take it back, so it must not be used once its node is
 * removed and may be reused. Contents walks from the tail, so bad back links show up in its
 * result. The long random test repeats its operations on a std::list and compares the two.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <list>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CPlex.h"
#include "CPtrList.h"
#include "RTXDebug.h"
#include "Utilities/tests/LogToStdout.h"

namespace c_ptr_list_test {

// An allocation that cannot be met answers null, as the plain malloc does:
// the allocation tests check the refusal.
#if defined(__SANITIZE_ADDRESS__)
extern "C" char const* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#if defined(__SANITIZE_THREAD__)
// C linkage keeps the plain global name even inside the namespace, which is how the sanitizer
// runtime finds this hook at startup.
extern "C" char const* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// The results serve as list values to compare and are not dereferenced.
void* V(uintptr_t n) { return reinterpret_cast<void*>(n); }

// Looks at the pooled blocks the public interface hides.
struct ListProbe : CPtrList {
  using CPtrList::CPtrList;
  // Counts the blocks chained to the list, whether or not their nodes are in use.
  int Blocks() const {
    int n = 0;
    for (CPlex* p = m_pBlocks; p != nullptr; p = p->pNext) ++n;
    return n;
  }
  // The end pointers are checked directly because a count of zero would not reveal one that still
  // points to a removed node.
  CNode* Head() const { return m_pNodeHead; }
  CNode* Tail() const { return m_pNodeTail; }
};

// Head-to-tail contents, walked backwards from the tail so the links are checked.
std::vector<void*> Contents(CPtrList& l) {
  std::vector<void*> v;
  // GetPrev returns the value at pos and moves pos towards the head, ending at null. The values
  // arrive last first, so the result is reversed.
  void* pos = l.GetTailPosition();
  while (pos != nullptr) v.push_back(l.GetPrev(pos));
  return std::vector<void*>(v.rbegin(), v.rend());
}

std::vector<void*> Vs(std::initializer_list<uintptr_t> ns) {
  std::vector<void*> v;
  for (uintptr_t n : ns) v.push_back(V(n));
  return v;
}

TEST(CPtrList, AddHeadThenRemoveTailLeavesItEmpty) {
  ListProbe l(10);
  l.AddHead(V(7));
  EXPECT_EQ(l.RemoveTail(), V(7));
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.GetCount(), 0);
  // Removing the sole node through the tail must clear the head pointer as well.
  EXPECT_EQ(l.Head(), nullptr);
  EXPECT_EQ(l.Tail(), nullptr);
  EXPECT_EQ(l.GetTailPosition(), nullptr);
}

TEST(CPtrList, InsertionsLinkWhereAsked) {
  CPtrList l(10);
  void* p2 = l.AddTail(V(2));
  l.AddHead(V(1));
  void* p4 = l.AddTail(V(4));
  l.InsertBefore(p4, V(3));
  l.InsertAfter(p4, V(5));               // new tail
  l.InsertBefore(l.FindIndex(0), V(0));  // new head
  l.InsertAfter(p2, V(25));
  l.InsertBefore(nullptr, V(100));  // null: at the head
  l.InsertAfter(nullptr, V(200));   // null: at the tail
  EXPECT_EQ(Contents(l), Vs({100, 0, 1, 2, 25, 3, 4, 5, 200}));
  EXPECT_EQ(l.GetCount(), 9);
  EXPECT_EQ(l.RemoveHead(), V(100));
  EXPECT_EQ(l.RemoveTail(), V(200));
  // Nodes do not move, so p2 still names the value 2 after the insertions and removals around it.
  // Taking out 2, then 0 at the head and 5 at the tail, leaves 1, 25, 3, 4.
  l.RemoveAt(p2);
  l.RemoveAt(l.FindIndex(0));
  l.RemoveAt(l.GetTailPosition());
  EXPECT_EQ(Contents(l), Vs({1, 25, 3, 4}));
}

TEST(CPtrList, FindAndFindIndex) {
  CPtrList l(10);
  void* a = l.AddTail(V(5));
  l.AddTail(V(6));
  void* c = l.AddTail(V(5));
  EXPECT_EQ(l.Find(V(5)), a);
  // Starting after the given position lets a caller step through equal values by passing back the
  // last hit.
  EXPECT_EQ(l.Find(V(5), a), c);  // skips the node at the position itself
  EXPECT_EQ(l.Find(V(5), c), nullptr);
  EXPECT_EQ(l.Find(V(9)), nullptr);
  EXPECT_EQ(l.FindIndex(0), a);
  EXPECT_EQ(l.FindIndex(2), c);
  EXPECT_EQ(l.FindIndex(3), nullptr);  // index == count
  EXPECT_EQ(l.FindIndex(100), nullptr);
}

TEST(CPtrList, WholeListsKeepTheirOrder) {
  CPtrList a(10), b(10);
  for (uintptr_t i : {1, 2, 3}) a.AddTail(V(i));
  for (uintptr_t i : {7, 8}) b.AddTail(V(i));
  a.AddTail(&b);
  EXPECT_EQ(Contents(a), Vs({1, 2, 3, 7, 8}));
  // The added list goes in front as a whole, giving 7 8 and not the 8 7 that adding its values one
  // at a time to the head would give. It is copied, so b keeps its contents.
  a.AddHead(&b);
  EXPECT_EQ(Contents(a), Vs({7, 8, 1, 2, 3, 7, 8}));
  EXPECT_EQ(Contents(b), Vs({7, 8}));
}

TEST(CPtrList, AddingAListToItselfDoublesIt) {
  // Walking the list while it grows would never end: it is copied once.
  CPtrList l(3);
  for (uintptr_t i : {1, 2, 3, 4}) l.AddTail(V(i));
  // Eight nodes at three to a block need a third block, so the pool has to grow while the list is
  // being copied onto itself.
  l.AddTail(&l);
  EXPECT_EQ(Contents(l), Vs({1, 2, 3, 4, 1, 2, 3, 4}));
  l.AddHead(&l);
  EXPECT_EQ(l.GetCount(), 16);
  EXPECT_EQ(Contents(l), Vs({1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(CPtrList, NodesComeFromBlocksAndAreReused) {
  ListProbe l(10);
  EXPECT_EQ(l.Blocks(), 0);
  std::vector<void*> first;
  // The first value is null, which is valid data. An end is recognised by a null position, not by
  // a null value.
  for (int i = 0; i < 10; ++i) first.push_back(l.AddTail(V(i)));
  EXPECT_EQ(l.Blocks(), 1);
  // A block's nodes are handed out in address order, first element first.
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(static_cast<char*>(first[i]) - static_cast<char*>(first[i - 1]),
              static_cast<std::ptrdiff_t>(sizeof(CPtrList::CNode)));

  while (!l.IsEmpty()) l.RemoveHead();
  EXPECT_EQ(l.Blocks(), 1);  // kept though empty
  // A set ignores order: the same ten nodes must come back, but not necessarily in their first
  // sequence.
  std::set<void*> again;
  for (int i = 0; i < 10; ++i) again.insert(l.AddHead(V(i)));
  EXPECT_EQ(l.Blocks(), 1);
  EXPECT_EQ(again, std::set<void*>(first.begin(), first.end()));
  // The eleventh node finds the block full.
  l.AddHead(V(11));
  EXPECT_EQ(l.Blocks(), 2);

  l.RemoveAll();
  EXPECT_EQ(l.Blocks(), 0);
  EXPECT_EQ(l.GetCount(), 0);
  l.AddTail(V(1));
  EXPECT_EQ(Contents(l), Vs({1}));
}

// Broken preconditions are logged and refused; the list stays intact.
TEST(CPtrList, BrokenPreconditionsAreReportedAndRefused) {
  CPtrList l(10);
  l.AddTail(V(1));
  l.AddTail(V(2));
  CPtrList empty(10);

  LogToStdout const log;
  testing::internal::CaptureStdout();
  EXPECT_EQ(empty.RemoveHead(), nullptr);
  EXPECT_EQ(empty.RemoveTail(), nullptr);
  l.RemoveAt(nullptr);
  EXPECT_EQ(l.FindIndex(-1), nullptr);
  // The cast selects the overload that adds a whole list. Adding a null value instead would be
  // legal and would go unreported.
  l.AddTail(static_cast<CPtrList*>(nullptr));
  l.AddHead(static_cast<CPtrList*>(nullptr));
  void* none = nullptr;
  // GetPrev returns a reference, so a refused call still needs something to refer to. Writing
  // through it must leave the list unchanged.
  void*& ref = l.GetPrev(none);
  ref = V(99);  // writes somewhere harmless
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(Contents(l), Vs({1, 2}));
  EXPECT_EQ(l.GetCount(), 2);
  EXPECT_EQ(empty.GetCount(), 0);
  EXPECT_THAT(out, testing::HasSubstr("Assertion Failed: file CPtrList.cpp, line "));
  size_t n = 0;
  for (size_t p = out.find("Assertion Failed"); p != std::string::npos;
       p = out.find("Assertion Failed", p + 1))
    ++n;
  // One report for each of the seven bad calls: two removals from an empty list, a null position,
  // a negative index, two null lists and a null GetPrev.
  EXPECT_EQ(n, 7u);
}

TEST(CPtrList, BadBlockSizeRefusesInsertionsWithoutCrashing) {
  LogToStdout const log;
  testing::internal::CaptureStdout();
  CPtrList zero(0), negative(-5);
  EXPECT_EQ(zero.AddTail(V(1)), nullptr);
  EXPECT_EQ(negative.AddHead(V(1)), nullptr);
  // A null position normally means append, so this call reaches the node allocation and is refused
  // there, not for its position.
  EXPECT_EQ(zero.InsertAfter(nullptr, V(1)), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(zero.GetCount(), 0);
  EXPECT_EQ(negative.GetCount(), 0);
  EXPECT_TRUE(zero.IsEmpty());
  EXPECT_THAT(out, testing::HasSubstr("Assertion Failed: file CPtrList.cpp"));
}

TEST(CPlex, CreateChainsAndRefusesWhatCannotBeAllocated) {
  CPlex* head = nullptr;
  // Create puts the new block in front and updates head, so the chain runs from newest to oldest.
  CPlex* a = CPlex::Create(head, 4, 8);
  CPlex* b = CPlex::Create(head, 2, 16);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(head, b);
  EXPECT_EQ(b->pNext, a);
  EXPECT_EQ(a->pNext, nullptr);
  EXPECT_EQ(a->nMax, 4u);
  EXPECT_EQ(b->nCur, 0u);
  // The elements begin directly behind the block's header.
  EXPECT_EQ(static_cast<char*>(a->data()), reinterpret_cast<char*>(a) + sizeof(CPlex));

  LogToStdout const log;
  testing::internal::CaptureStdout();
  // Multiplied in 32 bits, these two would wrap round to 1 and a tiny block would look sufficient.
  // The request must fail and leave head unchanged.
  EXPECT_EQ(CPlex::Create(head, 0xFFFFFFFFu, 0xFFFFFFFFu), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::HasSubstr("CPlex::Create(): BOOF!"));
  EXPECT_EQ(head, b);
  // Freeing starts at head because the links lead from newer blocks to older ones; starting at a
  // would not reach b.
  head->FreeDataChain();
}

// Thousands of random operations against std::list.
TEST(CPtrList, MatchesStdListOverRandomOperations) {
  std::mt19937 rng(20240611);
  CPtrList l(10);
  std::list<void*> ref;
  // Gives 0 to n - 1. A zero n would divide by zero, so the cases that pick an index leave first
  // when the list is empty.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto value = [&] { return V(1 + pick(50)); };  // repeats, so Find has choices
  CPtrList other(4);

  for (int step = 0; step < 20000; ++step) {
    // Taken before the operation, so an index picked from it is valid in both lists.
    int const count = static_cast<int>(ref.size());
    switch (pick(13)) {
      case 0: {
        void* v = value();
        l.AddHead(v);
        ref.push_front(v);
        break;
      }
      case 1:
      case 2: {
        void* v = value();
        l.AddTail(v);
        ref.push_back(v);
        break;
      }
      case 3:
      case 4: {
        if (count == 0) break;
        int i = pick(count);
        void* v = value();
        l.InsertBefore(l.FindIndex(i), v);
        ref.insert(std::next(ref.begin(), i), v);
        break;
      }
      case 5: {
        if (count == 0) break;
        int i = pick(count);
        void* v = value();
        l.InsertAfter(l.FindIndex(i), v);
        // std::list inserts before an iterator, so inserting after index i means i + 1. For the
        // last element that is end(), which is allowed.
        ref.insert(std::next(ref.begin(), i + 1), v);
        break;
      }
      case 6:
        if (count) {
          ASSERT_EQ(l.RemoveHead(), ref.front());
          ref.pop_front();
        }
        break;
      case 7:
        if (count) {
          ASSERT_EQ(l.RemoveTail(), ref.back());
          ref.pop_back();
        }
        break;
      case 8:
      case 9: {
        if (count == 0) break;
        int i = pick(count);
        l.RemoveAt(l.FindIndex(i));
        ref.erase(std::next(ref.begin(), i));
        break;
      }
      case 10: {
        void* v = value();
        void* pos = l.Find(v);
        auto it = std::find(ref.begin(), ref.end(), v);
        ASSERT_EQ(pos == nullptr, it == ref.end());
        if (pos != nullptr) {
          // GetPrev moves its argument, so it works on a copy and pos stays usable for the next
          // search.
          void* p = pos;
          ASSERT_EQ(l.GetPrev(p), v);
          void* next = l.Find(v, pos);
          // Starts one past the first hit, to match Find, which skips the node it is given.
          auto it2 = std::find(std::next(it), ref.end(), v);
          ASSERT_EQ(next == nullptr, it2 == ref.end());
        }
        break;
      }
      case 11: {
        if (pick(2)) {
          // This list only ever grows, so the copies added from it get longer. The 2000 limit
          // below keeps the main list from growing without bound.
          other.AddTail(value());
        } else if (ref.size() < 2000) {
          std::vector<void*> o = Contents(other);
          if (pick(2)) {
            l.AddTail(&other);
            ref.insert(ref.end(), o.begin(), o.end());
          } else {
            l.AddHead(&other);
            ref.insert(ref.begin(), o.begin(), o.end());
          }
        }
        break;
      }
      case 12:
        // Reached in about one step in 2600, so the list usually has time to fill between clears.
        if (pick(200) == 0) {
          l.RemoveAll();
          ref.clear();
        }
        break;
    }
    ASSERT_EQ(l.GetCount(), static_cast<int>(ref.size())) << "step " << step;
    ASSERT_EQ(l.IsEmpty(), ref.empty());
    // A full comparison walks the whole list, so it runs at intervals. Lists shorter than four are
    // compared each time, because there one change can touch both ends.
    if (step % 97 == 0 || ref.size() < 4) {
      std::vector<void*> expect(ref.begin(), ref.end());
      ASSERT_EQ(Contents(l), expect) << "step " << step;
    }
  }
  std::vector<void*> expect(ref.begin(), ref.end());
  EXPECT_EQ(Contents(l), expect);
}

}  // namespace

}  // namespace c_ptr_list_test
