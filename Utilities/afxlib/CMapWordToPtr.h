// Chained hash map from word keys to void*. The table never grows: bucket =
// (key >> 4) % table size. It never owns the pointers it holds.
#pragma once

#include <cstdint>

struct CPlex;

class CMapWordToPtr {
 public:
  struct CAssoc {
    CAssoc* pNext;        // next entry of the same bucket
    uint32_t nHashValue;  // bucket index
    unsigned long key;
    void* value;
  };

  explicit CMapWordToPtr(int nBlockSize = 10);
  ~CMapWordToPtr();
  CMapWordToPtr(CMapWordToPtr const&) = delete;
  CMapWordToPtr& operator=(CMapWordToPtr const&) = delete;

  int GetCount() const { return m_nCount; }

  // Leaves value untouched when the key is absent.
  bool Lookup(unsigned long key, void*& value) const;
  // Creates the entry (value null) when the key is absent.
  void*& operator[](unsigned long key);
  void SetAt(unsigned long key, void* value) { (*this)[key] = value; }
  bool RemoveKey(unsigned long key);
  void RemoveAll();

  // Only while the map is empty.
  void InitHashTable(unsigned int hashSize);

  // Iteration: buckets in index order, newest entry of a bucket first.
  void* GetStartPosition() const;
  void GetNextAssoc(void*& position, unsigned long& key, void*& value) const;

 protected:
  CAssoc* GetAssocAt(unsigned long key, unsigned int& hash) const;
  CAssoc* NewAssoc();
  void FreeAssoc(CAssoc* assoc);

  CAssoc** m_pHashTable;
  unsigned int m_nHashTableSize;
  int m_nCount;
  CAssoc* m_pFreeList;
  CPlex* m_pBlocks;
  int m_nBlockSize;
  void* m_refused;  // what a refused reference points at
};
