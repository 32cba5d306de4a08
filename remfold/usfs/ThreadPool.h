// A pool of reusable worker threads with an upper bound on the jobs that run
// at once. Workers are kept until the pool is destroyed, so the pool grows
// to the highest number of concurrent jobs.
#pragma once

#include "remfold/usfs/GenericPool.h"
#include "remfold/usfs/SharedSem.h"

typedef void (*thread_pool_function)(void* argument);

struct thread_pool {
  shared_sem lock;
  generic_pool workers;  // idle on the free list, busy on the used list
  int32 max_threads;
  sem_id slots;  // one count per idle slot
};

// The job message of a worker: written by the pool while the worker is idle
// (on the free list) and handed over by releasing its semaphore.
struct thread_pool_worker {
  list_element link;
  thread_pool* pool;
  thread_id thread;
  sem_id wake;
  int32 code;
  thread_pool_function function;
  void* argument;
};

enum { kThreadPoolRunJob = 1, kThreadPoolEndWorker = 2 };

status_t thread_pool_init(thread_pool* pool, int32 max);
// With sem >= 0 the pool locks with that semaphore instead of its own.
status_t thread_pool_init_using_sem(thread_pool* pool, int32 max, sem_id sem);
// Blocks while max jobs run; 0 when a worker took the job.
status_t thread_pool_invoke(thread_pool* pool, thread_pool_function function, void* argument);
// Waits until no job runs, then ends every worker.
status_t thread_pool_destroy(thread_pool* pool);
status_t worker_thread(void* worker);
