/*
 * Creates and frees both semaphores; destroying an older display leaves a newer theGrafix in
 * place.
 */
#include "graphics/Grafix.h"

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
