// The panel's busy blink while the controller works on something long
// without a dialog of its own. The dialog layer stands above the
// controller and installs the indicator; without it nothing shows.
#pragma once

class ControllerBusy {
 public:
  virtual ~ControllerBusy() = default;
  // Starts the blink, with a text when it is given (null: none); Hide ends it.
  virtual void Show(char const* text) { (void)text; }
  virtual void Hide() {}

  // The installed indicator, or the silent one; never null. Not owned.
  static ControllerBusy& Get();
  static void Install(ControllerBusy* busy);
};

// The blink for the life of the scope.
class ControllerBusyBlock {
 public:
  explicit ControllerBusyBlock(char const* text) : busy(ControllerBusy::Get()) { busy.Show(text); }
  ~ControllerBusyBlock() { busy.Hide(); }
  ControllerBusyBlock(ControllerBusyBlock const&) = delete;
  ControllerBusyBlock& operator=(ControllerBusyBlock const&) = delete;

 private:
  ControllerBusy& busy;
};
