// The track library's hash tables: fixed bucket counts.
#include "file/ra2424/TwHashTable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "RTXDebug.h"

namespace {
// String keys travel through the table's long key as a cast pointer, so the text must stay alive
// until the lookup returns.
unsigned int StringKeyHash(long key) { return GetHashValue(reinterpret_cast<const char*>(key)); }

// Allocation failure here leaves the table unusable: report and stop.
[[noreturn]] void TableAllocFailed(const char* expression, int line) {
  AssertFailedLine(expression, "uthashtb", line, 0);
  std::abort();
}
}  // namespace

unsigned int GetHashValue(const char* name) {
  if (!name) return 0;
  uint32_t len = static_cast<uint32_t>(std::strlen(name));
  uint32_t sum = 0;
  // Bytes are sign-extended and the sum wraps at 32 bits. "ab" gives 97*2 + 98*1 = 292 and "ba"
  // gives 293, so order counts; null and "" both give 0.
  for (uint32_t i = 0; i < len; ++i)
    sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(name[i]))) * (len - i);
  return sum;
}

// Keeps the low 32 bits, as IntegerHashNode::Compare does, so where long has 64 bits the key
// 0x100000005 finds the node for 5.
unsigned int GetIntHashValue(long key) { return static_cast<unsigned int>(key); }

// A bucket count of zero or less becomes 1, so the modulo that picks a bucket never divides by
// zero.
TwHashTable::TwHashTable(int buckets, TwHashFunc hash, unsigned char owning)
    : mTable(nullptr), mBuckets(buckets > 0 ? buckets : 1), mHash(hash), mOwning(owning != 0) {
  mTable = static_cast<TwDoublyLinkedList**>(std::malloc(sizeof(TwDoublyLinkedList*) * mBuckets));
  if (!mTable) TableAllocFailed("mTable != NULL", 93);
  for (int32_t i = 0; i < mBuckets; ++i) {
    mTable[i] = new (std::nothrow) TwDoublyLinkedList;
    if (!mTable[i]) TableAllocFailed("mTable[i] != NULL", 99);
  }
}

TwHashTable::~TwHashTable() {
  for (int32_t i = 0; i < mBuckets; ++i) {
    // A list's destructor deletes the nodes it still holds, so a non-owning table has to empty
    // each bucket first.
    if (!mOwning)
      while (mTable[i]->GetHead()) {
      }
    delete mTable[i];
  }
  std::free(mTable);
}

// Hash 292 with 10 buckets goes to bucket 2. Equal keys are not looked for, so a second node with
// the same key is added beside the first.
void TwHashTable::Put(TwHashNode* node) { mTable[node->HashValue() % mBuckets]->PutTail(node); }

// The bucket is worked out again from the node's hash, so a node's key must not change while it is
// linked.
void TwHashTable::Remove(TwHashNode* node) { mTable[node->HashValue() % mBuckets]->Remove(node); }

TwHashNode* TwHashTable::Get(long key) {
  // mHash must give a key the same value as the matching node's HashValue, or the search runs in
  // the wrong bucket.
  uint32_t bucket = mHash(key) % static_cast<uint32_t>(mBuckets);
  return static_cast<TwHashNode*>(mTable[bucket]->Traverse(DoCompare, key));
}

TwHashNode* TwHashTable::DoForEach(TwTraverseFunc callback, long data) {
  for (int32_t i = 0; i < mBuckets; ++i)
    if (TwDoublyLinkedListNode* n = mTable[i]->Traverse(callback, data))
      return static_cast<TwHashNode*>(n);
  return nullptr;
}

int32_t TwHashTable::Size() const {
  int32_t n = 0;
  for (int32_t i = 0; i < mBuckets; ++i) n += mTable[i]->Size();
  return n;
}

unsigned char TwHashTable::DoCompare(TwDoublyLinkedListNode* node, long key) {
  return static_cast<TwHashNode*>(node)->Compare(key);
}

IntegerHashTable::IntegerHashTable(int buckets, unsigned char owning)
    : TwHashTable(buckets, GetIntHashValue, owning) {}

TwStringHashNode::TwStringHashNode(const char* name) : mName(strdup(name ? name : "")) {}

TwStringHashNode::~TwStringHashNode() { std::free(mName); }

uint32_t TwStringHashNode::HashValue() { return GetHashValue(mName); }

unsigned char TwStringHashNode::Compare(long key) {
  const char* k = reinterpret_cast<const char*>(key);
  return k && std::strcmp(mName, k) == 0;
}

TwStringHashTable::TwStringHashTable(int buckets, unsigned char owning)
    : TwHashTable(buckets, StringKeyHash, owning) {}

TwHashNode* TwStringHashTable::Get(const char* name) {
  if (!name) return nullptr;
  return TwHashTable::Get(reinterpret_cast<long>(name));
}

void TwStringHashTable::PrintAllEntries() {
  for (TwHashTableIterator it(this); it.Current(); it.Advance())
    std::printf("%s\n", static_cast<TwStringHashNode*>(it.Current())->GetName());
}

TwNoCaseStringHashNode::TwNoCaseStringHashNode(const char* name) : TwStringHashNode(name) {
  // Upper-casing the node's own copy here is enough, because HashValue and Compare both read mName
  // later.
  for (char* p = mName; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

TwHashNode* TwNoCaseStringHashTable::Get(const char* name) {
  if (!name) return nullptr;
  char key[kMaxKeyLength + 1];
  size_t len = std::strlen(name);
  // 260 characters and the terminator just fill the buffer; the loop below runs to i == len to
  // copy that terminator.
  if (len > kMaxKeyLength) return nullptr;
  for (size_t i = 0; i <= len; ++i)
    key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  return TwStringHashTable::Get(key);
}

TwHashTableIterator::TwHashTableIterator(TwHashTable* table)
    : mTable(table), mCurrent(nullptr), mBucket(0) {
  Reset();
}

void TwHashTableIterator::Reset() {
  mBucket = 0;
  mCurrent = mTable->GetBucketCount() > 0 ? mTable->GetBucket(0)->Head() : nullptr;
  FindNextEntry();
}

void TwHashTableIterator::Step() {
  // With A in bucket 0, bucket 1 empty and B in bucket 2, the step from A gives null, and
  // FindNextEntry then steps through bucket 1 to B.
  if (mCurrent) {
    mCurrent = mCurrent->GetNext();
    return;
  }
  ++mBucket;
  if (mBucket < mTable->GetBucketCount()) mCurrent = mTable->GetBucket(mBucket)->Head();
}

void TwHashTableIterator::FindNextEntry() {
  while (!mCurrent && mBucket < mTable->GetBucketCount()) Step();
}

void TwHashTableIterator::Advance() {
  // Reads the current node's next link, so that node must still be linked; unlinking clears its
  // links and the rest of its bucket would be skipped.
  Step();
  FindNextEntry();
}
