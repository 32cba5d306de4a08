// SDL2, loaded when a window or a sound output first needs it.
#include "platform/media/SdlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::sdl {

namespace {

template <class Call>
bool Find(void* library, char const* name, Call* call) {
  *call = reinterpret_cast<Call>(dlsym(library, name));
  return *call != nullptr;
}

Calls const* Load() {
  static Calls calls;
  void* const library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  bool const found = Find(library, "SDL_GetError", &calls.GetError) &&
                     Find(library, "SDL_SetHint", &calls.SetHint) &&
                     Find(library, "SDL_InitSubSystem", &calls.InitSubSystem) &&
                     Find(library, "SDL_QuitSubSystem", &calls.QuitSubSystem) &&
                     Find(library, "SDL_CreateWindow", &calls.CreateWindow) &&
                     Find(library, "SDL_DestroyWindow", &calls.DestroyWindow) &&
                     Find(library, "SDL_MinimizeWindow", &calls.MinimizeWindow) &&
                     Find(library, "SDL_RestoreWindow", &calls.RestoreWindow) &&
                     Find(library, "SDL_GetWindowID", &calls.GetWindowID) &&
                     Find(library, "SDL_GetWindowWMInfo", &calls.GetWindowWMInfo) &&
                     Find(library, "SDL_CreateRenderer", &calls.CreateRenderer) &&
                     Find(library, "SDL_DestroyRenderer", &calls.DestroyRenderer) &&
                     Find(library, "SDL_CreateTexture", &calls.CreateTexture) &&
                     Find(library, "SDL_DestroyTexture", &calls.DestroyTexture) &&
                     Find(library, "SDL_UpdateTexture", &calls.UpdateTexture) &&
                     Find(library, "SDL_RenderClear", &calls.RenderClear) &&
                     Find(library, "SDL_RenderCopy", &calls.RenderCopy) &&
                     Find(library, "SDL_RenderPresent", &calls.RenderPresent) &&
                     Find(library, "SDL_WaitEventTimeout", &calls.WaitEventTimeout) &&
                     Find(library, "SDL_PollEvent", &calls.PollEvent) &&
                     Find(library, "SDL_OpenAudioDevice", &calls.OpenAudioDevice) &&
                     Find(library, "SDL_PauseAudioDevice", &calls.PauseAudioDevice) &&
                     Find(library, "SDL_CloseAudioDevice", &calls.CloseAudioDevice);
  // Kept loaded for the rest of the run, as a linked library was: its
  // drivers' threads and handlers outlive any one window.
  return found ? &calls : nullptr;
}

}  // namespace

Calls const* Library() {
  static std::once_flag once;
  static Calls const* loaded = nullptr;
  std::call_once(once, [] { loaded = Load(); });
  return loaded;
}

}  // namespace platform::sdl
