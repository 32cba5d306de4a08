/*
 * Tests a doubly linked list whose nodes carry their own links, together with its iterator and its
 * sort. Contents are read both ways through Forward and Backward, because a broken back link would
 * not show in a forward walk. Ownership follows one rule throughout: the list deletes the nodes
 * still linked into it, while a node taken out belongs to the test. The long random test applies
 * the same operations to a std::list and compares sequence numbers, which tell apart nodes with
 * equal keys.
 */
#include <gtest/gtest.h>

#include <list>
#include <random>
#include <vector>

#include "CDList.h"

namespace {

// A node that records its own destruction, so ownership can be checked.
struct Item : CDListNode {
  Item(int k, int s = 0, std::vector<int>* log = nullptr) : key(k), seq(s), deleted(log) {}
  ~Item() override {
    // The key is logged rather than the pointer, so the entry stays meaningful once the node is
    // gone. A null log turns recording off; otherwise the vector must outlive the node.
    if (deleted) deleted->push_back(key);
  }
  int key;
  int seq;
  std::vector<int>* deleted;
};

std::vector<int> Forward(CDList<Item> const& l) {
  std::vector<int> out;
  CDListIterator<Item> it(l);
  // The iterator starts at the head, and node() gives null once it stands on the tail sentinel,
  // which ends the loop.
  while (Item* n = it.node()) {
    out.push_back(n->key);
    ++it;
  }
  return out;
}

std::vector<int> Backward(CDList<Item> const& l) {
  std::vector<int> out;
  CDListIterator<Item> it(l);
  it.restartTail();
  while (Item* n = it.node()) {
    out.push_back(n->key);
    --it;
  }
  return out;
}

// A negative result puts a before b. The subtraction relies on small keys; values far apart, such
// as INT_MIN and 1, would overflow.
int CompareKey(Item* a, Item* b) { return a->key - b->key; }

// Shared by the whole program run, so a test must reset it before counting.
int compareCalls = 0;
int CountingCompare(Item* a, Item* b) {
  compareCalls++;
  return a->key - b->key;
}

}  // namespace

TEST(CDList, EmptyListQueriesGiveNullAndKeepCountZero) {
  CDList<Item> l;
  EXPECT_TRUE(l.isEmpty());
  EXPECT_EQ(l.peekHead(), nullptr);
  EXPECT_EQ(l.peekTail(), nullptr);
  EXPECT_EQ(l.removeFromHead(), nullptr);
  EXPECT_EQ(l.removeFromTail(), nullptr);
  EXPECT_EQ(l.numberOfItems(), 0);

  CDListIterator<Item> it(l);
  EXPECT_FALSE(static_cast<int>(it));
  EXPECT_EQ(it.node(), nullptr);
  EXPECT_EQ(++it, nullptr);  // on the tail sentinel: stays there
  EXPECT_EQ(++it, nullptr);
  it.restartTail();  // head sentinel when empty
  EXPECT_EQ(--it, nullptr);
  EXPECT_EQ(--it, nullptr);
  EXPECT_EQ(it++, nullptr);
  EXPECT_EQ(l.numberOfItems(), 0);
}

// Each case builds a list with a sequence of operations and checks the order
// both ways and the count.
TEST(CDList, AddAndRemoveOperationsTable) {
  // The build step is a plain function pointer, so its lambdas can capture nothing. Nodes they
  // unlink go into removed for the loop below to delete.
  struct Case {
    const char* what;
    void (*build)(CDList<Item>&, std::vector<Item*>& removed);
    std::vector<int> expect;
  };
  const Case cases[] = {
      {"addToTail keeps order",
       [](CDList<Item>& l, std::vector<Item*>&) {
         for (int i = 1; i <= 3; i++) l.addToTail(new Item(i));
       },
       {1, 2, 3}},
      {"addToHead reverses",
       [](CDList<Item>& l, std::vector<Item*>&) {
         for (int i = 1; i <= 3; i++) l.addToHead(new Item(i));
       },
       {3, 2, 1}},
      {"addAfter and addBefore in the middle",
       [](CDList<Item>& l, std::vector<Item*>&) {
         Item* a = new Item(1);
         Item* c = new Item(3);
         l.addToTail(a);
         l.addToTail(c);
         // The chain grows from 1 3 to 1 2 3, then 0 1 2 3. The final 4 goes in before the
         // sentinel behind c, which amounts to appending.
         l.addAfter(new Item(2), a);
         l.addBefore(new Item(0), a);
         l.addBefore(new Item(4), c->next);  // before the tail sentinel
       },
       {0, 1, 2, 3, 4}},
      {"remove the middle, head and tail",
       [](CDList<Item>& l, std::vector<Item*>& removed) {
         Item* n[5];
         for (int i = 0; i < 5; i++) l.addToTail(n[i] = new Item(i));
         removed.push_back(l.remove(n[2]));
         removed.push_back(l.removeFromHead());
         removed.push_back(l.removeFromTail());
       },
       {1, 3}},
      {"removeNext of the last node gives null",
       [](CDList<Item>& l, std::vector<Item*>& removed) {
         Item* a = new Item(1);
         Item* b = new Item(2);
         l.addToTail(a);
         l.addToTail(b);
         // What follows b is the tail sentinel, which must stay in place, so the answer is null.
         // Calling with a then takes out b.
         EXPECT_EQ(l.removeNext(b), nullptr);
         removed.push_back(static_cast<Item*>(l.removeNext(a)));
       },
       {1}},
      {"drain to empty then refill",
       [](CDList<Item>& l, std::vector<Item*>& removed) {
         l.addToTail(new Item(7));
         removed.push_back(l.removeFromTail());
         EXPECT_TRUE(l.isEmpty());
         l.addToHead(new Item(8));
       },
       {8}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    CDList<Item> l;
    std::vector<Item*> removed;
    c.build(l, removed);
    EXPECT_EQ(Forward(l), c.expect);
    std::vector<int> rev(c.expect.rbegin(), c.expect.rend());
    EXPECT_EQ(Backward(l), rev);
    EXPECT_EQ(l.numberOfItems(), static_cast<int32_t>(c.expect.size()));
    if (!c.expect.empty()) {
      EXPECT_EQ(l.peekHead()->key, c.expect.front());
      EXPECT_EQ(l.peekTail()->key, c.expect.back());
      // Stepping off either end gives null, so callers do not get to see the sentinels.
      EXPECT_EQ(l.prev(l.peekHead()), nullptr);
      EXPECT_EQ(l.next(l.peekTail()), nullptr);
    }
    // The list no longer owns these nodes. It deletes the others itself when it goes out of scope,
    // so no node is deleted twice.
    for (Item* r : removed) delete r;
  }
}

TEST(CDList, RemovedNodeKeepsLinksSoIteratorCanAdvance) {
  CDList<Item> l;
  Item* n[4];
  for (int i = 0; i < 4; i++) l.addToTail(n[i] = new Item(i));

  // Remove every odd key while walking: remove the current node, then advance.
  std::vector<Item*> removed;
  CDListIterator<Item> it(l);
  while (Item* cur = it.node()) {
    // Unlinking leaves the node's own next pointer alone, so the iterator can still step from the
    // removed 1 to 2. This works because the node is deleted after the walk, not during it.
    if (cur->key % 2) removed.push_back(l.remove(cur));
    ++it;
  }
  EXPECT_EQ(Forward(l), (std::vector<int>{0, 2}));
  EXPECT_EQ(n[1]->next, n[2]);
  EXPECT_EQ(n[1]->prev, n[0]);
  for (Item* r : removed) delete r;
}

TEST(CDList, ListDeletesOnlyNodesStillLinked) {
  std::vector<int> deleted;
  // Declared outside the block so that the unlinked node can outlive the list it came from.
  Item* kept;
  {
    CDList<Item> l;
    for (int i = 1; i <= 4; i++) l.addToTail(new Item(i, 0, &deleted));
    kept = l.removeFromHead();
    l.empty();
    EXPECT_EQ(deleted, (std::vector<int>{2, 3, 4}));  // first to last
    EXPECT_TRUE(l.isEmpty());
    EXPECT_EQ(l.peekTail(), nullptr);
    l.addToTail(new Item(5, 0, &deleted));
  }
  // The destructor deleted node 5, added after empty(). Key 1 is absent because its node was
  // unlinked before that and is still alive.
  EXPECT_EQ(deleted, (std::vector<int>{2, 3, 4, 5}));
  delete kept;
  EXPECT_EQ(deleted.back(), 1);
}

TEST(CDList, IteratorPostfixAndAssignment) {
  CDList<Item> l;
  for (int i = 1; i <= 3; i++) l.addToTail(new Item(i));
  CDListIterator<Item> it;
  it = l;
  // Postfix increment answers with the node it stood on and then moves, so the next read sees 2.
  EXPECT_EQ(it++->key, 1);
  EXPECT_EQ(it.node()->key, 2);
  CDListIterator<Item> copy;
  copy = it;
  EXPECT_EQ((++copy)->key, 3);
  EXPECT_EQ(it.node()->key, 2);  // the copy moved alone
  EXPECT_EQ(copy++->key, 3);
  EXPECT_FALSE(static_cast<int>(copy));
  EXPECT_EQ(copy++, nullptr);  // on the tail sentinel
  // An iterator that ran past the end is not lost: one step back from the tail sentinel lands on
  // the last node.
  EXPECT_EQ((--copy), l.peekTail());
  it.restart();
  EXPECT_EQ(it.node(), l.peekHead());
  EXPECT_EQ(it--->key, 1);
  EXPECT_EQ(it.node(), nullptr);  // head sentinel
}

TEST(CDList, SortOfEmptyAndSingleListCallsNoComparison) {
  CDList<Item> l;
  compareCalls = 0;
  l.sort(CountingCompare);
  EXPECT_EQ(compareCalls, 0);
  l.addToTail(new Item(5));
  l.sort(CountingCompare);
  EXPECT_EQ(compareCalls, 0);
  EXPECT_EQ(Forward(l), (std::vector<int>{5}));
  EXPECT_EQ(Backward(l), (std::vector<int>{5}));
}

TEST(CDList, SortIsStableAndFirstArgumentIsTheEarlierNode) {
  CDList<Item> l;
  const int keys[] = {3, 1, 2, 1, 3, 2, 1};
  int seq = 0;
  // The sequence number records the insertion order, which makes nodes with equal keys
  // distinguishable after the sort.
  for (int k : keys) l.addToTail(new Item(k, seq++));
  l.sort([](Item* a, Item* b) {
    // Equal keys must arrive in their list order: a stood earlier.
    if (a->key == b->key) {
      // Stability depends on this: a result of 0 keeps the first argument in front, which is right
      // only if that node already stood earlier.
      EXPECT_LT(a->seq, b->seq);
    }
    return a->key - b->key;
  });
  std::vector<std::pair<int, int>> got;
  CDListIterator<Item> it(l);
  while (Item* n = it++) got.push_back({n->key, n->seq});
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{
                     {1, 1}, {1, 3}, {1, 6}, {2, 2}, {2, 5}, {3, 0}, {3, 4}}));
  EXPECT_EQ(l.numberOfItems(), 7);
}

// Random operations on CDList and std::list side by side, with sorts of
// random lengths (covering odd and power-of-two run splits).
TEST(CDList, RandomOperationsMatchStdList) {
  // A fixed seed gives the same sequence of operations on each run, so a failure can be
  // reproduced.
  std::mt19937 rng(12345);
  CDList<Item> l;
  std::list<std::pair<int, int>> ref;  // key, seq
  std::vector<Item*> removed;
  int seq = 0;
  for (int step = 0; step < 20000; step++) {
    int op = rng() % 10;
    int key = rng() % 50;
    switch (op) {
      case 0:
      case 1:
        l.addToTail(new Item(key, seq));
        // The number advances here, after both containers have received the same value.
        ref.push_back({key, seq++});
        break;
      case 2:
        l.addToHead(new Item(key, seq));
        ref.push_front({key, seq++});
        break;
      case 3:
      case 4: {  // insert or remove at a random position
        if (ref.empty()) break;
        size_t pos = rng() % ref.size();
        CDListIterator<Item> it(l);
        for (size_t i = 0; i < pos; i++) ++it;
        auto rit = std::next(ref.begin(), pos);
        // Both positions must name the same element before either container changes; otherwise the
        // edit below would make them diverge without a clear cause.
        ASSERT_EQ(it.node()->seq, rit->second);
        if (op == 3) {
          l.addBefore(new Item(key, seq), it.node());
          ref.insert(rit, {key, seq++});
        } else {
          removed.push_back(l.remove(it.node()));
          ref.erase(rit);
        }
        break;
      }
      case 5:
      case 6: {  // remove from the head or the tail
        bool const head = op == 5;
        Item* n = head ? l.removeFromHead() : l.removeFromTail();
        // On an empty list both removals give null. Leaving the case here also avoids front() and
        // back(), which are undefined on an empty std::list.
        if (ref.empty()) {
          ASSERT_EQ(n, nullptr);
          break;
        }
        ASSERT_EQ(n->seq, head ? ref.front().second : ref.back().second);
        if (head)
          ref.pop_front();
        else
          ref.pop_back();
        delete n;
        break;
      }
      default:
        // Operations 7 to 9 do nothing unless the step is a multiple of 97, so the list has time
        // to become disordered between sorts.
        if (step % 97 == 0) {
          l.sort(CompareKey);
          ref.sort([](auto const& a, auto const& b) { return a.first < b.first; });  // stable
        }
        break;
    }
    ASSERT_EQ(l.numberOfItems(), static_cast<int32_t>(ref.size()));
  }
  l.sort(CompareKey);
  ref.sort([](auto const& a, auto const& b) { return a.first < b.first; });

  // Sequence numbers are compared because equal keys would hide a sort that swapped their nodes.
  std::vector<int> fwdSeq, refSeq;
  CDListIterator<Item> it(l);
  while (Item* n = it++) fwdSeq.push_back(n->seq);
  for (auto const& p : ref) refSeq.push_back(p.second);
  EXPECT_EQ(fwdSeq, refSeq);
  std::vector<int> back;
  it.restartTail();
  while (Item* n = it--) back.push_back(n->seq);
  EXPECT_EQ(back, std::vector<int>(refSeq.rbegin(), refSeq.rend()));
  for (Item* r : removed) delete r;
}

TEST(CDList, UntypedListSortsThroughBaseComparison) {
  CGenDList l;
  for (int k : {4, 2, 9, 1}) l.addToTail(new Item(k));
  // The untyped list passes base pointers, so the comparison casts down itself. That is valid
  // because each node added here is an Item.
  l.sort([](CDListNode* a, CDListNode* b) {
    return static_cast<Item*>(a)->key - static_cast<Item*>(b)->key;
  });
  std::vector<int> got;
  for (CDListNode* n = l.peekHead(); n; n = l.next(n)) got.push_back(static_cast<Item*>(n)->key);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 4, 9}));
  // The order is 1, 2, 4, 9, so the node before the tail is 4. This checks that the sort rebuilt
  // the back links too.
  EXPECT_EQ(static_cast<Item*>(l.prev(l.peekTail()))->key, 4);
}
