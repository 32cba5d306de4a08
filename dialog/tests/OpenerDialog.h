// A screen that opens another on ENTER, on the dialog task, as a menu entry
// does; the opened screen closes back to it.
#pragma once

#include <functional>
#include <utility>

#include "dialog/frame/Buttons.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/DialogManager.h"

namespace dialogtest {

class Opener : public TwoLineDialog {
 public:
  explicit Opener(std::function<Dialog*()> make) : TwoLineDialog(0, 0, 0), make(std::move(make)) {}
  int ButtonPress(unsigned code) override {
    if (code == Buttons::ENTER) theDialogManager->PushDialog(make());
    return Continue();
  }

 private:
  std::function<Dialog*()> make;
};

}  // namespace dialogtest
