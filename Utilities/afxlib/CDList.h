// Owning, intrusive doubly linked lists.
//
// Every element derives from CDListNode, which carries the links. A node
// linked into a list belongs to that list: empty() and the destructor delete
// the nodes still linked; the remove family hands a node back to the caller.
// Stepping past either end stays on that end's sentinel, so an iterator can
// run off the list without leaving it. No operation allocates.
#pragma once

#include <cstdint>

class CGenDList;
class CGenDListIterator;

class CDListNode {
 public:
  // The links are only meaningful while the node is linked; only the list
  // operations change them. Destroying a node does not unlink it.
  CDListNode() : next(nullptr), prev(nullptr) {}
  virtual ~CDListNode() {}

  CDListNode* next;
  CDListNode* prev;
};

class CGenDList {
 public:
  typedef int (*CompareFunc)(CDListNode*, CDListNode*);

  CGenDList();
  ~CGenDList();
  CGenDList(CGenDList const&) = delete;
  CGenDList& operator=(CGenDList const&) = delete;

  void addToHead(CDListNode* n) { addAfter(n, m_head); }
  void addToTail(CDListNode* n) { addAfter(n, m_tail->prev); }
  void addAfter(CDListNode* n, CDListNode* after);
  void addBefore(CDListNode* n, CDListNode* before);

  // Unlinks n and hands it back; n's own links are left as they were, so an
  // iterator standing on n can still step to its former neighbours.
  CDListNode* remove(CDListNode* n);
  CDListNode* removeNext(CDListNode* n);
  CDListNode* removeFromHead() { return removeNext(m_head); }
  CDListNode* removeFromTail() { return removeNext(m_tail->prev->prev); }

  CDListNode* peekHead() const { return m_head->next == m_tail ? nullptr : m_head->next; }
  CDListNode* peekTail() const { return m_tail->prev == m_head ? nullptr : m_tail->prev; }
  CDListNode* next(CDListNode* n) const { return n->next == m_tail ? nullptr : n->next; }
  CDListNode* prev(CDListNode* n) const { return n->prev == m_head ? nullptr : n->prev; }

  bool isEmpty() const { return m_count == 0; }
  int32_t numberOfItems() const { return m_count; }

  // Deletes every linked node, first to last.
  void empty();

  // Stable bottom-up merge sort; only a result > 0 of the comparison counts.
  // Uses class-wide state: no two sorts may run at once.
  void sort(CompareFunc compare);
  // The merge step: merges two sorted chains ending at _z, returns the first
  // node of the merged chain and sets last to its last node.
  static CDListNode* merge(CDListNode* a, CDListNode* b, CDListNode*& last);

 private:
  friend class CGenDListIterator;

  int32_t m_count;
  CDListNode* m_head;
  CDListNode* m_tail;
  CDListNode m_headNode;
  CDListNode m_tailNode;

  static CDListNode* _z;
  static CompareFunc cmp;
};

template <class T>
class CDList : public CGenDList {
 public:
  CDList() {}
  ~CDList() {}

  T* remove(T* n) { return static_cast<T*>(CGenDList::remove(n)); }
  T* removeFromHead() { return static_cast<T*>(CGenDList::removeFromHead()); }
  T* removeFromTail() { return static_cast<T*>(CGenDList::removeFromTail()); }
  T* peekHead() const { return static_cast<T*>(CGenDList::peekHead()); }
  T* peekTail() const { return static_cast<T*>(CGenDList::peekTail()); }
  T* next(T* n) const { return static_cast<T*>(CGenDList::next(n)); }
  T* prev(T* n) const { return static_cast<T*>(CGenDList::prev(n)); }

  void sort(int (*compare)(T*, T*)) {
    // Sorts never run concurrently, so the typed function can wait in a
    // class-wide slot like the base's own comparison function.
    s_compare = compare;
    CGenDList::sort(&Thunk);
  }

 private:
  static int Thunk(CDListNode* a, CDListNode* b) {
    return s_compare(static_cast<T*>(a), static_cast<T*>(b));
  }
  static inline int (*s_compare)(T*, T*) = nullptr;
};

class CGenDListIterator {
 public:
  CGenDListIterator() : current(nullptr), list(nullptr) {}
  CGenDListIterator(CGenDList const& l) : current(l.m_head->next), list(&l) {}
  CGenDListIterator(CGenDListIterator const&) = default;
  CGenDListIterator& operator=(CGenDList const& l) {
    list = &l;
    current = l.m_head->next;
    return *this;
  }
  CGenDListIterator& operator=(CGenDListIterator const&) = default;

  void restart() { current = list->m_head->next; }
  void restartTail() { current = list->m_tail->prev; }

  CDListNode* operator++() {
    current = current->next;
    return node();
  }
  CDListNode* operator++(int) {
    CDListNode* was = node();
    current = current->next;
    return was;
  }
  CDListNode* operator--() {
    current = current->prev;
    return node();
  }
  CDListNode* operator--(int) {
    CDListNode* was = node();
    current = current->prev;
    return was;
  }

  operator int() const { return node() != nullptr; }
  CDListNode* node() const {
    return (current == list->m_head || current == list->m_tail) ? nullptr : current;
  }

 protected:
  CDListNode* current;
  CGenDList const* list;
};

template <class T>
class CDListIterator : public CGenDListIterator {
 public:
  CDListIterator() {}
  CDListIterator(CDList<T> const& l) : CGenDListIterator(l) {}
  CDListIterator(CDListIterator const&) = default;
  CDListIterator& operator=(CDList<T> const& l) {
    CGenDListIterator::operator=(l);
    return *this;
  }
  CDListIterator& operator=(CDListIterator const&) = default;

  T* operator++() { return static_cast<T*>(CGenDListIterator::operator++()); }
  T* operator++(int) { return static_cast<T*>(CGenDListIterator::operator++(0)); }
  T* operator--() { return static_cast<T*>(CGenDListIterator::operator--()); }
  T* operator--(int) { return static_cast<T*>(CGenDListIterator::operator--(0)); }
  T* node() const { return static_cast<T*>(CGenDListIterator::node()); }
};
