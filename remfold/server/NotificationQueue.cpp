// The one queue of node-monitor notifications of the process.
#include "remfold/server/NotificationQueue.h"

#include <algorithm>

// Passes notifications from the threads that post them to the requests that wait for them. Insert
// puts an item into the list under the lock and then raises the semaphore by one; Dequeue lowers
// it by one and then takes an item, so the semaphore count follows the list length. Drain keeps
// the same pairing without waiting. For shutdown, ReleaseWaiters sets the quitting flag first and
// then posts one stop marker for each request counted as waiting.
NotificationQueue::NotificationQueue()
    : fList(true),
      fLock("notification_queue"),
      fSemaphore(create_sem(0, "pending_notifications")) {}

// The notifications still queued are deleted after this body, when the owning fList is destroyed.
NotificationQueue::~NotificationQueue() { delete_sem(fSemaphore); }

void NotificationQueue::Enqueue(int32 op, nspace_id nsid, vnode_id vnida, vnode_id vnidb,
                                vnode_id vnidc, const char* name) {
  Insert(true, op, nsid, vnida, vnidb, vnidc, name);
}

void NotificationQueue::Insert(bool atBottom, int32 op, nspace_id nsid, vnode_id vnida,
                               vnode_id vnidb, vnode_id vnidc, const char* name) {
  // Built before the lock is taken, so the lock covers just the linking. A null name becomes an
  // empty one.
  auto* n = new Notification{op, nsid, vnida, vnidb, vnidc, name != nullptr ? name : ""};
  auto* e = LinkedList<Notification>::NewElement(n);
  fLock.Lock();
  if (atBottom)
    fList.AddAtBottom(e);
  else
    fList.AddAtTop(e);
  fLock.Unlock();
  // Comes after the insertion, so a woken request finds the item in the list.
  release_sem(fSemaphore);
}

void NotificationQueue::Stop() { Insert(false, -1, 0, 0, 0, 0, ""); }

bool NotificationQueue::Dequeue(int32* op, nspace_id* nsid, vnode_id* vnida, vnode_id* vnidb,
                                vnode_id* vnidc, char* name, int32* len) {
  // Counted before fQuitting is read. A request that still sees false is therefore already in
  // fWaiting when ReleaseWaiters reads it, and gets a marker instead of sleeping on.
  fWaiting++;
  status_t const acquired = fQuitting ? B_INTERRUPTED : acquire_sem(fSemaphore);
  fWaiting--;
  if (acquired != B_OK) {
    *op = -1;
    *nsid = 0;
    *vnida = *vnidb = *vnidc = 0;
    // len still holds the buffer size here and is cleared after this.
    if (*len > 0) memset(name, 0, size_t(*len));
    *len = 0;
    return false;
  }
  fLock.Lock();
  Notification* n = fList.RemoveTop();
  fLock.Unlock();
  if (n == nullptr) return false;
  *op = n->op;
  *nsid = n->nsid;
  *vnida = n->vnida;
  *vnidb = n->vnidb;
  *vnidc = n->vnidc;
  size_t const capacity = *len > 0 ? size_t(*len) : 0;
  // With a buffer of 8 and the name "abc", 3 bytes are copied, 5 are zeroed and len becomes 4.
  // With a buffer of 3, len becomes 3.
  size_t const copied = std::min(capacity, n->name.size());
  if (capacity > 0) {
    memcpy(name, n->name.data(), copied);
    memset(name + copied, 0, capacity - copied);
  }
  // A name cut at the capacity has no terminator, and len stays inside the buffer.
  *len = int32(std::min(capacity, n->name.size() + 1));
  bool const event = n->op != -1;
  delete n;
  return event;
}

int32 NotificationQueue::Drain() {
  int32 dropped = 0;
  // A timeout of 0 makes this fail at once when nothing is queued, which ends the loop. One unit
  // is taken per item, so semaphore and list stay in step.
  while (acquire_sem_etc(fSemaphore, 1, B_RELATIVE_TIMEOUT, 0) == B_OK) {
    fLock.Lock();
    delete fList.RemoveTop();
    fLock.Unlock();
    ++dropped;
  }
  return dropped;
}

void NotificationQueue::ReleaseWaiters() {
  fQuitting = true;
  for (int32 n = fWaiting.load(); n > 0; --n) Stop();
}
