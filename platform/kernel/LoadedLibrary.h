// A host library loaded when first needed (dlopen), and the calls looked up
// in it: what the loaders of the libraries a run may never use share.
#pragma once

#include <dlfcn.h>

namespace platform {

// The call `name` of a loaded library into *call; false when it lacks it.
template <class Call>
bool FindCall(void* library, char const* name, Call* call) {
  *call = reinterpret_cast<Call>(dlsym(library, name));
  return *call != nullptr;
}

}  // namespace platform
