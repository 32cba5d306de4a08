/*
 * Checks three kinds of list: one whose nodes carry their own links, a FIFO list that holds
 * pointers to plain items, and a ranked list that places each new item by a comparison. The FIFO
 * list keeps a cursor at the item last reached, which GetNext and GetPrev use and Put and Remove
 * must keep valid. Removing or taking an item hands it back to the caller, while whatever is still
 * listed is deleted with the list. The last test runs random operations beside standard
 * containers.
 */
#include "file/ra2424/TwLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <random>
#include <vector>

namespace tw_lists_test {

namespace {

// Shared by Item and Node, and also raised by items on the stack, so each test that checks it
// resets it at the start.
int gDeleted = 0;

struct Item {
  explicit Item(int v) : value(v) {}
  virtual ~Item() { ++gDeleted; }
  int value;
};

// The links are part of the node, so it can be on only one such list at a time, unlike an Item,
// which a FIFO list can hold twice.
struct Node : TwDoublyLinkedListNode {
  explicit Node(int v) : value(v) {}
  ~Node() override { ++gDeleted; }
  int value;
};

std::vector<int> Values(TwDoublyLinkedList& l) {
  std::vector<int> out;
  for (auto* n = l.Head(); n; n = n->GetNext()) out.push_back(static_cast<Node*>(n)->value);
  return out;
}

// Items have no links of their own, so each step asks the list, which moves its cursor along.
std::vector<int> Values(TwFIFOList<Item>& l) {
  std::vector<int> out;
  for (Item* i = l.Head(); i; i = l.GetNext(i)) out.push_back(i->value);
  return out;
}

unsigned char HasValue(TwDoublyLinkedListNode* n, long v) {
  return static_cast<Node*>(n)->value == v;
}

// The list travels in the data argument because the callback gets only the node. It must unlink
// before deleting, and returns 0 so the walk goes on. This works only because the walk has its
// next node in hand before the call.
unsigned char DeleteEven(TwDoublyLinkedListNode* n, long data) {
  auto* list = reinterpret_cast<TwDoublyLinkedList*>(data);
  if (static_cast<Node*>(n)->value % 2 == 0) {
    list->Remove(n);
    delete n;
  }
  return 0;
}

TEST(TwDoublyLinkedList, LinksUnlinksAndOwnsWhatIsLeft) {
  gDeleted = 0;
  {
    TwDoublyLinkedList l;
    Node* a = new Node(1);
    Node* b = new Node(2);
    Node* c = new Node(3);
    Node* d = new Node(4);
    l.PutTail(b);
    l.PutHead(a);
    l.PutTail(d);
    // Builds the order step by step: 2, then 1 2, then 1 2 4, and 3 goes in before 4.
    l.InsertBefore(d, c);
    EXPECT_EQ(Values(l), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(l.Size(), 4);
    EXPECT_EQ(l[0], a);
    EXPECT_EQ(l[3], d);
    EXPECT_EQ(l[l.Size()], nullptr);
    EXPECT_TRUE(l.IsMember(c));

    Node* e = new Node(5);
    l.InsertAfter(d, e);  // after the tail: becomes the tail
    EXPECT_EQ(l.Tail(), e);
    Node* z = new Node(0);
    l.InsertBefore(a, z);  // before the head: becomes the head
    EXPECT_EQ(l.Head(), z);

    l.Remove(c);
    EXPECT_EQ(c->GetNext(), nullptr);
    EXPECT_EQ(c->GetPrev(), nullptr);
    EXPECT_FALSE(l.IsMember(c));
    // GetHead and GetTail take the node off the list, whereas Head and Tail only look at it.
    EXPECT_EQ(l.GetHead(), z);
    EXPECT_EQ(l.GetTail(), e);
    EXPECT_EQ(z->GetNext(), nullptr);
    EXPECT_EQ(Values(l), (std::vector<int>{1, 2, 4}));

    EXPECT_EQ(l.Traverse(HasValue, 2), b);
    EXPECT_EQ(l.TReverse(HasValue, 7), nullptr);
    // GetNode finds like Traverse but also unlinks what it finds, so the node with value 4 is gone
    // from the list afterwards.
    EXPECT_EQ(l.GetNode(HasValue, 4), d);
    EXPECT_EQ(Values(l), (std::vector<int>{1, 2}));
    EXPECT_EQ(gDeleted, 0);
    delete c;
    delete z;
    delete e;
    delete d;
    // The four nodes deleted above were already off the list. Starting again from zero leaves just
    // the two that the list deletes at the end of the block.
    gDeleted = 0;
  }
  EXPECT_EQ(gDeleted, 2);  // a and b went with the list
}

TEST(TwDoublyLinkedList, TraversalCallbackMayDeleteItsNode) {
  TwDoublyLinkedList l;
  for (int i = 1; i <= 6; ++i) l.PutTail(new Node(i));
  EXPECT_EQ(l.Traverse(DeleteEven, reinterpret_cast<long>(&l)), nullptr);
  EXPECT_EQ(Values(l), (std::vector<int>{1, 3, 5}));
  // The backward walk finds only odd values, so nothing is deleted; it returns null because the
  // callback never asks to stop.
  EXPECT_EQ(l.TReverse(DeleteEven, reinterpret_cast<long>(&l)), nullptr);
  EXPECT_EQ(l.Size(), 3);
  TwDoublyLinkedListNode* first = l.GetHead();  // taken off the list: ours
  EXPECT_EQ(first->GetNext(), nullptr);
  delete first;
}

TEST(TwDoublyLinkedList, CopiedNodeKeepsTheLinks) {
  TwDoublyLinkedList l;
  Node* a = new Node(1);
  Node* b = new Node(2);
  l.PutTail(a);
  l.PutTail(b);
  TwDoublyLinkedListNode copy(*a);
  EXPECT_EQ(copy.GetNext(), b);
}

TEST(TwFIFOList, WalksRemovesAndOwnsItsItems) {
  gDeleted = 0;
  auto* l = new TwFIFOList<Item>;
  Item* a = new Item(1);
  Item* b = new Item(2);
  Item* c = new Item(3);
  l->PutTail(a);
  l->PutTail(b);
  l->Put(c);
  EXPECT_EQ(l->Head(), a);
  EXPECT_EQ(l->GetNext(a), b);
  EXPECT_EQ(l->GetNext(b), c);
  EXPECT_EQ(l->GetNext(c), nullptr);
  EXPECT_EQ(l->Tail(), c);
  EXPECT_EQ(l->GetPrev(c), b);
  EXPECT_EQ(l->GetPrev(a), nullptr);
  Item stranger(9);
  EXPECT_EQ(l->GetNext(&stranger), nullptr);
  EXPECT_EQ(l->GetNext(nullptr), nullptr);
  // Removing an item that isn't listed must change nothing. The item is on the stack, so the list
  // must not delete it either.
  l->Remove(&stranger);
  EXPECT_EQ(l->Size(), 3);

  l->Remove(b);
  EXPECT_EQ(Values(*l), (std::vector<int>{1, 3}));
  EXPECT_EQ(l->Size(), 2);
  // a is now the caller's, which is why Truncate destroys c alone.
  EXPECT_EQ(l->GetHead(), a);
  EXPECT_EQ(gDeleted, 0);
  l->Truncate();
  EXPECT_EQ(gDeleted, 1);  // c
  EXPECT_EQ(l->Size(), 0);
  EXPECT_EQ(l->Head(), nullptr);
  EXPECT_EQ(l->GetHead(), nullptr);

  // Both items were taken off earlier and are alive, so they can be listed again. Deleting the
  // list destroys them, and the count goes from 1 to 3.
  l->PutTail(a);
  l->PutTail(b);
  delete l;
  EXPECT_EQ(gDeleted, 3);
  gDeleted = 0;
}

TEST(TwFIFOList, SameItemTwiceAndCursorAfterRemoval) {
  TwFIFOList<Item> l;
  Item* a = new Item(1);
  Item* b = new Item(2);
  l.PutTail(a);
  l.PutTail(b);
  l.PutTail(a);
  EXPECT_EQ(l.Size(), 3);
  EXPECT_EQ(l.GetNext(b), a);  // from the cursor's neighbour
  // The order is a b a with the cursor on the last one. Removing that entry leaves a b; removing
  // the first a instead would leave b a and fail the Tail check.
  l.Remove(a);                 // the cursor's node (the second a) goes
  EXPECT_EQ(l.Size(), 2);
  EXPECT_EQ(l.Tail(), b);
  // Both items must be off the list before the deletes below, or the list would delete them a
  // second time.
  EXPECT_EQ(l.GetHead(), a);
  EXPECT_EQ(l.GetHead(), b);
  delete a;
  delete b;
}

TEST(StringList, FreesItsStringsAsArrays) {
  // Run under the sanitizers/valgrind this catches a scalar delete of an array;
  // here it checks the list takes and empties them.
  StringList l;
  char* s = new char[6];
  std::snprintf(s, 6, "hello");
  l.PutTail(s);
  l.PutTail(new char[1]);
  EXPECT_EQ(l.Size(), 2);
  EXPECT_STREQ(l.Head(), "hello");
  l.Truncate();
  EXPECT_EQ(l.Size(), 0);
}

// Rank answers whether the existing item stays ahead of the newcomer. With orEqual set, a newcomer
// goes behind its equals; without it, in front of them.
struct Ranked : TwRankedList<Item> {
  explicit Ranked(bool orEqual) : orEqual(orEqual) {}
  bool Rank(Item* existing, Item* newcomer) override {
    return orEqual ? existing->value <= newcomer->value : existing->value < newcomer->value;
  }
  bool orEqual;
};

TEST(TwRankedList, TieBreakFollowsRank) {
  for (bool orEqual : {false, true}) {
    Ranked l(orEqual);
    Item* three = new Item(3);
    Item* one = new Item(1);
    Item* twoA = new Item(2);
    Item* twoB = new Item(2);
    for (Item* i : {three, one, twoA, twoB}) l.Put(i);
    std::vector<Item*> got;
    for (Item* i = l.Head(); i; i = l.GetNext(i)) got.push_back(i);
    std::vector<Item*> want = orEqual ? std::vector<Item*>{one, twoA, twoB, three}
                                      : std::vector<Item*>{one, twoB, twoA, three};
    EXPECT_EQ(got, want) << "orEqual=" << orEqual;
    // PutTail doesn't consult Rank, so 0 ends up behind 3 and the list is no longer sorted.
    l.PutTail(new Item(0));  // unranked append
    EXPECT_EQ(l.Tail()->value, 0);
  }
}

TEST(TwRankedList, PutMovesTheCursorToTheNewItem) {
  Ranked l(true);
  l.Put(new Item(5));
  Item* mid = new Item(3);
  l.Put(new Item(1));
  l.Put(mid);
  EXPECT_EQ(l.GetNext(mid)->value, 5);
  EXPECT_EQ(l.GetPrev(mid)->value, 1);
}

// One randomized run against the standard containers: a FIFO list against
// std::list, and a ranked list against a vector kept sorted with
// upper_bound (stable among equals), under a random mix of operations.
TEST(TwLists, RandomizedAgainstStandardContainers) {
  // A fixed seed repeats the same steps on each run, so a failure can be reproduced.
  std::mt19937 rng(2424);
  constexpr int kItems = 64;
  std::vector<Item*> pool;
  for (int i = 0; i < kItems; ++i) pool.push_back(new Item(static_cast<int>(rng() % 16)));
  // Keeps an item from being listed twice. The FIFO list removes one entry at a time, but
  // std::list::remove drops all equal ones, and the two would drift apart.
  std::vector<bool> listed(kItems, false);
  auto index = [&](Item* p) { return std::find(pool.begin(), pool.end(), p) - pool.begin(); };

  TwFIFOList<Item> fifo;
  std::list<Item*> fifoRef;
  Ranked ranked(true);
  std::vector<Item*> rankedRef;

  for (int step = 0; step < 20000; ++step) {
    int k = static_cast<int>(rng() % kItems);
    Item* item = pool[k];
    switch (rng() % 6) {
      case 0:
      case 1:
        if (!listed[k]) {
          fifo.PutTail(item);
          fifoRef.push_back(item);
          listed[k] = true;
        }
        break;
      case 2:
        fifo.Remove(item);  // also for items not listed
        fifoRef.remove(item);
        listed[k] = false;
        break;
      case 3: {
        Item* got = fifo.GetHead();
        ASSERT_EQ(got, fifoRef.empty() ? nullptr : fifoRef.front());
        if (got) {
          fifoRef.pop_front();
          listed[index(got)] = false;
        }
        break;
      }
      case 4: {
        std::vector<Item*> fwd, back;
        // The size limit ends a walk that goes round in circles. It can collect one item too many,
        // and the comparison then fails rather than the loop running forever.
        for (Item* i = fifo.Head(); i && fwd.size() <= fifoRef.size(); i = fifo.GetNext(i))
          fwd.push_back(i);
        for (Item* i = fifo.Tail(); i && back.size() <= fifoRef.size(); i = fifo.GetPrev(i))
          back.push_back(i);
        ASSERT_EQ(fwd, std::vector<Item*>(fifoRef.begin(), fifoRef.end()));
        ASSERT_EQ(back, std::vector<Item*>(fifoRef.rbegin(), fifoRef.rend()));
        // Step into the middle, then walk on from there.
        if (!fwd.empty()) {
          size_t mid = fwd.size() / 2;
          // The backward walk has left the cursor at the other end, so this checks that GetNext
          // can find an item away from the cursor.
          ASSERT_EQ(fifo.GetNext(fwd[mid]), mid + 1 < fwd.size() ? fwd[mid + 1] : nullptr);
        }
        break;
      }
      case 5: {
        Item* r = new Item(static_cast<int>(rng() % 16));
        ranked.Put(r);
        // upper_bound gives the place after all equal values, which matches a Ranked built with
        // orEqual set.
        auto pos = std::upper_bound(rankedRef.begin(), rankedRef.end(), r,
                                    [](Item* a, Item* b) { return a->value < b->value; });
        rankedRef.insert(pos, r);
        break;
      }
    }
    ASSERT_EQ(fifo.Size(), static_cast<int32_t>(fifoRef.size()));
  }
  std::vector<Item*> got;
  for (Item* i = ranked.Head(); i; i = ranked.GetNext(i)) got.push_back(i);
  EXPECT_EQ(got, rankedRef);
  // Empties the list without deleting anything, as the pool owns the items. Any left on the list
  // would be deleted twice, by the loop below and by the list's destructor. The ranked items are
  // in no pool and go with their list.
  while (fifo.GetHead()) {
  }
  for (Item* i : pool) delete i;
}

}  // namespace

}  // namespace tw_lists_test
