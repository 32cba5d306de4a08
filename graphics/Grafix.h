// The full-screen graphics display. Its rendering thread reads the current
// song's region lists and locate points, so every change of them is made
// under the display's song semaphore ("GFX::Song"), which is recursive.
//
// So far the display object's song semaphore; drawing, the draw semaphore
// and the rendering thread come with the display itself.
#pragma once

class RTXSemaphore;

class Grafix {
 public:
  // The new display becomes theGrafix.
  Grafix();
  // Clears theGrafix.
  virtual ~Grafix();
  Grafix(Grafix const&) = delete;
  Grafix& operator=(Grafix const&) = delete;

  RTXSemaphore* SongSem() const { return songSem; }

 private:
  RTXSemaphore* songSem;
};

// Null while the program runs without the graphics display.
extern Grafix* theGrafix;
