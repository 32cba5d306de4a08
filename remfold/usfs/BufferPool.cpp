// The process-wide pool of reusable byte buffers.
#include "remfold/usfs/BufferPool.h"

#include <cstdlib>

namespace {

// The lock guards the two lists in buffers and the total. The total counts the lengths of used and
// free blocks together, without headers or spare bytes.
struct buffer_pool {
  shared_sem lock;
  generic_pool buffers;
  int64 total;
};

buffer_pool* gPool = nullptr;
int32 gOpenCount = 0;

constexpr size_t kSpare = 3;

// The header, the data and the spare bytes form one allocation; the stored length leaves the spare
// bytes out.
size_t BlockSize(int32 length) { return sizeof(pool_buffer) + size_t(length) + kSpare; }

// A new block of `size` bytes, counted among the pool's used ones.
void AddUsed(buffer_pool* pool, pool_buffer* buffer, int32 size) {
  list_init_element(&buffer->link);
  buffer->length = size;
  generic_pool_add_used(&pool->buffers, &buffer->link);
  pool->total += size;
}

}  // namespace

status_t open_buffer_pool() { return open_buffer_pool_using_sem(-1); }

status_t open_buffer_pool_using_sem(sem_id sem) {
  if (atomic_add(&gOpenCount, 1) > 0) return 0;
  // A pool left by a close that could not destroy it is not opened again.
  if (gPool != nullptr) {
    // The count is taken back on failure, so that a later open does not mistake itself for a
    // second user and report success.
    atomic_add(&gOpenCount, -1);
    return -1;
  }
  auto* pool = static_cast<buffer_pool*>(malloc(sizeof(buffer_pool)));
  if (pool == nullptr) {
    atomic_add(&gOpenCount, -1);
    return -1;
  }
  shared_sem_init(&pool->lock, sem, "buffer_pool");
  generic_pool_init(&pool->buffers);
  pool->total = 0;
  gPool = pool;
  return 0;
}

status_t close_buffer_pool() {
  // Only the close that brings the count from 1 to 0 goes on to destroy the pool.
  if (atomic_add(&gOpenCount, -1) != 1 || gPool == nullptr) return 0;
  buffer_pool* pool = gPool;
  if (shared_sem_lock(&pool->lock) != B_OK) return -1;
  // Callers still hold blocks, so the pool stays in place and the close fails.
  if (generic_pool_has_used(&pool->buffers)) {
    shared_sem_unlock(&pool->lock);
    return -1;
  }
  gPool = nullptr;
  generic_pool_destroy(&pool->buffers);
  shared_sem_destroy(&pool->lock);
  free(pool);
  return 0;
}

// Accepts a block up to an eighth longer than wanted: 800 takes lengths 800 to 900, while below 8
// only an exact match fits.
bool has_min_size(list_element* buffer, void* size) {
  int32 const wanted = *static_cast<int32*>(size);
  int32 const length = reinterpret_cast<pool_buffer*>(buffer)->length;
  return length >= wanted && length <= wanted + wanted / 8;
}

pool_buffer* buffer_pool_alloc(int32 size) {
  buffer_pool* pool = gPool;
  if (pool == nullptr || size < 0 || shared_sem_lock(&pool->lock) != B_OK) return nullptr;
  auto* buffer = reinterpret_cast<pool_buffer*>(
      generic_pool_get_criteria(&pool->buffers, &size, has_min_size));
  if (buffer == nullptr) {
    buffer = static_cast<pool_buffer*>(malloc(BlockSize(size)));
    if (buffer != nullptr) AddUsed(pool, buffer, size);
  }
  shared_sem_unlock(&pool->lock);
  return buffer;
}

// Never shrinks: a block that is long enough comes back unchanged. On a null return the caller
// still owns the old block.
pool_buffer* buffer_pool_realloc(pool_buffer* buffer, int32 size) {
  if (buffer->length >= size) return buffer;
  buffer_pool* pool = gPool;
  if (pool == nullptr || shared_sem_lock(&pool->lock) != B_OK) return nullptr;
  // The block leaves the list first because realloc may move it, and its neighbours would then
  // point at the old address.
  generic_pool_remove_used(&pool->buffers, &buffer->link);
  pool->total -= buffer->length;
  auto* grown = static_cast<pool_buffer*>(realloc(buffer, BlockSize(size)));
  if (grown == nullptr) {
    // realloc left the old block as it was: it goes back where it was.
    generic_pool_add_used(&pool->buffers, &buffer->link);
    pool->total += buffer->length;
  } else {
    AddUsed(pool, grown, size);
  }
  shared_sem_unlock(&pool->lock);
  return grown;
}

void buffer_pool_free(pool_buffer* buffer) {
  buffer_pool* pool = gPool;
  if (buffer == nullptr || pool == nullptr || shared_sem_lock(&pool->lock) != B_OK) return;
  // The block stays allocated for reuse, so the total does not change.
  generic_pool_put(&pool->buffers, &buffer->link);
  shared_sem_unlock(&pool->lock);
}

// Only free blocks are released, so the total can stay above the limit while others are in use.
void buffer_pool_shrink(int64 limit) {
  buffer_pool* pool = gPool;
  if (pool == nullptr || shared_sem_lock(&pool->lock) != B_OK) return;
  while (pool->total > limit) {
    list_element* top = generic_pool_top_free(&pool->buffers);
    if (top == nullptr) break;
    generic_pool_remove_free(&pool->buffers, top);
    pool->total -= reinterpret_cast<pool_buffer*>(top)->length;
    free(top);
  }
  shared_sem_unlock(&pool->lock);
}

int64 buffer_pool_total_length() {
  buffer_pool* pool = gPool;
  if (pool == nullptr || shared_sem_lock(&pool->lock) != B_OK) return -1;
  int64 const total = pool->total;
  shared_sem_unlock(&pool->lock);
  return total;
}

// The data starts right behind the header, so the pointer must be fetched again after a realloc
// that moved the block.
void* buffer_pool_get_data(pool_buffer* buffer) { return buffer + 1; }
int32 buffer_pool_get_length(pool_buffer* buffer) { return buffer->length; }
