/*
 * Checks the hash tables through the bucket a key lands in, the node a lookup returns, and who
 * deletes the nodes. Nodes carry their own key and links: Put hangs them at the end of the bucket
 * their hash selects, Get walks that bucket, and Remove unlinks without deleting. The second
 * constructor argument decides whether nodes still in the table die with it. A final random run
 * compares the string table with a std::multimap.
 */
#include "file/ra2424/TwHashTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Counts destroyed nodes of both derived types. It runs on from test to test, so a test that reads
// it must set it to zero first.
int gDeleted = 0;

struct Named : TwStringHashNode {
  explicit Named(const char* n) : TwStringHashNode(n) {}
  ~Named() override { ++gDeleted; }
};

struct Numbered : IntegerHashNode {
  explicit Numbered(uint32_t k) : IntegerHashNode(k) {}
  ~Numbered() override { ++gDeleted; }
};

TEST(TwHashTable, StringHashValues) {
  struct Case {
    const char* key;
    unsigned int hash;
  } cases[] = {
      {"", 0},
      {"ab", 97 * 2 + 98},
      {"a", 97},
      {"\xE9", static_cast<unsigned int>(-23)},
      {"x\xE9", static_cast<unsigned int>(120 * 2 - 23)},
      {"Audio Files", 0},  // filled below
  };
  unsigned int sum = 0;
  const char* af = "Audio Files";
  // Each character is weighted by its distance from the end, 11 for the first down to 1 for the
  // last, so keys with the same letters in another order usually differ.
  for (size_t i = 0; i < 11; ++i)
    sum += static_cast<unsigned int>(af[i]) * static_cast<unsigned int>(11 - i);
  cases[5].hash = sum;
  for (const Case& c : cases) EXPECT_EQ(GetHashValue(c.key), c.hash) << c.key;
  EXPECT_EQ(GetHashValue("ab") % 7, 5u);
  // 0xE9 counts as -23: as unsigned 32-bit, modulo the bucket count.
  EXPECT_EQ(GetHashValue("\xE9") % 7, static_cast<unsigned int>(-23) % 7);
}

TEST(TwHashTable, PutGetRemoveAndBuckets) {
  TwStringHashTable t(7, 1);
  Named* ab = new Named("ab");
  Named* ab2 = new Named("ab");
  Named* cd = new Named("cd");
  t.Put(ab);
  t.Put(cd);
  t.Put(ab2);
  EXPECT_EQ(t.Size(), 3);
  // "ab" hashes to 97 * 2 + 98 = 292, and 292 modulo 7 is 5.
  EXPECT_EQ(t.GetBucket(5)->Head(), ab);
  EXPECT_EQ(t.Get("ab"), ab);  // first of equal names
  EXPECT_EQ(t.Get("cd"), cd);
  EXPECT_EQ(t.Get("AB"), nullptr);
  EXPECT_EQ(t.Get("zz"), nullptr);
  EXPECT_EQ(t.Get(nullptr), nullptr);
  t.Remove(ab);
  EXPECT_EQ(t.Get("ab"), ab2);
  EXPECT_EQ(ab->GetNext(), nullptr);
  // Once removed, the node is no longer the table's to delete, so the test must do it; ab2 and cd
  // go with the table.
  delete ab;

  IntegerHashTable it(37, 1);
  Numbered* n5 = new Numbered(5);
  Numbered* n42 = new Numbered(42);  // same bucket as 5
  it.Put(n5);
  it.Put(n42);
  EXPECT_EQ(it.Get(42ul), n42);
  EXPECT_EQ(it.Get(5ul), n5);
  // 79 modulo 37 is 5 as well, so this lookup walks a filled bucket and must compare whole keys to
  // find nothing.
  EXPECT_EQ(it.Get(79ul), nullptr);
  EXPECT_EQ(it.GetBucket(5)->Size(), 2);
  EXPECT_EQ(static_cast<Numbered*>(it.Get(42ul))->GetIntVal(), 42u);
}

TEST(TwHashTable, NoCaseTableMatchesAnyCase) {
  TwNoCaseStringHashTable nc(7, 1);
  auto* node = new TwNoCaseStringHashNode("Audio Files");
  nc.Put(node);
  // The node stores its name in upper case, and Get raises the key the same way before hashing, so
  // that any spelling reaches the same bucket.
  EXPECT_STREQ(node->GetName(), "AUDIO FILES");
  EXPECT_EQ(nc.Get("AUDIO FILES"), node);
  EXPECT_EQ(nc.Get("audio files"), node);
  EXPECT_EQ(nc.Get("Audio Files"), node);
  EXPECT_EQ(nc.Get(nullptr), nullptr);
  std::string longKey(300, 'a');
  EXPECT_EQ(nc.Get(longKey.c_str()), nullptr);  // not looked up, no overrun

  TwStringHashTable plain(7, 1);
  plain.Put(new TwStringHashNode("Audio Files"));
  EXPECT_NE(plain.Get("Audio Files"), nullptr);
  EXPECT_EQ(plain.Get("AUDIO FILES"), nullptr);
  EXPECT_EQ(plain.Get("audio files"), nullptr);
}

TEST(TwHashTable, OwningTableDeletesNonOwningOnlyUnlinks) {
  gDeleted = 0;
  Named* kept = new Named("kept");
  Named* other = new Named("other");
  {
    TwStringHashTable t(7, 0);
    t.Put(kept);
    t.Put(other);
  }
  EXPECT_EQ(gDeleted, 0);
  // The links must be cleared when the table goes, or the nodes would point at each other's old
  // neighbours when they are put in the next table.
  EXPECT_EQ(kept->GetNext(), nullptr);
  EXPECT_EQ(kept->GetPrev(), nullptr);
  EXPECT_EQ(other->GetPrev(), nullptr);
  {
    TwStringHashTable t(7, 1);
    t.Put(kept);
    t.Put(other);
  }
  EXPECT_EQ(gDeleted, 2);
}

// The key is a string pointer carried in a long, which needs a long as wide as a pointer. A
// nonzero result ends DoForEach and makes it return that node.
unsigned char NameIs(TwDoublyLinkedListNode* n, long key) {
  return std::string(static_cast<TwStringHashNode*>(n)->GetName()) ==
         reinterpret_cast<const char*>(key);
}

TEST(TwHashTable, IterationIsBucketOrderThenPutOrder) {
  IntegerHashTable t(7, 1);
  // Keys 2 and 9 go to bucket 2, 5 and 12 to bucket 5.
  for (uint32_t k : {12u, 2u, 5u, 9u}) t.Put(new Numbered(k));
  std::vector<uint32_t> order;
  TwHashTableIterator it(&t);
  for (; it.Current(); it.Advance())
    order.push_back(static_cast<Numbered*>(it.Current())->GetIntVal());
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 9, 12, 5}));
  EXPECT_EQ(it.Current(), nullptr);
  // Advancing past the end is harmless and stays at null until Reset.
  it.Advance();
  EXPECT_EQ(it.Current(), nullptr);
  it.Reset();
  ASSERT_NE(it.Current(), nullptr);
  EXPECT_EQ(static_cast<Numbered*>(it.Current())->GetIntVal(), 2u);

  TwStringHashTable empty(7, 1);
  TwHashTableIterator none(&empty);
  EXPECT_EQ(none.Current(), nullptr);

  TwStringHashTable s(7, 1);
  s.Put(new TwStringHashNode("cd"));
  s.Put(new TwStringHashNode("ab"));
  EXPECT_STREQ(
      static_cast<TwStringHashNode*>(s.DoForEach(NameIs, reinterpret_cast<long>("ab")))->GetName(),
      "ab");
  EXPECT_EQ(s.DoForEach(NameIs, reinterpret_cast<long>("zz")), nullptr);

  ::testing::internal::CaptureStdout();
  s.PrintAllEntries();
  std::string out = ::testing::internal::GetCapturedStdout();
  // "ab" hashes to bucket 5; "cd" (99*2+100=298) to bucket 4.
  EXPECT_EQ(out, "cd\nab\n");
}

// One randomized run against std::multimap: puts (duplicates allowed),
// removals and lookups; Get finds the earliest put of a key still present.
TEST(TwHashTable, RandomizedAgainstMultimap) {
  std::mt19937 rng(24);
  TwStringHashTable t(13, 1);
  std::multimap<std::string, TwStringHashNode*> ref;  // insertion order kept among equals
  for (int step = 0; step < 20000; ++step) {
    std::string key = "k" + std::to_string(rng() % 50);
    // Two steps in three put a node. The rest remove one about half the time if the key is
    // present, so the table keeps growing and its buckets fill with duplicates.
    if (rng() % 3 != 2) {
      auto* n = new TwStringHashNode(key.c_str());
      t.Put(n);
      ref.emplace(key, n);
    } else {
      auto range = ref.equal_range(key);
      if (range.first != range.second && rng() % 2) {
        auto victim = range.first;
        // Picks any of the equal nodes, not just the first, so unlinking from the middle of a run
        // of duplicates is covered too.
        std::advance(victim, rng() % std::distance(range.first, range.second));
        t.Remove(victim->second);
        delete victim->second;
        ref.erase(victim);
      }
    }
    auto found = ref.find(key);
    ASSERT_EQ(t.Get(key.c_str()), found == ref.end() ? nullptr : found->second);
    ASSERT_EQ(t.Size(), static_cast<int32_t>(ref.size()));
  }
  int count = 0;
  for (TwHashTableIterator it(&t); it.Current(); it.Advance()) ++count;
  EXPECT_EQ(count, static_cast<int>(ref.size()));
}

}  // namespace
