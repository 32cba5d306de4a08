// The list, the shared semaphore and generic pool, the thread pool and the
// buffer pool of the request layer.
#include <gtest/gtest.h>

#include "tests/support/ProcessState.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "remfold/usfs/BufferPool.h"
#include "remfold/usfs/GenericPool.h"
#include "remfold/usfs/List.h"
#include "remfold/usfs/SharedSem.h"
#include "remfold/usfs/ThreadPool.h"

namespace pools_test {

namespace {

// Exercises the request layer's containers from the bottom up: the linked list, the shared lock,
// the generic pool built on free and used lists, then the thread pool and the buffer pool. The
// list tests use a small element whose link comes first, so that a link pointer can be cast to the
// element and passed to free. The thread tests steer their jobs with a pair of semaphores, so that
// they wait for events and do not depend on timing.
struct Item {
  list_element link;
  char name;
};

Item* NewItem(char name) {
  // Allocated with malloc because elements are released with free, both in these tests and by the
  // generic pool when it is destroyed.
  auto* item = static_cast<Item*>(malloc(sizeof(Item)));
  list_init_element(&item->link);
  item->name = name;
  return item;
}

// The names from top to bottom, checked against the walk from the bottom.
std::string Names(list_head* list) {
  std::string down, up;
  for (list_element* e = list_top(list); e != nullptr; e = list_next(e))
    down += reinterpret_cast<Item*>(e)->name;
  // Inserting at the front turns the upward walk around, so both strings read top to bottom and
  // differ when a prev link does not match its next link.
  for (list_element* e = list_bottom(list); e != nullptr; e = list_prev(e))
    up.insert(up.begin(), reinterpret_cast<Item*>(e)->name);
  EXPECT_EQ(down, up) << "the links disagree";
  return down;
}

// The key is a pointer to one character, compared with the element's name.
bool NameIs(list_element* e, void* key) {
  return reinterpret_cast<Item*>(e)->name == *static_cast<char*>(key);
}

}  // namespace

TEST(RemfoldList, AddsRemovesAndFindsFromEitherEnd) {
  list_head list;
  list_init(&list);
  EXPECT_EQ(list_remove_top(&list), nullptr);
  EXPECT_EQ(list_remove_bottom(&list), nullptr);
  list_add_at_bottom(&list, &NewItem('b')->link);  // empty: as at top
  list_add_at_top(&list, &NewItem('a')->link);
  list_add_at_bottom(&list, &NewItem('c')->link);
  list_add_at_bottom(&list, &NewItem('d')->link);
  EXPECT_EQ(Names(&list), "abcd");

  char key = 'c';
  list_element* c = list_find(&list, &key, NameIs);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(list_contains(&list, c));
  list_remove(&list, c);  // from the middle
  // A removed element has both links cleared, so it can be put into a list again.
  EXPECT_EQ(c->prev, nullptr);
  EXPECT_EQ(c->next, nullptr);
  EXPECT_FALSE(list_contains(&list, c));
  EXPECT_EQ(Names(&list), "abd");
  free(c);

  free(list_remove_top(&list));
  // The new top must not point back to the element just freed.
  EXPECT_EQ(list_top(&list)->prev, nullptr);
  free(list_remove_bottom(&list));
  EXPECT_EQ(Names(&list), "b");
  key = 'z';
  EXPECT_EQ(list_find_remove(&list, &key, NameIs), nullptr);
  key = 'b';
  list_element* b = list_find_remove(&list, &key, NameIs);
  ASSERT_NE(b, nullptr);
  free(b);
  EXPECT_EQ(list_top(&list), nullptr);
  EXPECT_EQ(list_bottom(&list), nullptr);
  // Removing null from an empty list is accepted and does nothing.
  list_remove(&list, nullptr);

  list_add_at_top(&list, &NewItem('x')->link);
  list_add_at_top(&list, &NewItem('y')->link);
  list_destroy_list(&list);
  EXPECT_EQ(list_top(&list), nullptr);
}

TEST(RemfoldGenericPool, FreeListIsAStackAndPoolsShareOneSemaphore) {
  sem_id const sem = create_sem(1, "shared");
  shared_sem a, b, own;
  shared_sem_init(&a, sem, "a");
  shared_sem_init(&b, sem, "b");
  // A negative id asks for a semaphore of its own, so this one must differ from the shared one.
  shared_sem_init(&own, -1, "own");
  EXPECT_EQ(shared_sem_get_id(&a), sem);
  EXPECT_EQ(shared_sem_get_id(&b), sem);
  EXPECT_NE(shared_sem_get_id(&own), sem);

  // Destroying one borrower while holding the lock gives it back once, so
  // the other still locks it.
  ASSERT_EQ(shared_sem_lock(&a), B_OK);
  EXPECT_EQ(shared_sem_destroy(&a), B_OK);
  // With a zero timeout this succeeds only if the count is available right now, which proves that
  // the destroy released it.
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
  release_sem(sem);
  EXPECT_EQ(shared_sem_lock(&b), B_OK);
  EXPECT_EQ(shared_sem_destroy(&b), B_OK);
  int32 count = -1;
  EXPECT_EQ(get_sem_count(sem, &count), B_OK);
  // Back at 1: each borrower locked once and its destroy released once. A second release would
  // leave 2 and let two holders in at the same time.
  EXPECT_EQ(count, 1);
  // Kept before the destroy, which sets the stored id to -1.
  sem_id const owned = shared_sem_get_id(&own);
  EXPECT_EQ(shared_sem_destroy(&own), B_OK);
  EXPECT_EQ(shared_sem_get_id(&own), -1);
  EXPECT_NE(get_sem_count(owned, &count), B_OK) << "an owned semaphore is deleted";
  delete_sem(sem);

  generic_pool pool;
  generic_pool_init(&pool);
  EXPECT_EQ(generic_pool_get(&pool), nullptr);
  EXPECT_FALSE(generic_pool_has_used(&pool));
  Item* itemA = NewItem('A');
  Item* itemB = NewItem('B');
  generic_pool_add_used(&pool, &itemA->link);
  generic_pool_add_used(&pool, &itemB->link);
  // A goes back first and B second, so B lies on top of the free list and is handed out first.
  generic_pool_put(&pool, &itemA->link);
  generic_pool_put(&pool, &itemB->link);
  EXPECT_FALSE(generic_pool_has_used(&pool));
  EXPECT_EQ(generic_pool_get(&pool), &itemB->link);
  EXPECT_EQ(generic_pool_get(&pool), &itemA->link);
  EXPECT_EQ(generic_pool_get(&pool), nullptr);
  // An element that is handed out goes on top of the used list, and A was the last one.
  EXPECT_EQ(generic_pool_top_used(&pool), &itemA->link);

  char key = 'B';
  // Moves the matching element from the used to the free list; the call after it takes the same
  // one back by its key.
  EXPECT_EQ(generic_pool_put_criteria(&pool, &key, NameIs), &itemB->link);
  EXPECT_EQ(generic_pool_get_criteria(&pool, &key, NameIs), &itemB->link);
  key = 'Q';
  EXPECT_EQ(generic_pool_get_criteria(&pool, &key, NameIs), nullptr);
  // Both elements are on the used list at this point, so destroying the pool covers elements that
  // were not put back.
  generic_pool_destroy(&pool);  // frees both
  EXPECT_EQ(generic_pool_top_free(&pool), nullptr);
  EXPECT_EQ(generic_pool_top_used(&pool), nullptr);
}

namespace {

// Lets a test follow and hold a job: the job releases started when it runs and then waits for go.
// The counter and the flag are atomic because workers write them while the test reads.
struct Gate {
  sem_id started = create_sem(0, "started");
  sem_id go = create_sem(0, "go");
  std::atomic<int> finished{0};
  std::atomic<bool> sawEarlierFinished{false};
  ~Gate() {
    delete_sem(started);
    delete_sem(go);
  }
};

void HeldJob(void* data) {
  auto* gate = static_cast<Gate*>(data);
  release_sem(gate->started);
  acquire_sem(gate->go);
  // The last access to the gate. A test that waits for this count may destroy the gate right
  // after.
  gate->finished++;
}

void SecondJob(void* data) {
  auto* gate = static_cast<Gate*>(data);
  // Exactly 1 means that the held job had finished before this one began.
  gate->sawEarlierFinished = gate->finished.load() == 1;
  gate->finished++;
  // Released last, so the flag is set by the time the test wakes up and reads it.
  release_sem(gate->started);
}

int32 CountFree(thread_pool* pool) {
  int32 n = 0;
  // Walks the list without the pool's lock, so it needs a moment when no worker is being taken or
  // returned.
  for (list_element* e = generic_pool_top_free(&pool->workers); e != nullptr; e = list_next(e)) ++n;
  return n;
}

}  // namespace

TEST(RemfoldThreadPool, OneSlotRunsJobsOneAfterTheOtherOnOneWorker) {
  // The bad limit is rejected before the pool pointer is used, so null does no harm here.
  EXPECT_EQ(thread_pool_init(nullptr, 0), -1);
  thread_pool pool;
  ASSERT_EQ(thread_pool_init(&pool, 1), 0);
  Gate gate;
  ASSERT_EQ(thread_pool_invoke(&pool, HeldJob, &gate), 0);
  // Makes sure the first job holds the only slot before the second one is offered.
  ASSERT_EQ(acquire_sem(gate.started), B_OK);
  // The second invoke waits for the slot; it may only run once the first
  // job's function has returned.
  std::thread second([&] { EXPECT_EQ(thread_pool_invoke(&pool, SecondJob, &gate), 0); });
  // The second thread may not have reached its invoke yet. The result is the same, since the slot
  // comes back only after the first job has returned.
  release_sem(gate.go);
  ASSERT_EQ(acquire_sem(gate.started), B_OK);
  second.join();
  EXPECT_TRUE(gate.sawEarlierFinished);
  EXPECT_EQ(thread_pool_destroy(&pool), 0);
}

TEST(RemfoldThreadPool, DestroyWaitsForARunningJobAndWorkersAreKept) {
  thread_pool pool;
  ASSERT_EQ(thread_pool_init(&pool, 4), 0);
  Gate gates[3];
  // Three jobs for four slots, so none of these invokes has to wait.
  for (Gate& g : gates) ASSERT_EQ(thread_pool_invoke(&pool, HeldJob, &g), 0);
  for (Gate& g : gates) ASSERT_EQ(acquire_sem(g.started), B_OK);
  release_sem(gates[0].go);
  release_sem(gates[1].go);
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    EXPECT_EQ(thread_pool_destroy(&pool), 0);
    destroyed = true;
  });
  // The third job still holds its slot: destroy cannot have finished.
  while (gates[0].finished.load() + gates[1].finished.load() < 2) snooze(1000);
  // Destroy needs all four counts, and the job still held at its gate keeps one of them.
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(gates[2].finished.load(), 0);
  release_sem(gates[2].go);
  // Returns only after destroy has finished, so the last job must have been counted by then.
  destroyer.join();
  EXPECT_EQ(gates[2].finished.load(), 1);
}

TEST(RemfoldThreadPool, IdleWorkersAreReused) {
  thread_pool pool;
  ASSERT_EQ(thread_pool_init(&pool, 8), 0);
  for (int i = 0; i < 5; ++i) {
    Gate gate;
    // Opened in advance, so the job runs through without waiting.
    release_sem(gate.go);
    ASSERT_EQ(thread_pool_invoke(&pool, HeldJob, &gate), 0);
    ASSERT_EQ(acquire_sem(gate.started), B_OK);
    while (gate.finished.load() == 0) snooze(100);
    // The worker is back on the free list before the slot comes back.
    acquire_sem_etc(pool.slots, 8, 0, 0);
    release_sem_etc(pool.slots, 8, 0);
  }
  // Five jobs in a row were served by a single worker.
  EXPECT_EQ(CountFree(&pool), 1);
  EXPECT_EQ(thread_pool_destroy(&pool), 0);
}

TEST(RemfoldBufferPool, ReusesBuffersUpToAnEighthLonger) {
  ASSERT_EQ(open_buffer_pool(), 0);
  ASSERT_EQ(open_buffer_pool(), 0);  // counted only
  struct Case {
    int32 freeLength;
    bool reused;
  } const cases[] = {{112, true}, {100, true}, {113, false}, {99, false}};
  for (Case c : cases) {
    pool_buffer* spare = buffer_pool_alloc(c.freeLength);
    ASSERT_NE(spare, nullptr);
    buffer_pool_free(spare);
    // Already includes the spare buffer, as the total counts free buffers too. A reuse leaves it
    // unchanged and a new buffer adds 100.
    int64 const before = buffer_pool_total_length();
    pool_buffer* got = buffer_pool_alloc(100);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got == spare, c.reused) << "free buffer of " << c.freeLength;
    EXPECT_EQ(buffer_pool_total_length(), before + (c.reused ? 0 : 100));
    memset(buffer_pool_get_data(got), 0xab, size_t(buffer_pool_get_length(got)));
    buffer_pool_free(got);
    // Drops the free buffers, so that the next case cannot pick up one from this case.
    buffer_pool_shrink(0);
    EXPECT_EQ(buffer_pool_total_length(), 0);
  }

  pool_buffer* b = buffer_pool_alloc(10);
  memcpy(buffer_pool_get_data(b), "0123456789", 10);
  // A smaller size returns the same buffer, and the check for ten bytes below shows that the
  // contents past the fifth byte are kept.
  EXPECT_EQ(buffer_pool_realloc(b, 5), b);
  pool_buffer* grown = buffer_pool_realloc(b, 4000);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(buffer_pool_get_length(grown), 4000);
  EXPECT_EQ(memcmp(buffer_pool_get_data(grown), "0123456789", 10), 0);
  // The old buffer no longer counts after its contents have moved to the larger one.
  EXPECT_EQ(buffer_pool_total_length(), 4000);

  EXPECT_EQ(close_buffer_pool(), 0);  // not the last
  // Closing with a buffer in use leaves the pool unable to open again. Doing this in a child
  // process keeps that state away from the parent, which still holds its one open and the grown
  // buffer.
  MORVU_IN_CHILD_PROCESS({
    EXPECT_EQ(close_buffer_pool(), -1);  // a buffer is still in use
    buffer_pool_free(grown);
    // The pool that could not go stays, and refuses to be opened again.
    EXPECT_EQ(open_buffer_pool(), -1);
    EXPECT_EQ(buffer_pool_total_length(), 4000);
  });
  buffer_pool_free(grown);
  // This matches the first open, and with the buffer returned the pool can go.
  EXPECT_EQ(close_buffer_pool(), 0);
  EXPECT_EQ(buffer_pool_total_length(), -1) << "the pool is gone";
}

}  // namespace pools_test
