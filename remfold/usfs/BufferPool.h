// The process-wide pool of reusable byte buffers. A free buffer serves a
// request when it is at least as long and at most an eighth longer.
#pragma once

#include "remfold/usfs/GenericPool.h"
#include "remfold/usfs/SharedSem.h"

struct pool_buffer {
  list_element link;
  int32 length;
  // the data, then 3 spare bytes
};

status_t open_buffer_pool();
status_t open_buffer_pool_using_sem(sem_id sem);
// Only the last closer acts; -1 while a buffer is still in use.
status_t close_buffer_pool();
pool_buffer* buffer_pool_alloc(int32 size);
// Null when the block cannot grow; the old buffer then stays the caller's.
pool_buffer* buffer_pool_realloc(pool_buffer* buffer, int32 size);
void buffer_pool_free(pool_buffer* buffer);
void buffer_pool_shrink(int64 limit);
int64 buffer_pool_total_length();
void* buffer_pool_get_data(pool_buffer* buffer);
int32 buffer_pool_get_length(pool_buffer* buffer);
bool has_min_size(list_element* buffer, void* size);
