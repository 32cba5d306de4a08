// SDL2, loaded when a window or a sound output first needs it.
#include "platform/media/SdlLibrary.h"

#include <dlfcn.h>

#include "platform/kernel/LoadedLibrary.h"

namespace platform::sdl {

namespace {

// Opens the SDL2 shared object at run time and fills one static table of function pointers, which
// callers reach through Library(). The first Library() call runs Load, and its result, table or
// null, is kept, so a failed load is not tried again in the same run. The table is handed out only
// when each lookup succeeded; a caller that has checked the pointer for null need not check the
// entries.
Calls const* Load() {
  static Calls calls;
  // RTLD_NOW resolves the library's own symbols here, so an unusable dependency shows up as null
  // now and not in a later call.
  void* const library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  // The chain stops at the first name not found. A member added to Calls needs its lookup here
  // too, or it stays null while Load still reports success.
  bool const found = FindCall(library, "SDL_GetError", &calls.GetError) &&
                     FindCall(library, "SDL_SetHint", &calls.SetHint) &&
                     FindCall(library, "SDL_InitSubSystem", &calls.InitSubSystem) &&
                     FindCall(library, "SDL_QuitSubSystem", &calls.QuitSubSystem) &&
                     FindCall(library, "SDL_CreateWindow", &calls.CreateWindow) &&
                     FindCall(library, "SDL_DestroyWindow", &calls.DestroyWindow) &&
                     FindCall(library, "SDL_MinimizeWindow", &calls.MinimizeWindow) &&
                     FindCall(library, "SDL_RestoreWindow", &calls.RestoreWindow) &&
                     FindCall(library, "SDL_GetWindowID", &calls.GetWindowID) &&
                     FindCall(library, "SDL_GetWindowWMInfo", &calls.GetWindowWMInfo) &&
                     FindCall(library, "SDL_CreateRenderer", &calls.CreateRenderer) &&
                     FindCall(library, "SDL_DestroyRenderer", &calls.DestroyRenderer) &&
                     FindCall(library, "SDL_CreateTexture", &calls.CreateTexture) &&
                     FindCall(library, "SDL_DestroyTexture", &calls.DestroyTexture) &&
                     FindCall(library, "SDL_UpdateTexture", &calls.UpdateTexture) &&
                     FindCall(library, "SDL_RenderClear", &calls.RenderClear) &&
                     FindCall(library, "SDL_RenderCopy", &calls.RenderCopy) &&
                     FindCall(library, "SDL_RenderPresent", &calls.RenderPresent) &&
                     FindCall(library, "SDL_WaitEventTimeout", &calls.WaitEventTimeout) &&
                     FindCall(library, "SDL_PollEvent", &calls.PollEvent) &&
                     FindCall(library, "SDL_OpenAudioDevice", &calls.OpenAudioDevice) &&
                     FindCall(library, "SDL_PauseAudioDevice", &calls.PauseAudioDevice) &&
                     FindCall(library, "SDL_CloseAudioDevice", &calls.CloseAudioDevice);
  // Kept loaded for the rest of the run, as a linked library was: its
  // drivers' threads and handlers outlive any one window.
  return found ? &calls : nullptr;
}

}  // namespace

Calls const* Library() {
  // The language runs this initialiser once even when threads race; the others wait until Load has
  // returned.
  static Calls const* const loaded = Load();  // by the first caller alone
  return loaded;
}

}  // namespace platform::sdl
