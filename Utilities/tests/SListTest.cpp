#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SList.h"

namespace {

template <class T>
std::vector<T> Items(SList<T> const& list) {
  std::vector<T> v;
  for (long i = 0; i < list.CountItems(); ++i) v.push_back(list.GetItem(i));
  return v;
}

// Node sizes, found through the public node look-up.
template <class T>
std::vector<int> Nodes(SList<T> const& list) {
  std::vector<int> sizes;
  for (long pos = 0; pos < list.CountItems();) {
    long first = -1;
    auto* node = list.FindNode(pos, &first);
    EXPECT_EQ(first, pos);
    sizes.push_back(node->count);
    pos = first + node->count;
  }
  return sizes;
}

template <class F>
void ExpectBounds(F f, double value) {
  try {
    f();
    ADD_FAILURE() << "no RTXBoundsException";
  } catch (RTXBoundsException const& e) {
    EXPECT_EQ(e.code, -1);
    EXPECT_EQ(e.value, value);
  }
}

SList<int>* Filled(int n, long capacity = 10) {
  auto* l = new SList<int>(capacity);
  for (int i = 0; i < n; ++i) EXPECT_EQ(l->AddTail(i), i);
  return l;
}

}  // namespace

TEST(SList, AppendFillsTheLastNodeFirst) {
  std::unique_ptr<SList<int>> l(Filled(25));
  EXPECT_EQ(l->CountItems(), 25);
  EXPECT_EQ(Nodes(*l), (std::vector<int>{10, 10, 5}));
  EXPECT_EQ(l->GetItem(24), 24);
  EXPECT_EQ(l->GetItem(10), 10);
  ExpectBounds([&] { l->GetItem(25); }, 25);
  ExpectBounds([&] { l->GetItem(-1); }, -1);
  ExpectBounds([&] { l->FindNode(25, nullptr); }, 25);
  l->MakeEmpty();
  EXPECT_EQ(l->CountItems(), 0);
  EXPECT_EQ(l->AddTail(7), 0);
  EXPECT_EQ(Nodes(*l), std::vector<int>{1});
}

TEST(SList, RemovalClosesGapsAndMergesNodes) {
  {
    SList<char> l(10);
    for (char c : std::string("abcde")) l.AddTail(c);
    EXPECT_EQ(l.RemoveSomeItems(1, 3), 'b');
    EXPECT_EQ(Items(l), (std::vector<char>{'a', 'e'}));
  }
  {
    // Two full nodes; 8 items from position 2: the first node refills to 10.
    std::unique_ptr<SList<int>> l(Filled(20));
    EXPECT_EQ(l->RemoveSomeItems(2, 8), 2);
    EXPECT_EQ(l->CountItems(), 12);
    EXPECT_EQ(Nodes(*l), (std::vector<int>{10, 2}));
    EXPECT_EQ(Items(*l), (std::vector<int>{0, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  }
  {
    // More than is left: removes to the end, returns the item at the position.
    std::unique_ptr<SList<int>> l(Filled(25));
    EXPECT_EQ(l->RemoveSomeItems(13, 100), 13);
    EXPECT_EQ(l->CountItems(), 13);
    EXPECT_EQ(Nodes(*l), (std::vector<int>{10, 3}));
    EXPECT_EQ(l->AddTail(99), 13);  // the tail moved back correctly
    EXPECT_EQ(l->GetItem(13), 99);
    // Everything: the list is empty and usable.
    EXPECT_EQ(l->RemoveSomeItems(0, 14), 0);
    EXPECT_EQ(l->CountItems(), 0);
    l->AddHead(5);
    EXPECT_EQ(Items(*l), std::vector<int>{5});
  }
  {
    std::unique_ptr<SList<int>> l(Filled(3));
    ExpectBounds([&] { l->RemoveSomeItems(3, 1); }, 3);
    ExpectBounds([&] { l->RemoveItem(-2); }, -2);
    EXPECT_EQ(Items(*l), (std::vector<int>{0, 1, 2}));
    l->RemoveItems(1, 1);
    EXPECT_EQ(Items(*l), (std::vector<int>{0, 2}));
  }
}

TEST(SList, InsertionAtEveryPlace) {
  std::unique_ptr<SList<int>> l(Filled(10));
  l->InsertItem(100, 10);  // at the count: appends
  EXPECT_EQ(l->GetItem(10), 100);
  ExpectBounds([&] { l->InsertItem(1, 12); }, 12);
  ExpectBounds([&] { l->InsertItem(1, -1); }, -1);
  EXPECT_EQ(l->CountItems(), 11);
  // Into the full first node: its tail spills into the next node, which has room.
  l->InsertItem(50, 5);
  EXPECT_EQ(Nodes(*l), (std::vector<int>{6, 6}));
  EXPECT_EQ(Items(*l), (std::vector<int>{0, 1, 2, 3, 4, 50, 5, 6, 7, 8, 9, 100}));
  // Into a full node without a neighbour with room: a new node takes the rest.
  std::unique_ptr<SList<int>> m(Filled(20));
  m->InsertItem(-3, 3);
  EXPECT_EQ(Nodes(*m), (std::vector<int>{4, 7, 10}));
  m->AddHead(-1);
  EXPECT_EQ(m->GetItem(0), -1);
  EXPECT_EQ(m->GetItem(4), -3);
  EXPECT_EQ(m->CountItems(), 22);
  // Directly behind a full node.
  std::unique_ptr<SList<int>> n(Filled(10));
  n->InsertNewItem(10, n->FindNode(0, nullptr), 10);
  EXPECT_EQ(Nodes(*n), (std::vector<int>{10, 1}));
  EXPECT_EQ(n->AddTail(11), 11);
  EXPECT_EQ(Items(*n).back(), 11);
}

TEST(SList, FindRemoveAndCopy) {
  SList<int*> l(10);
  int a = 0, b = 0, c = 0;
  ExpectBounds([&] { l.FindAndRemoveItem(&a); }, 0);  // empty
  l.AddTail(&a);
  l.AddTail(&b);
  l.AddTail(&a);
  EXPECT_EQ(l.FindAndRemoveItem(&c), -1);
  EXPECT_EQ(l.CountItems(), 3);
  EXPECT_EQ(l.GetItemIndex(&a, 1), 2);
  ExpectBounds([&] { l.GetItemIndex(&a, 3); }, 3);
  EXPECT_EQ(l.FindAndRemoveItem(&a), 0);  // the first occurrence only
  EXPECT_EQ(Items(l), (std::vector<int*>{&b, &a}));

  SList<int*> other(3);
  other = l;
  other = other;
  EXPECT_EQ(Items(other), (std::vector<int*>{&b, &a}));
  other.InsertList(l, 1);
  EXPECT_EQ(Items(other), (std::vector<int*>{&b, &b, &a, &a}));
  other.InsertList(other, -1);  // itself: the items as they were
  EXPECT_EQ(other.CountItems(), 8);
  EXPECT_EQ(other.GetItem(7), &a);
  EXPECT_EQ(other.GetItem(4), &b);
  l.InsertList(other, -1);
  EXPECT_EQ(l.CountItems(), 10);
}

// Random edits against a vector: same items, no empty node, and after every
// removal each node but the last at least half full.
TEST(SList, RandomEditsKeepItemsAndInvariants) {
  for (long capacity : {1L, 2L, 3L, 10L}) {
    SCOPED_TRACE(capacity);
    std::mt19937 rng(1234 + static_cast<unsigned>(capacity));
    SList<int> l(capacity);
    std::vector<int> model;
    for (int step = 0; step < 3000; ++step) {
      int op = static_cast<int>(rng() % 6);
      long n = static_cast<long>(model.size());
      bool removed = false;
      if (op <= 2 || n == 0) {
        long pos = static_cast<long>(rng() % static_cast<unsigned>(n + 1));
        if (op == 0) pos = 0;
        l.InsertItem(step, pos);
        model.insert(model.begin() + pos, step);
      } else {
        long pos = static_cast<long>(rng() % static_cast<unsigned>(n));
        long num = static_cast<long>(rng() % 7);
        int got = l.RemoveSomeItems(pos, num);
        EXPECT_EQ(got, model[static_cast<size_t>(pos)]);
        long end = std::min(n, pos + num);
        model.erase(model.begin() + pos, model.begin() + end);
        removed = true;
      }
      ASSERT_EQ(l.CountItems(), static_cast<long>(model.size()));
      std::vector<int> nodes = Nodes(l);
      for (size_t i = 0; i < nodes.size(); ++i) {
        ASSERT_GT(nodes[i], 0);
        ASSERT_LE(nodes[i], capacity);
        if (removed && i + 1 < nodes.size()) {
          ASSERT_GE(nodes[i], capacity / 2);
        }
      }
      if (step % 50 == 0) {
        ASSERT_EQ(Items(l), model);
      }
    }
    EXPECT_EQ(Items(l), model);
  }
}
