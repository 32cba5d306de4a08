#include "iface/Grafix.h"

#include "RTXSemaphore.h"

Grafix* theGrafix = nullptr;

Grafix::Grafix() : songSem(new RTXSemaphore("GFX::Song")), drawSem(new RTXSemaphore("GFX::Draw")) {
  theGrafix = this;
}

Grafix::~Grafix() {
  if (theGrafix == this) theGrafix = nullptr;
  delete drawSem;
  delete songSem;
}

void Grafix::Init() {
  Grafix* display = theGrafix != nullptr ? theGrafix : new Grafix;
  if (!display->drawHeld && display->drawSem->Wait(0, 0) == 0) display->drawHeld = true;
}

void Grafix::Quit() {
  if (theGrafix == nullptr) return;
  theGrafix->PutDrawSem();
  delete theGrafix;
}

void Grafix::PutDrawSem() {
  if (!drawHeld) return;
  drawHeld = false;
  drawSem->Signal();
}
