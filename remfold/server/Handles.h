// The handles that cross the usfs interface in place of server pointers:
// 32 bits on the wire, looked up and checked for their kind on every
// request, so a number that was never handed out, or whose object is gone,
// is refused instead of followed.
#pragma once

#include <cstdint>

namespace remfold {

enum class HandleKind : uint8_t { None, FileSystem, Node, FileCookie, DirCookie, AttrCookie };

// The handle of the object, made on first use; 0 for null.
uint32_t HandleFor(HandleKind kind, void* object);
// The object behind the handle when it is of that kind, else null.
void* ObjectFor(HandleKind kind, uint32_t handle);
// The object behind the handle, forgetting the handle in the same step, so
// that of two requests to end one object only one gets it.
void* TakeHandle(HandleKind kind, uint32_t handle);
// Forgets the object's handle (the object is going away).
void ForgetHandle(void* object);
int32_t CountHandles();

}  // namespace remfold
