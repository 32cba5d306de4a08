// Auditioning the clipboard: the controller plays it as if it lay at the
// song's start while the LCD follows the position; STOP, PASTE or LISTEN
// end it, and it ends by itself when it has played past the clipboard's end
// and stopped.
#pragma once

#include "dialog/frame/Dialog.h"

class ListenDialog : public TwoLineDialog {
 public:
  explicit ListenDialog(int popLevels);
  void Initialize() override;
  void Finish() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;
  bool Listening() const { return listening; }

 private:
  bool listening = false;
};
