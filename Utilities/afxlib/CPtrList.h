// Doubly linked list of void* values with pooled nodes. It never owns the
// pointers it holds. A position is a node pointer passed as void*.
#pragma once

struct CPlex;

class CPtrList {
 public:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    void* data;
  };

  explicit CPtrList(int nBlockSize = 10);
  ~CPtrList();
  CPtrList(CPtrList const&) = delete;
  CPtrList& operator=(CPtrList const&) = delete;

  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }

  // Each returns the new node's position (null when no node could be had).
  void* AddHead(void* newElement);
  void* AddTail(void* newElement);
  void* InsertBefore(void* position, void* newElement);  // null position: AddHead
  void* InsertAfter(void* position, void* newElement);   // null position: AddTail

  // Every value of another list at this end, in that list's order.
  void AddHead(CPtrList* newList);
  void AddTail(CPtrList* newList);

  void* RemoveHead();
  void* RemoveTail();
  void RemoveAt(void* position);
  void RemoveAll();

  // First node holding value after startAfter (from the head when null).
  void* Find(void* value, void* startAfter = nullptr) const;
  void* FindIndex(int index) const;

  void* GetTailPosition() const { return m_pNodeTail; }
  // The value at position; position moves to the previous node.
  void*& GetPrev(void*& position);

 protected:
  CNode* NewNode(CNode* prev, CNode* next);
  void FreeNode(CNode* node);

  CNode* m_pNodeHead;
  CNode* m_pNodeTail;
  int m_nCount;
  CNode* m_pNodeFree;
  CPlex* m_pBlocks;
  int m_nBlockSize;
  void* m_refused;  // what a refused reference points at
};
