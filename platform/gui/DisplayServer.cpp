// Where the program's window goes: an SDL window when a display is there.
#include "platform/gui/DisplayServer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <vector>
#endif

#include "platform/gui/Keys.h"
#include "platform/media/SdlLibrary.h"

namespace platform::gui {

bool HeadlessDisplay() {
  char const* mode = std::getenv("MORVU_DISPLAY");
  if (mode != nullptr && std::strcmp(mode, "headless") == 0) return true;
  auto set = [](char const* name) {
    char const* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
  };
  return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

namespace {
// SDL's error text is per thread; the window opens on its own.
std::mutex errorLock;
std::string lastError;
std::nullptr_t Failed(sdl::Calls const* lib) {
  std::lock_guard<std::mutex> g(errorLock);
  lastError = lib != nullptr ? lib->GetError() : "SDL2 (libSDL2-2.0.so.0) cannot be loaded";
  return nullptr;
}

#if defined(__SANITIZE_ADDRESS__)
// Mesa's GL driver behind the window (its software rasteriser and the LLVM
// it compiles with) leaves blocks behind when the window's close unloads
// it; at the leak check their frames then have no module, which no
// suppression can name. Kept loaded to the end, its own data still holds
// them.
void KeepGlDriverLoaded() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        char const* name = info->dlpi_name;
        if (name != nullptr &&
            (std::strstr(name, "_dri.so") != nullptr ||
             std::strstr(name, "libgallium") != nullptr || std::strstr(name, "libLLVM") != nullptr))
          static_cast<std::vector<std::string>*>(out)->push_back(name);
        return 0;
      },
      &names);
  // Not from inside the walk, which holds the loader's lock; the handles
  // are never closed.
  for (auto const& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

// Where a mouse event happened, and in which window.
template <class MouseEvent>
void PlaceOf(MouseEvent const& m, InputEvent* out) {
  out->x = m.x;
  out->y = m.y;
  out->window = m.windowID;
}

}  // namespace

std::string SdlWindow::LastError() {
  std::lock_guard<std::mutex> g(errorLock);
  return lastError;
}

struct SdlWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;
};

std::unique_ptr<SdlWindow> SdlWindow::Open(char const* title, int width, int height) {
  sdl::Calls const* lib = sdl::Library();
  if (lib == nullptr) return Failed(lib);
  // Ctrl-C and SIGTERM stay the application's quit requests.
  lib->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (lib->InitSubSystem(SDL_INIT_VIDEO) != 0) return Failed(lib);
  std::unique_ptr<SdlWindow> w(new SdlWindow);
  w->impl = new Impl;
  w->impl->window = lib->CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      width, height, SDL_WINDOW_RESIZABLE);
  if (w->impl->window == nullptr) return Failed(lib);
  // Software rendering: the same on every machine, and what a frame
  // comparison under Xvfb expects.
  w->impl->renderer = lib->CreateRenderer(w->impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (w->impl->renderer == nullptr) return Failed(lib);
#if defined(__SANITIZE_ADDRESS__)
  KeepGlDriverLoaded();
#endif
  return w;
}

SdlWindow::~SdlWindow() {
  if (impl == nullptr) return;
  sdl::Calls const* lib = sdl::Library();  // loaded: the window was made with it
  if (impl->texture != nullptr) lib->DestroyTexture(impl->texture);
  if (impl->renderer != nullptr) lib->DestroyRenderer(impl->renderer);
  if (impl->window != nullptr) lib->DestroyWindow(impl->window);
  delete impl;
  lib->QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::Present(Pixmap const& frame) {
  if (frame.Width() <= 0 || frame.Height() <= 0) return;
  sdl::Calls const* lib = sdl::Library();
  if (impl->texture == nullptr || impl->textureWidth != frame.Width() ||
      impl->textureHeight != frame.Height()) {
    if (impl->texture != nullptr) lib->DestroyTexture(impl->texture);
    impl->texture = lib->CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, frame.Width(), frame.Height());
    impl->textureWidth = frame.Width();
    impl->textureHeight = frame.Height();
    if (impl->texture == nullptr) return;
  }
  lib->UpdateTexture(impl->texture, nullptr, frame.Row(0), frame.Width() * 4);
  lib->RenderClear(impl->renderer);
  lib->RenderCopy(impl->renderer, impl->texture, nullptr, nullptr);
  lib->RenderPresent(impl->renderer);
}

InputEvent SdlWindow::NextEvent(int timeoutMs) {
  sdl::Calls const* lib = sdl::Library();
  SDL_Event e;
  InputEvent out;
  int const got = timeoutMs > 0 ? lib->WaitEventTimeout(&e, timeoutMs) : lib->PollEvent(&e);
  if (got == 0) return out;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.key = KeyForScancode(e.key.keysym.scancode);
      out.repeat = e.key.repeat != 0;
      out.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      out.type = e.type == SDL_KEYDOWN ? InputEvent::kKeyDown : InputEvent::kKeyUp;
      out.window = e.key.windowID;
      break;
    case SDL_MOUSEBUTTONDOWN:
      out.type = InputEvent::kMouseDown;
      PlaceOf(e.button, &out);
      out.buttons = e.button.button == SDL_BUTTON_LEFT    ? 1
                    : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                          : 4;
      break;
    case SDL_MOUSEMOTION:
      out.type = InputEvent::kMouseMoved;
      PlaceOf(e.motion, &out);
      out.buttons = ((e.motion.state & SDL_BUTTON_LMASK) != 0 ? 1 : 0) |
                    ((e.motion.state & SDL_BUTTON_RMASK) != 0 ? 2 : 0) |
                    ((e.motion.state & SDL_BUTTON_MMASK) != 0 ? 4 : 0);
      break;
    case SDL_QUIT: out.type = InputEvent::kQuit; break;
    case SDL_WINDOWEVENT:
      out.window = e.window.windowID;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        out.type = InputEvent::kQuit;
      else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
               e.window.event == SDL_WINDOWEVENT_RESTORED)
        out.type = InputEvent::kExposed;
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        out.type = InputEvent::kFocusGained;
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        out.type = InputEvent::kFocusLost;
      break;
    default: break;
  }
  return out;
}

void SdlWindow::Minimize() { sdl::Library()->MinimizeWindow(impl->window); }
void SdlWindow::Restore() { sdl::Library()->RestoreWindow(impl->window); }

uint32_t SdlWindow::WindowId() const { return sdl::Library()->GetWindowID(impl->window); }

unsigned long SdlWindow::NativeId() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl::Library()->GetWindowWMInfo(impl->window, &info) != SDL_TRUE) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
  return 0;
}

}  // namespace platform::gui

#if defined(__SANITIZE_THREAD__)
// Outside this system: the software GL driver behind a window runs
// uninstrumented threads whose own locks look like races. Here, with the
// window, so every program and test that opens one passes over them (a
// thread-sanitizer build's exit status would otherwise fail each windowed
// run), and only those.
extern "C" char const* __tsan_default_suppressions() { return "race:swrast_dri.so\n"; }
#endif
