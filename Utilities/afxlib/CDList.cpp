// Owning, intrusive doubly linked lists.
#include "CDList.h"

CDListNode* CGenDList::_z = nullptr;
CGenDList::CompareFunc CGenDList::cmp = nullptr;

CGenDList::CGenDList() : m_count(0), m_head(&m_headNode), m_tail(&m_tailNode) {
  // Each sentinel's outer link points to itself: stepping past an end stays there.
  m_head->prev = m_head;
  m_head->next = m_tail;
  m_tail->prev = m_head;
  m_tail->next = m_tail;
}

CGenDList::~CGenDList() { empty(); }

void CGenDList::addAfter(CDListNode* n, CDListNode* after) {
  n->next = after->next;
  after->next = n;
  n->prev = after;
  n->next->prev = n;
  m_count++;
}

void CGenDList::addBefore(CDListNode* n, CDListNode* before) {
  n->next = before;
  before->prev->next = n;
  n->prev = before->prev;
  before->prev = n;
  m_count++;
}

CDListNode* CGenDList::remove(CDListNode* n) {
  n->next->prev = n->prev;
  n->prev->next = n->next;
  m_count--;
  return n;
}

CDListNode* CGenDList::removeNext(CDListNode* n) {
  if (n->next == m_tail) return nullptr;
  return remove(n->next);
}

void CGenDList::empty() {
  while (m_head->next != m_tail) {
    CDListNode* n = m_head->next;
    m_head->next = n->next;
    delete n;
  }
  m_tail->prev = m_head;
  m_count = 0;
}

CDListNode* CGenDList::merge(CDListNode* a, CDListNode* b, CDListNode*& last) {
  CDListNode start;  // only its next link is used, to collect the merged chain
  CDListNode* c = &start;
  while (a != _z && b != _z) {
    if (cmp(a, b) > 0) {
      c->next = b;
      c = b;
      b = b->next;
    } else {
      c->next = a;
      c = a;
      a = a->next;
    }
  }
  c->next = (a != _z) ? a : b;
  while (c->next != _z) c = c->next;
  last = c;
  return start.next;
}

void CGenDList::sort(CompareFunc compare) {
  _z = m_tail;
  cmp = compare;
  if (m_count == 0) return;

  // The chain runs through next links only and ends at _z, whose next is _z.
  for (int32_t runLength = 1;; runLength *= 2) {
    CDListNode* rest = m_head->next;
    CDListNode* merged = m_head;  // last node of this pass's output so far
    int merges = 0;
    while (rest != _z) {
      CDListNode* a = rest;
      CDListNode* p = a;
      for (int32_t i = 1; i < runLength && p->next != _z; i++) p = p->next;
      CDListNode* b = p->next;
      p->next = _z;
      if (b != _z) {
        p = b;
        for (int32_t i = 1; i < runLength && p->next != _z; i++) p = p->next;
        rest = p->next;
        p->next = _z;
      } else {
        rest = _z;
      }
      CDListNode* last;
      merged->next = merge(a, b, last);
      merged = last;
      merges++;
    }
    merged->next = _z;
    if (merges <= 1) break;
  }

  CDListNode* p = m_head;
  while (p->next != m_tail) {
    p->next->prev = p;
    p = p->next;
  }
  m_tail->prev = p;
}
