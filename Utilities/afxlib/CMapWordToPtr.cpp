// Chained hash map from word keys to void*.
#include "CMapWordToPtr.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "AfxCheck.h"
#include "CPlex.h"

namespace {
// Entries sit either in a bucket chain or on a free list that NewAssoc refills a block at a time
// and FreeAssoc returns to. The table itself is allocated by the first insertion through
// operator[]. Blocks go back to the heap only in RemoveAll, so an entry keeps its address until
// its key is removed. Iteration positions are entry addresses, and this all-ones value stands for
// a walk that has not yet taken its first step.
void* const M_BeforeStart = reinterpret_cast<void*>(~uintptr_t(0));
}

CMapWordToPtr::CMapWordToPtr(int nBlockSize)
    : m_pHashTable(nullptr),
      m_nHashTableSize(17),
      m_nCount(0),
      m_pFreeList(nullptr),
      m_pBlocks(nullptr),
      m_nBlockSize(nBlockSize),
      m_refused(nullptr) {
  AFX_CHECK(nBlockSize > 0);
}

CMapWordToPtr::~CMapWordToPtr() { RemoveAll(); }

// Entries need no release of their own, since each lies inside a block. The table size is kept for
// the next insertion.
void CMapWordToPtr::RemoveAll() {
  std::free(m_pHashTable);
  m_pHashTable = nullptr;
  m_nCount = 0;
  m_pFreeList = nullptr;
  if (m_pBlocks != nullptr) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
}

void CMapWordToPtr::InitHashTable(unsigned int hashSize) {
  // Entries in the old table would be lost, and unreachable, if it were replaced.
  if (!AFX_CHECK(m_nCount == 0)) return;
  if (!AFX_CHECK(hashSize > 0)) return;
  // calloc: a large table is not touched until used.
  CAssoc** table = static_cast<CAssoc**>(std::calloc(hashSize, sizeof(CAssoc*)));
  if (!AFX_CHECK(table != nullptr)) return;
  std::free(m_pHashTable);
  m_pHashTable = table;
  m_nHashTableSize = hashSize;
}

CMapWordToPtr::CAssoc* CMapWordToPtr::NewAssoc() {
  if (!AFX_CHECK(m_nCount < INT_MAX)) return nullptr;
  if (m_pFreeList == nullptr && m_nBlockSize > 0) {
    CPlex* block = CPlex::Create(m_pBlocks, static_cast<unsigned>(m_nBlockSize), sizeof(CAssoc));
    if (block != nullptr) {
      CAssoc* assoc = static_cast<CAssoc*>(block->data()) + (m_nBlockSize - 1);
      // Filled from the last entry down, so the block's first entry is handed out first.
      for (int i = m_nBlockSize - 1; i >= 0; --i, --assoc) {
        assoc->pNext = m_pFreeList;
        m_pFreeList = assoc;
      }
    }
  }
  if (!AFX_CHECK(m_pFreeList != nullptr)) return nullptr;

  CAssoc* assoc = m_pFreeList;
  m_pFreeList = assoc->pNext;
  assoc->pNext = nullptr;
  assoc->nHashValue = 0;
  assoc->key = 0;
  assoc->value = nullptr;
  m_nCount++;
  return assoc;
}

void CMapWordToPtr::FreeAssoc(CAssoc* assoc) {
  assoc->pNext = m_pFreeList;
  m_pFreeList = assoc;
  if (AFX_CHECK(m_nCount > 0)) m_nCount--;
}

// Sets hash even when nothing is found, because operator[] files the new entry under it. With 17
// buckets, key 0x123 gives 18 % 17 = 1.
CMapWordToPtr::CAssoc* CMapWordToPtr::GetAssocAt(unsigned long key, unsigned int& hash) const {
  hash = static_cast<unsigned int>((key >> 4) % m_nHashTableSize);
  if (m_pHashTable == nullptr) return nullptr;
  for (CAssoc* assoc = m_pHashTable[hash]; assoc != nullptr; assoc = assoc->pNext)
    if (assoc->key == key) return assoc;
  return nullptr;
}

bool CMapWordToPtr::Lookup(unsigned long key, void*& value) const {
  unsigned int hash;
  CAssoc* assoc = GetAssocAt(key, hash);
  if (assoc == nullptr) return false;
  value = assoc->value;
  return true;
}

void*& CMapWordToPtr::operator[](unsigned long key) {
  unsigned int hash;
  CAssoc* assoc = GetAssocAt(key, hash);
  if (assoc != nullptr) return assoc->value;

  if (m_pHashTable == nullptr) InitHashTable(m_nHashTableSize);
  if (m_pHashTable != nullptr) assoc = NewAssoc();
  if (assoc == nullptr) {
    // Cleared on each refusal, so a value written through an earlier refused reference does not
    // show up here.
    m_refused = nullptr;
    return m_refused;
  }
  assoc->nHashValue = hash;
  assoc->key = key;
  assoc->pNext = m_pHashTable[hash];
  m_pHashTable[hash] = assoc;
  return assoc->value;
}

bool CMapWordToPtr::RemoveKey(unsigned long key) {
  if (m_pHashTable == nullptr) return false;
  // link addresses the pointer that leads to assoc, bucket slot or previous pNext, so removing a
  // bucket's first entry needs no special case.
  CAssoc** link = &m_pHashTable[(key >> 4) % m_nHashTableSize];
  for (CAssoc* assoc = *link; assoc != nullptr; link = &assoc->pNext, assoc = *link) {
    if (assoc->key == key) {
      *link = assoc->pNext;
      FreeAssoc(assoc);
      return true;
    }
  }
  return false;
}

void* CMapWordToPtr::GetStartPosition() const { return m_nCount == 0 ? nullptr : M_BeforeStart; }

// position already names the following entry on return, so the key just delivered may be removed,
// but that following entry must stay until the next call.
void CMapWordToPtr::GetNextAssoc(void*& position, unsigned long& key, void*& value) const {
  // A refused step ends the caller's walk instead of looping or reading freed memory.
  if (!AFX_CHECK(m_pHashTable != nullptr && position != nullptr)) {
    position = nullptr;
    return;
  }
  CAssoc* assoc = static_cast<CAssoc*>(position);
  if (position == M_BeforeStart) {
    assoc = nullptr;
    for (unsigned int b = 0; b < m_nHashTableSize && assoc == nullptr; ++b) assoc = m_pHashTable[b];
    if (!AFX_CHECK(assoc != nullptr)) {
      position = nullptr;
      return;
    }
  }
  key = assoc->key;
  value = assoc->value;

  CAssoc* next = assoc->pNext;
  // Resumes after the entry's own bucket: from bucket 3 of 17 it tries 4 to 16.
  for (unsigned int b = assoc->nHashValue + 1; next == nullptr && b < m_nHashTableSize; ++b)
    next = m_pHashTable[b];
  position = next;
}
