// The track library's lists: an intrusive doubly linked list whose nodes are
// the stored objects, and an owning list of item pointers with a search cursor
// (plain and ranked). None of them locks; their owners serialise access.
#pragma once

#include <cstdint>

// ---- intrusive list -----------------------------------------------------------

class TwDoublyLinkedListNode {
 public:
  TwDoublyLinkedListNode() : mNext(nullptr), mPrev(nullptr) {}
  TwDoublyLinkedListNode(const TwDoublyLinkedListNode& other)
      : mNext(other.mNext), mPrev(other.mPrev) {}
  virtual ~TwDoublyLinkedListNode() {}

  TwDoublyLinkedListNode* GetNext() const { return mNext; }
  TwDoublyLinkedListNode* GetPrev() const { return mPrev; }
  void SetNext(TwDoublyLinkedListNode* node) { mNext = node; }
  void SetPrev(TwDoublyLinkedListNode* node) { mPrev = node; }
  void Clear() { mNext = mPrev = nullptr; }

 private:
  TwDoublyLinkedListNode* mNext;
  TwDoublyLinkedListNode* mPrev;
};

// Non-zero stops a traversal at that node.
typedef unsigned char (*TwTraverseFunc)(TwDoublyLinkedListNode* node, long data);

class TwDoublyLinkedList {
 public:
  TwDoublyLinkedList() : mHead(nullptr), mTail(nullptr), mCount(0) {}
  TwDoublyLinkedList(const TwDoublyLinkedList&) = delete;
  TwDoublyLinkedList& operator=(const TwDoublyLinkedList&) = delete;
  // Deletes the nodes still in the list.
  virtual ~TwDoublyLinkedList();

  TwDoublyLinkedListNode* Head() const { return mHead; }
  TwDoublyLinkedListNode* Tail() const { return mTail; }
  int32_t Size() const { return mCount; }

  void PutHead(TwDoublyLinkedListNode* node);
  void PutTail(TwDoublyLinkedListNode* node);
  // The position node must be in this list.
  void InsertBefore(TwDoublyLinkedListNode* position, TwDoublyLinkedListNode* node);
  void InsertAfter(TwDoublyLinkedListNode* position, TwDoublyLinkedListNode* node);
  // Unlinks a member and clears its links; the node is not deleted.
  void Remove(TwDoublyLinkedListNode* node);
  TwDoublyLinkedListNode* GetHead();
  TwDoublyLinkedListNode* GetTail();
  TwDoublyLinkedListNode* GetNode(TwTraverseFunc callback, long data);

  TwDoublyLinkedListNode* operator[](unsigned long n) const;
  bool IsMember(const TwDoublyLinkedListNode* node) const;

  // The next node is read before the callback runs, so the callback may
  // unlink or delete the node it is given.
  TwDoublyLinkedListNode* Traverse(TwTraverseFunc callback, long data);
  TwDoublyLinkedListNode* TReverse(TwTraverseFunc callback, long data);

  // Deletes every node.
  void Truncate();

 private:
  // Puts node between prev and next (either may be null at an end).
  void Link(TwDoublyLinkedListNode* prev, TwDoublyLinkedListNode* node,
            TwDoublyLinkedListNode* next);

  TwDoublyLinkedListNode* mHead;
  TwDoublyLinkedListNode* mTail;
  int32_t mCount;
};

// ---- owning pointer list ------------------------------------------------------

template <class T>
struct TwNode {
  T* mItem;
  TwNode* mNext;
  TwNode* mPrev;
};

// Owns its items: Truncate and the destructor delete what is still listed.
// Items are identified by address; one item may be listed twice.
template <class T>
class TwFIFOList {
 public:
  TwFIFOList() : mHead(nullptr), mTail(nullptr), mCursor(nullptr), mCount(0), mArray(false) {}
  TwFIFOList(const TwFIFOList&) = delete;
  TwFIFOList& operator=(const TwFIFOList&) = delete;
  virtual ~TwFIFOList() { TwFIFOList<T>::Truncate(); }

  void PutTail(T* item) {
    TwNode<T>* node = new TwNode<T>{item, nullptr, mTail};
    if (mTail)
      mTail->mNext = node;
    else
      mHead = node;
    mTail = node;
    mCursor = node;
    ++mCount;
  }
  void Put(T* item) { PutTail(item); }

  T* Head() {
    mCursor = mHead;
    return mHead ? mHead->mItem : nullptr;
  }
  T* Tail() {
    mCursor = mTail;
    return mTail ? mTail->mItem : nullptr;
  }
  T* GetNext(T* item) {
    TwNode<T>* node = item ? FindNode(item) : nullptr;
    if (!node) return nullptr;
    mCursor = node->mNext;
    return mCursor ? mCursor->mItem : nullptr;
  }
  T* GetPrev(T* item) {
    TwNode<T>* node = item ? FindNode(item) : nullptr;
    if (!node) return nullptr;
    mCursor = node->mPrev;
    return mCursor ? mCursor->mItem : nullptr;
  }

  // Cursor first, then its neighbours, then a walk from the head (which
  // leaves the cursor where it was).
  TwNode<T>* FindNode(T* item) {
    if (mCursor) {
      if (mCursor->mItem == item) return mCursor;
      if (mCursor->mPrev && mCursor->mPrev->mItem == item) return mCursor = mCursor->mPrev;
      if (mCursor->mNext && mCursor->mNext->mItem == item) return mCursor = mCursor->mNext;
    }
    for (TwNode<T>* n = mHead; n; n = n->mNext)
      if (n->mItem == item) return n;
    return nullptr;
  }

  // Unlinks the item's node; the item is not deleted. Unknown items are ignored.
  void Remove(T* item) {
    TwNode<T>* node = FindNode(item);
    if (node) Unlink(node);
  }
  T* GetHead() {
    if (!mHead) return nullptr;
    TwNode<T>* node = mHead;
    T* item = node->mItem;
    Unlink(node);
    return item;
  }
  int32_t Size() const { return mCount; }

  virtual void Truncate() {
    while (mHead) {
      TwNode<T>* node = mHead;
      mHead = node->mNext;
      if (mArray)
        delete[] node->mItem;
      else
        delete node->mItem;
      delete node;
    }
    mTail = mCursor = nullptr;
    mCount = 0;
  }

 protected:
  void LinkBefore(TwNode<T>* position, TwNode<T>* node) {
    node->mNext = position;
    node->mPrev = position->mPrev;
    if (position->mPrev)
      position->mPrev->mNext = node;
    else
      mHead = node;
    position->mPrev = node;
    ++mCount;
  }
  void Unlink(TwNode<T>* node) {
    if (node->mPrev)
      node->mPrev->mNext = node->mNext;
    else
      mHead = node->mNext;
    if (node->mNext)
      node->mNext->mPrev = node->mPrev;
    else
      mTail = node->mPrev;
    if (mCursor == node) mCursor = nullptr;
    --mCount;
    delete node;
  }

  TwNode<T>* mHead;
  TwNode<T>* mTail;
  TwNode<T>* mCursor;
  int32_t mCount;
  bool mArray;  // items are arrays (freed with delete[])
};

// Sorted by the subclass's Rank(existing, newcomer): true keeps the existing
// item ahead of the newcomer. A Rank that answers true for equals keeps
// arrival order among them.
template <class T>
class TwRankedList : public TwFIFOList<T> {
 public:
  virtual bool Rank(T* existing, T* newcomer) = 0;

  void Put(T* item) {
    TwNode<T>* n = this->mHead;
    while (n && Rank(n->mItem, item)) n = n->mNext;
    if (!n) {
      TwFIFOList<T>::PutTail(item);
      return;
    }
    TwNode<T>* node = new TwNode<T>{item, nullptr, nullptr};
    this->LinkBefore(n, node);
    this->mCursor = node;
  }
  void PutTail(T* item) { TwFIFOList<T>::PutTail(item); }
};

// A list of owned strings (char arrays).
class StringList : public TwFIFOList<char> {
 public:
  StringList() { mArray = true; }
};
