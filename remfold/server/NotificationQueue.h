// The one queue of node-monitor notifications of the process: file systems
// post what they discover by themselves, and a waiting notification request
// of the kernel side takes them out, oldest first. The stop marker jumps
// ahead of what is queued.
#pragma once

#include <atomic>
#include <string>

#include "platform/support/Locker.h"
#include "remfold/usfs/List.h"
#include "remfold/usfs/UsfsTypes.h"

struct Notification {
  int32 op;  // -1 marks the stop marker
  nspace_id nsid;
  vnode_id vnida;
  vnode_id vnidb;
  vnode_id vnidc;
  std::string name;
};

// The typed wrapper over the intrusive list; an owning list destroys its
// items with itself.
template <typename T>
class LinkedList {
 public:
  struct Element {
    list_element link;
    T* item;
  };
  explicit LinkedList(bool owning) : fOwning(owning) { list_init(&fList); }
  ~LinkedList() {
    while (T* item = RemoveTop())
      if (fOwning) delete item;
  }
  LinkedList(const LinkedList&) = delete;
  LinkedList& operator=(const LinkedList&) = delete;

  static Element* NewElement(T* item) {
    auto* e = new Element;
    list_init_element(&e->link);
    e->item = item;
    return e;
  }
  void AddAtTop(Element* e) { list_add_at_top(&fList, &e->link); }
  void AddAtBottom(Element* e) { list_add_at_bottom(&fList, &e->link); }
  // The item of the top element (which is destroyed), or null.
  T* RemoveTop() {
    auto* e = reinterpret_cast<Element*>(list_remove_top(&fList));
    if (e == nullptr) return nullptr;
    T* item = e->item;
    delete e;
    return item;
  }

 private:
  list_head fList;
  bool fOwning;
};

class NotificationQueue {
 public:
  NotificationQueue();
  ~NotificationQueue();

  void Enqueue(int32 op, nspace_id nsid, vnode_id vnida, vnode_id vnidb, vnode_id vnidc,
               const char* name);
  void Insert(bool atBottom, int32 op, nspace_id nsid, vnode_id vnida, vnode_id vnidb,
              vnode_id vnidc, const char* name);
  void Stop();
  // Waits for an event. The name goes into name (len bytes, the rest zeroed);
  // len becomes the name's length plus its terminator, never more than the
  // buffer. False for the stop marker.
  bool Dequeue(int32* op, nspace_id* nsid, vnode_id* vnida, vnode_id* vnidb, vnode_id* vnidc,
               char* name, int32* len);
  // The server is quitting: every request waiting now gets a stop marker,
  // and later ones return false at once, until Reopen.
  void ReleaseWaiters();
  void Reopen() { fQuitting = false; }
  // Requests waiting in Dequeue now.
  int32 Waiting() const { return fWaiting.load(); }
  // Drops whatever is queued without waiting; the number dropped.
  int32 Drain();

 private:
  LinkedList<Notification> fList;
  BLocker fLock;
  sem_id fSemaphore;
  std::atomic<int32> fWaiting{0};
  std::atomic<bool> fQuitting{false};
};
