// The full-screen graphics display. Its rendering thread reads the current
// song's region lists and locate points, so every change of them is made
// under the display's song semaphore ("GFX::Song"), which is recursive.
//
// So far the display object's song and draw semaphores; drawing and the
// rendering thread come with the display itself. The application holds the
// draw semaphore until start-up is complete, and the controller's
// initialisation waits for it.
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
  RTXSemaphore* DrawSem() const { return drawSem; }

 private:
  RTXSemaphore* songSem;
  RTXSemaphore* drawSem;
};

// Null while the program runs without the graphics display.
extern Grafix* theGrafix;
