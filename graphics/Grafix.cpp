#include "graphics/Grafix.h"

#include "RTXSemaphore.h"

Grafix* theGrafix = nullptr;

Grafix::Grafix() : songSem(new RTXSemaphore("GFX::Song")) { theGrafix = this; }

Grafix::~Grafix() {
  if (theGrafix == this) theGrafix = nullptr;
  delete songSem;
}
