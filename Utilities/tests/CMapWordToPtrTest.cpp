/*
 * Tests a hash map from integer keys to pointers: where entries land, the order of a walk, the
 * reuse of entry memory and the refusal of bad calls. A key goes into bucket (key >> 4) modulo the
 * table size, which is 17 unless set otherwise, and the expected orders rest on that. MapProbe
 * looks into the table and the chain of blocks, while Walk gathers an iteration into a vector. The
 * last test compares a long random run with std::unordered_map.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "CMapWordToPtr.h"
#include "CPlex.h"
#include "RTXDebug.h"
#include "Utilities/tests/LogToStdout.h"

namespace c_map_word_to_ptr_test {

namespace {

// Turns a number into a recognisable pointer value. The tests compare such pointers but do not
// dereference them.
void* V(uintptr_t n) { return reinterpret_cast<void*>(n); }

struct MapProbe : CMapWordToPtr {
  using CMapWordToPtr::CMapWordToPtr;
  // The bucket an entry actually sits in (-1 when absent).
  int BucketOf(unsigned long key) const {
    // There is no table after RemoveAll, for instance, and the scan below would read through null.
    if (m_pHashTable == nullptr) return -1;
    // Looks through the buckets instead of computing the hash, so an entry in the wrong bucket is
    // reported where it really sits.
    for (unsigned b = 0; b < m_nHashTableSize; ++b)
      for (CAssoc* a = m_pHashTable[b]; a != nullptr; a = a->pNext)
        if (a->key == key) return static_cast<int>(b);
    return -1;
  }
  bool HasTable() const { return m_pHashTable != nullptr; }
  int Blocks() const {
    int n = 0;
    for (CPlex* p = m_pBlocks; p != nullptr; p = p->pNext) ++n;
    return n;
  }
};

struct Entry {
  unsigned long key;
  void* value;
  bool operator==(Entry const& o) const { return key == o.key && value == o.value; }
};

std::vector<Entry> Walk(CMapWordToPtr const& m) {
  std::vector<Entry> v;
  void* pos = m.GetStartPosition();
  while (pos != nullptr) {
    Entry e{};
    // Fills in the key and value and moves pos on, leaving it null after the last entry. An empty
    // map starts with null, so the loop does not run.
    m.GetNextAssoc(pos, e.key, e.value);
    v.push_back(e);
  }
  return v;
}

TEST(CMapWordToPtr, BucketIsKeyShiftedByFourModuloSize) {
  MapProbe m(10);
  // Keys 0 to 15 all shift down to 0 and share bucket 0. Key 16 gives 1, and 272 gives 17, which
  // wraps to 0.
  for (unsigned long k = 0; k <= 15; ++k) m[k] = V(k + 1);
  m[16] = V(100);
  m[272] = V(200);
  for (unsigned long k = 0; k <= 15; ++k) EXPECT_EQ(m.BucketOf(k), 0) << k;
  EXPECT_EQ(m.BucketOf(16), 1);
  EXPECT_EQ(m.BucketOf(272), 0);
  EXPECT_EQ(m.BucketOf(0xFFFFFFFFul), -1);
  m[0xFFFFFFFFul] = V(1);
  // The shifted key is 0x0FFFFFFF, which leaves 15 when divided by 17. The shift must treat the
  // key as unsigned.
  EXPECT_EQ(m.BucketOf(0xFFFFFFFFul), static_cast<int>((0xFFFFFFFFul >> 4) % 17));
}

TEST(CMapWordToPtr, IterationRunsBucketsInOrderNewestFirst) {
  CMapWordToPtr m(10);
  m[16] = V(1);   // bucket 1
  m[272] = V(2);  // bucket 0
  m[5] = V(3);    // bucket 0, newer
  m[40] = V(4);   // bucket 2
  // Bucket 0 comes first, and within it 5 precedes 272 because a new entry goes to the front of
  // its chain.
  std::vector<Entry> expect = {{5, V(3)}, {272, V(2)}, {16, V(1)}, {40, V(4)}};
  EXPECT_EQ(Walk(m), expect);
}

TEST(CMapWordToPtr, LookupIndexSetAtAndRemove) {
  CMapWordToPtr m(10);
  EXPECT_EQ(m.GetStartPosition(), nullptr);
  void* out = V(0xAB);
  EXPECT_FALSE(m.Lookup(3, out));
  EXPECT_EQ(out, V(0xAB));  // untouched

  // Indexing is not a pure query: reading an absent key adds it with a null value, so the count
  // rises. Lookup is the call that leaves the map alone.
  EXPECT_EQ(m[3], nullptr);  // created, null
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_TRUE(m.Lookup(3, out));
  EXPECT_EQ(out, nullptr);

  m.SetAt(3, V(30));
  m.SetAt(4, V(40));
  EXPECT_EQ(m.GetCount(), 2);
  EXPECT_TRUE(m.Lookup(3, out));
  EXPECT_EQ(out, V(30));
  EXPECT_NE(m.GetStartPosition(), nullptr);

  EXPECT_TRUE(m.RemoveKey(3));
  EXPECT_FALSE(m.RemoveKey(3));
  EXPECT_FALSE(m.RemoveKey(99));
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_FALSE(m.Lookup(3, out));
  EXPECT_TRUE(m.RemoveKey(4));
  EXPECT_EQ(m.GetStartPosition(), nullptr);
}

TEST(CMapWordToPtr, RemoveAllFreesEverythingAndTheMapWorksOn) {
  MapProbe m(10);
  EXPECT_FALSE(m.RemoveKey(1));  // no table yet
  // With ten entries to a block, 25 keys need three blocks. Multiples of 16 move one bucket at a
  // time, so the entries spread over the table.
  for (unsigned long k = 0; k < 25; ++k) m[k * 16] = V(k);
  EXPECT_EQ(m.Blocks(), 3);
  m.RemoveAll();
  EXPECT_EQ(m.GetCount(), 0);
  EXPECT_EQ(m.Blocks(), 0);
  EXPECT_FALSE(m.HasTable());
  void* out = nullptr;
  EXPECT_FALSE(m.Lookup(16, out));
  m[16] = V(7);
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_EQ(m.BucketOf(16), 1);
}

TEST(CMapWordToPtr, FreedEntriesAreReusedBeforeANewBlock) {
  MapProbe m(10);
  for (unsigned long k = 0; k < 10; ++k) m[k] = V(k);
  EXPECT_EQ(m.Blocks(), 1);
  // Emptying the map key by key keeps its block, unlike RemoveAll. The ten insertions that follow
  // fit into the freed entries.
  for (unsigned long k = 0; k < 10; ++k) m.RemoveKey(k);
  EXPECT_EQ(m.Blocks(), 1);
  for (unsigned long k = 100; k < 110; ++k) m[k] = V(k);
  EXPECT_EQ(m.Blocks(), 1);
  // The eleventh live entry no longer fits, so a second block is needed.
  m[200] = V(1);
  EXPECT_EQ(m.Blocks(), 2);
}

TEST(CMapWordToPtr, InitHashTableSetsTheBucketCount) {
  MapProbe m(10);
  // Must come while the map is empty. The result 40 % 31 = 9 differs from the default's 40 % 17 =
  // 6, so the check proves that the new size is used.
  m.InitHashTable(31);
  m[16 * 40] = V(1);
  EXPECT_EQ(m.BucketOf(16 * 40), 40 % 31);
  m.RemoveAll();  // the size stays for the next table
  m[16 * 40] = V(1);
  EXPECT_EQ(m.BucketOf(16 * 40), 40 % 31);
}

// Broken preconditions are logged and refused; entries stay reachable.
TEST(CMapWordToPtr, BrokenPreconditionsAreReportedAndRefused) {
  MapProbe m(10);
  m[1] = V(1);
  m[2] = V(2);
  MapProbe empty(10);

  LogToStdout const log;
  testing::internal::CaptureStdout();
  m.InitHashTable(64);  // not empty: would lose its entries
  empty.InitHashTable(0);
  void* pos = nullptr;
  unsigned long key = 77;
  void* value = V(77);
  m.GetNextAssoc(pos, key, value);
  // A position that cannot belong to any entry. The call has to refuse it before following it.
  void* stale = reinterpret_cast<void*>(~uintptr_t(0));
  empty.GetNextAssoc(stale, key, value);  // no table
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(key, 77u);
  EXPECT_EQ(value, V(77));
  EXPECT_EQ(stale, nullptr);  // ends the caller's walk
  EXPECT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.BucketOf(1), 0);
  EXPECT_EQ(Walk(m).size(), 2u);
  empty[16] = V(1);  // still 17 buckets
  EXPECT_EQ(empty.BucketOf(16), 1);
  size_t n = 0;
  for (size_t p = out.find("Assertion Failed: file CMapWordToPtr.cpp, line ");
       p != std::string::npos; p = out.find("Assertion Failed: file CMapWordToPtr.cpp", p + 1))
    ++n;
  // Two refused table sizes and two refused iteration steps.
  EXPECT_EQ(n, 4u);
}

TEST(CMapWordToPtr, BadBlockSizeRefusesEntriesWithoutCrashing) {
  LogToStdout const log;
  testing::internal::CaptureStdout();
  CMapWordToPtr m(0);
  // With a block size of 0 no entry can be made, yet indexing must still return something
  // assignable. The checks below show that the value did not enter the map.
  m[5] = V(5);
  m.SetAt(6, V(6));
  std::string out = testing::internal::GetCapturedStdout();
  void* v = nullptr;
  EXPECT_FALSE(m.Lookup(5, v));
  EXPECT_EQ(m.GetCount(), 0);
  EXPECT_EQ(m.GetStartPosition(), nullptr);
  EXPECT_THAT(out, testing::HasSubstr("Assertion Failed: file CMapWordToPtr.cpp"));
}

// Thousands of random operations against std::unordered_map.
TEST(CMapWordToPtr, MatchesUnorderedMapOverRandomOperations) {
  std::mt19937 rng(77001);
  MapProbe m(10);
  std::unordered_map<unsigned long, void*> ref;
  // Small keys repeat often, so removals and lookups find something: the 64 lowest share four
  // buckets, sixteen keys in each.
  auto key = [&]() -> unsigned long {
    switch (rng() % 3) {
      case 0: return rng() % 64;          // crowded buckets
      case 1: return (rng() % 200) * 16;  // one key per bucket step
      default: return rng();              // anywhere in 32 bits
    }
  };
  for (int step = 0; step < 30000; ++step) {
    switch (rng() % 8) {
      case 0:
      case 1: {
        unsigned long k = key();
        void* v = V(rng());
        m.SetAt(k, v);
        ref[k] = v;
        break;
      }
      case 2: {
        unsigned long k = key();
        // Indexing may insert, so the reference map has to gain the same null entry when the key
        // is new.
        void*& slot = m[k];
        auto it = ref.find(k);
        ASSERT_EQ(slot, it == ref.end() ? nullptr : it->second);
        if (it == ref.end()) ref[k] = nullptr;
        break;
      }
      case 3:
      case 4: {
        unsigned long k = key();
        ASSERT_EQ(m.RemoveKey(k), ref.erase(k) == 1);
        break;
      }
      case 5:
      case 6: {
        unsigned long k = key();
        // A marker value: a failed lookup must leave it in place.
        void* got = V(0xDEAD);
        bool found = m.Lookup(k, got);
        auto it = ref.find(k);
        ASSERT_EQ(found, it != ref.end());
        ASSERT_EQ(got, found ? it->second : V(0xDEAD));
        break;
      }
      case 7:
        // Reached in about one step in 4000, so the map usually has time to fill between clears.
        if (rng() % 500 == 0) {
          m.RemoveAll();
          ref.clear();
        }
        break;
    }
    ASSERT_EQ(m.GetCount(), static_cast<int>(ref.size())) << "step " << step;
    if (step % 211 == 0) {
      std::vector<Entry> walked = Walk(m);
      ASSERT_EQ(walked.size(), ref.size());
      std::map<unsigned long, void*> seen;
      int lastBucket = -1;
      for (Entry const& e : walked) {
        ASSERT_TRUE(seen.emplace(e.key, e.value).second) << "key twice: " << e.key;
        ASSERT_EQ(ref.at(e.key), e.value);
        // Computed here independently of the map, then compared with the bucket where the entry
        // was found.
        int b = static_cast<int>((e.key >> 4) % 17);
        ASSERT_GE(b, lastBucket);  // buckets in index order
        ASSERT_EQ(m.BucketOf(e.key), b);
        lastBucket = b;
      }
    }
  }
}

}  // namespace

}  // namespace c_map_word_to_ptr_test
