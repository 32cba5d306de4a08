// A sequence of values kept in a chain of fixed-size node arrays, reached by
// position. Appending fills the last node first; insertion spills into the
// next node or a new one; removal closes gaps and merges nodes that fell
// below half full, so a walk to a position costs one step per node.
//
// Items are copied by value; the list owns its nodes, not what items point
// to. Bad positions throw RTXBoundsException (code -1, the position as its
// value) before anything changes; a failed allocation throws
// RTXMemoryException 0x2001. Not synchronised: the owner serialises access.
#pragma once

#include <cstdint>
#include <new>

#include "RTXException.h"

template <class T>
class SList {
 public:
  struct SNode {
    SNode* next;
    T* items;       // node-capacity items, owned
    int32_t count;  // used, always at the front of the array
  };

  explicit SList(long nodeCapacity)
      : head(nullptr),
        tail(nullptr),
        capacity(nodeCapacity < 1 ? 1 : static_cast<int32_t>(nodeCapacity)),
        count(0) {}
  ~SList() { MakeEmpty(); }

  // Copy with operator= only: it keeps this list's node capacity.
  SList(SList const&) = delete;

  SList& operator=(SList const& other) {
    if (this != &other) {
      MakeEmpty();
      InsertList(other, -1);
    }
    return *this;
  }

  void MakeEmpty() {
    SNode* n = head;
    while (n != nullptr) {
      SNode* next = n->next;
      FreeNode(n);
      n = next;
    }
    head = tail = nullptr;
    count = 0;
  }

  long CountItems() const { return count; }

  // A node with room for node-capacity items and a count of 1: the caller
  // stores the first item at position 0.
  SNode* AllocateNode() const {
    SNode* n = new (std::nothrow) SNode;
    if (n == nullptr) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
    n->items = new (std::nothrow) T[static_cast<size_t>(capacity)];
    if (n->items == nullptr) {
      delete n;
      throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
    }
    n->next = nullptr;
    n->count = 1;
    return n;
  }

  // The node that holds the position; *first gets the position of its first item.
  SNode* FindNode(long position, long* first) const {
    long start = 0;
    if (position >= 0) {
      for (SNode* n = head; n != nullptr; n = n->next) {
        if (position < start + n->count) {
          if (first != nullptr) *first = start;
          return n;
        }
        start += n->count;
      }
    }
    throw RTXBoundsException(RTX_ERR_ANY, static_cast<double>(position));
  }

  T GetItem(long position) const {
    CheckPosition(position);
    long first = 0;
    SNode* n = FindNode(position, &first);
    return n->items[position - first];
  }

  long AddTail(T item) {
    if (tail != nullptr && tail->count < capacity) {
      tail->items[tail->count++] = item;
    } else {
      SNode* n = AllocateNode();
      n->items[0] = item;
      if (tail == nullptr)
        head = n;
      else
        tail->next = n;
      tail = n;
    }
    return count++;
  }

  void AddHead(T item) {
    if (head == nullptr) {
      SNode* n = AllocateNode();
      n->items[0] = item;
      head = tail = n;
      count = 1;
      return;
    }
    InsertNewItem(item, head, 0);
  }

  void InsertItem(T item, long position) {
    if (position < 0 || position > count)
      throw RTXBoundsException(RTX_ERR_ANY, static_cast<double>(position));
    if (position == 0) {
      AddHead(item);
    } else if (position == count) {
      AddTail(item);
    } else {
      long first = 0;
      SNode* n = FindNode(position, &first);
      InsertNewItem(item, n, position - first);
    }
  }

  // Stores the item at the offset of the node (0 to its count), making room
  // within the node, in its next node or in a new one.
  void InsertNewItem(T item, SNode* node, long offset) {
    if (offset < 0 || offset > node->count)
      throw RTXBoundsException(RTX_ERR_ANY, static_cast<double>(offset));
    if (offset == capacity) {
      // Behind a full node: the item opens the next one.
      if (node->next != nullptr && node->next->count < capacity) {
        ShiftUp(node->next->items, 0, node->next->count, 1);
        node->next->items[0] = item;
        ++node->next->count;
      } else {
        SNode* n = AllocateNode();
        n->items[0] = item;
        n->next = node->next;
        node->next = n;
        if (tail == node) tail = n;
      }
      ++count;
      return;
    }
    if (node->count < capacity) {
      ShiftUp(node->items, offset, node->count, 1);
      node->items[offset] = item;
      ++node->count;
    } else if (node->next != nullptr && node->next->count < capacity) {
      SNode* next = node->next;
      long k = capacity - next->count;
      if (node->count - offset < k) k = node->count - offset;
      ShiftUp(next->items, 0, next->count, k);
      for (long i = 0; i < k; ++i) next->items[i] = node->items[node->count - k + i];
      next->count += static_cast<int32_t>(k);
      node->count -= static_cast<int32_t>(k);
      ShiftUp(node->items, offset, node->count, 1);
      node->items[offset] = item;
      ++node->count;
    } else {
      SNode* spill = AllocateNode();
      long moved = node->count - offset;
      for (long i = 0; i < moved; ++i) spill->items[i] = node->items[offset + i];
      node->items[offset] = item;
      node->count = static_cast<int32_t>(offset + 1);
      spill->count = static_cast<int32_t>(moved);
      spill->next = node->next;
      node->next = spill;
      if (tail == node) tail = spill;
    }
    ++count;
  }

  // Removes up to `number` items from the position on; returns the item that
  // was at the position.
  T RemoveSomeItems(long position, long number) {
    CheckPosition(position);
    long first = 0;
    SNode* node = FindNode(position, &first);
    T result = node->items[position - first];

    long offset = position - first;
    long left = number;
    for (SNode* n = node; n != nullptr && left > 0; n = n->next, offset = 0) {
      long take = n->count - offset;
      if (left < take) take = left;
      for (long i = offset + take; i < n->count; ++i) n->items[i - take] = n->items[i];
      n->count -= static_cast<int32_t>(take);
      count -= static_cast<int32_t>(take);
      left -= take;
    }

    // Unlink the nodes that were emptied.
    SNode* prev = nullptr;
    for (SNode* n = head; n != nullptr;) {
      SNode* next = n->next;
      if (n->count == 0) {
        if (prev == nullptr)
          head = next;
        else
          prev->next = next;
        if (tail == n) tail = prev;
        FreeNode(n);
      } else {
        prev = n;
      }
      n = next;
    }

    // Refill nodes that fell below half from the front of their next node.
    for (SNode* n = head; n != nullptr;) {
      SNode* next = n->next;
      if (n->count < capacity / 2 && next != nullptr) {
        long move = capacity - n->count;
        if (next->count < move) move = next->count;
        for (long i = 0; i < move; ++i) n->items[n->count + i] = next->items[i];
        n->count += static_cast<int32_t>(move);
        for (long i = move; i < next->count; ++i) next->items[i - move] = next->items[i];
        next->count -= static_cast<int32_t>(move);
        if (next->count == 0) {
          n->next = next->next;
          if (tail == next) tail = n;
          FreeNode(next);
        }
        continue;  // the same node again
      }
      n = next;
    }
    return result;
  }

  T RemoveItem(long position) { return RemoveSomeItems(position, 1); }
  void RemoveItems(long position, long number) { RemoveSomeItems(position, number); }

  // The position of the first item equal to `item` from `start` on, or -1.
  long GetItemIndex(T item, long start) const {
    CheckPosition(start);
    long first = 0;
    SNode* n = FindNode(start, &first);
    long pos = first;
    for (long i = start - first; n != nullptr; n = n->next, i = 0) {
      for (; i < n->count; ++i)
        if (n->items[i] == item) return pos + i;
      pos += n->count;
    }
    return -1;
  }

  long FindAndRemoveItem(T item) {
    long pos = GetItemIndex(item, 0);
    if (pos >= 0) RemoveItem(pos);
    return pos;
  }

  // Position -1 appends the other list's items in order; any other position
  // inserts them one after another from there.
  void InsertList(SList const& other, long position) {
    if (&other == this) {
      SList copy(capacity);
      copy.InsertList(other, -1);
      InsertList(copy, position);
      return;
    }
    long at = position;
    for (SNode* n = other.head; n != nullptr; n = n->next) {
      for (long i = 0; i < n->count; ++i) {
        if (position == -1)
          AddTail(n->items[i]);
        else
          InsertItem(n->items[i], at++);
      }
    }
  }

 private:
  void CheckPosition(long position) const {
    if (position < 0 || position >= count)
      throw RTXBoundsException(RTX_ERR_ANY, static_cast<double>(position));
  }

  static void ShiftUp(T* items, long from, long end, long by) {
    for (long i = end - 1; i >= from; --i) items[i + by] = items[i];
  }

  static void FreeNode(SNode* n) {
    delete[] n->items;
    delete n;
  }

  SNode* head;
  SNode* tail;
  int32_t capacity;
  int32_t count;
};
