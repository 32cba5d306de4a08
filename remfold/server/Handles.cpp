// The handles that cross the usfs interface in place of server pointers: 32 bits on the wire.
#include "remfold/server/Handles.h"

#include <mutex>
#include <unordered_map>

namespace remfold {
namespace {

struct Slot {
  HandleKind kind;
  void* object;
};

struct Table {
  std::mutex lock;
  std::unordered_map<uint32_t, Slot> byHandle;
  std::unordered_map<void*, uint32_t> byObject;
  uint32_t next = 1;
};

Table& table() {
  static Table* t = new Table;
  return *t;
}

}  // namespace

uint32_t HandleFor(HandleKind kind, void* object) {
  if (object == nullptr) return 0;
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto found = t.byObject.find(object);
  if (found != t.byObject.end()) {
    // The same address under another kind: an object freed and one made in
    // its place; the old handle dies with it.
    Slot& slot = t.byHandle[found->second];
    if (slot.kind == kind) return found->second;
    t.byHandle.erase(found->second);
    t.byObject.erase(found);
  }
  // Handles are not reused while the counter lasts, so a stale one finds nothing.
  uint32_t handle;
  do {
    handle = t.next++;
  } while (handle == 0 || t.byHandle.count(handle) != 0);
  t.byHandle[handle] = Slot{kind, object};
  t.byObject[object] = handle;
  return handle;
}

void* ObjectFor(HandleKind kind, uint32_t handle) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto found = t.byHandle.find(handle);
  if (found == t.byHandle.end() || found->second.kind != kind) return nullptr;
  return found->second.object;
}

void* TakeHandle(HandleKind kind, uint32_t handle) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto found = t.byHandle.find(handle);
  if (found == t.byHandle.end() || found->second.kind != kind) return nullptr;
  void* object = found->second.object;
  t.byObject.erase(object);
  t.byHandle.erase(found);
  return object;
}

void ForgetHandle(void* object) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto found = t.byObject.find(object);
  if (found == t.byObject.end()) return;
  t.byHandle.erase(found->second);
  t.byObject.erase(found);
}

int32_t CountHandles() {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  return int32_t(t.byHandle.size());
}

}  // namespace remfold
