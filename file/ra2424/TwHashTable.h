// The track library's hash tables: fixed bucket counts, each bucket an
// intrusive list of hash nodes. Keys are integers or strings (optionally
// compared without case). Tables never grow and never lock.
#pragma once

#include <cstdint>

#include "file/ra2424/TwLists.h"

class TwHashNode : public TwDoublyLinkedListNode {
 public:
  virtual ~TwHashNode() {}
  virtual uint32_t HashValue() = 0;
  // Non-zero when the node has this key.
  virtual unsigned char Compare(long key) = 0;
};

typedef unsigned int (*TwHashFunc)(long key);

// Sum of each character (signed 8-bit) times its distance from the end.
unsigned int GetHashValue(const char* name);
unsigned int GetIntHashValue(long key);

class TwHashTable {
 public:
  TwHashTable(int buckets, TwHashFunc hash, unsigned char owning);
  TwHashTable(const TwHashTable&) = delete;
  TwHashTable& operator=(const TwHashTable&) = delete;
  // Owning: deletes the nodes still in it; otherwise only unlinks them.
  virtual ~TwHashTable();

  virtual void Put(TwHashNode* node);
  // The node must be in this table; it is not deleted.
  void Remove(TwHashNode* node);
  TwHashNode* Get(long key);
  TwHashNode* DoForEach(TwTraverseFunc callback, long data);
  int32_t Size() const;

  static unsigned char DoCompare(TwDoublyLinkedListNode* node, long key);

  int32_t GetBucketCount() const { return mBuckets; }
  TwDoublyLinkedList* GetBucket(int32_t i) const { return mTable[i]; }

 protected:
  TwDoublyLinkedList** mTable;
  int32_t mBuckets;
  TwHashFunc mHash;
  bool mOwning;
};

class IntegerHashNode : public TwHashNode {
 public:
  explicit IntegerHashNode(uint32_t key) : mKey(key) {}
  uint32_t HashValue() override { return mKey; }
  unsigned char Compare(long key) override { return static_cast<uint32_t>(key) == mKey; }
  uint32_t GetIntVal() const { return mKey; }

 private:
  uint32_t mKey;
};

class IntegerHashTable : public TwHashTable {
 public:
  IntegerHashTable(int buckets, unsigned char owning);
  TwHashNode* Get(unsigned long key) { return TwHashTable::Get(static_cast<long>(key)); }
};

class TwStringHashNode : public TwHashNode {
 public:
  explicit TwStringHashNode(const char* name);
  ~TwStringHashNode() override;
  uint32_t HashValue() override;
  unsigned char Compare(long key) override;
  char* GetName() const { return mName; }

 protected:
  char* mName;  // own copy
};

class TwStringHashTable : public TwHashTable {
 public:
  TwStringHashTable(int buckets, unsigned char owning);
  virtual TwHashNode* Get(const char* name);
  // Each node's name and a newline on standard output, in iteration order.
  void PrintAllEntries();
};

// Keeps its name in upper case, so hash and comparison are those of the
// upper-case name.
class TwNoCaseStringHashNode : public TwStringHashNode {
 public:
  explicit TwNoCaseStringHashNode(const char* name);
};

class TwNoCaseStringHashTable : public TwStringHashTable {
 public:
  enum { kMaxKeyLength = 260 };
  TwNoCaseStringHashTable(int buckets, unsigned char owning) : TwStringHashTable(buckets, owning) {}
  // Null for a null key and for keys longer than kMaxKeyLength.
  TwHashNode* Get(const char* name) override;
};

// Bucket 0 head to tail, then bucket 1, and so on.
class TwHashTableIterator {
 public:
  explicit TwHashTableIterator(TwHashTable* table);
  TwHashNode* Current() const { return static_cast<TwHashNode*>(mCurrent); }
  void Advance();
  void Reset();

 private:
  void Step();
  void FindNextEntry();

  TwHashTable* mTable;
  TwDoublyLinkedListNode* mCurrent;
  int32_t mBucket;
};
