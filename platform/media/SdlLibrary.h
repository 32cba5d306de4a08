// SDL2, loaded when a window or a sound output first needs it: a run
// without a display or a sound card opens neither, and linked in, SDL2 and
// the thirty-odd libraries it needs were loaded at every start.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

namespace platform::sdl {

// The calls the program makes, looked up in the loaded library.
struct Calls {
  decltype(&::SDL_GetError) GetError;
  decltype(&::SDL_SetHint) SetHint;
  decltype(&::SDL_InitSubSystem) InitSubSystem;
  decltype(&::SDL_QuitSubSystem) QuitSubSystem;
  decltype(&::SDL_CreateWindow) CreateWindow;
  decltype(&::SDL_DestroyWindow) DestroyWindow;
  decltype(&::SDL_MinimizeWindow) MinimizeWindow;
  decltype(&::SDL_RestoreWindow) RestoreWindow;
  decltype(&::SDL_GetWindowID) GetWindowID;
  decltype(&::SDL_GetWindowWMInfo) GetWindowWMInfo;
  decltype(&::SDL_CreateRenderer) CreateRenderer;
  decltype(&::SDL_DestroyRenderer) DestroyRenderer;
  decltype(&::SDL_CreateTexture) CreateTexture;
  decltype(&::SDL_DestroyTexture) DestroyTexture;
  decltype(&::SDL_UpdateTexture) UpdateTexture;
  decltype(&::SDL_RenderClear) RenderClear;
  decltype(&::SDL_RenderCopy) RenderCopy;
  decltype(&::SDL_RenderPresent) RenderPresent;
  decltype(&::SDL_WaitEventTimeout) WaitEventTimeout;
  decltype(&::SDL_PollEvent) PollEvent;
  decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
};

// The library, loaded once and kept for the rest of the run; null when it
// cannot be loaded or lacks a call.
Calls const* Library();

}  // namespace platform::sdl
