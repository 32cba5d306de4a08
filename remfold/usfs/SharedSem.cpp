// A lock that is either a semaphore of its own or one borrowed from the caller.
#include "remfold/usfs/SharedSem.h"

status_t shared_sem_init(shared_sem* sem, sem_id existing, const char* name) {
  if (existing >= 0) {
    sem->sem = existing;
    sem->owned = false;
  } else {
    sem->sem = create_sem(1, name);
    sem->owned = true;
  }
  return 0;
}

status_t shared_sem_destroy(shared_sem* sem) {
  sem_id const id = sem->sem;
  sem->sem = -1;
  return sem->owned ? delete_sem(id) : release_sem(id);
}

status_t shared_sem_lock(shared_sem* sem) { return acquire_sem(sem->sem); }
status_t shared_sem_unlock(shared_sem* sem) { return release_sem(sem->sem); }
sem_id shared_sem_get_id(shared_sem* sem) { return sem->sem; }
