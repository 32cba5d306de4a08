// Doubly linked list of void* values with pooled nodes.
#include "CPtrList.h"

#include <climits>

#include "AfxCheck.h"
#include "CPlex.h"

// Nodes move between the live list, linked both ways, and a free list linked through pNext only.
// NewNode takes from the free list, refilling it a block at a time, and FreeNode puts nodes back;
// the adding and removing methods relink the live neighbours themselves. A node keeps its address
// while it is in the list, so a position survives changes to other nodes. Memory returns to the
// heap only in RemoveAll, which the destructor also runs.
CPtrList::CPtrList(int nBlockSize)
    : m_pNodeHead(nullptr),
      m_pNodeTail(nullptr),
      m_nCount(0),
      m_pNodeFree(nullptr),
      m_pBlocks(nullptr),
      m_nBlockSize(nBlockSize),
      m_refused(nullptr) {
  AFX_CHECK(nBlockSize > 0);
}

CPtrList::~CPtrList() { RemoveAll(); }

// Ends every position handed out. The free list is dropped too, since its nodes lie in the blocks
// being freed.
void CPtrList::RemoveAll() {
  m_nCount = 0;
  m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
  if (m_pBlocks != nullptr) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
}

// Sets only the new node's own links; the caller must then point the neighbours or list ends at
// it. A refusal leaves the live list and count unchanged.
CPtrList::CNode* CPtrList::NewNode(CNode* prev, CNode* next) {
  if (!AFX_CHECK(m_nCount < INT_MAX)) return nullptr;
  if (m_pNodeFree == nullptr && m_nBlockSize > 0) {
    CPlex* block = CPlex::Create(m_pBlocks, static_cast<unsigned>(m_nBlockSize), sizeof(CNode));
    if (block != nullptr) {
      // Chained from the last so the block's first node is handed out first.
      CNode* node = static_cast<CNode*>(block->data()) + (m_nBlockSize - 1);
      for (int i = m_nBlockSize - 1; i >= 0; --i, --node) {
        node->pNext = m_pNodeFree;
        m_pNodeFree = node;
      }
    }
  }
  if (!AFX_CHECK(m_pNodeFree != nullptr)) return nullptr;

  CNode* node = m_pNodeFree;
  m_pNodeFree = node->pNext;
  node->pPrev = prev;
  node->pNext = next;
  node->data = nullptr;
  m_nCount++;
  return node;
}

// Overwrites pNext, so callers unlink the node first.
void CPtrList::FreeNode(CNode* node) {
  node->pNext = m_pNodeFree;
  m_pNodeFree = node;
  if (AFX_CHECK(m_nCount > 0)) m_nCount--;
}

void* CPtrList::AddHead(void* newElement) {
  CNode* node = NewNode(nullptr, m_pNodeHead);
  if (node == nullptr) return nullptr;
  node->data = newElement;
  if (m_pNodeHead != nullptr)
    m_pNodeHead->pPrev = node;
  else
    m_pNodeTail = node;
  m_pNodeHead = node;
  return node;
}

void* CPtrList::AddTail(void* newElement) {
  CNode* node = NewNode(m_pNodeTail, nullptr);
  if (node == nullptr) return nullptr;
  node->data = newElement;
  if (m_pNodeTail != nullptr)
    m_pNodeTail->pNext = node;
  else
    m_pNodeHead = node;
  m_pNodeTail = node;
  return node;
}

void* CPtrList::InsertBefore(void* position, void* newElement) {
  if (position == nullptr) return AddHead(newElement);
  CNode* old = static_cast<CNode*>(position);
  CNode* node = NewNode(old->pPrev, old);
  if (node == nullptr) return nullptr;
  node->data = newElement;
  if (old->pPrev != nullptr)
    old->pPrev->pNext = node;
  else
    m_pNodeHead = node;
  // Changed last, because the lines above still reach the former neighbour through old->pPrev.
  old->pPrev = node;
  return node;
}

void* CPtrList::InsertAfter(void* position, void* newElement) {
  if (position == nullptr) return AddTail(newElement);
  CNode* old = static_cast<CNode*>(position);
  CNode* node = NewNode(old, old->pNext);
  if (node == nullptr) return nullptr;
  node->data = newElement;
  if (old->pNext != nullptr)
    old->pNext->pPrev = node;
  else
    m_pNodeTail = node;
  old->pNext = node;
  return node;
}

// Both walk exactly the other list's count, so a list added to itself is
// doubled instead of growing for ever.
void CPtrList::AddHead(CPtrList* newList) {
  if (!AFX_CHECK(newList != nullptr)) return;
  // Runs from tail to head because each AddHead goes in front: adding A, B to a list holding X
  // inserts B, then A, giving A, B, X.
  CNode* node = newList->m_pNodeTail;
  for (int n = newList->m_nCount; n > 0 && node != nullptr; --n) {
    CNode* prev = node->pPrev;
    if (AddHead(node->data) == nullptr) return;
    node = prev;
  }
}

void CPtrList::AddTail(CPtrList* newList) {
  if (!AFX_CHECK(newList != nullptr)) return;
  CNode* node = newList->m_pNodeHead;
  for (int n = newList->m_nCount; n > 0 && node != nullptr; --n) {
    CNode* next = node->pNext;
    if (AddTail(node->data) == nullptr) return;
    node = next;
  }
}

void* CPtrList::RemoveHead() {
  // Null can mean an empty list or a stored null; IsEmpty beforehand tells them apart.
  if (!AFX_CHECK(m_pNodeHead != nullptr)) return nullptr;
  CNode* old = m_pNodeHead;
  void* value = old->data;
  m_pNodeHead = old->pNext;
  if (m_pNodeHead != nullptr)
    m_pNodeHead->pPrev = nullptr;
  else
    m_pNodeTail = nullptr;
  FreeNode(old);
  return value;
}

void* CPtrList::RemoveTail() {
  if (!AFX_CHECK(m_pNodeTail != nullptr)) return nullptr;
  CNode* old = m_pNodeTail;
  void* value = old->data;
  m_pNodeTail = old->pPrev;
  if (m_pNodeTail != nullptr)
    m_pNodeTail->pNext = nullptr;
  else
    m_pNodeHead = nullptr;
  FreeNode(old);
  return value;
}

// position must be a node now in this list. Both end tests run, so removing a sole node clears
// head and tail.
void CPtrList::RemoveAt(void* position) {
  if (!AFX_CHECK(position != nullptr)) return;
  CNode* old = static_cast<CNode*>(position);
  if (old == m_pNodeHead)
    m_pNodeHead = old->pNext;
  else
    old->pPrev->pNext = old->pNext;
  if (old == m_pNodeTail)
    m_pNodeTail = old->pPrev;
  else
    old->pNext->pPrev = old->pPrev;
  FreeNode(old);
}

// Compares the pointers themselves. Passing the last result as startAfter finds the next
// duplicate.
void* CPtrList::Find(void* value, void* startAfter) const {
  CNode* node = startAfter != nullptr ? static_cast<CNode*>(startAfter)->pNext : m_pNodeHead;
  for (; node != nullptr; node = node->pNext)
    if (node->data == value) return node;
  return nullptr;
}

void* CPtrList::FindIndex(int index) const {
  if (!AFX_CHECK(index >= 0)) return nullptr;
  // With three nodes, index 2 reaches the tail and 3 gives null.
  if (index >= m_nCount) return nullptr;
  CNode* node = m_pNodeHead;
  while (index-- > 0) node = node->pNext;
  return node;
}

// The reference is to the node's own slot, so the caller can replace the value in place. position
// becomes null after the head, ending the walk.
void*& CPtrList::GetPrev(void*& position) {
  if (!AFX_CHECK(position != nullptr)) {
    m_refused = nullptr;
    return m_refused;
  }
  CNode* node = static_cast<CNode*>(position);
  position = node->pPrev;
  return node->data;
}
