// A pool of reusable worker threads with an upper bound on the jobs that run at once.
#include "remfold/usfs/ThreadPool.h"

#include <cstdlib>
#include <cstring>

// Runs a job on a worker thread that sleeps on its own semaphore between jobs. An invoke takes a
// slot, then under the lock picks an idle worker or spawns one, fills in its job message and wakes
// it. The worker runs the function without the lock, puts itself back on the free list and then
// returns the slot. Destroy first collects the full slot count, so that the workers are idle when
// it tells them to end.
status_t thread_pool_init(thread_pool* pool, int32 max) {
  return thread_pool_init_using_sem(pool, max, -1);
}

status_t thread_pool_init_using_sem(thread_pool* pool, int32 max, sem_id sem) {
  // Checked before the pool is touched, so a limit of 0 fails with -1 and leaves the structure as
  // it was.
  if (max < 1) return -1;
  pool->max_threads = max;
  pool->slots = create_sem(max, "thread_pool_max_threads");
  if (pool->slots < 0) return pool->slots;
  shared_sem_init(&pool->lock, sem, "thread_pool");
  // The init call returns 0 even when the semaphore could not be made, so failure shows only in
  // the negative id, which also serves as the error code.
  if (shared_sem_get_id(&pool->lock) < 0) {
    status_t const error = shared_sem_get_id(&pool->lock);
    delete_sem(pool->slots);
    return error;
  }
  generic_pool_init(&pool->workers);
  return 0;
}

status_t worker_thread(void* data) {
  auto* worker = static_cast<thread_pool_worker*>(data);
  thread_pool* pool = worker->pool;
  for (;;) {
    // Waiting fails once the semaphore is gone, which ends the thread as well.
    if (acquire_sem(worker->wake) != B_OK) break;
    int32 const code = worker->code;
    if (code == kThreadPoolEndWorker) break;
    if (code != kThreadPoolRunJob) continue;
    worker->function(worker->argument);
    shared_sem_lock(&pool->lock);
    // The worker must be on the free list before its slot is released. In the other order an
    // invoke could get the slot, find no idle worker and spawn one beyond the limit.
    generic_pool_put(&pool->workers, &worker->link);
    shared_sem_unlock(&pool->lock);
    release_sem(pool->slots);
  }
  return 0;
}

status_t thread_pool_invoke(thread_pool* pool, thread_pool_function function, void* argument) {
  // Waits for a slot before taking the lock. A finishing worker needs the lock to return itself,
  // so waiting here with the lock held would block both sides.
  status_t status = acquire_sem(pool->slots);
  if (status != B_OK) return status;
  shared_sem_lock(&pool->lock);
  // The cast from list element to worker relies on link being the first member.
  auto* worker = reinterpret_cast<thread_pool_worker*>(generic_pool_get(&pool->workers));
  if (worker == nullptr) {
    worker = static_cast<thread_pool_worker*>(malloc(sizeof(thread_pool_worker)));
    if (worker != nullptr) {
      list_init_element(&worker->link);
      worker->pool = pool;
      // Starts with count 0, so the new thread sleeps until its first job message is complete.
      worker->wake = create_sem(0, "thread_pool_worker");
      worker->thread = worker->wake < 0 ? -1
                                        : spawn_thread(worker_thread, "thread_pool_worker_thread",
                                                       B_LOW_PRIORITY, worker);
      if (worker->thread < 0) {
        if (worker->wake >= 0) delete_sem(worker->wake);
        free(worker);
        worker = nullptr;
      } else {
        // A spawned thread stays suspended until it is resumed.
        resume_thread(worker->thread);
        generic_pool_add_used(&pool->workers, &worker->link);
      }
    }
  }
  if (worker == nullptr) {
    release_sem(pool->slots);
    shared_sem_unlock(&pool->lock);
    return -1;
  }
  worker->code = kThreadPoolRunJob;
  worker->function = function;
  worker->argument = argument;
  // The message fields must be written before this release, as the worker reads them as soon as it
  // wakes.
  status = release_sem(worker->wake);
  if (status != B_OK) {
    // The worker was not woken, so it goes back to the free list here and its slot is returned.
    generic_pool_put(&pool->workers, &worker->link);
    release_sem(pool->slots);
  }
  shared_sem_unlock(&pool->lock);
  return status;
}

status_t thread_pool_destroy(thread_pool* pool) {
  // Taking max_threads counts at once succeeds only when no job holds a slot. On failure the pool
  // is left unchanged.
  status_t const status = acquire_sem_etc(pool->slots, pool->max_threads, 0, 0);
  if (status != B_OK) return status;
  // Held until the lock is destroyed, because a borrowed semaphore is released once there. Ending
  // workers leave their loop without taking the lock, so waiting for them below cannot deadlock.
  shared_sem_lock(&pool->lock);
  for (list_element* e = generic_pool_top_free(&pool->workers); e != nullptr; e = list_next(e)) {
    auto* worker = reinterpret_cast<thread_pool_worker*>(e);
    worker->code = kThreadPoolEndWorker;
    release_sem(worker->wake);
  }
  // A second pass, so that the workers wind down side by side instead of one after the other. The
  // list elements stay valid until the generic pool is destroyed below, after the threads have
  // ended.
  for (list_element* e = generic_pool_top_free(&pool->workers); e != nullptr; e = list_next(e)) {
    auto* worker = reinterpret_cast<thread_pool_worker*>(e);
    status_t ignored;
    wait_for_thread(worker->thread, &ignored);
    delete_sem(worker->wake);
  }
  shared_sem_destroy(&pool->lock);
  generic_pool_destroy(&pool->workers);
  delete_sem(pool->slots);
  pool->slots = -1;
  return 0;
}
