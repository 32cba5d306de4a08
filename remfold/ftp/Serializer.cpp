// Every FTP operation of a volume runs as a job on the volume's one serializer thread.
#include "remfold/ftp/Serializer.h"

#include <algorithm>

// Jobs wait in a queue sorted by priority; a background thread takes the head, runs it outside the
// lock, then deletes it or puts it back if it was interrupted. The semaphore fPendingJobs wakes
// that thread, while the lock guards the queue, the current job and the quit and abort flags.
// Deleting a NotificationJob ends the wait of the threads blocked on its id, so waiting needs no
// result from the job itself.
NotificationJob::NotificationJob(Barrier* barrier, long priority)
    : Job(priority), fBarrier(barrier), fNotifierID(int32(barrier->Register())) {}

// Unregistered before the waiters are woken: a waiter that comes once they
// are woken finds the id gone and returns, where in the other order it
// could register after the notice and wait forever.
NotificationJob::~NotificationJob() {
  fBarrier->Unregister(fNotifierID);
  fBarrier->Notify(fNotifierID);
}

// ---- Barrier -------------------------------------------------------------------

long Barrier::Register() {
  if (!fLock->Lock()) return -1;
  long const id = NextNotifierID();
  fNotifiers.push_back(id);
  fLock->Unlock();
  return id;
}

// Call with the lock held. Ids run from 0 to 2147483647 and then start at 0 again, so -1 stays
// free to mean failure.
long Barrier::NextNotifierID() {
  long const id = fNextNotifierID;
  fNextNotifierID = fNextNotifierID == INT32_MAX ? 0 : fNextNotifierID + 1;
  return id;
}

void Barrier::Unregister(long id) {
  if (!fLock->Lock()) return;
  auto at = std::find(fNotifiers.begin(), fNotifiers.end(), id);
  if (at != fNotifiers.end()) fNotifiers.erase(at);
  fLock->Unlock();
}

// The check and the new listener share one locked section: either the id is already gone, or
// Notify finds the listener. Notify removes the entry; the waiter deletes its own semaphore.
bool Barrier::Wait(long id) {
  if (!fLock->Lock()) return false;
  if (!IsNotifierRegistered(id)) {
    fLock->Unlock();
    return false;
  }
  // The wake-up is counted, so a notification between the unlock and the
  // wait is kept.
  sem_id const wakeUp = create_sem(0, "barrier listener");
  if (wakeUp < 0) {
    fLock->Unlock();
    return false;
  }
  fListeners.push_back({id, find_thread(nullptr), wakeUp});
  fLock->Unlock();
  acquire_sem(wakeUp);
  delete_sem(wakeUp);
  return true;
}

void Barrier::Notify(long id) {
  if (!fLock->Lock()) return;
  for (auto at = fListeners.begin(); at != fListeners.end();) {
    if (at->id == id) {
      release_sem(at->wakeUp);
      at = fListeners.erase(at);
    } else {
      ++at;
    }
  }
  fLock->Unlock();
}

// Takes no lock, unlike CountListeners, so the caller must hold it.
bool Barrier::HasListeners(long id) const {
  return std::any_of(fListeners.begin(), fListeners.end(),
                     [id](const listener& l) { return l.id == id; });
}

int32 Barrier::CountListeners(long id) {
  if (!fLock->Lock()) return 0;
  auto const count = std::count_if(fListeners.begin(), fListeners.end(),
                                   [id](const listener& l) { return l.id == id; });
  fLock->Unlock();
  return int32(count);
}

bool Barrier::IsNotifierRegistered(long id) const {
  return std::find(fNotifiers.begin(), fNotifiers.end(), id) != fNotifiers.end();
}

// ---- Serializer ------------------------------------------------------------------

Serializer::Serializer(BLocker* lock) : SharedLocker(lock) {
  fPendingJobs = create_sem(0, "pending_jobs");
  // Work in the background, below the request threads.
  fThread = spawn_thread(thread, "serializer_thread", B_LOW_PRIORITY, this);
  if (fThread >= 0) {
    resume_thread(fThread);
  } else {
    delete_sem(fPendingJobs);
    fPendingJobs = -1;
  }
}

Serializer::~Serializer() {
  if (fThread >= 0) {
    fLock->Lock();
    // The thread tests fQuit before it takes a job, so what is still queued is left for the loop
    // below. A job already running is waited for, not interrupted.
    fQuit = true;
    fLock->Unlock();
    release_sem(fPendingJobs);
    status_t exitValue = 0;
    wait_for_thread(fThread, &exitValue);
  }
  for (;;) {
    fLock->Lock();
    Job* job = nullptr;
    if (!fQueue.empty()) {
      job = fQueue.front();
      fQueue.erase(fQueue.begin());
    }
    fLock->Unlock();
    if (job == nullptr) break;
    if (fPendingJobs >= 0) acquire_sem_etc(fPendingJobs, 1, B_RELATIVE_TIMEOUT, 0);
    if (fRunRemainingJobs) job->Run();
    delete job;
  }
  if (fPendingJobs >= 0) delete_sem(fPendingJobs);
}

void Serializer::Enqueue(Job* job) {
  fLock->Lock();
  // Only a strictly higher priority interrupts. The lock is held until the new job is queued, so
  // the interrupted one goes back in behind it.
  if (fCurrentJob != nullptr && fCurrentJob->fPriority < job->fPriority) fCurrentJob->Interrupt();
  Enqueue(job, false);
  fLock->Unlock();
}

void Serializer::Enqueue(Job* job, bool inFront) {
  // Sorted by descending priority; equal priorities first come, first served,
  // an interrupted job in front of its group.
  auto const before = [](const Job* a, const Job* b) { return a->fPriority > b->fPriority; };
  // With priorities 9, 5, 5, 1 queued, another 5 goes in at index 3, or at index 1 if it was
  // interrupted.
  auto const at = inFront ? std::lower_bound(fQueue.begin(), fQueue.end(), job, before)
                          : std::upper_bound(fQueue.begin(), fQueue.end(), job, before);
  fQueue.insert(at, job);
  if (fPendingJobs >= 0) release_sem(fPendingJobs);
}

bool Serializer::EnqueueAndWait(NotificationJob* job) {
  // Copied first, because the thread may run and delete the job before Enqueue returns. A false
  // result can therefore mean that the job is already over.
  Barrier* const barrier = job->fBarrier;
  long const id = job->fNotifierID;
  Enqueue(job);
  return barrier->Wait(id);
}

// Removes at most one job, and leaves the queue alone if the running job matches. The halving
// relies on match following the queue's descending order: searching 9, 5, 1 for 9 tries 5, gets 4,
// and moves to the front half.
void Serializer::Abort(const UnaryPredicate<Job>& match) {
  fLock->Lock();
  if (fCurrentJob != nullptr && match(fCurrentJob) == 0) {
    fAbortCurrent = true;
    fCurrentJob->Interrupt();
    fLock->Unlock();
    return;
  }
  size_t low = 0;
  size_t high = fQueue.size();
  while (low < high) {
    size_t const middle = (low + high) / 2;
    int const order = match(fQueue[middle]);
    if (order == 0) {
      Job* const job = fQueue[middle];
      fQueue.erase(fQueue.begin() + long(middle));
      // The head's count may already be taken by the thread.
      if (middle > 0 && fPendingJobs >= 0) acquire_sem_etc(fPendingJobs, 1, B_RELATIVE_TIMEOUT, 0);
      delete job;
      break;
    }
    if (order > 0)
      high = middle;
    else
      low = middle + 1;
  }
  fLock->Unlock();
}

// Without the abort flag, a job that stops early is queued again and resumes later.
void Serializer::Interrupt() {
  fLock->Lock();
  if (fCurrentJob != nullptr) fCurrentJob->Interrupt();
  fLock->Unlock();
}

int32 Serializer::CountQueued() {
  fLock->Lock();
  int32 const count = int32(fQueue.size());
  fLock->Unlock();
  return count;
}

bool Serializer::IsQuitting() {
  fLock->Lock();
  bool const quitting = fQuit;
  fLock->Unlock();
  return quitting;
}

status_t Serializer::thread(void* data) { return static_cast<Serializer*>(data)->Run(); }

status_t Serializer::Run() {
  for (;;) {
    acquire_sem(fPendingJobs);
    fLock->Lock();
    if (fQuit) {
      fLock->Unlock();
      return 0;
    }
    Job* job = nullptr;
    if (!fQueue.empty()) {
      job = fQueue.front();
      fQueue.erase(fQueue.begin());
    }
    // Set in the same locked section as the removal, so Abort finds the job either queued or
    // current.
    fCurrentJob = job;
    fLock->Unlock();
    // An aborted head can leave its count behind, which wakes the thread for nothing.
    if (job == nullptr) continue;

    bool finished = job->Run();

    fLock->Lock();
    fCurrentJob = nullptr;
    // An aborted job counts as finished even if it stopped early, so it is deleted instead of
    // requeued.
    if (fAbortCurrent) {
      fAbortCurrent = false;
      finished = true;
    }
    if (!finished) {
      // Left raised, the flag would stop the job again at its next run.
      job->fInterrupted = false;
      Enqueue(job, true);
    }
    fLock->Unlock();
    if (finished) delete job;
  }
}
