/*
 * Checks the pool that hands out small ids and the one that maps given ids to objects. NextID
 * picks the lowest free id, while ClaimID marks a chosen one; when either cannot serve, it logs a
 * line and leaves the pool as it was. Semaphores can be looked up by their platform id for as long
 * as they live.
 */
#include "RTXPool.h"
#include "tests/support/RTXRuntimeFixture.h"

namespace registry_test {
using rtxtest::RuntimeTest;

namespace {

class RegistryTest : public RuntimeTest {};

TEST_F(RegistryTest, PoolHandsOutLowestFreeIdAndLogsWhenEmpty) {
  RTXPool pool(3, "Test");
  EXPECT_EQ(pool.NextID(), 0);
  EXPECT_EQ(pool.NextID(), 1);
  EXPECT_EQ(pool.NextID(), 2);
  EXPECT_EQ(log->Count("TestPool out of IDs!"), 0);
  EXPECT_EQ(pool.NextID(), -1);
  EXPECT_EQ(log->Count("TestPool out of IDs!"), 1);
  // Freeing the middle id leaves a single gap, which the next request fills, so three ids are in
  // use again.
  pool.FreeID(1);
  EXPECT_EQ(pool.NextID(), 1);
  EXPECT_EQ(pool.InUse(), 3);
}

TEST_F(RegistryTest, PoolRefusesBadFreesAndClaims) {
  RTXPool pool(4, "Claim");
  pool.FreeID(2);  // not in use: ignored
  pool.FreeID(-1);
  // A pool of 4 has the ids 0 to 3, so 4 is one past the end. None of these frees may lower the
  // count, which is already 0.
  pool.FreeID(4);
  EXPECT_EQ(pool.InUse(), 0);

  pool.ClaimID(2);
  EXPECT_EQ(pool.InUse(), 1);
  pool.ClaimID(2);
  EXPECT_EQ(log->Count("RTXPool::ClaimID(): ID in use!=02H"), 1);
  pool.ClaimID(9);
  EXPECT_EQ(log->Count("RTXPool::ClaimID(): Invalid ID=09H"), 1);
  EXPECT_EQ(pool.InUse(), 1);
  // The claimed id is skipped by NextID.
  EXPECT_EQ(pool.NextID(), 0);
  EXPECT_EQ(pool.NextID(), 1);
  EXPECT_EQ(pool.NextID(), 3);
  EXPECT_FALSE(pool.IsValidID(4));
  EXPECT_TRUE(pool.IsValidID(0));
}

TEST_F(RegistryTest, PoolWithASharedLockLeavesItToItsOwner) {
  RTXSemaphore lock("Shared");
  {
    RTXPool pool(2, &lock, "Borrowed");
    EXPECT_EQ(pool.NextID(), 0);
  }
  // Still usable: the pool did not delete it.
  EXPECT_EQ(lock.Wait(-1), 0);
  EXPECT_EQ(lock.Signal(), 0);
}

TEST_F(RegistryTest, ResourcePoolMapsIdsToObjects) {
  RTXBeResPool pool("Things");
  int a = 1, b = 2, c = 3;
  // Here the caller supplies the ids and they may have gaps. Size counts entries, so 7 and 9 give
  // 2.
  pool.ClaimID(7, &a);
  pool.ClaimID(9, &b);
  EXPECT_TRUE(pool.IsValidID(7));
  EXPECT_FALSE(pool.IsValidID(8));
  EXPECT_EQ(pool.Size(), 2);
  EXPECT_EQ(pool.Find(9), &b);
  EXPECT_EQ(pool.Find(8), nullptr);

  pool.ClaimID(7, &c);  // refused, logged, unchanged
  EXPECT_EQ(log->Count("RTXPool::ClaimID(): ID in use!=07H"), 1);
  EXPECT_EQ(pool.Find(7), &a);
  EXPECT_EQ(pool.Size(), 2);

  pool.FreeID(7);
  pool.FreeID(8);  // not registered: nothing
  EXPECT_EQ(pool.Size(), 1);
  EXPECT_EQ(pool.Find(7), nullptr);
}

TEST_F(RegistryTest, SemaphoresAreFoundByTheirPlatformId) {
  auto* sem = new RTXSemaphore("Registered");
  // Saved before the delete, because the lookup afterwards needs the old id.
  int id = sem->ID();
  ASSERT_GE(id, 0);
  EXPECT_EQ(RTXSemaphore::GetSemaphore(id), sem);
  delete sem;
  EXPECT_EQ(RTXSemaphore::GetSemaphore(id), nullptr);
  EXPECT_EQ(RTXSemaphore::GetSemaphore(-5), nullptr);

  // The unregistered form is for the registry's own lock only.
  RTXSemaphore hidden(0, "Hidden");
  EXPECT_EQ(RTXSemaphore::GetSemaphore(hidden.ID()), nullptr);
}

}  // namespace

}  // namespace registry_test
