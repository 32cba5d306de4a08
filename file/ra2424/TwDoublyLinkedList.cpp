// The track library's intrusive doubly linked list.
#include "file/ra2424/TwLists.h"

TwDoublyLinkedList::~TwDoublyLinkedList() { Truncate(); }

void TwDoublyLinkedList::Link(TwDoublyLinkedListNode* prev, TwDoublyLinkedListNode* node,
                              TwDoublyLinkedListNode* next) {
  node->SetPrev(prev);
  node->SetNext(next);
  if (prev)
    prev->SetNext(node);
  else
    mHead = node;
  if (next)
    next->SetPrev(node);
  else
    mTail = node;
  ++mCount;
}

void TwDoublyLinkedList::PutHead(TwDoublyLinkedListNode* node) { Link(nullptr, node, mHead); }

void TwDoublyLinkedList::PutTail(TwDoublyLinkedListNode* node) { Link(mTail, node, nullptr); }

void TwDoublyLinkedList::InsertBefore(TwDoublyLinkedListNode* position,
                                      TwDoublyLinkedListNode* node) {
  Link(position->GetPrev(), node, position);
}

void TwDoublyLinkedList::InsertAfter(TwDoublyLinkedListNode* position,
                                     TwDoublyLinkedListNode* node) {
  Link(position, node, position->GetNext());
}

void TwDoublyLinkedList::Remove(TwDoublyLinkedListNode* node) {
  TwDoublyLinkedListNode* prev = node->GetPrev();
  TwDoublyLinkedListNode* next = node->GetNext();
  if (prev)
    prev->SetNext(next);
  else
    mHead = next;
  if (next)
    next->SetPrev(prev);
  else
    mTail = prev;
  node->Clear();
  --mCount;
}

TwDoublyLinkedListNode* TwDoublyLinkedList::GetHead() {
  TwDoublyLinkedListNode* node = mHead;
  if (node) Remove(node);
  return node;
}

TwDoublyLinkedListNode* TwDoublyLinkedList::GetTail() {
  TwDoublyLinkedListNode* node = mTail;
  if (node) Remove(node);
  return node;
}

TwDoublyLinkedListNode* TwDoublyLinkedList::GetNode(TwTraverseFunc callback, long data) {
  TwDoublyLinkedListNode* node = Traverse(callback, data);
  if (node) Remove(node);
  return node;
}

TwDoublyLinkedListNode* TwDoublyLinkedList::operator[](unsigned long n) const {
  TwDoublyLinkedListNode* node = mHead;
  while (node && n--) node = node->GetNext();
  return node;
}

bool TwDoublyLinkedList::IsMember(const TwDoublyLinkedListNode* node) const {
  for (TwDoublyLinkedListNode* n = mHead; n; n = n->GetNext())
    if (n == node) return true;
  return false;
}

TwDoublyLinkedListNode* TwDoublyLinkedList::Traverse(TwTraverseFunc callback, long data) {
  for (TwDoublyLinkedListNode* n = mHead; n;) {
    TwDoublyLinkedListNode* next = n->GetNext();
    if (callback(n, data)) return n;
    n = next;
  }
  return nullptr;
}

TwDoublyLinkedListNode* TwDoublyLinkedList::TReverse(TwTraverseFunc callback, long data) {
  for (TwDoublyLinkedListNode* n = mTail; n;) {
    TwDoublyLinkedListNode* prev = n->GetPrev();
    if (callback(n, data)) return n;
    n = prev;
  }
  return nullptr;
}

void TwDoublyLinkedList::Truncate() {
  while (TwDoublyLinkedListNode* node = GetHead()) delete node;
}
