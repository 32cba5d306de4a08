// A lock that is either a semaphore of its own or one borrowed from the
// caller, so that several pools can share one semaphore.
#pragma once

#include "platform/kernel/OS.h"

struct shared_sem {
  sem_id sem;
  bool owned;
};

// With existing >= 0 that semaphore is borrowed; else a new one (count 1) is
// made. Always 0: a failed creation leaves a negative id.
status_t shared_sem_init(shared_sem* sem, sem_id existing, const char* name);
// Deletes an owned semaphore; releases a borrowed one once (callers destroy
// while holding it).
status_t shared_sem_destroy(shared_sem* sem);
status_t shared_sem_lock(shared_sem* sem);
status_t shared_sem_unlock(shared_sem* sem);
sem_id shared_sem_get_id(shared_sem* sem);
