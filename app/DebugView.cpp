// The desktop window's scrolling list of debug lines.
#include "app/DebugView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/QD6.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/gui/Font.h"

using platform::gui::Canvas;
using platform::gui::Font;
namespace gui = platform::gui;

std::atomic<DebugView*> g_DebugView{nullptr};
RTXRealDebugView* g_RealDebugView = nullptr;

namespace {
constexpr int kListFontSize = 12;
constexpr platform::gui::Color kInk{0, 0, 0, 255};
constexpr platform::gui::Color kPaper{255, 255, 255, 255};

// Holds the window's lock for a scope, when it can be taken.
class Locked {
 public:
  explicit Locked(WindowLock* lock) : lock(lock), held(lock != nullptr && lock->Lock()) {}
  ~Locked() {
    if (held) lock->Unlock();
  }
  explicit operator bool() const { return held; }

 private:
  WindowLock* lock;
  bool held;
};
}  // namespace

bool WindowLock::Lock() {
  if (IsQuitting()) return false;
  mutex.lock();
  if (IsQuitting()) {
    mutex.unlock();
    return false;
  }
  return true;
}

DebugView::DebugView(gui::Rect frame, char const* name, WindowLock* lock)
    : frame(frame),
      name(name != nullptr ? name : ""),
      lock(lock),
      font(std::make_unique<Font>(Font::Find(Font::kPlainFont), kListFontSize)) {
  itemHeight = font->IsValid() ? font->LineHeight() + 1 : kListFontSize + 3;
}

DebugView::~DebugView() = default;

void DebugView::Append(std::string line) {
  Locked held(lock);
  if (!held) return;
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  std::replace(line.begin(), line.end(), '\n', ' ');
  lines.push_back(std::move(line));
  if (static_cast<int>(lines.size()) > kAutoScrollLines) {
    // To below the current bottom: the scroll range keeps the newest line
    // at the foot of the view.
    int const bottom = scrollTop + VisibleHeight() - 1;
    int const last = std::max(0, static_cast<int>(lines.size()) * itemHeight - VisibleHeight());
    scrollTop = std::min(bottom + 10, last);
  }
}

void DebugView::ShowString(char const* text) { Append(text != nullptr ? text : ""); }

void DebugView::ShowChar(char c) { Append(std::string(1, c)); }

void DebugView::ClearLines(int destroy) {
  Locked held(lock);
  if (!held) return;
  if (destroy != 0)
    lines.clear();
  else if (lines.size() > 1)
    lines.resize(1);
  int const last = std::max(0, static_cast<int>(lines.size()) * itemHeight - VisibleHeight());
  scrollTop = std::min(scrollTop, last);
}

int DebugView::SaveDebugLines(FileVolume* volume, char const* fileName) {
  if (volume == nullptr && theQD6 != nullptr) volume = theQD6->OpSysVolume();
  if (fileName == nullptr) fileName = kDefaultFile;
  if (volume == nullptr) return 0;
  std::string path = fileName;
  if (volume->VolumeID() == FileSystem::kFloppyID) {
    char const* mount = volume->FloppyMountPoint();
    path = std::string(mount != nullptr ? mount : "") + "/" + fileName;
  }
  FileBuffer* buffer = nullptr;
  if (volume->FileOpen(&buffer, path.c_str(), 1, false, false) != 0 || buffer == nullptr) {
    return 0;
  }
  {
    Locked held(lock);
    if (held)
      for (std::string const& line : lines) buffer->WriteLine(line.c_str());
  }
  // A volume that fails the close (or is no longer mounted) leaves the
  // buffer to its caller.
  if (volume->FileClose(buffer) != 0) delete buffer;
  return 0;
}

void DebugView::MessageReceived(BMessage* msg) {
  if (msg == nullptr) return;
  if (msg->what == B_QUIT_REQUESTED) RTXDebug::CloseLogFile();
  // 'SAVE' and B_ABOUT_REQUESTED are taken and ignored; a list view has
  // nothing to do with others.
}

std::vector<std::string> DebugView::Lines() {
  Locked held(lock);
  return held ? lines : std::vector<std::string>{};
}

int DebugView::CountItems() {
  Locked held(lock);
  return held ? static_cast<int>(lines.size()) : 0;
}

int DebugView::ScrollTop() {
  Locked held(lock);
  return held ? scrollTop : 0;
}

void DebugView::Draw(Canvas& c) {
  Locked held(lock);
  if (!held) return;
  gui::Rect const bounds{0, 0, frame.Width() - 1, frame.Height() - 1};
  c.FillRect(bounds, kPaper);
  if (!font->IsValid()) return;
  int const first = scrollTop / itemHeight;
  for (int i = first; i < static_cast<int>(lines.size()); i++) {
    int const top = i * itemHeight - scrollTop;
    if (top > bounds.bottom) break;
    c.DrawString(*font, 4, top + font->Ascent(), lines[i].c_str(),
                 static_cast<int>(lines[i].size()), kInk);
  }
}

// The list takes every line while the window holds it, minimised or
// without the keyboard as well (the full-screen display has the keyboard
// and the window starts minimised): restored, it shows the whole log.
bool RTXRealDebugView::IsActive() { return g_DebugView.load(std::memory_order_acquire) != nullptr; }

void RTXRealDebugView::ClearLines(int arg) {
  DebugView* view = g_DebugView.load(std::memory_order_acquire);
  if (view != nullptr) view->ClearLines(arg);
}

void RTXRealDebugView::ShowChar(char c) {
  DebugView* view = g_DebugView.load(std::memory_order_acquire);
  if (view != nullptr) view->ShowChar(c);
}

void RTXRealDebugView::ShowString(char const* text) {
  DebugView* view = g_DebugView.load(std::memory_order_acquire);
  if (view != nullptr) view->ShowString(text);
}

int RTXRealDebugView::SaveDebugLines(FileVolume* volume, char const* name) {
  DebugView* view = g_DebugView.load(std::memory_order_acquire);
  return view != nullptr ? view->SaveDebugLines(volume, name) : 0;
}
