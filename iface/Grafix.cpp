// The full-screen graphics display's one door.
#include "iface/Grafix.h"

#include <atomic>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "platform/kernel/OS.h"

Grafix* theGrafix = nullptr;
GrafixView* aViVarovi = nullptr;
GrafixView* (*Grafix::rendererFactory)() = nullptr;
GrafixView* Grafix::retiredView = nullptr;

GrafixImage::GrafixImage() { Printf("NULL GRAFIXIMAGE!"); }
void GrafixImage::Capture() { Printf("Screen image captured"); }

namespace {

// Signals a recursive lock only for the thread that holds it: a stray
// signal would otherwise free a lock another thread holds.
int SignalIfHeld(RTXSemaphore* sem) {
  if (sem != nullptr && sem->TaskID() == find_thread(nullptr)) sem->Signal();
  return 0;
}

}  // namespace

GrafixView* CurrentRenderer() {
  return std::atomic_ref<GrafixView*>(aViVarovi).load(std::memory_order_acquire);
}

GrafixView& Grafix::View() {
  static GrafixView none;
  GrafixView* const view = CurrentRenderer();
  return view != nullptr ? *view : none;
}

Grafix::Grafix()
    : drawSem(new RTXSemaphore("GFX::Draw")),
      songSem(new RTXSemaphore("GFX::Song")),
      updateTracksSem(new RTXSemaphore("GFX::UpdateTracks")) {
  theGrafix = this;
}

Grafix::~Grafix() {
  if (theGrafix == this) theGrafix = nullptr;
  delete drawSem;
  delete songSem;
  delete updateTracksSem;
}

Grafix* Grafix::Init() {
  Grafix* display = theGrafix != nullptr ? theGrafix : new Grafix;
  if (MORVU_grafixResolution == 0) RTXTextDebug::debugOnScreenVisibleLines = 32;
  if (display->drawHeld == 0 && display->GetDrawSem() != 0) display->drawHeld = 1;
  return display;
}

Grafix* Grafix::Create(int) {
  if (aViVarovi == nullptr && rendererFactory != nullptr)
    std::atomic_ref<GrafixView*>(aViVarovi).store(rendererFactory(), std::memory_order_release);
  return theGrafix;
}

void Grafix::StopRenderer() {
  if (theGrafix == nullptr) return;
  // The renderer first asked to end, so a rendering thread still waiting at
  // the start-up gate stops once the gate opens here.
  if (aViVarovi != nullptr) aViVarovi->Shutdown();
  if (theGrafix->drawHeld != 0) {
    theGrafix->drawHeld = 0;
    SignalIfHeld(theGrafix->drawSem);
  }
  theGrafix->Shutdown();
}

void Grafix::Quit() {
  if (theGrafix == nullptr) return;
  StopRenderer();
  delete retiredView;
  retiredView = nullptr;
  delete theGrafix;
}

void Grafix::Shutdown() {
  GrafixView* const view =
      std::atomic_ref<GrafixView*>(aViVarovi).exchange(nullptr, std::memory_order_acq_rel);
  if (view == nullptr) return;
  view->Shutdown();
  view->Quit();
  // The tasks still running may have fetched the view just before; with its
  // thread ended it is kept until they are gone (Quit).
  delete retiredView;
  retiredView = view;
}

int Grafix::GetDrawSem() { return drawSem->Wait(-1) == 0 ? 1 : 0; }
int Grafix::GetSongSem() { return songSem->Wait(-1) == 0 ? 1 : 0; }

int Grafix::PutDrawSem() {
  if (drawHeld != 0 && drawSem->TaskID() == find_thread(nullptr)) drawHeld = 0;
  return SignalIfHeld(drawSem);
}

int Grafix::PutSongSem() { return SignalIfHeld(songSem); }

TriedSongLock::TriedSongLock() {
  RTXSemaphore* const song = theGrafix != nullptr ? theGrafix->SongSem() : nullptr;
  if (song == nullptr) {
    held = true;
  } else if (song->Wait(-1) == 0) {
    taken = song;
    held = true;
  }
}

void TriedSongLock::Release() {
  if (taken != nullptr) taken->Signal();
  taken = nullptr;
}
